#pragma once
#include <cstddef>

// Small objects that a program makes and drops by the thousand (the
// compiler's tree nodes, types, constants, variables, signatures and labels)
// come from free lists of a few size classes, carved out of large blocks,
// instead of one heap allocation each: making and freeing one is a handful of
// instructions, and a tree's teardown no longer walks the heap. Memory comes
// back zero-filled, as from AllocZeroed. In sanitized builds a free cell is
// poisoned until it is handed out again. Not for use from several threads.
void* PoolAlloc(size_t size);
// The same cell, not cleared: for an object whose constructor sets every
// member, or an array that is filled at once (the built-in declarations,
// made by the thousand on every run, paid more for the clearing than for
// the rest of the allocation).
void* PoolAllocUncleared(size_t size);
void PoolFree(void* p, size_t size);
// Objects handed out and not yet returned: the leak check of the pool, whose
// blocks the leak sanitizer sees as reachable.
size_t PoolLiveObjects();

// Gives a class and its subclasses the pool's operator new and delete; the
// virtual destructor makes delete pass the size of the object's own class.
#define POOLED_OBJECT                                                                              \
    static void* operator new(size_t size) {                                                       \
        return PoolAlloc(size);                                                                    \
    }                                                                                              \
    static void operator delete(void* p, size_t size) {                                            \
        PoolFree(p, size);                                                                         \
    }
