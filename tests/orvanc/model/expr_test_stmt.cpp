// Statements as the parser builds them: child orders, where declarations may
// stand, the error codes of the statement states, traces and the limits on
// nesting.
#include "expr_test_util.h"

#include <cstring>
#include <string>
#include <vector>

using namespace expr_test;

namespace {

// Adds nothing to ExprFixture; it only gives the statement tests their own suite name.
class StatementGrammar : public ExprFixture {};

// The body statements of the class's last routine.
std::string Body(const ParseResult& r) {
    // LastBody can return null when nothing was parsed, so Body yields "no body" instead of
    // dereferencing it, and a failed parse shows up as a string mismatch rather than a crash.
    CTokenNode* body = LastBody(r);
    return body ? Statements(body) : "no body";
}

// A class with the states Idle (index 0) and Later (index 1), and routine
// as its last routine.
std::string WithRoutine(const std::string& routine) {
    // kMembers leaves the class open and the final "}\n" closes it. Idle and Later come first, so
    // a third state declared inside routine gets index 2, as the StateInstr(2) case expects.
    return std::string(kMembers) + "state Idle { }\nstate Later { }\n" + routine + "\n}\n";
}

// Each case's expected string is the Statements rendering of the body. The third case shows a
// dangling else binding to the nearest if, and empty for clauses render as Dummy.
TEST_F(StatementGrammar, ChildOrders) {
    struct Case {
        const char* routine;
        const char* body;
    } cases[] = {
        {"state Idle2 { if (a) x = 1; else x = 2; }", "If({a},{Assign(x,1)},{Assign(x,2)})"},
        {"state Idle2 { if (a) x = 1; x = 2; }", "If({a},{Assign(x,1)}) {Assign(x,2)}"},
        {"state Idle2 { if (a) if (b) x = 1; else x = 2; }",
         "If({a},If({b},{Assign(x,1)},{Assign(x,2)}))"},
        {"state Idle2 { while (a) x = 1; }", "While({a},{Assign(x,1)})"},
        {"state Idle2 { for (;;) { break; } }", "For(Dummy,Dummy,Dummy,Block(Break))"},
        {"state Idle2 { for (i = 0; i < 10; ++i) x = i; }",
         "For({Assign(i,0)},{LT(i,10)},{PlusPlus(i)},{Assign(x,i)})"},
        {"state Idle2 { for (; i;) ; }", "For(Dummy,{i},Dummy,{})"},
        {"state Idle2 { do x = x - 1; while (x); }", "Do({Assign(x,Minus(x,1))},{x})"},
        {"state Idle2 { do { break; } while (x < 2); }", "Do(Block(Break),{LT(x,2)})"},
        {"state Idle2 { ; }", "{}"},
        {"state Idle2 { }", ""},
        {"state Idle2 { { x = 1; { } } }", "Block({Assign(x,1)},Block)"},
        {"state Idle2 { assert x > 0; verify GetX(); }", "Assert({GT(x,0)}) Verify({GetX()})"},
        {"state Idle2 { state Idle; }", "StateInstr(0)"},
        {"state Idle2 { state Idle2; }", "StateInstr(2)"}, // its own body is being read
        {"state Idle2 { return Later, 5; }", "Return(1,5)"},
        {"state Idle2 { return Later; }", "Return(1)"},
        // A state's plain return keeps the state it is in.
        {"state Idle2 { state Idle; return; }", "StateInstr(0) Return"},
        {"function int F() { return x + 1; }", "Return({Plus(x,1)})"},
        {"function int F() { return; }", "Return({})"},
        {"event Hit(int p) { return p; }", "Return({p})"},
        {"command Move(int p, int q) { return; }", "Return"},
        {"command Move(int p, int q) { while (p) { if (q) break; } }",
         "While({p},Block(If({q},Break)))"},
    };
    // SCOPED_TRACE tags any failure with its routine. ASSERT_EQ returns from the whole test, so
    // the first case that fails to parse also stops the cases after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        ParseResult r = Parse(WithRoutine(c.routine));
        ASSERT_EQ(r.code, eNoError) << r.message;
        EXPECT_EQ(Body(r), c.body);
    }
}

