// The everyday mistakes of users, run end to end with the real program: an
// archive never packs itself, a listing needs only read access, names past a
// limit and comments left open are reported where they are, and a byte order
// mark changes nothing.
#include "zvpack_test_util.h"

#include <map>
#include <sstream>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>

namespace {
using namespace zvtest;

std::vector<std::string> Names(const std::map<std::string, std::string>& entries) {
    std::vector<std::string> names;
    for (auto& [name, data] : entries)
        names.push_back(name);
    return names;
}

std::string Workspace(const std::string& name) {
    std::string dir = TestDir("zvpack_mistake_" + name);
    WriteText(dir + "/a.txt", "alpha");
    WriteText(dir + "/b.txt", "beta");
    WriteText(dir + "/sub/c.txt", "gamma");
    WriteText(dir + "/data/a.txt", "data a");
    WriteText(dir + "/data/b.txt", "data b");
    return dir;
}

// Every pattern skips the archive being written, by identity; when it was the
// only match, the run reports no match and leaves the archive as it was.
TEST(ZvpackMistakes, AnArchiveNeverPacksItself) {
    const std::string none = "error : add : none of the files satisfies condition : ";
    struct Case {
        const char* what;
        bool existing;    // arc.zv holds a.txt before the run
        const char* link; // a hard or symbolic link to arc.zv made first
        std::vector<std::string> args;
        int code;
        std::vector<std::string> entries; // afterwards; empty: the archive unchanged
        std::string out;                  // a line the run prints
    };
    const std::vector<Case> cases = {
        {"p without a pattern", true, "", {"arc.zv", "p"}, 0, {"a.txt", "b.txt"}, "2 files added"},
        {"a *.*", true, "", {"arc.zv", "a", "*.*"}, 0, {"a.txt", "b.txt"}, "2 files added"},
        {"a >*.*",
         true,
         "",
         {"arc.zv", "a", ">*.*"},
         0,
         {"a.txt", "b.txt", "data\\a.txt", "data\\b.txt", "sub\\c.txt"},
         "5 files added"},
        {"p into a new archive", false, "", {"arc.zv", "p"}, 0, {"a.txt", "b.txt"}, ""},
        {"the archive named alone", true, "", {"arc.zv", "a", "arc.zv"}, 1, {}, none + "arc.zv"},
        {"another archive packs it",
         true,
         "",
         {"other.zv", "a", "arc.zv"},
         0,
         {},
         "Added file: arc.zv"},
#ifndef _WIN32
        {"a hard link", true, "hard", {"arc.zv", "a", "*.zv"}, 1, {}, none + "*.zv"},
        {"a symbolic link", true, "sym", {"arc.zv", "a", "sym.zv"}, 1, {}, none + "sym.zv"},
#endif
    };
    for (const Case& c : cases) {
        std::string dir = Workspace("self");
        if (c.existing) {
            ASSERT_EQ(RunZvpack(dir, {"arc.zv", "a", "a.txt"}).code, 0) << c.what;
        }
        if (std::string(c.link) == "hard") fs::create_hard_link(dir + "/arc.zv", dir + "/hard.zv");
        if (std::string(c.link) == "sym") fs::create_symlink("arc.zv", dir + "/sym.zv");
        std::string before = c.existing ? ReadBytes(dir + "/arc.zv") : "";
        ZvResult r = RunZvpack(dir, c.args);
        EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.out;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << c.what << "\n" << r.out;
        if (c.entries.empty())
            EXPECT_EQ(ReadBytes(dir + "/arc.zv"), before) << c.what;
        else
            EXPECT_EQ(Names(ReadIndependently(dir + "/arc.zv")), c.entries) << c.what;
        EXPECT_FALSE(fs::exists(dir + "/arc.zv.rollback")) << c.what;
    }
}

// Added as text, a raw archive's own stream header disagrees with the entry:
// the archive is still skipped as itself, not refused as a source.
TEST(ZvpackMistakes, AnArchiveThatCannotBeReadAsAskedIsStillSkipped) {
    const std::string none = "error : add : none of the files satisfies condition : ";
    std::string dir = Workspace("self_text");
    WriteText(dir + "/make.txt", "<zvFile <store arc.zv\n<store a.txt\n");
    ASSERT_EQ(RunZvpack(dir, {"@make.txt"}).code, 0);
    std::string before = ReadBytes(dir + "/arc.zv");
    WriteText(dir + "/s.txt", "<zvFile <store arc.zv\n<text <store arc.zv\n");
    ZvResult r = RunZvpack(dir, {"@s.txt"});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(none + "arc.zv\n"), std::string::npos) << r.out;
    EXPECT_EQ(ReadBytes(dir + "/arc.zv"), before);
}

