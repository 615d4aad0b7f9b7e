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
                       EJumpWhen when, ESense sense) {
    i32 code = sense == eNegated ? FindOperator(node->code)->negated : node->code;
    RightOperand right;
    if (!CompileOperands(node, m, right)) return;
    if (right.node)
        m->EmitCompareNode(right.node);
    else
        m->EmitCompareConstant(right.constant);
    ReleaseTemporary(right.temporary);
    // With the left value in a temporary, the CMP compares right with left.
    EOperandOrder order = right.temporary ? eRightWithLeft : eLeftWithRight;
    m->EmitCompareJump(code, when == eJumpWhenTrue ? trueLabel : falseLabel, when, order);
}

void CompileLogic(CTokenNode* node, CCodeModule* m, CLabel* trueLabel, CLabel* falseLabel,
                  EJumpWhen when, ESense sense) {
    CTokenNode* first = node->GetChild(0);
    CTokenNode* second = node->GetChild(1);
    if (!first || !second) return m->InternalError();
    // De Morgan: a negated '||' is a conjunction, a negated '&&' a disjunction.
    int conjunction = (node->code == eLogicalAnd) == (sense == eAsWritten);
    CRefPtr<CLabel> middle = NewBlockLabel(node, m);
    if (!middle) m->InternalError();
    if (conjunction)
        CompileCondition(first, m, middle.Get(), falseLabel, eJumpWhenFalse, sense);
    else
        CompileCondition(first, m, trueLabel, middle.Get(), eJumpWhenTrue, sense);
    m->PlaceLabel(middle.Get());
    CompileCondition(second, m, trueLabel, falseLabel, when, sense);
}

} // namespace

void CompileCondition(CTokenNode* node, CCodeModule* m, CLabel* trueLabel, CLabel* falseLabel,
                      EJumpWhen when, ESense sense) {
    if (!m) return;
    if (!node) return m->InternalError();
    CNesting level(m);
    if (level.TooDeep()) return;
    for (;;) {
        if (node->code == eHardStop) {
            node = node->GetChild(0);
        } else if (IsEmittedAs(node->code, eEmitNot)) {
            node = node->GetChild(0);
            sense = Negated(sense);
        } else {
            break;
        }
        if (!node) return m->InternalError();
    }
    if (IsEmittedAs(node->code, eEmitRelation))
        return CompileComparison(node, m, trueLabel, falseLabel, when, sense);
    if (IsEmittedAs(node->code, eEmitLogic))
        return CompileLogic(node, m, trueLabel, falseLabel, when, sense);
    // Any other value: its truth is "not 0".
    Compile(node, m, nullptr, nullptr, eLoad);
    if (when == eJumpWhenTrue)
        m->EmitTestJump(trueLabel, sense == eAsWritten ? eJumpWhenTrue : eJumpWhenFalse);
    else
        m->EmitTestJump(falseLabel, sense == eAsWritten ? eJumpWhenFalse : eJumpWhenTrue);
}
