#include "translation.h"

#include "objectstream.h"
#include "platform.h"

#include <bit>
#include <cstring>

constinit CStringMap g_TranslationTable(10);

namespace {

u32 ReadU32(const u8* p) {
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

inline u8 FoldByte(u8 c) {
    return c >= 'A' && c <= 'Z' ? static_cast<u8>(c + ('a' - 'A')) : c;
}

bool EqualFolded(const u8* a, const u8* b, u32 n) {
    for (u32 i = 0; i < n; ++i)
        if (FoldByte(a[i]) != FoldByte(b[i])) return false;
    return true;
}

// Eight bytes at a time, A-Z folded to a-z in the word: the hash of a name
// costs a few instructions per word. The slot is taken from the top bits,
// the well-mixed ones.
using u64 = uint64_t;

u64 FoldWord(u64 w) {
    constexpr u64 kOnes = 0x0101010101010101ull;
    u64 low = w & (0x7F * kOnes);
    u64 aboveZ = low + (0x7F - 'Z') * kOnes;
    u64 fromA = low + (0x80 - 'A') * kOnes;
    u64 upper = ~w & (fromA ^ aboveZ) & (0x80 * kOnes);
    return w | (upper >> 2);
}

constexpr u64 kWordOnes = 0x0101010101010101ull;

inline u64 MixWord(u64 h, u64 w) {
    h = (h ^ FoldWord(w)) * 0x9E3779B97F4A7C15ull;
    return (h << 27) | (h >> 37);
}

// Bytes up to end may be read (and are masked off) where the name is
// shorter than a word. With checkNul the words are also tested for a NUL,
// and *sawNul tells whether one lay within the n bytes (the hash is then
// of no use).
template <bool checkNul> u32 HashWords(const u8* p, u32 n, const u8* end, bool* sawNul) {
    u64 h = n;
    u64 zeros = 0;
    for (; n >= 8; p += 8, n -= 8) {
        u64 w;
        memcpy(&w, p, 8);
        if constexpr (checkNul) zeros |= (w - kWordOnes) & ~w & (0x80 * kWordOnes);
        h = MixWord(h, w);
    }
    if (n) {
        u64 w = 0;
        if (end - p >= 8) {
            memcpy(&w, p, 8);
            // The bytes of the word in memory order are its low bytes first
            // on a little-endian machine and its high bytes on a big one.
            u64 keep = std::endian::native == std::endian::little ? ~u64{0} >> (64 - 8 * n)
                                                                   : ~u64{0} << (64 - 8 * n);
            // The bytes beyond the name count as no NUL.
            u64 tested = w | ~keep;
            if constexpr (checkNul) zeros |= (tested - kWordOnes) & ~tested & (0x80 * kWordOnes);
            w &= keep;
        } else {
            memcpy(&w, p, n);
            if constexpr (checkNul) {
                if (memchr(p, 0, n)) zeros = 1;
            }
        }
        h = MixWord(h, w);
    }
    if constexpr (checkNul) *sawNul = zeros != 0;
    return static_cast<u32>((h * 0xD6E8FEB86659FD93ull) >> 32);
}

u32 HashFolded(const u8* p, u32 n, const u8* end) {
    return HashWords<false>(p, n, end, nullptr);
}

// A language file held as the bytes of the file. Its entries are found
// through a table of their offsets (open addressing, 0 for a free slot),
// made when the first lookup comes: a run that never asks pays only the
// read. Names end at their first NUL, as the strings of the table do.
class CLanguageFileIndex {
  public:
    ~CLanguageFileIndex() { Clear(); }

    void Clear() {
        FreeMemory(bytes_);
        FreeMemory(slots_);
        bytes_ = nullptr;
        slots_ = nullptr;
        size_ = count_ = mask_ = 0;
    }

    // Takes a block of size bytes from AllocZeroed that starts with the
    // magic; false (and the block freed) when it is no language file the
    // stream reader would load in full.
    bool Take(u8* bytes, u32 size) {
        Clear();
        bool ok = size >= 12 && ReadU32(bytes + 4) == kLanguageVersion;
        u32 count = ok ? ReadU32(bytes + 8) : 0;
        // Each pair takes at least eight bytes.
        if (ok && (count > 0x1FFFFFFFu || count * 8 > size - 12)) ok = false;
        u32 at = 12;
        for (u32 i = 0; ok && i < count; ++i) {
            for (int part = 0; ok && part < 2; ++part) {
                if (size - at < 4) {
                    ok = false;
                    break;
                }
                u32 n = ReadU32(bytes + at);
                at += 4;
                if (n > size - at) ok = false;
                else at += n;
            }
        }
        if (!ok) {
            FreeMemory(bytes);
            return false;
        }
        bytes_ = bytes;
        size_ = size;
        count_ = count;
        return true;
    }

    bool IsLoaded() const { return bytes_ != nullptr; }

    // The text of the entry named key (the file's last entry of that name);
    // false when there is none.
    bool Find(const char* key, const u8** text, u32* textLength) {
        if (!bytes_ || (!slots_ && !BuildIndex())) return false;
        const u8* k = reinterpret_cast<const u8*>(key ? key : "");
        u32 n = static_cast<u32>(strlen(key ? key : ""));
        u32 h = HashFolded(k, n, k + n);
        for (u32 i = h >> shift_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.at == 0) return false;
            const u8* name = nullptr;
            if (slot.hash == h && NameAt(slot.at, &name) == n && EqualFolded(name, k, n)) {
                u32 raw = ReadU32(bytes_ + slot.at);
                *textLength = ReadU32(bytes_ + slot.at + 4 + raw);
                *text = bytes_ + slot.at + 8 + raw;
                return true;
            }
        }
    }

  private:
    // The name of the entry at an offset and its length up to its first NUL.
    u32 NameAt(u32 at, const u8** name) const {
        u32 raw = ReadU32(bytes_ + at);
        *name = bytes_ + at + 4;
        const void* nul = memchr(*name, 0, raw);
        return nul ? static_cast<u32>(static_cast<const u8*>(nul) - *name) : raw;
    }

    bool BuildIndex() {
        u32 want = count_ + count_ / 3 + 1;
        u32 slotCount = 16;
        shift_ = 28;
        while (slotCount < want) {
            slotCount *= 2;
            --shift_;
        }
        slots_ = static_cast<Slot*>(AllocZeroed(size_t{slotCount} * sizeof(Slot)));
        if (!slots_) return false;
        mask_ = slotCount - 1;
        // First the names' hashes, in file order (the file is read once, in
        // sequence); then the insertions, each slot fetched ahead of its
        // turn: the slots are visited in no order, and a table that does
        // not fit the cache would otherwise stall on every one.
        Slot* pending = static_cast<Slot*>(AllocZeroed(size_t{count_ ? count_ : 1} * sizeof(Slot)));
        if (!pending) {
            FreeMemory(slots_);
            slots_ = nullptr;
            return false;
        }
        u32 at = 12;
        for (u32 e = 0; e < count_; ++e) {
            const u8* name = bytes_ + at + 4;
            u32 n = ReadU32(bytes_ + at);
            bool sawNul = false;
            u32 h = HashWords<true>(name, n, bytes_ + size_, &sawNul);
            if (sawNul) {
                n = NameAt(at, &name);
                h = HashFolded(name, n, bytes_ + size_);
            }
            pending[e] = Slot{at, h};
            u32 raw = ReadU32(bytes_ + at);
            at += 4 + raw;
            at += 4 + ReadU32(bytes_ + at);
        }
        constexpr u32 kAhead = 16;
        for (u32 e = 0; e < count_; ++e) {
            if (e + kAhead < count_) __builtin_prefetch(&slots_[pending[e + kAhead].hash >> shift_], 1);
            const u32 h = pending[e].hash;
            const u32 entry = pending[e].at;
            const u8* name = nullptr;
            u32 n = 0;
            bool named = false;
            for (u32 i = h >> shift_;; i = (i + 1) & mask_) {
                Slot& slot = slots_[i];
                if (slot.at != 0 && slot.hash == h) {
                    if (!named) {
                        n = NameAt(entry, &name);
                        named = true;
                    }
                    const u8* otherName = nullptr;
                    // A later entry of the same name stands for it, as it
                    // replaces the text in the table.
                    if (NameAt(slot.at, &otherName) != n || !EqualFolded(otherName, name, n)) continue;
                } else if (slot.at != 0) {
                    continue;
                }
                slot.at = entry;
                slot.hash = h;
                break;
            }
        }
        FreeMemory(pending);
        return true;
    }

    struct Slot {
        u32 at;   // offset of the entry, 0 for a free slot
        u32 hash; // of its name, which most probes need not read
    };

    u8* bytes_ = nullptr;
    u32 size_ = 0;
    u32 count_ = 0;
    Slot* slots_ = nullptr;
    u32 mask_ = 0;
    u32 shift_ = 28;
};

constinit CLanguageFileIndex g_LanguageFile;

} // namespace

