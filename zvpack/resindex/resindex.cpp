// The resource index: mounting walks the directories (each once, links or
// not), probes each file for a stream header and enters an archive entry by
// entry. Of two sources of one name the newer stays, and a GUID names its
// resource as ">" and the GUID's text too.
#include "resindex.h"

#include "archive.h"
#include "ascii.h"
#include "byteorder.h"
#include "pattern.h"
#include "platform.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

constinit CResourceIndex g_ResourceIndex("", "C4C4C4C4-7316-7316-0002-000000000000");

namespace {
struct CProbedHeader {
    bool found = false;
    bool compressed = false;
    u32 word = 0;
    CSharedString name;
    u32 value = 0;
    GUID guid{};
    u32 rawLength = 0; // bytes of the file before the data
};

// Probes a file for a stream header, inflating first. False when the file
// is to be skipped.
bool ProbeHeader(const char* path, CProbedHeader& h) {
    for (int compressed = 1; compressed >= 0; --compressed) {
        CFileStream s;
        if (!s.Open(path, (compressed ? kStreamInflate : eStreamRead) | eStreamNoHeader)) continue;
        u8 w[4];
        s.Read(w, 4);
        u32 word = ReadLE32(w);
        if (!s.IsGood() || !IsStreamHeaderWord(word)) continue;
        StreamHeaderFields fields;
        if (!ReadStreamHeaderFields(s, word, fields)) return false;
        h.name = fields.name;
        h.value = fields.value;
        h.guid = fields.guid;
        u32 length = 4 + fields.length;
        if (((word & eHeaderCompressed) != 0) != (compressed != 0)) return false;
        if (compressed) {
            char* buf = nullptr;
            u32 size = 0;
            CMemoryStream m;
            if (!m.Open(&buf, &size, kStreamDeflate)) return false;
            m.WriteHeader((word & eHeaderGuid) ? &h.guid : nullptr, h.name, h.value, 0);
            int ok = m.Close();
            FreeMemory(buf);
            if (!ok) return false;
            length = size;
        }
        h.found = true;
        h.compressed = compressed != 0;
        h.word = word;
        h.rawLength = length;
        return true;
    }
    return true; // no header: the whole file is the data
}

// Reads an archive's directory; false when it cannot be read.
bool ReadArchiveDirectory(const char* path, bool compressed, uint64_t* time,
                          CArray<CZVEntry>& entries) {
    std::FILE* f = OpenCFile(path, "rb");
    if (!f) return false;
    bool ok = false;
    int64_t size = -1;
    u8 w[4];
    if (PlatformSeekStdio(f, 0, SEEK_END)) size = PlatformTellStdio(f);
    if (size >= 4 && PlatformSeekStdio(f, -4, SEEK_END) && fread(w, 1, 4, f) == 4) {
        i32 trailer = static_cast<i32>(ReadLE32(w));
        if (trailer > 4 && trailer <= size &&
            PlatformSeekStdio(f, -static_cast<int64_t>(trailer), SEEK_END)) {
            u32 n = static_cast<u32>(trailer) - 4;
            char* block = static_cast<char*>(AllocZeroed(n));
            if (block && fread(block, 1, n, f) == n)
                ok = LoadDirectory(block, n, compressed, time, entries, nullptr) > 0;
            FreeMemory(block);
        }
    }
    fclose(f);
    return ok;
}
} // namespace

#ifdef _WIN32
void CResourceIndex::SetUpFromRegistry(const char* subkey, const char* mountValue,
                                       const char* baseValue) {
    // Registry errors are silent: what cannot be read is left out.
    RegistryKey key = 0;
    bool opened = RegistryOpenKey(registryRoot, subkey, &key);
    std::string base, mounts;
    if (opened && RegistryReadString(key, baseValue, &base)) {
        if (base.empty() || !PlatformIsPathSeparator(base.back())) base += "\\";
        baseDirectory = base.c_str();
    }
    if (opened) RegistryReadString(key, mountValue, &mounts);
    names.InitHashTable(503);
    guids.InitHashTable(199);
    MountList(mounts);

    char exe[kMaxPath + 1];
    i32 self = -1;
    if (PlatformGetModuleFileName(exe, sizeof exe)) {
        uint64_t time = 0;
        PlatformGetFileWriteTime(exe, &time);
        self = AddMountedFile(exe, time);
    }
    CResourceRecord record;
    record.file = self;
    record.info.flags = eEntryGuid;
    record.info.guid = CRefPtr<CGuidObject>::Adopt(new CGuidObject(TextToGuid(ownGuidText)));
    Enter(ownName, record);
    if (opened) RegistryCloseKey(key);
}

