// Runs the zvpack program end to end in temporary directories and reads the
// archives it writes with the reader of zvpack_test_util.h.
#include "zvpack_test_util.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {
using namespace zvtest;

std::string Fresh(const std::string& name) {
    return TestDir("zvpack_" + name);
}

std::string Stars(int n) {
    return std::string(static_cast<size_t>(n), '*');
}

uint64_t NowFileTime() {
    using namespace std::chrono;
    auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<uint64_t>(ns / 100) + 116444736000000000ull;
}

Archive MustRead(const std::string& path) {
    Archive a;
    std::string error;
    EXPECT_TRUE(ReadArchive(path, a, error)) << path << ": " << error;
    return a;
}

std::set<std::string> EntryNames(const std::string& path) {
    std::set<std::string> names;
    for (const Entry& e : MustRead(path).entries)
        names.insert(e.name);
    return names;
}

// Every entry's data equals its source file under dir.
void ExpectEntriesMatch(const Archive& a, const std::string& dir) {
    for (const Entry& e : a.entries) {
        std::string data, path = e.name;
        std::replace(path.begin(), path.end(), '\\', '/');
        ASSERT_TRUE(EntryData(a, e, data)) << e.name;
        EXPECT_EQ(data, ReadBytes(dir + "/" + path)) << e.name;
        EXPECT_EQ(e.unpacked, data.size()) << e.name;
    }
}

// The blobs lie back to back behind the header blob and end at the data end.
void ExpectContiguous(const Archive& a) {
    u32 at = static_cast<u32>(a.headerBlob);
    for (const Entry& e : a.entries) {
        EXPECT_EQ(e.offset, at) << e.name;
        at += e.stored;
    }
    EXPECT_EQ(at, a.dataEnd);
}

TEST(ZvpackCommandLine, BadArgumentsAndLettersWithoutWork) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int code;
    };
    const std::string bad = "error : bad arguments";
    const std::string usage =
        "use zvpack archive [d|u|a|p|c|e|r [pattern...]] or zvpack [archive] @script [symbol...]\n";
    const std::vector<Case> cases = {
        {{}, bad + "\n" + usage, 1},
        {{"t.zv", "q", "x"}, bad + " q\n" + usage, 1},
        {{"t.zv", "ab", "x"}, bad + " ab\n" + usage, 1},
        {{"t.zv", ""}, bad + " \n" + usage, 1},
        {{"t.zv", "d"}, bad + " d\n" + usage, 1},
        {{"t.zv", "u"}, bad + " u\n" + usage, 1},
        {{"t.zv", "a"}, bad + " a\n" + usage, 1},
        {{"t.zv", "e", "x"}, bad + " x\n" + usage, 1},
        {{"t.zv", "--help"}, bad + " --help\n" + usage, 1}, // options come first
        {{"t.zv", "--version"}, bad + " --version\n" + usage, 1},
        {{"t.zv", "e"}, "", 0},
        {{"t.zv", "R", "x", "y"}, "", 0},
        {{"t.zv", "u", "data/a.txt"}, "", 0}, // update is queued and skipped
    };
    for (const Case& c : cases) {
        std::string dir = Fresh("cmdline");
        WriteText(dir + "/data/a.txt", "abc");
        ZvResult r = RunZvpack(dir, c.args);
        std::string shown;
        for (auto& a : c.args)
            shown += a + " ";
        EXPECT_EQ(r.out, c.out + kClosing) << shown;
        EXPECT_EQ(r.code, c.code) << shown;
        // Nothing was added, so no archive is left behind.
        EXPECT_FALSE(fs::exists(dir + "/t.zv")) << shown;
    }
}

// The help: the usage line, then a line for the archive alone, each letter
// the usage line shows and the script form; the version: its one line.
TEST(ZvpackCommandLine, HelpShowsEveryFormAndVersionItsLine) {
    const std::string usage =
        "use zvpack archive [d|u|a|p|c|e|r [pattern...]] or zvpack [archive] @script [symbol...]\n";
    std::vector<std::vector<std::string>> asks = {{"--help"}, {"-h", "t.zv"}};
#ifdef _WIN32
    asks.push_back({"/?"});
#endif
    for (const auto& args : asks) {
        std::string dir = Fresh("help");
        ZvResult r = RunZvpack(dir, args);
        EXPECT_EQ(r.code, 0) << args[0];
        ASSERT_EQ(r.out.substr(0, usage.size()), usage) << r.out;
        ASSERT_GE(r.out.size(), usage.size() + strlen(kClosing));
        EXPECT_EQ(r.out.substr(r.out.size() - strlen(kClosing)), kClosing) << r.out;
        std::vector<std::string> lines;
        std::istringstream in(r.out.substr(usage.size()));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        auto has = [&](const std::string& start) {
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.compare(0, start.size(), start) == 0 && l.size() > start.size() + 4;
            });
        };
        EXPECT_TRUE(has("  archive  ")) << r.out;
        for (char letter : std::string("duapcer"))
            EXPECT_TRUE(has(std::string("  archive ") + letter + " ")) << letter << "\n" << r.out;
        EXPECT_TRUE(has("  [archive] @script [symbol...]")) << r.out;
        EXPECT_FALSE(fs::exists(dir + "/t.zv"));
    }
    std::string dir = Fresh("version");
    ZvResult r = RunZvpack(dir, {"--version"});
    EXPECT_EQ(r.out, "zvpack " ORVAN_VERSION "\n");
    EXPECT_EQ(r.code, 0);
}

// Once a source is refused nothing is written: the run stops at the
// eleventh error, however many names or files are left. Errors that leave
// the rest to be written let it go on to the end.
TEST(ZvpackCommandLine, ARunThatWritesNothingStopsAfterTenErrors) {
    struct Case {
        std::vector<std::string> args;
        int reported;     // error lines before the stop or the end
        bool archiveLeft; // the run wrote its archive
    };
    std::vector<std::string> missing = {"t.zv", "a"};
    std::vector<std::string> unmatched = {"t.zv", "a"};
    for (int i = 0; i < 40; ++i) {
        missing.push_back("gone/m" + std::to_string(100 + i) + ".txt");
        unmatched.push_back("data/*.n" + std::to_string(i));
    }
    unmatched.push_back("data/a.txt");
    std::vector<std::string> late = {"t.zv", "p", "data/a.txt"};
    late.insert(late.end(), missing.begin() + 2, missing.end());
    std::vector<Case> cases = {
        {missing, 11, false},
        {late, 11, false},     // one added first: still nothing written
        {unmatched, 40, true}, // patterns without files: a.txt is written
    };
#ifndef _WIN32
    // One wildcard over forty files that cannot be read.
    cases.push_back({{"t.zv", "a", "links/*.txt"}, 11, false});
#endif
    for (const Case& c : cases) {
        std::string dir = Fresh("stop_early");
        WriteText(dir + "/data/a.txt", "abc");
#ifndef _WIN32
        fs::create_directories(dir + "/links");
        for (int i = 0; i < 40; ++i)
            fs::create_symlink(dir + "/nowhere",
                               dir + "/links/l" + std::to_string(100 + i) + ".txt");
#endif
        ZvResult r = RunZvpack(dir, c.args);
        std::string shown = c.args[2] + " .. " + c.args.back();
        std::istringstream in(r.out);
        int errors = 0;
        std::vector<std::string> tail;
        for (std::string line; std::getline(in, line);) {
            if (line.compare(0, 8, "error : ") == 0) ++errors;
            tail.push_back(line);
        }
        EXPECT_EQ(errors, c.reported) << shown << "\n" << r.out;
        ASSERT_GE(tail.size(), 2u) << shown;
        EXPECT_EQ(tail[tail.size() - 1] + "\n", kClosing) << shown;
        // The eleventh error says so, whether the run stops there or not.
        EXPECT_NE(r.out.find("Too mant errors found\n"), std::string::npos) << shown;
        if (!c.archiveLeft) {
            EXPECT_EQ(tail[tail.size() - 2], "Too mant errors found") << shown;
        }
        EXPECT_EQ(r.code, 1) << shown;
        EXPECT_EQ(fs::exists(dir + "/t.zv"), c.archiveLeft) << shown;
        if (c.archiveLeft) {
            EXPECT_EQ(EntryNames(dir + "/t.zv"), std::set<std::string>{"a.txt"});
        }
    }
}

TEST(ZvpackCommandLine, ClosingWaitEndsWithoutInput) {
    std::string dir = Fresh("wait");
    for (Stdin in : {Stdin::kNull, Stdin::kClosed, Stdin::kText}) {
        ZvResult r = RunZvpack(dir, {"w.zv", "e"}, in, "\n");
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, kClosing);
    }
}

// Away from a terminal the closing wait reads nothing: input from a pipe
// stays for whoever reads it next, as in a shell loop over a list of files.
TEST(ZvpackCommandLine, ClosingWaitLeavesPipedInputToTheNextReader) {
    std::string dir = Fresh("wait_pipe");
    WriteText(dir + "/data/a.txt", "a");
    WriteText(dir + "/data/b.txt", "b");
    WriteText(dir + "/data/c.txt", "c");
    RunOptions piped;
    piped.input = RunOptions::kText;
    piped.inputText = "data/a.txt\ndata/b.txt\ndata/c.txt\n";
#ifdef _WIN32
    // No shell of this system to hand the rest on: the wait ends at once.
    RunResult w = RunProgram(ZVPACK_EXE, {"w.zv", "a", "data/a.txt"}, dir, piped);
    EXPECT_EQ(w.out, "Added file: a.txt\n" + std::string(kClosing));
    EXPECT_EQ(w.status, 0);
    return;
#endif
    // "$@" is the command that starts the tool (through the emulator where one is needed).
    auto shell = [&](const std::string& script) {
        std::vector<std::string> args = {"-c", script, "sh"};
        for (const std::string& word : ToolCommand(ZVPACK_EXE))
            args.push_back(word);
        return RunProgram("/bin/sh", args, dir, piped);
    };
    RunResult r = shell("\"$@\" w.zv r; cat");
    EXPECT_EQ(r.out, kClosing + piped.inputText);
    EXPECT_EQ(r.status, 0);

    r = shell("while read f; do \"$@\" w.zv a \"$f\"; done");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(EntryNames(dir + "/w.zv"), (std::set<std::string>{"a.txt", "b.txt", "c.txt"}))
        << r.out;
}

