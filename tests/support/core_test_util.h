#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

// The test directories this process made: removed when it exits with every
// test passed, kept for a look when one failed. A forked child (a death
// test) that exits leaves them to the process that made them.
class TestDirCleanup {
  public:
    static TestDirCleanup& Instance() {
        static TestDirCleanup cleanup;
        return cleanup;
    }
    void Add(const std::filesystem::path& p) { dirs.push_back({p, getpid()}); }
    ~TestDirCleanup() {
        if (!testing::UnitTest::GetInstance()->Passed()) return;
        std::error_code ignored;
        for (const auto& [path, owner] : dirs)
            if (owner == getpid()) std::filesystem::remove_all(path, ignored);
    }

  private:
    std::vector<std::pair<std::filesystem::path, pid_t>> dirs;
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
    unique += std::to_string(getpid());
    std::filesystem::path p = std::filesystem::path(TEST_TMPDIR) / unique;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    TestDirCleanup::Instance().Add(p);
    return p.string();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
