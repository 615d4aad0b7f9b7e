// The assembler's primitives: byte emitters, ModRM/SIB encoding, the encoding
// shapes every instruction encoder ends in, and the dispatch by operand count.
#include "assembler.h"

#include "growth.h"

#include <cstring>

CAssembler::CAssembler() : code(kBufferStep), labelFixups(kBufferStep) {}

CAssembler::~CAssembler() = default;

namespace {

// Append when the code must grow first; out of line, so that the appends
// that fit, nearly all of them, stay a few instructions.
[[gnu::noinline]] int AppendGrowing(CArray<u8>& code, const u8* bytes, int n) {
    PrepareGrowth(code, n, CAssembler::kBufferStep);
    if (u8* to = code.ExtendUncleared(n)) memcpy(to, bytes, static_cast<size_t>(n));
    return n;
}

// Appends n bytes to the code; like an append of each, a refused growth
// leaves the code as it was. The bytes are copied straight into the new
// room, which is not zeroed first: every instruction passes through here.
int Append(CArray<u8>& code, const u8* bytes, int n) {
    if (n <= 0 || n > code.GetCapacity() - code.GetSize()) return AppendGrowing(code, bytes, n);
    memcpy(code.ExtendUncleared(n), bytes, static_cast<size_t>(n));
    return n;
}

} // namespace

int CAssembler::EmitByte(u8 b) {
    return Append(code, &b, 1);
}

int CAssembler::EmitWord(u16 w) {
    const u8 b[2] = {static_cast<u8>(w), static_cast<u8>(w >> 8)};
    return Append(code, b, 2);
}

int CAssembler::EmitDword(u32 d) {
    const u8 b[4] = {static_cast<u8>(d), static_cast<u8>(d >> 8), static_cast<u8>(d >> 16),
                     static_cast<u8>(d >> 24)};
    return Append(code, b, 4);
}

int CAssembler::EmitSizePrefix(u32 flag) {
    return flag ? EmitByte(0x66) : 0;
}

namespace {

bool IsReg32Code(u32 code) {
    return (code & ~7u) == eReg32;
}

bool FitsDisp8(i32 d) {
    return d >= -128 && d <= 127;
}

int ScaleBits(u32 scale) {
    switch (scale) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    default:
        return -1;
    }
}

// Writes ModRM, SIB and displacement of rm into out (at most 6 bytes) and
// returns their count, or 0 when rm has no ModRM form. Builds before anything
// is appended, so a refused operand leaves the code buffer untouched.
int BuildModRM(const COperand& rm, u32 reg, u8* out) {
    if (reg > 7) return 0;
    const u8 regBits = static_cast<u8>(reg << 3);
    if (rm.kind == eOperandRegister) {
        if (rm.size != 1 && rm.size != 2 && rm.size != 4 && rm.size != 8) return 0;
        if (!IsRegisterCode(rm.base)) return 0;
        out[0] = static_cast<u8>(0xC0 | regBits | (rm.base & 7));
        return 1;
    }
    if (rm.kind != eOperandMemory && rm.kind != eOperandRelocMemory) return 0;
    // A patched displacement needs all four bytes, whatever its present value.
    const bool relocated = rm.kind == eOperandRelocMemory;
    const i32 disp = rm.value;
    int n = 0;
    u32 base; // r/m or SIB base number
    if (rm.index == 0) {
        if (!IsReg32Code(rm.base)) return 0; // also refuses a bare address
        base = rm.base & 7;
        out[n++] = static_cast<u8>(regBits | base);
        if (base == 4) out[n++] = 0x24; // ESP as base always needs a SIB
    } else {
        const int ss = ScaleBits(rm.scale);
        if (!IsReg32Code(rm.index) || rm.index == eESP || ss < 0) return 0;
        if (rm.base == 0) {
            // Index without base: SIB base 101 with mod 00 means disp32 only.
            out[n++] = static_cast<u8>(regBits | 4);
            out[n++] = static_cast<u8>(ss << 6 | (rm.index & 7) << 3 | 5);
            for (int i = 0; i < 4; ++i)
                out[n++] = static_cast<u8>(static_cast<u32>(disp) >> (8 * i));
            return n;
        }
        if (!IsReg32Code(rm.base)) return 0;
        base = rm.base & 7;
        out[n++] = static_cast<u8>(regBits | 4);
        out[n++] = static_cast<u8>(ss << 6 | (rm.index & 7) << 3 | base);
    }
    // mod 00 with base EBP would mean "no base, disp32", so [EBP] takes a disp8 of 0.
    if (disp == 0 && base != 5 && !relocated) return n;
    if (FitsDisp8(disp) && !relocated) {
        out[0] |= 0x40;
        out[n++] = static_cast<u8>(disp);
        return n;
    }
    out[0] |= 0x80;
    for (int i = 0; i < 4; ++i)
        out[n++] = static_cast<u8>(static_cast<u32>(disp) >> (8 * i));
    return n;
}

} // namespace

