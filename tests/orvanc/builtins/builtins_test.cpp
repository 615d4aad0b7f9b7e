// The built-in environment: counts, numbering, marks and names that the
// game relies on.
//
// Two checked-in references follow the tables: the registration listing
// tests/orvanc/builtins/builtins_registration.txt (every function with its native index,
// every event and command with its slot, every constant with its value) and
// the comments of the table rows in orvanc/builtins/*_table.cpp (the slots
// of events and commands). After a deliberate change to the tables, rewrite
// both from the build and review the diff:
//
//     ORVAN_REGENERATE=1 ctest --preset sanitize -R BuiltinRegistration
#include "builtins.h"
#include "core_test_util.h"
#include "orvanc_test_util.h"
#include "type_names.h"
#include "types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The environment is registered during static initialization, so Google Test runs its setup before
// any test of this program. The tests below read g_BuiltinClasses, g_NativeTable and the type
// globals without building them, so they depend on it. The framework takes ownership of the object
// passed to AddGlobalTestEnvironment.
const ::testing::Environment* const s_Environment =
    ::testing::AddGlobalTestEnvironment(new orvanc_test::BuiltinEnvironment);

// ListedClassesAndIndexes expects a null result for "$Object", "$CommandObject" and "Unit":
// unnamed owners cannot be reached by name here, and the name must match exactly.
CType* Listed(const char* name) {
    return orvanc_test::BuiltinClass(name);
}

// Every owner, the unlisted ones reached through the bases.
CType* Owner(const std::string& name) {
    // The unnamed owners are reached through the base links of listed classes, following the
    // chains that ClassTable pins: unit → $CommandObject → (root), and mission → $Object. If a
    // base changes there, these three lines return the wrong type.
    if (name == "(root)") return Listed("unit")->base->base.Get();
    if (name == "$CommandObject") return Listed("unit")->base.Get();
    if (name == "$Object") return Listed("mission")->base.Get();
    return Listed(name.c_str());
}

// The 20 owners in registration order. AllFunctions, RegistrationListing, the on-demand test and
// the per-owner checks all walk this array, and the listing writes events, commands and constants
// in this order. Reordering it changes the golden listing even when the tables stay the same.
const char* const kOwners[] = {
    "(root)",    "$CommandObject", "unit",     "civil",    "tank",    "aircraft",    "sapper",
    "harvester", "carrier",        "repairer", "supplier", "builder", "transporter", "platoon",
    "$Object",   "campaign",       "player",   "mission",  "unitex",  "punit",
};

// The root scope is the only owner whose name is empty. It is written "(root)", the spelling used
// by kOwners, the listing and TableOwnerName, so the different sources compare as plain strings.
std::string OwnerName(const CType* t) {
    return t->name.GetLength() ? t->name.GetText() : "(root)";
}

// Builds the listing's compact form: the return type, then the parameter types joined by commas
// with no blanks. A function without parameters ends in "()".
std::string Signature(const CFunctionDecl* d) {
    std::string s = TypeName(d->returnType.Get()) + "(";
    for (int i = 0; i < d->paramTypes.GetSize(); ++i)
        s.append(i ? "," : "").append(TypeName(d->paramTypes[i].Get()));
    return s + ")";
}

// A null list counts as zero, so loops bounded by Count() never dereference a missing list. A list
// is null when an owner has no members of that kind or, in the on-demand build, when its members
// are not yet made.
int Count(const CRefPtr<CDeclList>& list) {
    return list ? list->GetCount() : 0;
}

// GetNativeEntry's result indexes this array directly. The names follow its values in order, and
// position 0 is written "-" for a function with no placeholder entry. A new entry kind needs a
// name added here in the same position.
const char* EntryName(NativeRoutine r) {
    static const char* const names[] = {
        "-", "EmptyHook", "NotEncodable0", "NotEncodable1", "NotEncodable2", "TraceState"};
    return names[GetNativeEntry(r)];
}

// Every built-in function by native index, with its owner.
struct FunctionEntry {
    // Stays null when no function claims the native index; callers treat that as a gap in the
    // numbering.
    const CType* owner = nullptr;
    const CFunctionDecl* decl = nullptr;
};
// Sizes the result to the native table. It then drops each owner's functions into the slot named
// by their nativeIndex, so the vector position is the native index. Indexes out of range are
// reported and skipped. A second claim on a slot is reported, and the later function overwrites
// the earlier one. Slots nobody claims keep a null decl, which RegistrationListing and
// MarksAndNativeEntries report as failures.
std::vector<FunctionEntry> AllFunctions() {
    std::vector<FunctionEntry> all(static_cast<size_t>(g_NativeTable.GetSize()));
    for (const char* o : kOwners) {
        const CType* owner = Owner(o);
        for (int i = 0; i < Count(owner->functions); ++i) {
            const CFunctionDecl* d = owner->functions->GetAt(i);
            EXPECT_GE(d->nativeIndex, 0);
            EXPECT_LT(d->nativeIndex, g_NativeTable.GetSize());
            if (d->nativeIndex < 0 || d->nativeIndex >= g_NativeTable.GetSize()) continue;
            FunctionEntry& e = all[static_cast<size_t>(d->nativeIndex)];
            EXPECT_EQ(e.decl, nullptr) << "native index " << d->nativeIndex << " twice";
            e = {owner, d};
        }
    }
    return all;
}

// A signature as a call builds it: {return type, argument types...}.
CRefPtr<CFunctionDecl> Call(const char* name, std::initializer_list<CType*> args) {
    // The declaration constructor reads a null-terminated type array with the return type first.
    // For example, Call("Trace", {Str()}) builds {int, string, null}. The return slot is always
    // int. Lookups such as punit's $Release are still expected to match although $Release returns
    // the shared void type, so the return slot does not decide the match.
    std::vector<CType*> types{g_pIntType.Get()};
    types.insert(types.end(), args);
    types.push_back(nullptr);
    return CRefPtr<CFunctionDecl>::Adopt(new CFunctionDecl(name, types.data()));
}

int NativeIndexOf(const char* owner, const char* name, std::initializer_list<CType*> args) {
    // Returns -1 when FindFunction finds no match. The tests use this to assert that a call with
    // too many arguments, or a function absent from the class chain, resolves to nothing.
    CFunctionDecl* d = Owner(owner)->FindFunction(Call(name, args).Get());
    return d ? d->nativeIndex : -1;
}

// The parameter list of a script's event or command definition.
CRefPtr<CVariableList> Params(std::initializer_list<CType*> types) {
    // The parameters are named p0, p1, … with parameter storage, the form a script's event or
    // command definition would give FindEvent and FindCommand.
    CRefPtr<CVariableList> list = CRefPtr<CVariableList>::Adopt(new CVariableList);
    int n = 0;
    for (CType* t : types)
        list->Add(std::string("p").append(std::to_string(n++)).c_str(), t, eStorageParam);
    return list;
}

CType* Int() {
    return g_pIntType.Get();
}
CType* Str() {
    return g_pStringType.Get();
}

