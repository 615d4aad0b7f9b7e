// The commit: the new entries' blobs go over the old directory and trailer,
// then a fresh directory and trailer follow. A rollback record of the tail is
// on the disk before the first write and the tail is kept in memory as well:
// a commit that fails or is interrupted puts it back itself, a run killed
// half-way is undone by the next open. Entries are deflated ahead on worker
// threads (entryjobs.h) but written in entry order, so that the archive is the
// same whatever the number of threads.
//
// What a commit promises, and the tests that hold each promise:
//
// I1  No byte of the archive is written before the rollback record (the old
//     tail and the size at open) is on the disk; a record that cannot be made
//     stops the commit before its first write, with the system's reason.
//     ZvpackCutShort.KilledCommitsLeaveTheOldOrTheNewArchive,
//     ZvpackMistakes.ARecordThatCannotBeMadeGivesItsReason,
//     ZvpackRollbackRecord.AFileInTheWayIsNamedWithWhyItStays
// I2  Writes go only at or past the old data end: the entries already there
//     are never touched, so the record's tail is all that can need undoing.
//     ZvpackCutShort.KilledCommitsLeaveTheOldOrTheNewArchive,
//     ZvpackFormat.CommittingWithoutChangesLeavesEveryByte
// I3  A commit that fails, or is interrupted, puts the old tail back, cuts the
//     file to its size at open and syncs it before it removes the record; a
//     new archive that it had created is removed. The archive is then byte
//     for byte the one it opened.
//     ZvpackCutShort.InterruptedCommitsUndoThemselves,
//     ZvpackCutShort.FileSizeLimitsUndoTheCommit,
//     ZvpackParallelCommit.AFailingSourceAmidLongEntriesLeavesTheOldArchive,
//     ZvpackParallelCommit.ALongDirectoryCutShortLeavesTheOldArchive,
//     ZvpackFailures.ReportedByNameFailTheRunAndTouchNothing
// I4  The record is removed only once the new directory and trailer are
//     synced; a record that cannot be removed fails the commit (the next run
//     undoes it), so success is never reported for an archive that a later
//     open would roll back.
//     ZvpackCutShort.KilledCommitsLeaveTheOldOrTheNewArchive
// I5  A record left by a run cut short is applied by the next open only to
//     the archive it was written for (identity, size, header bytes, GUID,
//     user), whatever path names it; any other record is dropped unapplied.
//     ZvpackRollbackRecord.TheNextRunAppliesOrDropsIt,
//     ZvpackRollbackRecord.AnotherUsersRecordIsDropped,
//     ZvpackCutShort.TheRecordIsFoundFromAnyPath
// I6  An interruption is held for the whole commit: it fails the commit as a
//     failed write would (I3, in the program's own flow) and then ends the run.
//     ZvpackCutShort.InterruptedCommitsUndoThemselves,
//     ZvpackCutShort.ASignalBeforeTheEndEndsEvenAShortRun
// I7  Offsets stay within 32 bits: a commit that would carry the archive past
//     4 GiB fails before the blob that would pass it, and says so.
//     ZvpackLarge.AnAddPastFourGigabytesNamesTheLimit
// I8  The archive's bytes are the same whatever the number of workers.
//     ZvpackParallelCommit.ArchivesAreTheSameForAnyNumberOfWorkers,
//     ZvpackParallelCommit.EntriesCutIntoPiecesAreOneStreamForAnyNumberOfWorkers
// I9  Nothing is written through a link: the record is created new, the
//     archive opened as itself. ZvpackLinks.NothingIsWrittenThroughALink
//
// A commit passes through the states of ECommitState in their order, or from
// any state before eRecordRemoved to eUndone; a debug build checks each step.
#include "archive.h"

#include "blobs.h"
#include "entryjobs.h"
#include "entrysource.h"
#include "platform.h"
#include "report.h"
#include "rollback.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

uint64_t g_DirectoryTime = 0;

namespace {
// The states of a commit, in the order it passes them.
enum class ECommitState {
    eOpened,           // nothing written, no record
    eRecorded,         // the rollback record is on the disk (I1)
    eBlobsWritten,     // the header blob and the new entries' blobs
    eDirectoryWritten, // the directory at the data end
    eTrailerWritten,   // the trailer behind it
    eSynced,           // all of it on the disk
    eRecordRemoved,    // the commit is complete (I4)
    eUndone,           // failed: the archive is the one opened (I3)
};

// A commit in progress. Until it succeeds, the bytes that lay behind the old
// data end are put back when it fails, so a failed update leaves the archive
// as it was; the rollback record does the same for a run that is cut short.
//
// An interruption (Ctrl-C, a terminal closed, make stopped) is held for the
// whole commit (CommitArchive): the signal only notes itself, and every write,
// seek and copy asks for it first. One noted fails the commit like a failed
// write, which puts the old tail back in the program's own flow (nothing of
// the undoing runs in a signal handler), removes the record and a new archive,
// and the run then ends by the signal. A commit takes no step long enough to
// keep the user waiting between two of these points.
class CCommit {
  public:
    explicit CCommit(CZVFile& archive) : a(archive) {}

