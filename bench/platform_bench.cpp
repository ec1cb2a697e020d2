// The platform's record and text reading against a plain read(2) loop in
// 64 KiB blocks over the same file: ReadRecord over a 50 MB file of
// 772-byte records, and ReadLineRest(255) + SkipLine over a 20 MB text of
// configuration lines.  Each platform case shows the counter "x_raw", its
// time over the raw read of the same file in this run, and a summary line
// of both ratios is printed at the end.  The goal is 2 at most.  Every pass
// reads the files from the page cache.  The ratios compare the fastest pass
// of each case in thread CPU time (user and system): on a machine shared
// with other work, wall-clock passes are stretched at random.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRecordSize = 772;
constexpr uint32_t kRecordCount = 50u * 1024 * 1024 / kRecordSize;
constexpr size_t kTextSize = 20u * 1024 * 1024;

Str255 AsName(const fs::path& p) {
    std::string s = p.string();
    if (s.size() > 255) std::abort();
    Str255 n{};
    n.len = static_cast<uint8_t>(s.size());
    for (size_t i = 0; i < s.size(); ++i) n.ch[i] = static_cast<uint8_t>(s[i]);
    return n;
}

// A line as the configuration files hold them: statements with paths,
// addresses and options, and comments; 40 to 120 characters.
std::string ConfigLine(std::mt19937& random) {
    static const char* const kinds[] = {"EchoArea", "Link", "AKA", "Include", ";", "DAY", "NEVER"};
    static const char* const words[] = {"RU.SYSOP",  "SU.GENERAL", "2:5020/52", "2:5020/1784.3", "-$",
                                        "-p",        "-a",         "D:\\FIDO\\MSGBASE\\", "Squish", "passw0rd",
                                        "AreaFix",   "netmail",    "2:463/68",  "R50.LOCAL",     "-lr"};
    size_t target = 40 + random() % 81;
    std::string line = kinds[random() % 7];
    while (line.size() < target) {
        line += random() % 4 == 0 ? "\t" : " ";
        line += words[random() % 15];
    }
    line.resize(target);
    return line + "\r\n";
}

// The two files, made once in a temporary directory and removed at exit.
class BenchFiles {
  public:
    BenchFiles() {
        std::string dir = (fs::temp_directory_path() / "grimtok-platform-XXXXXX").string();
        if (mkdtemp(dir.data()) == nullptr) std::abort();
        dir_ = dir;
        std::mt19937 random(1784);
        std::string records(static_cast<size_t>(kRecordCount) * kRecordSize, '\0');
        for (char& b : records) b = static_cast<char>(random());
        std::ofstream(dir_ / "records.cre", std::ios::binary).write(records.data(), std::streamsize(records.size()));
        std::string text;
        text.reserve(kTextSize + 200);
        while (text.size() < kTextSize) {
            text += ConfigLine(random);
            ++lines_;
        }
        std::ofstream(dir_ / "config.txt", std::ios::binary).write(text.data(), std::streamsize(text.size()));
        textBytes_ = text.size();
    }
    ~BenchFiles() { fs::remove_all(dir_); }

    fs::path Records() const { return dir_ / "records.cre"; }
    fs::path Text() const { return dir_ / "config.txt"; }
    uint64_t Lines() const { return lines_; }
    uint64_t TextBytes() const { return textBytes_; }

  private:
    fs::path dir_;
    uint64_t lines_ = 0;
    uint64_t textBytes_ = 0;
};

const BenchFiles& Files() {
    static BenchFiles files;
    return files;
}

// The fastest pass of each case, in seconds of CPU time; the ratios use these.
struct Fastest {
    double rawRecords = 0, readRecord = 0, rawText = 0, readLines = 0;
    ~Fastest() {
        if (rawRecords > 0 && readRecord > 0)
            std::printf("ratio ReadRecord/raw = %.2f\n", readRecord / rawRecords);
        if (rawText > 0 && readLines > 0)
            std::printf("ratio ReadLineRest+SkipLine/raw = %.2f\n", readLines / rawText);
    }
} fastest;

double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Runs one pass per iteration and keeps the fastest in `best`.
template <typename Pass>
void Measure(benchmark::State& state, double& best, Pass pass) {
    for (auto _ : state) {
        double start = ThreadSeconds();
        benchmark::DoNotOptimize(pass());
        double seconds = ThreadSeconds() - start;
        if (best == 0 || seconds < best) best = seconds;
    }
}

uint64_t RawRead(const fs::path& path) {
    static char block[65536];
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) std::abort();
    uint64_t sum = 0;
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n <= 0) break;
        sum += static_cast<unsigned char>(block[n - 1]);
    }
    close(fd);
    return sum;
}

void BM_RawRead_Records(benchmark::State& state) {
    const BenchFiles& files = Files();
    Measure(state, fastest.rawRecords, [&] { return RawRead(files.Records()); });
    state.SetBytesProcessed(int64_t(state.iterations()) * kRecordCount * kRecordSize);
}

RecordFile records{};

void BM_ReadRecord(benchmark::State& state) {
    const Str255 name = AsName(Files().Records());
    Measure(state, fastest.readRecord, [&] {
        uint8_t record[kRecordSize];
        uint64_t sum = 0;
        AssignFile(records, name);
        OpenRecords(records, kRecordSize);
        uint32_t count = RecordCount(records);
        for (uint32_t i = 0; i < count; ++i) {
            ReadRecord(records, record);
            sum += record[kRecordSize - 1];
        }
        CloseFile(records);
        if (count != kRecordCount || TakeIoResult() != 0) std::abort();
        return sum;
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * kRecordCount * kRecordSize);
    if (fastest.rawRecords > 0) state.counters["x_raw"] = fastest.readRecord / fastest.rawRecords;
}

void BM_RawRead_Text(benchmark::State& state) {
    const BenchFiles& files = Files();
    Measure(state, fastest.rawText, [&] { return RawRead(files.Text()); });
    state.SetBytesProcessed(int64_t(state.iterations() * files.TextBytes()));
}

TextFile text{};

void BM_ReadLineRest_SkipLine(benchmark::State& state) {
    const BenchFiles& files = Files();
    const Str255 name = AsName(files.Text());
    Measure(state, fastest.readLines, [&] {
        uint64_t sum = 0, lines = 0;
        AssignText(text, name);
        OpenTextRead(text);
        while (!TextEof(text)) {
            Str255 line = ReadLineRest(text, 255);
            sum += line.len;
            SkipLine(text);
            ++lines;
        }
        CloseText(text);
        if (lines != files.Lines() || TakeIoResult() != 0) std::abort();
        return sum;
    });
    state.SetBytesProcessed(int64_t(state.iterations() * files.TextBytes()));
    if (fastest.rawText > 0) state.counters["x_raw"] = fastest.readLines / fastest.rawText;
}

BENCHMARK(BM_RawRead_Records)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRead_Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLineRest_SkipLine)->Unit(benchmark::kMillisecond);

}  // namespace
