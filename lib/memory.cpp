#include "memory.h"

#include <cstdlib>
#include <cstring>

void* AllocZeroed(size_t size) {
    return std::calloc(1, size ? size : 1);
}

void FreeMemory(void* p) {
    std::free(p);
}

void* ResizeZeroed(void* p, size_t oldSize, size_t newSize) {
    if (!p) return AllocZeroed(newSize);
    void* q = std::realloc(p, newSize ? newSize : 1);
    if (!q) return nullptr;
    if (newSize > oldSize) std::memset(static_cast<char*>(q) + oldSize, 0, newSize - oldSize);
    return q;
}
