// The declaration states together with the statement and expression
// grammar: the machine's hand-over between them, step by step.
#include "parser_test_util.h"

#include <string>
#include <vector>

using namespace parser_test;

namespace {

#define STATE_NAME(s)                                                                              \
    { &CParser::s, #s }
const struct {
    ParserState state;
    const char* name;
} kStateNames[] = {
    STATE_NAME(xEnd),
    STATE_NAME(ClassBlock4),
    STATE_NAME(Event5),
    STATE_NAME(EventBlock2),
    STATE_NAME(EventBlock3),
    STATE_NAME(Instruction1),
    STATE_NAME(xSimpleInstruction1),
    STATE_NAME(While1),
    STATE_NAME(While2),
    STATE_NAME(While3),
    STATE_NAME(While4),
    STATE_NAME(Expression1),
    STATE_NAME(Expression2),
    STATE_NAME(Expression3),
};

std::string NameOf(ParserState s) {
    for (const auto& n : kStateNames)
        if (n.state == s) return n.name;
    return "?";
}

// One driver step: the state that took the token, the token, and the top
// two continuations after the step (top last).
struct StepRecord {
    std::string state;
    std::string token;
    std::string stack;
    bool operator==(const StepRecord& o) const {
        return state == o.state && token == o.token && stack == o.stack;
    }
};

std::ostream& operator<<(std::ostream& os, const StepRecord& r) {
    return os << "{" << r.state << ", " << r.token << ", (" << r.stack << ")}";
}

class ParserGrammar : public ParserFixture {};

TEST_F(ParserGrammar, WhileStatementStepByStep) {
    std::string path = WriteSource(Head("int a;\nint b;\nevent Tick() { while (a) b; }\n}"));
    CParser p;
    p.SetCheckTranslations(0);
    p.lexer.Open(path.c_str());
    p.PushContinuation(&CParser::xEnd);
    p.state = &CParser::xStart;
    std::vector<StepRecord> steps;
    bool recording = false;
    for (int i = 0; i < 200 && !p.IsFinished(); ++i) {
        ParserState s = p.state;
        p.Step(path.c_str());
        if (s == &CParser::Instruction1 && std::string(p.lexer.token.text) == "while")
            recording = true;
        if (!recording) continue;
        int n = p.continuations.GetSize();
        ASSERT_GE(n, 2);
        std::string stack = NameOf(p.continuations[n - 2]) + ", " + NameOf(p.continuations[n - 1]);
        steps.push_back(
            {NameOf(s), p.lexer.token.code == eBracesRight ? "}" : p.lexer.token.text, stack});
        if (s == &CParser::While4) break;
    }
    ASSERT_TRUE(p.state == &CParser::EventBlock3);
    const std::vector<StepRecord> expected = {
        {"Instruction1", "while", "Event5, EventBlock3"},
        {"While1", "while", "Event5, EventBlock3"},
        {"While2", "(", "EventBlock3, While3"},
        {"Expression1", "a", "While3, Expression3"},
        {"Expression2", "a", "While3, Expression3"},
        {"Expression2", ")", "EventBlock3, While3"},
        {"Expression3", ")", "Event5, EventBlock3"},
        {"While3", ")", "EventBlock3, While4"},
        {"Instruction1", "b", "While4, xSimpleInstruction1"},
        {"Expression1", "b", "xSimpleInstruction1, Expression3"},
        {"Expression2", "b", "xSimpleInstruction1, Expression3"},
        {"Expression2", ";", "While4, xSimpleInstruction1"},
        {"Expression3", ";", "EventBlock3, While4"},
        {"xSimpleInstruction1", ";", "Event5, EventBlock3"},
        {"While4", "}", "ClassBlock4, Event5"},
    };
    EXPECT_EQ(steps, expected);
}

TEST_F(ParserGrammar, FunctionButtonChoosesTheBodyForm) {
    // After an enumeration member the body takes declarations at its start
    // only; otherwise also after every second statement.
    std::string body = " { x = 1; x = 2; int y; }\n}";
    std::string head = "int x;\nenum mode { multi : \"m\" }\nfunction int f() ";
    ParseResult caption = Parse(Head(head + "button \"c\"" + body));
    EXPECT_EQ(caption.ok, 1) << caption.message;
    ParseResult plain = Parse(Head(head + body));
    EXPECT_EQ(plain.ok, 1) << plain.message;
    ParseResult member = Parse(Head(head + "button mode" + body));
    EXPECT_EQ(member.ok, 0);
    EXPECT_EQ(member.code, eExpectedSemicolon);
    EXPECT_EQ(member.line, 5);
}

TEST_F(ParserGrammar, HandedBackStringsAreCheckedEachTime) {
    // Every fetch is checked, a token fetched again after a hand-back too:
    // Declaration1, EventBlock2, Instruction1 and Expression1 hand the string
    // back before Expression2 takes it.
    ParseResult r = Parse("unit \"\"\n{\nevent Tick() {\n \"Not translated\";\n}\n}", true);
    EXPECT_EQ(r.ok, 1) << r.message;
    std::string line =
        "script.c(4) : warning C0101: Unknown string to translate 'Not translated'\n";
    EXPECT_EQ(r.diagnostics, line + line + line + line + line);
}

TEST_F(ParserGrammar, LocalsAndStatementsOfBodies) {
    ParseResult r = Parse(Head("int m;\nstate S { int a; unit u; a = m; }\n"
                               "command Move(int x, int y) { int a; a = x; a = y; int b; }\n}"));
    ASSERT_EQ(r.ok, 1) << r.message << " line " << r.line;
    CBlockNode* body = ClassBlockOf(r);
    auto* s = static_cast<CBlockNode*>(body->GetChild(0)->GetChild(0));
    EXPECT_EQ(Vars(s->variables.Get()), "a:int:4 u:unit:4");
    EXPECT_EQ(s->GetChildCount(), 1);
    auto* c = static_cast<CBlockNode*>(body->GetChild(1)->GetChild(0));
    EXPECT_EQ(Vars(c->variables.Get()), "a:int:4 b:int:4");
    EXPECT_EQ(c->GetChildCount(), 2);
}

} // namespace

namespace {

// "name:type:storage" of every identifier under n, in tree order.
void CollectIdentifiers(CTokenNode* n, std::string& out) {
    if (!n) return;
    if (auto* id = NodeCast<CIdentifierNode>(n); id && id->variable) {
        const CVariable* v = id->variable.Get();
        out += std::string(out.empty() ? "" : " ") + v->name.GetText() + ":" +
               TypeName(v->type.Get()) + ":" + std::to_string(v->storage);
    }
    for (i32 i = 0; i < n->GetChildCount(); ++i)
        CollectIdentifiers(n->GetChild(i), out);
}

} // namespace

// A name means the routine body's variable, then the routine's parameter,
// then the class member, however deep the block and the expression that use
// it lie.
TEST_F(ParserGrammar, NamesResolveFromTheInnermostScopeOut) {
    ParseResult r =
        Parse(Head("int m;\nunit x;\nint b;\n"
                   "command Move(int x, int y) {\n"
                   "  unit b;\n"
                   "  if (x == y) {\n"
                   "    while (m < y) { m = (m + (x * (y - 1))); if (b != null) y = x; }\n"
                   "  }\n"
                   "  b = null;\n"
                   "}\n}"));
    ASSERT_EQ(r.ok, 1) << r.message << " line " << r.line;
    std::string ids;
    CollectIdentifiers(ClassBlockOf(r), ids);
    // x the int parameter, not the unit member; b the unit local, not the
    // int member; m the member.
    EXPECT_EQ(ids, "x:int:3 y:int:3 m:int:2 y:int:3 m:int:2 m:int:2 x:int:3 y:int:3 b:unit:4 "
                   "y:int:3 x:int:3 b:unit:4");
}
