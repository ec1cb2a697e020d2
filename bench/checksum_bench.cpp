// FileChecksum of a 50 MB file against a plain read(2) loop over the same
// file in 64 KiB blocks.  The counter "ratio" is checksum time / read time;
// the goal is 1.5 at most.  Both passes read the file from the page cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "config/checksum.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileSize = 50u * 1024 * 1024 + 3;  // three bytes of tail

// The test file, made once and removed at exit.
class BigFile {
  public:
    BigFile() {
        std::string dir = (fs::temp_directory_path() / "grimtok-checksum-XXXXXX").string();
        if (mkdtemp(dir.data()) == nullptr) std::abort();
        dir_ = dir;
        path_ = dir_ / "big.bin";
        std::vector<char> bytes(kFileSize);
        std::mt19937 random(1);
        for (char& b : bytes) b = static_cast<char>(random());
        std::ofstream(path_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::string p = path_.string();
        name_.len = static_cast<uint8_t>(p.size());
        for (size_t i = 0; i < p.size(); ++i) name_.ch[i] = static_cast<uint8_t>(p[i]);
    }
    ~BigFile() { fs::remove_all(dir_); }

    const fs::path& Path() const { return path_; }
    const Str255& Name() const { return name_; }

  private:
    fs::path dir_, path_;
    Str255 name_{};
};

const BigFile& TheFile() {
    static BigFile file;
    return file;
}

uint64_t RawRead(const fs::path& path) {
    static char block[65536];
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) std::abort();
    uint64_t total = 0;
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n <= 0) break;
        total += static_cast<uint64_t>(n);
    }
    close(fd);
    return total;
}

template <typename F>
double Seconds(F&& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ChecksumVsRawRead(benchmark::State& state) {
    const BigFile& file = TheFile();
    RawRead(file.Path());  // into the page cache
    double raw = 0, sum = 0;
    for (auto _ : state) {
        raw += Seconds([&] { benchmark::DoNotOptimize(RawRead(file.Path())); });
        sum += Seconds([&] { benchmark::DoNotOptimize(FileChecksumOf(file.Name())); });
    }
    if (TakeIoResult() != 0) state.SkipWithError("the checksum could not read the file");
    double n = static_cast<double>(state.iterations());
    state.counters["raw_ms"] = 1000 * raw / n;
    state.counters["checksum_ms"] = 1000 * sum / n;
    state.counters["ratio"] = sum / raw;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize) * 2);
}
BENCHMARK(BM_ChecksumVsRawRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
