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

// The strings a check entered into g_FoundStrings, in the order entered
// (the walk's), each with whether the translation table holds it: what the
// report reads in place of walking the map, whose nodes lie scattered.
// Only whole when the map was empty before the check.
class CEntered {
  public:
    struct CItem {
        const CStringMap::CHashNode* node;
        bool inTable;
    };
    CEntered() = default;
    CEntered(const CEntered&) = delete;
    CEntered& operator=(const CEntered&) = delete;
    ~CEntered() { FreeMemory(items); }
    void Add(const CStringMap::CHashNode* node, bool inTable) {
        if (failed) return;
        if (count == capacity) {
            size_t grown = capacity ? capacity * 2 : 1024;
            auto* fresh = static_cast<CItem*>(ResizeMemory(items, sizeof(CItem) * grown));
            if (!fresh) {
                failed = true;
                return;
            }
            items = fresh;
            capacity = grown;
        }
        items[count++] = {node, inTable};
    }
    void Fail() { failed = true; }
    // Every string of g_FoundStrings, or null.
    const CItem* All(size_t* n) const {
        if (failed || count != static_cast<size_t>(g_FoundStrings.GetCount())) return nullptr;
        *n = count;
        return items;
    }

  private:
    CItem* items = nullptr;
    size_t count = 0, capacity = 0;
    bool failed = false;
};

// The strings that the files of a batch hold, in the order found, each with
// its file, its line, its hash and its place: what a scan hands over to be
// entered into g_FoundStrings. The strings are made and hashed here, on the
// thread that scans, so that entering them only moves them into the map;
// those that the map holds already are freed when the hits are cleared,
// also there.
class CHits {
  public:
    CHits() = default;
    CHits(const CHits&) = delete;
    CHits& operator=(const CHits&) = delete;
    ~CHits() {
        Clear();
        FreeMemory(items);
    }
    // The file that the strings added from now on belong to.
    void SetFile(const CSharedString& path) {
        filePath = path.GetText();
        filePathLength = path.GetLength();
        failed = false; // a file that ran out of memory keeps what it found
    }
    void Add(const char* b, size_t n, int lineNo) {
        if (failed || (count == capacity && !Grow())) return;
        CFound& f = items[count];
        // Strings made from text (never empty): none shares the empty
        // string's count, which other threads change.
        f.key = CSharedString(b, static_cast<u32>(n));
        MakePlace(f.place, filePath, filePathLength, lineNo);
        if (f.key.GetLength() != n || f.place.IsEmpty()) {
            Destroy(f);
            failed = true;
            return;
        }
        f.hash = HashKey(f.key);
        // The table is only read while files are scanned.
        f.inTable = g_TranslationTable.Lookup(f.key, f.hash) != nullptr;
        ++count;
    }
    // Enters the strings: the first occurrence of each wins. The strings
    // new to the map go to entered, when given.
    void Enter(CEntered* entered = nullptr) {
        for (size_t i = 0; i < count; ++i) {
            CFound& f = items[i];
            const int before = g_FoundStrings.GetCount();
            auto* node = g_FoundStrings.FindOrAddMoved(f.key, f.hash);
            if (node->value.IsEmpty()) node->value = static_cast<CSharedString&&>(f.place);
            if (entered && g_FoundStrings.GetCount() != before) entered->Add(node, f.inTable);
        }
    }
    void Clear() {
        for (size_t i = 0; i < count; ++i)
            Destroy(items[i]);
        count = 0;
        failed = false;
    }

