// The tree passes after a routine is read: dead statements dropped, chains
// rotated, and deep trees walked without recursion.
#include "expr_test_util.h"

#include <string>

using namespace expr_test;

namespace {

class TreePasses : public ExprFixture {};

std::string Functions() {
    return std::string(kMembers) + "function int f() { return 1; }\n"
                                   "function int g() { return 2; }\n"
                                   "function int h() { return 3; }\n";
}

TEST_F(TreePasses, OptimizeDropsStatementsAfterBreakOrReturn) {
    struct Case {
        const char* routine;
        const char* before;
        const char* after;
    } cases[] = {
        {"function int F() { x = 1; return 0; x = 2; y = 3; }",
         "{Assign(x,1)} Return({0}) {Assign(x,2)} {Assign(y,3)}", "{Assign(x,1)} Return({0})"},
        {"command Move(int p, int q) { return; x = 2; }", "Return {Assign(x,2)}", "Return"},
        {"state Idle { while (a) { break; } }", "While({a},Block(Break))",
         "While({a},Block(Break))"},
        // Only the block's own statements count.
        {"function int F() { if (a) return 1; else return 2; x = 3; }",
         "If({a},Return({1}),Return({2})) {Assign(x,3)}",
         "If({a},Return({1}),Return({2})) {Assign(x,3)}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        ParseResult r = Parse(std::string(kMembers) + c.routine + "\n}\n");
        ASSERT_EQ(r.code, eNoError) << r.message;
        EXPECT_EQ(Statements(LastBody(r)), c.before);
        r.parser->rootNode->Optimize();
        EXPECT_EQ(Statements(LastBody(r)), c.after);
    }
    // The same cut inside a nested block, after the loop's break.
    ParseResult r = Parse(InState("while (a) { x = 1; break; x = 2; }"));
    ASSERT_EQ(r.code, eNoError) << r.message;
    r.parser->rootNode->Optimize();
    CTokenNode* loopBody = LastBody(r)->GetChild(0)->GetChild(1);
    EXPECT_EQ(Statements(loopBody), "{Assign(x,1)} Break");
}

TEST_F(TreePasses, OptimizeRotatesRightNestedChains) {
    struct Case {
        const char* expression;
        const char* after;
    } cases[] = {
        {"a + (b + c)", "Plus(Plus(b,a),c)"},
        {"a * (b * (c * d))", "Multiply(Multiply(Multiply(b,c),a),d)"},
        {"a & (b & c)", "BitAnd(BitAnd(b,a),c)"},
        {"a | (b | c)", "BitOr(BitOr(b,a),c)"},
        {"a ^ (b ^ c)", "BitXor(BitXor(b,a),c)"},
        {"a + b + c", "Plus(Plus(a,b),c)"},
        {"a - (b - c)", "Minus(a,Minus(b,c))"},
        {"a + (b - c)", "Plus(a,Minus(b,c))"},
        {"a + (b * c)", "Plus(a,Multiply(b,c))"},
        {"a / (b / c)", "Divide(a,Divide(b,c))"},
        {"a % (b % c)", "Modulus(a,Modulus(b,c))"},
        {"a && (b && c)", "LogicalAnd(a,LogicalAnd(b,c))"},
        {"a || (b || c)", "LogicalOr(a,LogicalOr(b,c))"},
        {"a == (b == c)", "EQ(a,EQ(b,c))"},
        // The left operand comes first in code: g, then f, then h.
        {"f() + (g() + h())", "Plus(Plus(g(),f()),h())"},
        {"-(a + (b + c))", "MinusUnary(Plus(Plus(b,a),c))"},
        {"(a + (b + c)) * (d * (a * b))", "Multiply(Multiply(Multiply(d,a),Plus(Plus(b,a),c)),b)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        // As statements of their own, so that boolean results pass.
        ParseResult r = Parse(Functions() + "state Idle\n{\n" + c.expression + ";\n}\n}\n");
        ASSERT_EQ(r.code, std::string(c.expression) == "a == (b == c)" ? 4 : 0) << r.message;
        r.parser->rootNode->Optimize();
        EXPECT_EQ(Shape(FirstExpression(r)), c.after);
    }
    // The rotated nodes keep the types of the parse and their parents.
    ParseResult r = Parse(Functions() + "state Idle\n{\nx = a + (b + c);\n}\n}\n");
    CTokenNode* top = FirstExpression(r)->GetChild(1);
    CType* topType = top->type.Get();
    CType* innerType = top->GetChild(1)->type.Get();
    r.parser->rootNode->Optimize();
    ASSERT_EQ(top, FirstExpression(r)->GetChild(1));
    EXPECT_EQ(top->type.Get(), topType);
    EXPECT_EQ(top->GetChild(0)->type.Get(), innerType);
    EXPECT_EQ(top->GetChild(0)->parent, top);
    EXPECT_EQ(top->GetChild(0)->GetChild(1)->parent, top->GetChild(0));
    EXPECT_EQ(top->GetChild(1)->parent, top);
}

TEST_F(TreePasses, DeepTreesDoNotRecurse) {
    // A chain far deeper than the parser lets through: the passes and the
    // typing walk it with their own stacks.
    const int depth = 200000;
    CRefPtr<CTokenNode> top = MakeRef<CTokenNode>(eMinusUnary);
    CTokenNode* last = top.Get();
    for (int n = 1; n < depth; ++n) {
        CRefPtr<CTokenNode> next = MakeRef<CTokenNode>(n % 2 ? eBlockInstruction : eMinusUnary);
        if (next->code == eBlockInstruction) next = MakeRef<CBlockNode>();
        last->SetChild(next.Get(), -1);
        last = next.Get();
    }
    last->SetChild(MakeRef<CConstantNode>(1).Get(), -1);
    top->Optimize();
    EXPECT_EQ(top->GetType(), nullptr); // a block in the chain has no type
    // Taken apart from the top, so that no destructor recurses.
    for (CRefPtr<CTokenNode> n = top; n;) {
        CRefPtr<CTokenNode> child(n->GetChild(0));
        if (child) n->ClearChild(0);
        n = child;
    }
    top = nullptr;

    CRefPtr<CTokenNode> chain = MakeRef<CConstantNode>(2);
    for (int n = 0; n < depth; ++n) {
        CRefPtr<CTokenNode> op = MakeRef<CTokenNode>(eMinusUnary);
        op->SetChild(chain.Get(), -1);
        chain = op;
    }
    ASSERT_NE(chain->GetType(), nullptr);
    EXPECT_EQ(chain->GetType()->kind, eTypeInt);
    for (CRefPtr<CTokenNode> n = chain; n;) {
        CRefPtr<CTokenNode> child(n->GetChild(0));
        if (child) n->ClearChild(0);
        n = child;
    }
}

} // namespace
