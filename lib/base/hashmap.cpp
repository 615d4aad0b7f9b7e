// The hash map's parts that need no template: the bucket hash and the
// case-free comparison of string keys, and the blocks that nodes come in.
#include "hashmap.h"

#include "ascii.h"

u32 HashKey(const char* key) {
    u32 h = 0;
    if (!key) return h; // a null key is the empty key
    for (const signed char* p = reinterpret_cast<const signed char*>(key); *p; ++p) {
        int c = FoldAscii(static_cast<int>(*p));
        h = h * 33 + static_cast<u32>(c);
    }
    return h;
}

int CompareElements(const CSharedString* cell, const char* key) {
    return EqualNoCaseAscii(cell->GetText(), key ? key : "") ? 1 : 0;
}

void ConstructElements(CSharedString* cells, int n) {
    memset(static_cast<void*>(cells), 0, sizeof(CSharedString) * n);
}

void DestructElements(CSharedString* cells, int n) {
    for (int i = 0; i < n; ++i)
        cells[i].~CSharedString();
    memset(static_cast<void*>(cells), 0, sizeof(CSharedString) * n);
}

void* AllocBlock(CNodeBlock** head, int n, size_t nodeSize) {
    CNodeBlock* b = static_cast<CNodeBlock*>(AllocZeroed(sizeof(CNodeBlock) + nodeSize * n));
    if (!b) return nullptr;
    b->next = *head;
    *head = b;
    return b;
}

void FreeBlocks(CNodeBlock* first) {
    while (first) {
        CNodeBlock* next = first->next;
        FreeMemory(first);
        first = next;
    }
}