int AddTranslation(const char* name, const char* text) {
    g_TranslationTable[name] = text;
    return 1;
}

int IsTranslated(const char* name) {
    if (g_TranslationTable.Lookup(name)) return 1;
    const u8* text = nullptr;
    u32 length = 0;
    return g_LanguageFile.IsLoaded() && g_LanguageFile.Find(name, &text, &length) ? 1 : 0;
}

int Translate(CSharedString& out, const char* key) {
    if (auto* n = g_TranslationTable.Lookup(key)) {
        out = n->value;
        return 1;
    }
    const u8* text = nullptr;
    u32 length = 0;
    if (g_LanguageFile.IsLoaded() && g_LanguageFile.Find(key, &text, &length)) {
        out = CSharedString(reinterpret_cast<const char*>(text), length);
        return 1;
    }
    CSharedString k(key);
    g_TranslationTable[k] = k;
    out = k;
    return 0;
}

int ReadLanguageFile(CObjectStream& ar) {
    u32 magic = 0, version = 0, count = 0;
    ar.Read(&magic, 4);
    if (!ar.IsGood() || magic != kLanguageMagic) return 0;
    ar.Read(&version, 4);
    if (!ar.IsGood() || version != kLanguageVersion) return 0;
    ar.Read(&count, 4);
    if (!ar.IsGood()) return 0;
    // Each pair takes at least eight bytes: a count the file cannot hold is damage.
    if (!ar.CanDeliver(count > 0x1FFFFFFFu ? 0xFFFFFFFFu : count * 8)) return 0;
    for (u32 i = 0; i < count; ++i) {
        CSharedString name, text;
        ar >> name;
        ar >> text;
        if (!ar.IsGood()) return 0;
        g_TranslationTable[name] = text;
    }
    return 1;
}

