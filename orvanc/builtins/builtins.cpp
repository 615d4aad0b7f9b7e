// Builds the built-in environment from the tables. The order of work fixes
// the numbers that compiled modules share with the game: native indexes
// (construction order of the functions), event and command slots (list
// positions, which are the reverse of construction order) and class indexes.
#include "builtins.h"

#include "types.h"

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

// Creation order of the classes; it fixes nothing outside the builder.
const char* const kClassNames[] = {
    "unit",    "platoon",  "campaign", "mission",   "player",      "$Object", "$CommandObject",
    "unitex",  "punit",    "sapper",   "harvester", "supplier",    "civil",   "tank",
    "carrier", "repairer", "builder",  "aircraft",  "transporter",
};
constexpr int kClassCount = sizeof(kClassNames) / sizeof(kClassNames[0]);

// The game's class numbering.
struct ClassIndex {
    const char* name;
    i32 index;
};
const ClassIndex kClassIndexes[] = {
    {"unitex", 0},  {"unit", 1},         {"tank", 2},      {"sapper", 3},  {"harvester", 4},
    {"carrier", 5}, {"repairer", 6},     {"supplier", 7},  {"builder", 8}, {"aircraft", 9},
    {"civil", 10},  {"platoon", 11},     {"campaign", 12}, {"player", 13}, {"mission", 14},
    {"punit", 15},  {"transporter", 16},
};

// The classes that scripts may name, in the order FindType searches them.
const char* const kListedClasses[] = {
    "unit",     "unitex",    "platoon",  "campaign", "mission",     "player",
    "sapper",   "harvester", "supplier", "civil",    "tank",        "carrier",
    "repairer", "builder",   "aircraft", "punit",    "transporter",
};

struct Environment {
    CType* voidType = nullptr;
    CType* rootScope = nullptr;
    CType* classes[kClassCount] = {};

    CType* FindOwner(const char* name) const {
        if (!*name) return rootScope;
        for (int i = 0; i < kClassCount; ++i)
            if (strcmp(kClassNames[i], name) == 0) return classes[i];
        return nullptr;
    }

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
            return FindOwner("unit");
        case 'x':
            return FindOwner("unitex");
        case 'p':
            return FindOwner("player");
        case 'q':
            return FindOwner("punit");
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
                                   (row.marks & eMarkStatic) ? 1 : 0, row.name, types, count);
        break;
    case eRowEvent:
        p.decl = new CEventDecl(row.name, types, count);
        break;
    case eRowCommand:
        p.decl = new CCommandDecl(row.name, types, count);
        break;
    default:
        return;
    }
    build.pending.Add(p);
}

void AddConstant(void* context, const char* name, i32 value) {
    static_cast<CType*>(context)->AddConstant(name, value);
}

void RunBlock(const Environment& env, const BuiltinBlock& block) {
    BlockBuild build;
    build.env = &env;
    build.owner = env.FindOwner(block.owner);
    if (!build.owner) return;
    ForEachBuiltinDecl(block, ConstructDecl, &build);
    for (int i = 0; i < build.pending.GetSize(); ++i)
        if (build.pending[i].kind == eRowFunction && (build.pending[i].marks & eMarkDot))
            build.pending[i].decl->isDotCallable = 1;
    if (block.base) build.owner->base = env.FindOwner(block.base);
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
    env.rootScope = new CType(eTypeClass);
    for (int i = 0; i < kClassCount; ++i)
        env.classes[i] = new CType(kClassNames[i], eTypeClass);

    for (int i = 0; i < g_BuiltinBlockCount; ++i) {
        RunBlock(env, g_BuiltinBlocks[i]);
        if (!g_BuiltinBlocks[i].base) g_pIntArrayType->base = env.rootScope;
    }

    for (const ClassIndex& c : kClassIndexes)
        env.FindOwner(c.name)->classIndex = c.index;
    for (const char* name : kListedClasses)
        g_BuiltinClasses.Add(CRefPtr<CType>(env.FindOwner(name)));

    env.voidType->Release();
    env.rootScope->Release();
    for (CType* c : env.classes)
        c->Release();
}
