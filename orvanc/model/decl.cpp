// Declarations: functions, events and commands, with their parameter types in
// one pooled block each, and the native table that numbers the built-in
// functions in the order they are made.
#include "decl.h"

#include "types.h"

#include "pool.h"

// Constant-initialised: no other static object needs to be built first.
constinit CNativeTable g_NativeTable;

// The list is read the same way as a table: a null entry ends it early, so {nullptr, x} gives
// neither a return type nor parameters.
CFunctionDecl::CFunctionDecl(NativeRoutine nativeImpl, u32 isStatic, const char* name,
                             std::initializer_list<CType*> types)
    : CFunctionDecl(nativeImpl, isStatic, name, types.begin(), static_cast<u32>(types.size())) {}

CFunctionDecl::CFunctionDecl(NativeRoutine nativeImpl, u32 isStatic, const char* name,
                             CType* const* types, u32 count)
    : CFunctionDecl(nativeImpl, isStatic, CSharedString(name), types, count) {}

CFunctionDecl::CFunctionDecl(NativeRoutine nativeImpl, u32 isStatic, const CSharedString& name,
                             CType* const* types, u32 count)
    : name(name), isStatic(isStatic) {
    ReadTypes(types, count);
    // The size is read before the append, so the new function's index is the table's old length:
    // with three built-ins made, this one gets 3 and the table grows to 4.
    nativeIndex = g_NativeTable.GetSize();
    g_NativeTable.Add(nativeImpl);
}

// The count of 0xFFFFFFFF lets ReadTypes stop only at the null entry, and nativeIndex keeps its
// default of 0 because the native table is not touched.
CFunctionDecl::CFunctionDecl(const char* name, CType* const* types) : name(name) {
    ReadTypes(types, 0xFFFFFFFFu);
}

CFunctionDecl::CFunctionDecl(const CSharedString& name, CType* const* types) : name(name) {
    ReadTypes(types, 0xFFFFFFFFu);
}

CFunctionDecl::CFunctionDecl(const char* name, std::initializer_list<CType*> types) : name(name) {
    ReadTypes(types.begin(), static_cast<u32>(types.size()));
}

CFunctionDecl::CFunctionDecl(const CSharedString& name, CType* const* types, u32 count,
                             i32 nativeIndex)
    : name(name), nativeIndex(nativeIndex) {
    ReadTypes(types, count);
}

// No null scan here: a count of 0 leaves no return type and no parameters, 1 gives only a return
// type, and 3 gives a return type and two parameters.
CFunctionDecl::CFunctionDecl(const CSharedString& name, CExactTypes types, i32 nativeIndex,
                             u32 isStatic, u32 isDotCallable)
    : name(name), returnType(types.count ? types.types[0] : nullptr), nativeIndex(nativeIndex),
      isStatic(isStatic), isDotCallable(isDotCallable) {
    if (types.count > 1) paramTypes.Assign(types.types + 1, static_cast<int>(types.count - 1));
}

CFunctionDecl::~CFunctionDecl() = default;

// Each slot was built by placement new in Assign, so each is destroyed by hand before the block
// goes back to the pool at the size it was taken with.
CParamTypes::~CParamTypes() {
    for (int i = 0; i < count; ++i)
        data[i].~CRefPtr();
    PoolFree(data, sizeof(CRefPtr<CType>) * static_cast<size_t>(count));
}

void CParamTypes::Assign(CType* const* types, int n) {
    // Only an empty list is filled: a second call is ignored, and n of zero or less leaves data
    // null and count 0.
    if (data || n <= 0) return;
    // Uncleared: every slot is constructed right here.
    data = static_cast<CRefPtr<CType>*>(
        PoolAllocUncleared(sizeof(CRefPtr<CType>) * static_cast<size_t>(n)));
    for (int i = 0; i < n; ++i)
        new (static_cast<void*>(data + i)) CRefPtr<CType>(types[i]);
    // The count is set only once every slot is built, so the destructor never touches an unbuilt
    // slot.
    count = n;
}