// What the tables say of the functions, independently of the registration:
// native indexes run through the owners in registration order, each owner's
// functions in the order its rows make them.
struct TableFunction {
    // The position of the owner's block in g_BuiltinBlocks, from 0 to eOwnerCount - 1, not an
    // index into kOwners.
    int owner;
    std::string name, params; // params as type codes (builtintables.h)
    u8 marks, entry;
};
// Built once and then reused. It walks every block in owner-id order and keeps only function rows.
// The resulting position of each entry is the native index the tables imply, and TableIndex
// returns exactly that position. This is the independent side of the comparison: it never reads
// the registered declarations.
const std::vector<TableFunction>& TableFunctions() {
    static const std::vector<TableFunction> all = [] {
        // The callback is a lambda without captures passed with a void* context. The output vector
        // and the current owner id therefore travel together in this struct.
        struct Walk {
            std::vector<TableFunction> out;
            int owner;
        } walk;
        for (walk.owner = 0; walk.owner < eOwnerCount; ++walk.owner)
            ForEachBuiltinDecl(
                g_BuiltinBlocks[walk.owner],
                [](void* context, const BuiltinDecl& d) {
                    Walk& w = *static_cast<Walk*>(context);
                    // Event, command and any other rows are skipped here; they take no native
                    // index.
                    if (d.kind == eRowFunction)
                        w.out.push_back({w.owner, d.name, d.params, d.marks, d.entry});
                },
                &walk);
        return walk.out;
    }();
    return all;
}

// A block whose owner string is empty is the root scope, written "(root)" to match the other name
// sources.
std::string TableOwnerName(int ownerId) {
    const char* name = g_BuiltinBlocks[ownerId].owner;
    return *name ? name : "(root)";
}

// The native index the tables give owner's function of that name and type
// codes; -1 when no row makes it.
int TableIndex(const std::string& owner, const char* name, const char* params) {
    // A linear search in which the first matching row wins. The owner, name and type codes
    // together select one overload, for example ("mission", "SetConsoleText", "si") versus "ss".
    const std::vector<TableFunction>& all = TableFunctions();
    for (size_t i = 0; i < all.size(); ++i)
        if (TableOwnerName(all[i].owner) == owner && all[i].name == name && all[i].params == params)
            return static_cast<int>(i);
    return -1;
}

// The functions of the tables of owner, or with a mark, or with an entry.
int TableCount(bool (*pick)(const TableFunction&)) {
    // Counts table functions across all owners that satisfy the predicate. The callers pass plain
    // lambdas testing a mark bit or an entry value.
    int n = 0;
    for (const TableFunction& f : TableFunctions())
        n += pick(f) ? 1 : 0;
    return n;
}

} // namespace

TEST(BuiltinClasses, ClassTable) {
    // classIndex and listed are -1 for owners that scripts cannot name. events and commands count
    // only the owner's own lists. eventRows and commandRows are the totals including the bases.
    // For example, mission has 8 commands and its base $Object has 2, giving 10; $CommandObject's
    // 137 plus root's 2 give 139.
    struct Row {
        const char* owner;
        const char* base;
        int classIndex, listed, events, commands;
        u32 eventRows, commandRows;
    };
    const Row rows[] = {
        {"(root)", nullptr, -1, -1, 0, 2, 0, 2},
        {"$CommandObject", "(root)", -1, -1, 0, 137, 0, 139},
        {"unit", "$CommandObject", 1, 0, 9, 0, 9, 139},
        {"civil", "unit", 10, 9, 0, 0, 9, 139},
        {"tank", "unit", 2, 10, 0, 0, 9, 139},
        {"aircraft", "tank", 9, 14, 0, 0, 9, 139},
        {"sapper", "tank", 3, 6, 0, 0, 9, 139},
        {"harvester", "tank", 4, 7, 0, 0, 9, 139},
        {"carrier", "tank", 5, 11, 0, 0, 9, 139},
        {"repairer", "tank", 6, 12, 0, 0, 9, 139},
        {"supplier", "tank", 7, 8, 0, 0, 9, 139},
        {"builder", "tank", 8, 13, 0, 0, 9, 139},
        {"transporter", "tank", 16, 16, 0, 0, 9, 139},
        {"platoon", "$CommandObject", 11, 2, 0, 0, 0, 139},
        {"$Object", "(root)", -1, -1, 0, 0, 0, 2},
        {"campaign", "$Object", 12, 3, 20, 1, 20, 3},
        {"player", "(root)", 13, 5, 0, 1, 0, 3},
        {"mission", "$Object", 14, 4, 22, 8, 22, 10},
        {"unitex", "unit", 0, 1, 0, 0, 9, 139},
        {"punit", "unit", 15, 15, 0, 0, 9, 139},
    };
    int functions = 0, events = 0, commands = 0, constants = 0;
    // Native indexes run contiguously owner after owner. firstId is the first index of the current
    // owner and advances by that owner's function count.
    int firstId = 0; // the rows run in registration order
    for (const Row& r : rows) {
        SCOPED_TRACE(r.owner);
        CType* t = Owner(r.owner);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->kind, eTypeClass);
        EXPECT_EQ(t->size, 4);
        EXPECT_EQ(t->base.Get(), r.base ? Owner(r.base) : nullptr);
        EXPECT_EQ(t->classIndex, r.classIndex);
        int listed = -1;
        for (int i = 0; i < g_BuiltinClasses.GetSize(); ++i)
            if (g_BuiltinClasses[i].Get() == t) listed = i;
        EXPECT_EQ(listed, r.listed);
        // The owner's function count comes from the tables, not from the row literal, so adding a
        // function row needs no change to this table.
        const int own = static_cast<int>(std::count_if(
            TableFunctions().begin(), TableFunctions().end(),
            [&](const TableFunction& f) { return TableOwnerName(f.owner) == r.owner; }));
        ASSERT_EQ(Count(t->functions), own);
        // Position = last id - native index: the list is the reverse of
        // construction order.
        const int lastId = firstId + own - 1;
        for (int i = 0; i < own; ++i)
            EXPECT_EQ(t->functions->GetAt(i)->nativeIndex, lastId - i);
        firstId += own;
        EXPECT_EQ(Count(t->events), r.events);
        EXPECT_EQ(Count(t->commands), r.commands);
        // The constants as the tables give them (the listing has their values).
        const BuiltinBlock* block =
            FindBuiltinBlock(std::string(r.owner) == "(root)" ? "" : r.owner);
        ASSERT_NE(block, nullptr);
        const int ownConstants = CountBuiltinConstants(*block);
        EXPECT_EQ(t->constants.GetSize(), ownConstants);
        // These counts include the base chain. For example, campaign's 20 own events on top of
        // $Object's 0 give 20.
        EXPECT_EQ(t->GetEventCount(), r.eventRows);
        EXPECT_EQ(t->GetCommandCount(), r.commandRows);
        functions += own;
        events += r.events;
        commands += r.commands;
        constants += ownConstants;
    }
    // The per-owner sums must account for every table function. The event total is 9 + 20 + 22 =
    // 51 and the command total is 2 + 137 + 1 + 1 + 8 = 149. The native table may be no larger
    // than the function total, so each native slot belongs to exactly one row.
    EXPECT_EQ(functions, static_cast<int>(TableFunctions().size()));
    EXPECT_EQ(events, 51);
    EXPECT_EQ(commands, 149);
    EXPECT_GT(constants, 0);
    EXPECT_EQ(g_NativeTable.GetSize(), functions);
}

