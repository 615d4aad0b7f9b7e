/*
 * Heap calls over the C library; a zero size asks for one byte instead.
 */
#include "memory.h"

#include <cstdlib>

void* AllocZeroed(size_t size) {
    return std::calloc(1, size ? size : 1);
}

void FreeMemory(void* p) {
    std::free(p);
}

void* ResizeMemory(void* p, size_t newSize) {
    if (!p) return AllocZeroed(newSize);
    return std::realloc(p, newSize ? newSize : 1);
}
