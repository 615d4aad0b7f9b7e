#pragma once
#include "memory.h"

#include <new>

#ifndef CORE_ARCHIVE
#define CORE_ARCHIVE 1
#endif
#ifndef CORE_COMPRESSION
#define CORE_COMPRESSION 1
#endif

class CObjectStream;

// Base of serialisable objects. The early build (zvpack) has no Load/Save.
class CPersistent {
  public:
    virtual u32 ClassId() { return 0; }
#if CORE_ARCHIVE
    virtual int Load(CObjectStream&) {
        return 1;
    }
    virtual int Save(CObjectStream&) {
        return 1;
    }
#endif
    virtual ~CPersistent() = default;

    static void* operator new(size_t size) {
        void* p = AllocZeroed(size);
        if (!p) throw std::bad_alloc();
        return p;
    }
    static void* operator new(size_t, void* where) {
        return where;
    }
    static void operator delete(void* p) {
        FreeMemory(p);
    }
    static void operator delete(void*, void*) {}
};

class CPersistentFlags : public CPersistent {
  public:
#if CORE_ARCHIVE
    int Load(CObjectStream& s) override;
    int Save(CObjectStream& s) override;
#endif
    virtual u32 SetFlag0() {
        return flags |= 1;
    }
    virtual u32 ClearFlag0() {
        if (flags & 1) flags &= ~1u;
        return flags;
    }
    u32 flags = 0;
};
