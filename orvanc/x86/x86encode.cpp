// One encoder per instruction group. Each tries its operand forms in order and
// the first form that matches is written; no match appends nothing and
// returns 0.
#include "assembler.h"

namespace {

// An instruction word keeps its position within its group in the low byte; X86Group reads the
// group.
u32 IndexOf(u32 word) {
    return word & 0xFF;
}

// The low three bits of a register code are its hardware number, which goes into a ModRM reg or
// r/m field or is added to a short opcode.
u8 RegNum(const COperand& o) {
    return static_cast<u8>(o.base & 7);
}

// Register codes come in blocks of eight, so clearing the low three bits gives the class; memory
// and immediate operands never match.
bool IsReg(const COperand& o, u32 cls) {
    return o.kind == eOperandRegister && (o.base & ~7u) == cls;
}
bool IsReg8(const COperand& o) {
    return IsReg(o, eReg8);
}
bool IsReg16(const COperand& o) {
    return IsReg(o, eReg16);
}
bool IsReg32(const COperand& o) {
    return IsReg(o, eReg32);
}
bool IsMmx(const COperand& o) {
    return IsReg(o, eRegMmx);
}
// Matches one exact register, for forms that hard-wire it, such as the accumulator or CL.
bool Is(const COperand& o, u32 code) {
    return o.kind == eOperandRegister && o.base == code;
}

// Relocated memory counts as memory, and the size must match exactly, so a size-4 operand is
// neither byte nor word memory.
bool IsMem(const COperand& o, u32 size) {
    return (o.kind == eOperandMemory || o.kind == eOperandRelocMemory) && o.size == size;
}
// A bare address: the moffs forms of MOV take it, ModRM forms cannot.
bool IsBareMem(const COperand& o, u32 size) {
    return IsMem(o, size) && o.base == 0 && o.index == 0;
}
bool IsRM8(const COperand& o) {
    return IsReg8(o) || IsMem(o, 1);
}
bool IsRM16(const COperand& o) {
    return IsReg16(o) || IsMem(o, 2);
}
bool IsRM32(const COperand& o) {
    return IsReg32(o) || IsMem(o, 4);
}
// MMX memory operands carry size 4, also for the 64-bit instructions.
bool IsMmxRM(const COperand& o) {
    return IsMmx(o) || IsMem(o, 4);
}

// A relocated immediate is patched to any 32-bit value, so only imm32 forms take it.
bool IsImm8(const COperand& o) {
    // For example, -128 and 127 are imm8 and 128 needs imm16, while a relocated value fails every
    // test except IsImm32.
    return o.kind == eOperandImmediate && o.value >= -128 && o.value <= 127;
}
bool IsImm16(const COperand& o) {
    return o.kind == eOperandImmediate && o.value >= -32768 && o.value <= 32767;
}
bool IsImm32(const COperand& o) {
    return o.kind == eOperandImmediate || o.kind == eOperandRelocImmediate;
}
// Frame sizes and pop counts are unsigned words.
bool IsImmU16(const COperand& o) {
    // -1 is refused here, though IsImm16 accepts it.
    return o.kind == eOperandImmediate && o.value >= 0 && o.value <= 0xFFFF;
}

// The opcode rows of x86instructions.h, in list order.
struct COpcodeRow {
    // The full instruction word that looks this row up.
    u32 word;
    u8 opcode;
    u8 sizeClass;
};

// Each X86_OPCODE row of the list becomes one entry, in list order.
constexpr COpcodeRow g_OpcodeRows[] = {
#define X86_OPCODE(name, opcode, size) {eX86##name, opcode, eSize##size},
#include "x86instructions.h"
};
constexpr u32 kOpcodeRowCount = sizeof(g_OpcodeRows) / sizeof(g_OpcodeRows[0]);

// The rows of one group: consecutive in the list, from the group's index 0 on.
struct COpcodeRows {
    const COpcodeRow* first;
    u32 count;

