// Builds the built-in environment from the tables. The order of work fixes
// the numbers that compiled modules share with the game: native indexes
// (construction order of the functions), event and command slots (list
// positions, which are the reverse of construction order) and class indexes.
#include "builtins.h"

#include "types.h"

#include <cstddef>
#include <cstring>

namespace {

// The game supplies the real routines; these only mark which function has
// which kind of entry, and nothing calls them. Their bodies differ so that
// no linker folds them into one address.
volatile int s_LastPlaceholder = 0;
template <int N> void Placeholder() {
    s_LastPlaceholder = N;
}

// Indexed by ENativeEntry.
const NativeRoutine kPlaceholders[] = {
    nullptr,
    Placeholder<eEntryEmptyHook>,
    Placeholder<eEntryNotEncodable0>,
    Placeholder<eEntryNotEncodable1>,
    Placeholder<eEntryNotEncodable2>,
    Placeholder<eEntryTraceState>,
};
constexpr int kPlaceholderCount = sizeof(kPlaceholders) / sizeof(kPlaceholders[0]);

// The class indexes are distinct, and the listed owners fill the positions
// 0, 1, 2, ... of g_BuiltinClasses without a gap.
constexpr bool OwnerNumberingIsSound() {
    int listedCount = 0;
    for (const BuiltinBlock& b : g_BuiltinBlocks) {
        if (b.listed >= 0) ++listedCount;
        for (const BuiltinBlock& other : g_BuiltinBlocks) {
            if (&b == &other) continue;
            if (b.classIndex >= 0 && b.classIndex == other.classIndex) return false;
            if (b.listed >= 0 && b.listed == other.listed) return false;
        }
    }
    for (const BuiltinBlock& b : g_BuiltinBlocks)
        if (b.listed >= listedCount) return false;
    return true;
}
static_assert(OwnerNumberingIsSound());

struct Environment {
    CType* voidType = nullptr;
    CType* owners[eOwnerCount] = {}; // the root scope and the classes