TEST(ZvpackList, AnEmptyFileListsAsAnEmptyArchive) {
    std::string dir = Fresh("list_empty");
    WriteBytes(dir + "/t.zv", "");
    ZvResult r = RunZvpack(dir, {"t.zv"});
    // A line of the full width ends without a line feed where the console
    // wraps it (Windows), and with one elsewhere.
#ifdef _WIN32
    const std::string wide = "";
#else
    const std::string wide = "\n";
#endif
    std::string expected = Stars(37) + " t.zv " + Stars(37) + wide +
                           "Flags: xxxxxxxC\n"
                           "Files inside: 0\n"
                           "Data size:         0B (0%)\n"
                           "Free space:        0B (100%)\n"
                           "\n"
                           "-------------------------------- Files list "
                           "------------------------------------" +
                           wide +
                           "Entry name:                              Flags:     Size:   Ratio:\n" +
                           Stars(80) + wide + kClosing;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(fs::file_size(dir + "/t.zv"), 0u);
    // It is filled like a new one.
    WriteText(dir + "/data/a.txt", "abc");
    EXPECT_EQ(RunZvpack(dir, {"t.zv", "p", "data/a.txt"}).code, 0);
    Archive a = MustRead(dir + "/t.zv");
    ASSERT_EQ(a.entries.size(), 1u);
}

TEST(ZvpackFormat, RawArchiveWithOneRawEntryHasTheExactLayout) {
    std::string dir = Fresh("raw_layout");
    WriteText(dir + "/data/a.txt", "hello");
    WriteText(dir + "/s.txt", "<zvFile <store raw.zv\n<store data/a.txt\n");
    uint64_t before = NowFileTime();
    ZvResult r = RunZvpack(dir, {"@s.txt"});
    uint64_t after = NowFileTime();
    EXPECT_EQ(r.out, std::string("Added file: a.txt\n") + kClosing);
    EXPECT_EQ(r.code, 0);
    std::string b = ReadBytes(dir + "/raw.zv");
    ASSERT_EQ(b.size(), 62u);
    EXPECT_EQ(b.substr(0, 8), std::string("\xFF\xA1\xD0\x30\x5A\x56\x00\x02", 8));
    EXPECT_NE(b.substr(8, 16), std::string(16, '\0')); // a fresh GUID
    EXPECT_EQ(u8(b[8 + 7]) >> 4, 4);                   // version 4 in Data3
    EXPECT_EQ(b.substr(24, 5), "hello");
    uint64_t time = uint64_t(LE32(b, 29)) | uint64_t(LE32(b, 33)) << 32;
    EXPECT_GE(time, before - 20000000); // within the run, with 2 s of slack
    EXPECT_LE(time, after + 20000000);
    std::string entry("\x01\x00\x05"
                      "a.txt\x00"
                      "\x18\x00\x00\x00\x05\x00\x00\x00\x05\x00\x00\x00",
                      21);
    EXPECT_EQ(b.substr(37, 21), entry);
    EXPECT_EQ(b.substr(58, 4), std::string("\x21\x00\x00\x00", 4));
}

TEST(ZvpackFormat, CommandLineArchivesAreCompressedAndHoldTheirSources) {
    std::string dir = Fresh("compressed");
    std::string big;
    for (int i = 0; i < 1000; ++i)
        big += static_cast<char>('a' + i % 7);
    WriteText(dir + "/data/a.txt", "first file\n");
    WriteText(dir + "/data/big.bin", big);
    WriteText(dir + "/data/b.txt", "stored one");
    WriteText(dir + "/data/empty.txt", "");
    ZvResult r = RunZvpack(dir, {"c.zv", "p", "data/a.txt", "data/big.bin", "data/empty.txt"});
    // Each pattern is an add of its own: one line each, no count line.
    EXPECT_EQ(r.out, std::string("Added file: a.txt\nAdded file: big.bin\nAdded file: "
                                 "empty.txt\n") +
                         kClosing);
    EXPECT_EQ(r.code, 0);
    r = RunZvpack(dir, {"c.zv", "A", "data/b.txt"}); // letters ignore case; stored
    EXPECT_EQ(r.out, std::string("Added file: b.txt\n") + kClosing);

    Archive a = MustRead(dir + "/c.zv");
    EXPECT_TRUE(a.compressed);
    EXPECT_EQ(a.headerWord, 0x31D0A1FFu);
    EXPECT_EQ(a.typeId, 0x0200565Au);
    ASSERT_EQ(a.entries.size(), 4u);
    EXPECT_EQ(a.entries[0].flags, 0x01);
    EXPECT_EQ(a.entries[1].flags, 0x01);
    EXPECT_EQ(a.entries[2].flags, 0x01);
    EXPECT_EQ(a.entries[3].flags, 0x00);
    EXPECT_EQ(a.entries[2].unpacked, 0u);
    EXPECT_GT(a.entries[2].stored, 0u); // a zlib stream of nothing
    EXPECT_EQ(a.entries[3].stored, 10u);
    ExpectEntriesMatch(a, dir + "/data");
    ExpectContiguous(a);
    EXPECT_EQ(a.directoryBlob + 4, a.trailer); // no kept bytes
    EXPECT_EQ(a.bytes.size(), a.dataEnd + a.trailer);

    // The listing shows the ratio of compressed entries.
    r = RunZvpack(dir, {"c.zv"});
    char line[128];
    snprintf(line, sizeof line, "big.bin%33sxxxxxxxC    1000B    %02u%%\n", "",
             a.entries[1].stored * 100 / 1000);
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("b.txt" + std::string(35, ' ') + "xxxxxxxx      10B \n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Files inside: 4\n"), std::string::npos);
}

TEST(ZvpackFormat, CommittingWithoutChangesLeavesEveryByte) {
    std::string dir = Fresh("nochange");
    WriteText(dir + "/data/a.txt", "abc");
    ASSERT_EQ(RunZvpack(dir, {"n.zv", "p", "data/a.txt"}).code, 0);
    std::string before = ReadBytes(dir + "/n.zv");
    for (auto args : std::vector<std::vector<std::string>>{{"n.zv"}, {"n.zv", "e"}})
        EXPECT_EQ(RunZvpack(dir, args).code, 0);
    EXPECT_EQ(ReadBytes(dir + "/n.zv"), before);
}

TEST(ZvpackOperations, DeleteRewritesTheDirectoryAndKeepsTheFileSize) {
    std::string dir = Fresh("delete");
    WriteText(dir + "/data/a.txt", "aaaa");
    WriteText(dir + "/data/b.txt", "bbbbbb");
    WriteText(dir + "/data/c.txt", "cc");
    ASSERT_EQ(RunZvpack(dir, {"d.zv", "a", "data/a.txt", "data/b.txt", "data/c.txt"}).code, 0);
    Archive before = MustRead(dir + "/d.zv");

    ZvResult r = RunZvpack(dir, {"d.zv", "d", "data/b.txt"});
    EXPECT_EQ(r.out, std::string("Deleted file b.txt\n") + kClosing);
    Archive after = MustRead(dir + "/d.zv");
    EXPECT_EQ(after.bytes.size(), before.bytes.size());
    EXPECT_EQ(after.dataEnd, before.dataEnd);
    EXPECT_EQ(after.bytes.substr(0, after.dataEnd), before.bytes.substr(0, before.dataEnd));
    ASSERT_EQ(after.entries.size(), 2u);
    EXPECT_EQ(after.entries[0].name, "a.txt");
    EXPECT_EQ(after.entries[1].name, "c.txt");
    EXPECT_EQ(after.entries[1].offset, before.entries[2].offset);
    EXPECT_LT(after.directoryBlob + 4, after.trailer); // the leftover bytes are kept
    ExpectEntriesMatch(after, dir + "/data");

    r = RunZvpack(dir, {"d.zv", "d", "data/*.txt"});
    EXPECT_EQ(r.out,
              std::string("Deleted file a.txt\nDeleted file c.txt\n2 files deleted\n") + kClosing);
    r = RunZvpack(dir, {"d.zv", "d", "data/*.txt"});
    EXPECT_EQ(r.out,
              std::string("error : delete : none of the files satisfies condition : data/*.txt\n") +
                  kClosing);
    EXPECT_EQ(r.code, 1); // a counted error fails the run
    EXPECT_EQ(MustRead(dir + "/d.zv").entries.size(), 0u);
}

TEST(ZvpackOperations, AddingToAnArchiveWritesOverTheOldDirectory) {
    std::string dir = Fresh("append");
    WriteText(dir + "/data/a.txt", "first");
    WriteText(dir + "/data/b.txt", "second");
    WriteText(dir + "/data/a2.txt", "first, again");
    ASSERT_EQ(RunZvpack(dir, {"x.zv", "a", "data/a.txt"}).code, 0);
    Archive one = MustRead(dir + "/x.zv");
    ASSERT_EQ(RunZvpack(dir, {"x.zv", "p", "data/b.txt"}).code, 0);
    Archive two = MustRead(dir + "/x.zv");
    ASSERT_EQ(two.entries.size(), 2u);
    EXPECT_EQ(two.entries[0].offset, one.entries[0].offset);
    EXPECT_EQ(two.entries[1].offset, one.dataEnd);
    EXPECT_EQ(two.guid, one.guid);
    ExpectContiguous(two);
    ExpectEntriesMatch(two, dir + "/data");

    // Adding a name again, in any case, replaces its entry.
    fs::remove(dir + "/data/a.txt"); // overwrite_existing fails in some C++ libraries
    fs::copy_file(dir + "/data/a2.txt", dir + "/data/a.txt");
    WriteText(dir + "/data/A.TXT", "upper");
    ZvResult r = RunZvpack(dir, {"x.zv", "a", "data/A.TXT", "data/a.txt"});
    Archive three = MustRead(dir + "/x.zv");
    ASSERT_EQ(three.entries.size(), 2u) << r.out;
    EXPECT_EQ(three.entries[0].name, "b.txt");
    EXPECT_EQ(three.entries[1].name, "a.txt");
    std::string data;
    ASSERT_TRUE(EntryData(three, three.entries[1], data));
    // Where names of files ignore case, A.TXT was written over a.txt.
    EXPECT_EQ(data, kFileNamesIgnoreCase ? "upper" : "first, again");
}