// The cases fix, per routine kind, where a declaration is accepted among statements. A declaration
// in a place the form does not allow is reported as a missing ';'.
TEST_F(StatementGrammar, BodiesTakeDeclarationsWhereTheirFormAllows) {
    struct Case {
        const char* routine;
        CompileError code;
    } cases[] = {
        {"state Idle2 { int k; unit w; k = 1; }", eNoError},
        {"state Idle2 { x = 1; int k; }", eExpectedSemicolon},
        {"event Tick() { x = 1; x = 2; int k; }", eExpectedSemicolon},
        {"function int F() { int k; k = 1; return k; }", eNoError},
        {"command Move(int p, int q) { x = 1; int k; }", eExpectedSemicolon},
        {"command Move(int p, int q) { x = 1; x = 2; int k; k = 3; }", eNoError},
        {"command Move(int p, int q) { x = 1; x = 2; int k; k = 3; int z; }", eExpectedSemicolon},
        {"command Move(int p, int q) { x = 1; x = 2; int k; k = 3; x = 4; int z; z = 1; }",
         eNoError},
        {"state Idle2 { { int k; } }", eExpectedSemicolon}, // a nested block holds statements only
    };
    // EXPECT_EQ is used rather than ASSERT_EQ, because both successes and failures are expected
    // results here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        ParseResult r = Parse(WithRoutine(c.routine));
        EXPECT_EQ(r.code, c.code) << r.message;
        // Only the rejected cases check the message, which is the same text as for an actually
        // missing semicolon.
        if (c.code == eExpectedSemicolon) {
            EXPECT_EQ(r.message, "Expected ';'");
        }
    }
    // Every local of a body lands in the body block's one list.
    ParseResult r =
        Parse(WithRoutine("command Move(int p, int q) { int k; x = 1; x = 2; unit w; k = 3; }"));
    ASSERT_EQ(r.code, eNoError) << r.message;
    // The cast relies on the body being a CBlockNode. A count of 2 shows that k, declared before
    // the statements, and w, declared after them, share the body block's list, and the second
    // entry is stored as a local.
    CVariableList* locals = static_cast<CBlockNode*>(LastBody(r))->variables.Get();
    ASSERT_NE(locals, nullptr);
    ASSERT_EQ(locals->GetCount(), 2);
    EXPECT_EQ(locals->GetAt(1)->storage, eStorageLocal);
}

TEST_F(StatementGrammar, ErrorsOfTheStatementStates) {
    struct Case {
        const char* routine;
        CompileError code;
        const char* message;
        i32 line;
    } cases[] = {
        {"event Tick()\n x = 1;", eExpectedBraceOpen, "Expected '{'", 8},
        {"state S\n x", eExpectedBraceOpen, "Expected '{'", 8},
        {"command Move(int p, int q)\n x", eExpectedBraceOpen, "Expected '{'", 8},
        {"state Idle2 {\n x = 1\n }", eExpectedSemicolon, "Expected ';'", 9},
        {"state Idle2 {\n do x = 1; while (x)\n }", eExpectedSemicolon, "Expected ';'", 9},
        {"state Idle2 {\n do x = 1;\n (x); }", eExpectedWhile, "Internal compiler error", 9},
        {"state Idle2 {\n if x", eExpectedParenthesisOpen, "Expected '('", 8},
        {"state Idle2 {\n while x", eExpectedParenthesisOpen, "Expected '('", 8},
        {"state Idle2 {\n for x", eExpectedParenthesisOpen, "Expected '('", 8},
        {"state Idle2 {\n do ; while x", eExpectedParenthesisOpen, "Expected '('", 8},
        {"state Idle2 {\n if (a x) y;", eExpectedParenthesisClose, "Expected ')'", 8},
        {"state Idle2 {\n while (a;", eExpectedParenthesisClose, "Expected ')'", 8},
        {"state Idle2 {\n for (;; a;", eExpectedParenthesisClose, "Expected ')'", 8},
        {"state Idle2 {\n do ; while (a;", eExpectedParenthesisClose, "Expected ')'", 8},
        {"state Idle2 {\n for (a b", eExpectedSemicolon, "Expected ';'", 8},
        {"state Idle2 {\n for (; a b", eExpectedSemicolon, "Expected ';'", 8},
        {"state Idle2 {\n for (; )", eExpectedSemicolon, "Expected ';'", 8},
        {"state Idle2 {\n break;", eIllegalBreak, "Illegal 'break'", 8},
        {"state Idle2 {\n if (a) break;", eIllegalBreak, "Illegal 'break'", 8},
        {"command Move(int p, int q) {\n break;", eIllegalBreak, "Illegal 'break'", 8},
        {"state Idle2 {\n while (a) break x", eExpectedSemicolon, "Expected ';'", 8},
        {"state Idle2 {\n while (a)\n }", eUnexpectedBraceClose, "Unexpected '}'", 9},
        {"state Idle2 {\n if (a) x = 1; else }", eUnexpectedBraceClose, "Unexpected '}'", 8},
        {"state Idle2 {\n return Nope;", eUnknownStateName, "Unknown state name 'Nope'", 8},
        {"state Idle2 {\n state Nope;", eUnknownStateName, "Unknown state name 'Nope'", 8},
        // Later is named but its body comes further down.
        {"state Idle2 {\n state Later;", eUnknownStateName, "Unknown state name 'Later'", 8},
        {"state Idle2 {\n state;", eExpectedStateName, "Expected state name", 8},
        {"state Idle2 {\n state 5;", eExpectedSemicolon, "Expected ';'", 8},
        {"state Idle2 {\n state Idle x", eExpectedSemicolon, "Expected ';'", 8},
        {"state Idle2 {\n return 5;", eExpectedSemicolon, "Expected ';'", 8},
        {"state Idle2 {\n return Idle 5;", eExpectedSemicolon, "Expected ';'", 8},
        {"state Idle2 {\n return Idle, x;", eExpectedDelay, "Expected delay value", 8},
        {"state Idle2 {\n return Idle, -5;", eExpectedDelay, "Expected delay value", 8},
        {"state Idle2 {\n return Idle, 5 5", eExpectedSemicolon, "Expected ';'", 8},
        {"command Move(int p, int q) {\n return Idle;", eExpectedSemicolon, "Expected ';'", 8},
        {"command Move(int p, int q) {\n return Nope;", eUnknownStateName,
         "Unknown state name 'Nope'", 8},
        {"command Move(int p, int q) {\n return p;", eUnknownStateName, "Unknown state name 'p'",
         8},
        {"function int F() {\n return 1 2;", eExpectedSemicolon, "Expected ';'", 8},
        {"state Idle2 {\n if () x = 1;", eExpectedCondition, "Expected condition", 8},
        {"state Idle2 {\n while () x = 1;", eExpectedCondition, "Expected condition", 8},
        {"state Idle2 {\n do x = 1; while ();", eExpectedCondition, "Expected condition", 8},
        // The end of the file where an if, else, while, for or do still
        // waits for its statement.
        {"state Idle2 {\n if (a)", eUnexpectedEnd, "Unexpected end of file", 8},
        {"state Idle2 {\n if (a) x = 1; else\n", eUnexpectedEnd, "Unexpected end of file", 8},
        {"state Idle2 {\n while (a)", eUnexpectedEnd, "Unexpected end of file", 8},
        {"state Idle2 {\n for (;;)\n\n", eUnexpectedEnd, "Unexpected end of file", 8},
        {"state Idle2 {\n do", eUnexpectedEnd, "Unexpected end of file", 8},
        {"state Idle2 {\n if (a) { x = 1; } else while (b)", eUnexpectedEnd,
         "Unexpected end of file", 8},
        // A do whose body is left open still lacks its condition.
        {"state Idle2 {\n do { x = 1;", eUnexpectedEnd, "Unexpected end of file", 8},
        {"state Idle2 {\n do { if (a) { x = 1;", eUnexpectedEnd, "Unexpected end of file", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        // Later is only declared and Idle has an empty body, while the routine and the class are
        // never closed. End-of-file cases therefore end inside the routine.
        ParseResult r = Parse(std::string(kMembers) + "state Later;\nstate Idle { }\n" + c.routine);
        // r.ok is 0 for every case here, next to the specific code, message and line.
        EXPECT_EQ(r.ok, 0);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.line, c.line);
    }
}

