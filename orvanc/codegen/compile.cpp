// Code generation: the walk over the syntax tree. Both passes make exactly
// the same walk and the same decisions; only pass 1 (emitEnabled 1) writes
// code, data and table rows, so pass 0 creates in advance the temporaries
// that pass 1 needs when it reserves a routine's frame.
#include "codemodule.h"
#include "decl.h"
#include "growth.h"
#include "operators.h"
#include "tree.h"
#include "types.h"
#include "variables.h"

namespace {

// The value a state returns when its body names no other.
constexpr i32 kDefaultStateResult = 20;

// Counts a generator fault; false, for the callers that give up on it.
bool InternalFault(CCodeModule* m) {
    m->InternalError();
    return false;
}

int IsAbsent(const CTokenNode* n) {
    return !n || n->code == eDummy;
}

// The body block of the routine around node: the outermost block below the
// class's own; null when node lies in no routine body.
CBlockNode* RoutineBody(CTokenNode* node) {
    // One walk up to the class, keeping the last block met below its block.
    CTokenNode* body = nullptr;
    for (CTokenNode* a = node ? node->parent : nullptr; a && a->code != eClass; a = a->parent) {
        if (a->code != eBlockInstruction) continue;
        if (a->parent && a->parent->code == eClass) break;
        body = a;
    }
    return NodeCast<CBlockNode>(body);
}

void CompileChildren(CTokenNode* node, CCodeModule* m, CLabel* end, CLabel* brk, EAccess access) {
    for (i32 i = 0; i < node->GetChildCount(); ++i)
        if (CTokenNode* c = node->GetChild(i)) Compile(c, m, end, brk, access);
}

// Whether generating node may take a temporary: an arithmetic operator or a
// comparison whose right operand is neither a literal nor an identifier keeps
// its left value in one (the only two places that take one).
int MayTakeTemporary(CTokenNode* node) {
    return AnyNodeIn(node, [](CTokenNode* n) {
        const OperatorFacts* op = FindOperator(n->code);
        if (!op) return false;
        switch (op->emission) {
        case eEmitAlu:
        case eEmitMultiply:
        case eEmitDivide:
        case eEmitModulus:
        case eEmitRelation:
            break;
        default:
            return false;
        }
        CTokenNode* right = n->GetChild(1);
        if (!right) return false;
        i32 cls = GetTokenClass(right->code);
        return cls != eTokenClassLiteral && cls != eTokenClassIdentifier;
    });
}

// The statements of a block. Pass 0 only makes the temporaries that pass 1
// reserves in the frame, so it passes by the statements that cannot take one.
void CompileStatements(CTokenNode* block, CCodeModule* m, CLabel* end, CLabel* brk,
                       EAccess access) {
    for (i32 i = 0; i < block->GetChildCount(); ++i) {
        CTokenNode* c = block->GetChild(i);
        if (c && (m->emitEnabled || MayTakeTemporary(c))) Compile(c, m, end, brk, access);
    }
}

// Compiles child i as a value; a missing operand is a generator fault.
void CompileOperand(CTokenNode* node, i32 i, CCodeModule* m, EAccess access = eLoad) {
    CTokenNode* c = node->GetChild(i);
    if (!c) return m->InternalError();
    Compile(c, m, nullptr, nullptr, access);
}

void SetOffsets(CVariableList* list, i32 first) {
    if (!list) return;
    for (int i = 0; i < list->GetCount(); ++i)
        if (CVariable* v = list->GetAt(i)) v->offset = first + RoutineFrame::kSlot * i;
}

int IsNullLiteral(CTokenNode* n) {
    // Only a constant node has the code of a number; the code is the cheap
    // test, the cast the safe one.
    CConstantNode* c = n && n->code == eNumber ? NodeCast<CConstantNode>(n) : nullptr;
    return c && c->constant && c->constant->type && c->constant->type->kind == eTypeInt &&
           c->constant->type->isNull;
}

// Whether the value of an expression is dropped: an expression statement, a
// verify, or the initialisation or step of a for.
int IsValueDropped(CTokenNode* expr) {
    CTokenNode* p = expr ? expr->parent : nullptr;
    if (!p || p->code != eHardStop || !p->parent) return 0;
    CTokenNode* q = p->parent;
    if (q->code == eBlockInstruction || q->code == eVerify) return 1;
    return q->code == eFor && (q->GetChild(0) == p || q->GetChild(2) == p);
}

// --- statements ---

void CompileIf(CTokenNode* node, CCodeModule* m, CLabel* end, CLabel* brk) {
    CRefPtr<CLabel> thenLabel = NewBlockLabel(node, m);
    CRefPtr<CLabel> elseLabel = NewBlockLabel(node, m);
    CRefPtr<CLabel> endLabel = NewBlockLabel(node, m);
    CTokenNode* cond = node->GetChild(0);
    CTokenNode* elseStmt = node->GetChild(2);
    if (cond)
        CompileCondition(cond, m, thenLabel.Get(), elseLabel.Get(), eJumpWhenFalse, eAsWritten);
    m->PlaceLabel(thenLabel.Get());
    if (CTokenNode* s = node->GetChild(1)) Compile(s, m, end, brk, eLoad);
    if (elseStmt) m->EmitJump(endLabel.Get());
    m->PlaceLabel(elseLabel.Get());
    if (elseStmt) Compile(elseStmt, m, end, brk, eLoad);
    m->PlaceLabel(endLabel.Get());
}

void CompileWhile(CTokenNode* node, CCodeModule* m, CLabel* end) {
    CRefPtr<CLabel> top = NewBlockLabel(node, m);
    CRefPtr<CLabel> body = NewBlockLabel(node, m);
    CRefPtr<CLabel> loopEnd = NewBlockLabel(node, m);
    m->PlaceLabel(top.Get());
    if (CTokenNode* cond = node->GetChild(0))
        CompileCondition(cond, m, body.Get(), loopEnd.Get(), eJumpWhenFalse, eAsWritten);
    m->PlaceLabel(body.Get());
    if (CTokenNode* s = node->GetChild(1)) Compile(s, m, end, loopEnd.Get(), eLoad);
    m->EmitLoopGuard(end);
    m->EmitJump(top.Get());
    m->PlaceLabel(loopEnd.Get());
}

void CompileFor(CTokenNode* node, CCodeModule* m, CLabel* end) {
    CRefPtr<CLabel> top = NewBlockLabel(node, m);
    CRefPtr<CLabel> body = NewBlockLabel(node, m);
    CRefPtr<CLabel> loopEnd = NewBlockLabel(node, m);
    CTokenNode* init = node->GetChild(0);
    CTokenNode* cond = node->GetChild(1);
    CTokenNode* step = node->GetChild(2);
    if (!IsAbsent(init)) Compile(init, m, nullptr, nullptr, eLoad);
    m->PlaceLabel(top.Get());
    if (!IsAbsent(cond))
        CompileCondition(cond, m, body.Get(), loopEnd.Get(), eJumpWhenFalse, eAsWritten);
    m->PlaceLabel(body.Get());
    m->EmitLoopGuard(end);
    if (CTokenNode* s = node->GetChild(3)) Compile(s, m, end, loopEnd.Get(), eLoad);
    if (!IsAbsent(step)) Compile(step, m, nullptr, nullptr, eLoad);
    m->EmitJump(top.Get());
    m->PlaceLabel(loopEnd.Get());
}

void CompileDo(CTokenNode* node, CCodeModule* m, CLabel* end) {
    CRefPtr<CLabel> top = NewBlockLabel(node, m);
    CRefPtr<CLabel> loopEnd = NewBlockLabel(node, m);
    m->PlaceLabel(top.Get());
    if (CTokenNode* s = node->GetChild(0)) Compile(s, m, end, loopEnd.Get(), eLoad);
    m->EmitLoopGuard(end);
    // Back to the top while the condition holds.
    if (CTokenNode* cond = node->GetChild(1))
        CompileCondition(cond, m, loopEnd.Get(), top.Get(), eJumpWhenFalse, eNegated);
    m->PlaceLabel(loopEnd.Get());
}

void StoreState(CTokenNode* node, CCodeModule* m) {
    CVariable* state = FindStateVariable(node);
    if (!state) return m->InternalError();
    m->EmitStoreVariable(state);
}

void CompileReturn(CTokenNode* node, CCodeModule* m, CLabel* end) {
    CTokenNode* value = node->GetChild(0);
    if (FindParent(node, eState, eClass)) {
        // return [next state [, value]]: a return without a state name
        // keeps the current state.
        if (value) {
            Compile(value, m, nullptr, nullptr, eLoad);
            StoreState(node, m);
        }
        if (CTokenNode* result = value ? node->GetChild(1) : nullptr)
            Compile(result, m, nullptr, nullptr, eLoad);
        else
            m->EmitLoadImmediate(kDefaultStateResult);
    } else if (value) {
        Compile(value, m, nullptr, nullptr, eLoad);
    }
    m->EmitJump(end);
}

void CompileStateInstr(CTokenNode* node, CCodeModule* m) {
    // A state statement without a name changes nothing.
    CTokenNode* index = node->GetChild(0);
    if (!index) return;
    Compile(index, m, nullptr, nullptr, eLoad);
    StoreState(node, m);
}

// --- expressions ---

// A comparison, '!', '&&' or '||' standing for a value gives 1 or 0.
void CompileTruthValue(CTokenNode* node, CCodeModule* m) {
    CRefPtr<CLabel> isTrue = NewBlockLabel(node, m);
    CRefPtr<CLabel> isFalse = NewBlockLabel(node, m);
    CRefPtr<CLabel> done = NewBlockLabel(node, m);
    CompileCondition(node, m, isTrue.Get(), isFalse.Get(), eJumpWhenFalse, eAsWritten);
    m->PlaceLabel(isTrue.Get());
    m->EmitLoadImmediate(1);
    m->EmitJump(done.Get());
    m->PlaceLabel(isFalse.Get());
    m->EmitClearResult();
    m->PlaceLabel(done.Get());
}

void CompileArithmetic(CTokenNode* node, CCodeModule* m) {
    RightOperand right;
    if (!CompileOperands(node, m, right)) return;
    if (right.temporary)
        m->EmitBinaryTemp(node->code, right.node);
    else if (right.node)
        m->EmitBinaryNode(node->code, right.node);
    else
        m->EmitBinaryConstant(node->code, right.constant);
    ReleaseTemporary(right.temporary);
}

CFunctionDecl* FindArrayFunction(CType* array, const char* name,
                                 std::initializer_list<CType*> types) {
    if (!array || !array->base) return nullptr;
    CRefPtr<CFunctionDecl> signature = MakeRef<CFunctionDecl>(name, types);
    return array->base->FindFunction(signature.Get());
}

void CompileIndex(CTokenNode* node, CCodeModule* m, EAccess access) {
    CTokenNode* arrayNode = node->GetChild(0);
    CTokenNode* indexNode = node->GetChild(1);
    if (!arrayNode || !indexNode) return m->InternalError();
    CType* a = arrayNode->GetType();
    CType* i = indexNode->GetType();
    CType* e = a ? a->elementType.Get() : nullptr;
    if (!a || !i || !e) return m->InternalError();
    if (access == eLoad) {
        CFunctionDecl* getAt = FindArrayFunction(a, "$GetAt", {e, a, i});
        if (!getAt) m->InternalError();
        Compile(arrayNode, m, nullptr, nullptr, eLoad);
        m->EmitPushResult();
        Compile(indexNode, m, nullptr, nullptr, eLoad);
        m->EmitPushResult();
        m->EmitCall(getAt);
        return;
    }
    CFunctionDecl* setAt = FindArrayFunction(a, "$SetAt", {e, e, a, i});
    if (!setAt) m->InternalError();
    // $SetAt returns nothing: where the stored value is used further, it is
    // kept across the call.
    int keep = !IsValueDropped(node->parent);
    if (keep) m->EmitPushResult();
    m->EmitPushResult();
    Compile(arrayNode, m, nullptr, nullptr, eLoad);
    m->EmitPushResult();
    Compile(indexNode, m, nullptr, nullptr, eLoad);
    m->EmitPushResult();
    m->EmitCall(setAt);
    if (keep) m->EmitPopResult();
}

void CompileAssign(CTokenNode* node, CCodeModule* m) {
    CTokenNode* left = node->GetChild(0);
    CTokenNode* right = node->GetChild(1);
    if (!left || !right) return m->InternalError();
    CType* t = left->GetType();
    if (!t || t->kind != eTypeClass) {
        Compile(right, m, nullptr, nullptr, eLoad);
        Compile(left, m, nullptr, nullptr, eStore);
        return;
    }
    // Objects are counted: the new one is taken before the old one is let
    // go, so that assigning an object to itself keeps it alive. Classes
    // that the game does not count have neither function; nothing is called.
    CFunctionDecl* release = FindHelperFunction(t, "$Release", t);
    if (IsNullLiteral(right)) {
        if (release) {
            Compile(left, m, nullptr, nullptr, eLoad);
            m->EmitPushResult();
            m->EmitCall(release);
        }
        Compile(right, m, nullptr, nullptr, eLoad);
        Compile(left, m, nullptr, nullptr, eStore);
        return;
    }
    CType* r = right->GetType();
    CFunctionDecl* addRef = r ? FindHelperFunction(r, "$AddRef", r) : nullptr;
    Compile(right, m, nullptr, nullptr, eLoad);
    if (addRef || release) m->EmitPushResult();
    if (addRef) {
        m->EmitPushResult();
        m->EmitCall(addRef);
    }
    if (release) {
        Compile(left, m, nullptr, nullptr, eLoad);
        m->EmitPushResult();
        m->EmitCall(release);
    }
    if (addRef || release) m->EmitPopResult();
    Compile(left, m, nullptr, nullptr, eStore);
}

void CompileOperator(CTokenNode* node, OperatorEmission form, CCodeModule* m, EAccess access) {
    switch (form) {
    case eEmitIndex:
        return CompileIndex(node, m, access);
    case eEmitAlu:
    case eEmitMultiply:
    case eEmitDivide:
    case eEmitModulus:
        return CompileArithmetic(node, m);
    case eEmitAssign:
        return CompileAssign(node, m);
    case eEmitRelation:
    case eEmitLogic:
    case eEmitNot:
        return CompileTruthValue(node, m);
    case eEmitUnary:
        CompileOperand(node, 0, m);
        return m->EmitUnary(node->code);
    case eEmitStep:
        CompileOperand(node, 0, m);
        m->EmitUnary(node->code);
        return CompileOperand(node, 0, m, eStore);
    }
}

int CallsLoopingFunction(CTokenNode* node);

// The end label of the routine or function whose body holds node: the first
// label of the body block (the routine makes it before its statements).
CLabel* RoutineEndLabel(CTokenNode* node) {
    CBlockNode* body = RoutineBody(node);
    return body && body->labels ? body->GetLabels()->GetAt(0) : nullptr;
}

// After a call of a script function that loops (itself or through the
// functions it calls): leave the routine when the call used up the budget.
void CompileBudgetCheck(CFunctionNameNode* call, CFunctionDecl* decl, CCodeModule* m) {
    if (!decl->loops) return;
    CLabel* end = RoutineEndLabel(call);
    if (!end) return m->InternalError();
    CRefPtr<CLabel> skip = NewBlockLabel(call, m);
    if (!skip) return m->InternalError();
    m->EmitBudgetCheck(end, skip.Get(), m->frameDepth);
    m->PlaceLabel(skip.Get());
}

void CompileCall(CFunctionNameNode* call, CCodeModule* m) {
    // The arguments are the children up to the first empty slot; the first
    // argument is pushed last.
    i32 n = 0;
    while (call->GetChild(n))
        ++n;
    for (i32 i = n - 1; i >= 0; --i) {
        Compile(call->GetChild(i), m, nullptr, nullptr, eLoad);
        m->EmitPushResult();
    }
    CFunctionDecl* decl = call->decl.Get();
    if (!decl) return m->InternalError();
    if (!decl->isStatic && !decl->isScript) {
        if (call->object) {
            m->EmitLoadVariable(call->object.Get());
            m->EmitPushResult();
        } else {
            m->EmitPushObject();
        }
    }
    m->EmitCall(decl);
    if (decl->isScript) CompileBudgetCheck(call, decl, m);
}

// --- routines ---

void AppendBytes(CCodeModule* m, const void* bytes, u32 n) {
    CArray<u8>& area = m->dataArea;
    int at = area.GetSize();
    if (n > static_cast<u32>(0x7FFFFFFF - at)) return m->InternalError();
    PrepareGrowth(area, static_cast<int>(n), CCodeModule::kBufferStep);
    area.SetSize(at + static_cast<int>(n));
    if (area.GetSize() != at + static_cast<int>(n)) return m->InternalError();
    if (n) memcpy(area.GetData() + at, bytes, n);
}

void AppendU32(CCodeModule* m, u32 v) {
    u8 b[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16),
               static_cast<u8>(v >> 24)};
    AppendBytes(m, b, 4);
}

