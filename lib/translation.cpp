#include "translation.h"

#include "ascii.h"
#include "byteorder.h"
#include "objectstream.h"
#include "platform.h"

#include <bit>
#include <cstring>

constinit CStringMap g_TranslationTable(10);

namespace {

bool EqualFolded(const u8* a, const u8* b, u32 n) {
    // Names that differ beyond bit 5 of a byte differ in any case: most
    // pairs are told apart eight bytes at a time, and only the rest byte by
    // byte.
    constexpr uint64_t kNotCaseBits = ~(0x2020202020202020ull);
    u32 i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        memcpy(&x, a + i, 8);
        memcpy(&y, b + i, 8);
        if ((x ^ y) & kNotCaseBits) return false;
    }
    for (u32 j = i; j < n; ++j)
        if ((a[j] ^ b[j]) & 0xDF) return false;
    for (i = 0; i < n; ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// Eight bytes at a time, A-Z folded to a-z in the word: the hash of a name
// costs a few instructions per word. The slot is taken from the top bits,
// the well-mixed ones.
using u64 = uint64_t;

constexpr u64 kWordOnes = 0x0101010101010101ull;

// For the hash only: setting bit 5 of every byte maps A-Z onto a-z (and a
// few other bytes onto each other, which costs no more than a shared slot).
// Names that agree without regard to case hash alike.
inline u64 FoldWord(u64 w) {
    return w | (0x20 * kWordOnes);
}

// The walks of the file go through it in order, each step waiting for the
// length before it: asking for the bytes well ahead keeps that chain from
// waiting on memory at every line (a file just read or viewed is not in the
// cache yet). A hint only: an address past the end is never read.
inline void ReadAhead(const u8* bytes, u64 at) {
#if defined(__GNUC__)
    constexpr u64 kAhead = 4096;
    const uintptr_t p = reinterpret_cast<uintptr_t>(bytes) + at + kAhead;
    __builtin_prefetch(reinterpret_cast<const void*>(p));
    __builtin_prefetch(reinterpret_cast<const void*>(p + 64));
#else
    (void)bytes;
    (void)at;
#endif
}

inline u64 MixWord(u64 h, u64 w) {
    h = (h ^ FoldWord(w)) * 0x9E3779B97F4A7C15ull;
    return (h << 27) | (h >> 37);
}

// The value, which the compiler then no longer knows: a constant passed
// through it before a loop stays in a register there instead of being made
// again at every turn.
inline u64 Opaque(u64 v) {
#if defined(__GNUC__)
    asm("" : "+r"(v));
#endif
    return v;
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

// The keys of one walk that asks them all: a table by hash (open
// addressing, -1 free), the lengths among them, and a byte per signature of
// the length and the last word of each key of eight bytes or more. Most
// names of a file are told apart by a length and a signature, without a
// hash.
class CKeyBatch {
  public:
    CKeyBatch(const u8* const* keys, const u32* lengths, int count, u8* hits)
        : keys_(keys), lengths_(lengths), hits_(hits) {
        while (slotCount_ < static_cast<u32>(count) * 2)
            slotCount_ *= 2;
        table_ = static_cast<int*>(AllocZeroed(size_t{slotCount_} * sizeof(int)));
        hashes_ = static_cast<u32*>(AllocZeroed(size_t(count) * sizeof(u32)));
        signatures_ = static_cast<u8*>(AllocZeroed(kSignatures));
        if (!IsReady()) return;
        for (int i = 0; i < count; ++i)
            if (lengths[i] < shortest_) shortest_ = lengths[i];
        if (count > 0) {
            wordFrom_ = shortest_ > 8 ? shortest_ : 8;
            wordSpan_ = shortest_ + 8 - wordFrom_;
        }
        const u32 mask = slotCount_ - 1;
        for (u32 i = 0; i < slotCount_; ++i)
            table_[i] = -1;
        for (int i = 0; i < count; ++i) {
            u32 n = lengths[i];
            hashes_[i] = HashFolded(keys[i], n, keys[i] + n);
            u32 j = hashes_[i] & mask;
            while (table_[j] >= 0)
                j = (j + 1) & mask;
            table_[j] = i;
            if (n < kShortLengths)
                lengthSet_[n / 64] |= u64{1} << (n % 64);
            else
                longKey_ = true;
            if (n >= 8) {
                u64 w;
                memcpy(&w, keys[i] + n - 8, 8);
                signatures_[Signature(u64{n} - wordFrom_, w)] = 1;
            }
        }
    }
    ~CKeyBatch() {
        FreeMemory(table_);
        FreeMemory(hashes_);
        FreeMemory(signatures_);
    }
    CKeyBatch(const CKeyBatch&) = delete;
    CKeyBatch& operator=(const CKeyBatch&) = delete;

    bool IsReady() const { return table_ && hashes_ && signatures_; }

    // Offers the names of the count entries that follow the 12 bytes of a
    // file's head (size bytes at bytes); with check, stops at the first entry
    // that runs past the end (false). An entry's length words are read only
    // once they are known to lie inside the file.
    template <bool check> bool OfferEntries(const u8* bytes, u64 size, u32 count) {
        if (shortest_ >= 8) return OfferEach<check, true>(bytes, size, count);
        return OfferEach<check, false>(bytes, size, count);
    }

  private:
    // How a run of the walk's loop ended.
    enum class EStop { kEnd, kDamaged, kOffer };

    // The walk: runs of the loop between the names that need a closer look.
    template <bool check, bool wide> bool OfferEach(const u8* bytes, u64 size, u32 count) {
        u64 q = 12 + 8;
        u32 left = count;
        const u8* name = nullptr;
        u32 raw = 0;
        for (;;) {
            switch (Scan<check, wide>(bytes, size, q, left, &name, &raw)) {
            case EStop::kEnd:
                return !check || q - 8 <= size;
            case EStop::kDamaged:
                return false;
            case EStop::kOffer:
                OfferAnyLength(name, raw, bytes + size);
                break;
            }
        }
    }

    // The walk's loop, from the entry that q is eight bytes into, with left
    // entries to go; it stops past a name that needs OfferAnyLength (given in
    // name and raw). It calls nothing, and so keeps its values and constants
    // in registers. t is four bytes past an entry's text length: each bounds
    // test is one comparison with the size. With wide (no key under eight
    // bytes) the one-word lengths are a span of nine, a constant.
    template <bool check, bool wide>
    EStop Scan(const u8* bytes, u64 size, u64& q, u32& left, const u8** name, u32* raw) const {
        const u64 belowFrom = Opaque(0 - u64{wordFrom_});
        const u64 span = wide ? 8 : wordSpan_;
        const u32 shortest = shortest_;
        const u8* const signatures = signatures_;
        const Words c = {Opaque(kWords.caseBits), Opaque(kWords.minusOnes), Opaque(kWords.highs),
                         Opaque(kWords.mix)};
        while (left != 0) {
            --left;
            if constexpr (check) {
                if (q > size) return EStop::kDamaged;
            }
            const u32 n = ReadLE32(bytes + q - 8);
            ReadAhead(bytes, q);
            const u64 t = q + n;
            if constexpr (check) {
                if (t > size) return EStop::kDamaged;
            }
            // The name's last word when it has eight bytes or more; inside
            // the file in any case, as the head comes before the first name.
            u64 w;
            memcpy(&w, bytes + t - 12, 8);
            q = t + 8 + ReadLE32(bytes + t - 4);
            // Most names are no more than a word longer than the shortest
            // key: their last word alone holds every place from which a NUL
            // would matter (one before that leaves the name shorter than
            // any key). One test for both a NUL and the signature of a key
            // (which holds the length). Below the one-word lengths, r wraps
            // to above any length: with wide (they start at the shortest
            // length) its sign then tells a name shorter than every key.
            const u64 r = n + belowFrom;
            if (r <= span ? (ZeroBytes(w, c) | signatures[Signature(r, w, c)]) != 0
                          : (wide ? static_cast<int64_t>(r) >= 0 : n >= shortest)) {
                *name = bytes + t - n - 4;
                *raw = n;
                return EStop::kOffer;
            }
        }
        return EStop::kEnd;
    }

    // The rare names, out of the walk's loop. A name shorter than every key
    // is none of them: the loop does not offer it.
    [[gnu::noinline]] void OfferAnyLength(const u8* name, u32 raw, const u8* end) {
        if (raw >= 8) {
            u64 w;
            memcpy(&w, name + raw - 8, 8);
            // A NUL from the shortest key's length on (the last word, and
            // the words before it down to there): the name is shorter than
            // it is stored.
            bool nul = HasZeroByte(w);
            for (u32 i = shortest_; i + 8 < raw && !nul; i += 8) {
                u64 v;
                memcpy(&v, name + i, 8);
                nul = HasZeroByte(v);
            }
            if (!nul) {
                if (signatures_[Signature(u64{raw} - wordFrom_, w)]) Match(name, raw, end);
                return;
            }
        }
        const void* nul = memchr(name, 0, raw);
        u32 n = nul ? static_cast<u32>(static_cast<const u8*>(nul) - name) : raw;
        if (LengthWanted(n)) Match(name, n, end);
    }

    // The constants of the walk's word tests: its loop holds them in
    // registers.
    struct Words {
        u64 caseBits, minusOnes, highs, mix;
    };
    static constexpr Words kWords = {0x20 * kWordOnes, 0 - kWordOnes, 0x80 * kWordOnes,
                                     0x9E3779B97F4A7C15ull};

    // The high bit of each byte that is 0 (and maybe of some after one).
    static u64 ZeroBytes(u64 w, const Words& c = kWords) {
        return (w + c.minusOnes) & ~w & c.highs;
    }
    static bool HasZeroByte(u64 w) { return ZeroBytes(w) != 0; }

    static constexpr u32 kShortLengths = 256;
    static constexpr u32 kSignatures = 32768;

    // From a name's length past the shortest one-word length (r) and its
    // last word, folded as the hash folds it.
    static u32 Signature(u64 r, u64 lastWord, const Words& c = kWords) {
        constexpr int kShift = 64 - std::countr_zero(kSignatures);
        return static_cast<u32>((((lastWord | c.caseBits) ^ r) * c.mix) >> kShift);
    }
    bool LengthWanted(u32 n) const {
        return n < kShortLengths ? (lengthSet_[n / 64] >> (n % 64)) & 1 : longKey_;
    }
    // Marks the keys equal to the name's first n bytes (no NUL among them).
    [[gnu::noinline]] void Match(const u8* name, u32 n, const u8* end) {
        const u32 mask = slotCount_ - 1;
        u32 h = HashFolded(name, n, end);
        for (u32 j = h & mask; table_[j] >= 0; j = (j + 1) & mask) {
            int i = table_[j];
            if (hashes_[i] == h && lengths_[i] == n && EqualFolded(name, keys_[i], n)) hits_[i] = 1;
        }
    }

    const u8* const* keys_;
    const u32* lengths_;
    u8* hits_;
    u32 slotCount_ = 16;
    int* table_ = nullptr;
    u32* hashes_ = nullptr;
    u64 lengthSet_[kShortLengths / 64] = {};
    bool longKey_ = false;
    u32 shortest_ = 0xFFFFFFFFu;
    // The walk's one-word lengths: wordFrom_ to wordFrom_ + wordSpan_.
    u32 wordFrom_ = 0xFFFFFFFFu;
    u32 wordSpan_ = 0;
    u8* signatures_ = nullptr; // kSignatures, 1 for a key's
};

// A language file held as the bytes of the file. Its entries are found
// through a table of their offsets (open addressing, 0 for a free slot),
// made when the first lookup comes: a run that never asks pays only the
// read. Names end at their first NUL, as the strings of the table do.
class CLanguageFileIndex {
  public:
    ~CLanguageFileIndex() { Clear(); }

    void Clear() {
        Release(bytes_, size_, mapped_);
        FreeMemory(slots_);
        bytes_ = nullptr;
        slots_ = nullptr;
        mapped_ = false;
        checked_ = true;
        onDamage_ = nullptr;
        size_ = count_ = mask_ = walked_ = 0;
        ClearExpected();
    }

    // Takes size bytes that start with the magic: a block from AllocZeroed,
    // or a view of the file from PlatformMapFileToRead when mapped. False
    // (and the bytes given back) when they are no language file the stream
    // reader would load in full. The bytes are only ever read. With
    // onDamage, only the head is checked here and the entries at the first
    // walk, which then drops a damaged file and calls onDamage.
    bool Take(const u8* bytes, u32 size, bool mapped, void (*onDamage)()) {
        Clear();
        bool ok = size >= 12 && ReadLE32(bytes + 4) == kLanguageVersion;
        u32 count = ok ? ReadLE32(bytes + 8) : 0;
        // Each pair takes at least eight bytes.
        if (ok && (count > 0x1FFFFFFFu || count * 8 > size - 12)) ok = false;
        if (!ok) {
            Release(bytes, size, mapped);
            return false;
        }
        bytes_ = bytes;
        size_ = size;
        mapped_ = mapped;
        count_ = count;
        checked_ = false;
        if (onDamage) {
            onDamage_ = onDamage;
            return true;
        }
        return EnsureChecked() && !Lost();
    }

    // Walks a file whose entries are not checked yet, if there is one: the
    // expected keys are answered on the way.
    void Settle() {
        if (!bytes_ || checked_) return;
        if (expectedPending_) {
            expectedPending_ = false;
            MarkKnown(expectedNames_, expectedLengths_, static_cast<int>(expectedCount_),
                      expectedKnown_);
        } else {
            EnsureChecked();
        }
        Lost();
    }

    // Whether the file was cut short under its view while it was read: it is
    // then dropped and reported as a damaged one, since what the reads gave
    // cannot be trusted.
    bool Lost() {
        if (!mapped_ || !PlatformMappedViewLost(bytes_)) return false;
        Damaged();
        return true;
    }

    bool IsLoaded() const { return bytes_ != nullptr; }

    // The text of the entry named key (the file's last entry of that name);
    // false when there is none. The first lookups walk the file: a small
    // script asks a few, and a walk costs a fraction of making the index.
    bool Find(const char* key, const u8** text, u32* textLength) {
        const bool found = FindEntry(key, text, textLength);
        return !Lost() && found;
    }

    // For each of count keys (lengths given), whether the file has an entry
    // of that name: hits[i], zero when given, is set to 1 for those it has
    // (none when the file turns out damaged). One walk answers them all, and
    // the expected keys still unanswered with them; once the index is made,
    // it answers.
    void MarkKnown(const u8* const* keys, const u32* lengths, int count, u8* hits) {
        if (!bytes_ || count <= 0) return;
        // The expected keys' answers go with a file that is dropped.
        const bool expectedOnes = hits == expectedKnown_;
        MarkKnownEntries(keys, lengths, count, hits);
        // A file dropped on the way answers nothing.
        if (!Lost() && bytes_) return;
        if (!expectedOnes) memset(hits, 0, size_t(count));
    }

  private:
    bool FindEntry(const char* key, const u8** text, u32* textLength) {
        if (!EnsureChecked()) return false;
        const u8* k = reinterpret_cast<const u8*>(key ? key : "");
        u32 n = static_cast<u32>(strlen(key ? key : ""));
        if (!slots_ && walked_ < kWalkBudget) {
            ++walked_;
            u32 at = FindByWalk(k, n);
            return at != 0 && TextAt(at, text, textLength);
        }
        if (!slots_ && !BuildIndex()) return false;
        u32 h = HashFolded(k, n, k + n);
        for (u32 i = h >> shift_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.at == 0) return false;
            const u8* name = nullptr;
            if (slot.hash == h && NameAt(slot.at, &name) == n && EqualFolded(name, k, n))
                return TextAt(slot.at, text, textLength);
        }
    }

    void MarkKnownEntries(const u8* const* keys, const u32* lengths, int count, u8* hits) {
        if (slots_) {
            for (int i = 0; i < count; ++i) {
                const u8* text = nullptr;
                u32 length = 0;
                if (Find(reinterpret_cast<const char*>(keys[i]), &text, &length)) hits[i] = 1;
            }
            return;
        }
        if (!expectedPending_ || !WalkWithExpected(keys, lengths, count, hits))
            Walk(keys, lengths, count, hits);
    }

  public:
    // Keeps count keys (lengths given) for ExpectedAnswer, which matches a
    // key byte for byte; the next walk of the file answers them all. Keys
    // that are empty or hold a NUL are left to the lookups. False (nothing
    // kept) when memory runs short.
    bool Expect(const char* const* keys, const u32* lengths, int count) {
        ClearExpected();
        if (!bytes_ || count <= 0 || count > (1 << 24)) return false;
        size_t total = 0;
        for (int i = 0; i < count; ++i)
            total += lengths[i];
        u32 slotCount = 16;
        while (slotCount < static_cast<u32>(count) * 2)
            slotCount *= 2;
        expectedSlots_ = static_cast<ExpectedSlot*>(AllocZeroed(slotCount * sizeof(ExpectedSlot)));
        // Each key ends in a NUL, as the index's lookups take it.
        expectedText_ = static_cast<u8*>(AllocZeroed(total + size_t(count) + 1));
        expectedNames_ = static_cast<const u8**>(AllocZeroed(size_t(count) * sizeof(u8*)));
        expectedLengths_ = static_cast<u32*>(AllocZeroed(size_t(count) * sizeof(u32)));
        expectedKnown_ = static_cast<u8*>(AllocZeroed(size_t(count)));
        if (!expectedSlots_ || !expectedText_ || !expectedNames_ || !expectedLengths_ ||
            !expectedKnown_) {
            ClearExpected();
            return false;
        }
        expectedMask_ = slotCount - 1;
        u8* at = expectedText_;
        for (int i = 0; i < count; ++i) {
            u32 n = lengths[i];
            if (n == 0 || memchr(keys[i], 0, n)) continue;
            memcpy(at, keys[i], n);
            at[n] = 0;
            if (AddExpected(at, n)) at += n + 1;
        }
        expectedPending_ = expectedCount_ > 0;
        return true;
    }

    // 1 or 0 for a key that Expect was given, -1 for any other.
    int ExpectedAnswer(const char* key) {
        if (!expectedSlots_) return -1;
        const u8* k = reinterpret_cast<const u8*>(key);
        u32 n = static_cast<u32>(strlen(key));
        u32 h = HashFolded(k, n, k + n);
        for (u32 i = h & expectedMask_;; i = (i + 1) & expectedMask_) {
            const ExpectedSlot& slot = expectedSlots_[i];
            if (slot.entry == 0) return -1;
            const u32 e = slot.entry - 1;
            if (slot.hash != h || expectedLengths_[e] != n || memcmp(expectedNames_[e], k, n))
                continue;
            if (expectedPending_) {
                expectedPending_ = false;
                MarkKnown(expectedNames_, expectedLengths_, static_cast<int>(expectedCount_),
                          expectedKnown_);
                // A file found damaged is gone, and the keys with it.
                if (!bytes_) return 0;
            }
            return expectedKnown_[e];
        }
    }

  private:
    // A key that Expect was given: its place in the lists, from 1 (0 for a
    // free slot).
    struct ExpectedSlot {
        u32 entry;
        u32 hash;
    };

    // Adds the key (n bytes at name) to the lists; false when it is there.
    bool AddExpected(const u8* name, u32 n) {
        u32 h = HashFolded(name, n, name + n);
        for (u32 i = h & expectedMask_;; i = (i + 1) & expectedMask_) {
            ExpectedSlot& slot = expectedSlots_[i];
            if (slot.entry == 0) {
                expectedNames_[expectedCount_] = name;
                expectedLengths_[expectedCount_] = n;
                slot = ExpectedSlot{++expectedCount_, h};
                return true;
            }
            const u32 e = slot.entry - 1;
            if (slot.hash == h && expectedLengths_[e] == n && !memcmp(expectedNames_[e], name, n))
                return false;
        }
    }

    void ClearExpected() {
        FreeMemory(expectedSlots_);
        FreeMemory(expectedText_);
        FreeMemory(expectedNames_);
        FreeMemory(expectedLengths_);
        FreeMemory(expectedKnown_);
        expectedSlots_ = nullptr;
        expectedText_ = nullptr;
        expectedNames_ = nullptr;
        expectedLengths_ = nullptr;
        expectedKnown_ = nullptr;
        expectedMask_ = expectedCount_ = 0;
        expectedPending_ = false;
    }

    // MarkKnown's walk, with the expected keys after the given ones; false
    // (nothing asked) when memory runs short.
    bool WalkWithExpected(const u8* const* keys, const u32* lengths, int count, u8* hits) {
        const size_t all = size_t(count) + expectedCount_;
        auto* names = static_cast<const u8**>(AllocZeroed(all * sizeof(u8*)));
        auto* sizes = static_cast<u32*>(AllocZeroed(all * sizeof(u32)));
        auto* answers = static_cast<u8*>(AllocZeroed(all));
        bool ok = names && sizes && answers;
        if (ok) {
            memcpy(names, keys, size_t(count) * sizeof(u8*));
            memcpy(names + count, expectedNames_, expectedCount_ * sizeof(u8*));
            memcpy(sizes, lengths, size_t(count) * sizeof(u32));
            memcpy(sizes + count, expectedLengths_, expectedCount_ * sizeof(u32));
            Walk(names, sizes, static_cast<int>(all), answers);
            // A file found damaged is gone, and the expected keys with it.
            if (bytes_) {
                for (int i = 0; i < count; ++i)
                    if (answers[i]) hits[i] = 1;
                memcpy(expectedKnown_, answers + count, expectedCount_);
                expectedPending_ = false;
            }
        }
        FreeMemory(names);
        FreeMemory(sizes);
        FreeMemory(answers);
        return ok;
    }

    // One walk for count keys: hashes only the names that may be one of them.
    // The first walk of a file checks its entries too.
    void Walk(const u8* const* keys, const u32* lengths, int count, u8* hits) {
        ++walked_;
        bool sound = true;
        {
            CKeyBatch batch(keys, lengths, count, hits);
            if (!batch.IsReady()) {
                if (!EnsureChecked()) return;
                for (int i = 0; i < count; ++i)
                    if (FindByWalk(keys[i], lengths[i])) hits[i] = 1;
                return;
            }
            // A view's bytes may change under it (another program writing the
            // file): only a block read once stays as it was checked.
            if (checked_ && !mapped_)
                batch.OfferEntries<false>(bytes_, size_, count_);
            else
                sound = batch.OfferEntries<true>(bytes_, size_, count_);
        }
        if (sound) {
            checked_ = true;
            return;
        }
        memset(hits, 0, size_t(count));
        Damaged();
    }

    // Whether every entry lies inside the file, its two lengths and strings.
    bool EntriesInside() const {
        u64 at = 12;
        for (u32 e = 0; e < count_; ++e) {
            if (at + 8 > size_) return false;
            ReadAhead(bytes_, at);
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
        if (report) report();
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
        constexpr u64 kNotCaseBits = ~(0x20 * kWordOnes);
        u64 head = 0;
        if (n >= 8) memcpy(&head, k + n - 8, 8);
        for (u32 e = 0; e < count_; ++e) {
            if (at + 8 > size_) return Outside();
            ReadAhead(bytes_, at);
            u32 raw = ReadLE32(bytes_ + at);
            if (at + 8 + raw > size_) return Outside();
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
        return at > size_ ? Outside() : found;
    }

    // A walk of a checked file that found an entry outside it: the file
    // changed under its view, and is dropped as a damaged one. 0 (no entry).
    u32 Outside() {
        Damaged();
        return 0;
    }

    // The text of the entry at an offset that a walk found (its lengths at
    // least eight bytes before the end); false when it lies outside the file.
    bool TextAt(u32 at, const u8** text, u32* length) {
        const u64 lengthAt = u64{at} + 4 + ReadLE32(bytes_ + at);
        const u32 n = lengthAt + 4 <= size_ ? ReadLE32(bytes_ + lengthAt) : 0;
        if (lengthAt + 4 + n > size_) {
            Outside();
            return false;
        }
        *length = n;
        *text = bytes_ + lengthAt + 4;
        return true;
    }

  private:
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
        u64 at = 12;
        for (u32 e = 0; e < count_; ++e) {
            // A view's bytes may have changed since they were checked: each
            // length is read once and tested.
            ReadAhead(bytes_, at);
            const u32 raw = at + 8 <= size_ ? ReadLE32(bytes_ + at) : 0;
            if (at + 8 + raw > size_) {
                FreeMemory(pending);
                FreeMemory(slots_);
                slots_ = nullptr;
                Outside();
                return false;
            }
            const u8* name = bytes_ + at + 4;
            u32 n = raw;
            bool sawNul = false;
            u32 h = HashWords<true>(name, n, bytes_ + size_, &sawNul);
            if (sawNul) {
                n = NameAt(static_cast<u32>(at), &name);
                h = HashFolded(name, n, bytes_ + size_);
            }
            pending[e] = Slot{static_cast<u32>(at), h};
            at += 4 + raw;
            at += 4 + u64{ReadLE32(bytes_ + at)};
        }
        constexpr u32 kAhead = 16;
        for (u32 e = 0; e < count_; ++e) {
            if (e + kAhead < count_)
                __builtin_prefetch(&slots_[pending[e + kAhead].hash >> shift_], 1);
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
                    if (NameAt(slot.at, &otherName) != n || !EqualFolded(otherName, name, n))
                        continue;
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

    const u8* bytes_ = nullptr;
    bool mapped_ = false; // bytes_ is a view of the file, not a block
    u32 size_ = 0;
    u32 count_ = 0;
    Slot* slots_ = nullptr;
    u32 mask_ = 0;
    u32 shift_ = 28;
    u32 walked_ = 0;
    bool checked_ = true;          // every entry known to lie inside the file
    void (*onDamage_)() = nullptr; // called when a walk finds the file damaged
    ExpectedSlot* expectedSlots_ = nullptr;
    u8* expectedText_ = nullptr;
    const u8** expectedNames_ = nullptr;
    u32* expectedLengths_ = nullptr;
    u8* expectedKnown_ = nullptr; // 1 for a key the file has, once asked
    u32 expectedMask_ = 0;
    u32 expectedCount_ = 0;
    bool expectedPending_ = false; // not asked yet
};

constinit CLanguageFileIndex g_LanguageFile;

} // namespace

int AddTranslation(const char* name, const char* text) {
    auto* node = g_TranslationTable.FindOrAdd(name);
    // A key that is its own text, as the index file's are, shares the key's
    // string when the two are the same bytes: one copy fewer per key.
    if (text && text == name && strcmp(node->key.GetText(), name) == 0)
        node->value = node->key;
    else
        node->value = text;
    return 1;
}

int IsTranslated(const char* name) {
    if (g_TranslationTable.Lookup(name)) return 1;
    if (!g_LanguageFile.IsLoaded()) return 0;
    int expected = g_LanguageFile.ExpectedAnswer(name ? name : "");
    if (expected >= 0) return expected;
    const u8* text = nullptr;
    u32 length = 0;
    return g_LanguageFile.Find(name, &text, &length) ? 1 : 0;
}

int HasLanguageFileInPlace() {
    return g_LanguageFile.IsLoaded() ? 1 : 0;
}

void SettleLanguageFileInPlace() {
    g_LanguageFile.Settle();
}

int ExpectLookups(const char* const* keys, const u32* lengths, int count) {
    return g_LanguageFile.Expect(keys, lengths, count) ? 1 : 0;
}

namespace {

// The first of count keys that is known before the language file is asked:
// in the table, or an earlier key of the same name (without regard to case,
// as the table compares); count for none. The earlier keys are found by a
// table of their own, which costs no string copies.
int FirstKnownBefore(const char* const* keys, int count) {
    u32 slotCount = 16;
    while (slotCount < static_cast<u32>(count) * 2)
        slotCount *= 2;
    const u32 mask = slotCount - 1;
    // Slots hold a key's number from 1 (0 free), beside its length.
    auto* slots = static_cast<u32*>(AllocZeroed(size_t{slotCount} * 2 * sizeof(u32)));
    CStringMap seen(10); // without the slots
    int first = count;
    for (int i = 0; i < first; ++i) {
        if (g_TranslationTable.Lookup(keys[i])) {
            first = i;
        } else if (!slots) {
            if (seen.Lookup(keys[i]))
                first = i;
            else
                seen[keys[i]] = CSharedString();
        } else {
            const u8* k = reinterpret_cast<const u8*>(keys[i]);
            const u32 n = static_cast<u32>(strlen(keys[i]));
            u32 j = HashFolded(k, n, k + n) & mask;
            for (; slots[2 * j]; j = (j + 1) & mask) {
                const u8* other = reinterpret_cast<const u8*>(keys[slots[2 * j] - 1]);
                if (slots[2 * j + 1] == n && EqualFolded(other, k, n)) break;
            }
            if (slots[2 * j]) {
                first = i;
            } else {
                slots[2 * j] = static_cast<u32>(i) + 1;
                slots[2 * j + 1] = n;
            }
        }
    }
    FreeMemory(slots);
    return first;
}

} // namespace

int FindFirstTranslated(const char* const* keys, int count) {
    if (count <= 0) return -1;
    const int first = FirstKnownBefore(keys, count);
    if (!g_LanguageFile.IsLoaded() || first == 0) return first < count ? first : -1;
    CArray<const u8*> names;
    CArray<u32> lengths;
    CArray<u8> hits;
    names.SetSize(first);
    lengths.SetSize(first);
    hits.SetSize(first);
    if (names.GetSize() != first || lengths.GetSize() != first || hits.GetSize() != first) {
        for (int i = 0; i < first; ++i)
            if (IsTranslated(keys[i])) return i;
        return first < count ? first : -1;
    }
    for (int i = 0; i < first; ++i) {
        names[i] = reinterpret_cast<const u8*>(keys[i]);
        lengths[i] = static_cast<u32>(strlen(keys[i]));
        hits[i] = 0;
    }
    g_LanguageFile.MarkKnown(names.GetData(), lengths.GetData(), first, hits.GetData());
    for (int i = 0; i < first; ++i)
        if (hits[i]) return i;
    return first < count ? first : -1;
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

int LoadLanguageFileInPlace(void (*onDamage)(), u32 viewFrom) {
    g_LanguageFile.Clear();
    CSharedString path = GetModuleRelativePath("language.lan");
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
