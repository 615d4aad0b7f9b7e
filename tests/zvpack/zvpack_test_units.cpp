// The archive tool's parts driven in-process: name matching, error
// reporting, the two script scanners and the resource index.
#include "zvpack_test_util.h"

#include "pattern_reference.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>

#include "archive.h"
#include "driver.h"
#include "entryjobs.h"
#include "entrysource.h"
#include "operations.h"
#include "preprocess.h"
#include "report.h"
#include "resindex.h"
#include "scriptlang.h"

#include <cerrno>
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {
using namespace zvtest;

TEST(ZvpackNames, MatchFileName) {
    struct Case {
        const char* name;
        const char* pattern;
        int result;
    };
    const Case cases[] = {
        {"a.txt", "*.txt", 0}, {"A.TXT", "*.txt", 0}, {"a.b.txt", "*.txt", 1},
        {"noext", "*", 0},     {"a.txt", "*", 1},     {"a.txt", "*.*", 0},
        {"a.b.c", "*.*", 1},   {"abc", "abc*", 1},    {"abcd", "abc*", 0},
        {"abc", "a?c", 0},     {"a.c", "a?c", 1},     {"abc", "abc", 0},
        {"ab", "abc", 1},      {"abc", "ab", 1},      {"x.txt", "?.txt", 0},
        {"@", "`", 0}, // bit 5 is cleared in every character
        {"", "*", 1},          {"", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchFileName(c.name, c.pattern), c.result) << c.name << " ~ " << c.pattern;
}

TEST(ZvpackNames, DeleteSelectsWhatAddingTheSamePatternStored) {
    struct Case {
        const char* name;
        const char* pattern;
        int result;
    };
    const Case cases[] = {
        {"a.txt", "data/a.txt", 0},
        {"a.txt", "data/A.TXT", 0},
        {"a.txt", "other/*.txt", 0}, // the directory part only tells where sources were
        {"sub\\a.txt", "data/sub/a.txt", 0},
        {"sub\\a.txt", "data/sub\\*.txt", 0},
        {"sub\\a.txt", "data/*.txt", 1},
        {"sub\\a.txt", "data/>*.txt", 0},
        {"a\\b\\c.txt", "data/>*.txt", 0},
        {"a\\b\\c.txt", "data/a/>c.txt", 0},
        {"a.dir\\c.txt", "data/>*.txt", 1}, // ">" descends through names without a dot
        {"a\\b\\c.txt", "data/*/c.txt", 1},
        {"a\\b\\c.txt", "data/*/*/c.txt", 0},
        {"a.txt", "d*ta/a.txt", 1},
        {"a.txt", "a.txt", 0}, // no directory part: the whole pattern is the path
        {"*", "data/*", 0},
        {"a*b", "data/a*b", 0}, // names with wildcard characters are taken literally
        {"a*b.x", "data/*.x", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectEntryName(c.name, c.pattern), c.result) << c.name << " ~ " << c.pattern;
}

// Random names and patterns over the characters that matter to the matcher
// (dots, separators, wildcards, and pairs that differ only in bit 5).
std::string RandomText(std::mt19937& rng, const char* alphabet, size_t maxLength) {
    size_t n = rng() % (maxLength + 1), k = strlen(alphabet);
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += alphabet[rng() % k];
    return s;
}

// The bounded selection gives what the plain recursive one gives.
TEST(ZvpackNames, SelectionAgreesWithThePlainRecursion) {
    std::mt19937 rng(20240538);
    int selected = 0;
    for (int i = 0; i < 40000; ++i) {
        std::string name = RandomText(rng, "abA.\\|@`*?", 9);
        std::string pattern = RandomText(rng, "ab>*?.\\/|`", 10);
        if (std::count(pattern.begin(), pattern.end(), '>') > 5) continue; // the plain one is slow
        int expected = reference::SelectEntryName(name, pattern);
        selected += expected == 0;
        ASSERT_EQ(SelectEntryName(name.c_str(), pattern.c_str()), expected)
            << "'" << name << "' ~ '" << pattern << "'";
    }
    EXPECT_GT(selected, 500); // the cases reach matches, not only refusals
}

// A delete reads the entries one after another and keeps what the names
// before shared: on entries of a few directories, in the order given and
// sorted, it deletes what the plain selection selects of each.
TEST(ZvpackNames, ADeleteOverManyEntriesAgreesWithThePlainRecursion) {
    std::mt19937 rng(5103);
    std::vector<std::string> names;
    const char* parts[] = {"a", "ab", "a.b", "b|a", "A", "ba.a", "|", "b"};
    for (int i = 0; i < 300; ++i) {
        std::string name;
        for (int depth = 1 + static_cast<int>(rng() % 5); depth > 0; --depth)
            name += std::string(name.empty() ? "" : "\\") + parts[rng() % 8];
        names.push_back(name);
    }
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    int deleted = 0;
    for (int i = 0; i < 400; ++i) {
        std::string pattern = "x/" + RandomText(rng, "ab>*?.\\|", 9);
        if (std::count(pattern.begin(), pattern.end(), '>') > 5) continue;
        for (const std::vector<std::string>* order : {&names, &sorted}) {
            CZVFile a("many.zv", 0, GUID{});
            for (const std::string& name : *order) {
                CZVEntry e;
                e.name = name.c_str();
                a.entries.Add(e);
            }
            testing::internal::CaptureStdout();
            DeleteFiles(a, pattern.c_str());
            testing::internal::GetCapturedStdout();
            ResetRun();
            for (int k = 0; k < a.entries.GetSize(); ++k) {
                bool expected = reference::SelectEntryName((*order)[k], pattern) == 0;
                deleted += expected;
                ASSERT_EQ((a.entries[k].state & eEntryDeleted) != 0, expected)
                    << "'" << (*order)[k] << "' ~ '" << pattern << "'";
            }
        }
    }
    EXPECT_GT(deleted, 1000);
}

// Whether no component of a path is empty, "." or ".." or ends with a dot:
// those the file system resolves in a literal path (Windows drops a name's
// trailing dots), where a listing never gives them.
bool PlainComponents(const std::string& path) {
    std::string part;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/' && path[i] != '\\') {
            part += path[i];
            continue;
        }
        if (part.empty() || part.back() == '.') return false;
        part.clear();
    }
    return true;
}

// What an add stores is what the same pattern selects among the tree's files,
// on a tree of files and directories with and without dots.
TEST(ZvpackNames, AddWalkAddsWhatTheSelectionSelects) {
    std::string dir = TestDir("zvpack_walk_select");
    const std::vector<std::string> files = {
        "a.z",     "ba",     "ab.z",    "a/a.z",     "a/bb",      "a/b.z.z",  "b/ab",     "a.d/a.z",
        "a/a/a.z", "a/a/ab", "a/b/a.z", "a/b/b/b.z", "b/a/a/a.z", "ab/b/a.z", "a/ab/ab.z"};
    for (const std::string& f : files)
        WriteText(dir + "/data/" + f, f);
    InDirectory in(dir);
    std::mt19937 rng(538);
    int nonEmpty = 0;
    for (int i = 0; i < 600; ++i) {
        std::string path = RandomText(rng, "ab>*?.\\/", 8);
        if (std::count(path.begin(), path.end(), '>') > 4 || !PlainComponents(path)) continue;
        std::string pattern = "data/" + path;
        std::set<std::string> expected;
        for (std::string f : files) {
            std::replace(f.begin(), f.end(), '/', '\\');
            if (reference::SelectEntryName(f, pattern) == 0) expected.insert(f);
        }
        CZVFile a("walk.zv", 0, GUID{});
        testing::internal::CaptureStdout();
        AddFiles(a, pattern.c_str(), 0);
        testing::internal::GetCapturedStdout();
        ResetRun();
        std::set<std::string> added;
        for (int k = 0; k < a.entries.GetSize(); ++k)
            if (!(a.entries[k].state & eEntryDeleted)) added.insert(a.entries[k].name.GetText());
        EXPECT_EQ(added, expected) << pattern;
        nonEmpty += !added.empty();
    }
    EXPECT_GT(nonEmpty, 50);
}

// Every message is printed as its row of the manual shows it: the texts that
// name a limit are made from the limit's constant, and this holds them to
// the number the manual gives.
TEST(ZvpackReport, EveryMessageIsTheOneItsManualRowShows) {
    std::ifstream manual(ZVPACK_MANUAL);
    ASSERT_TRUE(manual) << ZVPACK_MANUAL;
    std::map<int, std::vector<std::string>> rows;
    const std::regex row(R"(^\| (\d+) \| `([^`]*)` \|)");
    std::smatch m;
    for (std::string line; std::getline(manual, line);)
        if (std::regex_search(line, m, row)) rows[std::stoi(m[1])].push_back(m[2]);
    int checked = 0;
    for (int n = 1; *ErrorMessage(n); ++n, ++checked) {
        const std::string text = ErrorMessage(n);
        const std::vector<std::string>& shown = rows[n];
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                [&](const std::string& s) { return s.find(text) != s.npos; }))
            << "message " << n << " \"" << text << "\" is in no row of that number";
    }
    EXPECT_EQ(checked, 32);
}