// A text record: its id, and the text with its NUL when the id is 0.
u32 AppendTextRef(CCodeModule* m, u32 id, const CSharedString& text) {
    u32 at = static_cast<u32>(m->dataArea.GetSize());
    AppendU32(m, id);
    if (id == 0) AppendBytes(m, text.GetText(), static_cast<u32>(text.GetLength()) + 1);
    return at;
}

// The description, the button texts and the descriptor of a command; the
// result is the descriptor's offset.
u32 WriteCommandRecords(CCodeModule* m, CCommandNode* c) {
    u32 description = AppendTextRef(m, c->descriptionId, c->description);
    CType* buttonType = c->buttonEnum ? c->buttonEnum->type.Get() : nullptr;
    CArray<u32> buttons;
    u32 buttonVariable = 0;
    if (buttonType && buttonType->enumItems.GetSize() > 0) {
        for (int i = 0; i < buttonType->enumItems.GetSize(); ++i) {
            const CEnumItem& item = buttonType->enumItems[i];
            buttons.Add(AppendTextRef(m, item.id, item.text));
        }
        buttonVariable = static_cast<u32>(c->buttonEnum->offset);
    } else {
        buttons.Add(AppendTextRef(m, c->buttonTextId, c->buttonText));
    }
    u32 descriptor = static_cast<u32>(m->dataArea.GetSize());
    AppendU32(m, static_cast<u32>(buttons.GetSize() - 1));
    AppendU32(m, buttonVariable);
    AppendU32(m, static_cast<u32>(c->commandPriority));
    AppendU32(m, c->commandFlags);
    AppendU32(m, description);
    for (int i = 0; i < buttons.GetSize(); ++i)
        AppendU32(m, buttons[i]);
    return descriptor;
}

