// The cross-check's walk, search and report. A file is read whole where it
// fits a chunk and searched for the search word; a pool of readers on every
// core hands each file's strings back in listing order, and a directory
// reached again through a link is walked once. The report is built whole,
// sorted, and written under a temporary name, so none is ever left half done.
#include "check.h"

#include "ascii.h"
#include "diagnostic.h"
#include "languagefile.h"
#include "platform.h"
#include "profile.h"
#include "source.h"
#include "stream.h"
#include "translation.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

constinit CStringMap g_FoundStrings(10);
constinit CPersistentArray<CSharedString> g_ExcludeFiles;

namespace {
typedef uint64_t u64;
char FoldPathChar(char c) {
    return PlatformIsPathSeparator(c) ? PlatformPathSeparator() : FoldAscii(c);
}

// Paths compare without case, either separator standing for the other.
bool SamePath(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (FoldPathChar(*a) != FoldPathChar(*b)) return false;
    return *a == *b;
}

bool IsExcluded(const char* path) {
    for (int i = 0; i < g_ExcludeFiles.GetSize(); ++i)
        if (SamePath(path, g_ExcludeFiles[i])) return true;
    return false;
}

// The place of a string, "path(line)", into out (an empty string that no
// one shares); out stays empty without memory.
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

// The strings that a check finds, each once (the first occurrence wins,
// strings compared without case as the map's keys are), in the order of the
// walk, with the file and line of that occurrence: what the report is made
// of. Millions of strings are held in few bytes each: an entry is its hash,
// its file, its line and its bytes, packed one after the other in large
// blocks, and the index over them is a table of one 64-bit word a string
// (its entry's place and part of its hash).
class CFoundStore {
  public:
    CFoundStore() = default;
    CFoundStore(const CFoundStore&) = delete;
    CFoundStore& operator=(const CFoundStore&) = delete;
    ~CFoundStore() { Clear(); }

    struct CEntry {
        u32 hash;
        u32 file;
        u32 line;
        u32 length : 31;
        u32 inTable : 1;
        const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
    };
    // A file's path, in the store's block of paths.
    struct CPathText {
        const char* text;
        u32 length;
        const char* GetText() const { return text; }
        u32 GetLength() const { return length; }
        operator const char*() const { return text; }
    };
    struct CFile {
        CPathText path;
    };

    void Clear() {
        for (u32 i = 0; i < chunkCount; ++i)
            FreeMemory(chunks[i].data);
        FreeMemory(chunks);
        chunks = nullptr;
        chunkCount = chunkCapacity = 0;
        FreeIndex();
        FreeMemory(fileStarts);
        fileStarts = nullptr;
        fileCount = fileCapacity = 0;
        FreeMemory(pathText);
        pathText = nullptr;
        pathLength = pathCapacity = 0;
        FreeMemory(used);
        used = nullptr;
        usedCount = usedCapacity = 0;
        count = 0;
        failed = false;
    }
    // The index is only needed while strings are entered.
    void FreeIndex() {
        FreeMemory(slots);
        slots = nullptr;
        slotCount = 0;
    }
    // A file that strings are entered for from now on; its number.
    u32 AddFile(const char* path, u32 length) {
        // The paths' texts one after the other, each with its NUL: the
        // starts of one more than there are files give each its length.
        if (fileCount + 2 > fileCapacity) {
            u32 grown = fileCapacity ? fileCapacity * 2 : 256;
            auto* fresh = static_cast<size_t*>(ResizeMemory(fileStarts, sizeof(size_t) * grown));
            if (!fresh) return FailFile();
            fileStarts = fresh;
            fileCapacity = grown;
            if (!fileCount) fileStarts[0] = 0;
        }
        const size_t n = size_t(length) + 1;
        if (pathLength + n > pathCapacity) {
            size_t grown = pathCapacity ? pathCapacity : 1 << 16;
            while (grown < pathLength + n)
                grown *= 2;
            char* fresh = static_cast<char*>(ResizeMemory(pathText, grown));
            if (!fresh) return FailFile();
            pathText = fresh;
            pathCapacity = grown;
        }
        memcpy(pathText + pathLength, path, length);
        pathText[pathLength + length] = 0;
        pathLength += n;
        fileStarts[++fileCount] = pathLength;
        return fileCount - 1;
    }
    // Enters a string unless one equal to it without case is there;
    // tableNode is its entry in the translation table, if any.
    void Enter(const char* text, u32 length, u32 hash, u32 file, u32 line,
               const CStringMap::CHashNode* tableNode) {
        if (failed) return;
        if ((count + 1) * 4 > slotCount * 3 && !GrowIndex()) return;
        const u64 mask = slotCount - 1;
        for (u64 i = hash & mask;; i = (i + 1) & mask) {
            const u64 slot = slots[i];
            if (!slot) {
                u64 place = Append(text, length, hash, file, line, tableNode != nullptr);
                if (!place) return;
                slots[i] = place << kHashBits | (hash & kHashMask);
                ++count;
                if (tableNode) MarkUsed(tableNode);
                return;
            }
            if ((slot & kHashMask) != (hash & kHashMask)) continue;
            const CEntry* e = At(slot >> kHashBits);
            if (e->hash == hash && e->length == length && SameText(e->Text(), text, length)) return;
        }
    }
    u64 Count() const { return count; }
    bool Failed() const { return failed; }
    CFile File(u32 i) const {
        return {
            {pathText + fileStarts[i], static_cast<u32>(fileStarts[i + 1] - fileStarts[i] - 1)}};
    }
    u32 FileCount() const { return fileCount; }
    // Whether a string found is the table entry node.
    bool Used(const CStringMap::CHashNode* node) const {
        return std::binary_search(used, used + usedCount, node);
    }
    // Sorts what Used searches; once every string is entered.
    void SettleUsed() { std::sort(used, used + usedCount); }

    // Every entry in the order entered.
    template <class F> void ForEach(F f) const {
        for (u32 c = 0; c < chunkCount; ++c) {
            const char* p = chunks[c].data;
            const char* end = p + chunks[c].used;
            while (p < end) {
                const CEntry* e = reinterpret_cast<const CEntry*>(p);
                f(e);
                p += EntrySize(e->length);
            }
        }
    }

