#include "memory.h"

#include <cstdlib>

void* AllocZeroed(size_t size) {
    return std::calloc(1, size ? size : 1);
}

void FreeMemory(void* p) {
    std::free(p);
}