int CAssembler::EncodeModRM(const COperand& rm, u32 reg) {
    u8 bytes[8];
    int n = BuildModRM(rm, reg, bytes);
    if (n > 0) Append(code, bytes, n);
    return n;
}

namespace {

// The immediate of a size class: 1, 2 or 4 bytes, none for MMX.
int ImmediateWidth(u32 sizeClass) {
    switch (sizeClass) {
    case eSizeByte:
        return 1;
    case eSizeWord:
        return 2;
    case eSizeDword:
        return 4;
    default:
        return 0;
    }
}

// One instruction's bytes, gathered first so that the code grows once per
// instruction and not once per byte. The longest, 66 0F op ModRM SIB disp32
// imm32, is 13 bytes; the buffer is copied whole (AppendGathered).
struct InstructionBytes {
    u8 bytes[16];
    int n = 0;
    void Put(u8 b) { bytes[n++] = b; }
    // The low width bytes of v, little-endian. All four are written, as
    // one store, and only width of them counted.
    void PutLE(u32 v, int width) {
        const u8 le[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16),
                          static_cast<u8>(v >> 24)};
        memcpy(bytes + n, le, 4);
        n += width;
    }
    // The operand size prefix of a word operation, then the opcode.
    InstructionBytes(u32 sizeClass, u8 op) {
        if (sizeClass == eSizeWord) Put(0x66);
        Put(op);
    }
};

// Appends the gathered bytes. With room for the whole buffer it is copied
// whole, a fixed copy being cheaper than one of n bytes; the bytes past n
// land in storage the code has not handed out yet, and the array zeroes
// storage when it hands it out.
int AppendGathered(CArray<u8>& code, const InstructionBytes& x) {
    constexpr int kWhole = sizeof(x.bytes);
    if (x.n <= 0 || code.GetCapacity() - code.GetSize() < kWhole) return Append(code, x.bytes, x.n);
    memcpy(code.ExtendUncleared(x.n), x.bytes, kWhole);
    return x.n;
}

} // namespace

int CAssembler::EmitOp(u32 sizeClass, u8 op) {
    InstructionBytes x(sizeClass, op);
    return AppendGathered(code, x);
}

int CAssembler::EmitOpOp(u32 sizeClass, u8 op, u8 second) {
    InstructionBytes x(sizeClass, op);
    x.Put(second);
    return AppendGathered(code, x);
}

int CAssembler::Emit0FOp(u32 sizeClass, u8 op) {
    return EmitOpOp(sizeClass, 0x0F, op);
}

int CAssembler::EmitOpDisp32(u32 sizeClass, u8 op, const COperand& mem) {
    InstructionBytes x(sizeClass, op);
    x.PutLE(static_cast<u32>(mem.value), 4);
    return AppendGathered(code, x);
}

int CAssembler::EmitOpImm(u32 sizeClass, u8 op, const COperand& imm) {
    InstructionBytes x(sizeClass, op);
    x.PutLE(static_cast<u32>(imm.value), ImmediateWidth(sizeClass));
    return AppendGathered(code, x);
}

int CAssembler::Emit0FOpImm(u32 sizeClass, u8 op, const COperand& imm) {
    InstructionBytes x(sizeClass, 0x0F);
    x.Put(op);
    x.PutLE(static_cast<u32>(imm.value), ImmediateWidth(sizeClass));
    return AppendGathered(code, x);
}

int CAssembler::EmitOpImm8(u32 sizeClass, u8 op, const COperand& imm) {
    InstructionBytes x(sizeClass, op);
    x.PutLE(static_cast<u32>(imm.value), 1);
    return AppendGathered(code, x);
}