TEST(ZvpackReport, FormsCountsAndTheEleventhError) {
    ResetRun();
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReportError(0x800E), 0);
    EXPECT_EQ(Reports().errorCount, 0);
    EXPECT_EQ(Reports().lastCode, 0x800Eu);
    EXPECT_EQ(ReportError(0x8109, "script.txt"), 0);
    EXPECT_EQ(ReportError(0x0301, "f.txt", 7), 1);
    EXPECT_EQ(ReportError(0x8706, "f.txt", 8, "inc.txt"), 0);
    EXPECT_EQ(ReportError(0x0C15, "add", "d/*.x"), 1);
    EXPECT_EQ(ReportError(0x0410, "a.zv"), 1);
    EXPECT_EQ(ReportError(0x0011, "a.zv"), 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ReportError(0x040C, "<x"), 1);
    EXPECT_EQ(ReportError(0x040C, "<y"), 0); // the eleventh counted error
    EXPECT_EQ(ReportError(0x040C, "<z"), 1);
    EXPECT_EQ(Reports().errorCount, 12);
    std::string out = testing::internal::GetCapturedStdout();
    std::string expected = "error : internal program error\n"
                           "Error cannot open script file :\n"
                           "f.txt(7) : error : '*/' found outside of comment\n"
                           "f.txt(8) : error : cannot open include file : inc.txt\n"
                           "error : add : none of the files satisfies condition : d/*.x\n"
                           "error : cannot open ZVFile : a.zv\n"
                           "error : error in ZVFile :\n";
    for (int i = 0; i < 6; ++i)
        expected += "error : unknown command : <x\n";
    expected += "error : unknown command : <y\nToo mant errors found\n"
                "error : unknown command : <z\n";
    EXPECT_EQ(out, expected);
    ResetRun();
}

struct Preprocessed {
    bool ok;
    std::string text;
    std::string errors;
};

Preprocessed Preprocess(const std::string& script) {
    WriteBytes("p.txt", script);
    char* buffer = nullptr;
    u32 size = 0;
    CMemoryStream out;
    out.Open(&buffer, &size, eStreamWrite);
    testing::internal::CaptureStdout();
    CScriptState state;
    int ok = PreprocessScript(state, "p.txt", out);
    std::string errors = testing::internal::GetCapturedStdout();
    out.Close();
    Preprocessed p{ok != 0, std::string(buffer ? buffer : "", size), errors};
    FreeMemory(buffer);
    return p;
}

// n defines, the middle one undefined again, then a test of the first, the
// middle and the last.
std::string ManySymbols(int n) {
    std::string script;
    for (int i = 0; i < n; ++i)
        script += "#define S" + std::to_string(i) + "\n";
    script += "#undef S" + std::to_string(n / 2) + "\n#undef S" + std::to_string(n) + "\n";
    for (int i : {0, n / 2, n - 1})
        script += "#ifdef S" + std::to_string(i) + "\n" +
                  (i == 0       ? "first"
                   : i == n - 1 ? "last"
                                : "middle") +
                  "\n#endif\n";
    return script;
}

TEST(ZvpackPreprocessor, Cases) {
    InDirectory in(TestDir("zvpack_pre"));
    WriteBytes("i.txt", "I1\n*/\n");
    WriteBytes("open.txt", "#define INNER\n#ifdef OUTER\n");
    WriteBytes("crlf.txt", "in // note");
    std::filesystem::create_directories("sub");
    WriteBytes("sub/my-list.txt", "L\n");
    struct Case {
        std::string script, text, errors;
        bool ok = true;
    };
    const std::vector<Case> cases = {
        {"a // c\nb\n", "a \nb\n", ""},
        {"x/* 1\n2\n3 */y\n", "xy\n", ""},
        {"\"// not /* a comment\" '\n", "\"// not /* a comment\" '\n", ""},
        {"#define A\n#ifdef A\nkeep\n#else\ndrop\n#endif\n", "\n\nkeep\n\n\n\n", ""},
        {"#ifdef N\n#ifdef M\nx\n#else\ny\n#endif\nz\n#else\nw\n#endif\n", "\n\n\n\n\n\n\n\nw\n\n",
         ""},
        {"  #define \t B  \n#ifdef B\nb\n#endif\n", "\n\nb\n\n", ""},
        {"#define C\n#undef C\n#ifdef C\nc\n#endif\n", "\n\n\n\n\n", ""},
        {"#define D\n#ifdef D\n#else\n#else\n#endif\n", "\n\n\n\n\n",
         "p.txt(4) : error : unexpected #else\n"},
        {"#endif\n", "\n", "p.txt(1) : error : unexpected #endif\n"},
        {"x#y\n#if Q\n#ifdef A B\n", "x\n Q\n A B\n",
         "p.txt(1) : error : directive syntax\np.txt(2) : error : directive syntax\n"
         "p.txt(3) : error : directive syntax\n"},
        {"#ifdef\tZ\n#ifdef NOT\n#else\n#endif\n#endif\nafter\n", "\n\n\n\n\nafter\n", ""},
        {"\xC4\xD6 \x01\n", "\xC4\xD6 \x01\n", ""},
        {"a\n#include \"i.txt\"\n*/\n", "a\n\nI1\n\n\n",
         "i.txt(2) : error : '*/' found outside of comment\n"
         "p.txt(3) : error : '*/' found outside of comment\n"},
        // A conditional opened in an include closes in the parent.
        {"#include \"open.txt\"\nskipped\n#else\nkept\n#endif\n#ifdef INNER\nin\n#endif\n",
         "\n\n\n\n\nkept\n\n\nin\n\n", ""},
        {"\"a\nb\"\n", "\"ab\"\n", "p.txt(2) : error : newline in constant\n"},
        // An include name in either system's form, with a minus; a "//"
        // comment after any directive.
        {"#include \"sub/my-list.txt\" // shared\n#include \"sub\\my-list.txt\"//\nx\n",
         "\nL\n\nL\nx\n", ""},
        {"#define G // why\n#ifdef G //\ng\n#else // no\nh\n#endif // G\n", "\n\ng\n\n\n\n", ""},
        {"#ifdef H\n#ifdef I // nested\n#endif//\n#endif\nk\n", "\n\n\n\nk\n", ""},
        {"#include \"none.txt\"\nrest\n", "",
         "p.txt(1) : error : cannot open include file : none.txt" + Because(ENOENT) + "\n", false},
        {"/*", "", "p.txt(1) : error : comment opened here is not closed\n"},
        {"#ifdef X\n", "\n", "p.txt(2) : error : unexpected 'eof'\n"},
        // A comment that ends the input without a line feed.
        {"a // c", "a ", ""},
        // CR LF reads as a line feed (a lone CR stays), in includes too.
        {"#define A\r\n#ifdef A\r\nkeep\r\n#else\r\ndrop\r\n#endif\r\n", "\n\nkeep\n\n\n\n", ""},
        {"a\rb\r\r\n", "a\rb\r\n", ""},
        {"#include \"crlf.txt\"\r\nrest\r\n", "\nin rest\n", ""},
        // Symbols are exact names, held once however often they are defined.
        {"#define E\n#ifdef e\nx\n#endif\n", "\n\n\n\n", ""},
        {"#define F\n#define F\n#undef F\n#ifdef F\nf\n#endif\n", "\n\n\n\n\n\n", ""},
        {ManySymbols(3000), std::string(3003, '\n') + "first\n" + std::string(5, '\n') + "last\n\n",
         ""},
    };
    for (const Case& c : cases) {
        ResetRun();
        Preprocessed p = Preprocess(c.script);
        EXPECT_EQ(p.ok, c.ok) << c.script;
        EXPECT_EQ(p.text, c.text) << c.script;
        EXPECT_EQ(Reasonless(p.errors), c.errors) << c.script;
    }
}

TEST(ZvpackScanner, BuffersGrowByDoubling) {
    InDirectory in(TestDir("zvpack_grow"));
    // A token of 300 characters.
    Preprocessed p = Preprocess("//" + std::string(298, 'c') + "\nx\n");
    EXPECT_EQ(p.text, "\nx\n");
    EXPECT_EQ(g_PreprocScanner.textSize, 400);
    // Blanks at a line start are read as the start of a directive and given back.
    ResetRun();
    std::string blanks(250, ' ');
    p = Preprocess(blanks + "x\n");
    EXPECT_EQ(p.text, blanks + "x\n");
    EXPECT_EQ(g_PreprocScanner.unputSize, 400);
    ResetRun();
    EXPECT_EQ(g_PreprocScanner.textSize, 100);
}

TEST(ZvpackScanner, AFixedBufferEndsTheProcessOnOverflow) {
    InDirectory in(TestDir("zvpack_overflow"));
    EXPECT_EXIT(
        {
            g_PreprocScanner.textMayGrow = 0;
            Preprocess("x\n//" + std::string(200, 'c') + "\n");
        },
        testing::ExitedWithCode(1),
        "^p\\.txt\\(2\\) : error : lex text buffer overflow: a comment, directive or word of "
        "100 bytes or more\n$");
    // Blanks at a line start are read ahead for a directive and given back.
    EXPECT_EXIT(
        {
            g_PreprocScanner.unputMayGrow = 0;
            Preprocess("x\n\n" + std::string(250, ' ') + "x\n");
        },
        testing::ExitedWithCode(1),
        "^p\\.txt\\(3\\) : error : lex unput buffer overflow: 100 bytes or more read ahead "
        "and given back\n$");
}

// What the overflow line says: the limit a buffer reached, or the memory
// that ran out below it.
TEST(ZvpackScanner, AnOverflowSaysWhichLimitOrTheMemory) {
    struct Case {
        bool unput;
        i32 size;
        u8 mayGrow;
        const char* text;
    };
    const Case cases[] = {
        {false, kMaxScriptTokenSize, 1,
         "lex text buffer overflow: a comment, directive or word of 13107200 bytes (12.5 MiB) or "
         "more"},
        {true, kMaxScriptTokenSize, 1,
         "lex unput buffer overflow: 13107200 bytes (12.5 MiB) or more read ahead and given back"},
        {false, 100, 0,
         "lex text buffer overflow: a comment, directive or word of 100 bytes or more"},
        {false, 6553600, 1,
         "lex text buffer overflow: out of memory at a comment, directive or word of 6553600 "
         "bytes (6.3 MiB)"},
        {true, 4194304, 1,
         "lex unput buffer overflow: out of memory with 4194304 bytes (4 MiB) read ahead and given "
         "back"},
    };
    for (const Case& c : cases) {
        CScanner s = g_PreprocScanner;
        (c.unput ? s.unputSize : s.textSize) = c.size;
        (c.unput ? s.unputMayGrow : s.textMayGrow) = c.mayGrow;
        EXPECT_EQ(ScanOverflowText(&s, c.unput), c.text);
    }
}

