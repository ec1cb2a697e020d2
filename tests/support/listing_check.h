// What every backend's ListDirectory does, checked on the host's disk: in
// a directory of many entries (more than one call of a system's search
// fills its buffer with), a hidden one and a subdirectory among them,
// each entry is handed over once, "." and ".." never; the directory may be
// named in another case, with backslashes and a closing separator, or as
// "" when it is the current one; a stop that the visit asks for ends the
// listing; a directory that is not there is a failure.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os.h"

namespace grimtok_test {

struct Listing {
    std::vector<std::string> names;
    size_t stopAfter = 0;  // 0: never
    OsResult result = OsOk;
};

inline bool TakeListed(void* context, const Str255& entry) {
    Listing& l = *static_cast<Listing*>(context);
    l.names.emplace_back(reinterpret_cast<const char*>(entry.ch), entry.len);
    return l.names.size() != l.stopAfter;
}

// The sorted names the backend lists for the program name `name`.
inline Listing ListWith(const OsBackend& os, const std::string& name, size_t stopAfter = 0) {
    Listing l;
    l.stopAfter = stopAfter;
    Str255 n;
    n.len = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), n.ch);
    l.result = os.ListDirectory(n, TakeListed, &l);
    std::sort(l.names.begin(), l.names.end());
    return l;
}

inline std::string ProgramName(const std::filesystem::path& p) {
    std::string s = p.string();
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

inline void CheckDirectoryListing(const OsBackend& os, const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "Net" / "Sub");
    std::vector<std::string> want = {".hidden", "Sub"};
    for (int i = 0; i < 600; ++i) want.push_back(std::to_string(i) + std::string(i % 40, 'x') + ".msg");
    for (const std::string& name : want) {
        if (name != "Sub") std::ofstream(dir / "Net" / name) << "";
    }
    std::sort(want.begin(), want.end());

    for (const fs::path& spelling : {dir / "Net", dir / "NET", dir / "net" / ""}) {
        Listing l = ListWith(os, ProgramName(spelling));
        EXPECT_EQ(l.result, OsOk) << spelling;
        EXPECT_EQ(l.names, want) << spelling;
    }
    const fs::path before = fs::current_path();
    fs::current_path(dir / "Net");
    Listing here = ListWith(os, "");
    fs::current_path(before);
    EXPECT_EQ(here.result, OsOk);
    EXPECT_EQ(here.names, want);

    Listing stopped = ListWith(os, ProgramName(dir / "Net"), 3);
    EXPECT_EQ(stopped.result, OsOk);
    EXPECT_EQ(stopped.names.size(), 3u);

    Listing empty = ListWith(os, ProgramName(dir / "Net" / "Sub"));
    EXPECT_EQ(empty.result, OsOk);
    EXPECT_EQ(empty.names, std::vector<std::string>{});

    EXPECT_EQ(ListWith(os, ProgramName(dir / "Missing")).result.status, OsStatus::NotFound);
    EXPECT_TRUE(Failed(ListWith(os, ProgramName(dir / "Net" / ".hidden")).result));
}

}  // namespace grimtok_test
