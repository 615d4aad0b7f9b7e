// The syntax tree on its own: child slots, walks over wide and deep trees,
// the edits the parser makes and the boundaries of FindParent. Trees are
// built by hand, without the parser.
#include "label.h"
#include "tree.h"
#include "types.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CRefPtr<CTokenNode> Node(i32 code) {
    return MakeRef<CTokenNode>(code);
}

// Writes a tree as code(child, child) with leaves by their token names.
std::string Shape(CTokenNode* n) {
    // Expects each token name to carry a qualifier before "::" and keeps what follows it; for
    // example, the tests expect names such as "eHardStop" and "ePlus" after the cut.
    if (!n) return "null";
    std::string s = GetTokenName(n->code);
    s = s.substr(s.find("::") + 2);
    if (n->GetChildCount() == 0) return s;
    s += "(";
    for (i32 i = 0; i < n->GetChildCount(); ++i)
        s.append(i ? "," : "").append(Shape(n->GetChild(i)));
    return s + ")";
}

// SetChild with -1 fills the first empty slot before appending: after slot 1 is cleared, d lands
// in slot 1 and the count stays at 3. Reading past the last slot gives null.
TEST(SyntaxTree, ChildSlots) {
    CRefPtr<CTokenNode> p = Node(eRoot);
    CRefPtr<CTokenNode> a = Node(eText), b = Node(eText), c = Node(eText), d = Node(eNumber);
    p->SetChild(a.Get(), -1);
    p->SetChild(b.Get(), -1);
    p->SetChild(c.Get(), -1);
    // Clearing a slot also detaches the child, so b's parent becomes null while the slot itself
    // remains.
    p->ClearChild(1);
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(p->GetChild(1), nullptr);
    p->SetChild(d.Get(), -1);
    EXPECT_EQ(p->GetChild(1), d.Get());
    EXPECT_EQ(p->GetChildCount(), 3);
    EXPECT_EQ(p->GetChild(3), nullptr);

    CRefPtr<CTokenNode> q = Node(eRoot);
    q->SetChild(Node(eText).Get(), -1);
    q->SetChild(Node(eText).Get(), -1);
    // Setting slot 5 on a node with two children pads slots 2 to 4 with nulls and grows the
    // storage to exactly six slots.
    q->SetChild(a.Get(), 5);
    EXPECT_EQ(q->GetChildCount(), 6);
    EXPECT_EQ(q->children.GetCapacity(), 6);
    EXPECT_EQ(q->GetChild(3), nullptr);
    EXPECT_EQ(q->GetChild(5), a.Get());
    EXPECT_EQ(a->parent, q.Get());
    // Only the last slot goes, so the count drops from 6 to 5.
    q->RemoveLastChild();
    EXPECT_EQ(q->GetChildCount(), 5);
}

// The walks keep their first pending nodes in place and the rest on the
// heap: trees wider and deeper than that are walked whole.
TEST(SyntaxTree, WalksOverWideAndDeepTrees) {
    CRefPtr<CTokenNode> block = Node(eBlockInstruction);
    // 300 siblings are more than the walk keeps in place, so the only loop is put under the very
    // last child to show the walk reaches the end.
    for (int i = 0; i < 300; ++i)
        block->SetChild(Node(eHardStop).Get(), -1);
    auto isLoop = [](CTokenNode* n) { return n->code == eWhile; };
    EXPECT_FALSE(AnyNodeIn(block.Get(), isLoop));
    block->GetChild(299)->SetChild(Node(eWhile).Get(), -1);
    EXPECT_TRUE(AnyNodeIn(block.Get(), isLoop));

    // x + (x + (... + 1)): each operand is typed before its operator.
    CRefPtr<CVariable> x = MakeRef<CVariable>("x", SharedType(eTypeInt), eStorageMember);
    // The chain is built bottom-up, with the constant 1 at the bottom and each new plus taking the
    // previous top as its right operand, giving 300 levels of nesting.
    CRefPtr<CTokenNode> top = MakeRef<CConstantNode>(1);
    for (int i = 0; i < 300; ++i) {
        CRefPtr<CTokenNode> plus = Node(ePlus);
        plus->SetChild(MakeRef<CIdentifierNode>(x.Get()).Get(), -1);
        plus->SetChild(top.Get(), -1);
        top = plus;
    }
    // Asking only the top for its type must type every operator below it; the loop then follows
    // child 1 down to the constant and checks that each level got a type.
    ASSERT_TRUE(top->GetType());
    EXPECT_EQ(top->GetType()->kind, eTypeInt);
    CTokenNode* n = top.Get();
    for (int depth = 0; n->GetChildCount() == 2; ++depth, n = n->GetChild(1))
        ASSERT_TRUE(n->type) << "operator at depth " << depth;
}

