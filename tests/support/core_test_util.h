#pragma once
// What every test program shares: the test's own temporary directory, this
// system's paths and separators, and reading and writing whole files.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>
#ifdef _WIN32
#include <process.h>
#include <stdlib.h>
#else
#include <unistd.h>
#endif

// The separator of this system's own paths.
#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

// Whether paths are limited to the system's classic 260 characters, and
// whether the names of files ignore case.
#ifdef _WIN32
constexpr bool kShortPathsOnly = true;
constexpr bool kFileNamesIgnoreCase = true;
#else
constexpr bool kShortPathsOnly = false;
constexpr bool kFileNamesIgnoreCase = false;
#endif

// A text of paths with this system's separators, as its messages show them.
inline std::string Native(std::string text) {
    for (char& c : text)
        if (c == '/') c = kSep;
    return text;
}

// Whether the tests that run one strong round in the suite run all of their
// rounds (ORVAN_FULL_ROUNDS=1, as tools/rounds.sh sets it): too slow for
// every run of the suite on a small machine, run by hand.
inline bool FullRounds() {
    const char* v = std::getenv("ORVAN_FULL_ROUNDS");
    return v && *v && std::strcmp(v, "0") != 0;
}

inline long TestProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return getpid();
#endif
}

// The full path of the running test program, as the system names it.
inline std::string TestProgramPath() {
#ifdef _WIN32
    return _pgmptr ? _pgmptr : "";
#else
    return std::filesystem::read_symlink("/proc/self/exe").string();
#endif
}

// The test directories this process made: removed when it exits with every
// test passed, kept for a look when one failed. A forked child (a death
// test) that exits leaves them to the process that made them.
class TestDirCleanup {
  public:
    static TestDirCleanup& Instance() {
        static TestDirCleanup cleanup;
        return cleanup;
    }
    void Add(const std::filesystem::path& p) { dirs.push_back({p, TestProcessId()}); }
    ~TestDirCleanup() {
        if (!testing::UnitTest::GetInstance()->Passed()) return;
        std::error_code ignored;
        for (const auto& [path, owner] : dirs)
            if (owner == TestProcessId()) std::filesystem::remove_all(path, ignored);
    }

  private:
    std::vector<std::pair<std::filesystem::path, long>> dirs;
};

// A fresh directory per test under the build tree's temporary root.
// ctest runs the tests of one binary as parallel processes, and two runs of
// the suite may share a build tree, so the directory carries the running
// test's own name and the process id: no other process writes into it.
inline std::string TestDir(const std::string& name) {
    std::string unique = name;
    if (const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info())
        unique += std::string("-") + t->test_suite_name() + "." + t->name();
    unique += '-';
    unique += std::to_string(TestProcessId());
    std::filesystem::path p = std::filesystem::path(TEST_TMPDIR) / unique;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    TestDirCleanup::Instance().Add(p);
    return p.generic_string(); // '/' only: the build machine's oracles read it too
}

#ifndef _WIN32
// A fresh directory under /tmp that every user may enter and read (0755,
// whatever the umask), for the tests that run a tool as another user: the
// clone's own directories may be closed to others (a checkout inside a home
// of mode 0700). Removed as TestDir's are.
inline std::string SharedTestDir(const std::string& name) {
    namespace fs = std::filesystem;
    std::string pattern = "/tmp/orvan-" + name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "cannot make a directory under /tmp: " << strerror(errno);
        return "";
    }
    fs::permissions(pattern, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    TestDirCleanup::Instance().Add(pattern);
    return pattern;
}

// Copies a file into such a directory, readable by every user and, when it is
// a program, runnable by every user; gives the copy's path.
inline std::string ShareFile(const std::string& from, const std::string& dir) {
    namespace fs = std::filesystem;
    fs::path to = fs::path(dir) / fs::path(from).filename();
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::perms p = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read;
    if ((fs::status(from).permissions() & fs::perms::owner_exec) != fs::perms::none)
        p |= fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(to, p);
    return to.generic_string();
}
#endif

// The directory of the running test for harnesses that write a file at
// each step: made fresh by TestDir at the first use in a test, the same
// directory for the rest of that test.
inline std::string CurrentTestDir(const std::string& name) {
    static std::string test, made, dir;
    std::string running;
    if (const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info())
        running = std::string(t->test_suite_name()) + "." + t->name();
    if (dir.empty() || running != test || name != made) {
        test = running;
        made = name;
        dir = TestDir(name);
    }
    return dir;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
