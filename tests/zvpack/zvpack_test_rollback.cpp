// A commit cut short (killed, or stopped by a file size limit) leaves an
// archive that the next run finds in its old state or its new one, never
// with entries unreachable. The real program runs on real files; the archive
// is then read by an independent reader (tests/support/zvreader.py) and listed.
#include "zvpack_test_util.h"

#include <cerrno>
#include <map>
#include <sstream>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {
using namespace zvtest;

const std::string kRestored = "Restored ZVFile after an interrupted update: arc.zv\n";

// A record's name as the tool shows it: its resolved path.
std::string Resolved(const std::string& record) {
    return (fs::canonical(fs::path(record).parent_path()) / fs::path(record).filename()).string();
}

// The line of a record that is dropped, not applied.
std::string DroppedLine(const std::string& record) {
    return "Dropped a stale rollback record: " + Resolved(record) + "\n";
}

// An archive of two small entries, and many large sources to add to it.
struct Workspace {
    std::string dir, arc, record;
    std::string old;                           // the archive before the commit
    std::map<std::string, std::string> before; // its entries, read independently
    std::map<std::string, std::string> after;  // the entries once the commit is complete
    std::vector<std::string> add = {"arc.zv", "a", "big/*.bin"};

    Workspace(const std::string& name, int files, size_t size)
        : dir(TestDir("zvpack_" + name)), arc(dir + "/arc.zv"), record(arc + ".rollback") {
        WriteText(dir + "/data/a.txt", "first");
        WriteText(dir + "/data/b.txt", std::string(3000, 'b'));
        for (int i = 0; i < files; ++i)
            WriteText(dir + "/big/f" + std::to_string(100 + i) + ".bin",
                      Noise(size, static_cast<u32>(i)));
        EXPECT_EQ(RunZvpack(dir, {"arc.zv", "p", "data/a.txt", "data/b.txt"}).code, 0);
        old = ReadBytes(arc);
        before = ReadIndependently(arc);
        EXPECT_EQ(before.size(), 2u);
        EXPECT_EQ(RunZvpack(dir, add).code, 0);
        after = ReadIndependently(arc);
        EXPECT_EQ(after.size(), 2u + static_cast<size_t>(files));
        EXPECT_FALSE(fs::exists(record));
        WriteBytes(arc, old);
    }

    // The next run finds the archive whole, in its old state (byte for byte)
    // or its new one, and leaves no record behind.
    void ExpectOldOrNew(const std::string& what) {
        ZvResult list = RunZvpack(dir, {"arc.zv"});
        EXPECT_EQ(list.code, 0) << what << "\n" << list.out;
        EXPECT_FALSE(fs::exists(record)) << what;
        size_t count = before.size();
        if (ReadBytes(arc) != old) {
            std::map<std::string, std::string> now = ReadIndependently(arc);
            EXPECT_EQ(now, after) << what;
            count = now.size();
        }
        std::string shown = "Files inside: " + std::to_string(count) + "\n";
        EXPECT_NE(list.out.find(shown), std::string::npos) << what << "\n" << list.out;
    }
};

// A size limit stops the commit part-way, whether or not its signal would end
// the program: the commit is undone (by the run itself, or by the next one
// when even the undoing went past the limit) and the old bytes are back.
TEST(ZvpackCutShort, FileSizeLimitsUndoTheCommit) {
    if (!kRunnerLimitsFileSize) GTEST_SKIP() << "no limit on the size of written files here";
    Workspace w("cut_limit", 8, 20000);
    const long oldSize = static_cast<long>(w.old.size());
    const long newSize = oldSize + 8 * 20000;
    for (long limit : {30L, oldSize - 8, oldSize + 100, (oldSize + newSize) / 2, newSize - 1}) {
        for (bool signalEnds : {true, false}) {
            std::string what =
                "limit " + std::to_string(limit) + (signalEnds ? " (signal)" : " (no signal)");
            WriteBytes(w.arc, w.old);
            RunOptions options;
            options.fileSizeLimit = limit;
            options.limitEndsProgram = signalEnds;
            ::RunResult r = RunProgram(ZVPACK_EXE, w.add, w.dir, options);
            EXPECT_EQ(r.status, 1) << what << "\n" << r.out;
            // The system's reason goes with the message.
            EXPECT_NE(r.out.find("error : cannot write data into ZVFile : arc.zv (" +
                                 std::string(strerror(EFBIG)) + ")\n"),
                      std::string::npos)
                << what << "\n"
                << r.out;
            w.ExpectOldOrNew(what);
            EXPECT_EQ(ReadBytes(w.arc), w.old) << what;
        }
    }
}

