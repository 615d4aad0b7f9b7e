// A language file looked up in place, over its own bytes: every answer of
// the walks that ask keys in a batch agrees with a plain reference made from
// the same entries, and a file cut short anywhere is dropped as damaged.
#include "core_test_util.h"
#include "e2e_util.h"
#include "langkeys.h"
#include "languagefile.h"
#include "translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

std::string U32le(u32 v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// Each text two bytes, the first firstText.
std::string LanOf(const std::vector<std::string>& names, size_t firstText = 2) {
    std::string r = std::string("LAN\0", 4) + U32le(1) + U32le(u32(names.size()));
    for (const std::string& n : names) {
        const std::string text = r.size() == 12 ? std::string(firstText, 't') : "tx";
        r += U32le(u32(n.size())) + n + U32le(u32(text.size())) + text;
    }
    return r;
}

std::string Folded(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    return s;
}

// Keys of many lengths (under a word, about the word and its multiples,
// beyond 255), no two alike without regard to case. '@', '[' and '_' differ
// from '`', '{' and DEL only in the bit that case folding sets.
std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (u32 n : {1u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 18u, 24u, 25u, 40u, 255u, 256u, 300u}) {
        std::string k;
        for (u32 j = 0; j < n; ++j)
            k += "aB@[_x9Q"[(j + n) % 8];
        keys.push_back(k);
    }
    return keys;
}

std::string FlipCase(std::string s) {
    for (char& c : s)
        if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') c ^= 0x20;
    return s;
}

// The name that stands for key k in file number round: some match it (as
// stored, in other case, ended early by a NUL), some only nearly.
std::string Variant(const std::string& k, size_t round) {
    std::string sibling = k;
    for (char& c : sibling)
        if (c == '@' || c == '[' || c == '_') {
            c ^= 0x20;
            break;
        }
    switch (round % 9) {
    case 0:
        return k;
    case 1:
        return FlipCase(k);
    case 2:
        return k + std::string("\0tail of the name", 17);
    case 3:
        return k + "x";
    case 4:
        return k.substr(0, k.size() - 1);
    case 5:
        return sibling;
    case 6:
        return std::string("\0", 1) + k;
    // A NUL inside: the name is the key's first half (at times a key too).
    case 7:
        return k.substr(0, k.size() / 2) + std::string("\0", 1) + k.substr(k.size() / 2);
    default:
        return FlipCase(k) + std::string("\0", 1);
    }
}

int g_damaged = 0;
void OnDamage() {
    ++g_damaged;
}

// A file is read into memory, or with viewFrom 0 viewed where the system can.
bool LoadInPlace(const std::string& path, const std::string& bytes, bool checkAtWalk,
                 u32 viewFrom = kLanguageFileViewFrom) {
    WriteBytes(path, bytes);
    g_damaged = 0;
    return LoadLanguageFileInPlace(checkAtWalk ? OnDamage : nullptr, viewFrom) == 1;
}

// Both ways of holding the file: read, and viewed.
constexpr u32 kBothWays[] = {kLanguageFileViewFrom, 0};

// The answers for one file: every key of a batch answered by one walk, each
// key alone (unless not alone), and the first known of the whole list.
void ExpectAnswers(const std::string& path, const std::vector<std::string>& names,
                   const std::vector<std::string>& keys, const std::string& what,
                   bool alone = true) {
    std::set<std::string> known;
    for (const std::string& n : names)
        known.insert(Folded(n.substr(0, n.find('\0'))));
    std::vector<const char*> texts;
    std::vector<u32> lengths;
    int first = -1;
    for (const std::string& k : keys) {
        if (first < 0 && known.count(Folded(k))) first = int(texts.size());
        texts.push_back(k.c_str());
        lengths.push_back(u32(k.size()));
    }
    for (bool checkAtWalk : {true, false}) {
        for (u32 viewFrom : kBothWays) {
            ASSERT_TRUE(LoadInPlace(path, LanOf(names), checkAtWalk, viewFrom)) << what;
            ASSERT_EQ(ExpectLookups(texts.data(), lengths.data(), int(keys.size())), 1);
            for (const std::string& k : keys)
                EXPECT_EQ(IsStringTranslated(k.c_str()), int(known.count(Folded(k))))
                    << what << " key of " << k.size() << (checkAtWalk ? " checked" : "")
                    << (viewFrom ? "" : " viewed");
        }
        for (const std::string& k : keys) {
            if (!alone) break;
            ASSERT_TRUE(LoadInPlace(path, LanOf(names), checkAtWalk));
            const char* one = k.c_str();
            EXPECT_EQ(FindFirstTranslated(&one, 1), known.count(Folded(k)) ? 0 : -1)
                << what << " alone, key of " << k.size() << (checkAtWalk ? " checked" : "");
        }
        ASSERT_TRUE(LoadInPlace(path, LanOf(names), checkAtWalk));
        EXPECT_EQ(FindFirstTranslated(texts.data(), int(keys.size())), first) << what;
        EXPECT_EQ(g_damaged, 0) << what;
    }
}

