// Names built from a directory setting: directory + "\" + name, cut at 255
// characters, after which the first doubled backslash loses one of its two
// (a directory given with a closing backslash still gives one separator).
// The two backslashes that open a network directory (\\server\share) are
// not a doubled separator and stay.
#pragma once

#include "platform/short_str.h"

// Removes one backslash of the first doubled backslash at or after the
// 0-based index `from`.
template <unsigned N>
inline void ReduceFirstDoubleBackslash(ShortStr<N>& s, unsigned from = 0) {
    for (unsigned i = from; i + 1 < s.len; ++i) {
        if (s.ch[i] == '\\' && s.ch[i + 1] == '\\') {
            DeleteSubstring(s, static_cast<int>(i) + 1, 1);
            return;
        }
    }
}

template <unsigned N, unsigned M>
inline Str255 PathInDirectory(const ShortStr<N>& directory, const ShortStr<M>& name) {
    bool network = directory.len > 2 && directory.ch[0] == '\\' && directory.ch[1] == '\\' && directory.ch[2] != '\\';
    Str255 path;
    AssignString(path, directory);
    ConcatChar(path, '\\');
    ConcatString(path, name);
    ReduceFirstDoubleBackslash(path, network ? 2 : 0);
    return path;
}

// The search pattern of every entry of the directory `name`, for systems
// that search with wildcards: name + "\*", or name + "*" after a closing
// separator or drive (the current directory for ""); NUL-ended in out,
// which takes 258 bytes.
inline void AllEntriesPattern(const Str255& name, char* out) {
    unsigned n = name.len;
    for (unsigned i = 0; i < n; ++i) out[i] = static_cast<char>(name.ch[i]);
    if (n != 0 && out[n - 1] != '\\' && out[n - 1] != '/' && out[n - 1] != ':') out[n++] = '\\';
    out[n++] = '*';
    out[n] = '\0';
}