struct Parsed {
    std::vector<std::string> archives, operations;
    std::string errors;
    bool ok;
};

Parsed ParseText(const std::string& text) {
    ResetRun();
    char* buffer = static_cast<char*>(AllocZeroed(text.size() + 1));
    memcpy(buffer, text.data(), text.size());
    u32 size = static_cast<u32>(text.size());
    CMemoryStream in;
    in.Open(&buffer, &size, eStreamRead);
    testing::internal::CaptureStdout();
    Parsed p;
    CRun run;
    CScriptState script;
    p.ok = ParseCommands(run, script, in) != 0;
    p.errors = testing::internal::GetCapturedStdout();
    in.Close();
    FreeMemory(buffer);
    char line[512];
    for (int i = 0; i < run.archives.GetSize(); ++i) {
        const CZVFile& a = *run.archives[i];
        snprintf(line, sizeof line, "%s:%02x:%s", a.name.GetText(), a.flags,
                 GuidToText(a.guid).GetText());
        p.archives.push_back(line);
    }
    for (int i = 0; i < run.operations.GetSize(); ++i) {
        const COperation& op = run.operations[i];
        snprintf(line, sizeof line, "%d:%03x:%s", op.archive, op.code, run.Text(op.pattern));
        p.operations.push_back(line);
    }
    ResetRun();
    return p;
}

// The command pass names its overflow too; without a preprocessed script it
// knows no line.
TEST(ZvpackScanner, TheCommandPassReportsItsOverflow) {
    EXPECT_EXIT(
        {
            g_CommandScanner.textMayGrow = 0;
            ParseText(std::string(200, 'n') + "\n");
        },
        testing::ExitedWithCode(1),
        "^error : lex text buffer overflow: a comment, directive or word of 100 bytes or more\n$");
}

TEST(ZvpackCommands, Cases) {
    const std::string zero = ":00000000-0000-0000-0000-000000000000";
    struct Case {
        std::string text;
        std::vector<std::string> archives, operations;
        std::string errors;
        bool ok = true;
    };
    const std::vector<Case> cases = {
        {"<zvFile a.zv x y", {"a.zv:01" + zero}, {"0:100:x", "0:100:y"}, ""},
        {"<zvFile\t<store \"b c.zv\"\n<store x y",
         {"b c.zv:00" + zero},
         {"0:000:x", "0:100:y"},
         ""},
        {"<zvFile a.zv <text { x \"y z\" } w",
         {"a.zv:01" + zero},
         {"0:500:x", "0:500:y z", "0:100:w"},
         ""},
        {"<zvFile a.zv <delete x <update y <add z",
         {"a.zv:01" + zero},
         {"0:101:x", "0:102:y", "0:100:z"},
         ""},
        {"<zvFile a.zv <pack <text <archive x <simple <binary y",
         {"a.zv:01" + zero},
         {"0:700:x", "0:100:y"},
         ""},
        {"<zvFile a.zv <text { <store x y { z } <delete { v } } w",
         {"a.zv:01" + zero},
         {"0:400:x", "0:500:y", "0:500:z", "0:501:v", "0:100:w"},
         ""},
        {"<zvFile a.zv x <zvFile <store b.zv y <zvFile <store a.zv z",
         {"a.zv:01" + zero, "b.zv:00" + zero},
         {"0:100:x", "1:100:y", "0:100:z"},
         ""},
        {"<zvFile <pack <guid {01234567-89ab-CDEF-0123-456789ABCDEF} g.zv",
         {"g.zv:21:01234567-89ab-cdef-0123-456789abcdef"},
         {},
         ""},
        {"<zvFile <guid xyz {0123} <store g.zv",
         {},
         {},
         "error : unexpeced command : <store\nerror : unexpected 'eof'\n"},
        {"x <zvFile a.zv y", {}, {}, "error : unknown ZVFile name\n", false},
        {"<zvFile a.zv }", {"a.zv:01" + zero}, {}, "error : unexpected '}'\n"},
        {"<zvFile a.zv <add", {"a.zv:01" + zero}, {}, "error : unknown command : <add\n"},
        {"<zvFile a.zv <addx y <<",
         {"a.zv:01" + zero},
         {"0:100:y"},
         "error : unknown command : <addx\nerror : unknown command : <\n"
         "error : unknown command : <\n"},
        {"<zvFile a.zv <text", {"a.zv:01" + zero}, {}, "error : unknown command : <text\n"},
        {"<zvFile a.zv <text {", {"a.zv:01" + zero}, {}, "error : unexpected 'eof'\n"},
        {"<zvFile a.zv " + std::string(260, 'n'),
         {"a.zv:01" + zero},
         {},
         "error : pattern longer than 259 characters : " + std::string(260, 'n') + "\n"},
    };
    for (const Case& c : cases) {
        Parsed p = ParseText(c.text);
        EXPECT_EQ(p.archives, c.archives) << c.text;
        EXPECT_EQ(p.operations, c.operations) << c.text;
        EXPECT_EQ(p.errors, c.errors) << c.text;
        EXPECT_EQ(p.ok, c.ok) << c.text;
    }
}

TEST(ZvpackResourceIndex, GuidTexts) {
    GUID g = TextToGuid("01234567-89AB-cdef-0123-456789abcdef");
    EXPECT_EQ(g.Data1, 0x01234567u);
    EXPECT_EQ(g.Data2, 0x89ABu);
    EXPECT_EQ(g.Data3, 0xCDEFu);
    const u8 bytes[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(memcmp(g.Data4, bytes, 8), 0);
    EXPECT_STREQ(GuidToText(g).GetText(), "01234567-89ab-cdef-0123-456789abcdef");
    GUID ten = TextToGuid("01234567-89AB-cdef-0123-456789abcd");
    GUID eleventh = TextToGuid("01234567-89AB-cdef-0123-456789abcdzz");
    for (const GUID* z : {&ten, &eleventh}) {
        EXPECT_EQ(z->Data1, 0u);
        EXPECT_EQ(z->Data2, 0u);
        EXPECT_EQ(z->Data3, 0u);
    }
    EXPECT_EQ(TextToGuid("").Data1, 0u);
}

TEST(ZvpackResourceIndex, MatchPathPattern) {
    struct Case {
        const char* name;
        const char* pattern;
        int result;
    };
    const Case cases[] = {
        {"x.txt", ">x.txt", 1},
        {"a\\b\\x.txt", ">x.txt", 1},
        {"a/b\\x.txt", ">x.txt", 1},
        {"a\\x.txt", "*.txt", 0},
        {"x.txt", "*.txt", 1},
        {"X.TXT", "*.txt", 1},
        {"a\\x.txt", "a/*.txt", 1},
        {"a\\x.txt", "?\\x.txt", 1},
        {"\\x.txt", "?\\x.txt", 0},
        {"anything\\at\\all", ">", 1},
        {"a\\b", ">*", 1},
        {"a.b.c", "*.c", 1},
        {"abc", "abc", 1},
        {"abc", "ab", 0},
        {"", "*", 1},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*a*c", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CResourceIndex::MatchPathPattern(c.name, c.pattern), c.result)
            << c.name << " ~ " << c.pattern;
}

TEST(ZvpackResourceIndex, NewerArchiveWinsAndUnmountDropsItsRecords) {
    std::string dir = TestDir("zvpack_index");
    WriteText(dir + "/old/a.txt", "old a");
    WriteText(dir + "/old/b.txt", "only old");
    WriteText(dir + "/new/a.txt", "newer a, longer");
    fs::create_directories(dir + "/m");
    ASSERT_EQ(RunZvpack(dir, {"m/1old.zv", "p", "old/a.txt", "old/b.txt"}).code, 0);
    ASSERT_EQ(RunZvpack(dir, {"m/2new.zv", "p", "new/a.txt"}).code, 0);
    // A plain resource with a stream header that carries a GUID.
    std::string guid = "0123456789abcdef";
    WriteText(dir + "/m/res.bin", std::string("\xFF\xA1\xD0\x20", 4) + guid + "resource data");

    CResourceIndex index("test", "00000000-0000-0000-0000-000000000000");
    index.MountPattern((dir + "/m").c_str(), "*.*");
    const CResourceRecord* a = index.Find("A.TXT");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->info.unpackedSize, 15u);
    const auto& files = index.GetMountedFiles();
    EXPECT_NE(std::string(files[a->file].path.GetText()).find("2new.zv"), std::string::npos);
    ASSERT_NE(index.Find("b.txt"), nullptr);
    ASSERT_NE(index.Find("1old.zv"), nullptr);

    GUID g;
    GuidFromBytes(reinterpret_cast<const u8*>(guid.data()), g);
    ASSERT_NE(index.FindGuid(g), nullptr);
    EXPECT_STREQ(index.FindGuid(g), "res.bin");
    std::string byGuid = ">" + std::string(GuidToText(g).GetText());
    const CResourceRecord* res = index.Find(byGuid.c_str());
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->info.offset, 20u);
    EXPECT_EQ(res->info.storedSize, 13u);

    index.UnmountArchive("2new.zv");
    EXPECT_EQ(index.Find("a.txt"), nullptr);
    EXPECT_EQ(index.Find("2new.zv"), nullptr);
    EXPECT_NE(index.Find("b.txt"), nullptr);
    // The tool's own instance stays empty.
    EXPECT_EQ(g_ResourceIndex.GetResourceCount(), 0);

    // A link back into the mounted tree is not walked again.
    ASSERT_TRUE(MakeDirectoryLink(".", dir + "/old/self"));
    CResourceIndex linked("test", "00000000-0000-0000-0000-000000000000");
    linked.MountPattern((dir + "/old").c_str(), ">*.txt");
    EXPECT_NE(linked.Find("b.txt"), nullptr);
    EXPECT_EQ(linked.Find("self\\b.txt"), nullptr);
    EXPECT_EQ(linked.GetResourceCount(), 2);
}