TEST(SyntaxTree, CollapseAndInsertAbove) {
    CRefPtr<CTokenNode> root = Node(eHardStop);
    CRefPtr<CTokenNode> paren = Node(eParenthesesLeft);
    CRefPtr<CTokenNode> x = Node(eText);
    root->SetChild(paren.Get(), -1);
    paren->SetChild(x.Get(), -1);
    // Collapse puts the parenthesis's single child into the parenthesis's own slot, leaving the
    // parenthesis with no children and no parent.
    paren->Collapse();
    EXPECT_EQ(root->GetChild(0), x.Get());
    EXPECT_EQ(x->parent, root.Get());
    EXPECT_EQ(paren->GetChildCount(), 0);
    EXPECT_EQ(paren->parent, nullptr);

    CRefPtr<CTokenNode> neg = Node(eMinusUnary);
    // InsertAbove takes x's slot for neg and hangs x under neg.
    x->InsertAbove(neg.Get(), -1);
    EXPECT_EQ(Shape(root.Get()), "eHardStop(eMinusUnary(eText))");
}

TEST(SyntaxTree, FindParentBoundaries) {
    CRefPtr<CTokenNode> cls = Node(eClass), block = Node(eBlockInstruction), stop = Node(eHardStop),
                        paren = Node(eParenthesesLeft), inner = Node(eHardStop), leaf = Node(eText);
    cls->SetChild(block.Get(), -1);
    block->SetChild(paren.Get(), -1);
    paren->SetChild(stop.Get(), -1);
    stop->SetChild(inner.Get(), -1);
    inner->SetChild(leaf.Get(), -1);
    // The list of codes ends with 0; the first code is searched for, and any later code stops the
    // climb. The leaf's parent inner is a stop code, so the search ends before it reaches paren.
    EXPECT_EQ(FindParent(leaf.Get(), eParenthesesLeft, eHardStop, 0), nullptr);
    EXPECT_EQ(FindParent(stop.Get(), eParenthesesLeft, eHardStop, 0), paren.Get());
    EXPECT_EQ(FindParent(leaf.Get(), eClass, eRoot, 0), cls.Get());
    EXPECT_EQ(FindParent(leaf.Get(), eHardStop, 0), inner.Get());
    EXPECT_EQ(FindParent(inner.Get(), eHardStop, 0), stop.Get()); // never the node itself
    EXPECT_EQ(FindParent(leaf.Get(), eBlockInstruction, eClass, 0), block.Get());
    // The climb starts at the node's parent, and cls is a stop code, so a block never finds
    // itself.
    EXPECT_EQ(FindParent(block.Get(), eBlockInstruction, eClass, 0), nullptr);
}

TEST(SyntaxTree, SurgeryOnNodesOnlyTheTreeHolds) {
    // The moved node's last reference is its parent's slot: the operations
    // must not touch it after the slot lets go (the sanitizers watch).
    CRefPtr<CTokenNode> root = Node(eHardStop);
    {
        // Once this scope closes, the parenthesis and its text are held only by the tree's own
        // slots.
        CRefPtr<CTokenNode> paren = Node(eParenthesesLeft);
        root->SetChild(paren.Get(), -1);
        paren->SetChild(Node(eText).Get(), -1);
    }
    root->GetChild(0)->Collapse();
    EXPECT_EQ(Shape(root.Get()), "eHardStop(eText)");
    EXPECT_EQ(root->GetChild(0)->parent, root.Get());
    root->GetChild(0)->InsertAbove(Node(eMinusUnary).Get(), -1);
    EXPECT_EQ(Shape(root.Get()), "eHardStop(eMinusUnary(eText))");
    EXPECT_EQ(root->GetChild(0)->GetChild(0)->parent, root->GetChild(0));
}

