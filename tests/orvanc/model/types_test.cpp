// The type model on a small environment built here (not the game's):
// lookups along the base chain, overload resolution, slots, type agreement
// and the declarations' native indexes and type lists.
#include "types.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Defined only in AddressSanitizer builds, so the LeakSanitizer check at the end of
// ReleaseAllTypesFreesTheEnvironment runs only there.
#define HAVE_LEAK_CHECK 1
#endif

namespace {

// Counts live types, so a teardown can prove that every type was freed.
int s_LiveTypes = 0;

// Each CType built through this class raises s_LiveTypes and lowers it again in its destructor. A
// type held only inside a reference cycle therefore stays counted, which lets the fixture catch
// it.
class CCountedType : public CType {
  public:
    // The three constructors forward to the matching CType forms: by kind, by name and kind, and
    // as an array of an element type.
    explicit CCountedType(i32 kind) : CType(kind) { ++s_LiveTypes; }
    CCountedType(const char* name, i32 kind) : CType(name, kind) { ++s_LiveTypes; }
    explicit CCountedType(CType* element) : CType(element) { ++s_LiveTypes; }
    ~CCountedType() override { --s_LiveTypes; }
};

// The arguments are taken by value and passed on as they are. Adopt takes over the new object's
// first reference, so the returned pointer is the only holder; the declaration tests later see a
// refCount of 1 for such a local.
template <class... A> CRefPtr<CType> NewType(A... args) {
    return CRefPtr<CType>::Adopt(new CCountedType(args...));
}

// Its address becomes a native table entry, which NativeIndexesAndTypeLists compares against
// &NoRoutine.
void NoRoutine() {}

// A small built-in environment: a root scope, a base class, two siblings
// whose bases agree and whose function lists have the same length (their
// first functions take the class itself), and an enumeration. Declarations
// are constructed and attached in the order the tests rely on.
struct Env {
    // Fields are built in declaration order before the constructor body runs. arr stays empty
    // because it needs intT and root, and is made in the body instead.
    CRefPtr<CType> intT = NewType(eTypeInt);
    CRefPtr<CType> strT = NewType(eTypeString);
    CRefPtr<CType> voidT = NewType(eTypeVoid);
    CRefPtr<CType> boolT = NewType(eTypeBool);
    CRefPtr<CType> root = NewType(eTypeClass);
    CRefPtr<CType> arr;
    CRefPtr<CType> vehicle = NewType("vehicle", eTypeClass);
    CRefPtr<CType> carrier = NewType("carrier", eTypeClass);
    CRefPtr<CType> supplier = NewType("supplier", eTypeClass);
    // An int-kind type with enum items. The resolution and slot cases show that it agrees with
    // plain int.
    CRefPtr<CType> colour = NewType(eTypeInt);
    // g_NativeTable is global and keeps growing across tests, so native indexes are checked
    // relative to its size when this environment starts.
    int firstNative = 0;

    Env() {
        // Read before any declaration is made, so root's first Trace, the first native-form
        // declaration built here, gets exactly this index.
        firstNative = g_NativeTable.GetSize();
        CType* i = intT.Get();
        CType* s = strT.Get();
        CType* v = voidT.Get();

        // Root: two Trace overloads, a function that takes the root itself
        // (a cycle reached only as a base), the two generated commands.
        root->AttachFunction(new CFunctionDecl(NoRoutine, 1, "Trace", {v, i}))
            ->AttachFunction(new CFunctionDecl(nullptr, 1, "Trace", {v, s}))
            ->AttachFunction(new CFunctionDecl(nullptr, 0, "Self", {v, root.Get()}))
            ->AttachCommand(new CCommandDecl("$Destructor", {i}))
            ->AttachCommand(new CCommandDecl("$Serialize", {i}));
        // The int array type has root as its base, so it keeps root alive after the release, as
        // ReleaseAllTypesFreesTheEnvironment shows.
        arr = NewType(i);
        arr->base = root;

        // vehicle's commands and events take slots after root's, and carrier and supplier in turn
        // number theirs after vehicle's.
        vehicle->base = root;
        vehicle->AttachFunction(new CFunctionDecl(nullptr, 0, "Trace", {v, boolT.Get()}))
            ->AttachFunction(new CFunctionDecl(nullptr, 0, "Speed", {i}))
            ->AttachFunction(new CFunctionDecl(nullptr, 0, "Speed", {s}))
            ->AttachEvent(new CEventDecl("Created", {i}))
            ->AttachEvent(new CEventDecl("Hit", {i, i}))
            ->AttachCommand(new CCommandDecl("Stop", {i}))
            ->AttachCommand(new CCommandDecl("Move", {i, i, i}));
        // supplier adds its own speedMax. carrier has none, so it reads vehicle's value through
        // the base chain.
        vehicle->AddConstant("speedMax", 10);

        carrier->base = vehicle;
        // Each sibling's $Serialize takes the sibling itself, so the class references itself. That
        // cycle is what BreakLinks and ReleaseAllTypes have to cut.
        carrier->AttachFunction(new CFunctionDecl(nullptr, 0, "$Serialize", {v, carrier.Get()}))
            ->AttachFunction(new CFunctionDecl(nullptr, 0, "Load", {i, i}))
            ->AttachEvent(new CEventDecl("Docked", {i, s}))
            ->AttachCommand(new CCommandDecl("Unload", {i, i}));
        supplier->base = vehicle;
        supplier->AttachFunction(new CFunctionDecl(nullptr, 0, "$Serialize", {v, supplier.Get()}))
            ->AttachFunction(new CFunctionDecl(nullptr, 0, "Load", {i, i}))
            ->AttachEvent(new CEventDecl("Hit", {i, i}));
        supplier->AddConstant("speedMax", 7);

        colour->AddEnumItem("red");
        colour->AddEnumItem("green");

        // The globals take their own references, and Release clears them, since otherwise intT,
        // strT and arr would outlive the environment.
        g_pIntType = intT;
        g_pStringType = strT;
        g_pIntArrayType = arr;
        // ReleaseAllTypes works from this list and empties it, as
        // ReleaseAllTypesFreesTheEnvironment checks.
        g_BuiltinClasses.Add(vehicle);
        g_BuiltinClasses.Add(carrier);
        g_BuiltinClasses.Add(supplier);
    }
};

class TypeModel : public ::testing::Test {
  protected:
    void SetUp() override {
        // Asserted before the environment exists, so types leaked by an earlier test fail here
        // instead of skewing this test's count.
        ASSERT_EQ(s_LiveTypes, 0);
        env = std::make_unique<Env>();
    }
    void TearDown() override {
        // Release runs first because the environment's classes hold each other in cycles; dropping
        // env alone would leave them counted.
        Release();
        EXPECT_EQ(s_LiveTypes, 0) << "types left alive after the teardown";
    }
    void Release() {
        // Cuts the cycles first; only then can clearing the globals and resetting env free the
        // last references. A second call, after a test has already released, finds nothing left to
        // do.
        ReleaseAllTypes();
        g_pIntType = nullptr;
        g_pStringType = nullptr;
        g_pIntArrayType = nullptr;
        env.reset();
    }