// Whether node calls a script function marked as looping.
int CallsLoopingFunction(CTokenNode* node) {
    return AnyNodeIn(node, [](CTokenNode* n) {
        CFunctionNameNode* call = NodeCast<CFunctionNameNode>(n);
        CFunctionDecl* decl = call ? call->decl.Get() : nullptr;
        return decl && decl->isScript && decl->loops;
    });
}

// What the kind of routine decides about its frame: its parameters, whether
// it has a function's frame, and the offset of its first parameter.
struct RoutineHead {
    CVariableList* params = nullptr;
    EFrameKind kind = eRoutineFrame;
    i32 firstParam = RoutineFrame::kInstanceArgument; // the instance data comes first
};

// A state's row of the state table, grown to hold it.
void EnterState(CStateNode* s, CCodeModule* m, u32 entry) {
    if (!m->emitEnabled) return;
    if (m->stateTable.GetSize() <= s->stateIndex) {
        PrepareGrowth(m->stateTable, s->stateIndex + 1 - m->stateTable.GetSize(),
                      CCodeModule::kListStep);
        m->stateTable.SetSize(s->stateIndex + 1);
    }
    if (m->stateTable.GetSize() > s->stateIndex)
        m->stateTable[s->stateIndex] = entry;
    else
        m->InternalError();
}

