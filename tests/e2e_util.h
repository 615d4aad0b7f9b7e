#pragma once
#include <string>
#include <vector>

struct RunResult {
    std::string out, err;
    int status = -1;
};

// Runs a program with arguments in a directory, stdin closed, and collects
// its standard output, standard error and exit status.
RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& dir);
