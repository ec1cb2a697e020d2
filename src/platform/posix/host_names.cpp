#include "platform/posix/host_names.h"

#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "platform/little_endian.h"
#include "platform/short_str.h"

namespace {

bool EntryExists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

// ---- listings of directories ---------------------------------------------
//
// A name that does not exist as written is looked up component by
// component in listings of the directories on its way, each read once and
// kept while the directory stays as it was (its time of change, device and
// node), so that a run that looks up thousands of missing names reads each
// directory once.  Everything lives in fixed tables: MaxListings
// directories, ArenaBytes of names, IndexSlots entries.  When a table is
// full, a name is looked up by reading its directory as before (a scan), so
// an answer is never wrong, only slower.  The times of files by their names
// believe a listing as it was read (LookUpInKnownDirectory): a name made
// after that is missing to them, never one that is gone.

constexpr uint32_t MaxListings = 64;
constexpr uint32_t ArenaBytes = 4u << 20;
constexpr uint32_t IndexSlots = 1u << 18;  // a power of two, at most two thirds of them in use
constexpr uint32_t MaxEntries = IndexSlots / 3 * 2;

struct Listing {
    uint32_t path;       // offset of the directory's path (NUL-terminated) in the arena
    struct timespec changed;
    dev_t device;
    ino_t node;
    bool current;        // the newest listing of its directory
    uint32_t madeSeen;   // filesMade when it was read or last found unchanged
};

// The files this process has made: a listing read or found unchanged since
// the last of them holds every name the process itself has made there.
uint32_t filesMade = 0;

Listing listings[MaxListings];
uint32_t listingCount = 0;
char arena[ArenaBytes];
uint32_t arenaUsed = 0;
// An entry's hash, and the arena offset + 1 of its listing (2 bytes), its
// name's length (1 byte) and the name; offset 0 for an empty slot.  The
// hash spares a look into the arena for the entries of other names.
struct Slot {
    uint32_t hash;
    uint32_t offset;
};
Slot slots[IndexSlots];
uint32_t entryCount = 0;
bool tablesFull = false;

uint32_t HashName(uint32_t listing, const char* name, size_t len) {
    uint32_t h = HashStart ^ listing;
    for (size_t i = 0; i < len; ++i) h = HashStep(h, Upper(static_cast<uint8_t>(name[i])));
    return h;
}

bool SameNameBlind(const char* a, const char* b, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        if (Upper(static_cast<uint8_t>(a[i])) != Upper(static_cast<uint8_t>(b[i]))) return false;
    }
    return true;
}

// Room for n more bytes in the arena.
char* Take(size_t n) {
    if (ArenaBytes - arenaUsed < n) return nullptr;
    char* p = arena + arenaUsed;
    arenaUsed += static_cast<uint32_t>(n);
    return p;
}

bool AddEntry(uint32_t listing, const char* name) {
    size_t len = strlen(name);
    if (len > 255 || entryCount >= MaxEntries) return false;
    uint32_t offset = arenaUsed;
    char* p = Take(3 + len);
    if (p == nullptr) return false;
    StoreLittleEndian16(reinterpret_cast<uint8_t*>(p), static_cast<uint16_t>(listing));
    p[2] = static_cast<char>(len);
    memcpy(p + 3, name, len);
    uint32_t hash = HashName(listing, name, len);
    uint32_t i = hash & (IndexSlots - 1);
    while (slots[i].offset != 0) i = (i + 1) & (IndexSlots - 1);
    slots[i] = {hash, offset + 1};
    ++entryCount;
    return true;
}

