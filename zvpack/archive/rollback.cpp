// The rollback record: its layout (below), written new and through to the
// disk before a commit's first write, and checked against the archive as it
// is now before it is applied. A record is applied only when every check says
// it was written for this very file; any doubt drops it, since a record
// applied to another file would destroy that file.
#include "rollback.h"

#include "archive.h"
#include "files.h"
#include "platform.h"
#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <zlib.h>

namespace {
// Record layout (little-endian): "ZVR2", u32 flags, u64 device and u64 node
// of the archive, u64 owner, u32 size at open, u32 tail size, the archive's
// 16-byte GUID, u32 header length and 64 bytes of the archive's beginning
// (zeros past that length), the tail, and a CRC-32 of everything before it.
// Records of the older layout ("ZVRB") named no archive: they are dropped.
constexpr char kMagic[4] = {'Z', 'V', 'R', '2'};
constexpr char kOldMagic[4] = {'Z', 'V', 'R', 'B'};
constexpr size_t kHeadSize = 60 + kRecordHeaderBytes;

void PutLE32(std::string& s, u32 v) {
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>(v >> (8 * i));
}

void PutLE64(std::string& s, uint64_t v) {
    PutLE32(s, static_cast<u32>(v));
    PutLE32(s, static_cast<u32>(v >> 32));
}

u32 GetLE32(const std::string& s, size_t at) {
    u32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<u8>(s[at + static_cast<size_t>(i)]);
    return v;
}

uint64_t GetLE64(const std::string& s, size_t at) {
    return GetLE32(s, at) | uint64_t{GetLE32(s, at + 4)} << 32;
}

u32 Checksum(const std::string& s, size_t n) {
    return static_cast<u32>(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(s.data()),
                                  static_cast<uInt>(n)));
}

bool Exists(const char* path) {
    PlatformFileId id;
    return PlatformGetFileId(path, &id);
}

bool SameGuid(const GUID& a, const GUID& b) {
    u8 x[16], y[16];
    GuidToBytes(a, x);
    GuidToBytes(b, y);
    return memcmp(x, y, 16) == 0;
}

// Reads up to n more bytes of f onto out; false on a read error.
bool ReadUpTo(PlatformFile f, std::string& out, size_t n) {
    char buf[65536];
    for (u32 got = 0; n > 0; n -= got) {
        u32 want = static_cast<u32>(n < sizeof buf ? n : sizeof buf);
        if (!PlatformReadFile(f, buf, want, &got)) return false;
        if (got == 0) break;
        out.append(buf, got);
    }
    return true;
}

// Creates the record file (new: never over a file or through a link) and
// writes it through to the disk. *made says whether the file was created;
// on failure the error of the failing call is kept.
bool WriteRecordFile(const char* path, const std::string& bytes, bool* made) {
    PlatformFile f = PlatformOpenFile(path, ePlatformWriteNew);
    *made = f != kInvalidFile;
    if (f == kInvalidFile) return false;
    bool ok = true;
    for (size_t at = 0; ok && at < bytes.size();) {
        u32 done = 0;
        u32 n = static_cast<u32>(bytes.size() - at < 65536 ? bytes.size() - at : 65536);
        ok = PlatformWriteFile(f, bytes.data() + at, n, &done) && done > 0;
        at += done;
    }
    ok = ok && PlatformFlushFile(f);
    PlatformLastError failed = PlatformSaveLastError();
    ok = PlatformCloseFile(f) && ok;
    if (!ok) {
        PlatformRestoreLastError(failed);
        return false;
    }
    return PlatformSyncDirectoryOf(path);
}

bool PutBack(const char* archiveName, const CRollbackRecord& r) {
    if (r.flags & kRecordCreated)
        return PlatformDeleteFile(archiveName) && PlatformSyncDirectoryOf(archiveName);
    std::FILE* f = OpenCFile(archiveName, "r+b");
    if (!f) return false;
    int64_t at = static_cast<int64_t>(r.oldSize) - static_cast<int64_t>(r.tail.size());
    bool ok = PlatformSeekStdio(f, at, SEEK_SET) &&
              fwrite(r.tail.data(), 1, r.tail.size(), f) == r.tail.size() &&
              PlatformTruncateStdioFile(f, r.oldSize) && PlatformSyncStdioFile(f);
    return fclose(f) == 0 && ok;
}

// Removes a record that must not be applied, and says so.
void DropStale(const char* path) {
    if (PlatformDeleteFile(path)) {
        PlatformSyncDirectoryOf(path);
        printf("Dropped a stale rollback record: %s\n", ShownName(path).c_str());
    } else {
        printf("Ignored a stale rollback record that cannot be removed: %s\n",
               ShownName(path).c_str());
    }
}

// The name that older runs gave the record: beside the name the archive was
// reached by.
CSharedString NamedRecordPath(const char* archiveName) {
    return CSharedString(archiveName) + ".rollback";
}
} // namespace

