#pragma once
// The code module: everything one compilation produces before it is written
// out. The assembler half holds the machine code and the label fix-ups; this
// class adds the data area, the fix-up lists for the loader, the entry tables
// and the emit helpers through which the code generator writes every
// instruction.
#include "assembler.h"
#include "compiler_limits.h"
#include "label.h"
#include "stream.h"
#include "tree.h"

#include <iterator>

class CConstant;
class CFunctionDecl;
class CClassNode;
class CIdentifierNode;
class CTokenNode;
class CType;
class CVariable;
class CVariableList;

// A call of a built-in function: the loader binds the rel32 at offset (left 0
// by the compiler) to the game's function of that native index.
struct NativeFixup {
    u32 offset;
    u32 nativeIndex;
};

// One row of the command table; the three reserved words are always 0.
struct CommandEntry {
    u32 entry;      // code offset of the routine, 0 = none
    u32 descriptor; // data offset of its command descriptor, 0 = none
    u32 reserved[3];
};

// The routine frame that EmitPrologue builds and EmitEpilogue takes down.
// Every variable, argument and saved register is one 4-byte slot. Above
// EBP lie the return address and the arguments, below it the locals, and
// below those the registers a routine (not a function) saves.
// What an identifier or index node does with EAX: loads its value into EAX,
// or stores EAX into it.
enum EAccess : i32 { eLoad = 0, eStore = 1 };
// Where a condition's jump goes: to its false label when the condition fails,
// or to its true label when it holds; the other case falls through.
enum EJumpWhen : i32 { eJumpWhenFalse = 0, eJumpWhenTrue = 1 };
// A condition tested as written, or its negation.
enum ESense : i32 { eAsWritten = 0, eNegated = 1 };
constexpr ESense Negated(ESense s) {
    return s == eAsWritten ? eNegated : eAsWritten;
}
// Whether a CMP compared the right operand with the left one (it does when
// the left value waited in a temporary): the mirrored relation then holds.
enum EOperandOrder : i32 { eLeftWithRight = 0, eRightWithLeft = 1 };

// The frame a prologue builds: a routine's (the game enters it with the
// instance data, and it saves registers) or a script function's.
enum EFrameKind : i32 { eRoutineFrame = 0, eFunctionFrame = 1 };
// Whether a routine keeps the loop budget in EDI.
enum ELoopBudget : i32 { eNoLoopBudget = 0, eLoopBudget = 1 };

struct RoutineFrame {
    static constexpr i32 kSlot = 4;
    // [EBP + 8]: the first argument, above the saved EBP and the return address.
    static constexpr i32 kFirstArgument = 8;
    // [EBP - 4]: the first local or temporary.
    static constexpr i32 kFirstLocal = -4;
    // A routine's first argument is the instance data pointer; its own
    // parameters follow it, and its RET pops it with them.
    static constexpr i32 kInstanceArgument = kSlot;
    // Fields the game keeps around the instance data: the host object at
    // [ESI - 12], and the loop budget in the member $Loop at [ESI + 4].
    static constexpr i32 kHostObject = -12;
    static constexpr i32 kLoopMember = 4;
    // Pushed in this order by a routine's prologue after the locals are
    // reserved, popped in the reverse order; EDI, after ESI and EBX are
    // loaded, only by a routine that loops.
    static constexpr ERegister kSavedRegisters[] = {eESI, eEBX, eECX};
    static constexpr ERegister kLoopRegister = eEDI;
    // Bytes of saved registers below the locals.
    static constexpr i32 SavedBytes(EFrameKind kind, ELoopBudget loop) {
        return kind == eFunctionFrame ? 0
                                      : kSlot * (static_cast<i32>(std::size(kSavedRegisters)) +
                                                 (loop == eLoopBudget ? 1 : 0));
    }
};

// The statements of a routine that were generated as soon as they were
// read, before the rest of the routine: their code starts where the
// routine's code starts, and the prologue, which depends on the whole
// routine, is moved in front of it once the routine is complete.
struct EarlyStatements {
    CTokenNode* routine = nullptr; // the routine whose statements these are
    u32 start = 0;                 // its entry, where its code begins
    i32 nativeFixupsAt = 0;        // its first native and data fix-ups
    i32 dataFixupsAt = 0;
    CRefPtr<CLabel> end;         // its end label, the first of the body's labels
    CRefPtr<CRefCounted> labels; // the body's labels of pass 1
    i32 containsLoop = 0;        // one of them holds a loop
    bool dead = false;           // one of them is a return: the rest never runs
};

class CCodeModule : public CAssembler {
  public:
    CCodeModule();
    ~CCodeModule() override;

    // Records a rel32 at offset that must reach label; takes a reference.
    void AddFixup(u32 offset, CLabel* label);
    // Writes label position - offset - 4 over each recorded rel32. Run once,
    // after pass 1; a fix-up outside the code counts as an internal error.
    void ResolveLabelFixups();
    // The same for the fix-ups whose labels have been placed, which are then
    // dropped (with the references they hold); the others stay recorded.
    void ResolvePlacedFixups();