// A name or path past its limit says what is too long, the limit and, in a
// script, the line it stands on (past comments that join lines and includes).
TEST(ZvpackMistakes, NamesPastALimitAreReportedAsLimits) {
    const std::string n300(300, 'n');
    const std::string name256 = std::string(252, 'm') + ".txt";
    const std::string pattern = "error : pattern longer than 259 characters : ";
    const std::string entry = "error : entry name longer than 255 characters : ";
    struct Case {
        std::vector<std::string> args;
        std::string script, include;
        std::string out; // the whole output before the closing line
    };
    const std::vector<Case> cases = {
        {{"s.zv", "a", "data/" + n300}, "", "", pattern + "data/" + n300 + "\n"},
        {{"s.zv", "d", "data/" + n300}, "", "", pattern + "data/" + n300 + "\n"},
        {{"@s.txt"},
         "<zvFile s.zv\n/* a comment\n   over lines */ data/a.txt\n#include \"i.txt\"\ndata/" +
             n300 + "\n",
         "\n\n  data/" + n300 + "\n",
         "i.txt(3) : " + pattern + "data/" + n300 + "\ns.txt(5) : " + pattern + "data/" + n300 +
             "\n"},
        {{"s.zv", "a", "d/" + name256},
         "",
         "",
         entry + name256 + "\nerror : add : none of the files satisfies condition : d/" + name256 +
             "\n"},
        {{"@s.txt"},
         "<zvFile s.zv\n\n/*\n*/ d/" + name256 + "\n",
         "",
         "s.txt(4) : " + entry + name256 +
             "\nerror : add : none of the files satisfies condition : d/" + name256 + "\n"},
    };
    for (const Case& c : cases) {
        std::string dir = Workspace("limits");
        if (!c.script.empty()) WriteText(dir + "/s.txt", c.script);
        if (!c.include.empty()) WriteText(dir + "/i.txt", c.include);
        ZvResult r = RunZvpack(dir, c.args);
        EXPECT_EQ(r.out, c.out + kClosing) << c.args[0];
        EXPECT_EQ(r.code, 1) << c.args[0];
        EXPECT_FALSE(fs::exists(dir + "/s.zv")) << c.args[0];
    }
}

// "out/*.bin" opens a block comment: a comment left open is reported at the
// line where it opened; a quoted pattern is no comment.
TEST(ZvpackMistakes, ACommentLeftOpenIsReportedWhereItOpens) {
    struct Case {
        std::string script, include;
        int code;
        std::string out;                  // the first line printed
        std::vector<std::string> entries; // of c.zv afterwards; none: no archive
    };
    const std::vector<Case> cases = {
        {"<zvFile c.zv\ndata/a.txt out/*.bin\ndata/b.txt\n",
         "",
         1,
         "s.txt(2) : error : comment opened here is not closed\n",
         {}},
        {"<zvFile c.zv\n\n#include \"i.txt\"\ndata/b.txt\n",
         "data/a.txt\n\n  /* never closed\n",
         1,
         "i.txt(3) : error : comment opened here is not closed\n",
         {}},
        {"<zvFile c.zv\ndata/a.txt \"out/*.bin\"\n",
         "",
         0,
         "Added file: a.txt\n",
         {"a.txt", "x.bin"}},
    };
    for (const Case& c : cases) {
        std::string dir = Workspace("comment");
        WriteText(dir + "/out/x.bin", "x");
        WriteText(dir + "/s.txt", c.script);
        if (!c.include.empty()) WriteText(dir + "/i.txt", c.include);
        ZvResult r = RunZvpack(dir, {"@s.txt"});
        EXPECT_EQ(r.code, c.code) << c.script;
        EXPECT_TRUE(r.out.starts_with(c.out)) << c.script << "\n" << r.out;
        if (c.entries.empty())
            EXPECT_FALSE(fs::exists(dir + "/c.zv")) << c.script;
        else
            EXPECT_EQ(Names(ReadIndependently(dir + "/c.zv")), c.entries) << c.script;
    }
}