void EnterEvent(CEventNode* e, CCodeModule* m, u32 entry) {
    if (!m->emitEnabled) return;
    if (e->slot >= 0 && e->slot < m->eventTable.GetSize())
        m->eventTable[e->slot] = entry;
    else
        m->InternalError();
}

// A command's row: its entry and its descriptor, written to the data area
// first.
void EnterCommand(CCommandNode* c, CCodeModule* m, u32 entry) {
    if (!m->emitEnabled) return;
    u32 descriptor = WriteCommandRecords(m, c);
    if (c->slot >= 0 && c->slot < m->commandTable.GetSize()) {
        CommandEntry& row = m->commandTable[c->slot];
        row.entry = entry;
        row.descriptor = descriptor;
    } else {
        m->InternalError();
    }
}

void EnterFunction(CFunctionNode* f, CCodeModule* m) {
    // Made before the body, so that a recursive call finds it.
    CRefPtr<CLabel> label = MakeRef<CLabel>(0u);
    f->GetSignature()->SetLabel(label.Get());
    m->PlaceLabel(label.Get());
}

// Records where the routine starts (its table row, or a function's label)
// and fills head; false after an internal error that ends the routine.
bool EnterRoutine(CTokenNode* node, CCodeModule* m, u32 entry, RoutineHead& head) {
    switch (node->code) {
    case eState: {
        CStateNode* s = NodeCast<CStateNode>(node);
        if (!s || s->stateIndex < 0) break;
        EnterState(s, m, entry);
        return true;
    }
    case eEvent: {
        CEventNode* e = NodeCast<CEventNode>(node);
        if (!e) break;
        head.params = e->GetVariables();
        EnterEvent(e, m, entry);
        return true;
    }
    case eCommand: {
        CCommandNode* c = NodeCast<CCommandNode>(node);
        if (!c) break;
        head.params = c->GetVariables();
        EnterCommand(c, m, entry);
        return true;
    }
    case eFunction: {
        CFunctionNode* f = NodeCast<CFunctionNode>(node);
        if (!f) break;
        head.params = f->GetVariables();
        head.kind = eFunctionFrame;
        head.firstParam = 0;
        EnterFunction(f, m);
        return true;
    }
    default:
        break;
    }
    m->InternalError();
    return false;
}

