// The expression parser: Expression1 opens an expression under a sentinel,
// Expression2 takes its tokens one at a time and builds the tree in place
// by precedence, Expression3 checks and closes it. Names are resolved as
// they arrive, calls when their ')' arrives.
//
//   expression := operand { binary-operator operand }
//   operand    := { prefix-operator } primary { postfix-operator | '[' expression ']' }
//   primary    := literal | 'state' | name | object-name '.' member-name | call
//               | '(' expression ')'
//   call       := function-name [ '(' [ expression { ',' expression } ] ')' ]
//
// No state recurses: MayFollow decides from the classes of the previous and
// the current token whether the token continues the expression, and a token
// that does not ends it and goes back to the state that asked for it.
// Precedence and associativity come from the token table.
#include "parser.h"

#include <new>

namespace {

// Types of a call's signature (result, arguments, end) that need no heap
// block: nearly every call has fewer arguments.
constexpr i32 kInlineCallTypes = 16;

bool IsCallOpen(const CTokenNode* n) {
    return n && n->code == eParenthesesLeft && n->parent && n->parent->code == eFunctionName;
}

// A type as a script spells it.
const char* TypeText(const CType* t) {
    if (t->isNull) return "null";
    if (const char* keyword = TypeKeyword(t->kind)) return keyword;
    return t->name.IsEmpty() ? "?" : t->name.GetText();
}

// A call as its arguments' types make it: "Name(int, unit)". types holds
// the return slot first and ends with a null.
CSharedString CallText(const CSharedString& name, CType* const* types) {
    CSharedString text = name + "(";
    for (int i = 1; types[i]; ++i) {
        if (i > 1) text = text + ", ";
        text = text + TypeText(types[i]);
    }
    return text + ")";
}

} // namespace

