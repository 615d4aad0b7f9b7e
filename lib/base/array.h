#pragma once
// The growable array CArray, the container under most of the tools' lists.
// Its storage comes from AllocZeroed and its elements move bit for bit when
// it grows, so that an array of strings or counted pointers grows without a
// copy per element. Its stored and sorted forms (CPersistentArray,
// CSortedArray) are the object layer's (persistence.h): a program without
// object archives links none of their code.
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