    // Before the first byte is written over the old tail.
    bool Begin() {
        if (PlatformInterruption()) return false;
        errno = 0;
        recorded = RecordRollback(a, &reason);
        if (!recorded) NoteReason();
        if (recorded) Reach(ECommitState::eRecorded);
        return recorded;
    }

    // Writes n bytes at the current position; false on failure. Small
    // writes are gathered and go out together, so that an archive of many
    // small entries takes few calls; whatever comes next (a copy, a seek,
    // the end, a failure) writes what was gathered first.
    bool Write(const void* data, u32 n) {
        if (PlatformInterruption()) return false;
        if (n == 0) return true;
        AssertWritable();
        touched = true;
        if (gathered + n > kGather && !WriteGathered()) return false;
        if (n >= kGather || !Gather()) return WriteNow(data, n);
        memcpy(gather.get() + gathered, data, n);
        gathered += n;
        return true;
    }
    bool WriteGathered() {
        u32 n = gathered;
        gathered = 0;
        return n == 0 || WriteNow(gather.get(), n);
    }
    // Moves to an offset once what was gathered is written.
    bool Seek(int64_t at) {
        return WriteGathered() && !PlatformInterruption() &&
               PlatformSeekStdio(a.file, at, SEEK_SET);
    }
    // Copies n bytes of the file from (at its offset at) to the current
    // position, inside the system where it can: as PlatformCopyIntoStdioFile.
    int CopyFrom(PlatformFile from, int64_t at, u32 n, u32* copied) {
        *copied = 0;
        if (!WriteGathered() || PlatformInterruption()) return -1;
        AssertWritable();
        touched = true;
        errno = 0;
        int r = PlatformCopyIntoStdioFile(from, at, a.file, n, copied);
        if (r < 0) NoteReason();
        WrittenBehind(*copied);
        return r;
    }

    // The reason of a commit that would carry the archive past its limit.
    void NoteLimit() {
        if (reason.empty())
            reason = LimitText("a ZVFile holds at most ", InGiB(kMaxArchiveBytes), " GiB");
    }

    // Steps to the next state; a debug build checks that it is the next one.
    void Reach(ECommitState next) {
        assert(static_cast<int>(next) == static_cast<int>(state) + 1);
        state = next;
    }

    // A failed commit fails the archive, also when its error is a counted one.
    int Fail(u32 code, const char* arg = nullptr) {
        assert(state != ECommitState::eRecordRemoved);
        state = ECommitState::eUndone;
        // Interrupted: undone, and the run ends by the interruption
        // (CommitArchive) without a report of its own.
        if (PlatformInterruption()) {
            gathered = 0;
            bool undone = !touched || Restore();
            Close();
            if (recorded && undone) DropRollback(a);
            return 0;
        }
        // Bytes gathered before the failure were due first: when they cannot
        // be written, that is the failure, as it would have been at once.
        if (!WriteGathered()) {
            code = eErrCannotWriteArchive;
            arg = a.name.GetText();
        }
        // The system's reason goes with a failed write (a full disk, a quota).
        std::string named = arg ? arg : "";
        if (code == eErrCannotWriteArchive && !reason.empty()) named += " (" + reason + ")";
        bool undone = !touched || Restore();
        Close();
        // Not undone here: the record stays for the next run.
        if (recorded && undone) DropRollback(a);
        ReportError(code, arg ? named.c_str() : nullptr);
        return 0;
    }

    // The new directory and trailer reach the disk before the record goes;
    // a commit that cannot drop its record is undone by the next run, and so
    // it fails.
    int Finish() {
        if (!WriteGathered() || PlatformInterruption()) return Fail(eErrCannotWriteArchive, a.name);
        errno = 0;
        if (ferror(a.file) || !PlatformSyncStdioFile(a.file)) {
            if (reason.empty()) NoteReason();
            return Fail(eErrCannotWriteArchive, a.name);
        }
        // Until the record goes the commit can still be undone: an
        // interruption during the sync undoes it too.
        if (PlatformInterruption()) return Fail(eErrCannotWriteArchive, a.name);
        Reach(ECommitState::eSynced);
        errno = 0;
        bool ok = fclose(a.file) == 0;
        a.file = nullptr;
        a.created = false;
        if (!ok) NoteReason();
        if (ok) errno = 0;
        if (!ok || !DropRollback(a)) {
            NoteReason();
            std::string named = a.name.GetText();
            if (!reason.empty()) named += " (" + reason + ")";
            ReportError(eErrCannotWriteArchive, named.c_str());
            return 0;
        }
        Reach(ECommitState::eRecordRemoved);
        return 1;
    }

    // Closes the file without a commit; a file that this run created holds
    // no archive then and is removed.
    void Close() {
        if (a.file) fclose(a.file);
        a.file = nullptr;
        if (a.created) PlatformDeleteFile(a.name);
        a.created = false;
    }

  private:
    static constexpr u32 kGather = 256 * 1024;
    static constexpr uint64_t kWriteBehind = 8u << 20;