  private:
    static constexpr int kHashBits = 20;
    static constexpr u64 kHashMask = (u64(1) << kHashBits) - 1;
    static constexpr int kOffsetBits = 18;                         // of 4-byte units in a block
    static constexpr size_t kChunkSize = size_t(4) << kOffsetBits; // 1 MiB
    static constexpr u64 kMaxChunks = u64(1) << (64 - kHashBits - kOffsetBits);

    struct CChunk {
        char* data;
        size_t used, size;
    };
    static size_t EntrySize(u32 length) { return (sizeof(CEntry) + length + 3) & ~size_t(3); }
    static bool SameText(const char* a, const char* b, u32 n) {
        for (u32 i = 0; i < n; ++i)
            if (FoldAscii(static_cast<unsigned char>(a[i])) !=
                FoldAscii(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }
    const CEntry* At(u64 place) const {
        // Blocks are numbered from 1, so that no place is 0.
        const CChunk& c = chunks[(place >> kOffsetBits) - 1];
        return reinterpret_cast<const CEntry*>(c.data +
                                               ((place & ((u64(1) << kOffsetBits) - 1)) << 2));
    }
    // The new entry's place, 0 without memory.
    u64 Append(const char* text, u32 length, u32 hash, u32 file, u32 line, bool inTable) {
        const size_t size = EntrySize(length);
        CChunk* c = chunkCount ? &chunks[chunkCount - 1] : nullptr;
        if (!c || c->size - c->used < size) {
            if (chunkCount + 1 >= kMaxChunks) return Fail();
            if (chunkCount == chunkCapacity) {
                u32 grown = chunkCapacity ? chunkCapacity * 2 : 64;
                auto* fresh = static_cast<CChunk*>(ResizeMemory(chunks, sizeof(CChunk) * grown));
                if (!fresh) return Fail();
                chunks = fresh;
                chunkCapacity = grown;
            }
            // A string larger than a block has one of its own.
            const size_t chunkSize = size > kChunkSize ? size : kChunkSize;
            char* data = static_cast<char*>(AllocUnset(chunkSize));
            if (!data) return Fail();
            chunks[chunkCount++] = {data, 0, chunkSize};
            c = &chunks[chunkCount - 1];
        }
        auto* e = reinterpret_cast<CEntry*>(c->data + c->used);
        e->hash = hash;
        e->file = file;
        e->line = line;
        e->length = length;
        e->inTable = inTable ? 1 : 0;
        memcpy(const_cast<char*>(e->Text()), text, length);
        const u64 place = u64(chunkCount) << kOffsetBits | (c->used >> 2);
        c->used += size;
        return place;
    }
    u64 Fail() {
        failed = true;
        return 0;
    }
    bool GrowIndex() {
        const u64 grown = slotCount ? slotCount * 2 : 1024;
        if (grown > SIZE_MAX / sizeof(u64)) return Fail() != 0;
        auto* fresh = static_cast<u64*>(AllocZeroed(sizeof(u64) * static_cast<size_t>(grown)));
        if (!fresh) return Fail() != 0;
        const u64 mask = grown - 1;
        for (u64 i = 0; i < slotCount; ++i) {
            const u64 slot = slots[i];
            if (!slot) continue;
            u64 j = At(slot >> kHashBits)->hash & mask;
            while (fresh[j])
                j = (j + 1) & mask;
            fresh[j] = slot;
        }
        FreeMemory(slots);
        slots = fresh;
        slotCount = grown;
        return true;
    }
    void MarkUsed(const CStringMap::CHashNode* node) {
        if (usedCount == usedCapacity) {
            size_t grown = usedCapacity ? usedCapacity * 2 : 64;
            auto* fresh = static_cast<const CStringMap::CHashNode**>(
                ResizeMemory(used, sizeof(*used) * grown));
            if (!fresh) {
                failed = true;
                return;
            }
            used = fresh;
            usedCapacity = grown;
        }
        used[usedCount++] = node;
    }

    CChunk* chunks = nullptr;
    u32 chunkCount = 0, chunkCapacity = 0;
    u64* slots = nullptr;
    u64 slotCount = 0, count = 0;
    u32 FailFile() {
        failed = true;
        return fileCount ? fileCount - 1 : 0;
    }
    size_t* fileStarts = nullptr; // of each path in pathText, and the end of the last
    u32 fileCount = 0, fileCapacity = 0;
    char* pathText = nullptr;
    size_t pathLength = 0, pathCapacity = 0;
    // The table's entries that a string found names, each once.
    const CStringMap::CHashNode** used = nullptr;
    size_t usedCount = 0, usedCapacity = 0;
    bool failed = false;
};

// The strings of the last check, kept for a look after it (ForEachFoundString).
constinit CFoundStore g_CheckStrings;

// The strings that the files of a batch hold, in the order found, each with
// its file, its line, its hash and its entry in the translation table: what
// a scan hands over to be entered. The strings are copied into one block
// and hashed here, on the thread that scans, so that entering them only
// copies them; the table is only read while files are scanned.
class CHits {
  public:
    CHits() = default;
    CHits(const CHits&) = delete;
    CHits& operator=(const CHits&) = delete;
    ~CHits() {
        Clear();
        FreeMemory(items);
        FreeMemory(text);
        FreeMemory(paths);
    }
    // The file that the strings added from now on belong to. Only its text
    // is taken, not a reference: the string's count is the walk's to
    // change, and the string lives until the hits are entered.
    void SetFile(const CSharedString& path) {
        failed = false; // a file that ran out of memory keeps what it found
        if (fileCount == fileCapacity) {
            u32 grown = fileCapacity ? fileCapacity * 2 : 32;
            auto* fresh = static_cast<CPath*>(ResizeMemory(paths, sizeof(CPath) * grown));
            if (!fresh) {
                noFile = true;
                return;
            }
            paths = fresh;
            fileCapacity = grown;
        }
        noFile = false;
        paths[fileCount++] = {path.GetText(), path.GetLength()};
    }
    void Add(const char* b, size_t n, int lineNo) {
        if (failed || noFile || (count == capacity && !Grow())) return;
        if (n > 0x7FFFFFFF || !Reserve(textLength + n + 1)) {
            failed = true;
            return;
        }
        CFound& f = items[count];
        char* key = text + textLength;
        memcpy(key, b, n);
        key[n] = 0;
        f.offset = textLength;
        f.length = static_cast<u32>(n);
        textLength += n + 1;
        f.hash = HashKey(key);
        f.line = lineNo;
        f.file = fileCount - 1;
        f.tableNode = g_TranslationTable.Lookup(key, f.hash);
        ++count;
    }
    // Enters the strings into the store: the first occurrence of each wins.
    void Enter(CFoundStore& store) {
        u32 file = 0, stored = 0;
        bool any = false;
        for (size_t i = 0; i < count; ++i) {
            const CFound& f = items[i];
            if (!any || f.file != file) {
                file = f.file;
                stored = store.AddFile(paths[file].text, paths[file].length);
                any = true;
            }
            store.Enter(text + f.offset, f.length, f.hash, stored, static_cast<u32>(f.line),
                        f.tableNode);
        }
    }
    // Enters the strings into g_FoundStrings, each new one with its place.
    void Enter() {
        for (size_t i = 0; i < count; ++i) {
            const CFound& f = items[i];
            CSharedString key(text + f.offset, f.length);
            if (key.GetLength() != f.length) return; // no memory
            auto* node = g_FoundStrings.FindOrAddMoved(key, f.hash);
            if (node->value.IsEmpty())
                MakePlace(node->value, paths[f.file].text, paths[f.file].length, f.line);
        }
    }
    void Clear() {
        count = 0;
        textLength = 0;
        fileCount = 0;
        failed = false;
    }

  private:
    struct CFound {
        const CStringMap::CHashNode* tableNode;
        size_t offset; // of its text (NUL-terminated) in text
        u32 length;
        u32 hash;
        u32 file; // in paths
        int line;
    };
    bool Grow() {
        size_t grown = capacity ? capacity * 2 : 64;
        auto* fresh = static_cast<CFound*>(ResizeMemory(items, sizeof(CFound) * grown));
        if (!fresh) {
            failed = true; // the strings found so far are still entered
            return false;
        }
        items = fresh;
        capacity = grown;
        return true;
    }
    // Room for n bytes of text in all.
    bool Reserve(size_t n) {
        if (n <= textCapacity) return true;
        size_t grown = textCapacity ? textCapacity : 4096;
        while (grown < n) {
            if (grown > SIZE_MAX / 2) return false;
            grown *= 2;
        }
        char* fresh = static_cast<char*>(ResizeMemory(text, grown));
        if (!fresh) return false;
        text = fresh;
        textCapacity = grown;
        return true;
    }
    CFound* items = nullptr;
    size_t count = 0, capacity = 0;
    char* text = nullptr; // the strings, one after the other
    size_t textLength = 0, textCapacity = 0;
    struct CPath {
        const char* text;
        u32 length;
    };
    CPath* paths = nullptr; // the files, in the order set
    u32 fileCount = 0, fileCapacity = 0;
    bool failed = false, noFile = false;
};

// The text of a file as the scan sees it: read in one piece where it fits a
// chunk, else chunk by chunk with the unfinished last line carried over.
// Text mode: CR LF is LF. One buffer serves every file its owner scans.
class CScanBuffer {
  public:
    CScanBuffer() = default;
    CScanBuffer(const CScanBuffer&) = delete;
    CScanBuffer& operator=(const CScanBuffer&) = delete;
    ~CScanBuffer() { FreeMemory(data); }
    // Room for n bytes, the first kept of them kept; false without memory.
    bool Reserve(size_t n, size_t kept) {
        if (n <= capacity) return true;
        size_t grown = capacity ? capacity : kChunk + 1;
        while (grown < n) {
            if (grown > SIZE_MAX / 2) return false; // a 32-bit build's whole memory
            grown *= 2;
        }
        char* fresh = static_cast<char*>(AllocZeroed(grown));
        if (!fresh) return false;
        if (kept) memcpy(fresh, data, kept);
        FreeMemory(data);
        data = fresh;
        capacity = grown;
        return true;
    }
    char* Data() { return data; }
    void Keep(size_t from, size_t n) { memmove(data, data + from, n); }

    static constexpr size_t kChunk = size_t(1) << 20;

  private:
    char* data = nullptr;
    size_t capacity = 0;
};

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

// The strings of the search form in [text, end): whole lines, the first of
// them line lineNo. A NUL byte ends a string as the end of its line does,
// but the search goes on after it. Gives the number of the line after end.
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
        size_t want = left > static_cast<int64_t>(CScanBuffer::kChunk) ? CScanBuffer::kChunk
                                                                       : static_cast<size_t>(left);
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

// The strings of the file at path.
void ReadHits(const CSharedString& path, int quoted, CScanBuffer& buffer, CHits& hits) {
    int64_t size = 0;
    PlatformFile file = PlatformOpenFileToRead(path, &size);
    if (file == kInvalidFile) return;
    // Stream offsets are 32-bit: a larger file is not read at all.
    if (size > 0 && size <= 0x7FFFFFFF) SearchFile(file, size, quoted, buffer, hits);
    PlatformCloseFile(file);
}

// Files are read and searched on every core while the walk goes on, handed
// over in batches so that the threads meet once for many files; what they
// hold is entered in the order the files were listed, so the first
// occurrence of a string is the one a scan file by file would find. With one
// core the files are scanned as they come.
class CScanPool {
  public:
    // The strings go to store, when given, else to g_FoundStrings.
    explicit CScanPool(CFoundStore* store = nullptr) : store(store) {
        u32 cores = PlatformProcessorCount();
        workers = cores > 1 ? (cores < kMaxWorkers ? cores : kMaxWorkers) : 0;
        for (u32 i = 0; i < workers; ++i) {
            try {
                threads[i] = std::thread(&CScanPool::Work, this);
            } catch (...) { // fewer workers, or none: the files are scanned all the same
                workers = i;
                break;
            }
        }
    }
    CScanPool(const CScanPool&) = delete;
    CScanPool& operator=(const CScanPool&) = delete;
    ~CScanPool() {
        Finish();
        while (spare) {
            CBatch* b = spare;
            spare = b->next;
            delete b;
        }
    }

    void Add(const CSharedString& path, int quoted) {
        if (!workers) {
            ScanHere(path, quoted);
            return;
        }
        if (!filling) {
            filling = NewBatch();
            if (!filling) { // no memory for a batch: this file is scanned here, in turn
                std::unique_lock<std::mutex> lock(mutex);
                EnterDone(lock, true);
                lock.unlock();
                ScanHere(path, quoted);
                return;
            }
        }
        CBatch& b = *filling;
        b.paths[b.count] = path; // the workers only read its text
        b.quoted[b.count] = quoted;
        if (++b.count == kBatchFiles) Submit();
    }
    // Every file added is entered; the workers end.
    void Finish() {
        if (!workers) return;
        Submit();
        std::unique_lock<std::mutex> lock(mutex);
        closing = true;
        wake.notify_all();
        EnterDone(lock, true);
        lock.unlock();
        for (u32 i = 0; i < workers; ++i)
            threads[i].join();
        workers = 0;
    }

  private:
    static constexpr int kBatchFiles = 32;
    static constexpr size_t kQueuedPerWorker = 4;
    void ScanHere(const CSharedString& path, int quoted) {
        if (IsExcluded(path)) return;
        hits.Clear();
        hits.SetFile(path);
        ReadHits(path, quoted, buffer, hits);
        EnterHits(hits);
    }
    struct CBatch {
        CSharedString paths[kBatchFiles];
        int quoted[kBatchFiles] = {};
        int count = 0;
        bool done = false;
        CHits hits;
        CBatch* next = nullptr; // in the list of spare batches
    };

    CBatch* NewBatch() {
        if (CBatch* b = spare) {
            spare = b->next;
            return b;
        }
        try {
            return new CBatch;
        } catch (...) {
            return nullptr;
        }
    }
    // The batch being filled goes to the workers.
    void Submit() {
        if (!filling) return;
        CBatch* b = filling;
        filling = nullptr;
        std::unique_lock<std::mutex> lock(mutex);
        try {
            queue.push_back(b);
        } catch (...) { // no room in the queue: this batch is scanned here, in turn
            EnterDone(lock, true);
            lock.unlock();
            Scan(*b, buffer);
            EnterHits(b->hits);
            Recycle(b);
            return;
        }
        wake.notify_one();
        EnterDone(lock, false);
        // A walk that outruns the workers waits for them: each batch in
        // flight holds its paths and its strings, so there are never more
        // than a few a worker.
        while (queue.size() > kQueuedPerWorker * workers) {
            waiting = true;
            done.wait(lock);
            waiting = false;
            EnterDone(lock, false);
        }
    }
    void Recycle(CBatch* b) {
        // Its paths go when they are replaced, the strings the map did not
        // take when a worker clears the hits.
        b->count = 0;
        b->done = false;
        b->next = spare;
        spare = b;
    }

    // Enters the batches done at the head of the queue; with all, waits for
    // every one. Called with the lock held.
    void EnterDone(std::unique_lock<std::mutex>& lock, bool all) {
        for (;;) {
            if (queue.empty()) return;
            if (!queue.front()->done) {
                if (!all) return;
                waiting = true;
                done.wait(lock);
                waiting = false;
                continue;
            }
            CBatch* b = queue.front();
            queue.pop_front();
            --next;
            lock.unlock(); // no worker touches a batch that is done
            EnterHits(b->hits);
            Recycle(b);
            lock.lock();
        }
    }

    static void Scan(CBatch& b, CScanBuffer& buffer) {
        b.hits.Clear();
        for (int i = 0; i < b.count; ++i) {
            if (IsExcluded(b.paths[i])) continue;
            b.hits.SetFile(b.paths[i]);
            ReadHits(b.paths[i], b.quoted[i], buffer, b.hits);
        }
    }

    void Work() {
        CScanBuffer own;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return next < queue.size() || closing; });
            if (next >= queue.size()) return;
            CBatch* b = queue[next++];
            lock.unlock();
            Scan(*b, own);
            lock.lock();
            b->done = true;
            if (waiting && b == queue.front()) done.notify_one();
        }
    }

