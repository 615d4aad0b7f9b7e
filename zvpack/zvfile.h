#pragma once
// ZV archives: one file of entry blobs (raw or zlib streams) behind a header
// blob, with a directory at the data end and a trailer that locates it.
#include "array.h"
#include "platform.h"
#include "refcounted.h"
#include "sharedstring.h"
#include "stream.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
// Limits of the directory format and of the tool's path buffers.
constexpr u32 kMaxEntries = 0xFFFF;
constexpr u32 kMaxStoredName = 255;
constexpr u32 kMaxPath = 259;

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
    // The open made the file: a commit that writes nothing removes it again.
    bool created = false;
    // The run's lock on the archive, from the open to the end of the commit.
    PlatformFile lock = kInvalidFile;
    // Taking the lock made the (empty) file.
    bool lockCreated = false;
    // The run's operations on it change nothing: it is opened for reading
    // only (listing needs no write access).
    bool readOnly = false;
    // Sources refused while adding: the commit then writes nothing.
    u32 refusedSources = 0;
    // Entries not deleted, counted once the adding needs it (-1 before).
    int liveEntries = -1;
    bool entryLimitReported = false;
    // Entries by name folded to lower case, for the duplicate check of
    // adding: the first `indexed` entries are in it.
    std::unordered_map<std::string, std::vector<int>> byName;
    int indexed = 0;
};

// Opens an existing archive and loads its directory, or prepares a new one.
// 1 on success (the file stays open at the data end), 0 after reporting why
// not; a file that is no sound archive is left as it is. The run holds the
// archive's lock from here to the end of CommitArchive (shared when it only
// reads): runs at the same time take their turns.
int OpenArchive(CZVFile& a);
// Writes the new entries, the directory and the trailer; closes the file.
// 1 on success (also with nothing to write), 0 after reporting a failure.
int CommitArchive(CZVFile& a);

// Whether an entry's source can be stored as its flags ask: it opens, its
// stream header agrees with them and, when it is read through inflate, it is
// sound to its end and no larger than an entry holds. What the commit would
// fail on, found before the entry is accepted: 1, or the code to report
// (with the source's path).
u32 CheckSource(const CZVEntry& e);
// The largest unpacked size of an entry (the directory's sizes are u32);
// tests lower it to reach it with small files.
extern uint64_t g_EntrySizeLimit;
// The entry's source as this system names it (for messages).
std::string NativeSourcePath(const CZVEntry& e);

// Reads a directory block (raw or one zlib stream) into entries: 1 on
// success, 0 for bad data, -1 when the block cannot be opened.
int LoadDirectory(char* block, u32 size, bool compressed, uint64_t* time, CArray<CZVEntry>& entries,
                  u16* countRead);

// Opens a file with the C library (the tool's names use backslashes); for
// reading, only a regular file opens.
std::FILE* OpenCFile(const char* name, const char* mode);

// True when path names an existing file that is no directory (an exact,
// case-sensitive name match).
bool IsExistingFile(const std::string& path);

// The directories that a tree walk has listed, by identity and by what was
// sought in them. Links may reach one directory by many paths (two links per
// level to the next make 2^depth paths, and a link back to an ancestor makes
// them endless); each directory is listed once for each search, so a walk
// costs the size of the tree.
class CWalkVisits {
  public:
    // Starts a new walk.
    void Reset() { seen.reset(); }
    // Whether to list the directory at path for the search `sought` (the name
    // pattern and the rest of the path): false when this walk listed it for
    // that search already. A directory that cannot be identified is listed.
    bool Enter(const std::string& path, const std::string& sought);

  private:
    // Made at the first visit, so that a walker can be built as a constant.
    std::unique_ptr<std::unordered_set<std::string>> seen;
};
