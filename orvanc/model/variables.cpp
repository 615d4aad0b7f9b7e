// Variables, variable lists and constants: adding, measuring a frame,
// handing out temporaries, and placing string constants in the data area.
#include "variables.h"

#include "compiler_limits.h"
#include "growth.h"
#include "types.h"

#include <cstdio>

CVariable::CVariable(const char* name, CType* type, i32 storage)
    : storage(storage), type(type), name(name) {}

CVariable::~CVariable() = default;

// Offsets are compared as well as storage class, so two slots with one name at different frame
// positions are not the same.
int CVariable::IsSame(const CVariable* other) const {
    if (!other) return 0;
    if (storage != other->storage || offset != other->offset) return 0;
    if (!IsSameName(name, other->name.GetText())) return 0;
    // An untyped side agrees only with another untyped side, so IsCompatible is reached only when
    // both have types.
    if (!type || !other->type) return type.Get() == other->type.Get();
    return type->IsCompatible(other->type.Get());
}

CVariable* CVariableList::Add(const char* name, CType* type, i32 storage) {
    // The name is checked before anything is made, so a duplicate creates no variable.
    if (Find(name)) return nullptr;
    CRefPtr<CVariable> v = MakeRef<CVariable>(name, type, storage);
    if (AppendVariable(v.Get()) < 0) return nullptr;
    return v.Get();
}

int CVariableList::AppendVariable(CVariable* v) {
    PrepareGrowth(items, 1, kSmallListStep);
    return Append(v);
}

i32 CVariableList::GetTotalSize() const {
    // Null entries count 4, like untyped ones: a variable whose type has size 12 plus one untyped
    // variable totals 16.
    i32 total = 0;
    for (int i = 0; i < items.GetSize(); ++i) {
        const CVariable* v = items[i].Get();
        // Every variable is a 4-byte slot, typed or not.
        total += v && v->type ? v->type->size : 4;
    }
    return total;
}

CVariable* CVariableList::GetTemporary(i32 kind) {
    // Declared names begin with a letter, so only temporaries start with '$'.
    for (int i = 0; i < items.GetSize(); ++i) {
        CVariable* v = items[i].Get();
        // The first free temporary in list order is reused before the list grows.
        if (v && v->name.GetText()[0] == '$' && v->inUse == 0) return v;
    }
    char tempName[16];
    // The name is the count before the append, so in a list of three entries the new one is "$3",
    // which is also its own index.
    snprintf(tempName, sizeof tempName, "$%d", items.GetSize());
    CRefPtr<CVariable> v = MakeRef<CVariable>(tempName, SharedType(kind), eStorageLocal);
    if (AppendVariable(v.Get()) < 0) return nullptr;
    return v.Get();
}

int CVariableList::IsSameList(const CVariableList* other) const {
    if (!other || items.GetSize() != other->items.GetSize()) return 0;
    for (int i = 0; i < items.GetSize(); ++i) {
        const CVariable* a = items[i].Get();
        const CVariable* b = other->items[i].Get();
        if (!a || !b) {
            if (a != b) return 0;
            continue;
        }
        if (!a->IsSame(b)) return 0;
    }
    return 1;
}

CConstant::CConstant(i32 value) : type(SharedType(eTypeInt)), value(value) {}

CConstant::CConstant(const char* text) : type(SharedType(eTypeString)), text(text) {}

CConstant::~CConstant() = default;

i32 CConstant::PlaceString(CArray<u8>& dataArea) {
    // Later calls return the first offset and append nothing.
    if (dataOffset >= 0) return dataOffset;
    const char* s = text.GetText();
    size_t n = strlen(s);
    int at = dataArea.GetSize();
    // With its NUL, the new size must stay at most 0x7FFFFFFF: at 100 bytes used, n may be at most
    // 0x7FFFFFFF - 101.
    if (n >= static_cast<size_t>(0x7FFFFFFF - at)) return -1;
    int newSize = at + static_cast<int>(n) + 1;
    PrepareGrowth(dataArea, newSize - at, kCodeBufferStep);
    dataArea.SetSize(newSize);
    // A refused resize leaves the size as it was, and this check catches it before any byte is
    // copied.
    if (dataArea.GetSize() != newSize) return -1;
    memcpy(dataArea.GetData() + at, s, n + 1);
    dataOffset = at;
    return at;
}