    static constexpr u32 kMaxWorkers = 8;
    u32 workers = 0;
    std::thread threads[kMaxWorkers];
    std::mutex mutex;
    std::condition_variable wake, done;
    std::deque<CBatch*> queue; // in the order of the walk, up to the first not entered
    size_t next = 0;           // the first batch no worker has taken
    bool closing = false;
    bool waiting = false;      // the walk waits for the batch at the head
    CBatch* filling = nullptr; // the batch the walk fills, not yet queued
    CBatch* spare = nullptr;   // batches entered, for reuse
    CScanBuffer buffer;        // for the files that the walk scans itself
    CHits hits;
    CFoundStore* store;
    void EnterHits(CHits& h) {
        if (store)
            h.Enter(*store);
        else
            h.Enter();
    }
};

// The directories a walk has entered, by identity: a tree reached again
// through a link, however many links lead there, is walked once.
class CVisited {
  public:
    // False when id was there already.
    bool Add(const PlatformFileId& id) {
        char key[40];
        snprintf(key, sizeof key, "%llx:%llx", static_cast<unsigned long long>(id.device),
                 static_cast<unsigned long long>(id.node));
        if (seen.Lookup(key)) return false;
        seen[key] = 1;
        return true;
    }

  private:
    CStringIntMap seen;
};

