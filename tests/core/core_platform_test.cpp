// The platform layer on this system: wildcards, directory searches, profile
// strings, mapped files and file locks, checked on real files of the test's
// own directory.
#include "core_test_util.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The emulation of Windows' wildcard rules on other systems; the Windows
// build uses the system's own (core_platform_win32_test.cpp).
#ifndef _WIN32
TEST(Platform, Wildcards) {
    struct {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "abc", true},     {"*.*", "a.b.c", true},
        {"*.*", ".hidden", true}, {"*.cpp", "x.cpp", true},
        {"*.cpp", "X.CPP", true}, {"*.CPP", "x.cpp", true},
        {"*.cpp", "x.cp", false}, {"*.cpp", "x.cpp.bak", false},
        {"*.cpp", "cpp", false},  {"a?c", "abc", true},
        {"a?c", "ac", false},     {"a?c", "abbc", false},
        {"*a*b", "xaxb", true},   {"*a*b", "xaxbx", false},
        {"abc.*", "abc", true},   {"abc.*", "abc.txt", true},
        {"abc.*", "abcd", false}, {"units.txt", "UNITS.TXT", true},
        {"*", "anything", true},  {"**x", "x", true},
        {"", "x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlatformMatchWildcard(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

std::vector<std::string> List(const std::string& pattern, std::vector<bool>* dirs = nullptr) {
    std::vector<std::string> names;
    PlatformFindData e;
    PlatformFind f = PlatformFindFirstFile(pattern.c_str(), &e);
    if (!f) return names;
    do {
        names.push_back(e.name);
        if (dirs) dirs->push_back(e.isDirectory);
    } while (PlatformFindNextFile(f, &e));
    PlatformFindClose(f);
    return names;
}

TEST(Platform, DirectorySearch) {
    namespace fs = std::filesystem;
    std::string dir = TestDir("platform_find");
    for (const char* n : {"b.cpp", "A.CPP", "c.txt", "noext"})
        WriteBytes(dir + "/" + n, "x");
    fs::create_directory(dir + "/sub.cpp");
    fs::create_directory_symlink(dir + "/sub.cpp", dir + "/link");
    fs::create_symlink(dir + "/missing", dir + "/broken.cpp");

    // Files and directories alike, sorted by name; links count as what they lead to.
    std::vector<bool> dirs;
    EXPECT_EQ(List(dir + "\\*.cpp", &dirs),
              (std::vector<std::string>{"A.CPP", "b.cpp", "broken.cpp", "sub.cpp"}));
    EXPECT_EQ(dirs, (std::vector<bool>{false, false, false, true}));
    dirs.clear();
    EXPECT_EQ(List(dir + "/*.*", &dirs),
              (std::vector<std::string>{".", "..", "A.CPP", "b.cpp", "broken.cpp", "c.txt", "link",
                                        "noext", "sub.cpp"}));
    EXPECT_EQ(dirs, (std::vector<bool>{true, true, false, false, false, false, true, false, true}));
    EXPECT_EQ(List(dir + "\\C.TXT"), (std::vector<std::string>{"c.txt"}));
    EXPECT_TRUE(List(dir + "\\*.h").empty());
    EXPECT_TRUE(List(dir + "\\nowhere\\*.*").empty());
    EXPECT_FALSE(PlatformFindNextFile(nullptr, nullptr));
    PlatformFindClose(nullptr);

    // The same directory reached through a link has the same identity.
    PlatformFileId a, b, c;
    ASSERT_TRUE(PlatformGetFileId((dir + "\\sub.cpp").c_str(), &a));
    ASSERT_TRUE(PlatformGetFileId((dir + "/link/").c_str(), &b));
    ASSERT_TRUE(PlatformGetFileId(dir.c_str(), &c));
    EXPECT_TRUE(PlatformIsSameFileId(a, b));
    EXPECT_FALSE(PlatformIsSameFileId(a, c));
    EXPECT_FALSE(PlatformGetFileId((dir + "/broken.cpp").c_str(), &a));
}

// Two paths name one file by its identity, whatever their spelling: through
// a hard link, a symbolic link, a backslash or a detour. Missing or distinct
// files are never the same (two missing paths included).
TEST(Platform, SameFileByIdentity) {
    namespace fs = std::filesystem;
    std::string dir = TestDir("platform_same");
    WriteBytes(dir + "/a", "x");
    WriteBytes(dir + "/other", "x");
    fs::create_hard_link(dir + "/a", dir + "/hard");
    fs::create_symlink(dir + "/a", dir + "/soft");
    fs::create_directory(dir + "/sub");
    struct Case {
        std::string x, y;
        bool same;
    } cases[] = {
        {"/a", "/a", true},        {"/a", "\\a", true},
        {"/a", "/sub/../a", true}, {"/a", "/hard", true},
        {"/soft", "/hard", true},  {"/a", "/other", false},
        {"/a", "/missing", false}, {"/missing", "/missing", false},
        {"/a", "/sub", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlatformIsSameFile((dir + c.x).c_str(), (dir + c.y).c_str()), c.same)
            << c.x << " " << c.y;
}

#endif

// The emulated INI reader and the system's own read the same file alike.
TEST(Platform, ProfileStrings) {
    std::string dir = TestDir("platform_ini");
    std::string ini = dir + "/t.ini";
    WriteBytes(ini, "\xEF\xBB\xBF"
                    "; comment = x\n"
                    "top=outside\n"
                    "[Quarn]\n"
                    "output = lang  \n"
                    "  Index\t=\tidx\\ \n"
                    "quoted=\"  spaced  \"\n"
                    "single='one'\n"
                    "half=\"open\n"
                    "odd='x\"\n"
                    "eq=a=b\n"
                    "bare\n"
                    "empty=\n"
                    "first=1\n"
                    "first=2\n"
                    "[ other ]\r\n"
                    "crlf = yes\r\n"
                    "[quarn]\n"
                    "late=ignored\n");
    struct {
        const char* section;
        const char* key;
        const char* def;
        const char* value;
    } cases[] = {
        {"Quarn", "output", "", "lang"},
        {"QUARN", "OUTPUT", "", "lang"},
        {"Quarn", "index", "", "idx\\"},
        {"Quarn", "quoted", "", "  spaced  "},
        {"Quarn", "single", "", "one"},
        {"Quarn", "half", "", "\"open"},
        {"Quarn", "odd", "", "'x\""},
        {"Quarn", "eq", "", "a=b"},
#ifdef _WIN32
        {"Quarn", "bare", "d", "d"}, // a key without "=" has no value here
#else
        {"Quarn", "bare", "d", ""},
#endif
        {"Quarn", "empty", "d", ""},
        {"Quarn", "first", "", "1"},
        {"Quarn", "top", "none", "none"},
        {"Quarn", "crlf", "", ""},
        {"Other", "crlf", "", "yes"},
        {"Quarn", "late", "none", "none"}, // only the first section of a name counts
        {"Quarn", "missing", "def  ", "def"},
        {"Missing", "output", nullptr, ""},
    };
    for (const auto& c : cases) {
        char out[260];
        u32 n = PlatformGetProfileString(c.section, c.key, c.def, out, sizeof out, ini.c_str());
        EXPECT_STREQ(out, c.value) << c.section << "." << c.key;
        EXPECT_EQ(n, strlen(c.value)) << c.section << "." << c.key;
    }
    char out[8];
    EXPECT_EQ(PlatformGetProfileString("quarn", "quoted", "", out, sizeof out, ini.c_str()), 7u);
    EXPECT_STREQ(out, "  space");
    EXPECT_EQ(
        PlatformGetProfileString("quarn", "x", "", out, sizeof out, (dir + "/none.ini").c_str()),
        0u);
    EXPECT_EQ(PlatformGetProfileString("quarn", "x", "fallback", out, sizeof out,
                                       (dir + "\\none.ini").c_str()),
              7u);
    EXPECT_STREQ(out, "fallbac");
    EXPECT_EQ(
        PlatformGetProfileString("quarn", "output", "", out, sizeof out, (dir + "\\t.ini").c_str()),
        4u);
    EXPECT_STREQ(out, "lang");
}

// An INI file read once gives, for every key, what the profile reader that
// reads the file at each lookup gives (on Windows the system's own): first
// sections and first keys of a name, blanks, quotes, comments, case, lines
// outside any section, and a file of many sections and keys.
TEST(Platform, IniReadOnceGivesTheProfileStrings) {
    std::string dir = TestDir("platform_ini_once");
    std::string many;
    std::vector<std::pair<std::string, std::string>> manyKeys;
    for (int s = 0; s < 60; ++s) {
        many += "[S" + std::to_string(s % 45) + "]\n"; // some sections come twice
        for (int k = 0; k < 30; ++k) {
            std::string key = "Key" + std::to_string((k * 7 + s) % 25); // and some keys
            many += (k % 2 ? key : " " + key + " ") + "= v" + std::to_string(s * 100 + k) + "\n";
            manyKeys.push_back({"s" + std::to_string(s % 45), key});
        }
    }
    manyKeys.push_back({"S44", "Key26"});
    const std::vector<std::pair<std::string, std::string>> someKeys = {
        {"A", "k"},    {"a", "K"},   {"A", "j"},    {"B", "k"},       {"A", "top"},
        {"", ""},      {"", "x"},    {"Open", "k"}, {"A", "my key"},  {"A", "q1"},
        {"A", "q2"},   {"A", "q3"},  {"A", "q4"},   {"A", ";hidden"}, {"A", "hidden"},
        {"Sec", "t"},  {"A", "dup"}, {"C", "k"},    {"A", "crlf"},    {"A", "tab"},
        {"A", "bare"}, {"A", "=x"},  {"A", "eq"},   {"Missing", "k"}, {"A", "missing"},
        {"A", ""},     {"D", "k"},   {"E", "k"},    {"d]x", "k"},     {"F", "k"},
    };
    const std::vector<std::pair<std::string, std::string>> files = {
        {"top=1\n[A]\nk=1\n  my key  =  spaced value  \nq1=\"a\"b\"\nq2=\"\nq3=''\n"
         "q4='x\"\n;hidden=1\n; hidden = 2\ndup=first\ndup=second\nbare\n=x\neq = a = b\n"
         "crlf=yes\r\ntab\t=\tt\t\n[B]\nk=2\n[a]\nk=3\nj=4\n",
         "sections"},
        {"\xEF\xBB\xBF[Sec] trailing\nt=1\n[]\n=empty\nx=y\n[ Open \nk=5\n[C]\r\nk=6\n"
         "[d]x]\nk=7\n  [ E ]  \nk=8\n[F]k=9\nk=10\n",
         "odd"},
        {"", "empty"},
        {many, "many"},
    };
    for (const auto& [text, what] : files) {
        std::string ini = dir + "/" + what + ".ini";
        WriteBytes(ini, text);
        PlatformIni once = PlatformReadIni(ini.c_str());
        ASSERT_NE(once, nullptr) << what;
        for (const auto& keys : {someKeys, manyKeys}) {
            for (const auto& [section, key] : keys) {
                char want[260], got[260];
                u32 n = PlatformGetProfileString(section.c_str(), key.c_str(), "", want,
                                                 sizeof want, ini.c_str());
                u32 m = PlatformIniGetString(once, section.c_str(), key.c_str(), got, sizeof got);
                EXPECT_STREQ(got, want) << what << ": [" << section << "] " << key;
                EXPECT_EQ(m, n) << what << ": [" << section << "] " << key;
            }
        }
        // Values are cut to the buffer as the profile reader cuts them.
        char cut[4];
        EXPECT_EQ(PlatformIniGetString(once, "S3", "Key3", cut, sizeof cut),
                  what == "many" ? 3u : 0u);
        PlatformFreeIni(once);
    }
    char out[8] = "x";
    EXPECT_EQ(PlatformReadIni((dir + "/none.ini").c_str()), nullptr);
    EXPECT_EQ(PlatformIniGetString(nullptr, "A", "k", out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
}

// The keys of a section as the lookups see it, each with its line: what a
// program needs to name the keys it does not read.
TEST(Platform, IniKeysOfASectionWithTheirLines) {
    std::string dir = TestDir("platform_ini_keys");
    std::string ini = dir + "/k.ini";
    // A mark, CR LF, blank lines, a key before any section, another section,
    // a comment (a key to Windows' reader, never to its user) and a second
    // section of the same name (never searched).
    WriteBytes(ini, "\xEF\xBB\xBFtop=0\r\n[Other]\nz=1\n\n[Main]\r\n  Beta = 2\nalpha=3\n"
                    "\n\nbare\nALPHA=4\n; alpha=0\n[other]\ny=5\n[MAIN]\ngamma=6\n");
    PlatformIni once = PlatformReadIni(ini.c_str());
    ASSERT_NE(once, nullptr);
    using Keys = std::vector<std::pair<std::string, u32>>;
    auto keysOf = [&](const char* section) {
        Keys keys;
        PlatformIniForEachKey(
            once, section,
            [](void* c, const char* name, u32 length, u32 line) {
                static_cast<Keys*>(c)->push_back({std::string(name, length), line});
            },
            &keys);
        return keys;
    };
    EXPECT_EQ(keysOf("main"), (Keys{{"alpha", 7}, {"ALPHA", 11}, {"bare", 10}, {"Beta", 6}}));
    EXPECT_EQ(keysOf("OTHER"), (Keys{{"z", 3}}));
    EXPECT_EQ(keysOf("none"), Keys{});
    // A value's line is that of the key the lookup takes: the first of its name.
    char value[16];
    u32 line = 99;
    EXPECT_EQ(PlatformIniGetString(once, "Main", "alpha", value, sizeof value, &line), 1u);
    EXPECT_STREQ(value, "3");
    EXPECT_EQ(line, 7u);
    EXPECT_EQ(PlatformIniGetString(once, "Main", "gamma", value, sizeof value, &line), 0u);
    EXPECT_EQ(line, 0u);
    PlatformFreeIni(once);
    Keys none;
    PlatformIniForEachKey(
        nullptr, "Main",
        [](void* c, const char*, u32, u32) { static_cast<Keys*>(c)->push_back({}); }, &none);
    EXPECT_TRUE(none.empty());
}

// A view of a file holds its bytes, also after the file is closed and at a
// page's end; a file of no bytes and no file give none.
TEST(Platform, MappedFileHoldsTheFile) {
    std::string dir = TestDir("platform_map");
    for (size_t size : {size_t{1}, size_t{4096}, size_t{70001}}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 251);
        std::string path = dir + "/f" + std::to_string(size);
        WriteBytes(path, bytes);
        PlatformFile f = PlatformOpenFile(path.c_str(), ePlatformReadExisting);
        ASSERT_NE(f, kInvalidFile);
        const void* view = PlatformMapFileToRead(f, size);
        PlatformCloseFile(f);
#ifdef _WIN32
        // A viewed file could not be replaced: Windows reads instead.
        EXPECT_EQ(view, nullptr);
        continue;
#endif
        ASSERT_NE(view, nullptr) << size;
        EXPECT_EQ(std::string(static_cast<const char*>(view), size), bytes) << size;
        PlatformUnmapFile(view, size);
    }
    WriteBytes(dir + "/empty", "");
    PlatformFile f = PlatformOpenFile((dir + "/empty").c_str(), ePlatformReadExisting);
    ASSERT_NE(f, kInvalidFile);
    EXPECT_EQ(PlatformMapFileToRead(f, 0), nullptr);
    PlatformCloseFile(f);
    EXPECT_EQ(PlatformMapFileToRead(kInvalidFile, 10), nullptr);
}

} // namespace

// A file lock excludes other holders (another handle of this process counts
// as another run), waits no longer than its bound, is shared between shared
// holders, and ends with its handle.
TEST(PlatformLock, ExcludesSharesAndTimesOut) {
    std::string dir = TestDir("platform_lock");
    std::string path = dir + "/arc.zv";
    PlatformFile first = kInvalidFile, second = kInvalidFile;
    bool created = false;
    EXPECT_EQ(PlatformLockFile(path.c_str(), false, false, 0, &first, &created),
              ePlatformLockMissing);
    ASSERT_EQ(PlatformLockFile(path.c_str(), true, true, 0, &first, &created), ePlatformLockTaken);
    EXPECT_TRUE(created);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(PlatformLockFile(path.c_str(), true, true, 50, &second, &created),
              ePlatformLockTimeout);
    EXPECT_EQ(PlatformLockFile(path.c_str(), false, false, 50, &second, &created),
              ePlatformLockTimeout);
    PlatformUnlockFile(first);
    ASSERT_EQ(PlatformLockFile(path.c_str(), false, false, 0, &first, &created),
              ePlatformLockTaken);
    EXPECT_FALSE(created);
    ASSERT_EQ(PlatformLockFile(path.c_str(), false, false, 0, &second, &created),
              ePlatformLockTaken);
    PlatformFile third = kInvalidFile;
    EXPECT_EQ(PlatformLockFile(path.c_str(), true, false, 50, &third, &created),
              ePlatformLockTimeout);
    PlatformUnlockFile(first);
    PlatformUnlockFile(second);
    ASSERT_EQ(PlatformLockFile(path.c_str(), true, false, 0, &third, &created), ePlatformLockTaken);
    PlatformUnlockFile(third);
    EXPECT_EQ(PlatformLockFile(dir.c_str(), true, false, 0, &third, &created), ePlatformLockFailed);

    // A link to nothing: refused at once, also with a long wait allowed,
    // and nothing is made through it.
    std::string dangling = dir + "/dangling.zv";
    std::error_code ec;
    std::filesystem::create_symlink("missing/x.zv", dangling, ec);
    if (ec) return; // no links here
    for (bool create : {true, false})
        EXPECT_EQ(PlatformLockFile(dangling.c_str(), true, create, 600000, &third, &created),
                  ePlatformLockDangling)
            << create;
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing"));
}
