// The real orvanc executable on real files, with an independent module reader.
#include "builtin_table_counts.h"
#include "core_test_util.h"
#include "e2e_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <vector>
#ifndef _WIN32
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <zlib.h>

namespace {

const std::string kBannerLine = "----------------- Orvan C Compiler v0.002 -----------------\n";
const std::string kBanner = kBannerLine + "Compiling...\n";
const std::string kUsage = "use orvanc [-w+|-w-] [-d] [-g guid] source_file output_file\n";
// What --help prints after the banner line: the usage and a line for each
// option and argument.
const std::string kHelp =
    kUsage + "  -w-           no warning C0101 for strings without a translation\n"
             "  -w+           warning C0101 for strings without a translation (the default)\n"
             "  -d            accepted, without effect\n"
             "  -g guid       this GUID in the module (without it, a new one each run)\n"
             "  source_file   the script to compile\n"
             "  output_file   the compiled module to write\n"
             "  --help, -h    print this help and exit (on Windows also /?)\n"
             "  --version     print the version and exit\n";

// A directory holding a copy of the compiler, so that its own language and
// index files can be placed beside it.
struct Workspace {
    std::string dir, exe;
    explicit Workspace(const std::string& name)
        : dir(TestDir("orvanc_e2e/" + name)), exe(dir + "/orvanc") {
        std::filesystem::copy_file(ORVANC_EXE, exe);
    }
    void Write(const std::string& file, const std::string& text) const {
        WriteBytes(dir + "/" + file, text);
    }
    RunResult Run(const std::vector<std::string>& args) const { return RunProgram(exe, args, dir); }
    bool Exists(const std::string& file) const { return std::filesystem::exists(dir + "/" + file); }
    std::map<std::string, std::string> Read(const std::string& module) const {
        RunResult r = RunOracle(
            "python3 '" TEST_SOURCE_DIR "/support/modreader.py' '" + dir + "/" + module + "'", dir);
        std::map<std::string, std::string> m;
        std::istringstream lines(r.out);
        for (std::string l; std::getline(lines, l);) {
            size_t eq = l.find('=');
            if (eq != std::string::npos) m[l.substr(0, eq)] = l.substr(eq + 1);
        }
        m["status"] = std::to_string(r.status);
        return m;
    }
};

std::string Lan(const std::vector<std::string>& names) {
    auto u32le = [](uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    std::string r = std::string("LAN\0", 4) + u32le(1) + u32le(uint32_t(names.size()));
    for (auto& n : names)
        r += u32le(uint32_t(n.size())) + n + u32le(1) + "t";
    return r;
}

// The files beside output that a run left besides output itself: a temporary
// output, whatever its name.
std::vector<std::string> Leftovers(const Workspace& w, const std::string& output) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(w.dir)) {
        std::string name = e.path().filename().string();
        if (name != output && name.starts_with(output)) found.push_back(name);
    }
    return found;
}

// The note before the first C0101 warning of a run without a usable
// language file beside the compiler of w.
std::string NoLanguageFileNote(const Workspace& w) {
    return "note : no usable language file at " + std::filesystem::canonical(w.dir).string() +
           kSep + "language.lan: every string to translate warns C0101 (-w- turns the check off)\n";
}

const char* kSimple =
    "unit \"Simple\"\n{\n    state Idle\n    {\n        return Idle, 5;\n    }\n}\n";