// The sources stop before their closing braces, and the class's own brace is missing too. Parsing
// still reports success.
TEST_F(StatementGrammar, MissingClosingBracesAtTheEndAreForgiven) {
    const char* sources[] = {
        "state Idle {\n x = 1;",
        "state Idle {\n if (a) { x = 1;",
        "state Idle {\n while (a) { if (b) x = 1; else {",
        "command Move(int p, int q) {\n x = 1;",
        "state Idle {\n if (a) x = 1;",
        "state Idle {\n do { x = 1; } while (a); while (b) {",
    };
    for (const char* s : sources) {
        SCOPED_TRACE(s);
        // No closing brace is appended, unlike WithRoutine, so the file ends inside the body.
        ParseResult r = Parse(std::string(kMembers) + s);
        EXPECT_EQ(r.ok, 1) << r.message;
        // The tree of a statement that ended has all its children.
        CTokenNode* body = LastBody(r);
        ASSERT_NE(body, nullptr);
        ASSERT_GT(body->GetChildCount(), 0);
        CTokenNode* first = body->GetChild(0);
        // When the body starts with an if, the node still has at least its condition and its
        // branch, even though the file ended after it.
        if (first->code == eIf) {
            EXPECT_GE(first->GetChildCount(), 2);
        }
    }
}

TEST_F(StatementGrammar, ReturnNamesStatesKnownSoFar) {
    // A state named by a declaration may be returned to before its body;
    // an unknown one may not.
    ParseResult r = Parse(std::string(kMembers) +
                          "state Later;\nstate Idle { return Later, 3; }\nstate Later { }\n}\n");
    // The forward declaration "state Later;" makes Later known, so returning to it with a delay of
    // 3 parses before its body appears.
    ASSERT_EQ(r.code, eNoError) << r.message;
    // Without the forward declaration, the same return to Later fails, because Later's body comes
    // only after Idle.
    r = Parse(std::string(kMembers) + "state Idle { return Later; }\nstate Later { }\n}\n");
    EXPECT_EQ(r.code, eUnknownStateName);
}

