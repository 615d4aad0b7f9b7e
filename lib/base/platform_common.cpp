// The platform logic that is the same on every system: paths and the sorted
// listing of a directory search. The backends (platform_posix.cpp,
// platform_win32.cpp) hold the system calls; platform_emulation.cpp gives the
// systems without them the wildcard rules and the INI reader of Windows.
#include "guid.h"
#include "platform_backend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

bool PlatformIsSameFile(const char* a, const char* b) {
    PlatformFileId x{}, y{};
    return PlatformGetFileId(a, &x) && PlatformGetFileId(b, &y) && PlatformIsSameFileId(x, y);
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
    PlatformFindData** sorted; // the entries in the order handed out
    u32 count;
    u32 capacity;
    u32 next;
};

namespace {
int CompareFindEntries(const void* a, const void* b) {
    return strcmp(static_cast<const PlatformFindData*>(a)->name,
                  static_cast<const PlatformFindData*>(b)->name);
}
const PlatformFindData& EntryAt(PlatformFind s, u32 i) {
    return s->sorted ? *s->sorted[i] : s->entries[i];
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
        // Unset: each entry is written whole when it is added.
        auto* fresh = static_cast<PlatformFindData*>(AllocUnset(sizeof(PlatformFindData) * grown));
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
    s = PlatformFindSorted(s);
    if (s) *out = EntryAt(s, s->next++);
    return s;
}

PlatformFind PlatformFindSorted(PlatformFind s) {
    if (!s) return nullptr;
    if (s->count == 0) {
        PlatformFindClose(s);
        return nullptr;
    }
    // Pointers to the entries are sorted, not the large entries themselves
    // (they are, in place, when there is no memory for the pointers).
    s->sorted = static_cast<PlatformFindData**>(AllocUnset(sizeof(PlatformFindData*) * s->count));
    if (s->sorted) {
        for (u32 i = 0; i < s->count; ++i)
            s->sorted[i] = &s->entries[i];
        std::sort(s->sorted, s->sorted + s->count,
                  [](const PlatformFindData* a, const PlatformFindData* b) {
                      return strcmp(a->name, b->name) < 0;
                  });
    } else {
        qsort(s->entries, s->count, sizeof(PlatformFindData), CompareFindEntries);
    }
    s->next = 0;
    return s;
}

bool PlatformFindNextFile(PlatformFind find, PlatformFindData* out) {
    if (!find || !out || find->next >= find->count) return false;
    *out = EntryAt(find, find->next++);
    return true;
}

void PlatformFindClose(PlatformFind find) {
    if (!find) return;
    FreeMemory(find->sorted);
    FreeMemory(find->entries);
    FreeMemory(find);
}

// --- Whole files -------------------------------------------------------------

char* PlatformReadWholeFile(const char* name, size_t* length) {
    if (strlen(name) >= 4096) return nullptr;
    PlatformFile f = PlatformOpenFile(name, ePlatformReadExisting);
    if (f == kInvalidFile) return nullptr;
    size_t cap = 4096, len = 0;
    char* data = static_cast<char*>(AllocZeroed(cap + 1));
    while (data) {
        if (len == cap) {
            char* fresh = static_cast<char*>(AllocZeroed(cap * 2 + 1));
            if (fresh) memcpy(fresh, data, len);
            FreeMemory(data);
            data = fresh;
            cap *= 2;
            if (!data) break;
        }
        u32 got = 0;
        if (!PlatformReadFile(f, data + len, static_cast<u32>(cap - len), &got)) {
            FreeMemory(data);
            data = nullptr;
            break;
        }
        if (got == 0) break;
        len += got;
    }
    PlatformCloseFile(f);
    if (data) data[len] = 0;
    *length = len;
    return data;
}

// --- Temporary outputs -------------------------------------------------------

PlatformFile PlatformCreateTempFile(const char* target, char* name, u32 size) {
    if (!name || size == 0) return kInvalidFile;
    name[0] = 0;
    if (!target) return kInvalidFile;
    // Letters of one case: names on Windows compare without it.
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    constexpr u32 kRandom = 8;
    static const char kSuffix[] = ".tmp~";
    size_t length = strlen(target);
    if (length + 1 + kRandom + sizeof kSuffix > size) return kInvalidFile;
    // The output must end up as a regular file under its name: a FIFO or a
    // device there would be replaced by the rename (or, as root, be lost).
    if (!PlatformOutputTargetReplaceable(target)) return kInvalidFile;
    static u32 counter = 0;
    // A name taken already (by another run's file) is drawn again; a failure
    // that repeats is no collision but a directory that takes no file.
    for (int attempt = 0; attempt < 16; ++attempt) {
        u8 random[16];
        GUID g;
        if (PlatformCreateGuid(&g)) {
            GuidToBytes(g, random);
        } else {
            // No randomness: the time and a counter still differ between tries.
            uint64_t t = PlatformGetSystemTimeAsFileTime() ^ (uint64_t(++counter) << 48) ^
                         reinterpret_cast<uintptr_t>(&g);
            for (u8& b : random) {
                t = t * 6364136223846793005ull + 1442695040888963407ull;
                b = static_cast<u8>(t >> 56);
            }
        }
        char* p = name;
        memcpy(p, target, length);
        p += length;
        *p++ = '.';
        // The GUID's version and variant bits are fixed: its other bytes are taken.
        static const u8 kFree[kRandom] = {0, 1, 2, 3, 4, 5, 10, 11};
        for (u32 i = 0; i < kRandom; ++i)
            *p++ = kDigits[random[kFree[i]] % (sizeof kDigits - 1)];
        memcpy(p, kSuffix, sizeof kSuffix);
        // Noted before it exists, so that no interruption finds it unnoted.
        bool noted = PlatformNoteTempFile(name);
        PlatformFile f = PlatformOpenFile(name, ePlatformWriteNew);
        if (f != kInvalidFile) return f;
        if (noted) {
            PlatformLastError why = PlatformSaveLastError();
            PlatformForgetTempFile(name);
            PlatformRestoreLastError(why);
        }
    }
    name[0] = 0;
    return kInvalidFile;
}
