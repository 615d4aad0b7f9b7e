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
    // The common mask "*" + a literal ("*.cpp"): the name's end is the literal.
    if (m < mEnd && *m == '*') {
        const char* literal = m + 1;
        bool plain = true;
        for (const char* c = literal; c < mEnd && plain; ++c)
            plain = *c != '*' && *c != '?';
        if (plain) {
            size_t length = static_cast<size_t>(mEnd - literal), nameLength = strlen(n);
            if (nameLength < length) return false;
            const char* tail = n + nameLength - length;
            for (size_t i = 0; i < length; ++i)
                if (FoldAscii(static_cast<unsigned char>(literal[i])) !=
                    FoldAscii(static_cast<unsigned char>(tail[i])))
                    return false;
            return true;
        }
    }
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

namespace {
// The entries of a finished search that are no directory, sorted.
PlatformFind FilesOf(PlatformFind search, const PlatformFindData& first) {
    PlatformFind s = PlatformNewFind();
    PlatformFindData entry = first;
    do
        if (s && !entry.isDirectory && !PlatformFindAdd(s, entry.name, false)) break;
    while (PlatformFindNextFile(search, &entry));
    PlatformFindClose(search);
    return PlatformFindSorted(s);
}
} // namespace

bool PlatformListTreeDirectory(const char* dir, const char* pattern, PlatformFind* files,
                               PlatformFind* subdirectories, PlatformFileId* id) {
    *files = *subdirectories = nullptr;
    if (!dir || !*dir || !pattern || !id) return false;
    char path[4096];
    size_t dirLength = strlen(dir), patternLength = strlen(pattern);
    if (dirLength + patternLength + 4 > sizeof path) return false;
    memcpy(path, dir, dirLength);
    memcpy(path + dirLength, "*.*", 4);
    char native[4096];
    const char* all; // "*.*": only the directory's name is wanted
    if (!SplitPattern(path, native, &all)) return false;
    bool ownDirectory = true; // the pattern's files lie in dir itself
    for (const char* c = pattern; *c; ++c)
        ownDirectory = ownDirectory && !PlatformIsPathSeparator(*c);
    PlatformDirectory* d = PlatformOpenDirectory(native);
    if (!d || !PlatformDirectoryId(d, id)) {
        if (d) PlatformCloseDirectory(d);
        d = nullptr;
        if (!PlatformGetFileId(dir, id)) return false;
    }
    if (d) {
        PlatformFind found = ownDirectory ? PlatformNewFind() : nullptr;
        PlatformFind below = PlatformNewFind();
        // A listing cut short by a lack of memory still gives what was gathered.
        bool foundFull = !found, belowFull = !below;
        while (const char* name = PlatformReadDirectory(d)) {
            if (PlatformEntryIsDirectory(d)) {
                if (!belowFull && strcmp(name, ".") != 0 && strcmp(name, "..") != 0)
                    belowFull = !PlatformFindAdd(below, name, true);
            } else if (!foundFull && PlatformMatchWildcard(pattern, name)) {
                foundFull = !PlatformFindAdd(found, name, false);
            }
        }
        PlatformCloseDirectory(d);
        *files = PlatformFindSorted(found);
        *subdirectories = PlatformFindSorted(below);
    }
    if (!ownDirectory) {
        memcpy(path + dirLength, pattern, patternLength + 1);
        PlatformFindData first;
        if (PlatformFind search = PlatformFindFirstFile(path, &first))
            *files = FilesOf(search, first);
    }
    return true;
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
