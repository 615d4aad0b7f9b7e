#pragma once
// Intrusive reference counting: CRefCounted, the base of the objects that
// several owners share (types, tree nodes, labels, GUIDs), and CRefPtr, the
// pointer that holds one reference. The count lives in the object, so a raw
// pointer can be adopted again, and it is a plain integer: a counted object
// is shared within one thread.
#include "memory.h"

#include <new>

// Base of intrusively reference-counted objects; the count starts at 1.
class CRefCounted {
  public:
    CRefCounted() = default;
    CRefCounted(const CRefCounted&) = delete;
    CRefCounted& operator=(const CRefCounted&) = delete;
    virtual ~CRefCounted() = default;

    void AddRef() { ++refCount; }
    u32 Release() {
        if (--refCount == 0) {
            delete this;
            return 0;
        }
        return refCount;
    }

    static void* operator new(size_t size) {
        void* p = AllocZeroed(size);
        if (!p) throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p) { FreeMemory(p); }

    u32 refCount = 1;
};

// Smart pointer: copying takes a reference, destruction releases it.
template <class T = CRefCounted> class CRefPtr {
  public:
    CRefPtr() = default;
    CRefPtr(std::nullptr_t) {}
    // Adopts a reference the caller already holds (a fresh object has count 1).
    static CRefPtr Adopt(T* p) {
        CRefPtr r;
        r.ptr = p;
        return r;
    }
    // Takes a new reference.
    CRefPtr(T* p) : ptr(p) {
        if (ptr) ptr->AddRef();
    }
    CRefPtr(const CRefPtr& o) : ptr(o.ptr) {
        if (ptr) ptr->AddRef();
    }
    template <class U> CRefPtr(const CRefPtr<U>& o) : ptr(o.Get()) {
        if (ptr) ptr->AddRef();
    }
    CRefPtr(CRefPtr&& o) noexcept : ptr(o.ptr) { o.ptr = nullptr; }
    ~CRefPtr() {
        if (ptr) ptr->Release();
    }
    CRefPtr& operator=(const CRefPtr& o) { return Assign(o.ptr); }
    CRefPtr& operator=(T* p) { return Assign(p); }
    CRefPtr& operator=(std::nullptr_t) { return Assign(nullptr); }
    CRefPtr& operator=(CRefPtr&& o) noexcept {
        if (this != &o) {
            T* old = ptr;
            ptr = o.ptr;
            o.ptr = nullptr;
            if (old) old->Release();
        }
        return *this;
    }

    T* Get() const { return ptr; }
    T* operator->() const { return ptr; }
    T& operator*() const { return *ptr; }
    explicit operator bool() const { return ptr != nullptr; }
    bool operator==(const CRefPtr& o) const { return ptr == o.ptr; }
    bool operator==(const T* p) const { return ptr == p; }

  private:
    CRefPtr& Assign(T* p) {
        // Take the new reference before dropping the old one: p may be kept
        // alive only by the old reference's object.
        if (p) p->AddRef();
        T* old = ptr;
        ptr = p;
        if (old) old->Release();
        return *this;
    }
    T* ptr = nullptr;
};

// Creates a reference-counted object and adopts its initial reference.
template <class T, class... A> CRefPtr<T> MakeRef(A&&... args) {
    return CRefPtr<T>::Adopt(new T(static_cast<A&&>(args)...));
}