// Builds an expression the way the parser does: operands under the current
// node, operators through InsertByPriority.
std::string Parse(std::initializer_list<i32> codes) {
    // Operands go under the current node and become current. Operators climb from the current node
    // through InsertByPriority, using their associativity, and then become current.
    CRefPtr<CTokenNode> top = Node(eRoot);
    CRefPtr<CTokenNode> stop = Node(eHardStop);
    top->SetChild(stop.Get(), -1);
    CTokenNode* current = stop.Get();
    for (i32 c : codes) {
        CRefPtr<CTokenNode> n = Node(c);
        if (c == eText) {
            current->SetChild(n.Get(), -1);
            current = n.Get();
        } else {
            current->InsertByPriority(n.Get(), -1, GetTokenAssociativity(c));
            current = n.Get();
        }
    }
    return Shape(stop->GetChild(0));
}

TEST(SyntaxTree, InsertByPriorityShapes) {
    // With text + text * text, the plus is inserted above the first text. The * binds tighter, so
    // it takes only the second text, and the result is plus over (text, times).
    EXPECT_EQ(Parse({eText, ePlus, eText, eMultiply, eText}),
              "ePlus(eText,eMultiply(eText,eText))");
    EXPECT_EQ(Parse({eText, eMultiply, eText, ePlus, eText}),
              "ePlus(eMultiply(eText,eText),eText)");
    // Assignment groups to the right and subtraction to the left, so the repeated operators nest
    // in opposite directions.
    EXPECT_EQ(Parse({eText, eAssign, eText, eAssign, eText}),
              "eAssign(eText,eAssign(eText,eText))");
    EXPECT_EQ(Parse({eText, eMinus, eText, eMinus, eText}), "eMinus(eMinus(eText,eText),eText)");
    // Prefix operators come before any operand, so each one is placed under the one before it.
    EXPECT_EQ(Parse({eMinusUnary, eMinusUnary, eText}), "eMinusUnary(eMinusUnary(eText))");
}

TEST(SyntaxTree, NodeDefaultsAndFunctionOverloads) {
    CRefPtr<CCommandNode> cmd = MakeRef<CCommandNode>("Go");
    EXPECT_EQ(cmd->slot, -1);
    EXPECT_EQ(cmd->commandPriority, 128);
    EXPECT_EQ(cmd->commandFlags, 0u);
    EXPECT_STREQ(cmd->buttonText.GetText(), "");

    CRefPtr<CType> intType = MakeRef<CType>(static_cast<i32>(eTypeInt));
    CRefPtr<CType> strType = MakeRef<CType>(static_cast<i32>(eTypeString));
    CRefPtr<CType> root = MakeRef<CType>(static_cast<i32>(eTypeClass));
    CRefPtr<CClassNode> cls = MakeRef<CClassNode>("unit", root.Get());
    auto fn = [&](const char* name, std::initializer_list<CType*> params) {
        CRefPtr<CFunctionNode> f = MakeRef<CFunctionNode>(name);
        int k = 0;
        for (CType* t : params)
            f->GetVariables()->Add(std::string("p").append(std::to_string(k++)).c_str(), t,
                                   eStorageParam);
        return f;
    };
    // A second Go with the same exact parameter types is refused with 0. A different count, a
    // different type or a different case of the name is accepted, which leaves four nodes.
    EXPECT_EQ(cls->AddFunctionNode(fn("Go", {intType.Get()}).Get()), 1);
    EXPECT_EQ(cls->AddFunctionNode(fn("Go", {intType.Get()}).Get()), 0);
    EXPECT_EQ(cls->AddFunctionNode(fn("Go", {intType.Get(), intType.Get()}).Get()), 1);
    EXPECT_EQ(cls->AddFunctionNode(fn("Go", {strType.Get()}).Get()), 1);
    EXPECT_EQ(cls->AddFunctionNode(fn("go", {intType.Get()}).Get()), 1);
    EXPECT_EQ(cls->functionNodes.GetSize(), 4);
    // The signature is marked as script, and its return type has int kind but is a separate object
    // from the int type passed in.
    CFunctionDecl* sig = cls->functionNodes[0]->GetSignature();
    EXPECT_EQ(sig->isScript, 1u);
    ASSERT_TRUE(sig->returnType);
    EXPECT_EQ(sig->returnType->kind, eTypeInt);
    EXPECT_NE(sig->returnType.Get(), intType.Get());

    CRefPtr<CLabelList> labels = MakeRef<CLabelList>();
    // Labels are numbered from 0 in the order they are created, and a new label's position starts
    // at 0.
    EXPECT_EQ(labels->NewLabel()->index, 0u);
    EXPECT_EQ(labels->NewLabel()->index, 1u);
    EXPECT_EQ(labels->GetAt(1)->position, 0u);
}

} // namespace