// Whether the routine keeps a loop budget in EDI.
ELoopBudget RoutineLoop(CTokenNode* node, CCodeModule* m, EFrameKind kind) {
    i32 loop = m->routineLoop;
    if (loop < 0) {
        loop = ContainsLoop(node);
        if (!loop && kind == eRoutineFrame) {
            // A script function's loops count against the budget of the
            // routine that calls it, which therefore loads (and restores)
            // EDI as well.
            loop = CallsLoopingFunction(node);
        }
    }
    return loop ? eLoopBudget : eNoLoopBudget;
}

// Object locals start as null, so that the epilogue's releases are safe.
void ClearObjectLocals(CVariableList* locals, CCodeModule* m) {
    int cleared = 0;
    for (int i = 0; i < locals->GetCount(); ++i) {
        CVariable* v = locals->GetAt(i);
        if (!v || !v->type || v->type->kind != eTypeClass) continue;
        if (!cleared) m->EmitClearResult();
        cleared = 1;
        m->EmitStoreVariable(v);
    }
}

// The label before the epilogue, where every return jumps.
CRefPtr<CLabel> RoutineEndLabel(CBlockNode* body) {
    if (!body) return MakeRef<CLabel>(0u);
    if (!body->labels) body->SetLabels(MakeRef<CLabelList>().Get());
    return body->GetLabels()->NewLabel();
}

