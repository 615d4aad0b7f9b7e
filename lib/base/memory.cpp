// The allocation routines over the C library's heap, and the lasting blocks
// of objects that live until the program ends: carved in 64 KiB blocks and
// never freed one by one, so that the built-in environment costs one
// allocation per block instead of one per object.
#include "memory.h"

#include <cstdlib>

void* AllocZeroed(size_t size) {
    return std::calloc(1, size ? size : 1);
}

void* AllocUnset(size_t size) {
    return std::malloc(size ? size : 1);
}

namespace {

// Each block begins with a pointer to the one before it.
struct LastingBlock {
    LastingBlock* previous;
    size_t used, size;
};
LastingBlock* s_LastingBlocks = nullptr;
constexpr size_t kLastingBlockSize = 64 * 1024;

} // namespace

void* AllocLasting(size_t size) {
    size = (size + 15) & ~size_t{15};
    constexpr size_t kHead = (sizeof(LastingBlock) + 15) & ~size_t{15};
    LastingBlock* b = s_LastingBlocks;
    if (!b || b->size - b->used < size) {
        size_t blockSize = size + kHead > kLastingBlockSize ? size + kHead : kLastingBlockSize;
        b = static_cast<LastingBlock*>(AllocZeroed(blockSize));
        if (!b) return nullptr;
        b->previous = s_LastingBlocks;
        b->used = kHead;
        b->size = blockSize;
        s_LastingBlocks = b;
    }
    void* p = reinterpret_cast<char*>(b) + b->used;
    b->used += size;
    return p;
}

void FreeMemory(void* p) {
    std::free(p);
}

void* ResizeMemory(void* p, size_t newSize) {
    if (!p) return AllocZeroed(newSize);
    return std::realloc(p, newSize ? newSize : 1);
}
