// The cost of a letter: the wait for the next tenth of a second, spent
// asleep, and a little processor time.  Writes 100 letters of each form and
// reports the processor time (user and system) per letter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/settings.h"
#include "letters/writer.h"
#include "shared/run_state.h"

namespace fs = std::filesystem;

namespace {

constexpr int LetterCount = 100;

// Takes at most 255 characters, since the length is kept in one byte.
Str255 Text(const std::string& t) {
    Str255 s{};
    s.len = static_cast<uint8_t>(t.size());
    memcpy(s.ch, t.data(), t.size());
    return s;
}

// User and system time of the whole process so far: 2 s and 500000 us give 2.5. Sleep adds
// nothing, so the difference between two calls leaves the waits out.
double ProcessorSeconds() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void WriteHundredLetters(benchmark::State& state) {
    bool packets = state.range(0) != 0;
    fs::path dir = fs::temp_directory_path() / ("grimtok-letters-bench-" + std::to_string(getpid()));
    for (auto _ : state) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The run state is cleared before the address is set, because clearing it afterwards would
        // wipe the address.
        Run = RunState{};
        AssignString(Run.NodeAddress, Text("2:5020/9999"));
        AssignString(Settings.WherePut, Text(dir.string()));
        Settings.MakePkt = packets;

        // Both clocks start once the directory is ready, so the setup is not measured.
        double cpuStart = ProcessorSeconds();
        auto wallStart = std::chrono::steady_clock::now();
        for (int i = 0; i < LetterCount; ++i) {
            // The tests on i mix the cases: letter 0 is a request to 2:5020/100.1, 1 a notice to
            // 2:5020/101, 2 a request to 2:5020/102 and 3 a notice to 2:5020/103.1.
            std::string dest = "2:5020/" + std::to_string(100 + i) + (i % 3 == 0 ? ".1" : "");
            LetterResult r{};
            Outcome o = i % 2 == 0
                ? WriteLetter(LetterKind::Request, Text("AreaFix"), Text("secret"), Text(dest), Text("RU.DEAD.AREA"), r)
                : WriteLetter(LetterKind::Notice, Text("Ivan Petrov"), Text("Echoarea killed."), Text(dest),
                              Text("RU.DEAD.AREA"), r);
            if (o != Outcome::GoOn || r != LetterResult::Written) state.SkipWithError("a letter was not written");
        }
        double cpu = ProcessorSeconds() - cpuStart;
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        state.counters["cpu_ms_per_letter"] = cpu * 1000.0 / LetterCount;
        state.counters["wall_ms_per_letter"] = wall * 1000.0 / LetterCount;
    }
    fs::remove_all(dir);
}

}  // namespace

// The argument turns MakePkt off or on. One pass is enough, as it already averages over 100
// letters and their waits can add up to some ten seconds.
BENCHMARK(WriteHundredLetters)->ArgName("packets")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