    // An index past the group's rows gives null, which each encoder turns into 0.
    const COpcodeRow* Find(u32 index) const { return index < count ? first + index : nullptr; }
};

// Finds the group's first row, then counts rows while each carries the next index: rows with
// indexes 0, 1, 2 followed by another group give count 3, and a gap stops the count early.
constexpr COpcodeRows OpcodeRowsOf(u32 group) {
    u32 first = 0;
    while (first < kOpcodeRowCount && X86Group(g_OpcodeRows[first].word) != group)
        ++first;
    u32 count = 0;
    while (first + count < kOpcodeRowCount &&
           g_OpcodeRows[first + count].word == X86Word(group, count))
        ++count;
    return {g_OpcodeRows + first, count};
}

// Every opcode row is reached by its word's index: no group's rows have gaps.
constexpr bool EveryOpcodeRowReached() {
    // Any row after a gap, or outside its group's run, is never counted, so the sum falls short
    // and the build fails.
    u32 reached = 0;
    for (u32 g = 0; g < eGroupCount; ++g)
        reached += OpcodeRowsOf(g).count;
    return reached == kOpcodeRowCount;
}
static_assert(EveryOpcodeRowReached());

// No group holds more words than its index byte can number: the words of the
// whole list rise.
constexpr u32 g_AllWords[] = {
#define X86_WORD(name) eX86##name,
#define X86_OPCODE(name, opcode, size) eX86##name,
#include "x86instructions.h"
};
// A repeated or falling word fails the build.
constexpr bool WordsRise() {
    for (u32 i = 1; i < sizeof(g_AllWords) / sizeof(g_AllWords[0]); ++i)
        if (g_AllWords[i] <= g_AllWords[i - 1]) return false;
    return true;
}
static_assert(WordsRise());

// Counts every word of the group, opcode rows and plain words alike.
constexpr u32 WordsOf(u32 group) {
    u32 n = 0;
    for (u32 word : g_AllWords)
        n += X86Group(word) == group;
    return n;
}

// A group's encoder reads either the opcode rows or none: a group holds
// opcode rows only, or none at all (an X86_WORD among them would be refused).
constexpr bool GroupsUnmixed() {
    // A group with opcode rows must have all of its words as rows; groups with no rows pass.
    for (u32 g = 0; g < eGroupCount; ++g) {
        u32 rows = OpcodeRowsOf(g).count;
        if (rows != 0 && rows != WordsOf(g)) return false;
    }
    return true;
}
static_assert(GroupsUnmixed());

// The groups whose encoders read the opcode rows; each has some.
constexpr COpcodeRows g_OneByteRows = OpcodeRowsOf(eGroupOneByte);
constexpr COpcodeRows g_MmxArithRows = OpcodeRowsOf(eGroupMmxArith);
static_assert(g_OneByteRows.count > 0 && g_MmxArithRows.count > 0);

struct CMmxShiftEntry {
    // The opcode after 0F when the count is an MMX register or memory.
    u8 registerOpcode;
    // The opcode after 0F for an immediate count; one opcode serves several shifts of the same
    // element width, and the reg field tells them apart.
    u8 immediateOpcode;
    // The ModRM reg field used with the immediate opcode.
    u8 extension;
};

// Rows are indexed by the word's index, in the order of the names beside them.
constexpr CMmxShiftEntry g_MmxShiftTable[] = {
    {0xD1, 0x71, 2}, {0xD2, 0x72, 2}, {0xD3, 0x73, 2}, // PSRLW PSRLD PSRLQ
    {0xE1, 0x71, 4}, {0xE2, 0x72, 4},                  // PSRAW PSRAD
    {0xF1, 0x71, 6}, {0xF2, 0x72, 6}, {0xF3, 0x73, 6}, // PSLLW PSLLD PSLLQ
};

} // namespace

// Emits only the row's size prefix and opcode; an index past the rows gives 0.
int CAssembler::EncodeOneByte(u32 word) {
    const COpcodeRow* row = g_OneByteRows.Find(IndexOf(word));
    return row ? EmitOp(row->sizeClass, row->opcode) : 0;
}

// Matches the whole word rather than its index; eSizeDword adds no 0x66 prefix.
int CAssembler::EncodeSystem(u32 word) {
    switch (word) {
    case eX86Aad:
        return EmitOpOp(eSizeDword, 0xD5, 0x0A);
    case eX86Aam:
        return EmitOpOp(eSizeDword, 0xD4, 0x0A);
    case eX86Clts:
        return Emit0FOp(eSizeDword, 0x06);
    case eX86Invd:
        return Emit0FOp(eSizeDword, 0x08);
    case eX86Wbinvd:
        return Emit0FOp(eSizeDword, 0x09);
    case eX86Emms:
        return Emit0FOp(eSizeDword, 0x77);
    default:
        return 0;
    }
}

// ADD OR ADC SBB AND SUB XOR CMP.
int CAssembler::EncodeAlu(u32 word, const COperand& a, const COperand& b) {
    // The index gives both the opcode base (n * 8) and the ModRM reg field of the immediate forms:
    // for SUB, index 5 gives op 0x28, so SUB EAX, imm32 is 0x2D and SUB r/m32, imm8 is 83 with reg
    // 5.
    u32 n = IndexOf(word);
    if (n > 7) return 0;
    const u8 op = static_cast<u8>(n * 8);
    // The accumulator forms come first, even where the imm8 form is shorter.
    if (Is(a, eAL) && IsImm8(b)) return EmitOpImm(eSizeByte, op + 4, b);
    if (Is(a, eAX) && IsImm16(b)) return EmitOpImm(eSizeWord, op + 5, b);
    if (Is(a, eEAX) && IsImm32(b)) return EmitOpImm(eSizeDword, op + 5, b);
    if (IsRM8(a) && IsImm8(b)) return EmitOpModRMImm(eSizeByte, 0x80, n, a, b);
    // The sign-extended 0x83 forms come before 0x81, so a word or dword immediate in -128..127
    // takes a single byte.
    if (IsRM16(a) && IsImm8(b)) return EmitOpModRMImm8(eSizeWord, 0x83, n, a, b);
    if (IsRM16(a) && IsImm16(b)) return EmitOpModRMImm(eSizeWord, 0x81, n, a, b);
    if (IsRM32(a) && IsImm8(b)) return EmitOpModRMImm8(eSizeDword, 0x83, n, a, b);
    if (IsRM32(a) && IsImm32(b)) return EmitOpModRMImm(eSizeDword, 0x81, n, a, b);
    // Register sources use op and op + 1 with b in the reg field; register-to-register is matched
    // here, so the op + 2 and op + 3 forms below take only a memory source.
    if (IsRM8(a) && IsReg8(b)) return EmitOpModRM(eSizeByte, op, RegNum(b), a);
    if (IsRM16(a) && IsReg16(b)) return EmitOpModRM(eSizeWord, op + 1, RegNum(b), a);
    if (IsRM32(a) && IsReg32(b)) return EmitOpModRM(eSizeDword, op + 1, RegNum(b), a);
    if (IsReg8(a) && IsMem(b, 1)) return EmitOpModRM(eSizeByte, op + 2, RegNum(a), b);
    if (IsReg16(a) && IsMem(b, 2)) return EmitOpModRM(eSizeWord, op + 3, RegNum(a), b);
    if (IsReg32(a) && IsMem(b, 4)) return EmitOpModRM(eSizeDword, op + 3, RegNum(a), b);
    return 0;
}

