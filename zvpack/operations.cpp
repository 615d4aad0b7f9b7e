#include "operations.h"

#include "ascii.h"
#include "entryjobs.h"
#include "entrysource.h"
#include "files.h"
#include "platform.h"
#include "report.h"
#include "rollback.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
const char* const kWildcards = "*>?";

CWalkVisits s_WalkVisits;

bool FoldEqualChar(char a, char b) {
    return (static_cast<unsigned char>(a) & ~0x20u) == (static_cast<unsigned char>(b) & ~0x20u);
}

// Equal once bit 5 of every character is cleared (as the name matcher compares).
bool FoldEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!FoldEqualChar(a[i], b[i])) return false;
    return true;
}

// An entry name as the duplicate check compares it: A-Z folded to lower case.
std::string FoldedName(const char* name) {
    std::string folded(name);
    for (char& c : folded)
        c = FoldAscii(c);
    return folded;
}

// Brings the name index up to the entries appended since it was last used.
void IndexNewEntries(CZVFile& a) {
    if (a.indexed > a.entries.GetSize()) {
        a.byName.clear();
        a.indexed = 0;
    }
    for (; a.indexed < a.entries.GetSize(); ++a.indexed) {
        const CZVEntry& e = a.entries[a.indexed];
        if (!(e.state & eEntryDeleted)) a.byName[FoldedName(e.name)].push_back(a.indexed);
    }
}

// A name added again replaces its entries (an archive may hold several of
// one name): every live entry of that name, in any case, is marked deleted.
void ReplaceEntriesNamed(CZVFile& a, const char* name) {
    IndexNewEntries(a);
    auto it = a.byName.find(FoldedName(name));
    if (it == a.byName.end()) return;
    for (int i : it->second) {
        a.entries[i].state |= eEntryDeleted;
        if (a.liveEntries > 0) --a.liveEntries;
    }
    a.byName.erase(it);
}

int LiveEntries(CZVFile& a) {
    if (a.liveEntries < 0) {
        a.liveEntries = 0;
        for (int i = 0; i < a.entries.GetSize(); ++i)
            if (!(a.entries[i].state & eEntryDeleted)) ++a.liveEntries;
    }
    return a.liveEntries;
}

// Splits a pattern at its first "/" into the directory and the path (with
// "\" separators). A pattern without "/" names paths below the current
// directory. False when the directory part holds a wildcard.
bool SplitPattern(const char* pattern, std::string& directory, std::string& path) {
    const char* slash = strchr(pattern, '/');
    if (slash) {
        directory.assign(pattern, static_cast<size_t>(slash - pattern));
        path = slash + 1;
    } else {
        directory.assign(1, '.');
        path = pattern;
    }
    if (directory.find_first_of("*?<>") != std::string::npos) return false;
    std::replace(path.begin(), path.end(), '/', '\\');
    return true;
}

// The pieces around the component that holds the wildcard at w.
void SplitAtWildcard(const std::string& path, size_t w, std::string& prefix, std::string& component,
                     std::string& tail) {
    size_t sep = w == 0 ? std::string::npos : path.rfind('\\', w - 1);
    prefix = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
    size_t end = path.find('\\', w);
    component = path.substr(prefix.size(),
                            end == std::string::npos ? std::string::npos : end - prefix.size());
    tail = end == std::string::npos ? std::string() : path.substr(end);
}

bool SelectPath(const std::string& name, const std::string& path, size_t literal) {
    size_t w = path.find_first_of(kWildcards, literal);
    if (w == std::string::npos) return FoldEqual(name, path);
    std::string prefix, component, tail;
    SplitAtWildcard(path, w, prefix, component, tail);
    if (name.size() <= prefix.size() || !FoldEqual(name.substr(0, prefix.size()), prefix))
        return false;
    size_t end = name.find('\\', prefix.size());
    std::string part = name.substr(prefix.size(), end == std::string::npos ? std::string::npos
                                                                           : end - prefix.size());
    if (part.empty()) return false;
    size_t next = prefix.size() + part.size();
    for (size_t g = component.find('>'); g != std::string::npos; g = component.find('>', g + 1)) {
        std::string any = component.substr(0, g) + "*";
        std::string deeper = "\\>" + component.substr(g + 1) + tail;
        if (MatchFileName(part.c_str(), any.c_str()) == 0 &&
            SelectPath(name, prefix + part + deeper, next))
            return true;
        component[g] = '*';
    }
    return MatchFileName(part.c_str(), component.c_str()) == 0 &&
           SelectPath(name, prefix + part + tail, next);
}

