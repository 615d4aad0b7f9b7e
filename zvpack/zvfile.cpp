#include "zvfile.h"

#include "platform.h"
#include "report.h"
#include "rollback.h"

#include <cerrno>
#include <cstring>
#include <zlib.h>

CZVFile::~CZVFile() {
    if (file) fclose(file);
    PlatformUnlockFile(lock);
    FreeMemory(savedTail);
}

std::FILE* OpenCFile(const char* name, const char* mode) {
    // Only a regular file is read: the platform's open refuses anything else
    // without blocking, where the C library's would wait on a FIFO for ever.
    if (*mode == 'r') {
        PlatformFile probe = PlatformOpenFile(name, ePlatformReadExisting);
        if (probe == kInvalidFile) return nullptr;
        PlatformCloseFile(probe);
    }
    size_t n = strlen(name);
    char* native = static_cast<char*>(AllocZeroed(n + 1));
    if (!native) return nullptr;
    PlatformNativePath(name, native, static_cast<u32>(n + 1));
    std::FILE* f = fopen(native, mode);
    FreeMemory(native);
    return f;
}

namespace {
u32 ReadLE32(const u8* b) {
    return u32(b[0]) | u32(b[1]) << 8 | u32(b[2]) << 16 | u32(b[3]) << 24;
}

void PutLE32(u8* b, u32 v) {
    b[0] = u8(v);
    b[1] = u8(v >> 8);
    b[2] = u8(v >> 16);
    b[3] = u8(v >> 24);
}

bool IsHeaderWord(u32 word) {
    return (word & 0xFFFFFF) == eHeaderMagic;
}

// Skips a header string: its u8 length and that many bytes.
void SkipShortString(CBufferedStream& s) {
    u8 n = 0;
    char skipped[256];
    s.Read(&n, 1);
    s.Read(skipped, n);
}

// Whether a file read with the given mode begins with an archive's stream
// header: the header word, then (behind a name, if any) the archive type id.
// Read through inflate, the header must also be one whole, sound zlib stream.
// *size gets the bytes that the header takes in the file.
bool HasArchiveHeader(const char* name, u32 mode, u32* size) {
    CFileStream s;
    bool found = false;
    if (s.Open(name, mode)) {
        u8 b[16] = {};
        s.Read(b, 4);
        u32 word = ReadLE32(b);
        if (s.IsGood() && IsHeaderWord(word) && (word & eHeaderValue)) {
            if (word & eHeaderName) SkipShortString(s);
            s.Read(b, 4);
            found = s.IsGood() && ReadLE32(b) == kArchiveTypeId;
            if (word & eHeaderGuid) s.Read(b, 16);
            if (word & eHeaderLink) SkipShortString(s);
            if (found && (mode & 0x6000)) {
                found = s.GetByte() < 0 && s.GetState() == eStreamEnd;
                *size = s.GetCompressedUsed();
            } else if (found) {
                found = s.IsGood();
                *size = static_cast<u32>(s.Tell());
            }
        }
    }
    s.Close();
    return found;
}

// Looks the archive name up the way the directory search sees it: an exact
// name (this system's names differ by case).
enum ArchiveLookup { eArchiveMissing, eArchiveFile, eArchiveDirectory };
ArchiveLookup LookUpArchive(const char* name) {
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    PlatformFindData data;
    PlatformFind find = PlatformFindFirstFile(name, &data);
    if (!find) return eArchiveMissing;
    ArchiveLookup result = eArchiveMissing;
    do {
        if (strcmp(data.name, base) == 0) {
            result = data.isDirectory ? eArchiveDirectory : eArchiveFile;
            break;
        }
    } while (PlatformFindNextFile(find, &data));
    PlatformFindClose(find);
    return result;
}

bool ReadShortString(CBufferedStream& s, CSharedString& out) {
    u8 n = 0;
    s.Read(&n, 1);
    char buf[256];
    s.Read(buf, n);
    if (!s.IsGood()) return false;
    out = CSharedString(buf, n);
    return true;
}

bool WriteShortString(CBufferedStream& s, const CSharedString& str) {
    u32 n = str.GetLength();
    if (n > kMaxStoredName) return false; // the length is one byte
    u8 len = static_cast<u8>(n);
    s.Write(&len, 1);
    s.Write(str.GetText(), static_cast<int>(n));
    return true;
}
} // namespace