int CAssembler::EncodeArpl(u32 word, const COperand& a, const COperand& b) {
    // Only index 0 is accepted, and only the 16-bit form exists.
    if (IndexOf(word) != 0) return 0;
    if (IsRM16(a) && IsReg16(b)) return EmitOpModRM(eSizeWord, 0x63, RegNum(b), a);
    return 0;
}

// The empty group defines no instruction.
int CAssembler::EncodeEmpty(u32, const COperand&) {
    return 0;
}

// LAR LSL BSF BSR LEA.
int CAssembler::EncodeLoadReg(u32 word, const COperand& a, const COperand& b) {
    static constexpr u8 opcodes[] = {0x02, 0x03, 0xBC, 0xBD, 0x8D};
    u32 i = IndexOf(word);
    // Indexes 5 and up are refused.
    if (i >= sizeof(opcodes)) return 0;
    const u8 op = opcodes[i];
    if (i == 4) { // LEA: the address of a memory operand, no 0F
        if (IsReg16(a) && IsMem(b, 2)) return EmitOpModRM(eSizeWord, op, RegNum(a), b);
        if (IsReg32(a) && IsMem(b, 4)) return EmitOpModRM(eSizeDword, op, RegNum(a), b);
        return 0;
    }
    // LAR, LSL, BSF and BSR go after 0F, with the destination a in the reg field.
    if (IsReg16(a) && IsRM16(b)) return Emit0FOpModRM(eSizeWord, op, RegNum(a), b);
    if (IsReg32(a) && IsRM32(b)) return Emit0FOpModRM(eSizeDword, op, RegNum(a), b);
    return 0;
}

// BT BTS BTR BTC.
int CAssembler::EncodeBitTest(u32 word, const COperand& a, const COperand& b) {
    static constexpr u8 opcodes[] = {0xA3, 0xAB, 0xB3, 0xBB};
    u32 i = IndexOf(word);
    if (i >= sizeof(opcodes)) return 0;
    // The immediate forms share 0F BA and pick the operation by reg field 4 to 7: BT is 4 and BTC
    // is 7.
    const u32 ext = 4 + i;
    if (IsRM16(a) && IsImm8(b)) return Emit0FOpModRMImm8(eSizeWord, 0xBA, ext, a, b);
    if (IsRM32(a) && IsImm8(b)) return Emit0FOpModRMImm8(eSizeDword, 0xBA, ext, a, b);
    // Register bit numbers use each operation's own opcode, with b in the reg field.
    if (IsRM16(a) && IsReg16(b)) return Emit0FOpModRM(eSizeWord, opcodes[i], RegNum(b), a);
    if (IsRM32(a) && IsReg32(b)) return Emit0FOpModRM(eSizeDword, opcodes[i], RegNum(b), a);
    return 0;
}

// CMPXCHG (0F B0/B1) and XADD (0F C0/C1).
int CAssembler::EncodeExchangeAdd(u32 word, const COperand& a, const COperand& b) {
    u32 i = IndexOf(word);
    if (i > 1) return 0;
    // Byte forms use op, word and dword forms op + 1, with the source register b in the reg field.
    const u8 op = i == 0 ? 0xB0 : 0xC0;
    if (IsRM8(a) && IsReg8(b)) return Emit0FOpModRM(eSizeByte, op, RegNum(b), a);
    if (IsRM16(a) && IsReg16(b)) return Emit0FOpModRM(eSizeWord, op + 1, RegNum(b), a);
    if (IsRM32(a) && IsReg32(b)) return Emit0FOpModRM(eSizeDword, op + 1, RegNum(b), a);
    return 0;
}

// INC DEC.
int CAssembler::EncodeIncDec(u32 word, const COperand& a) {
    u32 i = IndexOf(word);
    if (i > 1) return 0;
    // 0x40 for INC and 0x48 for DEC; the short register forms add the register number, so DEC ECX
    // is 0x49.
    const u8 op = static_cast<u8>(0x40 + 8 * i);
    if (IsReg16(a)) return EmitOp(eSizeWord, op + RegNum(a));
    if (IsReg32(a)) return EmitOp(eSizeDword, op + RegNum(a));
    // Byte registers have no short form and go through FE, as does byte memory; word and dword
    // memory use FF, with the index 0 or 1 as the reg field.
    if (IsRM8(a)) return EmitOpModRM(eSizeByte, 0xFE, i, a);
    if (IsMem(a, 2)) return EmitOpModRM(eSizeWord, 0xFF, i, a);
    if (IsMem(a, 4)) return EmitOpModRM(eSizeDword, 0xFF, i, a);
    return 0;
}

