// Builds the built-in environment from the tables. The order of work fixes
// the numbers that compiled modules share with the game: native indexes
// (construction order of the functions), event and command slots (list
// positions, which are the reverse of construction order) and class indexes.
#include "builtins.h"

#include "growth.h"
#include "types.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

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

// More than the built-in functions (some 1,350): their native table entries
// take one block.
constexpr int kNativeTableRoom = 2048;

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

constexpr int kMaxTypes = 1 + kMaxBuiltinParams;

// The native table entries of the functions made last, appended to the
// table in one step rather than one by one, or written into their places in
// a table that already has room for every function (a class made on demand).
struct PendingEntries {
    static constexpr int kRoom = 256;
    NativeRoutine routines[kRoom];
    int count = 0;
    // The native index of the next function in such a table; -1 appends.
    i32 next = -1;

    // The native index of the function whose routine this is.
    i32 Take(NativeRoutine routine) {
        if (count == kRoom) Flush();
        routines[count] = routine;
        return (next >= 0 ? next : g_NativeTable.GetSize()) + count++;
    }
    void Flush() {
        if (next >= 0) {
            if (count > 0 && next + count <= g_NativeTable.GetSize())
                memcpy(g_NativeTable.GetData() + next, routines,
                       sizeof(routines[0]) * size_t(count));
            next += count;
            count = 0;
            return;
        }
        const int at = g_NativeTable.GetSize();
        g_NativeTable.SetSize(at + count);
        if (count > 0 && g_NativeTable.GetSize() == at + count)
            memcpy(g_NativeTable.GetData() + at, routines, sizeof(routines[0]) * size_t(count));
        count = 0;
    }
};

// The declarations of one block, by kind, in construction order, waiting
// to be attached; the storage serves every block.
struct BlockBuild {
    const Environment* env = nullptr;
    CType* owner = nullptr;
    std::vector<CFunctionDecl*> functions;
    std::vector<CEventDecl*> events;
    std::vector<CCommandDecl*> commands;
    PendingEntries entries;
    // The name made last, shared by the next declaration of the same name
    // (a family's members, the overloads that stand together).
    CSharedString lastName;
    // The type of each code for this block's owner, null for the codes that
    // stand for none: a look-up in place of a switch per parameter.
    CType* types[256] = {};

    BlockBuild() {
        // More than any block has: no block grows them.
        functions.reserve(1024);
        events.reserve(64);
        commands.reserve(128);
    }
    void SetOwner(CType* o) {
        owner = o;
        for (const char* code = "isvauxpqc"; *code; ++code)
            types[static_cast<unsigned char>(*code)] = env->TypeOf(*code, o);
    }
    CType* TypeOf(char code) const { return types[static_cast<unsigned char>(code)]; }
    // The row's types up to the first code that stands for none, as a
    // declaration reads them: none at all without a return type.
    CFunctionDecl::CExactTypes ReadTypes(const BuiltinDecl& row, CType** out) const {
        out[0] = TypeOf(row.returns);
        if (!out[0]) return {out, 0};
        const int count = row.paramCount < kMaxBuiltinParams ? row.paramCount : kMaxBuiltinParams;
        int i = 0;
        for (; i < count; ++i)
            if (!(out[i + 1] = TypeOf(row.params[i]))) break;
        return {out, static_cast<u32>(i + 1)};
    }
};

// Where the environment's names live: one static store, so that a run makes
// no heap block for them, and lasting blocks once a run that builds the
// environment again has filled it. A rep stays where it is until the program
// ends (copies of a name may outlive its declaration).
constexpr size_t kNameStoreSize = 96 * 1024;
alignas(16) char s_NameStore[kNameStoreSize];
size_t s_NameStoreUsed = 0;

void* NameSpace(size_t size) {
    size = (size + alignof(CStringRep) - 1) & ~(alignof(CStringRep) - 1);
    if (size > kNameStoreSize - s_NameStoreUsed) return AllocLasting(size);
    void* p = s_NameStore + s_NameStoreUsed;
    s_NameStoreUsed += size;
    return p;
}

// A name of the environment: its text in lasting memory, with a count that
// no run's references bring down to zero, so it is never freed and every
// write to a copy makes a copy of its own. Some two thousand names are made
// on every run: this spares a heap block each.
CSharedString LastingName(const char* text, u32 n) {
    auto* rep = static_cast<CStringRep*>(NameSpace(offsetof(CStringRep, text) + n + 1));
    if (!rep) return CSharedString(text, n);
    rep->refCount = 1u << 30;
    rep->capacity = n;
    rep->length = n;
    memcpy(rep->text, text, n);
    rep->text[n] = 0;
    // Adopts the representation without a reference of its own.
    return CSharedString(CSharedString::EmptyTag{}, rep);
}

const CSharedString& DeclName(BlockBuild& build, const BuiltinDecl& row) {
    if (row.sameName) return build.lastName;
    const char* text = row.name;
    u32 n = static_cast<u32>(strlen(text));
    if (build.lastName.GetLength() != n || memcmp(build.lastName.GetText(), text, n) != 0) {
        // Made in place of the old one: the new name is not moved.
        build.lastName.~CSharedString();
        new (&build.lastName) CSharedString(LastingName(text, n));
    }
    return build.lastName;
}

void ConstructDecl(void* context, const BuiltinDecl& row) {
    BlockBuild& build = *static_cast<BlockBuild*>(context);
    CType* typeList[kMaxTypes];
    const CFunctionDecl::CExactTypes types = build.ReadTypes(row, typeList);
    switch (row.kind) {
    case eRowFunction: {
        const i32 index =
            build.entries.Take(GetNativePlaceholder(static_cast<ENativeEntry>(row.entry)));
        build.functions.push_back(new CFunctionDecl(DeclName(build, row), types, index,
                                                    (row.marks & eMarkStatic) ? 1 : 0,
                                                    (row.marks & eMarkDot) ? 1 : 0));
        break;
    }
    case eRowEvent:
        build.events.push_back(new CEventDecl(DeclName(build, row), types));
        break;
    case eRowCommand:
        build.commands.push_back(new CCommandDecl(DeclName(build, row), types));
        break;
    default:
        break;
    }
}

