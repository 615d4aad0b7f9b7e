// Expression typing: the one type checker of the compiler. Each node's
// type is computed once and cached in the node.
#include "decl.h"
#include "operators.h"
#include "tree.h"
#include "types.h"

namespace {

bool IsKind(const CType* t, i32 kind) {
    return t && t->kind == kind;
}
bool IsNullInt(const CType* t) {
    return t && t->kind == eTypeInt && t->isNull;
}
bool IsClass(const CType* t) {
    return IsKind(t, eTypeClass);
}

CRefPtr<CType> NewType(i32 kind) {
    return CRefPtr<CType>(SharedType(kind));
}

// The rule of n's code over the types its operands already carry; null when
// the operands are not accepted.
CRefPtr<CType> ApplyRule(CTokenNode* n) {
    if (n->code == eFunctionName) {
        CFunctionNameNode* call = static_cast<CFunctionNameNode*>(n);
        return call->decl ? call->decl->returnType : nullptr;
    }
    const OperatorFacts* op = FindOperator(n->code);
    if (!op) return nullptr;
    CTokenNode* c0 = n->GetChild(0);
    CTokenNode* c1 = n->GetChild(1);
    CType* t0 = c0 ? c0->type.Get() : nullptr;
    CType* t1 = c1 ? c1->type.Get() : nullptr;
    const bool both = t0 && t1;

    switch (op->typing) {
    case eTypingIndex:
        if (both && IsKind(t0, eTypeArray) && IsKind(t1, eTypeInt)) return t0->elementType;
        return nullptr;
    case eTypingUnary:
        if (t0) return NewType(eTypeInt);
        return nullptr;
    case eTypingArithmetic:
        if (!both || !IsKind(t0, eTypeInt) || !IsKind(t1, eTypeInt)) return nullptr;
        // The left operand's type carries an enumeration on, but never the
        // null mark: null + 1 is a plain int.
        if (t0->isNull) return NewType(eTypeInt);
        return t0;
    case eTypingStep:
        if (t0 && c0->IsLValue() && IsKind(t0, eTypeInt)) return t0;
        return nullptr;
    case eTypingOrder:
        if (both && IsKind(t0, eTypeInt) && IsKind(t1, eTypeInt)) return NewType(eTypeBool);
        return nullptr;
    case eTypingEquality: {
        if (!both) return nullptr;
        bool ints = IsKind(t0, eTypeInt) && IsKind(t1, eTypeInt);
        bool objects = (IsClass(t0) || IsNullInt(t0)) && (IsClass(t1) || IsNullInt(t1)) &&
                       (!IsClass(t0) || !IsClass(t1) || t0->IsCompatible(t1));
        if (ints || objects) return NewType(eTypeBool);
        return nullptr;
    }
    case eTypingLogical: {
        auto logical = [](const CType* t) { return IsKind(t, eTypeInt) || IsKind(t, eTypeBool); };
        if (both && logical(t0) && logical(t1)) return NewType(eTypeBool);
        return nullptr;
    }
    case eTypingAssign:
        if (!both || !c0->IsLValue()) return nullptr;
        if (IsKind(t0, eTypeInt) && IsKind(t1, eTypeInt)) return t0;
        if (IsClass(t0) && IsClass(t1) && t0->IsCompatible(t1)) return t0;
        if (IsClass(t0) && IsNullInt(t1)) return t0;
        return nullptr;
    }
    return nullptr;
}

} // namespace

CType* CTokenNode::GetType() {
    if (type) return type.Get();
    // The operands are typed before the operators that use them, from the
    // deepest up, without recursion: an expression may nest deeply.
    CNodeList order;
    order.Add(this);
    for (i32 i = 0; i < order.GetSize(); ++i) {
        CTokenNode* n = order[i];
        const OperatorFacts* op = FindOperator(n->code);
        int operands = op ? op->operands : 0;
        for (int j = 0; j < operands; ++j) {
            CTokenNode* c = n->GetChild(j);
            if (c && !c->type) order.Add(c);
        }
    }
    for (i32 i = order.GetSize() - 1; i >= 0; --i) {
        CTokenNode* n = order[i];
        if (!n->type) n->type = ApplyRule(n);
    }
    return type.Get();
}

int CTokenNode::IsLValue() {
    return GetTokenClass(code) == eTokenClassIdentifier || code == eBrackets ? 1 : 0;
}
