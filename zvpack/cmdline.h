#pragma once
// The command line: an archive name alone (list it), an archive name with a
// command letter and file patterns, or a command script named by an argument
// that begins with "@", first or after an archive name. The letters and what
// they queue are listed in operations.h.
#include "opqueue.h"

// Fills the run's archive list and operation queue from the arguments (the
// program's name first), or names the script argument that the driver then
// runs (run.scriptArgument); 1 when the run goes on, else the result of the
// report that said why not.
int ParseCommandLine(CRun& run, int argc, char** argv);

// The one line of usage, printed after "bad arguments" and for a request of help.
extern const char* const kUsageLine;
// True when the first argument asks for the help (--help, -h; on Windows also /?).
bool AsksForHelp(int argc, char** argv);
// True when the first argument is --version.
bool AsksForVersion(int argc, char** argv);
// The usage line and a line for each form of argument.
void PrintHelp();
