// The order of the cross-check's report lines, against the byte order that
// strcmp gives the lines themselves: the keyed sort of whole lines, and the
// comparison of lines by their parts that the report makes without the lines.
#include "reportorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {
std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return strcmp(a.c_str(), b.c_str()) < 0;
    });
    return lines;
}

std::vector<std::string> SortedBySortLines(const std::vector<std::string>& lines) {
    std::vector<const char*> texts;
    for (const std::string& line : lines)
        texts.push_back(line.c_str());
    SortLines(texts.data(), static_cast<int>(texts.size()));
    return std::vector<std::string>(texts.begin(), texts.end());
}

// Unique lines of a shared beginning, then one of two heads, the second
// followed by more than the sixteen bytes of a key that many lines share
// (so that lines of one key come in twos, threes and more), and rests drawn
// from few bytes, high bytes among them.
std::vector<std::string> RandomLines(unsigned seed, size_t count, const std::string& shared) {
    std::mt19937 random(seed);
    const char bytes[] = {'a', 'b', '(', ')', '9', '1', '\x7f', '\x80', '\xff', ' '};
    const std::string heads[] = {"x", "y0123456789abcdefghij"};
    std::set<std::string> lines;
    while (lines.size() < count) {
        std::string line = shared + heads[random() % 2];
        const size_t length = random() % 6;
        for (size_t i = 0; i < length; ++i)
            line += bytes[random() % sizeof bytes];
        lines.insert(line);
    }
    // Given in the reverse of their order, so that no part of it is right
    // from the start.
    return std::vector<std::string>(lines.rbegin(), lines.rend());
}
} // namespace

TEST(QuarnReportOrder, SortLinesIsTheOrderOfTheLinesBytes) {
    const std::string deep = "src/units/common/very/long/directory/name/that/every/line/has/";
    struct {
        const char* what;
        std::vector<std::string> lines;
    } cases[] = {
        {"none", {}},
        {"one", {"a(1): \"translateX\"\n"}},
        {"a line that begins another", {"ab(1)\n", "a", "ab", "ab(1)"}},
        {"high bytes after low ones", {"x\xff", "x\x01", "x\x80", "x\x7f"}},
        {"equal keys, the rest decides",
         {deep + "0123456789abcdefZ", deep + "0123456789abcdefA", deep + "0123456789abcdef"}},
        {"one line apart in a byte", {"ya", "xb", "xa"}},
        {"two of one key", {"a", "b0123456789abcdefZ", "b0123456789abcdefA"}},
        {"all alike but the last byte", RandomLines(1, 3, deep + "0123456789abcdef0123")},
        {"many with a shared beginning", RandomLines(2, 1500, deep)},
        {"many without one", RandomLines(3, 1500, "")},
        {"few of one key", RandomLines(4, 20, "")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SortedBySortLines(c.lines), Sorted(c.lines)) << c.what;
}

// TextBefore(a, b, tail) is strcmp(a + tail, b + tail) < 0 without the copies.
TEST(QuarnReportOrder, TextBeforeComparesAsTheWholeLines) {
    const char* texts[] = {"", "a", "ab", "a(", "a(1", "b", "a)", "\xff", "12", "9", "a\"\n"};
    const char* tails[] = {"(", ")", "\"\n"};
    for (const char* tail : tails)
        for (const char* a : texts)
            for (const char* b : texts) {
                const std::string x = std::string(a) + tail, y = std::string(b) + tail;
                EXPECT_EQ(TextBefore(a, strlen(a), b, strlen(b), tail),
                          strcmp(x.c_str(), y.c_str()) < 0)
                    << '"' << a << "\" \"" << b << "\" tail \"" << tail << '"';
            }
}

TEST(QuarnReportOrder, DigitsAreTheDecimalNumber) {
    for (u32 v : {0u, 7u, 10u, 99u, 100u, 4096u, 2147483647u, 4294967295u}) {
        char out[12];
        const int n = Digits(v, out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), std::to_string(v));
    }
}