// Items "directory/pattern" separated by ";"; only absolute directories (a
// drive, or a name beginning with two backslashes) without wildcards count.
void CResourceIndex::MountList(const std::string& list) {
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find(';', at);
        if (end == std::string::npos) end = list.size();
        std::string item = list.substr(at, end - at);
        at = end + 1;
        size_t slash = item.find('/');
        if (slash == std::string::npos) continue;
        std::string dir = item.substr(0, slash), pattern = item.substr(slash + 1);
        if (HasDirectoryWildcard(dir)) continue;
        bool drive =
            dir.size() >= 2 && isalpha(static_cast<unsigned char>(dir[0])) && dir[1] == ':';
        bool unc = dir.size() >= 2 && dir[0] == '\\' && dir[1] == '\\';
        if (drive || unc) MountPattern(dir.c_str(), pattern.c_str());
    }
}
#endif

int CResourceIndex::MatchPathPattern(const char* name, const char* pattern) {
    size_t n = strlen(name), m = strlen(pattern);
    // Column j of the table: whether name[i..] matches pattern[j..], for all i.
    std::vector<char> next(n + 1, 0), cur(n + 1, 0);
    next[n] = 1; // the empty pattern matches the empty name
    for (size_t j = m; j-- > 0;) {
        char p = pattern[j];
        for (size_t i = n + 1; i-- > 0;) {
            bool more = i < n;
            char c = more ? name[i] : 0;
            bool r;
            if (p == '>')
                r = next[i] || (more && cur[i + 1]);
            else if (p == '*')
                r = next[i] || (more && !PlatformIsPathSeparator(c) && cur[i + 1]);
            else if (p == '?')
                r = more && !PlatformIsPathSeparator(c) && next[i + 1];
            else if (PlatformIsPathSeparator(p))
                r = more && PlatformIsPathSeparator(c) && next[i + 1];
            else
                r = more && FoldAscii(c) == FoldAscii(p) && next[i + 1];
            cur[i] = r;
        }
        next.swap(cur);
    }
    return next[0] ? 1 : 0;
}

// One walk of a pattern: the files it mounted, each once however many ways
// reach it.
struct CResourceIndex::CMountWalk {
    const CPathPattern& pattern;
    const char* directory;
    std::string dir; // directory with its separator
    std::unordered_set<std::string> reached;
};

void CResourceIndex::MountPattern(const char* directory, const char* path) {
    std::string p = path;
    for (char& c : p)
        if (c == '/') c = '\\';
    CPathPattern pattern(p);
    std::string dir = directory;
    if (dir.empty() || !PlatformIsPathSeparator(dir.back())) dir += "\\";
    walkVisits.Reset();
    CMountWalk walk{pattern, directory, dir, {}};
    MountRest(walk, "", 0, false);
}