// A tool path in this system's form, for messages.
std::string NativePath(const std::string& path) {
    std::string native(path.size() + 1, '\0');
    PlatformNativePath(path.c_str(), native.data(), static_cast<u32>(native.size()));
    native.resize(strlen(native.c_str()));
    return native;
}

bool SameFile(const PlatformFileId& a, const PlatformFileId& b) {
    return a.device == b.device && a.node == b.node;
}

// The files that the archive being added to consists of: itself and its
// rollback record (under its name now and as older runs named it), by
// identity. Taken once for each pattern: the walk asks for every file.
struct COwnFiles {
    const CZVFile* archive = nullptr;
    std::vector<PlatformFileId> ids;
};
COwnFiles s_OwnFiles;

void TakeOwnFiles(const CZVFile& a) {
    s_OwnFiles.archive = &a;
    s_OwnFiles.ids.clear();
    PlatformFileId id;
    for (const CSharedString& path :
         {CSharedString(a.name), RollbackRecordPath(a.name), CSharedString(a.name) + ".rollback"})
        if (PlatformGetFileId(path, &id)) s_OwnFiles.ids.push_back(id);
}

const std::vector<PlatformFileId>& OwnFiles(const CZVFile& a) {
    if (s_OwnFiles.archive != &a) TakeOwnFiles(a);
    return s_OwnFiles.ids;
}

// Whether a source is the archive being written or its rollback record, by
// identity (any name or link may lead there): packing either into the
// archive would store a file that the commit itself changes. A source that
// opens is told by the identity its open took; this looks up the others.
bool IsArchiveItself(const CZVFile& a, const std::string& source) {
    PlatformFileId id;
    if (!PlatformGetFileId(source.c_str(), &id)) return false;
    for (const PlatformFileId& own : OwnFiles(a))
        if (SameFile(id, own)) return true;
    return false;
}

std::string Repeat(char c, int n) {
    return n > 0 ? std::string(static_cast<size_t>(n), c) : std::string();
}

// A name as the listing shows it: control bytes (from a crafted archive or
// file name) as \xHH, so that none reaches the terminal; every other byte
// as it is.
std::string Shown(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) {
            char hex[5];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += *p;
        }
    }
    return out;
}

// What ends a line of the full console width: a Windows console wraps such a
// line by itself, a terminal elsewhere needs the line feed.
#ifdef _WIN32
const char* const kFullWidthLineEnd = "";
#else
const char* const kFullWidthLineEnd = "\n";
#endif

i32 AsI32(uint64_t v) {
    return static_cast<i32>(static_cast<u32>(v));
}

// Whether two live entries overlap: one's start or end lies strictly inside
// the other's range (offsets and ends taken as signed 32-bit values).
bool HasOverlap(const CZVFile& a) {
    std::vector<i32> points;
    std::vector<std::pair<i32, i32>> ranges;
    for (int i = 0; i < a.entries.GetSize(); ++i) {
        const CZVEntry& e = a.entries[i];
        if (e.state & eEntryDeleted) continue;
        i32 from = AsI32(e.info.offset);
        i32 to = AsI32(uint64_t(e.info.offset) + e.info.storedSize);
        points.push_back(from);
        points.push_back(to);
        ranges.push_back({from, to});
    }
    std::sort(points.begin(), points.end());
    // A range's own ends lie on its bounds, so any point strictly inside
    // belongs to another entry.
    for (auto& [from, to] : ranges) {
        if (int64_t(to) - from < 2) continue;
        auto it = std::upper_bound(points.begin(), points.end(), from);
        if (it != points.end() && *it < to) return true;
    }
    return false;
}
} // namespace

int MatchFileName(const char* name, const char* pattern) {
    const char* n = name;
    const char* p = pattern;
    while (*p && *n) {
        if (*p == '*') {
            const char* pd = strchr(p, '.');
            const char* nd = strchr(n, '.');
            if (!pd && !nd) return 0;
            if (!pd || !nd) return 1;
            p = pd + 1;
            n = nd + 1;
        } else if (*p == '?') {
            if (*n == '.') return 1;
            ++p;
            ++n;
        } else {
            if (!FoldEqualChar(*p, *n)) return 1;
            ++p;
            ++n;
        }
    }
    return *p == *n ? 0 : 1;
}

