#pragma once
// CPersistent, the base of the objects that an object archive writes and
// reads. Its Load and Save do nothing by default, so that the base layer's
// containers and a program without the object layer can derive from it;
// writing and reading objects is the object layer's (objectstream.h,
// persistence.h). CFlaggedPersistent adds the flags word, whose stored form
// is the object layer's as well (CPersistentFlags).
#include "memory.h"

#include <new>

class CObjectStream;

class CPersistent {
  public:
    virtual u32 ClassId() { return 0; }
    virtual int Load(CObjectStream&) { return 1; }
    virtual int Save(CObjectStream&) { return 1; }
    virtual ~CPersistent() = default;

    static void* operator new(size_t size) {
        void* p = AllocZeroed(size);
        if (!p) throw std::bad_alloc();
        return p;
    }
    static void* operator new(size_t, void* where) { return where; }
    static void operator delete(void* p) { FreeMemory(p); }
    static void operator delete(void*, void*) {}
};

// A flags word and the operations on its bit 0. Without the object layer its
// Load and Save are CPersistent's; CPersistentFlags (persistence.h) stores the
// word. What keeps the word but is never stored, such as the compiler's
// assembler, derives from this one and needs no object layer.
class CFlaggedPersistent : public CPersistent {
  public:
    virtual u32 SetFlag0() { return flags |= 1; }
    virtual u32 ClearFlag0() {
        if (flags & 1) flags &= ~1u;
        return flags;
    }
    u32 flags = 0;
};