// d + name, made in one piece.
CSharedString JoinPath(const CSharedString& d, const char* name) {
    u32 dLength = d.GetLength(), nameLength = static_cast<u32>(strlen(name));
    CSharedString joined;
    char* text = joined.GetBufferSetLength(dLength + nameLength);
    if (!text) return d + name;
    memcpy(text, d.GetText(), dLength);
    memcpy(text + dLength, name, nameLength);
    return joined;
}

// Walks the directory d (ending with a separator), listed already: its
// files, then its subdirectories.
void ScanTree(const CSharedString& d, PlatformFind files, PlatformFind subdirectories,
              const CSharedString& pattern, int quoted, CVisited& visited, CScanPool& pool) {
    PlatformFindData entry;
    while (PlatformFindNextFile(files, &entry)) {
        printf(".");
        pool.Add(JoinPath(d, entry.name), quoted);
    }
    PlatformFindClose(files);
    while (PlatformFindNextFile(subdirectories, &entry)) {
        CSharedString sub = DirectoryPrefix(JoinPath(d, entry.name));
        PlatformFind subFiles, below;
        PlatformFileId id;
        if (!PlatformListTreeDirectory(sub, pattern, &subFiles, &below, &id) || !visited.Add(id)) {
            PlatformFindClose(subFiles);
            PlatformFindClose(below);
            continue;
        }
        printf(".");
        ScanTree(sub, subFiles, below, pattern, quoted, visited, pool);
    }
    PlatformFindClose(subdirectories);
}