int SelectEntryName(const char* name, const char* pattern) {
    std::string directory, path;
    if (strlen(pattern) > kMaxPath || !SplitPattern(pattern, directory, path)) return 1;
    return SelectPath(name, path, 0) ? 0 : 1;
}

void AddFiles(CZVFile& a, const char* pattern, u32 flags) {
    if (strlen(pattern) > kMaxPath) {
        ReportTooLong(eErrPatternTooLong, pattern);
        return;
    }
    std::string directory, path;
    if (!SplitPattern(pattern, directory, path)) return;
    u32 refused = a.refusedSources;
    s_WalkVisits.Reset();
    TakeOwnFiles(a);
    int n = AddFilesWalk(a, directory, path, flags);
    if (n > 1)
        printf("%i files added\n", n);
    else if (n == 0 && a.refusedSources == refused) // a refused source was reported already
        ReportError(eErrNoFileMatches, "add", pattern);
}

namespace {
// A new entry for the source that path names below directory.
CZVEntry MakeEntry(const std::string& source, const std::string& path, u32 flags) {
    CZVEntry e;
    e.info.flags = static_cast<u8>(flags);
    if (e.info.flags & eEntryArchive) {
        e.info.flags |= eEntryCompressed;
        e.info.flags &= static_cast<u8>(~eEntryText);
    }
    e.state = static_cast<u8>(flags >> 8);
    e.source = source.c_str();
    e.name = path.c_str();
    return e;
}

// Adds an entry whose source CheckSource answered code for; 1 when added.
int AcceptEntry(CZVFile& a, const CZVEntry& e, u32 code) {
    // A source that the commit could not store is refused now, before
    // it looks accepted; the archive is then left as it is. The archive
    // never packs itself: skipped silently, as if not there.
    if (code == kSourceIsOwn || (code != 1 && IsArchiveItself(a, e.source.GetText()))) return 0;
    if (code != 1) {
        ReportError(code, NativeSourcePath(e).c_str());
        ++a.refusedSources;
        return 0;
    }
    ReplaceEntriesNamed(a, e.name);
    // The directory counts its entries in a u16: the one past that is
    // refused (once said), and the commit then writes nothing.
    if (LiveEntries(a) >= static_cast<int>(kMaxEntries)) {
        ++a.refusedSources;
        if (!a.entryLimitReported) ReportError(eErrTooManyEntries, a.name);
        a.entryLimitReported = true;
        return 0;
    }
    a.entries.Add(e);
    ++a.liveEntries;
    printf("Added file: %s\n", e.name.GetText());
    a.modified = 1;
    return 1;
}

// Whether the source that path names below directory may be an entry at
// all; what is too long is reported when report says so (and not added).
bool IsAddable(const std::string& source, const std::string& path, bool report = true) {
    if (path.empty()) return false;
    if (source.size() > kMaxPath) {
        if (report) ReportTooLong(eErrPathTooLong, NativePath(source).c_str());
        return false;
    }
    if (path.size() > kMaxStoredName) {
        if (report) ReportTooLong(eErrEntryNameTooLong, path.c_str());
        return false;
    }
    return true;
}

// Adds the file that path names below directory (no wildcard left in it);
// 1 when it was added.
int AddOneFile(CZVFile& a, const std::string& directory, const std::string& path, u32 flags,
               size_t literal) {
    std::string source = directory + "\\" + path;
    if (!IsAddable(source, path)) return 0;
    // A wildcard names the files that exist; a plain name is taken as given.
    // A name that a listing gave is a file already; only a literal tail
    // behind a listed directory is looked up.
    if (literal && literal < path.size() && !IsExistingFile(source)) return 0;
    CZVEntry e = MakeEntry(source, path, flags);
    return AcceptEntry(a, e, CheckSource(e, OwnFiles(a), &e.sourceSize));
}

// Adds the files of one listing that a pattern's last component named, in
// the listing's order. Their sources are checked first, all together on the
// workers (a check only reads), so that many small files are not opened one
// after another; each is then added, or reported, as AddOneFile would.
int AddListedFiles(CZVFile& a, const std::string& directory, const std::vector<std::string>& paths,
                   u32 flags) {
    if (paths.size() < 2)
        return paths.empty() ? 0 : AddOneFile(a, directory, paths[0], flags, paths[0].size());
    std::vector<CZVEntry> entries;
    std::vector<bool> addable(paths.size());
    entries.reserve(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        std::string source = directory + "\\" + paths[i];
        addable[i] = IsAddable(source, paths[i], false);
        if (addable[i]) entries.push_back(MakeEntry(source, paths[i], flags));
    }
    std::vector<u32> codes = CheckSources(entries, OwnFiles(a));
    int sum = 0;
    for (size_t i = 0, k = 0; i < paths.size(); ++i) {
        if (!addable[i]) {
            IsAddable(directory + "\\" + paths[i], paths[i]);
            continue;
        }
        sum += AcceptEntry(a, entries[k], codes[k]);
        ++k;
    }
    return sum;
}
} // namespace

