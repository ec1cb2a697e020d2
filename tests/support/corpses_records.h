// grimtok.trp records for the corpse tests: a corpse written as the survey
// writes it (772 bytes, the bytes after each text not zero) and read back.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace corpses_test {

constexpr int32_t LongAgo = 20000101;
constexpr int32_t FarAhead = 99991231;
constexpr size_t RecordSize = 772;

struct Corpse {
    std::string configFile, basePath, areaName;
    int32_t removeOn = LongAgo;
    bool operator==(const Corpse&) const = default;
};

inline std::ostream& operator<<(std::ostream& o, const Corpse& c) {
    return o << "{" << c.configFile << ", " << c.basePath << ", " << c.areaName << ", " << c.removeOn << "}";
}

inline std::string RecordBytes(const Corpse& c) {
    std::string r(RecordSize, '\xEE');
    auto put = [&r](size_t at, const std::string& s) {
        r[at] = static_cast<char>(s.size());
        r.replace(at + 1, s.size(), s);
    };
    put(0, c.configFile);
    put(256, c.basePath);
    put(512, c.areaName);
    for (int i = 0; i < 4; ++i) r[768 + i] = static_cast<char>(static_cast<uint32_t>(c.removeOn) >> (8 * i));
    return r;
}

inline Corpse FromRecordBytes(const std::string& r) {
    auto get = [&r](size_t at) { return r.substr(at + 1, static_cast<unsigned char>(r[at])); };
    uint32_t day = 0;
    for (int i = 0; i < 4; ++i) day |= static_cast<uint32_t>(static_cast<unsigned char>(r[768 + i])) << (8 * i);
    return {get(0), get(256), get(512), static_cast<int32_t>(day)};
}

}  // namespace corpses_test
