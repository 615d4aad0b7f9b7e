#pragma once
// The hand-made built-in environment of the tests that parse without the
// game's API: the global types, the root class with its two generated
// commands and the classes a fixture declares member by member.
#include "decl.h"
#include "types.h"

namespace test_support {

class TypeModelBuilder {
  public:
    // Sets the global int, string and int[] types.
    TypeModelBuilder() {
        g_pIntType = MakeRef<CType>(static_cast<i32>(eTypeInt));
        g_pStringType = MakeRef<CType>(static_cast<i32>(eTypeString));
        g_pIntArrayType = MakeRef<CType>(g_pIntType.Get());
        void_ = MakeRef<CType>(static_cast<i32>(eTypeVoid));
        root_ = MakeRef<CType>(static_cast<i32>(eTypeClass));
        root_->AttachCommand(new CCommandDecl("$Destructor", {void_.Get()}));
        root_->AttachCommand(new CCommandDecl("$Serialize", {void_.Get()}));
    }

    CType* Void() const { return void_.Get(); }
    CType* Int() const { return g_pIntType.Get(); }
    CType* String() const { return g_pStringType.Get(); }
    CType* Root() const { return root_.Get(); }

    // int[] derived from the root class, as in the game's environment.
    void ArraysDeriveFromRoot() { g_pIntArrayType->base = root_; }

    // A built-in class derived from base, the root class when none is given.
    CType* Class(const char* name, CType* base = nullptr) {
        CRefPtr<CType> c = MakeRef<CType>(name, static_cast<i32>(eTypeClass));
        c->base = base ? base : root_.Get();
        g_BuiltinClasses.Add(c);
        return c.Get();
    }

    // The end of a test: the links between the types broken, the globals
    // cleared, so that nothing outlives it.
    static void Release() {
        ReleaseAllTypes();
        if (g_pIntArrayType) g_pIntArrayType->BreakLinks();
        g_pIntArrayType = nullptr;
        g_pStringType = nullptr;
        g_pIntType = nullptr;
    }

  private:
    CRefPtr<CType> void_;
    CRefPtr<CType> root_;
};

} // namespace test_support
