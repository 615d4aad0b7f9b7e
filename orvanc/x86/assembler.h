#pragma once
// The x86 assembler: the code buffer, the label fix-ups, the byte emitters,
// the ModRM encoder, the encoding shapes, one encoder per instruction group and
// the dispatch tables that pick the encoder by group and operand count.
//
// Every encoder returns the number of bytes it appended; 0 means the operands
// were refused, and then nothing was appended.
#include "array.h"
#include "label.h"
#include "persistent.h"
#include "refcounted.h"
#include "x86operand.h"

// A 4-byte relative operand (rel32 of CALL, JMP, Jcc) still to be pointed at
// its label once every label is placed.
struct CLabelFixup {
    u32 offset;
    CRefPtr<CLabel> label;
};

class CAssembler : public CPersistentFlags {
  public:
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

    // Instruction groups.
    int EncodeOneByte(u32 word);                                           // 1
    int EncodeSystem(u32 word);                                            // 2
    int EncodeAlu(u32 word, const COperand& a, const COperand& b);         // 3
    int EncodeArpl(u32 word, const COperand& a, const COperand& b);        // 4
    int EncodeEmpty(u32 word, const COperand& a);                          // 5
    int EncodeLoadReg(u32 word, const COperand& a, const COperand& b);     // 6
    int EncodeBitTest(u32 word, const COperand& a, const COperand& b);     // 7
    int EncodeExchangeAdd(u32 word, const COperand& a, const COperand& b); // 8
    int EncodeIncDec(u32 word, const COperand& a);                         // 9
    int EncodeUnary(u32 word, const COperand& a);                          // 10
    int EncodeEnter(u32 word, const COperand& a, const COperand& b);       // 11
    int EncodeBswap(u32 word, const COperand& a);                          // 12
    int EncodeImul1(u32 word, const COperand& a);                          // 13
    int EncodeImul2(u32 word, const COperand& a, const COperand& b);
    int EncodeImul3(u32 word, const COperand& a, const COperand& b, const COperand& c);
    int EncodeIn(u32 word, const COperand& a, const COperand& b);    // 14
    int EncodeOut(u32 word, const COperand& a, const COperand& b);   // 15
    int EncodeInt(u32 word, const COperand& a);                      // 16
    int EncodeJcc(u32 word, const COperand& a);                      // 17
    int EncodeJcxz(u32 word, const COperand& a);                     // 18
    int EncodeCall(u32 word, const COperand& a);                     // 19
    int EncodeJmp(u32 word, const COperand& a);                      // 20
    int EncodeLoop(u32 word, const COperand& a);                     // 21
    int EncodeMov(u32 word, const COperand& a, const COperand& b);   // 22
    int EncodeMovx(u32 word, const COperand& a, const COperand& b);  // 23
    int EncodePop(u32 word, const COperand& a);                      // 24
    int EncodePush(u32 word, const COperand& a);                     // 25
    int EncodeShift(u32 word, const COperand& a, const COperand& b); // 26
    int EncodeRet0(u32 word);                                        // 27
    int EncodeRet1(u32 word, const COperand& a);
    int EncodeSetcc(u32 word, const COperand& a); // 28
    int EncodeShiftDouble(u32 word, const COperand& a, const COperand& b,
                          const COperand& c);                               // 29
    int EncodeTest(u32 word, const COperand& a, const COperand& b);         // 30
    int EncodeXchg(u32 word, const COperand& a, const COperand& b);         // 31
    int EncodeUmov(u32 word, const COperand& a, const COperand& b);         // 32
    int EncodeCmovcc(u32 word, const COperand& a, const COperand& b);       // 33
    int EncodeMmxUnpackLow(u32 word, const COperand& a, const COperand& b); // 34
    int EncodeMmxArith(u32 word, const COperand& a, const COperand& b);     // 35
    int EncodeMovq(u32 word, const COperand& a, const COperand& b);         // 36
    int EncodeMovd(u32 word, const COperand& a, const COperand& b);         // 37
    int EncodeMmxShift(u32 word, const COperand& a, const COperand& b);     // 38

    CArray<u8> code;                 // its count is the current code offset
    CArray<CLabelFixup> labelFixups; // resolved once all labels are placed
};