    // Writes the module file (the stream header and the body). On failure
    // reason (when given) gets the system's words for it, or stays empty.
    int WriteModule(const char* outputName, const char* className, u32 classIndex, const GUID* guid,
                    CSharedString* reason = nullptr);
    int WriteModuleBody(CBufferedStream& stream);

    // --- emit helpers: each does nothing while emitEnabled is 0 ---
    void EmitLoadConstant(CConstant* constant);
    void EmitCompareConstant(CConstant* constant);
    void EmitLoadImmediate(i32 value);
    void EmitClearResult();
    void EmitLoadNode(CIdentifierNode* node);
    void EmitStoreNode(CIdentifierNode* node);
    void EmitCompareNode(CIdentifierNode* node);
    void EmitLoadVariable(CVariable* variable);
    void EmitStoreVariable(CVariable* variable);
    void EmitAddressOfVariable(CVariable* variable);
    void EmitUnary(i32 code);
    void EmitBinaryConstant(i32 code, CConstant* constant);
    void EmitBinaryNode(i32 code, CIdentifierNode* node);
    void EmitBinaryTemp(i32 code, CIdentifierNode* temporary);
    void EmitPushResult();
    void EmitPopResult();
    void EmitPushObject();
    void EmitCall(CFunctionDecl* decl);
    void EmitJump(CLabel* label);
    // Jumps to label when EAX is not 0 (eJumpWhenTrue) or when it is 0.
    void EmitTestJump(CLabel* label, EJumpWhen when);
    // After a CMP: jumps to label when the relation code holds
    // (eJumpWhenTrue) or when it fails.
    void EmitCompareJump(i32 code, CLabel* label, EJumpWhen when, EOperandOrder order);
    void EmitLoopGuard(CLabel* routineEnd);
    // After a call of a script function that loops: ends the routine when
    // the function used up the loop budget; skip is placed after it.
    // depth is how far below EBP the routine's prologue left ESP.
    void EmitBudgetCheck(CLabel* routineEnd, CLabel* skip, i32 depth);
    void EmitPrologue(i32 locals, ELoopBudget loop, EFrameKind kind);
    void EmitEpilogue(i32 bytesToPop, i32 locals, ELoopBudget loop, EFrameKind kind);
    void EmitReleaseMembers(CVariableList* list);
    void EmitSerializeMembers(CVariableList* list, CType* intScope);

    // Sets the label's position to the current code size (pass 1 only).
    void PlaceLabel(CLabel* label);
    // Moves the code from mid to the end in front of the code from start to
    // mid, and the native and data fix-ups recorded for it (from the given
    // indexes on) with it, so that both read as if emitted in that order.
    // The label fix-ups of the moved code that are still open move with it;
    // placed labels are not moved (their fix-ups must be resolved).
    void MoveCodeBefore(u32 start, u32 mid, i32 nativeFrom, i32 nativeMid, i32 dataFrom,
                        i32 dataMid);
    // Counts a generator fault that would otherwise leave wrong code behind.
    void InternalError() { ++internalError; }

    // The first growth step of the fix-up lists and the state table; later
    // steps double them.
    static constexpr int kListStep = kFixupListStep;

    // 0 during generation pass 0, 1 during pass 1; the driver sets it.
    u32 emitEnabled = 0;
    CArray<u8> dataArea;
    CArray<NativeFixup> nativeFixups;
    CArray<u32> dataFixups;
    CArray<CommandEntry> commandTable;
    CArray<u32> eventTable;
    CArray<u32> stateTable;
    u32 classDataSize = 0;
    // Faults of the generator itself: an instruction the assembler refused,
    // a missing label, table row or built-in helper function. Any count
    // above 0 means the module is wrong and must not be written; the driver
    // reports it as an internal compiler error.
    u32 internalError = 0;
    // Set (and counted in internalError as well) when the source nests
    // expressions or statements deeper than the generator follows.
    u32 nestingTooDeep = 0;
    // Current depth of the generator's walk.
    u32 nesting = 0;
    // ESP below EBP after the prologue of the routine being compiled: its
    // locals and the registers it saved.
    i32 frameDepth = 0;
    // The label that stands for every block label in pass 0.
    CRefPtr<CLabel> passZeroLabel;
    // Whether the routine about to be compiled watches the loop budget, when
    // its compiler has worked that out already; -1 has the routine find out.
    i32 routineLoop = -1;
    // The statements of the routine being compiled that were generated
    // already (null for none).
    const EarlyStatements* earlyStatements = nullptr;

