#pragma once
// Labels: code positions that jumps and calls refer to before they are
// known. Counted and pooled, since every block and routine makes some and a
// fix-up holds a reference until it is patched.
#include "pool.h"
#include "refcounted.h"
#include "reflist.h"

// A code position that jumps and calls refer to; placed in the second pass.
class CLabel : public CRefCounted {
  public:
    explicit CLabel(u32 i) : position(0), index(i) {}
    POOLED_OBJECT
    u32 position;
    u32 index;
    // Set when pass 1 gives it its position, which then stays.
    bool placed = false;
};

// The labels of one block, numbered by their position in the list.
class CLabelList : public CRefList<CLabel> {
  public:
    POOLED_OBJECT
    // A new label numbered by the list's count; the list holds one reference.
    CLabel* NewLabel() {
        CRefPtr<CLabel> l = MakeRef<CLabel>(static_cast<u32>(GetCount()));
        Append(l.Get());
        return l.Get();
    }
};