#ifndef _WIN32
// Runs the commit and sends it the signal once `due` says so (or lets it
// end); the wait status.
template <class Due> int SignalWhen(const Workspace& w, int sig, Due due) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2})
            dup2(null, fd);
        if (chdir(w.dir.c_str()) != 0) _exit(127);
        // Not ignored as they may be in a test started in the background.
        for (int s : {SIGINT, SIGTERM, SIGHUP})
            signal(s, SIG_DFL);
        std::vector<std::string> command = ToolCommand(ZVPACK_EXE);
        command.insert(command.end(), w.add.begin(), w.add.end());
        std::vector<char*> argv;
        for (std::string& a : command)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // Checked every 200 microseconds, for at most two minutes.
    for (int i = 0; i < 600000 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
        struct stat st;
        bool hasRecord = stat(w.record.c_str(), &st) == 0;
        long size = stat(w.arc.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
        if (due(hasRecord, size)) {
            kill(pid, sig);
            waitpid(pid, &status, 0);
            return status;
        }
        usleep(200);
    }
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return status;
}

template <class Due> void KillWhen(const Workspace& w, Due due) {
    SignalWhen(w, SIGKILL, due);
}

// Killed at points through a large commit (once its record is there, then as
// the archive grows), the archive reads back whole, old or new.
TEST(ZvpackCutShort, KilledCommitsLeaveTheOldOrTheNewArchive) {
    Workspace w("cut_kill", 24, 256 * 1024);
    const long oldSize = static_cast<long>(w.old.size());
    const long growth = 24L * 256 * 1024;
    KillWhen(w, [](bool hasRecord, long) { return hasRecord; });
    w.ExpectOldOrNew("killed once the record is there");
    for (int quarter = 0; quarter <= 4; ++quarter) {
        WriteBytes(w.arc, w.old);
        long due = oldSize + growth * quarter / 4;
        KillWhen(w, [due](bool, long size) { return size > due; });
        w.ExpectOldOrNew("killed past " + std::to_string(due) + " bytes");
    }
}
// Interrupted (Ctrl-C, a closed terminal, make stopped) at points through a
// large commit, the run undoes what it wrote before it ends by the signal:
// the archive is byte for byte the old one and no record is left; a new
// archive is removed.
TEST(ZvpackCutShort, InterruptedCommitsUndoThemselves) {
    Workspace w("cut_signal", 24, 256 * 1024);
    // Deflated: the commit lasts long past the moment the signal is sent.
    w.add[1] = "p";
    const long oldSize = static_cast<long>(w.old.size());
    const long growth = 24L * 256 * 1024;
    // On a busy machine the watcher may see its moment only once the commit
    // is over (or never), and the signal then meets a finished run: such a
    // moment is tried again, a few times, before it counts as a failure.
    auto Interrupt = [&](int sig, bool fresh, long due, const std::string& what) {
        std::string outcome;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (fresh)
                fs::remove(w.arc);
            else
                WriteBytes(w.arc, w.old);
            int status = SignalWhen(
                w, sig, [&](bool hasRecord, long size) { return hasRecord && size > due; });
            bool byTheSignal = WIFSIGNALED(status) && WTERMSIG(status) == sig;
            bool undone = fresh ? !fs::exists(w.arc) : ReadBytes(w.arc) == w.old;
            bool noRecord = !fs::exists(w.record);
            if (byTheSignal && undone && noRecord) return;
            outcome = what + ": status " + std::to_string(status) + (undone ? "" : ", not undone") +
                      (noRecord ? "" : ", record left");
            // A run that ended by the signal with its record left, or that
            // was not undone while its record was still there, is a fault
            // whatever the timing.
            if (!noRecord) break;
        }
        ADD_FAILURE() << outcome;
    };
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (int quarter : {-1, 1, 2}) {
            std::string what = std::string(strsignal(sig)) + " at " + std::to_string(quarter);
            Interrupt(sig, false, oldSize + growth * (quarter < 0 ? 0 : quarter) / 4, what);
        }
        // A new archive: the run that made it removes it.
        Interrupt(sig, true, growth / 2, std::string(strsignal(sig)) + " on a new archive");
    }
}

