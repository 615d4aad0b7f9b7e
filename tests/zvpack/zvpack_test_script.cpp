// Command scripts run end to end: preprocessing, declarations, and the
// errors that stop a script before any archive is touched.
#include "zvpack_test_util.h"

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
        {"data/a.txt\n", "error : unknown ZVFile name\n"},
        {"<zvFile x.zv\n}\n", "error : unexpected '}'\n"},
        {"<zvFile x.zv\n<foo data/a.txt\n", "error : unknown command : <foo\n"},
        {"<zvFile <add x.zv\n", "error : unexpeced command : <add\n"},
        {"<zvFile x.zv\n<pack", "error : unknown command : <pack\n"},
        {"<zvFile x.zv\n<pack ", "error : unexpected 'eof'\n"},
        {"<zvFile x.zv <text { data/a.txt\n", "error : unexpected 'eof'\n"},
        {"<zvFile <guid\nx.zv\n", "error : unknown command : <guid\n"},
        {"<zvFile x.zv\n#ifdef A\n", "s.txt(3) : error : unexpected 'eof'\n"},
        {"<zvFile x.zv\n#else\n", "s.txt(2) : error : unexpected #else\n"},
        {"<zvFile x.zv\n#endif // c\n", "s.txt(2) : error : directive syntax\n"},
        {"<zvFile x.zv\n \"open\nstring\" */\n", "s.txt(3) : error : newline in constant\n"
                                                 "s.txt(3) : error : '*/' found outside of "
                                                 "comment\n"},
        {"<zvFile x.zv\n/* open", "s.txt(2) : error : comment opened here is not closed\n"},
        {"<zvFile x.zv\n#include \"nope.txt\"\ndata/a.txt\n",
         "s.txt(2) : error : cannot open include file : nope.txt\n"},
        {"#include \"s.txt\"\n", "s.txt(1) : error : cannot open include file : s.txt\n"},
    };
    for (const Case& c : cases) {
        std::string dir = Fresh("errors");
        WriteText(dir + "/s.txt", c.script);
        ZvResult r = RunZvpack(dir, {"@s.txt"});
        EXPECT_EQ(r.out, c.out + kClosing) << c.script;
        EXPECT_EQ(r.code, 1) << c.script;
        EXPECT_FALSE(fs::exists(dir + "/x.zv")) << c.script;
    }
    std::string dir = Fresh("missing");
    ZvResult r = RunZvpack(dir, {"@nothing.txt"});
    EXPECT_EQ(r.out, std::string("error : cannot open script file : nothing.txt\n") + kClosing);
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
        expected += "error : unknown command : <bad" + std::to_string(i) + "\n";
        if (i == 10) expected += "Too mant errors found\n";
    }
    EXPECT_EQ(r.out, expected + kClosing);
    EXPECT_EQ(r.code, 1);
}
} // namespace