    // Bytes go out only between the record and the sync (I1, I4).
    void AssertWritable() const {
        assert(state >= ECommitState::eRecorded && state < ECommitState::eSynced);
    }

    bool WriteNow(const void* data, u32 n) {
        if (PlatformInterruption()) return false;
        errno = 0;
        bool ok = fwrite(data, 1, n, a.file) == n && fflush(a.file) == 0 && !ferror(a.file);
        if (!ok) NoteReason();
        if (ok) WrittenBehind(n);
        return ok;
    }
    // A large commit's data goes to the disk while the rest is still being
    // made, so that the sync at the end does not wait for all of it at once.
    void WrittenBehind(u32 n) {
        unsynced += n;
        if (unsynced < kWriteBehind) return;
        unsynced = 0;
        PlatformStartWriteBack(a.file);
    }
    // The gathering buffer, made at the first small write; without memory
    // the writes go out one by one.
    bool Gather() {
        if (!gather) gather.reset(new (std::nothrow) u8[kGather]);
        return gather != nullptr;
    }

    // Keeps the system's words for the failure just seen (the first one).
    void NoteReason() {
        if (!reason.empty() || errno == 0) return;
        char text[256];
        PlatformLastErrorText(text, sizeof text);
        reason = text;
    }

    // True when the old state is back on the disk.
    bool Restore() {
        clearerr(a.file);
        bool ok = true;
        if (a.sizeAtOpen != 0) {
            int64_t at = static_cast<int64_t>(a.sizeAtOpen) - static_cast<int64_t>(a.savedTailSize);
            ok = a.savedTail && PlatformSeekStdio(a.file, at, SEEK_SET) &&
                 fwrite(a.savedTail, 1, a.savedTailSize, a.file) == a.savedTailSize;
        }
        ok = PlatformTruncateStdioFile(a.file, a.sizeAtOpen) && ok;
        return PlatformSyncStdioFile(a.file) && ok;
    }

    CZVFile& a;
    ECommitState state = ECommitState::eOpened;
    bool touched = false;
    bool recorded = false;
    std::string reason;
    std::unique_ptr<u8[]> gather;
    u32 gathered = 0;
    uint64_t unsynced = 0; // written since the last write-behind
};

// A growable memory buffer for the header blob or the directory, sized for
// about `expect` bytes so that it is not copied over and over while it grows.
struct CBlob {
    char* data = nullptr;
    u32 size = 0;
    CMemoryStream stream;

    ~CBlob() {
        stream.Close();
        FreeMemory(data);
    }
    bool Open(u32 mode, uint64_t expect) {
        Reserve(expect);
        return stream.Open(&data, &size, mode, static_cast<i32>(capacity), step) != 0;
    }

  private:
    void Reserve(uint64_t expect) {
        uint64_t cap = expect + 1024;
        if (cap > (1u << 30)) cap = 1u << 30;
        data = static_cast<char*>(AllocZeroed(static_cast<size_t>(cap)));
        capacity = data ? static_cast<u32>(cap) : 0;
        step = capacity > 65536 ? capacity : 65536;
    }
    u32 capacity = 0;
    u32 step = 0;
};

// A blob written at the data end as it is made.
class CFileSink : public CBlobSink {
  public:
    CFileSink(CZVFile& archive, CCommit& c) : a(archive), commit(c) {}

    u32 Emit(const u8* data, u32 n) override {
        // Offsets are u32: the archive cannot pass 4 GiB.
        if (uint64_t(a.dataEnd) + stored + n > kMaxArchiveBytes) return kArchiveFull;
        if (!commit.Write(data, n)) return eErrCannotWriteArchive;
        stored += n;
        return 1;
    }
    u32 CopyFile(CSourceReader& r, u32* got) override {
        *got = 0;
        uint64_t room = kMaxArchiveBytes - (uint64_t(a.dataEnd) + stored);
        uint64_t want = r.GetLeft();
        if (want == 0) return 1;
        // Offsets are u32: the archive cannot pass 4 GiB (known before a
        // byte of it is copied).
        if (want > room) return kArchiveFull;
        u32 n = static_cast<u32>(want);
        int done = commit.CopyFrom(r.GetFile(), r.GetOffset(), n, got);
        if (done == 0) return 0;
        stored += *got;
        r.Skip(*got);
        return done > 0 ? 1u : static_cast<u32>(eErrCannotWriteArchive);
    }

