// The in-place reader of the language file: the file's bytes (a block or a
// view), the check of its entries, lookups by walking it and, once walks
// have cost about as much as one, by an index of its entries' offsets.
// Names end at their first NUL, as the strings of the table do.
#include "languagefile.h"

#include "byteorder.h"
#include "namehash.h"
#include "opentable.h"
#include "platform.h"
#include "stream.h"
#include "translation.h"

#include <cstring>

namespace {

using u64 = uint64_t;

u32 HashFolded(const u8* p, u32 n, const u8* end) {
    return HashNameFolded(p, n, end);
}

class CLanguageFileIndex {
  public:
    ~CLanguageFileIndex() { Clear(); }

    void Clear() {
        Release(bytes_, size_, mapped_);
        index_.Clear();
        indexed_ = false;
        bytes_ = nullptr;
        mapped_ = false;
        checked_ = true;
        onDamage_ = nullptr;
        size_ = count_ = walked_ = 0;
        id_ = 0;
    }

    // Takes size bytes that start with the magic: a block from AllocZeroed,
    // or a view of the file from PlatformMapFileToRead when mapped. False
    // (and the bytes given back) when they are no language file the stream
    // reader would load in full. The bytes are only ever read. With
    // onDamage, only the head is checked here and the entries at the first
    // walk, which then drops a damaged file and calls onDamage.
    bool Take(const u8* bytes, u32 size, bool mapped, void (*onDamage)()) {
        Clear();
        u32 count = 0;
        const bool ok = size >= kLanguageHeadSize && ReadLanguageFileHead(bytes, &count) &&
                        LanguageEntriesMinSize(count) <= size - kLanguageHeadSize;
        if (!ok) {
            Release(bytes, size, mapped);
            return false;
        }
        bytes_ = bytes;
        size_ = size;
        mapped_ = mapped;
        count_ = count;
        checked_ = false;
        id_ = NextId();
        if (onDamage) {
            onDamage_ = onDamage;
            return true;
        }
        if (!EnsureChecked()) return false;
        DropIfLost();
        return IsLoaded();
    }

    // Checks the entries of a file that no walk has checked yet.
    void Settle() {
        if (!bytes_ || checked_) return;
        EnsureChecked();
        DropIfLost();
    }

    bool IsLoaded() const { return bytes_ != nullptr; }
    u32 Id() const { return id_; }

    // The text of the entry named key (the file's last entry of that name);
    // false when there is none. The first lookups walk the file: a small
    // script asks a few, and a walk costs a fraction of making the index.
    bool Find(const char* key, const u8** text, u32* textLength) {
        const bool found = FindEntry(key, text, textLength);
        DropIfLost();
        return IsLoaded() && found;
    }

    // One walk for a batch of keys. The first walk of a file checks its
    // entries too; a view's bytes may change under it (another program
    // writing the file): only a block read once stays as it was checked.
    bool Walk(CLanguageFileWalk& walk) {
        if (!bytes_) return false;
        ++walked_;
        const bool check = !checked_ || mapped_;
        if (!walk.OfferEntries(bytes_, size_, count_, check)) {
            Damaged();
            return false;
        }
        checked_ = true;
        DropIfLost();
        return IsLoaded();
    }

  private:
    bool FindEntry(const char* key, const u8** text, u32* textLength) {
        if (!EnsureChecked()) return false;
        const u8* k = reinterpret_cast<const u8*>(key ? key : "");
        u32 n = static_cast<u32>(strlen(key ? key : ""));
        if (!indexed_ && walked_ < kWalkBudget) {
            ++walked_;
            u32 at = FindByWalk(k, n);
            return at != 0 && TextAt(at, text, textLength);
        }
        if (!indexed_ && !BuildIndex()) return false;
        const long long at = index_.Find(HashFolded(k, n, k + n), [&](u32 entry) {
            const u8* name = nullptr;
            return NameAt(entry, &name) == n && EqualFolded(name, k, n);
        });
        return at >= 0 && TextAt(static_cast<u32>(at), text, textLength);
    }

    // A file cut short under its view while it was read is dropped and
    // reported as a damaged one, since what the reads gave cannot be
    // trusted.
    void DropIfLost() {
        if (mapped_ && PlatformMappedViewLost(bytes_)) Damaged();
    }