// What a mount pattern names: "*" runs over dots (not over a separator),
// the text after a ">" counts, and a ">" that ends its component is "*" here
// and in every directory below.
TEST(ZvpackResourceIndex, MountPatternNamesByItsOwnRule) {
    std::string dir = TestDir("zvpack_index_rule");
    for (const char* f :
         {"c.txt", "abc.txt", "x.b.txt", "sub/c.txt", "sub/abc.txt", "sub/deep/c.txt"})
        WriteText(dir + "/t/" + f, f);
    struct Case {
        const char* pattern;
        std::vector<const char*> names;
    };
    const Case cases[] = {
        {">c.txt", {"c.txt", "sub\\c.txt", "sub\\deep\\c.txt"}},
        {">*c.txt", {"c.txt", "abc.txt", "sub\\c.txt", "sub\\abc.txt", "sub\\deep\\c.txt"}},
        {"*.txt", {"c.txt", "abc.txt", "x.b.txt"}},
        {"?.*", {"c.txt", "x.b.txt"}},
        {"s?b/>", {"sub\\c.txt", "sub\\abc.txt", "sub\\deep\\c.txt"}},
        {"ab>c.txt", {"abc.txt"}},
        {"a>c.txt", {}}, // ">" is no "*" within its component
        {"sub/d*/c.txt", {"sub\\deep\\c.txt"}},
    };
    for (const Case& c : cases) {
        CResourceIndex index("test", "00000000-0000-0000-0000-000000000000");
        index.MountPattern((dir + "/t").c_str(), c.pattern);
        for (const char* name : c.names)
            EXPECT_NE(index.Find(name), nullptr) << c.pattern << " names " << name;
        EXPECT_EQ(index.GetResourceCount(), static_cast<int>(c.names.size())) << c.pattern;
    }
}

// Many ">" over a deep tree: each rest of the pattern is tried once in each
// directory. A walk that tried every spread of them over the levels would
// not end; the test's time limit stops it.
TEST(ZvpackResourceIndex, ManyDescentsOverADeepTreeEnd) {
    const int depth = 24, descents = 160;
    std::string dir = TestDir("zvpack_index_deep");
    std::string level = dir + "/t", name = "f.z";
    std::vector<std::string> expected;
    for (int i = 0; i <= depth; ++i, level += "/d", name = "d\\" + name) {
        WriteText(level + "/f.z", "f");
        WriteText(level + "/g.y", "g");
        expected.push_back(name);
    }
    std::string spread;
    for (int i = 0; i < descents / 2; ++i)
        spread += "*>";
    for (const std::string& pattern :
         {std::string(static_cast<size_t>(descents), '>') + "*.z", spread + "f.z"}) {
        CResourceIndex index("test", "00000000-0000-0000-0000-000000000000");
        index.MountPattern((dir + "/t").c_str(), pattern.c_str());
        for (const std::string& n : expected)
            EXPECT_NE(index.Find(n.c_str()), nullptr) << pattern << " names " << n;
        EXPECT_EQ(index.GetResourceCount(), depth + 1) << pattern;
    }
}

TEST(ZvpackArchive, ExtractReadsTheSelectedBlobs) {
    std::string dir = TestDir("zvpack_extract");
    WriteText(dir + "/data/a.txt", "aaa");
    WriteText(dir + "/data/b.txt", "bbbb");
    WriteText(dir + "/data/c.dat", "c");
    ASSERT_EQ(RunZvpack(dir, {"e.zv", "p", "data/a.txt", "data/b.txt", "data/c.dat"}).code, 0);
    InDirectory in(dir);
    std::string before = ReadBytes("e.zv");
    CZVFile a("e.zv", 0, GUID{});
    testing::internal::CaptureStdout();
    ASSERT_EQ(OpenArchive(a), 1);
    EXPECT_TRUE(a.flags & eArchiveCompressed);
    EXPECT_EQ(ExtractFiles(a, "x/*.txt"), 1);
    EXPECT_EQ(ExtractFiles(a, "x/none"), 1);
    EXPECT_EQ(ExtractFiles(a, "d?ta/a.txt"), 1); // a wildcard in the directory part
    a.entries[2].info.storedSize = 0x7FFFFFFF;   // past the end of the file
    EXPECT_EQ(ExtractFiles(a, "x/*.dat"), 1);    // counted
    EXPECT_EQ(CommitArchive(a), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Extracted file: a.txt\nExtracted file: b.txt\n2 files extracted\n"
                   "error : extract : none of the files satisfies condition : x/none\n"
                   "error : extract : none of the files satisfies condition : d?ta/a.txt\n"
                   "note : wildcards apply to the last part only: the directory before the "
                   "first \"/\" takes none\n"
                   "error : error in ZVFile : e.zv\n");
    EXPECT_EQ(ReadBytes("e.zv"), before);
}

TEST(ZvpackArchive, CommitRefusesMoreEntriesThanTheDirectoryCounts) {
    InDirectory in(TestDir("zvpack_limit"));
    CZVFile a("l.zv", eArchiveCompressed, GUID{});
    testing::internal::CaptureStdout();
    ASSERT_EQ(OpenArchive(a), 1);
    CZVEntry e;
    e.source = "missing";
    for (u32 i = 0; i <= kMaxEntries; ++i) {
        e.name.Format("e%u", i);
        a.entries.Add(e);
    }
    a.modified = 1;
    EXPECT_EQ(CommitArchive(a), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "error : ZVFile cannot hold more than 65535 entries : l.zv\n");
    EXPECT_FALSE(fs::exists("l.zv")); // the open made it; the failed commit took it back
}

// The entry past the directory's count is refused as it is added, with the
// limit, and nothing is written; a name added again replaces its entry and
// still fits.
TEST(ZvpackArchive, AddingPastTheEntryLimitSaysSoBeforeWriting) {
    std::string dir = TestDir("zvpack_entry_limit");
    WriteText(dir + "/data/a.txt", "aaa");
    WriteText(dir + "/data/b.txt", "bbb");
    InDirectory in(dir);
    CZVFile a("l.zv", eArchiveCompressed, GUID{});
    testing::internal::CaptureStdout();
    ASSERT_EQ(OpenArchive(a), 1);
    CZVEntry e;
    e.source = "data/a.txt";
    for (u32 i = 0; i + 1 < kMaxEntries; ++i) {
        e.name.Format("e%u", i);
        a.entries.Add(e);
    }
    e.name = "b.txt";
    a.entries.Add(e);
    AddFiles(a, "data/b.txt", 0); // replaces its namesake: 65535 entries
    AddFiles(a, "data/a.txt", 0);
    AddFiles(a, "data/a.txt", eEntryCompressed);
    EXPECT_EQ(CommitArchive(a), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Added file: b.txt\nerror : ZVFile cannot hold more than 65535 entries : l.zv\n");
    EXPECT_FALSE(fs::exists("l.zv"));
}

// A source read through inflate that inflates past what an entry holds is
// refused with the limit as soon as the inflating passes it (the limit is
// lowered here; a real one is 4 GiB).
TEST(ZvpackArchive, AnInflatingSourcePastTheEntryLimitIsRefused) {
    std::string dir = TestDir("zvpack_bomb");
    WriteText(dir + "/data/bomb.bin", zvtest::Deflate(std::string(3 << 20, '\0'), 9));
    WriteText(dir + "/data/fits.bin", zvtest::Deflate(std::string(1 << 20, 'x'), 9));
    InDirectory in(dir);
    const uint64_t saved = g_EntrySizeLimit;
    g_EntrySizeLimit = 2 << 20;
    CZVFile a("b.zv", eArchiveCompressed, GUID{});
    testing::internal::CaptureStdout();
    ASSERT_EQ(OpenArchive(a), 1);
    AddFiles(a, "data/fits.bin", eEntryArchive);
    AddFiles(a, "data/bomb.bin", eEntryArchive);
    EXPECT_EQ(CommitArchive(a), 0);
    g_EntrySizeLimit = saved;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Added file: fits.bin\nerror : file larger than the 4 GiB limit of an entry : " +
                  Native("data/bomb.bin\n"));
    EXPECT_FALSE(fs::exists("b.zv"));
}

// What another program does to a source while the commit reads it.
enum class EChange { kShorter, kLonger, kReplaced, kRewritten };
const char* g_ChangedSource = nullptr;
EChange g_Change;
std::atomic<bool> g_Changed{false};
std::string g_ChangeFailed; // why the change could not be made

