// What a run leaves for the end-to-end tests to read: the console after
// the banner, store records, log stamps, queue records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/harness.h"

namespace grimtok_test {

inline const char* const StoreFileNames[] = {"days.cre", "ever.cre", "include.cre", "kill.cre", "kollday.cre"};

// What the program showed after its banner of ten lines (raw bytes).
inline std::string AfterBanner(const std::string& console) {
    size_t at = 0;
    for (int line = 0; line < 10 && at != std::string::npos; ++line) {
        at = console.find("\r\n", at);
        if (at != std::string::npos) at += 2;
    }
    return at == std::string::npos ? "<no banner>" : console.substr(at);
}

// The records of a record file as strings of their bytes.
inline std::vector<std::string> Records(const std::string& bytes, size_t size) {
    std::vector<std::string> out;
    for (size_t at = 0; at + size <= bytes.size(); at += size) out.push_back(bytes.substr(at, size));
    EXPECT_EQ(bytes.size() % size, 0u) << "a part record";
    return out;
}

// Record n of a store file: its bytes.
inline std::string StoreRecord(const Node& node, const std::string& file, size_t size, size_t n) {
    std::string bytes = node.Read(file);
    EXPECT_GE(bytes.size(), (n + 1) * size) << file << " record " << n;
    return bytes.size() < (n + 1) * size ? std::string(size, '\0') : bytes.substr(n * size, size);
}

// A stored string: its text, without the bytes after it.
inline std::string StoredString(const std::string& record) {
    return record.substr(1, static_cast<unsigned char>(record[0]));
}

inline int32_t StoredInt(const std::string& record, size_t at = 0) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(record[at + static_cast<size_t>(i)]);
    return static_cast<int32_t>(v);
}

inline int32_t KolldayRecord(const Node& node, size_t n) { return StoredInt(StoreRecord(node, "kollday.cre", 4, n)); }

struct NameDays {
    std::string name;
    int32_t value;
    bool operator==(const NameDays&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const NameDays& r) {
    return out << "{" << Utf8(r.name) << ", " << r.value << "}";
}

inline std::vector<NameDays> NameDaysRecords(const std::string& bytes) {
    std::vector<NameDays> out;
    for (const std::string& r : Records(bytes, 260)) out.push_back({StoredString(r), StoredInt(r, 256)});
    return out;
}

inline std::vector<std::string> StringRecords(const std::string& bytes) {
    std::vector<std::string> out;
    for (const std::string& r : Records(bytes, 256)) out.push_back(StoredString(r));
    return out;
}

inline std::vector<int32_t> IntRecords(const std::string& bytes) {
    std::vector<int32_t> out;
    for (const std::string& r : Records(bytes, 4)) out.push_back(StoredInt(r));
    return out;
}

// A file time as the store holds it: the FAT directory entry's date and time.
inline int32_t PackedTime(int year, int month, int day, int hour, int minute, int second) {
    uint32_t date = static_cast<uint32_t>((year - 1980) * 512 + month * 32 + day);
    uint32_t time = static_cast<uint32_t>(hour * 2048 + minute * 32 + second / 2);
    return static_cast<int32_t>(date << 16 | time);
}

inline int32_t DayNumberOf(LocalDay d) { return d.year * 10000 + d.month * 100 + d.day; }

// A 256-byte record of grimtok.let.
inline std::string QueueRecordBytes(const std::string& text) {
    std::string r(256, '\0');
    r[0] = static_cast<char>(text.size());
    r.replace(1, text.size(), text);
    return r;
}

inline std::string DateText(LocalDay d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", d.day, d.month, d.year);
    return buf;
}

// The log with today's date written <date> and every time of day <time>.
// A run that crosses midnight may write tomorrow's date.
inline std::string MaskStamps(const std::string& log) {
    const std::string today = DateText(Today());
    const std::string tomorrow = DateText(AddDays(Today(), 1));
    static const std::regex stamp(R"((\d\d-\d\d-\d{4})( \d\d:\d\d:\d\d)?)");
    std::string out;
    auto from = log.cbegin();
    for (std::sregex_iterator m(log.begin(), log.end(), stamp), end; m != end; ++m) {
        out.append(from, (*m)[0].first);
        std::string date = (*m)[1].str();
        out += date == today || date == tomorrow ? "<date>" : date;
        if ((*m)[2].matched) out += " <time>";
        from = (*m)[0].second;
    }
    out.append(from, log.cend());
    return out;
}

}  // namespace grimtok_test