RecordParse ParseRollbackHead(const std::string& b, CRollbackRecord& r, u32* tailSize) {
    size_t lead = b.size() < 4 ? b.size() : 4;
    if (memcmp(b.data(), kMagic, lead) != 0) {
        if (memcmp(b.data(), kOldMagic, lead) != 0) return eRecordForeign;
        // Cut short before its magic was whole: whichever layout, it is ours.
        return b.size() < 4 ? eRecordCutShort : eRecordOldLayout;
    }
    if (b.size() < kHeadSize) return eRecordCutShort;
    r.flags = GetLE32(b, 4);
    r.archive.device = GetLE64(b, 8);
    r.archive.node = GetLE64(b, 16);
    r.owner = GetLE64(b, 24);
    r.oldSize = GetLE32(b, 32);
    *tailSize = GetLE32(b, 36);
    u8 g[16];
    memcpy(g, b.data() + 40, 16);
    GuidFromBytes(g, r.guid);
    u32 headerSize = GetLE32(b, 56);
    // The writer's own shape: the tail is no longer than any archive's tail
    // and than the archive was, and the header holds the archive's first
    // bytes up to the data end or the limit.
    if (*tailSize > kMaxArchiveTail || *tailSize > r.oldSize) return eRecordCutShort;
    u32 dataEnd = r.oldSize - *tailSize;
    if (headerSize != (dataEnd < kRecordHeaderBytes ? dataEnd : kRecordHeaderBytes))
        return eRecordCutShort;
    r.header = b.substr(60, headerSize);
    return eRecordSound;
}

RecordParse ParseRollbackRecord(const std::string& b, CRollbackRecord& r) {
    u32 tailSize = 0;
    RecordParse head = ParseRollbackHead(b.substr(0, kHeadSize), r, &tailSize);
    if (head != eRecordSound) return head;
    // The tail and the checksum end the record: a record of another length,
    // or whose checksum does not fit, was written only in part.
    if (b.size() != uint64_t{kHeadSize} + tailSize + 4 ||
        GetLE32(b, b.size() - 4) != Checksum(b, b.size() - 4))
        return eRecordCutShort;
    r.tail = b.substr(kHeadSize, tailSize);
    return eRecordSound;
}

std::string FormatRollbackRecord(const CRollbackRecord& r) {
    std::string b(kMagic, 4);
    PutLE32(b, r.flags);
    PutLE64(b, r.archive.device);
    PutLE64(b, r.archive.node);
    PutLE64(b, r.owner);
    PutLE32(b, r.oldSize);
    PutLE32(b, static_cast<u32>(r.tail.size()));
    u8 g[16];
    GuidToBytes(r.guid, g);
    b.append(reinterpret_cast<const char*>(g), 16);
    u32 headerSize = static_cast<u32>(r.header.size() < kRecordHeaderBytes ? r.header.size()
                                                                           : kRecordHeaderBytes);
    PutLE32(b, headerSize);
    b.append(r.header, 0, headerSize);
    b.append(kRecordHeaderBytes - headerSize, '\0');
    b += r.tail;
    PutLE32(b, Checksum(b, b.size()));
    return b;
}

CArchiveNow LookAtArchive(const char* archiveName) {
    CArchiveNow now;
    int64_t size = 0;
    PlatformFile f = PlatformOpenFileToRead(archiveName, &size, &now.id);
    if (f == kInvalidFile) {
        // Something else of that name (a directory, a device) is no archive.
        now.exists = PlatformGetFileId(archiveName, &now.id);
        return now;
    }
    now.exists = true;
    now.size = static_cast<uint64_t>(size);
    char buf[kRecordHeaderBytes];
    u32 got = 0;
    while (now.head.size() < kRecordHeaderBytes &&
           PlatformReadFile(f, buf, static_cast<u32>(kRecordHeaderBytes - now.head.size()), &got) &&
           got > 0)
        now.head.append(buf, got);
    PlatformCloseFile(f);
    bool compressed = false;
    u32 headerSize = 0;
    now.isArchive = ReadArchiveHeader(archiveName, &compressed, &headerSize, &now.guid);
    return now;
}

bool RecordFitsArchive(const CRollbackRecord& r, const CArchiveNow& now, uint64_t recordOwner,
                       uint64_t user) {
    if (recordOwner != user || r.owner != user) return false;
    if (!now.exists || !PlatformIsSameFileId(now.id, r.archive)) return false;
    // An archive that was empty at the record: still empty, or holding the
    // header that the commit began with.
    if (r.oldSize == 0) return now.size == 0 || (now.isArchive && SameGuid(now.guid, r.guid));
    // A commit only grows the file behind its old data end: the archive's
    // beginning is what it was.
    return now.isArchive && now.size >= r.oldSize && SameGuid(now.guid, r.guid) &&
           now.head.compare(0, r.header.size(), r.header) == 0 &&
           now.head.size() >= r.header.size();
}

CSharedString RollbackRecordPath(const char* archiveName) {
    char resolved[4096];
    if (!PlatformResolvePath(archiveName, resolved, sizeof resolved))
        return NamedRecordPath(archiveName);
    return CSharedString(resolved) + ".rollback";
}

