// The routines that every module gets without the source asking for them
// ($Destructor and $Serialize), the release of object variables at the end
// of a routine, and the blocks' label lists.
#include "codemodule.h"
#include "decl.h"
#include "tree.h"
#include "types.h"
#include "variables.h"

CRefPtr<CLabel> NewBlockLabel(CTokenNode* node, CCodeModule* module) {
    if (module && !module->emitEnabled) {
        if (!module->passZeroLabel) module->passZeroLabel = MakeRef<CLabel>(0u);
        return module->passZeroLabel;
    }
    CBlockNode* block = NodeCast<CBlockNode>(FindParent(node, eBlockInstruction, eClass));
    if (!block) return nullptr;
    if (!block->labels) block->SetLabels(MakeRef<CLabelList>().Get());
    return CRefPtr<CLabel>(block->GetLabels()->NewLabel());
}

CFunctionDecl* FindHelperFunction(CType* type, const char* name, CType* param) {
    if (!type || !param) return nullptr;
    CRefPtr<CType> voidType = MakeRef<CType>(static_cast<i32>(eTypeVoid));
    CRefPtr<CFunctionDecl> signature =
        MakeRef<CFunctionDecl>(name, std::initializer_list<CType*>{voidType.Get(), param});
    return type->FindFunction(signature.Get());
}

namespace {

int IsObject(const CVariable* v) {
    return v && v->type && v->type->kind == eTypeClass;
}

} // namespace

void CCodeModule::EmitReleaseMembers(CVariableList* list) {
    if (!emitEnabled || !list) return;
    int pushed = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        CVariable* v = list->GetAt(i);
        if (!IsObject(v)) continue;
        // platoon, campaign and mission objects are not counted by the game:
        // they have no $Release, and nothing is called for them.
        CFunctionDecl* release = FindHelperFunction(v->type.Get(), "$Release", v->type.Get());
        if (!release) continue;
        if (!pushed) EmitPushResult(); // keeps the routine's result
        pushed = 1;
        EmitLoadVariable(v);
        EmitPushResult();
        EmitCall(release);
    }
    if (pushed) EmitPopResult();
}

void CCodeModule::EmitSerializeMembers(CVariableList* list, CType* intScope) {
    if (!emitEnabled || !list) return;
    for (int i = 0; i < list->GetCount(); ++i) {
        CVariable* v = list->GetAt(i);
        if (!v) continue;
        CFunctionDecl* f;
        if (IsObject(v)) {
            f = FindHelperFunction(v->type.Get(), "$Serialize", v->type.Get());
        } else {
            CRefPtr<CType> intType = MakeRef<CType>(static_cast<i32>(eTypeInt));
            f = FindHelperFunction(intScope, "$SerializeInt", intType.Get());
        }
        // A member that cannot be serialized would be lost silently.
        if (!f) {
            InternalError();
            continue;
        }
        EmitAddressOfVariable(v);
        EmitPushResult();
        EmitCall(f);
    }
}

namespace {

void SetCommandRow(CCodeModule* m, int row) {
    if (!m->emitEnabled) return;
    if (m->commandTable.GetSize() <= row) m->commandTable.SetSize(row + 1);
    if (m->commandTable.GetSize() <= row) return m->InternalError();
    CommandEntry& e = m->commandTable[row];
    e.entry = m->GetCodeSize();
    e.descriptor = 0;
}

} // namespace

void CompileGeneratedRoutines(CCodeModule* m, CVariableList* members, CType* base) {
    SetCommandRow(m, 0);
    m->EmitPrologue(0, eNoLoopBudget, eRoutineFrame);
    m->EmitReleaseMembers(members);
    m->EmitEpilogue(RoutineFrame::kInstanceArgument, 0, eNoLoopBudget, eRoutineFrame);

    SetCommandRow(m, 1);
    m->EmitPrologue(0, eNoLoopBudget, eRoutineFrame);
    m->EmitSerializeMembers(members, base);
    m->EmitEpilogue(RoutineFrame::kInstanceArgument, 0, eNoLoopBudget, eRoutineFrame);
}