  private:
    CZVFile& a;
    CCommit& commit;
};

// The buffers of the commit's own thread: a source piece and deflate output.
struct CCopyBuffers {
    u8 piece[kCopyPiece];
    u8 out[kCopyPiece];
};

// The entry's place and sizes once its blob is written at the data end.
u32 PlaceEntry(CZVFile& a, CZVEntry& e, uint64_t stored, uint64_t unpacked) {
    e.info.offset = a.dataEnd;
    e.info.storedSize = static_cast<u32>(stored);
    e.info.unpackedSize = static_cast<u32>(unpacked);
    a.dataEnd += static_cast<u32>(stored);
    return ferror(a.file) ? static_cast<u32>(eErrCannotWriteArchive) : 1u;
}

// Stores one new entry's blob at the data end. 1 on success, else the code
// word of the failure (with the source for kSourceUnreadable, the archive name
// for eErrCannotWriteArchive); why gets the system's words for a source that
// could not be opened or read, or how it changed while it was read.
u32 StoreEntry(CZVFile& a, CZVEntry& e, CCommit& commit, CDeflater& deflater, CCopyBuffers& b,
               std::string& why) {
    CFileStream src;
    CSourceHeader header;
    CSourceSnapshot snapshot;
    CDetachedFile file = TakeHeldFile(e);
    if (!OpenEntrySource(e.source, e.info.flags, src, header, &snapshot, &file)) {
        why = src.GetFailureReason();
        return kSourceUnreadable;
    }
    ApplySourceHeader(e, header);
    CFileSink sink(a, commit);
    uint64_t unpacked = 0;
    if (!(e.info.flags & eEntryLink)) {
        z_stream* z = nullptr;
        if (e.info.flags & (eEntryCompressed | eEntryArchive)) {
            z = deflater.Start();
            if (!z) return eErrInternal;
        }
        CBlobWriter blob(sink, z, b.out);
        CSourceReader reader(src);
        if (u32 code = CopySource(reader, blob, &unpacked, b.piece); code != 1) {
            if (code == kSourceUnreadable) why = src.GetFailureReason();
            return code;
        }
    }
    // Nothing torn is stored: what was read must be the whole of the file
    // that was opened.
    if (!SourceUnchanged(e.source, src, snapshot, why)) return kSourceUnreadable;
    return PlaceEntry(a, e, sink.GetStored(), unpacked);
}

// The directory's bytes before compression, gathered in memory: a field at a
// time into a vector, without a stream's call per field.
class CDirectoryBytes {
  public:
    explicit CDirectoryBytes(std::vector<u8>& bytes) : out(bytes) {}

    bool Entry(const CZVEntry& e) {
        if (!ShortString(e.name)) return false;
        u8 fields[13];
        fields[0] = e.info.flags;
        PutLE32(fields + 1, e.info.offset);
        PutLE32(fields + 5, e.info.storedSize);
        PutLE32(fields + 9, e.info.unpackedSize);
        Put(fields, 13);
        if (e.info.flags & eEntryName2 && !ShortString(e.info.headerName)) return false;
        if (e.info.flags & eEntryTypeId) {
            u8 v[4];
            PutLE32(v, e.info.typeId);
            Put(v, 4);
        }
        if (e.info.flags & eEntryGuid) {
            u8 g[16] = {};
            if (e.info.guid) GuidToBytes(e.info.guid->guid, g);
            Put(g, 16);
        }
        if (e.info.flags & eEntryLink && !ShortString(e.link)) return false;
        return true;
    }
    void Put(const void* data, size_t n) {
        const u8* p = static_cast<const u8*>(data);
        out.insert(out.end(), p, p + n);
    }

  private:
    bool ShortString(const CSharedString& str) {
        u32 n = str.GetLength();
        if (n > kMaxStoredName) return false; // the length is one byte
        u8 len = static_cast<u8>(n);
        Put(&len, 1);
        Put(str.GetText(), n);
        return true;
    }