// Dispatch tables, one per operand count, indexed by group. Constant data, so
// they are complete before any code runs.
inline constexpr CAssembler::Encoder0 EncodeTable0[eGroupCount] = {
    &CAssembler::NotEncodable0, // 0
    &CAssembler::EncodeOneByte, // 1
    &CAssembler::EncodeSystem,  // 2
    &CAssembler::NotEncodable0, // 3
    &CAssembler::NotEncodable0, // 4
    &CAssembler::NotEncodable0, // 5
    &CAssembler::NotEncodable0, // 6
    &CAssembler::NotEncodable0, // 7
    &CAssembler::NotEncodable0, // 8
    &CAssembler::NotEncodable0, // 9
    &CAssembler::NotEncodable0, // 10
    &CAssembler::NotEncodable0, // 11
    &CAssembler::NotEncodable0, // 12
    &CAssembler::NotEncodable0, // 13
    &CAssembler::NotEncodable0, // 14
    &CAssembler::NotEncodable0, // 15
    &CAssembler::NotEncodable0, // 16
    &CAssembler::NotEncodable0, // 17
    &CAssembler::NotEncodable0, // 18
    &CAssembler::NotEncodable0, // 19
    &CAssembler::NotEncodable0, // 20
    &CAssembler::NotEncodable0, // 21
    &CAssembler::NotEncodable0, // 22
    &CAssembler::NotEncodable0, // 23
    &CAssembler::NotEncodable0, // 24
    &CAssembler::NotEncodable0, // 25
    &CAssembler::NotEncodable0, // 26
    &CAssembler::EncodeRet0,    // 27
    &CAssembler::NotEncodable0, // 28
    &CAssembler::NotEncodable0, // 29
    &CAssembler::NotEncodable0, // 30
    &CAssembler::NotEncodable0, // 31
    &CAssembler::NotEncodable0, // 32
    &CAssembler::NotEncodable0, // 33
    &CAssembler::NotEncodable0, // 34
    &CAssembler::NotEncodable0, // 35
    &CAssembler::NotEncodable0, // 36
    &CAssembler::NotEncodable0, // 37
    &CAssembler::NotEncodable0, // 38
};

inline constexpr CAssembler::Encoder1 EncodeTable1[eGroupCount] = {
    &CAssembler::NotEncodable1, // 0
    &CAssembler::NotEncodable1, // 1
    &CAssembler::NotEncodable1, // 2
    &CAssembler::NotEncodable1, // 3
    &CAssembler::NotEncodable1, // 4
    &CAssembler::EncodeEmpty,   // 5
    &CAssembler::NotEncodable1, // 6
    &CAssembler::NotEncodable1, // 7
    &CAssembler::NotEncodable1, // 8
    &CAssembler::EncodeIncDec,  // 9
    &CAssembler::EncodeUnary,   // 10
    &CAssembler::NotEncodable1, // 11
    &CAssembler::EncodeBswap,   // 12
    &CAssembler::EncodeImul1,   // 13
    &CAssembler::NotEncodable1, // 14
    &CAssembler::NotEncodable1, // 15
    &CAssembler::EncodeInt,     // 16
    &CAssembler::EncodeJcc,     // 17
    &CAssembler::EncodeJcxz,    // 18
    &CAssembler::EncodeCall,    // 19
    &CAssembler::EncodeJmp,     // 20
    &CAssembler::EncodeLoop,    // 21
    &CAssembler::NotEncodable1, // 22
    &CAssembler::NotEncodable1, // 23
    &CAssembler::EncodePop,     // 24
    &CAssembler::EncodePush,    // 25
    &CAssembler::NotEncodable1, // 26
    &CAssembler::EncodeRet1,    // 27
    &CAssembler::EncodeSetcc,   // 28
    &CAssembler::NotEncodable1, // 29
    &CAssembler::NotEncodable1, // 30
    &CAssembler::NotEncodable1, // 31
    &CAssembler::NotEncodable1, // 32
    &CAssembler::NotEncodable1, // 33
    &CAssembler::NotEncodable1, // 34
    &CAssembler::NotEncodable1, // 35
    &CAssembler::NotEncodable1, // 36
    &CAssembler::NotEncodable1, // 37
    &CAssembler::NotEncodable1, // 38
};

