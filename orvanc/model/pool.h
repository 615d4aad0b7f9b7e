#pragma once
#include <cstddef>

// The compiler makes and drops a few objects per source token (tree nodes,
// the types of literals and results, constants, variables, the signatures
// of calls). They come from free lists of a few size classes, carved out of
// large blocks, instead of one heap allocation each: making and freeing one
// is a handful of instructions, and a tree's teardown no longer walks the
// heap. Memory comes back zero-filled, as from AllocZeroed. In sanitized
// builds a free cell is poisoned until it is handed out again.
void* PoolAlloc(size_t size);
void PoolFree(void* p, size_t size);
// Objects handed out and not yet returned: the leak check of the pool, whose
// blocks the leak sanitizer sees as reachable.
size_t PoolLiveObjects();

// Gives a class and its subclasses the pool's operator new and delete; the
// virtual destructor makes delete pass the size of the object's own class.
#define ORVANC_POOLED_OBJECT                                                                       \
    static void* operator new(size_t size) { return PoolAlloc(size); }                             \
    static void operator delete(void* p, size_t size) { PoolFree(p, size); }