// NOT NEG MUL DIV IDIV.
int CAssembler::EncodeUnary(u32 word, const COperand& a) {
    static constexpr u8 extensions[] = {2, 3, 4, 6, 7};
    u32 i = IndexOf(word);
    if (i >= sizeof(extensions)) return 0;
    // The index maps to the F6/F7 reg field; 5 is absent because IMUL has its own group.
    const u32 ext = extensions[i];
    if (IsRM8(a)) return EmitOpModRM(eSizeByte, 0xF6, ext, a);
    if (IsRM16(a)) return EmitOpModRM(eSizeWord, 0xF7, ext, a);
    if (IsRM32(a)) return EmitOpModRM(eSizeDword, 0xF7, ext, a);
    return 0;
}

// ENTER frame size, nesting level. The 32-bit form: 66 C8 would
// build a 16-bit frame.
int CAssembler::EncodeEnter(u32 word, const COperand& a, const COperand& b) {
    if (IndexOf(word) > 1) return 0;
    if (!IsImmU16(a) || !IsImm8(b)) return 0;
    // The frame size goes out with the opcode and the level byte after it, and the count covers
    // both: ENTER 16, 0 is C8 10 00 00, four bytes.
    int n = EmitOpImm16(eSizeDword, 0xC8, a);
    return n + EmitByte(static_cast<u8>(b.value));
}

int CAssembler::EncodeBswap(u32, const COperand& a) {
    // The register number is added to C8 after 0F, so BSWAP EAX is 0F C8.
    if (IsReg32(a)) return Emit0FOp(eSizeDword, static_cast<u8>(0xC8 + RegNum(a)));
    return 0;
}

// IMUL, one operand: EDX:EAX = EAX * operand.
int CAssembler::EncodeImul1(u32, const COperand& a) {
    // Reg field 5 of F6/F7 selects IMUL.
    if (IsRM8(a)) return EmitOpModRM(eSizeByte, 0xF6, 5, a);
    if (IsRM16(a)) return EmitOpModRM(eSizeWord, 0xF7, 5, a);
    if (IsRM32(a)) return EmitOpModRM(eSizeDword, 0xF7, 5, a);
    return 0;
}

// IMUL, two operands. The immediate forms are the three-operand form with
// operand 1 as both destination and source.
int CAssembler::EncodeImul2(u32, const COperand& a, const COperand& b) {
    if (IsReg16(a) && IsRM16(b)) return Emit0FOpModRM(eSizeWord, 0xAF, RegNum(a), b);
    if (IsReg32(a) && IsRM32(b)) return Emit0FOpModRM(eSizeDword, 0xAF, RegNum(a), b);
    // a is passed both as the reg field and as the r/m operand.
    if (IsReg16(a) && IsImm8(b)) return EmitOpModRMImm8(eSizeWord, 0x6B, RegNum(a), a, b);
    if (IsReg32(a) && IsImm8(b)) return EmitOpModRMImm8(eSizeDword, 0x6B, RegNum(a), a, b);
    if (IsReg16(a) && IsImm16(b)) return EmitOpModRMImm(eSizeWord, 0x69, RegNum(a), a, b);
    if (IsReg32(a) && IsImm32(b)) return EmitOpModRMImm(eSizeDword, 0x69, RegNum(a), a, b);
    return 0;
}

// IMUL, three operands.
int CAssembler::EncodeImul3(u32, const COperand& a, const COperand& b, const COperand& c) {
    // a is the destination in the reg field and b the source in r/m; the imm8 forms are tried
    // before the wider ones.
    if (IsReg16(a) && IsRM16(b) && IsImm8(c))
        return EmitOpModRMImm8(eSizeWord, 0x6B, RegNum(a), b, c);
    if (IsReg32(a) && IsRM32(b) && IsImm8(c))
        return EmitOpModRMImm8(eSizeDword, 0x6B, RegNum(a), b, c);
    if (IsReg16(a) && IsRM16(b) && IsImm16(c))
        return EmitOpModRMImm(eSizeWord, 0x69, RegNum(a), b, c);
    if (IsReg32(a) && IsRM32(b) && IsImm32(c))
        return EmitOpModRMImm(eSizeDword, 0x69, RegNum(a), b, c);
    return 0;
}

int CAssembler::EncodeIn(u32, const COperand& a, const COperand& b) {
    // The port immediate is one byte whatever the accumulator width; the word form adds 66.
    if (Is(a, eAL) && IsImm8(b)) return EmitOpImm8(eSizeByte, 0xE4, b);
    if (Is(a, eAX) && IsImm8(b)) return EmitOpImm8(eSizeWord, 0xE5, b);
    if (Is(a, eEAX) && IsImm8(b)) return EmitOpImm8(eSizeDword, 0xE5, b);
    if (Is(a, eAL) && Is(b, eDX)) return EmitOp(eSizeByte, 0xEC);
    if (Is(a, eAX) && Is(b, eDX)) return EmitOp(eSizeWord, 0xED);
    if (Is(a, eEAX) && Is(b, eDX)) return EmitOp(eSizeDword, 0xED);
    return 0;
}