// A UTF-8 byte order mark before a script or an include file is skipped: the
// archive comes out the same, byte for byte but for the directory's time.
TEST(ZvpackMistakes, AByteOrderMarkChangesNothing) {
    // Directives on the first lines: behind a mark they would be no directives.
    const std::string script = "#define Y\n<zvFile <store <guid {01234567-89ab-cdef-0123-"
                               "456789abcdef} b.zv\n#include \"i.txt\"\n<text data/a.txt\n";
    const std::string include = "#ifdef Y\ndata/b.txt\n#endif\n#ifdef X\nsub/c.txt\n#endif\n";
    const std::string mark = "\xEF\xBB\xBF";
    std::vector<std::string> archives;
    for (int variant = 0; variant < 4; ++variant) {
        std::string dir = Workspace("bom");
        WriteText(dir + "/s.txt", (variant & 1 ? mark : "") + script);
        WriteText(dir + "/i.txt", (variant & 2 ? mark : "") + include);
        ZvResult r = RunZvpack(dir, {"@s.txt"});
        EXPECT_EQ(r.code, 0) << variant << "\n" << r.out;
        std::string b = ReadBytes(dir + "/b.zv");
        ASSERT_GT(b.size(), 12u) << variant;
        size_t dataEnd = b.size() - LE32(b, b.size() - 4);
        ASSERT_LT(dataEnd + 8, b.size()) << variant;
        b.replace(dataEnd, 8, 8, '\0');
        archives.push_back(b);
        EXPECT_EQ(Names(ReadIndependently(dir + "/b.zv")),
                  (std::vector<std::string>{"a.txt", "b.txt"}))
            << variant;
    }
    for (int variant = 1; variant < 4; ++variant)
        EXPECT_EQ(archives[variant], archives[0]) << variant;
}

#ifndef _WIN32
// Runs zvpack as a user who may only read what this test made: as root it
// drops to nobody, who runs a copy of the program on copies of the files in
// a directory open to every user (dir becomes that one); otherwise the files
// are made read-only. Empty, with the reason in why, when that is impossible
// here.
std::string ReaderCommand(std::string& dir, std::string& why) {
    if (geteuid() != 0) {
        fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
        return ToolShellCommand(ZVPACK_EXE);
    }
    const std::string shared = SharedTestDir("zvpack_readonly");
    if (shared.empty()) return why = "no directory under /tmp", "";
    const std::string exe = ShareFile(ZVPACK_EXE, shared);
    for (const char* file : {"arc.zv", "a.txt"})
        ShareFile(dir + "/" + file, shared);
    dir = shared;
    return OtherUserCommand(exe, dir, why);
}

