#pragma once
// The object layer's side of persistence: CPersistentFlags, the arrays that
// store themselves (CPersistentArray and the ordered CSortedArray), and the
// stored forms of their elements. They live here, not beside CPersistent
// and CArray in the base layer, because their Load and Save are written with
// the object archive: the base layer cannot see them, and a program that
// links no object layer (zvpack) has no use for them.
#include "array.h"
#include "persistent.h"

// The flags word of the base layer's CFlaggedPersistent, stored and read.
class CPersistentFlags : public CFlaggedPersistent {
  public:
    int Load(CObjectStream& s) override;
    int Save(CObjectStream& s) override;
};

// Stored forms of the persistent array's elements.
int SaveElement(CObjectStream& s, const CSharedString& v);
int LoadElement(CObjectStream& s, CSharedString& v);
int SaveElement(CObjectStream& s, const u32& v);
int LoadElement(CObjectStream& s, u32& v);
int SaveElement(CObjectStream& s, CPersistent* const& v);
int LoadElement(CObjectStream& s, CPersistent*& v);
int SaveElement(CObjectStream& s, CPersistent& v);
int LoadElement(CObjectStream& s, CPersistent& v);
int SaveArrayHeader(CObjectStream& s, u32 count, u32 growBy);
int LoadArrayHeader(CObjectStream& s, u32* count, u32* growBy);

template <class T> class CPersistentArray : public CArray<T> {
  public:
    using CArray<T>::CArray;
    int Save(CObjectStream& s) override {
        if constexpr (!requires(T & v) { SaveElement(s, v); })
            return 0; // no stored form for this element kind
        else {
            if (!SaveArrayHeader(s, static_cast<u32>(this->count), static_cast<u32>(this->growBy)))
                return 0;
            for (int i = 0; i < this->count; ++i)
                if (!SaveElement(s, this->data[i])) return 0;
            return 1;
        }
    }
    // Stops at the first read that fails and reports it.
    int Load(CObjectStream& s) override {
        if constexpr (!requires(T & v) { LoadElement(s, v); })
            return 0;
        else {
            u32 n = 0, step = 0;
            if (!LoadArrayHeader(s, &n, &step)) return 0;
            if (step != 0xFFFFFFFFu) this->growBy = static_cast<int>(step);
            this->SetSize(0, -1, 1);
            for (u32 i = 0; i < n; ++i) {
                T v{};
                if (!LoadElement(s, v)) return 0;
                this->Add(v);
            }
            return 1;
        }
    }
};

template <class T> class CSortedArray : public CPersistentArray<T> {
  public:
    typedef int (*Less)(const T* a, const T* b);
    explicit CSortedArray(Less l = nullptr) : less(l) {}

    // Index of the first element not before key.
    int LowerBound(const T& key) const {
        int lo = 0, hi = this->count;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (less(&this->data[mid], &key))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    // Index of an element equal to key, or -1.
    int Find(const T& key) const {
        int lo = LowerBound(key);
        return lo < this->count && !less(&key, &this->data[lo]) ? lo : -1;
    }
    int InsertSorted(const T& v) {
        int at = LowerBound(v);
        this->InsertAt(at, v);
        return at;
    }

    void Sort(int lo = 0, int hi = -1) {
        if (hi == -1) hi = this->count - 1;
        if (this->count == 0 || lo >= hi) return;
        T pivot(this->data[(lo + hi) / 2]);
        int i = lo, j = hi;
        do {
            while (less(&this->data[i], &pivot))
                ++i;
            while (less(&pivot, &this->data[j]))
                --j;
            if (i > j) break;
            if (i != j) {
                // Bitwise exchange: elements relocate freely.
                alignas(T) unsigned char tmp[sizeof(T)];
                memcpy(tmp, static_cast<void*>(&this->data[i]), sizeof(T));
                memcpy(static_cast<void*>(&this->data[i]), static_cast<void*>(&this->data[j]),
                       sizeof(T));
                memcpy(static_cast<void*>(&this->data[j]), tmp, sizeof(T));
            }
            ++i;
            --j;
        } while (i < j);
        if (lo < j) Sort(lo, j);
        if (i < hi) Sort(i, hi);
    }

    Less less;
};