int LoadDirectory(char* block, u32 size, bool compressed, uint64_t* time, CArray<CZVEntry>& entries,
                  u16* countRead) {
    CMemoryStream m;
    char* data = block;
    u32 dataSize = size;
    if (!m.Open(&data, &dataSize, compressed ? 0x6001u : eStreamRead)) return -1;
    u8 head[10];
    m.Read(head, 10);
    if (!m.IsGood()) return 0;
    *time = uint64_t(ReadLE32(head)) | uint64_t(ReadLE32(head + 4)) << 32;
    u16 count = static_cast<u16>(head[8] | head[9] << 8);
    if (countRead) *countRead = count;
    for (u32 i = 0; i < count; ++i) {
        CZVEntry e;
        ReadShortString(m, e.name);
        u8 fields[13];
        m.Read(fields, 13);
        e.info.flags = fields[0];
        e.info.offset = ReadLE32(fields + 1);
        e.info.storedSize = ReadLE32(fields + 5);
        e.info.unpackedSize = ReadLE32(fields + 9);
        if (e.info.flags & eEntryName2) ReadShortString(m, e.info.headerName);
        if (e.info.flags & eEntryTypeId) {
            u8 v[4];
            m.Read(v, 4);
            e.info.typeId = ReadLE32(v);
        }
        if (e.info.flags & eEntryGuid) {
            u8 g[16];
            m.Read(g, 16);
            GUID guid;
            GuidFromBytes(g, guid);
            e.info.guid = CRefPtr<CGuidObject>::Adopt(new CGuidObject(guid));
        }
        if (e.info.flags & eEntryLink) ReadShortString(m, e.link);
        if (!m.IsGood()) return 0;
        entries.Add(e);
    }
    // A compressed directory is one whole zlib stream and nothing more.
    if (compressed && (m.GetByte() != -1 || m.GetState() != eStreamEnd)) return 0;
    return 1;
}

namespace {
// Refuses a file that cannot be opened as an archive, by its name; the file
// is left as it is.
int RefuseArchive(CZVFile& a, std::FILE* f) {
    if (f) fclose(f);
    if (a.created) PlatformDeleteFile(a.name);
    a.created = false;
    ReportError(eErrCannotOpenArchive, a.name);
    return 0;
}

// Reads the directory behind the data end (the file is at the trailer's
// target). 1 when it loaded, else 0 after the report.
int LoadArchiveTail(CZVFile& a, std::FILE* f, u32 trailer) {
    // A directory holds at least its time and count: a trailer of 4 leaves none.
    if (trailer <= 4) return RefuseArchive(a, f);
    char* tail = static_cast<char*>(AllocZeroed(trailer));
    if (!tail) {
        fclose(f);
        ReportError(eErrInternal);
        return 0;
    }
    if (fread(tail, 1, trailer, f) != trailer) {
        FreeMemory(tail);
        return RefuseArchive(a, f);
    }
    // The whole tail (directory, kept bytes, trailer) is kept.
    a.savedTail = tail;
    a.savedTailSize = trailer;
    int loaded = LoadDirectory(tail, trailer - 4, (a.flags & eArchiveCompressed) != 0,
                               &a.directoryTime, a.entries, &a.countRead);
    if (loaded < 0) {
        fclose(f);
        ReportError(eErrInternal);
        return 0;
    }
    if (loaded == 0 || fseek(f, static_cast<long>(a.dataEnd), SEEK_SET) != 0)
        return RefuseArchive(a, f);
    return 1;
}
} // namespace

