#include "platform/posix/host_names.h"

#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

bool EntryExists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

// Finds `component` in directory `dir` (empty = current directory) without
// regard to ASCII case; writes the entry's real name to out.
bool FindCaseless(const char* dir, const char* component, char* out, size_t room) {
    DIR* d = opendir(dir[0] != '\0' ? dir : ".");
    if (d == nullptr) return false;
    bool found = false;
    while (struct dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, component) == 0 && strlen(e->d_name) < room) {
            strcpy(out, e->d_name);
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

}  // namespace

const HostDirectories HostFileSystem = {EntryExists, FindCaseless};

void ResolveHostName(const char* name, char* out) { ResolveHostNameIn(HostFileSystem, name, out); }

void ResolveHostNameIn(const HostDirectories& directories, const char* name, char* out) {
    char given[HostPathRoom];
    size_t n = 0;
    for (; name[n] != '\0' && n + 1 < HostPathRoom; ++n) given[n] = name[n] == '\\' ? '/' : name[n];
    given[n] = '\0';
    if (given[0] == '\0' || directories.Exists(given)) {
        strcpy(out, given);
        return;
    }
    size_t o = 0;
    out[0] = '\0';
    const char* p = given;
    if (*p == '/') {
        out[o++] = '/';
        out[o] = '\0';
        while (*p == '/') ++p;
    }
    while (*p != '\0') {
        const char* end = strchr(p, '/');
        size_t len = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
        char component[HostPathRoom];
        memcpy(component, p, len);
        component[len] = '\0';
        char candidate[HostPathRoom];
        snprintf(candidate, sizeof candidate, "%s%s", out, component);
        char real[HostPathRoom];
        if (!directories.Exists(candidate) && strcmp(component, ".") != 0 && strcmp(component, "..") != 0 &&
            directories.FindCaseless(out, component, real, sizeof real)) {
            snprintf(candidate, sizeof candidate, "%s%s", out, real);
        }
        o = strlen(candidate);
        if (o + 2 >= HostPathRoom) break;
        memcpy(out, candidate, o + 1);
        if (end == nullptr) break;
        out[o++] = '/';
        out[o] = '\0';
        p = end;
        while (*p == '/') ++p;
    }
}
