// A commit cut short (killed, or stopped by a file size limit) leaves an
// archive that the next run finds in its old state or its new one, never
// with entries unreachable. The real program runs on real files; the archive
// is then read by an independent reader (tests/support/zvreader.py) and listed.
#include "zvpack_test_util.h"

#include <cerrno>
#include <map>
#include <sstream>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {
using namespace zvtest;

const std::string kRestored = "Restored ZVFile after an interrupted update: arc.zv\n";

std::string U32(u32 v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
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
// Runs the commit and kills it once `due` says so (or lets it end).
template <class Due> void KillWhen(const Workspace& w, Due due) {
    pid_t pid = StartProgram(ZVPACK_EXE, w.add, w.dir);
    ASSERT_GT(pid, 0);
    int status = 0;
    // Checked every 200 microseconds, for at most two minutes.
    for (int i = 0; i < 600000 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
        struct stat st;
        bool hasRecord = stat(w.record.c_str(), &st) == 0;
        long size = stat(w.arc.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
        if (due(hasRecord, size)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        usleep(200);
    }
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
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
    std::string tail = w.old.substr(w.old.size() - LE32(w.old, w.old.size() - 4));
    std::string record = "ZVRB" + U32(0) + U32(static_cast<u32>(w.old.size())) +
                         U32(static_cast<u32>(tail.size())) + tail;
    record += U32(static_cast<u32>(
        crc32(0, reinterpret_cast<const Bytef*>(record.data()), static_cast<uInt>(record.size()))));
    WriteBytes(w.arc, w.old.substr(0, w.old.size() - tail.size()) + Noise(5000, 3));
    WriteBytes(named, record);
    r = RunZvpack(w.dir, {"ln.zv"});
    EXPECT_EQ(r.out.rfind("Restored ZVFile after an interrupted update: ln.zv\n", 0), 0u) << r.out;
    EXPECT_EQ(ReadBytes(w.arc), w.old);
    EXPECT_FALSE(fs::exists(named));
}
#endif

std::string Crc32(const std::string& b) {
    return U32(static_cast<u32>(
        crc32(0, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size()))));
}

// A record as the tool writes it: "ZVRB", flags, old size, old tail, CRC-32.
std::string Record(const std::string& old, u32 flags) {
    u32 tail = LE32(old, old.size() - 4);
    std::string r = "ZVRB" + U32(flags) + U32(static_cast<u32>(old.size())) + U32(tail) +
                    old.substr(old.size() - tail);
    return r + Crc32(r);
}

// What the next run does with a record it finds: a sound one is applied, one
// cut short or damaged is only removed (the archive was not touched yet), a
// file that is no record is left alone and keeps the commit from starting.
TEST(ZvpackRollbackRecord, TheNextRunAppliesOrRemovesIt) {
    Workspace w("record", 1, 100);
    const std::string record = Record(w.old, 0);
    const std::string overwritten =
        w.old.substr(0, w.old.size() - LE32(w.old, w.old.size() - 4)) + Noise(5000, 7);
    struct Case {
        std::string what, archive, record;
        bool restored;
    };
    std::vector<Case> cases = {
        {"sound record, archive overwritten", overwritten, record, true},
        {"sound record, archive not yet touched", w.old, record, true},
    };
    for (size_t n : {size_t(0), size_t(2), size_t(4), size_t(10), size_t(16), size_t(19),
                     record.size() / 2, record.size() - 4, record.size() - 1})
        cases.push_back({"record cut at " + std::to_string(n), w.old, record.substr(0, n), false});
    for (size_t at : {size_t(4), size_t(9), record.size() / 2, record.size() - 1}) {
        std::string bad = record;
        bad[at] = static_cast<char>(bad[at] ^ 0x10);
        cases.push_back({"record flipped at " + std::to_string(at), w.old, bad, false});
    }
    for (const Case& c : cases) {
        WriteBytes(w.arc, c.archive);
        WriteBytes(w.record, c.record);
        ZvResult r = RunZvpack(w.dir, {"arc.zv"});
        EXPECT_EQ(r.code, 0) << c.what << "\n" << r.out;
        EXPECT_EQ(r.out.starts_with(kRestored), c.restored) << c.what << "\n" << r.out;
        EXPECT_EQ(ReadBytes(w.arc), w.old) << c.what;
        EXPECT_FALSE(fs::exists(w.record)) << c.what;
    }

    // The interrupted run had created the archive: it is removed again.
    WriteBytes(w.arc, overwritten);
    std::string created = "ZVRB" + U32(1) + U32(0) + U32(0);
    WriteBytes(w.record, created + Crc32(created));
    ZvResult r = RunZvpack(w.dir, {"arc.zv"});
    EXPECT_EQ(r.out, kRestored + "error : cannot open ZVFile : arc.zv\n" + kClosing);
    EXPECT_FALSE(fs::exists(w.arc));
    EXPECT_FALSE(fs::exists(w.record));

    // Someone else's file of that name.
    WriteBytes(w.arc, w.old);
    WriteBytes(w.record, "notes\n");
    EXPECT_EQ(RunZvpack(w.dir, {"arc.zv"}).code, 0);
    r = RunZvpack(w.dir, {"arc.zv", "a", "data/a.txt"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("error : cannot write data into ZVFile : arc.zv\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(ReadBytes(w.arc), w.old);
    EXPECT_EQ(ReadBytes(w.record), "notes\n");
}
} // namespace