bool RollbackRecordPending(const char* archiveName) {
    return Exists(RollbackRecordPath(archiveName)) || Exists(NamedRecordPath(archiveName));
}

bool RecordRollback(const CZVFile& a, std::string* why) {
    CSharedString path = RollbackRecordPath(a.name);
    // A record left at open was applied or dropped there: what holds the
    // name now is no record of this archive (someone else's file, or a
    // stale record that could not be dropped), and it stays. The user is
    // told which file it is and whether they may remove it.
    if (Exists(path)) {
        errno = 0;
        bool removable = PlatformMayRemoveFile(path);
        char text[256] = "";
        if (!removable) PlatformLastErrorText(text, sizeof text);
        if (why)
            *why = ShownName(path) + (removable
                                          ? " is in the way: remove it"
                                          : std::string(" is in the way and cannot be removed: ") +
                                                (*text ? text : "no right to remove it"));
        errno = 0;
        return false;
    }
    // No system call failed then (errno says so to the caller).
    u32 tailSize = a.sizeAtOpen ? a.savedTailSize : 0;
    if ((tailSize && !a.savedTail) || !a.file) {
        errno = 0;
        return false;
    }
    errno = 0;
    CRollbackRecord r;
    r.flags = a.created ? kRecordCreated : 0;
    if (!PlatformGetFileId(a.name, &r.archive)) return false;
    r.owner = PlatformCurrentUser();
    r.oldSize = a.sizeAtOpen;
    r.guid = a.dataEnd ? a.headerGuid : a.guid;
    u32 dataEnd = a.sizeAtOpen - tailSize;
    r.header.resize(dataEnd < kRecordHeaderBytes ? dataEnd : kRecordHeaderBytes);
    if (!r.header.empty() &&
        (!PlatformSeekStdio(a.file, 0, SEEK_SET) ||
         fread(r.header.data(), 1, r.header.size(), a.file) != r.header.size()))
        return false;
    r.tail.assign(a.savedTail ? a.savedTail : "", tailSize);
    bool made = false;
    if (WriteRecordFile(path, FormatRollbackRecord(r), &made)) return true;
    // The cleanup must not take the place of the failure's reason.
    PlatformLastError failed = PlatformSaveLastError();
    if (made) PlatformDeleteFile(path);
    PlatformRestoreLastError(failed);
    return false;
}

namespace {
// 1 when the record at path was applied, 0 when there was none to apply (or
// only one that does not fit, now dropped), -1 when a fitting one could not
// be applied.
int ApplyRecord(const char* archiveName, const char* path, bool* removed) {
    PlatformFile f = PlatformOpenFile(path, ePlatformReadNoLink);
    if (f == kInvalidFile) return 0;
    // The head first: whatever holds the name (another user's file, one of
    // any size), no more is read than the head of a record of this very
    // archive announces.
    std::string bytes;
    uint64_t owner = 0;
    if (!PlatformGetFileOwner(f, &owner) || !ReadUpTo(f, bytes, kHeadSize)) {
        PlatformCloseFile(f);
        return 0;
    }
    CRollbackRecord r;
    u32 tailSize = 0;
    RecordParse parse = ParseRollbackHead(bytes, r, &tailSize);
    if (parse == eRecordSound &&
        !RecordFitsArchive(r, LookAtArchive(archiveName), owner, PlatformCurrentUser())) {
        PlatformCloseFile(f);
        DropStale(path);
        return 0;
    }
    // The tail, the checksum and one byte more, which a sound record lacks.
    bool read = parse != eRecordSound || ReadUpTo(f, bytes, size_t{tailSize} + 4 + 1);
    PlatformCloseFile(f);
    if (!read) return 0;
    if (parse == eRecordSound) parse = ParseRollbackRecord(bytes, r);
    switch (parse) {
    case eRecordForeign:
        return 0;
    case eRecordCutShort:
    case eRecordOldLayout:
        DropStale(path);
        return 0;
    case eRecordSound:
        break;
    }
    if (!PutBack(archiveName, r)) return -1;
    *removed = (r.flags & kRecordCreated) != 0;
    PlatformDeleteFile(path);
    PlatformSyncDirectoryOf(path);
    printf("Restored ZVFile after an interrupted update: %s\n", ShownName(archiveName).c_str());
    return 1;
}
} // namespace

bool ApplyRollback(const char* archiveName, bool* removed) {
    bool gone = false;
    if (!removed) removed = &gone;
    *removed = false;
    CSharedString path = RollbackRecordPath(archiveName);
    int r = ApplyRecord(archiveName, path, removed);
    if (r != 0) return r > 0;
    // A record that an older run left under the name it reached the archive by.
    CSharedString named = NamedRecordPath(archiveName);
    if (PlatformIsSameFile(named, path)) return true;
    return ApplyRecord(archiveName, named, removed) >= 0;
}

bool DropRollback(const CZVFile& a) {
    CSharedString path = RollbackRecordPath(a.name);
    if (!PlatformDeleteFile(path)) return false;
    // Best effort: a removal lost to a power failure only takes the archive
    // back to its old state at the next run.
    PlatformSyncDirectoryOf(path);
    return true;
}
