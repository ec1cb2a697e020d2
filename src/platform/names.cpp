/*
 * Puts one check before the backend's calls that take a name: a name holding a NUL byte is
 * answered here and never reaches the system. Failures come back as return values alone.
 */
#include "platform/names.h"

bool NamesAFile(const Str255& name) {
    for (unsigned i = 0; i < name.len; ++i) {
        if (name.ch[i] == 0) return false;
    }
    return true;
}

OsResult OsOpenNamed(const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* handle) {
    return NamesAFile(name) ? Os->Open(name, mode, links, handle) : NoSuchName;
}

OsResult OsDeleteNamed(const Str255& name) { return NamesAFile(name) ? Os->Delete(name) : NoSuchName; }

bool FindEntry(const Str255& name, uint8_t) { return NamesAFile(name) && Os->Exists(name); }

bool ListEntries(const Str255& directory, bool (*take)(void* context, const Str255& entry), void* context) {
    return NamesAFile(directory) && !Failed(Os->ListDirectory(directory, take, context));
}

bool IsLinkEntry(const Str255& name) {
    // A failure other than NotFound also gives true, so an entry that cannot be looked at is
    // treated as a link.
    return NamesAFile(name) && Os->ReadLink(name, nullptr).status != OsStatus::NotFound;
}

bool FinalFileName(const Str255& name, Str255& final) {
    constexpr int LinksFollowed = 8;
    final = name;
    // Nine looks for eight links: the ninth must find no link, so links that form a ring end in
    // false.
    for (int k = 0; k <= LinksFollowed; ++k) {
        if (!NamesAFile(final)) return false;
        Str255 target;
        OsResult r = Os->ReadLink(final, &target);
        if (r.status == OsStatus::NotFound) return true;
        if (Failed(r)) return false;
        final = target;
    }
    return false;
}

bool NamedFileTime(const Str255& name, int32_t& time) {
    uint32_t packed = 0;
    if (!NamesAFile(name) || Failed(Os->PathTime(name, &packed))) return false;
    time = static_cast<int32_t>(packed);
    return true;
}