  private:
    // The instruction emitters of the helpers: a refused encoding is
    // counted, never silently dropped.
    int Op0(u32 word);
    int Op1(u32 word, const COperand& a);
    int Op2(u32 word, const COperand& a, const COperand& b);
    // Op2 followed by a data fix-up when relocated is set.
    void Op2Data(u32 word, const COperand& a, const COperand& b, int relocated);
    // JMP, Jcc or CALL to a rel32 that a label fix-up completes.
    void BranchToLabel(u32 word, CLabel* label);
    // Appends a data fix-up for the four bytes just written.
    void AddDataFixup();
    // The operand of a variable; 0 for an unknown storage class. relocated
    // is set when the operand holds a data-area offset.
    int VariableOperand(const CVariable* variable, COperand& operand, int& relocated);
    // The operand of a constant; 0 when a string cannot be placed.
    int ConstantOperand(CConstant* constant, COperand& operand, int& relocated);
    // The x86 word of an operator code in the operator table, or 0.
    static u32 OperatorWord(i32 code);
};

// Code generation over the syntax tree (both passes walk it identically;
// only pass 1 writes). end is the routine's end label, brk the innermost
// loop's end label; access tells an identifier or index node whether to load
// or to store EAX.
void Compile(CTokenNode* node, CCodeModule* module, CLabel* end, CLabel* brk, EAccess access);
// Generates each routine of a class as soon as the parser has read it, both
// passes over that routine alone, and then drops its body: the memory a
// compile needs is that of its longest routine, not of the whole source.
// This is the one way a tree becomes code: a routine refers only to what
// the source declares before it, so nothing waits for the whole tree.
class CRoutineCompiler : public CRoutineSink {
  public:
    explicit CRoutineCompiler(CCodeModule& m) : module(m) {}
    void RoutineRead(CTokenNode* routine) override;
    // A statement of a state, event or function body that calls no script
    // function (in a function, one that takes no temporary either) is
    // generated at once (both passes) and dropped from the tree, while the
    // statements before it all were: a large routine then holds the tree of
    // one statement at a time. Its code depends on
    // nothing that comes later, but the prologue does: CompileRoutine moves
    // that in front of it at the end.
    void StatementRead(CTokenNode* body) override;
    // After the whole source has been read: the class's generated routines
    // and the label fix-ups.
    void Finish(CClassNode* cls);

  private:
    void BeginEarly(CTokenNode* routine, CBlockNode* body);
    CCodeModule& module;
    CClassNode* classNode = nullptr;
    EarlyStatements early;
    // The routine whose statements are kept in the tree from now on.
    CTokenNode* keepingRoutine = nullptr;
};

// Jumps on the truth of a condition (or of its negation, by sense): to
// trueLabel when it holds, or to falseLabel when it fails, as when says.
void CompileCondition(CTokenNode* node, CCodeModule* module, CLabel* trueLabel, CLabel* falseLabel,
                      EJumpWhen when, ESense sense);
// 1 when the node's subtree holds a for, while or do statement.
int ContainsLoop(CTokenNode* node);

// --- shared by the generator's parts ---

// The generator walks the tree recursively; beyond this depth it stops and
// reports the module as failed rather than run out of machine stack.
constexpr u32 kMaxNesting = kMaxGenerationNesting;

// One level of the walk; TooDeep marks the module failed.
class CNesting {
  public:
    explicit CNesting(CCodeModule* m) : module(m) { ++module->nesting; }
    ~CNesting() { --module->nesting; }
    CNesting(const CNesting&) = delete;
    CNesting& operator=(const CNesting&) = delete;
    bool TooDeep() {
        if (module->nesting <= kMaxNesting) return false;
        module->nestingTooDeep = 1;
        module->InternalError();
        return true;
    }

  private:
    CCodeModule* module;
};

// A new label on the list of the innermost block that encloses node (the list
// is made on first use); null when no block encloses it. Pass 0 places no
// label and writes no jump, so there one label on no list stands for all.
CRefPtr<CLabel> NewBlockLabel(CTokenNode* node, CCodeModule* module);
// A free int temporary of the body block of the routine around node, its
// inUse raised; null when node lies in no routine body.
CVariable* AcquireTemporary(CTokenNode* node);
// Gives back a temporary taken with AcquireTemporary (null is let be).
void ReleaseTemporary(CVariable* temporary);

// The right operand of a binary operator or comparison, as its one
// instruction takes it against the left value in EAX.
struct RightOperand {
    CConstant* constant = nullptr;   // a literal's value, when node is null
    CIdentifierNode* node = nullptr; // an identifier, or the temporary below
    // Set when the right operand was computed: the left value waits in it and
    // EAX holds the right value. The caller releases it after the instruction.
    CVariable* temporary = nullptr;
    CRefPtr<CIdentifierNode> temporaryNode;
};
// Compiles the left operand of node into EAX and readies the right one; false
// after an internal error.
bool CompileOperands(CTokenNode* node, CCodeModule* module, RightOperand& right);
// The built-in of that name on type (or its bases) that takes one argument
// of type param and returns nothing; null when there is none.
CFunctionDecl* FindHelperFunction(CType* type, const char* name, CType* param);
// The generated $Destructor and $Serialize of a class whose members are
// members and whose base class is base; they fill command rows 0 and 1.
void CompileGeneratedRoutines(CCodeModule* module, CVariableList* members, CType* base);
