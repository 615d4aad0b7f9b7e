#pragma once
// The resource index: where a resource of a given name or GUID lies, over a
// set of mounted directories and the entries of the ZV archives among them.
// Of the whole class the tool itself uses only the empty instance and the
// GUID text conversion. A part of its own over the archive part: the tool's
// run does not link it, the tests drive it.
#include "array.h"
#include "files.h"
#include "guidtext.h"
#include "hashmap.h"
#include "registry.h"
#include "zvfile.h"

#include <cstring>
#include <string>

struct CResourceRecord {
    CFileInfo info;
    i32 file; // index into the mounted files
};

struct CMountedFile {
    CSharedString path;
    u32 word;
    uint64_t time; // FILETIME
};

// GUID keys: the hash takes h * 33 + b over the 16 bytes, unsigned.
struct CGuidKeyTraits {
    typedef const GUID& Arg;
    static u32 Hash(Arg g) {
        u8 b[16];
        GuidToBytes(g, b);
        u32 h = 0;
        for (u8 c : b)
            h = h * 33 + c;
        return h;
    }
    static bool Equal(const GUID& cell, Arg g) {
        u8 a[16], b[16];
        GuidToBytes(cell, a);
        GuidToBytes(g, b);
        return memcmp(a, b, 16) == 0;
    }
    static void Assign(GUID& cell, Arg g) { cell = g; }
};

typedef CHashMap<CSharedString, CResourceRecord> CResourceMap;
typedef CHashMap<GUID, CSharedString, CGuidKeyTraits> CGuidMap;

class CResourceIndex {
  public:
    // The root key of the registry set-up; the caller may choose another before
    // it builds an index with a subkey.
    static inline RegistryKey registryRoot = kRegistryCurrentUser;

    // With a subkey, the Windows build reads the base directory and the mount
    // list from the registry and mounts them; elsewhere, and without a subkey
    // (the tool's own instance), every instance starts empty.
    constexpr CResourceIndex(const char* name, const char* guidText, const char* subkey = nullptr,
                             const char* mountValue = nullptr, const char* baseValue = nullptr)
        : ownName(name), ownGuidText(guidText) {
#ifdef _WIN32
        if (subkey && *subkey) SetUpFromRegistry(subkey, mountValue, baseValue);
#else
        (void)subkey;
        (void)mountValue;
        (void)baseValue;
#endif
    }
    CResourceIndex(const CResourceIndex&) = delete;
    CResourceIndex& operator=(const CResourceIndex&) = delete;

    // Mounts the files that path (with "*", "?" and ">") names under directory.
    void MountPattern(const char* directory, const char* path);
    // An archive mounted as a file: it and each of its entries.
    void MountArchive(const char* full, const char* path, i32 index, bool compressed);
    // 1 when name matches pattern.
    static int MatchPathPattern(const char* name, const char* pattern);
    void MountFile(const char* directory, const char* path);
    // Drops every record whose data lies in the archive of that resource name.
    void UnmountArchive(const char* name);

    const CResourceRecord* Find(const char* name) const;
    // The resource name of a GUID, or null.
    const char* FindGuid(const GUID& guid) const;
    int GetResourceCount() const {
        return names.GetCount();
    }
    const CArray<CMountedFile>& GetMountedFiles() const {
        return files;
    }
    // Ends with "\" when the registry gave one; empty otherwise.
    const CSharedString& GetBaseDirectory() const {
        return baseDirectory;
    }

  private:
#ifdef _WIN32
    void SetUpFromRegistry(const char* subkey, const char* mountValue, const char* baseValue);
    void MountList(const std::string& list);
#endif
    struct CMountWalk;
    void MountRest(CMountWalk& walk, const std::string& base, size_t pos, bool slash);
    void Enter(const char* name, const CResourceRecord& record);
    void DropFile(i32 file);
    i32 AddMountedFile(const char* path, uint64_t time);
    // The time stamp of a mounted file; 0 for none.
    uint64_t FileTime(i32 file) const;

    CResourceMap names{10};
    CGuidMap guids{10};
    CArray<CMountedFile> files;
    CSharedString baseDirectory{CSharedString::EmptyTag{}, nullptr};
    CArray<CSharedString> extraA;
    CArray<CSharedString> extraB;
    CWalkVisits walkVisits;
    // Read only by the registry set-up, which only the Windows build has.
    [[maybe_unused]] const char* ownName;
    [[maybe_unused]] const char* ownGuidText;
};

extern CResourceIndex g_ResourceIndex;
