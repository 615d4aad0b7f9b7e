// The platform logic that is the same on every system: paths and the sorted
// listing of a directory search. The backends (platform_posix.cpp,
// platform_win32.cpp) hold the system calls; platform_emulation.cpp gives the
// systems without them the wildcard rules and the INI reader of Windows.
#include "platform_backend.h"

#include <cstdlib>
#include <cstring>

bool PlatformIsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

void PlatformNativePath(const char* in, char* out, u32 size) {
    if (!size) return;
    u32 i = 0;
    for (; in[i] && i + 1 < size; ++i)
        out[i] = PlatformIsPathSeparator(in[i]) ? PlatformPathSeparator() : in[i];
    out[i] = 0;
}

// --- Directory search ------------------------------------------------------

struct PlatformFindState {
    PlatformFindData* entries;
    u32 count;
    u32 capacity;
    u32 next;
};

namespace {
int CompareFindEntries(const void* a, const void* b) {
    return strcmp(static_cast<const PlatformFindData*>(a)->name,
                  static_cast<const PlatformFindData*>(b)->name);
}
} // namespace

PlatformFind PlatformNewFind() {
    return static_cast<PlatformFindState*>(AllocZeroed(sizeof(PlatformFindState)));
}

bool PlatformFindAdd(PlatformFind s, const char* name, bool isDirectory) {
    size_t nameLen = strlen(name);
    if (nameLen >= sizeof s->entries->name) return true; // no room for it: passed over
    if (s->count == s->capacity) {
        u32 grown = s->capacity ? s->capacity * 2 : 32;
        auto* fresh = static_cast<PlatformFindData*>(AllocZeroed(sizeof(PlatformFindData) * grown));
        if (!fresh) return false;
        if (s->count) memcpy(fresh, s->entries, sizeof(PlatformFindData) * s->count);
        FreeMemory(s->entries);
        s->entries = fresh;
        s->capacity = grown;
    }
    PlatformFindData& e = s->entries[s->count++];
    memset(&e, 0, sizeof e);
    memcpy(e.name, name, nameLen + 1);
    e.isDirectory = isDirectory;
    return true;
}

PlatformFind PlatformFindStart(PlatformFind s, PlatformFindData* out) {
    if (!s) return nullptr;
    if (s->count == 0) {
        PlatformFindClose(s);
        return nullptr;
    }
    qsort(s->entries, s->count, sizeof(PlatformFindData), CompareFindEntries);
    *out = s->entries[s->next++];
    return s;
}

bool PlatformFindNextFile(PlatformFind find, PlatformFindData* out) {
    if (!find || !out || find->next >= find->count) return false;
    *out = find->entries[find->next++];
    return true;
}

void PlatformFindClose(PlatformFind find) {
    if (!find) return;
    FreeMemory(find->entries);
    FreeMemory(find);
}
