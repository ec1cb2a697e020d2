#include "platform/names.h"

#include "platform/io_result.h"

bool NamesAFile(const Str255& name) {
    for (unsigned i = 0; i < name.len; ++i) {
        if (name.ch[i] == 0) return false;
    }
    return true;
}

int32_t OpenNamed(const Str255& name, OsOpenMode mode, OsLinkRule links, OsHandle* handle) {
    return NamesAFile(name) ? Os->Open(name, mode, links, handle) : IoBadName;
}

int32_t DeleteNamed(const Str255& name) { return NamesAFile(name) ? Os->Delete(name) : IoBadName; }

bool FindEntry(const Str255& name, uint8_t) { return NamesAFile(name) && Os->Exists(name); }

bool ListEntries(const Str255& directory, bool (*take)(void* context, const Str255& entry), void* context) {
    return NamesAFile(directory) && Os->ListDirectory(directory, take, context) == 0;
}
bool IsLinkEntry(const Str255& name) { return NamesAFile(name) && Os->ReadLink(name, nullptr) != OsNotFound; }

bool FinalFileName(const Str255& name, Str255& final) {
    constexpr int LinksFollowed = 8;
    final = name;
    for (int k = 0; k <= LinksFollowed; ++k) {
        if (!NamesAFile(final)) return false;
        Str255 target;
        int32_t r = Os->ReadLink(final, &target);
        if (r == OsNotFound) return true;
        if (r != 0) return false;
        final = target;
    }
    return false;
}

bool NamedFileTime(const Str255& name, int32_t& time) {
    uint32_t packed = 0;
    if (!NamesAFile(name) || Os->PathTime(name, &packed) != 0) return false;
    time = static_cast<int32_t>(packed);
    return true;
}
