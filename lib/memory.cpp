#include "memory.h"

#include <cstdlib>
#include <cstring>

void* AllocZeroed(size_t size) {
    // A small block comes through malloc, which keeps per-thread caches of
    // freed blocks that calloc passes by; a large one through calloc, which
    // may take fresh zero pages without writing them.
    constexpr size_t kSmall = 4096;
    if (size > kSmall) return std::calloc(1, size);
    void* p = std::malloc(size ? size : 1);
    if (p) std::memset(p, 0, size ? size : 1);
    return p;
}

void FreeMemory(void* p) {
    std::free(p);
}

void* ResizeMemory(void* p, size_t newSize) {
    if (!p) return AllocZeroed(newSize);
    return std::realloc(p, newSize ? newSize : 1);
}