// The real name of component in the listing, or null: the entry of that
// very name when there is one (a directory may hold names that differ only
// in case), else the first that matches without regard to case.
const char* FindInListing(uint32_t listing, const char* component, uint8_t& realLen) {
    size_t len = strlen(component);
    const char* blind = nullptr;
    uint32_t hash = HashName(listing, component, len);
    for (uint32_t i = hash & (IndexSlots - 1); slots[i].offset != 0; i = (i + 1) & (IndexSlots - 1)) {
        if (slots[i].hash != hash) continue;
        const char* e = arena + slots[i].offset - 1;
        uint32_t owner = LoadLittleEndian16(reinterpret_cast<const uint8_t*>(e));
        if (owner != listing || static_cast<uint8_t>(e[2]) != len || !SameNameBlind(e + 3, component, len)) continue;
        if (memcmp(e + 3, component, len) == 0) {
            realLen = static_cast<uint8_t>(len);
            return e + 3;
        }
        if (blind == nullptr) blind = e + 3;
    }
    realLen = static_cast<uint8_t>(len);
    return blind;
}

const char* DirectoryOf(const char* dir) { return dir[0] != '\0' ? dir : "."; }

bool SameState(const Listing& l, const struct stat& st) {
    return l.changed.tv_sec == st.st_ctim.tv_sec && l.changed.tv_nsec == st.st_ctim.tv_nsec &&
           l.device == st.st_dev && l.node == st.st_ino;
}

// Reads directory dir into a new listing; false when the tables are full
// (they stay full for the rest of the run) or the directory cannot be read.
bool ReadListing(const char* dir, const struct stat& st, uint32_t& listing) {
    if (listingCount == MaxListings) {
        tablesFull = true;
        return false;
    }
    size_t pathLen = strlen(dir);
    uint32_t pathOffset = arenaUsed;
    char* p = Take(pathLen + 1);
    if (p == nullptr) {
        tablesFull = true;
        return false;
    }
    memcpy(p, dir, pathLen + 1);
    DIR* d = opendir(DirectoryOf(dir));
    if (d == nullptr) return false;
    listing = listingCount;
    bool whole = true;
    while (struct dirent* e = readdir(d)) {
        if (!AddEntry(listing, e->d_name)) {
            whole = false;
            break;
        }
    }
    closedir(d);
    if (!whole) {
        tablesFull = true;
        return false;
    }
    for (uint32_t k = 0; k < listingCount; ++k) {
        if (strcmp(arena + listings[k].path, dir) == 0) listings[k].current = false;
    }
    listings[listingCount++] = {pathOffset, st.st_ctim, st.st_dev, st.st_ino, true, filesMade};
    return true;
}

enum class Lookup : uint8_t { Found, Missing, Unknown };

// How far a directory's listing is believed.
enum class Belief : uint8_t {
    // A listing that says nothing of a name is looked at once more: when
    // the directory has changed, it is read again.
    Listed,
    // As Listed, and the directory is looked at before its listing is used.
    Fresh,
    // A listing that says nothing of a name answers that there is none,
    // however long ago it was read in this process, unless the process has
    // made a file since (then as Listed): only what others have added to
    // the directory since is not seen (what it lost is, as every name found
    // is looked at by its finder).
    AsRead,
};

// Looks component up in directory dir without regard to case; real gets
// the entry's own name.  A directory not listed yet is read.
Lookup LookUpBlind(const char* dir, const char* component, char* real, size_t room, Belief belief) {
    if (tablesFull) return Lookup::Unknown;
    int32_t listing = -1;
    for (uint32_t k = 0; k < listingCount; ++k) {
        if (listings[k].current && strcmp(arena + listings[k].path, dir) == 0) {
            listing = static_cast<int32_t>(k);
            break;
        }
    }
    if (belief == Belief::Fresh && listing >= 0) {
        struct stat st;
        if (stat(DirectoryOf(dir), &st) != 0) return Lookup::Missing;
        if (!SameState(listings[listing], st)) listing = -1;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat st;
        if (listing >= 0) {
            uint8_t len = 0;
            const char* name = FindInListing(static_cast<uint32_t>(listing), component, len);
            if (name != nullptr) {
                if (len >= room) return Lookup::Unknown;
                memcpy(real, name, len);
                real[len] = '\0';
                return Lookup::Found;
            }
            Listing& l = listings[listing];
            if (belief == Belief::AsRead && l.madeSeen == filesMade) return Lookup::Missing;
            if (stat(DirectoryOf(dir), &st) != 0) return Lookup::Missing;
            if (SameState(l, st)) {
                l.madeSeen = filesMade;
                return Lookup::Missing;
            }
        } else if (stat(DirectoryOf(dir), &st) != 0) {
            return Lookup::Missing;
        }
        uint32_t read = 0;
        if (!ReadListing(dir, st, read)) return tablesFull ? Lookup::Unknown : Lookup::Missing;
        listing = static_cast<int32_t>(read);
    }
    return Lookup::Missing;
}