// Rows: the class of the previous token; columns: the class of the current
// one. After ']' an identifier may not follow ("a[i] b" would hang b under
// the index node, where nothing reads it), but another ']' may, so that
// indexes nest: a[b[i]].
const i32 CParser::MayFollow[eTokenClassCount][eTokenClassCount] = {
    // 0 1  2  3  4  5  6  7  8  9 10 11 12 13
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, // 0 none
    {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0}, // 1 binary operator
    {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0}, // 2 prefix operator
    {0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, // 3 postfix operator
    {0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, // 4 literal
    {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0}, // 5 '('
    {0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, // 6 ')' ',' ':'
    {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0}, // 7 start
    {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, // 8 function name
    {0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0}, // 9 identifier
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, // 10 '.'
    {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0}, // 11 '['
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0}, // 12 ']'
    {0, 0, 1, 0, 1, 1, 1, 0, 1, 1, 0, 0, 0, 0}, // 13 '(' of a call
};

// Expression1, Expression2 and Expression3 are silent in the trace, as they
// have always been: a trace shows the statements, not each token of an
// expression.
void CParser::Expression1() {
    previousClass = eTokenClassStart;
    expressionTokens = 0;
    CRefPtr<CTokenNode> sentinel = MakeRef<CTokenNode>(eHardStop);
    OpenNode(sentinel.Get());
    expressionRoot = sentinel.Get();
    // The first token goes to Expression2, which returns to Expression3
    // when a token does not continue the expression.
    state = &CParser::Expression2;
    lexer.UngetToken();
    PushContinuation(&CParser::Expression3);
}

int CParser::ResolveCall(CFunctionNameNode* call) {
    if (!call->decl) {
        SetError(eInternalError);
        return 0;
    }
    // The arguments run up to the first empty slot.
    i32 count = 0;
    while (call->GetChild(count))
        ++count;
    // {result, arguments..., end}; a call of a few arguments needs no heap
    // block for the list.
    CType* inlineTypes[kInlineCallTypes];
    CArray<CType*> heapTypes;
    CType** types = inlineTypes;
    if (count + 2 > kInlineCallTypes) {
        heapTypes.SetSize(count + 2);
        if (heapTypes.GetSize() != count + 2) throw std::bad_alloc();
        types = heapTypes.GetData();
    }
    types[0] = SharedType(eTypeVoid);
    for (i32 i = 0; i < count; ++i) {
        CType* t = call->GetChild(i)->GetType();
        if (!t) {
            SetError(eInvalidType);
            return 0;
        }
        types[i + 1] = t;
    }
    types[count + 1] = nullptr;

    const CNameKey name(call->decl->name);
    CType* owner = call->object ? call->object->type.Get() : baseClass.Get();
    CFunctionDecl* decl = owner ? owner->FindFunction(name, types + 1, count) : nullptr;
    if (!decl) {
        CTokenNode* cls = FindParent(call, eClass, eRoot, 0);
        if (!cls) {
            SetError(eInternalError);
            return 0;
        }
        // The script's functions are asked with a signature.
        CRefPtr<CFunctionDecl> signature =
            MakeRef<CFunctionDecl>(call->decl->name, static_cast<CType* const*>(types));
        decl = static_cast<CClassNode*>(cls)->FindFunctionSignature(signature.Get());
    }
    if (!decl) {
        SetError(eNoSuitableFunction, CallText(call->decl->name, types).GetText());
        return 0;
    }
    // Name resolution checked the first declaration of the name; the
    // overload that fits the arguments must allow the dot as well.
    if (call->object && !decl->isScript && !decl->isDotCallable) {
        SetError(eIllegalAfterDot, decl->name.GetText());
        return 0;
    }
    call->decl = decl;
    return 1;
}

bool CParser::AdmitExpressionToken(i32& kind) {
    const i32 code = lexer.token.code;
    // A function name without '(' is a call without arguments.
    if (previousClass == eTokenClassCall && code != eParenthesesLeft) {
        if (!currentNode || currentNode->code != eFunctionName) {
            SetError(eInternalError);
            return false;
        }
        if (!ResolveCall(static_cast<CFunctionNameNode*>(currentNode.Get()))) return false;
        previousClass = eTokenClassClose;
    }

    i32 c = code == eState ? eTokenClassIdentifier : GetTokenClass(code);
    kind = code;
    if (!MayFollow[previousClass][c]) {
        kind = GetTokenAlternate(code);
        c = GetTokenClass(kind);
    }
    const bool admitted = MayFollow[previousClass][c] != 0;
    previousClass = c;
    if (!admitted) {
        // The token ends the expression: Expression3 gets it, and then the
        // state that asked for the expression.
        lexer.UngetToken();
        PopContinuation();
        return false;
    }
    if (++expressionTokens > kMaxExpressionTokens) {
        SetError(eExpressionTooLong);
        return false;
    }
    return true;
}

void CParser::OpenLiteral() {
    switch (lexer.token.code) {
    case eState: {
        CVariable* v = FindStateVariable(currentNode.Get());
        if (!v) {
            SetError(eInternalError);
            return;
        }
        OpenNode(MakeRef<CIdentifierNode>(v).Get());
        return;
    }
    case eNumber:
        OpenNode(MakeRef<CConstantNode>(lexer.token.number).Get());
        return;
    case eQuotedString:
        OpenNode(MakeRef<CConstantNode>(static_cast<const char*>(lexer.token.text)).Get());
        return;
    case eTrue:
        OpenNode(MakeRef<CConstantNode>(1).Get());
        return;
    case eFalse:
        OpenNode(MakeRef<CConstantNode>(0).Get());
        return;
    default: { // eNull
        CRefPtr<CConstantNode> node = MakeRef<CConstantNode>(0);
        node->constant->type = SharedNullType();
        node->type = node->constant->type;
        OpenNode(node.Get());
        return;
    }
    }
}

void CParser::OpenParenthesis() {
    CRefPtr<CTokenNode> open = MakeRef<CTokenNode>(eParenthesesLeft);
    currentNode->SetChild(open.Get(), -1);
    if (currentNode->code == eFunctionName) previousClass = eTokenClassCallOpen;
    currentNode = open;
}

void CParser::NextCallArgument() {
    // An open '(' as the current node holds no argument yet.
    CTokenNode* p = currentNode->code == eParenthesesLeft
                        ? nullptr
                        : FindParent(currentNode.Get(), eParenthesesLeft, eHardStop, 0);
    if (!p || !IsCallOpen(p)) {
        SetError(eCommaOutsideCall);
        return;
    }
    CRefPtr<CTokenNode> holder(p);
    CRefPtr<CTokenNode> call(p->parent);
    // The argument takes the holder's place; the holder moves on to
    // collect the next one.
    holder->Collapse();
    call->SetChild(holder.Get(), -1);
    currentNode = holder;
    previousClass = eTokenClassOpen;
}

void CParser::CloseParenthesis() {
    CTokenNode* p = currentNode->code == eParenthesesLeft
                        ? currentNode.Get()
                        : FindParent(currentNode.Get(), eParenthesesLeft, eHardStop, 0);
    if (!p) {
        // The ')' belongs to the statement around the expression.
        lexer.UngetToken();
        PopContinuation();
        return;
    }
    CRefPtr<CTokenNode> holder(p);
    CTokenNode* first = holder->GetChild(0);
    if (IsCallOpen(holder.Get())) {
        CRefPtr<CTokenNode> call(holder->parent);
        if (first) {
            first->priority = GetTokenPrecedence(eParentheses);
            holder->Collapse();
        } else {
            call->RemoveLastChild();
        }
        currentNode = call;
        ResolveCall(static_cast<CFunctionNameNode*>(call.Get()));
        return;
    }
    if (!first) {
        SetError(eUnpairedParenthesis);
        return;
    }
    currentNode = first;
    first->priority = GetTokenPrecedence(eParentheses);
    holder->Collapse();
}

void CParser::CloseBracket() {
    CTokenNode* p = FindParent(currentNode.Get(), eBracketsLeft, eHardStop, 0);
    if (!p) {
        SetError(eUnpairedBracket);
        return;
    }
    currentNode = p;
    p->code = eBrackets;
    p->priority = GetTokenPrecedence(eParentheses);
}

void CParser::Expression2() {
    i32 kind = 0;
    if (!AdmitExpressionToken(kind)) return;
    switch (lexer.token.code) {
    case eText:
        ResolveIdentifier();
        return;
    case eState:
    case eNumber:
    case eQuotedString:
    case eTrue:
    case eFalse:
    case eNull:
        OpenLiteral();
        return;
    case eParenthesesLeft:
        OpenParenthesis();
        return;
    case eComma:
        NextCallArgument();
        return;
    case eParenthesesRight:
        CloseParenthesis();
        return;
    case eBracketsRight:
        CloseBracket();
        return;
    default: {
        // An operator, as the alternate code when the token's own class may
        // not stand here (a unary minus for a binary one, say).
        CRefPtr<CTokenNode> node = MakeRef<CTokenNode>(kind);
        currentNode->InsertByPriority(node.Get(), -1, GetTokenAssociativity(kind));
        currentNode = node;
        return;
    }
    }
}

void CParser::ResolveMember(const char* name) {
    CRefPtr<CTokenNode> dot = currentNode;
    CRefPtr<CTokenNode> left(dot->GetChild(0));
    CIdentifierNode* object =
        left && left->code == eText ? static_cast<CIdentifierNode*>(left.Get()) : nullptr;
    if (!object || !object->variable || !object->variable->type ||
        object->variable->type->kind != eTypeClass) {
        SetError(eExpectedObjectBeforeDot);
        return;
    }
    CRefPtr<CVariable> objectVariable = object->variable;
    CType* t = objectVariable->type.Get();
    CRefPtr<CTokenNode> member;
    CFunctionDecl* decl = nullptr;
    const CNameKey key(name);
    if (CVariable* v = t->FindVariable(key)) {
        CRefPtr<CIdentifierNode> n = MakeRef<CIdentifierNode>(v);
        n->object = objectVariable;
        member = n;
    } else {
        decl = t->FindFunctionByName(key);
        if (!decl) {
            SetError(eUnknownMember, name);
            return;
        }
        CRefPtr<CFunctionNameNode> n = MakeRef<CFunctionNameNode>(decl);
        n->object = objectVariable;
        member = n;
    }
    // The member takes the place of the '.' node; the object node and
    // the '.' go.
    left->SetChild(member.Get(), -1);
    left->Collapse();
    dot->Collapse();
    currentNode = member;
    if (decl) {
        previousClass = eTokenClassCall;
        if (!decl->isDotCallable) SetError(eIllegalAfterDot, name);
    }
}

bool CParser::ResolveLocal(const CNameKey& name, CTokenNode*& lastBlock) {
    // One walk up to the class: the blocks from the innermost out, and the
    // routine's parameters just before the class block, which holds the
    // members. Routines do not nest and lie below the class block, so the
    // nearest one has been passed when the class block is reached.
    lastBlock = nullptr;
    CTokenNode* routine = nullptr;
    CTokenNode* from = expressionRoot ? expressionRoot : currentNode.Get();
    CTokenNode* a = from ? from->parent : nullptr;
    for (; a && a->code != eClass; a = a->parent) {
        const i32 code = a->code;
        if (code != eBlockInstruction) {
            if (!routine && (code == eCommand || code == eEvent || code == eFunction)) routine = a;
            continue;
        }
        lastBlock = a;
        if (a->parent && a->parent->code == eClass) {
            if (CVariableList* params = GetRoutineVariables(routine)) {
                if (CVariable* v = params->Find(name)) {
                    OpenNode(MakeRef<CIdentifierNode>(v).Get());
                    return true;
                }
            }
        }
        // A block without a list yet declares nothing: no list is made for
        // the lookup.
        CVariableList* vars = static_cast<CBlockNode*>(a)->variables.Get();
        if (CVariable* v = vars ? vars->Find(name) : nullptr) {
            OpenNode(MakeRef<CIdentifierNode>(v).Get());
            return true;
        }
    }
    if (!lastBlock) {
        SetError(eInternalError);
        return true;
    }
    return false;
}

void CParser::ResolveClassName(const char* name, const CNameKey& key, CTokenNode* lastBlock) {
    if (!baseClass) {
        SetError(eInternalError);
        return;
    }
    if (CVariable* v = baseClass->FindVariable(key)) {
        OpenNode(MakeRef<CIdentifierNode>(v).Get());
        return;
    }
    i32 value = 0;
    if (baseClass->FindConstant(key, &value)) {
        OpenNode(MakeRef<CConstantNode>(value).Get());
        return;
    }
    if (CTokenNode* cls = FindParent(lastBlock, eClass, eRoot, 0)) {
        if (CFunctionNode* g = static_cast<CClassNode*>(cls)->FindFunctionNode(name)) {
            CRefPtr<CFunctionNameNode> n = MakeRef<CFunctionNameNode>(g->GetSignature());
            n->isClassFunction = 1;
            OpenNode(n.Get());
            previousClass = eTokenClassCall;
            return;
        }
    }
    if (CFunctionDecl* decl = baseClass->FindFunctionByName(key)) {
        OpenNode(MakeRef<CFunctionNameNode>(decl).Get());
        previousClass = eTokenClassCall;
        return;
    }
    i32 index = FindState(name);
    if (index >= 0) {
        OpenNode(MakeRef<CConstantNode>(index).Get());
        return;
    }
    SetError(eUnknownIdentifier, name);
}

// Identifiers resolve from the innermost scope out: a member after '.';
// else the blocks' variables and the routine's parameters; else the
// class's members and constants, its script functions, its built-in
// functions, and last its states by name.
void CParser::ResolveIdentifier() {
    const char* name = lexer.token.text;
    if (currentNode->code == eDot) {
        ResolveMember(name);
        return;
    }
    // One key for every scope the name is looked up in.
    const CNameKey key(name);
    CTokenNode* lastBlock = nullptr;
    if (ResolveLocal(key, lastBlock)) return;
    ResolveClassName(name, key, lastBlock);
}

// Checks that every operator under the sentinel has its operands and no
// '(' stays open, then closes the sentinel and hands the token that ended
// the expression back to the state that asked for it.
void CParser::Expression3() {
    CTokenNode* x = currentNode.Get();
    for (; x && x->code != eHardStop; x = x->parent) {
        switch (GetTokenClass(x->code)) {
        case eTokenClassBinary:
            if (!x->GetChild(0) || !x->GetChild(1) || x->GetChild(2)) {
                SetError(eBinaryOperands);
                return;
            }
            break;
        case eTokenClassPrefix:
        case eTokenClassPostfix:
            if (!x->GetChild(0) || x->GetChild(1)) {
                SetError(ePrefixOperand);
                return;
            }
            break;
        case eTokenClassOpen:
            SetError(eUnpairedParenthesis);
            return;
        default:
            break;
        }
    }
    if (!x) {
        SetError(eInternalError);
        return;
    }
    CTokenNode* e = x->GetChild(0);
    if (e && !e->GetType()) {
        SetError(eInvalidType);
        return;
    }
    currentNode = x->parent;
    expressionRoot = nullptr;
    lexer.UngetToken();
    PopContinuation();
}
