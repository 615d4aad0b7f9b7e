// The type model: the shared basic types, class types with their
// declarations and named constants, and the lookups that walk a class and its
// bases. Comparisons guard against types that name themselves.
#include "types.h"

#include "compiler_limits.h"
#include "growth.h"

#include <new>
#include <utility>

// Constant-initialised: empty until the built-in environment fills them,
// whatever order the other files' static objects are built in.
constinit CRefPtr<CType> g_pIntType;
constinit CRefPtr<CType> g_pIntArrayType;
constinit CRefPtr<CType> g_pStringType;
constinit CTypeArray g_BuiltinClasses;
void (*CType::s_makeMembers)(CType*) = nullptr;

namespace {

struct SharedTypes {
    CType* basic[eTypeBool + 1] = {};
    CType* null = nullptr;
    SharedTypes() {
        for (i32 kind : {eTypeInt, eTypeString, eTypeVoid, eTypeBool}) {
            basic[kind] = new CType(kind);
            basic[kind]->AddRef();
        }
        null = new CType(eTypeInt);
        null->isNull = 1;
        null->AddRef();
    }
};

// Made on first use; the object below makes them while the program starts,
// so that they are there before anything counts the pool's objects.
const SharedTypes& Shared() {
    static const SharedTypes types;
    return types;
}
[[maybe_unused]] const SharedTypes& s_sharedAtStart = Shared();

} // namespace

CType* SharedType(i32 kind) {
    return kind >= 0 && kind <= eTypeBool ? Shared().basic[kind] : nullptr;
}

CType* SharedNullType() {
    return Shared().null;
}

CType::CType(i32 kind) : kind(kind) {}

CType::CType(const char* name, i32 kind) : kind(kind), name(name) {}

CType::CType(CType* elementType) : kind(eTypeArray), elementType(elementType) {}

CType::~CType() = default;

namespace {

CDeclList* AppendDecl(CRefPtr<CDeclList>& list, CFunctionDecl* decl) {
    if (!decl) return nullptr;
    if (!list) list = CRefPtr<CDeclList>::Adopt(new CDeclList);
    list->Append(decl);
    return list.Get();
}

// Appends n declarations in one growth of the list, taking over the
// caller's references.
template <class D> void AdoptDecls(CRefPtr<CDeclList>& list, D* const* decls, int n) {
    if (n <= 0) return;
    if (!list) list = CRefPtr<CDeclList>::Adopt(new CDeclList);
    CArray<CRefPtr<CFunctionDecl>>& items = list->items;
    const int at = items.GetSize();
    items.SetSize(at + n);
    if (items.GetSize() != at + n) {
        // No room: the references are dropped rather than leaked.
        for (int i = 0; i < n; ++i)
            decls[i]->Release();
        return;
    }
    // The new slots are cleared, empty pointers with nothing to release:
    // each is made in place.
    CRefPtr<CFunctionDecl>* slots = items.GetData() + at;
    for (int i = 0; i < n; ++i)
        new (static_cast<void*>(slots + i))
            CRefPtr<CFunctionDecl>(CRefPtr<CFunctionDecl>::Adopt(decls[i]));
}

// The visits of a lookup: this type, its base, the base's base...
template <class F> auto VisitChain(const CType* t, F f) -> decltype(f(t)) {
    for (; t; t = t->base.Get())
        if (auto hit = f(t)) return hit;
    return {};
}

i32 FindSlot(const CType* t, CRefPtr<CDeclList> CType::*list, u32 (CType::*count)() const,
             const char* name, const CVariableList* params) {
    for (; t; t = t->base.Get()) {
        t->MakeMembers();
        const CDeclList* decls = (t->*list).Get();
        if (!decls) continue;
        for (int i = 0; i < decls->GetCount(); ++i) {
            const CFunctionDecl* d = decls->GetAt(i);
            if (d && d->MatchesDefinition(name, params)) {
                u32 offset = t->base ? (t->base.Get()->*count)() : 0;
                return static_cast<i32>(offset) + i;
            }
        }
    }
    return -1;
}

// The comparisons in progress, innermost first: a comparison that comes
// back to a pair it is already deciding (a type whose own declarations
// name it) answers 0 instead of recursing without end.
struct ActiveComparison {
    const CType* a;
    const CType* b;
    const ActiveComparison* outer;
};
constinit const ActiveComparison* s_pActiveComparisons = nullptr;

bool IsBeingCompared(const CType* a, const CType* b) {
    for (const ActiveComparison* c = s_pActiveComparisons; c; c = c->outer)
        if ((c->a == a && c->b == b) || (c->a == b && c->b == a)) return true;
    return false;
}

} // namespace