    // A parameter list of a script definition with these types.
    CRefPtr<CVariableList> Params(std::initializer_list<CType*> types) {
        // The names run p0, p1, … so that each is unique, because Add returns null for a name the
        // list already holds.
        CRefPtr<CVariableList> list = MakeRef<CVariableList>();
        int n = 0;
        for (CType* t : types)
            list->Add(std::string("p").append(std::to_string(n++)).c_str(), t, eStorageParam);
        return list;
    }

    // A signature to resolve: the name and the argument types.
    CRefPtr<CFunctionDecl> Sig(const char* name, std::initializer_list<CType*> args) {
        // The return type is a fresh int that the resolution cases ignore. The zeroed rest of the
        // array ends the type list after the last argument, since a null entry ends a type list.
        CRefPtr<CType> ret = NewType(eTypeInt);
        CType* types[8] = {ret.Get()};
        int n = 1;
        for (CType* t : args)
            types[n++] = t;
        // In this signature form the native table does not grow, and nativeIndex comes out 0, as
        // NativeIndexesAndTypeLists checks.
        return CRefPtr<CFunctionDecl>::Adopt(new CFunctionDecl(name, types));
    }

    CRefPtr<CType> NullType() {
        CRefPtr<CType> t = NewType(eTypeInt);
        // With isNull set, this int-kind type agrees with every kind in TypeAgreement, including
        // void, bool and classes.
        t->isNull = 1;
        return t;
    }

