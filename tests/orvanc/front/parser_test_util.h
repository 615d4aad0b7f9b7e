#pragma once
// Parse-only harness: a small built-in environment, sources written to files
// and parsed by the real lexer and machine, and a tree dumper.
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

namespace parser_test {

// A root scope with the two generated commands, a class "unit" with events,
// commands, a function and a named constant, and a class "tank" derived from
// it. Slots: unit's events Tick 0, Hit(int) 1, Seen(unit) 2, Named(string) 3;
// commands $Destructor 0, $Serialize 1, Move(int, int) 2, Stop 3,
// Follow(unit) 4; tank adds the event Fire 4 and the command Aim(int) 5.
class ParserFixture : public testing::Test {
  protected:
    void SetUp() override {
        test_support::TypeModelBuilder model;
        CType* v = model.Void();
        CType* i = model.Int();
        CType* s = model.String();
        CType* unit = model.Class("unit");
        unit->classIndex = 1;
        unit->AttachEvent(new CEventDecl("Tick", {v}));
        unit->AttachEvent(new CEventDecl("Hit", {v, i}));
        unit->AttachEvent(new CEventDecl("Seen", {v, unit}));
        unit->AttachEvent(new CEventDecl("Named", {v, s}));
        unit->AttachCommand(new CCommandDecl("Move", {v, i, i}));
        unit->AttachCommand(new CCommandDecl("Stop", {v}));
        unit->AttachCommand(new CCommandDecl("Follow", {v, unit}));
        unit->AttachFunction(new CFunctionDecl("GetX", {i}));
        unit->AddConstant("unitHarvester", 7);
        CType* tank = model.Class("tank", unit);
        tank->classIndex = 2;
        tank->AttachEvent(new CEventDecl("Fire", {v}));
        tank->AttachCommand(new CCommandDecl("Aim", {v, i}));
    }
    void TearDown() override { test_support::TypeModelBuilder::Release(); }
};

inline std::string TempDir() {
    return CurrentTestDir("parser");
}

inline std::string WriteSource(const std::string& text, const std::string& name = "script.c") {
    std::string path = TempDir() + "/" + name;
    std::ofstream f(path, std::ios::binary);
    f << text;
    return path;
}

struct ParseResult {
    std::unique_ptr<CParser> parser;
    int ok = 0;
    i32 code = 0;
    std::string message;
    i32 line = 0;
    std::string diagnostics; // what went to standard error
};

inline ParseResult Parse(const std::string& source, bool checkTranslations = false) {
    ParseResult r;
    r.parser = std::make_unique<CParser>();
    r.parser->SetCheckTranslations(checkTranslations ? 1 : 0);
    std::string path = WriteSource(source);
    testing::internal::CaptureStderr();
    r.ok = r.parser->ParseSource(path.c_str());
    r.diagnostics = testing::internal::GetCapturedStderr();
    r.code = r.parser->errorCode;
    r.message = r.parser->GetErrorText().GetText();
    r.line = r.parser->errorLine;
    // Messages name the source as given; drop the directory for comparisons.
    size_t at;
    while ((at = r.diagnostics.find(path)) != std::string::npos)
        r.diagnostics.replace(at, path.size(), "script.c");
    return r;
}

inline std::string Str(const CSharedString& s) {
    return s.GetText();
}

// A source of class unit whose body begins on line 3.
inline std::string Head(const std::string& body) {
    return "unit \"u\"\n{\n" + body;
}

inline std::string KindName(i32 code) {
    std::string s = GetTokenName(code);
    size_t at = s.find("::e");
    return at == std::string::npos ? s : s.substr(at + 3);
}

// "name:type:storage" for each variable, blank-separated.
inline std::string Vars(const CVariableList* list) {
    std::string s;
    if (!list) return s;
    for (int i = 0; i < list->GetCount(); ++i) {
        const CVariable* v = list->GetAt(i);
        if (!s.empty()) s += " ";
        s += std::string(v->name.GetText()) + ":" + TypeName(v->type.Get()) + ":" +
             std::to_string(v->storage);
    }
    return s;
}

// The tree as an S-expression: (Kind detail children...).
inline std::string Dump(CTokenNode* n) {
    if (!n) return "null";
    std::string s = "(" + KindName(n->code);
    switch (n->code) {
    case eClass:
        s += std::string(" ") + static_cast<CClassNode*>(n)->name.GetText();
        break;
    case eState:
        s += " #" + std::to_string(static_cast<CStateNode*>(n)->stateIndex);
        break;
    case eEvent: {
        auto* e = static_cast<CEventNode*>(n);
        s += std::string(" ") + e->name.GetText() + "@" + std::to_string(e->slot);
        break;
    }
    case eFunction:
        s += std::string(" ") + static_cast<CFunctionNode*>(n)->name.GetText();
        break;
    case eCommand: {
        auto* c = static_cast<CCommandNode*>(n);
        s += std::string(" ") + c->name.GetText() + "@" + std::to_string(c->slot);
        break;
    }
    default:
        break;
    }
    for (i32 i = 0; i < n->GetChildCount(); ++i)
        s += " " + Dump(n->GetChild(i));
    return s + ")";
}

using orvanc_test::ClassOf;

inline CBlockNode* ClassBlockOf(const ParseResult& r) {
    CClassNode* c = ClassOf(r);
    CTokenNode* b = c ? c->GetChild(0) : nullptr;
    return b && b->code == eBlockInstruction ? static_cast<CBlockNode*>(b) : nullptr;
}

} // namespace parser_test