int CAssembler::EmitOpImm16(u32 sizeClass, u8 op, const COperand& imm) {
    InstructionBytes x(sizeClass, op);
    x.PutLE(static_cast<u32>(imm.value), 2);
    return AppendGathered(code, x);
}

int CAssembler::Emit0FOpImm8(u32 sizeClass, u8 op, const COperand& imm) {
    InstructionBytes x(sizeClass, 0x0F);
    x.Put(op);
    x.PutLE(static_cast<u32>(imm.value), 1);
    return AppendGathered(code, x);
}

int CAssembler::Emit0FOpImm16(u32 sizeClass, u8 op, const COperand& imm) {
    InstructionBytes x(sizeClass, 0x0F);
    x.Put(op);
    x.PutLE(static_cast<u32>(imm.value), 2);
    return AppendGathered(code, x);
}

namespace {

// Prefix, opcode (after 0F when twoByte), ModRM with SIB and displacement,
// then an immediate of immWidth bytes; 0 and nothing appended when rm has no
// ModRM form.
int EmitModRMForm(CArray<u8>& code, u32 sizeClass, bool twoByte, u8 op, u32 reg, const COperand& rm,
                  u32 imm, int immWidth) {
    InstructionBytes x(sizeClass, twoByte ? 0x0F : op);
    if (twoByte) x.Put(op);
    // Built in place: a refused operand only drops these gathered bytes.
    const int m = BuildModRM(rm, reg, x.bytes + x.n);
    if (m == 0) return 0;
    x.n += m;
    x.PutLE(imm, immWidth);
    return AppendGathered(code, x);
}

} // namespace

int CAssembler::EmitOpModRM(u32 sizeClass, u8 op, u32 reg, const COperand& rm) {
    return EmitModRMForm(code, sizeClass, false, op, reg, rm, 0, 0);
}

int CAssembler::Emit0FOpModRM(u32 sizeClass, u8 op, u32 reg, const COperand& rm) {
    return EmitModRMForm(code, sizeClass, true, op, reg, rm, 0, 0);
}

int CAssembler::EmitOpModRMImm8(u32 sizeClass, u8 op, u32 reg, const COperand& rm,
                                const COperand& imm) {
    return EmitModRMForm(code, sizeClass, false, op, reg, rm, static_cast<u32>(imm.value), 1);
}

int CAssembler::Emit0FOpModRMImm8(u32 sizeClass, u8 op, u32 reg, const COperand& rm,
                                  const COperand& imm) {
    return EmitModRMForm(code, sizeClass, true, op, reg, rm, static_cast<u32>(imm.value), 1);
}

int CAssembler::EmitOpModRMImm(u32 sizeClass, u8 op, u32 reg, const COperand& rm,
                               const COperand& imm) {
    return EmitModRMForm(code, sizeClass, false, op, reg, rm, static_cast<u32>(imm.value),
                         ImmediateWidth(sizeClass));
}

int CAssembler::Emit0(u32 word) {
    u32 group = X86Group(word);
    if (group >= eGroupCount) return 0;
    return (this->*EncodeTable0[group])(word);
}

int CAssembler::Emit1(u32 word, const COperand& a) {
    if (a.kind == eOperandNone) return Emit0(word);
    u32 group = X86Group(word);
    if (group >= eGroupCount) return 0;
    return (this->*EncodeTable1[group])(word, a);
}

int CAssembler::Emit2(u32 word, const COperand& a, const COperand& b) {
    if (b.kind == eOperandNone) return Emit1(word, a);
    u32 group = X86Group(word);
    if (group >= eGroupCount) return 0;
    return (this->*EncodeTable2[group])(word, a, b);
}

int CAssembler::Emit3(u32 word, const COperand& a, const COperand& b, const COperand& c) {
    if (c.kind == eOperandNone) return Emit2(word, a, b);
    u32 group = X86Group(word);
    if (group >= eGroupCount) return 0;
    return (this->*EncodeTable3[group])(word, a, b, c);
}

int CAssembler::NotEncodable0(u32) {
    return 0;
}

int CAssembler::NotEncodable1(u32, const COperand&) {
    return 0;
}

int CAssembler::NotEncodable2(u32, const COperand&, const COperand&) {
    return 0;
}

int CAssembler::NotEncodable3(u32, const COperand&, const COperand&, const COperand&) {
    return 0;
}