// The constants of a block, appended at once; the next one to fill.
struct ConstantFill {
    CNamedConstant* next;
    CNamedConstant* end;
};

void AddConstant(void* context, const char* name, i32 value) {
    // No owner's tables hold a name twice (the registration listing shows
    // every constant), so there is nothing to refuse.
    auto& fill = *static_cast<ConstantFill*>(context);
    if (fill.next == fill.end) return;
    // Made in place of the slot's empty name, which holds no text.
    new (&fill.next->name) CSharedString(LastingName(name, static_cast<u32>(strlen(name))));
    fill.next->value = value;
    ++fill.next;
}

void AddConstants(CType* owner, const BuiltinBlock& block) {
    const int n = CountBuiltinConstants(block);
    CNamedConstant* first = owner->AppendConstants(n);
    if (!first) return;
    ConstantFill fill{first, first + n};
    ForEachBuiltinConstant(block, AddConstant, &fill);
}

// The list positions are the reverse of construction order.
template <class D>
void Attach(CType* owner, std::vector<D*>& decls, void (CType::*attach)(D* const*, int)) {
    std::reverse(decls.begin(), decls.end());
    (owner->*attach)(decls.data(), static_cast<int>(decls.size()));
    decls.clear();
}

void RunBlock(BlockBuild& build, int ownerId) {
    const BuiltinBlock& block = g_BuiltinBlocks[ownerId];
    build.SetOwner(build.env->owners[ownerId]);
    ForEachBuiltinDecl(block, ConstructDecl, &build);
    build.entries.Flush();
    if (block.base != eOwnerNone) build.owner->base = build.env->owners[block.base];
    Attach(build.owner, build.events, &CType::AttachEvents);
    Attach(build.owner, build.commands, &CType::AttachCommands);
    Attach(build.owner, build.functions, &CType::AttachFunctions);
    AddConstants(build.owner, block);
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

// The environment whose classes are made on demand: the owners, the void
// type (held by the root scope's declarations, which are made at once) and
// the native index of each owner's first function.
struct OnDemand {
    Environment env;
    i32 firstIndex[eOwnerCount] = {};
};
constinit OnDemand s_OnDemand;

void MakeOwnerMembers(CType* type) {
    type->membersPending = 0;
    for (int i = 0; i < eOwnerCount; ++i) {
        if (s_OnDemand.env.owners[i] != type) continue;
        BlockBuild build;
        build.env = &s_OnDemand.env;
        build.entries.next = s_OnDemand.firstIndex[i];
        RunBlock(build, i);
        return;
    }
}

// What InitBuiltins makes on demand: the classes, their bases, numbers and
// listing, and room in the native table for every function at once; each
// class's declarations and constants wait for its first lookup. A block
// made later gives the same numbers: its native indexes start where the
// blocks before it end, and its lists are its own.
void InitOnDemand() {
    Environment& env = s_OnDemand.env;
    env = Environment{};
    env.voidType = new CType(eTypeVoid);
    g_pIntArrayType = CRefPtr<CType>::Adopt(new CType(g_pIntType.Get()));
    MakeOwners(env);
    i32 next = g_NativeTable.GetSize();
    for (int i = 0; i < eOwnerCount; ++i) {
        s_OnDemand.firstIndex[i] = next;
        next += CountBuiltinFunctions(g_BuiltinBlocks[i]);
        if (g_BuiltinBlocks[i].base != eOwnerNone)
            env.owners[i]->base = env.owners[g_BuiltinBlocks[i].base];
        else
            g_pIntArrayType->base = env.owners[i];
    }
    // The placeholders are written as the blocks are made; the rest stay null.
    PrepareGrowth(g_NativeTable, next - g_NativeTable.GetSize(), kNativeTableRoom);
    g_NativeTable.SetSize(next);
    CType::s_makeMembers = MakeOwnerMembers;
    for (int i = 0; i < eOwnerCount; ++i)
        env.owners[i]->membersPending = 1;
    // The root scope's declarations hold the void type for the blocks that
    // follow; every lookup ends in the root scope anyway.
    env.owners[eOwnerRootScope]->MakeMembers();
    NumberAndListClasses(env);

    env.voidType->Release();
    for (CType* owner : env.owners)
        owner->Release();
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

void InitBuiltins(bool onDemand) {
    Environment env;

    g_pIntType = CRefPtr<CType>::Adopt(new CType(eTypeInt));
    g_pStringType = CRefPtr<CType>::Adopt(new CType(eTypeString));
    if (onDemand) {
        InitOnDemand();
        return;
    }
    env.voidType = new CType(eTypeVoid);
    g_pIntArrayType = CRefPtr<CType>::Adopt(new CType(g_pIntType.Get()));
    MakeOwners(env);
    // Room for every built-in function's entry in one step.
    PrepareGrowth(g_NativeTable, kNativeTableRoom, kNativeTableRoom);
    BlockBuild build;
    build.env = &env;
    for (int i = 0; i < eOwnerCount; ++i) {
        RunBlock(build, i);
        if (g_BuiltinBlocks[i].base == eOwnerNone)
            g_pIntArrayType->base = env.owners[eOwnerRootScope];
    }
    NumberAndListClasses(env);

    env.voidType->Release();
    for (CType* owner : env.owners)
        owner->Release();
}
