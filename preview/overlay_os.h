// The backend a preview runs over: the node's real files seen through a
// layer in memory.  Reading reads the real files; every write, creation,
// truncation, replacement and deletion goes into the layer, and later
// reads see it there.  Nothing on the disk is ever written, created, moved
// or erased, and the files are read without touching their access times
// where the system allows it.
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
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/os.h"

namespace preview {

// One file of the view.  A file the run has only read stands for the real
// file and reads it through its descriptor; once the run writes it, or
// replaces another with it, its bytes are held here.
struct Inode {
    uint64_t id = 0;
    int fd = -1;            // open on the real file while its bytes are not held
    bool held = false;      // bytes holds the contents
    std::string bytes;
    uint32_t time = 0;      // packed last-write time, when held
    std::string cachedKey;  // the key it is shared under while only read
    uint64_t createdSeq = 0;  // the last creation or truncation by CreateTruncate
    ~Inode();
};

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

    const std::string& ConsoleText() const { return console_; }
    const std::vector<TimelineEvent>& Timeline() const { return timeline_; }

    static OverlayOs* current;

    // ---- the backend's state, for its plain functions ---------------------

    struct Entry {
        std::shared_ptr<Inode> inode;  // nullptr: erased
        uint64_t erasedSeq = 0;        // the Delete that erased it
    };
    enum class Kind : uint8_t { None, File, Directory, Other };
    struct Handle {
        std::shared_ptr<Inode> inode;
        bool writable;
    };

    // The view at one key: the changed entry, or the real file system.
    Kind Look(const std::string& key, const std::string& hostPath, bool followLinks) const;
    // The file at key for reading; created when the real one is first read.
    OsResult FileAt(const std::string& key, const std::string& hostPath, std::shared_ptr<Inode>& inode);
    // The inode takes the run's changes: its bytes are read in and it joins
    // the view under its key, unless the view has moved on from it.
    OsResult Hold(Inode& inode);
    void Put(const std::string& key, std::shared_ptr<Inode> inode, uint64_t erasedSeq = 0);
    void Drop(const std::string& key, const std::string& hostPath);
    void Uncache(const std::string& key);
    bool FindInDirectory(const char* dir, const char* component, char* out, size_t room) const;
    std::string Resolve(const Str255& name) const;
    uint64_t Record(TimelineEvent e);
    uint32_t PackedNow() const;
    OsDateTime Now() const;

    std::string cwd_;      // the working directory as the system names it
    std::string nodeKey_;  // the same, resolved
    std::map<std::string, Entry> changed_;
    std::map<std::string, std::vector<std::string>> children_;  // directory key: leaf names in changed_
    std::unordered_map<std::string, std::weak_ptr<Inode>> reading_;
    std::map<OsHandle, Handle> handles_;
    mutable std::unordered_map<std::string, std::string> directoryKeys_;
    timespec start_;
    uint64_t sleptNs_ = 0;
    std::string console_;
    std::vector<TimelineEvent> timeline_;
    uint64_t seq_ = 0;

  private:
    const OsBackend* previous_;
};

}  // namespace preview
