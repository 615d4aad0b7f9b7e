#pragma once
// The archive tool's top: the command line or the command script fill the
// archive list and the operation queue; then each archive is opened, its
// operations run and it is committed. The whole input is read before the
// first archive is opened, so that a mistake in it changes no archive.
#include "opqueue.h"

// 1 when the command line (or script) and every archive succeeded; the
// arguments as main received them. The run's archives and queue go into run.
int RunAll(CRun& run, int argc, char** argv);
// The run's exit status: 0 when it succeeded and reported no error, else 1.
// main keeps the run record to its end, so that a large archive's record is
// not freed entry by entry.
int RunExitStatus(CRun& run, int argc, char** argv);
// The same with a run record of its own (for the tests).
int RunExitStatus(int argc, char** argv);
// Runs the script named by argv[run.scriptArgument] (behind its "@"); that
// argument and those after it are defined as symbols.
int RunScript(CRun& run, int argc, char** argv);
// Opens the archive of that index, carries out its operations and commits it.
int ProcessArchive(CRun& run, int index);
// Prints the closing line; waits for a character only at a terminal.
void WaitForEnter();

// Back to the state at start of what outlives a run record: the report's
// own count (outside a run) and the two script scanners.
void ResetRun();