    std::vector<u8>& out;
};

// The directory's size, about: what the memory buffer for it starts with.
uint64_t DirectoryGuess(const CZVFile& a, u32* live) {
    *live = 0;
    uint64_t guess = 10;
    for (int i = 0; i < a.entries.GetSize(); ++i) {
        const CZVEntry& e = a.entries[i];
        if (e.state & eEntryDeleted) continue;
        ++*live;
        guess += 1 + e.name.GetLength() + 13 + 1 + e.info.headerName.GetLength() + 4 + 16 + 1 +
                 e.link.GetLength();
    }
    return guess;
}

// A new archive's header blob at offset 0, with the archive's GUID (drawn
// now unless a declaration gave one). 1, or the result of the failure.
int WriteHeaderBlob(CZVFile& a, CCommit& commit, u32 level) {
    CBlob header;
    if (!header.Open(eStreamWrite | level, 64)) return commit.Fail(eErrInternal);
    header.stream.WriteHeader(&a.guid, nullptr, kArchiveTypeId, 0);
    if (!header.stream.Close()) return commit.Fail(eErrInternal);
    if (!commit.Seek(0) || !commit.Write(header.data, header.size))
        return commit.Fail(eErrCannotWriteArchive, a.name);
    a.dataEnd = header.size;
    return 1;
}

// The failure of an entry's blob, reported with what it names (and why,
// for a source that changed while it was read).
int FailEntry(CZVFile& a, CCommit& commit, const CZVEntry& e, u32 r, const std::string& why) {
    if (r == kSourceUnreadable || r == eErrSourceTooLarge) {
        std::string named = NativeSourcePath(e);
        if (!why.empty()) named += " (" + why + ")";
        return commit.Fail(r, named.c_str());
    }
    if (r == kArchiveFull) {
        commit.NoteLimit();
        return commit.Fail(eErrCannotWriteArchive, a.name);
    }
    return commit.Fail(r, r == eErrCannotWriteArchive ? a.name.GetText() : nullptr);
}

bool IsNewLive(const CZVEntry& e) {
    return !(e.state & eEntryDeleted);
}

// Stores an entry from what the add kept of its source: its raw data, or
// the blob that the add deflated.
u32 StoreHeld(CZVFile& a, CZVEntry& e, CCommit& commit) {
    const CHeldSource& h = *HeldSource(e);
    ApplySourceHeader(e, h.header);
    CFileSink sink(a, commit);
    if (u32 code = sink.Emit(h.data.data(), static_cast<u32>(h.data.size())); code != 1)
        return code;
    return PlaceEntry(a, e, sink.GetStored(), h.deflated ? h.unpacked : h.data.size());
}

// For each new entry, whether the add deflated its blob already from a
// source that is still as it was (1), from one that changed since (0), or
// not at all (-1). The looks by the names go on the check threads.
std::vector<char> LookAtDeflatedHeld(const CZVFile& a) {
    const int first = a.countRead;
    std::vector<char> ready(static_cast<size_t>(a.entries.GetSize() - first), -1);
    std::vector<int> kept;
    for (int i = first; i < a.entries.GetSize(); ++i) {
        const CHeldSource* h = HeldSource(a.entries[i]);
        if (IsNewLive(a.entries[i]) && h && h->deflated) kept.push_back(i);
    }
    constexpr size_t kLookRun = 64;
    std::atomic<size_t> next{0};
    const std::function<void()> look = [&] {
        for (size_t at; (at = next.fetch_add(kLookRun)) < kept.size();)
            for (size_t k = at; k < std::min(at + kLookRun, kept.size()); ++k)
                ready[static_cast<size_t>(kept[k] - first)] =
                    HeldDataCurrent(a.entries[kept[k]]) ? 1 : 0;
    };
    const u32 threads = std::min<size_t>(CommitWorkerCount(), kept.size() / (4 * kLookRun));
    RunOnCheckThreads(threads > 1 ? threads - 1 : 0, look);
    return ready;
}

// Whether an entry's blob is deflated: a job for the workers.
bool IsDeflated(const CZVEntry& e) {
    return (e.info.flags & (eEntryCompressed | eEntryArchive)) != 0;
}

// What the feed found of one deflated entry's source.
struct CFedEntry {
    bool started = false; // its source was opened (or found wanting)
    CSourceHeader header;
    u32 code = 1; // 1, or why it cannot be stored
    std::string why;
    uint64_t unpacked = 0;
};

// Reads the deflated entries' sources in entry order into jobs for the
// workers, as far ahead of the writing as there are free jobs. Reading is
// the light part: one thread keeps many deflating.
class CEntryFeed {
  public:
    CEntryFeed(CZVFile& archive, std::vector<int> deflated, CDeflatePool& jobs)
        : a(archive), order(std::move(deflated)), fed(order.size()), pool(jobs),
          pieceSize(g_CommitPieceSize) {
        history.reserve(kPieceDictionary);
    }

    // What the feed found of the k-th deflated entry, once it was reached.
    CFedEntry& Reach(size_t k) {
        while (!fed[k].started && FeedOne()) {
        }
        return fed[k];
    }
    // The next job of the k-th deflated entry, deflated; null when its
    // source failed first (its code says why). It stays the writer's until
    // Done.
    CDeflateJob* Next(size_t k) {
        while (queue.empty() && FeedOne()) {
        }
        if (queue.empty() || queue.front().spec > k) return nullptr;
        // The workers get as much ahead as there is room for.
        while (FeedOne()) {
        }
        CDeflateJob* job = queue.front().job;
        pool.Wait(job);
        return job;
    }
    // The part of the writer's job that belongs to entry k.
    u32 PartOf(size_t k) const { return static_cast<u32>(k - queue.front().spec); }
    // The writer is done with entry k's part of the front job.
    void Done(size_t k) {
        CQueued& q = queue.front();
        if (!q.job->piece && k + 1 < q.spec + q.job->parts.size()) return;
        pool.Recycle(q.job);
        queue.pop_front();
    }

  private:
    struct CQueued {
        CDeflateJob* job;
        size_t spec; // the deflated entry of its (first) part
    };

    // Fills and submits one job; false when there is nothing to feed now.
    bool FeedOne() {
        if (failed || (!reading && next >= order.size())) return false;
        CDeflateJob* job = pool.Free();
        if (!job) return false;
        bool ok = reading ? FeedPiece(job) : StartEntry(job);
        if (!ok) pool.Recycle(job);
        return true;
    }