TEST_F(StatementGrammar, TraceOfTheStatementStates) {
    // trace is static so that the capture-free lambda assigned to traceHook can reach it. It is
    // cleared in case the test runs more than once in a process.
    static std::vector<std::string> trace;
    trace.clear();
    ParseResult r;
    r.parser = std::make_unique<CParser>();
    r.parser->traceHook = [](CParser*, const char* text) { trace.push_back(text); };
    // The source is written to a file because ParseSource takes a path. Binary mode writes the
    // newlines unchanged.
    std::string path = TempDir() + "/script.c";
    {
        std::ofstream f(path, std::ios::binary);
        f << kMembers << "function int F() { do ; while (x); return 1; }\n}\n";
    }
    // ParseSource returns 1 on success, the same value the other tests read as r.ok.
    ASSERT_EQ(r.parser->ParseSource(path.c_str()), 1);
    std::string joined;
    bool inBody = false;
    // Only the states from the start of F's body (CommandBlock1) up to xFunction7 are kept. Each
    // trace text ends in a newline, which substr drops, so "Do1\n" joins as "Do1 ".
    for (const std::string& t : trace) {
        if (t == "CommandBlock1\n") inBody = true;
        if (inBody) joined += t.substr(0, t.size() - 1) + " ";
        if (t == "xFunction7\n") break;
    }
    // InstructionEnd1 and the expression states leave no trace; Return5
    // traces as Return2.
    EXPECT_EQ(joined,
              "CommandBlock1 CommandBlock2 Declaration1 CommandBlock3 Instruction1 "
              "Do1 Instruction1 xSimpleInstruction1 Do2 Do3 Do4 CommandBlock4 "
              "Instruction1 Return1 Return2 Return2 CommandBlock2 Declaration1 CommandBlock3 "
              "Instruction1 CommandBlock4 xFunction7 ");
}

// Input nested far past the limit must fail with eNestingTooDeep instead of exhausting the stack.
// This holds both for 100000 bare blocks and for 100000 nested ifs.
TEST_F(StatementGrammar, DeepNestingIsRefused) {
    std::string blocks(100000, '{');
    ParseResult r = Parse(InState(blocks));
    EXPECT_EQ(r.code, eNestingTooDeep);
    EXPECT_EQ(r.message, "Statements nested too deeply");
    std::string ifs;
    for (int n = 0; n < 100000; ++n)
        ifs += "if (a) ";
    r = Parse(InState(ifs + "x = 1;"));
    EXPECT_EQ(r.code, eNestingTooDeep);
    // Nesting well inside the limit parses.
    std::string nested, closing;
    for (int n = 0; n < 200; ++n) {
        nested += "while (a) { ";
        closing += "} ";
    }
    // The break is legal because it sits inside the innermost while, and each "} " closes one
    // while block. The 200 levels must stay under the limit.
    r = Parse(InState(nested + "break;" + closing));
    EXPECT_EQ(r.code, eNoError) << r.message;
}

// Each check calls a state directly with a token that normal dispatch never hands it.
TEST_F(StatementGrammar, InternalChecks) {
    // The entry states see only their own keyword from the dispatcher; any
    // other token marks a broken machine.
    const ParserState entries[] = {&CParser::If1,     &CParser::While1,      &CParser::For1,
                                   &CParser::Do1,     &CParser::Assert1,     &CParser::Verify1,
                                   &CParser::Return1, &CParser::StateInstr1, &CParser::Break1};
    // ParserState is a pointer to a CParser member function, called through (p.*entry)(). Each
    // entry gets a fresh parser with a root node as its current node and ';' as the token.
    for (ParserState entry : entries) {
        CParser p;
        p.rootNode = MakeRef<CTokenNode>(eRoot);
        p.currentNode = p.rootNode;
        p.lexer.token.code = eSemicolon;
        (p.*entry)();
        // Besides recording eInternalError, the state must switch the machine to Error, so parsing
        // cannot continue from a broken state.
        EXPECT_EQ(p.errorCode, eInternalError);
        EXPECT_EQ(p.state, &CParser::Error);
    }
    // A name or `state` outside every block and class.
    for (i32 code : {eText, eState}) {
        CParser p;
        p.rootNode = MakeRef<CTokenNode>(eRoot);
        p.currentNode = p.rootNode;
        p.lexer.token.code = code;
        p.lexer.token.text = "x";
        p.Expression1();
        p.Expression2();
        EXPECT_EQ(p.errorCode, eInternalError);
    }
}

} // namespace