void CFunctionDecl::ReadTypes(CType* const* types, u32 count) {
    // A null first entry ends the list at once, so any entries after it are ignored.
    if (!types || count == 0 || !types[0]) return;
    returnType = types[0];
    u32 n = 1;
    // For {int, float, null, string} with a count of 4, the loop stops at n = 2, which gives a
    // return type of int and the single parameter float.
    while (n < count && types[n])
        ++n;
    paramTypes.Assign(types + 1, static_cast<int>(n - 1));
}

int CFunctionDecl::IsSameSignature(const CFunctionDecl* other) const {
    if (!other) return 0;
    // The return types are not compared, so two declarations that differ only there count as the
    // same signature.
    if (!IsSameName(name, other->name.GetText())) return 0;
    if (paramTypes.GetSize() != other->paramTypes.GetSize()) return 0;
    for (int i = 0; i < paramTypes.GetSize(); ++i)
        if (!paramTypes[i]->IsCompatible(other->paramTypes[i].Get())) return 0;
    return 1;
}

int CFunctionDecl::TakesArguments(CType* const* args, int count) const {
    // args must hold count entries and none may be null, because each one is handed straight to
    // IsCompatible.
    if (paramTypes.GetSize() != count) return 0;
    for (int i = 0; i < count; ++i)
        if (!paramTypes[i]->IsCompatible(args[i])) return 0;
    return 1;
}

int CFunctionDecl::MatchesDefinition(const char* definitionName,
                                     const CVariableList* params) const {
    if (!IsSameName(name, definitionName)) return 0;
    // A null variable list counts as no parameters, and a variable that is null or has no type
    // fails the match.
    int n = params ? params->GetCount() : 0;
    if (paramTypes.GetSize() != n) return 0;
    for (int i = 0; i < n; ++i) {
        const CVariable* v = params->GetAt(i);
        if (!v || !v->type || !paramTypes[i]->IsCompatible(v->type.Get())) return 0;
    }
    return 1;
}

CEventDecl::CEventDecl(const char* name, std::initializer_list<CType*> types)
    : CFunctionDecl(CSharedString(name), types.begin(), static_cast<u32>(types.size()), -1) {}

CEventDecl::CEventDecl(const CSharedString& name, CType* const* types, u32 count)
    : CFunctionDecl(name, types, count, -1) {}

CCommandDecl::CCommandDecl(const char* name, std::initializer_list<CType*> types)
    : CFunctionDecl(CSharedString(name), types.begin(), static_cast<u32>(types.size()), -1) {}

CCommandDecl::CCommandDecl(const CSharedString& name, CType* const* types, u32 count)
    : CFunctionDecl(name, types, count, -1) {}

CFunctionDecl* CDeclList::FindSignature(const CFunctionDecl* signature) const {
    if (!signature) return nullptr;
    // Only declarations of the signature's exact name can be the same
    // signature: walk those, in list order.
    for (int i = FindPosition(*this, nameIndex, signature->name.GetText()); i >= 0;
         i = NextPosition(*this, nameIndex, i))
        if (GetAt(i)->IsSameSignature(signature)) return GetAt(i);
    return nullptr;
}

CFunctionDecl* CDeclList::FindCall(const CNameKey& key, CType* const* args, int count) const {
    // The positions walked hold that exact name already.
    for (int i = FindPosition(*this, nameIndex, key); i >= 0; i = NextPosition(*this, nameIndex, i))
        if (GetAt(i)->TakesArguments(args, count)) return GetAt(i);
    return nullptr;
}

int CDeclList::IsSameList(const CDeclList* other) const {
    if (!other || items.GetSize() != other->items.GetSize()) return 0;
    // Declarations are compared by position, so two lists with the same declarations in a
    // different order are not the same. A null entry in this list fails the comparison.
    for (int i = 0; i < items.GetSize(); ++i) {
        const CFunctionDecl* a = items[i].Get();
        const CFunctionDecl* b = other->items[i].Get();
        if (!a || !a->IsSameSignature(b)) return 0;
    }
    return 1;
}
