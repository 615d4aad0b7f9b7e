#pragma once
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
int CompileSource(CParser& parser, const char* sourceName, const char* outputName,
                  const GUID* guid);
// The options and the compile of a command line, over a built-in environment
// and translation table that are ready: the exit status. The context of the
// compile lives and dies inside.
int RunCompilerCommandLine(int argc, char** argv);
// The program: returns the exit status.
int OrvancMain(int argc, char** argv);