TEST(ZvpackOperations, RawArchiveStaysRawWhenTheCommandLineAddsToIt) {
    std::string dir = Fresh("stays_raw");
    WriteText(dir + "/data/a.txt", "aaa");
    WriteText(dir + "/data/b.txt", "bbb");
    WriteText(dir + "/s.txt", "<zvFile <store r.zv data/a.txt\n");
    ASSERT_EQ(RunZvpack(dir, {"@s.txt"}).code, 0);
    ASSERT_EQ(RunZvpack(dir, {"r.zv", "p", "data/b.txt"}).code, 0);
    Archive a = MustRead(dir + "/r.zv");
    EXPECT_FALSE(a.compressed);
    ASSERT_EQ(a.entries.size(), 2u);
    ExpectEntriesMatch(a, dir + "/data");
    ZvResult r = RunZvpack(dir, {"r.zv"});
    EXPECT_NE(r.out.find("Flags: xxxxxxxx\nFiles inside: 2\n"), std::string::npos) << r.out;
}

TEST(ZvpackOperations, WildcardPatterns) {
    std::string dir = Fresh("wildcards");
    for (const char* f : {"x.txt", "Y.TXT", "noext", "two.dots.txt", "sub/z.txt", "sub/deep/w.txt",
                          "sub/deep/n.dat", "sub.dir/q.txt", "dir.txt/inner.txt"})
        WriteText(dir + "/data/" + f, f);
    struct Case {
        std::string pattern;
        std::set<std::string> names;
    };
    const std::vector<Case> cases = {
        {"data/*.txt", {"x.txt", "Y.TXT"}},
        {"data/>*.txt", {"x.txt", "Y.TXT", "sub\\z.txt", "sub\\deep\\w.txt"}},
        {"data/sub/>*.*", {"sub\\z.txt", "sub\\deep\\w.txt", "sub\\deep\\n.dat"}},
        {"data/*", {"noext"}},
        {"data/?.txt", {"x.txt", "Y.TXT"}},
        {"data/*/z.txt", {"sub\\z.txt"}},
        {"data/*/*/w.txt", {"sub\\deep\\w.txt"}},
        {"data/*.*.*", {"two.dots.txt"}},
        {"data/sub/deep/n.dat", {"sub\\deep\\n.dat"}},
    };
    for (const Case& c : cases) {
        fs::remove(dir + "/w.zv");
        ZvResult r = RunZvpack(dir, {"w.zv", "a", c.pattern});
        EXPECT_EQ(r.code, 0) << c.pattern << "\n" << r.out;
        Archive a = MustRead(dir + "/w.zv");
        std::set<std::string> names;
        for (const Entry& e : a.entries)
            names.insert(e.name);
        EXPECT_EQ(names, c.names) << c.pattern << "\n" << r.out;
        ExpectEntriesMatch(a, dir + "/data");
        if (c.names.size() > 1) {
            std::string count = std::to_string(c.names.size()) + " files added\n";
            EXPECT_NE(r.out.find(count), std::string::npos) << r.out;
        }
    }

    // Nothing found is a counted error.
    ZvResult r = RunZvpack(dir, {"w.zv", "a", "data/*.none"});
    EXPECT_EQ(r.out,
              std::string("error : add : none of the files satisfies condition : data/*.none\n") +
                  kClosing);
}

// A wildcard in the directory part names no file: the pattern fails as one
// that matches nothing, with the reason on the next line, for every letter
// and from a script, and neither a new nor an existing archive is touched.
TEST(ZvpackOperations, AWildcardInTheDirectoryPartFailsThePattern) {
    std::string dir = Fresh("wildcard_directory");
    WriteText(dir + "/data/a.txt", "a");
    ASSERT_EQ(RunZvpack(dir, {"old.zv", "a", "data/a.txt"}).code, 0);
    const std::string before = ReadBytes(dir + "/old.zv");
    const std::string note = "note : wildcards apply to the last part only: the directory before "
                             "the first \"/\" takes none\n";
    struct Case {
        const char* letter;
        const char* operation;
    };
    const Case letters[] = {{"a", "add"}, {"p", "add"}, {"c", "add"}, {"d", "delete"}};
    for (const char* pattern :
         {"d?ta/a.txt", "d*ta/a.txt", "da>a/a.txt", "d<ta/a.txt", "*/a.txt"}) {
        for (const Case& c : letters) {
            std::string expected = std::string("error : ") + c.operation +
                                   " : none of the files satisfies condition : " + pattern + "\n" +
                                   note + kClosing;
            for (const char* archive : {"old.zv", "new.zv"}) {
                ZvResult r = RunZvpack(dir, {archive, c.letter, pattern});
                EXPECT_EQ(r.code, 1) << c.letter << " " << pattern;
                EXPECT_EQ(r.out, expected) << c.letter << " " << archive;
                EXPECT_FALSE(fs::exists(dir + "/new.zv")) << c.letter << " " << pattern;
                EXPECT_EQ(ReadBytes(dir + "/old.zv"), before) << c.letter << " " << pattern;
            }
        }
        if (strchr(pattern, '<')) continue; // a keyword in a script
        for (const Case& c : letters) {
            // Quoted: "*/" unquoted ends a comment.
            std::string keyword = c.letter[0] == 'd'   ? "<delete "
                                  : c.letter[0] == 'a' ? "<store "
                                  : c.letter[0] == 'c' ? "<archive "
                                                       : "";
            WriteText(dir + "/s.txt",
                      std::string("<zvFile old.zv\n") + keyword + "\"" + pattern + "\"\n");
            ZvResult r = RunZvpack(dir, {"@s.txt"});
            EXPECT_EQ(r.code, 1) << "script: " << keyword << pattern;
            EXPECT_EQ(r.out, std::string("error : ") + c.operation +
                                 " : none of the files satisfies condition : " + pattern + "\n" +
                                 note + kClosing)
                << "script: " << keyword << pattern;
            EXPECT_EQ(ReadBytes(dir + "/old.zv"), before) << "script: " << pattern;
        }
    }
    // The other patterns of the run are still carried out.
    ZvResult r = RunZvpack(dir, {"old.zv", "d", "d*ta/a.txt", "x/a.txt"});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("Deleted file a.txt\n"), std::string::npos) << r.out;
    EXPECT_TRUE(EntryNames(dir + "/old.zv").empty());
}

// ">" is "here or in any directory below that has no dot in its name", and
// the text after it counts as a name pattern: the examples of the manual,
// added from a tree and deleted from an archive that holds the whole tree.
TEST(ZvpackOperations, DescentsMatchTheTextAfterThem) {
    std::string dir = Fresh("descents");
    const std::vector<std::string> files = {"g1.dat",          "h1.dat",     "x1.dat",
                                            "sub/g2.dat",      "sub/h2.dat", "sub/deep/g003.dat",
                                            "sub/deep/g1.txt", "gx/g5.dat",  "sub.d/g4.dat"};
    for (const std::string& f : files)
        WriteText(dir + "/data/" + f, f);
    struct Case {
        std::string pattern;
        std::set<std::string> names;
    };
    const std::vector<Case> cases = {
        {">g*.dat", {"g1.dat", "sub\\g2.dat", "sub\\deep\\g003.dat", "gx\\g5.dat"}},
        {">g00*.dat", {"sub\\deep\\g003.dat"}},
        {">h1.dat", {"h1.dat"}},
        {">*.dat",
         {"g1.dat", "h1.dat", "x1.dat", "sub\\g2.dat", "sub\\h2.dat", "sub\\deep\\g003.dat",
          "gx\\g5.dat"}},
        {">g?.*", {"g1.dat", "sub\\g2.dat", "sub\\deep\\g1.txt", "gx\\g5.dat"}},
        {"sub/>h*.dat", {"sub\\h2.dat"}},
        {">deep/*.dat", {"sub\\deep\\g003.dat"}},
        {"g>*.dat", {"g1.dat", "gx\\g5.dat"}}, // "g*" leads down; here the rest, "*.dat", after g
        {">>g*.dat", {"g1.dat", "sub\\g2.dat", "sub\\deep\\g003.dat", "gx\\g5.dat"}},
        {">g1.*", {"g1.dat", "sub\\deep\\g1.txt"}},
    };
    std::vector<std::string> all = {"data/>*.*", "data/sub.d/g4.dat"};
    for (const Case& c : cases) {
        fs::remove(dir + "/w.zv");
        ZvResult r = RunZvpack(dir, {"w.zv", "a", "data/" + c.pattern});
        EXPECT_EQ(r.code, 0) << c.pattern << "\n" << r.out;
        EXPECT_EQ(EntryNames(dir + "/w.zv"), c.names) << c.pattern << "\n" << r.out;
        // Each file once.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'),
                  static_cast<long>(c.names.size() + (c.names.size() > 1 ? 2 : 1)))
            << r.out;

        fs::remove(dir + "/all.zv");
        std::vector<std::string> args = {"all.zv", "a"};
        args.insert(args.end(), all.begin(), all.end());
        ASSERT_EQ(RunZvpack(dir, args).code, 0);
        std::set<std::string> left = EntryNames(dir + "/all.zv");
        ASSERT_EQ(left.size(), files.size());
        r = RunZvpack(dir, {"all.zv", "d", "x/" + c.pattern});
        EXPECT_EQ(r.code, 0) << c.pattern << "\n" << r.out;
        for (const std::string& n : c.names)
            left.erase(n);
        EXPECT_EQ(EntryNames(dir + "/all.zv"), left) << c.pattern << "\n" << r.out;
    }
}

