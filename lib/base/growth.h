#pragma once
// Growth by doubling for the lists that grow one element at a time to any
// length: an array's own step is fixed (its growBy, kept in a stored array),
// so a long list would copy its whole storage at every step. Apart from
// array.h, so that the array's own rule stays as it is for every other owner.
#include "array.h"

#include <climits>

// Readies a for `extra` more elements: when they do not fit, its step
// becomes at least its present capacity, so that the move doubles the
// storage and appending n elements one by one copies O(n) bytes in all
// (a fixed step copies the whole array every step). Only when storage moves
// changes; the elements and their count stay as they are.
template <class T> void PrepareGrowth(CArray<T>& a, int extra, int minStep) {
    const int size = a.GetSize(), capacity = a.GetCapacity();
    if (extra <= capacity - size) return;
    int step = capacity > minStep ? capacity : minStep;
    if (step > INT_MAX - capacity) step = INT_MAX - capacity;
    // An empty array keeps no storage (a size of 0 frees it).
    if (step != a.GetGrowBy()) a.SetSize(size, step, size == 0);
}