  private:
    struct CFound {
        CSharedString key, place; // a zeroed string is an empty one
        u32 hash;
        bool inTable;
    };
    static void Destroy(CFound& f) {
        f.~CFound();
        memset(static_cast<void*>(&f), 0, sizeof f);
    }
    bool Grow() {
        size_t grown = capacity ? capacity * 2 : 64;
        auto* fresh = static_cast<CFound*>(AllocZeroed(sizeof(CFound) * grown));
        if (!fresh) {
            failed = true; // the strings found so far are still entered
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            fresh[i].key = static_cast<CSharedString&&>(items[i].key);
            fresh[i].place = static_cast<CSharedString&&>(items[i].place);
            fresh[i].hash = items[i].hash;
            fresh[i].inTable = items[i].inTable;
        }
        FreeMemory(items); // what is left in them is empty
        items = fresh;
        capacity = grown;
        return true;
    }
    CFound* items = nullptr;
    size_t count = 0, capacity = 0;
    const char* filePath = "";
    u32 filePathLength = 0;
    bool failed = false;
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
    // entered, when given, gets the strings new to g_FoundStrings.
    explicit CScanPool(CEntered* entered = nullptr) : entered(entered) {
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
    void ScanHere(const CSharedString& path, int quoted) {
        if (IsExcluded(path)) return;
        hits.Clear();
        hits.SetFile(path);
        ReadHits(path, quoted, buffer, hits);
        hits.Enter(entered);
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
            b->hits.Enter(entered);
            Recycle(b);
            return;
        }
        wake.notify_one();
        EnterDone(lock, false);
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
            b->hits.Enter(entered);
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
    CEntered* entered;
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

// The report's text, built whole and then written to the file and shown on
// the console: a few large writes instead of one or more for each line.
class CReport {
  public:
    CReport() = default;
    CReport(const CReport&) = delete;
    CReport& operator=(const CReport&) = delete;
    ~CReport() { FreeMemory(data); }
    // Never a format: places and strings may hold percent signs.
    void Emit(const char* text, size_t n) {
        if (failed || (length + n > capacity && !Reserve(length + n))) return;
        memcpy(data + length, text, n);
        length += n;
    }
    // Room for n bytes in all; false (and the report failed) without memory.
    bool Reserve(size_t n) {
        if (failed) return false;
        if (n <= capacity) return true;
        size_t grown = capacity ? capacity : 1 << 16;
        while (grown < n) {
            if (grown > SIZE_MAX / 2) return Fail();
            grown *= 2;
        }
        char* fresh = static_cast<char*>(AllocUnset(grown));
        if (!fresh) return Fail();
        if (length) memcpy(fresh, data, length);
        FreeMemory(data);
        data = fresh;
        capacity = grown;
        return true;
    }
    bool Fail() {
        failed = true;
        return false;
    }
    void Emit(const char* text) { Emit(text, strlen(text)); }
    void Emit(const CSharedString& text) { Emit(text.GetText(), text.GetLength()); }
    // The file's lines end with CR LF. False when it cannot be written.
    bool WriteTo(PlatformFile file) const {
        if (failed) return false;
        char out[1 << 16];
        for (size_t from = 0; from < length;) {
            size_t k = 0;
            // Line by line: the text up to each line feed, then CR LF.
            while (from < length && k + 2 < sizeof out) {
                size_t room = sizeof out - 2 - k, left = length - from;
                size_t n = left < room ? left : room;
                const char* feed = static_cast<const char*>(memchr(data + from, '\n', n));
                size_t text = feed ? static_cast<size_t>(feed - (data + from)) : n;
                memcpy(out + k, data + from, text);
                k += text;
                from += text;
                if (feed) {
                    out[k++] = '\r';
                    out[k++] = '\n';
                    ++from;
                }
            }
            for (size_t done = 0; done < k;) {
                u32 n = 0;
                if (!PlatformWriteFile(file, out + done, static_cast<u32>(k - done), &n) || !n)
                    return false;
                done += n;
            }
        }
        return true;
    }
    void Show() const {
        if (length) fwrite(data, 1, length, stdout);
    }

  private:
    char* data = nullptr;
    size_t length = 0, capacity = 0;
    bool failed = false;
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
// ReportUnlinkedStrings, the strings read from entered where it holds them all.
int WriteReport(const char* reportPath, int toFile, int toConsole, int* sourceCount,
                int* tableCount, const CEntered* entered) {
    *sourceCount = 0;
    *tableCount = 0;
    PlatformFile file = kInvalidFile;
    // Written under a temporary name and renamed into place, as the language
    // file is: a link of the report's name is replaced, never written through,
    // and a run cut short leaves no half report.
    char partFile[4096] = "";
    if (toFile) {
        MakeDirectories(reportPath);
        errno = 0;
        file = PlatformCreateTempFile(reportPath, partFile, sizeof partFile);
        if (file == kInvalidFile) {
            PrintFileFailure("create", reportPath, LastErrorReason());
            return 0;
        }
    }
    CReport report;

    // The lines of the strings without an entry, built in one block and
    // sorted as pointers into it.
    const int found = g_FoundStrings.GetCount();
    auto* unlinked = static_cast<const CStringMap::CHashNode**>(
        AllocUnset(sizeof(CStringMap::CHashNode*) * (found ? found : 1)));
    size_t total = 0;
    int count = 0;
    size_t listed = 0;
    const CEntered::CItem* all = entered ? entered->All(&listed) : nullptr;
    // What IsTranslated answers, the table looked up with the hash the node
    // keeps (the same function hashes both maps) unless the scan did.
    auto unknown = [&unlinked, &count, &total](const CStringMap::CHashNode* n, bool inTable) {
        if (inTable || (HasLanguageFileInPlace() && IsTranslated(n->key))) return;
        unlinked[count++] = n;
        total += n->value.GetLength() + n->key.GetLength() + 6; // place: "string", LF, NUL
    };
    if (unlinked && all) {
        for (size_t i = 0; i < listed; ++i)
            unknown(all[i].node, all[i].inTable);
    } else if (unlinked) {
        for (auto* n = g_FoundStrings.First(); n; n = g_FoundStrings.Next(n))
            unknown(n, g_TranslationTable.Lookup(n->key, n->hash) != nullptr);
    }
    char* block = static_cast<char*>(AllocUnset(total ? total : 1));
    auto* lines = static_cast<const char**>(AllocUnset(sizeof(char*) * (count ? count : 1)));
    if (!unlinked || !block || !lines) {
        FreeMemory(unlinked);
        FreeMemory(block);
        FreeMemory(lines);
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
        report.Reserve(total + 128);
        report.Emit("Unlinked \"translate*\" strings in source files:\n");
        for (int i = 0; i < count; ++i)
            report.Emit(lines[i], strlen(lines[i]));
        FreeMemory(unlinked);
        FreeMemory(block);
        FreeMemory(lines);
    }

    report.Emit("\nUnlinked \"translate*\" strings in translate files:\n");
    for (auto* n = g_TranslationTable.First(); n; n = g_TranslationTable.Next(n)) {
        if (n->key.IsEmpty() || g_FoundStrings.Lookup(n->key, n->hash)) continue;
        ++*tableCount;
        report.Emit("\"", 1);
        report.Emit(n->key);
        report.Emit("\"\n", 2);
    }
    errno = 0;
    bool written = !toFile || report.WriteTo(file);
    CSharedString reason = written ? CSharedString() : LastErrorReason();
    if (toConsole) report.Show();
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
    return WriteReport(reportPath, toFile, toConsole, sourceCount, tableCount, nullptr);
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
    CEntered entered;
    if (g_FoundStrings.GetCount()) entered.Fail(); // it would not hold them all
    CScanPool pool(&entered);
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
    if (!WriteReport(output, 1, 1, &sourceCount, &tableCount, &entered)) return 0;
    printf("...%d unlinked \"translate*\" strings in source files\n", sourceCount);
    printf("...%d unlinked \"translate*\" strings in translate files\n", tableCount);
    return 1;
}
