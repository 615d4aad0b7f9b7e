// The emit helpers: every instruction of the generated code is written here.
//
// Convention of the generated code: EAX is the accumulator and the result,
// ESI the instance data, EBX the host object ([ESI - 12]), EDI the loop
// budget, EBP the frame; arguments are pushed last to first and the callee
// pops them.
#include "codemodule.h"
#include "decl.h"
#include "growth.h"
#include "operators.h"
#include "tree.h"
#include "types.h"
#include "variables.h"

#include <iterator>

namespace {

const COperand kEax = COperand::Register(eEAX);
const COperand kEbx = COperand::Register(eEBX);
const COperand kEcx = COperand::Register(eECX);
const COperand kEdx = COperand::Register(eEDX);
const COperand kEsi = COperand::Register(eESI);
const COperand kEdi = COperand::Register(eEDI);
const COperand kEbp = COperand::Register(eEBP);
const COperand kEsp = COperand::Register(eESP);

COperand Imm(i32 value) {
    return COperand::Immediate(value, 0);
}

// The emission form of an arithmetic operator, or -1 for any other code.
int ArithmeticOf(i32 code) {
    const OperatorFacts* op = FindOperator(code);
    if (!op) return -1;
    switch (op->emission) {
    case eEmitAlu:
    case eEmitMultiply:
    case eEmitDivide:
    case eEmitModulus:
        return op->emission;
    default:
        return -1;
    }
}

} // namespace

u32 CCodeModule::OperatorWord(i32 code) {
    switch (code) {
#define OPERATOR(code, operands, typing, rotates, emission, x86, negated, mirrored)                \
    case code:                                                                                     \
        return x86;
#include "operators.def"
    default:
        return 0;
    }
}

int CCodeModule::VariableOperand(const CVariable* v, COperand& operand, int& relocated) {
    relocated = 0;
    if (!v) return 0;
    switch (v->storage) {
    case eStorageData:
        // The variable's address in the data area, patched by the loader.
        operand = COperand::Immediate(v->offset, 1);
        relocated = 1;
        return 1;
    case eStorageHost:
        operand = COperand::Memory(eEBX, v->offset);
        return 1;
    case eStorageMember:
        operand = COperand::Memory(eESI, v->offset);
        return 1;
    case eStorageParam:
        operand = COperand::Memory(eEBP, RoutineFrame::kFirstArgument + v->offset);
        return 1;
    case eStorageLocal:
        operand = COperand::Memory(eEBP, RoutineFrame::kFirstLocal - v->offset);
        return 1;
    default:
        return 0;
    }
}

int CCodeModule::ConstantOperand(CConstant* c, COperand& operand, int& relocated) {
    relocated = 0;
    if (!c) return 0;
    if (c->type && c->type->kind == eTypeString) {
        i32 at = c->PlaceString(dataArea);
        if (at < 0) return 0;
        operand = COperand::Immediate(at, 1);
        relocated = 1;
        return 1;
    }
    operand = Imm(c->value);
    return 1;
}

void CCodeModule::EmitLoadConstant(CConstant* constant) {
    if (!emitEnabled) return;
    COperand c;
    int rel;
    if (!ConstantOperand(constant, c, rel)) return InternalError();
    Op2Data(eX86Mov, kEax, c, rel);
}

void CCodeModule::EmitCompareConstant(CConstant* constant) {
    if (!emitEnabled) return;
    COperand c;
    int rel;
    if (!ConstantOperand(constant, c, rel)) return InternalError();
    Op2Data(eX86Cmp, kEax, c, rel);
}

void CCodeModule::EmitLoadImmediate(i32 value) {
    if (!emitEnabled) return;
    Op2(eX86Mov, kEax, Imm(value));
}

void CCodeModule::EmitClearResult() {
    if (!emitEnabled) return;
    Op2(eX86Xor, kEax, kEax);
}

void CCodeModule::EmitLoadNode(CIdentifierNode* node) {
    if (!emitEnabled) return;
    if (!node) return InternalError();
    EmitLoadVariable(node->variable.Get());
}

void CCodeModule::EmitStoreNode(CIdentifierNode* node) {
    if (!emitEnabled) return;
    if (!node) return InternalError();
    EmitStoreVariable(node->variable.Get());
}

void CCodeModule::EmitCompareNode(CIdentifierNode* node) {
    if (!emitEnabled) return;
    COperand v;
    int rel;
    if (!node || !VariableOperand(node->variable.Get(), v, rel)) return InternalError();
    Op2Data(eX86Cmp, kEax, v, rel);
}