void ScanTree(const CSharedString& dir, const CSharedString& pattern, int quoted, CScanPool& pool) {
    CVisited visited;
    CSharedString d = DirectoryPrefix(dir);
    PlatformFind files, subdirectories;
    PlatformFileId root;
    if (!PlatformListTreeDirectory(d, pattern, &files, &subdirectories, &root)) return;
    visited.Add(root);
    ScanTree(d, files, subdirectories, pattern, quoted, visited, pool);
}

// Sorts report lines (NUL-terminated, unique) by their bytes. The lines
// share long beginnings (the places' directories), so each is given a key
// of the 16 bytes after what all of them share, and only lines with the
// same key are compared as text.
void SortLines(const char** lines, int count) {
    if (count < 2) return;
    size_t shared = strlen(lines[0]);
    for (int i = 1; i < count && shared; ++i) {
        size_t k = 0;
        while (k < shared && lines[i][k] == lines[0][k])
            ++k;
        shared = k;
    }
    struct CKeyed {
        uint64_t high, low;
        const char* text;
    };
    auto* keyed = static_cast<CKeyed*>(AllocUnset(sizeof(CKeyed) * static_cast<size_t>(count)));
    if (!keyed) { // slower, the same order
        std::sort(lines, lines + count,
                  [](const char* a, const char* b) { return strcmp(a, b) < 0; });
        return;
    }
    for (int i = 0; i < count; ++i) {
        const unsigned char* t = reinterpret_cast<const unsigned char*>(lines[i] + shared);
        uint64_t part[2] = {0, 0};
        for (int k = 0; k < 16 && t[k]; ++k) // bytes past the end count as 0
            part[k >> 3] |= uint64_t(t[k]) << (56 - 8 * (k & 7));
        keyed[i] = {part[0], part[1], lines[i]};
    }
    auto* spare = static_cast<CKeyed*>(AllocUnset(sizeof(CKeyed) * static_cast<size_t>(count)));
    if (!spare) {
        std::sort(keyed, keyed + count, [shared](const CKeyed& a, const CKeyed& b) {
            if (a.high != b.high) return a.high < b.high;
            if (a.low != b.low) return a.low < b.low;
            return strcmp(a.text + shared, b.text + shared) < 0;
        });
    } else {
        // By the keys' bytes, the last first, each pass keeping the order of
        // the one before. The counts of every byte are taken in one sweep,
        // and a byte that all keys share takes no pass.
        int counts[16][256] = {};
        auto byteOf = [](const CKeyed& k, int pass) {
            return static_cast<unsigned>(((pass < 8 ? k.low : k.high) >> (8 * (pass & 7))) & 0xFF);
        };
        for (int i = 0; i < count; ++i)
            for (int pass = 0; pass < 16; ++pass)
                ++counts[pass][byteOf(keyed[i], pass)];
        for (int pass = 0; pass < 16; ++pass) {
            int* starts = counts[pass];
            if (starts[byteOf(keyed[0], pass)] == count) continue;
            for (int b = 0, at = 0; b < 256; ++b) {
                int n = starts[b];
                starts[b] = at;
                at += n;
            }
            for (int i = 0; i < count; ++i)
                spare[starts[byteOf(keyed[i], pass)]++] = keyed[i];
            CKeyed* t = keyed;
            keyed = spare;
            spare = t;
        }
        // Lines of the same key, by the rest of their text.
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
        FreeMemory(spare);
    }
    for (int i = 0; i < count; ++i)
        lines[i] = keyed[i].text;
    FreeMemory(keyed);
}

// The report's text, written to the file (its lines ending with CR LF) and
// shown on the console as it is made, a block at a time: a few large writes
// instead of one or more for each line, and no copy of the whole report in
// memory.
class CReport {
  public:
    CReport(PlatformFile file, bool toFile, bool toConsole)
        : file(file), toFile(toFile), toConsole(toConsole) {}
    CReport(const CReport&) = delete;
    CReport& operator=(const CReport&) = delete;
    // Never a format: places and strings may hold percent signs.
    void Emit(const char* text, size_t n) {
        while (n) {
            size_t room = sizeof data - length;
            size_t k = n < room ? n : room;
            memcpy(data + length, text, k);
            length += k;
            text += k;
            n -= k;
            if (length == sizeof data) Flush();
        }
    }
    void Emit(const char* text) { Emit(text, strlen(text)); }
    void Emit(const CSharedString& text) { Emit(text.GetText(), text.GetLength()); }
    // Something of the report could not be made (no memory): it fails.
    void Fail() { failed = true; }
    bool Failed() const { return failed; }
    // Writes what is left; false when the report failed or its file could
    // not be written (reason then gets the system's words).
    bool Finish(CSharedString& reason) {
        Flush();
        reason = this->reason;
        return !failed && !writeFailed;
    }

  private:
    void Flush() {
        if (toFile && !writeFailed && !WriteToFile()) {
            writeFailed = true;
            reason = LastErrorReason();
        }
        if (toConsole && length) fwrite(data, 1, length, stdout);
        length = 0;
    }
    // Line by line: the text up to each line feed, then CR LF.
    bool WriteToFile() {
        char out[2 * sizeof data];
        size_t k = 0;
        for (size_t i = 0; i < length; ++i) {
            if (data[i] == '\n') out[k++] = '\r';
            out[k++] = data[i];
        }
        errno = 0;
        for (size_t done = 0; done < k;) {
            u32 n = 0;
            if (!PlatformWriteFile(file, out + done, static_cast<u32>(k - done), &n) || !n)
                return false;
            done += n;
        }
        return true;
    }
    char data[1 << 15];
    size_t length = 0;
    PlatformFile file;
    bool toFile, toConsole;
    bool failed = false, writeFailed = false;
    CSharedString reason;
};
} // namespace