    std::unique_ptr<Env> env;
};

// Names a lookup result in failure messages.
int NativeOf(const CFunctionDecl* d) {
    // Gives -1 when nothing was found, so a failure message can tell a wrong match from no match.
    return d ? d->nativeIndex : -1;
}

TEST_F(TypeModel, LookupsWalkTheBaseChainOwnLevelFirst) {
    Env& e = *env;
    // Lists hold declarations in the order they were attached.
    ASSERT_EQ(e.root->functions->GetCount(), 3);
    EXPECT_EQ(e.root->functions->GetAt(0)->nativeIndex, e.firstNative);

    // By name: the first visited level that has one, first in list order.
    EXPECT_EQ(e.root->FindFunctionByName("Trace"), e.root->functions->GetAt(0));
    // carrier has no Trace of its own, so vehicle's Trace(bool) is found and root's two overloads
    // are never reached by name.
    EXPECT_EQ(e.carrier->FindFunctionByName("Trace"), e.vehicle->functions->GetAt(0));
    EXPECT_EQ(e.carrier->FindFunctionByName("Speed"), e.vehicle->functions->GetAt(1));
    EXPECT_EQ(e.carrier->FindFunctionByName("Self"), e.root->functions->GetAt(2));
    EXPECT_EQ(e.carrier->FindFunctionByName("Load"), e.carrier->functions->GetAt(1));
    EXPECT_EQ(e.supplier->FindFunctionByName("Unload"), nullptr); // a sibling's
    EXPECT_EQ(e.carrier->FindFunctionByName("trace"), nullptr);   // case counts
    EXPECT_EQ(e.carrier->FindFunctionByName(""), nullptr);
    EXPECT_EQ(e.carrier->FindFunctionByName(nullptr), nullptr);
    // carrier declares no variables, so the lookup has nothing to search and gives null.
    EXPECT_EQ(e.carrier->FindVariable("x"), nullptr);

    // Constants: own level first, bases searched by lookups only.
    i32 value = -1;
    // carrier has no own speedMax yet, so the search continues into vehicle and finds 10.
    EXPECT_EQ(e.carrier->FindConstant("speedMax", &value), 1);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(e.supplier->FindConstant("speedMax", &value), 1);
    EXPECT_EQ(value, 7);
    value = -1;
    // The name differs only in case; the lookup fails and leaves the output untouched.
    EXPECT_EQ(e.carrier->FindConstant("SpeedMax", &value), 0);
    EXPECT_EQ(value, -1);
    // 0 because vehicle already has speedMax on its own level. carrier gets 1, since a base's
    // constant does not block adding one. Vehicle keeps 10 afterwards.
    EXPECT_EQ(e.vehicle->AddConstant("speedMax", 99), 0);
    EXPECT_EQ(e.carrier->AddConstant("speedMax", 3), 1);
    EXPECT_EQ(e.carrier->FindConstant("speedMax", &value), 1);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(e.vehicle->FindConstant("speedMax", &value), 1);
    EXPECT_EQ(value, 10);
    // SetConstant touches only the type's own constant, and always says 1.
    EXPECT_EQ(e.supplier->SetConstant("missing", 5), 1);
    // The missing name was not created: supplier still holds only speedMax.
    EXPECT_EQ(e.supplier->constants.GetSize(), 1);
    EXPECT_EQ(e.supplier->SetConstant("speedMax", 8), 1);
    EXPECT_EQ(e.vehicle->SetConstant("speedMax", 11), 1);
    EXPECT_EQ(e.supplier->FindConstant("speedMax", &value), 1);
    EXPECT_EQ(value, 8);
    // vehicle was set to 11, but carrier reads 3, because its own constant shadows the base's.
    EXPECT_EQ(e.carrier->FindConstant("speedMax", &value), 1);
    EXPECT_EQ(value, 3);
}

TEST_F(TypeModel, OverloadsResolveToTheFirstCompatibleInListOrder) {
    Env& e = *env;
    CFunctionDecl* traceInt = e.root->functions->GetAt(0);
    CFunctionDecl* traceStr = e.root->functions->GetAt(1);
    CFunctionDecl* traceBool = e.vehicle->functions->GetAt(0);
    CRefPtr<CType> null = NullType();
    // Unlike FindFunctionByName, resolution goes on into the bases when no overload on a level
    // agrees. For example, carrier with Trace(string) passes over vehicle's Trace(bool) and lands
    // on root's Trace(string). A null argument agrees with both int and string, so the earlier of
    // root's two wins. Self(carrier) fails because carrier and root do not agree.
    struct Case {
        const CType* scope;
        CRefPtr<CFunctionDecl> sig;
        const CFunctionDecl* want;
    } cases[] = {
        {e.root.Get(), Sig("Trace", {e.intT.Get()}), traceInt},
        {e.root.Get(), Sig("Trace", {e.colour.Get()}), traceInt}, // enum agrees with int
        {e.root.Get(), Sig("Trace", {e.strT.Get()}), traceStr},
        {e.root.Get(), Sig("Trace", {null.Get()}), traceInt},        // null: first in list
        {e.carrier.Get(), Sig("Trace", {null.Get()}), traceBool},    // own level first
        {e.carrier.Get(), Sig("Trace", {e.strT.Get()}), traceStr},   // found in the root
        {e.carrier.Get(), Sig("Trace", {e.boolT.Get()}), traceBool}, // the return type is ignored
        {e.root.Get(), Sig("Trace", {e.boolT.Get()}), nullptr},
        {e.root.Get(), Sig("Trace", {}), nullptr},
        {e.root.Get(), Sig("Trace", {e.intT.Get(), e.intT.Get()}), nullptr},
        {e.root.Get(), Sig("trace", {e.intT.Get()}), nullptr},
        {e.carrier.Get(), Sig("Speed", {}), e.vehicle->functions->GetAt(1)},
        {e.carrier.Get(), Sig("$Serialize", {e.carrier.Get()}), e.carrier->functions->GetAt(0)},
        // Class parameters agree by name, not by derivation.
        {e.carrier.Get(), Sig("$Serialize", {e.supplier.Get()}), nullptr},
        {e.carrier.Get(), Sig("Self", {e.carrier.Get()}), nullptr},
        {e.carrier.Get(), Sig("Self", {e.root.Get()}), e.root->functions->GetAt(2)},
    };
    for (const Case& c : cases) {
        // Names each case by name and argument count, since several cases share a name.
        SCOPED_TRACE(testing::Message() << c.sig->name.GetText() << " with "
                                        << c.sig->paramTypes.GetSize() << " argument(s)");
        EXPECT_EQ(c.scope->FindFunction(c.sig.Get()), c.want)
            << "native index " << NativeOf(c.scope->FindFunction(c.sig.Get()));
        // Asked as a call, with the argument types and no signature.
        std::vector<CType*> args;
        for (int i = 0; i < c.sig->paramTypes.GetSize(); ++i)
            args.push_back(c.sig->paramTypes[i].Get());
        // The call form takes a name key and a plain array. For a zero-argument case the array may
        // be empty with count 0, and both forms must give the same declaration.
        EXPECT_EQ(c.scope->FindFunction(CNameKey(c.sig->name), args.data(),
                                        static_cast<int>(args.size())),
                  c.want);
    }
    EXPECT_EQ(e.root->FindFunction(nullptr), nullptr);

    // Two declarations with one signature: the one added first wins.
    e.root->AttachFunction(new CFunctionDecl(nullptr, 0, "Twice", {e.intT.Get(), e.intT.Get()}))
        ->AttachFunction(new CFunctionDecl(nullptr, 0, "Twice", {e.strT.Get(), e.intT.Get()}));
    EXPECT_EQ(e.root->FindFunction(Sig("Twice", {e.intT.Get()}).Get()),
              e.root->functions->GetAt(3));
}

TEST_F(TypeModel, EventAndCommandSlotsContinueTheBaseChain) {
    Env& e = *env;
    CType* i = e.intT.Get();
    // Command slots add up along the chain. root has 2 ($Destructor, $Serialize), vehicle 2+2=4,
    // carrier 4+1=5 with Unload, and supplier stays at 4 with none of its own.
    EXPECT_EQ(e.root->GetCommandCount(), 2u);
    EXPECT_EQ(e.vehicle->GetCommandCount(), 4u);
    EXPECT_EQ(e.carrier->GetCommandCount(), 5u);
    EXPECT_EQ(e.supplier->GetCommandCount(), 4u);
    EXPECT_EQ(e.root->GetEventCount(), 0u);
    // Event counts: vehicle 2, carrier 2+1 with Docked, and supplier 2+1 because its own Hit
    // counts even though vehicle already has a Hit.
    EXPECT_EQ(e.vehicle->GetEventCount(), 2u);
    EXPECT_EQ(e.carrier->GetEventCount(), 3u);
    EXPECT_EQ(e.supplier->GetEventCount(), 3u);
    EXPECT_EQ(e.colour->GetEventCount(), 0u);

    // A slot is the number of the base's slots plus the index on the level where the entry is
    // found. carrier's Unload is 4+0=4, and supplier's own Hit is 2+0=2 rather than vehicle's 1. A
    // declaration's first type is its return type, so Stop {i} takes no parameters and Move
    // {i,i,i} takes two.
    struct Case {
        const CType* scope;
        bool command;
        const char* name;
        CRefPtr<CVariableList> params;
        i32 want;
    } cases[] = {
        {e.carrier.Get(), true, "$Destructor", Params({}), 0},
        {e.carrier.Get(), true, "$Serialize", Params({}), 1},
        {e.supplier.Get(), true, "$Serialize", Params({}), 1},
        {e.carrier.Get(), true, "Stop", Params({}), 2},
        {e.carrier.Get(), true, "Move", Params({i, i}), 3},
        {e.carrier.Get(), true, "Move", Params({i, e.colour.Get()}), 3},
        {e.carrier.Get(), true, "Unload", Params({i}), 4},
        {e.carrier.Get(), true, "Move", Params({i}), -1},
        {e.carrier.Get(), true, "Move", Params({i, e.strT.Get()}), -1},
        {e.carrier.Get(), true, "move", Params({i, i}), -1},
        {e.supplier.Get(), true, "Unload", Params({i}), -1},
        {e.vehicle.Get(), false, "Created", Params({}), 0},
        {e.vehicle.Get(), false, "Hit", Params({i}), 1},
        {e.carrier.Get(), false, "Hit", Params({i}), 1},
        {e.carrier.Get(), false, "Docked", Params({e.strT.Get()}), 2},
        {e.carrier.Get(), false, "Docked", Params({i}), -1},
        // An entry equal to one of the base is found on its own level first.
        {e.supplier.Get(), false, "Hit", Params({i}), 2},
        {e.root.Get(), false, "Hit", Params({i}), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Commands and events are matched against a definition's parameter list, by name with
        // case, and by agreeing types. No match gives -1.
        i32 slot = c.command ? c.scope->FindCommand(c.name, c.params.Get())
                             : c.scope->FindEvent(c.name, c.params.Get());
        EXPECT_EQ(slot, c.want);
    }
}

TEST_F(TypeModel, TypeAgreement) {
    Env& e = *env;
    CRefPtr<CType> null = NullType();
    CRefPtr<CType> colour2 = NewType(eTypeInt);
    colour2->AddEnumItem("blue");
    CRefPtr<CType> void2 = NewType(eTypeVoid);
    CRefPtr<CType> wide = NewType(eTypeInt);
    wide->size = 8;
    CRefPtr<CType> carrierAgain = NewType("carrier", eTypeClass);
    CRefPtr<CType> unnamedClass = NewType(eTypeClass);
    CRefPtr<CType> arr2 = NewType(e.intT.Get());
    arr2->base = e.root;
    CRefPtr<CType> arrWithoutBase = NewType(e.strT.Get());
    // Each case is checked in both orders, so agreement must be symmetric. Among the cases, colour
    // and colour2 agree despite different enum items. An int of size 8 does not agree with int.
    // Classes agree by name, so carrier matches a memberless carrier, and two unnamed classes
    // agree.
    struct Case {
        const CType* a;
        const CType* b;
        int want;
    } cases[] = {
        {null.Get(), e.carrier.Get(), 1},
        {null.Get(), e.strT.Get(), 1},
        {null.Get(), e.voidT.Get(), 1},
        {null.Get(), e.boolT.Get(), 1},
        {e.intT.Get(), e.colour.Get(), 1},
        {e.colour.Get(), colour2.Get(), 1},
        {e.intT.Get(), e.boolT.Get(), 0},
        {e.intT.Get(), e.strT.Get(), 0},
        {e.voidT.Get(), e.voidT.Get(), 1},
        {e.voidT.Get(), void2.Get(), 1},
        {e.intT.Get(), wide.Get(), 0},
        // Two siblings with agreeing bases and equal list lengths whose first
        // functions take the classes themselves: different, and decided.
        {e.carrier.Get(), e.supplier.Get(), 0},
        {e.carrier.Get(), e.vehicle.Get(), 0},
        {e.carrier.Get(), e.root.Get(), 0},
        {e.carrier.Get(), e.carrier.Get(), 1},
        {e.carrier.Get(), carrierAgain.Get(), 1},
        {e.root.Get(), unnamedClass.Get(), 1},
        {e.carrier.Get(), e.intT.Get(), 0},
        {e.arr.Get(), arr2.Get(), 1},
        {e.arr.Get(), arrWithoutBase.Get(), 0},
        {e.arr.Get(), e.intT.Get(), 0},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const Case& c = cases[k];
        // The index is printed because the cases carry no names.
        EXPECT_EQ(c.a->IsCompatible(c.b), c.want) << "case " << k;
        EXPECT_EQ(c.b->IsCompatible(c.a), c.want) << "case " << k << " reversed";
    }
    // Comparing against a null type gives 0 rather than failing.
    EXPECT_EQ(e.intT->IsCompatible(nullptr), 0);
}

// Non-class types compare by structure; one whose own declarations name it
// must still give an answer.
TEST_F(TypeModel, StructuralComparisonOfSelfReferringTypesTerminates) {
    Env& e = *env;
    CRefPtr<CType> a = NewType(eTypeInt);
    CRefPtr<CType> b = NewType(eTypeInt);
    CRefPtr<CType> plainA = NewType(eTypeInt);
    CRefPtr<CType> plainB = NewType(eTypeInt);
    // a's only function takes a itself, so comparing a with b structurally would lead back into a
    // and b again. It must still end, with 0.
    a->AttachFunction(new CFunctionDecl("f", {e.voidT.Get(), a.Get()}));
    b->AttachFunction(new CFunctionDecl("f", {e.voidT.Get(), b.Get()}));
    plainA->AttachFunction(new CFunctionDecl("f", {e.voidT.Get(), e.intT.Get()}));
    plainB->AttachFunction(new CFunctionDecl("f", {e.voidT.Get(), e.intT.Get()}));
    EXPECT_EQ(a->IsCompatible(b.Get()), 0);
    EXPECT_EQ(b->IsCompatible(a.Get()), 0);
    EXPECT_EQ(a->IsCompatible(a.Get()), 1);
    // Two int types whose functions have equal signatures agree structurally.
    EXPECT_EQ(plainA->IsCompatible(plainB.Get()), 1);
    EXPECT_EQ(plainA->IsCompatible(e.intT.Get()), 0); // one has functions, one not
    // A base cycle is decided too.
    CRefPtr<CType> c = NewType(eTypeInt);
    CRefPtr<CType> d = NewType(eTypeInt);
    c->base = d;
    // A two-type base cycle, c to d and d back to c, which the comparison must also settle.
    d->base = c;
    EXPECT_EQ(c->IsCompatible(d.Get()), 0);
    for (CType* t : {a.Get(), b.Get(), plainA.Get(), plainB.Get(), c.Get(), d.Get()})
        t->BreakLinks();
}

TEST(TypeDeclarations, NativeIndexesAndTypeLists) {
    CRefPtr<CType> i = NewType(eTypeInt);
    CRefPtr<CType> s = NewType(eTypeString);
    // There is no fixture here, so indexes are taken relative to whatever earlier tests left in
    // the global native table.
    int before = g_NativeTable.GetSize();
    {
        CRefPtr<CFunctionDecl> f0 = CRefPtr<CFunctionDecl>::Adopt(
            new CFunctionDecl(NoRoutine, 1, "First", {i.Get(), s.Get(), i.Get()}));
        CRefPtr<CEventDecl> ev =
            CRefPtr<CEventDecl>::Adopt(new CEventDecl("Ev", {i.Get(), i.Get()}));
        CRefPtr<CCommandDecl> cmd =
            CRefPtr<CCommandDecl>::Adopt(new CCommandDecl("Cmd", {i.Get()}));
        // The array form stops at the null entry: return i and one parameter s.
        CType* sigTypes[] = {i.Get(), s.Get(), nullptr};
        CRefPtr<CFunctionDecl> sig =
            CRefPtr<CFunctionDecl>::Adopt(new CFunctionDecl("Sig", sigTypes));
        CType* table[] = {s.Get(), i.Get(), i.Get()};
        CRefPtr<CFunctionDecl> f1 =
            CRefPtr<CFunctionDecl>::Adopt(new CFunctionDecl(nullptr, 0, "Second", table, 2));

        EXPECT_EQ(f0->nativeIndex, before);
        EXPECT_EQ(f1->nativeIndex, before + 1);
        ASSERT_EQ(g_NativeTable.GetSize(), before + 2);
        EXPECT_EQ(g_NativeTable[before], &NoRoutine);
        EXPECT_EQ(g_NativeTable[before + 1], nullptr);
        EXPECT_EQ(ev->nativeIndex, -1);
        EXPECT_EQ(cmd->nativeIndex, -1);
        // Events and commands get -1, but a signature gets 0.
        EXPECT_EQ(sig->nativeIndex, 0);
        EXPECT_EQ(f0->isStatic, 1u);
        EXPECT_EQ(f1->isStatic, 0u);
        for (const CFunctionDecl* d : {f0.Get(), f1.Get(), static_cast<CFunctionDecl*>(ev.Get()),
                                       static_cast<CFunctionDecl*>(cmd.Get()), sig.Get()})
            EXPECT_EQ(d->isDotCallable + d->isScript + (d->label ? 1u : 0u), 0u) << d->name;

        EXPECT_EQ(f0->returnType, i.Get());
        ASSERT_EQ(f0->paramTypes.GetSize(), 2);
        EXPECT_EQ(f0->paramTypes[0], s.Get());
        EXPECT_EQ(f1->returnType, s.Get());
        EXPECT_EQ(f1->paramTypes.GetSize(), 1); // the count bounds the table
        EXPECT_EQ(sig->paramTypes.GetSize(), 1);
        EXPECT_EQ(cmd->paramTypes.GetSize(), 0);
        EXPECT_EQ(i->refCount, 8u); // the local, f0 2, ev 2, cmd, sig, f1
    }
    // Leaving the block drops every declaration, and with them the seven references they held on
    // i.
    EXPECT_EQ(i->refCount, 1u);

    // Type lists end at the first null entry or at the count.
    struct Case {
        CType* types[4];
        u32 count;
        bool hasReturn;
        int params;
    } cases[] = {
        {{}, 0, false, 0},
        {{nullptr}, 1, false, 0},
        {{nullptr, i.Get(), s.Get()}, 3, false, 0}, // a null return type ends the list
        {{i.Get()}, 1, true, 0},
        {{i.Get(), s.Get(), nullptr, i.Get()}, 4, true, 1},
        {{i.Get(), s.Get(), s.Get(), i.Get()}, 4, true, 3},
    };
    int n = g_NativeTable.GetSize();
    for (const Case& c : cases) {
        for (int form = 0; form < 3; ++form) {
            CFunctionDecl* d;
            if (form == 0)
                d = new CFunctionDecl(nullptr, 0, "f", c.types, c.count);
            else if (form == 1)
                d = new CEventDecl("e", c.types, c.count);
            else
                d = new CCommandDecl("c", c.types, c.count);
            EXPECT_EQ(d->returnType.Get() != nullptr, c.hasReturn) << form;
            EXPECT_EQ(d->paramTypes.GetSize(), c.params) << form;
            // Each declaration is made with plain new, so Release is what drops it and its
            // references on i and s.
            d->Release();
        }
    }
    EXPECT_EQ(g_NativeTable.GetSize(), n + 6);
    CRefPtr<CFunctionDecl> listed = CRefPtr<CFunctionDecl>::Adopt(
        new CFunctionDecl(nullptr, 0, "g", {i.Get(), s.Get(), nullptr, i.Get()}));
    EXPECT_EQ(listed->paramTypes.GetSize(), 1);
    CRefPtr<CFunctionDecl> sigNoReturn =
        CRefPtr<CFunctionDecl>::Adopt(new CFunctionDecl("h", {nullptr, i.Get()}));
    EXPECT_EQ(sigNoReturn->returnType, nullptr);
    EXPECT_EQ(sigNoReturn->paramTypes.GetSize(), 0);
}

// A table's declarations come with their types counted and their native
// index given: the native table is the maker's to fill.
TEST(TypeDeclarations, TableDeclarationsTakeWhatTheyAreGiven) {
    CRefPtr<CType> i = NewType(eTypeInt);
    CRefPtr<CType> s = NewType(eTypeString);
    const int before = g_NativeTable.GetSize();
    CType* types[] = {s.Get(), i.Get(), s.Get()};
    {
        const CSharedString name("Given");
        CRefPtr<CFunctionDecl> f = CRefPtr<CFunctionDecl>::Adopt(
            new CFunctionDecl(name, CFunctionDecl::CExactTypes{types, 3}, 77, 1, 1));
        CRefPtr<CFunctionDecl> bare = CRefPtr<CFunctionDecl>::Adopt(
            new CFunctionDecl(name, CFunctionDecl::CExactTypes{types, 0}, 78, 0, 0));
        CRefPtr<CEventDecl> ev =
            CRefPtr<CEventDecl>::Adopt(new CEventDecl(name, CFunctionDecl::CExactTypes{types, 1}));
        CRefPtr<CCommandDecl> cmd = CRefPtr<CCommandDecl>::Adopt(
            new CCommandDecl(name, CFunctionDecl::CExactTypes{types + 1, 2}));
        EXPECT_EQ(g_NativeTable.GetSize(), before);
        EXPECT_EQ(f->nativeIndex, 77);
        EXPECT_EQ(f->isStatic + f->isDotCallable, 2u);
        EXPECT_EQ(bare->nativeIndex, 78);
        EXPECT_EQ(bare->isStatic + bare->isDotCallable + bare->isScript + bare->loops, 0u);
        EXPECT_EQ(ev->nativeIndex, -1);
        EXPECT_EQ(cmd->nativeIndex, -1);
        EXPECT_EQ(f->name.GetRep(), name.GetRep()); // the text is shared
        EXPECT_EQ(f->returnType, s.Get());
        ASSERT_EQ(f->paramTypes.GetSize(), 2);
        EXPECT_EQ(f->paramTypes[0], i.Get());
        EXPECT_EQ(f->paramTypes[1], s.Get());
        EXPECT_EQ(bare->returnType, nullptr);
        EXPECT_EQ(bare->paramTypes.GetSize(), 0);
        EXPECT_EQ(ev->returnType, s.Get());
        EXPECT_EQ(ev->paramTypes.GetSize(), 0);
        EXPECT_EQ(cmd->returnType, i.Get());
        ASSERT_EQ(cmd->paramTypes.GetSize(), 1);
        EXPECT_EQ(cmd->paramTypes[0], s.Get());
        EXPECT_EQ(i->refCount, 3u); // the local, f, cmd
        EXPECT_EQ(s->refCount, 5u); // the local, f 2, ev, cmd
    }
    EXPECT_EQ(i->refCount, 1u);
    EXPECT_EQ(s->refCount, 1u);
}

TEST(TypeDeclarations, SignaturesAndLists) {
    CRefPtr<CType> i = NewType(eTypeInt);
    CRefPtr<CType> s = NewType(eTypeString);
    CRefPtr<CType> v = NewType(eTypeVoid);
    // Built through the signature form, which leaves the native table alone.
    auto decl = [](const char* name, std::initializer_list<CType*> types) {
        return CRefPtr<CFunctionDecl>::Adopt(new CFunctionDecl(name, types));
    };
    CRefPtr<CFunctionDecl> a = decl("f", {i.Get(), i.Get(), s.Get()});
    CRefPtr<CFunctionDecl> b = decl("f", {v.Get(), i.Get(), s.Get()});
    CRefPtr<CFunctionDecl> c = decl("f", {i.Get(), s.Get(), i.Get()});
    CRefPtr<CFunctionDecl> g = decl("g", {i.Get()});
    CRefPtr<CFunctionDecl> g2 = decl("g", {});
    CRefPtr<CFunctionDecl> upper = decl("F", {i.Get(), i.Get(), s.Get()});
    // IsSameSignature compares the name with case and the parameter types in order. a and b differ
    // only in return type. g returns int and g2 returns nothing, and both take no parameters.
    EXPECT_EQ(a->IsSameSignature(b.Get()), 1); // return types do not count
    EXPECT_EQ(a->IsSameSignature(c.Get()), 0);
    EXPECT_EQ(a->IsSameSignature(upper.Get()), 0);
    EXPECT_EQ(g->IsSameSignature(g2.Get()), 1); // no parameters on either side
    EXPECT_EQ(a->IsSameSignature(nullptr), 0);

    CRefPtr<CVariableList> params = MakeRef<CVariableList>();
    params->Add("x", i.Get(), eStorageParam);
    params->Add("y", s.Get(), eStorageParam);
    // MatchesDefinition compares a name and a definition's parameters, here x:int and y:string. a
    // takes (int, string) and matches. c has them swapped, and g takes none, so neither matches.
    EXPECT_EQ(a->MatchesDefinition("f", params.Get()), 1);
    EXPECT_EQ(c->MatchesDefinition("f", params.Get()), 0);
    EXPECT_EQ(a->MatchesDefinition("F", params.Get()), 0);
    EXPECT_EQ(g->MatchesDefinition("g", params.Get()), 0);

    CRefPtr<CDeclList> l1 = MakeRef<CDeclList>();
    CRefPtr<CDeclList> l2 = MakeRef<CDeclList>();
    CRefPtr<CDeclList> swapped = MakeRef<CDeclList>();
    l1->Append(a.Get());
    l1->Append(g.Get());
    l2->Append(b.Get());
    l2->Append(g2.Get());
    swapped->Append(g.Get());
    swapped->Append(a.Get());
    // Lists compare entry by entry with IsSameSignature, so order and length both count.
    EXPECT_EQ(l1->IsSameList(l2.Get()), 1);
    EXPECT_EQ(l1->IsSameList(swapped.Get()), 0);
    l2->Append(c.Get());
    EXPECT_EQ(l1->IsSameList(l2.Get()), 0);
    // FindSignature gives the list's own entry, here b, not the declaration passed in.
    EXPECT_EQ(l2->FindSignature(a.Get()), b.Get());
    EXPECT_EQ(l2->FindSignature(upper.Get()), nullptr);
}

TEST(TypeVariables, AddFindAndSizes) {
    CRefPtr<CType> i = NewType(eTypeInt);
    CRefPtr<CVariableList> list = MakeRef<CVariableList>();
    // An empty list has a total size of 0.
    EXPECT_EQ(list->GetTotalSize(), 0);
    CVariable* a = list->Add("a", i.Get(), eStorageLocal);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->storage, eStorageLocal);
    EXPECT_EQ(a->type, i.Get());
    EXPECT_EQ(a->offset + a->inUse + static_cast<i32>(a->isReadOnly), 0);
    EXPECT_EQ(a->refCount, 1u); // the list holds the only reference
    // A repeated name is refused whatever its storage. Names are case-sensitive, so "A" is a
    // separate variable.
    EXPECT_EQ(list->Add("a", i.Get(), eStorageMember), nullptr);
    CVariable* upper = list->Add("A", i.Get(), eStorageLocal);
    ASSERT_NE(upper, nullptr);
    list->Add("b", i.Get(), eStorageLocal);
    EXPECT_EQ(list->Find("a"), a);
    EXPECT_EQ(list->Find("A"), upper);
    EXPECT_EQ(list->Find("c"), nullptr);
    EXPECT_EQ(list->GetCount(), 3);
    // Three int variables add up to 12.
    EXPECT_EQ(list->GetTotalSize(), 12);

    // Variables are the same only with equal storage, agreeing types, name
    // and offset.
    CRefPtr<CType> colour = NewType(eTypeInt);
    CRefPtr<CVariableList> other = MakeRef<CVariableList>();
    other->Add("a", colour.Get(), eStorageLocal);
    other->Add("A", i.Get(), eStorageLocal);
    CVariable* b = other->Add("b", i.Get(), eStorageLocal);
    // other's "a" has the enum type colour, which agrees with int, so the two lists still compare
    // equal.
    EXPECT_EQ(list->IsSameList(other.Get()), 1);
    // Changing only the offset of other's b is enough to make both IsSame and IsSameList fail.
    b->offset = 8;
    EXPECT_EQ(list->Find("b")->IsSame(b), 0);
    EXPECT_EQ(list->IsSameList(other.Get()), 0);
    b->offset = 0;
    // With the offset restored, a different storage alone still makes the lists differ.
    b->storage = eStorageParam;
    EXPECT_EQ(list->IsSameList(other.Get()), 0);
}

TEST(TypeVariables, TemporariesAreReused) {
    CRefPtr<CType> i = NewType(eTypeInt);
    CRefPtr<CVariableList> list = MakeRef<CVariableList>();
    // GetTemporary hands back the first temporary that is not in use. Otherwise it adds a local
    // one named "$" plus the list's count, with a new type of the requested kind.
    CVariable* t0 = list->GetTemporary(eTypeInt);
    ASSERT_NE(t0, nullptr);
    EXPECT_STREQ(t0->name.GetText(), "$0");
    EXPECT_EQ(t0->storage, eStorageLocal);
    EXPECT_EQ(t0->type->kind, eTypeInt);
    EXPECT_NE(t0->type, i.Get()); // a type of its own
    // Nothing marked t0 as in use, so asking again gives the same variable.
    EXPECT_EQ(list->GetTemporary(eTypeInt), t0);
    t0->inUse++;
    CVariable* t1 = list->GetTemporary(eTypeInt);
    EXPECT_STREQ(t1->name.GetText(), "$1");
    t0->inUse--;
    EXPECT_EQ(list->GetTemporary(eTypeInt), t0);

    // The new name is the list's count; declared variables are never taken.
    CRefPtr<CVariableList> locals = MakeRef<CVariableList>();
    locals->Add("a", i.Get(), eStorageLocal);
    locals->Add("b", i.Get(), eStorageLocal);
    // Two declared variables make the count 2, so the name is "$2"; the declared ones are never
    // handed out.
    CVariable* t2 = locals->GetTemporary(eTypeInt);
    EXPECT_STREQ(t2->name.GetText(), "$2");
    t2->inUse = 1;
    CVariable* t3 = locals->GetTemporary(eTypeString);
    EXPECT_STREQ(t3->name.GetText(), "$3");
    EXPECT_EQ(t3->type->kind, eTypeString);
    t3->inUse = 1;
    t2->inUse = 0;
    // The free int temporary t2 is returned for a string request; a free temporary is reused
    // whatever its type.
    EXPECT_EQ(locals->GetTemporary(eTypeString), t2); // whatever its type
    EXPECT_EQ(locals->GetCount(), 4);
    EXPECT_EQ(locals->Find("$3"), t3);
}

TEST(TypeConstants, PlaceStringOnce) {
    // The constructor argument is not content: the first string still lands at offset 0, and the
    // size becomes 4.
    CArray<u8> area(4096);
    CRefPtr<CConstant> abc = MakeRef<CConstant>("abc");
    CRefPtr<CConstant> abcAgain = MakeRef<CConstant>("abc");
    CRefPtr<CConstant> empty = MakeRef<CConstant>("");
    CRefPtr<CConstant> number = MakeRef<CConstant>(-5);
    EXPECT_EQ(abc->type->kind, eTypeString);
    // A string constant's value is 0; its text goes into a data area later. An int constant keeps
    // its number as the value and has empty text.
    EXPECT_EQ(abc->value, 0);
    EXPECT_EQ(number->type->kind, eTypeInt);
    EXPECT_EQ(number->value, -5);
    EXPECT_STREQ(number->text.GetText(), "");
    // Literals share their type, which nothing changes, but each places its
    // own text.
    EXPECT_EQ(abc->type, abcAgain->type);

    // Trace of the steps. "abc" takes offsets 0 to 3 with its terminator, giving size 4, and
    // placing it again returns the saved 0. abcAgain has equal text but places its own copy at 4,
    // giving size 8. The empty string takes one byte at 8, giving size 9.
    struct Step {
        CConstant* c;
        i32 want;
        int sizeAfter;
    } steps[] = {
        {abc.Get(), 0, 4},   {abc.Get(), 0, 4}, {abcAgain.Get(), 4, 8},
        {empty.Get(), 8, 9}, {abc.Get(), 0, 9}, {empty.Get(), 8, 9},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.c->PlaceString(area), s.want);
        EXPECT_EQ(s.c->dataOffset, s.want);
        EXPECT_EQ(area.GetSize(), s.sizeAfter);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(area.GetData()), 9),
              std::string("abc\0abc\0\0", 9));
    // An int constant is never placed, so its offset stays -1.
    EXPECT_EQ(number->dataOffset, -1);

    // Placed after whatever the area already holds.
    CArray<u8> used;
    // With 13 bytes already there, "xy" and its terminator take offsets 13 to 15.
    used.SetSize(13);
    CRefPtr<CConstant> x = MakeRef<CConstant>("xy");
    EXPECT_EQ(x->PlaceString(used), 13);
    EXPECT_EQ(used.GetSize(), 16);
    EXPECT_EQ(used[13], 'x');
    EXPECT_EQ(used[15], 0);
}