TEST(BuiltinClasses, ListedClassesAndIndexes) {
    const char* const listed[] = {"unit",   "unitex",     "platoon",   "campaign", "mission",
                                  "player", "sapper",     "harvester", "supplier", "civil",
                                  "tank",   "carrier",    "repairer",  "builder",  "aircraft",
                                  "punit",  "transporter"};
    // The 17 listed classes must appear in exactly this order, and their class indexes must be 17
    // distinct values running from 0 to 16, that is, a permutation.
    ASSERT_EQ(g_BuiltinClasses.GetSize(), 17);
    std::set<int> indexes;
    for (int i = 0; i < 17; ++i) {
        EXPECT_STREQ(g_BuiltinClasses[i]->name.GetText(), listed[i]);
        indexes.insert(g_BuiltinClasses[i]->classIndex);
    }
    EXPECT_EQ(indexes.size(), 17u);
    EXPECT_EQ(*indexes.begin(), 0);
    EXPECT_EQ(*indexes.rbegin(), 16);
    EXPECT_EQ(Listed("$Object"), nullptr);
    EXPECT_EQ(Listed("$CommandObject"), nullptr);
    EXPECT_EQ(Listed("Unit"), nullptr);
    EXPECT_EQ(Owner("$Object")->classIndex, -1);
    EXPECT_EQ(Owner("$CommandObject")->classIndex, -1);
}

TEST(BuiltinClasses, BasicTypes) {
    // The three basic types are unnamed and unlisted, each 4 bytes. The int array's base is the
    // root scope, which is why the teardown test sees an extra reference on root.
    ASSERT_TRUE(g_pIntType && g_pStringType && g_pIntArrayType);
    EXPECT_EQ(g_pIntType->kind, eTypeInt);
    EXPECT_EQ(g_pStringType->kind, eTypeString);
    EXPECT_EQ(g_pIntArrayType->kind, eTypeArray);
    for (CType* t : {g_pIntType.Get(), g_pStringType.Get(), g_pIntArrayType.Get()}) {
        EXPECT_EQ(t->size, 4);
        EXPECT_EQ(t->classIndex, -1);
        EXPECT_EQ(t->name.GetLength(), 0u);
    }
    EXPECT_EQ(g_pIntArrayType->elementType.Get(), g_pIntType.Get());
    CType* root = Owner("(root)");
    EXPECT_EQ(g_pIntArrayType->base.Get(), root);
    EXPECT_EQ(root->name.GetLength(), 0u);
    EXPECT_EQ(root->classIndex, -1);
    EXPECT_EQ(g_pIntType->base.Get(), nullptr);

    // The root scope's generated-code members use the shared type objects.
    CFunctionDecl* setAt = root->FindFunctionByName("$SetAt");
    // $SetAt takes (int, int array, int) and must use the very same type objects, compared by
    // pointer, not merely types of the same kind.
    ASSERT_NE(setAt, nullptr);
    EXPECT_EQ(setAt->returnType->kind, eTypeVoid);
    ASSERT_EQ(setAt->paramTypes.GetSize(), 3);
    EXPECT_EQ(setAt->paramTypes[0].Get(), g_pIntType.Get());
    EXPECT_EQ(setAt->paramTypes[1].Get(), g_pIntArrayType.Get());
    EXPECT_EQ(setAt->paramTypes[2].Get(), g_pIntType.Get());
    // One void type for every declaration without a result.
    EXPECT_EQ(Owner("punit")->FindFunctionByName("$Release")->returnType.Get(),
              setAt->returnType.Get());
}

