// The code module's own work: recording label fix-ups and patching them once
// their labels are placed. Patching is split in two so that a routine's
// fix-ups are resolved as soon as it is compiled and its body can go.
#include "codemodule.h"

#include "growth.h"

#include <algorithm>

CCodeModule::CCodeModule() : dataArea(kBufferStep) {}

CCodeModule::~CCodeModule() = default;

void CCodeModule::AddFixup(u32 offset, CLabel* label) {
    if (!label) {
        InternalError();
        return;
    }
    CLabelFixup fixup;
    fixup.offset = offset;
    fixup.label = label;
    PrepareGrowth(labelFixups, 1, kBufferStep);
    if (labelFixups.Add(fixup) < 0) InternalError();
}

namespace {

// Writes label position - offset - 4 over the rel32 of the fix-up; false
// when it lies outside the code.
bool PatchFixup(CArray<u8>& code, const CLabelFixup& f) {
    const u32 size = static_cast<u32>(code.GetSize());
    if (!f.label || size < 4 || f.offset > size - 4) return false;
    u32 rel = f.label->position - f.offset - 4;
    u8* p = code.GetData() + f.offset;
    p[0] = static_cast<u8>(rel);
    p[1] = static_cast<u8>(rel >> 8);
    p[2] = static_cast<u8>(rel >> 16);
    p[3] = static_cast<u8>(rel >> 24);
    return true;
}

} // namespace

void CCodeModule::ResolveLabelFixups() {
    for (int i = 0; i < labelFixups.GetSize(); ++i)
        if (!PatchFixup(code, labelFixups[i])) InternalError();
}

void CCodeModule::ResolvePlacedFixups() {
    // Each fix-up has its own four bytes, so the order of writing them does
    // not matter; the rest keep their order.
    int kept = 0;
    for (int i = 0; i < labelFixups.GetSize(); ++i) {
        CLabelFixup& f = labelFixups[i];
        if (f.label && f.label->placed) {
            if (!PatchFixup(code, f)) InternalError();
            continue;
        }
        if (kept != i) labelFixups[kept] = f;
        ++kept;
    }
    labelFixups.SetSize(kept, -1, 0);
}

void CCodeModule::PlaceLabel(CLabel* label) {
    if (!emitEnabled) return;
    if (!label) {
        InternalError();
        return;
    }
    label->position = GetCodeSize();
    label->placed = true;
}

int CCodeModule::Op0(u32 word) {
    int n = Emit0(word);
    if (n == 0) InternalError();
    return n;
}

int CCodeModule::Op1(u32 word, const COperand& a) {
    int n = Emit1(word, a);
    if (n == 0) InternalError();
    return n;
}

int CCodeModule::Op2(u32 word, const COperand& a, const COperand& b) {
    int n = Emit2(word, a, b);
    if (n == 0) InternalError();
    return n;
}

void CCodeModule::Op2Data(u32 word, const COperand& a, const COperand& b, int relocated) {
    if (Op2(word, a, b) && relocated) AddDataFixup();
}

void CCodeModule::BranchToLabel(u32 word, CLabel* label) {
    if (!label) {
        InternalError();
        return;
    }
    // A relocated 0 forces the rel32 form that the fix-up completes.
    u32 before = GetCodeSize();
    if (Emit1(word, COperand::Immediate(0, 1)) == 0 || GetCodeSize() < before + 4) {
        InternalError();
        return;
    }
    AddFixup(GetCodeSize() - 4, label);
}

void CCodeModule::AddDataFixup() {
    PrepareGrowth(dataFixups, 1, kListStep);
    if (GetCodeSize() < 4 || dataFixups.Add(GetCodeSize() - 4) < 0) InternalError();
}

void CCodeModule::MoveCodeBefore(u32 start, u32 mid, i32 nativeFrom, i32 nativeMid, i32 dataFrom,
                                 i32 dataMid) {
    const u32 end = GetCodeSize();
    if (start > mid || mid > end || nativeFrom > nativeMid || nativeMid > nativeFixups.GetSize() ||
        dataFrom > dataMid || dataMid > dataFixups.GetSize())
        return InternalError();
    const u32 before = mid - start, moved = end - mid;
    u8* c = code.GetData();
    std::rotate(c + start, c + mid, c + end);
    // An offset of the code before mid moves up by the moved code, one
    // after it down to start.
    auto rebase = [&](u32& offset) {
        if (offset >= mid)
            offset -= before;
        else if (offset >= start)
            offset += moved;
    };
    for (int i = nativeFrom; i < nativeFixups.GetSize(); ++i)
        rebase(nativeFixups[i].offset);
    for (int i = dataFrom; i < dataFixups.GetSize(); ++i)
        rebase(dataFixups[i]);
    for (int i = 0; i < labelFixups.GetSize(); ++i)
        if (labelFixups[i].offset >= start) rebase(labelFixups[i].offset);
    // The lists in the order of the code.
    if (nativeMid < nativeFixups.GetSize())
        std::rotate(nativeFixups.GetData() + nativeFrom, nativeFixups.GetData() + nativeMid,
                    nativeFixups.GetData() + nativeFixups.GetSize());
    if (dataMid < dataFixups.GetSize())
        std::rotate(dataFixups.GetData() + dataFrom, dataFixups.GetData() + dataMid,
                    dataFixups.GetData() + dataFixups.GetSize());
}
