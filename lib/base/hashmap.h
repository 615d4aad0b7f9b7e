#pragma once
// The chained hash map CHashMap and its string instances CStringMap and
// CStringIntMap. The chains fix the order in which a map is walked, and a
// file written from a map (the language file) lists its entries in that
// order, so the bucket hash (HashKey) and the chains stay as they are;
// lookups go through an index of their own beside them.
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
// The chains fix the walking order, which stored files follow; lookups go
// through an index of their own beside them, which grows with the map, so
// that a large map costs no more per lookup than a small one.
template <class K, class V, class Traits = CHashTraits<K>> class CHashMap : public CPersistent {
  public:
    typedef typename Traits::Arg KArg;
    struct CHashNode {
        CHashNode* next;
        u32 bucket;
        K key;
        V value;
        CHashNode* prev; // the chain's previous node, null at its head
        CHashNode* nextInIndex;
        u32 hash; // the key's full hash
    };

    constexpr explicit CHashMap(int nodesPerBlock = 10) : blockSize(nodesPerBlock) {}
    CHashMap(const CHashMap&) = delete;
    CHashMap& operator=(const CHashMap&) = delete;
    ~CHashMap() override { RemoveAll(); }

    int GetCount() const { return count; }
    u32 GetBucketCount() const { return bucketCount; }

    void InitHashTable(u32 n) {
        if (count != 0 || n == 0) return;
        FreeMemory(buckets);
        buckets = nullptr;
        bucketCount = n;
        buckets = static_cast<CHashNode**>(AllocZeroed(sizeof(CHashNode*) * n));
    }

    // Keys are unique: at most one node equals the key.
    // An empty map answers without the key's hash.
    CHashNode* Lookup(KArg key) const { return index ? Find(key, Traits::Hash(key)) : nullptr; }
    // The same with the key's hash (Traits::Hash) known already: a caller
    // that hashed its keys elsewhere, on other threads.
    CHashNode* Lookup(KArg key, u32 hash) const { return Find(key, hash); }

    bool Lookup(KArg key, V& out) const {
        CHashNode* n = Lookup(key);
        if (!n) return false;
        out = n->value;
        return true;
    }

    // Insert-or-find; the caller assigns the value.
    V& operator[](KArg key) { return FindOrAdd(key)->value; }

    // operator[] that gives the node, whose key the caller may share.
    CHashNode* FindOrAdd(KArg key) { return FindOrAdd(key, Traits::Hash(key)); }
    // The same with the key's hash (Traits::Hash) known already.
    CHashNode* FindOrAdd(KArg key, u32 h) {
        if (CHashNode* n = Find(key, h)) return n;
        CHashNode* n = AddNode(h);
        Traits::Assign(n->key, key);
        return n;
    }
    // The same, a new node taking the key itself (moved from key, its text
    // not copied); key stays as it was when the map holds it already.
    CHashNode* FindOrAddMoved(K& key, u32 h) {
        if (CHashNode* n = Find(key, h)) return n;
        CHashNode* n = AddNode(h);
        n->key = static_cast<K&&>(key);
        return n;
    }

    bool RemoveKey(KArg key) {
        CHashNode* n = Lookup(key);
        if (!n) return false;
        CHashNode** link = &index[IndexSlot(n->hash, indexBits)];
        while (*link != n)
            link = &(*link)->nextInIndex;
        *link = n->nextInIndex;
        if (n->prev)
            n->prev->next = n->next;
        else
            buckets[n->bucket] = n->next;
        if (n->next) n->next->prev = n->prev;
        n->key.~K();
        n->value.~V();
        memset(static_cast<void*>(n), 0, sizeof *n);
        n->next = freeList;
        freeList = n;
        if (--count == 0) RemoveAll();
        return true;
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
        FreeMemory(index);
        index = nullptr;
        indexBits = 0;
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
    static constexpr int kFirstIndexBits = 4;
    static constexpr int kMaxIndexBits = 30;

    // The top bits of a multiplicative scramble: the hash's low bits alone
    // follow the keys' last characters too closely.
    static u32 IndexSlot(u32 hash, int bits) { return (hash * 2654435761u) >> (32 - bits); }

    // A new node of hash h, linked into its chain and the index; the caller
    // gives it its key.
    CHashNode* AddNode(u32 h) {
        if (!buckets) {
            buckets = static_cast<CHashNode**>(AllocZeroed(sizeof(CHashNode*) * bucketCount));
            if (!buckets) throw std::bad_alloc();
        }
        if (!index && !GrowIndex(kFirstIndexBits)) throw std::bad_alloc();
        // A larger index that cannot be had leaves longer index chains, never a fault.
        if (count >= (1 << indexBits) && indexBits < kMaxIndexBits) GrowIndex(indexBits + 1);
        u32 b = h % bucketCount;
        CHashNode* n = NewNode();
        n->bucket = b;
        n->hash = h;
        n->next = buckets[b];
        if (n->next) n->next->prev = n;
        buckets[b] = n;
        CHashNode** slot = &index[IndexSlot(h, indexBits)];
        n->nextInIndex = *slot;
        *slot = n;
        return n;
    }

    CHashNode* Find(KArg key, u32 h) const {
        if (!index) return nullptr;
        for (CHashNode* n = index[IndexSlot(h, indexBits)]; n; n = n->nextInIndex)
            if (n->hash == h && Traits::Equal(n->key, key)) return n;
        return nullptr;
    }

    // Re-files every node in an index of 2^bits slots; false without memory
    // (the old index then stays).
    bool GrowIndex(int bits) {
        auto* fresh = static_cast<CHashNode**>(AllocZeroed(sizeof(CHashNode*) << bits));
        if (!fresh) return false;
        for (CHashNode* n = First(); n; n = Next(n)) {
            CHashNode** slot = &fresh[IndexSlot(n->hash, bits)];
            n->nextInIndex = *slot;
            *slot = n;
        }
        FreeMemory(index);
        index = fresh;
        indexBits = bits;
        return true;
    }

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
            CHashNode* nodes = reinterpret_cast<CHashNode*>(blk + 1);
            for (int i = blockSize - 1; i >= 0; --i) {
                nodes[i].next = freeList;
                freeList = &nodes[i];
            }
        }
        CHashNode* n = freeList;
        freeList = n->next;
        ++count;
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
    CHashNode** index = nullptr;
    int indexBits = 0;
};

typedef CHashMap<CSharedString, CSharedString> CStringMap;
typedef CHashMap<CSharedString, int> CStringIntMap;
