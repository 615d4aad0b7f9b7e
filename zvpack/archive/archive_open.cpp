// Opening an archive: the run's lock first, then a rollback record that a run
// cut short left is applied, then the header and the directory are read and
// checked against the file. A file that is no sound archive is refused and
// left untouched. What lies behind the data end is kept in memory, so that a
// commit that fails can put it back.
#include "archive.h"

#include "files.h"
#include "platform.h"
#include "report.h"
#include "rollback.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <zlib.h>

void ReleaseArchiveLock(CZVFile& a) {
    PlatformUnlockFile(a.lock);
    a.lock = kInvalidFile;
}

namespace {
// A header holds at most two short strings besides its fixed fields; its
// zlib stream stays far below this.
constexpr i32 kMaxHeaderBytes = 4096;

// Whether a file read with the given mode begins with an archive's stream
// header: the header word, then (behind a name, if any) the archive type id.
// Read through inflate, the header must also be one whole, sound zlib stream.
// *size gets the bytes that the header takes in the file.
bool HasArchiveHeader(const char* name, u32 mode, u32* size, GUID* guid) {
    CFileStream s;
    bool found = false;
    // Only the header is read: bounded, so that an archive past 2 GiB opens.
    if (s.Open(name, mode, 0, kMaxHeaderBytes)) {
        u8 b[16] = {};
        s.Read(b, 4);
        u32 word = ReadLE32(b);
        StreamHeaderFields fields;
        if (s.IsGood() && IsHeaderWord(word) && (word & eHeaderValue)) {
            // The type id decides; the fields behind it are only passed over.
            found = ReadStreamHeaderFields(s, word & (eHeaderName | eHeaderValue), fields) &&
                    fields.value == kArchiveTypeId;
            ReadStreamHeaderFields(s, word & (eHeaderGuid | eHeaderLink), fields);
            *guid = (word & eHeaderGuid) ? fields.guid : GUID{};
            if (found && (mode & kStreamLevel)) {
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

} // namespace

bool ReadArchiveHeader(const char* name, bool* compressed, u32* size, GUID* guid) {
    *compressed = HasArchiveHeader(name, kStreamInflate | eStreamNoHeader, size, guid);
    return *compressed || HasArchiveHeader(name, eStreamRead | eStreamNoHeader, size, guid);
}

namespace {
// Looks the archive name up the way the directory search sees it: an exact
// name (this system's names differ by case).
enum ArchiveLookup { eArchiveMissing, eArchiveFile, eArchiveDirectory };
ArchiveLookup LookUpArchive(const char* name) {
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (PlatformIsPathSeparator(*p)) base = p + 1;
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

// The directory's bytes in order: the block itself, or what inflate makes of
// it, a window at a time. Bytes behind a compressed directory's stream are
// kept bytes and never read.
class CDirectoryReader {
  public:
    CDirectoryReader(char* block, u32 size, bool compressed)
        : raw(reinterpret_cast<const u8*>(block)), left(compressed ? 0 : size),
          inflating(compressed) {
        if (!inflating) return;
        memset(&z, 0, sizeof z);
        z.next_in = reinterpret_cast<Bytef*>(block);
        z.avail_in = size;
        ready = inflateInit(&z) == Z_OK;
        window.reset(new (std::nothrow) u8[kWindow]);
        if (!window) ready = false;
    }
    ~CDirectoryReader() {
        if (inflating && ready) inflateEnd(&z);
    }
    CDirectoryReader(const CDirectoryReader&) = delete;
    CDirectoryReader& operator=(const CDirectoryReader&) = delete;

    bool Opened() const { return !inflating || ready; }
    // The next n bytes, false when the directory ends (or fails) first.
    bool Read(void* out, u32 n) {
        u8* to = static_cast<u8*>(out);
        while (n > 0) {
            if (left == 0 && !Refill()) return false;
            const u32 k = n < left ? n : left;
            memcpy(to, raw, k);
            raw += k;
            left -= k;
            to += k;
            n -= k;
        }
        return true;
    }
    bool ReadShortString(CSharedString& out) {
        u8 n = 0;
        char buf[256];
        if (!Read(&n, 1) || !Read(buf, n)) return false;
        out = CSharedString(buf, n);
        return true;
    }
    // Whether a compressed directory's stream ended with what was read.
    bool AtStreamEnd() { return left == 0 && !Refill() && ended; }

  private:
    static constexpr u32 kWindow = 64 * 1024;

    // Inflates the next window; false when nothing more comes.
    bool Refill() {
        if (!inflating || !ready || ended || failed) return false;
        z.next_out = window.get();
        z.avail_out = kWindow;
        int r = inflate(&z, Z_NO_FLUSH);
        if (r == Z_STREAM_END)
            ended = true;
        else if (r != Z_OK)
            failed = true;
        raw = window.get();
        left = kWindow - z.avail_out;
        return left > 0;
    }

    const u8* raw;
    u32 left;
    bool inflating;
    bool ready = false, ended = false, failed = false;
    z_stream z;
    std::unique_ptr<u8[]> window;
};

} // namespace

int LoadDirectory(char* block, u32 size, bool compressed, uint64_t* time, CArray<CZVEntry>& entries,
                  u16* countRead) {
    CDirectoryReader m(block, size, compressed);
    if (!m.Opened()) return -1;
    u8 head[10];
    if (!m.Read(head, 10)) return 0;
    *time = uint64_t(ReadLE32(head)) | uint64_t(ReadLE32(head + 4)) << 32;
    u16 count = static_cast<u16>(head[8] | head[9] << 8);
    if (countRead) *countRead = count;
    // The entries are read in place; those before a failure stay.
    const int base = entries.GetSize();
    entries.SetSize(base + count);
    if (entries.GetSize() != base + count) return -1;
    for (u32 i = 0; i < count; ++i) {
        CZVEntry& e = entries[base + static_cast<int>(i)];
        u8 fields[13];
        bool ok = m.ReadShortString(e.name) && m.Read(fields, 13);
        if (ok) {
            e.info.flags = fields[0];
            e.info.offset = ReadLE32(fields + 1);
            e.info.storedSize = ReadLE32(fields + 5);
            e.info.unpackedSize = ReadLE32(fields + 9);
        }
        if (ok && e.info.flags & eEntryName2) ok = m.ReadShortString(e.info.headerName);
        if (ok && e.info.flags & eEntryTypeId) {
            u8 v[4];
            ok = m.Read(v, 4);
            e.info.typeId = ReadLE32(v);
        }
        if (ok && e.info.flags & eEntryGuid) {
            u8 g[16];
            ok = m.Read(g, 16);
            if (ok) {
                GUID guid;
                GuidFromBytes(g, guid);
                e.info.guid = CRefPtr<CGuidObject>::Adopt(new CGuidObject(guid));
            }
        }
        if (ok && e.info.flags & eEntryLink) ok = m.ReadShortString(e.link);
        if (!ok) {
            entries.SetSize(base + static_cast<int>(i));
            return 0;
        }
    }
    // A compressed directory is one whole zlib stream and nothing more.
    if (compressed && !m.AtStreamEnd()) return 0;
    return 1;
}

namespace {
// Refuses a file that cannot be opened as an archive, by its name and, when
// the system refused it, its reason; the file is left as it is.
int RefuseArchive(CZVFile& a, std::FILE* f, const std::string& reason = std::string()) {
    if (f) fclose(f);
    if (a.created) PlatformDeleteFile(a.name);
    a.created = false;
    std::string named = a.name.GetText();
    if (!reason.empty()) named += " (" + reason + ")";
    ReportError(eErrCannotOpenArchive, named.c_str());
    return 0;
}

// Refuses a file whose directory or trailer cannot be that of a sound
// archive: it is damaged, and left as it is.
int RefuseDamaged(CZVFile& a, std::FILE* f) {
    fclose(f);
    a.entries.RemoveAll();
    ReportError(eErrArchiveDamaged, a.name);
    return 0;
}

// Whether every entry's data lies between the header and the data end: an
// entry outside would be read past the data, counted in the listing as data
// it does not have, and overwritten by the next commit's blobs.
bool EntriesInsideData(const CZVFile& a, u32 headerSize) {
    for (int i = 0; i < a.entries.GetSize(); ++i) {
        const CFileInfo& info = a.entries[i].info;
        if (info.offset < headerSize || uint64_t{info.offset} + info.storedSize > a.dataEnd)
            return false;
    }
    return true;
}

// The system's words for the call that just failed (errno cleared before it).
std::string LastReason() {
    char text[256];
    PlatformLastErrorText(text, sizeof text);
    return text;
}

// Reads the directory behind the data end (the file is at the trailer's
// target). 1 when it loaded, else 0 after the report.
int LoadArchiveTail(CZVFile& a, std::FILE* f, u32 trailer, u32 headerSize) {
    // A directory holds at least its time and count: a trailer of 4 leaves none.
    if (trailer <= 4) return RefuseArchive(a, f);
    if (trailer > kMaxArchiveTail) return RefuseDamaged(a, f);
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
    if (loaded == 0 || !PlatformSeekStdio(f, a.dataEnd, SEEK_SET)) return RefuseArchive(a, f);
    if (!EntriesInsideData(a, headerSize)) return RefuseDamaged(a, f);
    return 1;
}
// dirs: the reason of a directory of a new archive's path that could not be
// made (null when none is missing), which is then why its open fails.
int OpenUnderLock(CZVFile& a, const PlatformLastError* dirs) {
    const char* mode = "w+b";
    bool foreign = false;
    u32 headerSize = 0;
    switch (LookUpArchive(a.name)) {
    case eArchiveDirectory:
        errno = EISDIR;
        return RefuseArchive(a, nullptr, LastReason());
    case eArchiveFile:
        mode = "r+b";
        // The archive's own header decides how its directory is stored.
        if (bool compressed; ReadArchiveHeader(a.name, &compressed, &headerSize, &a.headerGuid))
            a.flags = compressed ? a.flags | eArchiveCompressed
                                 : a.flags & static_cast<u8>(~eArchiveCompressed);
        else
            foreign = true; // kept unless it turns out empty
        break;
    case eArchiveMissing:
        // Nothing to read, and a run that only reads creates nothing.
        if (a.readOnly) {
            a.created = true;
            errno = ENOENT;
            a.openFailure = LastReason();
            return 1;
        }
        break;
    }
    if (a.readOnly) mode = "rb";
    a.created = a.lockCreated;
    errno = 0;
    std::FILE* f = OpenCFile(a.name, mode);
    if (!f && dirs) PlatformRestoreLastError(*dirs);
    if (!f) return RefuseArchive(a, nullptr, LastReason());
    a.created = a.created || *mode == 'w';
    int64_t size = -1;
    if (PlatformSeekStdio(f, 0, SEEK_END)) size = PlatformTellStdio(f);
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
    if (size < 4 || !PlatformSeekStdio(f, -4, SEEK_END) || fread(word, 1, 4, f) != 4)
        return RefuseArchive(a, f);
    i32 trailer = static_cast<i32>(ReadLE32(word));
    // The data end lies behind the header: a commit writes there, and a
    // directory inside the header would have it overwrite the header.
    if (trailer < 4 || trailer > size - static_cast<int64_t>(headerSize) ||
        !PlatformSeekStdio(f, -static_cast<int64_t>(trailer), SEEK_END))
        return RefuseArchive(a, f);
    a.dataEnd = static_cast<u32>(size - trailer);
    if (!LoadArchiveTail(a, f, static_cast<u32>(trailer), headerSize)) return 0;
    a.file = f;
    return 1;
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
    // A link that leads to no file: nothing is made through it.
    if (r == ePlatformLockDangling) {
        ReportError(eErrCannotOpenArchive, a.name);
        return false;
    }
    a.lockCreated = r == ePlatformLockTaken && made;
    return true;
}

} // namespace

int OpenArchive(CZVFile& a) {
    // A new archive's directories are made, as for every output of the tools.
    bool dirs = a.readOnly || MakeDirectories(a.name);
    const PlatformLastError dirsWhy = PlatformSaveLastError();
    // Applying a record writes: a run that only reads then takes the lock
    // for itself as well.
    bool exclusive = !a.readOnly || RollbackRecordPending(a.name);
    for (int round = 0; round < 2; ++round) {
        if (!TakeLock(a, exclusive)) return 0;
        // A commit cut short is undone first: the archive is then as it was.
        bool removed = false;
        if (!ApplyRollback(a.name, &removed)) {
            ReleaseArchiveLock(a);
            // A run that only reads the archive may lack the right to write it.
            if (a.readOnly) {
                ReportError(eErrRollbackNeedsWrite, a.name);
                return 0;
            }
            return RefuseArchive(a, nullptr);
        }
        // Undoing a run that had created the archive removes it: the lock
        // then holds a file without a name, and is taken anew. On Windows
        // the name lasts until the lock's handle closes: only the undo can
        // tell that the file is gone.
        if (a.lock == kInvalidFile || !removed) break;
        ReleaseArchiveLock(a);
        a.lockCreated = false;
    }
    int r = OpenUnderLock(a, dirs ? nullptr : &dirsWhy);
    if (!r) ReleaseArchiveLock(a);
    // A file this run made holds nothing yet: an interruption before the
    // commit takes it away again.
    PlatformSetInterruptCleanup(r && a.file && a.created ? a.name.GetText() : nullptr);
    return r;
}
