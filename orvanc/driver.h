#pragma once
// What the program and its tests call to compile: the language and index
// files read beside the executable, and the whole command line. Kept apart
// from main.cpp so that tests link the compiler as a library.
#include "stream.h"

constexpr const char* kIndexFileName = "OrvanCMPEx.idx";

// Loads "language.lan" beside the executable; a damaged one draws a warning
// and is not used.
void LoadLanguage();
// True when both paths name one file (links followed), by the file's identity.
bool IsSameFile(const char* a, const char* b);
// Adds the keys of the index file beside the executable to the translation table.
void LoadIndexFile();
// Adds the keys of an open index file; path is only shown in the messages.
void ReadIndexFile(CBufferedStream& file, const char* path);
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
// Whether a run takes the built-in environment apart before it ends. Only
// the builds that look for leaks need that; elsewhere the process ends
// without it (PlatformEndProcess), since the system takes back its memory
// in one piece, and the thousands of declarations are not freed one by one.
#if defined(__SANITIZE_ADDRESS__) || defined(ORVAN_TEAR_DOWN_AT_EXIT)
constexpr bool kTearDownAtExit = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kTearDownAtExit = true;
#else
constexpr bool kTearDownAtExit = false;
#endif
#else
constexpr bool kTearDownAtExit = false;
#endif
// The program: returns the exit status.
int OrvancMain(int argc, char** argv);
