// Command scripts run end to end: preprocessing, declarations, and the
// errors that stop a script before any archive is touched.
#include "zvpack_test_util.h"

#include <cerrno>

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
