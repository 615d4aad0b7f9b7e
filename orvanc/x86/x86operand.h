#pragma once
// Operands of the x86 assembler: the operand record, register codes, size
// classes and the instruction words (group << 8 | index), the latter made
// from the list in x86instructions.h.
#include "memory.h"

enum EOperandKind : u32 {
    eOperandNone = 0,
    eOperandRegister = 1,
    eOperandImmediate = 2,
    eOperandRelocImmediate = 3, // four bytes patched later: data offset or branch target
    eOperandMemory = 4,
    eOperandRelocMemory = 5, // displacement patched later, so always disp32
};

// Register codes: the size in the high nibble, the x86 register number in the
// low three bits. Code 0 means "no register", which is why EAX is 0x40.
enum ERegister : u32 {
    eNoRegister = 0,
    eAL = 0x10,
    eCL,
    eDL,
    eBL,
    eAH,
    eCH,
    eDH,
    eBH,
    eAX = 0x20,
    eCX,
    eDX,
    eBX,
    eSP,
    eBP,
    eSI,
    eDI,
    eEAX = 0x40,
    eECX,
    eEDX,
    eEBX,
    eESP,
    eEBP,
    eESI,
    eEDI,
    eMM0 = 0x80,
    eMM1,
    eMM2,
    eMM3,
    eMM4,
    eMM5,
    eMM6,
    eMM7,
};

// Register classes (a code with its number bits cleared).
enum ERegisterClass : u32 {
    eReg8 = 0x10,
    eReg16 = 0x20,
    eReg32 = 0x40,
    eRegMmx = 0x80,
};

// Size classes taken by the encoding shapes: they choose the 0x66 prefix and
// the width of the immediate.
enum ESizeClass : u32 {
    eSizeByte = 0,  // no prefix, imm8
    eSizeWord = 1,  // 0x66, imm16
    eSizeDword = 2, // no prefix, imm32
    eSizeMmx = 3,   // no prefix, no immediate
};

// A register code with defined register class and number.
constexpr bool IsRegisterCode(u32 code) {
    u32 cls = code & ~7u;
    return cls == eReg8 || cls == eReg16 || cls == eReg32 || cls == eRegMmx;
}

// One x86 operand. Plain data: copied freely, zero is "no operand".
struct COperand {
    u32 kind = eOperandNone;
    u32 base = 0;  // register: its code; memory: base register code, 0 = none
    u32 index = 0; // memory: index register code, 0 = none
    u32 scale = 0; // memory: 1, 2, 4 or 8
    i32 value = 0; // immediate: the value; memory: the displacement
    u32 size = 0;  // register and memory: operand size in bytes

    // Leaves index, scale and value as they were.
    void SetRegister(u32 code) {
        kind = eOperandRegister;
        base = code;
        size = code >> 4;
    }
    void SetMemory(u32 baseReg, u32 indexReg, u32 scaleFactor, i32 displacement, u32 bytes,
                   int relocated) {
        kind = relocated ? eOperandRelocMemory : eOperandMemory;
        base = baseReg;
        index = indexReg;
        scale = scaleFactor;
        value = displacement;
        size = bytes;
        // [reg*1] is the same address as [reg], and the base form is shorter.
        if (scale == 1 && index != 0 && base == 0) {
            base = index;
            index = 0;
        }
    }
    u32 SetImmediate(i32 immediate, int relocated) {
        kind = relocated ? eOperandRelocImmediate : eOperandImmediate;
        value = immediate;
        return kind;
    }

    static COperand Register(u32 code) {
        COperand o;
        o.SetRegister(code);
        return o;
    }
    static COperand Immediate(i32 immediate, int relocated = 0) {
        COperand o;
        o.SetImmediate(immediate, relocated);
        return o;
    }
    static COperand Memory(u32 baseReg, i32 displacement, u32 bytes = 4, int relocated = 0) {
        COperand o;
        o.SetMemory(baseReg, 0, 1, displacement, bytes, relocated);
        return o;
    }
    static COperand Memory(u32 baseReg, u32 indexReg, u32 scaleFactor, i32 displacement, u32 bytes,
                           int relocated = 0) {
        COperand o;
        o.SetMemory(baseReg, indexReg, scaleFactor, displacement, bytes, relocated);
        return o;
    }
};

// Condition codes of Jcc, SETcc and CMOVcc (the x86 numbers).
enum ECondition : u32 {
    eCondO = 0,
    eCondNO,
    eCondB,
    eCondAE,
    eCondE,
    eCondNE,
    eCondBE,
    eCondA,
    eCondS,
    eCondNS,
    eCondP,
    eCondNP,
    eCondL,
    eCondGE,
    eCondLE,
    eCondG,
};

constexpr u32 X86Word(u32 group, u32 index) {
    return group << 8 | index;
}
constexpr u32 X86Group(u32 word) {
    return (word >> 8) & 0x7F;
}

// Instruction groups; the group selects the encoder. Slot 0 of every
// dispatch table belongs to no group and refuses every word.
enum EX86Group : u32 {
    eGroupNone = 0,
#define X86_GROUP(name, encode0, encode1, encode2, encode3) eGroup##name,
#include "x86instructions.h"
    eGroupCount, // slots of each dispatch table, slot 0 included
};

// Instruction words. Each group opens with a marker one below its first
// word, so that its words count from index 0.
enum EX86Word : u32 {
#define X86_GROUP(name, encode0, encode1, encode2, encode3)                                        \
    eX86Before##name = X86Word(eGroup##name, 0) - 1,
#define X86_WORD(name) eX86##name,
#define X86_OPCODE(name, opcode, size) eX86##name,
#include "x86instructions.h"
    eX86Jcc = eX86Jo, // + condition code
};

// New groups go at the end of the list and new words at the end of their
// group, so that these stay; X86Group reads seven bits of group number.
static_assert(eX86Cdq == 0x10E && eX86Lea == 0x604 && eX86Jcc == 0x1100 && eX86Call == 0x1300 &&
              eX86Mov == 0x1600 && eX86Ret == 0x1B00 && eX86Psllq == 0x2607);
static_assert(eGroupCount <= 0x80);

// The condition-coded words.
constexpr u32 X86Jcc(u32 condition) {
    return eX86Jcc + condition;
}
constexpr u32 X86Setcc(u32 condition) {
    return eX86Setcc + condition;
}
constexpr u32 X86Cmovcc(u32 condition) {
    return eX86Cmovcc + condition;
}
