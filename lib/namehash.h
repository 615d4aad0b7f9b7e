#pragma once
// The one hash and the one case-insensitive comparison of names for the
// project's lookup tables (the map buckets' HashKey is another matter: it
// fixes the order in which stored files list their entries). Names are
// mixed eight bytes at a time because hashing is most of what a lookup
// costs; folding sets bit 5 of every byte, which maps A-Z onto a-z (and a
// few other bytes onto each other, which costs no more than a shared
// slot), so names equal under FoldAscii hash alike.
#include "ascii.h"
#include "memory.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace namehash {

using u64 = uint64_t;
constexpr u64 kWordOnes = 0x0101010101010101ull;
constexpr u64 kCaseBits = 0x20 * kWordOnes;
constexpr u64 kMix = 0x9E3779B97F4A7C15ull;

inline u64 MixWord(u64 h, u64 w) {
    h = (h ^ (w | kCaseBits)) * kMix;
    return (h << 27) | (h >> 37);
}

// The high bit of each byte of w that is 0 (and maybe of some after one).
constexpr u64 ZeroBytes(u64 w) {
    return (w - kWordOnes) & ~w & (0x80 * kWordOnes);
}

} // namespace namehash

// The hash of the n bytes at p, folded. Bytes up to end may be read (and
// are masked off) where the name is shorter than a word: a name inside a
// larger block costs no byte loop. With checkNul the words are also tested
// for a NUL, and *sawNul tells whether one lay within the n bytes (the hash
// is then of no use).
template <bool checkNul = false>
u32 HashNameFolded(const u8* p, u32 n, const u8* end, bool* sawNul = nullptr) {
    using namespace namehash;
    u64 h = n;
    u64 zeros = 0;
    for (; n >= 8; p += 8, n -= 8) {
        u64 w;
        memcpy(&w, p, 8);
        if constexpr (checkNul) zeros |= ZeroBytes(w);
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
            if constexpr (checkNul) zeros |= ZeroBytes(w | ~keep);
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

// Whether the n bytes at a and at b are equal with ASCII letters folded.
inline bool EqualFolded(const u8* a, const u8* b, u32 n) {
    for (u32 i = 0; i < n; ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}