int AddFilesWalk(CZVFile& a, const std::string& directory, const std::string& path, u32 flags,
                 size_t literal) {
    size_t w = path.find_first_of(kWildcards, literal);
    if (w == std::string::npos) return AddOneFile(a, directory, path, flags, literal);
    std::string prefix, component, tail;
    SplitAtWildcard(path, w, prefix, component, tail);
    // A directory reached again (through a link) with the same rest of the
    // pattern has given its files already.
    if (!s_WalkVisits.Enter(directory + "\\" + prefix, component + '\n' + tail)) return 0;
    int sum = 0;
    for (size_t g = component.find('>'); g != std::string::npos; g = component.find('>', g + 1)) {
        std::string any = component.substr(0, g) + "*";
        std::string deeper = "\\>" + component.substr(g + 1) + tail;
        sum += AddFilesInDirectory(a, directory, prefix, any, deeper, flags);
        component[g] = '*';
    }
    return sum + AddFilesInDirectory(a, directory, prefix, component, tail, flags);
}

int AddFilesInDirectory(CZVFile& a, const std::string& directory, const std::string& prefix,
                        const std::string& namePattern, const std::string& tail, u32 flags) {
    std::string listing = directory + "\\" + prefix + "*";
    PlatformFindData data;
    PlatformFind find = PlatformFindFirstFile(listing.c_str(), &data);
    if (!find) return 0;
    int sum = 0;
    std::vector<std::string> files;
    do {
        if (!strcmp(data.name, ".") || !strcmp(data.name, "..")) continue;
        // A name with a backslash cannot be told from a path.
        if (strchr(data.name, '\\')) continue;
        if (MatchFileName(data.name, namePattern.c_str()) != 0) continue;
        // The last component names files; the others descend into directories.
        if (tail.empty() == data.isDirectory) continue;
        std::string path = prefix + data.name + tail;
        // Files are added (or reported) together once the listing is read.
        if (tail.empty()) {
            files.push_back(path);
            continue;
        }
        if (directory.size() + 1 + path.size() > kMaxPath) {
            ReportTooLong(eErrPathTooLong, NativePath(directory + "\\" + path).c_str());
            continue;
        }
        sum += AddFilesWalk(a, directory, path, flags, prefix.size() + strlen(data.name));
    } while (PlatformFindNextFile(find, &data));
    PlatformFindClose(find);
    return sum + AddListedFiles(a, directory, files, flags);
}

void DeleteFiles(CZVFile& a, const char* pattern) {
    if (strlen(pattern) > kMaxPath) {
        ReportTooLong(eErrPatternTooLong, pattern);
        return;
    }
    int n = 0;
    for (int i = 0; i < a.entries.GetSize(); ++i) {
        CZVEntry& e = a.entries[i];
        if (e.state & eEntryDeleted) continue;
        if (SelectEntryName(e.name, pattern) != 0) continue;
        e.state |= eEntryDeleted;
        if (a.liveEntries > 0) --a.liveEntries;
        a.modified = 1;
        printf("Deleted file %s\n", e.name.GetText());
        ++n;
    }
    if (n > 1)
        printf("%i files deleted\n", n);
    else if (n == 0)
        ReportError(eErrNoFileMatches, "delete", pattern);
}

