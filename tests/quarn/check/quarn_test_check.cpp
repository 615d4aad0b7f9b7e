// The cross-check driven by its INI file, with the check layer alone: what
// ForEachFoundString shows is the last check's own, also after a check that
// stopped at its INI file.
#include "check.h"
#include "core_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {
// The callback receives the found vector as its context. Each string is copied by its length, not
// up to a NUL byte, and formatted as "string path(line)".
std::vector<std::string> FoundStrings() {
    std::vector<std::string> found;
    ForEachFoundString(
        [](void* context, const char* string, u32 length, const char* path, u32 line) {
            static_cast<std::vector<std::string>*>(context)->push_back(
                std::string(string, length) + " " + path + "(" + std::to_string(line) + ")");
        },
        &found);
    return found;
}
} // namespace

TEST(QuarnCheck, FoundStringsAreThoseOfTheLastCheck) {
    const std::string dir = TestDir("quarn_check_last");
    std::filesystem::create_directories(dir + "/tree");
    WriteBytes(dir + "/tree/a.src", "x\ny = \"translateOne\"; \"translateOne\"\n");
    const std::string tree = "Path0=" + dir + "/tree\nExtension0=*.src\n";
    WriteBytes(dir + "/check.ini", "[CheckQuarn]\nOutput=" + dir + "/report.txt\n" + tree);
    WriteBytes(dir + "/nooutput.ini", "[CheckQuarn]\n" + tree);
    WriteBytes(dir + "/nopath.ini",
               "[CheckQuarn]\nOutput=" + dir + "/report.txt\nPath0=" + dir + "/none\n");
    const std::vector<std::string> one = {"translateOne " + dir + "/tree/a.src(2)"};
    struct {
        const char* ini;
        int result;
    } stops[] = {{"nooutput.ini", 0}, {"nopath.ini", 0}, {"missing.ini", 0}};
    for (const auto& stop : stops) {
        // The full check runs again before every stop, so that each stop follows a check that did
        // find a string, and must clear it.
        ASSERT_EQ(CheckTranslateStrings((dir + "/check.ini").c_str()), 1);
        EXPECT_EQ(FoundStrings(), one);
        EXPECT_EQ(CheckTranslateStrings((dir + "/" + stop.ini).c_str()), stop.result) << stop.ini;
        EXPECT_EQ(FoundStrings(), std::vector<std::string>{}) << stop.ini;
    }
}
