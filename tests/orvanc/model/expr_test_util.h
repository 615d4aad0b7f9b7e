#pragma once
// Harness of the expression and statement tests: a small built-in
// environment, sources written to files in the test's directory and parsed by the
// real lexer and machine, and compact dumps of the trees they build.
#include "core_test_util.h"
#include "orvanc_test_util.h"
#include "parser.h"
#include "type_model_builder.h"
#include "type_names.h"
#include "types.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace expr_test {

// Built-in classes:
//   unit (root): events Tick(), Hit(int); command Move(int, int);
//     functions, in this order: GetX() int D, Pick(int) int D,
//     Pick(string) int D, Beep() void, Shared(int) int, Clash() int,
//     Dot(int) int D, Dot(string) int, Self() unit D;
//     constants unitHarvester 7, Clash 3
//   tank (unit): Aim(unit) int D
//   player (root): GetMoney() int D
// (D: callable after a dot.)
class ExprFixture : public testing::Test {
  protected:
    void SetUp() override {
        test_support::TypeModelBuilder model;
        model.ArraysDeriveFromRoot();
        CType* v = model.Void();
        CType* i = model.Int();
        CType* s = model.String();

        CType* unit = model.Class("unit");
        unit->AttachEvent(new CEventDecl("Tick", {v}));
        unit->AttachEvent(new CEventDecl("Hit", {v, i}));
        unit->AttachCommand(new CCommandDecl("Move", {v, i, i}));
        Add(unit, "GetX", {i}, true);
        Add(unit, "Pick", {i, i}, true);
        Add(unit, "Pick", {i, s}, true);
        Add(unit, "Beep", {v}, false);
        Add(unit, "Shared", {i, i}, false);
        Add(unit, "Clash", {i}, false);
        Add(unit, "Dot", {i, i}, true);
        Add(unit, "Dot", {i, s}, false);
        Add(unit, "Self", {unit}, true);
        unit->AddConstant("unitHarvester", 7);
        unit->AddConstant("Clash", 3);

        CType* tank = model.Class("tank", unit);
        Add(tank, "Aim", {i, unit}, true);

        CType* player = model.Class("player");
        Add(player, "GetMoney", {i}, true);
    }
    void TearDown() override { test_support::TypeModelBuilder::Release(); }

    static void Add(CType* owner, const char* name, std::initializer_list<CType*> types, bool dot) {
        CFunctionDecl* d = new CFunctionDecl(nullptr, 0, name, types);
        d->isDotCallable = dot ? 1 : 0;
        owner->AttachFunction(d);
    }
};

inline std::string TempDir() {
    return CurrentTestDir("expr");
}

struct ParseResult {
    std::unique_ptr<CParser> parser;
    int ok = 0;
    i32 code = 0;
    std::string message;
    i32 line = 0;
};

inline ParseResult Parse(const std::string& source) {
    ParseResult r;
    r.parser = std::make_unique<CParser>();
    r.parser->SetCheckTranslations(0);
    std::string path = TempDir() + "/script.c";
    {
        std::ofstream f(path, std::ios::binary);
        f << source;
    }
    testing::internal::CaptureStderr();
    r.ok = r.parser->ParseSource(path.c_str());
    testing::internal::GetCapturedStderr();
    r.code = r.parser->errorCode;
    r.message = r.parser->GetErrorText().GetText();
    r.line = r.parser->errorLine;
    return r;
}

// Members of every test class; the routines follow on line 5.
inline const char* kMembers = "unit \"T\"\n{\n"
                              "int x; int y; int a; int b; int c; int d; int i; int j;\n"
                              "int arr[]; unit u; unit v; tank t; player pl;\n";

// A class whose state Idle holds body; its first body line is line 7.
inline std::string InState(const std::string& body) {
    return std::string(kMembers) + "state Idle\n{\n" + body + "\n}\n}\n";
}

inline std::string KindName(i32 code) {
    std::string s = GetTokenName(code);
    size_t at = s.find("::e");
    return at == std::string::npos ? s : s.substr(at + 3);
}

// Expressions: operators by kind with their children, identifiers by name,
// constants by value, calls as name(arguments).
inline std::string Shape(CTokenNode* n) {
    if (!n) return "null";
    std::string s;
    switch (n->code) {
    case eText: {
        auto* id = static_cast<CIdentifierNode*>(n);
        s = id->variable ? id->variable->name.GetText() : "?";
        break;
    }
    case eNumber: {
        auto* k = static_cast<CConstantNode*>(n);
        if (k->type && k->type->kind == eTypeString)
            s = "\"" + std::string(k->constant->text.GetText()) + "\"";
        else
            s = std::to_string(k->constant->value);
        if (k->type && k->type->isNull) s = "null";
        break;
    }
    case eFunctionName: {
        auto* f = static_cast<CFunctionNameNode*>(n);
        if (f->object) s = std::string(f->object->name.GetText()) + ".";
        s += f->decl ? f->decl->name.GetText() : "?";
        s += "(";
        for (i32 i = 0; i < n->GetChildCount(); ++i)
            s += (i ? "," : "") + Shape(n->GetChild(i));
        return s + ")";
    }
    default:
        s = KindName(n->code);
        if (n->GetChildCount() == 0) return s;
        s += "(";
        for (i32 i = 0; i < n->GetChildCount(); ++i)
            s += (i ? "," : "") + Shape(n->GetChild(i));
        return s + ")";
    }
    return s;
}

// Statements by kind with their children; an expression sentinel as
// {expression}, expressions as Shape writes them.
inline std::string Stmt(CTokenNode* n) {
    if (!n) return "null";
    switch (n->code) {
    case eHardStop:
        return "{" + (n->GetChild(0) ? Shape(n->GetChild(0)) : std::string()) + "}";
    case eText:
    case eNumber:
    case eFunctionName:
        return Shape(n);
    default:
        break;
    }
    std::string s = n->code == eBlockInstruction ? "Block" : KindName(n->code);
    if (n->GetChildCount() == 0) return s;
    s += "(";
    for (i32 i = 0; i < n->GetChildCount(); ++i)
        s += (i ? "," : "") + Stmt(n->GetChild(i));
    return s + ")";
}

// The statements of a block, blank-separated.
inline std::string Statements(CTokenNode* block) {
    std::string s;
    for (i32 i = 0; block && i < block->GetChildCount(); ++i)
        s.append(i ? " " : "").append(Stmt(block->GetChild(i)));
    return s;
}

using orvanc_test::ClassOf;

// The body block of the class's last routine (the state of InState).
inline CTokenNode* LastBody(const ParseResult& r) {
    CClassNode* c = ClassOf(r);
    CTokenNode* block = c ? c->GetChild(0) : nullptr;
    if (!block || block->GetChildCount() == 0) return nullptr;
    CTokenNode* routine = block->GetChild(block->GetChildCount() - 1);
    return routine ? routine->GetChild(0) : nullptr;
}

// The expression of the first statement of the last routine's body: the
// child of its sentinel.
inline CTokenNode* FirstExpression(const ParseResult& r) {
    CTokenNode* body = LastBody(r);
    CTokenNode* sentinel = body ? body->GetChild(0) : nullptr;
    return sentinel && sentinel->code == eHardStop ? sentinel->GetChild(0) : nullptr;
}

} // namespace expr_test
