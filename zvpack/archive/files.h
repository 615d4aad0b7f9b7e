#pragma once
// The archive tool's file helpers: C-library files by the tool's names, an
// exact name lookup and the test of two identities for one file. The add walk, the open, the
// rollback, the script includes and the resource index share them, so that none opens what is no
// regular file; they walk trees with the record of lib/base/walkvisits.h.
#include "platform.h"
#include "walkvisits.h"

#include <cstdio>
#include <string>

// Whether two identities are one file (the same node of the same device):
// the one test of it for every part of the tool.
inline bool IsSameFile(const PlatformFileId& a, const PlatformFileId& b) {
    return a.device == b.device && a.node == b.node;
}

// Opens a file with the C library (the tool's names use backslashes); for
// reading, only a regular file opens.
std::FILE* OpenCFile(const char* name, const char* mode);

// True when path names an existing file that is no directory (an exact,
// case-sensitive name match).
bool IsExistingFile(const std::string& path);
