#pragma once
// CRefList, the ordered list of counted objects that scopes, classes and
// the code generator keep, and IsSameName, the exact name comparison of its
// lookups. A list, not a map: the lists are short, and their order is the
// order of declaration, in which the first of a name is found.
#include "array.h"
#include "refcounted.h"
#include "sharedstring.h"

#include <cstring>

// Exact, case-sensitive name comparison (same length, same bytes); a null
// text reads as "".
inline int IsSameName(const CSharedString& a, const char* b) {
    if (!b) b = "";
    // Byte by byte, without a strlen of b first: most names differ early.
    // b is never read past its NUL.
    const char* t = a.GetText();
    const u32 n = a.GetLength();
    for (u32 i = 0; i < n; ++i)
        if (b[i] != t[i] || b[i] == 0) return 0;
    return b[n] == 0;
}

// A counted list of reference-counted objects in the order they were added;
// it holds one reference to each and releases them when it goes. Scopes use
// it for variables, classes for declarations, the code generator for labels.
// Find works for element types that have a `name`.
template <class T> class CRefList : public CRefCounted {
  public:
    int GetCount() const { return items.GetSize(); }
    T* GetAt(int i) const { return i >= 0 && i < items.GetSize() ? items[i].Get() : nullptr; }

    // Appends item, taking a reference; returns its position (-1 for null).
    int Append(T* item) {
        if (!item) return -1;
        return items.Add(CRefPtr<T>(item));
    }

    // The first element of exactly that name, in list order, or null.
    T* Find(const char* name) const {
        for (int i = 0; i < items.GetSize(); ++i) {
            T* item = items[i].Get();
            if (item && IsSameName(item->name, name)) return item;
        }
        return nullptr;
    }

    void RemoveAll() { items.RemoveAll(); }

    CArray<CRefPtr<T>> items;
};