int CType::AddFunction(CFunctionDecl* decl) {
    MakeMembers();
    return AppendDecl(functions, decl) ? 1 : 0;
}

int CType::AddEvent(CEventDecl* decl) {
    MakeMembers();
    return AppendDecl(events, decl) ? 1 : 0;
}

int CType::AddCommand(CCommandDecl* decl) {
    MakeMembers();
    return AppendDecl(commands, decl) ? 1 : 0;
}

CType* CType::AttachFunction(CFunctionDecl* decl) {
    if (AddFunction(decl)) decl->Release();
    return this;
}

CType* CType::AttachEvent(CEventDecl* decl) {
    if (AddEvent(decl)) decl->Release();
    return this;
}

CType* CType::AttachCommand(CCommandDecl* decl) {
    if (AddCommand(decl)) decl->Release();
    return this;
}

void CType::AttachFunctions(CFunctionDecl* const* decls, int n) {
    MakeMembers();
    AdoptDecls(functions, decls, n);
}

void CType::AttachEvents(CEventDecl* const* decls, int n) {
    MakeMembers();
    AdoptDecls(events, decls, n);
}

void CType::AttachCommands(CCommandDecl* const* decls, int n) {
    MakeMembers();
    AdoptDecls(commands, decls, n);
}

int CType::FindOwnConstant(const CNameKey& key) const {
    MakeMembers();
    const int count = constants.GetSize();
    if (count <= CNameIndex::kNameIndexMinimum) {
        for (int i = 0; i < count; ++i)
            if (key.Matches(constants[i].name)) return i;
        return -1;
    }
    if (!constantIndex) constantIndex = std::make_unique<CNameIndex>();
    constantIndex->Update(count, [&](int i) { return &constants[i].name; });
    return constantIndex->First(key);
}

int CType::AddConstant(const char* constantName, i32 value) {
    return AddConstant(CSharedString(constantName), value);
}

int CType::AddConstant(const CSharedString& constantName, i32 value) {
    if (FindOwnConstant(CNameKey(constantName)) >= 0) return 0;
    PrepareGrowth(constants, 1, kSmallListStep);
    constants.Add(CNamedConstant{constantName, value});
    return 1;
}

void CType::AppendConstant(const CSharedString& constantName, i32 value) {
    MakeMembers();
    PrepareGrowth(constants, 1, 8);
    // Set in place: no copy of the constant on its way in.
    const int at = constants.GetSize();
    constants.SetSize(at + 1);
    if (constants.GetSize() != at + 1) return;
    constants[at].name = constantName;
    constants[at].value = value;
}

CNamedConstant* CType::AppendConstants(int n) {
    if (n <= 0) return nullptr;
    MakeMembers();
    const int at = constants.GetSize();
    constants.SetSize(at + n);
    return constants.GetSize() == at + n ? &constants[at] : nullptr;
}

int CType::SetConstant(const char* constantName, i32 value) {
    int at = FindOwnConstant(CNameKey(constantName));
    if (at >= 0) constants[at].value = value;
    return 1;
}

void CType::RemoveConstantsFrom(int count) {
    MakeMembers();
    if (count < 0) count = 0;
    if (count >= constants.GetSize()) return;
    constants.RemoveAt(count, constants.GetSize() - count);
    // The index takes the positions below its count as unchanged: names added
    // later at the same positions must be indexed anew.
    constantIndex.reset();
}

void CType::AddEnumItem(const char* text) {
    enumItems.Add(CEnumItem{0, CSharedString(text)});
}

CVariable* CType::FindVariable(const CNameKey& key) const {
    return VisitChain(this, [&](const CType* t) -> CVariable* {
        return t->variables ? t->variables->Find(key) : nullptr;
    });
}