// Finds `component` in directory `dir` (empty = current directory) without
// regard to ASCII case by reading the directory; writes the entry's real
// name to out: the entry of that very name when there is one.
bool ScanCaseless(const char* dir, const char* component, char* out, size_t room) {
    DIR* d = opendir(DirectoryOf(dir));
    if (d == nullptr) return false;
    bool found = false;
    while (struct dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, component) != 0 || strlen(e->d_name) >= room) continue;
        if (!found || strcmp(e->d_name, component) == 0) strcpy(out, e->d_name);
        found = true;
        if (strcmp(e->d_name, component) == 0) break;
    }
    closedir(d);
    return found;
}

bool FindCaseless(const char* dir, const char* component, char* out, size_t room, Belief belief) {
    switch (LookUpBlind(dir, component, out, room, belief)) {
        case Lookup::Found: return true;
        case Lookup::Missing: return false;
        case Lookup::Unknown: break;
    }
    return ScanCaseless(dir, component, out, room);
}

bool FindCaselessListed(const char* dir, const char* component, char* out, size_t room) {
    return FindCaseless(dir, component, out, room, Belief::Listed);
}

bool FindCaselessFresh(const char* dir, const char* component, char* out, size_t room) {
    return FindCaseless(dir, component, out, room, Belief::Fresh);
}

// The host's directories as they were listed, and as they are now.
constexpr HostDirectories ListedDirectories = {EntryExists, FindCaselessListed};
constexpr HostDirectories FreshDirectories = {EntryExists, FindCaselessFresh};

// Directories whose names were resolved before, as given and as they are
// on the disk, so that further names in them are looked up in their
// listing at once.  The newest few are kept.
constexpr uint32_t KnownDirectoryCount = 8;
struct KnownDirectory {
    char given[HostPathRoom];
    char real[HostPathRoom];
    bool used;
};
KnownDirectory knownDirectories[KnownDirectoryCount];
uint32_t nextKnownDirectory = 0;

void RememberDirectory(const char* given, size_t givenLen, const char* real) {
    if (givenLen >= HostPathRoom) return;
    for (const KnownDirectory& k : knownDirectories) {
        if (k.used && strlen(k.given) == givenLen && memcmp(k.given, given, givenLen) == 0) return;
    }
    KnownDirectory& k = knownDirectories[nextKnownDirectory];
    nextKnownDirectory = (nextKnownDirectory + 1) % KnownDirectoryCount;
    memcpy(k.given, given, givenLen);
    k.given[givenLen] = '\0';
    strcpy(k.real, real);
    k.used = true;
}

}  // namespace

void ToHostName(const char* name, char* out) {
    size_t n = 0;
    for (; name[n] != '\0' && n + 1 < HostPathRoom; ++n) out[n] = name[n] == '\\' ? '/' : name[n];
    out[n] = '\0';
}