void ChangeSourceOnce() {
    if (g_Changed.exchange(true)) return;
    const std::string path = g_ChangedSource;
    try {
        switch (g_Change) {
        case EChange::kShorter:
            fs::resize_file(path, 1000);
            break;
        case EChange::kLonger: {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            out << Noise(5000, 3);
            break;
        }
        case EChange::kReplaced: {
            // Moved aside and a new file put under its name: Windows renames a
            // file open for reading (shared for deletion), but no file over it.
            const auto size = fs::file_size(path);
            fs::rename(path, path + ".old");
            WriteBytes(path, Noise(size, 4));
            break;
        }
        case EChange::kRewritten: {
            // In place, the size kept; the time moved on as a write moves it.
            auto time = fs::last_write_time(path);
            std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
            out << Noise(fs::file_size(path), 5);
            out.close();
            fs::last_write_time(path, time + std::chrono::seconds(10));
            break;
        }
        }
    } catch (const std::exception& e) {
        // Thrown on a worker, it would end the whole program without a word.
        g_ChangeFailed = e.what();
    }
}

// A source changed while the commit reads it fails the commit with its name
// and why, and the archive stays as it was: no entry is stored torn.
TEST(ZvpackArchive, ASourceChangedWhileReadIsNotStored) {
    std::string dir = TestDir("zvpack_changing");
    WriteText(dir + "/data/a.txt", "aaa");
    ASSERT_EQ(RunZvpack(dir, {"u.zv", "p", "data/a.txt"}).code, 0);
    InDirectory in(dir);
    const std::string before = ReadBytes("u.zv");
    WriteBytes("data/empty.bin", "");
    const struct {
        EChange change;
        const char* why;
    } changes[] = {
        {EChange::kShorter, "it became shorter while it was read"},
        {EChange::kLonger, "it grew while it was read"},
        {EChange::kReplaced, "it was replaced while it was read"},
        {EChange::kRewritten, "it was changed while it was read"},
    };
    // Stored raw, deflated on the commit's thread, deflated by the workers.
    const struct {
        u32 flags, workers;
    } ways[] = {{0, 1}, {eEntryCompressed, 1}, {eEntryCompressed, 2}};
    g_ChangedSource = "data/big.bin";
    g_SourcePieceRead = ChangeSourceOnce;
    for (const auto& c : changes)
        for (const auto& way : ways) {
            WriteBytes("data/big.bin", Noise(300000, 2));
            g_Change = c.change;
            g_Changed = false;
            CZVFile a("u.zv", 0, GUID{});
            testing::internal::CaptureStdout();
            ASSERT_EQ(OpenArchive(a), 1);
            // The empty source gives the workers a second job and no piece.
            AddFiles(a, "data/big.bin", way.flags);
            AddFiles(a, "data/empty.bin", way.flags);
            g_CommitWorkers = way.workers;
            EXPECT_EQ(CommitArchive(a), 0);
            g_CommitWorkers = 0;
            std::string out = testing::internal::GetCapturedStdout();
            ResetRun();
            EXPECT_TRUE(g_Changed) << c.why;
            EXPECT_EQ(g_ChangeFailed, "") << c.why;
            g_ChangeFailed.clear();
            EXPECT_NE(out.find("error : cannot read data from file : " + Native("data/big.bin") +
                               " (" + c.why + ")\n"),
                      std::string::npos)
                << out << way.flags << way.workers;
            EXPECT_EQ(ReadBytes("u.zv"), before) << c.why << way.flags << way.workers;
            EXPECT_FALSE(fs::exists("u.zv.rollback"));
        }
    g_SourcePieceRead = nullptr;
    // Left alone, the same source is stored whole.
    CZVFile a("u.zv", 0, GUID{});
    testing::internal::CaptureStdout();
    ASSERT_EQ(OpenArchive(a), 1);
    AddFiles(a, "data/big.bin", eEntryCompressed);
    int stored = CommitArchive(a);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(stored, 1) << out;
}

// A source that cannot be read by the time of the commit is named and
// leaves the archive as it was, blobs already written included.
TEST(ZvpackArchive, CommitNamesASourceThatCannotBeRead) {
    std::string dir = TestDir("zvpack_unreadable");
    WriteText(dir + "/data/a.txt", "aaa");
    WriteText(dir + "/data/b.txt", std::string(5000, 'b'));
    ASSERT_EQ(RunZvpack(dir, {"u.zv", "p", "data/a.txt"}).code, 0);
    InDirectory in(dir);
    std::string before = ReadBytes("u.zv");
    // On the commit's thread, and by a worker's job, which hands on the reason.
    for (u32 workers : {1u, 2u}) {
        WriteText("data/a.txt", "aaa");
        CZVFile a("u.zv", 0, GUID{});
        testing::internal::CaptureStdout();
        ASSERT_EQ(OpenArchive(a), 1);
        AddFiles(a, "data/b.txt", eEntryCompressed);
        AddFiles(a, "data/a.txt", eEntryCompressed);
        fs::remove("data/a.txt"); // gone between the add and the commit
        g_CommitWorkers = workers;
        EXPECT_EQ(CommitArchive(a), 0);
        g_CommitWorkers = 0;
        EXPECT_EQ(Reasonless(testing::internal::GetCapturedStdout()),
                  "Added file: b.txt\nAdded file: a.txt\n"
                  "error : cannot read data from file : " +
                      Native("data/a.txt") + Because(ENOENT) + "\n")
            << workers;
        ResetRun();
        EXPECT_EQ(ReadBytes("u.zv"), before);
    }
}
} // namespace

namespace {
// Sources of every mode, many of each so that the jobs go round their
// window, and entries much longer than a job may hold.
void WriteMixedSources(const std::string& dir) {
    std::string guid = "0123456789abcdef";
    std::string header =
        std::string("\xFF\xA1\xD0\x38", 4) + "\x04unit" + std::string("\x07\x00\x00\x00", 4) + guid;
    std::string zheader =
        std::string("\xFF\xA1\xD0\x39", 4) + "\x04unit" + std::string("\x07\x00\x00\x00", 4) + guid;
    std::string link = std::string("\xFF\xA1\xD0\x40", 4) + "\x06" + "target";
    for (int i = 0; i < 12; ++i) {
        std::string n = std::to_string(i);
        WriteText(dir + "/p/t" + n + ".txt", "line " + n + "\r\n" + std::string(i * 500, 'x'));
        WriteText(dir + "/p/n" + n + ".bin", Noise(i == 5 ? 300000 : 1000 + i * 100, i));
        WriteText(dir + "/p/h" + n + ".hdr", header + "DATA" + n);
        WriteText(dir + "/c/z" + n + ".bin",
                  zvtest::Deflate(std::string(i == 7 ? 900000 : 2000, char('a' + i))));
        WriteText(dir + "/c/m" + n + ".mod",
                  zvtest::Deflate(zheader) + zvtest::Deflate("body " + n));
        WriteText(dir + "/s/r" + n + ".raw", Noise(700 + i, 100 + i));
    }
    WriteText(dir + "/p/l.lnk", link);
}

// What happens to the sources between the add and the commit.
struct CSourceChange {
    std::string remove; // taken away: the commit fails there
    std::string grow;   // made longer than a job holds, behind the size it was added with
};

// Adds the mixed sources to a copy of base with the given number of workers;
// false when the commit failed.
bool CommitWithWorkers(const std::string& arc, u32 workers, const CSourceChange& change = {}) {
    CZVFile a(arc.c_str(), eArchiveCompressed, GUID{});
    if (OpenArchive(a) != 1) return false;
    AddFiles(a, "p/*.txt", eEntryCompressed | eEntryText);
    AddFiles(a, "p/*.bin", eEntryCompressed);
    AddFiles(a, "s/*.raw", 0);
    AddFiles(a, "p/*.hdr", eEntryCompressed);
    AddFiles(a, "p/*.lnk", eEntryCompressed);
    AddFiles(a, "c/*.*", eEntryArchive);
    if (!change.remove.empty()) fs::remove(change.remove);
    if (!change.grow.empty()) WriteText(change.grow, Noise(200000, 9));
    g_CommitWorkers = workers;
    int r = CommitArchive(a);
    g_CommitWorkers = 0;
    return r == 1;
}

// The archive with the directory's time zeroed: what must not depend on the
// number of workers.
std::string WithoutTime(const std::string& path) {
    zvtest::Archive a;
    std::string error;
    if (!zvtest::ReadArchive(path, a, error)) return "unreadable: " + error;
    std::string dir;
    if (!zvtest::Inflate(a.bytes.substr(a.dataEnd), dir)) return "directory";
    return a.bytes.substr(0, a.dataEnd) + dir.replace(0, 8, 8, '\0');
}
} // namespace