TEST(OrvancCommandLine, ArgumentTable) {
    Workspace w("args");
    w.Write("a.src", kSimple);
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
        int status;
    } cases[] = {
        {{}, kBanner + "(null)\nInvalid parameters\n" + kUsage, "", 1},
        {{"-g"}, kBanner + "-g\nInvalid parameters\n" + kUsage, "", 1},
        {{"-g", "12345678-9abc-def0-1122-334455667788"},
         kBanner + "-g\nInvalid parameters\n" + kUsage,
         "",
         1},
        {{"-g", "xyz", "a.src", "out.bin"},
         kBanner + "-g\n",
         "a.src(0) : error C0000: Invalid guid xyz\n",
         1},
        {{"-g", "xyz"}, kBanner + "-g\n", "(null)(0) : error C0000: Invalid guid xyz\n", 1},
        {{"a.src", "b.src", "c.src"}, kBanner + "a.src\nInvalid parameters\n" + kUsage, "", 1},
        // A request of help, among the options: the usage and the options,
        // and success; the version alone on its line.
        {{"--help"}, kBannerLine + kHelp, "", 0},
        {{"-w-", "-h", "a.src", "out.bin"}, kBannerLine + kHelp, "", 0},
#ifdef _WIN32
        {{"/?"}, kBannerLine + kHelp, "", 0},
#endif
        {{"--version"}, "orvanc " ORVAN_VERSION "\n", "", 0},
        {{"-w-", "--version", "a.src", "out.bin"}, "orvanc " ORVAN_VERSION "\n", "", 0},
        // After the first other argument it is a name like any other.
        {{"a.src", "--help", "x"}, kBanner + "a.src\nInvalid parameters\n" + kUsage, "", 1},
        {{"-d", "-w-", "a.src", "out.bin"}, kBanner + "-d\n    0 error(s), 0 warning(s)\n", "", 0},
    };
    for (const Case& c : cases) {
        RunResult r = w.Run(c.args);
        std::string what = c.args.empty() ? "(none)" : c.args[0] + "...";
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, c.err) << what;
        EXPECT_EQ(r.status, c.status) << what;
    }
    EXPECT_EQ(Leftovers(w, "out.bin"), std::vector<std::string>{});
    // Options are read only before the first other argument.
    RunResult r = w.Run({"a.src", "-w-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(w.Exists("-w-"));
    EXPECT_EQ(w.Read("-w-")["ok"], "1");
}

TEST(OrvancCommandLine, TranslationWarnings) {
    Workspace w("warn");
    w.Write("language.lan", Lan({"Known text"}));
    w.Write("OrvanCMPEx.idx", "// keys\n  Index   key \n");
    w.Write("s.src",
            "unit \"Known text\"\n{\n    state Idle\n    {\n        Trace(\"Index key\");\n"
            "        Trace(\"\");\n        Trace(\"0042\");\n        Trace(\"42a\");\n        "
            "\"alone\";\n"
            "    }\n}\n");
    // Every fetch is checked: the string alone is handed back by the body,
    // the statement and the expression states before the expression takes it.
    const std::string warnings = "s.src(8) : warning C0101: Unknown string to translate '42a'\n"
                                 "s.src(9) : warning C0101: Unknown string to translate 'alone'\n"
                                 "s.src(9) : warning C0101: Unknown string to translate 'alone'\n"
                                 "s.src(9) : warning C0101: Unknown string to translate 'alone'\n"
                                 "s.src(9) : warning C0101: Unknown string to translate 'alone'\n";
    RunResult on = w.Run({"s.src", "o.bin"});
    EXPECT_EQ(on.err, warnings);
    EXPECT_EQ(on.out, kBanner + "s.src\n    0 error(s), 0 warning(s)\n");
    EXPECT_EQ(on.status, 0);
    EXPECT_EQ(w.Run({"-w-", "s.src", "o.bin"}).err, "");
    EXPECT_EQ(w.Run({"-w-", "-w+", "s.src", "o.bin"}).err, warnings);
}

// The language file's entries are the same warnings and the same module
// whatever else the file holds: alone, among 20,000 others, behind a stream
// header, or not there at all; and whether the strings are plain to a look
// at the source's bytes or only to the lexer (an escape, a string split in
// two, quotes in a comment).
TEST(OrvancCommandLine, LanguageFileOfAnySizeKeepsWarningsAndModule) {
    Workspace w("lansize");
    // Names end at their first NUL; case does not count; a later entry of
    // a name replaces the earlier one.
    const std::vector<std::string> entries = {"Known text",
                                              "MiXed Case",
                                              "dup",
                                              "DUP",
                                              std::string("nul\0tail", 8),
                                              "",
                                              "0042x",
                                              std::string("long name\0tail", 14),
                                              std::string("middle nul\0", 11) +
                                                  std::string(12, 'x')};
    // The index repeats a language-file entry on its line 2: the keys after
    // it are not read, with the language file as without it.
    w.Write("OrvanCMPEx.idx", "Index key\nKNOWN TEXT\nlate key\n");
    struct Use {
        const char* text;
        bool known;                    // an entry of the language file
        const char* spelled = nullptr; // in the source, when not as the text
    } uses[] = {
        {"Known text", true},
        {"known TEXT", true},
        {"mixed case", true},
        {"Dup", true},
        {"nul", true},
        {"nul tail", false},
        {"0042x", true},
        {"0042X", true},
        {"Index key", false},
        {"late key", false},
        {"filler_07", false},
        {"Known tex", false},
        {"long NAME", true},
        {"Middle NUL", true},
        {"middle", false},
        {"Known text", true, "Kno\\wn text"},
        {"Known tex", false, "Known t\\ex"},
        {"filler_07", false, "fill\\er_07"},
    };
    std::string withLan, withoutLan;
    // Split, each string is two that the lexer runs together: no lookup is
    // one that the look at the bytes found.
    auto source = [&](bool split) {
        std::string src = "unit \"Known text\"\n{ // 5\" long, \"Known tex\" \"filler_07\n"
                          "    state Idle /* \"mixed case\" */\n    {\n";
        for (const Use& u : uses) {
            std::string text = u.spelled ? u.spelled : u.text;
            if (split) text = text.substr(0, 1) + "\" \"" + text.substr(1);
            src += "        Trace(\"" + text + "\");\n";
        }
        return src + "        return Idle, 5;\n    }\n}\n";
    };
    int line = 5;
    for (const Use& u : uses) {
        std::string warning = "s.src(" + std::to_string(line++) +
                              ") : warning C0101: Unknown string to translate '" + u.text + "'\n";
        std::string folded;
        for (const char* p = u.text; *p; ++p)
            folded += static_cast<char>(tolower(static_cast<unsigned char>(*p)));
        // Without a language file every index key is read.
        bool indexKey = folded == "index key";
        if (!u.known && !indexKey) withLan += warning;
        if (!indexKey && folded != "known text" && folded != "late key") withoutLan += warning;
    }

    std::string idx = std::filesystem::canonical(w.dir).string() + kSep + "OrvanCMPEx.idx";
    const std::string outWith =
        idx + "(2) : error C0000: 'KNOWN TEXT' already exists\n    0 error(s), 0 warning(s)\n";
    const std::string outWithout = "    0 error(s), 0 warning(s)\n";

    std::vector<std::string> many;
    for (int i = 0; i < 20000; ++i) {
        char name[32];
        snprintf(name, sizeof name, "Filler_%05d", i);
        many.push_back(name);
        if (i % 7000 == 0) many.insert(many.end(), entries.begin(), entries.end());
    }
    many.insert(many.end(), entries.rbegin(), entries.rend());
    const std::string small = Lan(entries);
    // One that ends at a page's end: nothing is read beyond its last byte.
    std::vector<std::string> paged = entries;
    paged.insert(paged.begin(), std::string(8192 - small.size() - 9, 'f'));
    // Behind a stream header the file is the stream reader's, which does not
    // take it: refused with a warning, as before.
    const std::string headed = std::string("\xff\xa1\xd0\x00", 4) + small;
    const std::string refused =
        std::filesystem::canonical(w.dir).string() + kSep +
        "language.lan(0) : warning C0000: not a valid language file, ignored\n";
    struct Case {
        const char* name;
        std::string lan; // empty: no language file
        bool used;       // its entries count
    } cases[] = {{"none", "", false},
                 {"small", small, true},
                 {"many", Lan(many), true},
                 {"paged", Lan(paged), true},
                 {"headed", headed, false}};
    const std::string guid = "12345678-9abc-def0-1122-334455667788";
    std::string module;
    for (const Case& c : cases) {
        std::filesystem::remove(w.dir + "/language.lan");
        if (!c.lan.empty()) w.Write("language.lan", c.lan);
        const std::string first = c.lan.empty() || c.used ? "" : refused;
        for (bool split : {false, true}) {
            w.Write("s.src", source(split));
            for (bool check : {true, false}) {
                RunResult r = w.Run({check ? "-w+" : "-w-", "-g", guid, "s.src", "s.bin"});
                EXPECT_EQ(r.status, 0) << c.name;
                EXPECT_EQ(r.out,
                          kBanner + (check ? "-w+\n" : "-w-\n") + (c.used ? outWith : outWithout))
                    << c.name << check;
                EXPECT_EQ(
                    r.err,
                    first + (check ? (c.used ? withLan : NoLanguageFileNote(w) + withoutLan) : ""))
                    << c.name << split;
                std::string bytes = ReadBytes(w.dir + "/s.bin");
                if (module.empty()) module = bytes;
                EXPECT_TRUE(bytes == module) << c.name << " " << check << split;
            }
        }
    }
    EXPECT_EQ(w.Read("s.bin")["ok"], "1");
}

// Without an index file no batch asks the source's strings: the first of
// them to be looked up does, whether the file has been walked for others
// before, or indexed after more of those than a walk is worth.
TEST(OrvancCommandLine, SourceStringsAskedAtTheirFirstLookup) {
    Workspace w("firstlookup");
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i)
        names.push_back("Entry_" + std::to_string(i));
    names.push_back(std::string("Tail nul\0x", 10));
    w.Write("language.lan", Lan(names));
    struct Use {
        std::string text;
        bool known;
    };
    std::vector<Use> plain = {
        {"entry_12", true}, {"Entry_3000", false}, {"TAIL NUL", true}, {"Tail nul x", false}};
    for (int before : {0, 1, 12}) {
        std::string src = "unit \"\"\n{\n    state Idle\n    {\n", err;
        // Split in two, each of these is a lookup that no look at the bytes
        // found: a walk of its own, the index after eight.
        for (int i = 0; i < before; ++i) {
            std::string key = "Entry_" + std::to_string(i * 7 + (i % 2 ? 5000 : 0));
            src += "        Trace(\"E\" \"" + key.substr(1) + "\");\n";
            if (i % 2)
                err += "s.src(" + std::to_string(5 + i) +
                       ") : warning C0101: Unknown string to translate '" + key + "'\n";
        }
        for (size_t i = 0; i < plain.size(); ++i) {
            src += "        Trace(\"" + plain[i].text + "\");\n";
            if (!plain[i].known)
                err += "s.src(" + std::to_string(5 + before + int(i)) +
                       ") : warning C0101: Unknown string to translate '" + plain[i].text + "'\n";
        }
        w.Write("s.src", src + "    }\n}\n");
        RunResult r = w.Run({"s.src", "o.bin"});
        EXPECT_EQ(r.err, err) << before;
        EXPECT_EQ(r.status, 0) << before;
    }
}

