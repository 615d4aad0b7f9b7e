#pragma once
// Compiles one script after another in one process, as the compile fuzz
// target does: the built-in environment is built once, and what a compile
// changes in it (the consts that a script gives its base class) is undone
// afterwards, so that every compile finds the environment as a fresh run of
// the compiler would.

namespace fuzz {

// Runs the compiler's command line (options, source, output; argv[0] is the
// program's name) over the shared environment, which is built on first use:
// the compiler's exit status. Stops the process when the compile left a
// change in the environment that cannot be undone.
int CompileInSession(int argc, char** argv);

} // namespace fuzz
