#pragma once
// What the compiler's tests share: the real built-in environment, once per
// test program, and the class node of a parsed source.
#include "builtins.h"
#include "tree.h"
#include "types.h"

#include <gtest/gtest.h>

namespace orvanc_test {

// The built-in game API for the whole test program, registered by a test
// file with ::testing::AddGlobalTestEnvironment.
class BuiltinEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { InitBuiltins(); }
    void TearDown() override { ReleaseAllTypes(); }
};

// The built-in class of that name, or null.
inline CType* BuiltinClass(const char* name) {
    for (int i = 0; i < g_BuiltinClasses.GetSize(); ++i)
        if (IsSameName(g_BuiltinClasses[i]->name, name)) return g_BuiltinClasses[i].Get();
    return nullptr;
}

// The class node under a parsed tree's root, or null.
inline CClassNode* ClassOf(CTokenNode* root) {
    CTokenNode* c = root ? root->GetChild(0) : nullptr;
    return c && c->code == eClass ? static_cast<CClassNode*>(c) : nullptr;
}
// The same for a harness's parse result, which holds the parser.
template <class Result> CClassNode* ClassOf(const Result& r) {
    return ClassOf(r.parser->rootNode.Get());
}

} // namespace orvanc_test
