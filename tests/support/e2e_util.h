#pragma once
#include <string>
#include <vector>

struct RunResult {
    std::string out, err;
    int status = -1; // the exit status, or 128 + the signal that ended it
};

struct RunOptions {
    enum Input { kNull, kClosed, kText } input = kNull; // standard input
    std::string inputText;                              // with kText
    long fileSizeLimit = -1;                            // >= 0 caps the files it writes
    bool limitEndsProgram = false;                      // the limit's signal ends the program
    unsigned timeoutSeconds = 120;                      // a hang fails instead of blocking
};

// Runs a program with arguments in a directory and collects its standard
// output, standard error and exit status.
RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& dir, const RunOptions& options = RunOptions());