CFunctionDecl* CType::FindFunctionByName(const CNameKey& key) const {
    return VisitChain(this, [&](const CType* t) -> CFunctionDecl* {
        t->MakeMembers();
        return t->functions ? t->functions->Find(key) : nullptr;
    });
}

CFunctionDecl* CType::FindFunction(const CFunctionDecl* signature) const {
    if (!signature) return nullptr;
    return VisitChain(this, [&](const CType* t) -> CFunctionDecl* {
        t->MakeMembers();
        return t->functions ? t->functions->FindSignature(signature) : nullptr;
    });
}

CFunctionDecl* CType::FindFunction(const CNameKey& key, CType* const* args, int count) const {
    return VisitChain(this, [&](const CType* t) -> CFunctionDecl* {
        t->MakeMembers();
        return t->functions ? t->functions->FindCall(key, args, count) : nullptr;
    });
}

int CType::FindConstant(const CNameKey& key, i32* value) const {
    const CNamedConstant* hit = VisitChain(this, [&](const CType* t) -> const CNamedConstant* {
        int at = t->FindOwnConstant(key);
        return at >= 0 ? &t->constants[at] : nullptr;
    });
    if (!hit) return 0;
    if (value) *value = hit->value;
    return 1;
}

i32 CType::FindEvent(const char* eventName, const CVariableList* params) const {
    return FindSlot(this, &CType::events, &CType::GetEventCount, eventName, params);
}

i32 CType::FindCommand(const char* commandName, const CVariableList* params) const {
    return FindSlot(this, &CType::commands, &CType::GetCommandCount, commandName, params);
}

u32 CType::GetEventCount() const {
    u32 n = 0;
    for (const CType* t = this; t; t = t->base.Get()) {
        t->MakeMembers();
        n += t->events ? static_cast<u32>(t->events->GetCount()) : 0;
    }
    return n;
}

u32 CType::GetCommandCount() const {
    u32 n = 0;
    for (const CType* t = this; t; t = t->base.Get()) {
        t->MakeMembers();
        n += t->commands ? static_cast<u32>(t->commands->GetCount()) : 0;
    }
    return n;
}

int CType::IsCompatible(const CType* other) const {
    if (!other) return 0;
    if ((kind == eTypeInt && isNull) || (other->kind == eTypeInt && other->isNull)) return 1;
    if (kind != other->kind || size != other->size) return 0;
    // Classes agree by name alone. Comparing two different classes by
    // structure would recurse through declarations that take the classes
    // themselves (two sibling classes whose first functions take their own
    // class) and never end.
    if (kind == eTypeClass) return IsSameName(name, other->name.GetText());
    if (this == other) return 1;
    if (IsBeingCompared(this, other)) return 0;
    ActiveComparison entry{this, other, s_pActiveComparisons};
    s_pActiveComparisons = &entry;
    int result = IsStructurallyCompatible(other);
    s_pActiveComparisons = entry.outer;
    return result;
}

int CType::IsStructurallyCompatible(const CType* other) const {
    MakeMembers();
    other->MakeMembers();
    if (!base != !other->base) return 0;
    if (base && !base->IsCompatible(other->base.Get())) return 0;
    if (!variables != !other->variables) return 0;
    if (variables && !variables->IsSameList(other->variables.Get())) return 0;
    if (!functions != !other->functions) return 0;
    if (!functions) return 1;
    return functions->IsSameList(other->functions.Get());
}

void CType::BreakLinks() {
    // Dropping the lists can drop the last outside reference to this type.
    CRefPtr<CType> keep(this);
    // What was never made is not made now.
    membersPending = 0;
    variables = nullptr;
    functions = nullptr;
    events = nullptr;
    commands = nullptr;
    // The link is cleared before the walk goes on, so that even a base
    // chain that loops back here ends.
    if (CRefPtr<CType> b = std::move(base)) b->BreakLinks();
    enumItems.RemoveAll();
}

void ReleaseAllTypes() {
    for (int i = 0; i < g_BuiltinClasses.GetSize(); ++i) {
        CRefPtr<CType> cls = g_BuiltinClasses[i];
        if (cls) cls->BreakLinks();
    }
    // Frees the storage and clears the pointer, so the exit step finds
    // nothing left to free.
    g_BuiltinClasses.RemoveAll();
}