void CCodeModule::EmitLoadVariable(CVariable* variable) {
    if (!emitEnabled) return;
    COperand v;
    int rel;
    if (!VariableOperand(variable, v, rel)) return InternalError();
    Op2Data(eX86Mov, kEax, v, rel);
}

void CCodeModule::EmitStoreVariable(CVariable* variable) {
    if (!emitEnabled) return;
    COperand v;
    int rel;
    if (!VariableOperand(variable, v, rel)) return InternalError();
    // A data-area variable is an address, not a place to store into: the
    // assembler refuses it and the refusal is counted.
    Op2Data(eX86Mov, v, kEax, rel);
}

void CCodeModule::EmitAddressOfVariable(CVariable* variable) {
    if (!emitEnabled) return;
    COperand v;
    int rel;
    if (!VariableOperand(variable, v, rel)) return InternalError();
    if (v.kind == eOperandRelocImmediate)
        Op2Data(eX86Mov, kEax, v, rel); // already the address
    else
        Op2(eX86Lea, kEax, v);
}

void CCodeModule::EmitUnary(i32 code) {
    if (!emitEnabled) return;
    // Unary plus has no instruction.
    if (!IsEmittedAs(code, eEmitUnary) && !IsEmittedAs(code, eEmitStep)) return;
    if (u32 word = OperatorWord(code)) Op1(word, kEax);
}

void CCodeModule::EmitBinaryConstant(i32 code, CConstant* constant) {
    if (!emitEnabled) return;
    const int form = ArithmeticOf(code);
    if (form < 0) return;
    COperand c;
    int rel;
    if (!ConstantOperand(constant, c, rel)) return InternalError();
    if (form == eEmitAlu) return Op2Data(OperatorWord(code), kEax, c, rel);
    if (form == eEmitMultiply) {
        Op2Data(eX86Mov, kEdx, c, rel);
        Op1(eX86Imul, kEdx);
        return;
    }
    Op0(eX86Cdq);
    Op2Data(eX86Mov, kEcx, c, rel);
    Op1(eX86Idiv, kEcx);
    if (form == eEmitModulus) Op2(eX86Mov, kEax, kEdx);
}

void CCodeModule::EmitBinaryNode(i32 code, CIdentifierNode* node) {
    if (!emitEnabled) return;
    const int form = ArithmeticOf(code);
    if (form < 0) return;
    COperand v;
    int rel;
    if (!node || !VariableOperand(node->variable.Get(), v, rel)) return InternalError();
    if (form == eEmitAlu) return Op2Data(OperatorWord(code), kEax, v, rel);
    if (form == eEmitMultiply) {
        Op1(eX86Imul, v);
        return;
    }
    Op0(eX86Cdq);
    Op1(eX86Idiv, v);
    if (form == eEmitModulus) Op2(eX86Mov, kEax, kEdx);
}

void CCodeModule::EmitBinaryTemp(i32 code, CIdentifierNode* temporary) {
    if (!emitEnabled) return;
    const int form = ArithmeticOf(code);
    if (form < 0) return;
    COperand t;
    int rel;
    if (!temporary || !VariableOperand(temporary->variable.Get(), t, rel)) return InternalError();
    // EAX holds the right operand, the temporary the left one.
    if (form == eEmitAlu) {
        Op2Data(OperatorWord(code), kEax, t, rel);
        if (code == eMinus) Op1(eX86Neg, kEax);
        return;
    }
    if (form == eEmitMultiply) {
        Op1(eX86Imul, t);
        return;
    }
    Op2(eX86Mov, kEdx, kEax);
    Op2Data(eX86Mov, kEax, t, rel);
    Op2(eX86Mov, kEcx, kEdx);
    Op0(eX86Cdq);
    Op1(eX86Idiv, kEcx);
    if (form == eEmitModulus) Op2(eX86Mov, kEax, kEdx);
}

void CCodeModule::EmitPushResult() {
    if (!emitEnabled) return;
    Op1(eX86Push, kEax);
}

void CCodeModule::EmitPopResult() {
    if (!emitEnabled) return;
    Op1(eX86Pop, kEax);
}

void CCodeModule::EmitPushObject() {
    if (!emitEnabled) return;
    Op1(eX86Push, kEbx);
}

void CCodeModule::EmitCall(CFunctionDecl* decl) {
    if (!emitEnabled) return;
    if (!decl) return InternalError();
    if (decl->isScript) return BranchToLabel(eX86Call, decl->GetLabel<CLabel>());
    if (decl->nativeIndex < 0) return InternalError(); // an event or a command
    if (Emit1(eX86Call, COperand::Immediate(0, 1)) == 0 || GetCodeSize() < 4)
        return InternalError();
    NativeFixup fixup{GetCodeSize() - 4, static_cast<u32>(decl->nativeIndex)};
    PrepareGrowth(nativeFixups, 1, kListStep);
    if (nativeFixups.Add(fixup) < 0) InternalError();
}