// Entries deflated on 1, 2 or 8 threads make the same archive, also with
// blobs longer than a job holds and with a small source that grew past that
// since it was added (in the middle of a run of small ones); a source that
// fails, first in a run or in its middle, leaves the old archive whatever
// the number.
TEST(ZvpackParallelCommit, ArchivesAreTheSameForAnyNumberOfWorkers) {
    std::string dir = TestDir("zvpack_parallel");
    WriteMixedSources(dir);
    WriteText(dir + "/first.txt", "first");
    InDirectory in(dir);
    const u32 savedPiece = g_CommitPieceSize;
    g_CommitPieceSize = 64 * 1024;
    testing::internal::CaptureStdout();
    {
        CZVFile base("base.zv", eArchiveCompressed, GUID{});
        ASSERT_EQ(OpenArchive(base), 1);
        AddFiles(base, "./first.txt", eEntryCompressed);
        ASSERT_EQ(CommitArchive(base), 1);
    }
    const std::string old = ReadBytes("base.zv");
    const std::string small = ReadBytes("p/n2.bin");
    std::string single, grown;
    for (u32 workers : {1u, 2u, 8u}) {
        std::string arc = "w" + std::to_string(workers) + ".zv";
        WriteBytes(arc, old);
        ASSERT_TRUE(CommitWithWorkers(arc, workers)) << workers;
        // 12 of each of six kinds and the link: every one stored.
        zvtest::Archive a;
        std::string error;
        ASSERT_TRUE(zvtest::ReadArchive(arc, a, error)) << error;
        EXPECT_EQ(a.entries.size(), 1u + 6 * 12 + 1);
        std::string made = WithoutTime(arc);
        if (workers == 1)
            single = made;
        else
            EXPECT_TRUE(made == single) << workers << " workers";

        WriteBytes(arc, old);
        ASSERT_TRUE(CommitWithWorkers(arc, workers, {"", "p/n2.bin"})) << workers;
        WriteBytes("p/n2.bin", small);
        made = WithoutTime(arc);
        if (workers == 1)
            grown = made;
        else
            EXPECT_TRUE(made == grown) << workers << " workers, a source grown";
        EXPECT_NE(grown, single);

        // A source behind one longer than a job holds (n6), or amid small
        // ones (n8), is gone by the commit.
        for (const char* gone : {"p/n6.bin", "p/n8.bin"}) {
            WriteBytes(arc, old);
            const std::string kept = ReadBytes(gone);
            EXPECT_FALSE(CommitWithWorkers(arc, workers, {gone, ""})) << workers << gone;
            WriteBytes(gone, kept);
            EXPECT_EQ(ReadBytes(arc), old) << workers << gone;
            EXPECT_FALSE(fs::exists(arc + ".rollback"));
        }
    }
    std::string out = testing::internal::GetCapturedStdout();
    g_CommitPieceSize = savedPiece;
    for (const char* gone : {"p/n6.bin", "p/n8.bin"})
        EXPECT_NE(out.find("error : cannot read data from file : " + Native(gone)),
                  std::string::npos)
            << out.substr(0, 2000);
}

// Entries below, at and above the piece size (lowered here), stored with 1,
// 2 or 8 workers: the same archive, every entry inflates to its file with
// zlib and with the independent reader, and an entry of at most one piece is
// the one zlib stream that a fresh deflate state makes of it.
TEST(ZvpackParallelCommit, EntriesCutIntoPiecesAreOneStreamForAnyNumberOfWorkers) {
    std::string dir = TestDir("zvpack_pieces");
    const u32 piece = 40 * 1024;
    std::string text;
    for (int i = 0; text.size() < 5 * piece; ++i)
        text += "row " + std::to_string(i * 7 % 1000) + " unit tank mission\n";
    const std::map<std::string, std::string> files = {
        {"below.txt", text.substr(0, piece - 1)},
        {"at.txt", text.substr(0, piece)},
        {"above.txt", text.substr(0, piece + 1)},
        // History across the cuts: the same text again further on.
        {"long.txt", text + text.substr(0, 3 * piece + 17)},
        {"noise.bin", Noise(3 * piece, 7)},
        {"exact.bin", Noise(2 * piece, 8) + text.substr(0, 2 * piece)},
        {"empty.bin", ""},
    };
    for (const auto& [name, data] : files)
        WriteText(dir + "/data/" + name, data);
    InDirectory in(dir);
    const u32 saved = g_CommitPieceSize;
    g_CommitPieceSize = piece;
    // One GUID for all: an archive that each copy starts from.
    WriteBytes("first.txt", "first");
    testing::internal::CaptureStdout();
    {
        CZVFile base("base.zv", eArchiveCompressed, GUID{});
        ASSERT_EQ(OpenArchive(base), 1);
        AddFiles(base, "./first.txt", eEntryCompressed);
        ASSERT_EQ(CommitArchive(base), 1);
    }
    testing::internal::GetCapturedStdout();
    const std::string old = ReadBytes("base.zv");
    std::string single;
    for (u32 workers : {1u, 2u, 8u}) {
        std::string arc = "w" + std::to_string(workers) + ".zv";
        WriteBytes(arc, old);
        CZVFile a(arc.c_str(), eArchiveCompressed, GUID{});
        testing::internal::CaptureStdout();
        ASSERT_EQ(OpenArchive(a), 1);
        AddFiles(a, "data/*.*", eEntryCompressed);
        g_CommitWorkers = workers;
        int stored = CommitArchive(a);
        g_CommitWorkers = 0;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(stored, 1) << out;
        zvtest::Archive made;
        std::string error;
        ASSERT_TRUE(zvtest::ReadArchive(arc, made, error)) << error;
        ASSERT_EQ(made.entries.size(), 1 + files.size());
        for (const zvtest::Entry& e : made.entries) {
            if (e.name == "first.txt") continue;
            const std::string& want = files.at(e.name);
            std::string got;
            EXPECT_TRUE(zvtest::EntryData(made, e, got) && got == want) << e.name << workers;
            EXPECT_EQ(e.unpacked, want.size());
            if (want.size() <= piece) {
                EXPECT_TRUE(made.bytes.substr(e.offset, e.stored) == zvtest::Deflate(want))
                    << e.name;
            }
        }
        std::map<std::string, std::string> read = ReadIndependently(arc);
        EXPECT_EQ(read.size(), 1 + files.size()) << (read.count("!") ? read["!"] : "");
        for (const auto& [name, data] : files) {
            char want[32];
            snprintf(want, sizeof want, "%zu\t%08x", data.size(),
                     unsigned(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                    static_cast<uInt>(data.size()))));
            EXPECT_EQ(read[name], want) << name;
        }
        if (workers == 1)
            single = WithoutTime(arc);
        else
            EXPECT_TRUE(WithoutTime(arc) == single) << workers << " workers";
    }
    g_CommitPieceSize = saved;
}

// Small sources of compressed entries are deflated while the add checks
// them, on its threads, and only their blobs wait for the commit; one that
// changes before the commit is read again there. Each blob is zlib's one
// stream of the source as the commit found it.
TEST(ZvpackParallelCommit, SmallSourcesAreDeflatedByTheAddAndReadAgainWhenChanged) {
    enum class EKind { kNone, kRewritten, kReplaced, kLonger };
    for (EKind kind : {EKind::kNone, EKind::kRewritten, EKind::kReplaced, EKind::kLonger}) {
        const std::string what = std::to_string(static_cast<int>(kind));
        std::string dir = TestDir("zvpack_held_deflated_" + what);
        std::map<std::string, std::string> files;
        for (int i = 0; i < 40; ++i) {
            std::string name = "s" + std::to_string(i) + ".txt";
            files[name] = i % 3 ? std::string(20 + i * 7, char('a' + i % 26)) : Noise(60 + i, i);
            WriteText(dir + "/d/" + name, files[name]);
        }
        InDirectory in(dir);
        testing::internal::CaptureStdout();
        CZVFile a("h.zv", eArchiveCompressed, GUID{});
        ASSERT_EQ(OpenArchive(a), 1);
        g_CommitWorkers = 2;
        AddFiles(a, "d/*.*", eEntryCompressed);
        ASSERT_EQ(a.entries.GetSize(), 40);
        for (int i = 0; i < a.entries.GetSize(); ++i) {
            const CHeldSource* h = HeldSource(a.entries[i]);
            ASSERT_TRUE(h && h->deflated) << what << " " << a.entries[i].name.GetText();
            const std::string& want = files.at(a.entries[i].name.GetText());
            EXPECT_EQ(h->unpacked, want.size());
            EXPECT_TRUE(std::string(h->data.begin(), h->data.end()) == zvtest::Deflate(want));
        }
        const std::string changed = "d/s7.txt";
        std::string& now = files.at("s7.txt");
        if (kind == EKind::kRewritten) {
            auto time = fs::last_write_time(changed);
            now = Noise(now.size(), 77);
            WriteBytes(changed, now);
            fs::last_write_time(changed, time + std::chrono::seconds(2));
        } else if (kind == EKind::kReplaced) {
            fs::rename(changed, changed + ".old");
            now = Noise(now.size(), 78);
            WriteBytes(changed, now);
        } else if (kind == EKind::kLonger) {
            now += Noise(300, 79);
            WriteBytes(changed, now);
        }
        EXPECT_EQ(CommitArchive(a), 1) << what;
        g_CommitWorkers = 0;
        testing::internal::GetCapturedStdout();
        zvtest::Archive made;
        std::string error;
        ASSERT_TRUE(zvtest::ReadArchive("h.zv", made, error)) << error;
        ASSERT_EQ(made.entries.size(), files.size());
        for (const zvtest::Entry& e : made.entries) {
            const std::string& want = files.at(e.name);
            EXPECT_EQ(e.unpacked, want.size()) << what << " " << e.name;
            EXPECT_TRUE(made.bytes.substr(e.offset, e.stored) == zvtest::Deflate(want))
                << what << " " << e.name;
        }
    }
}

namespace {
// An archive of many entries with long names, so that its directory takes
// many pieces, and the one file that each commit adds to it.
struct CLongDirectory {
    static constexpr int kFiles = 2500;
    std::string dir = TestDir("zvpack_long_directory");
    std::string old;

