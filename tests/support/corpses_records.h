// grimtok.trp records for the corpse tests: a corpse written as the survey
// writes it (772 bytes, the bytes after each text not zero) and read back.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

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

// The sum of the program's checksum: the bytes as little-endian 32-bit
// words, the last 0 to 3 padded with zeros.
inline uint32_t Checksum(const std::string& bytes) {
    uint32_t sum = 0;
    for (size_t at = 0; at < bytes.size(); at += 4) {
        uint32_t word = 0;
        for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) {
            word |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        }
        sum += word;
    }
    return sum;
}

// A journal as a removal leaves it before its copy takes the place of
// configFile: the head, with the copy's size and checksum, then the
// corpses whose statements the copy leaves out (each naming configFile)
// and any areas whose bases wait (configFile empty).
inline std::string JournalBytes(const std::string& configFile, const std::string& copy,
                                const std::vector<Corpse>& entries) {
    std::string head(RecordSize, '\0');
    head[0] = static_cast<char>(configFile.size());
    head.replace(1, configFile.size(), configFile);
    head.replace(256, 4, "JRN1");
    const uint32_t values[2] = {static_cast<uint32_t>(copy.size()), Checksum(copy)};
    for (int v = 0; v < 2; ++v) {
        for (int i = 0; i < 4; ++i) head[260 + 4 * v + i] = static_cast<char>(values[v] >> (8 * i));
    }
    std::string bytes = head;
    for (const Corpse& c : entries) bytes += RecordBytes(c);
    return bytes;
}

inline Corpse FromRecordBytes(const std::string& r) {
    auto get = [&r](size_t at) { return r.substr(at + 1, static_cast<unsigned char>(r[at])); };
    uint32_t day = 0;
    for (int i = 0; i < 4; ++i) day |= static_cast<uint32_t>(static_cast<unsigned char>(r[768 + i])) << (8 * i);
    return {get(0), get(256), get(512), static_cast<int32_t>(day)};
}

}  // namespace corpses_test
