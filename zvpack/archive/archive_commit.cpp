// The commit: the new entries' blobs go over the old directory and trailer,
// then a fresh directory and trailer follow. A rollback record of the tail is
// on the disk before the first write and the tail is kept in memory as well:
// a commit that fails or is interrupted puts it back itself, a run killed
// half-way is undone by the next open. Entries are deflated ahead on worker
// threads (entryjobs.h) but written in entry order, so that the archive is the
// same whatever the number of threads.
#include "archive.h"

#include "blobs.h"
#include "entryjobs.h"
#include "entrysource.h"
#include "platform.h"
#include "report.h"
#include "rollback.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {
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
        recorded = RecordRollback(a);
        if (!recorded) NoteReason();
        return recorded;
    }

    // Writes n bytes at the current position; false on failure. Small
    // writes are gathered and go out together, so that an archive of many
    // small entries takes few calls; whatever comes next (a copy, a seek,
    // the end, a failure) writes what was gathered first.
    bool Write(const void* data, u32 n) {
        if (PlatformInterruption()) return false;
        if (n == 0) return true;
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
        touched = true;
        errno = 0;
        int r = PlatformCopyIntoStdioFile(from, at, a.file, n, copied);
        if (r < 0) NoteReason();
        return r;
    }

    // The reason of a commit that would carry the archive past its limit.
    void NoteLimit() {
        if (reason.empty()) reason = "a ZVFile holds at most 4 GiB";
    }

    // A failed commit fails the archive, also when its error is a counted one.
    int Fail(u32 code, const char* arg = nullptr) {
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

    bool WriteNow(const void* data, u32 n) {
        if (PlatformInterruption()) return false;
        errno = 0;
        bool ok = fwrite(data, 1, n, a.file) == n && fflush(a.file) == 0 && !ferror(a.file);
        if (!ok) NoteReason();
        return ok;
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
    bool touched = false;
    bool recorded = false;
    std::string reason;
    std::unique_ptr<u8[]> gather;
    u32 gathered = 0;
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
        if (uint64_t(a.dataEnd) + stored + n > 0xFFFFFFFFu) return kArchiveFull;
        if (!commit.Write(data, n)) return eErrCannotWriteArchive;
        stored += n;
        return 1;
    }
    u32 CopyFile(CSourceReader& r, u32* got) override {
        *got = 0;
        uint64_t room = 0xFFFFFFFFu - (uint64_t(a.dataEnd) + stored);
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
    if (!OpenEntrySource(e.source, e.info.flags, src, header, &snapshot)) {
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

// Stores an entry whose job a worker ran: what the job made, then, for a
// blob longer than the job could hold, the rest as StoreEntry would. A job
// that no worker ran is stored as StoreEntry stores it.
u32 StoreJob(CZVFile& a, CZVEntry& e, CCommit& commit, CEntryJob& job, CDeflater& deflater,
             CCopyBuffers& b, std::string& why) {
    if (!job.ran) return StoreEntry(a, e, commit, deflater, b, why);
    why = job.why;
    if (!job.opened) return kSourceUnreadable;
    ApplySourceHeader(e, job.header);
    CFileSink sink(a, commit);
    if (u32 code = sink.Emit(job.blob.data(), static_cast<u32>(job.blob.size())); code != 1)
        return code;
    if (job.code == kBlobPaused) {
        CBlobWriter blob(sink, job.z, b.out);
        if (u32 code = CopySource(*job.reader, blob, &job.unpacked, b.piece); code != 1) {
            if (code == kSourceUnreadable) why = job.src.GetFailureReason();
            return code;
        }
        if (!SourceUnchanged(e.source, job.src, job.snapshot, why)) return kSourceUnreadable;
    } else if (job.code != 1) {
        return job.code;
    }
    return PlaceEntry(a, e, sink.GetStored(), job.unpacked);
}

bool WriteShortString(CBufferedStream& s, const CSharedString& str) {
    u32 n = str.GetLength();
    if (n > kMaxStoredName) return false; // the length is one byte
    u8 len = static_cast<u8>(n);
    s.Write(&len, 1);
    s.Write(str.GetText(), static_cast<int>(n));
    return true;
}

bool WriteDirectoryEntry(CBufferedStream& m, const CZVEntry& e) {
    if (!WriteShortString(m, e.name)) return false;
    u8 fields[13];
    fields[0] = e.info.flags;
    PutLE32(fields + 1, e.info.offset);
    PutLE32(fields + 5, e.info.storedSize);
    PutLE32(fields + 9, e.info.unpackedSize);
    m.Write(fields, 13);
    if (e.info.flags & eEntryName2 && !WriteShortString(m, e.info.headerName)) return false;
    if (e.info.flags & eEntryTypeId) {
        u8 v[4];
        PutLE32(v, e.info.typeId);
        m.Write(v, 4);
    }
    if (e.info.flags & eEntryGuid) {
        u8 g[16] = {};
        if (e.info.guid) GuidToBytes(e.info.guid->guid, g);
        m.Write(g, 16);
    }
    if (e.info.flags & eEntryLink && !WriteShortString(m, e.link)) return false;
    return true;
}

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

// Whether an entry's blob is deflated: a job for the workers.
bool IsDeflated(const CZVEntry& e) {
    return (e.info.flags & (eEntryCompressed | eEntryArchive)) != 0;
}

// The blobs of the entries added in this run, in order, at the data end.
int StoreNewEntries(CZVFile& a, CCommit& commit) {
    auto buffers = std::make_unique<CCopyBuffers>();
    std::vector<CJobSpec> jobs;
    for (int i = a.countRead; i < a.entries.GetSize(); ++i) {
        const CZVEntry& e = a.entries[i];
        if (IsNewLive(e) && IsDeflated(e))
            jobs.push_back({e.source.GetText(), e.info.flags, e.sourceSize});
    }
    u32 workers = CommitWorkerCount();
    // One core, or one deflated entry: all on this thread.
    std::unique_ptr<CEntryPipeline> pipeline;
    if (workers > 1 && jobs.size() > 1) {
        pipeline = std::make_unique<CEntryPipeline>(std::move(jobs), workers);
        if (!pipeline->IsRunning()) pipeline.reset();
    }
    CDeflater deflater;
    size_t next = 0;
    for (int i = a.countRead; i < a.entries.GetSize(); ++i) {
        CZVEntry& e = a.entries[i];
        if (!IsNewLive(e)) continue;
        u32 r;
        std::string why;
        if (pipeline && IsDeflated(e)) {
            r = StoreJob(a, e, commit, pipeline->Take(next), deflater, *buffers, why);
            pipeline->Release(next++);
        } else {
            r = StoreEntry(a, e, commit, deflater, *buffers, why);
        }
        if (r != 1) return FailEntry(a, commit, e, r, why);
    }
    return 1;
}

// The directory of the live entries at the data end, then the trailer.
int WriteDirectoryAndTrailer(CZVFile& a, CCommit& commit, u32 level, u32 live, uint64_t guess) {
    CBlob dir;
    if (!dir.Open(eStreamWrite | level, guess)) return commit.Fail(eErrInternal);
    uint64_t now = PlatformGetSystemTimeAsFileTime();
    u8 head[10];
    PutLE32(head, static_cast<u32>(now));
    PutLE32(head + 4, static_cast<u32>(now >> 32));
    head[8] = static_cast<u8>(live);
    head[9] = static_cast<u8>(live >> 8);
    dir.stream.Write(head, 10);
    for (int i = 0; i < a.entries.GetSize(); ++i) {
        const CZVEntry& e = a.entries[i];
        if (e.state & eEntryDeleted) continue;
        if (!WriteDirectoryEntry(dir.stream, e)) return commit.Fail(eErrCannotWriteArchive, a.name);
    }
    if (!dir.stream.Close()) return commit.Fail(eErrCannotWriteArchive, a.name);
    if (!commit.Seek(a.dataEnd) || !commit.Write(dir.data, dir.size))
        return commit.Fail(eErrCannotWriteArchive, a.name);

    // The trailer stays at the old end when the new directory is shorter.
    int64_t after = int64_t(a.dataEnd) + dir.size;
    int64_t oldTrailer = int64_t(a.sizeAtOpen) - 4;
    int64_t at = after < oldTrailer ? oldTrailer : after;
    if (at + 4 > 0xFFFFFFFFll) {
        commit.NoteLimit();
        return commit.Fail(eErrCannotWriteArchive, a.name);
    }
    u8 t[4];
    PutLE32(t, static_cast<u32>(at + 4 - a.dataEnd));
    if (!commit.Seek(at) || !commit.Write(t, 4)) return commit.Fail(eErrCannotWriteArchive, a.name);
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
    const u32 level = (a.flags & eArchiveCompressed) ? kStreamLevel6 : 0u;
    if (a.dataEnd == 0 && !WriteHeaderBlob(a, commit, level)) return 0;
    if (!StoreNewEntries(a, commit)) return 0;
    if (!WriteDirectoryAndTrailer(a, commit, level, live, guess)) return 0;
    return commit.Finish();
}
} // namespace

int CommitArchive(CZVFile& a) {
    PlatformHoldInterrupts(true);
    int r = CommitUnderLock(a);
    ReleaseArchiveLock(a);
    // The commit is complete or undone: an interruption noted meanwhile ends
    // the run now.
    PlatformSetInterruptCleanup(nullptr);
    PlatformHoldInterrupts(false);
    return r;
}