int CAssembler::EncodeOut(u32, const COperand& a, const COperand& b) {
    // The operands are the port, then the accumulator, the reverse of EncodeIn.
    if (IsImm8(a) && Is(b, eAL)) return EmitOpImm8(eSizeByte, 0xE6, a);
    if (IsImm8(a) && Is(b, eAX)) return EmitOpImm8(eSizeWord, 0xE7, a);
    if (IsImm8(a) && Is(b, eEAX)) return EmitOpImm8(eSizeDword, 0xE7, a);
    if (Is(a, eDX) && Is(b, eAL)) return EmitOp(eSizeByte, 0xEE);
    if (Is(a, eDX) && Is(b, eAX)) return EmitOp(eSizeWord, 0xEF);
    if (Is(a, eDX) && Is(b, eEAX)) return EmitOp(eSizeDword, 0xEF);
    return 0;
}

// INT 3 has its own one-byte opcode; INT 4 is CD 04 (CE is INTO,
// which traps only on overflow).
int CAssembler::EncodeInt(u32, const COperand& a) {
    if (!IsImm8(a)) return 0;
    // 0xCC is one byte, where CD 03 would be two.
    if (a.value == 3) return EmitOp(eSizeDword, 0xCC);
    return EmitOpImm8(eSizeDword, 0xCD, a);
}

// Jcc, the index is the condition code.
int CAssembler::EncodeJcc(u32 word, const COperand& a) {
    u32 cc = IndexOf(word);
    if (cc > 15) return 0;
    // A displacement in -128..127 takes the two-byte form 70 + cc; wider ones take 0F 80 + cc,
    // with 66 in front for imm16.
    if (IsImm8(a)) return EmitOpImm8(eSizeDword, static_cast<u8>(0x70 + cc), a);
    if (IsImm16(a)) return Emit0FOpImm16(eSizeWord, static_cast<u8>(0x80 + cc), a);
    if (IsImm32(a)) return Emit0FOpImm(eSizeDword, static_cast<u8>(0x80 + cc), a);
    return 0;
}

// In 32-bit code JCXZ tests CX through the address-size prefix 67;
// 66 would change the operand size instead.
int CAssembler::EncodeJcxz(u32 word, const COperand& a) {
    u32 i = IndexOf(word);
    if (i > 1 || !IsImm8(a)) return 0;
    // Index 0 takes the 67 prefix and index 1 is plain E3; the count covers both bytes.
    int n = i == 0 ? EmitByte(0x67) : 0;
    return n + EmitOpImm8(eSizeDword, 0xE3, a);
}

int CAssembler::EncodeCall(u32, const COperand& a) {
    if (IsImm16(a)) return EmitOpImm16(eSizeWord, 0xE8, a);
    if (IsImm32(a)) return EmitOpImm(eSizeDword, 0xE8, a);
    // Reg field 2 of FF selects CALL through a register or memory.
    if (IsRM16(a)) return EmitOpModRM(eSizeWord, 0xFF, 2, a);
    if (IsRM32(a)) return EmitOpModRM(eSizeDword, 0xFF, 2, a);
    return 0;
}

int CAssembler::EncodeJmp(u32, const COperand& a) {
    // Only JMP has an 8-bit relative form here; EncodeCall starts at 16 bits.
    if (IsImm8(a)) return EmitOpImm8(eSizeDword, 0xEB, a);
    if (IsImm16(a)) return EmitOpImm16(eSizeWord, 0xE9, a);
    if (IsImm32(a)) return EmitOpImm(eSizeDword, 0xE9, a);
    // Reg field 4 of FF selects JMP through a register or memory.
    if (IsRM16(a)) return EmitOpModRM(eSizeWord, 0xFF, 4, a);
    if (IsRM32(a)) return EmitOpModRM(eSizeDword, 0xFF, 4, a);
    return 0;
}

// LOOPNE LOOPE LOOP.
int CAssembler::EncodeLoop(u32 word, const COperand& a) {
    u32 i = IndexOf(word);
    // Indexes 0, 1 and 2 give E0, E1 and E2.
    if (i > 2 || !IsImm8(a)) return 0;
    return EmitOpImm8(eSizeDword, static_cast<u8>(0xE0 + i), a);
}