namespace {

bool Regenerating() {
    // Any non-empty value other than "0" turns regeneration on; an unset variable, an empty value
    // or "0" leaves it off.
    const char* v = getenv("ORVAN_REGENERATE");
    return v && *v && strcmp(v, "0") != 0;
}

// The registration as text, one line per declaration, event, command and
// constant.
std::string RegistrationListing() {
    // Produces three sections. First come F lines in native-index order: index, owner, name,
    // signature, then "S" or "-" for static and "D" or "-" for dot-callable, then the entry name.
    // Next come the E lines of every owner, then the C lines, each with its slot. Last come the K
    // lines with decimal values.
    std::string text;
    auto add = [&](const std::string& line) { text += line + "\n"; };
    std::vector<FunctionEntry> all = AllFunctions();
    for (size_t i = 0; i < all.size(); ++i) {
        const FunctionEntry& e = all[i];
        EXPECT_NE(e.decl, nullptr) << "no function with native index " << i;
        if (!e.decl) continue;
        add("F " + std::to_string(i) + " " + OwnerName(e.owner) + " " + e.decl->name.GetText() +
            " " + Signature(e.decl) + " " + (e.decl->isStatic ? "S" : "-") +
            (e.decl->isDotCallable ? "D" : "-") + " " +
            EntryName(g_NativeTable[static_cast<int>(i)]));
    }
    for (const char* kind : {"E", "C"}) {
        for (const char* o : kOwners) {
            const CType* t = Owner(o);
            const CRefPtr<CDeclList>& list = *kind == 'E' ? t->events : t->commands;
            // A slot is the base chain's total plus the position in the owner's own list. For
            // example, mission's base $Object has 2 commands, so mission's first own command is at
            // slot 2, the slot the Slots test expects for mission's Initialize.
            u32 offset = !t->base       ? 0
                         : *kind == 'E' ? t->base->GetEventCount()
                                        : t->base->GetCommandCount();
            for (int i = 0; i < Count(list); ++i) {
                const CFunctionDecl* d = list->GetAt(i);
                // Events and commands take no native index and carry no static, dot or script
                // mark; only functions do.
                EXPECT_EQ(d->nativeIndex, -1);
                EXPECT_EQ(d->isStatic | d->isDotCallable | d->isScript, 0u);
                add(std::string(kind) + " " + o + " " + std::to_string(offset + i) + " " +
                    d->name.GetText() + " " + Signature(d));
            }
        }
    }
    for (const char* o : kOwners) {
        const CType* t = Owner(o);
        for (int i = 0; i < t->constants.GetSize(); ++i)
            add(std::string("K ") + o + " " + t->constants[i].name.GetText() + " " +
                std::to_string(t->constants[i].value));
    }
    return text;
}

// A unified diff of two files, at most a screenful.
std::string Diff(const std::string& expected, const std::string& actual) {
    // Standard error is merged into the result and the output is cut at 60 lines. When popen
    // fails, the result is empty and the failure message carries no diff.
    std::string command = "diff -u '" + expected + "' '" + actual + "' 2>&1 | head -n 60";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

} // namespace

// Native indexes, slots and constants are a contract with the game: the
// listing changes only when the tables are changed on purpose.
TEST(BuiltinRegistration, MatchesTheGoldenListing) {
    const std::string golden =
        std::string(TEST_SOURCE_DIR) + "/orvanc/builtins/builtins_registration.txt";
    const std::string listing = RegistrationListing();
    // A regenerating run writes the golden file and skips the test, so the comparison is never
    // made in that run.
    if (Regenerating()) {
        WriteBytes(golden, listing);
        GTEST_SKIP() << "rewrote " << golden;
    }
    const std::string expected = ReadBytes(golden);
    ASSERT_FALSE(expected.empty()) << "cannot read " << golden;
    if (listing == expected) return;
    // This build's listing is written beside the test's files so the failure names a file to
    // inspect and diff has two files to compare.
    const std::string actual = TestDir("builtins") + "/registration.txt";
    WriteBytes(actual, listing);
    ADD_FAILURE() << "the registration differs from " << golden << " (this build's listing is "
                  << actual << "):\n"
                  << Diff(golden, actual);
}

// A compile's environment makes each class when it is first looked into.
// Whatever the order, the classes come out as the whole build makes them:
// the same listing, native entries included. Classes no lookup reached stay
// unmade, and a lookup that goes on into the bases makes them too.
TEST(BuiltinRegistration, ClassesMadeOnDemandMatchTheListing) {
    // Each case rebuilds the environment with members made lazily. Clearing the native table first
    // makes the rebuild fill it from zero. After the rebuild, only the root scope has functions,
    // yet the native table already has a slot for every table function.
    const std::string expected =
        ReadBytes(std::string(TEST_SOURCE_DIR) + "/orvanc/builtins/builtins_registration.txt");
    ASSERT_FALSE(expected.empty());
    struct Case {
        const char* first; // looked up in before the rest are made
        bool reverse;      // the rest made from the last owner back
    };
    for (const Case& c : {Case{"mission", true}, Case{"punit", false}, Case{"player", true}}) {
        SCOPED_TRACE(c.first);
        ReleaseAllTypes();
        g_NativeTable.SetSize(0);
        InitBuiltins(true);
        ASSERT_EQ(g_BuiltinClasses.GetSize(), 17);
        EXPECT_EQ(g_NativeTable.GetSize(), static_cast<int>(TableFunctions().size()));
        EXPECT_TRUE(Owner("(root)")->functions);
        for (const char* o : kOwners) {
            if (strcmp(o, "(root)") != 0) {
                EXPECT_FALSE(Owner(o)->functions) << o;
            }
        }
        // A name of the root scope: the lookup visits every class of the chain.
        EXPECT_TRUE(Owner(c.first)->FindFunctionByName("Trace"));
        // Looking up a root-scope name from c.first walks the whole base chain and makes every
        // class on it. civil lies on none of the chains of mission, punit or player, so it must
        // still be pending.
        for (const CType* t = Owner(c.first); t; t = t->base.Get())
            EXPECT_FALSE(t->membersPending) << OwnerName(t);
        EXPECT_TRUE(Owner("civil")->membersPending);
        std::vector<std::string> owners(std::begin(kOwners), std::end(kOwners));
        if (c.reverse) std::reverse(owners.begin(), owners.end());
        // Making the remaining members forward or in reverse must reproduce the full build's
        // listing byte for byte. This shows that native indexes and native entries do not depend
        // on the order in which classes are made.
        for (const std::string& o : owners)
            Owner(o)->MakeMembers();
        EXPECT_TRUE(RegistrationListing() == expected) << "the listing differs";
    }
    // Restores the full build so that later tests, which share the global environment, see it as
    // the environment set it up.
    ReleaseAllTypes();
    g_NativeTable.SetSize(0);
    InitBuiltins();
}

// The rows alone give each owner's number of functions, as the walk makes them.
TEST(BuiltinRegistration, FunctionCountsFromTheRows) {
    // The callback adds the comparison's result (0 or 1) for each declaration, so `made` counts
    // the function declarations produced by the walk, which CountBuiltinFunctions must match.
    for (const BuiltinBlock& b : g_BuiltinBlocks) {
        int made = 0;
        ForEachBuiltinDecl(
            b,
            [](void* n, const BuiltinDecl& d) { *static_cast<int*>(n) += d.kind == eRowFunction; },
            &made);
        EXPECT_EQ(CountBuiltinFunctions(b), made) << b.owner;
    }
}

namespace {

// One row of a table source: where its comment starts and what it says.
struct RowComment {
    std::string file;
    int line;
    // When a row has no "// ", the column is the line's length and the text is empty.
    size_t column; // of the comment text, after "// "
    std::string text;
};

// The terminator appended after a single copied row, so ForEachBuiltinDecl stops after that one
// row.
const BuiltinRow kEndRow = {eRowEnd, nullptr};

// The row comments of every g_<id>Rows array in the table sources, by id.
std::map<std::string, std::vector<RowComment>> ReadRowComments(const std::string& dir) {
    // The parser works line by line. A table opens at a line starting with "const BuiltinRow g_",
    // and its id is the text between "g_" and "Rows[]", so g_xRows[] gives x. It closes at a line
    // starting with "};". A row is a line starting with four blanks and "{". A row spread over
    // several lines is recorded once, by its first line, which is why the caller asks about rows
    // that do not fit on one line.
    std::map<std::string, std::vector<RowComment>> tables;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string file = entry.path().string();
        if (!file.ends_with("_table.cpp")) continue;
        std::istringstream in(ReadBytes(file));
        std::string line, id;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string open = "const BuiltinRow g_";
            if (line.starts_with(open)) {
                id = line.substr(open.size(), line.find("Rows[]") - open.size());
                tables[id];
            } else if (line.starts_with("};")) {
                id.clear();
            } else if (!id.empty() && line.starts_with("    {")) {
                size_t slash = line.find("// ");
                size_t column = slash == std::string::npos ? line.size() : slash + 3;
                tables[id].push_back({file, number, column, line.substr(column)});
            }
        }
    }
    return tables;
}