namespace {
int OpenUnderLock(CZVFile& a) {
    const char* mode = "w+b";
    bool foreign = false;
    u32 headerSize = 0;
    switch (LookUpArchive(a.name)) {
    case eArchiveDirectory:
        return RefuseArchive(a, nullptr);
    case eArchiveFile:
        mode = "r+b";
        // The archive's own header decides how its directory is stored.
        if (HasArchiveHeader(a.name, 0x6001 | eStreamNoHeader, &headerSize))
            a.flags |= eArchiveCompressed;
        else if (HasArchiveHeader(a.name, eStreamRead | eStreamNoHeader, &headerSize))
            a.flags &= static_cast<u8>(~eArchiveCompressed);
        else
            foreign = true; // kept unless it turns out empty
        break;
    case eArchiveMissing:
        // Nothing to read, and a run that only reads creates nothing.
        if (a.readOnly) {
            a.created = true;
            return 1;
        }
        break;
    }
    if (a.readOnly) mode = "rb";
    a.created = a.lockCreated;
    std::FILE* f = OpenCFile(a.name, mode);
    if (!f) return RefuseArchive(a, nullptr);
    a.created = a.created || *mode == 'w';
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    // An empty file is an empty archive; anything else must be a sound one.
    if (size < 0 || static_cast<uint64_t>(size) > 0xFFFFFFFFu || (foreign && size != 0))
        return RefuseArchive(a, f);
    a.sizeAtOpen = static_cast<u32>(size);
    if (size == 0) {
        a.directoryTime = 0;
        a.countRead = 0;
        a.dataEnd = 0;
        a.file = f;
        return 1;
    }

    u8 word[4];
    if (size < 4 || fseek(f, -4, SEEK_END) != 0 || fread(word, 1, 4, f) != 4)
        return RefuseArchive(a, f);
    i32 trailer = static_cast<i32>(ReadLE32(word));
    // The data end lies behind the header: a commit writes there, and a
    // directory inside the header would have it overwrite the header.
    if (trailer < 4 || trailer > size - static_cast<long>(headerSize) ||
        fseek(f, -static_cast<long>(trailer), SEEK_END) != 0)
        return RefuseArchive(a, f);
    a.dataEnd = static_cast<u32>(size - trailer);
    if (!LoadArchiveTail(a, f, static_cast<u32>(trailer))) return 0;
    a.file = f;
    return 1;
}

// Another run may hold the archive for minutes (a large commit); past this
// the run gives up rather than wait without end.
constexpr u32 kLockWaitMs = 10 * 60 * 1000;

void ReleaseLock(CZVFile& a) {
    PlatformUnlockFile(a.lock);
    a.lock = kInvalidFile;
}

// False after the report when the archive stayed locked too long. A file
// that cannot be locked at all (a directory, no access, a system without
// locks) is left to the open, which reports as it always did.
bool TakeLock(CZVFile& a, bool exclusive) {
    bool made = false;
    a.lockCreated = false;
    PlatformLockResult r =
        PlatformLockFile(a.name, exclusive, !a.readOnly, kLockWaitMs, &a.lock, &made);
    if (r == ePlatformLockTimeout) {
        ReportError(eErrArchiveBusy, a.name);
        return false;
    }
    a.lockCreated = r == ePlatformLockTaken && made;
    return true;
}

} // namespace

int OpenArchive(CZVFile& a) {
    // Applying a record writes: a run that only reads then takes the lock
    // for itself as well.
    bool exclusive = !a.readOnly || RollbackRecordPending(a.name);
    for (int round = 0; round < 2; ++round) {
        if (!TakeLock(a, exclusive)) return 0;
        // A commit cut short is undone first: the archive is then as it was.
        if (!ApplyRollback(a.name)) {
            ReleaseLock(a);
            // A run that only reads the archive may lack the right to write it.
            if (a.readOnly) {
                ReportError(eErrRollbackNeedsWrite, a.name);
                return 0;
            }
            return RefuseArchive(a, nullptr);
        }
        // Undoing a run that had created the archive removes it: the lock
        // then holds a file without a name, and is taken anew.
        PlatformFileId id;
        if (a.lock == kInvalidFile || PlatformGetFileId(a.name, &id)) break;
        ReleaseLock(a);
        a.lockCreated = false;
    }
    int r = OpenUnderLock(a);
    if (!r) ReleaseLock(a);
    return r;
}