void ScanFileForTranslateStrings(const CSharedString& path, int quoted) {
    if (IsExcluded(path)) return;
    static CScanBuffer buffer;
    static CHits hits;
    hits.Clear();
    hits.SetFile(path);
    ReadHits(path, quoted, buffer, hits);
    hits.Enter();
}

void ScanSourceTree(const CSharedString& dir, const CSharedString& pattern, int quoted) {
    CScanPool pool;
    ScanTree(dir, pattern, quoted, pool);
}

int CompareReportLines(const CSharedString* a, const CSharedString* b) {
    return strcmp(a->GetText(), b->GetText()) < 0 ? 1 : 0;
}

namespace {
// The report's file: written under a temporary name and renamed into place,
// as the language file is: a link of the report's name is replaced, never
// written through, and a run cut short leaves no half report. False (said)
// when it cannot be made.
bool OpenReport(const char* reportPath, PlatformFile& file, char (&partFile)[4096]) {
    MakeDirectories(reportPath);
    errno = 0;
    file = PlatformCreateTempFile(reportPath, partFile, sizeof partFile);
    if (file == kInvalidFile) {
        PrintFileFailure("create", reportPath, LastErrorReason());
        return false;
    }
    return true;
}

// Writes the report to its file and shows it; 0 (said) when it could not
// be written.
int FinishReport(CReport& report, const char* reportPath, int toFile, PlatformFile file,
                 const char* partFile) {
    CSharedString reason;
    bool written = report.Finish(reason);
    if (toFile) {
        errno = 0;
        bool closed = PlatformCloseFile(file);
        if (written && !closed) reason = LastErrorReason();
        bool renamed = false;
        if (closed && written) {
            errno = 0;
            renamed = PlatformRenameFile(partFile, reportPath);
            if (!renamed) reason = LastErrorReason();
        }
        if (!renamed) {
            PlatformDeleteFile(partFile);
            PrintFileFailure("write", reportPath, reason);
            return 0;
        }
    }
    return 1;
}

const char kSourceHeader[] = "Unlinked \"translate*\" strings in source files:\n";
const char kTableHeader[] = "\nUnlinked \"translate*\" strings in translate files:\n";

// ReportUnlinkedStrings over g_FoundStrings.
int WriteReport(const char* reportPath, int toFile, int toConsole, int* sourceCount,
                int* tableCount) {
    *sourceCount = 0;
    *tableCount = 0;
    PlatformFile file = kInvalidFile;
    char partFile[4096] = "";
    if (toFile && !OpenReport(reportPath, file, partFile)) return 0;
    CReport report(file, toFile != 0, toConsole != 0);

    // The lines of the strings without an entry, built in one block and
    // sorted as pointers into it.
    const int found = g_FoundStrings.GetCount();
    auto* unlinked = static_cast<const CStringMap::CHashNode**>(
        AllocUnset(sizeof(CStringMap::CHashNode*) * (found ? found : 1)));
    size_t total = 0;
    int count = 0;
    if (unlinked) {
        for (auto* n = g_FoundStrings.First(); n; n = g_FoundStrings.Next(n)) {
            if (g_TranslationTable.Lookup(n->key, n->hash) ||
                (HasLanguageFileInPlace() && IsTranslated(n->key)))
                continue;
            unlinked[count++] = n;
            total += n->value.GetLength() + n->key.GetLength() + 6; // place: "string", LF, NUL
        }
    }
    char* block = static_cast<char*>(AllocUnset(total ? total : 1));
    auto* lines = static_cast<const char**>(AllocUnset(sizeof(char*) * (count ? count : 1)));
    if (!unlinked || !block || !lines) {
        report.Fail();
    } else {
        char* w = block;
        for (int i = 0; i < count; ++i) {
            const CSharedString& place = unlinked[i]->value;
            const CSharedString& string = unlinked[i]->key;
            lines[i] = w;
            memcpy(w, place.GetText(), place.GetLength());
            w += place.GetLength();
            memcpy(w, ": \"", 3);
            memcpy(w + 3, string.GetText(), string.GetLength());
            w += 3 + string.GetLength();
            memcpy(w, "\"\n", 3);
            w += 3;
        }
        *sourceCount = count;
        SortLines(lines, count);
        report.Emit(kSourceHeader);
        for (int i = 0; i < count; ++i)
            report.Emit(lines[i], strlen(lines[i]));
    }
    FreeMemory(unlinked);
    FreeMemory(block);
    FreeMemory(lines);

    report.Emit(kTableHeader);
    for (auto* n = g_TranslationTable.First(); n; n = g_TranslationTable.Next(n)) {
        if (n->key.IsEmpty() || g_FoundStrings.Lookup(n->key, n->hash)) continue;
        ++*tableCount;
        report.Emit("\"", 1);
        report.Emit(n->key);
        report.Emit("\"\n", 2);
    }
    return FinishReport(report, reportPath, toFile, file, partFile);
}

// The decimal digits of v into out (12 bytes); their number.
int Digits(u32 v, char* out) {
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
bool TextBefore(const char* a, size_t an, const char* b, size_t bn, const char* tail) {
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

// The report of a check's strings, byte for byte the one of the sorted
// lines "place: "string"", made without the lines: the files' paths are
// sorted once, the strings of each path (entered together, file by file)
// by their line numbers as text and then by their bytes, and each line is
// written straight into the report. Only when a path followed by "(" begins
// another path does that order differ from the lines': then the lines are
// made and sorted whole.
int WriteStoreReport(CFoundStore& store, const char* reportPath, int* sourceCount,
                     int* tableCount) {
    *sourceCount = 0;
    *tableCount = 0;
    store.FreeIndex();
    store.SettleUsed();
    PlatformFile file = kInvalidFile;
    char partFile[4096] = "";
    if (!OpenReport(reportPath, file, partFile)) return 0;
    CReport report(file, true, true);
    if (store.Failed()) report.Fail();

    auto unlinked = [](const CFoundStore::CEntry* e) {
        return !e->inTable &&
               !(HasLanguageFileInPlace() && IsTranslated(CSharedString(e->Text(), e->length)));
    };
    const u32 files = store.FileCount();
    // The paths in the order of their text followed by "(", equal ones
    // together: the rank of each file's path.
    u32* order = static_cast<u32*>(AllocUnset(sizeof(u32) * (files ? files : 1)));
    u32* rank = static_cast<u32*>(AllocUnset(sizeof(u32) * (files ? files : 1)));
    bool prefixed = false;
    u32 ranks = 0;
    if (!order || !rank) {
        report.Fail();
    } else {
        for (u32 i = 0; i < files; ++i)
            order[i] = i;
        std::stable_sort(order, order + files, [&store](u32 a, u32 b) {
            const auto x = store.File(a).path;
            const auto y = store.File(b).path;
            return TextBefore(x.GetText(), x.GetLength(), y.GetText(), y.GetLength(), "(");
        });
        for (u32 i = 0; i < files; ++i) {
            const auto p = store.File(order[i]).path;
            if (i > 0) {
                const auto q = store.File(order[i - 1]).path;
                if (p.GetLength() == q.GetLength() &&
                    memcmp(p.GetText(), q.GetText(), p.GetLength()) == 0) {
                    rank[order[i]] = ranks - 1;
                    continue;
                }
                // q + "(" a beginning of p: the lines of the two interleave.
                if (q.GetLength() < p.GetLength() &&
                    memcmp(p.GetText(), q.GetText(), q.GetLength()) == 0 &&
                    p.GetText()[q.GetLength()] == '(')
                    prefixed = true;
            }
            rank[order[i]] = ranks++;
        }
    }
    FreeMemory(order);
    order = nullptr;

    // The unlinked strings of each rank, counted, then placed by rank.
    size_t total = sizeof kSourceHeader;
    u64 count = 0;
    u64* starts = static_cast<u64*>(AllocZeroed(sizeof(u64) * (ranks + 1)));
    if (!starts) report.Fail();
    if (!report.Failed()) {
        store.ForEach([&](const CFoundStore::CEntry* e) {
            if (!unlinked(e)) return;
            ++count;
            ++starts[rank[e->file] + 1];
            char digits[12];
            total += store.File(e->file).path.GetLength() +
                     static_cast<size_t>(Digits(e->line, digits)) + e->length +
                     8; // (line): "string" LF NUL
        });
    }
    const CFoundStore::CEntry** byRank = nullptr;
    // The count is an int, and a 32-bit build's memory holds fewer pointers.
    if (!report.Failed() && (count > 0x7FFFFFFF || count > SIZE_MAX / sizeof(void*))) report.Fail();
    if (!report.Failed()) {
        byRank = static_cast<const CFoundStore::CEntry**>(
            AllocUnset(sizeof(*byRank) * static_cast<size_t>(count ? count : 1)));
        if (!byRank) report.Fail();
    }
    if (!report.Failed() && !prefixed) {
        for (u32 r = 0; r < ranks; ++r)
            starts[r + 1] += starts[r];
        store.ForEach([&](const CFoundStore::CEntry* e) {
            if (unlinked(e)) byRank[starts[rank[e->file]]++] = e;
        });
        // starts[r] is now where rank r ends.
        report.Emit(kSourceHeader);
        u64 from = 0;
        for (u32 r = 0; r < ranks; ++r) {
            const u64 to = starts[r];
            std::sort(byRank + from, byRank + to,
                      [](const CFoundStore::CEntry* a, const CFoundStore::CEntry* b) {
                          char x[12], y[12];
                          int xn = Digits(a->line, x), yn = Digits(b->line, y);
                          if (xn != yn || memcmp(x, y, static_cast<size_t>(xn)) != 0)
                              return TextBefore(x, static_cast<size_t>(xn), y,
                                                static_cast<size_t>(yn), ")");
                          return TextBefore(a->Text(), a->length, b->Text(), b->length, "\"\n");
                      });
            for (u64 i = from; i < to; ++i) {
                const CFoundStore::CEntry* e = byRank[i];
                const auto path = store.File(e->file).path;
                char line[16];
                line[0] = '(';
                int n = Digits(e->line, line + 1);
                memcpy(line + 1 + n, "): \"", 4);
                report.Emit(path.GetText(), path.GetLength());
                report.Emit(line, static_cast<size_t>(n) + 5);
                report.Emit(e->Text(), e->length);
                report.Emit("\"\n", 2);
            }
            from = to;
        }
    } else if (!report.Failed()) {
        // Lines made whole and sorted as text.
        char* block = static_cast<char*>(AllocUnset(total));
        const char** lines = reinterpret_cast<const char**>(byRank);
        if (!block) {
            report.Fail();
        } else {
            char* w = block;
            u64 i = 0;
            store.ForEach([&](const CFoundStore::CEntry* e) {
                if (!unlinked(e)) return;
                const auto path = store.File(e->file).path;
                lines[i++] = w;
                memcpy(w, path.GetText(), path.GetLength());
                w += path.GetLength();
                *w++ = '(';
                w += Digits(e->line, w);
                memcpy(w, "): \"", 4);
                memcpy(w + 4, e->Text(), e->length);
                w += 4 + e->length;
                memcpy(w, "\"\n", 3);
                w += 3;
            });
            SortLines(lines, static_cast<int>(count));
            report.Emit(kSourceHeader);
            for (u64 k = 0; k < count; ++k)
                report.Emit(lines[k], strlen(lines[k]));
            FreeMemory(block);
        }
    }
    FreeMemory(order);
    FreeMemory(rank);
    FreeMemory(starts);
    FreeMemory(byRank);
    if (!report.Failed()) *sourceCount = static_cast<int>(count);

    report.Emit(kTableHeader);
    for (auto* n = g_TranslationTable.First(); n; n = g_TranslationTable.Next(n)) {
        if (n->key.IsEmpty() || store.Used(n)) continue;
        ++*tableCount;
        report.Emit("\"", 1);
        report.Emit(n->key);
        report.Emit("\"\n", 2);
    }
    return FinishReport(report, reportPath, 1, file, partFile);
}

// A key of the section: word, the number n (0 to 999) and suffix, as "%s%d%s"
// makes it; made for four thousand keys a check, so without a format.
void MakeKey(char (&key)[64], const char* word, int n, const char* suffix = "") {
    size_t w = strlen(word);
    memcpy(key, word, w);
    if (n >= 100) key[w++] = static_cast<char>('0' + n / 100);
    if (n >= 10) key[w++] = static_cast<char>('0' + n / 10 % 10);
    key[w++] = static_cast<char>('0' + n % 10);
    size_t k = strlen(suffix);
    memcpy(key + w, suffix, k + 1);
}
} // namespace

int ReportUnlinkedStrings(const char* reportPath, int toFile, int toConsole, int* sourceCount,
                          int* tableCount) {
    return WriteReport(reportPath, toFile, toConsole, sourceCount, tableCount);
}

namespace {
// The keys that [CheckQuarn] reads, in any letter case. A File<n>Quotas
// whose File<n> is missing is read by no one, but is no misspelling either.
bool IsCheckKey(const char* name, u32 length) {
    CSharedString key(name, length);
    return EqualNoCaseAscii(key, "Output") || IsNumberedKey(name, length, "Extension") ||
           IsNumberedKey(name, length, "Path") || IsNumberedKey(name, length, "ExcludeFile") ||
           IsNumberedKey(name, length, "File") || IsNumberedKey(name, length, "File", "Quotas");
}

// A path of the check that names no directory would be searched for
// nothing, without a word: an error of the INI file, at its key's line.
bool IsSearchableDirectory(const CIniFile& settings, const char* key, u32 line,
                           const CSharedString& path) {
    PlatformFileId id;
    if (!PlatformGetFileId(path, &id)) {
        PrintErrorLine(stdout, settings.GetPath(), static_cast<int>(line),
                       "%s '%s' does not exist\n", key, path.GetText());
        return false;
    }
    PlatformFind files = nullptr, subdirectories = nullptr;
    bool listed =
        PlatformListTreeDirectory(DirectoryPrefix(path), "*", &files, &subdirectories, &id);
    PlatformFindClose(files);
    PlatformFindClose(subdirectories);
    if (!listed) {
        PrintErrorLine(stdout, settings.GetPath(), static_cast<int>(line),
                       "%s '%s' is not a directory\n", key, path.GetText());
        return false;
    }
    return true;
}
} // namespace

int CheckTranslateStrings(const char* checkIniArgument) {
    // The paths of the check, and so the places of the report, are shown as
    // they are opened, in this system's form.
    CSharedString checkIni = NativePath(checkIniArgument);
    CSharedString why;
    if (!IsReadableFile(checkIni, &why)) {
        PrintFileFailure("open", checkIni.GetText(), why);
        return 0;
    }
    if (IsUtf16File(checkIni)) {
        PrintUtf16Error(checkIni);
        return 0;
    }
    const char* section = "CheckQuarn";
    CIniFile settings(checkIni);
    WarnUnknownKeys(settings, section, IsCheckKey);
    CSharedString output;
    if (!ReadIniValue(settings, section, "Output", output)) return 0;
    // Without a report file there is nothing to write the check into.
    if (output.IsEmpty()) {
        PrintErrorLine(stdout, checkIni.GetText(), 0, "no 'Output' in section [%s]\n", section);
        return 0;
    }
    output = NativePath(output);
    CPersistentArray<CSharedString> extensions, paths, files;
    CArray<int> forms;
    char key[64];
    bool searchable = true;
    u32 firstPathLine = 0;
    for (int n = 0; n < 1000; ++n) {
        CSharedString value;
        MakeKey(key, "Extension", n);
        if (ReadIniValue(settings, section, key, value) && !value.IsEmpty()) extensions.Add(value);
        MakeKey(key, "Path", n);
        u32 line = 0;
        if (ReadIniValue(settings, section, key, value, &line) && !value.IsEmpty()) {
            paths.Add(NativePath(value));
            if (!firstPathLine) firstPathLine = line;
            if (!IsSearchableDirectory(settings, key, line, paths[paths.GetSize() - 1]))
                searchable = false;
        }
        MakeKey(key, "ExcludeFile", n);
        if (ReadIniValue(settings, section, key, value) && !value.IsEmpty())
            g_ExcludeFiles.Add(NativePath(value));
        MakeKey(key, "File", n);
        if (ReadIniValue(settings, section, key, value) && !value.IsEmpty()) {
            files.Add(NativePath(value));
            MakeKey(key, "File", n, "Quotas");
            ReadIniValue(settings, section, key, value);
            forms.Add(EqualNoCaseAscii(value, "No") ? 0 : 1);
        }
    }
    if (!searchable) return 0;
    if (paths.GetSize() && !extensions.GetSize())
        PrintWarningLine(checkIni, static_cast<int>(firstPathLine),
                         "no 'Extension' key in section [%s]: no file of the paths is searched\n",
                         section);

    printf("\nReading strings from source files...\n");
    g_CheckStrings.Clear();
    CScanPool pool(&g_CheckStrings);
    for (int i = 0; i < paths.GetSize(); ++i) {
        printf("%s ", paths[i].GetText());
        for (int e = 0; e < extensions.GetSize(); ++e)
            ScanTree(paths[i], extensions[e], 1, pool);
        printf("\n");
    }
    for (int i = 0; i < files.GetSize(); ++i) {
        printf("%s\n", files[i].GetText());
        pool.Add(files[i], forms[i]);
    }
    pool.Finish();

    printf("\nComparing strings...\n");
    int sourceCount = 0, tableCount = 0;
    if (!WriteStoreReport(g_CheckStrings, output, &sourceCount, &tableCount)) return 0;
    printf("...%d unlinked \"translate*\" strings in source files\n", sourceCount);
    printf("...%d unlinked \"translate*\" strings in translate files\n", tableCount);
    return 1;
}

void ForEachFoundString(void (*visit)(void* context, const char* string, u32 length,
                                      const char* path, u32 line),
                        void* context) {
    g_CheckStrings.ForEach([&](const CFoundStore::CEntry* e) {
        visit(context, e->Text(), e->length, g_CheckStrings.File(e->file).path, e->line);
    });
}