// A signal sent before the run even started (it waits, blocked, until the
// run takes it) ends every run by that signal, however short the run: the
// list, an add to the archive and a new archive; nothing of the run's end
// (the closing line) is printed and the archive stays as it was. Many short
// runs, so that a signal taken in a run's last moments is met too.
TEST(ZvpackCutShort, ASignalBeforeTheEndEndsEvenAShortRun) {
    Workspace w("early_signal", 1, 100);
    struct Case {
        std::vector<std::string> args;
        bool fresh; // the archive does not exist before the run
    } cases[] = {
        {{"arc.zv"}, false},
        {{"arc.zv", "a", "data/a.txt"}, false},
        {{"new.zv", "p", "data/*.txt"}, true},
    };
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (const Case& c : cases) {
            for (int round = 0; round < 8; ++round) {
                std::string what = std::string(strsignal(sig)) + ": " + c.args[0] + " " +
                                   (c.args.size() > 1 ? c.args[1] : "") + ", round " +
                                   std::to_string(round);
                fs::remove(w.dir + "/new.zv");
                RunOptions options;
                options.pendingSignal = sig;
                options.timeoutSeconds = 60;
                RunResult r = RunProgram(ZVPACK_EXE, c.args, w.dir, options);
                EXPECT_EQ(r.status, 128 + sig) << what << "\n" << r.out;
                EXPECT_EQ(r.out.find(kClosing), std::string::npos) << what << "\n" << r.out;
                if (c.fresh)
                    EXPECT_FALSE(fs::exists(w.dir + "/new.zv")) << what;
                else
                    EXPECT_EQ(ReadBytes(w.arc), w.old) << what;
                EXPECT_FALSE(fs::exists(w.record)) << what;
                if (HasFailure()) return;
            }
        }
    }
}

// Nothing is written through a link the tool did not mean: a link where the
// record goes fails the commit (the archive stays as it was, the link's
// target is neither made nor changed); an archive name that is a link to
// nothing is an error at once, and nothing is made through it.
TEST(ZvpackLinks, NothingIsWrittenThroughALink) {
    Workspace w("links", 1, 100);
    fs::create_directories(w.dir + "/elsewhere");
    WriteText(w.dir + "/elsewhere/kept", "kept\n");
    for (std::string target : {"elsewhere/created", "elsewhere/kept"}) {
        fs::remove(w.record);
        fs::create_symlink(target, w.record);
        ZvResult r = RunZvpack(w.dir, {"arc.zv", "a", "data/a.txt"});
        EXPECT_EQ(r.code, 1) << target;
        EXPECT_NE(r.out.find("error : cannot write data into ZVFile : arc.zv"), std::string::npos)
            << target << "\n"
            << r.out;
        EXPECT_EQ(ReadBytes(w.arc), w.old) << target;
        EXPECT_TRUE(fs::is_symlink(w.record)) << target;
    }
    EXPECT_FALSE(fs::exists(w.dir + "/elsewhere/created"));
    EXPECT_EQ(ReadBytes(w.dir + "/elsewhere/kept"), "kept\n");
    fs::remove(w.record);

    fs::create_symlink("elsewhere/new.zv", w.dir + "/d.zv");
    fs::create_symlink("nowhere/x.zv", w.dir + "/e.zv");
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"d.zv", "a", "data/a.txt"}, {"d.zv"}, {"e.zv", "a", "data/a.txt"}, {"e.zv"}}) {
        ZvResult r = RunZvpack(w.dir, args);
        EXPECT_EQ(r.out, "error : cannot open ZVFile : " + args[0] + "\n" + kClosing);
        EXPECT_EQ(r.code, 1);
    }
    EXPECT_FALSE(fs::exists(w.dir + "/elsewhere/new.zv"));
}