// The file is read from beside the program, and the test programs share
// their directory: each test runs in a copy of this program in a directory
// of its own, which this gives (empty in the program that made the copy,
// once the copy has run the test).
std::string OwnDirectory() {
    const std::filesystem::path self = TestProgramPath();
    if (std::filesystem::exists(self.parent_path() / "walk.child"))
        return self.parent_path().string();
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = TestDir("lanwalk");
    const std::string copy = dir + "/" + self.filename().string();
    std::filesystem::copy_file(self, copy);
    WriteBytes(dir + "/walk.child", "");
    RunResult r = RunProgram(
        copy, {std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()}, dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    return "";
}

// The language file beside this test's own copy, with the table emptied;
// empty in the program that made the copy.
std::string OwnLanguageFile() {
    const std::string dir = OwnDirectory();
    if (dir.empty()) return "";
    g_TranslationTable.RemoveAll();
    return dir + "/language.lan";
}

TEST(LanguageFileInPlace, WalksAnswerAsThePlainReference) {
    const std::string path = OwnLanguageFile();
    if (path.empty()) return;
    const std::vector<std::string> all = Keys();
    for (size_t round = 0; round < 9; ++round) {
        std::vector<std::string> names = {"", "zz"};
        for (size_t i = 0; i < all.size(); ++i)
            names.push_back(Variant(all[i], round + i));
        // The keys from a length on: the shortest of a batch decides which
        // names the walk looks at closely.
        for (size_t from : {0u, 1u, 3u, 4u, 6u, 12u}) {
            std::vector<std::string> keys(all.begin() + from, all.end());
            ExpectAnswers(path, names, keys,
                          "round " + std::to_string(round) + " from " + std::to_string(from));
        }
    }
    g_TranslationTable.RemoveAll();
}

// Keys as a script and an index file ask them: most of a few lengths near
// 20 (18 to 22 bytes), and a few far shorter ones (a script's "OK").
std::string LongKey(u32 n, u32 i) {
    std::string k = "translateKey" + std::to_string(1000 + i);
    while (k.size() < n)
        k.insert(9, "X");
    return k.substr(0, n);
}
std::vector<std::string> ShortAmongLong(const std::vector<std::string>& shortKeys) {
    std::vector<std::string> keys = shortKeys;
    for (u32 n : {18u, 19u, 20u, 22u})
        for (u32 i = 0; i < 6; ++i)
            keys.push_back(LongKey(n, i + 10 * n));
    return keys;
}

// A few short keys among many long ones: a name can be a short key only as
// long as one or cut there by a NUL, and the walk looks no further at names
// of other lengths. Each set of short keys against names of lengths that
// the keys have and have not, with NULs at the short keys' lengths and next
// to them, in the names' last word and before it.
TEST(LanguageFileInPlace, ShortKeysAmongLongOnesAnswerAsThePlainReference) {
    const std::string path = OwnLanguageFile();
    if (path.empty()) return;
    const std::string nul("\0", 1);
    const std::vector<std::string> shortSets[] = {
        {},
        {"OK"},
        {"OK", "Go!"},
        {"ok", "Fire!"},                         // Fire! is as long as no name
        {"a", "OK", "Go!", "Yes", "Fire", "No"}, // more short lengths than the walk keeps apart
        {"OK", "translateKeyX"},                 // one key of 13, nearer to the long ones
    };
    // Names of the file: of every length from 1 to 24 that no key is, the
    // long keys as they are and nearly, and the short keys as they are, in
    // other case, cut by a NUL and nearly.
    std::vector<std::string> plain = {"", "N", "NO", "Go?", "Fir", "Fire?"};
    for (u32 n = 6; n <= 24; ++n)
        plain.push_back(LongKey(n, 7));
    for (u32 n : {18u, 19u, 20u, 22u})
        for (u32 i = 0; i < 6; i += 2)
            plain.push_back(Variant(LongKey(n, i + 10 * n), i + n));
    const std::string cuts[] = {
        "OK" + nul + "translateKeyXXX",       // OK, cut in a long name's first word
        "GO!" + nul + "translateKeyXXX9",     // Go!
        "O" + nul + "K" + "translateKey9999", // O, no key, though a NUL follows at 2
        "Yes" + nul,                          // Yes, cut in its last word
        "transl" + nul + "ateKey100010",      // a long name cut at no key's length
        "Fire" + nul + "Fire" + nul + "Fire", // Fire, the first NUL counts
        "a" + nul + "translateKeyXXXXXX",     // a
        "No" + nul + nul + nul + nul + nul + nul + nul + nul + nul + nul, // No, only NULs after
        "translateKeyX" + nul + "1018",                                   // translateKeyX
    };
    std::vector<std::string> special(std::begin(cuts), std::end(cuts));
    for (const char* k : {"OK", "gO!", "YES", "fire", "Fire!x"})
        special.push_back(k);
    std::vector<std::string> names = plain;
    names.insert(names.end(), special.begin(), special.end());
    for (size_t set = 0; set < std::size(shortSets); ++set) {
        std::vector<std::string> keys = ShortAmongLong(shortSets[set]);
        // Absent ones as well: keys of lengths that no name has, and of
        // lengths that many have.
        keys.push_back(LongKey(21, 3));
        keys.push_back(LongKey(19, 99));
        ExpectAnswers(path, names, keys, "short keys " + std::to_string(set));
        // The short keys last, as the source's strings come after the index
        // file's keys.
        std::rotate(keys.begin(), keys.begin() + shortSets[set].size(), keys.end());
        ExpectAnswers(path, names, keys, "short keys last " + std::to_string(set));
        // Each of the names that may be a short key alone among the others:
        // no other name answers for it.
        for (const std::string& one : special) {
            std::vector<std::string> file = plain;
            file.push_back(one);
            ExpectAnswers(path, file, keys,
                          "short keys " + std::to_string(set) + ", name of " +
                              std::to_string(one.size()),
                          false);
        }
    }
    g_TranslationTable.RemoveAll();
}

// Most names of a file are as long as the shortest key asked of it, and
// the walk takes such a name by its last word alone: a NUL in it leaves the
// name shorter than every key but the far ones. Each name alone in a file:
// one of the shortest keys' length with a NUL at every place, and beside
// it names a byte shorter and longer, with and without a NUL, against the
// long keys alone and with far short ones among them.
TEST(LanguageFileInPlace, NamesAsLongAsTheShortestKeyAnswerAsThePlainReference) {
    const std::string path = OwnLanguageFile();
    if (path.empty()) return;
    const std::string nul("\0", 1);
    const std::string key = LongKey(18, 180); // the first key of 18 bytes
    // A name whose last word is no key's.
    const std::string other = LongKey(18, 77);
    std::vector<std::string> special = {
        key + nul,                          // the key, stored a byte longer
        FlipCase(key),                      // the key in other case
        key.substr(0, 17),                  // a byte short
        key.substr(0, 16) + nul,            // a byte short, and cut
        key.substr(0, 17) + "x",            // as long: another key, asked too
        "OK" + nul + key.substr(3),         // OK, cut at 2, the key's last word
        "OK" + nul + other.substr(3),       // OK, cut at 2
        "OK" + nul + other.substr(4),       // OK, 17 bytes
        "Go!" + nul + other.substr(4),      // Go!, cut at 3
        "OK" + other.substr(2),             // no NUL: a name of 18
        key.substr(0, 17) + nul + nul,      // 19 bytes, cut at 17
        "OK" + nul + other.substr(3) + "x", // OK, 19 bytes
    };
    for (size_t at = 0; at < key.size(); ++at) {
        for (const std::string& name : {key, other}) {
            std::string cut = name;
            cut[at] = '\0';
            special.push_back(cut);
        }
    }
    const std::vector<std::string> plain = {
        "", "N", LongKey(16, 7), LongKey(17, 7), LongKey(18, 7), LongKey(20, 7)};
    for (const std::vector<std::string>& shortKeys :
         std::vector<std::vector<std::string>>{{}, {"OK"}, {"ok", "Go!"}}) {
        std::vector<std::string> keys = ShortAmongLong(shortKeys);
        keys.push_back(key.substr(0, 17) + "x");
        for (const std::string& one : special) {
            std::vector<std::string> file = plain;
            file.push_back(one);
            ExpectAnswers(path, file, keys,
                          std::to_string(shortKeys.size()) + " short keys, name of " +
                              std::to_string(one.size()) + " with a NUL at " +
                              std::to_string(one.find('\0')),
                          false);
        }
    }
    g_TranslationTable.RemoveAll();
}

// Cut anywhere after the head, or with a length that runs past the end, the
// file is damaged: the first walk drops it, reports it once and answers no
// key, reading nothing outside the file.
TEST(LanguageFileInPlace, DamagedFilesAreDroppedAtTheWalk) {
    const std::string path = OwnLanguageFile();
    if (path.empty()) return;
    const std::vector<std::string> keys = Keys();
    std::vector<std::string> names(keys.begin(), keys.begin() + 9);
    const std::string full = LanOf(names);
    std::vector<std::string> damaged;
    for (size_t cut = 12; cut < full.size(); ++cut)
        damaged.push_back(full.substr(0, cut));
    // The same cuts of the last entry where a page ends, as a mapped file
    // does: a read past the end would fault there.
    const size_t kPage = 65536, last = 4 + names.back().size() + 4 + 2;
    for (size_t back = 1; back <= last + 4; ++back)
        damaged.push_back(LanOf(names, kPage - (full.size() - back) + 2).substr(0, kPage));
    for (u32 huge : {0x7FFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
        std::string name = full, text = full;
        name.replace(name.size() - 4 - 2 - names.back().size() - 4, 4, U32le(huge));
        text.replace(text.size() - 2 - 4, 4, U32le(huge));
        damaged.push_back(name);
        damaged.push_back(text);
    }
    // The keys of every length, and short keys among long ones, which the
    // walk looks at otherwise.
    for (const std::vector<std::string>& asked :
         {keys, ShortAmongLong({}), ShortAmongLong({"OK", "Go!"})}) {
        std::vector<const char*> texts;
        for (const std::string& k : asked)
            texts.push_back(k.c_str());
        for (const std::string& bytes : damaged) {
            for (size_t first : {0u, 3u, 7u}) {
                for (u32 viewFrom : kBothWays) {
                    if (!LoadInPlace(path, bytes, true, viewFrom)) {
                        EXPECT_EQ(HasLanguageFileInPlace(), 0);
                        continue;
                    }
                    EXPECT_EQ(FindFirstTranslated(texts.data() + first, int(asked.size() - first)),
                              -1)
                        << bytes.size() << (viewFrom ? "" : " viewed");
                    EXPECT_EQ(g_damaged, 1) << bytes.size();
                    EXPECT_EQ(HasLanguageFileInPlace(), 0) << bytes.size();
                }
            }
        }
    }
    g_TranslationTable.RemoveAll();
}

#if !defined(_WIN32)
// Another program cuts the file short or writes over it while it is viewed
// (on Windows it is read, never viewed): no lookup faults or reads outside
// the file, whichever way it asks; the file is dropped as a damaged one,
// reported once, and answers nothing from then on.
TEST(LanguageFileInPlace, FileChangedUnderItsViewIsDropped) {
#if defined(TOOL_EMULATOR)
    GTEST_SKIP() << "the emulator keeps a lost page in place of the zeros a handler maps there";
#endif
    const std::string path = OwnLanguageFile();
    if (path.empty()) return;
    std::vector<std::string> names;
    for (int i = 0; i < 4000; ++i)
        names.push_back("Entry_" + std::to_string(i));
    const std::string full = LanOf(names);
    const char* keys[] = {"missing", "ENTRY_3999", "entry_5"};
    struct Change {
        const char* what;
        bool cut;   // cut short, else written over
        bool asked; // after a first walk, else before any
    } changes[] = {{"cut before any walk", true, false},
                   {"cut after a walk", true, true},
                   {"written over after a walk", false, true}};
    for (const Change& c : changes) {
        for (bool checkAtWalk : {true, false}) {
            const std::string what =
                std::string(c.what) + (checkAtWalk ? ", checked at the walk" : "");
            ASSERT_TRUE(LoadInPlace(path, full, checkAtWalk, 0)) << what;
            if (c.asked) {
                ASSERT_EQ(FindFirstTranslated(keys, 3), 1) << what;
            }
            if (c.cut) {
                std::filesystem::resize_file(path, 100);
            } else {
                // Lengths that run far past the end, where the file was checked.
                FILE* f = fopen(path.c_str(), "r+b");
                ASSERT_NE(f, nullptr);
                const std::string junk(full.size() - 12, '\xF0');
                fseek(f, 12, SEEK_SET);
                fwrite(junk.data(), 1, junk.size(), f);
                fclose(f);
            }
            // A batch, then single lookups past the walks' budget, so the index too.
            EXPECT_EQ(FindFirstTranslated(keys, 3), -1) << what;
            for (int round = 0; round < 12; ++round)
                EXPECT_EQ(IsTranslated(keys[round % 3]), 0) << what << ", lookup " << round;
            EXPECT_EQ(HasLanguageFileInPlace(), 0) << what;
            EXPECT_EQ(g_damaged, checkAtWalk ? 1 : 0) << what;
        }
    }
    g_TranslationTable.RemoveAll();
}
#endif

} // namespace
