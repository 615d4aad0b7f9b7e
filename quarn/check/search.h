#pragma once
// The cross-check's search: a file is read whole where it fits a chunk and
// searched for the search word, its strings gathered with their places and
// their hashes on the thread that reads it, to be entered in the order of
// the walk.
#include "check.h"
#include "foundstore.h"
#include "hashmap.h"
#include "memory.h"
#include "quarn_limits.h"
#include "sharedstring.h"
#include "translation.h"

#include <cstdint>
#include <cstring>

// Whether path is one of g_ExcludeFiles (paths compare without case, either
// separator standing for the other).
bool IsExcluded(const char* path);
// The place of a string, "path(line)", into out (an empty string that no
// one shares); out stays empty without memory.
void MakePlace(CSharedString& out, const char* path, u32 pathLength, int lineNo);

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
        size_t grown = capacity ? capacity : kScanChunk + 1;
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

  private:
    char* data = nullptr;
    size_t capacity = 0;
};

// The strings of the file at path into hits, the search word after a double
// quote when quoted is 1, else bare. A file that cannot be read, or is larger
// than kScanFileMax, holds none.
void ReadHits(const CSharedString& path, int quoted, CScanBuffer& buffer, CHits& hits);