// A record that another user planted in a shared (sticky) directory is
// never applied to the owner's archive, however well it is made.
TEST(ZvpackRollbackRecord, AnotherUsersRecordIsDropped) {
    if (geteuid() != 0) GTEST_SKIP() << "planting a file as another user needs root";
    Workspace w("planted", 1, 100);
    fs::permissions(w.dir, fs::perms::all | fs::perms::sticky_bit);
    RecordFields fields = RecordFor(w.arc);
    const std::string overwritten =
        w.old.substr(0, w.old.size() - fields.tail.size()) + Noise(30, 5);
    WriteBytes(w.arc, overwritten);
    WriteBytes(w.record, RecordBytes(fields));
    ASSERT_EQ(lchown(w.record.c_str(), 65534, 65534), 0);
    ZvResult r = RunZvpack(w.dir, {"arc.zv"});
    EXPECT_TRUE(r.out.starts_with(DroppedLine(w.record))) << r.out;
    EXPECT_EQ(ReadBytes(w.arc), overwritten);
    EXPECT_FALSE(fs::exists(w.record));
}

// Whatever lies at the record's name, however large (3 GiB here, sparse: no
// disk is taken), is read no further than the head of a record of this very
// archive announces: a listing and an add keep the memory of a plain run. A
// record larger than any archive's could be, or longer than its own fields
// say, is dropped; a file that is no record is left as it is. Planted by
// another user where the suite runs as root.
TEST(ZvpackRollbackRecord, LargeFilesAtItsNameAreReadOnlyAsFarAsTheirHead) {
    Workspace w("large_planted", 1, 100);
    fs::permissions(w.dir, fs::perms::all | fs::perms::sticky_bit);
    const uint64_t kLarge = uint64_t{3} << 30;
    const RecordFields fields = RecordFor(w.arc);
    std::string claims = RecordBytes(fields);
    // Size at open and tail size: a tail of 3 GiB, in a 4 GiB archive.
    claims.replace(32, 8, RecordLE32(0xFFFFFFF0u) + RecordLE32(0xC0000000u));
    struct Case {
        const char* what;
        std::string head; // the file's first bytes, zeros behind them
        bool otherUser;
        bool dropped;
    };
    std::vector<Case> cases = {
        {"this archive's record, followed by zeros", RecordBytes(fields), false, true},
        {"a record that claims a tail of 3 GiB", claims, false, true},
        {"a record of the older layout", OldLayoutRecord(w.old), false, true},
        {"zeros", "", false, false},
    };
    if (geteuid() == 0) {
        cases.push_back({"another user's record", RecordBytes(fields), true, true});
        cases.push_back({"another user's zeros", "", true, false});
    }
    const std::vector<std::vector<std::string>> runs = {{"arc.zv"}, {"arc.zv", "a", "data/a.txt"}};
    // What the same runs take without anything at the record's name.
    std::vector<long> plain;
    for (const std::vector<std::string>& args : runs) {
        WriteBytes(w.arc, w.old);
        ZvResult r = RunZvpack(w.dir, args);
        ASSERT_EQ(r.code, 0) << r.out;
        plain.push_back(r.peakKiB);
    }
    const std::string inTheWay = "error : cannot write data into ZVFile : arc.zv (" +
                                 Resolved(w.record) + " is in the way: remove it)\n";
    for (const Case& c : cases) {
        for (size_t run = 0; run < runs.size(); ++run) {
            const bool adds = runs[run].size() > 1;
            const std::string what = std::string(c.what) + (adds ? ", added to" : ", listed");
            WriteBytes(w.arc, w.old);
            WriteBytes(w.record, c.head);
            fs::resize_file(w.record, kLarge);
            if (c.otherUser) {
                ASSERT_EQ(lchown(w.record.c_str(), 65534, 65534), 0);
            }
            ZvResult r = RunZvpack(w.dir, runs[run]);
            if (r.peakKiB >= 0 && plain[run] >= 0) {
                EXPECT_LT(r.peakKiB, plain[run] + 32 * 1024) << what;
            }
            if (c.dropped) {
                EXPECT_TRUE(r.out.starts_with(DroppedLine(w.record))) << what << "\n" << r.out;
                EXPECT_EQ(r.code, 0) << what << "\n" << r.out;
                EXPECT_FALSE(fs::exists(w.record)) << what;
            } else {
                // Not ours: not even looked at past its head, and left.
                EXPECT_EQ(r.out.find("rollback record"), std::string::npos) << what << r.out;
                EXPECT_EQ(r.code, adds ? 1 : 0) << what << "\n" << r.out;
                if (adds) {
                    EXPECT_NE(r.out.find(inTheWay), std::string::npos) << what << "\n" << r.out;
                }
                EXPECT_EQ(fs::file_size(w.record), kLarge) << what;
            }
            if (adds && c.dropped) {
                EXPECT_EQ(ReadIndependently(w.arc).count("a.txt"), 1u) << what;
            } else {
                EXPECT_EQ(ReadBytes(w.arc), w.old) << what;
            }
            fs::remove(w.record);
        }
    }
}

