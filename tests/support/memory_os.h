// A backend whose file system is kept in memory (tools/memfs), for tests
// and fuzz targets that must not touch the disk.  Names are the program's
// own (backslashes, any case) and are matched without regard to case, "/"
// standing for "\"; there are no directories, so any name can be created,
// and a directory lists its files under their upper-case names.  The clock
// stands still at a chosen moment (sleeping moves it on) and the console
// goes to a string.  Code under test never ends the process; reaching the
// exit aborts.
//
// A handle is never given out twice, not even after Reset, so a file
// variable left open by a run that ended early cannot close or write a
// file of a later run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memfs/memfs.h"
#include "platform/os.h"
#include "support/layered_os.h"

namespace grimtok_test {

class MemoryOs {
  public:
    MemoryOs();   // installs itself as Os
    ~MemoryOs();  // puts the previous backend back
    MemoryOs(const MemoryOs&) = delete;
    MemoryOs& operator=(const MemoryOs&) = delete;

    // No files, no open handles, an empty console, the clock at its start.
    void Reset();

    // Files by their program names.
    void WriteFile(const std::string& name, const std::string& bytes);
    bool HasFile(const std::string& name) const;
    std::string ReadFile(const std::string& name) const;  // "" when missing
    // The file time (packed local time) that a file gets when written;
    // files written later get the clock's time.
    void SetFileTime(const std::string& name, uint32_t packed);
    std::vector<std::string> FileNames() const;  // upper case, with "\"
    size_t OpenHandles() const { return fs_.OpenHandles(); }

    // A file grows to this many bytes at most; a write beyond fails as a
    // full disk would.
    static constexpr uint32_t MaxFileSize = 16u << 20;

    OsDateTime start{2026, 12, 16, 3, 10, 20, 30, 0};
    OsDateTime now = start;
    std::string console;  // every byte written to standard output
    bool lockHeldElsewhere = false;  // Lock answers InUse

    static MemoryOs* current;

    // The key under which a program's name is found.
    static std::string Key(const uint8_t* name, unsigned len) { return memfs::CaseBlindKey(name, len); }
    static std::string Key(const std::string& name) { return memfs::CaseBlindKey(name); }

    // ---- for the backend's plain functions ----
    uint32_t PackedNow() const;
    memfs::FileSystem fs_;

  private:
    LayeredOs layer_;
};

}  // namespace grimtok_test