namespace {
// A commit in progress. Until it succeeds, the bytes that lay behind the old
// data end are put back when it fails, so a failed update leaves the archive
// as it was; the rollback record does the same for a run that is cut short.
class CCommit {
  public:
    explicit CCommit(CZVFile& archive) : a(archive) {}

    // Before the first byte is written over the old tail.
    bool Begin() {
        errno = 0;
        recorded = RecordRollback(a);
        if (!recorded) NoteReason();
        return recorded;
    }

    // Writes n bytes at the current position; false on failure.
    bool Write(const void* data, u32 n) {
        if (n == 0) return true;
        touched = true;
        errno = 0;
        bool ok = fwrite(data, 1, n, a.file) == n && fflush(a.file) == 0 && !ferror(a.file);
        if (!ok) NoteReason();
        return ok;
    }
    // Copies n bytes of the file from (at its offset at) to the current
    // position, inside the system where it can: as PlatformCopyIntoStdioFile.
    int CopyFrom(PlatformFile from, int64_t at, u32 n, u32* copied) {
        touched = true;
        errno = 0;
        int r = PlatformCopyIntoStdioFile(from, at, a.file, n, copied);
        if (r < 0) NoteReason();
        return r;
    }

    // A failed commit fails the archive, also when its error is a counted one.
    int Fail(u32 code, const char* arg = nullptr) {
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
        if (!ok || !DropRollback(a)) {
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
            long at = static_cast<long>(a.sizeAtOpen) - static_cast<long>(a.savedTailSize);
            ok = a.savedTail && fseek(a.file, at, SEEK_SET) == 0 &&
                 fwrite(a.savedTail, 1, a.savedTailSize, a.file) == a.savedTailSize;
        }
        ok = PlatformTruncateStdioFile(a.file, a.sizeAtOpen) && ok;
        return PlatformSyncStdioFile(a.file) && ok;
    }