// A file at the record's name that is no record of the run's (another
// user's, planted in a shared directory) keeps every commit of the archive
// from starting: the message names the file and says whether the archive's
// owner may remove it, with the system's reason when not. The owner runs as
// user 65534 on a copy of the tool; the file is root's.
TEST(ZvpackRollbackRecord, AFileInTheWayIsNamedWithWhyItStays) {
    if (geteuid() != 0) GTEST_SKIP() << "planting a file as another user needs root";
    const std::string shared = SharedTestDir("zvpack_in_the_way");
    ASSERT_FALSE(shared.empty());
    const std::string exe = ShareFile(ZVPACK_EXE, shared);
    struct Case {
        const char* what;
        fs::perms mode;
        bool ownersDirectory;
        std::string reason;
    };
    const fs::perms open = fs::perms::all | fs::perms::sticky_bit;
    const fs::perms closed = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
    const std::vector<Case> cases = {
        {"a shared sticky directory", open, false,
         std::string(" is in the way and cannot be removed: ") + strerror(EPERM)},
        {"the owner's own sticky directory", open, true, " is in the way: remove it"},
        {"a directory closed to the owner", closed, false,
         std::string(" is in the way and cannot be removed: ") + strerror(EACCES)},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string dir = shared + "/d" + std::to_string(n++);
        WriteText(dir + "/data/a.txt", "alpha");
        WriteText(dir + "/data/b.txt", "beta");
        ASSERT_EQ(RunZvpack(dir, {"arc.zv", "a", "data/a.txt"}).code, 0) << c.what;
        ASSERT_EQ(chown((dir + "/arc.zv").c_str(), 65534, 65534), 0);
        const std::string record = dir + "/arc.zv.rollback";
        WriteText(record, "planted\n");
        fs::permissions(dir, c.mode);
        if (c.ownersDirectory) {
            ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
        }
        std::string why;
        const std::string owner = OtherUserCommand(exe, dir, why);
        if (owner.empty()) GTEST_SKIP() << why;
        const std::string old = ReadBytes(dir + "/arc.zv");
        RunResult r = RunOracle(owner + " arc.zv a data/b.txt", dir);
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out;
        EXPECT_EQ(r.out, "Added file: b.txt\nerror : cannot write data into ZVFile : arc.zv (" +
                             Resolved(record) + c.reason + ")\n" + kClosing)
            << c.what;
        EXPECT_EQ(ReadBytes(dir + "/arc.zv"), old) << c.what;
        EXPECT_EQ(ReadBytes(record), "planted\n") << c.what;
        // A listing does not need the name, and leaves the file too.
        r = RunOracle(owner + " arc.zv", dir);
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out;
        EXPECT_EQ(ReadBytes(record), "planted\n") << c.what;
        fs::permissions(dir, fs::perms::owner_all);
    }
}