// Two links per level to the next directory make 2^24 paths through 25
// directories: listing each directory once, the walk costs the 25.
TEST(ZvpackOperations, WalksListEachDirectoryOnce) {
#ifdef _WIN32
    // The Windows build's std::filesystem follows links to directories when
    // it removes a tree: clearing the test directory would walk all paths.
    GTEST_SKIP() << "no removal of a tree of directory links here";
#endif
    const int depth = 25;
    std::string dir = Fresh("link_tree");
    for (int i = 0; i < depth; ++i) {
        std::string level = dir + "/real/d" + std::to_string(i);
        WriteText(level + "/f" + std::to_string(i) + ".txt", std::to_string(i));
        if (i + 1 == depth) continue;
        for (const char* link : {"a", "b"})
            ASSERT_TRUE(MakeDirectoryLink("../d" + std::to_string(i + 1), level + "/" + link));
    }
    ZvResult r = RunZvpack(dir, {"g.zv", "a", "real/d0/>*.*"});
    ASSERT_EQ(r.code, 0) << r.out.substr(0, 2000);
    // Each file once, under the first path that the sorted listings reach it by.
    std::set<std::string> expected;
    std::string path = "d0\\";
    for (int i = 0; i < depth; ++i, path += "a\\")
        expected.insert(path + "f" + std::to_string(i) + ".txt");
    EXPECT_EQ(EntryNames(dir + "/g.zv"), expected);
    EXPECT_NE(r.out.find("25 files added\n"), std::string::npos) << r.out;
}

TEST(ZvpackOperations, WalksDoNotFollowLinksBackIntoThemselves) {
    std::string dir = Fresh("links");
    WriteText(dir + "/data/x.txt", "x");
    WriteText(dir + "/data/sub/y.txt", "y");
    WriteText(dir + "/elsewhere/z.txt", "z");
    ASSERT_TRUE(MakeDirectoryLink(".", dir + "/data/self"));
    ASSERT_TRUE(MakeDirectoryLink("..", dir + "/data/sub/up"));
    ASSERT_TRUE(MakeDirectoryLink("../elsewhere", dir + "/data/other"));
    ZvResult r = RunZvpack(dir, {"l.zv", "a", "data/>*.txt"});
    EXPECT_EQ(r.code, 0) << r.out;
    // A link elsewhere is followed; the two that lead back are not.
    EXPECT_EQ(EntryNames(dir + "/l.zv"),
              (std::set<std::string>{"x.txt", "sub\\y.txt", "other\\z.txt"}))
        << r.out;
}

// Many ">" in one component over a deep tree: each way of spreading them
// over the levels is one more path to the same rests of the pattern, which a
// walk and a selection try once each. A run takes well under a second; the
// limit is against a walk that tries every way (minutes to hours here).
TEST(ZvpackOperations, ManyDescentsOverADeepTreeEndQuickly) {
    const int depth = 30;
    std::string dir = Fresh("deep_descents");
    std::string level = dir + "/data";
    std::set<std::string> expected;
    std::string name = "f.z";
    for (int i = 0; i <= depth; ++i, level += "/d", name = "d\\" + name) {
        WriteText(level + "/f.z", std::to_string(i));
        expected.insert(name);
    }
    const double limit = 20; // seconds
    auto timed = [&](const std::vector<std::string>& args) {
        auto start = std::chrono::steady_clock::now();
        ZvResult r = RunZvpack(dir, args);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.code, 0) << r.out.substr(0, 2000);
        EXPECT_LT(took.count(), limit) << args[2];
        return r;
    };
#ifdef _WIN32
    // Each rest of the pattern checks the sources it names again, and a check
    // costs far more there (under wine most of all): 16 ">" still give
    // billions of ways over this tree, and a run takes about a second.
    const int most = 16;
#else
    const int most = 150;
#endif
    for (int descents : {1, 10, most}) {
        std::string pattern = "data/" + std::string(static_cast<size_t>(descents), '>') + "*.z";
        fs::remove(dir + "/t.zv");
        timed({"t.zv", "a", pattern});
        EXPECT_EQ(EntryNames(dir + "/t.zv"), expected) << pattern;
        ZvResult del = timed({"t.zv", "d", pattern});
        EXPECT_NE(del.out.find(std::to_string(depth + 1) + " files deleted\n"), std::string::npos)
            << del.out.substr(0, 2000);
        EXPECT_TRUE(EntryNames(dir + "/t.zv").empty()) << pattern;
    }
}

TEST(ZvpackOperations, SourcesReadAsTextCompressedOrWithAStreamHeader) {
    std::string dir = Fresh("sources");
    WriteText(dir + "/data/crlf.txt", "l1\r\nl2\r\n");
    std::string payload(3000, 'p');
    WriteText(dir + "/data/z.bin", Deflate(payload));
    // A raw source that begins with a stream header: name, value and GUID.
    std::string guid = "0123456789abcdef";
    std::string header =
        std::string("\xFF\xA1\xD0\x38", 4) + "\x04unit" + std::string("\x07\x00\x00\x00", 4) + guid;
    WriteText(dir + "/data/h.bin", header + "DATA");
    // The same, compressed as a module is: the header and the body are two zlib streams.
    std::string zheader =
        std::string("\xFF\xA1\xD0\x39", 4) + "\x04unit" + std::string("\x07\x00\x00\x00", 4) + guid;
    WriteText(dir + "/data/m.bin", Deflate(zheader) + Deflate("module body"));
    WriteText(dir + "/s.txt", "<zvFile <pack s.zv\n"
                              "<text <store data/crlf.txt\n"
                              "<text <archive data/z.bin\n"
                              "<store data/h.bin\n"
                              "<archive data/m.bin\n");
    ZvResult r = RunZvpack(dir, {"@s.txt"});
    EXPECT_EQ(r.code, 0) << r.out;
    Archive a = MustRead(dir + "/s.zv");
    ASSERT_EQ(a.entries.size(), 4u);
    std::string data;
    const Entry& text = a.entries[0];
    EXPECT_EQ(text.flags, 0x04);
    ASSERT_TRUE(EntryData(a, text, data));
    EXPECT_EQ(data, "l1\nl2\n");
    EXPECT_EQ(text.unpacked, 6u);

    const Entry& z = a.entries[1];
    EXPECT_EQ(z.flags, 0x03);
    ASSERT_TRUE(EntryData(a, z, data));
    EXPECT_EQ(data, payload);
    EXPECT_EQ(z.unpacked, payload.size());

    const Entry& h = a.entries[2];
    EXPECT_EQ(h.flags, 0x38);
    EXPECT_EQ(h.headerName, "unit");
    EXPECT_EQ(h.typeId, 7u);
    EXPECT_EQ(h.guid, guid);
    ASSERT_TRUE(EntryData(a, h, data));
    EXPECT_EQ(data, "DATA");

    const Entry& m = a.entries[3];
    EXPECT_EQ(m.flags, 0x3B);
    EXPECT_EQ(m.headerName, "unit");
    EXPECT_EQ(m.guid, guid);
    ASSERT_TRUE(EntryData(a, m, data));
    EXPECT_EQ(data, "module body");

    r = RunZvpack(dir, {"s.zv"});
    EXPECT_NE(r.out.find("h.bin" + std::string(35, ' ') + "xxGRNxxx       4B \n"),
              std::string::npos)
        << r.out;
}

// Writes the sources of the large-entry test with Python, and beside each the
// blob that the archive must hold: the bytes as read (CR LF as LF in text
// mode), raw or as zlib's level-6 stream of them.
const char* const kLargeSources = R"PY(
import os, random, sys, zlib
os.chdir(sys.argv[1])
os.makedirs('data', exist_ok=True)
os.makedirs('expect', exist_ok=True)
random.seed(19)
piece = 64 * 1024
# Random bytes (their stream spans several pieces too) and then text.
payload = bytes(random.getrandbits(8) for _ in range(150000))
payload += b''.join(b'line %d of the text\n' % i for i in range(12000))
# CR LF pairs split by each piece boundary, and a lone CR on one.
text = bytearray(b''.join(b'row %d\r\n' % i for i in range(40000)))
for k in (1, 2, 3):
    text[k * piece - 1:k * piece + 1] = b'\r\n'
text[4 * piece - 1:4 * piece + 1] = b'\rx'
text = bytes(text)
read = text.replace(b'\r\n', b'\n')
header = b'\xff\xa1\xd0\x38' + b'\x04unit' + b'\x07\x00\x00\x00' + b'0123456789abcdef'
def put(name, source, stored):
    open('data/' + name, 'wb').write(source)
    open('expect/' + name, 'wb').write(stored)
put('stored.bin', payload, payload)
put('packed.bin', payload, zlib.compress(payload, 6))
put('repacked.z', zlib.compress(payload, 9), zlib.compress(payload, 6))
put('text.txt', text, read)
put('packedtext.txt', text, zlib.compress(read, 6))
put('header.bin', header + payload, payload)
)PY";