// The list class holds any counted element; labels use it without names.
TEST(TypeLists, HoldReferencesToAnyCountedElement) {
    // Its counter shows how many marks are alive, so the test can see when the list lets go of
    // them.
    struct CMark : CRefCounted {
        explicit CMark(int* live) : live(live) { ++*live; }
        ~CMark() override { --*live; }
        int* live;
    };
    int live = 0;
    {
        CRefPtr<CRefList<CMark>> list = MakeRef<CRefList<CMark>>();
        CRefPtr<CMark> m = MakeRef<CMark>(&live);
        EXPECT_EQ(list->Append(m.Get()), 0);
        // The temporary pointer goes away after this line, yet live stays 2, because the list
        // holds its own reference.
        EXPECT_EQ(list->Append(MakeRef<CMark>(&live).Get()), 1);
        // A null element is refused with -1 and not counted.
        EXPECT_EQ(list->Append(nullptr), -1);
        EXPECT_EQ(list->GetCount(), 2);
        EXPECT_EQ(list->GetAt(0), m.Get());
        // Indexes past the end or below zero give null.
        EXPECT_EQ(list->GetAt(2), nullptr);
        EXPECT_EQ(list->GetAt(-1), nullptr);
        EXPECT_EQ(m->refCount, 2u);
        EXPECT_EQ(live, 2);
    }
    EXPECT_EQ(live, 0);
}

