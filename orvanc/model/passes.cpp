// The rewrite of a routine's tree before code generation. It walks with an
// explicit stack, so the depth of the tree never reaches the machine stack.
#include "operators.h"
#include "tree.h"

namespace {

bool IsRotatable(i32 code) {
    const OperatorFacts* op = FindOperator(code);
    return op && op->rotates;
}

// A block's statements after its first direct break or return never run.
void DropDeadStatements(CTokenNode* block) {
    for (i32 i = 0; i < block->GetChildCount(); ++i) {
        CTokenNode* s = block->GetChild(i);
        if (s && (s->code == eBreak || s->code == eReturn)) {
            if (i + 1 < block->GetChildCount()) block->children.SetSize(i + 1);
            return;
        }
    }
}

// X(a, Y(b, c)) becomes X(Y(b, a), c) when X and Y are the same associative
// and commutative operator; returns whether it rotated.
bool Rotate(CTokenNode* x) {
    // The operator before the right operand: the operands of most nodes
    // need not be looked at.
    if (x->GetChildCount() < 2 || !IsRotatable(x->code)) return false;
    CTokenNode* right = x->GetChild(1);
    if (!right || right->code != x->code) return false;
    CRefPtr<CTokenNode> y(right);
    // Every node that moves is held here while its slots are empty.
    CRefPtr<CTokenNode> a(x->GetChild(0));
    CRefPtr<CTokenNode> b(y->GetChild(0));
    CRefPtr<CTokenNode> c(y->GetChild(1));
    if (!a || !b || !c) return false;
    y->ClearChild(1);
    y->ClearChild(0);
    x->ClearChild(0);
    x->ClearChild(1);
    x->SetChild(y.Get(), 0);
    x->SetChild(c.Get(), 1);
    y->SetChild(b.Get(), 0);
    y->SetChild(a.Get(), 1);
    return true;
}

void OptimizeNode(CTokenNode* n) {
    if (n->code == eBlockInstruction) DropDeadStatements(n);
    bool changed = true;
    while (changed) {
        changed = false;
        for (i32 i = 0; i < n->GetChildCount(); ++i) {
            CTokenNode* x = n->GetChild(i);
            if (x && Rotate(x)) changed = true;
        }
    }
}

// Visits every node of the subtree, each before its children.
template <class F> void WalkPreOrder(CTokenNode* root, F visit) {
    CNodeList pending;
    pending.Add(root);
    while (pending.GetSize() > 0) {
        CTokenNode* n = pending.TakeLast();
        visit(n);
        // The last child first, so the children come off in their order.
        for (i32 i = n->GetChildCount() - 1; i >= 0; --i)
            if (CTokenNode* c = n->GetChild(i)) pending.Add(c);
    }
}

} // namespace

void CTokenNode::Optimize() {
    WalkPreOrder(this, OptimizeNode);
}