int ListArchive(CZVFile& a) {
    // An archive that did not exist has nothing to list.
    if (a.created) {
        std::string named = a.name.GetText();
        if (!a.openFailure.empty()) named += " (" + a.openFailure + ")";
        return ReportError(eErrCannotOpenArchive, named.c_str());
    }
    if (HasOverlap(a)) return ReportError(eErrArchiveDamaged, a.name);
    std::string title = Shown(a.name);
    int length = static_cast<int>(title.size());
    int left = 0, right = 0;
    if (length <= 78) {
        left = (78 - length) / 2;
        right = 78 - length - left;
    }
    printf("%s %s ", Repeat('*', left).c_str(), title.c_str());
    printf("%s%s", Repeat('*', right).c_str(), kFullWidthLineEnd);
    printf("Flags: xxxxxxx%c\n", (a.flags & eArchiveCompressed) ? 'C' : 'x');
    int live = 0;
    int64_t stored = 0, unpacked = 0;
    for (int i = 0; i < a.entries.GetSize(); ++i) {
        const CZVEntry& e = a.entries[i];
        if (e.state & eEntryDeleted) continue;
        ++live;
        stored += e.info.storedSize;
        unpacked += e.info.unpackedSize;
    }
    printf("Files inside: %i\n", live);
    // Sizes and percentages in 64 bits: archives reach 4 GiB.
    int64_t u = unpacked ? unpacked : 1;
    int64_t end = a.dataEnd ? a.dataEnd : 1;
    printf("Data size:  %8lldB (%lld%%)\n", static_cast<long long>(stored),
           static_cast<long long>(stored * 100 / u));
    printf("Free space: %8lldB (%lld%%)\n", static_cast<long long>(int64_t(a.dataEnd) - stored),
           static_cast<long long>(100 - stored * 100 / end));
    printf("\n");
    printf("-------------------------------- Files list ------------------------------------%s",
           kFullWidthLineEnd);
    printf("Entry name:                              Flags:     Size:   Ratio:\n");
    for (int i = 0; i < a.entries.GetSize(); ++i) {
        const CZVEntry& e = a.entries[i];
        if (e.state & eEntryDeleted) continue;
        u8 f = e.info.flags;
        std::string name = Shown(e.name);
        printf("%s%s", name.c_str(), Repeat(' ', 40 - static_cast<int>(name.size())).c_str());
        printf("x%c%c%c%c%c%c%c ", f & eEntryLink ? 'H' : 'x', f & eEntryGuid ? 'G' : 'x',
               f & eEntryTypeId ? 'R' : 'x', f & eEntryName2 ? 'N' : 'x',
               f & eEntryText ? 'T' : 'x', f & eEntryArchive ? 'A' : 'x',
               f & eEntryCompressed ? 'C' : 'x');
        printf("%7lldB ", static_cast<long long>(e.info.unpackedSize));
        if ((f & eEntryCompressed) && !(f & eEntryArchive) && e.info.unpackedSize != 0)
            printf("   %02lld%%",
                   static_cast<long long>(int64_t(e.info.storedSize) * 100 / e.info.unpackedSize));
        printf("\n");
    }
    printf("%s%s", Repeat('*', 80).c_str(), kFullWidthLineEnd);
    return 1;
}

int ExtractFiles(CZVFile& a, const char* pattern) {
    if (a.entries.GetSize() == 0) {
        ReportError(eErrNoFileMatches, "extract", pattern);
        return 1;
    }
    int64_t fileSize = -1;
    if (a.file && PlatformSeekStdio(a.file, 0, SEEK_END)) fileSize = PlatformTellStdio(a.file);
    int n = 0;
    for (int i = 0; i < a.entries.GetSize(); ++i) {
        const CZVEntry& e = a.entries[i];
        if (e.state & eEntryDeleted) continue;
        if (SelectEntryName(e.name, pattern) != 0) continue;
        uint64_t end = uint64_t(e.info.offset) + e.info.storedSize;
        if (fileSize < 0 || end > static_cast<uint64_t>(fileSize) ||
            !PlatformSeekStdio(a.file, e.info.offset, SEEK_SET))
            return ReportError(eErrArchiveDamaged, a.name);
        char* data = static_cast<char*>(AllocZeroed(e.info.storedSize));
        u32 size = 0;
        CMemoryStream m;
        bool ok = m.Open(&data, &size, eStreamWrite, data ? static_cast<i32>(e.info.storedSize) : 0,
                         16384) != 0;
        static char piece[16384];
        for (u32 left = e.info.storedSize; ok && left > 0;) {
            u32 want = left < sizeof piece ? left : static_cast<u32>(sizeof piece);
            if (fread(piece, 1, want, a.file) != want) {
                ok = false;
                break;
            }
            m.Write(piece, static_cast<int>(want));
            ok = m.IsGood();
            left -= want;
        }
        if (!m.Close()) ok = false;
        FreeMemory(data);
        if (!ok) return ReportError(eErrArchiveDamaged, a.name);
        printf("Extracted file: %s\n", e.name.GetText());
        ++n;
    }
    if (n > 1)
        printf("%i files extracted\n", n);
    else if (n == 0)
        ReportError(eErrNoFileMatches, "extract", pattern);
    return 1;
}
