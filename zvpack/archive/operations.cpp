// The operations on an open archive record. A pattern is compiled once and
// walked with a memory of the rests already tried in each directory, so that
// ">" and links cost the size of the tree rather than every way through it;
// an entry name is selected by the rules that the add walk's listings follow,
// with the set of rests that reach each start of its components, shared with
// the names before it. Names added again are found through a folded-name
// index on the record.
#include "operations.h"

#include "ascii.h"
#include "entryjobs.h"
#include "entrysource.h"
#include "files.h"
#include "pattern.h"
#include "platform.h"
#include "report.h"
#include "rollback.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {
CWalkVisits s_WalkVisits;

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
    // The first few names are looked for entry by entry: one file added to
    // an archive of many entries does not index all of them for its name.
    constexpr int kNameScans = 8;
    if (a.indexed == 0 && a.nameScans < kNameScans) {
        ++a.nameScans;
        const std::string folded = FoldedName(name);
        for (int i = 0; i < a.entries.GetSize(); ++i) {
            CZVEntry& e = a.entries[i];
            if (e.state & eEntryDeleted || e.name.GetLength() != folded.size()) continue;
            const char* n = e.name.GetText();
            size_t k = 0;
            while (k < folded.size() && FoldAscii(n[k]) == folded[k])
                ++k;
            if (k != folded.size()) continue;
            e.state |= eEntryDeleted;
            e.held = nullptr; // a file kept open for it is closed now
            if (a.liveEntries > 0) --a.liveEntries;
        }
        return;
    }
    IndexNewEntries(a);
    auto it = a.byName.find(FoldedName(name));
    if (it == a.byName.end()) return;
    for (int i : it->second) {
        a.entries[i].state |= eEntryDeleted;
        a.entries[i].held = nullptr; // a file kept open for it is closed now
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
    if (HasDirectoryWildcard(directory)) return false;
    std::replace(path.begin(), path.end(), '/', '\\');
    return true;
}

// A pattern whose directory part holds a wildcard names no file: it fails as
// one that matches nothing, and the line after says why.
void ReportWildcardDirectory(const char* operation, const char* pattern) {
    ReportError(eErrNoFileMatches, operation, pattern);
    printf("note : wildcards apply to the last part only: the directory before the first \"/\" "
           "takes none\n");
}

// dots[i]: the first "." of text at or after i (text's size when none).
void NextDots(const char* text, size_t n, std::vector<u32>& dots) {
    dots.resize(n + 1);
    size_t next = n;
    for (size_t i = n + 1; i-- > 0;) {
        if (i < n && text[i] == '.') next = i;
        dots[i] = static_cast<u32>(next);
    }
}

// Equal once bit 5 of every character is cleared (as the name matcher
// compares): n characters of a from at and of b from from.
bool FoldEqualAt(const std::string& a, size_t at, const std::string& b, size_t from, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!EqualClearingBit5(a[at + i], b[from + i])) return false;
    return true;
}

// Which entries a pattern selects, one entry name after another. A name is
// read from each start of a component (its beginning and each "\") with the
// rests of the pattern that may go on there, each rest once: a set of them
// rather than every way through the pattern. What was found at the starts
// that the next name shares with this one (the same text up to that "\") is
// kept, and only the rest of the next name is read: the entries of one
// directory share the work of reaching it, so a pass over an archive costs
// its entries and directories times the pattern's length.
class CSelector {
  public:
    explicit CSelector(const std::string& path) : pat(path), slots(2 * (pat.Text().size() + 1)) {}

