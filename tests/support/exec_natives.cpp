// The catalog of the built-in functions for the emulator, read from the
// compiler's own environment, and the stubs that play the game's side.
#include "exec_natives.h"

#include "builtins/builtins.h"
#include "types.h"

#include <gtest/gtest.h>

#include <set>

namespace exec {

namespace {

// Filled once by the test environment's SetUp. Builtins hands it out read-only.
CBuiltinCatalog g_Catalog;

// The generated helpers get their own kinds, and every other name is generic.
ENativeKind KindOf(const CSharedString& name) {
    std::string n = name.GetText();
    if (n == "$AddRef") return ENativeKind::eAddRef;
    if (n == "$Release") return ENativeKind::eRelease;
    if (n == "$Serialize") return ENativeKind::eSerialize;
    if (n == "$SerializeInt") return ENativeKind::eSerializeInt;
    if (n == "$GetAt") return ENativeKind::eGetAt;
    if (n == "$SetAt") return ENativeKind::eSetAt;
    return ENativeKind::eGeneric;
}

// One kind per parameter, with -1 where the parameter has no type.
std::vector<i32> KindsOf(const CFunctionDecl* d) {
    std::vector<i32> kinds;
    for (int i = 0; i < d->paramTypes.GetSize(); ++i) {
        const CType* t = d->paramTypes[i].Get();
        kinds.push_back(t ? t->kind : -1);
    }
    return kinds;
}

// Events or commands of a class by slot: the base chain's first.
void AppendSlots(const CType* t, CRefPtr<CDeclList> CType::*list, std::vector<RoutineInfo>& out) {
    // Recursing into the base first makes inherited routines take the lower slots. A null
    // declaration still takes its slot, with an empty name.
    if (!t) return;
    AppendSlots(t->base.Get(), list, out);
    const CDeclList* decls = (t->*list).Get();
    for (int i = 0; decls && i < decls->GetCount(); ++i) {
        const CFunctionDecl* d = decls->GetAt(i);
        out.push_back({d ? d->name.GetText() : "", d ? KindsOf(d) : std::vector<i32>()});
    }
}

// Stands up the built-in environment for the whole test process.
class CBuiltinsEnvironment : public ::testing::Environment {
  public:
    // The built-ins must be set up before the catalog reads them. A failed build is reported as a
    // test failure, and the catalog may then be partial.
    void SetUp() override {
        InitBuiltins();
        std::string error;
        if (!g_Catalog.Build(error)) ADD_FAILURE() << "built-in catalog: " << error;
    }
    void TearDown() override { ReleaseAllTypes(); }
};

// Registered during static initialisation, so the environment is set up before any test runs.
// gtest owns the object.
[[maybe_unused]] ::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new CBuiltinsEnvironment);

} // namespace

const CBuiltinCatalog& Builtins() {
    return g_Catalog;
}

// Walks every built-in class and its base chain to fill one NativeInfo per native table entry. It
// then checks that each index was declared exactly once. It fails when the table is empty.
bool CBuiltinCatalog::Build(std::string& error) {
    natives_.assign(static_cast<size_t>(g_NativeTable.GetSize()), NativeInfo());
    std::vector<int> seen(natives_.size(), 0);
    std::set<const CType*> visited;
    for (int c = 0; c < g_BuiltinClasses.GetSize(); ++c) {
        const CType* cls = g_BuiltinClasses[c].Get();
        if (!cls) continue;
        // A type already walked, perhaps through another class's chain, ends the walk, so shared
        // bases are counted once.
        for (const CType* t = cls; t && visited.insert(t).second; t = t->base.Get()) {
            for (int i = 0; t->functions && i < t->functions->GetCount(); ++i) {
                const CFunctionDecl* d = t->functions->GetAt(i);
                if (!d) continue;
                if (d->nativeIndex < 0 || static_cast<size_t>(d->nativeIndex) >= natives_.size()) {
                    error = std::string("native index out of the table: ") + d->name.GetText();
                    return false;
                }
                NativeInfo& n = natives_[d->nativeIndex];
                ++seen[d->nativeIndex];
                n.index = static_cast<u32>(d->nativeIndex);
                n.name = d->name.GetText();
                n.owner = t->name.GetText();
                n.kind = KindOf(d->name);
                n.hasObject = d->isStatic ? 0 : 1;
                n.paramKinds = KindsOf(d);
                n.returnKind = d->returnType ? d->returnType->kind : -1;
                // The generated helpers push their one argument and no object.
                switch (n.kind) {
                case ENativeKind::eAddRef:
                case ENativeKind::eRelease:
                case ENativeKind::eSerialize:
                case ENativeKind::eSerializeInt:
                    n.argWords = 1;
                    break;
                default:
                    // Generic natives pop one word per parameter plus one for the object of a
                    // non-static function.
                    n.argWords = static_cast<u32>(n.paramKinds.size()) + n.hasObject;
                }
            }
        }
        // Only classes with a non-negative class index are registered. Their slot lists must match
        // the class's own event and command counts.
        if (cls->classIndex >= 0) {
            ClassInfo& info = classes_[static_cast<u32>(cls->classIndex)];
            info.name = cls->name.GetText();
            AppendSlots(cls, &CType::events, info.events);
            AppendSlots(cls, &CType::commands, info.commands);
            if (info.events.size() != cls->GetEventCount() ||
                info.commands.size() != cls->GetCommandCount()) {
                error = "slot lists of " + info.name + " disagree with the class's counts";
                return false;
            }
        }
    }
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i] != 1) {
            error = "native index " + std::to_string(i) + " declared " + std::to_string(seen[i]) +
                    " times";
            return false;
        }
    return !natives_.empty();
}

