#pragma once
// ZV archives: one file of entry blobs (raw or zlib streams) behind a header
// blob, with a directory at the data end and a trailer that locates it. A
// commit appends blobs at the data end and writes a fresh directory behind
// them, so stored entries never move. Here are the format's flags (its limits
// are in zvpack_limits.h) and the in-memory record of an open archive that
// every part works on.
#include "array.h"
#include "byteorder.h"
#include "platform.h"
#include "refcounted.h"
#include "sharedstring.h"
#include "stream.h"
#include "zvpack_limits.h"

#include <array>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

// Entry flags (one byte in the directory).
enum : u8 {
    eEntryCompressed = 0x01, // C: the blob is a zlib stream
    eEntryArchive = 0x02,    // A: the source was read through inflate
    eEntryText = 0x04,       // T: the source was read in text mode
    eEntryName2 = 0x08,      // N: a header name follows
    eEntryTypeId = 0x10,     // R: a type id follows
    eEntryGuid = 0x20,       // G: a GUID follows
    eEntryLink = 0x40,       // H: a link follows; the entry has no blob
    eEntryMark = 0x80,
};

// Entry state (in memory only).
enum : u8 {
    eEntryDeleted = 0x02,
};

// Archive flags.
enum : u8 {
    eArchiveCompressed = 0x01,
    eArchiveGuidSet = 0x20,
};

constexpr u32 kArchiveTypeId = 0x0200565A;

// Stream modes of the archive tool: blobs, headers and directories are zlib
// streams of kDeflateLevel (the level bits of a stream mode), read through
// inflate and written through deflate.
constexpr u32 kStreamLevel = static_cast<u32>(kDeflateLevel) << 12;
constexpr u32 kStreamInflate = eStreamRead | kStreamLevel;
constexpr u32 kStreamDeflate = eStreamWrite | kStreamLevel;
static_assert((kStreamLevel & ~0xF000u) == 0, "a stream mode holds levels 0 to 15");

// The two bytes that begin a zlib stream of kDeflateLevel with its 32 KiB
// window, as deflate writes them: the commit writes them itself before a
// stream that it joins from pieces deflated apart.
constexpr std::array<u8, 2> ZlibHeaderOf(int level) {
    const u8 cmf = 0x78; // deflate, a 32 KiB window
    const u8 flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    u32 flg = flevel << 6;
    flg += 31 - (cmf * 256u + flg) % 31; // the check bits
    return {cmf, static_cast<u8>(flg)};
}
constexpr std::array<u8, 2> kZlibHeader = ZlibHeaderOf(kDeflateLevel);
static_assert(ZlibHeaderOf(6)[0] == 0x78 && ZlibHeaderOf(6)[1] == 0x9C &&
                  ZlibHeaderOf(9)[1] == 0xDA && ZlibHeaderOf(1)[1] == 0x01,
              "the header bytes are deflate's");
// The longest directory the format can hold: its time and count, then 65535
// entries with every field at its longest (name, flags and the three sizes,
// header name, type id, GUID, link).
constexpr u32 kMaxEntryBytes = (1 + kMaxStoredName) + 1 + 12 + (1 + 255) + 4 + 16 + (1 + 255);
constexpr u32 kMaxDirectoryBytes = 10 + kMaxEntries * kMaxEntryBytes;
// What lies behind an archive's data end (directory, kept bytes, trailer)
// never exceeds the longest directory ever written there, deflated or not,
// and its trailer: a tail claimed longer is damage, and the open reads no
// such thing into memory. Rollback records, which hold a tail, keep to it too.
constexpr u32 kMaxArchiveTail = 64u << 20;
// Deflate grows data it cannot shrink by well under one part in a thousand.
static_assert(uint64_t{kMaxDirectoryBytes} + kMaxDirectoryBytes / 1000 + 64 + 4 <= kMaxArchiveTail,
              "an archive's tail limit must hold its largest directory");

// Whether a u32 read at a file's start is a stream header's word.
inline bool IsHeaderWord(u32 word) {
    return IsStreamHeaderWord(word);
}

class CGuidObject : public CRefCounted {
  public:
    CGuidObject() = default;
    explicit CGuidObject(const GUID& g) : guid(g) {}
    GUID guid{};
};

struct CFileInfo {
    u8 flags = 0;
    u32 offset = 0;
    u32 storedSize = 0;
    CSharedString headerName;
    u32 typeId = 0;
    CRefPtr<CGuidObject> guid;
    u32 unpackedSize = 0;
};

class CZVEntry : public CPersistent {
  public:
    CFileInfo info;
    CSharedString source; // the file read at commit; empty for entries of the directory
    CSharedString name;
    u8 state = 0;
    CSharedString link;
    // The source's size when it was added (0 when unknown): how the commit
    // shares small sources out among its workers, never what it stores.
    uint64_t sourceSize = 0;
    // What the add read of a small source, for the commit: a CHeldSource
    // (entrysource.h), which HeldSource gives.
    CRefPtr<CRefCounted> held;
};

class CZVFile : public CRefCounted {
  public:
    CZVFile(const char* n, u8 archiveFlags, const GUID& g)
        : name(n), guid(g), flags(archiveFlags) {}
    ~CZVFile() override;

    CSharedString name;
    GUID guid{};
    std::FILE* file = nullptr;
    u8 flags = 0;
    u16 countRead = 0;
    u32 dataEnd = 0;
    u32 sizeAtOpen = 0;
    u32 modified = 0;
    uint64_t directoryTime = 0;
    CArray<CZVEntry> entries;

    // What lay behind the data end at open (directory, kept bytes, trailer):
    // put back when a commit fails after it started writing.
    char* savedTail = nullptr;
    u32 savedTailSize = 0;
    // The GUID in the archive's header at open: what a record of the commit
    // names it by.
    GUID headerGuid{};
    // The open made the file: a commit that writes nothing removes it again.
    bool created = false;
    // The run's lock on the archive, from the open to the end of the commit.
    PlatformFile lock = kInvalidFile;
    // Taking the lock made the (empty) file.
    bool lockCreated = false;
    // The run's operations on it change nothing: it is opened for reading
    // only (listing needs no write access).
    bool readOnly = false;
    // The system's words for why the archive could not be opened (a missing
    // archive that a listing asked for), for the report.
    std::string openFailure;
    // Sources refused while adding: the commit then writes nothing.
    u32 refusedSources = 0;
    // Entries not deleted, counted once the adding needs it (-1 before).
    int liveEntries = -1;
    bool entryLimitReported = false;
    // Entries by name folded to lower case, for the duplicate check of
    // adding: the first `indexed` entries are in it.
    std::unordered_map<std::string, std::vector<int>> byName;
    int indexed = 0;
    // Names looked for entry by entry before the index is made.
    int nameScans = 0;
};