// The record follows the archive, not the name it was reached by: a commit
// killed through a link is undone by a run through the real path, and a
// record that an older run named after the link is still found.
TEST(ZvpackCutShort, TheRecordIsFoundFromAnyPath) {
    Workspace w("cut_link", 24, 256 * 1024);
    ASSERT_TRUE(MakeDirectoryLink("arc.zv", w.dir + "/ln.zv"));
    const std::string named = w.dir + "/ln.zv.rollback";
    w.add[0] = "ln.zv";
    const long due = static_cast<long>(w.old.size()) + 12L * 256 * 1024;
    KillWhen(w, [&](bool hasRecord, long size) {
        return (hasRecord || fs::exists(named)) && size > due;
    });
    EXPECT_TRUE(fs::exists(w.record)) << "killed before the record or after the commit";
    EXPECT_NE(ReadBytes(w.arc), w.old);
    ZvResult r = RunZvpack(w.dir, {"arc.zv"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.rfind(kRestored, 0), 0u) << r.out;
    EXPECT_EQ(ReadBytes(w.arc), w.old);
    EXPECT_FALSE(fs::exists(w.record));
    EXPECT_FALSE(fs::exists(named));

    // An older run's record beside the link.
    RecordFields fields = RecordFor(w.arc);
    WriteBytes(w.arc, w.old.substr(0, w.old.size() - fields.tail.size()) + Noise(5000, 3));
    WriteBytes(named, RecordBytes(fields));
    r = RunZvpack(w.dir, {"ln.zv"});
    EXPECT_EQ(r.out.rfind("Restored ZVFile after an interrupted update: ln.zv\n", 0), 0u) << r.out;
    EXPECT_EQ(ReadBytes(w.arc), w.old);
    EXPECT_FALSE(fs::exists(named));
}
#endif

// What the next run does with a record it finds: one that fits the archive
// is applied; one cut short or damaged (the archive was not touched yet), of
// the older layout, or that does not fit the file as it is now (another file,
// another archive copied over it, another user's, no archive at all) is only
// removed, with a line that says so; a file that is no record is left alone
// and keeps the commit from starting.
TEST(ZvpackRollbackRecord, TheNextRunAppliesOrDropsIt) {
    Workspace w("record", 1, 100);
    const RecordFields fields = RecordFor(w.arc);
    const std::string record = RecordBytes(fields);
    const std::string overwritten =
        w.old.substr(0, w.old.size() - fields.tail.size()) + Noise(5000, 7);
    // Another sound archive, as a copy over the old one would leave it.
    ASSERT_EQ(RunZvpack(w.dir, {"other.zv", "p", "data/b.txt"}).code, 0);
    const std::string other = ReadBytes(w.dir + "/other.zv");
    const std::string notes = "x\n";
    struct Case {
        std::string what, archive, record;
        bool restored;
    };
    std::vector<Case> cases = {
        {"sound record, archive overwritten", overwritten, record, true},
        {"sound record, archive not yet touched", w.old, record, true},
        {"older layout", overwritten, OldLayoutRecord(w.old), false},
        {"another archive copied over it", other, record, false},
        {"a file that is no archive", notes, record, false},
        {"the archive cut below its old size", w.old.substr(0, w.old.size() - 1), record, false},
    };
    auto with = [&](auto change) {
        RecordFields f = fields;
        change(f);
        return RecordBytes(f);
    };
    cases.push_back(
        {"another file's identity", overwritten, with([](RecordFields& f) { ++f.node; }), false});
    cases.push_back(
        {"another user's record", overwritten, with([](RecordFields& f) { ++f.owner; }), false});
    cases.push_back(
        {"another GUID", overwritten, with([](RecordFields& f) { f.guid[3] ^= 1; }), false});
    cases.push_back(
        {"another header", overwritten, with([](RecordFields& f) { f.header[20] ^= 1; }), false});
    // Written for a 0-byte file that is now a text file.
    cases.push_back({"empty archive, now a text file", notes, with([](RecordFields& f) {
                         f.oldSize = 0;
                         f.tail.clear();
                         f.header.clear();
                     }),
                     false});
    // Claims 4 GiB: applied, it would grow the file to that size.
    cases.push_back({"a file that is no archive, grown", notes, with([](RecordFields& f) {
                         f.oldSize = 0xFFFFFFF0u;
                         f.tail = "INJECTED";
                     }),
                     false});
    for (size_t n : {size_t(0), size_t(2), size_t(4), size_t(10), size_t(60), size_t(127),
                     record.size() / 2, record.size() - 4, record.size() - 1})
        cases.push_back({"record cut at " + std::to_string(n), w.old, record.substr(0, n), false});
    for (size_t at :
         {size_t(4), size_t(9), size_t(30), size_t(70), record.size() / 2, record.size() - 1}) {
        std::string bad = record;
        bad[at] = static_cast<char>(bad[at] ^ 0x10);
        cases.push_back({"record flipped at " + std::to_string(at), w.old, bad, false});
    }
    for (const Case& c : cases) {
        WriteBytes(w.arc, c.archive);
        WriteBytes(w.record, c.record);
        ZvResult r = RunZvpack(w.dir, {"arc.zv"});
        std::string first = c.restored ? kRestored : DroppedLine(w.record);
        EXPECT_TRUE(r.out.starts_with(first)) << c.what << "\n" << r.out;
        EXPECT_EQ(ReadBytes(w.arc), c.restored ? w.old : c.archive) << c.what;
        EXPECT_FALSE(fs::exists(w.record)) << c.what;
        bool sound = c.restored || c.archive == w.old || c.archive == other;
        EXPECT_EQ(r.code, sound ? 0 : 1) << c.what << "\n" << r.out;
    }

    // The interrupted run had created the archive: it is removed again.
    RecordFields created = fields;
    created.flags = 1;
    created.oldSize = 0;
    created.tail.clear();
    created.header.clear();
    WriteBytes(w.arc, w.old);
    WriteBytes(w.record, RecordBytes(created));
    ZvResult r = RunZvpack(w.dir, {"arc.zv"});
    EXPECT_EQ(Reasonless(r.out), kRestored + "error : cannot open ZVFile : arc.zv" +
                                     Because(ENOENT) + "\n" + kClosing);
    EXPECT_FALSE(fs::exists(w.arc));
    EXPECT_FALSE(fs::exists(w.record));

    // The archive is gone (make removed it): the record goes, and the run
    // goes on as with no archive.
    WriteBytes(w.record, record);
    r = RunZvpack(w.dir, {"arc.zv", "a", "data/a.txt"});
    EXPECT_EQ(r.out, DroppedLine(w.record) + "Added file: a.txt\n" + kClosing);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(ReadIndependently(w.arc).size(), 1u);
    EXPECT_FALSE(fs::exists(w.record));

    // Someone else's file of that name.
    WriteBytes(w.arc, w.old);
    WriteBytes(w.record, "notes\n");
    EXPECT_EQ(RunZvpack(w.dir, {"arc.zv"}).code, 0);
    r = RunZvpack(w.dir, {"arc.zv", "a", "data/a.txt"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("error : cannot write data into ZVFile : arc.zv (" + Resolved(w.record) +
                         " is in the way: remove it)\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(ReadBytes(w.arc), w.old);
    EXPECT_EQ(ReadBytes(w.record), "notes\n");
}
} // namespace