int CAssembler::EncodeMov(u32, const COperand& a, const COperand& b) {
    // The moffs forms come first, so a bare address with the accumulator takes A0 to A3 with a
    // 4-byte address and no ModRM.
    if (Is(a, eAL) && IsBareMem(b, 1)) return EmitOpDisp32(eSizeByte, 0xA0, b);
    if (Is(a, eAX) && IsBareMem(b, 2)) return EmitOpDisp32(eSizeWord, 0xA1, b);
    if (Is(a, eEAX) && IsBareMem(b, 4)) return EmitOpDisp32(eSizeDword, 0xA1, b);
    if (IsBareMem(a, 1) && Is(b, eAL)) return EmitOpDisp32(eSizeByte, 0xA2, a);
    if (IsBareMem(a, 2) && Is(b, eAX)) return EmitOpDisp32(eSizeWord, 0xA3, a);
    if (IsBareMem(a, 4) && Is(b, eEAX)) return EmitOpDisp32(eSizeDword, 0xA3, a);
    // Register immediates add the register number to B0 or B8, so MOV ECX, imm32 is B9 followed by
    // four bytes.
    if (IsReg8(a) && IsImm8(b)) return EmitOpImm(eSizeByte, 0xB0 + RegNum(a), b);
    if (IsReg16(a) && IsImm16(b)) return EmitOpImm(eSizeWord, 0xB8 + RegNum(a), b);
    if (IsReg32(a) && IsImm32(b)) return EmitOpImm(eSizeDword, 0xB8 + RegNum(a), b);
    // Only memory destinations reach the C6/C7 forms with reg 0, since register destinations
    // matched the B0/B8 forms above.
    if (IsRM8(a) && IsImm8(b)) return EmitOpModRMImm(eSizeByte, 0xC6, 0, a, b);
    if (IsRM16(a) && IsImm16(b)) return EmitOpModRMImm(eSizeWord, 0xC7, 0, a, b);
    if (IsRM32(a) && IsImm32(b)) return EmitOpModRMImm(eSizeDword, 0xC7, 0, a, b);
    if (IsRM8(a) && IsReg8(b)) return EmitOpModRM(eSizeByte, 0x88, RegNum(b), a);
    if (IsRM16(a) && IsReg16(b)) return EmitOpModRM(eSizeWord, 0x89, RegNum(b), a);
    if (IsRM32(a) && IsReg32(b)) return EmitOpModRM(eSizeDword, 0x89, RegNum(b), a);
    // Register sources were matched above, so these forms take only a memory source.
    if (IsReg8(a) && IsMem(b, 1)) return EmitOpModRM(eSizeByte, 0x8A, RegNum(a), b);
    if (IsReg16(a) && IsMem(b, 2)) return EmitOpModRM(eSizeWord, 0x8B, RegNum(a), b);
    if (IsReg32(a) && IsMem(b, 4)) return EmitOpModRM(eSizeDword, 0x8B, RegNum(a), b);
    return 0;
}

// MOVZX MOVSX. The immediate is written raw as the ModRM byte (or
// ModRM and SIB); operand 1 only selects the form.
int CAssembler::EncodeMovx(u32 word, const COperand& a, const COperand& b) {
    u32 i = IndexOf(word);
    if (i > 1) return 0;
    const u8 op = i == 0 ? 0xB6 : 0xBE;
    // Register a is not encoded; b's value forms the byte after the opcode.
    if (IsReg16(a) && IsImm8(b)) return Emit0FOpImm8(eSizeWord, op, b);
    if (IsReg32(a) && IsImm8(b)) return Emit0FOpImm8(eSizeDword, op, b);
    // For a 16-bit source, operand 1 only has to be a dword register or dword memory.
    if ((IsMem(a, 4) || IsReg32(a)) && IsImm16(b)) return Emit0FOpImm16(eSizeDword, op + 1, b);
    return 0;
}

// POP: registers only.
int CAssembler::EncodePop(u32, const COperand& a) {
    // POP r is 58 plus the register number.
    if (IsReg16(a)) return EmitOp(eSizeWord, 0x58 + RegNum(a));
    if (IsReg32(a)) return EmitOp(eSizeDword, 0x58 + RegNum(a));
    return 0;
}

// PUSH: registers and immediates.
int CAssembler::EncodePush(u32, const COperand& a) {
    if (IsReg16(a)) return EmitOp(eSizeWord, 0x50 + RegNum(a));
    if (IsReg32(a)) return EmitOp(eSizeDword, 0x50 + RegNum(a));
    // 6A pushes a sign-extended byte.
    if (IsImm8(a)) return EmitOpImm8(eSizeDword, 0x6A, a);
    if (IsImm16(a)) return EmitOpImm16(eSizeWord, 0x68, a);
    if (IsImm32(a)) return EmitOpImm(eSizeDword, 0x68, a);
    return 0;
}

// ROL ROR RCL RCR SHL SHR SAR.
int CAssembler::EncodeShift(u32 word, const COperand& a, const COperand& b) {
    // Extension 6 is skipped, so SAR takes 7.
    static constexpr u8 extensions[] = {0, 1, 2, 3, 4, 5, 7};
    u32 i = IndexOf(word);
    if (i >= sizeof(extensions)) return 0;
    const u32 ext = extensions[i];
    // A count of 1 takes D0/D1 with no immediate: SHL EAX, 1 is D1 E0.
    if (b.kind == eOperandImmediate && b.value == 1) {
        if (IsRM8(a)) return EmitOpModRM(eSizeByte, 0xD0, ext, a);
        if (IsRM16(a)) return EmitOpModRM(eSizeWord, 0xD1, ext, a);
        if (IsRM32(a)) return EmitOpModRM(eSizeDword, 0xD1, ext, a);
    }
    // A count in CL takes D2/D3.
    if (Is(b, eCL)) {
        if (IsRM8(a)) return EmitOpModRM(eSizeByte, 0xD2, ext, a);
        if (IsRM16(a)) return EmitOpModRM(eSizeWord, 0xD3, ext, a);
        if (IsRM32(a)) return EmitOpModRM(eSizeDword, 0xD3, ext, a);
    }
    // Other counts take C0/C1 with an imm8; any other register count, or one outside -128..127,
    // gives 0.
    if (IsImm8(b)) {
        if (IsRM8(a)) return EmitOpModRMImm8(eSizeByte, 0xC0, ext, a, b);
        if (IsRM16(a)) return EmitOpModRMImm8(eSizeWord, 0xC1, ext, a, b);
        if (IsRM32(a)) return EmitOpModRMImm8(eSizeDword, 0xC1, ext, a, b);
    }
    return 0;
}

