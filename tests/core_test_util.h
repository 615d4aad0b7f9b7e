#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// A fresh directory per test under the build tree's temporary root.
// ctest runs the tests of one binary as parallel processes, so the directory
// also carries the running test's own name.
inline std::string TestDir(const std::string& name) {
    std::string unique = name;
    if (const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info())
        unique += std::string("-") + t->test_suite_name() + "." + t->name();
    std::filesystem::path p = std::filesystem::path(TEST_TMPDIR) / unique;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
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