// Entries much larger than the tool's copy buffers, of every way of storing
// them: each blob holds exactly what Python's zlib makes of the source.
TEST(ZvpackFormat, EntriesLargerThanTheCopyBuffersAreStoredExactly) {
    std::string dir = Fresh("large");
    WriteText(dir + "/make.py", kLargeSources);
    ASSERT_EQ(RunOracle("python3 '" + dir + "/make.py' '" + dir + "'", dir).status, 0);
    WriteText(dir + "/s.txt", "<zvFile <pack l.zv\n"
                              "<store data/stored.bin\n"
                              "<pack data/packed.bin\n"
                              "<archive data/repacked.z\n"
                              "<text <store data/text.txt\n"
                              "<text <pack data/packedtext.txt\n"
                              "<store data/header.bin\n");
    ZvResult r = RunZvpack(dir, {"@s.txt"});
    EXPECT_EQ(r.code, 0) << r.out;
    Archive a = MustRead(dir + "/l.zv");
    ASSERT_EQ(a.entries.size(), 6u);
    const std::map<std::string, u8> flags = {{"stored.bin", 0x00},     {"packed.bin", 0x01},
                                             {"repacked.z", 0x03},     {"text.txt", 0x04},
                                             {"packedtext.txt", 0x05}, {"header.bin", 0x38}};
    for (const Entry& e : a.entries) {
        std::string expect = ReadBytes(dir + "/expect/" + e.name), data;
        EXPECT_GT(expect.size(), 65536u) << e.name;
        EXPECT_EQ(e.flags, flags.at(e.name)) << e.name;
        EXPECT_EQ(a.bytes.substr(e.offset, e.stored), expect) << e.name;
        ASSERT_TRUE(EntryData(a, e, data)) << e.name;
        EXPECT_EQ(e.unpacked, data.size()) << e.name;
    }
    ExpectContiguous(a);
}

// Writes sources of sizes about the stream's 512-byte buffer and the 64 KiB
// copy piece, the script that stores each of them every way, and the blobs
// that the archive must hold (as the large-entry sources do).
const char* const kPieceEdgeSources = R"PY(
import os, random, sys, zlib
os.chdir(sys.argv[1])
os.makedirs('data', exist_ok=True)
os.makedirs('expect', exist_ok=True)
random.seed(23)
piece = 64 * 1024
header = b'\xff\xa1\xd0\x38' + b'\x04unit' + b'\x07\x00\x00\x00' + b'0123456789abcdef'
script = ['<zvFile <pack e.zv']
def put(name, how, source, stored):
    open('data/' + name, 'wb').write(source)
    open('expect/' + name, 'wb').write(stored)
    script.append(how + ' data/' + name)
for n in (1, 3, 4, 511, 512, 513, 1000, piece - 1, piece, piece + 1, piece + 512):
    body = bytes(random.getrandbits(8) for _ in range(n))
    put('s%d.bin' % n, '<store', body, body)
    put('p%d.bin' % n, '<pack', body, zlib.compress(body, 6))
    text = bytearray(random.choice(b'ab\r\n') for _ in range(n))
    text = bytes(text)
    put('t%d.txt' % n, '<text <pack', text, zlib.compress(text.replace(b'\r\n', b'\n'), 6))
    # The header takes part of the first 512 bytes: the data behind it is shorter.
    put('h%d.bin' % n, '<store', header + body, body)
open('s.txt', 'w').write('\n'.join(script) + '\n')
)PY";

// Sources that end inside, at or just past the first piece, raw, packed, as
// text and behind a stream header: each blob holds exactly what Python's zlib
// makes of it, whether the first piece also takes the rest of the file or not.
TEST(ZvpackFormat, EntriesAboutTheFirstPieceAreStoredExactly) {
    std::string dir = Fresh("edges");
    WriteText(dir + "/make.py", kPieceEdgeSources);
    ASSERT_EQ(RunOracle("python3 '" + dir + "/make.py' '" + dir + "'", dir).status, 0);
    ZvResult r = RunZvpack(dir, {"@s.txt"});
    EXPECT_EQ(r.code, 0) << r.out;
    Archive a = MustRead(dir + "/e.zv");
    ASSERT_EQ(a.entries.size(), 44u);
    for (const Entry& e : a.entries) {
        std::string expect = ReadBytes(dir + "/expect/" + e.name), data;
        EXPECT_EQ(a.bytes.substr(e.offset, e.stored), expect) << e.name;
        ASSERT_TRUE(EntryData(a, e, data)) << e.name;
        EXPECT_EQ(e.unpacked, data.size()) << e.name;
    }
    ExpectContiguous(a);
}

// Builds a raw archive by hand: the given entries' directory, no blobs needed.
std::string HandArchive(const std::string& directory, bool withHeader = true) {
    std::string b;
    if (withHeader) b = std::string("\xFF\xA1\xD0\x30\x5A\x56\x00\x02", 8) + std::string(16, 'g');
    size_t dataEnd = b.size();
    b += directory;
    u32 t = static_cast<u32>(b.size() - dataEnd + 4);
    b += std::string(reinterpret_cast<const char*>(&t), 4);
    return b;
}

std::string U32(u32 v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// One directory entry of a hand-made archive.
std::string HandEntry(const std::string& name, u32 offset, u32 stored) {
    return std::string(1, static_cast<char>(name.size())) + name + '\0' + U32(offset) +
           U32(stored) + U32(stored);
}

// An archive may hold several entries of one name (in any case): adding the
// name again replaces all of them, and a name added twice in one run keeps
// only the later one.
TEST(ZvpackOperations, AddingANameAgainReplacesEveryEntryOfIt) {
    std::string dir = Fresh("duplicates");
    WriteText(dir + "/data/a.txt", "new a");
    WriteText(dir + "/data/A.TXT", "new upper");
    WriteText(dir + "/data/b.txt", "new b");
    WriteText(dir + "/data/c.txt", "c");
    std::string old = std::string(8, '\0') + std::string("\x04\x00", 2) +
                      HandEntry("a.txt", 24, 0) + HandEntry("B.txt", 24, 0) +
                      HandEntry("A.TXT", 24, 0) + HandEntry("b.TXT", 24, 0);
    WriteBytes(dir + "/d.zv", HandArchive(old));
    ZvResult r = RunZvpack(dir, {"d.zv", "a", "data/a.txt", "data/c.txt"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(EntryNames(dir + "/d.zv"),
              (std::set<std::string>{"B.txt", "b.TXT", "a.txt", "c.txt"}));
    WriteText(dir + "/s.txt", "<zvFile d.zv\n<store data/A.TXT\n<store data/b.txt\n"
                              "<store data/c.txt\n");
    r = RunZvpack(dir, {"@s.txt"});
    EXPECT_EQ(r.code, 0) << r.out;
    Archive a = MustRead(dir + "/d.zv");
    std::vector<std::string> names;
    for (const Entry& e : a.entries)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "b.txt", "c.txt"}));
    ExpectEntriesMatch(a, dir + "/data");
}

// The same whether a run has looked for few names so far (each looked for
// entry by entry) or for many (by an index of the names): with 0, 7, 8 and
// 20 other files added first in the run, a name's entries in any case are
// replaced, a name added twice keeps the later one, and the count holds.
TEST(ZvpackOperations, NamesAddedAgainAreReplacedHoweverManyCameBefore) {
    for (int before : {0, 7, 8, 20}) {
        std::string dir = Fresh("duplicates_after_" + std::to_string(before));
        WriteText(dir + "/data/a.txt", "new a");
        WriteText(dir + "/data/b.txt", "new b");
        std::string script = "<zvFile d.zv\n";
        std::set<std::string> want = {"B.txt", "a.txt"};
        for (int i = 0; i < before; ++i) {
            std::string name = "f" + std::to_string(i) + ".txt";
            WriteText(dir + "/other/" + name, name);
            script += "<store other/" + name + "\n";
            want.insert(name);
        }
        // a.txt replaces two old entries, then itself.
        script += "<store data/a.txt\n<store data/a.txt\n";
        std::string old = std::string(8, '\0') + std::string("\x03\x00", 2) +
                          HandEntry("A.TXT", 24, 0) + HandEntry("B.txt", 24, 0) +
                          HandEntry("a.txt", 24, 0);
        WriteBytes(dir + "/d.zv", HandArchive(old));
        WriteText(dir + "/s.txt", script);
        ZvResult r = RunZvpack(dir, {"@s.txt"});
        EXPECT_EQ(r.code, 0) << before << "\n" << r.out;
        Archive a = MustRead(dir + "/d.zv");
        std::multiset<std::string> names;
        for (const Entry& e : a.entries)
            names.insert(e.name);
        EXPECT_EQ(names, std::multiset<std::string>(want.begin(), want.end())) << before;
        ZvResult list = RunZvpack(dir, {"d.zv"});
        EXPECT_NE(list.out.find("Files inside: " + std::to_string(want.size()) + "\n"),
                  std::string::npos)
            << before << "\n"
            << list.out;
    }
}

// The output up to and including its first error line; "" when it has none.
std::string UpToFirstError(const std::string& out) {
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        end = end == std::string::npos ? out.size() : end + 1;
        std::string line = out.substr(at, end - at);
        if (line.rfind("error : ", 0) == 0 || line.find(" : error : ") != std::string::npos)
            return out.substr(0, end);
        at = end;
    }
    return "";
}

// The tool's run in this process, as main does it but without the wait:
// fast enough to go through thousands of damaged archives.
ZvResult RunInProcess(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"zvpack"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    ResetRun();
    testing::internal::CaptureStdout();
    int code = RunExitStatus(static_cast<int>(argv.size()), pointers.data());
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    ResetRun();
    return {code, out, ""};
}

struct FailureRun {
    std::vector<std::string> args;
    std::string archive; // the file the run is about ("" when none)
    std::optional<std::string> before;
    int code;
    // The output up to its first error line; for a success, all of it before
    // the closing line ("": not compared).
    std::string output;
    enum After { kSame, kChanged } after = kSame;
    long fileSizeLimit = -1;
};