void CompileRoutine(CTokenNode* node, CCodeModule* m) {
    // Statements generated as they were read lie already where the routine
    // begins: the prologue is made after them and moved in front.
    const EarlyStatements* early =
        m->emitEnabled && m->earlyStatements && m->earlyStatements->routine == node
            ? m->earlyStatements
            : nullptr;
    const u32 prologueAt = m->GetCodeSize();
    const i32 nativeAt = m->nativeFixups.GetSize(), dataAt = m->dataFixups.GetSize();
    RoutineHead head;
    if (!EnterRoutine(node, m, early ? early->start : prologueAt, head)) return;
    SetOffsets(head.params, head.firstParam);

    CBlockNode* body = NodeCast<CBlockNode>(node->GetChild(0));
    CRefPtr<CVariableList> noLocals = MakeRef<CVariableList>();
    CVariableList* locals = body ? body->GetVariables() : noLocals.Get();
    SetOffsets(locals, 0);
    i32 frame = locals->GetTotalSize();
    ELoopBudget loop = RoutineLoop(node, m, head.kind);
    m->EmitPrologue(frame, loop, head.kind);
    // ESI, EBX, ECX (and EDI) lie below the locals of a routine.
    m->frameDepth = frame + RoutineFrame::SavedBytes(head.kind, loop);
    ClearObjectLocals(locals, m);
    CRefPtr<CLabel> end;
    if (early) {
        m->MoveCodeBefore(early->start, prologueAt, early->nativeFixupsAt, nativeAt,
                          early->dataFixupsAt, dataAt);
        // A function's label was placed where its prologue was made.
        if (CFunctionNode* f = NodeCast<CFunctionNode>(node))
            if (CLabel* l = f->GetSignature() ? f->GetSignature()->GetLabel() : nullptr)
                l->position = early->start;
        if (body) body->labels = early->labels;
        end = early->end;
    } else {
        end = RoutineEndLabel(body);
    }
    CompileChildren(node, m, end.Get(), nullptr, eLoad);
    if (node->code == eState) m->EmitLoadImmediate(kDefaultStateResult);
    m->PlaceLabel(end.Get());
    m->EmitReleaseMembers(locals);
    i32 paramBytes = head.params ? head.params->GetTotalSize() : 0;
    i32 pop =
        head.kind == eFunctionFrame ? paramBytes : RoutineFrame::kInstanceArgument + paramBytes;
    m->EmitEpilogue(pop, frame, loop, head.kind);
}

CVariableList* ClassMembers(CClassNode* cls) {
    CBlockNode* block = NodeCast<CBlockNode>(cls->GetChild(0));
    return block ? block->GetVariables() : nullptr;
}

// What the class's routines need before the first of them: the member
// offsets, the class data size, the table rows and the code's first byte.
void BeginClass(CClassNode* cls, CCodeModule* m) {
    CVariableList* members = ClassMembers(cls);
    SetOffsets(members, 0);
    m->classDataSize = members ? static_cast<u32>(members->GetTotalSize()) : 0;
    // Rows 0 and 1 always exist: they hold the generated routines.
    int commands = cls->commandNodes.GetSize() < 2 ? 2 : cls->commandNodes.GetSize();
    m->commandTable.SetSize(commands);
    m->eventTable.SetSize(cls->eventNodes.GetSize());
    // A table row of 0 means "no routine", so no routine may start at code
    // offset 0: the code begins with one INT3 that nothing enters.
    if (m->emitEnabled && m->GetCodeSize() == 0) m->EmitByte(0xCC);
}

// The generated routines after the last routine of the class.
void FinishClass(CClassNode* cls, CCodeModule* m) {
    CRefPtr<CVariableList> noMembers = MakeRef<CVariableList>();
    CVariableList* members = ClassMembers(cls);
    CompileGeneratedRoutines(m, members ? members : noMembers.Get(), cls->base.Get());
}

// The nodes that are no statement: routines, blocks and expressions.
void CompileExpressionOrScope(CTokenNode* node, CCodeModule* m, CLabel* end, CLabel* brk,
                              EAccess access) {
    if (const OperatorFacts* op = FindOperator(node->code))
        return CompileOperator(node, op->emission, m, access);
    switch (GetTokenClass(node->code)) {
    case eTokenClassNone:
        switch (node->code) {
        case eState:
        case eEvent:
        case eCommand:
        case eFunction:
            return CompileRoutine(node, m);
        case eBlockInstruction:
            return CompileStatements(node, m, end, brk, access);
        case eHardStop:
        case eRoot:
            return CompileChildren(node, m, nullptr, nullptr, access);
        default:
            return CompileChildren(node, m, nullptr, nullptr, eLoad);
        }
    case eTokenClassBinary:
        return; // no other binary code reaches a successful compile
    case eTokenClassPrefix:
        return CompileChildren(node, m, nullptr, nullptr, eLoad);
    case eTokenClassLiteral: {
        CConstantNode* c = NodeCast<CConstantNode>(node);
        if (!c) return m->InternalError();
        return m->EmitLoadConstant(c->constant.Get());
    }
    case eTokenClassCall: {
        CFunctionNameNode* call = NodeCast<CFunctionNameNode>(node);
        if (!call) return m->InternalError();
        return CompileCall(call, m);
    }
    case eTokenClassIdentifier: {
        CIdentifierNode* id = NodeCast<CIdentifierNode>(node);
        if (!id) return m->InternalError();
        return access == eStore ? m->EmitStoreNode(id) : m->EmitLoadNode(id);
    }
    default:
        return CompileChildren(node, m, nullptr, nullptr, eLoad);
    }
}

} // namespace