    CZVFile& a;
    bool touched = false;
    bool recorded = false;
    std::string reason;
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

// Reads a source's stream header into the entry; false when it is cut short.
bool ReadSourceHeader(CFileStream& src, u32 word, CZVEntry& e) {
    u8& flags = e.info.flags;
    if (word & eHeaderName) {
        u8 n = 0;
        src.Read(&n, 1);
        char buf[256] = {};
        src.Read(buf, n);
        e.info.headerName = buf; // the name ends at its first NUL
        flags |= eEntryName2;
    }
    if (word & eHeaderValue) {
        u8 v[4] = {};
        src.Read(v, 4);
        e.info.typeId = ReadLE32(v);
        flags |= eEntryTypeId;
    }
    if (word & eHeaderGuid) {
        u8 g[16] = {};
        src.Read(g, 16);
        GUID guid;
        GuidFromBytes(g, guid);
        e.info.guid = CRefPtr<CGuidObject>::Adopt(new CGuidObject(guid));
        flags |= eEntryGuid;
    }
    if (word & eHeaderLink) {
        u8 n = 0;
        src.Read(&n, 1);
        char buf[256];
        src.Read(buf, n);
        e.link = CSharedString(buf, n);
        flags |= eEntryLink;
    }
    return src.IsGood();
}

// Opens an entry's source at its data, taking the fields of its stream
// header (when it has one) into the entry. False when the source cannot be
// read as the entry's flags ask.
bool OpenSource(CZVEntry& e, CFileStream& src) {
    u8& flags = e.info.flags;
    u32 mode = eStreamRead | eStreamNoHeader;
    if (flags & eEntryText) mode |= eStreamText;
    if (flags & eEntryArchive) mode |= 0x6000;
    if (!src.Open(e.source, mode)) return false;
    u8 w[4];
    src.Read(w, 4);
    u32 word = ReadLE32(w);
    if (!src.IsGood() || !IsHeaderWord(word)) {
        // The data starts at the first byte. While it is all in the buffer,
        // going back is enough; else the source is opened again.
        if (src.IsGood() && src.GetBase() == 0 && !src.IsCompressed()) {
            src.Seek(0, 0);
            return src.IsGood();
        }
        src.Close();
        return src.Open(e.source, mode) != 0;
    }
    if (!ReadSourceHeader(src, word, e)) return false;
    if (((word >> 26) & 0x3F) != ((flags >> 2) & 0x3Fu)) return false;
    if (!(mode & 0x6000)) return true; // the data follows the header
    // The header was a zlib stream of its own: its length, found by
    // compressing it again, is where the data's stream begins.
    char* hdr = nullptr;
    u32 hdrSize = 0;
    CMemoryStream m;
    if (!m.Open(&hdr, &hdrSize, 0x6002)) return false;
    GUID g = e.info.guid ? e.info.guid->guid : GUID{};
    m.WriteHeader(e.info.guid ? &g : nullptr, e.info.headerName, e.info.typeId, 0);
    int ok = m.Close();
    FreeMemory(hdr);
    src.Close();
    return ok && src.Open(e.source, mode, hdrSize);
}

// The code of a source that cannot be read; its path goes with it.
constexpr u32 kSourceUnreadable = eErrCannotReadSource;
// Sources are read, and blobs written, in pieces of this size: an entry of
// any size passes through bounded memory.
constexpr u32 kCopyPiece = 64 * 1024;
// Entry blobs are zlib streams of this level (the default strategy).
constexpr int kEntryLevel = 6;

// Reads a source's data piece by piece. A plain source is read straight from
// its file in whole pieces, past the stream's small buffer; one that is read
// through inflate goes through the stream.
class CSourceReader {
  public:
    explicit CSourceReader(CFileStream& s) : src(s) {}

    // The next piece into buf (*got bytes, 0 at the end); false when the
    // source cannot be read.
    bool Next(u8* buf, u32 size, u32* got) {
        *got = 0;
        if (src.GetState() != eStreamOk && src.GetState() != eStreamEnd) return false;
        if (src.IsCompressed()) return NextInflated(buf, size, got);
        if (!drained) {
            // What the stream read ahead (behind a stream header) comes first.
            drained = true;
            delivered = int64_t(src.GetBase()) + src.GetFill();
            *got = src.GetFill() - src.GetPos();
            if (*got > 0) {
                memcpy(buf, src.GetBuffer() + src.GetPos(), *got);
                return true;
            }
        }
        int64_t left = int64_t(src.GetLimit()) - delivered;
        if (left <= 0) return true;
        u32 want = left < size ? static_cast<u32>(left) : size;
        int r = src.ReadBlock(buf, &want, -1);
        if (r == 1) return true;
        if (r != 0) return false;
        delivered += want;
        *got = want;
        return true;
    }

    // Whether the rest of the source is its file's bytes as they stand (not
    // inflated, not in text mode) and nothing of it waits in the stream: it
    // can then be copied from the file directly.
    bool IsFileCopy() const {
        return drained && !src.IsCompressed() && !(src.GetMode() & eStreamText);
    }
    // Where the rest begins in the file, and how long it is.
    PlatformFile GetFile() const { return static_cast<PlatformFile>(src.GetHandle()); }
    int64_t GetOffset() const { return delivered; }
    uint64_t GetLeft() const {
        int64_t left = int64_t(src.GetLimit()) - delivered;
        return left > 0 ? static_cast<uint64_t>(left) : 0;
    }
    void Skip(u32 n) { delivered += n; }

