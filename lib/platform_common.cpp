// The platform logic that is the same on every system: paths, the wildcard
// matcher, the sorted directory listing and the INI reader. The backends
// (platform_posix.cpp, ...) hold only the system calls.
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

namespace {
inline unsigned char FoldAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
} // namespace

// --- Directory search ------------------------------------------------------

struct PlatformFindState {
    PlatformFindData* entries;
    u32 count;
    u32 next;
};

namespace {
// '*' any run of characters, '?' one character; without case.
bool MatchRange(const char* m, const char* mEnd, const char* n) {
    const char* starM = nullptr;
    const char* starN = nullptr;
    while (*n) {
        if (m < mEnd && *m == '*') {
            starM = ++m;
            starN = n;
            continue;
        }
        if (m < mEnd && (*m == '?' || FoldAscii(static_cast<unsigned char>(*m)) ==
                                          FoldAscii(static_cast<unsigned char>(*n)))) {
            ++m;
            ++n;
            continue;
        }
        if (!starM) return false;
        m = starM;
        n = ++starN;
    }
    while (m < mEnd && *m == '*')
        ++m;
    return m == mEnd;
}

int CompareFindEntries(const void* a, const void* b) {
    return strcmp(static_cast<const PlatformFindData*>(a)->name,
                  static_cast<const PlatformFindData*>(b)->name);
}

bool AppendEntry(PlatformFindState* s, u32* capacity, const PlatformFindData& e) {
    if (s->count == *capacity) {
        u32 grown = *capacity ? *capacity * 2 : 32;
        auto* fresh = static_cast<PlatformFindData*>(AllocZeroed(sizeof(PlatformFindData) * grown));
        if (!fresh) return false;
        if (s->count) memcpy(fresh, s->entries, sizeof(PlatformFindData) * s->count);
        FreeMemory(s->entries);
        s->entries = fresh;
        *capacity = grown;
    }
    s->entries[s->count++] = e;
    return true;
}

// Splits "dir\mask" into the directory, in the system's form ("." when the
// pattern names none), and the mask. False when the pattern is too long.
bool SplitPattern(const char* pattern, char (&dir)[4096], const char** mask) {
    size_t len = strlen(pattern);
    if (len >= sizeof dir) return false;
    size_t sep = len;
    while (sep > 0 && !PlatformIsPathSeparator(pattern[sep - 1]))
        --sep;
    *mask = pattern + sep;
    if (sep == 0) {
        strcpy(dir, ".");
        return true;
    }
    size_t dirLen = sep > 1 ? sep - 1 : 1; // "\x" searches the root
    memcpy(dir, pattern, dirLen);
    dir[dirLen] = 0;
    PlatformNativePath(dir, dir, sizeof dir);
    return true;
}

// The matching entries of one directory, unsorted.
bool CollectEntries(PlatformDirectory* d, const char* mask, PlatformFindState* s) {
    u32 capacity = 0;
    while (const char* name = PlatformReadDirectory(d)) {
        size_t nameLen = strlen(name);
        if (nameLen >= sizeof s->entries->name) continue;
        if (!PlatformMatchWildcard(mask, name)) continue;
        PlatformFindData e;
        memset(&e, 0, sizeof e);
        memcpy(e.name, name, nameLen + 1);
        e.isDirectory = PlatformEntryIsDirectory(d);
        if (!AppendEntry(s, &capacity, e)) return false;
    }
    return true;
}
} // namespace

bool PlatformMatchWildcard(const char* mask, const char* name) {
    if (!mask || !name) return false;
    const char* end = mask + strlen(mask);
    if (MatchRange(mask, end, name)) return true;
    // "name.*" also names "name" (no extension), and so "*.*" names everything.
    return end - mask >= 2 && end[-2] == '.' && end[-1] == '*' && MatchRange(mask, end - 2, name);
}

PlatformFind PlatformFindFirstFile(const char* pattern, PlatformFindData* out) {
    if (!pattern || !out) return nullptr;
    char dir[4096];
    const char* mask;
    if (!SplitPattern(pattern, dir, &mask)) return nullptr;
    PlatformDirectory* d = PlatformOpenDirectory(dir);
    if (!d) return nullptr;
    auto* s = static_cast<PlatformFindState*>(AllocZeroed(sizeof(PlatformFindState)));
    if (!s) {
        PlatformCloseDirectory(d);
        return nullptr;
    }
    // A listing cut short by a lack of memory still gives what was gathered.
    CollectEntries(d, mask, s);
    PlatformCloseDirectory(d);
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

// --- INI files ---------------------------------------------------------------

namespace {
bool IsIniBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

void TrimRange(const char*& b, const char*& e) {
    while (b < e && IsIniBlank(*b))
        ++b;
    while (e > b && IsIniBlank(e[-1]))
        --e;
}

bool EqualNoCase(const char* b, const char* e, const char* s) {
    for (; b < e; ++b, ++s)
        if (!*s ||
            FoldAscii(static_cast<unsigned char>(*b)) != FoldAscii(static_cast<unsigned char>(*s)))
            return false;
    return *s == 0;
}

u32 CopyOut(const char* b, const char* e, char* out, u32 size) {
    size_t n = static_cast<size_t>(e - b);
    if (n > size - 1) n = size - 1;
    memcpy(out, b, n);
    out[n] = 0;
    return static_cast<u32>(n);
}

// The whole file, NUL-terminated (from AllocZeroed); null when it cannot be read.
char* ReadWholeFile(const char* name, size_t* length) {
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
} // namespace

u32 PlatformGetProfileString(const char* section, const char* key, const char* def, char* out,
                             u32 size, const char* iniPath) {
    if (!out || size == 0) return 0;
    if (!def) def = "";
    const char* valueB = def;
    const char* valueE = def + strlen(def);
    while (valueE > valueB && IsIniBlank(valueE[-1]))
        --valueE;
    size_t length = 0;
    char* data = section && key && iniPath ? ReadWholeFile(iniPath, &length) : nullptr;
    if (!data) return CopyOut(valueB, valueE, out, size);
    const char* p = data;
    const char* end = data + length;
    if (length >= 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    bool inSection = false, seenSection = false;
    while (p < end) {
        const char* lineB = p;
        const char* lineE = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lineE) lineE = end;
        p = lineE < end ? lineE + 1 : end;
        TrimRange(lineB, lineE);
        if (lineB == lineE || *lineB == ';') continue;
        if (*lineB == '[') {
            // Only the first section of a name is searched.
            if (inSection) break;
            const char* nameB = lineB + 1;
            const char* nameE =
                static_cast<const char*>(memchr(nameB, ']', static_cast<size_t>(lineE - nameB)));
            if (!nameE) nameE = lineE;
            TrimRange(nameB, nameE);
            if (!seenSection && EqualNoCase(nameB, nameE, section)) inSection = seenSection = true;
            continue;
        }
        if (!inSection) continue;
        const char* eq =
            static_cast<const char*>(memchr(lineB, '=', static_cast<size_t>(lineE - lineB)));
        const char* keyB = lineB;
        const char* keyE = eq ? eq : lineE;
        TrimRange(keyB, keyE);
        if (!EqualNoCase(keyB, keyE, key)) continue;
        const char* vb = eq ? eq + 1 : lineE;
        const char* ve = lineE;
        TrimRange(vb, ve);
        if (ve - vb >= 2 && (*vb == '"' || *vb == '\'') && ve[-1] == *vb) {
            ++vb;
            --ve;
        }
        u32 n = CopyOut(vb, ve, out, size);
        FreeMemory(data);
        return n;
    }
    FreeMemory(data);
    return CopyOut(valueB, valueE, out, size);
}
