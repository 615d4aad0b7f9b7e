// Conditions: compares and conditional jumps instead of truth values, with
// '&&' and '||' short-circuited through a label at the start of their second
// operand.
#include "codemodule.h"
#include "operators.h"
#include "tree.h"
#include "types.h"
#include "variables.h"

namespace {

void CompileComparison(CTokenNode* node, CCodeModule* m, CLabel* trueLabel, CLabel* falseLabel,
                       i32 jumpIfTrue, i32 negate) {
    i32 code = negate ? FindOperator(node->code)->negated : node->code;
    CTokenNode* left = node->GetChild(0);
    CTokenNode* right = node->GetChild(1);
    if (!left || !right) return m->InternalError();
    Compile(left, m, nullptr, nullptr, 0);
    i32 swapped = 0;
    i32 cls = GetTokenClass(right->code);
    if (cls == eTokenClassLiteral) {
        CConstantNode* c = NodeCast<CConstantNode>(right);
        if (!c) return m->InternalError();
        m->EmitCompareConstant(c->constant.Get());
    } else if (cls == eTokenClassIdentifier) {
        CIdentifierNode* id = NodeCast<CIdentifierNode>(right);
        if (!id) return m->InternalError();
        m->EmitCompareNode(id);
    } else {
        CVariable* t = AcquireTemporary(node);
        if (!t) return m->InternalError();
        CRefPtr<CIdentifierNode> temp = MakeRef<CIdentifierNode>(t);
        m->EmitStoreNode(temp.Get());
        Compile(right, m, nullptr, nullptr, 0);
        m->EmitCompareNode(temp.Get());
        if (t->inUse > 0) --t->inUse;
        swapped = 1; // the CMP now compares right with left
    }
    m->EmitCompareJump(code, jumpIfTrue ? trueLabel : falseLabel, jumpIfTrue, swapped);
}

void CompileLogic(CTokenNode* node, CCodeModule* m, CLabel* trueLabel, CLabel* falseLabel,
                  i32 jumpIfTrue, i32 negate) {
    CTokenNode* first = node->GetChild(0);
    CTokenNode* second = node->GetChild(1);
    if (!first || !second) return m->InternalError();
    // De Morgan: a negated '||' is a conjunction, a negated '&&' a disjunction.
    int conjunction = (node->code == eLogicalAnd) == (negate == 0);
    CRefPtr<CLabel> middle = NewBlockLabel(node, m);
    if (!middle) m->InternalError();
    if (conjunction)
        CompileCondition(first, m, middle.Get(), falseLabel, 0, negate);
    else
        CompileCondition(first, m, trueLabel, middle.Get(), 1, negate);
    m->PlaceLabel(middle.Get());
    CompileCondition(second, m, trueLabel, falseLabel, jumpIfTrue, negate);
}

} // namespace

void CompileCondition(CTokenNode* node, CCodeModule* m, CLabel* trueLabel, CLabel* falseLabel,
                      i32 jumpIfTrue, i32 negate) {
    if (!m) return;
    if (!node) return m->InternalError();
    CNesting level(m);
    if (level.TooDeep()) return;
    for (;;) {
        if (node->code == eHardStop) {
            node = node->GetChild(0);
        } else if (IsEmittedAs(node->code, eEmitNot)) {
            node = node->GetChild(0);
            negate = !negate;
        } else {
            break;
        }
        if (!node) return m->InternalError();
    }
    if (IsEmittedAs(node->code, eEmitRelation))
        return CompileComparison(node, m, trueLabel, falseLabel, jumpIfTrue, negate);
    if (IsEmittedAs(node->code, eEmitLogic))
        return CompileLogic(node, m, trueLabel, falseLabel, jumpIfTrue, negate);
    // Any other value: its truth is "not 0".
    Compile(node, m, nullptr, nullptr, 0);
    if (jumpIfTrue)
        m->EmitTestJump(trueLabel, !negate);
    else
        m->EmitTestJump(falseLabel, negate);
}