    // Opens the next entry's source and feeds its first job. False when no
    // job was submitted.
    bool StartEntry(CDeflateJob* job) {
        if (IsHeldCurrent(next)) return FeedHeld(job);
        size_t k = next++;
        CFedEntry& f = fed[k];
        const CZVEntry& e = a.entries[order[k]];
        f.started = true;
        current = k;
        CDetachedFile file = TakeHeldFile(e);
        if (!OpenEntrySource(e.source, e.info.flags, src, f.header, &snapshot, &file)) {
            f.why = src.GetFailureReason();
            return Fail(kSourceUnreadable);
        }
        // A link stores nothing.
        if (f.header.flags & eEntryLink) {
            src.Close();
            return false;
        }
        reader.emplace(src);
        history.clear();
        job->in.resize(size_t(pieceSize) + 1);
        u32 got = 0;
        if (u32 code = Read(job->in.data(), pieceSize + 1, &got); code != 1) return Fail(code);
        if (got <= pieceSize) {
            // Within one piece: one zlib stream of its own.
            if (!EndOfSource()) return false;
            job->parts.push_back({job->in.data(), got});
            return Submit(job, k);
        }
        reading = true;
        return SubmitPiece(job, 0, pieceSize, false);
    }

    // Whether the k-th entry's source is stored from what the add kept of it
    // (asked once: a look by its name).
    bool IsHeldCurrent(size_t k) {
        if (heldCurrent.empty()) heldCurrent.assign(order.size(), -1);
        if (heldCurrent[k] < 0) heldCurrent[k] = HeldDataCurrent(a.entries[order[k]]) ? 1 : 0;
        return heldCurrent[k] == 1;
    }

    // Kept sources, consecutive ones together in one job up to a run's size:
    // each its own zlib stream still, deflated from where the add kept it.
    bool FeedHeld(CDeflateJob* job) {
        const size_t first = next;
        uint64_t bytes = 0;
        while (next < order.size() && job->parts.size() < kRunEntries && IsHeldCurrent(next)) {
            const CHeldSource* h = HeldSource(a.entries[order[next]]);
            const u32 n = static_cast<u32>(h->data.size());
            if (!job->parts.empty() && bytes + n > kRunBytes) break;
            CFedEntry& f = fed[next++];
            f.started = true;
            f.header = h->header;
            f.unpacked = n;
            job->parts.push_back({h->data.data(), n});
            bytes += n;
        }
        return Submit(job, first);
    }

    // The next piece of the long entry being read.
    bool FeedPiece(CDeflateJob* job) {
        const u32 dict = static_cast<u32>(history.size());
        job->in.resize(size_t(dict) + pieceSize + 1);
        memcpy(job->in.data(), history.data(), dict);
        job->in[dict] = carry;
        u32 got = 0;
        if (u32 code = Read(job->in.data() + dict + 1, pieceSize, &got); code != 1)
            return Fail(code);
        const u32 size = got + 1;
        if (size <= pieceSize) {
            reading = false;
            if (!EndOfSource()) return false;
            return SubmitPiece(job, dict, size, true);
        }
        return SubmitPiece(job, dict, pieceSize, false);
    }

    // Submits a piece of size bytes behind dict bytes of history; a piece
    // that is not the last keeps the byte behind it for the next.
    bool SubmitPiece(CDeflateJob* job, u32 dict, u32 size, bool last) {
        const u8* data = job->in.data() + dict;
        job->piece = true;
        job->last = last;
        job->dict = dict;
        job->parts.push_back({data, size});
        if (!last) {
            carry = data[size];
            // The history of the next piece: the 32 KiB before it.
            if (size >= kPieceDictionary) {
                history.assign(data + size - kPieceDictionary, data + size);
            } else {
                history.insert(history.end(), data, data + size);
                if (history.size() > kPieceDictionary)
                    history.erase(history.begin(), history.end() - kPieceDictionary);
            }
        }
        return Submit(job, current);
    }

    bool Submit(CDeflateJob* job, size_t k) {
        pool.Submit(job);
        queue.push_back({job, k});
        return true;
    }

    // Reads up to want bytes of the current source; 1, or the failure.
    u32 Read(u8* buf, u32 want, u32* got) {
        *got = 0;
        while (*got < want) {
            u32 n = 0;
            u32 ask = std::min(want - *got, kCopyPiece);
            if (!reader->Next(buf + *got, ask, &n)) {
                fed[current].why = src.GetFailureReason();
                return kSourceUnreadable;
            }
            if (n == 0) break;
            if (g_SourcePieceRead) g_SourcePieceRead();
            *got += n;
            fed[current].unpacked += n;
            if (fed[current].unpacked > g_EntrySizeLimit) return eErrSourceTooLarge;
        }
        return 1;
    }

    // The source was read to its end: it must be the whole of the file that
    // was opened.
    bool EndOfSource() {
        CFedEntry& f = fed[current];
        bool ok = SourceUnchanged(a.entries[order[current]].source, src, snapshot, f.why);
        reader.reset();
        src.Close();
        return ok || Fail(kSourceUnreadable);
    }

    // The current entry cannot be stored: nothing behind it is fed.
    bool Fail(u32 code) {
        fed[current].code = code;
        failed = true;
        reading = false;
        reader.reset();
        src.Close();
        return false;
    }