    CType* TypeOf(char code, CType* owner) const {
        switch (code) {
        case 'i':
            return g_pIntType.Get();
        case 's':
            return g_pStringType.Get();
        case 'v':
            return voidType;
        case 'a':
            return g_pIntArrayType.Get();
        case 'u':
            return owners[eOwnerUnit];
        case 'x':
            return owners[eOwnerUnitex];
        case 'p':
            return owners[eOwnerPlayer];
        case 'q':
            return owners[eOwnerPunit];
        case 'c':
            return owner;
        default:
            return nullptr;
        }
    }
};

// A constructed declaration waiting to be attached.
struct PendingDecl {
    CFunctionDecl* decl;
    u8 kind;
    u8 marks;
};

struct BlockBuild {
    const Environment* env;
    CType* owner;
    CArray<PendingDecl> pending;
};

constexpr int kMaxTypes = 1 + sizeof(BuiltinDecl::params);

// A name of the environment: its text in lasting memory, with a count that
// no run's references bring down to zero, so it is never freed and every
// write to a copy makes a copy of its own. Some two thousand names are made
// on every run: this spares a heap block each.
CSharedString LastingName(const char* text) {
    u32 n = static_cast<u32>(strlen(text));
    auto* rep = static_cast<CStringRep*>(AllocLasting(offsetof(CStringRep, text) + n + 1));
    if (!rep) return CSharedString(text);
    rep->refCount = 1u << 30;
    rep->capacity = n;
    rep->length = n;
    memcpy(rep->text, text, n + 1);
    // Adopts the representation without a reference of its own.
    return CSharedString(CSharedString::EmptyTag{}, rep);
}

void ConstructDecl(void* context, const BuiltinDecl& row) {
    BlockBuild& build = *static_cast<BlockBuild*>(context);
    CType* types[kMaxTypes] = {};
    types[0] = build.env->TypeOf(row.returns, build.owner);
    for (int i = 0; i < row.paramCount && i + 1 < kMaxTypes; ++i)
        types[i + 1] = build.env->TypeOf(row.params[i], build.owner);
    u32 count = static_cast<u32>(row.paramCount + 1);
    PendingDecl p = {nullptr, row.kind, row.marks};
    switch (row.kind) {
    case eRowFunction:
        p.decl = new CFunctionDecl(GetNativePlaceholder(static_cast<ENativeEntry>(row.entry)),
                                   (row.marks & eMarkStatic) ? 1 : 0, LastingName(row.name), types,
                                   count);
        break;
    case eRowEvent:
        p.decl = new CEventDecl(LastingName(row.name), types, count);
        break;
    case eRowCommand:
        p.decl = new CCommandDecl(LastingName(row.name), types, count);
        break;
    default:
        return;
    }
    build.pending.Add(p);
}

void AddConstant(void* context, const char* name, i32 value) {
    // No owner's tables hold a name twice (the registration listing shows
    // every constant), so there is nothing to refuse.
    static_cast<CType*>(context)->AppendConstant(LastingName(name), value);
}

void RunBlock(const Environment& env, int ownerId) {
    const BuiltinBlock& block = g_BuiltinBlocks[ownerId];
    BlockBuild build;
    build.env = &env;
    build.owner = env.owners[ownerId];
    ForEachBuiltinDecl(block, ConstructDecl, &build);
    for (int i = 0; i < build.pending.GetSize(); ++i)
        if (build.pending[i].kind == eRowFunction && (build.pending[i].marks & eMarkDot))
            build.pending[i].decl->isDotCallable = 1;
    if (block.base != eOwnerNone) build.owner->base = env.owners[block.base];
    // The list positions are the reverse of construction order.
    for (int i = build.pending.GetSize() - 1; i >= 0; --i) {
        PendingDecl& p = build.pending[i];
        if (p.kind == eRowEvent)
            build.owner->AttachEvent(static_cast<CEventDecl*>(p.decl));
        else if (p.kind == eRowCommand)
            build.owner->AttachCommand(static_cast<CCommandDecl*>(p.decl));
        else
            build.owner->AttachFunction(p.decl);
    }
    ForEachBuiltinConstant(block, AddConstant, build.owner);
}

// The root scope has no name; the order in which the classes are made fixes
// nothing.
void MakeOwners(Environment& env) {
    env.owners[eOwnerRootScope] = new CType(eTypeClass);
    for (int i = 0; i < eOwnerCount; ++i)
        if (i != eOwnerRootScope) env.owners[i] = new CType(g_BuiltinBlocks[i].owner, eTypeClass);
}

// The game's class numbers, and the classes that scripts may name in the
// order FindType searches them.
void NumberAndListClasses(const Environment& env) {
    for (int i = 0; i < eOwnerCount; ++i)
        if (g_BuiltinBlocks[i].classIndex >= 0)
            env.owners[i]->classIndex = g_BuiltinBlocks[i].classIndex;
    for (int position = 0; position < eOwnerCount; ++position)
        for (int i = 0; i < eOwnerCount; ++i)
            if (g_BuiltinBlocks[i].listed == position)
                g_BuiltinClasses.Add(CRefPtr<CType>(env.owners[i]));
}

} // namespace

NativeRoutine GetNativePlaceholder(ENativeEntry entry) {
    int i = static_cast<int>(entry);
    return i >= 0 && i < kPlaceholderCount ? kPlaceholders[i] : nullptr;
}

ENativeEntry GetNativeEntry(NativeRoutine routine) {
    for (int i = 1; i < kPlaceholderCount; ++i)
        if (kPlaceholders[i] == routine) return static_cast<ENativeEntry>(i);
    return eEntryNone;
}

void InitBuiltins() {
    Environment env;

    g_pIntType = CRefPtr<CType>::Adopt(new CType(eTypeInt));
    g_pStringType = CRefPtr<CType>::Adopt(new CType(eTypeString));
    env.voidType = new CType(eTypeVoid);
    g_pIntArrayType = CRefPtr<CType>::Adopt(new CType(g_pIntType.Get()));
    MakeOwners(env);
    for (int i = 0; i < eOwnerCount; ++i) {
        RunBlock(env, i);
        if (g_BuiltinBlocks[i].base == eOwnerNone)
            g_pIntArrayType->base = env.owners[eOwnerRootScope];
    }
    NumberAndListClasses(env);

    env.voidType->Release();
    for (CType* owner : env.owners)
        owner->Release();
}