// The runs of one group of the failure table, in a directory that holds
// their files; good.zv and raw.zv are made here (in this process) first.
std::vector<FailureRun> FailureRuns(const std::string& group, const std::string& dir) {
    WriteText(dir + "/data/a.txt", "first");
    WriteText(dir + "/data/b.txt", std::string(20000, 'b'));
    WriteText(dir + "/data/t.bin", std::string("\xFF\xA1\xD0\x04", 4) + "text header");
    WriteText(dir + "/data/z.bin", Deflate("packed"));
    fs::create_directories(dir + "/data/sub");
    WriteText(dir + "/bad.txt", "<zvFile g.zv\ndata/b.txt\n<oops\n");
    WriteText(dir + "/inc.txt", "<zvFile g.zv\n#include \"data\"\n");
    WriteText(dir + "/s.txt", "<zvFile <store raw.zv data/a.txt\n");
    // What is no regular file: FIFOs, a device, as archives, scripts,
    // includes and sources.
#ifdef _WIN32
    // A named pipe, the system's FIFO; also with slashes, as the tool's patterns
    // write paths. (An include cannot name it: "//" opens a comment, and a
    // backslash an escape.)
    const std::string pipe = MakeNamedPipe("zv");
    EXPECT_FALSE(pipe.empty());
    std::string pipeSlashed = pipe;
    std::replace(pipeSlashed.begin(), pipeSlashed.end(), '\\', '/');
#else
    for (const char* name : {"pipe.zv", "pipe.txt", "data/pipe.bin", "fifos/pipe.bin"}) {
        fs::create_directories(fs::path(dir + "/" + name).parent_path());
        EXPECT_EQ(mkfifo((dir + "/" + name).c_str(), 0600), 0) << name;
    }
    WriteText(dir + "/fifos/r.txt", "regular");
    for (const char* name : {"zero.zv", "zero.txt", "data/zero.bin"})
        fs::create_symlink("/dev/zero", dir + "/" + name);
    WriteText(dir + "/incpipe.txt", "<zvFile g.zv\n#include \"pipe.txt\"\n");
    WriteText(dir + "/inczero.txt", "<zvFile g.zv\n#include \"zero.txt\"\n");
#endif
    {
        InDirectory in(dir);
        EXPECT_EQ(RunInProcess({"g.zv", "p", "data/a.txt"}).code, 0);
        EXPECT_EQ(RunInProcess({"@s.txt"}).code, 0);
    }
    const std::string good = ReadBytes(dir + "/g.zv");
    const std::string raw = ReadBytes(dir + "/raw.zv");
    const std::optional<std::string> absent;
    const auto kChanged = FailureRun::kChanged;
    const auto kSame = FailureRun::kSame;

    std::string longName(300, 'n');
    std::string otherType = raw;
    otherType[6] = '\x01';
    const std::string cut = raw.substr(0, raw.size() - 4);
    const std::string head = std::string(8, '\0');
    const std::vector<std::string> damaged = {
        "just some text that is not an archive\n", // no stream header
        otherType,
        cut + U32(3),                                           // trailer below 4
        cut + U32(4),                                           // a trailer without a directory
        cut + U32(u32(raw.size()) + 1),                         // trailer beyond the file
        cut + U32(0xFFFFFFF0u),                                 // negative trailer
        HandArchive(head + "\xFF\xFF" + HandEntry("a", 24, 4)), // entries missing
        HandArchive(head + std::string("\x01\x00", 2) + HandEntry("a", 24, 4).substr(0, 6)),
        HandArchive(head + std::string("\x01\x00\xFF", 3)), // a name past the directory
        good.substr(0, good.size() - 12) + "garbage!" + good.substr(good.size() - 4),
        // An empty directory inside the header's GUID: a commit would write over the header.
        raw.substr(0, 8) + std::string(10, '\0') + std::string(6, 'g') + U32(20),
    };
    const std::string overlap = HandArchive(head + std::string("\x02\x00", 2) +
                                            HandEntry("a", 24, 4) + HandEntry("b", 26, 4));
    const std::string wrote = "cannot write data into ZVFile : ";
    // A failed write says why, in the system's words.
    const std::string tooLarge = std::string(" (") + strerror(EFBIG) + ")";
    // The source is named in the system's own form, with the system's reason
    // when it gave one (err 0: a source that opened but is no sound one).
    auto Unread = [](const std::string& source, int err) {
        return "error : cannot read data from file : " + Native(source) +
               (err ? Because(err) : "") + "\n";
    };
    const std::string none = "none of the files satisfies condition : ";
    const long limit = static_cast<long>(good.size() + 100);
    // clang-format off
    std::map<std::string, std::vector<FailureRun>> table = {
        // Counted errors fail the run too.
        {"counted", {
        {{"g.zv", "d", "data/nothing.txt"}, "g.zv", good, 1,
         "error : delete : " + none + "data/nothing.txt\n"},
        {{"g.zv", "a", "data/none/*.txt"}, "g.zv", good, 1,
         "error : add : " + none + "data/none/*.txt\n"},
        {{"g.zv", "a", "data/" + longName}, "g.zv", good, 1,
         "error : pattern longer than 259 characters : data/" + longName + "\n"},
        }},
        // Arguments, scripts and commands name what they refuse.
        {"arguments", {
        {{"g.zv", "q"}, "g.zv", good, 1, "error : bad arguments q\n"},
        {{"g.zv", "e", "data/a.txt"}, "g.zv", good, 1, "error : bad arguments data/a.txt\n"},
        {{"@data"}, "", absent, 1, "error : cannot open script file : data" + Because(EISDIR) + "\n"},
        {{"@nothing.txt"}, "", absent, 1, "error : cannot open script file : nothing.txt" + Because(ENOENT) + "\n"},
        {{"@bad.txt"}, "g.zv", good, 1, "bad.txt(3) : error : unknown command : <oops\n"},
        {{"@inc.txt"}, "g.zv", good, 1, "inc.txt(2) : error : cannot open include file : data" + Because(EISDIR) + "\n"},
        }},
        // A source that cannot be stored is named before it could look accepted.
        {"sources", {
        {{"g.zv", "a", "data/b.txt", "data/missing.txt"}, "g.zv", good, 1,
         "Added file: b.txt\n" + Unread("data/missing.txt", ENOENT)},
        {{"g.zv", "a", "data/missing.txt", "data/b.txt"}, "g.zv", good, 1,
         Unread("data/missing.txt", ENOENT)},
        {{"g.zv", "a", "data/sub"}, "g.zv", good, 1, Unread("data/sub", EISDIR)},
        {{"g.zv", "c", "data/a.txt"}, "g.zv", good, 1, Unread("data/a.txt", 0)},
        {{"g.zv", "a", "data/a.txt", "data/t.bin"}, "g.zv", good, 1,
         "Added file: a.txt\n" + Unread("data/t.bin", 0)},
        {{"new.zv", "a", "data/missing.txt"}, "new.zv", absent, 1, Unread("data/missing.txt", ENOENT)},
        }},
        // Writes that the file system refuses.
        {"writes", {
        {{"g.zv", "a", "data/b.txt"}, "g.zv", good, 1,
         "Added file: b.txt\nerror : " + wrote + "g.zv" + tooLarge + "\n", kSame, limit},
        {{"new.zv", "a", "data/b.txt"}, "new.zv", absent, 1,
         "Added file: b.txt\nerror : " + wrote + "new.zv" + tooLarge + "\n", kSame, 100},
        }},
        // Only regular files are read: a FIFO would block the open, a device
        // would deliver without end.
#ifdef _WIN32
        {"special", {
        {{pipe}, "", absent, 1, "error : cannot open ZVFile : " + pipe + "\n"},
        {{pipe, "a", "data/a.txt"}, "", absent, 1, "error : cannot open ZVFile : " + pipe + "\n"},
        {{"@" + pipe}, "", absent, 1, "error : cannot open script file : " + pipe + "\n"},
        {{"g.zv", "a", pipeSlashed}, "g.zv", good, 1, Unread(pipe, 0)},
        }},
#else
        {"special", {
        {{"pipe.zv"}, "", absent, 1, "error : cannot open ZVFile : pipe.zv" + Because(EINVAL) + "\n"},
        {{"pipe.zv", "a", "data/a.txt"}, "", absent, 1, "error : cannot open ZVFile : pipe.zv" + Because(EINVAL) + "\n"},
        {{"zero.zv", "a", "data/a.txt"}, "", absent, 1, "error : cannot open ZVFile : zero.zv" + Because(EINVAL) + "\n"},
        {{"@pipe.txt"}, "", absent, 1, "error : cannot open script file : pipe.txt" + Because(EINVAL) + "\n"},
        {{"@zero.txt"}, "", absent, 1, "error : cannot open script file : zero.txt" + Because(EINVAL) + "\n"},
        {{"@incpipe.txt"}, "g.zv", good, 1,
         "incpipe.txt(2) : error : cannot open include file : pipe.txt" + Because(EINVAL) + "\n"},
        {{"@inczero.txt"}, "g.zv", good, 1,
         "inczero.txt(2) : error : cannot open include file : zero.txt" + Because(EINVAL) + "\n"},
        {{"g.zv", "a", "data/pipe.bin"}, "g.zv", good, 1, Unread("data/pipe.bin", EINVAL)},
        {{"g.zv", "a", "data/zero.bin"}, "g.zv", good, 1, Unread("data/zero.bin", EINVAL)},
        {{"g.zv", "a", "/dev/zero"}, "g.zv", good, 1, Unread("/dev/zero", EINVAL)},
        {{"g.zv", "p", "fifos/*.*"}, "g.zv", good, 1, Unread("fifos/pipe.bin", EINVAL)},
        }},
#endif
        // Archives that are not there or cannot be.
        {"archives", {
        {{"new.zv"}, "new.zv", absent, 1, "error : cannot open ZVFile : new.zv" + Because(ENOENT) + "\n"},
        {{"--verbose"}, "--verbose", absent, 1, "error : cannot open ZVFile : --verbose" + Because(ENOENT) + "\n"},
        {{"data"}, "", absent, 1, "error : cannot open ZVFile : data" + Because(EISDIR) + "\n"},
        {{"data", "a", "data/a.txt"}, "", absent, 1,
         "error : cannot open ZVFile : data" + Because(EISDIR) + "\n"},
        {{"nodir/x.zv"}, "nodir/x.zv", absent, 1,
         "error : cannot open ZVFile : nodir/x.zv" + Because(ENOENT) + "\n"},
        {{"o.zv"}, "o.zv", overlap, 1, "error : error in ZVFile : o.zv\n"},
        }},
        // What succeeds reports nothing.
        {"successes", {
        {{"g.zv"}, "g.zv", good, 0, ""},
        {{"g.zv", "a", "data/b.txt", "data/z.bin"}, "g.zv", good, 0,
         "Added file: b.txt\nAdded file: z.bin\n", kChanged},
        {{"g.zv", "c", "data/z.bin"}, "g.zv", good, 0, "Added file: z.bin\n", kChanged},
        {{"new.zv", "a", "data/a.txt"}, "new.zv", absent, 0, "Added file: a.txt\n", kChanged},
        }},
    };
    // clang-format on
    // Files that are no archive or a damaged one, listed and added to.
    for (const std::string& bytes : damaged) {
        const std::string refused = "error : cannot open ZVFile : h.zv\n";
        table["damagedList"].push_back({{"h.zv"}, "h.zv", bytes, 1, refused});
        table["damagedAdd"].push_back({{"h.zv", "a", "data/a.txt"}, "h.zv", bytes, 1, refused});
    }
    WriteText(dir + "/data/locked.txt", "locked");
    if (MakeUnreadable(dir + "/data/locked.txt")) {
        table["sources"].push_back(
            {{"g.zv", "a", "data/locked.txt"}, "g.zv", good, 1, Unread("data/locked.txt", EACCES)});
    }
    return table.at(group);
}