void CCodeModule::EmitJump(CLabel* label) {
    if (!emitEnabled) return;
    BranchToLabel(eX86Jmp, label);
}

void CCodeModule::EmitTestJump(CLabel* label, EJumpWhen when) {
    if (!emitEnabled) return;
    Op2(eX86And, kEax, kEax);
    BranchToLabel(when == eJumpWhenTrue ? eX86Jne : eX86Je, label);
}

void CCodeModule::EmitCompareJump(i32 code, CLabel* label, EJumpWhen when, EOperandOrder order) {
    if (!emitEnabled) return;
    const OperatorFacts* op = FindOperator(code);
    if (!op || op->emission != eEmitRelation) return InternalError();
    // A CMP of right with left: the mirrored relation holds.
    if (order == eRightWithLeft) op = FindOperator(op->mirrored);
    if (!op) return InternalError();
    BranchToLabel(OperatorWord(when == eJumpWhenTrue ? op->code : op->negated), label);
}

void CCodeModule::EmitLoopGuard(CLabel* routineEnd) {
    if (!emitEnabled) return;
    // The game's budget of loop passes for one call of a routine: the pass
    // that uses it up leaves the whole routine.
    Op2(eX86Sub, kEdi, Imm(1));
    BranchToLabel(eX86Je, routineEnd);
}

void CCodeModule::EmitBudgetCheck(CLabel* routineEnd, CLabel* skip, i32 depth) {
    if (!emitEnabled) return;
    // A called function whose loop guard used up the budget returns with EDI
    // at 0; the caller must end too, or its next guard would wrap EDI and
    // its loop would run on without bound. With $Loop 0 the budget starts
    // at 0 (nearly unbounded), so EDI 0 alone does not mean it is used up.
    Op2(eX86And, kEdi, kEdi);
    BranchToLabel(eX86Jne, skip);
    Op2(eX86Cmp, COperand::Memory(eESI, RoutineFrame::kLoopMember), Imm(0));
    BranchToLabel(eX86Je, skip);
    // The call may lie inside an expression whose pushes are still on the
    // stack (the arguments of an outer call, an index store); the exit pops
    // the saved registers, so ESP goes back to where the prologue left it.
    Op2(eX86Lea, kEsp, COperand::Memory(eEBP, -depth));
    BranchToLabel(eX86Jmp, routineEnd);
}

void CCodeModule::EmitPrologue(i32 locals, ELoopBudget loop, EFrameKind kind) {
    if (!emitEnabled) return;
    Op1(eX86Push, kEbp);
    Op2(eX86Mov, kEbp, kEsp);
    if (locals) Op2(eX86Sub, kEsp, Imm(locals));
    if (kind == eRoutineFrame) {
        for (ERegister r : RoutineFrame::kSavedRegisters)
            Op1(eX86Push, COperand::Register(r));
        Op2(eX86Mov, kEsi, COperand::Memory(eEBP, RoutineFrame::kFirstArgument));
        Op2(eX86Mov, kEbx, COperand::Memory(eESI, RoutineFrame::kHostObject));
        if (loop == eLoopBudget) {
            Op1(eX86Push, COperand::Register(RoutineFrame::kLoopRegister));
            Op2(eX86Mov, kEdi, COperand::Memory(eESI, RoutineFrame::kLoopMember));
        }
    }
    if (locals) {
        Op2(eX86Xor, kEax, kEax);
        for (i32 k = 0; RoutineFrame::kSlot * k < locals; ++k)
            Op2(eX86Mov,
                COperand::Memory(eEBP, RoutineFrame::kFirstLocal - RoutineFrame::kSlot * k), kEax);
    }
}

void CCodeModule::EmitEpilogue(i32 bytesToPop, i32 locals, ELoopBudget loop, EFrameKind kind) {
    if (!emitEnabled) return;
    if (kind == eRoutineFrame) {
        if (loop == eLoopBudget) Op1(eX86Pop, COperand::Register(RoutineFrame::kLoopRegister));
        for (i32 i = static_cast<i32>(std::size(RoutineFrame::kSavedRegisters)) - 1; i >= 0; --i)
            Op1(eX86Pop, COperand::Register(RoutineFrame::kSavedRegisters[i]));
    }
    if (locals) Op2(eX86Mov, kEsp, kEbp);
    Op1(eX86Pop, kEbp);
    Op1(eX86Ret, Imm(bytesToPop));
}