// A listing needs only read access; a change still needs write access, and so
// does a pending rollback record: the archive is then not listed.
TEST(ZvpackMistakes, ListingNeedsOnlyReadAccess) {
    std::string dir = Workspace("readonly");
    ASSERT_EQ(RunZvpack(dir, {"arc.zv", "p", "data/a.txt", "data/b.txt"}).code, 0);
    std::string why;
    std::string reader = ReaderCommand(dir, why);
    if (reader.empty()) GTEST_SKIP() << why;
    fs::permissions(dir + "/arc.zv",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string old = ReadBytes(dir + "/arc.zv");
    auto Run = [&](const std::string& args) { return RunOracle(reader + " " + args, dir); };

    RunResult r = Run("arc.zv");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Files inside: 2\n"), std::string::npos) << r.out;
    EXPECT_EQ(ReadBytes(dir + "/arc.zv"), old);
    r = Run("missing.zv");
    EXPECT_EQ(Reasonless(r.out),
              "error : cannot open ZVFile : missing.zv" + Because(ENOENT) + "\n" + kClosing);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(dir + "/missing.zv"));
    r = Run("arc.zv a a.txt");
    EXPECT_EQ(Reasonless(r.out),
              "error : cannot open ZVFile : arc.zv" + Because(EACCES) + "\n" + kClosing);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadBytes(dir + "/arc.zv"), old);

    // A record of the reader's own interrupted commit (what the tool writes
    // before it overwrites the tail), which it can no longer apply.
    RecordFields fields = RecordFor(dir + "/arc.zv");
    if (geteuid() == 0) fields.owner = 65534;
    std::string record = RecordBytes(fields);
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
    WriteBytes(dir + "/arc.zv.rollback", record);
    if (geteuid() == 0) {
        ASSERT_EQ(lchown((dir + "/arc.zv.rollback").c_str(), 65534, 65534), 0);
    } else {
        fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
    }
    r = Run("arc.zv");
    EXPECT_EQ(r.out, std::string("error : interrupted update needs write access to be undone : "
                                 "arc.zv\n") +
                         kClosing);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadBytes(dir + "/arc.zv"), old);
    EXPECT_EQ(ReadBytes(dir + "/arc.zv.rollback"), record);
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
}

// A commit whose record cannot be made names the reason of the failing
// call, not that of its cleanup.
TEST(ZvpackMistakes, ARecordThatCannotBeMadeGivesItsReason) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the archive to another user";
    std::string dir = Workspace("norecord");
    ASSERT_EQ(RunZvpack(dir, {"arc.zv", "p", "data/a.txt"}).code, 0);
    const std::string data = dir + "/data/b.txt";
    std::string why;
    std::string reader = ReaderCommand(dir, why);
    if (reader.empty()) GTEST_SKIP() << why;
    // The source to add, readable by the other user beside the copies.
    fs::create_directories(dir + "/data");
    fs::copy_file(data, dir + "/data/b.txt", fs::copy_options::overwrite_existing);
    fs::permissions(dir + "/data/b.txt", fs::perms::others_read, fs::perm_options::add);
    // The archive is the other user's; the directory, where the record goes, is not.
    ASSERT_EQ(chown((dir + "/arc.zv").c_str(), 65534, 65534), 0);
    const std::string old = ReadBytes(dir + "/arc.zv");
    RunResult r = RunOracle(reader + " arc.zv a data/b.txt", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("error : cannot write data into ZVFile : arc.zv (" +
                         std::string(strerror(EACCES)) + ")\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(ReadBytes(dir + "/arc.zv"), old);
}
#endif
} // namespace

#ifndef _WIN32
// Runs at the same time on one archive (as make -j starts them) take turns:
// one round of tools/concurrency.sh (eight adding runs on an existing and a
// new archive, a delete and an add at once, a run killed while another waits).
TEST(ZvpackConcurrency, RunsAtTheSameTimeLoseNothing) {
    std::string dir = TestDir("zvpack_concurrency");
    // The script starts the tool by one path: through the emulator, that is
    // a script that becomes the emulator (so that a kill reaches the run).
    std::string zvpack = ZVPACK_EXE;
    if (ToolCommand(zvpack).size() > 1) {
        zvpack = dir + "/zvpack.sh";
        WriteBytes(zvpack, "#!/bin/sh\nexec " + ToolShellCommand(ZVPACK_EXE) + " \"$@\"\n");
        fs::permissions(zvpack, fs::perms::owner_exec, fs::perm_options::add);
    }
    // A round takes a minute alone, and several under an emulator beside
    // the rest of the suite.
    RunOptions patient;
    patient.timeoutSeconds = 960;
    RunResult r = RunProgram("/bin/sh",
                             {"-c", "timeout 900 bash '" TEST_SOURCE_DIR
                                    "/../tools/concurrency.sh' --rounds 1 '" +
                                        zvpack + "' '" + dir + "'"},
                             dir, patient);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}
#endif