// What the comment of each row of a block must say: its slots for events and
// commands, nothing for functions (their native indexes are the listing's).
// firstIndexes gets the first native index of each row, -1 for a row
// without functions.
std::vector<std::string> ExpectedComments(int ownerId, int& nextNativeIndex,
                                          std::vector<int>& firstIndexes) {
    // Walks the whole block once for totals. It then walks each row on its own to learn what that
    // row alone makes. firstIndexes gets one entry per row. Function rows take the running native
    // index and an empty comment. Event and command rows get their slots, counted from the end
    // because the lists hold the last-made member first.
    const BuiltinBlock& block = g_BuiltinBlocks[ownerId];
    struct Counts {
        int functions = 0, events = 0, commands = 0;
    };
    auto count = [](void* context, const BuiltinDecl& d) {
        Counts& c = *static_cast<Counts*>(context);
        (d.kind == eRowEvent ? c.events : d.kind == eRowCommand ? c.commands : c.functions)++;
    };
    Counts total, seen;
    ForEachBuiltinDecl(block, count, &total);
    const CType* owner = Owner(*block.owner ? block.owner : "(root)");
    const int eventBase = owner->base ? static_cast<int>(owner->base->GetEventCount()) : 0;
    const int commandBase = owner->base ? static_cast<int>(owner->base->GetCommandCount()) : 0;
    // Example: ("slot ", "slots ", 15, 18) gives "slots 15-18", and (7, 7) gives "slot 7".
    auto range = [](const char* one, const char* many, int first, int last) {
        std::string numbers = std::to_string(first);
        if (last != first) numbers.append("-").append(std::to_string(last));
        return (last == first ? one : many) + numbers;
    };
    std::vector<std::string> comments;
    for (const BuiltinRow* row = block.rows; row->kind != eRowEnd; ++row) {
        // Copies the block but points it at a two-row array holding this row and the end marker.
        // One row can make several declarations, so the copy's counts give exactly what this row
        // contributes.
        BuiltinBlock single = block;
        const BuiltinRow rows[] = {*row, kEndRow};
        single.rows = rows;
        Counts c;
        ForEachBuiltinDecl(single, count, &c);
        firstIndexes.push_back(c.functions ? nextNativeIndex : -1);
        if (c.functions) comments.push_back("");
        nextNativeIndex += c.functions;
        // Slots are list positions, the reverse of construction order.
        if (c.events)
            comments.push_back(range("slot ", "slots ",
                                     eventBase + total.events - seen.events - c.events,
                                     eventBase + total.events - seen.events - 1));
        if (c.commands)
            comments.push_back(range("slot ", "slots ",
                                     commandBase + total.commands - seen.commands - c.commands,
                                     commandBase + total.commands - seen.commands - 1));
        seen.events += c.events;
        seen.commands += c.commands;
    }
    return comments;
}

// The X-macro expands the owner header into its ids in the header's order. The test indexes the
// array by owner id, so the header and the owner ids must list owners alike.
std::string OwnerId(int ownerId) {
    static const char* const ids[] = {
#define BUILTIN_OWNER(id, name, base, constants, classIndex, listed) #id,
#include "builtinowners.h"
    };
    return ids[ownerId];
}

// Rewrites the comment text of the given rows, keeping everything before it.
void RewriteComments(const std::vector<RowComment>& rows, const std::vector<std::string>& texts) {
    // Texts are paired with rows by position, stopping at the shorter vector. A non-empty text
    // replaces everything after "// ", or is appended as " // text" when the line has no comment.
    // An empty text removes the comment together with the blanks before it, leaving the line
    // ending at the row's closing text.
    std::map<std::string, std::map<int, std::string>> byFile;
    for (size_t i = 0; i < rows.size() && i < texts.size(); ++i)
        byFile[rows[i].file][rows[i].line] = texts[i];
    for (const auto& [file, changes] : byFile) {
        std::istringstream in(ReadBytes(file));
        std::string out, line;
        for (int number = 1; std::getline(in, line); ++number) {
            auto it = changes.find(number);
            if (it != changes.end()) {
                size_t slash = line.find("// ");
                if (!it->second.empty()) {
                    line =
                        (slash == std::string::npos ? line + " // " : line.substr(0, slash + 3)) +
                        it->second;
                } else if (slash != std::string::npos) {
                    line.erase(line.find_last_not_of(' ', slash - 1) + 1);
                }
            }
            out += line + "\n";
        }
        // Every line is written back with "\n", so a file that lacked a final newline gains one.
        WriteBytes(file, out);
    }
}

} // namespace

// The comments of the table rows give the slots the rows get; they are
// checked here, not trusted. Function rows carry no number.
TEST(BuiltinRegistration, TableCommentsGiveTheNumbers) {
    std::map<std::string, std::vector<RowComment>> tables = ReadRowComments(BUILTIN_TABLE_DIR);
    std::vector<FunctionEntry> all = AllFunctions();
    // Native indexes continue across blocks in owner-id order, so they line up with AllFunctions
    // only if owner ids follow registration order.
    int nextNativeIndex = 0;
    for (int ownerId = 0; ownerId < eOwnerCount; ++ownerId) {
        const std::string id = OwnerId(ownerId);
        SCOPED_TRACE("g_" + id + "Rows");
        std::vector<int> firstIndexes;
        std::vector<std::string> expected =
            ExpectedComments(ownerId, nextNativeIndex, firstIndexes);
        ASSERT_TRUE(tables.count(id)) << "no table source defines g_" << id << "Rows";
        const std::vector<RowComment>& rows = tables[id];
        ASSERT_EQ(rows.size(), expected.size()) << "rows that do not fit on one line?";
        // A regenerating run rewrites the comments and skips the checks for that block.
        if (Regenerating()) {
            RewriteComments(rows, expected);
            continue;
        }
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].text, expected[i]) << rows[i].file << ":" << rows[i].line;
        // A single function's row makes the function its native index reaches.
        const BuiltinRow* row = g_BuiltinBlocks[ownerId].rows;
        for (size_t i = 0; i < rows.size(); ++i, ++row) {
            if (row->kind != eRowFunction) continue;
            int index = firstIndexes[i];
            ASSERT_GE(index, 0);
            ASSERT_LT(index, static_cast<int>(all.size()));
            EXPECT_STREQ(all[static_cast<size_t>(index)].decl->name.GetText(), row->name)
                << rows[i].file << ":" << rows[i].line;
        }
    }
    // After all blocks, the running index must have used up the native table exactly.
    EXPECT_EQ(nextNativeIndex, g_NativeTable.GetSize());
    if (Regenerating()) GTEST_SKIP() << "rewrote the row comments under " << BUILTIN_TABLE_DIR;
}

