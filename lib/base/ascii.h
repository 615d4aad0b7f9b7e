#pragma once
// Case folding and comparison of the tools' names, keys and paths: ASCII
// letters only, in every locale, so that a name folds alike on every system
// and in every program; bytes from 0x80 stay as they are.
#include "memory.h"

template <typename C> constexpr C FoldAscii(C c) {
    return c >= 'A' && c <= 'Z' ? static_cast<C>(c + ('a' - 'A')) : c;
}

// Whether two texts are equal with ASCII letters folded.
inline bool EqualNoCaseAscii(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (FoldAscii(*a) != FoldAscii(*b)) return false;
    return *a == *b;
}

// The archive name matcher's rule, kept as archives already rely on it: two
// bytes match when they differ at most in bit 5. That folds the letters, but
// also joins pairs that FoldAscii keeps apart, such as '@' (0x40) and '`'
// (0x60), '[' and '{', and bytes from 0x80 that differ only in that bit.
constexpr bool EqualClearingBit5(char a, char b) {
    return (static_cast<unsigned char>(a) & ~0x20u) == (static_cast<unsigned char>(b) & ~0x20u);
}
