#include "compile_session.h"

#include "builtins/builtins.h"
#include "driver.h"
#include "fuzz_util.h"
#include "translation.h"
#include "types.h"

#include <cstdlib>
#include <vector>

namespace fuzz {

namespace {

// What a fresh environment holds of one built-in type: the sizes of its
// lists (which no compile may change) and its constants' values (a compile
// may only append constants).
struct TypeState {
    CType* type;
    int functions, events, commands;
    std::vector<i32> constants;
};

int CountOf(const CRefPtr<CDeclList>& list) {
    return list ? list->GetCount() : 0;
}

struct Environment {
    std::vector<TypeState> types;
    int classes = 0;
    int natives = 0;
};

Environment* g_Environment = nullptr;

void TearDown() {
    ReleaseAllTypes();
    delete g_Environment;
    g_Environment = nullptr;
}

void Build() {
    InitBuiltins();
    // Before the type globals' own exit steps, so that the cycles of the
    // classes are cut while the classes are still reachable.
    atexit(TearDown);
    g_Environment = new Environment;
    Environment& env = *g_Environment;
    env.classes = g_BuiltinClasses.GetSize();
    env.natives = g_NativeTable.GetSize();
    // The listed classes and the unlisted types on their base chains.
    for (int i = 0; i < env.classes; ++i)
        for (CType* t = g_BuiltinClasses[i].Get(); t; t = t->base.Get()) {
            bool known = false;
            for (const TypeState& s : env.types)
                known = known || s.type == t;
            if (known) continue;
            TypeState s{t, CountOf(t->functions), CountOf(t->events), CountOf(t->commands), {}};
            for (int c = 0; c < t->constants.GetSize(); ++c)
                s.constants.push_back(t->constants[c].value);
            env.types.push_back(std::move(s));
        }
}

// Puts the environment back as Build left it.
void Restore() {
    const Environment& env = *g_Environment;
    if (g_BuiltinClasses.GetSize() != env.classes || g_NativeTable.GetSize() != env.natives)
        Fail("a compile changed the built-in classes or the native table");
    for (const TypeState& s : env.types) {
        CType* t = s.type;
        if (CountOf(t->functions) != s.functions || CountOf(t->events) != s.events ||
            CountOf(t->commands) != s.commands)
            Fail("a compile changed a built-in type's declarations");
        const int kept = static_cast<int>(s.constants.size());
        if (t->constants.GetSize() < kept) Fail("a compile removed a built-in constant");
        t->RemoveConstantsFrom(kept);
        for (int c = 0; c < kept; ++c)
            t->constants[c].value = s.constants[c];
    }
}

} // namespace

int CompileInSession(int argc, char** argv) {
    if (!g_Environment) Build();
    // No language file and no index: the table is empty for every compile.
    const int entries = g_TranslationTable.GetCount();
    int status = RunCompilerCommandLine(argc, argv);
    if (g_TranslationTable.GetCount() != entries) Fail("a compile changed the translation table");
    Restore();
    return status;
}

} // namespace fuzz