    bool Selects(const char* entry) {
        const std::string previous = std::move(name);
        name = entry;
        const size_t n = name.size();
        NextDots(name.c_str(), n, dots);
        nextSeparator.assign(n + 1, static_cast<u32>(n));
        for (size_t i = n; i-- > 0;)
            nextSeparator[i] = name[i] == '\\' ? static_cast<u32>(i) : nextSeparator[i + 1];
        // The starts that this name shares with the last one, whose text up
        // to and with their "\" is the same.
        size_t common = 0;
        while (common < n && common < previous.size() && name[common] == previous[common])
            ++common;
        size_t kept = 0;
        while (kept + 1 < starts.size() && starts[kept + 1].at < common)
            ++kept;
        if (starts.empty()) {
            starts.resize(1);
            starts[0].pending.push_back(0);
        }
        starts.resize(kept + 1);
        for (size_t i = 0; i < n; ++i)
            if (name[i] == '\\' && i > starts[kept].at)
                starts.push_back({static_cast<u32>(i), {}, {}});
        if (n > starts[kept].at) starts.push_back({static_cast<u32>(n), {}, {}});
        startOf.assign(n + 1, 0);
        for (size_t k = 0; k < starts.size(); ++k)
            startOf[starts[k].at] = static_cast<u32>(k);
        if (marks.size() < starts.size() * slots) marks.resize(starts.size() * slots, 0);
        ++generation;
        selected = false;
        // What the shared part began and the rest of this name decides is
        // read again.
        std::vector<std::pair<u32, u32>> again = starts[kept].crossing;
        for (const auto& [from, state] : again)
            Step(from, state, kept);
        for (size_t k = kept; k < starts.size(); ++k)
            for (size_t i = 0; i < starts[k].pending.size(); ++i)
                Step(static_cast<u32>(k), starts[k].pending[i], k);
        return selected;
    }

  private:
    // One start of a component: where it lies, the rests that go on there,
    // and the rests of earlier starts whose reading went past it.
    struct CStart {
        u32 at;
        std::vector<u32> pending;
        std::vector<std::pair<u32, u32>> crossing;
    };

    void Insert(size_t k, u32 state) {
        u32& mark = marks[k * slots + state];
        if (mark == generation) return;
        mark = generation;
        starts[k].pending.push_back(state);
    }

    // Notes a reading from start k up to (not with) position reach, for the
    // starts after `after` that it runs past.
    void Crossing(size_t k, u32 state, size_t reach, size_t after) {
        for (size_t j = std::max(k, after) + 1; j < starts.size() && starts[j].at < reach; ++j)
            starts[j].crossing.push_back({static_cast<u32>(k), state});
    }

    // The rest `state` (position * 2 + after a "\") at start k.
    void Step(u32 k, u32 state, size_t after) {
        const std::string& p = pat.Text();
        const size_t pos = state >> 1, next = starts[k].at;
        CPathPattern::CRest r;
        if (!pat.Split(pos, (state & 1) != 0, r)) {
            size_t length = p.size() - pos;
            Crossing(k, state, next + length, after);
            if (name.size() - next == length && FoldEqualAt(name, next, p, pos, length))
                selected = true;
            return;
        }
        Crossing(k, state, next + r.literalLength, after);
        if (name.size() <= next + r.literalLength) return;
        if (r.literalFrom == std::string::npos
                ? !EqualClearingBit5(name[next], '\\')
                : !FoldEqualAt(name, next, p, r.literalFrom, r.literalLength))
            return;
        size_t ps = next + r.literalLength;
        size_t pe = nextSeparator[ps];
        if (pe == ps) return;
        bool here = pat.Scan(name.c_str(), ps, pe, dots.data(), r.component, r.end, descents);
        size_t target = startOf[pe];
        for (u32 g : descents)
            Insert(target, g * 2 + 1);
        if (here) Insert(target, static_cast<u32>(r.end * 2));
    }

    CPathPattern pat;
    size_t slots;
    std::string name;
    std::vector<u32> dots, nextSeparator, startOf;
    std::vector<CStart> starts;
    std::vector<u32> marks;
    u32 generation = 0;
    std::vector<u32> descents;
    bool selected = false;
};

// A tool path in this system's form, for messages.
std::string NativePath(const std::string& path) {
    std::string native(path.size() + 1, '\0');
    PlatformNativePath(path.c_str(), native.data(), static_cast<u32>(native.size()));
    native.resize(strlen(native.c_str()));
    return native;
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
        if (PlatformIsSameFileId(id, own)) return true;
    return false;
}

std::string Repeat(char c, int n) {
    return n > 0 ? std::string(static_cast<size_t>(n), c) : std::string();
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
            if (!EqualClearingBit5(*p, *n)) return 1;
            ++p;
            ++n;
        }
    }
    return *p == *n ? 0 : 1;
}