inline constexpr CAssembler::Encoder2 EncodeTable2[eGroupCount] = {
    &CAssembler::NotEncodable2,      // 0
    &CAssembler::NotEncodable2,      // 1
    &CAssembler::NotEncodable2,      // 2
    &CAssembler::EncodeAlu,          // 3
    &CAssembler::EncodeArpl,         // 4
    &CAssembler::NotEncodable2,      // 5
    &CAssembler::EncodeLoadReg,      // 6
    &CAssembler::EncodeBitTest,      // 7
    &CAssembler::EncodeExchangeAdd,  // 8
    &CAssembler::NotEncodable2,      // 9
    &CAssembler::NotEncodable2,      // 10
    &CAssembler::EncodeEnter,        // 11
    &CAssembler::NotEncodable2,      // 12
    &CAssembler::EncodeImul2,        // 13
    &CAssembler::EncodeIn,           // 14
    &CAssembler::EncodeOut,          // 15
    &CAssembler::NotEncodable2,      // 16
    &CAssembler::NotEncodable2,      // 17
    &CAssembler::NotEncodable2,      // 18
    &CAssembler::NotEncodable2,      // 19
    &CAssembler::NotEncodable2,      // 20
    &CAssembler::NotEncodable2,      // 21
    &CAssembler::EncodeMov,          // 22
    &CAssembler::EncodeMovx,         // 23
    &CAssembler::NotEncodable2,      // 24
    &CAssembler::NotEncodable2,      // 25
    &CAssembler::EncodeShift,        // 26
    &CAssembler::NotEncodable2,      // 27
    &CAssembler::NotEncodable2,      // 28
    &CAssembler::NotEncodable2,      // 29
    &CAssembler::EncodeTest,         // 30
    &CAssembler::EncodeXchg,         // 31
    &CAssembler::EncodeUmov,         // 32
    &CAssembler::EncodeCmovcc,       // 33
    &CAssembler::EncodeMmxUnpackLow, // 34
    &CAssembler::EncodeMmxArith,     // 35
    &CAssembler::EncodeMovq,         // 36
    &CAssembler::EncodeMovd,         // 37
    &CAssembler::EncodeMmxShift,     // 38
};

inline constexpr CAssembler::Encoder3 EncodeTable3[eGroupCount] = {
    &CAssembler::NotEncodable3,     // 0
    &CAssembler::NotEncodable3,     // 1
    &CAssembler::NotEncodable3,     // 2
    &CAssembler::NotEncodable3,     // 3
    &CAssembler::NotEncodable3,     // 4
    &CAssembler::NotEncodable3,     // 5
    &CAssembler::NotEncodable3,     // 6
    &CAssembler::NotEncodable3,     // 7
    &CAssembler::NotEncodable3,     // 8
    &CAssembler::NotEncodable3,     // 9
    &CAssembler::NotEncodable3,     // 10
    &CAssembler::NotEncodable3,     // 11
    &CAssembler::NotEncodable3,     // 12
    &CAssembler::EncodeImul3,       // 13
    &CAssembler::NotEncodable3,     // 14
    &CAssembler::NotEncodable3,     // 15
    &CAssembler::NotEncodable3,     // 16
    &CAssembler::NotEncodable3,     // 17
    &CAssembler::NotEncodable3,     // 18
    &CAssembler::NotEncodable3,     // 19
    &CAssembler::NotEncodable3,     // 20
    &CAssembler::NotEncodable3,     // 21
    &CAssembler::NotEncodable3,     // 22
    &CAssembler::NotEncodable3,     // 23
    &CAssembler::NotEncodable3,     // 24
    &CAssembler::NotEncodable3,     // 25
    &CAssembler::NotEncodable3,     // 26
    &CAssembler::NotEncodable3,     // 27
    &CAssembler::NotEncodable3,     // 28
    &CAssembler::EncodeShiftDouble, // 29
    &CAssembler::NotEncodable3,     // 30
    &CAssembler::NotEncodable3,     // 31
    &CAssembler::NotEncodable3,     // 32
    &CAssembler::NotEncodable3,     // 33
    &CAssembler::NotEncodable3,     // 34
    &CAssembler::NotEncodable3,     // 35
    &CAssembler::NotEncodable3,     // 36
    &CAssembler::NotEncodable3,     // 37
    &CAssembler::NotEncodable3,     // 38
};
