/*
 * Chained hash map whose nodes come from blocks of blockSize nodes and are reused through a free
 * list. The bucket array is allocated at the first insert (17 buckets unless InitHashTable set
 * another count). Each node keeps its bucket number, so First and Next walk the buckets in order.
 * Removing the last key frees the buckets and the blocks alike. Keys are hashed and compared
 * through a traits class.
 */
#pragma once
#include "persistent.h"
#include "sharedstring.h"

#include <cstring>
#include <type_traits>

// Case-folding hash of a string key (bytes from 0x80 count as negative).
u32 HashKey(const char* key);
// 1 when the two texts are equal without regard to case (A-Z only).
int CompareElements(const CSharedString* cell, const char* key);
void ConstructElements(CSharedString* cells, int n);
void DestructElements(CSharedString* cells, int n);

// Hashing and comparison of a map's keys; the library's maps use strings.
template <class K> struct CHashTraits;
// Keys are stored as CSharedString but looked up by const char*, so a lookup builds no string.
template <> struct CHashTraits<CSharedString> {
    typedef const char* Arg;
    static u32 Hash(Arg k) { return HashKey(k); }
    static bool Equal(const CSharedString& cell, Arg k) { return CompareElements(&cell, k) != 0; }
    static void Assign(CSharedString& cell, Arg k) { cell = k; }
};

struct CNodeBlock {
    CNodeBlock* next;
};

void* AllocBlock(CNodeBlock** head, int n, size_t nodeSize);
void FreeBlocks(CNodeBlock* first);

// Chained hash map: new nodes at the head of their chain, nodes in blocks.
template <class K, class V, class Traits = CHashTraits<K>> class CHashMap : public CPersistent {
  public:
    typedef typename Traits::Arg KArg;
    struct CHashNode {
        CHashNode* next;
        u32 bucket;
        K key;
        V value;
    };

    // Only the block size is set; nothing is allocated until the first insert, so an empty map
    // costs no heap.
    constexpr explicit CHashMap(int nodesPerBlock = 10) : blockSize(nodesPerBlock) {}
    CHashMap(const CHashMap&) = delete;
    CHashMap& operator=(const CHashMap&) = delete;
    ~CHashMap() override { RemoveAll(); }

    int GetCount() const { return count; }
    u32 GetBucketCount() const { return bucketCount; }

    // Ignored on a map that holds keys or for zero buckets, since existing nodes sit in buckets
    // chosen by the old count.
    void InitHashTable(u32 n) {
        if (count != 0 || n == 0) return;
        FreeMemory(buckets);
        buckets = nullptr;
        bucketCount = n;
        buckets = static_cast<CHashNode**>(AllocZeroed(sizeof(CHashNode*) * n));
    }

    CHashNode* Lookup(KArg key) const {
        if (!buckets) return nullptr;
        for (CHashNode* n = buckets[Traits::Hash(key) % bucketCount]; n; n = n->next)
            if (Traits::Equal(n->key, key)) return n;
        return nullptr;
    }

    bool Lookup(KArg key, V& out) const {
        CHashNode* n = Lookup(key);
        if (!n) return false;
        out = n->value;
        return true;
    }

    // Insert-or-find; the caller assigns the value.
    V& operator[](KArg key) {
        if (CHashNode* n = Lookup(key)) return n->value;
        if (!buckets) {
            buckets = static_cast<CHashNode**>(AllocZeroed(sizeof(CHashNode*) * bucketCount));
            if (!buckets) throw std::bad_alloc();
        }
        // The bucket is the hash modulo the count: a hash of 40 with 17 buckets lands in bucket 6
        // (40 = 2*17 + 6).
        u32 b = Traits::Hash(key) % bucketCount;
        CHashNode* n = NewNode();
        n->bucket = b;
        Traits::Assign(n->key, key);
        n->next = buckets[b];
        buckets[b] = n;
        return n->value;
    }

    bool RemoveKey(KArg key) {
        if (!buckets) return false;
        // link points at whichever pointer leads to n, so unlinking the head and unlinking a later
        // node take the same step.
        CHashNode** link = &buckets[Traits::Hash(key) % bucketCount];
        for (CHashNode* n = *link; n; link = &n->next, n = n->next) {
            if (!Traits::Equal(n->key, key)) continue;
            *link = n->next;
            n->key.~K();
            n->value.~V();
            memset(static_cast<void*>(n), 0, sizeof *n);
            n->next = freeList;
            freeList = n;
            // The last removal frees the bucket array and every block, though bucketCount keeps
            // its value for the next insert.
            if (--count == 0) RemoveAll();
            return true;
        }
        return false;
    }

    void RemoveAll() {
        if (buckets) {
            for (u32 b = 0; b < bucketCount; ++b)
                for (CHashNode* n = buckets[b]; n; n = n->next) {
                    n->value.~V();
                    n->key.~K();
                }
        }
        FreeMemory(buckets);
        buckets = nullptr;
        count = 0;
        freeList = nullptr;
        FreeBlocks(blocks);
        blocks = nullptr;
    }

    // Walking order: buckets in order, each chain from its head.
    CHashNode* First() const { return NextFrom(0); }
    CHashNode* Next(const CHashNode* n) const {
        return n->next ? n->next : NextFrom(n->bucket + 1);
    }

    CHashNode** GetBuckets() const { return buckets; }
    int GetBlockCount() const {
        int k = 0;
        for (CNodeBlock* b = blocks; b; b = b->next)
            ++k;
        return k;
    }

  private:
    CHashNode* NextFrom(u32 b) const {
        if (!buckets) return nullptr;
        for (; b < bucketCount; ++b)
            if (buckets[b]) return buckets[b];
        return nullptr;
    }

    CHashNode* NewNode() {
        if (!freeList) {
            CNodeBlock* blk =
                static_cast<CNodeBlock*>(AllocBlock(&blocks, blockSize, sizeof(CHashNode)));
            if (!blk) throw std::bad_alloc();
            // The nodes follow the block's link header; pushing them from the last down hands out
            // nodes[0] first.
            CHashNode* nodes = reinterpret_cast<CHashNode*>(blk + 1);
            for (int i = blockSize - 1; i >= 0; --i) {
                nodes[i].next = freeList;
                freeList = &nodes[i];
            }
        }
        CHashNode* n = freeList;
        freeList = n->next;
        ++count;
        // Fields start as zero bytes, and only polymorphic types get a constructor call, for their
        // vtable, so other key and value types must be usable when all zero.
        memset(static_cast<void*>(n), 0, sizeof *n);
        if constexpr (std::is_polymorphic_v<K>) new (&n->key) K();
        if constexpr (std::is_polymorphic_v<V>) new (&n->value) V();
        return n;
    }

    CHashNode** buckets = nullptr;
    u32 bucketCount = 17;
    int count = 0;
    CHashNode* freeList = nullptr;
    CNodeBlock* blocks = nullptr;
    int blockSize;
};

typedef CHashMap<CSharedString, CSharedString> CStringMap;
typedef CHashMap<CSharedString, int> CStringIntMap;