int SelectEntryName(const char* name, const char* pattern) {
    std::string directory, path;
    if (strlen(pattern) > kMaxPath || !SplitPattern(pattern, directory, path)) return 1;
    return CSelector(path).Selects(name) ? 0 : 1;
}

bool AddingGivenUp(const CZVFile& a) {
    return a.refusedSources && TooManyErrors();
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

// Adds an entry whose source CheckSource answered code (and why) for; 1 when
// added.
int AcceptEntry(CZVFile& a, const CZVEntry& e, u32 code, const std::string& why) {
    // A source that the commit could not store is refused now, before
    // it looks accepted; the archive is then left as it is. The archive
    // never packs itself: skipped silently, as if not there.
    if (code == kSourceIsOwn || (code != 1 && IsArchiveItself(a, e.source.GetText()))) return 0;
    if (code != 1) {
        std::string named = NativeSourcePath(e);
        if (!why.empty()) named += " (" + why + ")";
        ReportError(code, named.c_str());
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
    printf("Added file: %s\n", ShownName(e.name).c_str());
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
    if (AddingGivenUp(a)) return 0;
    std::string source = directory + "\\" + path;
    if (!IsAddable(source, path)) return 0;
    // A wildcard names the files that exist; a plain name is taken as given.
    // A name that a listing gave is a file already; only a literal tail
    // behind a listed directory is looked up.
    if (literal && literal < path.size() && !IsExistingFile(source)) return 0;
    CZVEntry e = MakeEntry(source, path, flags);
    std::string why;
    u32 code = CheckSource(e, OwnFiles(a), &e.sourceSize, &why, &e.held);
    return AcceptEntry(a, e, code, why);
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
    std::vector<std::string> whys;
    std::vector<u32> codes = CheckSources(entries, OwnFiles(a), &whys);
    int sum = 0;
    for (size_t i = 0, k = 0; i < paths.size() && !AddingGivenUp(a); ++i) {
        if (!addable[i]) {
            IsAddable(directory + "\\" + paths[i], paths[i]);
            continue;
        }
        sum += AcceptEntry(a, entries[k], codes[k], whys[k]);
        ++k;
    }
    return sum;
}
} // namespace

namespace {
// One name of a directory listing, and the identity of a directory, taken
// when first needed.
struct CListed {
    std::string name;
    bool isDirectory = false;
    std::vector<u32> dots;
    int identified = -1; // -1 not asked yet, 0 unknown, 1 in id
    PlatformFileId id{};
};

// The add walk of one pattern: each rest of the pattern (a position in it,
// after a "\" or not) is tried once in each directory, however many ways
// lead there, so the walk costs the tree's size times the pattern's length.
// Each file is added once, by the first way that reaches it.
class CAddWalk {
  public:
    CAddWalk(CZVFile& archive, const std::string& dir, const CPathPattern& pattern, u32 addFlags)
        : a(archive), directory(dir), pat(pattern), flags(addFlags) {}

    // The entries added for the rest at pos (after a "\" when slash) below
    // base, the part of the path that listings gave. id: the identity of
    // the directory that the rest lists, when known.
    int Rest(const std::string& base, size_t pos, bool slash, const PlatformFileId* id = nullptr) {
        CPathPattern::CRest r;
        if (!pat.Split(pos, slash, r)) {
            std::string path = base + pat.Text().substr(pos);
            return reached.insert(path).second ? AddOneFile(a, directory, path, flags, base.size())
                                               : 0;
        }
        std::string prefix = base + pat.Literal(r);
        // A directory reached again (through a link) with the same rest of
        // the pattern has given its files already.
        PlatformFileId own;
        if (!id && PlatformGetFileId((directory + "\\" + prefix).c_str(), &own)) id = &own;
        if (id && !s_WalkVisits.Enter(*id, r.component)) return 0;
        std::vector<CListed> unknown;
        std::vector<CListed>* listing = &unknown;
        // Each directory is listed once in a walk, however many rests of
        // the pattern it is tried with.
        if (id) {
            auto [at, added] = listings.try_emplace({id->device, id->node});
            listing = &at->second.names;
            if (added) at->second.listed = List(directory + "\\" + prefix + "*", *listing);
            if (!at->second.listed) return 0;
        } else if (!List(directory + "\\" + prefix + "*", unknown)) {
            return 0;
        }
        // Each ">" first stands for the names of this directory that the
        // component up to it and "*" match, with the rest of the pattern
        // from that ">" on one level down; the component as a whole then
        // names what lies here. One pass over each name tells both.
        std::vector<std::pair<u32, u32>> down; // (">" position, name index), listing order
        std::vector<u32> here;
        std::vector<u32> descents;
        for (size_t i = 0; i < listing->size(); ++i) {
            CListed& l = (*listing)[i];
            if (pat.Scan(l.name.c_str(), 0, l.name.size(), l.dots.data(), r.component, r.end,
                         descents))
                here.push_back(static_cast<u32>(i));
            for (u32 g : descents)
                down.push_back({g, static_cast<u32>(i)});
        }
        std::stable_sort(down.begin(), down.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        int sum = 0;
        std::vector<u32> names;
        for (size_t i = 0; i < down.size();) {
            size_t g = down[i].first;
            names.clear();
            for (; i < down.size() && down[i].first == g; ++i)
                names.push_back(down[i].second);
            sum += Names(*listing, prefix, names, g, true);
        }
        return sum + Names(*listing, prefix, here, r.end, false);
    }

  private:
    static bool List(const std::string& pattern, std::vector<CListed>& listing) {
        PlatformFindData data;
        PlatformFind find = PlatformFindFirstFile(pattern.c_str(), &data);
        if (!find) return false;
        do {
            if (!strcmp(data.name, ".") || !strcmp(data.name, "..")) continue;
            // A name with a backslash cannot be told from a path.
            if (strchr(data.name, '\\')) continue;
            CListed l;
            l.name = data.name;
            l.isDirectory = data.isDirectory;
            NextDots(l.name.c_str(), l.name.size(), l.dots);
            listing.push_back(std::move(l));
        } while (PlatformFindNextFile(find, &data));
        PlatformFindClose(find);
        return true;
    }

    // What the names of a listing that a component matched (by index, in
    // the listing's order) give, with the rest at (pos, slash) behind each:
    // the last component names files, the others descend into directories.
    int Names(std::vector<CListed>& listing, const std::string& prefix,
              const std::vector<u32>& matched, size_t pos, bool slash) {
        const std::string& p = pat.Text();
        const bool last = !slash && pos == p.size();
        const size_t tailLength = slash ? 1 + p.size() - pos : p.size() - pos;
        int sum = 0;
        std::vector<std::string> files;
        for (u32 i : matched) {
            CListed& l = listing[i];
            if (last == l.isDirectory) continue;
            // Files are added (or reported) together once the listing is gone
            // through; a file that another way reached already is not again.
            if (last) {
                if (reached.insert(prefix + l.name).second) files.push_back(prefix + l.name);
                continue;
            }
            if (directory.size() + 1 + prefix.size() + l.name.size() + tailLength > kMaxPath) {
                // Said once for each directory; the other ways into it are counted.
                if (!tooLong.insert(prefix + l.name).second) {
                    ++tooLongAgain;
                    continue;
                }
                std::string tail = slash ? "\\" + p.substr(pos) : p.substr(pos);
                ReportTooLong(eErrPathTooLong,
                              NativePath(directory + "\\" + prefix + l.name + tail).c_str());
                continue;
            }
            if (!slash) {
                sum += Rest(prefix + l.name, pos, false);
                continue;
            }
            // One level down the rest lists the directory itself: known by
            // the identity taken once for all the ways that lead into it.
            if (l.identified < 0)
                l.identified =
                    PlatformGetFileId((directory + "\\" + prefix + l.name).c_str(), &l.id) ? 1 : 0;
            if (l.identified && s_WalkVisits.Listed(l.id, pos)) continue;
            sum += Rest(prefix + l.name, pos, true, l.identified ? &l.id : nullptr);
        }
        return sum + AddListedFiles(a, directory, files, flags);
    }

  public:
    // How many more ways led into directories whose paths were said to be
    // too long.
    int TooLongAgain() const { return tooLongAgain; }

  private:
    struct CDirectory {
        bool listed = false;
        std::vector<CListed> names;
    };
    struct CIdHash {
        size_t operator()(const std::pair<uint64_t, uint64_t>& id) const {
            return std::hash<uint64_t>()(id.first * 0x9E3779B97F4A7C15ull ^ id.second);
        }
    };

    CZVFile& a;
    const std::string& directory;
    const CPathPattern& pat;
    u32 flags;
    std::unordered_map<std::pair<uint64_t, uint64_t>, CDirectory, CIdHash> listings;
    std::unordered_set<std::string> reached, tooLong;
    int tooLongAgain = 0;
};
} // namespace

void AddFiles(CZVFile& a, const char* pattern, u32 flags) {
    if (strlen(pattern) > kMaxPath) {
        ReportTooLong(eErrPatternTooLong, pattern);
        return;
    }
    std::string directory, path;
    if (!SplitPattern(pattern, directory, path)) {
        ReportWildcardDirectory("add", pattern);
        return;
    }
    u32 refused = a.refusedSources;
    s_WalkVisits.Reset();
    TakeOwnFiles(a);
    CPathPattern compiled(path);
    CAddWalk walk(a, directory, compiled, flags);
    int n = walk.Rest(std::string(), 0, false);
    if (walk.TooLongAgain() > 0)
        printf("note : %i more ways into the directories above were left out\n",
               walk.TooLongAgain());
    if (n > 1)
        printf("%i files added\n", n);
    else if (n == 0 && a.refusedSources == refused) // a refused source was reported already
        ReportError(eErrNoFileMatches, "add", pattern);
}

void DeleteFiles(CZVFile& a, const char* pattern) {
    if (strlen(pattern) > kMaxPath) {
        ReportTooLong(eErrPatternTooLong, pattern);
        return;
    }
    std::string directory, path;
    if (!SplitPattern(pattern, directory, path)) {
        ReportWildcardDirectory("delete", pattern);
        return;
    }
    CSelector selector(path);
    int n = 0;
    for (int i = 0; i < a.entries.GetSize(); ++i) {
        CZVEntry& e = a.entries[i];
        if (e.state & eEntryDeleted) continue;
        if (!selector.Selects(e.name)) continue;
        e.state |= eEntryDeleted;
        e.held = nullptr;
        if (a.liveEntries > 0) --a.liveEntries;
        a.modified = 1;
        printf("Deleted file %s\n", ShownName(e.name).c_str());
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
    std::string title = ShownName(a.name);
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
        std::string name = ShownName(e.name);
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
    std::string directory, path;
    if (strlen(pattern) <= kMaxPath && !SplitPattern(pattern, directory, path)) {
        ReportWildcardDirectory("extract", pattern);
        return 1;
    }
    if (a.entries.GetSize() == 0) {
        ReportError(eErrNoFileMatches, "extract", pattern);
        return 1;
    }
    CSelector selector(path);
    int64_t fileSize = -1;
    if (a.file && PlatformSeekStdio(a.file, 0, SEEK_END)) fileSize = PlatformTellStdio(a.file);
    int n = 0;
    for (int i = 0; i < a.entries.GetSize(); ++i) {
        const CZVEntry& e = a.entries[i];
        if (e.state & eEntryDeleted) continue;
        if (strlen(pattern) > kMaxPath || !selector.Selects(e.name)) continue;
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
        printf("Extracted file: %s\n", ShownName(e.name).c_str());
        ++n;
    }
    if (n > 1)
        printf("%i files extracted\n", n);
    else if (n == 0)
        ReportError(eErrNoFileMatches, "extract", pattern);
    return 1;
}

bool ChangesArchive(u32 word) {
    switch (OpOf(word)) {
#define ZV_CHANGES(name, number, changes, run)                                                     \
    case name:                                                                                     \
        return changes;
        ZV_OPERATIONS(ZV_CHANGES)
#undef ZV_CHANGES
    default:
        return false;
    }
}

void RunOperation(CZVFile& a, u32 word, const char* pattern) {
    [[maybe_unused]] u32 flags = AddFlagsOf(word);
    switch (OpOf(word)) {
#define ZV_RUN(name, number, changes, run)                                                         \
    case name:                                                                                     \
        run;                                                                                       \
        break;
        ZV_OPERATIONS(ZV_RUN)
#undef ZV_RUN
    default:
        break;
    }
}