TEST_F(TypeModel, BreakLinksCutsOnlyTheCycleLinks) {
    Env& e = *env;
    // Set on purpose so the test can show that BreakLinks keeps the element type, the name and the
    // constants.
    e.carrier->elementType = e.intT;
    e.carrier->AddConstant("kept", 1);
    e.carrier->AddEnumItem("dropped");
    // BreakLinks drops functions, events, commands, variables and base, and empties the enum items
    // together with their storage.
    e.carrier->BreakLinks();
    EXPECT_FALSE(e.carrier->functions || e.carrier->events || e.carrier->commands ||
                 e.carrier->variables || e.carrier->base);
    EXPECT_EQ(e.carrier->enumItems.GetSize(), 0);
    EXPECT_EQ(e.carrier->enumItems.GetData(), nullptr);
    EXPECT_STREQ(e.carrier->name.GetText(), "carrier");
    EXPECT_EQ(e.carrier->elementType, e.intT.Get());
    EXPECT_EQ(e.carrier->constants.GetSize(), 1);
    // The base chain was cut with it.
    EXPECT_FALSE(e.vehicle->base || e.vehicle->functions || e.root->functions);
    EXPECT_EQ(e.carrier->GetCommandCount(), 0u);
    // Drops the element-type reference that BreakLinks kept on carrier.
    e.carrier->elementType = nullptr;
}

