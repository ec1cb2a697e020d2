// Names built from a directory setting: directory + "\" + name, cut at 255
// characters, after which the first doubled backslash loses one of its two
// (a directory given with a closing backslash still gives one separator).
// The two backslashes that open a network name (\\server\share) are not
// a doubled separator and stay.
#pragma once

#include "platform/short_str.h"

template <unsigned N>
inline void ReduceFirstDoubleBackslash(ShortStr<N>& s) {
    for (unsigned i = 1; i + 1 < s.len; ++i) {
        if (s.ch[i] == '\\' && s.ch[i + 1] == '\\') {
            DeleteSubstring(s, static_cast<int>(i) + 1, 1);
            return;
        }
    }
}

template <unsigned N, unsigned M>
inline Str255 PathInDirectory(const ShortStr<N>& directory, const ShortStr<M>& name) {
    Str255 path;
    AssignString(path, directory);
    ConcatChar(path, '\\');
    ConcatString(path, name);
    ReduceFirstDoubleBackslash(path);
    return path;
}