  private:
    bool NextInflated(u8* buf, u32 size, u32* got) {
        u32 before = src.GetBase() + src.GetPos();
        src.Read(buf, static_cast<int>(size));
        *got = src.GetBase() + src.GetPos() - before;
        return src.GetState() == eStreamOk || src.GetState() == eStreamEnd;
    }

    CFileStream& src;
    bool drained = false;
    int64_t delivered = 0; // bytes of the file that the stream has handed on
};

// One deflate state for all entries of a commit: reset per entry, it writes
// each blob exactly as a fresh one would.
class CDeflater {
  public:
    ~CDeflater() {
        if (ready) deflateEnd(&z);
    }
    z_stream* Start() {
        if (ready) return deflateReset(&z) == Z_OK ? &z : nullptr;
        memset(&z, 0, sizeof z);
        ready = deflateInit(&z, kEntryLevel) == Z_OK;
        return ready ? &z : nullptr;
    }

  private:
    z_stream z;
    bool ready = false;
};

// Writes one entry's blob at the data end as its data arrives: raw, or
// deflated into one zlib stream.
class CBlobWriter {
  public:
    CBlobWriter(CZVFile& archive, CCommit& c, z_stream* deflater)
        : a(archive), commit(c), z(deflater) {}

    // 1, or the code of the failure.
    u32 Put(const u8* data, u32 n) {
        if (!z) return Emit(data, n);
        return n ? Deflate(data, n, Z_NO_FLUSH) : 1;
    }
    u32 Finish() { return z ? Deflate(nullptr, 0, Z_FINISH) : 1; }
    // For a raw blob: copies the rest of a plain source from its file into
    // the archive inside the system. 1 with *got bytes copied (0 at the
    // source's end), 0 when the system cannot (nothing written), or the code
    // of the failure.
    u32 CopyFile(CSourceReader& r, u32* got) {
        *got = 0;
        if (z || !r.IsFileCopy()) return 0;
        uint64_t room = 0xFFFFFFFFu - (uint64_t(a.dataEnd) + stored);
        uint64_t want = r.GetLeft();
        if (want == 0) return 1;
        // Offsets are u32: the archive cannot pass 4 GiB.
        if (room == 0) return eErrCannotWriteArchive;
        u32 n = static_cast<u32>(want < room ? want : room);
        int done = commit.CopyFrom(r.GetFile(), r.GetOffset(), n, got);
        if (done == 0) return 0;
        stored += *got;
        r.Skip(*got);
        return done > 0 ? 1u : static_cast<u32>(eErrCannotWriteArchive);
    }
    u32 GetStored() const { return static_cast<u32>(stored); }

  private:
    u32 Deflate(const u8* data, u32 n, int flush) {
        static u8 out[kCopyPiece];
        z->next_in = const_cast<Bytef*>(data);
        z->avail_in = n;
        int r;
        do {
            z->next_out = out;
            z->avail_out = kCopyPiece;
            r = deflate(z, flush);
            if (r == Z_STREAM_ERROR) return eErrInternal;
            if (u32 code = Emit(out, kCopyPiece - z->avail_out); code != 1) return code;
        } while (flush == Z_FINISH ? r != Z_STREAM_END : z->avail_out == 0);
        return 1;
    }
    u32 Emit(const u8* data, u32 n) {
        // Offsets are u32: the archive cannot pass 4 GiB.
        if (uint64_t(a.dataEnd) + stored + n > 0xFFFFFFFFu) return eErrCannotWriteArchive;
        if (!commit.Write(data, n)) return eErrCannotWriteArchive;
        stored += n;
        return 1;
    }