// Resolves given (slashes) component by component in a view of the
// directories: a directory on the way that exists as written is taken as
// it is; one spelled otherwise, and the name itself, are looked up without
// regard to case.  Gives whether the last component was found.  With
// remember, the directory of the name is kept among the known ones.
static bool WalkBlind(const HostDirectories& view, const char* given, char* out, bool remember) {
    bool found = false;
    bool directoriesFound = true;  // every directory on the way so far
    size_t o = 0;
    out[0] = '\0';
    const char* p = given;
    if (*p == '/') {
        out[o++] = '/';
        out[o] = '\0';
        while (*p == '/') ++p;
    }
    // The directory resolved so far, without its closing slash, for the
    // listings: empty for the current directory.
    char dir[HostPathRoom];
    dir[0] = '\0';
    if (o == 1) strcpy(dir, "/");
    while (*p != '\0') {
        const char* end = strchr(p, '/');
        size_t len = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
        char component[HostPathRoom];
        memcpy(component, p, len);
        component[len] = '\0';
        if (end == nullptr && directoriesFound && remember) {
            RememberDirectory(given, p > given ? p - given - 1 : 0, dir);
        }
        char real[HostPathRoom];
        const char* use = component;
        bool dots = strcmp(component, ".") == 0 || strcmp(component, "..") == 0;
        bool asWritten = false;
        if (end != nullptr && !dots && o + len + 1 < HostPathRoom) {
            char candidate[HostPathRoom];
            memcpy(candidate, out, o);
            memcpy(candidate + o, component, len + 1);
            asWritten = view.Exists(candidate);
        }
        found = asWritten || (!dots && view.FindCaseless(dir, component, real, sizeof real));
        if (found && !asWritten) use = real;
        if (!found && !dots) directoriesFound = false;
        size_t uselen = strlen(use);
        if (o + uselen + 2 >= HostPathRoom) break;
        memcpy(out + o, use, uselen + 1);
        o += uselen;
        strcpy(dir, out);
        if (end == nullptr) break;
        out[o++] = '/';
        out[o] = '\0';
        p = end;
        while (*p == '/') ++p;
    }
    return found;
}

void ResolveMissingName(const char* given, char* out) {
    bool found = WalkBlind(ListedDirectories, given, out, true);
    // What a listing says may be gone since it was read: a name that a
    // listing gave is looked at, and when it is not there the directories
    // are looked at again.  A name that no listing holds was already looked
    // for in a directory as it is now.
    if ((found || strcmp(out, given) != 0) && !EntryExists(out)) WalkBlind(FreshDirectories, given, out, true);
}

void NoteFileMade() { ++filesMade; }

HostLookup LookUpInKnownDirectory(const char* given, char* out) {
    const char* slash = strrchr(given, '/');
    size_t dirLen = slash != nullptr ? static_cast<size_t>(slash - given) : 0;
    const char* leaf = slash != nullptr ? slash + 1 : given;
    for (const KnownDirectory& k : knownDirectories) {
        if (!k.used || strlen(k.given) != dirLen || memcmp(k.given, given, dirLen) != 0) continue;
        char real[HostPathRoom];
        switch (LookUpBlind(k.real, leaf, real, sizeof real, Belief::AsRead)) {
            case Lookup::Missing:
                return HostLookup::Missing;
            case Lookup::Unknown:
                return HostLookup::Unknown;
            case Lookup::Found:
                if (strlen(k.real) + strlen(real) + 2 > HostPathRoom) return HostLookup::Unknown;
                strcpy(out, k.real);
                if (out[0] != '\0' && strcmp(out, "/") != 0) strcat(out, "/");
                strcat(out, real);
                return HostLookup::Found;
        }
    }
    return HostLookup::Unknown;
}

void ResolveHostName(const char* name, char* out) {
    char given[HostPathRoom];
    ToHostName(name, given);
    if (given[0] == '\0' || EntryExists(given)) {
        strcpy(out, given);
        return;
    }
    ResolveMissingName(given, out);
}

void ResolveHostNameIn(const HostDirectories& view, const char* name, char* out) {
    char given[HostPathRoom];
    ToHostName(name, given);
    if (given[0] == '\0' || view.Exists(given)) {
        strcpy(out, given);
        return;
    }
    WalkBlind(view, given, out, false);
}
