#pragma once
// The archive tool's file helpers: C-library files by the tool's names and an
// exact name lookup. The add walk, the open, the rollback, the script includes
// and the resource index share them, so that none opens what is no regular
// file; they walk trees with the record of lib/base/walkvisits.h.
#include "platform.h"
#include "walkvisits.h"

#include <cstdio>
#include <string>

// Opens a file with the C library (the tool's names use backslashes); for
// reading, only a regular file opens.
std::FILE* OpenCFile(const char* name, const char* mode);

// True when path names an existing file that is no directory (an exact,
// case-sensitive name match).
bool IsExistingFile(const std::string& path);