TEST(BuiltinRegistration, MarksAndNativeEntries) {
    std::vector<FunctionEntry> all = AllFunctions();
    int statics = 0, dots = 0;
    std::map<int, int> entries;
    for (const FunctionEntry& e : all) {
        // Every native index must be claimed. SendCustomEvent is the only function expected to be
        // both static and dot-callable.
        ASSERT_NE(e.decl, nullptr);
        statics += e.decl->isStatic ? 1 : 0;
        dots += e.decl->isDotCallable ? 1 : 0;
        EXPECT_EQ(e.decl->isScript, 0u);
        if (e.decl->isStatic && e.decl->isDotCallable) {
            EXPECT_STREQ(e.decl->name.GetText(), "SendCustomEvent");
        }
        ++entries[GetNativeEntry(g_NativeTable[e.decl->nativeIndex])];
    }
    EXPECT_EQ(statics,
              TableCount([](const TableFunction& f) { return (f.marks & eMarkStatic) != 0; }));
    EXPECT_EQ(dots, TableCount([](const TableFunction& f) { return (f.marks & eMarkDot) != 0; }));
    EXPECT_EQ(entries[eEntryNone],
              TableCount([](const TableFunction& f) { return f.entry == eEntryNone; }));
    EXPECT_EQ(entries[eEntryEmptyHook],
              TableCount([](const TableFunction& f) { return f.entry == eEntryEmptyHook; }));
    // TableIndex gives the native index implied by the tables. A missing row, or one beyond the
    // native table, yields null instead of an out-of-range read.
    auto entryOf = [](const char* name, const char* params) {
        const int i = TableIndex("(root)", name, params);
        return i >= 0 && i < g_NativeTable.GetSize() ? g_NativeTable[i] : nullptr;
    };
    EXPECT_EQ(entryOf("Rand", "i"), GetNativePlaceholder(eEntryNotEncodable0));
    EXPECT_EQ(entryOf("$GetAt", "ai"), GetNativePlaceholder(eEntryNotEncodable1));
    EXPECT_EQ(entryOf("$SetAt", "iai"), GetNativePlaceholder(eEntryNotEncodable2));
    EXPECT_EQ(entryOf("$Assert", ""), GetNativePlaceholder(eEntryTraceState));
    // Distance(int, int, int, int) has no native entry at all: its slot in the native table is
    // null.
    EXPECT_EQ(g_NativeTable[TableIndex("(root)", "Distance", "iiii")], nullptr);
    // The placeholders are told apart by address.
    std::set<NativeRoutine> distinct;
    // The loop assumes the enumerators from EmptyHook through TraceState are consecutive. Five
    // distinct addresses are required, so no two placeholders can be mistaken for each other.
    for (int e = eEntryEmptyHook; e <= eEntryTraceState; ++e)
        distinct.insert(GetNativePlaceholder(static_cast<ENativeEntry>(e)));
    EXPECT_EQ(distinct.size(), 5u);

    // Per class: the dot-callable counts, and which unit family members
    // carry the generated-code hooks.
    auto dotCount = [](const char* owner) {
        const CType* t = Owner(owner);
        int n = 0;
        for (int i = 0; i < Count(t->functions); ++i)
            n += t->functions->GetAt(i)->isDotCallable ? 1 : 0;
        return n;
    };
    // For each owner, the dot-callable functions it registers must match the dot-marked rows of
    // its own table.
    for (const char* o : kOwners) {
        int tableDots = 0;
        for (const TableFunction& f : TableFunctions())
            tableDots += TableOwnerName(f.owner) == o && (f.marks & eMarkDot) ? 1 : 0;
        EXPECT_EQ(dotCount(o), tableDots) << o;
    }
}

// Functions that share a name along a base chain share their marks, so a
// call's marks do not depend on which overload it resolves to.
TEST(BuiltinRegistration, OverloadsShareMarks) {
    // For each owner, walks up through every base. The first declaration of a name fixes its
    // marks, and every later declaration of that name in the owner or its bases must carry the
    // same static and dot marks.
    for (const char* o : kOwners) {
        std::map<std::string, std::pair<u32, u32>> marks;
        for (const CType* t = Owner(o); t; t = t->base.Get()) {
            for (int i = 0; i < Count(t->functions); ++i) {
                const CFunctionDecl* d = t->functions->GetAt(i);
                auto m = std::make_pair(d->isStatic, d->isDotCallable);
                auto [it, fresh] = marks.emplace(d->name.GetText(), m);
                if (!fresh) {
                    EXPECT_EQ(it->second, m) << o << " " << d->name.GetText();
                }
            }
        }
    }
}

// Each lookup reaches the function that the tables give, by owner, name and
// parameter type codes: overloads, the order of same-named functions, the
// search from the object's own class to its bases.
TEST(BuiltinFunctions, LookupsPinTheNumbering) {
    CType* root = Owner("(root)");
    EXPECT_EQ(NativeIndexOf("(root)", "Trace", {Int()}), TableIndex("(root)", "Trace", "i"));
    EXPECT_EQ(NativeIndexOf("(root)", "Trace", {Str()}), TableIndex("(root)", "Trace", "s"));
    EXPECT_EQ(NativeIndexOf("(root)", "TraceD", {Int()}), TableIndex("(root)", "TraceD", "i"));
    EXPECT_EQ(NativeIndexOf("(root)", "TraceD", {Str()}), TableIndex("(root)", "TraceD", "s"));
    // By name alone the overload registered last comes first.
    EXPECT_EQ(root->FindFunctionByName("Trace")->nativeIndex, TableIndex("(root)", "Trace", "s"));
    EXPECT_EQ(Owner("unit")->FindFunctionByName("FindArtefact")->nativeIndex,
              TableIndex("unit", "FindArtefact", "i"));
    EXPECT_EQ(Owner("unit")->FindFunctionByName("BuildTargetsArray")->nativeIndex,
              TableIndex("unit", "BuildTargetsArray", "iii"));
    EXPECT_EQ(NativeIndexOf("unit", "FindArtefact", {Int(), Int()}),
              TableIndex("unit", "FindArtefact", "ii"));
    // mission has no Distance of its own; the lookup reaches the root scope through $Object.
    EXPECT_EQ(NativeIndexOf("mission", "Distance", {Int(), Int(), Int(), Int()}),
              TableIndex("(root)", "Distance", "iiii"));

    // LookAt takes 7, 8, 9 or 10 ints, and each count has its own row on $Object. For example, n =
    // 8 must reach the row with codes "iiiiiiii".
    for (int n = 7; n <= 10; ++n) {
        std::vector<CType*> ints(static_cast<size_t>(n), Int());
        std::vector<CType*> types{Int()};
        types.insert(types.end(), ints.begin(), ints.end());
        types.push_back(nullptr);
        CRefPtr<CFunctionDecl> call =
            CRefPtr<CFunctionDecl>::Adopt(new CFunctionDecl("LookAt", types.data()));
        CFunctionDecl* d = Owner("mission")->FindFunction(call.Get());
        ASSERT_NE(d, nullptr) << n;
        EXPECT_EQ(d->nativeIndex, TableIndex("$Object", "LookAt",
                                             std::string(static_cast<size_t>(n), 'i').c_str()));
    }
    EXPECT_EQ(NativeIndexOf("campaign", "PlayWave", {Str()}),
              TableIndex("$Object", "PlayWave", "s"));
    EXPECT_EQ(NativeIndexOf("campaign", "PlayWave", {Str(), Int()}),
              TableIndex("$Object", "PlayWave", "si"));

    EXPECT_EQ(NativeIndexOf("mission", "SetConsoleText", {Str(), Int()}),
              TableIndex("mission", "SetConsoleText", "si"));
    EXPECT_EQ(NativeIndexOf("mission", "SetConsoleText", {Str(), Str()}),
              TableIndex("mission", "SetConsoleText", "ss"));
    EXPECT_EQ(NativeIndexOf("mission", "SetConsoleText", {Str()}),
              TableIndex("mission", "SetConsoleText", "s"));
    EXPECT_EQ(
        NativeIndexOf("mission", "AddBriefing", {Str(), Str(), Str(), Str(), Str(), Str(), Str()}),
        TableIndex("mission", "AddBriefing", "sssssss"));
    EXPECT_EQ(
        NativeIndexOf("mission", "AddBriefing", {Str(), Int(), Int(), Int(), Int(), Int(), Int()}),
        TableIndex("mission", "AddBriefing", "siiiiii"));
    EXPECT_EQ(NativeIndexOf("mission", "RegisterGoal",
                            {Int(), Str(), Int(), Str(), Int(), Str(), Int(), Str()}),
              TableIndex("mission", "RegisterGoal", "isisisis"));
    // Six trailing parameters at most.
    EXPECT_EQ(NativeIndexOf("mission", "SetConsoleText",
                            {Str(), Str(), Str(), Str(), Str(), Str(), Str(), Str()}),
              -1);
    EXPECT_EQ(NativeIndexOf("mission", "SetConsoleTextCol",
                            {Int(), Str(), Str(), Str(), Str(), Str(), Str(), Str(), Str(), Str()}),
              -1);
    EXPECT_EQ(NativeIndexOf("mission", "GetTerrainType", {}),
              TableIndex("mission", "GetTerrainType", ""));
    EXPECT_EQ(NativeIndexOf("mission", "EndMission", {Int()}),
              TableIndex("mission", "EndMission", "i"));

    // The object's own class is searched before its bases.
    EXPECT_EQ(NativeIndexOf("unitex", "GetHP", {}), TableIndex("unitex", "GetHP", ""));
    EXPECT_EQ(NativeIndexOf("unit", "GetHP", {}), TableIndex("unit", "GetHP", ""));
    EXPECT_EQ(NativeIndexOf("unitex", "GetMaxHP", {}), TableIndex("unitex", "GetMaxHP", ""));
    EXPECT_EQ(NativeIndexOf("sapper", "GetCannonsCount", {}),
              TableIndex("tank", "GetCannonsCount", ""));
    // A lookup searches the object's class and its bases only. tank's chain has no AddMinePoint
    // with three ints, so the lookup gives -1.
    EXPECT_EQ(NativeIndexOf("tank", "AddMinePoint", {Int(), Int(), Int()}), -1);
    // The type codes as these rows spell them: "c" for a punit parameter of punit's own function,
    // "u" for unit and "x" for unitex.
    EXPECT_EQ(NativeIndexOf("punit", "$Release", {Listed("punit")}),
              TableIndex("punit", "$Release", "c"));
    EXPECT_EQ(NativeIndexOf("punit", "CommandAttack", {Listed("unit")}),
              TableIndex("punit", "CommandAttack", "u"));
    EXPECT_EQ(NativeIndexOf("unitex", "CommandAttack", {Listed("unitex")}),
              TableIndex("unitex", "CommandAttack", "x"));
    EXPECT_EQ(NativeIndexOf("player", "GetNumberOfUnits", {}),
              TableIndex("player", "GetNumberOfUnits", ""));
    EXPECT_EQ(NativeIndexOf("player", "GetNumberOfUnits", {Int(), Int(), Int()}),
              TableIndex("player", "GetNumberOfUnits", "iii"));
    EXPECT_EQ(NativeIndexOf("player", "SetScriptUnit", {Int(), Listed("unitex")}),
              TableIndex("player", "SetScriptUnit", "ix"));
    EXPECT_EQ(
        NativeIndexOf("platoon", "GetCannonAngleToPoint", {Int(), Int(), Int(), Int(), Int()}),
        TableIndex("platoon", "GetCannonAngleToPoint", "iiiii"));
    EXPECT_EQ(NativeIndexOf("tank", "GetCannonAngleToPoint", {Int(), Int(), Int(), Int()}),
              TableIndex("tank", "GetCannonAngleToPoint", "iiii"));
}

