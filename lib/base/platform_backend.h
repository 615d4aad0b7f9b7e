#pragma once
// What the platform files share beyond platform.h: the system calls that the
// emulation of Windows services (platform_emulation.cpp) is built on, and the
// sorted listing that every directory search hands out. Private to the
// library.
#include "platform.h"

#include <cstring>

// The blanks of an INI line, and a range with them trimmed at both ends: the
// rules of the profile reader's emulation and of the INI read once.
inline bool IsIniBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

inline void TrimRange(const char*& b, const char*& e) {
    while (b < e && IsIniBlank(*b))
        ++b;
    while (e > b && IsIniBlank(e[-1]))
        --e;
}

// A key line split at its first '=': key and value trimmed, one pair of
// surrounding quotes dropped from the value (no '=': all key, empty value).
struct IniKeyLine {
    const char *keyB, *keyE, *valueB, *valueE;
};
inline IniKeyLine SplitIniKeyLine(const char* lineB, const char* lineE) {
    const char* eq =
        static_cast<const char*>(memchr(lineB, '=', static_cast<size_t>(lineE - lineB)));
    IniKeyLine k = {lineB, eq ? eq : lineE, eq ? eq + 1 : lineE, lineE};
    TrimRange(k.keyB, k.keyE);
    TrimRange(k.valueB, k.valueE);
    if (k.valueE - k.valueB >= 2 && (*k.valueB == '"' || *k.valueB == '\'') &&
        k.valueE[-1] == *k.valueB) {
        ++k.valueB;
        --k.valueE;
    }
    return k;
}

// A path in the system's own form, for the calls that take one.
struct NativePath {
    char text[4096];
    explicit NativePath(const char* p) { PlatformNativePath(p, text, sizeof text); }
};

// A directory search's results: gathered in any order, handed out sorted by
// name. Null when there is no memory.
PlatformFind PlatformNewFind();
// False when there is no memory for the entry; a name too long for
// PlatformFindData is passed over.
bool PlatformFindAdd(PlatformFind find, const char* name, bool isDirectory);
// Sorts the entries and gives the first; null (and find released) when there
// is none.
PlatformFind PlatformFindStart(PlatformFind find, PlatformFindData* out);
// Sorts the entries, PlatformFindNextFile to give the first; null (and find
// released) when there is none.
PlatformFind PlatformFindSorted(PlatformFind find);

// The whole file, NUL-terminated (from AllocZeroed, *length bytes before the
// NUL); null when it cannot be read.
char* PlatformReadWholeFile(const char* name, size_t* length);

#ifndef _WIN32
// One directory's entries, in the order the system gives them.
struct PlatformDirectory;
// Null when the directory cannot be read. dir is in the system's form.
PlatformDirectory* PlatformOpenDirectory(const char* dir);
// The next entry's name, or null when there is none left. Entries whose full
// path the system could not name are passed over.
const char* PlatformReadDirectory(PlatformDirectory* d);
// Whether the entry last read is a directory (a link to one counts as one).
bool PlatformEntryIsDirectory(PlatformDirectory* d);
void PlatformCloseDirectory(PlatformDirectory* d);
// The identity of the open directory; false when the system gives none.
bool PlatformDirectoryId(PlatformDirectory* d, PlatformFileId* id);
#endif

// --- Temporary outputs -------------------------------------------------------
// Whether a new file may be renamed over target: target is missing, a
// regular file or a link (the rename replaces the link itself). Anything
// else (a FIFO, a device, a socket, a directory) is refused, the reason in
// errno, before anything is written for it.
bool PlatformOutputTargetReplaceable(const char* target);
// The temporary outputs of this run, removed when an interruption ends it:
// a name is noted before its file is created, and forgotten once the file is
// renamed into place or deleted (PlatformRenameFile, PlatformDeleteFile).
// The first note readies the process for it; nothing is done before a run
// writes an output. False when there is no room to note one more name (the
// file is then made all the same, without the cleanup).
bool PlatformNoteTempFile(const char* name);
void PlatformForgetTempFile(const char* name);
