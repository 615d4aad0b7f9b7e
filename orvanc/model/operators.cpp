#include "operators.h"

#include "token.h"

#include <array>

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

} // namespace

const OperatorFacts* FindOperator(i32 code) {
    // Asked for every node the generator meets: a table by code.
    static const std::array<const OperatorFacts*, eTokenCount> byCode = [] {
        std::array<const OperatorFacts*, eTokenCount> t{};
        for (const OperatorFacts& op : kOperators)
            if (op.code >= 0 && op.code < eTokenCount && !t[op.code]) t[op.code] = &op;
        return t;
    }();
    return code >= 0 && code < eTokenCount ? byCode[code] : nullptr;
}

bool IsEmittedAs(i32 code, OperatorEmission form) {
    const OperatorFacts* op = FindOperator(code);
    return op && op->emission == form;
}
