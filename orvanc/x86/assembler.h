#pragma once
// The x86 assembler: the code buffer, the label fix-ups, the byte emitters,
// the ModRM encoder, the encoding shapes, one encoder per instruction group and
// the dispatch tables that pick the encoder by group and operand count.
//
// Every encoder returns the number of bytes it appended; 0 means the operands
// were refused, and then nothing was appended.
#include "array.h"
#include "compiler_limits.h"
#include "label.h"
#include "persistent.h"
#include "refcounted.h"
#include "x86operand.h"

#include <iterator>

// A 4-byte relative operand (rel32 of CALL, JMP, Jcc) still to be pointed at
// its label once every label is placed.
struct CLabelFixup {
    u32 offset;
    CRefPtr<CLabel> label;
};

// It keeps a flags word like every persistent object of the compiler, but is
// never stored: the base layer's flags are all it takes.
class CAssembler : public CFlaggedPersistent {
  public:
    // The first growth step of the code, the fix-ups and the data area;
    // later steps double them.
    static constexpr int kBufferStep = kCodeBufferStep;

    typedef int (CAssembler::*Encoder0)(u32 word);
    typedef int (CAssembler::*Encoder1)(u32 word, const COperand& a);
    typedef int (CAssembler::*Encoder2)(u32 word, const COperand& a, const COperand& b);
    typedef int (CAssembler::*Encoder3)(u32 word, const COperand& a, const COperand& b,
                                        const COperand& c);

    CAssembler();
    ~CAssembler() override;

    u32 GetCodeSize() const { return static_cast<u32>(code.GetSize()); }

    // Byte emitters, little-endian; they return the bytes appended.
    int EmitByte(u8 b);
    int EmitWord(u16 w);
    int EmitDword(u32 d);
    int EmitSizePrefix(u32 flag);

    // ModRM, SIB and displacement of a register or memory operand with the
    // given reg field (0-7); 0 when the operand has no ModRM form.
    int EncodeModRM(const COperand& rm, u32 reg);

    // Encoding shapes: the 0x66 prefix by size class, then the listed bytes.
    // The ModRM shapes check the r/m operand first and append nothing when it
    // cannot be encoded.
    int EmitOp(u32 sizeClass, u8 op);
    int EmitOpOp(u32 sizeClass, u8 op, u8 second);
    int Emit0FOp(u32 sizeClass, u8 op);
    int EmitOpDisp32(u32 sizeClass, u8 op, const COperand& mem);
    int EmitOpImm(u32 sizeClass, u8 op, const COperand& imm);
    int Emit0FOpImm(u32 sizeClass, u8 op, const COperand& imm);
    int EmitOpImm8(u32 sizeClass, u8 op, const COperand& imm);
    int EmitOpImm16(u32 sizeClass, u8 op, const COperand& imm);
    int Emit0FOpImm8(u32 sizeClass, u8 op, const COperand& imm);
    int Emit0FOpImm16(u32 sizeClass, u8 op, const COperand& imm);
    int EmitOpModRM(u32 sizeClass, u8 op, u32 reg, const COperand& rm);
    int Emit0FOpModRM(u32 sizeClass, u8 op, u32 reg, const COperand& rm);
    int EmitOpModRMImm8(u32 sizeClass, u8 op, u32 reg, const COperand& rm, const COperand& imm);
    int Emit0FOpModRMImm8(u32 sizeClass, u8 op, u32 reg, const COperand& rm, const COperand& imm);
    int EmitOpModRMImm(u32 sizeClass, u8 op, u32 reg, const COperand& rm, const COperand& imm);

    // Dispatch by operand count: an operand of kind none ends the list.
    int Emit0(u32 word);
    int Emit1(u32 word, const COperand& a);
    int Emit2(u32 word, const COperand& a, const COperand& b);
    int Emit3(u32 word, const COperand& a, const COperand& b, const COperand& c);

    // Defaults of the dispatch tables.
    int NotEncodable0(u32 word);
    int NotEncodable1(u32 word, const COperand& a);
    int NotEncodable2(u32 word, const COperand& a, const COperand& b);
    int NotEncodable3(u32 word, const COperand& a, const COperand& b, const COperand& c);

