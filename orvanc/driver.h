#pragma once
// What the program and its tests call to compile: the language and index
// files read beside the executable, and the whole command line. Kept apart
// from main.cpp so that tests link the compiler as a library.
#include "console.h"
#include "stream.h"

constexpr const char* kIndexFileName = "OrvanCMPEx.idx";

// Loads "language.lan" beside the executable; a damaged one draws a warning
// and is not used.
void LoadLanguage();
// True when both paths name one file (links followed), by the file's identity.
bool IsSameFile(const char* a, const char* b);
// Adds the keys of the index file beside the executable to the translation
// table; false (after its error line) when the file is UTF-16 text.
bool LoadIndexFile();
// Adds the keys of an open index file; path is only shown in the messages.
// False, after its error line on standard error, for a UTF-16 text, of which
// nothing is read.
bool ReadIndexFile(CBufferedStream& file, const char* path);
class CParser;
// Parses, generates and writes one module; 1 when the module was written.
// keepTree leaves the syntax tree alive for a process that ends next.
int CompileSource(CParser& parser, const char* sourceName, const char* outputName, const GUID* guid,
                  bool keepTree = false);
// The options and the compile of a command line, over a built-in environment
// and translation table that are ready: the exit status. The context of the
// compile lives and dies inside, unless lastInProcess lets the process end
// right after the module is written (PlatformEndProcess), leaving the rest to
// the system.
int RunCompilerCommandLine(int argc, char** argv, bool lastInProcess = false);
// The program: returns the exit status.
int OrvancMain(int argc, char** argv);