TEST_F(TypeModel, ReleaseAllTypesFreesTheEnvironment) {
    // An outside reference to a class that ReleaseAllTypes must not free.
    CRefPtr<CType> heldByScript = env->carrier; // like the parser's base class
    Release();
    EXPECT_EQ(g_BuiltinClasses.GetSize(), 0);
    // The built-in list gives back its storage, not just its entries.
    EXPECT_EQ(g_BuiltinClasses.GetCapacity(), 0);
    EXPECT_EQ(g_BuiltinClasses.GetData(), nullptr); // nothing left for the exit step
    ReleaseAllTypes();                              // a second call finds nothing
    // Only carrier is left. Its links were cut, so it no longer keeps vehicle, root or the other
    // types alive.
    EXPECT_EQ(s_LiveTypes, 1);
    EXPECT_STREQ(heldByScript->name.GetText(), "carrier");
    heldByScript = nullptr;
    EXPECT_EQ(s_LiveTypes, 0);

    // The array type keeps the root scope alive until it goes itself.
    env = std::make_unique<Env>();
    CType* root = env->root.Get();
    CRefPtr<CType> arr = env->arr;
    Release();
    // arr holds root as its base and intT as its element. Root's functions were cut, so root holds
    // nothing further.
    EXPECT_EQ(s_LiveTypes, 3); // the array type, its base and its element type
    EXPECT_EQ(arr->base, root);
    EXPECT_EQ(root->functions, nullptr);
    arr = nullptr;
    EXPECT_EQ(s_LiveTypes, 0);
#ifdef HAVE_LEAK_CHECK
    // Reports leaks seen so far without ending the run, so the case fails instead of the process
    // aborting.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

TEST_F(TypeModel, GlobalsOutliveTheRelease) {
    // Kept as a raw pointer to compare with the global after env is gone.
    CType* intType = env->intT.Get();
    ReleaseAllTypes();
    env.reset();
    EXPECT_EQ(g_pIntType, intType);
    EXPECT_EQ(g_pStringType->kind, eTypeString);
    EXPECT_EQ(g_pIntArrayType->base->kind, eTypeClass);
    // The globals' own references keep their types alive until the fixture's Release clears them.
    EXPECT_GT(s_LiveTypes, 0);
}

// Without the release the classes keep each other alive: the counter that
// the teardown checks does see a cycle.
TEST(TypeTeardown, ACycleOutlivesItsLastOutsideReference) {
    CRefPtr<CType> i = NewType(eTypeInt);
    // Made with plain new so that its first reference can be dropped by hand once the function
    // refers back to it.
    CType* cls = new CCountedType("loop", eTypeClass);
    cls->AttachFunction(new CFunctionDecl("$Serialize", {i.Get(), cls}));
    cls->Release();
    // The class survives through its own $Serialize parameter, and i through the local. That makes
    // 2.
    EXPECT_EQ(s_LiveTypes, 2);
    cls->BreakLinks();
    // Cutting the links frees the class; only i, held by the local, remains.
    EXPECT_EQ(s_LiveTypes, 1);
}

} // namespace