TEST(BuiltinEventsAndCommands, Slots) {
    struct Row {
        // The expected slot is -1 where no event or command of that name and parameter count
        // exists. Examples are player's Stop, unit's Stop with one parameter, and the correctly
        // spelled RotateRight.
        const char* owner;
        bool event;
        const char* name;
        int params; // int parameters, or -1 for the listed kinds below
        i32 slot;
    };
    // Example: unit has no commands of its own. Its command slots come from root's 2 and then
    // $CommandObject's list, so Stop at slot 5 is position 3 of $CommandObject's list.
    const Row rows[] = {
        {"mission", true, "Timer0", 0, 0},
        {"mission", true, "CustomEvent7", 4, 21},
        {"mission", true, "EndMission", 0, 13},
        {"campaign", true, "Timer0", 0, 4},
        {"campaign", true, "StartMission", 1, 0},
        {"campaign", true, "CustomEvent7", 4, 19},
        {"unit", true, "OnHit", 0, 0},
        {"builder", true, "OnKilledSupplyCenterBuilding", 0, 8},
        {"unit", false, "$Destructor", 0, 0},
        {"mission", false, "$Serialize", 0, 1},
        {"unit", false, "__NULL__", 0, 2},
        {"unit", false, "Stop", 0, 5},
        {"platoon", false, "RotateRigth", 0, 63},
        {"unitex", false, "SetUpgradeChasis", 1, 19},
        {"unit", false, "UserNoParam0", 0, 64},
        {"unit", false, "UserNoParam9", 0, 73},
        {"unit", false, "UserArea9", 6, 133},
        {"punit", false, "SpecialShowTransporterAutoPutPoint", 0, 138},
        {"campaign", false, "$Destructor", 0, 2},
        {"player", false, "$Destructor", 0, 2},
        {"mission", false, "Initialize", 0, 2},
        {"unit", false, "Initialize", 0, 3},
        {"mission", false, "Combo6", 1, 9},
        {"player", false, "Stop", 0, -1},
        {"unit", false, "Stop", 1, -1},
        {"unit", false, "RotateRight", 0, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.owner) + " " + r.name);
        std::vector<CType*> types(static_cast<size_t>(r.params), Int());
        CRefPtr<CVariableList> params = CRefPtr<CVariableList>::Adopt(new CVariableList);
        for (size_t i = 0; i < types.size(); ++i)
            params->Add(std::string("p").append(std::to_string(i)).c_str(), types[i],
                        eStorageParam);
        CType* t = Owner(r.owner);
        EXPECT_EQ(r.event ? t->FindEvent(r.name, params.Get())
                          : t->FindCommand(r.name, params.Get()),
                  r.slot);
    }
    // Parameters of class type take part in the match, not only the ints.
    CRefPtr<CVariableList> hit = Params({Int(), Listed("unit")});
    EXPECT_EQ(Owner("unit")->FindEvent("OnCannonFoundTarget", hit.Get()), 3);
    CRefPtr<CVariableList> artefact = Params({Int(), Listed("player")});
    EXPECT_EQ(Owner("mission")->FindEvent("Artefact", artefact.Get()), 10);
    CRefPtr<CVariableList> attack = Params({Listed("unit")});
    EXPECT_EQ(Owner("tank")->FindCommand("Attack", attack.Get()), 8);

    // Which events return void.
    EXPECT_EQ(Owner("campaign")->events->GetAt(4)->returnType->kind, eTypeVoid); // Timer0
    EXPECT_EQ(Owner("campaign")->events->GetAt(12)->returnType->kind, eTypeInt); // CustomEvent0
    EXPECT_EQ(Owner("mission")->events->GetAt(8)->returnType->kind, eTypeInt);   // RemoveResources
}

