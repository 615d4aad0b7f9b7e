// Compiles several sources one after another in one process, as the compile
// fuzz target does: compile_sequence GUID source output [source output]...
// After each compile a separator line goes to standard output and standard
// error, so that a test can compare each compile with a run of orvanc alone.
#include "compile_session.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: compile_sequence GUID source output [source output]...\n");
        return 2;
    }
    int failed = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        char program[] = "orvanc", guidOption[] = "-g";
        char* args[] = {program, guidOption, argv[1], argv[i], argv[i + 1], nullptr};
        failed += fuzz::CompileInSession(5, args) != 0;
        std::fflush(stdout);
        std::fputs("--8<--\n", stdout);
        std::fflush(stdout);
        std::fputs("--8<--\n", stderr);
        std::fflush(stderr);
    }
    return failed ? 1 : 0;
}
