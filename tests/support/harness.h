// End-to-end harness: lays out a fresh directory from a fixture, runs the
// built program in it and gives its console bytes, exit status and files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace grimtok_test {

// UTF-8 text as the program's code page 866 bytes (Cyrillic letters, Ё/ё,
// ASCII; anything else aborts the test).
std::string Cp866(const std::string& utf8);
// The other way, for readable failure messages.
std::string Utf8(const std::string& cp866);

std::string ReadFileBytes(const std::filesystem::path& p);
void WriteFileBytes(const std::filesystem::path& p, const std::string& bytes);

// The program under test: the host build unless GRIMTOK_PROGRAM names
// another, as its path or as "runner|path" when another program (wine,
// qemu-i386, an OS/2 loader) starts it; a runner "$NAME" is the program the
// environment variable NAME names, and without one every test is skipped.
// Its platform word (banner, tear line) follows from its name.
std::string ProgramPath();
std::string ProgramRunner();
std::string PlatformWord();
// The OS/2 program runs under the OS/2 loader, which keeps no share modes
// (a file cannot be held by one process) and sets no attributes of a file.
bool UnderOs2Loader();
// Why a fixed clock (Node::Run's) cannot reach the program here, or
// nothing: a test that needs one skips with the reason.
std::string FixedClockObstacle();

// Today's local date as the program sees it (TZ=UTC): year, month, day.
struct LocalDay {
    int year, month, day;
};
LocalDay Today();
// The date `days` after d.
LocalDay AddDays(LocalDay d, int days);

struct RunResult {
    int exitStatus = -1;
    std::string console;  // raw bytes of standard output
};

class Node {
  public:
    // A fresh temporary directory; with a fixture name, a copy of
    // tests/fixtures/<name>.
    explicit Node(const std::string& fixture = "");
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::filesystem::path& Dir() const { return dir_; }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

    // Writes a file (UTF-8 text converted to code page 866 unless raw).
    void Write(const std::string& name, const std::string& utf8Text);
    void WriteRaw(const std::string& name, const std::string& bytes);
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // Sets a file's modification time to a local date and time.
    void SetTime(const std::string& name, int year, int month, int day, int hour = 12, int minute = 0,
                 int second = 0);

    // Sets a file's modification time to noon of the day `days` before
    // today (negative: after today), by the clock the program will see.
    void SetAge(const std::string& name, int days);

    // Runs the program in the directory.  With a fixed clock ("2026-12-16
    // 10:00:00"), the program's clock starts at that local time (through
    // libfaketime), under its runner too.  With a time limit, a run that
    // has not ended after that many seconds is ended (its exit status is
    // then 128 + SIGALRM).
    RunResult Run(const std::string& fixedClock = "", unsigned timeLimitSeconds = 0) const;
    // Runs the program with these arguments after its name.
    RunResult RunWith(const std::vector<std::string>& arguments) const;

  private:
    RunResult RunOnce(const std::string& fixedClock, unsigned timeLimitSeconds,
                      const std::vector<std::string>& arguments = {}) const;

    std::filesystem::path dir_;
};

}  // namespace grimtok_test