    CZVFile& a;
    CCommit& commit;
    z_stream* z;
    uint64_t stored = 0;
};

// Copies a source's data into its blob. 1, or the code of the failure.
u32 CopySource(CFileStream& src, CBlobWriter& blob, uint64_t* unpacked) {
    static u8 piece[kCopyPiece];
    CSourceReader reader(src);
    bool direct = true;
    for (;;) {
        u32 got = 0;
        if (direct && reader.IsFileCopy()) {
            // A plain source stored raw goes from file to file in the system.
            u32 code = blob.CopyFile(reader, &got);
            if (code == 1) {
                *unpacked += got;
                if (*unpacked > g_EntrySizeLimit) return eErrSourceTooLarge;
                if (got == 0 || reader.GetLeft() == 0) return blob.Finish();
                continue;
            }
            if (code != 0) return code;
            direct = false;
        }
        if (!reader.Next(piece, kCopyPiece, &got)) return kSourceUnreadable;
        if (got == 0) return blob.Finish();
        *unpacked += got;
        if (*unpacked > g_EntrySizeLimit) return eErrSourceTooLarge;
        if (u32 code = blob.Put(piece, got); code != 1) return code;
    }
}

// Stores one new entry's blob at the data end. 1 on success, else the code
// word of the failure (with the source for kSourceUnreadable, the archive name
// for eErrCannotWriteArchive).
u32 StoreEntry(CZVFile& a, CZVEntry& e, CCommit& commit, CDeflater& deflater) {
    CFileStream src;
    if (!OpenSource(e, src)) return kSourceUnreadable;
    u32 stored = 0;
    uint64_t unpacked = 0;
    if (!(e.info.flags & eEntryLink)) {
        z_stream* z = nullptr;
        if (e.info.flags & (eEntryCompressed | eEntryArchive)) {
            z = deflater.Start();
            if (!z) return eErrInternal;
        }
        CBlobWriter blob(a, commit, z);
        if (u32 code = CopySource(src, blob, &unpacked); code != 1) return code;
        stored = blob.GetStored();
    }
    e.info.offset = a.dataEnd;
    e.info.storedSize = stored;
    e.info.unpackedSize = static_cast<u32>(unpacked);
    a.dataEnd += stored;
    if (ferror(a.file)) return eErrCannotWriteArchive;
    src.Close();
    return 1;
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
} // namespace

namespace {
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
    uint64_t directoryGuess = 10;
    for (int i = 0; i < a.entries.GetSize(); ++i) {
        const CZVEntry& e = a.entries[i];
        if (e.state & eEntryDeleted) continue;
        ++live;
        directoryGuess += 1 + e.name.GetLength() + 13 + 1 + e.info.headerName.GetLength() + 4 + 16 +
                          1 + e.link.GetLength();
    }
    // The directory counts its entries in a u16.
    if (live > kMaxEntries) return commit.Fail(eErrTooManyEntries, a.name);
    if (!commit.Begin()) return commit.Fail(eErrCannotWriteArchive, a.name);
    if (fseek(a.file, static_cast<long>(a.dataEnd), SEEK_SET) != 0)
        return commit.Fail(eErrCannotWriteArchive, a.name);

    const u32 level = (a.flags & eArchiveCompressed) ? 0x6000u : 0;
    if (a.dataEnd == 0) {
        if (!(a.flags & eArchiveGuidSet) && !PlatformCreateGuid(&a.guid))
            return commit.Fail(eErrInternal);
        CBlob header;
        if (!header.Open(eStreamWrite | level, 64)) return commit.Fail(eErrInternal);
        header.stream.WriteHeader(&a.guid, nullptr, kArchiveTypeId, 0);
        if (!header.stream.Close()) return commit.Fail(eErrInternal);
        if (fseek(a.file, 0, SEEK_SET) != 0 || !commit.Write(header.data, header.size))
            return commit.Fail(eErrCannotWriteArchive, a.name);
        a.dataEnd = header.size;
    }

