#pragma once
// Operands of the x86 assembler: the operand record, register codes, size
// classes and the instruction words (group << 8 | index).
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

// Instruction groups; the group selects the encoder.
enum EX86Group : u32 {
    eGroupOneByte = 1,
    eGroupSystem = 2,
    eGroupAlu = 3,
    eGroupArpl = 4,
    eGroupEmpty = 5,
    eGroupLoadReg = 6,
    eGroupBitTest = 7,
    eGroupExchangeAdd = 8,
    eGroupIncDec = 9,
    eGroupUnary = 10,
    eGroupEnter = 11,
    eGroupBswap = 12,
    eGroupImul = 13,
    eGroupIn = 14,
    eGroupOut = 15,
    eGroupInt = 16,
    eGroupJcc = 17,
    eGroupJcxz = 18,
    eGroupCall = 19,
    eGroupJmp = 20,
    eGroupLoop = 21,
    eGroupMov = 22,
    eGroupMovx = 23,
    eGroupPop = 24,
    eGroupPush = 25,
    eGroupShift = 26,
    eGroupRet = 27,
    eGroupSetcc = 28,
    eGroupShiftDouble = 29,
    eGroupTest = 30,
    eGroupXchg = 31,
    eGroupUmov = 32,
    eGroupCmovcc = 33,
    eGroupMmxUnpackLow = 34,
    eGroupMmxArith = 35,
    eGroupMovq = 36,
    eGroupMovd = 37,
    eGroupMmxShift = 38,
    eGroupCount = 39, // slots of each dispatch table, slot 0 included
};

// Instruction words.
enum EX86Word : u32 {
    // Group 1: one-byte instructions, in table order.
    eX86Daa = 0x100,
    eX86Das,
    eX86Aaa,
    eX86Aas,
    eX86Pusha,
    eX86Pushad,
    eX86Popa,
    eX86Popad,
    eX86Outsb,
    eX86Outsw,
    eX86Outsd,
    eX86Nop,
    eX86Cwde,
    eX86Cbw,
    eX86Cdq,
    eX86Cwd,
    eX86Wait,
    eX86Pushf,
    eX86Pushfd,
    eX86Popf,
    eX86Popfd,
    eX86Lahf,
    eX86Movsb,
    eX86Movsw,
    eX86Movsd,
    eX86Cmpsb,
    eX86Cmpsw,
    eX86Cmpsd,
    eX86Stosb,
    eX86Stosw,
    eX86Stosd,
    eX86Lodsb,
    eX86Lodsw,
    eX86Lodsd,
    eX86Scasb,
    eX86Scasw,
    eX86Scasd,
    eX86Leave16,
    eX86Leave,
    eX86Into,
    eX86Iret,
    eX86Iretd,
    eX86Xlat,
    eX86Lock,
    eX86Repne,
    eX86Rep,
    eX86Hlt,
    eX86Cmc,
    eX86Clc,
    eX86Stc,
    eX86Cli,
    eX86Sti,
    eX86Cld,
    eX86Std,

    eX86Aad = 0x200,
    eX86Aam,
    eX86Clts,
    eX86Invd,
    eX86Wbinvd,
    eX86Emms,

    eX86Add = 0x300,
    eX86Or,
    eX86Adc,
    eX86Sbb,
    eX86And,
    eX86Sub,
    eX86Xor,
    eX86Cmp,

    eX86Arpl = 0x400,

    eX86Lar = 0x600,
    eX86Lsl,
    eX86Bsf,
    eX86Bsr,
    eX86Lea,

    eX86Bt = 0x700,
    eX86Bts,
    eX86Btr,
    eX86Btc,

    eX86Cmpxchg = 0x800,
    eX86Xadd,

    eX86Inc = 0x900,
    eX86Dec,

    eX86Not = 0xA00,
    eX86Neg,
    eX86Mul,
    eX86Div,
    eX86Idiv,

    eX86Enter = 0xB00,
    eX86Bswap = 0xC00,
    eX86Imul = 0xD00,
    eX86In = 0xE00,
    eX86Out = 0xF00,
    eX86Int = 0x1000,

    eX86Jcc = 0x1100, // + condition code
    eX86Jo = 0x1100,
    eX86Jno,
    eX86Jb,
    eX86Jae,
    eX86Je,
    eX86Jne,
    eX86Jbe,
    eX86Ja,
    eX86Js,
    eX86Jns,
    eX86Jp,
    eX86Jnp,
    eX86Jl,
    eX86Jge,
    eX86Jle,
    eX86Jg,

    eX86Jcxz = 0x1200,
    eX86Jecxz,

    eX86Call = 0x1300,
    eX86Jmp = 0x1400,

    eX86Loopne = 0x1500,
    eX86Loope,
    eX86Loop,

    eX86Mov = 0x1600,

    eX86Movzx = 0x1700,
    eX86Movsx,

    eX86Pop = 0x1800,
    eX86Push = 0x1900,

    eX86Rol = 0x1A00,
    eX86Ror,
    eX86Rcl,
    eX86Rcr,
    eX86Shl,
    eX86Shr,
    eX86Sar,

    eX86Ret = 0x1B00,
    eX86Retf,

    eX86Setcc = 0x1C00, // + condition code

    eX86Shld = 0x1D00,
    eX86Shrd,

    eX86Test = 0x1E00,
    eX86Xchg = 0x1F00,
    eX86Umov = 0x2000,
    eX86Cmovcc = 0x2100, // + condition code

    eX86Punpcklbw = 0x2200,
    eX86Punpcklwd,
    eX86Punpckldq,

    eX86Packsswb = 0x2300,
    eX86Pcmpgtb,
    eX86Pcmpgtw,
    eX86Pcmpgtd,
    eX86Packuswb,
    eX86Punpckhbw,
    eX86Punpckhwd,
    eX86Punpckhdq,
    eX86Packssdw,
    eX86Pcmpeqb,
    eX86Pcmpeqw,
    eX86Pcmpeqd,
    eX86Pmullw,
    eX86Psubusb,
    eX86Psubusw,
    eX86Pand,
    eX86Paddusb,
    eX86Paddusw,
    eX86Pandn,
    eX86Pmulhw,
    eX86Psubsb,
    eX86Psubsw,
    eX86Por,
    eX86Paddsb,
    eX86Paddsw,
    eX86Pxor,
    eX86Pmaddwd,
    eX86Psubb,
    eX86Psubw,
    eX86Psubd,
    eX86Paddb,
    eX86Paddw,
    eX86Paddd,

    eX86Movq = 0x2400,
    eX86Movd = 0x2500,

    eX86Psrlw = 0x2600,
    eX86Psrld,
    eX86Psrlq,
    eX86Psraw,
    eX86Psrad,
    eX86Psllw,
    eX86Pslld,
    eX86Psllq,
};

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