    CZVFile& a;
    std::vector<int> order; // the deflated entries' indices
    std::vector<CFedEntry> fed;
    CDeflatePool& pool;
    const u32 pieceSize;
    std::deque<CQueued> queue;
    size_t next = 0, current = 0;
    bool reading = false, failed = false;
    CFileStream src;
    std::optional<CSourceReader> reader;
    CSourceSnapshot snapshot;
    std::vector<u8> history;
    u8 carry = 0;
    std::vector<signed char> heldCurrent; // -1 not asked yet
    // Kept sources share a job up to this many bytes and entries: a hand-off
    // is rare next to the deflating, and the jobs still spread.
    static constexpr uint64_t kRunBytes = 64 * 1024;
    static constexpr size_t kRunEntries = 64;
};

// Writes a deflated entry's blob from its jobs as they come back: a whole
// stream, or a zlib header, the pieces and the Adler-32 of them all.
u32 WriteDeflated(CZVFile& a, CZVEntry& e, CCommit& commit, CEntryFeed& feed, size_t k,
                  std::string& why) {
    CFedEntry& f = feed.Reach(k);
    auto failure = [&] {
        why = f.why;
        return f.code != 1 ? f.code : static_cast<u32>(eErrInternal);
    };
    if (f.code != 1) return failure();
    ApplySourceHeader(e, f.header);
    CFileSink sink(a, commit);
    if (e.info.flags & eEntryLink) return PlaceEntry(a, e, 0, 0);
    CDeflateJob* job = feed.Next(k);
    if (!job) return failure();
    if (job->code != 1) return job->code;
    if (!job->piece) {
        u32 part = feed.PartOf(k);
        size_t at = 0;
        for (u32 i = 0; i < part; ++i)
            at += job->outSizes[i];
        u32 code = sink.Emit(job->out.data() + at, job->outSizes[part]);
        feed.Done(k);
        e.held = nullptr;
        if (code != 1) return code;
        if (f.code != 1) return failure();
        return PlaceEntry(a, e, sink.GetStored(), f.unpacked);
    }
    if (u32 code = sink.Emit(kZlibHeader.data(), 2); code != 1) return code;
    uLong adler = adler32(0, nullptr, 0);
    for (;;) {
        if (job->code != 1) return job->code;
        if (u32 code = sink.Emit(job->out.data(), static_cast<u32>(job->out.size())); code != 1)
            return code;
        adler = adler32_combine(adler, job->adler, static_cast<z_off_t>(job->parts[0].size));
        bool last = job->last;
        feed.Done(k);
        if (last) break;
        job = feed.Next(k);
        if (!job) return failure();
    }
    if (f.code != 1) return failure();
    u8 trailer[4] = {u8(adler >> 24), u8(adler >> 16), u8(adler >> 8), u8(adler)};
    if (u32 code = sink.Emit(trailer, 4); code != 1) return code;
    return PlaceEntry(a, e, sink.GetStored(), f.unpacked);
}

// The commit's deflate workers, started once for the entries and the
// directory, and only when there is more than one job to spread.
class CCommitPool {
  public:
    CDeflatePool& Get(bool parallel) {
        if (!pool || (parallel && !pool->HasWorkers() && CommitWorkerCount() > 1))
            pool = std::make_unique<CDeflatePool>(parallel ? CommitWorkerCount() : 1,
                                                  g_CommitPieceSize);
        return *pool;
    }

