#pragma once
// What the three console programs share at their start and at their end.
#include <cstdio>
#include <cstring>

// The project's version, set once by the build (the top CMakeLists.txt).
#ifndef ORVAN_VERSION
#error "ORVAN_VERSION comes from the build"
#endif

// Whether a program's argument asks for its name and version.
inline bool IsVersionOption(const char* a) {
    return std::strcmp(a, "--version") == 0;
}

// The line that "--version" prints: the tool's name and the project's version.
inline void PrintVersion(const char* tool) {
    std::printf("%s %s\n", tool, ORVAN_VERSION);
    std::fflush(stdout);
}

// Whether a program's argument asks for its usage: "--help" or "-h", and on
// Windows also "/?".
inline bool IsHelpOption(const char* a) {
#ifdef _WIN32
    if (std::strcmp(a, "/?") == 0) return true;
#endif
    return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0;
}

// Whether a run takes its tables apart before it ends. Only the builds that
// look for leaks need that; elsewhere the process ends without it
// (PlatformEndProcess), since the system takes back its memory in one piece,
// and thousands of entries are not freed one by one.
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