const ClassInfo* CBuiltinCatalog::Class(u32 classIndex) const {
    auto it = classes_.find(classIndex);
    return it == classes_.end() ? nullptr : &it->second;
}

const ClassInfo* CBuiltinCatalog::ClassByName(const std::string& name) const {
    for (const auto& [index, info] : classes_)
        if (info.name == name) return &info;
    return nullptr;
}

// Returns the first native matching owner, name and parameter count, or -1.
i32 CBuiltinCatalog::NativeIndex(const std::string& owner, const std::string& name,
                                 u32 params) const {
    for (const NativeInfo& n : natives_)
        if (n.owner == owner && n.name == name && n.paramKinds.size() == params)
            return static_cast<i32>(n.index);
    return -1;
}

// Same search, but the parameter kinds must match exactly.
i32 CBuiltinCatalog::NativeIndex(const std::string& owner, const std::string& name,
                                 const std::vector<i32>& kinds) const {
    for (const NativeInfo& n : natives_)
        if (n.owner == owner && n.name == name && n.paramKinds == kinds)
            return static_cast<i32>(n.index);
    return -1;
}

// Index of the first entry with the name, or -1.
i32 CBuiltinCatalog::Slot(const std::vector<RoutineInfo>& list, const std::string& name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return static_cast<i32>(i);
    return -1;
}

// --- the stubs ---

void CNativeWorld::AddObject(u32 handle, i32 refs) {
    // Replaces any earlier count for the handle.
    refs_[handle] = refs;
}

i32 CNativeWorld::RefCount(u32 handle) const {
    auto it = refs_.find(handle);
    return it == refs_.end() ? -1 : it->second;
}

void CNativeWorld::AddArray(u32 handle) {
    // operator[] creates an empty array and leaves an existing one untouched.
    arrays_[handle];
}

// Unknown arrays and unset elements both read as 0.
u32 CNativeWorld::GetElement(u32 array, u32 index) const {
    auto a = arrays_.find(array);
    if (a == arrays_.end()) return 0;
    auto e = a->second.find(index);
    return e == a->second.end() ? 0 : e->second;
}

void CNativeWorld::SetElement(u32 array, u32 index, u32 value) {
    arrays_[array][index] = value;
}

void CNativeWorld::SetResult(const std::string& name, u32 value) {
    // A handler that ignores the call and always answers value.
    handlers_[name] = [value](const NativeCall&) { return value; };
}

void CNativeWorld::SetHandler(const std::string& name, NativeHandler handler) {
    handlers_[name] = std::move(handler);
}

// The pointers point into calls and are invalid once calls grows.
std::vector<const NativeCall*> CNativeWorld::CallsOf(const std::string& name) const {
    std::vector<const NativeCall*> out;
    for (const NativeCall& c : calls)
        if (c.name == name) out.push_back(&c);
    return out;
}

// Records the call first, so failed calls appear in calls too. Reference counts and arrays are
// handled here. A handler registered under the name runs last and replaces the result, while a
// failure skips it.
bool CNativeWorld::Serve(const NativeInfo& info, NativeCall& call, u32& result,
                         std::string& error) {
    calls.push_back(call);
    // Return kind 3 defaults to kVoidResult and every other kind defaults to 0.
    result = info.returnKind == 3 ? kVoidResult : 0;
    auto Fail = [&](const std::string& what) {
        char buf[64];
        snprintf(buf, sizeof buf, " (%s, native %u)", info.name.c_str(), info.index);
        error = what + buf;
        return false;
    };
    switch (info.kind) {
    case ENativeKind::eAddRef:
    case ENativeKind::eRelease: {
        u32 h = call.args.empty() ? 0 : call.args[0];
        if (h == 0) break; // a null object is let alone
        auto it = refs_.find(h);
        if (it == refs_.end()) return Fail("unknown object " + std::to_string(h));
        // A count of zero or less means the object was already released.
        if (it->second <= 0) return Fail("object " + std::to_string(h) + " used after its end");
        it->second += info.kind == ENativeKind::eAddRef ? 1 : -1;
        break;
    }
    case ENativeKind::eGetAt:
    case ENativeKind::eSetAt: {
        // GetAt's args are array then index. SetAt's are value, array, index, as ServeNative
        // orders them.
        u32 array = call.args[info.kind == ENativeKind::eGetAt ? 0 : 1];
        u32 index = call.args[info.kind == ENativeKind::eGetAt ? 1 : 2];
        auto a = arrays_.find(array);
        if (a == arrays_.end()) return Fail("unknown array " + std::to_string(array));
        if (info.kind == ENativeKind::eGetAt)
            result = a->second.count(index) ? a->second[index] : 0;
        else
            a->second[index] = call.args[0];
        break;
    }
    default:
        break;
    }
    auto h = handlers_.find(info.name);
    // The handler receives the recorded copy of the call, the one that CallsOf returns.
    if (h != handlers_.end()) result = h->second(calls.back());
    return true;
}

} // namespace exec