// Every failure is one error line that names what it is about, fails the run
// and leaves the archive as it was; a new archive is then not left behind.
// One table, run in groups that ctest runs side by side.
class ZvpackFailures : public testing::TestWithParam<const char*> {};

TEST_P(ZvpackFailures, ReportedByNameFailTheRunAndTouchNothing) {
    std::string dir = Fresh("failures");
    for (const FailureRun& run : FailureRuns(GetParam(), dir)) {
        if (run.fileSizeLimit >= 0 && !kRunnerLimitsFileSize) continue;
        std::string shown;
        for (const std::string& a : run.args)
            shown += a + " ";
        std::string path = dir + "/" + run.archive;
        if (!run.archive.empty()) {
            fs::remove(path);
            if (run.before) WriteBytes(path, *run.before);
        }
        ZvResult r = RunZvpack(dir, run.args, Stdin::kNull, "", run.fileSizeLimit);
        EXPECT_EQ(r.code, run.code) << shown << "\n" << r.out;
        if (run.code != 0) {
            EXPECT_EQ(Reasonless(UpToFirstError(r.out)), run.output) << shown;
            EXPECT_TRUE(r.out.ends_with(kClosing)) << shown;
        } else {
            EXPECT_EQ(UpToFirstError(r.out), "") << shown;
            if (!run.output.empty()) {
                EXPECT_EQ(r.out, run.output + kClosing) << shown;
            }
        }
        if (run.archive.empty()) continue;
        if (!run.before) {
            EXPECT_EQ(fs::exists(path), run.after == FailureRun::kChanged) << shown;
            continue;
        }
        std::string after = ReadBytes(path);
        if (run.after == FailureRun::kSame) {
            EXPECT_EQ(after, *run.before) << shown;
        } else {
            EXPECT_NE(after, *run.before) << shown;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, ZvpackFailures,
                         testing::Values("counted", "arguments", "sources", "special", "writes",
                                         "archives", "damagedList", "damagedAdd", "successes"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// The rest of a pattern counts towards the length of the path it builds:
// the rests of 123 ">?" that lead into data/abcdefgh make a path too long
// by three ways (the ">" before none, one and two of the name's letters),
// which are one line and a count, not three lines.
TEST(ZvpackRobustness, AnOverlongDirectoryIsNamedOnceForAllWaysIntoIt) {
    std::string dir = Fresh("overlong_ways");
    WriteText(dir + "/data/abcdefgh/f.dat", "f");
    std::string rest;
    for (int i = 0; i < 123; ++i)
        rest += ">?";
    rest += "*.dat";
    ZvResult r = RunZvpack(dir, {"o.zv", "a", "data/" + rest});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "error : path longer than 259 characters : " + Native("data/abcdefgh/") +
                         rest + "\n" +
                         "note : 2 more ways into the directories above were left out\n" +
                         "error : add : none of the files satisfies condition : data/" + rest +
                         "\n" + kClosing);
    EXPECT_FALSE(fs::exists(dir + "/o.zv"));
}

TEST(ZvpackRobustness, OverlongNamesAreRefused) {
    std::string dir = Fresh("overlong");
    std::string longName(300, 'n');
    ZvResult r = RunZvpack(dir, {"o.zv", "a", "data/" + longName});
    EXPECT_EQ(r.out.find("error : pattern longer than 259 characters : data/" + longName), 0u)
        << r.out;
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(fs::exists(dir + "/o.zv"));
    // An entry name past 255 bytes does not fit the directory.
    std::string name256 = std::string(252, 'm') + ".txt";
    r = RunZvpack(dir, {"o.zv", "a", "d/" + name256});
    EXPECT_EQ(r.out.find("error : entry name longer than 255 characters : " + name256), 0u)
        << r.out;
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(fs::exists(dir + "/o.zv"));
}

// A damaged archive is either refused, and then left as it was, or taken as
// an archive: then a listing reports nothing and an add leaves an archive
// that reads back with the added file.
void ExpectSoundOutcome(const std::string& bytes, const std::string& what) {
    for (auto args : std::vector<std::vector<std::string>>{{"h.zv"}, {"h.zv", "a", "data/a.txt"}}) {
        WriteBytes("h.zv", bytes);
        ZvResult r = RunInProcess(args);
        std::string shown = what + " (" + std::to_string(args.size()) + " arguments)";
        EXPECT_EQ(UpToFirstError(r.out).empty(), r.code == 0) << shown << "\n" << r.out;
        if (r.code != 0) {
            EXPECT_EQ(ReadBytes("h.zv"), bytes) << shown;
            continue;
        }
        if (args.size() == 1) continue;
        Archive a;
        std::string error, data;
        ASSERT_TRUE(ReadArchive("h.zv", a, error)) << shown << ": " << error;
        const Entry* e = FindEntry(a, "a.txt");
        ASSERT_NE(e, nullptr) << shown;
        EXPECT_TRUE(EntryData(a, *e, data) && data == "aaaa") << shown;
    }
}

// Every truncation and every flipped byte of a raw and of a compressed
// archive, in this process; a sample of them also through the real program.
class ZvpackHostile : public testing::TestWithParam<const char*> {};

TEST_P(ZvpackHostile, ArchivesAreRefusedCleanly) {
    const bool raw = std::string(GetParam()) == "raw";
    std::string dir = Fresh("hostile");
    WriteText(dir + "/data/a.txt", "aaaa");
    WriteText(dir + "/data/b.txt", "bbbbbbbb");
    WriteText(dir + "/s.txt", "<zvFile <store h.zv data/a.txt data/b.txt\n");
    InDirectory in(dir);
    if (raw) {
        ASSERT_EQ(RunInProcess({"@s.txt"}).code, 0);
    } else {
        ASSERT_EQ(RunInProcess({"h.zv", "p", "data/a.txt", "data/b.txt"}).code, 0);
    }
    const std::string good = ReadBytes("h.zv");

    std::vector<std::pair<std::string, std::string>> variants;
    for (size_t n = 1; n < good.size(); ++n)
        variants.push_back({"cut at " + std::to_string(n), good.substr(0, n)});
    for (size_t i = 0; i < good.size(); ++i) {
        std::string bad = good;
        bad[i] = static_cast<char>(bad[i] ^ 0xA5);
        variants.push_back({"flip at " + std::to_string(i), bad});
    }
    if (raw) {
        // Entries far beyond the file, with ranges that wrap around.
        std::string far = std::string(8, '\0') + std::string("\x02\x00", 2) + std::string("\x01") +
                          "f" + '\x01' + U32(0xFFFFFFF0u) + U32(0x100) + U32(0xFFFFFFFFu) +
                          std::string("\x01") + "g" + '\x01' + U32(0x7FFFFFFF) + U32(0x7FFFFFFF) +
                          U32(0x7FFFFFFF);
        variants.push_back({"far entries", HandArchive(far)});
    }
    for (const auto& [what, bytes] : variants)
        ExpectSoundOutcome(bytes, what);

    // The same report and status from the real program, and the same bytes
    // left behind by a refusal.
    for (size_t i = 0; i < variants.size(); i += variants.size() / 3) {
        const auto& [what, bytes] = variants[i];
        for (auto args :
             std::vector<std::vector<std::string>>{{"h.zv"}, {"h.zv", "a", "data/a.txt"}}) {
            WriteBytes("h.zv", bytes);
            ZvResult inside = RunInProcess(args);
            std::string afterInside = ReadBytes("h.zv");
            WriteBytes("h.zv", bytes);
            ZvResult real = RunZvpack(dir, args);
            EXPECT_EQ(real.code, inside.code) << what;
            EXPECT_EQ(real.out, inside.out + kClosing) << what;
            if (real.code != 0) {
                EXPECT_EQ(ReadBytes("h.zv"), afterInside) << what;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ZvpackHostile, testing::Values("raw", "compressed"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// The archive with its directory written anew from a's entries (and its
// directory time), raw or as one zlib stream as the archive's own is.
std::string WithDirectory(const Archive& a) {
    std::string d = U32(static_cast<u32>(a.time)) + U32(static_cast<u32>(a.time >> 32));
    d += std::string{char(a.entries.size()), char(a.entries.size() >> 8)};
    auto str = [&](const std::string& v) { d += char(v.size()) + v; };
    for (const Entry& e : a.entries) {
        str(e.name);
        d += char(e.flags) + U32(e.offset) + U32(e.stored) + U32(e.unpacked);
        if (e.flags & 0x08) str(e.headerName);
        if (e.flags & 0x10) d += U32(e.typeId);
        if (e.flags & 0x20) d += e.guid;
        if (e.flags & 0x40) str(e.link);
    }
    if (a.compressed) d = Deflate(d);
    return a.bytes.substr(0, a.dataEnd) + d + U32(static_cast<u32>(d.size() + 4));
}

// An entry whose data would lie outside the data (past the data end, or in
// the header) is damage: every letter refuses the archive at its open with
// "error in ZVFile", and nothing is written, so that no commit builds on
// data that is not there.
TEST(ZvpackFormat, EntriesOutsideTheDataAreRefusedByEveryLetter) {
    std::string dir = Fresh("outside");
    WriteText(dir + "/data/a.txt", "alpha alpha");
    WriteText(dir + "/data/b.txt", std::string(3000, 'b'));
    WriteText(dir + "/data/z.bin", Deflate("packed"));
    WriteText(dir + "/s.txt", "<zvFile <store raw.zv data/a.txt data/b.txt\n");
    ASSERT_EQ(RunZvpack(dir, {"@s.txt"}).code, 0);
    ASSERT_EQ(RunZvpack(dir, {"packed.zv", "p", "data/a.txt", "data/b.txt"}).code, 0);
    struct Damage {
        const char* what;
        void (*apply)(const Archive&, Entry&);
    };
    const std::vector<Damage> damages = {
        {"stored size one past the data end",
         [](const Archive& a, Entry& e) { e.stored = a.dataEnd - e.offset + 1; }},
        {"stored size of 32 MiB", [](const Archive&, Entry& e) { e.stored = 32u << 20; }},
        {"offset at the data end", [](const Archive& a, Entry& e) { e.offset = a.dataEnd; }},
        {"offset inside the header", [](const Archive&, Entry& e) { e.offset = 4; }},
        {"offset and size that wrap around",
         [](const Archive&, Entry& e) {
             e.offset = 0xFFFFFFF0u;
             e.stored = 0x20;
         }},
    };
    const std::vector<std::vector<std::string>> letters = {
        {}, {"a", "data/a.txt"}, {"p", "data/a.txt"}, {"c", "data/z.bin"}, {"d", "a.txt"}};
    for (const char* name : {"raw.zv", "packed.zv"}) {
        const Archive sound = MustRead(dir + "/" + name);
        ASSERT_EQ(sound.entries.size(), 2u) << name;
        // The sound archive passes through the rewriting unchanged.
        ASSERT_EQ(WithDirectory(sound), sound.bytes) << name;
        for (const Damage& damage : damages) {
            for (size_t which : {size_t(0), size_t(1)}) {
                Archive a = sound;
                damage.apply(a, a.entries[which]);
                const std::string damaged = WithDirectory(a);
                for (const std::vector<std::string>& letter : letters) {
                    std::vector<std::string> args = {name};
                    args.insert(args.end(), letter.begin(), letter.end());
                    std::string what = std::string(name) + ", entry " + std::to_string(which) +
                                       ", " + damage.what + ", " +
                                       (letter.empty() ? "listed" : letter[0]);
                    WriteBytes(dir + "/" + name, damaged);
                    ZvResult r = RunZvpack(dir, args);
                    EXPECT_EQ(r.out,
                              "error : error in ZVFile : " + std::string(name) + "\n" + kClosing)
                        << what;
                    EXPECT_EQ(r.code, 1) << what;
                    EXPECT_EQ(ReadBytes(dir + "/" + name), damaged) << what;
                    EXPECT_FALSE(fs::exists(dir + "/" + name + ".rollback")) << what;
                }
            }
        }
        WriteBytes(dir + "/" + name, sound.bytes);
    }
}

#ifndef _WIN32
// A trailer that claims more than any directory of the format could take
// (65535 entries with every field at its longest) is damage too: its bytes
// are not read into memory. The file is sparse: it takes no disk.
TEST(ZvpackFormat, ATrailerBeyondAnyDirectoryIsRefused) {
    std::string dir = Fresh("long_tail");
    WriteText(dir + "/data/a.txt", "alpha");
    WriteText(dir + "/s.txt", "<zvFile <store raw.zv data/a.txt\n");
    ASSERT_EQ(RunZvpack(dir, {"@s.txt"}).code, 0);
    const Archive sound = MustRead(dir + "/raw.zv");
    // The directory, then zeros as kept bytes: the trailer covers both.
    for (u32 tail : {u32(64u << 20) + 1, u32(1u << 30)}) {
        const std::string path = dir + "/raw.zv";
        WriteBytes(path, sound.bytes.substr(0, sound.bytes.size() - 4));
        fs::resize_file(path, sound.dataEnd + uint64_t{tail} - 4);
        {
            std::ofstream f(path, std::ios::binary | std::ios::app);
            f << U32(tail);
        }
        const uint64_t size = fs::file_size(path);
        for (std::vector<std::string> args :
             std::vector<std::vector<std::string>>{{"raw.zv"}, {"raw.zv", "a", "data/a.txt"}}) {
            ZvResult r = RunZvpack(dir, args);
            EXPECT_EQ(r.out, std::string("error : error in ZVFile : raw.zv\n") + kClosing) << tail;
            EXPECT_EQ(r.code, 1) << tail;
            EXPECT_EQ(fs::file_size(path), size) << tail;
        }
    }
    // Just within the limit, it is read as an archive with kept bytes.
    const std::string path = dir + "/raw.zv";
    const u32 within = 64u << 20;
    WriteBytes(path, sound.bytes.substr(0, sound.bytes.size() - 4));
    fs::resize_file(path, sound.dataEnd + uint64_t{within} - 4);
    {
        std::ofstream f(path, std::ios::binary | std::ios::app);
        f << U32(within);
    }
    ZvResult r = RunZvpack(dir, {"raw.zv"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Files inside: 1\n"), std::string::npos) << r.out;
}
#endif
// A new archive's missing directories are made; a run that only lists makes
// none.
TEST(ZvpackOperations, ANewArchiveGetsTheDirectoriesOfItsPath) {
    std::string dir = Fresh("new_dirs");
    WriteText(dir + "/data/a.txt", "abc");
    ZvResult r = RunZvpack(dir, {"out/mod/x.zv", "a", "data/a.txt"});
    EXPECT_EQ(r.out, "Added file: a.txt\n" + std::string(kClosing));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(EntryNames(dir + "/out/mod/x.zv"), (std::set<std::string>{"a.txt"}));
    r = RunZvpack(dir, {"other/y.zv"});
    EXPECT_EQ(Reasonless(r.out),
              "error : cannot open ZVFile : other/y.zv" + Because(ENOENT) + "\n" + kClosing);
    EXPECT_FALSE(fs::exists(dir + "/other"));
}
#ifndef _WIN32
// Every line that shows a file, entry, pattern or archive name shows its
// control bytes as \xHH, as the listing does, so that none reaches the
// terminal; other bytes stay as they are. (Windows allows no such names.)
TEST(ZvpackRun, NamesAreShownWithTheirControlBytesEscaped) {
    std::string dir = Fresh("control_names");
    const std::string odd = "r\x1b[31m\x07\x7f\xc3\xa9", shown = "r\\x1b[31m\\x07\\x7f\xc3\xa9";
    WriteText(dir + "/data/" + odd + ".txt", "x");
    const std::string none = "none of the files satisfies condition : ";
    const struct {
        std::vector<std::string> args;
        std::string out;
    } runs[] = {
        {{"c.zv", "a", "data/*.txt"}, "Added file: " + shown + ".txt\n"},
        {{"c.zv", "d", "data/" + odd + ".txt"}, "Deleted file " + shown + ".txt\n"},
        {{"c.zv", "d", "data/" + odd + ".txt"},
         "error : delete : " + none + "data/" + shown + ".txt\n"},
        {{"c.zv", "a", "data/" + odd + ".bin"},
         "error : cannot read data from file : data/" + shown + ".bin" + Because(ENOENT) + "\n"},
        {{odd + ".zv"}, "error : cannot open ZVFile : " + shown + ".zv" + Because(ENOENT) + "\n"},
        {{"@" + odd}, "error : cannot open script file : " + shown + Because(ENOENT) + "\n"},
    };
    for (const auto& run : runs) {
        ZvResult r = RunZvpack(dir, run.args);
        EXPECT_EQ(r.out, run.out + kClosing) << run.args.back();
    }
}
#endif

// A full disk and a read-only directory: the archive named, the system's
// reason given, nothing left behind.
TEST(ZvpackFailures, FullOrReadOnlyFileSystemsGiveTheReason) {
    std::string dir = Fresh("scratch");
    WriteText(dir + "/data/a.txt", Noise(20000, 3));
    for (auto kind : {ScratchMount::kFull, ScratchMount::kReadOnly}) {
        ScratchMount m(dir + "/mnt", kind);
        if (!m.Why().empty()) GTEST_SKIP() << m.Why();
        ZvResult r = RunZvpack(dir, {"mnt/a.zv", "a", "data/a.txt"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out,
                  kind == ScratchMount::kFull
                      ? "Added file: a.txt\nerror : cannot write data into ZVFile : mnt/a.zv" +
                            Because(ENOSPC) + "\n" + kClosing
                      : "error : cannot open ZVFile : mnt/a.zv" + Because(EROFS) + "\n" + kClosing);
        EXPECT_FALSE(fs::exists(dir + "/mnt/a.zv"));
    }
    // A directory of a new archive that cannot be made gives the reason of
    // its making, not that of the open behind it.
    ScratchMount m(dir + "/mnt", ScratchMount::kReadOnly);
    if (!m.Why().empty()) GTEST_SKIP() << m.Why();
    ZvResult r = RunZvpack(dir, {"mnt/sub/a.zv", "a", "data/a.txt"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out,
              "error : cannot open ZVFile : mnt/sub/a.zv" + Because(EROFS) + "\n" + kClosing);
}
} // namespace