    // Whether every entry lies inside the file, its two lengths and strings.
    bool EntriesInside() const {
        u64 at = 12;
        for (u32 e = 0; e < count_; ++e) {
            if (at + 8 > size_) return false;
            u64 textAt = at + 4 + ReadLE32(bytes_ + at);
            if (textAt + 4 > size_) return false;
            at = textAt + 4 + ReadLE32(bytes_ + textAt);
            if (at > size_) return false;
        }
        return true;
    }

    // True for a file whose entries are sound, checked now if they were not
    // yet; a damaged one is dropped (false).
    bool EnsureChecked() {
        if (!bytes_) return false;
        if (checked_) return true;
        if (EntriesInside()) {
            checked_ = true;
            return true;
        }
        Damaged();
        return false;
    }

    // Drops the file as if it had never been taken, then reports it.
    void Damaged() {
        void (*report)() = onDamage_;
        Clear();
        id_ = 0;
        if (report) report();
    }

    static u32 NextId() {
        static u32 last = 0;
        if (++last == 0) ++last;
        return last;
    }

    // Walks that the index would have answered for less: about what making
    // it costs, counted in walks of the whole file.
    static constexpr u32 kWalkBudget = 8;

    // The offset of the last entry named k (n bytes, no NUL), or 0. A name
    // is compared only when its length fits: its stored length is n, or it
    // is longer and its first NUL is at n (a NUL ends a name).
    // Every step is bounds-checked, as a view's bytes may have changed since
    // the file was checked: a file found outside itself is dropped.
    u32 FindByWalk(const u8* k, u32 n) {
        if (!bytes_) return 0;
        u32 found = 0;
        u64 at = 12;
        // A name of the right length is first told apart by its last word:
        // names often share their beginning.
        constexpr u64 kNotCaseBits = ~namehash::kCaseBits;
        u64 head = 0;
        if (n >= 8) memcpy(&head, k + n - 8, 8);
        for (u32 e = 0; e < count_; ++e) {
            if (at + 8 > size_) return DropAsOutside();
            u32 raw = ReadLE32(bytes_ + at);
            if (at + 8 + raw > size_) return DropAsOutside();
            const u8* name = bytes_ + at + 4;
            // Equal without regard to case, the first n bytes hold no NUL
            // (the key has none), so the name ends at n.
            if (raw == n || (raw > n && name[n] == 0)) {
                u64 w = 0;
                if (n >= 8) memcpy(&w, name + n - 8, 8);
                if (((w ^ head) & kNotCaseBits) == 0 && EqualFolded(name, k, n))
                    found = static_cast<u32>(at);
            }
            at += 4 + raw;
            at += 4 + u64{ReadLE32(bytes_ + at)};
        }
        return at > size_ ? DropAsOutside() : found;
    }

    // For a walk of a checked file that found an entry outside it: the file
    // changed under its view, and is dropped as a damaged one. 0 (no entry).
    u32 DropAsOutside() {
        Damaged();
        return 0;
    }

    // The text of the entry at an offset that a walk found (its lengths at
    // least eight bytes before the end); false when it lies outside the file.
    bool TextAt(u32 at, const u8** text, u32* length) {
        const u64 lengthAt = u64{at} + 4 + ReadLE32(bytes_ + at);
        const u32 n = lengthAt + 4 <= size_ ? ReadLE32(bytes_ + lengthAt) : 0;
        if (lengthAt + 4 + n > size_) {
            DropAsOutside();
            return false;
        }
        *length = n;
        *text = bytes_ + lengthAt + 4;
        return true;
    }

    static void Release(const u8* bytes, u32 size, bool mapped) {
        if (mapped)
            PlatformUnmapFile(bytes, size);
        else
            FreeMemory(const_cast<u8*>(bytes));
    }

    // The name of the entry at an offset and its length up to its first NUL.
    // The name is cut at the file's end (at lies at least eight bytes before it).
    u32 NameAt(u32 at, const u8** name) const {
        u32 raw = ReadLE32(bytes_ + at);
        if (raw > size_ - at - 4) raw = size_ - at - 4;
        *name = bytes_ + at + 4;
        const void* nul = memchr(*name, 0, raw);
        return nul ? static_cast<u32>(static_cast<const u8*>(nul) - *name) : raw;
    }

