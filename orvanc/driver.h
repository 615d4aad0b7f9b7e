#pragma once
// What the program and its tests call to compile: the language and index
// files read beside the executable, and the whole command line. Kept apart
// from main.cpp so that tests link the compiler as a library.
#include "console.h"
#include "indexfile.h"
#include "stream.h"

// Loads "language.lan" beside the executable; a damaged one draws a warning
// and is not used.
void LoadLanguage();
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