CVariable* AcquireTemporary(CTokenNode* node) {
    CBlockNode* body = RoutineBody(node);
    if (!body) return nullptr;
    CVariable* t = body->GetVariables()->GetTemporary(eTypeInt);
    if (t) ++t->inUse;
    return t;
}

void ReleaseTemporary(CVariable* temporary) {
    if (temporary && temporary->inUse > 0) --temporary->inUse;
}

bool CompileOperands(CTokenNode* node, CCodeModule* m, RightOperand& r) {
    CTokenNode* left = node->GetChild(0);
    CTokenNode* right = node->GetChild(1);
    if (!left || !right) return InternalFault(m);
    Compile(left, m, nullptr, nullptr, eLoad);
    i32 cls = GetTokenClass(right->code);
    if (cls == eTokenClassLiteral) {
        CConstantNode* c = NodeCast<CConstantNode>(right);
        if (!c) return InternalFault(m);
        r.constant = c->constant.Get();
        return true;
    }
    if (cls == eTokenClassIdentifier) {
        r.node = NodeCast<CIdentifierNode>(right);
        return r.node || InternalFault(m);
    }
    // The left value waits in a temporary while the right one is made.
    r.temporary = AcquireTemporary(node);
    if (!r.temporary) return InternalFault(m);
    r.temporaryNode = MakeRef<CIdentifierNode>(r.temporary);
    r.node = r.temporaryNode.Get();
    m->EmitStoreNode(r.node);
    Compile(right, m, nullptr, nullptr, eLoad);
    return true;
}

int ContainsLoop(CTokenNode* node) {
    return AnyNodeIn(
        node, [](CTokenNode* n) { return n->code == eFor || n->code == eWhile || n->code == eDo; });
}

void Compile(CTokenNode* node, CCodeModule* m, CLabel* end, CLabel* brk, EAccess access) {
    if (!node || !m) return;
    CNesting level(m);
    if (level.TooDeep()) return;
    switch (node->code) {
    case eReturn:
        return CompileReturn(node, m, end);
    case eStateInstr:
        return CompileStateInstr(node, m);
    case eBreak:
        return m->EmitJump(brk);
    case eIf:
        return CompileIf(node, m, end, brk);
    case eAssert:
        return;
    case eVerify:
        if (CTokenNode* c = node->GetChild(0)) Compile(c, m, nullptr, nullptr, eLoad);
        return;
    case eWhile:
        return CompileWhile(node, m, end);
    case eFor:
        return CompileFor(node, m, end);
    case eDo:
        return CompileDo(node, m, end);
    default:
        return CompileExpressionOrScope(node, m, end, brk, access);
    }
}

void CRoutineCompiler::RoutineRead(CTokenNode* routine) {
    CClassNode* cls = NodeCast<CClassNode>(FindParent(routine, eClass));
    if (!cls || (classNode && cls != classNode)) return module.InternalError();
    if (!classNode) {
        classNode = cls;
        module.emitEnabled = 1;
        BeginClass(cls, &module);
    }
    const bool hasEarly = early.routine == routine;
    // What follows a return that went already never runs.
    if (hasEarly && early.dead)
        if (CTokenNode* body = routine->GetChild(0)) body->children.SetSize(0);
    routine->Optimize();
    // A call can only name a function read before it (or the function
    // itself), so the functions marked so far decide for this one. What the
    // routine's own prologue needs is worked out once for both passes.
    const i32 contains = ContainsLoop(routine) || (hasEarly && early.containsLoop);
    if (routine->code == eFunction) {
        CFunctionDecl* decl = static_cast<CFunctionNode*>(routine)->signature.Get();
        if (decl && !decl->loops && (contains || CallsLoopingFunction(routine))) decl->loops = 1;
        module.routineLoop = contains;
    } else {
        module.routineLoop = contains || CallsLoopingFunction(routine);
    }
    module.emitEnabled = 0;
    Compile(routine, &module, nullptr, nullptr, eLoad);
    // Pass 0 made no label list but the body's, for its end label.
    if (CBlockNode* body = NodeCast<CBlockNode>(routine->GetChild(0))) body->labels = nullptr;
    module.emitEnabled = 1;
    module.earlyStatements = hasEarly ? &early : nullptr;
    Compile(routine, &module, nullptr, nullptr, eLoad);
    module.earlyStatements = nullptr;
    module.routineLoop = -1;
    module.ResolvePlacedFixups();
    if (hasEarly) early = EarlyStatements{};
    keepingRoutine = nullptr;
    // The code is made: the body is no longer needed. Its labels live on in
    // the fix-ups that refer to them.
    for (i32 i = routine->GetChildCount() - 1; i >= 0; --i)
        routine->ClearChild(i);
    routine->children.SetSize(0);
    // Of a function, later routines need only the name and the signature:
    // its parameters go too.
    if (CFunctionNode* f = NodeCast<CFunctionNode>(routine)) f->variables = nullptr;
}

