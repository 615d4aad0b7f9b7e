// The Win32 backend against the real system: where Windows' own rules apply.
#include "core_test_util.h"
#include "platform.h"
#include "stream.h"
#include "translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// Collects the names of one search without "." and "..", so the cases compare only real entries. A
// search whose first call fails gives an empty list and has no handle to close.
std::vector<std::string> List(const std::string& pattern) {
    std::vector<std::string> names;
    PlatformFindData e;
    PlatformFind f = PlatformFindFirstFile(pattern.c_str(), &e);
    if (!f) return names;
    do
        if (strcmp(e.name, ".") && strcmp(e.name, "..")) names.push_back(e.name);
    while (PlatformFindNextFile(f, &e));
    PlatformFindClose(f);
    return names;
}

// The expected lists are sorted, while List keeps the order the search returns, so each case holds
// only if the system gives names in that order.
TEST(Win32Platform, SearchFollowsTheSystemsWildcardRules) {
    std::string dir = TestDir("win32_find");
    for (const char* n : {"noext", "a.txt", "b.tar.gz", "ab", "abc", "x.cpp"})
        WriteBytes(dir + "/" + n, "x");
    fs::create_directory(dir + "/sub.dir");
    struct {
        const char* mask;
        std::vector<std::string> names; // sorted, "." and ".." left out
    } cases[] = {
        // "*.*" and "*" are the same: every name, with a dot or without.
        {"*.*", {"a.txt", "ab", "abc", "b.tar.gz", "noext", "sub.dir", "x.cpp"}},
        {"*", {"a.txt", "ab", "abc", "b.tar.gz", "noext", "sub.dir", "x.cpp"}},
        {"?b", {"ab"}},
        {"??", {"ab"}},
        {"a?", {"ab"}},
        {"a?.*", {"ab"}},
        {"?.*", {"a.txt", "b.tar.gz", "x.cpp"}},
        {"*.?", {}},
        {"*.gz", {"b.tar.gz"}},
        {"*.TXT", {"a.txt"}}, // without case
        {"ABC", {"abc"}},
        {"*.dir", {"sub.dir"}},
        {"nothing*", {}},
    };
    // Each mask is joined to the directory with a backslash; the single search further down uses a
    // forward slash instead.
    for (const auto& c : cases)
        EXPECT_EQ(List(dir + "\\" + c.mask), c.names) << c.mask;
    // Either separator in the pattern; directories are told apart.
    PlatformFindData e;
    // Only "sub.dir" matches "sub.*", so the first result must be that directory and the next call
    // must report no further entry.
    PlatformFind f = PlatformFindFirstFile((dir + "/sub.*").c_str(), &e);
    ASSERT_TRUE(f);
    EXPECT_STREQ(e.name, "sub.dir");
    EXPECT_TRUE(e.isDirectory);
    EXPECT_FALSE(PlatformFindNextFile(f, &e));
    PlatformFindClose(f);
    // A pattern inside a directory that does not exist gives no names, not an error the test has
    // to handle.
    EXPECT_TRUE(List(dir + "\\missing\\*").empty());
}

TEST(Win32Platform, ProfileStringsOfTheSystem) {
    std::string dir = TestDir("win32_ini");
    // Every line ends in CR LF, as files for the system's own reader usually do. The padded key
    // has blanks and tabs on both sides of its name and its value.
    WriteBytes(dir + "/t.ini", "[Quarn]\r\n"
                               "output = lang  \r\n"
                               "quoted=\"  spaced  \"\r\n"
                               "single='one'\r\n"
                               "  padded  =  \t value with  blanks \t\r\n"
                               "empty=\r\n"
                               "[Other]\r\n"
                               "output=other\r\n");
    struct {
        const char* section;
        const char* key;
        const char* def;
        const char* value;
    } cases[] = {
        {"Quarn", "output", "", "lang"},
        {"quarn", "OUTPUT", "", "lang"},
        {"Quarn", "quoted", "", "  spaced  "},
        {"Quarn", "single", "", "one"},
        {"Quarn", "padded", "", "value with  blanks"},
        {"Quarn", "empty", "def", ""},
        {"Other", "output", "", "other"},
        {"Quarn", "missing", "def  ", "def"},
        {"Missing", "output", "fallback", "fallback"},
        {"Missing", "output", nullptr, ""},
    };
    // Each returned count must equal the length of the expected value. A missing key gives its
    // default cut of trailing blanks ("def  " becomes "def", count 3), and a null default gives an
    // empty string with count 0.
    for (const auto& c : cases) {
        char out[260];
        u32 n = PlatformGetProfileString(c.section, c.key, c.def, out, sizeof out,
                                         (dir + "\\t.ini").c_str());
        EXPECT_STREQ(out, c.value) << c.section << "." << c.key;
        EXPECT_EQ(n, strlen(c.value)) << c.section << "." << c.key;
    }
    // A file that is missing, and one named relative to the current directory
    // (not looked for in the Windows directory).
    char out[32];
    // A missing file gives the default: "d" with a count of 1.
    EXPECT_EQ(PlatformGetProfileString("Quarn", "output", "d", out, sizeof out,
                                       (dir + "\\none.ini").c_str()),
              1u);
    EXPECT_STREQ(out, "d");
    // The current directory is restored right after the lookup, before the result is checked, so
    // later tests run where they began.
    fs::path before = fs::current_path();
    fs::current_path(dir);
    EXPECT_EQ(PlatformGetProfileString("Quarn", "output", "", out, sizeof out, "t.ini"), 4u);
    fs::current_path(before);
    EXPECT_STREQ(out, "lang");
}

