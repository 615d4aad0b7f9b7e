// The byte search of the cross-check: the search word's first byte found by
// memchr, the line feeds before a hit counted eight bytes at a time, a file
// read in chunks of whole lines with its CR LF made LF.
#include "search.h"

#include "ascii.h"
#include "check.h"
#include "platform.h"
#include "stream.h"

#include <cstdio>

constinit CStringMap g_FoundStrings(10);
constinit CPersistentArray<CSharedString> g_ExcludeFiles;

namespace {
char FoldPathChar(char c) {
    return PlatformIsPathSeparator(c) ? PlatformPathSeparator() : FoldAscii(c);
}

// Paths compare without case, either separator standing for the other.
bool SamePath(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (FoldPathChar(*a) != FoldPathChar(*b)) return false;
    return *a == *b;
}
} // namespace

bool IsExcluded(const char* path) {
    for (int i = 0; i < g_ExcludeFiles.GetSize(); ++i)
        if (SamePath(path, g_ExcludeFiles[i])) return true;
    return false;
}

void MakePlace(CSharedString& out, const char* path, u32 pathLength, int lineNo) {
    char digits[12];
    int k = 0;
    unsigned v = static_cast<unsigned>(lineNo);
    do
        digits[k++] = static_cast<char>('0' + v % 10);
    while (v /= 10);
    char small[256];
    size_t n = pathLength + static_cast<size_t>(k) + 2;
    char* place = n <= sizeof small ? small : static_cast<char*>(AllocUnset(n));
    if (!place) return;
    memcpy(place, path, pathLength);
    size_t w = pathLength;
    place[w++] = '(';
    while (k)
        place[w++] = digits[--k];
    place[w++] = ')';
    out = CSharedString(place, static_cast<u32>(w));
    if (place != small) FreeMemory(place);
}

namespace {
// Drops the CR of every CR LF in [from, end); the new end. A CR that ends the
// bytes read so far stays until the next ones show what follows it.
char* DropCarriageReturns(char* from, char* end) {
    char* cr = static_cast<char*>(memchr(from, '\r', static_cast<size_t>(end - from)));
    if (!cr) return end;
    char* w = cr;
    for (char* r = cr; r < end; ++r) {
        if (*r == '\r' && r + 1 < end && r[1] == '\n') continue;
        *w++ = *r;
    }
    return w;
}

// The line feeds in [p, end), eight bytes at a time.
int CountLineFeeds(const char* p, const char* end) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kFeeds = 0x0A0A0A0A0A0A0A0Aull;
    int n = 0;
    for (; end - p >= 8; p += 8) {
        uint64_t w;
        memcpy(&w, p, 8);
        w ^= kFeeds; // a line feed is now a zero byte
        // The high bit of each byte that is zero, and of no other.
        uint64_t zero = ~(((w & kLow7) + kLow7) | w | kLow7);
        n += static_cast<int>(((zero >> 7) * 0x0101010101010101ull) >> 56);
    }
    for (; p < end; ++p)
        n += *p == '\n';
    return n;
}

// The next occurrence of the search word in [p, end), or end.
const char* FindWord(const char* p, const char* end, int quoted) {
    static const char kWord[] = "\"translate";
    const char* word = quoted ? kWord : kWord + 1;
    const size_t length = quoted ? 10 : 9;
    // The word's first byte is found fast; the rest is compared there.
    while (end - p >= static_cast<ptrdiff_t>(length)) {
        const char* at =
            static_cast<const char*>(memchr(p, word[0], static_cast<size_t>(end - p) - length + 1));
        if (!at) break;
        if (memcmp(at + 1, word + 1, length - 1) == 0) return at;
        p = at + 1;
    }
    return end;
}

// The strings of the search form in [text, end): whole lines, the first of
// them line lineNo. A NUL byte ends a string as the end of its line does,
// but the search goes on after it. Gives the number of the line after end.
int SearchText(const char* text, const char* end, int quoted, CHits& hits, int lineNo) {
    const char* counted = text; // line feeds before here are in lineNo
    const char* p = text;
    while (p < end) {
        const char* hit = FindWord(p, end, quoted);
        if (hit == end) break;
        const char* b = quoted ? hit + 1 : hit;
        const char* e = b + 9;
        if (quoted) {
            while (e < end && *e != '"' && *e != '\n' && *e)
                ++e;
            // Without its closing quote the string ends the search of its line.
            if (e == end || *e != '"') {
                p = e;
                continue;
            }
        } else {
            while (e < end && *e != ' ' && *e != '\t' && *e != '\n' && *e)
                ++e;
        }
        lineNo += CountLineFeeds(counted, hit);
        counted = hit;
        hits.Add(b, static_cast<size_t>(e - b), lineNo);
        p = e < end ? e + 1 : end;
    }
    return lineNo + CountLineFeeds(counted, end);
}

void SearchFile(PlatformFile file, int64_t size, int quoted, CScanBuffer& buffer, CHits& hits) {
    size_t kept = 0;     // bytes of an unfinished line carried over
    int64_t left = size; // bytes of the file still to read
    bool first = true;
    int lineNo = 1;
    while (left > 0 || kept > 0) {
        size_t want =
            left > static_cast<int64_t>(kScanChunk) ? kScanChunk : static_cast<size_t>(left);
        if (!buffer.Reserve(kept + want, kept)) return;
        char* data = buffer.Data();
        size_t got = 0;
        while (got < want) {
            u32 n = 0;
            if (!PlatformReadFile(file, data + kept + got, static_cast<u32>(want - got), &n))
                return; // what was read before stays found
            if (n == 0) break;
            got += n;
        }
        left = got < want ? 0 : left - static_cast<int64_t>(got);
        // A CR carried over may be the first half of a CR LF.
        char* from = data + kept;
        if (kept > 0 && from[-1] == '\r') --from;
        char* end = DropCarriageReturns(from, data + kept + got);
        char* text = data;
        if (first) {
            first = false;
            size_t header = StreamHeaderLength(reinterpret_cast<const u8*>(data),
                                               static_cast<size_t>(end - data));
            if (header >= static_cast<size_t>(end - data)) return;
            text += header;
        }
        char* scanEnd = end;
        if (left > 0) {
            // Only whole lines: the last one may go on in the next chunk.
            scanEnd = end;
            while (scanEnd > text && scanEnd[-1] != '\n')
                --scanEnd;
        }
        lineNo = SearchText(text, scanEnd, quoted, hits, lineNo);
        kept = static_cast<size_t>(end - scanEnd);
        buffer.Keep(static_cast<size_t>(scanEnd - data), kept);
        if (left == 0 && kept > 0) {
            SearchText(buffer.Data(), buffer.Data() + kept, quoted, hits, lineNo);
            return;
        }
    }
}

} // namespace

void ReadHits(const CSharedString& path, int quoted, CScanBuffer& buffer, CHits& hits) {
    int64_t size = 0;
    PlatformFile file = PlatformOpenFileToRead(path, &size);
    if (file == kInvalidFile) return;
    if (size > 0 && size <= kScanFileMax) SearchFile(file, size, quoted, buffer, hits);
    PlatformCloseFile(file);
}