    // The index of the entries' offsets by their names' hashes; false
    // without memory, or when the file turns out to have changed under its
    // view (it is then dropped).
    bool BuildIndex() {
        if (!index_.Reserve(count_)) return false;
        u64 at = 12;
        for (u32 e = 0; e < count_; ++e) {
            // A view's bytes may have changed since they were checked: each
            // length is read once and tested.
            const u32 raw = at + 8 <= size_ ? ReadLE32(bytes_ + at) : 0;
            if (at + 8 + raw > size_) {
                DropAsOutside();
                return false;
            }
            const u8* name = bytes_ + at + 4;
            u32 n = raw;
            bool sawNul = false;
            u32 h = HashNameFolded<true>(name, n, bytes_ + size_, &sawNul);
            if (sawNul) {
                n = NameAt(static_cast<u32>(at), &name);
                h = HashFolded(name, n, bytes_ + size_);
            }
            // A later entry of the same name stands for it, as it replaces
            // the text in the table.
            index_.Put(h, static_cast<u32>(at), [&](u32 other) {
                const u8* otherName = nullptr;
                return NameAt(other, &otherName) == n && EqualFolded(otherName, name, n);
            });
            at += 4 + raw;
            at += 4 + u64{ReadLE32(bytes_ + at)};
        }
        indexed_ = true;
        return true;
    }

    const u8* bytes_ = nullptr;
    bool mapped_ = false; // bytes_ is a view of the file, not a block
    u32 size_ = 0;
    u32 count_ = 0;
    COpenTable index_;     // entry offsets by name, once made
    bool indexed_ = false; // the index is made
    u32 walked_ = 0;
    bool checked_ = true;          // every entry known to lie inside the file
    void (*onDamage_)() = nullptr; // called when a walk finds the file damaged
    u32 id_ = 0;                   // of this holding, 0 for none
};

constinit CLanguageFileIndex g_LanguageFile;

} // namespace

int HasLanguageFileInPlace() {
    return g_LanguageFile.IsLoaded() ? 1 : 0;
}

u32 LanguageFileInPlaceId() {
    return g_LanguageFile.Id();
}

void SettleLanguageFileInPlace() {
    g_LanguageFile.Settle();
}

bool FindInLanguageFileInPlace(const char* key, const u8** text, u32* length) {
    return g_LanguageFile.IsLoaded() && g_LanguageFile.Find(key, text, length);
}

bool WalkLanguageFileInPlace(CLanguageFileWalk& walk) {
    return g_LanguageFile.Walk(walk);
}

int LoadLanguageFileInPlace(void (*onDamage)(), u32 viewFrom) {
    g_LanguageFile.Clear();
    CSharedString path = GetModuleRelativePath(kLanguageFileName);
    PlatformFile f = PlatformOpenFile(path.GetText(), ePlatformReadExisting);
    if (f == kInvalidFile) return 0;
    int64_t size = 0;
    u8 head[4] = {};
    u32 got = 0;
    if (!PlatformSeekFile(f, 0, 2, &size) || !PlatformSeekFile(f, 0, 0, nullptr) ||
        size > 0x7FFFFFFF || !PlatformReadFile(f, head, 4, &got) || got < 4 ||
        ReadLE32(head) != kLanguageMagic) {
        PlatformCloseFile(f);
        // A file that begins with a stream header is the stream reader's
        // to unpack; anything else it would refuse as well.
        if (got == 4 && IsStreamHeaderWord(ReadLE32(head))) return LoadLanguageFile();
        return 0;
    }
    SetTranslateHook(Translate);
    u32 total = static_cast<u32>(size);
    // A large file is viewed, so that it costs no memory of its own; one
    // that cannot be viewed is read.
    if (total >= viewFrom) {
        if (const void* view = PlatformMapFileToRead(f, total)) {
            PlatformCloseFile(f);
            return g_LanguageFile.Take(static_cast<const u8*>(view), total, true, onDamage) ? 1 : 0;
        }
    }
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
    return g_LanguageFile.Take(bytes, have, false, onDamage) ? 1 : 0;
}