    CLongDirectory() {
        for (int i = 0; i < kFiles; ++i)
            WriteText(dir + "/d/entry_" + std::to_string(i) +
                          "_of_a_long_directory_of_long_names.bin",
                      std::to_string(i));
        WriteText(dir + "/one.txt", "one");
        InDirectory in(dir);
        testing::internal::CaptureStdout();
        CZVFile base("base.zv", eArchiveCompressed, GUID{});
        EXPECT_EQ(OpenArchive(base), 1);
        AddFiles(base, "d/*.*", 0);
        EXPECT_EQ(CommitArchive(base), 1);
        testing::internal::GetCapturedStdout();
        old = ReadBytes(dir + "/base.zv");
    }
    // Adds one.txt to a copy of the base with the given number of workers
    // (and with files cut at sizeLimit bytes during the commit, when given).
    int Commit(const std::string& arc, u32 workers, uint64_t sizeLimit = 0) const {
        WriteBytes(arc, old);
        testing::internal::CaptureStdout();
        CZVFile a(arc.c_str(), eArchiveCompressed, GUID{});
        int r = OpenArchive(a);
        if (r == 1) {
            AddFiles(a, "one.txt", eEntryCompressed);
            g_CommitWorkers = workers;
            r = sizeLimit ? CommitWithSizeLimit(a, sizeLimit) : CommitArchive(a);
            g_CommitWorkers = 0;
        }
        testing::internal::GetCapturedStdout();
        return r;
    }
    static int CommitWithSizeLimit(CZVFile& a, uint64_t sizeLimit) {
#ifdef _WIN32
        (void)sizeLimit;
        return CommitArchive(a);
#else
        struct rlimit saved, limit;
        if (getrlimit(RLIMIT_FSIZE, &saved) != 0) return -1;
        limit = saved;
        limit.rlim_cur = sizeLimit;
        // The write past the limit fails instead of ending the tests.
        auto oldSignal = signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return -1;
        int r = CommitArchive(a);
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, oldSignal);
        return r;
#endif
    }
};

// The directory's stored bytes and what they inflate to.
bool DirectoryOf(const std::string& arc, std::string& stored, std::string& bytes) {
    zvtest::Archive a;
    std::string error;
    if (!zvtest::ReadArchive(arc, a, error)) return false;
    stored = a.bytes.substr(a.dataEnd, a.directoryBlob);
    return zvtest::Inflate(stored, bytes);
}
} // namespace

// A directory longer than a piece is deflated in pieces, on any number of
// workers, into the very stream that an entry of its bytes gets; one within
// a piece is zlib's one stream of it, as it always was.
TEST(ZvpackParallelCommit, ALongDirectoryIsDeflatedAsAnEntryOfItsBytes) {
    CLongDirectory base;
    InDirectory in(base.dir);
    const u32 savedPiece = g_CommitPieceSize;
    g_DirectoryTime = 0x01DB123456789ABCull;
    std::string stored, bytes;
    ASSERT_EQ(base.Commit("whole.zv", 1), 1);
    ASSERT_TRUE(DirectoryOf("whole.zv", stored, bytes));
    ASSERT_GT(bytes.size(), 100u * 1024);
    EXPECT_TRUE(stored == zvtest::Deflate(bytes));

    for (u32 piece : {16u * 1024, u32(bytes.size() / 2), u32(bytes.size() - 1)}) {
        g_CommitPieceSize = piece;
        std::string single;
        for (u32 workers : {1u, 2u, 4u, 8u}) {
            std::string arc = "w" + std::to_string(workers) + ".zv";
            ASSERT_EQ(base.Commit(arc, workers), 1) << piece << " " << workers;
            if (workers == 1) {
                single = ReadBytes(arc);
                continue;
            }
            EXPECT_TRUE(ReadBytes(arc) == single) << piece << ", " << workers << " workers";
        }
        std::string pieces, inflated;
        ASSERT_TRUE(DirectoryOf("w1.zv", pieces, inflated)) << piece;
        EXPECT_TRUE(inflated == bytes) << piece;
        EXPECT_FALSE(pieces == stored) << piece;
        std::map<std::string, std::string> read = ReadIndependently("w1.zv");
        EXPECT_EQ(read.size(), CLongDirectory::kFiles + 1u) << (read.count("!") ? read["!"] : "");

        // The oracle: the same bytes added as an entry, cut as the directory
        // is (in smaller pieces than an entry's, past an entry's piece).
        WriteBytes("bytes.bin", bytes);
        fs::remove("entry.zv");
        testing::internal::CaptureStdout();
        g_CommitPieceSize = DirectoryPieceSize(piece);
        {
            CZVFile e("entry.zv", 0, GUID{});
            ASSERT_EQ(OpenArchive(e), 1);
            AddFiles(e, "bytes.bin", eEntryCompressed);
            ASSERT_EQ(CommitArchive(e), 1);
        }
        g_CommitPieceSize = piece;
        testing::internal::GetCapturedStdout();
        zvtest::Archive entry;
        std::string error;
        ASSERT_TRUE(zvtest::ReadArchive("entry.zv", entry, error)) << error;
        ASSERT_EQ(entry.entries.size(), 1u);
        EXPECT_TRUE(entry.bytes.substr(entry.entries[0].offset, entry.entries[0].stored) == pieces)
            << piece;
    }
    g_CommitPieceSize = savedPiece;
    g_DirectoryTime = 0;
}

#ifndef _WIN32
// A directory that cannot be written whole, with its pieces still on the
// workers, leaves the old archive: at once, or by its record at the next open.
TEST(ZvpackParallelCommit, ALongDirectoryCutShortLeavesTheOldArchive) {
    CLongDirectory base;
    InDirectory in(base.dir);
    const u32 savedPiece = g_CommitPieceSize;
    g_CommitPieceSize = 16 * 1024;
    ASSERT_EQ(base.Commit("full.zv", 4), 1);
    zvtest::Archive full;
    std::string error;
    ASSERT_TRUE(zvtest::ReadArchive("full.zv", full, error)) << error;
    std::string stored, bytes;
    ASSERT_TRUE(DirectoryOf("full.zv", stored, bytes));
    ASSERT_GT(bytes.size(), 4u * g_CommitPieceSize);
    for (size_t cut : {size_t(100), full.directoryBlob / 2, full.directoryBlob - 2}) {
        for (u32 workers : {1u, 4u}) {
            int r = base.Commit("cut.zv", workers, full.dataEnd + cut);
            EXPECT_EQ(r, 0) << cut << ", " << workers << " workers";
            // Where even the undoing passed the limit, the record is left for
            // the next open, which puts the old archive back.
            testing::internal::CaptureStdout();
            {
                CZVFile next("cut.zv", eArchiveCompressed, GUID{});
                EXPECT_EQ(OpenArchive(next), 1) << cut << ", " << workers << " workers";
                EXPECT_EQ(CommitArchive(next), 1);
            }
            testing::internal::GetCapturedStdout();
            EXPECT_TRUE(ReadBytes("cut.zv") == base.old) << cut << ", " << workers << " workers";
            EXPECT_FALSE(fs::exists("cut.zv.rollback")) << cut;
        }
    }
    g_CommitPieceSize = savedPiece;
}
#endif

// A source that fails between two entries of many pieces leaves the old
// archive, and so does one that changes while its pieces are read.
TEST(ZvpackParallelCommit, AFailingSourceAmidLongEntriesLeavesTheOldArchive) {
    std::string dir = TestDir("zvpack_pieces_fail");
    const u32 piece = 32 * 1024;
    WriteText(dir + "/data/a1.bin", Noise(9 * piece + 5, 1));
    WriteText(dir + "/data/b2.bin", Noise(100, 2));
    WriteText(dir + "/data/c3.bin", Noise(7 * piece, 3));
    WriteText(dir + "/first.txt", "first");
    ASSERT_EQ(RunZvpack(dir, {"u.zv", "p", "first.txt"}).code, 0);
    InDirectory in(dir);
    const std::string before = ReadBytes("u.zv");
    const u32 saved = g_CommitPieceSize;
    g_CommitPieceSize = piece;
    for (const char* gone : {"data/b2.bin", "data/c3.bin"})
        for (u32 workers : {1u, 4u}) {
            const std::string kept = ReadBytes(gone);
            CZVFile a("u.zv", 0, GUID{});
            testing::internal::CaptureStdout();
            ASSERT_EQ(OpenArchive(a), 1);
            AddFiles(a, "data/*.bin", eEntryCompressed);
            fs::remove(gone);
            g_CommitWorkers = workers;
            EXPECT_EQ(CommitArchive(a), 0);
            g_CommitWorkers = 0;
            std::string out = testing::internal::GetCapturedStdout();
            ResetRun();
            WriteBytes(gone, kept);
            EXPECT_NE(out.find("error : cannot read data from file : " + Native(gone)),
                      std::string::npos)
                << out;
            EXPECT_EQ(ReadBytes("u.zv"), before) << gone << workers;
            EXPECT_FALSE(fs::exists("u.zv.rollback"));
        }
    g_CommitPieceSize = saved;
}

// Sources of every kind in one run, each opened once by the add and the
// commit together: small plain ones from what the add read, larger ones and
// those read through inflate (with and without a stream header) from the
// file the add kept open. One rewritten in place and one replaced between
// the add and the commit are opened again and stored as they are then.
struct COpenOnceSources {
    std::map<std::string, std::string> stored; // entry name -> its data
    size_t kept = 0;                           // sources kept as open files

    explicit COpenOnceSources(const std::string& dir) {
        const std::string zheader = std::string("\xFF\xA1\xD0\x39", 4) + "\x04unit" +
                                    std::string("\x07\x00\x00\x00", 4) + "0123456789abcdef";
        auto put = [&](const std::string& path, const std::string& bytes, const std::string& data,
                       bool file) {
            WriteText(dir + "/" + path, bytes);
            stored[path.substr(path.find('/') + 1)] = data;
            kept += file;
        };
        for (int i = 0; i < 40; ++i) {
            const std::string s = Noise(500 + 23 * i, i);
            put("data/s" + std::to_string(i) + ".bin", s, s, false);
        }
        for (const char* name : {"large.bin", "swap.bin"}) {
            const std::string s = Noise(3 * kHeldSourceMax, int(name[0]));
            put(std::string("data/") + name, s, s, true);
        }
        for (int i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i);
            const std::string z(i == 1 ? 5 * kHeldSourceMax : 2000, char('a' + i));
            put("c/z" + n + ".bin", zvtest::Deflate(z), z, true);
            put("c/m" + n + ".mod", zvtest::Deflate(zheader) + zvtest::Deflate("body " + n),
                "body " + n, true);
        }
    }
};

