// A file system kept in memory, for the programs that run the product over
// files of their own: the tests and fuzz targets (tests/support/memory_os),
// the recorder of runs (tools/record) and the preview of a run
// (preview/overlay_os), which lays one over the real files of a node.
//
// Files are found by key, a string the user makes of a name; a file keeps
// the name it was made under.  A file's bytes are held here, or, until its
// first change, read from a file below it (the preview's real files).
// Handles and files are numbered once in a process, so that a handle left
// open by an earlier file system can never reach a file of a later one.
//
// FilePrimitives are the backend's file primitives over one file system
// whose keys are the program's names as its platforms match them (ASCII
// case folded, "/" for "\"), with no directories: any name can be made.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/os.h"

namespace memfs {

// What a file is read from while its bytes are not held.
class Below {
  public:
    virtual ~Below() = default;
    // Reads up to count bytes at offset, as OsBackend::ReadAt.
    virtual OsResult ReadAt(uint32_t offset, void* buffer, uint32_t count, uint32_t* got) = 0;
    // The size and the packed last-write time.
    virtual OsResult Status(uint32_t& size, uint32_t& time) = 0;
    // All the bytes and the time, which the file holds from then on.
    virtual OsResult Load(std::string& bytes, uint32_t& time) = 0;
};

struct File {
    uint64_t id = 0;     // never given twice in a process
    std::string name;    // as it was made or last moved
    std::string bytes;   // held here unless below is set
    uint32_t time = 0;   // packed local time of the last write
    std::unique_ptr<Below> below;
};

class FileSystem {
  public:
    struct Options {
        // A write or truncation past this many bytes fails as on a full disk.
        uint64_t maxFileSize = UINT64_MAX;
        // What ends a directory's part of a key.
        char separator = '\\';
        // For FilePrimitives: a listing names a file by its key (upper case)
        // rather than by the name it was made under.
        bool listsKeys = false;
        // For FilePrimitives: keys under which nothing can be opened,
        // listed or moved to (a directory that is not there); nullptr:
        // none.
        std::function<bool(const std::string& key)> refuses;
    };

    // clock gives the packed local time that a write stamps a file with.
    FileSystem(std::function<uint32_t()> clock, Options rules);
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // ---- files by key ----------------------------------------------------

    std::shared_ptr<File> Find(const std::string& key) const;
    // A new empty file, stamped now, under no key.
    std::shared_ptr<File> NewFile(const std::string& name, std::unique_ptr<Below> below = nullptr) const;
    // A new empty file under key, in the place of any file there.
    std::shared_ptr<File> Make(const std::string& key, const std::string& name);
    void Put(const std::string& key, std::shared_ptr<File> file);
    // False when no file has the key.
    bool Erase(const std::string& key);
    // The file under `from` takes the key `to` (in the place of any file
    // there) and the name `name`; false when no file has the key `from`.
    bool Move(const std::string& from, const std::string& to, const std::string& name);
    // Hands visit the files directly in the directory whose keys begin with
    // prefix (empty, or ending with the separator), with the rest of their
    // keys, in the order of the keys, until visit gives false.
    void ForEachIn(const std::string& prefix,
                   const std::function<bool(const std::string& leaf, const File& file)>& visit) const;
    const std::map<std::string, std::shared_ptr<File>>& Files() const { return files_; }
    // No files and no handles.
    void Clear();

    // ---- open files --------------------------------------------------------

    OsHandle Open(std::shared_ptr<File> file, bool writable);
    // The file of an open handle; nullptr for any other.
    File* FileOf(OsHandle h) const;
    size_t OpenHandles() const { return handles_.size(); }
    // The primitives of OsBackend on open handles; a handle that is not
    // open, or not for writing, gives EBADF.
    OsResult ReadAt(OsHandle h, uint32_t offset, void* buffer, uint32_t count, uint32_t* got);
    OsResult WriteAt(OsHandle h, uint32_t offset, const void* buffer, uint32_t count);
    OsResult Size(OsHandle h, uint32_t* size);
    OsResult Truncate(OsHandle h, uint32_t size);
    OsResult Sync(OsHandle h);
    OsResult Close(OsHandle h);
    OsResult ModifiedTime(OsHandle h, uint32_t* time);

    // The file holds its bytes from now on, read in from below it; then
    // heldFromBelow (if set) is told, with what the file was read from.
    OsResult Hold(File& file);
    std::function<void(File& file, Below& was)> heldFromBelow;
    // The size and last-write time of a file.
    OsResult Status(File& file, uint32_t& size, uint32_t& time);
    // The file is emptied and stamped now, as by its creation.
    void Empty(File& file);
    uint32_t Now() const { return clock_(); }

    const Options options;

  private:
    struct Handle {
        std::shared_ptr<File> file;
        bool writable;
    };
    Handle* Writable(OsHandle h);

    std::function<uint32_t()> clock_;
    std::map<std::string, std::shared_ptr<File>> files_;
    std::map<OsHandle, Handle> handles_;
};

// The key of a program's name: a to z in upper case, "/" as "\".
std::string CaseBlindKey(const uint8_t* name, unsigned len);
std::string CaseBlindKey(const std::string& name);

// Points the primitives of FilePrimitives at fs (nullptr: at none).
void Serve(FileSystem* fs);
// Open, ReadAt, WriteAt, Size, Truncate, Sync, Close, ModifiedTime,
// PathTime, Delete, Rename, Replace, Exists, ListDirectory and ReadLink
// (nothing is a link) over the file system served, keyed by CaseBlindKey;
// replacedFileStaysReadable is false.  Lock, the clock, the console and the
// exit are left for the caller (null).
OsBackend FilePrimitives();

}  // namespace memfs
