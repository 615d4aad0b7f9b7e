#pragma once
// The strings that a check finds, each once (the first occurrence wins,
// strings compared without case as the map's keys are), in the order of the
// walk, with the file and line of that occurrence: what the report is made
// of. Millions of strings are held in few bytes each: an entry is its hash,
// its file, its line and its bytes, packed one after the other in large
// blocks, and the index over them is a table of one 64-bit word a string
// (its entry's place and part of its hash). Entering a string is the
// check's inner step, so the store is all here, to be inlined there.
#include "ascii.h"
#include "hashmap.h"
#include "memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

using u64 = uint64_t;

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
