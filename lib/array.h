#pragma once
#include "persistent.h"
#include "refcounted.h"
#include "sharedstring.h"

#include <cstring>
#include <type_traits>

// Growable array. New elements are zero (null strings and pointers, 0
// numbers), except polymorphic elements, which are default-constructed.
// Elements are relocated bit for bit when it grows.
template <class T> class CArray : public CPersistent {
  public:
    CArray() = default;
    explicit CArray(int step) : growBy(step) {}
    CArray(const CArray&) = delete;
    CArray& operator=(const CArray&) = delete;
    ~CArray() override { SetSize(0, -1, 1); }

    int GetSize() const { return count; }
    int GetCapacity() const { return capacity; }
    int GetGrowBy() const { return growBy; }
    T* GetData() const { return data; }
    T& operator[](int i) { return data[i]; }
    const T& operator[](int i) const { return data[i]; }

    void SetSize(int newSize, int step = -1, int freeIfZero = 1) {
        if (step != -1) growBy = step;
        if (newSize <= 0 && freeIfZero) {
            Destroy(0, count);
            FreeMemory(data);
            data = nullptr;
            count = capacity = allocated = 0;
            return;
        }
        if (newSize < 0) newSize = 0;
        if (!data) {
            data = static_cast<T*>(AllocZeroed(sizeof(T) * static_cast<size_t>(newSize)));
            if (!data) return;
            capacity = allocated = newSize;
            Construct(0, newSize);
            count = newSize;
            return;
        }
        if (newSize <= capacity) {
            if (newSize > count)
                Construct(count, newSize);
            else
                Destroy(newSize, count);
            count = newSize;
            return;
        }
        int stepNow = growBy;
        if (stepNow == 0) {
            stepNow = count / 8;
            if (stepNow < 4) stepNow = 4;
            if (stepNow > 1024) stepNow = 1024;
        }
        int newCap = capacity + stepNow;
        if (newSize >= newCap) newCap = newSize;
        if (newCap > allocated && !Reallocate(newCap)) return;
        capacity = newCap;
        Construct(count, newSize);
        count = newSize;
    }

    // Appends a copy of v (v may be an element of this array). Returns its index.
    int Add(const T& v) {
        T copy(v);
        int i = count;
        SetSize(count + 1, -1, 1);
        if (count != i + 1) return -1;
        data[i] = static_cast<T&&>(copy);
        return i;
    }

    // Appends n elements and returns the first of them for the caller to
    // write, all n; they are not zeroed first, which is why only plain
    // elements may be appended this way. Grows as SetSize does; null, and
    // nothing changed, when the array cannot grow.
    T* ExtendUncleared(int n) requires std::is_trivially_copyable_v<T> {
        const int at = count;
        if (n > 0 && n <= capacity - count) {
            count += n;
            return data + at;
        }
        return ExtendGrowing(n);
    }

    void InsertAt(int index, const T& v) {
        T copy(v);
        int old = count;
        SetSize(count + 1, -1, 1);
        if (count != old + 1) return;
        Destroy(old, old + 1);
        memmove(static_cast<void*>(data + index + 1), static_cast<const void*>(data + index),
                sizeof(T) * (old - index));
        memset(static_cast<void*>(data + index), 0, sizeof(T));
        Construct(index, index + 1);
        data[index] = static_cast<T&&>(copy);
    }

    void RemoveAt(int index, int n = 1) {
        if (index < 0 || n <= 0 || index + n > count) return;
        Destroy(index, index + n);
        memmove(static_cast<void*>(data + index), static_cast<const void*>(data + index + n),
                sizeof(T) * (count - index - n));
        count -= n;
        memset(static_cast<void*>(data + count), 0, sizeof(T) * n);
    }

    void RemoveAll() { SetSize(0, -1, 1); }

  protected:
    // Kept out of line so that the appends that fit stay small.
    [[gnu::noinline]] T* ExtendGrowing(int n) {
        const int at = count;
        SetSize(count + n, -1, 1);
        return count == at + n ? data + at : nullptr;
    }
    // The storage grows by at least an eighth of itself, whatever the step,
    // so that a long array of a fixed step is copied a bounded number of
    // times per element; `capacity` keeps the step's own count.
    bool Reallocate(int minimum) {
        long long wanted = allocated + allocated / 8LL;
        int room = wanted > minimum && wanted <= 0x7FFFFFFF ? static_cast<int>(wanted) : minimum;
        // Construct zeroes every element it hands out, so the storage beyond
        // the elements may stay unset.
        T* fresh = static_cast<T*>(ResizeMemory(data, sizeof(T) * static_cast<size_t>(room)));
        if (!fresh) return false;
        data = fresh;
        allocated = room;
        return true;
    }
    void Construct(int from, int to) {
        if (from >= to) return;
        memset(static_cast<void*>(data + from), 0, sizeof(T) * (to - from));
        if constexpr (std::is_polymorphic_v<T>)
            for (int i = from; i < to; ++i)
                new (static_cast<void*>(data + i)) T();
    }
    void Destroy(int from, int to) {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (int i = from; i < to; ++i)
                data[i].~T();
    }

    T* data = nullptr;
    int count = 0;
    int capacity = 0;
    int growBy = 0;
    int allocated = 0; // elements of storage, at least `capacity`
};

// Stored forms of the persistent array's elements (the object layer).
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
