#include "rollback.h"

#include "files.h"
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <zlib.h>

namespace {
// Record layout (little-endian): "ZVRB", u32 flags, u32 size at open, u32
// tail size, the tail, and a CRC-32 of everything before it.
constexpr char kMagic[4] = {'Z', 'V', 'R', 'B'};
constexpr u32 kHeadSize = 16;
constexpr u32 kRecordCreated = 0x01; // the interrupted run created the archive

struct CRecord {
    u32 flags = 0;
    u32 oldSize = 0;
    std::string tail;
};

// The name that older runs gave the record: beside the name the archive was
// reached by.
CSharedString NamedRecordPath(const char* archiveName) {
    return CSharedString(archiveName) + ".rollback";
}

void PutLE32(std::string& s, u32 v) {
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>(v >> (8 * i));
}

u32 GetLE32(const std::string& s, size_t at) {
    u32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<u8>(s[at + static_cast<size_t>(i)]);
    return v;
}

u32 Checksum(const std::string& s, size_t n) {
    return static_cast<u32>(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(s.data()),
                                  static_cast<uInt>(n)));
}

bool Exists(const char* path) {
    PlatformFileId id;
    return PlatformGetFileId(path, &id);
}

// The whole file; false when it cannot be read (also when it is no regular file).
bool ReadRecordFile(const char* path, std::string& out) {
    PlatformFile f = PlatformOpenFile(path, ePlatformReadExisting);
    if (f == kInvalidFile) return false;
    char buf[65536];
    u32 got = 0;
    bool ok;
    while ((ok = PlatformReadFile(f, buf, sizeof buf, &got)) && got > 0)
        out.append(buf, got);
    PlatformCloseFile(f);
    return ok;
}

bool WriteRecordFile(const char* path, const std::string& bytes) {
    PlatformFile f = PlatformOpenFile(path, ePlatformWriteTruncate);
    if (f == kInvalidFile) return false;
    bool ok = true;
    for (size_t at = 0; ok && at < bytes.size();) {
        u32 done = 0;
        u32 n = static_cast<u32>(bytes.size() - at < 65536 ? bytes.size() - at : 65536);
        ok = PlatformWriteFile(f, bytes.data() + at, n, &done) && done > 0;
        at += done;
    }
    ok = ok && PlatformFlushFile(f);
    return PlatformCloseFile(f) && ok && PlatformSyncDirectoryOf(path);
}

// A record whose checksum holds.
bool ParseRecord(const std::string& b, CRecord& r) {
    if (b.size() < kHeadSize + 4 || memcmp(b.data(), kMagic, 4) != 0) return false;
    r.flags = GetLE32(b, 4);
    r.oldSize = GetLE32(b, 8);
    u32 tailSize = GetLE32(b, 12);
    if (b.size() - kHeadSize - 4 != tailSize || tailSize > r.oldSize) return false;
    if (GetLE32(b, b.size() - 4) != Checksum(b, b.size() - 4)) return false;
    r.tail = b.substr(kHeadSize, tailSize);
    return true;
}

// A file that begins as a record does (or an empty one: the run was cut
// short right after it created it) is one of ours; anything else is left.
bool IsOwnRecord(const std::string& b) {
    return memcmp(b.data(), kMagic, b.size() < 4 ? b.size() : 4) == 0;
}

bool PutBack(const char* archiveName, const CRecord& r) {
    // An archive that is gone has nothing to put back into.
    if (!Exists(archiveName)) return true;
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
} // namespace

CSharedString RollbackRecordPath(const char* archiveName) {
    char resolved[4096];
    if (!PlatformResolvePath(archiveName, resolved, sizeof resolved))
        return NamedRecordPath(archiveName);
    return CSharedString(resolved) + ".rollback";
}

bool RollbackRecordPending(const char* archiveName) {
    return Exists(RollbackRecordPath(archiveName)) || Exists(NamedRecordPath(archiveName));
}

bool RecordRollback(const CZVFile& a) {
    CSharedString path = RollbackRecordPath(a.name);
    // Ours was applied by the open: what holds the name now is someone else's.
    // No system call failed then (errno says so to the caller).
    u32 tailSize = a.sizeAtOpen ? a.savedTailSize : 0;
    if (Exists(path) || (tailSize && !a.savedTail)) {
        errno = 0;
        return false;
    }
    errno = 0;
    std::string b(kMagic, 4);
    PutLE32(b, a.created ? kRecordCreated : 0);
    PutLE32(b, a.sizeAtOpen);
    PutLE32(b, tailSize);
    b.append(a.savedTail ? a.savedTail : "", tailSize);
    PutLE32(b, Checksum(b, b.size()));
    if (WriteRecordFile(path, b)) return true;
    PlatformDeleteFile(path);
    return false;
}

namespace {
// 1 when the record at path was applied, 0 when there was none to apply (or
// only a broken one, now removed), -1 when a sound one could not be applied.
int ApplyRecord(const char* archiveName, const char* path) {
    std::string bytes;
    if (!Exists(path) || !ReadRecordFile(path, bytes) || !IsOwnRecord(bytes)) return 0;
    CRecord r;
    if (!ParseRecord(bytes, r)) {
        PlatformDeleteFile(path);
        return 0;
    }
    if (!PutBack(archiveName, r)) return -1;
    PlatformDeleteFile(path);
    PlatformSyncDirectoryOf(path);
    printf("Restored ZVFile after an interrupted update: %s\n", archiveName);
    return 1;
}
} // namespace

bool ApplyRollback(const char* archiveName) {
    CSharedString path = RollbackRecordPath(archiveName);
    int r = ApplyRecord(archiveName, path);
    if (r != 0) return r > 0;
    // A record that an older run left under the name it reached the archive by.
    CSharedString named = NamedRecordPath(archiveName);
    PlatformFileId a, b;
    if (PlatformGetFileId(named, &a) && PlatformGetFileId(path, &b) && a.device == b.device &&
        a.node == b.node)
        return true;
    return ApplyRecord(archiveName, named) >= 0;
}

bool DropRollback(const CZVFile& a) {
    CSharedString path = RollbackRecordPath(a.name);
    if (!PlatformDeleteFile(path)) return false;
    // Best effort: a removal lost to a power failure only takes the archive
    // back to its old state at the next run.
    PlatformSyncDirectoryOf(path);
    return true;
}
