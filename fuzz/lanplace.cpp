// A ".lan" language file looked up in place, over its own bytes, as the
// compiler reads the one beside it: every answer (batches, expected keys,
// single lookups, and the index made once enough walks have been paid for)
// must be what the table that the stream reader loads from the same bytes
// would give. A damaged file answers nothing, and one checked only at its
// first walk is reported there exactly once.
//
// Input: the file, then (after a separator line) an optional program, one
// operation a line: "E", "F", "I" or "T" and keys between '|' (asked through
// ExpectLookups, FindFirstTranslated, IsStringTranslated, Translate); "M" (lookups
// of names the file lacks, enough to have the index made); "S" (settle). A
// key "@c" stands for the file's name number c, in other case for c above
// 127. Without a program, one that asks every name in each of these ways.
//
// The loader looks beside the program, so the file is written there: one
// process of the target at a time per build directory.
#include "fuzz_util.h"
#include "langkeys.h"
#include "languagefile.h"
#include "objectstream.h"
#include "platform.h"
#include "translation.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t kMaxNames = 64;
constexpr size_t kMaxKeys = 256;
constexpr size_t kMaxOps = 64;

std::string Folded(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    return s;
}

std::string FlipCase(std::string s) {
    for (char& c : s)
        if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') c ^= 0x20;
    return s;
}

// A name as a lookup sees it: up to its first NUL.
std::string CName(const std::string& s) {
    return s.substr(0, s.find('\0'));
}

uint64_t LE32(const std::string& b, uint64_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return uint64_t{p[0]} | uint64_t{p[1]} << 8 | uint64_t{p[2]} << 16 | uint64_t{p[3]} << 24;
}

// What a walk of the bytes of its own finds: whether they start as a
// language file, whether the head is one the loader takes, whether every
// entry lies inside, and the names (as stored) of the entries that do.
struct Parsed {
    bool magic = false;
    bool head = false;
    bool inside = false;
    std::vector<std::string> names;
};

Parsed Parse(const std::string& file) {
    Parsed p;
    const uint64_t size = file.size();
    if (size < 4 || LE32(file, 0) != kLanguageMagic) return p;
    p.magic = true;
    if (size < 12 || LE32(file, 4) != kLanguageVersion) return p;
    const uint64_t count = LE32(file, 8);
    // Each entry takes at least its two lengths.
    if (count * 8 > size - 12) return p;
    p.head = true;
    uint64_t at = 12;
    for (uint64_t e = 0; e < count; ++e) {
        if (at + 4 > size) return p;
        const uint64_t n = LE32(file, at);
        if (at + 8 + n > size) return p;
        const uint64_t text = LE32(file, at + 4 + n);
        if (at + 8 + n + text > size) return p;
        if (p.names.size() < kMaxNames) p.names.push_back(file.substr(at + 4, n));
        at += 8 + n + text;
    }
    p.inside = true;
    return p;
}

// Folded names to texts as the stream reader loads them; ok false (and
// nothing) when it refuses the file.
std::map<std::string, std::string> StreamTable(const char* path, bool* ok) {
    g_TranslationTable.RemoveAll();
    CFileStream* file = new CFileStream();
    file->Open(path, eStreamRead, 0, -1);
    std::map<std::string, std::string> table;
    {
        CObjectStream archive(file); // owns the file stream
        *ok = ReadLanguageFile(archive) != 0;
        archive.Close();
    }
    if (*ok)
        for (auto* n = g_TranslationTable.First(); n; n = g_TranslationTable.Next(n))
            table[Folded(n->key.GetText())] = std::string(n->value.GetText(), n->value.GetLength());
    g_TranslationTable.RemoveAll();
    return table;
}

int g_reports = 0;
void OnDamage() {
    ++g_reports;
}

struct Op {
    char kind;
    std::vector<std::string> keys;
};

// The names of the file (as stored) and those in other case.
std::vector<std::string> Names(const Parsed& p, bool flipped) {
    std::vector<std::string> keys;
    for (const std::string& n : p.names)
        keys.push_back(flipped ? FlipCase(n) : n);
    return keys;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Keys next to the names: one byte longer, one shorter.
std::vector<std::string> Near(const Parsed& p) {
    std::vector<std::string> keys;
    for (const std::string& n : p.names) {
        const std::string name = CName(n);
        keys.push_back(name + "x");
        if (!name.empty()) keys.push_back(name.substr(0, name.size() - 1));
    }
    return keys;
}

// Each way of asking, before and after the index is made. The first batch
// begins with keys the file lacks, so that its answers and those of the
// expected keys walked with it cannot be taken for one another.
std::vector<Op> DefaultProgram(const Parsed& p) {
    const auto names = Names(p, false);
    const auto flipped = Names(p, true);
    const auto near = Near(p);
    const std::vector<std::string> half(flipped.begin(), flipped.begin() + flipped.size() / 2);
    return {
        {'E', Joined(Joined(names, near), {"~none"})},
        {'F', Joined({"~first", "~second"}, half)},
        {'I', Joined(Joined(names, near), Joined(flipped, {"~none"}))},
        {'M', {}},
        {'I', Joined(flipped, near)},
        {'T', Joined(names, near)},
        {'F', Joined(names, {"~none"})},
        {'E', Joined(names, flipped)},
        {'I', Joined(flipped, {"~none"})},
        {'S', {}},
    };
}

std::string Key(const std::string& token, const Parsed& p) {
    if (token.size() != 2 || token[0] != '@' || p.names.empty()) return token;
    const auto c = static_cast<unsigned char>(token[1]);
    const std::string& name = p.names[c % p.names.size()];
    return c > 127 ? FlipCase(name) : name;
}

std::vector<Op> ParseProgram(const std::string& text, const Parsed& p) {
    std::vector<Op> ops;
    size_t at = 0;
    while (at < text.size() && ops.size() < kMaxOps) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        Op op{line[0], {}};
        for (size_t from = 1; op.keys.size() < kMaxKeys;) {
            size_t bar = line.find('|', from);
            if (bar == std::string::npos) bar = line.size();
            op.keys.push_back(Key(line.substr(from, bar - from), p));
            if (bar == line.size()) break;
            from = bar + 1;
        }
        ops.push_back(op);
    }
    return ops;
}