// RET RETF.
int CAssembler::EncodeRet0(u32 word) {
    switch (IndexOf(word)) {
    case 0:
        return EmitOp(eSizeDword, 0xC3);
    case 1:
        return EmitOp(eSizeDword, 0xCB);
    default:
        return 0;
    }
}

// The pop count is an unsigned word; 0 pops nothing and takes the short form.
int CAssembler::EncodeRet1(u32 word, const COperand& a) {
    u32 i = IndexOf(word);
    if (i > 1 || !IsImmU16(a)) return 0;
    // RET 0 is C3, or CB for RETF: one byte instead of three.
    if (a.value == 0) return EmitOp(eSizeDword, i == 0 ? 0xC3 : 0xCB);
    return EmitOpImm16(eSizeDword, i == 0 ? 0xC2 : 0xCA, a);
}

// SETcc, the immediate written raw as the ModRM byte.
int CAssembler::EncodeSetcc(u32 word, const COperand& a) {
    u32 cc = IndexOf(word);
    // Only the opcode and that one byte go out, so the caller supplies the whole ModRM value.
    if (cc > 15 || !IsImm8(a)) return 0;
    return Emit0FOpImm8(eSizeDword, static_cast<u8>(0x90 + cc), a);
}

// SHLD SHRD r/m, reg, count.
int CAssembler::EncodeShiftDouble(u32 word, const COperand& a, const COperand& b,
                                  const COperand& c) {
    u32 i = IndexOf(word);
    if (i > 1) return 0;
    // The immediate-count form is op and the CL form op + 1, with b in the reg field.
    const u8 op = i == 0 ? 0xA4 : 0xAC;
    if (IsRM16(a) && IsReg16(b) && IsImm8(c))
        return Emit0FOpModRMImm8(eSizeWord, op, RegNum(b), a, c);
    if (IsRM32(a) && IsReg32(b) && IsImm8(c))
        return Emit0FOpModRMImm8(eSizeDword, op, RegNum(b), a, c);
    if (IsRM16(a) && IsReg16(b) && Is(c, eCL))
        return Emit0FOpModRM(eSizeWord, op + 1, RegNum(b), a);
    if (IsRM32(a) && IsReg32(b) && Is(c, eCL))
        return Emit0FOpModRM(eSizeDword, op + 1, RegNum(b), a);
    return 0;
}

int CAssembler::EncodeTest(u32, const COperand& a, const COperand& b) {
    // There is no sign-extended imm8 form, so word and dword immediates take their full width.
    if (Is(a, eAL) && IsImm8(b)) return EmitOpImm(eSizeByte, 0xA8, b);
    if (Is(a, eAX) && IsImm16(b)) return EmitOpImm(eSizeWord, 0xA9, b);
    if (Is(a, eEAX) && IsImm32(b)) return EmitOpImm(eSizeDword, 0xA9, b);
    if (IsRM8(a) && IsImm8(b)) return EmitOpModRMImm(eSizeByte, 0xF6, 0, a, b);
    if (IsRM16(a) && IsImm16(b)) return EmitOpModRMImm(eSizeWord, 0xF7, 0, a, b);
    if (IsRM32(a) && IsImm32(b)) return EmitOpModRMImm(eSizeDword, 0xF7, 0, a, b);
    if (IsRM8(a) && IsReg8(b)) return EmitOpModRM(eSizeByte, 0x84, RegNum(b), a);
    if (IsRM16(a) && IsReg16(b)) return EmitOpModRM(eSizeWord, 0x85, RegNum(b), a);
    if (IsRM32(a) && IsReg32(b)) return EmitOpModRM(eSizeDword, 0x85, RegNum(b), a);
    // A register with a memory operand reuses 84/85, with a in the reg field.
    if (IsReg8(a) && IsMem(b, 1)) return EmitOpModRM(eSizeByte, 0x84, RegNum(a), b);
    if (IsReg16(a) && IsMem(b, 2)) return EmitOpModRM(eSizeWord, 0x85, RegNum(a), b);
    if (IsReg32(a) && IsMem(b, 4)) return EmitOpModRM(eSizeDword, 0x85, RegNum(a), b);
    return 0;
}