// The rest of the pattern at pos (after a "\" when slash) below base, the
// part of the path that listings gave. Each rest is tried once in each
// directory, however many ways lead there, so a walk costs the tree's size
// times the pattern's length, whatever the number of ">".
void CResourceIndex::MountRest(CMountWalk& walk, const std::string& base, size_t pos, bool slash) {
    const CPathPattern& pat = walk.pattern;
    const std::string& p = pat.Text();
    CPathPattern::CRest r;
    if (!pat.Split(pos, slash, r)) {
        std::string path = base + p.substr(pos);
        if (walk.reached.insert(path).second) MountFile(walk.directory, path.c_str());
        return;
    }
    std::string prefix = base + pat.Literal(r);
    // A directory reached again (through a link) with the same rest of the
    // pattern was mounted already.
    if (!walkVisits.Enter(walk.dir + prefix, std::to_string(r.component))) return;
    std::string listing = walk.dir + prefix + "*";
    if (listing.size() > kMaxPath) return;
    std::vector<std::string> names;
    PlatformFindData data;
    PlatformFind find = PlatformFindFirstFile(listing.c_str(), &data);
    if (!find) return;
    do {
        if (!strcmp(data.name, ".") || !strcmp(data.name, "..") || strchr(data.name, '\\'))
            continue;
        names.push_back(data.name);
    } while (PlatformFindNextFile(find, &data));
    PlatformFindClose(find);
    // Each ">" first stands for the names that the component before it and
    // "*" match, with the rest from that ">" on one level down; the
    // component as a whole then names what lies here.
    std::vector<std::pair<u32, u32>> down; // (">" position, name index), listing order
    std::vector<u32> here, descents;
    for (size_t i = 0; i < names.size(); ++i) {
        if (pat.ScanGlob(names[i].c_str(), 0, names[i].size(), r.component, r.end, descents))
            here.push_back(static_cast<u32>(i));
        for (u32 g : descents)
            down.push_back({g, static_cast<u32>(i)});
    }
    std::stable_sort(down.begin(), down.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    auto fits = [&](const std::string& path, size_t at, bool below) {
        return walk.dir.size() + path.size() + (below ? 1 : 0) + p.size() - at <= kMaxPath;
    };
    for (const auto& [g, i] : down) {
        std::string path = prefix + names[i];
        if (fits(path, g, true)) MountRest(walk, path, g, true);
    }
    for (u32 i : here) {
        std::string path = prefix + names[i];
        if (fits(path, r.end, false)) MountRest(walk, path, r.end, false);
    }
}

uint64_t CResourceIndex::FileTime(i32 file) const {
    return file >= 0 && file < files.GetSize() ? files[file].time : 0;
}

i32 CResourceIndex::AddMountedFile(const char* path, uint64_t time) {
    for (int i = 0; i < files.GetSize(); ++i)
        if (EqualNoCaseAscii(files[i].path, path)) return i;
    return files.Add(CMountedFile{CSharedString(path), 0, time});
}

void CResourceIndex::MountArchive(const char* full, const char* path, i32 index, bool compressed) {
    CArray<CZVEntry> entries;
    uint64_t dirTime = 0;
    if (!ReadArchiveDirectory(full, compressed, &dirTime, entries)) return;
    files[index].time = dirTime;
    CResourceRecord record;
    record.file = index;
    record.info.typeId = kArchiveTypeId;
    record.info.flags = eEntryTypeId | (compressed ? eEntryCompressed : 0);
    Enter(path, record);
    for (int i = 0; i < entries.GetSize(); ++i) {
        const CZVEntry& e = entries[i];
        CResourceRecord r;
        r.info = e.info;
        r.file = (e.info.flags & eEntryLink) ? AddMountedFile(e.link, dirTime) : index;
        Enter(e.name, r);
    }
}

void CResourceIndex::MountFile(const char* directory, const char* path) {
    std::string full = directory;
    if (full.empty() || !PlatformIsPathSeparator(full.back())) full += "\\";
    full += path;
    if (!IsExistingFile(full)) return;
    uint64_t time = 0;
    PlatformGetFileWriteTime(full.c_str(), &time);
    i32 index = -1;
    for (int i = 0; i < files.GetSize(); ++i)
        if (EqualNoCaseAscii(files[i].path, full.c_str())) index = i;
    if (index >= 0) {
        DropFile(index); // mounted again: its old resources go first
        files[index].time = time;
    } else {
        index = files.Add(CMountedFile{CSharedString(full.c_str()), 0, time});
    }

    CProbedHeader h;
    if (!ProbeHeader(full.c_str(), h)) return;
    if (h.found && h.value == kArchiveTypeId) {
        MountArchive(full.c_str(), path, index, h.compressed);
        return;
    }
    CResourceRecord record;
    record.file = index;
    int64_t size = 0;
    if (std::FILE* f = OpenCFile(full.c_str(), "rb")) {
        if (PlatformSeekStdio(f, 0, SEEK_END)) size = PlatformTellStdio(f);
        fclose(f);
    }
    u32 fileSize =
        size > 0 && static_cast<uint64_t>(size) <= 0xFFFFFFFFu ? static_cast<u32>(size) : 0;
    record.info.offset = h.rawLength;
    record.info.storedSize = fileSize > h.rawLength ? fileSize - h.rawLength : 0;
    record.info.unpackedSize = h.compressed ? 0 : record.info.storedSize;
    if (h.compressed) record.info.flags |= eEntryCompressed;
    if (h.word & eHeaderName) {
        record.info.flags |= eEntryName2;
        record.info.headerName = h.name;
    }
    if (h.word & eHeaderValue) {
        record.info.flags |= eEntryTypeId;
        record.info.typeId = h.value;
    }
    if (h.word & eHeaderGuid) {
        record.info.flags |= eEntryGuid;
        record.info.guid = CRefPtr<CGuidObject>::Adopt(new CGuidObject(h.guid));
    }
    Enter(path, record);
}

void CResourceIndex::Enter(const char* name, const CResourceRecord& record) {
    if (const auto* n = names.Lookup(name)) {
        // Of two sources of one name the newer stays.
        if (FileTime(record.file) <= FileTime(n->value.file)) return;
    }
    names[name] = record;
    if (record.info.guid) {
        const GUID& g = record.info.guid->guid;
        guids[g] = name;
        CSharedString byGuid = CSharedString(">") + GuidToText(g);
        names[byGuid] = record;
    }
}

void CResourceIndex::DropFile(i32 file) {
    CArray<CSharedString> dropped;
    for (auto* n = names.First(); n; n = names.Next(n))
        if (n->value.file == file) dropped.Add(n->key);
    for (int i = 0; i < dropped.GetSize(); ++i)
        names.RemoveKey(dropped[i]);
    CArray<GUID> stale;
    for (auto* n = guids.First(); n; n = guids.Next(n))
        if (!names.Lookup(n->value)) stale.Add(n->key);
    for (int i = 0; i < stale.GetSize(); ++i)
        guids.RemoveKey(stale[i]);
}

void CResourceIndex::UnmountArchive(const char* name) {
    const auto* n = names.Lookup(name);
    if (!n || n->value.info.typeId != kArchiveTypeId) return;
    DropFile(n->value.file);
}

const CResourceRecord* CResourceIndex::Find(const char* name) const {
    const auto* n = names.Lookup(name);
    return n ? &n->value : nullptr;
}

const char* CResourceIndex::FindGuid(const GUID& guid) const {
    const auto* n = guids.Lookup(guid);
    return n ? n->value.GetText() : nullptr;
}
