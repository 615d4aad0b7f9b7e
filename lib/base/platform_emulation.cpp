// What Windows itself does and the other systems lack, emulated over their
// system calls: the wildcard rules of a directory search and the reader of
// INI files. Not built for Windows, which has both.
#include "platform_backend.h"

#include "ascii.h"

#include <cstring>

namespace {

// --- Directory search ------------------------------------------------------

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

// Gathers the entries of one directory that match mask.
bool CollectEntries(PlatformDirectory* d, const char* mask, PlatformFind s) {
    while (const char* name = PlatformReadDirectory(d))
        if (PlatformMatchWildcard(mask, name) &&
            !PlatformFindAdd(s, name, PlatformEntryIsDirectory(d)))
            return false;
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
    PlatformFind s = PlatformNewFind();
    // A listing cut short by a lack of memory still gives what was gathered.
    if (s) CollectEntries(d, mask, s);
    PlatformCloseDirectory(d);
    return PlatformFindStart(s, out);
}

// --- INI files ---------------------------------------------------------------

namespace {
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
    char* data = section && key && iniPath ? PlatformReadWholeFile(iniPath, &length) : nullptr;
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
        IniKeyLine k = SplitIniKeyLine(lineB, lineE);
        if (!EqualNoCase(k.keyB, k.keyE, key)) continue;
        u32 n = CopyOut(k.valueB, k.valueE, out, size);
        FreeMemory(data);
        return n;
    }
    FreeMemory(data);
    return CopyOut(valueB, valueE, out, size);
}