// Adds the sources with flags for data/ and through inflate for c/, changes
// two of them, commits; the sources opened.
u32 CommitCountingOpens(const char* arc, u32 flags, u32 workers, COpenOnceSources& src,
                        bool change = true) {
    CZVFile a(arc, 0, GUID{});
    testing::internal::CaptureStdout();
    EXPECT_EQ(OpenArchive(a), 1);
    g_CommitWorkers = workers;
    g_SourceOpens = 0;
    AddFiles(a, "data/*.*", flags);
    AddFiles(a, "c/*.*", eEntryArchive);
    if (change) {
        // Rewritten in place (its size kept, its time not), and replaced.
        const std::string changed = "data/s7.bin";
        auto time = fs::last_write_time(changed);
        src.stored["s7.bin"] = Noise(src.stored["s7.bin"].size(), 1234);
        WriteBytes(changed, src.stored["s7.bin"]);
        fs::last_write_time(changed, time + std::chrono::seconds(10));
        src.stored["swap.bin"] = Noise(2 * kHeldSourceMax, 4321);
        WriteBytes("data/swap.new", src.stored["swap.bin"]);
        fs::rename("data/swap.new", "data/swap.bin");
    }
    int stored = CommitArchive(a);
    const u32 opens = g_SourceOpens;
    g_CommitWorkers = 0;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(stored, 1) << out;
    // Every kept file is closed once the commit is done.
    EXPECT_EQ(HeldFileCount(), 0u);
    zvtest::Archive made;
    std::string error;
    EXPECT_TRUE(zvtest::ReadArchive(arc, made, error)) << error;
    EXPECT_EQ(made.entries.size(), src.stored.size());
    for (const zvtest::Entry& e : made.entries) {
        std::string got;
        EXPECT_TRUE(zvtest::EntryData(made, e, got) && got == src.stored[e.name]) << e.name;
    }
    return opens;
}

TEST(ZvpackParallelCommit, EachSourceIsOpenedOnceByTheAddAndTheCommit) {
    std::string dir = TestDir("zvpack_open_once");
    InDirectory in(dir);
    for (u32 flags : {0u, u32(eEntryCompressed)})
        for (u32 workers : {1u, 4u}) {
            fs::remove_all("data");
            fs::remove_all("c");
            COpenOnceSources src(".");
            fs::remove("o.zv");
            const u32 opens = CommitCountingOpens("o.zv", flags, workers, src);
            // Each once, the two changed ones twice; where files are not
            // kept open, those that would be kept twice as well.
            const size_t again = PlatformKeepingFilesOpenPays() ? 2 : src.kept + 1;
            EXPECT_EQ(opens, src.stored.size() + again) << flags << " " << workers;
        }
}

// No more files are kept open than the budget allows: the rest are opened
// again by the commit, and the archive is the same.
TEST(ZvpackParallelCommit, FilesKeptOpenStayWithinTheirBudget) {
    std::string dir = TestDir("zvpack_open_budget");
    InDirectory in(dir);
    COpenOnceSources src(".");
    for (u32 budget : {1u, 3u}) {
        g_HeldFileBudget = budget;
        fs::remove("o.zv");
        const u32 opens = CommitCountingOpens("o.zv", eEntryCompressed, 4, src, false);
        g_HeldFileBudget = 0;
        EXPECT_EQ(opens, src.stored.size() + src.kept - budget) << budget;
    }
}

// A run of more large sources than the files that the process may have open
// beside its own: stored whole, none refused.
TEST(ZvpackParallelCommit, ManyLargeSourcesUnderALowOpenFileLimit) {
    if (!kRunnerLimitsFileSize) GTEST_SKIP() << "no open-file limit to set here";
    std::string dir = TestDir("zvpack_open_limit");
    for (int i = 0; i < 80; ++i)
        WriteText(dir + "/data/f" + std::to_string(i) + ".bin",
                  Noise(kHeldSourceMax + 100 + i, 50 + i));
    RunOptions options;
    options.openFileLimit = 32;
    options.timeoutSeconds = 60;
    RunResult r = RunProgram(ZVPACK_EXE, {"o.zv", "p", "data/*.*"}, dir, options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::map<std::string, std::string> entries = ReadIndependently(dir + "/o.zv");
    EXPECT_EQ(entries.size(), 80u) << (entries.count("!") ? entries["!"] : "");
}

// What the commit holds in memory is its jobs in flight, each at most a
// piece, its history and what deflate makes of it: within the tool's 64 MiB
// whatever the number of workers or the input.
TEST(ZvpackParallelCommit, JobsInFlightStayWithinTheMemoryBudget) {
    const uint64_t budget = 64ull << 20;
    // Room left for the rest: the directory, the kept tail, the threads.
    const uint64_t forJobs = budget / 2;
    uint64_t most = 0;
    for (u32 w : {1u, 2u, 4u, 8u, 16u, 64u, 1024u}) {
        g_CommitWorkers = w;
        u32 workers = CommitWorkerCount();
        g_CommitWorkers = 0;
        most = std::max<uint64_t>(most,
                                  CommitJobsInFlight(workers) * CommitJobBytes(g_CommitPieceSize));
        EXPECT_GE(CommitJobsInFlight(workers), std::min<u32>(workers, 4) + 1) << w;
    }
    EXPECT_LE(most, forJobs);
}

// The sources of a listing are checked on as many threads as a commit uses:
// what the add says (names too long, refused sources, in the listing's
// order), what it skips (the archive itself) and the archive it makes are
// those of one thread.
TEST(ZvpackParallelCommit, SourcesCheckedOnManyThreadsAddWhatOneThreadAdds) {
    std::string dir = TestDir("zvpack_parallel_add");
    const std::string header = std::string("\xFF\xA1\xD0\x01", 4) + "\x04unit";
    for (int i = 0; i < 150; ++i) {
        std::string n = std::to_string(i);
        WriteText(dir + "/many/f" + n + ".txt",
                  i % 7 == 3 ? header + "DATA" + n : Noise(100 + i * 37, i));
        WriteText(dir + "/packed/z" + n + ".bin",
                  i % 40 == 17 ? "not a stream " + n : zvtest::Deflate("z" + n));
    }
    // Paths past their limit (reports amid the listing) and one just within it.
    for (int k = 0; k < 6; ++k) {
        std::string name = "f" + std::to_string(k * 29);
        WriteText(dir + "/many/" + name + std::string(251 - name.size(), 'l') + ".txt", "long");
    }
    WriteText(dir + "/many/" + std::string(250, 'k') + ".txt", "kept");
    WriteText(dir + "/first.txt", "first");
    InDirectory in(dir);
    testing::internal::CaptureStdout();
    {
        CZVFile base("base.zv", eArchiveCompressed, GUID{});
        ASSERT_EQ(OpenArchive(base), 1);
        AddFiles(base, "./first.txt", eEntryCompressed);
        ASSERT_EQ(CommitArchive(base), 1);
    }
    testing::internal::GetCapturedStdout();
    const std::string old = ReadBytes("base.zv");
    std::string single, singleOut, refusedOut;
    for (u32 workers : {1u, 8u}) {
        g_CommitWorkers = workers;
        // Each run counts its own errors (the eleventh stops it).
        Reports().errorCount = 0;
        WriteBytes("many/own.zv", old);
        WriteBytes("packed.zv", old);
        testing::internal::CaptureStdout();
        {
            CZVFile a("many/own.zv", eArchiveCompressed, GUID{});
            ASSERT_EQ(OpenArchive(a), 1);
            AddFiles(a, "many/*.*", eEntryCompressed);
            EXPECT_EQ(CommitArchive(a), 1) << workers;
        }
        std::string out = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        {
            CZVFile a("packed.zv", eArchiveCompressed, GUID{});
            ASSERT_EQ(OpenArchive(a), 1);
            AddFiles(a, "packed/*.*", eEntryArchive);
            EXPECT_EQ(CommitArchive(a), 0) << workers;
        }
        std::string refused = testing::internal::GetCapturedStdout();
        g_CommitWorkers = 0;
        Reports().errorCount = 0;
        zvtest::Archive made;
        std::string error;
        ASSERT_TRUE(zvtest::ReadArchive("many/own.zv", made, error)) << error;
        EXPECT_EQ(made.entries.size(), 1u + 150 + 1);
        if (workers == 1) {
            single = WithoutTime("many/own.zv");
            singleOut = out;
            refusedOut = refused;
            continue;
        }
        EXPECT_TRUE(WithoutTime("many/own.zv") == single);
        EXPECT_EQ(out, singleOut);
        EXPECT_EQ(refused, refusedOut);
        EXPECT_EQ(ReadBytes("packed.zv"), old);
    }
    // One line for each file in the listing's order; the archive itself unsaid.
    std::string listed;
    PlatformFindData d;
    PlatformFind find = PlatformFindFirstFile("many\\*", &d);
    ASSERT_TRUE(find);
    do {
        std::string name = d.name;
        if (name == "." || name == ".." || name == "own.zv") continue;
        listed += name.size() == 255
                      ? "error : path longer than 259 characters : " + Native("many/" + name)
                      : "Added file: " + name;
        listed += "\n";
    } while (PlatformFindNextFile(find, &d));
    PlatformFindClose(find);
    EXPECT_EQ(singleOut, listed + "151 files added\n");
    for (const char* bad : {"packed/z17.bin", "packed/z57.bin", "packed/z137.bin"})
        EXPECT_NE(refusedOut.find("error : cannot read data from file : " + Native(bad)),
                  std::string::npos)
            << refusedOut.substr(0, 2000);
}
