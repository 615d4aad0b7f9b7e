#pragma once
// The index file beside the compiler: keys that are entered into the
// translation table before a compile, one a line, up to the first key that
// the language file already translates.
#include "stream.h"

constexpr const char* kIndexFileName = "OrvanCMPEx.idx";

// Adds the keys of the index file beside the executable to the translation
// table; false (after its error line) when the file is UTF-16 text.
bool LoadIndexFile();
// Adds the keys of an open index file; path is only shown in the messages.
// False, after its error line on standard error, for a UTF-16 text, of which
// nothing is read.
bool ReadIndexFile(CBufferedStream& file, const char* path);
