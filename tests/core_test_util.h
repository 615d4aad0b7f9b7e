#pragma once
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// A fresh directory per test under the build tree's temporary root.
inline std::string TestDir(const std::string& name) {
    std::filesystem::path p = std::filesystem::path(TEST_TMPDIR) / name;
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
