#pragma once
// CPersistent, the base of the objects that an object archive writes and
// reads. Its Load and Save do nothing by default, so that the base layer's
// containers and a program without the object layer can derive from it;
// writing and reading objects is the object layer's (objectstream.h,
// persistence.h).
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
