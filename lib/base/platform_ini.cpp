// INI files read once: the file is split into its sections and keys a single
// time and sorted, so that each lookup is a binary search. The rules are
// those of the profile reader (see PlatformGetProfileString): names without
// case, blanks trimmed, one pair of surrounding quotes dropped, only the first
// section of a name and the first key of a name in it counting. Where
// Windows' own reader differs from its emulation elsewhere, each system keeps
// its own: Windows takes ';' for no comment, a '[' without ']' for no section
// and the last ']' of a line for the end of a section's name, and finds
// nothing in a section of no name.
#include "platform_backend.h"

#include "ascii.h"

#include <cstdlib>
#include <cstring>

namespace {
#ifdef _WIN32
constexpr bool kWindowsRules = true;
#else
constexpr bool kWindowsRules = false;
#endif

// The ']' that ends a section's name: the first one, on Windows the last.
const char* SectionNameEnd(const char* b, const char* e) {
    if (!kWindowsRules) return static_cast<const char*>(memchr(b, ']', static_cast<size_t>(e - b)));
    while (e > b && e[-1] != ']')
        --e;
    return e > b ? e - 1 : nullptr;
}

int CompareNoCase(const char* a, size_t an, const char* b, size_t bn) {
    size_t n = an < bn ? an : bn;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = FoldAscii(static_cast<unsigned char>(a[i]));
        unsigned char y = FoldAscii(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return an < bn ? -1 : an > bn ? 1 : 0;
}

// A section header or a key line, as ranges of the file's text.
struct IniRecord {
    const char* name;
    const char* value;
    u32 nameLength;
    u32 valueLength;
    u32 section; // a key's section (its order among the headers)
    u32 order;   // place in the file among the records of its kind
    u32 line;    // its line in the file, from 1
};

int CompareSections(const void* a, const void* b) {
    auto* x = static_cast<const IniRecord*>(a);
    auto* y = static_cast<const IniRecord*>(b);
    if (int c = CompareNoCase(x->name, x->nameLength, y->name, y->nameLength)) return c;
    return x->order < y->order ? -1 : x->order > y->order ? 1 : 0;
}

int CompareKeys(const void* a, const void* b) {
    auto* x = static_cast<const IniRecord*>(a);
    auto* y = static_cast<const IniRecord*>(b);
    if (x->section != y->section) return x->section < y->section ? -1 : 1;
    return CompareSections(a, b);
}

// Grows an array of records by doubling; false when there is no memory.
bool AddRecord(IniRecord*& records, u32& count, u32& capacity, const IniRecord& r) {
    if (count == capacity) {
        u32 grown = capacity ? capacity * 2 : 64;
        auto* fresh = static_cast<IniRecord*>(AllocZeroed(sizeof(IniRecord) * grown));
        if (!fresh) return false;
        if (count) memcpy(fresh, records, sizeof(IniRecord) * count);
        FreeMemory(records);
        records = fresh;
        capacity = grown;
    }
    records[count++] = r;
    return true;
}
} // namespace

struct PlatformIniState {
    char* data;
    IniRecord* sections; // the first section of each name, sorted by name
    u32 sectionCount;
    IniRecord* keys; // the keys of those sections, by section, name and place
    u32 keyCount;
};

namespace {
// The records as the text is split: the sections here, the keys straight
// into the state.
struct IniSplit {
    IniRecord* sections = nullptr;
    u32 sectionCount = 0, sectionCapacity = 0, keyCapacity = 0;
};

// A key line: key and value trimmed, one pair of surrounding quotes dropped.
IniRecord KeyRecord(const char* lineB, const char* lineE) {
    IniKeyLine k = SplitIniKeyLine(lineB, lineE);
    IniRecord r = {};
    r.name = k.keyB;
    r.nameLength = static_cast<u32>(k.keyE - k.keyB);
    r.value = k.valueB;
    r.valueLength = static_cast<u32>(k.valueE - k.valueB);
    return r;
}

// One trimmed line that is no blank and no comment: a section header, or a
// key of the last section; false when there is no memory.
bool ReadIniLine(PlatformIniState* ini, IniSplit& split, const char* lineB, const char* lineE,
                 u32 line) {
    const char* nameE = *lineB == '[' ? SectionNameEnd(lineB, lineE) : nullptr;
    if (*lineB == '[' && (nameE || !kWindowsRules)) {
        const char* nameB = lineB + 1;
        if (!nameE) nameE = lineE;
        TrimRange(nameB, nameE);
        IniRecord r = {};
        r.name = nameB;
        r.nameLength = static_cast<u32>(nameE - nameB);
        r.order = split.sectionCount;
        r.line = line;
        return AddRecord(split.sections, split.sectionCount, split.sectionCapacity, r);
    }
    if (split.sectionCount == 0) return true; // lines before the first section
    IniRecord r = KeyRecord(lineB, lineE);
    r.section = split.sectionCount - 1;
    r.order = ini->keyCount;
    r.line = line;
    return AddRecord(ini->keys, ini->keyCount, split.keyCapacity, r);
}

// The file's text as records, line by line; false when there is no memory.
bool SplitIniText(PlatformIniState* ini, IniSplit& split, const char* data, size_t length) {
    bool ok = true;
    const char* p = data;
    const char* end = data + length;
    if (length >= 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    u32 line = 0;
    while (ok && p < end) {
        ++line;
        const char* lineB = p;
        const char* lineE = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lineE) lineE = end;
        p = lineE < end ? lineE + 1 : end;
        TrimRange(lineB, lineE);
        if (lineB == lineE || (!kWindowsRules && *lineB == ';')) continue;
        ok = ReadIniLine(ini, split, lineB, lineE, line);
    }
    return ok;
}

// Only the first section of a name is ever searched: the keys of the
// others are dropped, and so are those sections. Sorts the sections; false
// when there is no memory.
bool KeepFirstSections(PlatformIniState* ini, IniSplit& split) {
    if (!split.sectionCount) return true;
    IniRecord* sections = split.sections;
    qsort(sections, split.sectionCount, sizeof(IniRecord), CompareSections);
    auto* searched = static_cast<bool*>(AllocZeroed(split.sectionCount));
    if (!searched) return false;
    u32 kept = 0;
    for (u32 i = 0; i < split.sectionCount; ++i) {
        if (kept && CompareNoCase(sections[kept - 1].name, sections[kept - 1].nameLength,
                                  sections[i].name, sections[i].nameLength) == 0)
            continue;
        searched[sections[i].order] = true;
        sections[kept++] = sections[i];
    }
    u32 keys = 0;
    for (u32 i = 0; i < ini->keyCount; ++i)
        if (searched[ini->keys[i].section]) ini->keys[keys++] = ini->keys[i];
    ini->keyCount = keys;
    FreeMemory(searched);
    split.sectionCount = kept;
    return true;
}
} // namespace

PlatformIni PlatformReadIni(const char* iniPath) {
    if (!iniPath) return nullptr;
    size_t length = 0;
    char* data = PlatformReadWholeFile(iniPath, &length);
    if (!data) return nullptr;
    auto* ini = static_cast<PlatformIniState*>(AllocZeroed(sizeof(PlatformIniState)));
    if (!ini) {
        FreeMemory(data);
        return nullptr;
    }
    ini->data = data;
    IniSplit split;
    if (!SplitIniText(ini, split, data, length) || !KeepFirstSections(ini, split)) {
        FreeMemory(split.sections);
        PlatformFreeIni(ini);
        return nullptr;
    }
    if (ini->keyCount) qsort(ini->keys, ini->keyCount, sizeof(IniRecord), CompareKeys);
    ini->sections = split.sections;
    ini->sectionCount = split.sectionCount;
    return ini;
}

namespace {
// The section of that name that lookups search, or null.
const IniRecord* FindSection(PlatformIni ini, const char* section) {
    if (!ini || !section) return nullptr;
    if (kWindowsRules && !*section) return nullptr;
    const size_t sectionLength = strlen(section);
    // The lowest whose name is not below it.
    u32 lo = 0, hi = ini->sectionCount;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        const IniRecord& s = ini->sections[mid];
        if (CompareNoCase(s.name, s.nameLength, section, sectionLength) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == ini->sectionCount) return nullptr;
    const IniRecord& s = ini->sections[lo];
    if (CompareNoCase(s.name, s.nameLength, section, sectionLength) != 0) return nullptr;
    return &s;
}

// The first key of [section] in the sorted keys, or the end of them.
u32 FirstKeyOf(PlatformIni ini, u32 section) {
    u32 lo = 0, hi = ini->keyCount;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        if (ini->keys[mid].section < section)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}
} // namespace

u32 PlatformIniGetString(PlatformIni ini, const char* section, const char* key, char* out, u32 size,
                         u32* line) {
    if (line) *line = 0;
    if (!out || size == 0) return 0;
    out[0] = 0;
    if (!key) return 0;
    const IniRecord* s = FindSection(ini, section);
    if (!s) return 0;
    const size_t keyLength = strlen(key);
    // Its first key of that name.
    const u32 at = s->order;
    u32 lo = 0, hi = ini->keyCount;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        const IniRecord& k = ini->keys[mid];
        if (k.section < at ||
            (k.section == at && CompareNoCase(k.name, k.nameLength, key, keyLength) < 0))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == ini->keyCount) return 0;
    const IniRecord& k = ini->keys[lo];
    if (k.section != at || CompareNoCase(k.name, k.nameLength, key, keyLength) != 0) return 0;
    u32 n = k.valueLength < size - 1 ? k.valueLength : size - 1;
    memcpy(out, k.value, n);
    out[n] = 0;
    if (line) *line = k.line;
    return n;
}

void PlatformIniForEachKey(PlatformIni ini, const char* section, PlatformIniKeyVisitor visit,
                           void* context) {
    const IniRecord* s = FindSection(ini, section);
    if (!s || !visit) return;
    for (u32 i = FirstKeyOf(ini, s->order); i < ini->keyCount && ini->keys[i].section == s->order;
         ++i) {
        const IniRecord& k = ini->keys[i];
        // Windows' reader keeps a line that begins with ';' as a key, which
        // no lookup ever names: to the one who wrote it, it is a comment.
        if (k.nameLength > 0 && k.name[0] == ';') continue;
        visit(context, k.name, k.nameLength, k.line);
    }
}

void PlatformFreeIni(PlatformIni ini) {
    if (!ini) return;
    FreeMemory(ini->keys);
    FreeMemory(ini->sections);
    FreeMemory(ini->data);
    FreeMemory(ini);
}
