#pragma once
#include "memory.h"

#include <new>

class CObjectStream;

// Base of serialisable objects. Writing and reading them takes the object
// layer (objectstream.h); the defaults here need nothing of it.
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

class CPersistentFlags : public CPersistent {
  public:
    // Defined in the object layer.
    int Load(CObjectStream& s) override;
    int Save(CObjectStream& s) override;
    virtual u32 SetFlag0() { return flags |= 1; }
    virtual u32 ClearFlag0() {
        if (flags & 1) flags &= ~1u;
        return flags;
    }
    u32 flags = 0;
};
