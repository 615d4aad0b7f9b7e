// Tearing the built-in environment down: after ReleaseAllTypes nothing but
// the type globals (and what a caller still holds) keeps a built-in type
// alive, so the sanitizer's leak check at exit finds nothing.
#include "builtins.h"
#include "pool.h"
#include "types.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(BuiltinTeardown, ReleaseAllTypesFreesTheEnvironment) {
    InitBuiltins();
    ASSERT_EQ(g_BuiltinClasses.GetSize(), 17);
    CRefPtr<CType> unit = g_BuiltinClasses[0];
    CRefPtr<CType> mission = g_BuiltinClasses[4];
    ASSERT_STREQ(mission->name.GetText(), "mission");
    CRefPtr<CType> commandObject = unit->base;
    CRefPtr<CType> object = mission->base;
    CRefPtr<CType> root = commandObject->base;
    CRefPtr<CType> voidType = root->FindFunctionByName("$SetAt")->returnType;
    CRefPtr<CFunctionDecl> getHP = unit->FindFunctionByName("GetHP");
    ASSERT_TRUE(voidType && getHP && object && root);

    ReleaseAllTypes();

    EXPECT_EQ(g_BuiltinClasses.GetSize(), 0);
    for (CType* t : {unit.Get(), mission.Get(), commandObject.Get(), object.Get(), root.Get()}) {
        EXPECT_FALSE(t->functions || t->events || t->commands) << t->name.GetText();
        EXPECT_EQ(t->base.Get(), nullptr) << t->name.GetText();
    }
    // Only this test's references are left, and the int array's link to the
    // root scope; the declaration holds the int type.
    EXPECT_EQ(unit->refCount, 1u);
    EXPECT_EQ(mission->refCount, 1u);
    EXPECT_EQ(commandObject->refCount, 1u);
    EXPECT_EQ(object->refCount, 1u);
    EXPECT_EQ(voidType->refCount, 1u);
    EXPECT_EQ(root->refCount, 2u);
    EXPECT_EQ(getHP->refCount, 1u);
    EXPECT_EQ(g_pStringType->refCount, 1u);
    EXPECT_EQ(g_pIntArrayType->refCount, 1u);
    // The global, the int array's element type and GetHP's return type.
    EXPECT_EQ(g_pIntType->refCount, 3u);
    getHP = nullptr;
    EXPECT_EQ(g_pIntType->refCount, 2u);
    // Constants stay with their class until it goes.
    EXPECT_EQ(mission->constants.GetSize(), CountBuiltinConstants(*FindBuiltinBlock("mission")));
}

// The environment's names are shared by every copy; a copy that is written
// to gets a text of its own, and a copy outlives the declaration.
TEST(BuiltinTeardown, NamesAreSharedButNeverWrittenThrough) {
    InitBuiltins();
    ASSERT_EQ(g_BuiltinClasses.GetSize(), 17);
    CSharedString name;
    {
        CRefPtr<CFunctionDecl> getHP = g_BuiltinClasses[0]->FindFunctionByName("GetHP");
        ASSERT_TRUE(getHP);
        name = getHP->name;
        CSharedString written = getHP->name;
        memcpy(written.GetBufferSetLength(5), "SetHP", 5);
        EXPECT_STREQ(written.GetText(), "SetHP");
        EXPECT_STREQ(getHP->name.GetText(), "GetHP");
        written = getHP->name + "2";
        EXPECT_STREQ(getHP->name.GetText(), "GetHP");
        EXPECT_EQ(g_BuiltinClasses[0]->FindFunctionByName("SetHP"), nullptr);
    }
    ReleaseAllTypes();
    EXPECT_STREQ(name.GetText(), "GetHP");
}

// The declarations and their parameter lists come from the pool, whose
// blocks the leak sanitizer sees as reachable: the pool's own count shows
// that a teardown returns them all. A second build and teardown leaves the
// count where the first left it (the type globals of the first go when the
// second replaces them).
TEST(BuiltinTeardown, EveryPooledObjectIsReturned) {
    InitBuiltins();
    ReleaseAllTypes();
    const size_t settled = PoolLiveObjects();
    InitBuiltins();
    // Some 1,550 declarations and 1,050 parameter lists.
    EXPECT_GT(PoolLiveObjects(), settled + 2500);
    ReleaseAllTypes();
    EXPECT_EQ(PoolLiveObjects(), settled);
}
