// Expression typing: the one type checker of the compiler. Each node's
// type is computed once and cached in the node.
#include "decl.h"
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

// How many operands (children 0 and 1) the rule of a code looks at.
int OperandsOfRule(i32 code) {
    switch (code) {
    case eLogicalNot:
    case eBitNot:
    case ePlusUnary:
    case eMinusUnary:
    case ePlusPlus:
    case eMinusMinus:
        return 1;
    case eBrackets:
    case ePlus:
    case eMinus:
    case eMultiply:
    case eDivide:
    case eModulus:
    case eBitAnd:
    case eBitXor:
    case eBitOr:
    case eLT:
    case eLE:
    case eGT:
    case eGE:
    case eEQ:
    case eNE:
    case eLogicalAnd:
    case eLogicalOr:
    case eAssign:
        return 2;
    default:
        return 0;
    }
}

CRefPtr<CType> NewType(i32 kind) {
    return MakeRef<CType>(kind);
}

// The rule of n's code over the types its operands already carry; null when
// the operands are not accepted.
CRefPtr<CType> ApplyRule(CTokenNode* n) {
    CTokenNode* c0 = n->GetChild(0);
    CTokenNode* c1 = n->GetChild(1);
    CType* t0 = c0 ? c0->type.Get() : nullptr;
    CType* t1 = c1 ? c1->type.Get() : nullptr;
    const bool both = t0 && t1;

    switch (n->code) {
    case eBrackets:
        if (both && IsKind(t0, eTypeArray) && IsKind(t1, eTypeInt)) return t0->elementType;
        return nullptr;
    case eLogicalNot:
    case eBitNot:
    case ePlusUnary:
    case eMinusUnary:
        if (t0) return NewType(eTypeInt);
        return nullptr;
    case ePlus:
    case eMinus:
    case eMultiply:
    case eDivide:
    case eModulus:
    case eBitAnd:
    case eBitXor:
    case eBitOr:
        if (!both || !IsKind(t0, eTypeInt) || !IsKind(t1, eTypeInt)) return nullptr;
        // The left operand's type carries an enumeration on, but never the
        // null mark: null + 1 is a plain int.
        if (t0->isNull) return NewType(eTypeInt);
        return t0;
    case ePlusPlus:
    case eMinusMinus:
        if (t0 && c0->IsLValue() && IsKind(t0, eTypeInt)) return t0;
        return nullptr;
    case eLT:
    case eLE:
    case eGT:
    case eGE:
        if (both && IsKind(t0, eTypeInt) && IsKind(t1, eTypeInt)) return NewType(eTypeBool);
        return nullptr;
    case eEQ:
    case eNE: {
        if (!both) return nullptr;
        bool ints = IsKind(t0, eTypeInt) && IsKind(t1, eTypeInt);
        bool objects = (IsClass(t0) || IsNullInt(t0)) && (IsClass(t1) || IsNullInt(t1)) &&
                       (!IsClass(t0) || !IsClass(t1) || t0->IsCompatible(t1));
        if (ints || objects) return NewType(eTypeBool);
        return nullptr;
    }
    case eLogicalAnd:
    case eLogicalOr: {
        auto logical = [](const CType* t) { return IsKind(t, eTypeInt) || IsKind(t, eTypeBool); };
        if (both && logical(t0) && logical(t1)) return NewType(eTypeBool);
        return nullptr;
    }
    case eAssign:
        if (!both || !c0->IsLValue()) return nullptr;
        if (IsKind(t0, eTypeInt) && IsKind(t1, eTypeInt)) return t0;
        if (IsClass(t0) && IsClass(t1) && t0->IsCompatible(t1)) return t0;
        if (IsClass(t0) && IsNullInt(t1)) return t0;
        return nullptr;
    case eFunctionName: {
        CFunctionNameNode* call = static_cast<CFunctionNameNode*>(n);
        return call->decl ? call->decl->returnType : nullptr;
    }
    default:
        return nullptr;
    }
}

} // namespace

CType* CTokenNode::GetType() {
    if (type) return type.Get();
    // The operands are typed before the operators that use them, from the
    // deepest up, without recursion: an expression may nest deeply.
    CArray<CTokenNode*> order;
    order.Add(this);
    for (i32 i = 0; i < order.GetSize(); ++i) {
        CTokenNode* n = order[i];
        int operands = OperandsOfRule(n->code);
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
