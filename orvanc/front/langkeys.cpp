// The compiler's lookups of many names in the language file held in place:
// the keys of the index file, a batch at a time, and the quoted strings of
// the source, found ahead of its parse. One walk over the file answers a
// whole batch (CKeyBatch), so that a run pays for one pass over a file of
// tens of thousands of entries instead of one per key; the answers for the
// source's strings are kept here and given when the parser asks them.
#include "langkeys.h"

#include "array.h"
#include "byteorder.h"
#include "languagefile.h"
#include "namehash.h"
#include "opentable.h"
#include "translation.h"

#include <bit>
#include <cstring>

namespace {

using u64 = uint64_t;

u32 HashFolded(const u8* p, u32 n, const u8* end) {
    return HashNameFolded(p, n, end);
}

// The keys of one walk that asks them all: a table by hash, the lengths
// among them, and a byte per signature of
// the length and the last word of each key of eight bytes or more. Most
// names of a file are told apart by a length and a signature, without a
// hash: hashing every name instead costs a small compile with a language
// file of 20,000 entries about a fifth more instructions. A few keys far
// shorter than most (a script's "OK") are kept out of that: a name can only
// be one of them if it is as long or holds a NUL at its length, which a
// byte or two of each name tells.
class CKeyBatch final : public CLanguageFileWalk {
  public:
    CKeyBatch(const u8* const* keys, const u32* lengths, int count, u8* hits)
        : keys_(keys), lengths_(lengths), hits_(hits) {
        tableReady_ = table_.Reserve(static_cast<u32>(count));
        signatures_ = static_cast<u8*>(AllocZeroed(kSignatures));
        if (!IsReady()) return;
        for (int i = 0; i < count; ++i) {
            u32 n = lengths[i];
            if (n < shortest_) shortest_ = n;
            table_.Add(HashFolded(keys[i], n, keys[i] + n), static_cast<u32>(i));
            if (n < kShortLengths)
                lengthSet_[n / 64] |= u64{1} << (n % 64);
            else
                longKey_ = true;
        }
        PickFarLengths(lengths, count);
        if (count > 0) {
            wordFrom_ = mainShortest_ > 8 ? mainShortest_ : 8;
            wordSpan_ = mainShortest_ + 8 - wordFrom_;
        }
        for (int i = 0; i < count; ++i) {
            u32 n = lengths[i];
            if (n >= 8) {
                u64 w;
                memcpy(&w, keys[i] + n - 8, 8);
                signatures_[Signature(u64{n} - wordFrom_, w)] = 1;
            }
        }
    }
    ~CKeyBatch() { FreeMemory(signatures_); }
    CKeyBatch(const CKeyBatch&) = delete;
    CKeyBatch& operator=(const CKeyBatch&) = delete;

    bool IsReady() const { return tableReady_ && signatures_; }

    // Offers the names of the count entries that follow the 12 bytes of a
    // file's head (size bytes at bytes); with check, stops at the first entry
    // that runs past the end (false). An entry's length words are read only
    // once they are known to lie inside the file.
    bool OfferEntries(const u8* bytes, u64 size, u32 count, bool check) override {
        const bool wide = mainShortest_ >= 8;
        if (farCount_ > 0) {
            if (check)
                return wide ? OfferEach<true, true, true>(bytes, size, count)
                            : OfferEach<true, false, true>(bytes, size, count);
            return wide ? OfferEach<false, true, true>(bytes, size, count)
                        : OfferEach<false, false, true>(bytes, size, count);
        }
        if (check)
            return wide ? OfferEach<true, true, false>(bytes, size, count)
                        : OfferEach<true, false, false>(bytes, size, count);
        return wide ? OfferEach<false, true, false>(bytes, size, count)
                    : OfferEach<false, false, false>(bytes, size, count);
    }

  private:
    // How a run of the walk's loop ended.
    enum class EStop { kEnd, kDamaged, kOffer };