TEST(OrvancCommandLine, RepeatedIndexKey) {
    Workspace w("index");
    w.Write("OrvanCMPEx.idx", "first\nsecond\nfirst\nthird\n");
    w.Write("s.src", "unit \"x\"\n{\n    state Idle\n    {\n        Trace(\"third\");\n    }\n}\n");
    RunResult r = w.Run({"s.src", "o.bin"});
    // The index file beside the program, named by its real path.
    std::string idx = std::filesystem::canonical(w.dir).string() + kSep + "OrvanCMPEx.idx";
    EXPECT_EQ(r.out, kBanner + "s.src\n" + idx + "(3) : error C0000: 'first' already exists\n" +
                         "    0 error(s), 0 warning(s)\n");
    // Keys after the repeated one are not loaded.
    EXPECT_NE(r.err.find("Unknown string to translate 'third'"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 0);
}

// Keys beside lines that only the line rules read right (blanks, a carriage
// return, a comment, a slash, keys that fill the buffer): each key is taken
// as those rules make it, and the lines are counted alike, which the line
// of the repeat shows.
TEST(OrvancCommandLine, IndexKeysAmongRuledLines) {
    Workspace w("ruledindex");
    w.Write("s.src", "unit \"x\"\n{\n    state Idle\n    {\n    }\n}\n");
    const std::string idx = std::filesystem::canonical(w.dir).string() + kSep + "OrvanCMPEx.idx";
    const std::string k255(255, 'k'), k256(256, 'k');
    struct Case {
        std::string text;
        int line;
        std::string repeat;
    } cases[] = {{"key\r\nKEY\n", 2, "KEY"},
                 {"plain\na \t b\nA B\n", 3, "A B"},
                 {"// note\nkey\n\nkey\n", 4, "key"},
                 {"x/y\nplain\nX/Y\n", 3, "X/Y"},
                 {k255 + "\nplain\n" + k255 + "\n", 3, k255},
                 {k256 + "\nplain\nPLAIN\n", 3, "PLAIN"},
                 {"plain\n" + k256 + "\n" + k256 + "\n", 3, k256},
                 {"plain\n" + k256 + "\n" + k256 + " \t\r\n", 3, k256},
                 {"plain\n" + k256 + "\n" + k256, 3, k256}};
    for (const Case& c : cases) {
        w.Write("OrvanCMPEx.idx", c.text);
        RunResult r = w.Run({"s.src", "o.bin"});
        EXPECT_EQ(r.out, kBanner + "s.src\n" + idx + "(" + std::to_string(c.line) +
                             ") : error C0000: '" + c.repeat + "' already exists\n" +
                             "    0 error(s), 0 warning(s)\n")
            << c.text;
        EXPECT_EQ(r.status, 0);
    }
}

// An index file of many batches: the lines before the first known key are
// all read, in order, whether the key repeats an index key of an earlier
// batch or names a language-file entry; nothing after it is read.
TEST(OrvancCommandLine, LongIndexFileStopsAtFirstKnownKey) {
    Workspace w("longindex");
    std::vector<std::string> names = {"Known entry", std::string("cut\0off", 7)};
    for (int i = 0; i < 3000; ++i)
        names.push_back("Entry_" + std::to_string(i));
    w.Write("language.lan", Lan(names));
    const std::string idx = std::filesystem::canonical(w.dir).string() + kSep + "OrvanCMPEx.idx";
    struct Case {
        const char* name;
        const char* known; // the key on line 700
        const char* shown;
    } cases[] = {{"entry", "KNOWN ENTRY", "KNOWN ENTRY"},
                 {"nul", "Cut", "Cut"},
                 {"earlier", "KEY_5", "KEY_5"},
                 {"same batch", "KEY_650", "KEY_650"},
                 {"none", "fresh key", nullptr}};
    for (const Case& c : cases) {
        std::string text, expected;
        for (int line = 1; line <= 900; ++line) {
            if (line == 100 || line == 400) {
                text += std::string(300, 'x') + "\n";
                expected += idx + "(" + std::to_string(line) +
                            ") : error C0000: line too long (at most 256 characters)\n";
            } else if (line == 700) {
                text += std::string(c.known) + "\n";
            } else {
                text += "Key_" + std::to_string(line) + "\n";
            }
        }
        if (c.shown) expected += idx + "(700) : error C0000: '" + c.shown + "' already exists\n";
        w.Write("OrvanCMPEx.idx", text);
        w.Write("s.src", "unit \"Entry_7\"\n{\n    state Idle\n    {\n        Trace(\"key_699\");\n"
                         "        Trace(\"key_701\");\n    }\n}\n");
        RunResult r = w.Run({"s.src", "o.bin"});
        EXPECT_EQ(r.out, kBanner + "s.src\n" + expected + "    0 error(s), 0 warning(s)\n")
            << c.name;
        EXPECT_EQ(r.err, c.shown
                             ? "s.src(6) : warning C0101: Unknown string to translate 'key_701'\n"
                             : "")
            << c.name;
        EXPECT_EQ(r.status, 0);
    }
}

// The index file is read at once when it is small: one behind a stream
// header, an empty one and one too large for that read (taken block by
// block) give their keys alike, up to the repeat on their last line.
TEST(OrvancCommandLine, IndexFileReadWholeOrByBlocks) {
    Workspace w("wholeindex");
    w.Write("s.src", "unit \"x\"\n{\n    state Idle\n    {\n    }\n}\n");
    const std::string idx = std::filesystem::canonical(w.dir).string() + kSep + "OrvanCMPEx.idx";
    std::string large;
    for (int i = 0; i < 50000; ++i)
        large += "index_key_number_" + std::to_string(100000 + i) + "\n";
    ASSERT_GT(large.size(), 1u << 20);
    struct Case {
        const char* name;
        std::string text;
        int line; // of the repeat, 0 for none
        const char* repeat;
    } cases[] = {
        {"header", std::string("\xFF\xA1\xD0\x20", 4) + std::string(16, '\x11') + "one\ntwo\nONE\n",
         3, "ONE"},
        {"empty", "", 0, nullptr},
        {"large", large + "INDEX_KEY_NUMBER_100000\n", 50001, "INDEX_KEY_NUMBER_100000"},
    };
    for (const Case& c : cases) {
        w.Write("OrvanCMPEx.idx", c.text);
        RunResult r = w.Run({"s.src", "o.bin"});
        std::string expected = kBanner + "s.src\n";
        if (c.line)
            expected += idx + "(" + std::to_string(c.line) + ") : error C0000: '" + c.repeat +
                        "' already exists\n";
        EXPECT_EQ(r.out, expected + "    0 error(s), 0 warning(s)\n") << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

TEST(OrvancModule, HeaderAndBodyLayout) {
    Workspace w("module");
    w.Write("a.src", kSimple);
    w.Write("x.src", "unitex \"Ex\"\n{\n}\n");
    w.Write("t.src", "transporter \"\"\n{\n    int a;\n    unit u;\n}\n");
    const std::string guid = "12345678-9abc-def0-1122-334455667788";
    ASSERT_EQ(w.Run({"-w-", "-g", guid, "a.src", "a.bin"}).status, 0);
    auto a = w.Read("a.bin");
    EXPECT_EQ(a["ok"], "1") << a["error"];
    EXPECT_EQ(a["streams"], "2");
    EXPECT_EQ(a["header_flags"], "0x39D0A1FF");
    EXPECT_EQ(a["name"], "Simple");
    EXPECT_EQ(a["class_index"], "1");
    EXPECT_EQ(a["guid"], guid);
    EXPECT_EQ(a["class_data_size"], "8");
    EXPECT_EQ(a["state_count"], "1");
    // A row of the base class's chain per slot, as the tables give them.
    EXPECT_EQ(a["command_count"], std::to_string(orvanc_test::TableSlots("unit", eRowCommand)));
    EXPECT_EQ(a["event_count"], std::to_string(orvanc_test::TableSlots("unit", eRowEvent)));
    EXPECT_NE(a["state0"], "0");
    EXPECT_NE(a["command0"], "");
    EXPECT_NE(a["command1"], "");

    ASSERT_EQ(w.Run({"-w-", "x.src", "x.bin"}).status, 0);
    auto x = w.Read("x.bin");
    EXPECT_EQ(x["ok"], "1") << x["error"];
    EXPECT_EQ(x["class_index"], "absent");
    EXPECT_EQ(x["state_count"], "0");
    EXPECT_EQ(x["data_size"], "0");

    ASSERT_EQ(w.Run({"-w-", "t.src", "t.bin"}).status, 0);
    auto t = w.Read("t.bin");
    EXPECT_EQ(t["ok"], "1") << t["error"];
    EXPECT_EQ(t["class_index"], "16");
    EXPECT_EQ(t["header_flags"], "0x31D0A1FF"); // no name
    EXPECT_EQ(t["class_data_size"], "16");

    // Same source, same GUID: the same bytes; without -g a fresh GUID each run.
    ASSERT_EQ(w.Run({"-w-", "-g", guid, "a.src", "b.bin"}).status, 0);
    EXPECT_EQ(ReadBytes(w.dir + "/a.bin"), ReadBytes(w.dir + "/b.bin"));
    ASSERT_EQ(w.Run({"-w-", "a.src", "c.bin"}).status, 0);
    ASSERT_EQ(w.Run({"-w-", "a.src", "d.bin"}).status, 0);
    EXPECT_NE(w.Read("c.bin")["guid"], w.Read("d.bin")["guid"]);
}

// A source cut off inside a body compiles, with one warning that counts the
// closing braces it lacks. Its module is that of the source completed by
// exactly those braces: the routine that was open is compiled as far as it
// was read, so that the state, event, function or command it names has its
// code.
TEST(OrvancModule, SourceEndingInsideABodyWarnsAndKeepsItsRoutine) {
    Workspace w("open_end");
    const std::string full = "unit \"U\"\n"                    // 1
                             "{\n"                             // 2
                             "    int a;\n"                    // 3
                             "    state Idle\n"                // 4
                             "    {\n"                         // 5
                             "        a = 1;\n"                // 6
                             "        return Idle, 5;\n"       // 7
                             "    }\n"                         // 8
                             "    event OnHit()\n"             // 9
                             "    {\n"                         // 10
                             "        a = 2;\n"                // 11
                             "        while (a < 5)\n"         // 12
                             "        {\n"                     // 13
                             "            a = a + 1;\n"        // 14
                             "            if (a == 3)\n"       // 15
                             "            {\n"                 // 16
                             "                a = 4;\n"        // 17
                             "            }\n"                 // 18
                             "        }\n"                     // 19
                             "        return 0;\n"             // 20
                             "    }\n"                         // 21
                             "    function int Twice(int x)\n" // 22
                             "    {\n"                         // 23
                             "        return x * 2;\n"         // 24
                             "    }\n"                         // 25
                             "    command Stop() hidden\n"     // 26
                             "    {\n"                         // 27
                             "        a = 0;\n"                // 28
                             "    }\n"                         // 29
                             "}\n";                            // 30
    const std::string guid = "12345678-9abc-def0-1122-334455667788";
    struct Case {
        int lines;        // the source's first lines
        std::string tail; // and then this
        int line, open;   // the warning's line and its count of blocks
    } cases[] = {
        {6, "", 6, 2},               // a state, after its first statement
        {5, "", 5, 2},               // a state, right after its '{'
        {11, "", 11, 2},             // an event
        {14, "", 14, 3},             // a block inside the event
        {17, "", 17, 4},             // a block inside that one
        {18, "", 18, 3},             // after the inner block
        {12, "a = 3;\n", 13, 2},     // after the statement of a while without braces
        {24, "", 24, 2},             // a function
        {28, "// the end\n", 28, 2}, // a command; the line of its last token
    };
    std::vector<std::string> lines;
    for (size_t at = 0; at < full.size();) {
        size_t end = full.find('\n', at) + 1;
        lines.push_back(full.substr(at, end - at));
        at = end;
    }
    for (const Case& c : cases) {
        std::string cut;
        for (int i = 0; i < c.lines; ++i)
            cut += lines[size_t(i)];
        cut += c.tail;
        std::string completed = cut;
        for (int i = 0; i < c.open; ++i)
            completed += "}\n";
        w.Write("cut.src", cut);
        w.Write("done.src", completed);
        const std::string what = "cut after line " + std::to_string(c.lines);
        RunResult r = w.Run({"-w-", "-g", guid, "cut.src", "cut.bin"});
        EXPECT_EQ(r.status, 0) << what << r.err;
        EXPECT_EQ(r.err, "cut.src(" + std::to_string(c.line) +
                             ") : warning C0102: End of file inside a body: " +
                             std::to_string(c.open) + " block(s) left open\n")
            << what;
        EXPECT_EQ(r.out, kBanner + "-w-\n    0 error(s), 1 warning(s)\n") << what;
        RunResult d = w.Run({"-w-", "-g", guid, "done.src", "done.bin"});
        EXPECT_EQ(d.err, "") << what;
        EXPECT_EQ(d.out, kBanner + "-w-\n    0 error(s), 0 warning(s)\n") << what;
        EXPECT_EQ(w.Read("cut.bin")["ok"], "1") << what;
        EXPECT_EQ(ReadBytes(w.dir + "/cut.bin"), ReadBytes(w.dir + "/done.bin")) << what;
    }
    // The whole source as before: no warning, and the cut routine's code is
    // there (a state that the table counts).
    w.Write("full.src", full);
    RunResult r = w.Run({"-w-", "full.src", "full.bin"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, kBanner + "-w-\n    0 error(s), 0 warning(s)\n");
    w.Write("cut.src", lines[0] + lines[1] + lines[2] + lines[3] + lines[4] + lines[5]);
    ASSERT_EQ(w.Run({"-w-", "cut.src", "cut.bin"}).status, 0);
    auto m = w.Read("cut.bin");
    EXPECT_EQ(m["state_count"], "1");
    EXPECT_NE(m["state0"], "0");
    // The C0101 warnings of a cut source are printed, and not counted.
    w.Write("s.src", "unit \"U\"\n{\n    state Idle\n    {\n        Trace(\"text\");\n");
    r = w.Run({"s.src", "s.bin"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, NoLanguageFileNote(w) +
                         "s.src(1) : warning C0101: Unknown string to translate 'U'\n"
                         "s.src(5) : warning C0101: Unknown string to translate 'text'\n"
                         "s.src(5) : warning C0102: End of file inside a body: 2 block(s) left "
                         "open\n");
    EXPECT_EQ(r.out, kBanner + "s.src\n    0 error(s), 1 warning(s)\n");
}

TEST(OrvancModule, FailuresWriteNothing) {
    Workspace w("fail");
    w.Write("bad.src", "unit \"x\"\n{\n    state Idle\n    {\n        x = ;\n    }\n}\n");
    w.Write("empty.src", "// nothing here\n");
    w.Write("a.src", kSimple);
    std::filesystem::create_directories(w.dir + "/adir");

    RunResult bad = w.Run({"-w-", "bad.src", "bad.bin"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, kBanner + "-w-\n");
    EXPECT_EQ(bad.err.rfind("bad.src(5) : error C0000: ", 0), 0u) << bad.err;
    EXPECT_FALSE(w.Exists("bad.bin"));

    // A source that cannot be opened is not an empty one.
    w.Write("locked.src", kSimple);
    bool lockedReadable = !MakeUnreadable(w.dir + "/locked.src"); // root reads it all the same
    const std::string subdirSource = w.dir + "/adir";
    struct Case {
        std::string src, err;
    };
    std::vector<Case> sources = {
        {"empty.src", "empty.src(1) : error C0000: Expected class name\n"},
        {"missing.src",
         "missing.src(0) : error C0000: Cannot open source file" + Because(ENOENT) + "\n"},
        {subdirSource,
         subdirSource + "(0) : error C0000: Cannot open source file" + Because(EISDIR) + "\n"},
        {"locked.src",
         "locked.src(0) : error C0000: Cannot open source file" + Because(EACCES) + "\n"},
    };
    // Only files on disk are read: a FIFO would block the open, a device
    // would never end.
#ifdef _WIN32
    const std::string pipe = MakeNamedPipe("src");
    ASSERT_FALSE(pipe.empty());
    sources.push_back({pipe, pipe + "(0) : error C0000: Cannot open source file\n"});
#else
    ASSERT_EQ(mkfifo((w.dir + "/pipe.src").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", w.dir + "/zero.src");
    const std::string notFile =
        "(0) : error C0000: Cannot open source file" + Because(EINVAL) + "\n";
    sources.push_back({"pipe.src", "pipe.src" + notFile});
    sources.push_back({"zero.src", "zero.src" + notFile});
    sources.push_back({"/dev/zero", "/dev/zero" + notFile});
#endif
    for (const auto& c : sources) {
        if (c.src == "locked.src" && lockedReadable) continue;
        RunResult r = w.Run({"-w-", c.src, "e.bin"});
        EXPECT_EQ(r.status, 1) << c.src;
        EXPECT_EQ(r.out, kBanner + "-w-\n") << c.src;
        EXPECT_EQ(Reasonless(r.err), c.err);
        EXPECT_FALSE(w.Exists("e.bin")) << c.src;
    }

    // A number beyond 32 bits is named as such, on its own line.
    w.Write("big.src", "unit \"x\"\n{\n    int a;\n    state Idle\n    {\n"
                       "        a = 99999999999;\n    }\n}\n");
    RunResult big = w.Run({"-w-", "big.src", "big.bin"});
    EXPECT_EQ(big.status, 1);
    EXPECT_EQ(big.err, "big.src(6) : error C0000: Number too large (at most 2147483647)\n");
    EXPECT_FALSE(w.Exists("big.bin"));

    RunResult dir = w.Run({"-w-", "a.src", "adir"});
    EXPECT_EQ(dir.status, 1);
    EXPECT_EQ(Reasonless(dir.err),
              "adir(0) : error C0000: Cannot write the compiled module" + Because(EISDIR) + "\n");
    EXPECT_EQ(dir.out, kBanner + "-w-\n");
    EXPECT_EQ(Leftovers(w, "adir"), std::vector<std::string>{});
}

TEST(OrvancModule, LongCallChainsCompileInTime) {
    // Each call of a script function asks whether the callee loops, through
    // everything it calls; that answer must not cost a walk of the chain per
    // call site, or a few hundred functions take minutes.
    Workspace w("chain");
    std::string src = "unit \"x\"\n{\nint r;\nfunction int f0(int k) { return k; }\n";
    const int n = 800;
    for (int i = 1; i < n; ++i) {
        std::string prev = std::string("f").append(std::to_string(i - 1)).append("(k)");
        src += "function int f" + std::to_string(i) + "(int k) { return " + prev + " + " + prev +
               " + " + prev + " + " + prev + " + " + prev + "; }\n";
    }
    src += "state Idle { r = f" + std::to_string(n - 1) + "(1); }\n}\n";
    w.Write("chain.src", src);
    RunOptions options;
    options.timeoutSeconds = 60;
    RunResult r = RunProgram(w.exe, {"-w-", "chain.src", "chain.bin"}, w.dir, options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(w.Read("chain.bin")["ok"], "1");
}

// n functions, each with a loop, a call of the one before it (none in the
// first), a built-in call and a text of its own.
std::string GrowthSource(int n) {
    std::string s = "unit \"Growth\"\n{\n    int total;\n";
    char text[16];
    for (int i = 0; i < n; ++i) {
        std::string f = std::string("f").append(std::to_string(i));
        std::string call = i ? std::string("f").append(std::to_string(i - 1)).append("(a)") : "a";
        snprintf(text, sizeof text, "text%05d", i);
        s += "    function int " + f + "(int a)\n    {\n        int x;\n        x = " + call +
             " + a;\n        while (x > 0)\n            x = x - 1;\n        Trace(\"" + text +
             "\");\n        return x;\n    }\n";
    }
    return s + "    state Idle\n    {\n        total = f" + std::to_string(n - 1) +
           "(3);\n        return Idle, 5;\n    }\n}\n";
}

// Sources of every kind of statement and routine (loops, temporaries, strings,
// calls of built-in and script functions, recursion, statements after a
// return, locals declared between statements, object locals): the bodies of their modules
// (inflated, so that no compressor's choices count) keep the bytes that the compiler wrote while it
// generated each routine only once it was read whole.
TEST(OrvancModule, ModuleBodiesKeepTheirBytes) {
    Workspace w("kept_bytes");
    struct Case {
        const char* name;
        const char* source;
        const char* sha256; // of the two streams inflated, one after the other
    } cases[] = {
        {"edges", R"(unit "Edge"
{
    int a;
    int b;
    int c;
    int marks[];
    unit prey;

    function int Plain(int x)
    {
        int y;
        y = x * (x + 1) - (x * 2);
        while (y > 100)
            y = y - 7;
        return y;
    }

    function int Rec(int n)
    {
        int k;
        k = n + (n * (n - 1));
        if (n > 0)
            return Rec(n - 1) + k;
        for (k = 0; k < 3; k = k + 1)
        {
            a = a + k;
        }
        return k;
    }

    function int NoLoop(int n)
    {
        return n + (a * (b + c));
    }

    state Idle
    {
        a = (a + b) * (c - (a * b));
        marks[a] = (b + c);
        Trace("some text");
        while (a < 10)
        {
            a = a + 1;
            if (a == 5)
                break;
        }
        b = Plain(a) + (c * (a + 1));
        c = NoLoop(b);
        a = Rec(3);
        return Idle, 10;
    }

    state Other
    {
        a = 1;
        return Idle;
        a = 2;
        b = Plain(3);
        Trace("dead text");
    }

    state Third
    {
        prey = FindClosestEnemy();
        do
        {
            a = a - (b * (c + a));
        } while (a > 0);
        Trace("before call");
        b = Rec(a);
        a = (b + c) * (a + (b * c));
        Trace("after call");
        return Third, 5;
    }

    event OnCannonFoundTarget(int x, unit u)
    {
        unit v;
        v = u;
        a = x + (b * (x + c));
        Trace("found");
        return 1;
    }

    event OnHit()
    {
        for (a = 0; a < 10; a = a + 1)
            b = b + (a * (c + b));
        return Plain(b);
    }
}
)",
         "39252bd040ab2ac32cedd05fcecbf87ba92a81ccbdef30ecc38bbb071a4939de"},
        {"loops", R"(unit "Edge2"
{
    int a;
    int b;
    state Idle
    {
        return Idle;
    }
    state Loopy
    {
        a = 1;
        while (a < 1000)
            a = a + (b * (a + 1));
        return Loopy;
    }
    function int F(int x)
    {
        while (x > 0)
            x = x - 1;
        return x;
    }
    function int Dead(int x)
    {
        int y;
        y = x;
        return y;
        y = 2;
        y = 3;
    }
    function int Mixed(int x)
    {
        int y;
        y = x + 1;
        y = y * 2;
        int z;
        z = (y + 1) * (x + 2);
        y = z - (x * y);
        int w;
        w = y;
        return w;
    }
    state Calls
    {
        a = (a + 1) * (b + (a * 2));
        b = F(a);
        return Calls;
    }
}
)",
         "724da0275ace63666d5997c3b196d5a95d0c87fc972c2821a807e2abf6401ea5"},
    };
    w.Write("hash.py", "import hashlib, sys, zlib\n"
                       "data, body = open(sys.argv[1], \"rb\").read(), b\"\"\n"
                       "while data:\n"
                       "    stream = zlib.decompressobj()\n"
                       "    body += stream.decompress(data)\n"
                       "    data = stream.unused_data\n"
                       "print(hashlib.sha256(body).hexdigest())\n");
    for (const Case& c : cases) {
        w.Write(std::string(c.name) + ".src", c.source);
        RunResult r = w.Run({"-w-", "-g", "12345678-9abc-def0-1122-334455667788",
                             std::string(c.name) + ".src", std::string(c.name) + ".bin"});
        ASSERT_EQ(r.status, 0) << c.name << r.err;
        RunResult h = RunOracle("python3 hash.py " + std::string(c.name) + ".bin", w.dir);
        EXPECT_EQ(h.out, std::string(c.sha256) + "\n") << c.name << h.err;
    }
}

TEST(OrvancModule, GrowthBeyondTheFirstStepsKeepsTheModule) {
    // 2,000 functions: a code buffer of 57 times the first growth step, a
    // data area of 5, 6,000 label fix-ups. Each function adds the same code;
    // its text and its calls land where its place says.
    Workspace w("growth");
    const std::string guid = "12345678-9abc-def0-1122-334455667788";
    std::map<int, std::map<std::string, std::string>> m;
    for (int n : {1, 2, 2000}) {
        std::string src = std::string("g").append(std::to_string(n)).append(".src");
        std::string bin = std::string("g").append(std::to_string(n)).append(".bin");
        w.Write(src, GrowthSource(n));
        RunResult r = w.Run({"-w-", "-g", guid, src, bin});
        ASSERT_EQ(r.status, 0) << r.err;
        m[n] = w.Read(bin);
        ASSERT_EQ(m[n]["ok"], "1") << m[n]["error"];
    }
    const int n = 2000;
    const long perFunction = std::stol(m[2]["code_size"]) - std::stol(m[1]["code_size"]);
    EXPECT_EQ(perFunction, 116);
    EXPECT_EQ(std::stol(m[n]["code_size"]), std::stol(m[1]["code_size"]) + (n - 1) * perFunction);
    EXPECT_EQ(m[n]["data_size"], std::to_string(10 * n));
    EXPECT_EQ(m[n]["data_fixup_count"], std::to_string(n));
    // One Trace per function; the generated routines call three built-ins.
    EXPECT_EQ(m[n]["native_fixup_count"], std::to_string(n + 3));
    std::string texts;
    char text[16];
    for (int i = 0; i < n; ++i) {
        snprintf(text, sizeof text, "text%05d", i);
        texts.append(text).push_back('\0');
    }
    std::string hex;
    for (unsigned char c : texts) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    EXPECT_EQ(m[n]["data"], hex);
    // The module as the compiler wrote it before its buffers grew by
    // doubling (they grew by fixed steps then); the same bytes since.
    std::string bytes = ReadBytes(w.dir + "/g2000.bin");
    EXPECT_EQ(bytes.size(), 21234u);
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()), 0x47f525c4u);
}

// --- the mistakes users make ---

TEST(OrvancMistakes, AnOutputThatIsTheSourceIsRefused) {
    Workspace w("same");
    const std::string src = w.dir + "/a.src";
    std::vector<std::string> outputs = {"a.src", "./a.src", src};
    std::error_code ec;
    w.Write("a.src", kSimple);
    std::filesystem::create_hard_link(src, w.dir + "/hard.bin", ec);
    if (!ec) outputs.push_back("hard.bin");
    std::filesystem::create_symlink("a.src", w.dir + "/link.bin", ec);
    if (!ec) outputs.push_back("link.bin");
    for (const std::string& out : outputs) {
        RunResult r = w.Run({"-w-", "a.src", out});
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_EQ(r.out, kBanner + "-w-\n") << out;
        EXPECT_EQ(r.err,
                  out + "(0) : error C0000: Cannot write the compiled module over its source\n");
        EXPECT_EQ(ReadBytes(src), kSimple) << out;
        EXPECT_EQ(Leftovers(w, "hard.bin"), std::vector<std::string>{}) << out;
        EXPECT_EQ(Leftovers(w, "link.bin"), std::vector<std::string>{}) << out;
    }
    // A source named as a temporary output might be is no module's temporary
    // file: those are created new, never over an existing file.
    w.Write("m.tmp~", kSimple);
    RunResult r = w.Run({"-w-", "m.tmp~", "m"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadBytes(w.dir + "/m.tmp~"), kSimple);
    EXPECT_TRUE(w.Exists("m"));
    // Another file of the same text is no clash.
    w.Write("b.src", kSimple);
    EXPECT_EQ(w.Run({"-w-", "a.src", "b.src"}).status, 0);
    EXPECT_EQ(ReadBytes(src), kSimple);
}

TEST(OrvancMistakes, ErrorsNameTheCulpritAtItsLine) {
    Workspace w("names");
    const std::string head = "unit \"x\"\n{\n";
    struct Case {
        std::string body; // from line 3
        std::string err;  // after "s.src"
    } cases[] = {
        {"state Idle\n{\n    FireAtWill(1);\n}\n}\n",
         "(5) : error C0000: Unknown variable, function or constants 'FireAtWill'"},
        {"state Idle\n{\n    Trace(1, \"a\");\n}\n}\n",
         "(5) : error C0000: Cannot find suitable function 'Trace(int, string)'"},
        {"unit u;\nstate Idle\n{\n    u.Nope();\n}\n}\n",
         "(6) : error C0000: Unknown member or function 'Nope'"},
        {"tnak t;\n}\n", "(3) : error C0000: unknown type 'tnak'"},
        {"event Hit(Unit who) { }\n}\n", "(3) : error C0000: unknown type 'Unit'"},
        {"state Idle;\nstate Go\n{\n    return Go;\n}\n}\n\n\n",
         "(3) : error C0000: Undefined state 'Idle'"},
        {"state Go\n{\n    return Gone;\n}\n}\n", "(5) : error C0000: Unknown state name 'Gone'"},
        {"int hp;\nunit hp;\n}\n", "(4) : error C0000: variable already defined 'hp'"},
        {"consts { far = 1; far = 2; }\n}\n", "(3) : error C0000: constant already defined 'far'"},
        {"state Go { }\nstate Go { }\n}\n", "(4) : error C0000: State already defined 'Go'"},
        {"function int f() { return 1; }\nfunction int f() { return 2; }\n}\n",
         "(4) : error C0000: Function already defined 'f'"},
        {"event Tock() { }\n}\n", "(3) : error C0000: Unknown kind of event 'Tock'"},
    };
    for (const Case& c : cases) {
        w.Write("s.src", head + c.body);
        RunResult r = w.Run({"-w-", "s.src", "s.bin"});
        EXPECT_EQ(r.status, 1) << c.body;
        EXPECT_EQ(r.err, "s.src" + c.err + "\n") << c.body;
        EXPECT_FALSE(w.Exists("s.bin")) << c.body;
    }
    // The base class too, and a name of no class at all.
    w.Write("b.src", "tonk \"x\"\n{\n}\n");
    EXPECT_EQ(w.Run({"-w-", "b.src", "b.bin"}).err,
              "b.src(1) : error C0000: unknown type 'tonk'\n");
}

TEST(OrvancMistakes, TokensBeyondTheirRoomAreNamedAsSuch) {
    Workspace w("limits");
    const std::string word(256, 'w'), text(256, 't'), digits = std::string(255, '0') + "7";
    struct Case {
        std::string source, err;
    } cases[] = {
        {"unit \"x\"\n{\n    int " + word + ";\n}\n",
         "l.src(3) : error C0000: Identifier too long (at most 255 characters)\n"},
        {"unit \"x\"\n{\n    state Idle\n    {\n        Trace(\"" + text + "\");\n    }\n}\n",
         "l.src(5) : error C0000: String too long (at most 255 characters)\n"},
        // Pieces joined into one string count together, from the first one's line.
        {"unit \"x\"\n{\n    state Idle\n    {\n        Trace(\"" + text.substr(0, 200) +
             "\"\n \"" + text.substr(0, 56) + "\");\n    }\n}\n",
         "l.src(5) : error C0000: String too long (at most 255 characters)\n"},
        {"unit \"x\"\n{\n    int a;\n    state Idle\n    {\n        a = " + digits +
             ";\n    }\n}\n",
         "l.src(6) : error C0000: Number too long (at most 255 digits)\n"},
        // At the limit they are taken.
        {"unit \"x\"\n{\n    int " + word.substr(1) + ";\n    state Idle\n    {\n        Trace(\"" +
             text.substr(1) + "\");\n        " + word.substr(1) + " = " + digits.substr(1) +
             ";\n    }\n}\n",
         ""},
        // A line has no limit: a comment and blanks beyond 16 MiB, the size
        // at which a growing token buffer would give up.
        {"unit \"x\"\n{\n// " + std::string(17 << 20, 'c') + "\n    int a;" +
             std::string(17 << 20, ' ') + "int b;\n}\n",
         ""},
    };
    for (const Case& c : cases) {
        w.Write("l.src", c.source);
        RunResult r = w.Run({"-w-", "l.src", "l.bin"});
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << c.err;
        EXPECT_EQ(w.Exists("l.bin"), c.err.empty()) << c.err;
        std::filesystem::remove(w.dir + "/l.bin");
    }
}

TEST(OrvancMistakes, AByteOrderMarkIsSkipped) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string guid = "12345678-9abc-def0-1122-334455667788";
    const std::string src =
        "unit \"Known\"\n{\n    state Idle\n    {\n        Trace(\"Index key\");"
        "\n        Trace(\"other\");\n    }\n}\n";
    // The same files with and without the mark: the same output, byte for byte.
    std::map<bool, RunResult> runs;
    std::map<bool, std::string> modules;
    for (bool mark : {false, true}) {
        Workspace w(mark ? "bom_with" : "bom_without");
        w.Write("language.lan", Lan({"Known"}));
        w.Write("OrvanCMPEx.idx", (mark ? bom : "") + "Index key\n");
        w.Write("s.src", (mark ? bom : "") + src);
        runs[mark] = w.Run({"-g", guid, "s.src", "s.bin"});
        modules[mark] = ReadBytes(w.dir + "/s.bin");
    }
    EXPECT_EQ(runs[false].status, 0) << runs[false].err;
    EXPECT_EQ(runs[false].err, "s.src(6) : warning C0101: Unknown string to translate 'other'\n");
    EXPECT_EQ(runs[true].status, 0);
    EXPECT_EQ(runs[true].out, runs[false].out);
    EXPECT_EQ(runs[true].err, runs[false].err);
    EXPECT_FALSE(modules[false].empty());
    EXPECT_EQ(modules[true], modules[false]);
}

// A UTF-16 source or index file, with either mark, is refused with one line
// that names it and says why; nothing is compiled.
TEST(OrvancMistakes, Utf16TextIsNamedAsSuch) {
    const std::string why = "the file is UTF-16 text; it must be single-byte text (ASCII, the "
                            "Windows code page, or UTF-8 with or without its mark)\n";
    auto utf16 = [](const std::string& text, bool bigEndian) {
        std::string r = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : text)
            r += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return r;
    };
    for (bool bigEndian : {false, true}) {
        for (bool inIndex : {false, true}) {
            Workspace w(std::string("utf16_") + (bigEndian ? "be" : "le") +
                        (inIndex ? "_idx" : "_src"));
            const std::string what =
                std::string(bigEndian ? "FE FF" : "FF FE") + (inIndex ? " index file" : " source");
            if (inIndex) {
                w.Write("OrvanCMPEx.idx", utf16("Some key\n", bigEndian));
                w.Write("s.src", kSimple);
            } else {
                w.Write("s.src", utf16(kSimple, bigEndian));
            }
            RunResult r = w.Run({"-w-", "s.src", "s.bin"});
            const std::string file =
                inIndex ? std::filesystem::canonical(w.dir).string() + kSep + "OrvanCMPEx.idx"
                        : "s.src";
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_EQ(r.out, kBanner + "-w-\n") << what;
            EXPECT_EQ(r.err, file + "(0) : error C0000: " + why) << what;
            EXPECT_FALSE(w.Exists("s.bin")) << what;
        }
    }
}

// A full disk and a read-only directory: the module named with the
// system's reason, and nothing left behind.
TEST(OrvancMistakes, FullOrReadOnlyFileSystemsGiveTheReason) {
    Workspace w("scratch");
    w.Write("a.src", kSimple);
    for (auto kind : {ScratchMount::kFull, ScratchMount::kReadOnly}) {
        ScratchMount m(w.dir + "/mnt", kind);
        if (!m.Why().empty()) GTEST_SKIP() << m.Why();
        RunResult r = w.Run({"-w-", "a.src", "mnt/out.bin"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "mnt/out.bin(0) : error C0000: Cannot write the compiled module" +
                             Because(kind == ScratchMount::kFull ? ENOSPC : EROFS) + "\n");
        for (const auto& e : std::filesystem::directory_iterator(w.dir + "/mnt"))
            EXPECT_TRUE(e.path().filename().string().starts_with("filler")) << e.path();
    }
}

TEST(OrvancMistakes, DamagedFilesBesideTheCompiler) {
    Workspace w("damaged");
    const std::string src =
        "unit \"\"\n{\n    state Idle\n    {\n        Trace(\"first\");\n        Trace(\"after\");"
        "\n        Trace(\"" +
        std::string(255, 'k') + "\");\n    }\n}\n";
    w.Write("s.src", src);
    // An over-long index line is reported at its own line; the line goes,
    // the keys after it stay.
    w.Write("OrvanCMPEx.idx", "first\n\n" + std::string(300, 'k') + "\nafter\n");
    std::string dir = std::filesystem::canonical(w.dir).string() + kSep;
    RunResult r = w.Run({"s.src", "s.bin"});
    EXPECT_EQ(r.out,
              kBanner + "s.src\n" + dir +
                  "OrvanCMPEx.idx(3) : error C0000: line too long (at most 256 characters)\n" +
                  "    0 error(s), 0 warning(s)\n");
    EXPECT_EQ(r.err, NoLanguageFileNote(w) +
                         "s.src(7) : warning C0101: Unknown string to translate '" +
                         std::string(255, 'k') + "'\n");
    EXPECT_EQ(r.status, 0);
    // Without the check, neither the warnings nor the note.
    EXPECT_EQ(w.Run({"-w-", "s.src", "s.bin"}).err, "");

    // A damaged language file: one warning, and the run goes on as without one.
    std::filesystem::remove(w.dir + "/OrvanCMPEx.idx");
    RunResult none = w.Run({"s.src", "none.bin"});
    const std::string full = Lan({"first", "after"});
    const std::string damaged[] = {
        "", "LAN", full.substr(0, 4) + std::string("\x02\0\0\0", 4) + full.substr(8),
        full.substr(0, full.size() - 3), // the first entry is whole, the second is not
    };
    for (const std::string& lan : damaged) {
        w.Write("language.lan", lan);
        RunResult d = w.Run({"s.src", "d.bin"});
        EXPECT_EQ(d.status, 0);
        EXPECT_EQ(d.out, none.out);
        EXPECT_EQ(d.err,
                  dir + "language.lan(0) : warning C0000: not a valid language file, ignored\n" +
                      none.err)
            << lan.size();
    }
    w.Write("language.lan", full);
    EXPECT_EQ(w.Run({"s.src", "d.bin"}).err,
              "s.src(7) : warning C0101: Unknown string to translate '" + std::string(255, 'k') +
                  "'\n");
}
#ifndef _WIN32 // both streams into one file by the build machine's shell
// Standard output and standard error of a run as they were written, into one
// file, and the exit status after them.
std::string RunMerged(const Workspace& w, const std::vector<std::string>& args) {
    std::string command = ToolShellCommand(w.exe) + " ";
    for (const std::string& a : args)
        command += "'" + a + "' ";
    RunOracle(command + ">all.txt 2>&1; echo \"status $?\" >>all.txt", w.dir);
    return ReadBytes(w.dir + "/all.txt");
}

// A damaged language file, found at once or only by the walk that answers
// the index file's keys and the source's strings: its warning comes right
// after the banner, once, and the rest of the output is that of a run
// without a language file, byte for byte and in the same order.
TEST(OrvancMistakes, DamagedLanguageFileWarnsBeforeAnythingElse) {
    Workspace w("damaged_order");
    auto u32le = [](uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    const std::string full = Lan({"first", std::string("nul\0tail", 8), "after"});
    const std::string damaged[] = {
        "LAN",
        full.substr(0, 8) + u32le(0x7FFFFFFF) + full.substr(12),  // count beyond the size
        full.substr(0, 8) + u32le(4) + full.substr(12),           // one entry more than there are
        full.substr(0, full.size() - 1),                          // the last text runs past the end
        full.substr(0, 12) + u32le(0xFFFFFFF0) + full.substr(16), // a name runs past the end
        full + u32le(3),                                          // trailing bytes are no damage
        std::string("\xff\xa1\xd0\x00", 4) + full,                // behind a stream header
    };
    const std::string withStrings = "unit \"\"\n{\n    state Idle\n    {\n        Trace(\"first\");"
                                    "\n        Trace(\"nul\");\n        Trace(\"after\");\n"
                                    "        return Idle, 5;\n    }\n}\n";
    const std::string withoutStrings = "unit \"\"\n{\n    state Idle\n    {\n"
                                       "        return Idle, 5;\n    }\n}\n";
    w.Write("with.src", withStrings);
    w.Write("without.src", withoutStrings);
    const std::string dir = std::filesystem::canonical(w.dir).string() + kSep;
    const std::string warning =
        dir + "language.lan(0) : warning C0000: not a valid language file, ignored\n";
    // No index file, one without a known key, one whose line 2 is known, and
    // one of a single line too long, which asks nothing.
    const std::string indexes[] = {"", "Index key\n", "other\nAFTER\nlate\n",
                                   std::string(300, 'k') + "\n"};
    const std::vector<std::string> runs[] = {
        {"-g", "12345678-1234-1234-1234-123456789abc", "with.src", "o.bin"},
        {"-w-", "with.src", "o.bin"},
        {"without.src", "o.bin"},
    };
    // Each pair of index and command line meets one damaged file in turn, so
    // that every damaged file and every pair is run; ORVAN_FULL_ROUNDS=1
    // (tools/rounds.sh) crosses them all.
    const bool crossAll = FullRounds();
    size_t pair = 0;
    for (const std::string& idx : indexes) {
        std::filesystem::remove(w.dir + "/OrvanCMPEx.idx");
        if (!idx.empty()) w.Write("OrvanCMPEx.idx", idx);
        for (const auto& args : runs) {
            const size_t turn = pair++ % std::size(damaged);
            const std::string head = kBanner + args[0] + "\n";
            std::filesystem::remove(w.dir + "/language.lan");
            const std::string none = RunMerged(w, args);
            ASSERT_EQ(none.substr(0, head.size()), head);
            w.Write("language.lan", full);
            // The sound file counts: a known key or string shows it.
            const std::string sound = RunMerged(w, args);
            if (idx.starts_with("other") || args[0] == "-g") {
                EXPECT_NE(sound, none) << idx << args[0];
            }
            for (size_t d = 0; d < std::size(damaged); ++d) {
                if (!crossAll && d != turn) continue;
                const std::string& lan = damaged[d];
                w.Write("language.lan", lan);
                const std::string got = RunMerged(w, args);
                const bool trailing = lan == full + u32le(3);
                EXPECT_EQ(got, trailing ? sound : head + warning + none.substr(head.size()))
                    << idx << args[0] << " " << lan.size();
            }
        }
    }
}
#endif

#ifndef _WIN32 // the runs are started together by the build machine's shell
// Two runs writing one output at once (as make -j may start them) each write
// a file of their own: the output is then one whole module or the other,
// never a mixture, and no temporary file is left.
TEST(OrvancModule, TwoRunsWritingOneOutput) {
    Workspace w("two_runs");
    std::string source = "unit \"Two\"\n{\n    int a;\n    state Idle\n    {\n";
    for (int i = 0; i < 3000; ++i)
        source += "        a = a + " + std::to_string(i) + ";\n";
    w.Write("two.src", source + "        return Idle, 5;\n    }\n}\n");
    const std::string guids[2] = {"11111111-2222-3333-4444-555555555555",
                                  "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"};
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(
            w.Run({"-w-", "-g", guids[i], "two.src", "alone" + std::to_string(i) + ".bin"}).status,
            0);
    // Python's zlib splits each file into its streams: the output must hold
    // exactly those of one single run.
    w.Write("which.py", "import sys, zlib\n"
                        "def streams(path):\n"
                        "    rest, out = open(path, 'rb').read(), []\n"
                        "    while rest:\n"
                        "        d = zlib.decompressobj()\n"
                        "        out.append(d.decompress(rest))\n"
                        "        if not d.eof: return None\n"
                        "        rest = d.unused_data\n"
                        "    return out\n"
                        "got = streams('out.bin')\n"
                        "print('alone0' if got == streams('alone0.bin') else\n"
                        "      'alone1' if got == streams('alone1.bin') else 'mixed')\n");
    const std::string run = ToolShellCommand(w.exe) + " -w- -g ";
    for (int round = 0; round < 4; ++round) {
        RunResult r = RunOracle(run + guids[0] + " two.src out.bin >/dev/null 2>&1 & p=$!; " + run +
                                    guids[1] + " two.src out.bin >/dev/null 2>&1; b=$?; " +
                                    "wait $p; echo $? $b $(python3 which.py)",
                                w.dir);
        std::string line = r.out.substr(0, r.out.find('\n'));
        EXPECT_TRUE(line == "0 0 alone0" || line == "0 0 alone1") << round << ": " << r.out;
        EXPECT_EQ(Leftovers(w, "out.bin"), std::vector<std::string>{}) << round;
    }
}
#endif

#ifndef _WIN32 // FIFOs, sockets, devices and a file size limit
// A socket of its own at path (bound, so that it exists as a file).
bool MakeSocket(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) return close(fd), false;
    memcpy(a.sun_path, path.c_str(), path.size() + 1);
    bool made = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return made;
}

// An output that is neither a file nor a link (a FIFO, a socket, a device) is
// refused with the system's reason and stays what it was; a link is
// replaced by the module, whatever it leads to, and its target is left.
TEST(OrvancMistakes, AnOutputThatIsNoFileIsRefused) {
    Workspace w("nofile");
    w.Write("a.src", kSimple);
    w.Write("old.bin", "old");
    ASSERT_EQ(mkfifo((w.dir + "/pipe.bin").c_str(), 0600), 0);
    // (A socket's path must be short: it is bound by its relative name.)
    std::string here = std::filesystem::current_path().string();
    std::filesystem::current_path(w.dir);
    bool socketMade = MakeSocket("sock.bin");
    std::filesystem::current_path(here);
    std::filesystem::create_symlink("old.bin", w.dir + "/link.bin");
    std::filesystem::create_symlink("pipe.bin", w.dir + "/pipelink.bin");
    std::filesystem::create_symlink("nowhere/x.bin", w.dir + "/dangling.bin");
    struct Case {
        std::string output, kindBefore, kindAfter;
    } cases[] = {
        {"pipe.bin", "fifo", "fifo"},     {"sock.bin", "socket", "socket"},
        {"link.bin", "link", "file"},     {"pipelink.bin", "link", "file"},
        {"dangling.bin", "link", "file"},
    };
    for (const Case& c : cases) {
        if (c.output == "sock.bin" && !socketMade) continue;
        ASSERT_EQ(FileKind(w.dir + "/" + c.output), c.kindBefore) << c.output;
        RunResult r = w.Run({"-w-", "a.src", c.output});
        bool refused = c.kindAfter != "file";
        EXPECT_EQ(r.status, refused ? 1 : 0) << c.output;
        EXPECT_EQ(r.out, kBanner + "-w-\n" + (refused ? "" : "    0 error(s), 0 warning(s)\n"))
            << c.output;
        EXPECT_EQ(r.err, refused
                             ? c.output + "(0) : error C0000: Cannot write the compiled module" +
                                   Because(EINVAL) + "\n"
                             : "")
            << c.output;
        EXPECT_EQ(FileKind(w.dir + "/" + c.output), c.kindAfter) << c.output;
        if (!refused) {
            EXPECT_EQ(w.Read(c.output)["status"], "0") << c.output;
        }
        EXPECT_EQ(Leftovers(w, c.output), std::vector<std::string>{}) << c.output;
    }
    // What the links led to is untouched.
    EXPECT_EQ(ReadBytes(w.dir + "/old.bin"), "old");
    EXPECT_EQ(FileKind(w.dir + "/pipe.bin"), "fifo");
    EXPECT_FALSE(std::filesystem::exists(w.dir + "/nowhere"));
}

// A device made in the test's own directory is refused as a FIFO is, and
// stays a device.
TEST(OrvancMistakes, ADeviceAsOutputIsRefused) {
    Workspace w("device");
    w.Write("a.src", kSimple);
    const std::string dev = w.dir + "/null.bin";
    if (mknod(dev.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device can be made here (" << strerror(errno) << "; needs root)";
    RunResult r = w.Run({"-w-", "a.src", "null.bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "null.bin(0) : error C0000: Cannot write the compiled module" +
                         Because(EINVAL) + "\n");
    EXPECT_EQ(FileKind(dev), "device");
    EXPECT_EQ(Leftovers(w, "null.bin"), std::vector<std::string>{});
}

// Interrupted while it writes the module (Ctrl-C, kill, a closed terminal),
// a run ends by the signal, removes its temporary file and leaves the old
// module. The signal is sent once the temporary file is there (a module of
// 10,000 functions takes some milliseconds to write); a run that ended
// before it came is tried again.
TEST(OrvancModule, AnInterruptedWriteLeavesTheOldModule) {
    Workspace w("interrupted");
    w.Write("big.src", GrowthSource(10000));
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        std::string what = strsignal(sig);
        int status = 0;
        bool sent = RunUntilSignalled(
            w.exe, {"-w-", "big.src", "out.bin"}, w.dir, sig, [&] { w.Write("out.bin", "old"); },
            [&] { return !Leftovers(w, "out.bin").empty(); }, &status);
        ASSERT_TRUE(sent) << what << ": every run ended before its signal";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << what << ": " << status;
        EXPECT_EQ(ReadBytes(w.dir + "/out.bin"), "old") << what;
        EXPECT_EQ(Leftovers(w, "out.bin"), std::vector<std::string>{}) << what;
    }
}

// Past the file size limit the module's write fails with the system's
// reason, also where the limit's signal would end the program: the old
// module stays and no temporary file is left.
TEST(OrvancMistakes, FileSizeLimitKeepsTheOldModule) {
    Workspace w("limit");
    w.Write("a.src", kSimple);
    // One GUID: every run writes the same bytes, so that the limits fall
    // inside the module.
    const std::string guid = "12345678-9abc-def0-1122-334455667788";
    ASSERT_EQ(w.Run({"-w-", "-g", guid, "a.src", "whole.bin"}).status, 0);
    const long size = static_cast<long>(std::filesystem::file_size(w.dir + "/whole.bin"));
    for (long limit : {0L, size / 2, size - 1}) {
        for (bool ends : {true, false}) {
            std::string what = std::to_string(limit) + (ends ? " (signal)" : " (ignored)");
            w.Write("out.bin", "old");
            RunOptions options;
            options.fileSizeLimit = limit;
            options.limitEndsProgram = ends;
            RunResult r =
                RunProgram(w.exe, {"-w-", "-g", guid, "a.src", "out.bin"}, w.dir, options);
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_EQ(r.out, kBanner + "-w-\n") << what;
            EXPECT_EQ(r.err, "out.bin(0) : error C0000: Cannot write the compiled module" +
                                 Because(EFBIG) + "\n")
                << what;
            EXPECT_EQ(ReadBytes(w.dir + "/out.bin"), "old") << what;
            EXPECT_EQ(Leftovers(w, "out.bin"), std::vector<std::string>{}) << what;
        }
    }
}
#endif

} // namespace
