#pragma once
// The order of the report's lines: their bytes, as strcmp sorts them. The
// lines are many and share long beginnings, so they are sorted by keys of
// their bytes, and the store's report compares their parts without making
// the lines at all.
#include "memory.h"

#include <cstddef>
#include <cstring>

// Sorts report lines (NUL-terminated, unique) by their bytes.
void SortLines(const char** lines, int count);

// The decimal digits of v into out (12 bytes); their number.
inline int Digits(u32 v, char* out) {
    char rev[12];
    int k = 0;
    do
        rev[k++] = static_cast<char>('0' + v % 10);
    while (v /= 10);
    for (int i = 0; i < k; ++i)
        out[i] = rev[k - 1 - i];
    return k;
}

// Whether a's text followed by tail sorts before b's followed by tail, as
// strcmp sorts: the order of two report lines that agree up to these texts
// and end with tail.
inline bool TextBefore(const char* a, size_t an, const char* b, size_t bn, const char* tail) {
    size_t n = an < bn ? an : bn;
    if (int c = memcmp(a, b, n)) return c < 0;
    if (an == bn) return false;
    // The shorter one's tail against the rest of the longer one and its tail.
    const bool aShorter = an < bn;
    const char* rest = (aShorter ? b : a) + n;
    const size_t restLength = (aShorter ? bn : an) - n, tailLength = strlen(tail);
    for (size_t i = 0;; ++i) {
        int x = i < tailLength ? static_cast<unsigned char>(tail[i]) : -1;
        int y = i < restLength                ? static_cast<unsigned char>(rest[i])
                : i - restLength < tailLength ? static_cast<unsigned char>(tail[i - restLength])
                                              : -1;
        if (x != y) return aShorter ? x < y : y < x;
        if (x < 0) return false;
    }
}