  private:
    std::unique_ptr<CDeflatePool> pool;
};

// The blobs of the entries added in this run, in order, at the data end.
int StoreNewEntries(CZVFile& a, CCommit& commit, CCommitPool& pools) {
    auto buffers = std::make_unique<CCopyBuffers>();
    std::vector<int> deflated;
    std::vector<char> ready = LookAtDeflatedHeld(a);
    for (int i = a.countRead; i < a.entries.GetSize(); ++i) {
        CZVEntry& e = a.entries[i];
        if (!IsNewLive(e) || !IsDeflated(e) || ready[i - a.countRead] == 1) continue;
        // Deflated by the add from a source that has changed since: read again.
        if (ready[i - a.countRead] == 0) e.held = nullptr;
        deflated.push_back(i);
    }
    // Threads for more than one deflated entry, or for one of many pieces.
    bool parallel = deflated.size() > 1;
    for (int i : deflated)
        parallel = parallel || a.entries[i].sourceSize > g_CommitPieceSize;
    CEntryFeed feed(a, std::move(deflated), pools.Get(parallel));
    CDeflater deflater;
    size_t k = 0;
    for (int i = a.countRead; i < a.entries.GetSize(); ++i) {
        CZVEntry& e = a.entries[i];
        if (!IsNewLive(e)) continue;
        u32 r;
        std::string why;
        if (ready[i - a.countRead] == 1)
            r = StoreHeld(a, e, commit);
        else if (IsDeflated(e))
            r = WriteDeflated(a, e, commit, feed, k++, why);
        else if (HeldDataCurrent(e))
            r = StoreHeld(a, e, commit);
        else
            r = StoreEntry(a, e, commit, deflater, *buffers, why);
        e.held = nullptr;
        if (r != 1) return FailEntry(a, commit, e, r, why);
    }
    return 1;
}

// The directory of the live entries at the data end, then the trailer. A
// compressed directory is deflated as an entry of its bytes would be: a long
// one in pieces on the workers (smaller ones than an entry's).
int WriteDirectoryAndTrailer(CZVFile& a, CCommit& commit, CCommitPool& pools, bool compressed,
                             u32 live, uint64_t guess) {
    std::vector<u8> bytes;
    try {
        bytes.reserve(static_cast<size_t>(std::min<uint64_t>(guess, 1u << 30)));
        CDirectoryBytes dir(bytes);
        uint64_t now = g_DirectoryTime ? g_DirectoryTime : PlatformGetSystemTimeAsFileTime();
        u8 head[10];
        PutLE32(head, static_cast<u32>(now));
        PutLE32(head + 4, static_cast<u32>(now >> 32));
        head[8] = static_cast<u8>(live);
        head[9] = static_cast<u8>(live >> 8);
        dir.Put(head, 10);
        for (int i = 0; i < a.entries.GetSize(); ++i) {
            const CZVEntry& e = a.entries[i];
            if (e.state & eEntryDeleted) continue;
            if (!dir.Entry(e)) return commit.Fail(eErrCannotWriteArchive, a.name);
        }
    } catch (const std::bad_alloc&) {
        return commit.Fail(eErrInternal);
    }
    if (!commit.Seek(a.dataEnd)) return commit.Fail(eErrCannotWriteArchive, a.name);
    CFileSink sink(a, commit);
    u32 code = 1;
    if (!compressed) {
        code = sink.Emit(bytes.data(), static_cast<u32>(bytes.size()));
    } else {
        CDeflatePool& pool = pools.Get(bytes.size() > g_CommitPieceSize);
        code = DeflateInPieces(pool, g_CommitPieceSize, DirectoryPieceSize(g_CommitPieceSize),
                               bytes.data(), bytes.size(), sink);
    }
    if (code == kArchiveFull) commit.NoteLimit();
    if (code == eErrInternal) return commit.Fail(eErrInternal);
    if (code != 1) return commit.Fail(eErrCannotWriteArchive, a.name);
    const uint64_t dirSize = sink.GetStored();
    commit.Reach(ECommitState::eDirectoryWritten);

    // The trailer stays at the old end when the new directory is shorter.
    int64_t after = int64_t(a.dataEnd) + int64_t(dirSize);
    int64_t oldTrailer = int64_t(a.sizeAtOpen) - 4;
    int64_t at = after < oldTrailer ? oldTrailer : after;
    if (uint64_t(at) + 4 > kMaxArchiveBytes) {
        commit.NoteLimit();
        return commit.Fail(eErrCannotWriteArchive, a.name);
    }
    u8 t[4];
    PutLE32(t, static_cast<u32>(at + 4 - a.dataEnd));
    if (!commit.Seek(at) || !commit.Write(t, 4)) return commit.Fail(eErrCannotWriteArchive, a.name);
    commit.Reach(ECommitState::eTrailerWritten);
    return 1;
}

int CommitUnderLock(CZVFile& a) {
    // A missing archive that the run only read was never made.
    if (!a.file && a.readOnly && a.created) {
        a.created = false;
        return 1;
    }
    if (!a.file) return ReportError(eErrInternal);
    CCommit commit(a);
    // Sources refused while adding were reported then: nothing is written.
    if (!a.modified || a.refusedSources) {
        commit.Close();
        return a.refusedSources ? 0 : 1;
    }
    u32 live = 0;
    uint64_t guess = DirectoryGuess(a, &live);
    // The directory counts its entries in a u16.
    if (live > kMaxEntries) return commit.Fail(eErrTooManyEntries, a.name);
    // A new archive's GUID is drawn before the record, which names it.
    if (a.dataEnd == 0 && !(a.flags & eArchiveGuidSet) && !PlatformCreateGuid(&a.guid))
        return commit.Fail(eErrInternal);
    if (!commit.Begin()) return commit.Fail(eErrCannotWriteArchive, a.name);
    if (!commit.Seek(a.dataEnd)) return commit.Fail(eErrCannotWriteArchive, a.name);
    const u32 level = (a.flags & eArchiveCompressed) ? kStreamLevel : 0u;
    if (a.dataEnd == 0 && !WriteHeaderBlob(a, commit, level)) return 0;
    CCommitPool pools;
    if (!StoreNewEntries(a, commit, pools)) return 0;
    commit.Reach(ECommitState::eBlobsWritten);
    if (!WriteDirectoryAndTrailer(a, commit, pools, level != 0, live, guess)) return 0;
    return commit.Finish();
}
} // namespace

int CommitArchive(CZVFile& a) {
    PlatformHoldInterrupts(true);
    int r = CommitUnderLock(a);
    // What the add kept of the sources goes, its open files with it, also
    // when the commit failed or was interrupted before it reached them.
    for (int i = a.countRead; i < a.entries.GetSize(); ++i)
        a.entries[i].held = nullptr;
    ReleaseArchiveLock(a);
    // The commit is complete or undone: an interruption noted meanwhile ends
    // the run now.
    PlatformSetInterruptCleanup(nullptr);
    PlatformHoldInterrupts(false);
    return r;
}
