// Command scripts run end to end: preprocessing, declarations, and the
// errors that stop a script before any archive is touched.
#include "zvpack_test_util.h"

#include <cerrno>
#include <cstdio>
#include <sstream>

namespace {
using namespace zvtest;

std::string Fresh(const std::string& name) {
    std::string dir = TestDir("zvpack_script_" + name);
    for (const char* f : {"a.txt", "b.txt", "c.txt", "d.txt"})
        WriteText(dir + "/data/" + f, std::string("content of ") + f);
    return dir;
}

std::vector<std::string> Names(const std::string& path) {
    Archive a;
    std::string error;
    EXPECT_TRUE(ReadArchive(path, a, error)) << path << ": " << error;
    std::vector<std::string> names;
    for (const Entry& e : a.entries)
        names.push_back(e.name + ":" + std::to_string(e.flags));
    return names;
}

TEST(ZvpackScript, DeclarationsKeywordsBlocksAndPreprocessing) {
    std::string dir = Fresh("full");
    WriteText(dir + "/inc/files.txt", "data/b.txt // from the include\n"
                                      "#define FROM_INCLUDE\n"
                                      "#ifdef LATER\n");
    WriteText(dir + "/s.txt", "/* two archives\n"
                              "   in one script */\n"
                              "<zvFile \"first one.zv\"\n"
                              "<text { data/a.txt\n"
                              "#include \"inc\\files.txt\"\n"
                              "data/c.txt\n" // skipped: the include's #ifdef goes on here
                              "#else\n"
                              "}\n"
                              "#endif\n"
                              "#ifdef FROM_INCLUDE\n"
                              "  <store data/d.txt\n"
                              "#endif\n"
                              "<zvFile <store <guid {01234567-89AB-cdef-0123-456789abcdef} "
                              "second.zv\n"
                              "#ifdef X\n"
                              "<pack <text data/a.txt\n"
                              "#else\n"
                              "data/c.txt\n"
                              "#endif\n");
    ZvResult r = RunZvpack(dir, {"@s.txt", "X"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(Names(dir + "/first one.zv"),
              (std::vector<std::string>{"a.txt:5", "b.txt:5", "d.txt:0"}));
    EXPECT_EQ(Names(dir + "/second.zv"), (std::vector<std::string>{"a.txt:5"}));
    Archive first, second;
    std::string error;
    ASSERT_TRUE(ReadArchive(dir + "/first one.zv", first, error));
    ASSERT_TRUE(ReadArchive(dir + "/second.zv", second, error));
    EXPECT_TRUE(first.compressed);
    EXPECT_FALSE(second.compressed);
    EXPECT_EQ(second.guid, std::string("\x67\x45\x23\x01\xAB\x89\xEF\xCD\x01\x23\x45\x67\x89"
                                       "\xAB\xCD\xEF",
                                       16));
    EXPECT_NE(first.guid, second.guid);

    // Without the symbol the #else branch counts.
    fs::remove(dir + "/second.zv");
    EXPECT_EQ(RunZvpack(dir, {"@s.txt"}).code, 0);
    EXPECT_EQ(Names(dir + "/second.zv"), (std::vector<std::string>{"c.txt:1"}));
}

TEST(ZvpackScript, ScriptAfterAnArchiveNameFillsThatArchive) {
    std::string dir = Fresh("after_name");
    WriteText(dir + "/s.txt", "data/a.txt\n"
                              "#ifdef Y\n"
                              "<store data/b.txt\n"
                              "#endif\n"
                              "<delete data/none.txt\n");
    ZvResult r = RunZvpack(dir, {"arc.zv", "@s.txt", "Y"});
    EXPECT_EQ(r.out, std::string("Added file: a.txt\nAdded file: b.txt\n"
                                 "error : delete : none of the files satisfies condition : "
                                 "data/none.txt\n") +
                         kClosing);
    EXPECT_EQ(r.code, 1); // the counted error fails the run; the adds are kept
    EXPECT_EQ(Names(dir + "/arc.zv"), (std::vector<std::string>{"a.txt:1", "b.txt:0"}));
}

TEST(ZvpackScript, ErrorsStopTheRunBeforeAnyArchiveIsTouched) {
    struct Case {
        std::string script;
        std::string out;
    };
    const std::vector<Case> cases = {
        // Each names the script's file and line, past comments and includes.
        {"data/a.txt\n", "s.txt(1) : error : unknown ZVFile name\n"},
        {"<zvFile x.zv\n}\n", "s.txt(2) : error : unexpected '}'\n"},
        {"<zvFile x.zv\n<foo data/a.txt\n", "s.txt(2) : error : unknown command : <foo\n"},
        {"<zvFile <add x.zv\n", "s.txt(1) : error : unexpeced command : <add\n"},
        {"<zvFile x.zv\n<pack", "s.txt(2) : error : unknown command : <pack\n"},
        {"<zvFile x.zv\n<pack ", "s.txt(2) : error : unexpected 'eof'\n"},
        {"<zvFile x.zv <text { data/a.txt\n", "s.txt(1) : error : unexpected 'eof'\n"},
        {"<zvFile x.zv <text {\n#include \"inc/last.txt\"\n",
         "s.txt(2) : error : unexpected 'eof'\n"},
        {"<zvFile <guid\nx.zv\n", "s.txt(1) : error : unknown command : <guid\n"},
        {"<zvFile x.zv\n<pak /* a\nb */ data/a.txt\n",
         "s.txt(2) : error : unknown command : <pak\n"},
        {"<zvFile x.zv /* a\nb */ <pak\n", "s.txt(2) : error : unknown command : <pak\n"},
        {"<zvFile x.zv\n#include \"inc/bad.txt\"\n}\n",
         "inc/bad.txt(2) : error : unknown command : <zap\ns.txt(3) : error : unexpected '}'\n"},
        {"<zvFile x.zv\n#ifdef A\n", "s.txt(3) : error : unexpected 'eof'\n"},
        {"<zvFile x.zv\n#else\n", "s.txt(2) : error : unexpected #else\n"},
        {"<zvFile x.zv\n#endif // c\n", "s.txt(2) : error : unexpected #endif\n"},
        {"<zvFile x.zv\n#endif c\n", "s.txt(2) : error : directive syntax\n"},
        // Only a "//" comment may follow a directive: in a skipped branch
        // such a line is skipped text, not the branch's end.
        {"<zvFile x.zv\n#define A\n#ifdef A\n#endif /* c */\n",
         "s.txt(4) : error : directive syntax\ns.txt(5) : error : unexpected 'eof'\n"},
        {"<zvFile x.zv\n#ifdef A\n#endif /* c */\n", "s.txt(4) : error : unexpected 'eof'\n"},
        // A word after "<" is one word, bytes from 0x80 on included.
        {"<zvFile x.zv\n<päck data/a.txt\n", "s.txt(2) : error : unknown command : <päck\n"},
        {"<zvFile x.zv\n \"open\nstring\" */\n", "s.txt(3) : error : newline in constant\n"
                                                 "s.txt(3) : error : '*/' found outside of "
                                                 "comment\n"},
        {"<zvFile x.zv\n/* open", "s.txt(2) : error : comment opened here is not closed\n"},
        {"<zvFile x.zv\n#include \"nope.txt\"\ndata/a.txt\n",
         "s.txt(2) : error : cannot open include file : nope.txt" + Because(ENOENT) + "\n"},
        {"#include \"s.txt\"\n", "s.txt(1) : error : cannot open include file : s.txt\n"},
    };
    for (const Case& c : cases) {
        std::string dir = Fresh("errors");
        WriteText(dir + "/s.txt", c.script);
        WriteText(dir + "/inc/bad.txt", "\n<zap\n");
        WriteText(dir + "/inc/last.txt", "data/a.txt");
        ZvResult r = RunZvpack(dir, {"@s.txt"});
        EXPECT_EQ(Reasonless(r.out), c.out + kClosing) << c.script;
        EXPECT_EQ(r.code, 1) << c.script;
        EXPECT_FALSE(fs::exists(dir + "/x.zv")) << c.script;
    }
    std::string dir = Fresh("missing");
    ZvResult r = RunZvpack(dir, {"@nothing.txt"});
    EXPECT_EQ(Reasonless(r.out),
              "error : cannot open script file : nothing.txt" + Because(ENOENT) + "\n" + kClosing);
    EXPECT_EQ(r.code, 1);
}

TEST(ZvpackScript, TenCountedErrorsLeaveOneMore) {
    std::string dir = Fresh("many");
    std::string script = "<zvFile x.zv\n";
    for (int i = 0; i < 12; ++i)
        script += "<bad" + std::to_string(i) + "\n";
    WriteText(dir + "/s.txt", script);
    ZvResult r = RunZvpack(dir, {"@s.txt"});
    std::string expected;
    for (int i = 0; i < 12; ++i) {
        expected += "s.txt(" + std::to_string(i + 2) + ") : error : unknown command : <bad" +
                    std::to_string(i) + "\n";
        if (i == 10) expected += "Too mant errors found\n";
    }
    EXPECT_EQ(r.out, expected + kClosing);
    EXPECT_EQ(r.code, 1);
}
// Files that each include the next twice would open 2^40 includes: the run
// stops at the limit of openings, at the line of the include past it.
TEST(ZvpackScript, IncludesOpenedInOneRunAreBounded) {
    std::string dir = Fresh("include_bound");
    for (int i = 1; i <= 40; ++i) {
        std::string next = "f" + std::to_string(i + 1) + ".txt";
        WriteText(dir + "/f" + std::to_string(i) + ".txt",
                  "#include \"" + next + "\"\n#include \"" + next + "\"\n");
    }
    WriteText(dir + "/f41.txt", "");
    WriteText(dir + "/s.txt", "<zvFile x.zv\n#include \"f1.txt\"\ndata/a.txt\n");
    ZvResult r = RunZvpack(dir, {"@s.txt"});
    EXPECT_EQ(r.out, "f39.txt(1) : error : more than 10000 include files opened in one run : "
                     "f40.txt\n" +
                         std::string(kClosing));
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(fs::exists(dir + "/x.zv"));
}
} // namespace

namespace {
// The entry names of an archive as the independent reader prints them: it
// decodes each name byte as Latin-1, and prints UTF-8.
std::vector<std::string> IndependentNames(const std::string& dir, const std::string& archive) {
    RunResult r = RunOracle(
        "python3 -X utf8 '" TEST_SOURCE_DIR "/support/zvreader.py' '" + archive + "'", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (line.find('\t') != std::string::npos) names.push_back(line.substr(0, line.find('\t')));
    return names;
}

// Writes a file whose path below dir holds bytes beyond ASCII, its
// directories made through the platform layer, as the tool opens them (on
// Windows both take the bytes in the system's code page).
void WriteNamed(const std::string& dir, const std::string& path, const std::string& text) {
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        PlatformCreateDirectory((dir + "/" + path.substr(0, slash)).c_str());
    WriteBytes(dir + "/" + path, text);
}

// Each byte as the character of that Latin-1 code, in UTF-8.
std::string Latin1AsUtf8(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
} // namespace

// A name with bytes from 0x80 on is one name in a script, quoted or not, and
// the same entry as from the command line: the same bytes, read back by the
// independent reader. Symbols and include names take such bytes too.
TEST(ZvpackScript, NamesBeyondAsciiAreTheCommandLinesNames) {
    struct Case {
        std::string file;   // below data/
        std::string script; // how the script names it
        std::string entry;  // the entry's name, bytes
    };
    // UTF-8, as the editors of today save a script (this file is UTF-8).
    const std::vector<Case> cases = {
        {"Übung dir/straße 1.txt", "\"data/Übung dir/straße 1.txt\"", "Übung dir\\straße 1.txt"},
        {"ä.txt", "data/ä.txt", "ä.txt"},
        {"sub/€uro.txt", "data/sub/€uro.txt", "sub\\€uro.txt"},
#ifndef _WIN32
        // Single bytes of a code page, 0xFF among them (no end of input).
        {"caf\xE9\xFF.txt", "data/caf\xE9\xFF.txt", "caf\xE9\xFF.txt"},
        {"\xFF\x80 x.txt", "\"data/\xFF\x80 x.txt\"", "\xFF\x80 x.txt"},
#endif
    };
    for (const Case& c : cases) {
        std::string dir = Fresh("beyond_ascii");
        WriteNamed(dir, "data/" + c.file, "bytes of " + c.file);
        WriteNamed(dir, "inc/über.txt", c.script + "\n");
        WriteText(dir + "/s.txt", "<zvFile s.zv\n"
                                  "#ifdef Ärger\n"
                                  "#include \"inc/über.txt\"\n"
                                  "#endif\n");
        ZvResult byScript = RunZvpack(dir, {"@s.txt", "Ärger"});
        EXPECT_EQ(byScript.code, 0) << c.script << "\n" << byScript.out;
        ZvResult byLine = RunZvpack(dir, {"c.zv", "p", "data/" + c.file});
        EXPECT_EQ(byLine.code, 0) << c.file << "\n" << byLine.out;
        EXPECT_EQ(byScript.out, byLine.out) << c.script;
        EXPECT_EQ(Names(dir + "/s.zv"), std::vector<std::string>{c.entry + ":1"}) << c.script;
        EXPECT_EQ(Names(dir + "/c.zv"), std::vector<std::string>{c.entry + ":1"}) << c.file;
        EXPECT_EQ(IndependentNames(dir, "s.zv"), std::vector<std::string>{Latin1AsUtf8(c.entry)})
            << c.script;
        EXPECT_EQ(IndependentNames(dir, "c.zv"), IndependentNames(dir, "s.zv")) << c.script;
    }
}

// A script or include file saved as UTF-16 is named as such, once, whichever
// byte order its mark gives; its includer read up to it.
TEST(ZvpackScript, AUtf16ScriptOrIncludeIsNamedOnce) {
    const std::string utf16 = "the file is UTF-16 text; it must be single-byte text (ASCII, the "
                              "Windows code page, or UTF-8 with or without its mark)";
    const std::string little("\xFF\xFE<\0z\0v\0F\0i\0l\0e\0 \0x\0.\0z\0v\0\n\0", 28);
    const std::string big("\xFE\xFF\0<\0z\0v\0F\0i\0l\0e\0 \0x\0.\0z\0v\0\n", 28);
    for (const std::string& text : {little, big}) {
        std::string dir = Fresh("utf16");
        WriteText(dir + "/u.txt", text);
        WriteText(dir + "/s.txt", "<zvFile x.zv\ndata/a.txt\n#include \"u.txt\"\ndata/b.txt\n");
        ZvResult r = RunZvpack(dir, {"@u.txt"});
        EXPECT_EQ(r.out, "u.txt(1) : error : " + utf16 + "\n" + kClosing);
        EXPECT_EQ(r.code, 1);
        r = RunZvpack(dir, {"@s.txt"});
        EXPECT_EQ(r.out, "u.txt(1) : error : " + utf16 + "\n" + kClosing);
        EXPECT_EQ(r.code, 1);
        EXPECT_FALSE(fs::exists(dir + "/x.zv"));
    }
}

// A GUID written without its braces (as orvanc's -g takes it) or with one of
// them is refused with the form it needs, once, and the declaration is read
// on to its name.
TEST(ZvpackScript, AGuidWithoutItsBracesShowsTheFormWithThem) {
    const std::string guid = "01234567-89ab-cdef-0123-456789ABCDEF";
    const std::string shown = " (write {" + guid + "})";
    for (const std::string& written : {guid, "{" + guid, guid + "}"}) {
        std::string dir = Fresh("guid_braces");
        WriteText(dir + "/s.txt", "<zvFile <guid " + written + " x.zv\ndata/a.txt\n");
        ZvResult r = RunZvpack(dir, {"@s.txt"});
        EXPECT_EQ(r.out, "s.txt(1) : error : GUID without its braces : " + written + shown + "\n" +
                             kClosing)
            << written;
        EXPECT_EQ(r.code, 1);
        EXPECT_FALSE(fs::exists(dir + "/x.zv"));
    }
}

// A script of over a million names whose sources are missing: nothing can be
// written, so the run stops at the eleventh error instead of reporting every
// name, and leaves no archive.
TEST(ZvpackScript, AFailingScriptOfMillionsOfNamesStopsAfterTenErrors) {
    std::string dir = Fresh("million");
    const int names = 1500000;
    std::string script = "<zvFile x.zv\n";
    script.reserve(static_cast<size_t>(names) * 9 + 20);
    char name[16];
    for (int i = 0; i < names; ++i) {
        snprintf(name, sizeof name, "m%07d ", i);
        script += name;
    }
    script += "\n";
    WriteText(dir + "/s.txt", script);
    RunOptions options;
    options.timeoutSeconds = 1200; // a bound on a hang, not a measure of speed
    RunResult r = RunProgram(ZVPACK_EXE, {"@s.txt"}, dir, options);
    std::string expected;
    for (int i = 0; i <= 10; ++i) {
        snprintf(name, sizeof name, "m%07d", i);
        expected += "error : cannot read data from file : " + Native(std::string("./") + name) +
                    Because(ENOENT) + "\n";
    }
    EXPECT_EQ(Reasonless(r.out), Reasonless(expected) + "Too mant errors found\n" + kClosing);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(dir + "/x.zv"));
}

// A comment, directive or name too long for the scanners ends the run at
// once with an error line at its file and line, in either pass and in the
// script or an include file, and leaves no archive.
TEST(ZvpackScript, ATokenPastTheScannersLimitIsAnErrorAtItsLine) {
    const std::string overflow =
        " : error : lex text buffer overflow: a comment, directive or word "
        "of 13107200 bytes (12.5 MiB) or more\n";
    const size_t longer = 14000000;
    struct Case {
        const char* what;
        std::string line;
    };
    const Case cases[] = {
        {"comment", "// " + std::string(longer, 'c')},
        {"quoted name", "\"" + std::string(longer, 'n') + "\""},
        {"directive", "#define " + std::string(longer, 'D')},
        {"blanks that may begin a directive", std::string(longer, ' ') + "data/b.txt"},
    };
    RunOptions options;
    options.timeoutSeconds = 600; // a bound on a hang, not a measure of speed
    for (const Case& c : cases) {
        for (bool included : {false, true}) {
            std::string dir = Fresh("token_limit");
            if (included) {
                WriteText(dir + "/inc/long.txt", "data/b.txt\n" + c.line + "\ndata/c.txt\n");
                WriteText(dir + "/s.txt",
                          "<zvFile x.zv\ndata/a.txt\n#include \"inc/long.txt\"\ndata/d.txt\n");
            } else {
                WriteText(dir + "/s.txt", "<zvFile x.zv\ndata/a.txt\n" + c.line + "\ndata/d.txt\n");
            }
            RunResult r = RunProgram(ZVPACK_EXE, {"@s.txt"}, dir, options);
            std::string at = included ? "inc/long.txt(2)" : "s.txt(3)";
            EXPECT_EQ(r.err, at + overflow) << c.what << (included ? " in an include" : "");
            EXPECT_EQ(r.out, "") << c.what; // the run ends at once: no closing line
            EXPECT_EQ(r.status, 1) << c.what;
            EXPECT_FALSE(fs::exists(dir + "/x.zv")) << c.what;
        }
    }
}

// The limit as the manual gives it: a token of one byte less, with the line
// feed after it, is read; one of exactly the limit is not.
TEST(ZvpackScript, TheScannersLimitIsTheOneTheManualGives) {
    const size_t limit = 13107200;
    RunOptions options;
    options.timeoutSeconds = 600; // a bound on a hang, not a measure of speed
    for (size_t length : {limit - 1, limit}) {
        std::string dir = Fresh("token_limit_edge");
        WriteText(dir + "/s.txt",
                  "<zvFile x.zv\n//" + std::string(length - 2, 'c') + "\ndata/a.txt\n");
        RunResult r = RunProgram(ZVPACK_EXE, {"@s.txt"}, dir, options);
        if (length < limit) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, std::string("Added file: a.txt\n") + kClosing);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(Names(dir + "/x.zv"), std::vector<std::string>{"a.txt:1"});
        } else {
            EXPECT_EQ(r.err, "s.txt(2) : error : lex text buffer overflow: a comment, directive or "
                             "word of 13107200 bytes (12.5 MiB) or more\n");
            EXPECT_EQ(r.status, 1);
            EXPECT_FALSE(fs::exists(dir + "/x.zv"));
        }
    }
}