TEST(Win32Platform, ADirectoryIsNoFile) {
    std::string dir = TestDir("win32_dir");
    fs::create_directory(dir + "/d");
    // Each of the three open modes is refused for a directory, including the ones that would
    // create or truncate a file.
    for (PlatformOpen how : {ePlatformReadExisting, ePlatformWriteTruncate, ePlatformWriteAlways})
        EXPECT_EQ(PlatformOpenFile((dir + "\\d").c_str(), how), kInvalidFile) << how;
    CFileStream s;
    EXPECT_FALSE(s.Open((dir + "/d").c_str(), eStreamRead));
    EXPECT_FALSE(PlatformDeleteFile((dir + "\\d").c_str()));
    EXPECT_TRUE(fs::is_directory(dir + "/d"));
    EXPECT_FALSE(PlatformCreateDirectory((dir + "\\d").c_str())); // it exists already
}

TEST(Win32Platform, TheProgramsOwnDirectory) {
    char exe[4096];
    // The name must be that of the running test binary, spelt with backslashes only (checked
    // next), whatever separators the build directory used.
    ASSERT_GT(PlatformGetModuleFileName(exe, sizeof exe), 0u);
    EXPECT_TRUE(fs::equivalent(exe, fs::path(TEST_BINARY_DIR) / "tests" / "core_tests.exe")) << exe;
    EXPECT_EQ(std::string(exe).find('/'), std::string::npos) << exe;
    // The language file is looked for beside the program.
    std::string lan = GetModuleRelativePath("language.lan").GetText();
    EXPECT_EQ(fs::path(lan).parent_path(), fs::path(exe).parent_path());
    // Too small a buffer gives no path rather than a cut one.
    char small[4];
    EXPECT_EQ(PlatformGetModuleFileName(small, sizeof small), 0u);
    EXPECT_STREQ(small, "");
}

TEST(Win32Platform, RenameReplacesAnExistingFile) {
    std::string dir = TestDir("win32_rename");
    WriteBytes(dir + "/new", "fresh");
    WriteBytes(dir + "/old", "stale, and longer");
    // The target exists and holds longer contents; after the rename it holds exactly the source's
    // bytes. A second rename fails because the source is gone, and the target keeps its bytes.
    EXPECT_TRUE(PlatformRenameFile((dir + "/new").c_str(), (dir + "\\old").c_str()));
    EXPECT_EQ(ReadBytes(dir + "/old"), "fresh");
    EXPECT_FALSE(fs::exists(dir + "/new"));
    EXPECT_FALSE(PlatformRenameFile((dir + "/new").c_str(), (dir + "\\old").c_str()));
    EXPECT_EQ(ReadBytes(dir + "/old"), "fresh");
}

TEST(Win32Platform, TruncationKeepsTheFilePointer) {
    std::string dir = TestDir("win32_truncate");
    std::string path = dir + "/f";
    std::FILE* f = std::fopen(path.c_str(), "w+b");
    ASSERT_TRUE(f);
    std::fputs("0123456789", f);
    // The stream stands at offset 10 when the file is cut to 4 bytes. Writing "ab" there gives 4
    // kept bytes, 6 zero bytes and "ab", 12 bytes in all.
    EXPECT_TRUE(PlatformTruncateStdioFile(f, 4));
    std::fputs("ab", f); // where the stream was: past the new end
    std::fclose(f);
    EXPECT_EQ(ReadBytes(path), std::string("0123") + std::string(6, '\0') + "ab");
    uint64_t t = 0;
    EXPECT_TRUE(PlatformGetFileWriteTime(path.c_str(), &t));
    uint64_t now = PlatformGetSystemTimeAsFileTime();
    EXPECT_LE(t, now);
    // File times count units of 100 nanoseconds, so 3600 × 10,000,000 units make one hour.
    EXPECT_GT(t, now - 3600ull * 10000000ull); // written within the hour
}

} // namespace
