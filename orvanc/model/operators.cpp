// The operator table made from operators.def, checked at compile time (the
// relations are closed under negation and mirroring) and laid out by token
// code, since the typing and the code generator ask it for every node.
#include "operators.h"

#include "token.h"

namespace {

constexpr OperatorFacts kOperators[] = {
#define OPERATOR(code, operands, typing, rotates, emission, x86, negated, mirrored)                \
    {code, operands, eTyping##typing, rotates != 0, eEmit##emission, negated, mirrored},
#include "operators.def"
};

constexpr bool IsRelation(i32 code) {
    for (const OperatorFacts& op : kOperators)
        if (op.code == code) return op.emission == eEmitRelation;
    return false;
}

// A relation's negation and mirror image are relations of the table: the
// conditions turn one into the other.
constexpr bool RelationsAreClosed() {
    for (const OperatorFacts& op : kOperators)
        if (op.emission == eEmitRelation && (!IsRelation(op.negated) || !IsRelation(op.mirrored)))
            return false;
    return true;
}
static_assert(RelationsAreClosed(), "a relation's negated and mirrored codes are relations");

// Asked for every node the generator meets: a table by code, made at
// compile time, so that a look-up is one load.
constexpr OperatorsByCode MakeOperatorsByCode() {
    OperatorsByCode t{};
    for (const OperatorFacts& op : kOperators)
        if (op.code >= 0 && op.code < eTokenCount && !t.of[op.code]) t.of[op.code] = &op;
    return t;
}

} // namespace

constexpr OperatorsByCode g_OperatorsByCode = MakeOperatorsByCode();

bool IsEmittedAs(i32 code, OperatorEmission form) {
    const OperatorFacts* op = FindOperator(code);
    return op && op->emission == form;
}
