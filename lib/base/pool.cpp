// The free lists of pool.h: one per 16-byte size class up to 512 bytes,
// carved out of 256 KiB blocks that stay until the process ends (the static
// objects that die last may still return cells). Larger objects go to the
// heap.
#include "pool.h"

#include "memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t kGrain = 16;
constexpr size_t kLargest = 512; // bigger objects come from the heap
constexpr size_t kBlockSize = 256 * 1024;

struct FreeCell {
    FreeCell* next;
};

// The blocks stay until the process ends: the static objects that die last
// (the built-in types) may still return cells to the pool.
struct Block {
    Block* next;
};

struct Pool {
    FreeCell* free[kLargest / kGrain + 1];
    Block* blocks;
    char* cursor;
    char* end;
    size_t live;
};
constinit Pool s_pool{};

size_t ClassOf(size_t size) {
    return (size + kGrain - 1) / kGrain;
}

void* Carve(size_t bytes) {
    if (static_cast<size_t>(s_pool.end - s_pool.cursor) < bytes) {
        // The rest of the old block is left unused: less than one object.
        auto* b = static_cast<Block*>(std::malloc(kBlockSize));
        if (!b) return nullptr;
        b->next = s_pool.blocks;
        s_pool.blocks = b;
        s_pool.cursor = reinterpret_cast<char*>(b) + kGrain;
        s_pool.end = reinterpret_cast<char*>(b) + kBlockSize;
        // Not handed out yet: an access through a stray pointer is reported.
        POOL_POISON(s_pool.cursor, kBlockSize - kGrain);
    }
    void* p = s_pool.cursor;
    s_pool.cursor += bytes;
    return p;
}

// A cell of bytes (a multiple of kGrain, at most kLargest), as it is.
void* TakeCell(size_t bytes) {
    void* p;
    if (FreeCell* cell = s_pool.free[bytes / kGrain]) {
        POOL_UNPOISON(cell, bytes);
        s_pool.free[bytes / kGrain] = cell->next;
        p = cell;
    } else {
        p = Carve(bytes);
        if (!p) throw std::bad_alloc();
        POOL_UNPOISON(p, bytes);
    }
    ++s_pool.live;
    return p;
}

} // namespace

void* PoolAllocUncleared(size_t size) {
    if (size > kLargest) return PoolAlloc(size);
    return TakeCell(ClassOf(size ? size : 1) * kGrain);
}

void* PoolAlloc(size_t size) {
    if (size > kLargest) {
        void* p = AllocZeroed(size);
        if (!p) throw std::bad_alloc();
        return p;
    }
    const size_t bytes = ClassOf(size ? size : 1) * kGrain;
    void* p = TakeCell(bytes);
    // A cell is a few 16-byte grains: plain stores clear it faster than the
    // string instruction that a memset of unknown length becomes here.
    auto* words = static_cast<uint64_t*>(p);
    for (size_t i = 0; i < bytes / sizeof(uint64_t); i += 2) {
        words[i] = 0;
        words[i + 1] = 0;
    }
    return p;
}

void PoolFree(void* p, size_t size) {
    if (!p) return;
    if (size > kLargest) {
        FreeMemory(p);
        return;
    }
    const size_t bytes = ClassOf(size ? size : 1) * kGrain;
    auto* cell = static_cast<FreeCell*>(p);
    cell->next = s_pool.free[bytes / kGrain];
    s_pool.free[bytes / kGrain] = cell;
    --s_pool.live;
    // A use after free is reported until the cell is handed out again.
    POOL_POISON(p, bytes);
}

size_t PoolLiveObjects() {
    return s_pool.live;
}