    // The walk: runs of the loop between the names that need a closer look.
    template <bool check, bool wide, bool far>
    bool OfferEach(const u8* bytes, u64 size, u32 count) {
        u64 q = 12 + 8;
        u32 left = count;
        const u8* name = nullptr;
        u32 raw = 0;
        for (;;) {
            switch (Scan<check, wide, far>(bytes, size, q, left, &name, &raw)) {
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
    // name and raw). It calls nothing, and so keeps its values in
    // registers. t is four bytes past an entry's text length: each bounds
    // test is one comparison with the size. With wide (no key under eight
    // bytes but the far ones) the one-word lengths are a span of nine, a
    // constant; with far, the far keys' lengths are looked at as well.
    template <bool check, bool wide, bool far>
    EStop Scan(const u8* bytes, u64 size, u64& q, u32& left, const u8** name, u32* raw) const {
        const u64 belowFrom = 0 - u64{wordFrom_};
        const u64 span = wide ? 8 : wordSpan_;
        // With wide the one-word lengths start at the shortest length.
        const u32 shortest = wide ? wordFrom_ : mainShortest_;
        const u32 firstFar = farLengths_[0];
        const bool manyFar = farCount_ > 1;
        const u8* const signatures = signatures_;
        for (;;) {
            if (left-- == 0) return EStop::kEnd;
            if constexpr (check) {
                if (q > size) return EStop::kDamaged;
            }
            const u32 n = ReadLE32(bytes + q - 8);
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
            // any key but the far ones). One test for both a NUL and the
            // signature of a key (which holds the length). Below the one-word
            // lengths, r wraps to above any length.
            const u8* const at = bytes + t - n - 4;
            const u64 r = n + belowFrom;
            if (wide && r == 0) {
                // As long as the shortest key, as most names of a file are:
                // no look for a NUL, as one would leave the name shorter
                // than every key but the far ones (looked at apart).
                if (signatures[Signature(0, w)] == 0 &&
                    (!far || (at[firstFar] != 0 && !(manyFar && FarNul(at)))))
                    continue;
            } else if (wide && !far && static_cast<int64_t>(r) < 0) {
                // With wide (the one-word lengths start at the shortest
                // length) the sign of r tells a name shorter than every key.
                continue;
            } else if (r <= span) {
                // Every far key is shorter than such a name.
                if ((namehash::ZeroBytes(w) | signatures[Signature(r, w)]) == 0 &&
                    (!far || (at[firstFar] != 0 && !(manyFar && FarNul(at)))))
                    continue;
            } else if (!(wide && !far) && n < shortest && (!far || !MayBeFar(at, n))) {
                continue;
            }
            *name = at;
            *raw = n;
            return EStop::kOffer;
        }
    }

    // Whether a name longer than every far key has a NUL at the length of
    // one after the first.
    [[gnu::noinline]] bool FarNul(const u8* name) const {
        for (u32 i = 1; i < farCount_; ++i)
            if (name[farLengths_[i]] == 0) return true;
        return false;
    }

    // Whether a name of n stored bytes may be a far key: as long as one, or
    // a NUL at the length of one.
    bool MayBeFar(const u8* name, u32 n) const {
        for (u32 i = 0; i < farCount_; ++i) {
            const u32 p = farLengths_[i];
            if (p >= n) return p == n;
            if (name[p] == 0) return true;
        }
        return false;
    }

    // The far keys' lengths: at most kFarLengths of the shortest, each more
    // than a word shorter than the median key (most names of a file are
    // about as long as the keys asked of it); the others' shortest is
    // mainShortest_.
    void PickFarLengths(const u32* lengths, int count) {
        mainShortest_ = shortest_;
        if (count <= 1) return;
        // The median, from the keys counted at each short length; a key
        // from kShortLengths on counts above them all.
        u32 atLength[kShortLengths] = {};
        for (int i = 0; i < count; ++i)
            if (lengths[i] < kShortLengths) ++atLength[lengths[i]];
        u64 seen = 0;
        u32 median = kShortLengths;
        for (u32 n = 0; n < kShortLengths; ++n) {
            seen += atLength[n];
            if (2 * seen >= static_cast<u64>(count)) {
                median = n;
                break;
            }
        }
        for (u32 n = shortest_; n + 8 < median && farCount_ < kFarLengths; ++n)
            if (LengthWanted(n)) farLengths_[farCount_++] = n;
        if (farCount_ == 0) return;
        mainShortest_ = 0xFFFFFFFFu;
        for (int i = 0; i < count; ++i)
            if (lengths[i] > farLengths_[farCount_ - 1] && lengths[i] < mainShortest_)
                mainShortest_ = lengths[i];
        // Every key short: none of them is far.
        if (mainShortest_ == 0xFFFFFFFFu) {
            farCount_ = 0;
            mainShortest_ = shortest_;
        }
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

    static bool HasZeroByte(u64 w) { return namehash::ZeroBytes(w) != 0; }

    static constexpr u32 kShortLengths = 256;
    static constexpr u32 kFarLengths = 4;
    static constexpr u32 kSignatures = 32768;

    // From a name's length past the shortest one-word length (r) and its
    // last word, folded as the hash folds it.
    static u32 Signature(u64 r, u64 lastWord) {
        constexpr int kShift = 64 - std::countr_zero(kSignatures);
        return static_cast<u32>((((lastWord | namehash::kCaseBits) ^ r) * namehash::kMix) >>
                                kShift);
    }
    bool LengthWanted(u32 n) const {
        return n < kShortLengths ? (lengthSet_[n / 64] >> (n % 64)) & 1 : longKey_;
    }
    // Marks the keys equal to the name's first n bytes (no NUL among them).
    [[gnu::noinline]] void Match(const u8* name, u32 n, const u8* end) {
        // Every key of that name (a batch may hold one twice).
        table_.Find(HashFolded(name, n, end), [&](u32 i) {
            if (lengths_[i] == n && EqualFolded(name, keys_[i], n)) hits_[i] = 1;
            return false;
        });
    }

    const u8* const* keys_;
    const u32* lengths_;
    u8* hits_;
    COpenTable table_;
    bool tableReady_ = false;
    u64 lengthSet_[kShortLengths / 64] = {};
    bool longKey_ = false;
    u32 shortest_ = 0xFFFFFFFFu;
    u32 mainShortest_ = 0xFFFFFFFFu; // of the keys that are not far
    u32 farLengths_[kFarLengths] = {};
    u32 farCount_ = 0;
    // The walk's one-word lengths: wordFrom_ to wordFrom_ + wordSpan_.
    u32 wordFrom_ = 0xFFFFFFFFu;
    u32 wordSpan_ = 0;
    u8* signatures_ = nullptr; // kSignatures, 1 for a key's
};

// The keys that ExpectLookups kept, and their answers once a walk gave them.
class CExpectedKeys {
  public:
    ~CExpectedKeys() { Clear(); }

    // Keeps count keys (lengths given) for Answer, which matches a key byte
    // for byte; the next walk of the file answers them all. Keys that are
    // empty or hold a NUL are left to the lookups. False (nothing kept)
    // when no file is held or memory runs short.
    bool Expect(const char* const* keys, const u32* lengths, int count) {
        Clear();
        if (!HasLanguageFileInPlace() || count <= 0 || count > (1 << 24)) return false;
        size_t total = 0;
        for (int i = 0; i < count; ++i)
            total += lengths[i];
        // Each key ends in a NUL, as the lookups take it.
        text_ = static_cast<u8*>(AllocZeroed(total + size_t(count) + 1));
        names_ = static_cast<const u8**>(AllocZeroed(size_t(count) * sizeof(u8*)));
        lengths_ = static_cast<u32*>(AllocZeroed(size_t(count) * sizeof(u32)));
        known_ = static_cast<u8*>(AllocZeroed(size_t(count)));
        if (!table_.Reserve(static_cast<u32>(count)) || !text_ || !names_ || !lengths_ || !known_) {
            Clear();
            return false;
        }
        held_ = true;
        file_ = LanguageFileInPlaceId();
        u8* at = text_;
        for (int i = 0; i < count; ++i) {
            u32 n = lengths[i];
            if (n == 0 || memchr(keys[i], 0, n)) continue;
            memcpy(at, keys[i], n);
            at[n] = 0;
            if (Add(at, n)) at += n + 1;
        }
        pending_ = count_ > 0;
        return true;
    }

    // Whether keys are kept for the file held now.
    bool Held() {
        if (held_ && file_ != LanguageFileInPlaceId()) Clear();
        return held_;
    }
    bool Pending() { return Held() && pending_; }

    // 1 or 0 for a key that Expect was given, -1 for any other.
    int Answer(const char* key) {
        if (!Held()) return -1;
        const u8* k = reinterpret_cast<const u8*>(key);
        u32 n = static_cast<u32>(strlen(key));
        const long long e = Find(k, n, HashFolded(k, n, k + n));
        if (e < 0) return -1;
        if (pending_) {
            AnswerAlone();
            // A file found damaged is gone, and the keys with it.
            if (!Held()) return 0;
        }
        return known_[e];
    }

    // A walk for the kept keys alone.
    void AnswerAlone();

    // A walk for count keys with the kept ones after them; false (nothing
    // asked) when memory runs short.
    bool WalkWith(const u8* const* keys, const u32* lengths, int count, u8* hits);

  private:
    // The place of the kept key that is the n bytes at k, or -1.
    long long Find(const u8* k, u32 n, u32 hash) const {
        return table_.Find(hash,
                           [&](u32 e) { return lengths_[e] == n && !memcmp(names_[e], k, n); });
    }

    // Adds the key (n bytes at name) to the lists; false when it is there.
    bool Add(const u8* name, u32 n) {
        const u32 h = HashFolded(name, n, name + n);
        if (Find(name, n, h) >= 0) return false;
        names_[count_] = name;
        lengths_[count_] = n;
        table_.Add(h, count_++);
        return true;
    }

    void Clear() {
        table_.Clear();
        FreeMemory(text_);
        FreeMemory(names_);
        FreeMemory(lengths_);
        FreeMemory(known_);
        text_ = nullptr;
        names_ = nullptr;
        lengths_ = nullptr;
        known_ = nullptr;
        count_ = file_ = 0;
        held_ = pending_ = false;
    }

    COpenTable table_;
    u8* text_ = nullptr;
    const u8** names_ = nullptr;
    u32* lengths_ = nullptr;
    u8* known_ = nullptr; // 1 for a key the file has, once asked
    u32 count_ = 0;
    u32 file_ = 0;         // the holding the answers are for
    bool held_ = false;    // keys are kept
    bool pending_ = false; // not asked yet
};

constinit CExpectedKeys g_Expected;

// One walk for count keys, hits (zero when given) set to 1 for those the
// file has; none when the file turns out damaged. A batch that cannot be
// made asks the keys one by one.
void WalkKeys(const u8* const* keys, const u32* lengths, int count, u8* hits) {
    CKeyBatch batch(keys, lengths, count, hits);
    if (!batch.IsReady()) {
        for (int i = 0; i < count; ++i) {
            const u8* text = nullptr;
            u32 length = 0;
            if (FindInLanguageFileInPlace(reinterpret_cast<const char*>(keys[i]), &text, &length))
                hits[i] = 1;
        }
        // A file dropped on the way answers nothing.
        if (!HasLanguageFileInPlace()) memset(hits, 0, size_t(count));
        return;
    }
    if (!WalkLanguageFileInPlace(batch)) memset(hits, 0, size_t(count));
}

void CExpectedKeys::AnswerAlone() {
    pending_ = false;
    WalkKeys(names_, lengths_, static_cast<int>(count_), known_);
}

bool CExpectedKeys::WalkWith(const u8* const* keys, const u32* lengths, int count, u8* hits) {
    const size_t all = size_t(count) + count_;
    auto* names = static_cast<const u8**>(AllocZeroed(all * sizeof(u8*)));
    auto* sizes = static_cast<u32*>(AllocZeroed(all * sizeof(u32)));
    auto* answers = static_cast<u8*>(AllocZeroed(all));
    bool ok = names && sizes && answers;
    if (ok) {
        memcpy(names, keys, size_t(count) * sizeof(u8*));
        memcpy(names + count, names_, count_ * sizeof(u8*));
        memcpy(sizes, lengths, size_t(count) * sizeof(u32));
        memcpy(sizes + count, lengths_, count_ * sizeof(u32));
        WalkKeys(names, sizes, static_cast<int>(all), answers);
        // A file found damaged is gone, and the kept keys with it.
        if (Held()) {
            for (int i = 0; i < count; ++i)
                if (answers[i]) hits[i] = 1;
            memcpy(known_, answers + count, count_);
            pending_ = false;
        }
    }
    FreeMemory(names);
    FreeMemory(sizes);
    FreeMemory(answers);
    return ok;
}

// The first of count keys that is known before the language file is asked:
// in the table, or an earlier key of the same name (without regard to case,
// as the table compares); count for none. The earlier keys are found by a
// table of their own, which costs no string copies.
int FirstKnownBefore(const char* const* keys, int count) {
    COpenTable earlier;
    const bool indexed = earlier.Reserve(static_cast<u32>(count));
    CStringMap seen(10); // without the table
    int first = count;
    for (int i = 0; i < first; ++i) {
        if (g_TranslationTable.Lookup(keys[i])) {
            first = i;
        } else if (!indexed) {
            if (seen.Lookup(keys[i]))
                first = i;
            else
                seen[keys[i]] = CSharedString();
        } else {
            const u8* k = reinterpret_cast<const u8*>(keys[i]);
            const u32 n = static_cast<u32>(strlen(keys[i]));
            const u32 h = HashFolded(k, n, k + n);
            // An earlier key of n bytes that folds to this one (it ends where this one does).
            if (earlier.Find(h, [&](u32 e) {
                    const u8* other = reinterpret_cast<const u8*>(keys[e]);
                    return EqualFolded(other, k, n) && other[n] == 0;
                }) >= 0)
                first = i;
            else
                earlier.Add(h, static_cast<u32>(i));
        }
    }
    return first;
}

} // namespace

int ExpectLookups(const char* const* keys, const u32* lengths, int count) {
    return g_Expected.Expect(keys, lengths, count) ? 1 : 0;
}

int IsStringTranslated(const char* text) {
    if (g_TranslationTable.Lookup(text)) return 1;
    if (!HasLanguageFileInPlace()) return 0;
    int expected = g_Expected.Answer(text ? text : "");
    if (expected >= 0) return expected;
    const u8* found = nullptr;
    u32 length = 0;
    return FindInLanguageFileInPlace(text, &found, &length) ? 1 : 0;
}

void SettleLanguageFileLookups() {
    if (g_Expected.Pending()) g_Expected.AnswerAlone();
    SettleLanguageFileInPlace();
}

int FindFirstTranslated(const char* const* keys, int count) {
    if (count <= 0) return -1;
    const int first = FirstKnownBefore(keys, count);
    if (!HasLanguageFileInPlace() || first == 0) return first < count ? first : -1;
    CArray<const u8*> names;
    CArray<u32> lengths;
    CArray<u8> hits;
    names.SetSize(first);
    lengths.SetSize(first);
    hits.SetSize(first);
    if (names.GetSize() != first || lengths.GetSize() != first || hits.GetSize() != first) {
        for (int i = 0; i < first; ++i)
            if (IsStringTranslated(keys[i])) return i;
        return first < count ? first : -1;
    }
    for (int i = 0; i < first; ++i) {
        names[i] = reinterpret_cast<const u8*>(keys[i]);
        lengths[i] = static_cast<u32>(strlen(keys[i]));
        hits[i] = 0;
    }
    if (!g_Expected.Pending() ||
        !g_Expected.WalkWith(names.GetData(), lengths.GetData(), first, hits.GetData()))
        WalkKeys(names.GetData(), lengths.GetData(), first, hits.GetData());
    for (int i = 0; i < first; ++i)
        if (hits[i]) return i;
    return first < count ? first : -1;
}