TEST(BuiltinConstants, ValuesAndVisibility) {
    struct Row {
        const char* owner;
        const char* name;
        bool found;
        i32 value;
    };
    const Row rows[] = {
        {"mission", "aiEverything", true, -14},
        {"player", "aiRejectAlliance", true, INT_MIN},
        {"mission", "ai2BNSendResult", true, INT_MIN},
        {"player", "ai2CaptureSpecialTarget", false, 0},
        {"mission", "ai2CaptureSpecialTarget", true, 1024},
        {"campaign", "stateAccomplished", true, 1},
        {"campaign", "stateFailed", true, 2},
        {"campaign", "stateSkiped", true, 3},
        {"mission", "goalNotAchieved", true, 0},
        {"mission", "goalFailed", true, 2},
        {"player", "commandStop", true, 5},
        {"mission", "commandMove", true, 7},
        {"player", "commandUserArea9", true, 133},
        {"mission", "commandRotatePlatoonRight", true, 63},
        {"player", "commandScriptPlayerSpecialShowTransporterAutoPutPoint", true, 138},
        {"player", "commandBuildingSpyPlayer0", true, 314},
        {"mission", "commandBuildingSpyPlayer15", true, 329},
        {"player", "commandSoldBuilding", true, 300},
        {"player", "commandAutodestruction", true, 299},
        {"player", "commandSetUpgradeChasis", true, 19},
        {"player", "commandInitialize", false, 0},
        {"player", "commandRotateRigth", false, 0},
        {"unit", "cannonTypeSuperPlasma", true, 14},
        {"unitex", "buildingTransportedDown", true, 36},
        {"mission", "terrainTypeMoon", true, 7},
        {"mission", "chassisAny", true, 255},
        {"mission", "unitTransporter", true, 0x40000},
        {"unit", "buildingFactory", true, 6},
        {"unit", "buildingHeadquater", true, 13},
        {"mission", "buildingMinningRefinery", true, 31},
        {"unit", "cannonTypeLaser", true, 0},
        {"platoon", "findTargetAnyUnit", true, 15},
        {"unit", "unitHarvester", false, 0},
        {"player", "buildingFactory", false, 0},
        {"sapper", "buildWall", false, 0},
        {"builder", "buildWall", true, 2},
        {"platoon", "platoonHQDefense", true, 0x40000000},
        {"campaign", "volumeFX", true, 1},
        {"mission", "raceLC", true, 3},
        {"player", "raceED", true, 2},
        {"campaign", "lockUpgradeWeaponDialog", true, 4},
        {"mission", "lockResearchDialog", true, 1},
        {"(root)", "raceUCS", false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.owner) + " " + r.name);
        // The sentinel shows that a failed lookup returns 0 and leaves the value untouched, while
        // a successful one returns 1 and writes the value.
        i32 value = 12345;
        EXPECT_EQ(Owner(r.owner)->FindConstant(r.name, &value), r.found ? 1 : 0);
        EXPECT_EQ(value, r.found ? r.value : 12345);
    }
    // The race group of mission is mission's own, not the one of $Object.
    const CType* mission = Owner("mission");
    // Constants are stored with mission's own race group first, ahead of anything reachable
    // through $Object.
    EXPECT_STREQ(mission->constants[0].name.GetText(), "raceUCS");
    // No owner holds two constants of one name.
    for (const char* o : kOwners) {
        std::set<std::string> names;
        for (int i = 0; i < Owner(o)->constants.GetSize(); ++i)
            EXPECT_TRUE(names.insert(Owner(o)->constants[i].name.GetText()).second) << o;
    }
}

// The command numbers follow the command slots, except where the game named
// them otherwise.
TEST(BuiltinConstants, CommandNumbersFollowTheSlots) {
    const CType* commandObject = Owner("$CommandObject");
    const std::map<int, std::string> renamed = {
        {62, "commandRotatePlatoonLeft"},
        {63, "commandRotatePlatoonRight"},
        {134, "commandScriptPlayerSpecialBuildNextAngle"},
        {135, "commandScriptPlayerSpecialSetRepaintSideColorDialog"},
        {136, "commandScriptPlayerSpecialChangeUnitsScript"},
        {137, "commandScriptPlayerSpecialShowTransporterAutoGetPoint"},
        {138, "commandScriptPlayerSpecialShowTransporterAutoPutPoint"},
    };
    for (const char* owner : {"player", "mission"}) {
        const CType* t = Owner(owner);
        // `first` ends at the last "commandStop" in the owner's constants. From there, the
        // constants for slots 5 through 138 must run consecutively.
        int first = -1;
        for (int i = 0; i < t->constants.GetSize(); ++i)
            if (IsSameName(t->constants[i].name, "commandStop")) first = i;
        ASSERT_GE(first, 0);
        for (int slot = 5; slot <= 138; ++slot) {
            const CNamedConstant& c = t->constants[first + slot - 5];
            // Root supplies the first 2 command slots, so slot s is position s - 2 of
            // $CommandObject's list. For example, slot 5 is position 3, Stop, giving "commandStop"
            // with value 5.
            int position = slot - 2;
            std::string expected =
                renamed.count(slot) ? renamed.at(slot)
                                    : std::string("command") +
                                          commandObject->commands->GetAt(position)->name.GetText();
            EXPECT_EQ(c.name.GetText(), expected) << owner << " slot " << slot;
            EXPECT_EQ(c.value, slot);
        }
        // first + 133 is slot 138, so first + 134 is the first constant after the slot-numbered
        // run; its value, 288, is no longer a slot.
        EXPECT_STREQ(t->constants[first + 134].name.GetText(), "commandBuildingSuperAttack");
        EXPECT_EQ(t->constants[first + 134].value, 288);
        EXPECT_STREQ(t->constants[first + 158].name.GetText(), "commandBuildingSpyPlayer15");
    }
}

TEST(BuiltinNames, MisspellingsAreKept) {
    // FindCommand returns a slot of 0 or more when the command exists and -1 when it does not.
    EXPECT_GE(Owner("unit")->FindCommand("RotateRigth", Params({}).Get()), 0);
    // IsFroozen keeps its misspelling on unit, while platoon has the correctly spelled IsFrozen;
    // the spelling depends on the owner.
    EXPECT_NE(Owner("unit")->FindFunctionByName("IsFroozen"), nullptr);
    EXPECT_EQ(Owner("unit")->FindFunctionByName("IsFrozen"), nullptr);
    EXPECT_NE(Owner("platoon")->FindFunctionByName("IsFrozen"), nullptr);
    EXPECT_NE(Owner("repairer")->FindFunctionByName("SetUpgradeChasis"), nullptr);
    EXPECT_EQ(Owner("repairer")->FindFunctionByName("SetUpgradeChassis"), nullptr);
    EXPECT_GE(Owner("unit")->FindCommand("SetUpgradeChasis", Params({Int()}).Get()), 0);
    EXPECT_NE(Owner("unitex")->FindFunctionByName("CommandTransporterSetAutoPutUnit"), nullptr);
    i32 v = 0;
    // FindConstant returns 0 for each corrected spelling; only the misspelled names are
    // registered.
    EXPECT_EQ(Owner("unit")->FindConstant("buildingHeadquarter", &v), 0);
    EXPECT_EQ(Owner("campaign")->FindConstant("stateSkipped", &v), 0);
    EXPECT_EQ(Owner("mission")->FindConstant("buildingMiningRefinery", &v), 0);
}