    CDeflater deflater;
    for (int i = a.countRead; i < a.entries.GetSize(); ++i) {
        CZVEntry& e = a.entries[i];
        if (e.state & eEntryDeleted) continue;
        u32 r = StoreEntry(a, e, commit, deflater);
        if (r == kSourceUnreadable || r == eErrSourceTooLarge)
            return commit.Fail(r, NativeSourcePath(e).c_str());
        if (r != 1) return commit.Fail(r, r == eErrCannotWriteArchive ? a.name.GetText() : nullptr);
    }

    CBlob dir;
    if (!dir.Open(eStreamWrite | level, directoryGuess)) return commit.Fail(eErrInternal);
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
    if (fseek(a.file, static_cast<long>(a.dataEnd), SEEK_SET) != 0 ||
        !commit.Write(dir.data, dir.size))
        return commit.Fail(eErrCannotWriteArchive, a.name);

    // The trailer stays at the old end when the new directory is shorter.
    int64_t after = int64_t(a.dataEnd) + dir.size;
    int64_t oldTrailer = int64_t(a.sizeAtOpen) - 4;
    int64_t at = after < oldTrailer ? oldTrailer : after;
    if (at + 4 > 0xFFFFFFFFll) return commit.Fail(eErrCannotWriteArchive, a.name);
    u8 t[4];
    PutLE32(t, static_cast<u32>(at + 4 - a.dataEnd));
    if (fseek(a.file, static_cast<long>(at), SEEK_SET) != 0 || !commit.Write(t, 4))
        return commit.Fail(eErrCannotWriteArchive, a.name);
    return commit.Finish();
}
} // namespace

int CommitArchive(CZVFile& a) {
    int r = CommitUnderLock(a);
    ReleaseLock(a);
    return r;
}

uint64_t g_EntrySizeLimit = 0xFFFFFFFFu;

u32 CheckSource(const CZVEntry& entry) {
    CZVEntry e = entry; // the commit takes the header's fields again
    CFileStream src;
    if (!OpenSource(e, src)) return eErrCannotReadSource;
    // A plain read fails at the open, if at all (a file too large for an
    // entry among them); an inflated one can fail anywhere in the stream, or
    // inflate past what an entry holds.
    if (!(e.info.flags & eEntryArchive) || (e.info.flags & eEntryLink)) return 1;
    uint64_t inflated = 0;
    u32 at = src.GetBase() + src.GetPos();
    while (src.IsGood()) {
        src.Skip(static_cast<int>(kCopyPiece));
        u32 now = src.GetBase() + src.GetPos();
        inflated += u32(now - at);
        at = now;
        if (inflated > g_EntrySizeLimit) return eErrSourceTooLarge;
    }
    return src.GetState() == eStreamEnd ? 1u : u32(eErrCannotReadSource);
}

std::string NativeSourcePath(const CZVEntry& e) {
    std::string native(e.source.GetLength() + 1, '\0');
    PlatformNativePath(e.source, native.data(), static_cast<u32>(native.size()));
    native.resize(strlen(native.c_str()));
    return native;
}

bool IsExistingFile(const std::string& path) {
    size_t sep = path.find_last_of("\\/");
    const char* base = path.c_str() + (sep == std::string::npos ? 0 : sep + 1);
    PlatformFindData data;
    PlatformFind find = PlatformFindFirstFile(path.c_str(), &data);
    if (!find) return false;
    bool found = false;
    do
        found = strcmp(data.name, base) == 0 && !data.isDirectory;
    while (!found && PlatformFindNextFile(find, &data));
    PlatformFindClose(find);
    return found;
}

bool CWalkVisits::Enter(const std::string& path, const std::string& sought) {
    PlatformFileId id;
    if (!PlatformGetFileId(path.c_str(), &id)) return true;
    std::string key(reinterpret_cast<const char*>(&id.device), sizeof id.device);
    key.append(reinterpret_cast<const char*>(&id.node), sizeof id.node);
    key += sought;
    if (!seen) seen = std::make_unique<std::unordered_set<std::string>>();
    return seen->insert(std::move(key)).second;
}
