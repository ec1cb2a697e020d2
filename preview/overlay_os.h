// The backend a preview runs over: the node's real files seen through a
// layer in memory (a file system of tools/memfs).  Reading reads the real
// files; every write, creation, truncation, replacement and deletion goes
// into the layer, and later reads see it there.  Nothing on the disk is
// ever written, created, moved or erased, and the files are read without
// touching their access times where the system allows it.
//
// Names are mapped to host paths as the host program maps them (backslashes
// become slashes, a name that does not exist exactly is found without
// regard to case), but over the view: real files less those the run erased,
// plus those it made.  The clock stands on the chosen moment and moves on
// only when the run sleeps; the console is kept.  Everything that matters
// to what the run did is kept in order in a timeline.
#pragma once

#include <time.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "memfs/memfs.h"
#include "platform/os.h"

namespace preview {

// One file of the view, in the view's file system in memory.  A file the
// run has only read stands for the real file and reads it (it lies below
// the file system); once the run writes it, or replaces another with it,
// its bytes are held.
using Inode = memfs::File;

// What the run did, in order.  seq numbers every event of a preview.
struct TimelineEvent {
    enum Kind : uint8_t { Console, Write, Create, Delete, Replace, Rename } kind;
    uint64_t seq;
    uint64_t inode;    // Write, Create
    uint32_t offset;   // Write: where; Console: where in the console text
    uint32_t count;    // Write, Console: how many bytes
    std::string key;   // Create, Delete: the file; Replace, Rename: the target
    std::string from;  // Replace, Rename: the source
};

class OverlayOs {
  public:
    // Installs itself as Os with the clock at `start`; the working directory
    // is the node's.
    explicit OverlayOs(const timespec& start);
    ~OverlayOs();
    OverlayOs(const OverlayOs&) = delete;
    OverlayOs& operator=(const OverlayOs&) = delete;

    // ---- what the run left -------------------------------------------------

    // The host path a program name stands for in the view, and its key
    // (absolute, its directory resolved).
    std::string HostPath(const std::string& programName) const;
    std::string KeyOf(const std::string& hostPath) const;
    // A key as the report shows it: relative to the node's directory when it
    // lies inside it.
    std::string Shown(const std::string& key) const;
    // A program name as the report shows file names.
    std::string ShownName(const std::string& programName) const { return Shown(KeyOf(HostPath(programName))); }
    const std::string& NodeKey() const { return nodeKey_; }

    // The file at key in the view: nullptr when there is none, or when it is
    // the untouched real file (then `real` is set).
    std::shared_ptr<Inode> Changed(const std::string& key, bool& real, bool& erased) const;
    // The bytes of the real file at a key, as they are on the disk, read as
    // the run reads a file (a link taken as links says): false for one the
    // run cannot read.
    static bool ReadReal(const std::string& key, OsLinkRule links, std::string& bytes);
    // Every key the run changed: made, written, replaced or erased.
    std::vector<std::string> ChangedKeys() const;
    // The event of the file's last creation or truncation by CreateTruncate;
    // 0 for none.
    uint64_t CreatedSeq(const Inode& file) const;

    const std::string& ConsoleText() const { return console_; }
    const std::vector<TimelineEvent>& Timeline() const { return timeline_; }

    static OverlayOs* current;

    // ---- the backend's state, for its plain functions ---------------------

    enum class Kind : uint8_t { None, File, Directory, Other };

    // The view at one key: a file the run made or changed, nothing where it
    // erased a real file, else the real file system.
    Kind Look(const std::string& key, const std::string& hostPath, bool followLinks) const;
    // Whether the run made, changed or erased the file at key.
    bool Touched(const std::string& key) const { return files_.Find(key) != nullptr || erased_.count(key) != 0; }
    // The file at key for reading; made when the real one is first read.
    OsResult FileAt(const std::string& key, const std::string& hostPath, std::shared_ptr<Inode>& inode);
    // A real file that the run changes joins the view under its key,
    // unless the view has moved on from it.
    void Joined(Inode& inode, memfs::Below& was);
    void Put(const std::string& key, std::shared_ptr<Inode> inode);
    void Drop(const std::string& key, const std::string& hostPath);
    void Uncache(const std::string& key);
    bool FindInDirectory(const char* dir, const char* component, char* out, size_t room) const;
    // The start of the keys of the files directly in a directory.
    static std::string InDirectory(const std::string& dirKey) { return dirKey == "/" ? dirKey : dirKey + "/"; }
    std::string Resolve(const Str255& name) const;
    uint64_t Record(TimelineEvent e);
    uint32_t PackedNow() const;
    OsDateTime Now() const;

    std::string cwd_;      // the working directory as the system names it
    std::string nodeKey_;  // the same, resolved
    timespec start_;
    uint64_t sleptNs_ = 0;
    // The files the run made or changed, by key, and the handles open on
    // any file of the view.
    memfs::FileSystem files_;
    std::set<std::string> erased_;  // keys of real files the run erased
    std::unordered_map<std::string, std::weak_ptr<Inode>> reading_;
    std::unordered_map<uint64_t, uint64_t> createdSeq_;  // by file: its last creation
    mutable std::unordered_map<std::string, std::string> directoryKeys_;
    std::string console_;
    std::vector<TimelineEvent> timeline_;
    uint64_t seq_ = 0;

  private:
    const OsBackend* previous_;
};

}  // namespace preview