    // Instruction groups, in the order of x86instructions.h.
    int EncodeOneByte(u32 word);
    int EncodeSystem(u32 word);
    int EncodeAlu(u32 word, const COperand& a, const COperand& b);
    int EncodeArpl(u32 word, const COperand& a, const COperand& b);
    int EncodeEmpty(u32 word, const COperand& a);
    int EncodeLoadReg(u32 word, const COperand& a, const COperand& b);
    int EncodeBitTest(u32 word, const COperand& a, const COperand& b);
    int EncodeExchangeAdd(u32 word, const COperand& a, const COperand& b);
    int EncodeIncDec(u32 word, const COperand& a);
    int EncodeUnary(u32 word, const COperand& a);
    int EncodeEnter(u32 word, const COperand& a, const COperand& b);
    int EncodeBswap(u32 word, const COperand& a);
    int EncodeImul1(u32 word, const COperand& a);
    int EncodeImul2(u32 word, const COperand& a, const COperand& b);
    int EncodeImul3(u32 word, const COperand& a, const COperand& b, const COperand& c);
    int EncodeIn(u32 word, const COperand& a, const COperand& b);
    int EncodeOut(u32 word, const COperand& a, const COperand& b);
    int EncodeInt(u32 word, const COperand& a);
    int EncodeJcc(u32 word, const COperand& a);
    int EncodeJcxz(u32 word, const COperand& a);
    int EncodeCall(u32 word, const COperand& a);
    int EncodeJmp(u32 word, const COperand& a);
    int EncodeLoop(u32 word, const COperand& a);
    int EncodeMov(u32 word, const COperand& a, const COperand& b);
    int EncodeMovx(u32 word, const COperand& a, const COperand& b);
    int EncodePop(u32 word, const COperand& a);
    int EncodePush(u32 word, const COperand& a);
    int EncodeShift(u32 word, const COperand& a, const COperand& b);
    int EncodeRet0(u32 word);
    int EncodeRet1(u32 word, const COperand& a);
    int EncodeSetcc(u32 word, const COperand& a);
    int EncodeShiftDouble(u32 word, const COperand& a, const COperand& b, const COperand& c);
    int EncodeTest(u32 word, const COperand& a, const COperand& b);
    int EncodeXchg(u32 word, const COperand& a, const COperand& b);
    int EncodeUmov(u32 word, const COperand& a, const COperand& b);
    int EncodeCmovcc(u32 word, const COperand& a, const COperand& b);
    int EncodeMmxUnpackLow(u32 word, const COperand& a, const COperand& b);
    int EncodeMmxArith(u32 word, const COperand& a, const COperand& b);
    int EncodeMovq(u32 word, const COperand& a, const COperand& b);
    int EncodeMovd(u32 word, const COperand& a, const COperand& b);
    int EncodeMmxShift(u32 word, const COperand& a, const COperand& b);

    CArray<u8> code;                 // its count is the current code offset
    CArray<CLabelFixup> labelFixups; // resolved once all labels are placed
};

// Dispatch tables, one per operand count, indexed by group and made from the
// group rows of x86instructions.h. Constant data, so they are complete before
// any code runs.
inline constexpr CAssembler::Encoder0 EncodeTable0[] = {
    &CAssembler::NotEncodable0,
#define X86_GROUP(name, encode0, encode1, encode2, encode3) &CAssembler::encode0,
#include "x86instructions.h"
};
inline constexpr CAssembler::Encoder1 EncodeTable1[] = {
    &CAssembler::NotEncodable1,
#define X86_GROUP(name, encode0, encode1, encode2, encode3) &CAssembler::encode1,
#include "x86instructions.h"
};
inline constexpr CAssembler::Encoder2 EncodeTable2[] = {
    &CAssembler::NotEncodable2,
#define X86_GROUP(name, encode0, encode1, encode2, encode3) &CAssembler::encode2,
#include "x86instructions.h"
};
inline constexpr CAssembler::Encoder3 EncodeTable3[] = {
    &CAssembler::NotEncodable3,
#define X86_GROUP(name, encode0, encode1, encode2, encode3) &CAssembler::encode3,
#include "x86instructions.h"
};
// Every group has its row in every table, and no table has more.
static_assert(std::size(EncodeTable0) == eGroupCount && std::size(EncodeTable1) == eGroupCount &&
              std::size(EncodeTable2) == eGroupCount && std::size(EncodeTable3) == eGroupCount);
