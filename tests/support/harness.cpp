#include "support/harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace grimtok_test {

std::string Cp866(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char b0 = static_cast<unsigned char>(s[i]);
        unsigned cp;
        size_t width;
        if (b0 < 0x80) {
            cp = b0;
            width = 1;
        } else if ((b0 & 0xE0) == 0xC0 && i + 1 < s.size()) {
            cp = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            width = 2;
        } else if ((b0 & 0xF0) == 0xE0 && i + 2 < s.size()) {
            cp = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            width = 3;
        } else {
            throw std::runtime_error("bad UTF-8 in test text");
        }
        unsigned char c;
        if (cp < 0x80) c = static_cast<unsigned char>(cp);
        else if (cp >= 0x410 && cp <= 0x43F) c = static_cast<unsigned char>(0x80 + cp - 0x410);
        else if (cp >= 0x440 && cp <= 0x44F) c = static_cast<unsigned char>(0xE0 + cp - 0x440);
        else if (cp == 0x401) c = 0xF0;
        else if (cp == 0x451) c = 0xF1;
        else if (cp == 0x2116) c = 0xFC;
        else throw std::runtime_error("character outside code page 866 in test text");
        out.push_back(static_cast<char>(c));
        i += width;
    }
    return out;
}

std::string Utf8(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        unsigned cp;
        if (c < 0x80) cp = c;
        else if (c <= 0xAF) cp = 0x410 + (c - 0x80);
        else if (c >= 0xE0 && c <= 0xEF) cp = 0x440 + (c - 0xE0);
        else if (c == 0xF0) cp = 0x401;
        else if (c == 0xF1) cp = 0x451;
        else cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string ReadFileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileBytes(const fs::path& p, const std::string& bytes) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

static std::string Env(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::string(v) : fallback;
}

// GRIMTOK_PROGRAM is the program's path, or "runner|path" for a program
// that another program starts (a Windows program under wine, a 32-bit one
// under qemu-i386).  A runner written "$NAME" is the program that the
// environment variable NAME names when the tests run (the OS/2 loader).
static std::string ProgramSetting() { return Env("GRIMTOK_PROGRAM", GRIMTOK_BINARY); }

std::string ProgramPath() {
    std::string s = ProgramSetting();
    size_t bar = s.find('|');
    return bar == std::string::npos ? s : s.substr(bar + 1);
}

static std::string RunnerSetting() {
    std::string s = ProgramSetting();
    size_t bar = s.find('|');
    return bar == std::string::npos ? Env("GRIMTOK_PROGRAM_RUNNER", "") : s.substr(0, bar);
}

std::string ProgramRunner() {
    std::string runner = RunnerSetting();
    return runner.rfind('$', 0) == 0 ? Env(runner.substr(1).c_str(), "") : runner;
}

// The word the program was built with, known by its name: grimtokw is the
// Windows program, grimtoko the OS/2 one.
std::string PlatformWord() {
    std::string stem = fs::path(ProgramPath()).stem().string();
    std::string fallback = stem == "grimtokw" ? "WINDOWS" : stem == "grimtoko" ? "OS2" : "LINUX";
    return Env("GRIMTOK_PLATFORM_WORD", fallback);
}

bool UnderOs2Loader() { return PlatformWord() == "OS2" && !ProgramRunner().empty(); }

static bool UnderWine() { return fs::path(ProgramRunner()).filename().string().rfind("wine", 0) == 0; }

namespace {

// Whether the program is a 32-bit Windows program: a PE file whose
// optional header is PE32's.
bool IsPe32(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[0x40] = {};
    if (!in.read(head, sizeof head) || head[0] != 'M' || head[1] != 'Z') return false;
    uint32_t pe = 0;
    std::memcpy(&pe, head + 0x3C, 4);
    char signature[4] = {}, magic[2] = {};
    in.seekg(pe);
    in.read(signature, 4);
    in.seekg(pe + 4 + 20);  // past the signature and the file header
    in.read(magic, 2);
    return in && std::memcmp(signature, "PE\0\0", 4) == 0 && magic[0] == 0x0B && magic[1] == 0x01;
}

// Why wine cannot start a 32-bit Windows program here, or nothing.  wine64
// starts it in the i386 wine of wine32, beside wine64, which the kernel
// of an amd64 machine runs only through a binfmt_misc entry (qemu-i386).
std::string Windows32Obstacle(const std::string& wine) {
    const fs::path dir = fs::path(wine).parent_path();
    const fs::path loader = dir / "wine", preloader = dir / "wine-preloader";
    if (!fs::exists(loader)) return "wine32 is not installed (no " + loader.string() + ")";
    // Without it wine takes tens of seconds to start the program, if it can.
    if (!fs::exists(preloader)) return "wine32-preloader is not installed (no " + preloader.string() + ")";
    if (std::system(("'" + loader.string() + "' --version >/dev/null 2>&1").c_str()) != 0) {
        return "the kernel does not start i386 programs such as " + loader.string() +
               " (no binfmt_misc entry hands them to qemu-i386; scripts/install-deps.sh registers one as root)";
    }
    return "";
}

// When the program's runner is a variable that names no program, or wine
// cannot start a 32-bit program here, the suite cannot start the program:
// it says so and ends with status 77, which the test registration counts
// as skipped (SKIP_RETURN_CODE).
constexpr int SkippedStatus = 77;

class RunnerPresent : public testing::Environment {
  public:
    void SetUp() override {
        std::string runner = RunnerSetting();
        if (runner.rfind('$', 0) == 0 && ProgramRunner().empty()) {
            Skip(runner.substr(1) + " names no program to start " + ProgramPath() + " with; set it to run these tests");
        }
        if (UnderWine() && IsPe32(ProgramPath())) {
            if (std::string obstacle = Windows32Obstacle(ProgramRunner()); !obstacle.empty()) Skip(obstacle);
        }
    }

  private:
    static void Skip(const std::string& why) {
        std::cout << "skipped: " << why << std::endl;
        std::exit(SkippedStatus);
    }
};

testing::Environment* const RunnerCheck = testing::AddGlobalTestEnvironment(new RunnerPresent);

}  // namespace

std::string FixedClockObstacle() {
    // The i386 wine's system library asks the C library for the time
    // through its 64-bit time calls, which libfaketime's i386 build (0.9.10)
    // does not answer; and that library, preloaded, waits for ever on the
    // semaphore the x86_64 one of wine64 made.
    if (UnderWine() && IsPe32(ProgramPath())) {
        return "a fixed clock does not reach the 32-bit Windows program: libfaketime's i386 build does not answer "
               "the 64-bit time calls of the i386 wine";
    }
    return "";
}

LocalDay Today() {
    time_t now = time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

LocalDay AddDays(LocalDay d, int days) {
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = 12;
    time_t t = timegm(&tm) + static_cast<time_t>(days) * 86400;
    gmtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

Node::Node(const std::string& fixture) {
    std::string pattern = (fs::temp_directory_path() / "grimtok-e2e-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = buf.data();
    if (!fixture.empty()) {
        fs::copy(fs::path(GRIMTOK_FIXTURES) / fixture, dir_, fs::copy_options::recursive);
    }
}

Node::~Node() {
    std::error_code ec;
    if (std::getenv("GRIMTOK_KEEP_NODES") == nullptr) fs::remove_all(dir_, ec);
}

void Node::Write(const std::string& name, const std::string& utf8Text) { WriteRaw(name, Cp866(utf8Text)); }

void Node::WriteRaw(const std::string& name, const std::string& bytes) { WriteFileBytes(dir_ / name, bytes); }

std::string Node::Read(const std::string& name) const { return ReadFileBytes(dir_ / name); }

bool Node::Exists(const std::string& name) const { return fs::exists(dir_ / name); }

void Node::SetTime(const std::string& name, int year, int month, int day, int hour, int minute, int second) {
    // The program runs with TZ=UTC, so local time is UTC here too.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    time_t t = timegm(&tm);
    struct timespec times[2] = {{t, 0}, {t, 0}};
    if (utimensat(AT_FDCWD, (dir_ / name).c_str(), times, 0) != 0) {
        throw std::runtime_error("cannot set the time of " + name);
    }
}

void Node::SetAge(const std::string& name, int days) {
    LocalDay d = AddDays(Today(), -days);
    SetTime(name, d.year, d.month, d.day);
}

RunResult Node::Run(const std::string& fixedClock, unsigned timeLimitSeconds) const {
    // The program shows its banner before it does anything else.  A run
    // under wine that shows nothing and fails never reached the program
    // (a busy machine makes wine lose its server now and then): it is
    // started again.
    RunResult r = RunOnce(fixedClock, timeLimitSeconds);
    for (int again = 0; UnderWine() && again < 2 && r.console.empty() && r.exitStatus != 0; ++again) {
        r = RunOnce(fixedClock, timeLimitSeconds);
    }
    return r;
}

RunResult Node::RunWith(const std::vector<std::string>& arguments) const {
    RunResult r = RunOnce("", 0, arguments);
    for (int again = 0; UnderWine() && again < 2 && r.console.empty() && r.exitStatus != 0 && r.exitStatus != 2;
         ++again) {
        r = RunOnce("", 0, arguments);
    }
    return r;
}

RunResult Node::RunOnce(const std::string& fixedClock, unsigned timeLimitSeconds,
                        const std::vector<std::string>& arguments) const {
    const std::string program = ProgramPath();
    const std::string runner = ProgramRunner();
    // libfaketime, preloaded, answers the host C library's clock calls in
    // the process: the host program's; qemu-i386's, which makes them for
    // the emulated program; the OS/2 loader's; and under wine the Windows
    // program's own, whose system library asks the host C library for the
    // time (the 32-bit one through the i386 wine that qemu-i386 runs).  The
    // clock starts at the fixed time and runs on.  It is preloaded without
    // the faketime command, which would wait for every process that
    // inherits its pipe: the wine services a run may start stay with the
    // wine server.  The monotonic clock stays true, which a wine process
    // and its server (the host's clock) measure their waits by.
    std::string fakeOffset;
    if (!fixedClock.empty()) {
        std::tm tm{};
        if (std::sscanf(fixedClock.c_str(), "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                        &tm.tm_min, &tm.tm_sec) != 6) {
            throw std::runtime_error("a fixed clock is written YYYY-MM-DD HH:MM:SS: " + fixedClock);
        }
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        const long long offset = static_cast<long long>(timegm(&tm)) - static_cast<long long>(time(nullptr));
        fakeOffset = (offset < 0 ? "" : "+") + std::to_string(offset);
    }
    std::vector<const char*> argv;
    if (!runner.empty()) argv.push_back(runner.c_str());
    argv.push_back(program.c_str());
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, 0);
        if (chdir(dir_.c_str()) != 0) _exit(126);
        if (timeLimitSeconds != 0) alarm(timeLimitSeconds);  // kept across exec
        setenv("TZ", "UTC", 1);
        // libfaketime comes before the sanitizer runtime in the library list.
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
        // faketime's library is the host's, no library of an emulated program.
        setenv("QEMU_UNSET_ENV", "LD_PRELOAD", 1);
        setenv("WINEDEBUG", "-all", 1);
        if (!fixedClock.empty()) {
            setenv("LD_PRELOAD", "/usr/$LIB/faketime/libfaketime.so.1", 1);
            setenv("FAKETIME", fakeOffset.c_str(), 1);
            setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
            // File times stay as the test set them; only the clock moves.
            setenv("NO_FAKE_STAT", "1", 1);
        }
        execvp(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(pipeFds[1]);
    RunResult r;
    char buf[4096];
    for (;;) {
        ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        r.console.append(buf, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

}  // namespace grimtok_test
