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

template <bool fold> u64 MixWord(u64 h, u64 w) {
    if constexpr (fold) w |= kCaseBits;
    h = (h ^ w) * kMix;
    return (h << 27) | (h >> 37);
}

// The high bit of each byte of w that is 0 (and maybe of some after one).
constexpr u64 ZeroBytes(u64 w) {
    return (w - kWordOnes) & ~w & (0x80 * kWordOnes);
}

} // namespace namehash

// The hash of the n bytes at p, folded or exact. Bytes up to end may be
// read (and are masked off) where the name is shorter than a word: a name
// inside a larger block costs no byte loop. With checkNul the words are also
// tested for a NUL, and *sawNul tells whether one lay within the n bytes
// (the hash is then of no use). Every way of reading the last word gives the
// same word, so a name hashes alike wherever it lies.
template <bool fold, bool checkNul = false>
u32 HashName(const u8* p, u32 n, const u8* end, bool* sawNul = nullptr) {
    using namespace namehash;
    const u32 total = n;
    u64 h = n;
    u64 zeros = 0;
    for (; n >= 8; p += 8, n -= 8) {
        u64 w;
        memcpy(&w, p, 8);
        if constexpr (checkNul) zeros |= ZeroBytes(w);
        h = MixWord<fold>(h, w);
    }
    if (n) {
        constexpr bool little = std::endian::native == std::endian::little;
        u64 w = 0;
        if (end - p >= 8 || total >= 8) {
            // The bytes of the word in memory order are its low bytes first
            // on a little-endian machine and its high bytes on a big one.
            const u64 keep = little ? ~u64{0} >> (64 - 8 * n) : ~u64{0} << (64 - 8 * n);
            if (end - p >= 8) {
                memcpy(&w, p, 8);
            } else {
                // The word that ends with the name, moved down to its tail.
                memcpy(&w, p + n - 8, 8);
                w = little ? w >> (64 - 8 * n) : w << (64 - 8 * n);
            }
            // The bytes beyond the name count as no NUL.
            if constexpr (checkNul) zeros |= ZeroBytes(w | ~keep);
            w &= keep;
        } else {
            u8 tail[8] = {};
            for (u32 i = 0; i < n; ++i)
                tail[i] = p[i];
            memcpy(&w, tail, 8);
            if constexpr (checkNul)
                zeros |= ZeroBytes(w | (little ? ~u64{0} << (8 * n) : ~u64{0} >> (8 * n)));
        }
        h = MixWord<fold>(h, w);
    }
    if constexpr (checkNul) *sawNul = zeros != 0;
    return static_cast<u32>((h * 0xD6E8FEB86659FD93ull) >> 32);
}

template <bool checkNul = false>
u32 HashNameFolded(const u8* p, u32 n, const u8* end, bool* sawNul = nullptr) {
    return HashName<true, checkNul>(p, n, end, sawNul);
}

// Whether the n bytes at a and at b are equal with ASCII letters folded.
inline bool EqualFolded(const u8* a, const u8* b, u32 n) {
    for (u32 i = 0; i < n; ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}