int CAssembler::EncodeXchg(u32, const COperand& a, const COperand& b) {
    // XCHG with the accumulator is 90 plus the other register, in either operand order.
    if (Is(a, eAX) && IsReg16(b)) return EmitOp(eSizeWord, 0x90 + RegNum(b));
    if (Is(a, eEAX) && IsReg32(b)) return EmitOp(eSizeDword, 0x90 + RegNum(b));
    if (IsReg16(a) && Is(b, eAX)) return EmitOp(eSizeWord, 0x90 + RegNum(a));
    if (IsReg32(a) && Is(b, eEAX)) return EmitOp(eSizeDword, 0x90 + RegNum(a));
    if (IsRM8(a) && IsReg8(b)) return EmitOpModRM(eSizeByte, 0x86, RegNum(b), a);
    if (IsRM16(a) && IsReg16(b)) return EmitOpModRM(eSizeWord, 0x87, RegNum(b), a);
    if (IsRM32(a) && IsReg32(b)) return EmitOpModRM(eSizeDword, 0x87, RegNum(b), a);
    if (IsReg8(a) && IsMem(b, 1)) return EmitOpModRM(eSizeByte, 0x86, RegNum(a), b);
    if (IsReg16(a) && IsMem(b, 2)) return EmitOpModRM(eSizeWord, 0x87, RegNum(a), b);
    if (IsReg32(a) && IsMem(b, 4)) return EmitOpModRM(eSizeDword, 0x87, RegNum(a), b);
    return 0;
}

// UMOV (0F 10-13).
int CAssembler::EncodeUmov(u32, const COperand& a, const COperand& b) {
    // Stores use 10/11 and loads 12/13; register-to-register matches the store forms first.
    if (IsRM8(a) && IsReg8(b)) return Emit0FOpModRM(eSizeByte, 0x10, RegNum(b), a);
    if (IsRM16(a) && IsReg16(b)) return Emit0FOpModRM(eSizeWord, 0x11, RegNum(b), a);
    if (IsRM32(a) && IsReg32(b)) return Emit0FOpModRM(eSizeDword, 0x11, RegNum(b), a);
    if (IsReg8(a) && IsRM8(b)) return Emit0FOpModRM(eSizeByte, 0x12, RegNum(a), b);
    if (IsReg16(a) && IsRM16(b)) return Emit0FOpModRM(eSizeWord, 0x13, RegNum(a), b);
    if (IsReg32(a) && IsRM32(b)) return Emit0FOpModRM(eSizeDword, 0x13, RegNum(a), b);
    return 0;
}

// CMOVcc, the index is the condition code.
int CAssembler::EncodeCmovcc(u32 word, const COperand& a, const COperand& b) {
    u32 cc = IndexOf(word);
    if (cc > 15) return 0;
    // The opcode after 0F is 40 + cc, so condition 4 gives 0F 44.
    const u8 op = static_cast<u8>(0x40 + cc);
    if (IsReg16(a) && IsRM16(b)) return Emit0FOpModRM(eSizeWord, op, RegNum(a), b);
    if (IsReg32(a) && IsRM32(b)) return Emit0FOpModRM(eSizeDword, op, RegNum(a), b);
    return 0;
}

// PUNPCKLBW PUNPCKLWD PUNPCKLDQ.
int CAssembler::EncodeMmxUnpackLow(u32 word, const COperand& a, const COperand& b) {
    u32 i = IndexOf(word);
    if (i > 2) return 0;
    // The opcode after 0F is 60 plus the index.
    if (IsMmx(a) && IsMmxRM(b))
        return Emit0FOpModRM(eSizeMmx, static_cast<u8>(0x60 + i), RegNum(a), b);
    return 0;
}

// MMX arithmetic, compare and pack.
int CAssembler::EncodeMmxArith(u32 word, const COperand& a, const COperand& b) {
    const COpcodeRow* row = g_MmxArithRows.Find(IndexOf(word));
    if (!row) return 0;
    // The row's opcode follows 0F; eSizeMmx adds no 0x66 prefix.
    if (IsMmx(a) && IsMmxRM(b)) return Emit0FOpModRM(eSizeMmx, row->opcode, RegNum(a), b);
    return 0;
}

int CAssembler::EncodeMovq(u32, const COperand& a, const COperand& b) {
    // The load form 6F takes a register or memory source; the store form 7F takes only memory,
    // since register to register matched already.
    if (IsMmx(a) && IsMmxRM(b)) return Emit0FOpModRM(eSizeMmx, 0x6F, RegNum(a), b);
    if (IsMem(a, 4) && IsMmx(b)) return Emit0FOpModRM(eSizeMmx, 0x7F, RegNum(b), a);
    return 0;
}

int CAssembler::EncodeMovd(u32, const COperand& a, const COperand& b) {
    // 6E moves a 32-bit r/m into an MMX register and 7E moves it back out; the MMX register always
    // sits in the reg field.
    if (IsMmx(a) && IsRM32(b)) return Emit0FOpModRM(eSizeMmx, 0x6E, RegNum(a), b);
    if (IsRM32(a) && IsMmx(b)) return Emit0FOpModRM(eSizeMmx, 0x7E, RegNum(b), a);
    return 0;
}

// MMX shifts by a register, memory or immediate count.
int CAssembler::EncodeMmxShift(u32 word, const COperand& a, const COperand& b) {
    u32 i = IndexOf(word);
    if (i >= sizeof(g_MmxShiftTable) / sizeof(g_MmxShiftTable[0])) return 0;
    const CMmxShiftEntry& e = g_MmxShiftTable[i];
    if (IsMmx(a) && IsMmxRM(b)) return Emit0FOpModRM(eSizeMmx, e.registerOpcode, RegNum(a), b);
    // The immediate form puts a in r/m and the table's extension in the reg field.
    if (IsMmx(a) && IsImm8(b))
        return Emit0FOpModRMImm8(eSizeMmx, e.immediateOpcode, e.extension, a, b);
    return 0;
}