CSharedString GetModuleRelativePath(const char* name) {
    char path[4096];
    if (!PlatformGetModuleFileName(path, sizeof path)) path[0] = 0;
    // Cut after the last separator: the program's directory keeps its own form.
    u32 cut = static_cast<u32>(strlen(path));
    while (cut > 0 && !PlatformIsPathSeparator(path[cut - 1]))
        --cut;
    return CSharedString(path, cut) + name;
}

int LoadLanguageFile() {
    SetTranslateHook(Translate);
    CSharedString path = GetModuleRelativePath("language.lan");
    CFileStream* file = new CFileStream();
    file->Open(path, eStreamRead, 0, -1);
    // The archive owns the file stream from here on and destroys it once.
    CObjectStream ar(file);
    int r = ReadLanguageFile(ar);
    ar.Close();
    return r;
}

int LoadLanguageFileInPlace() {
    g_LanguageFile.Clear();
    CSharedString path = GetModuleRelativePath("language.lan");
    PlatformFile f = PlatformOpenFile(path.GetText(), ePlatformReadExisting);
    if (f == kInvalidFile) return 0;
    int64_t size = 0;
    u8 head[4] = {};
    u32 got = 0;
    if (!PlatformSeekFile(f, 0, 2, &size) || !PlatformSeekFile(f, 0, 0, nullptr) ||
        size > 0x7FFFFFFF || !PlatformReadFile(f, head, 4, &got) || got < 4 ||
        ReadU32(head) != kLanguageMagic) {
        PlatformCloseFile(f);
        // A file that begins with a stream header is the stream reader's
        // to unpack; anything else it would refuse as well.
        if (got == 4 && (ReadU32(head) & 0xFFFFFF) == eHeaderMagic) return LoadLanguageFile();
        return 0;
    }
    SetTranslateHook(Translate);
    u32 total = static_cast<u32>(size);
    // Every byte is read over: a block grown from a small one is not
    // zero-filled first.
    u8* bytes = static_cast<u8*>(AllocZeroed(4));
    if (bytes && total > 4) {
        if (u8* grown = static_cast<u8*>(ResizeMemory(bytes, total))) {
            bytes = grown;
        } else {
            FreeMemory(bytes);
            bytes = nullptr;
        }
    }
    bool ok = bytes != nullptr;
    if (ok) memcpy(bytes, head, 4);
    u32 have = 4;
    while (ok && have < total) {
        u32 n = 0;
        if (!PlatformReadFile(f, bytes + have, total - have, &n)) ok = false;
        if (n == 0) break;
        have += n;
    }
    PlatformCloseFile(f);
    if (!ok) {
        FreeMemory(bytes);
        return 0;
    }
    return g_LanguageFile.Take(bytes, have) ? 1 : 0;
}

int SaveLanguageFile(CObjectStream& ar) {
    u32 head[2] = {kLanguageMagic, kLanguageVersion};
    ar.Write(head, 8);
    u32 count = 0;
    for (auto* n = g_TranslationTable.First(); n; n = g_TranslationTable.Next(n))
        ++count;
    ar.Write(&count, 4);
    for (auto* n = g_TranslationTable.First(); n; n = g_TranslationTable.Next(n)) {
        ar << n->key;
        ar << n->value;
    }
    return 1;
}
