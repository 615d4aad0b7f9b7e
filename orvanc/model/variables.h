#pragma once
// Variables and constants: members, parameters, locals and the generator's
// temporaries, each with the storage class that decides how code addresses
// it. Lists keep declaration order, which is the order of the frame.
#include "nameindex.h"
#include "pool.h"
#include "reflist.h"

#include <memory>

class CType;

// Storage classes: how generated code addresses a variable.
enum EStorage : i32 {
    eStorageData = 0,   // an offset into the module's data area
    eStorageHost = 1,   // [EBX + offset]
    eStorageMember = 2, // [ESI + offset]
    eStorageParam = 3,  // [EBP + 8 + offset]
    eStorageLocal = 4,  // [EBP - 4 - offset]
};

// A named 4-byte storage slot.
class CVariable : public CRefCounted {
  public:
    CVariable(const char* name, CType* type, i32 storage);
    ~CVariable() override;
    POOLED_OBJECT

    // Same storage class, agreeing types, same name and same offset.
    int IsSame(const CVariable* other) const;

    i32 storage = eStorageData;
    CRefPtr<CType> type;
    i32 offset = 0;
    CSharedString name;
    i32 inUse = 0; // current uses of a temporary
    u32 isReadOnly = 0;
};

// The variables of one scope, in declaration order.
class CVariableList : public CRefList<CVariable> {
  public:
    POOLED_OBJECT
    // Null (and no change) when a variable of exactly that name exists.
    CVariable* Add(const char* name, CType* type, i32 storage);
    // The first variable of exactly that name, in list order, or null.
    CVariable* Find(const char* name) const { return Find(CNameKey(name)); }
    CVariable* Find(const CNameKey& key) const {
        return GetAt(FindPosition(*this, nameIndex, key));
    }
    // Bytes of all slots: a frame's locals or the class data.
    i32 GetTotalSize() const;
    // A free "$" temporary of the list, or a new local of that kind named
    // "$" and its own position.
    CVariable* GetTemporary(i32 kind);
    int IsSameList(const CVariableList* other) const;

  private:
    // Appends v with a geometric growth of the list; -1 when it cannot grow.
    int AppendVariable(CVariable* v);
    mutable std::unique_ptr<CNameIndex> nameIndex;
};

// The value of an int or string literal; a string is placed into the data
// area the first time code refers to it.
class CConstant : public CRefCounted {
  public:
    explicit CConstant(i32 value);
    explicit CConstant(const char* text);
    ~CConstant() override;
    POOLED_OBJECT

    // Offset of the text in the data area, placing it with its NUL on the
    // first call; -1 when the area cannot grow.
    i32 PlaceString(CArray<u8>& dataArea);

    CRefPtr<CType> type;
    i32 value = 0;
    CSharedString text;
    i32 dataOffset = -1;
};