// The loader's answers against those of the reference table, with the keys
// that Translate adds to the table on a miss.
class Session {
  public:
    Session(std::map<std::string, std::string> file, bool reported)
        : file_(std::move(file)), reported_(reported) {}

    void Run(const Op& op) {
        std::vector<std::string> keys;
        for (const std::string& k : op.keys)
            keys.push_back(op.kind == 'E' ? k : CName(k));
        switch (op.kind) {
        case 'E':
            Expect(keys);
            break;
        case 'F':
            First(keys);
            break;
        case 'I':
            for (const std::string& k : keys)
                if (IsStringTranslated(k.c_str()) != Known(k))
                    fuzz::Fail("IsStringTranslated differs");
            break;
        case 'T':
            for (const std::string& k : keys)
                Lookup(k);
            break;
        case 'M':
            for (int i = 0; i < 12; ++i)
                Lookup("~miss " + std::to_string(misses_++));
            break;
        case 'S':
            SettleLanguageFileLookups();
            if (g_reports != (reported_ ? 1 : 0)) fuzz::Fail("damage not reported once settled");
            break;
        }
        if (g_reports > (reported_ ? 1 : 0)) fuzz::Fail("damage reported more than once");
    }

  private:
    int Known(const std::string& k) const {
        const std::string f = Folded(k);
        return file_.count(f) || added_.count(f) ? 1 : 0;
    }

    void Expect(const std::vector<std::string>& keys) {
        std::vector<const char*> texts;
        std::vector<u32> lengths;
        for (const std::string& k : keys) {
            texts.push_back(k.data());
            lengths.push_back(static_cast<u32>(k.size()));
        }
        const int held = keys.empty() ? 0 : HasLanguageFileInPlace();
        if (ExpectLookups(texts.data(), lengths.data(), static_cast<int>(keys.size())) != held)
            fuzz::Fail("ExpectLookups keeps keys without a file, or none with one");
    }

    void First(const std::vector<std::string>& keys) {
        std::vector<const char*> texts;
        std::map<std::string, int> seen;
        int want = -1;
        for (const std::string& k : keys) {
            const int i = static_cast<int>(texts.size());
            if (want < 0 && (Known(k) || seen.count(Folded(k)))) want = i;
            seen[Folded(k)] = i;
            texts.push_back(k.c_str());
        }
        if (FindFirstTranslated(texts.data(), static_cast<int>(texts.size())) != want)
            fuzz::Fail("FindFirstTranslated differs");
    }

    void Lookup(const std::string& k) {
        const std::string f = Folded(k);
        int want = 1;
        std::string text;
        if (added_.count(f)) {
            text = added_[f];
        } else if (file_.count(f)) {
            text = file_[f];
        } else {
            want = 0;
            text = k;
            added_[f] = k;
        }
        CSharedString out;
        if (Translate(out, k.c_str()) != want) fuzz::Fail("Translate finds differently");
        if (std::string(out.GetText(), out.GetLength()) != text)
            fuzz::Fail("Translate gives another text");
    }

    std::map<std::string, std::string> file_;
    std::map<std::string, std::string> added_;
    bool reported_;
    int misses_ = 0;
};

// One load of the file with or without a damage handler, read or viewed
// (viewFrom 0), and the program.
void Ask(const char* path, const Parsed& p, const std::vector<Op>& program, bool handler,
         u32 viewFrom) {
    bool streamOk = false;
    auto table = StreamTable(path, &streamOk);
    if (p.magic && streamOk != (p.head && p.inside))
        fuzz::Fail("the stream reader and the walk disagree on the file");
    g_reports = 0;
    const int loaded = LoadLanguageFileInPlace(handler ? OnDamage : nullptr, viewFrom);
    int want = streamOk ? 1 : 0;
    if (p.magic && handler) want = p.head ? 1 : 0;
    if (loaded != want) fuzz::Fail("the loader takes what it should not, or refuses");
    // As the compiler does: a file refused leaves nothing of it behind.
    if (!loaded) g_TranslationTable.RemoveAll();
    if (!streamOk) table.clear();
    const bool reported = handler && p.magic && p.head && !p.inside;
    Session session(std::move(table), reported);
    for (const Op& op : program)
        session.Run(op);
    SettleLanguageFileInPlace();
    if (g_reports != (reported ? 1 : 0)) fuzz::Fail("damage reported other than once");
    if (HasLanguageFileInPlace() != (p.magic && p.head && p.inside ? 1 : 0))
        fuzz::Fail("the loader holds a file it should not, or none");
    g_TranslationTable.RemoveAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const CSharedString path = GetModuleRelativePath("language.lan");
    const std::vector<std::string> parts = fuzz::SplitInput(data, size);
    fuzz::WriteFile(path.GetText(), parts[0]);
    const Parsed p = Parse(parts[0]);
    const std::vector<Op> program =
        parts.size() > 1 ? ParseProgram(parts[1], p) : DefaultProgram(p);
    for (bool handler : {true, false})
        for (u32 viewFrom : {kLanguageFileViewFrom, 0u})
            Ask(path.GetText(), p, program, handler, viewFrom);
    // No file: the loader lets go of the last one.
    PlatformDeleteFile(path.GetText());
    LoadLanguageFileInPlace();
    return 0;
}
