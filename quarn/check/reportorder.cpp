// SortLines: each line is given a key of the 16 bytes after what all of them
// share (the places' directories), the keys are sorted byte by byte, and only
// lines with the same key are compared as text.
#include "reportorder.h"

#include <algorithm>
#include <cstdint>

namespace {
struct CKeyed {
    uint64_t high, low;
    const char* text;
};

// The length of the beginning that every line shares.
size_t SharedLength(const char** lines, int count) {
    size_t shared = strlen(lines[0]);
    for (int i = 1; i < count && shared; ++i) {
        size_t k = 0;
        while (k < shared && lines[i][k] == lines[0][k])
            ++k;
        shared = k;
    }
    return shared;
}

// The 16 bytes of each line after its shared beginning, big-endian.
void MakeKeys(const char** lines, int count, size_t shared, CKeyed* keyed) {
    for (int i = 0; i < count; ++i) {
        const unsigned char* t = reinterpret_cast<const unsigned char*>(lines[i] + shared);
        uint64_t part[2] = {0, 0};
        for (int k = 0; k < 16 && t[k]; ++k) // bytes past the end count as 0
            part[k >> 3] |= uint64_t(t[k]) << (56 - 8 * (k & 7));
        keyed[i] = {part[0], part[1], lines[i]};
    }
}

unsigned KeyByte(const CKeyed& k, int pass) {
    return static_cast<unsigned>(((pass < 8 ? k.low : k.high) >> (8 * (pass & 7))) & 0xFF);
}

// By the keys' bytes, the last first, each pass keeping the order of the one
// before. The counts of every byte are taken in one sweep, and a byte that
// all keys share takes no pass. The sorted keys end in keyed or in spare:
// the one given back.
CKeyed* SortKeys(CKeyed* keyed, CKeyed* spare, int count) {
    int counts[16][256] = {};
    for (int i = 0; i < count; ++i)
        for (int pass = 0; pass < 16; ++pass)
            ++counts[pass][KeyByte(keyed[i], pass)];
    for (int pass = 0; pass < 16; ++pass) {
        int* starts = counts[pass];
        if (starts[KeyByte(keyed[0], pass)] == count) continue;
        for (int b = 0, at = 0; b < 256; ++b) {
            int n = starts[b];
            starts[b] = at;
            at += n;
        }
        for (int i = 0; i < count; ++i)
            spare[starts[KeyByte(keyed[i], pass)]++] = keyed[i];
        CKeyed* t = keyed;
        keyed = spare;
        spare = t;
    }
    return keyed;
}

// Lines of the same key, by the rest of their text.
void SortTies(CKeyed* keyed, int count, size_t shared) {
    for (int i = 0; i < count;) {
        int j = i + 1;
        while (j < count && keyed[j].high == keyed[i].high && keyed[j].low == keyed[i].low)
            ++j;
        if (j - i > 1)
            std::sort(keyed + i, keyed + j, [shared](const CKeyed& a, const CKeyed& b) {
                return strcmp(a.text + shared, b.text + shared) < 0;
            });
        i = j;
    }
}
} // namespace

void SortLines(const char** lines, int count) {
    if (count < 2) return;
    const size_t shared = SharedLength(lines, count);
    auto* keyed = static_cast<CKeyed*>(AllocUnset(sizeof(CKeyed) * static_cast<size_t>(count)));
    if (!keyed) { // slower, the same order
        std::sort(lines, lines + count,
                  [](const char* a, const char* b) { return strcmp(a, b) < 0; });
        return;
    }
    MakeKeys(lines, count, shared, keyed);
    auto* spare = static_cast<CKeyed*>(AllocUnset(sizeof(CKeyed) * static_cast<size_t>(count)));
    CKeyed* sorted = keyed;
    if (!spare) {
        std::sort(keyed, keyed + count, [shared](const CKeyed& a, const CKeyed& b) {
            if (a.high != b.high) return a.high < b.high;
            if (a.low != b.low) return a.low < b.low;
            return strcmp(a.text + shared, b.text + shared) < 0;
        });
    } else {
        sorted = SortKeys(keyed, spare, count);
        SortTies(sorted, count, shared);
    }
    for (int i = 0; i < count; ++i)
        lines[i] = sorted[i].text;
    FreeMemory(keyed);
    FreeMemory(spare);
}