namespace {

// Whether the statement calls a function of the script itself, whose code
// around the call depends on the whole routine (its loop budget, its frame).
bool CallsScriptFunction(CTokenNode* statement) {
    return AnyNodeIn(statement, [](CTokenNode* n) {
        CFunctionNameNode* call = NodeCast<CFunctionNameNode>(n);
        return call && (call->isClassFunction || (call->decl && call->decl->isScript));
    });
}

} // namespace

void CRoutineCompiler::BeginEarly(CTokenNode* routine, CBlockNode* body) {
    CClassNode* cls = NodeCast<CClassNode>(FindParent(routine, eClass));
    if (!cls || (classNode && cls != classNode)) return module.InternalError();
    module.emitEnabled = 1;
    if (!classNode) {
        classNode = cls;
        BeginClass(cls, &module);
    }
    early = EarlyStatements{};
    early.routine = routine;
    early.start = module.GetCodeSize();
    early.nativeFixupsAt = module.nativeFixups.GetSize();
    early.dataFixupsAt = module.dataFixups.GetSize();
    // The table row (or the function's label) as the routine will have it.
    RoutineHead head;
    if (!EnterRoutine(routine, &module, early.start, head)) return;
    SetOffsets(head.params, head.firstParam);
    // The body's labels of pass 1, the end label first, as CompileRoutine
    // makes them.
    body->labels = nullptr;
    early.end = RoutineEndLabel(body);
    early.labels = body->labels;
}

void CRoutineCompiler::StatementRead(CTokenNode* bodyNode) {
    CBlockNode* body = NodeCast<CBlockNode>(bodyNode);
    CTokenNode* routine = body ? body->parent : nullptr;
    if (!routine || routine == keepingRoutine || body->GetChildCount() == 0) return;
    // A command writes its records into the data area before its code, where
    // the strings of its statements would come first.
    if (routine->code != eState && routine->code != eEvent && routine->code != eFunction) return;
    const bool begun = early.routine == routine;
    // After a return the statements never run: they are dropped, as the
    // tree rewrite drops them.
    if (begun && early.dead) {
        body->children.SetSize(0);
        return;
    }
    // Only a body whose statements all went so far has its new one alone.
    CTokenNode* statement = body->GetChild(body->GetChildCount() - 1);
    if (body->GetChildCount() != 1 || !statement) {
        keepingRoutine = routine;
        return;
    }
    // A function may declare locals between its statements: a temporary of
    // one before them would come first in its frame, not after them.
    if (CallsScriptFunction(statement) ||
        (routine->code == eFunction && MayTakeTemporary(statement))) {
        keepingRoutine = routine;
        return;
    }
    if (!begun) {
        BeginEarly(routine, body);
        if (early.routine != routine) {
            keepingRoutine = routine;
            return;
        }
    }
    // The body holds this statement alone: its rewrite is the statement's.
    body->Optimize();
    statement = body->GetChild(0);
    if (!statement) return body->RemoveLastChild();
    if (!early.containsLoop) early.containsLoop = ContainsLoop(statement);
    if (statement->code == eReturn || statement->code == eBreak) early.dead = true;
    // Both passes over the statement, at the depth of the routine's walk
    // (the routine and its body above it).
    const u32 nesting = module.nesting;
    module.nesting = 2;
    module.emitEnabled = 0;
    if (MayTakeTemporary(statement)) Compile(statement, &module, early.end.Get(), nullptr, eLoad);
    module.emitEnabled = 1;
    SetOffsets(body->GetVariables(), 0);
    Compile(statement, &module, early.end.Get(), nullptr, eLoad);
    module.nesting = nesting;
    // Its labels are placed: its jumps are complete but those to the end.
    module.ResolvePlacedFixups();
    body->RemoveLastChild();
}

void CRoutineCompiler::Finish(CClassNode* cls) {
    if (!cls || (classNode && cls != classNode)) return module.InternalError();
    module.emitEnabled = 1;
    if (!classNode) BeginClass(cls, &module);
    classNode = cls;
    FinishClass(cls, &module);
    module.ResolveLabelFixups();
}
