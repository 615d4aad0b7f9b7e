#pragma once
// The archive tool's top: the command line or the command script fill the
// archive list and the operation queue; then each archive is opened, its
// operations run and it is committed. The whole input is read before the
// first archive is opened, so that a mistake in it changes no archive.
#include "opqueue.h"

// 1 when the command line (or script) and every archive succeeded; the
// arguments as main received them.
int RunAll(int argc, char** argv);
// The run's exit status: 0 when it succeeded and reported no error, else 1.
int RunExitStatus(int argc, char** argv);
// Runs the script named by argv[start] (behind its "@"); that argument and
// those after it are defined as symbols.
int RunScript(int argc, char** argv, int start);
int ProcessArchive(int index);
// Prints the closing line; waits for a character only at a terminal.
void WaitForEnter();

// Back to the state at start (the list, the queue, the errors and both script passes).
void ResetRun();
