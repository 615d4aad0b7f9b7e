#pragma once
// What a platform backend supplies beyond platform.h: the system calls that
// the portable platform code (platform_common.cpp) is built on. Private to the
// library.
#include "platform.h"

// A path in the system's own form, for the calls that take one.
struct NativePath {
    char text[4096];
    explicit NativePath(const char* p) { PlatformNativePath(p, text, sizeof text); }
};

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
