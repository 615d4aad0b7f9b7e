// The assembler's lowest layer: operands, byte emitters, ModRM/SIB encoding,
// the code buffer and the dispatch tables.
#include "x86_test_disasm.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace x86test;

namespace {

// Indexed by a register's hardware number (0 to 7), which SweepDecodes takes as the low three bits
// of the register code, to build the text the decoder must print.
const char* const kReg32Names[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
const char* const kReg16Names[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
// Numbers 4 to 7 of the byte registers are AH, CH, DH and BH, as in x86 encoding without a REX
// prefix.
const char* const kReg8Names[] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};

// Compares all six stored fields, so that two ways of building an operand can be shown to give the
// same stored form.
bool SameOperand(const COperand& a, const COperand& b) {
    return a.kind == b.kind && a.base == b.base && a.index == b.index && a.scale == b.scale &&
           a.value == b.value && a.size == b.size;
}

// SetRegister takes the operand's size from the class of the register code: 8-bit codes give 1,
// 16-bit 2, 32-bit 4 and MMX 8.
TEST(X86Operand, Constructors) {
    struct Case {
        u32 code, size;
    } regs[] = {{eAL, 1}, {eBH, 1}, {eAX, 2}, {eDI, 2}, {eEAX, 4}, {eEDI, 4}, {eMM0, 8}, {eMM7, 8}};
    for (const Case& c : regs) {
        COperand o;
        // Index, scale and value are set to unusual values first, so that any write to them by
        // SetRegister would show.
        o.index = 7;
        o.scale = 2;
        o.value = -9;
        o.SetRegister(c.code);
        EXPECT_EQ(o.kind, eOperandRegister);
        EXPECT_EQ(o.base, c.code);
        EXPECT_EQ(o.size, c.size) << std::hex << c.code;
        // The other fields are left as they were.
        EXPECT_EQ(o.index, 7u);
        EXPECT_EQ(o.scale, 2u);
        EXPECT_EQ(o.value, -9);
    }

    COperand imm;
    // SetImmediate returns the kind it set; a nonzero second argument makes the immediate a
    // relocated one.
    EXPECT_EQ(imm.SetImmediate(-5, 0), eOperandImmediate);
    EXPECT_EQ(imm.value, -5);
    EXPECT_EQ(imm.SetImmediate(0, 1), eOperandRelocImmediate);

    COperand m;
    // The arguments are base, index, scale, displacement, size and relocation flag, as the
    // expectations below read them back.
    m.SetMemory(eEBX, eECX, 4, -8, 2, 1);
    EXPECT_EQ(m.kind, eOperandRelocMemory);
    EXPECT_EQ(m.base, eEBX);
    EXPECT_EQ(m.index, eECX);
    EXPECT_EQ(m.scale, 4u);
    EXPECT_EQ(m.value, -8);
    EXPECT_EQ(m.size, 2u);

    // [ECX*1+8] is stored as [ECX+8]; other scales keep the index.
    EXPECT_TRUE(SameOperand(MX(0, eECX, 1, 8), MX(eECX, 0, 1, 8)));
    // A scale other than 1 cannot be folded into the base, so this operand keeps base 0 and needs
    // the SIB form with a bare disp32.
    COperand scaled = MX(0, eECX, 2, 8);
    EXPECT_EQ(scaled.base, 0u);
    EXPECT_EQ(scaled.index, eECX);
}

// Each emitter returns the number of bytes it wrote, in little-endian order. EmitSizePrefix writes
// the single byte 66 for any nonzero size flag (1 or 7 alike) and nothing for 0, giving 9 bytes in
// all.
TEST(X86Emit, BytesWordsDwordsAndPrefix) {
    CAssembler a;
    EXPECT_EQ(a.EmitByte(0xAB), 1);
    EXPECT_EQ(a.EmitWord(0x1234), 2);
    EXPECT_EQ(a.EmitDword(0xDEADBEEF), 4);
    EXPECT_EQ(a.EmitSizePrefix(0), 0);
    EXPECT_EQ(a.EmitSizePrefix(1), 1);
    EXPECT_EQ(a.EmitSizePrefix(7), 1);
    EXPECT_EQ(Hex(Code(a)), "AB 34 12 EF BE AD DE 66 66");
    EXPECT_EQ(a.GetCodeSize(), 9u);
}

TEST(X86Assembler, BuffersAndLabelFixups) {
    // MakeRef leaves the label with a count of 1. Each fix-up's copy adds one, so 5000 fix-ups
    // make 5001, and destroying the assembler must release all of them.
    CRefPtr<CLabel> label = MakeRef<CLabel>(3u);
    EXPECT_EQ(label->position, 0u);
    EXPECT_EQ(label->index, 3u);
    {
        CAssembler a;
        EXPECT_EQ(a.flags, 0u);
        EXPECT_EQ(a.code.GetGrowBy(), 4096);
        EXPECT_EQ(a.labelFixups.GetGrowBy(), 4096);
        a.EmitByte(1);
        a.EmitByte(2);
        // After two one-byte emits the expected capacity is 4097: one byte beyond the 4096 grow-by
        // step.
        EXPECT_EQ(a.code.GetCapacity(), 4097);
        // Enough fix-ups to move the array twice; every element keeps its reference.
        for (u32 i = 0; i < 5000; ++i)
            a.labelFixups.Add(CLabelFixup{i, label});
        EXPECT_EQ(label->refCount, 5001u);
        EXPECT_EQ(a.labelFixups[4999].offset, 4999u);
        EXPECT_EQ(a.labelFixups[0].label.Get(), label.Get());
    }
    EXPECT_EQ(label->refCount, 1u);
}

// Instructions of every length from 1 to 11 bytes, emitted back to back
// across several moves of the code buffer: each keeps the bytes it has when
// assembled alone, whatever room the buffer had left, and storage the code
// hands out later is zero, not what a copy left beyond the last instruction.
TEST(X86Assembler, BackToBackAcrossBufferGrowth) {
    using Emit = int (*)(CAssembler&);
    // Listed in order of encoded length. Each form's index must match its index in alone and
    // lengths, which are filled in the same order.
    const Emit forms[] = {
        [](CAssembler& a) { return a.Emit1(eX86Push, COperand::Register(eEBP)); },
        [](CAssembler& a) {
            return a.Emit2(eX86Xor, COperand::Register(eEAX), COperand::Register(eEAX));
        },
        [](CAssembler& a) {
            return a.Emit2(eX86Mov, COperand::Register(eEAX), COperand::Memory(eEBP, -8));
        },
        [](CAssembler& a) {
            return a.Emit2(eX86Mov, COperand::Register(eEBX), COperand::Memory(eESP, 4));
        },
        [](CAssembler& a) {
            // A relocated immediate keeps its full four bytes: B8 and imm32, 5 bytes.
            return a.Emit2(eX86Mov, COperand::Register(eEAX), COperand::Immediate(7, 1));
        },
        [](CAssembler& a) {
            return a.Emit2(eX86Mov, COperand::Register(eECX), COperand::Memory(eESI, 0x1234));
        },
        [](CAssembler& a) {
            // The word-sized store has a 66 prefix, C7, ModRM, SIB, a disp32 for 0x100 and an
            // imm16: 10 bytes. The dword form below has no prefix and an imm32: 11 bytes.
            return a.Emit2(eX86Mov, COperand::Memory(eESI, eECX, 4, 0x100, 2),
                           COperand::Immediate(-2));
        },
        [](CAssembler& a) {
            return a.Emit2(eX86Mov, COperand::Memory(eESI, eECX, 4, 0x100, 4),
                           COperand::Immediate(0x12345678));
        },
    };
    std::vector<std::vector<u8>> alone;
    std::vector<size_t> lengths;
    for (Emit f : forms) {
        CAssembler one;
        ASSERT_GT(f(one), 0);
        // The bytes of each form when assembled alone in a fresh assembler are the reference for
        // the long run below.
        alone.push_back(Code(one));
        lengths.push_back(alone.back().size());
    }
    EXPECT_EQ(lengths, (std::vector<size_t>{1, 2, 3, 4, 5, 6, 10, 11}));

    CAssembler a;
    std::vector<u8> want;
    for (int i = 0; want.size() < 20000; ++i) {
        // Because 5 and 8 share no factor, i*5%8 visits every form in the order 0,5,2,7,4,1,6,3.
        // Each length therefore meets others on both sides, and the run crosses several 4096-byte
        // growth steps before it reaches 20000 bytes.
        const size_t k = static_cast<size_t>(i * 5 % 8);
        ASSERT_EQ(forms[k](a), static_cast<int>(lengths[k]));
        want.insert(want.end(), alone[k].begin(), alone[k].end());
    }
    ASSERT_EQ(Code(a), want);
    const int size = a.code.GetSize();
    // Setting the size to the whole capacity exposes the storage beyond the last instruction, and
    // every byte of it must read 0.
    a.code.SetSize(a.code.GetCapacity());
    for (int i = size; i < a.code.GetSize(); ++i)
        ASSERT_EQ(a.code[i], 0) << i;
}

// Worked example: MX(eEBX, eECX, 4, 0) is ModRM 04 (mod 00, rm 100 for a SIB), then SIB 8B (scale
// bits 10, index 001, base 011). With EBP as base, mod 00 would mean "no base", so a disp8 of 00
// is added instead.
TEST(X86ModRM, FixedBytes) {
    struct Case {
        COperand rm;
        u32 reg;
        const char* bytes;
    } cases[] = {
        {M(eEBP, 0), 0, "45 00"},                 // [EBP] takes a disp8 of 0
        {M(eESP, 0), 0, "04 24"},                 // ESP needs a SIB
        {M(eESP, 8), 0, "44 24 08"},              //
        {M(eESP, 0x200), 0, "84 24 00 02 00 00"}, //
        {M(eEBX, 0x200), 0, "83 00 02 00 00"},    //
        {RelM(eEBX, 8), 0, "83 08 00 00 00"},     // relocated: disp32 although 8 fits a byte
        {RelM(eESP, 0), 0, "84 24 00 00 00 00"},  //
        {RelM(eEAX, 0), 0, "80 00 00 00 00"},     //
        {MX(eEBX, eECX, 4, 0), 0, "04 8B"},       //
        {MX(eEBP, eECX, 4, 0), 0, "44 8D 00"},    //
        {MX(eEBX, eECX, 4, 0x1000), 0, "84 8B 00 10 00 00"},
        {MX(0, eECX, 4, 8), 0, "04 8D 08 00 00 00"}, // index without base: disp32 only
        {R(eEDI), 5, "EF"},                          //
        {R(eMM3), 1, "CB"},                          //
    };
    for (const Case& c : cases) {
        CAssembler a;
        int n = a.EncodeModRM(c.rm, c.reg);
        EXPECT_EQ(Hex(Code(a)), c.bytes);
        EXPECT_EQ(n, static_cast<int>(a.GetCodeSize())) << c.bytes;
    }
}

// Each refusal must return 0 and leave the buffer empty: no ModRM or SIB is written before the
// check that fails.
TEST(X86ModRM, Refusals) {
    COperand badSize = R(0x30); // a code whose size is 3
    COperand noCode = R(eEAX);
    noCode.base = 0x48; // not a register
    struct Case {
        const char* what;
        COperand rm;
        u32 reg;
    } cases[] = {
        {"index ESP", MX(eEBX, eESP, 2, 0), 0},
        {"scale 3", MX(eEBX, eECX, 3, 0), 0},
        {"scale 0", MX(eEBX, eECX, 0, 0), 0},
        {"bare address", M(0, 8), 0},
        {"relocated bare address", RelM(0, 8), 0},
        {"16-bit base", M(eBX, 0), 0},
        {"8-bit base", M(eBL, 0), 0},
        {"MMX base", M(eMM1, 0), 0},
        {"16-bit index", MX(eEBX, eCX, 2, 0), 0},
        {"index without base, 16-bit", MX(0, eCX, 2, 0), 0},
        {"immediate", I(5), 0},
        {"relocated immediate", RelI(0), 0},
        {"no operand", kNone, 0},
        {"register of size 3", badSize, 0},
        {"register code 0x48", noCode, 0},
        {"reg field 8", R(eEAX), 8},
    };
    for (const Case& c : cases) {
        CAssembler a;
        EXPECT_EQ(a.EncodeModRM(c.rm, c.reg), 0) << c.what;
        EXPECT_EQ(a.GetCodeSize(), 0u) << c.what;
    }
}

// The decoder's form of a displacement after a register: " + 8", " - 0x81".
std::string DispText(i32 d) {
    // The magnitude is taken in long long so that negating any i32, INT_MIN included, cannot
    // overflow. Magnitudes up to 9 print in decimal and larger ones in hex: -129 gives " - 0x81",
    // 8 gives " + 8".
    if (d == 0) return "";
    long long v = d;
    unsigned long long mag = v < 0 ? static_cast<unsigned long long>(-v) : v;
    char buf[32];
    snprintf(buf, sizeof buf, mag > 9 ? "0x%llx" : "%llu", mag);
    return std::string(v < 0 ? " - " : " + ") + buf;
}

// Every base, index and scale with the displacements that sit at the edges of
// the disp8 and disp32 forms, plain and relocated, read back by the decoder.
TEST(X86ModRM, SweepDecodes) {
    // Base 0 means "no base". ESP is left out of the indexes because it cannot be an index (see
    // Refusals).
    const u32 bases[] = {0, eEAX, eECX, eEDX, eEBX, eESP, eEBP, eESI, eEDI};
    const u32 indexes[] = {0, eEAX, eECX, eEDX, eEBX, eEBP, eESI, eEDI};
    const u32 scales[] = {1, 2, 4, 8};
    // The edges of the short form: 127 and -128 are the last values that fit a disp8, and 128 and
    // -129 the first that need a disp32.
    const i32 disps[] = {0, 1, -1, -128, 127, 128, -129, INT_MAX};
    int checked = 0;
    for (u32 base : bases)
        for (u32 index : indexes)
            for (u32 scale : scales) {
                // With no index the scale means nothing, so only scale 1 is kept, avoiding
                // repeated cases.
                if (index == 0 && scale != 1) continue;
                if (base == 0 && index == 0) continue; // bare address: no ModRM form
                for (i32 disp : disps)
                    for (int reloc = 0; reloc < 2; ++reloc) {
                        // Each plain and relocated pair shares one destination register, and the
                        // pairs rotate through all eight registers.
                        const u32 reg = (checked / 2) % 8;
                        COperand mem = MX(base, index, scale, disp, 4, reloc);
                        // The address the decoder must show (after [reg*1] -> [reg]).
                        u32 b = base, x = index;
                        // Mirrors the operand's own folding of [reg*1] into [reg], so that the
                        // expected text and length follow the stored form.
                        if (b == 0 && scale == 1) b = x, x = 0;
                        std::string addr;
                        if (b) addr = kReg32Names[b & 7];
                        if (x) {
                            if (!addr.empty()) addr += " + ";
                            addr += kReg32Names[x & 7];
                            if (scale != 1) addr += "*" + std::to_string(scale);
                        }
                        addr += DispText(disp);
                        const std::string want =
                            std::string("mov ") + kReg32Names[reg] + ", dword ptr [" + addr + "]";
                        // Shortest form unless relocated; no base means disp32.
                        int dispBytes = 4;
                        // A relocated or base-less address always takes a disp32. Otherwise a zero
                        // displacement is dropped, except with EBP as base (low bits 5), whose mod
                        // 00 means disp32; disp8 is used when the value fits. For example, [EBP]
                        // takes 1 byte, [EBX+128] 4 and [EBX] 0.
                        if (b != 0 && !reloc) {
                            if (disp == 0 && (b & 7) != 5)
                                dispBytes = 0;
                            else if (disp >= -128 && disp <= 127)
                                dispBytes = 1;
                        }
                        // A SIB is needed for an index, for no base (mod 00 with rm 100 and SIB
                        // base 101) and for ESP as base, whose rm 100 is the SIB escape.
                        const int sib = (x != 0 || b == 0 || b == eESP) ? 1 : 0;
                        // Two bytes are opcode 8B and the ModRM: mov eax, [esp+8] is 8B 44 24 08,
                        // so 2 + 1 + 1 = 4.
                        const int wantLength = 2 + sib + dispBytes;

                        CAssembler a;
                        int n = a.Emit2(eX86Mov, R(eEAX + reg), mem);
                        std::vector<u8> bytes = Code(a);
                        CDecoded d = Decode(bytes);
                        SCOPED_TRACE(want + " / " + Hex(bytes) + (reloc ? " relocated" : ""));
                        EXPECT_EQ(n, wantLength);
                        EXPECT_EQ(static_cast<int>(bytes.size()), n);
                        EXPECT_EQ(d.count, 1);
                        EXPECT_EQ(d.length, bytes.size());
                        EXPECT_EQ(d.text, want);
                        if (reloc) {
                            // The patched field is the last four bytes.
                            ASSERT_GE(bytes.size(), 4u);
                            // A relocated address always ends with its disp32, little-endian, so
                            // the patched field sits at n-4 and must hold the displacement
                            // unchanged.
                            u32 field = bytes[n - 4] | bytes[n - 3] << 8 | bytes[n - 2] << 16 |
                                        static_cast<u32>(bytes[n - 1]) << 24;
                            EXPECT_EQ(field, static_cast<u32>(disp));
                        }
                        ++checked;
                    }
            }
    // Eight real bases each take index 0 once plus 7 indexes × 4 scales (29 cases), and base 0
    // takes only the 28 with an index: (232 + 28) × 8 displacements × 2 = 4160.
    EXPECT_EQ(checked, (8 * (1 + 7 * 4) + 7 * 4) * 8 * 2);
}

// Register-direct ModRM for every register pair of each size.
TEST(X86ModRM, RegisterPairsDecode) {
    struct Size {
        u32 cls;
        // cls is the code of register 0 of a size class. Adding a hardware number 0 to 7 selects
        // that register, whose name is names[dst].
        const char* const* names;
    } sizes[] = {{eReg8, kReg8Names}, {eReg16, kReg16Names}, {eReg32, kReg32Names}};
    for (const Size& s : sizes)
        for (u32 dst = 0; dst < 8; ++dst)
            for (u32 src = 0; src < 8; ++src) {
                CAssembler a;
                int n = a.Emit2(eX86Mov, R(s.cls + dst), R(s.cls + src));
                CDecoded d = Decode(Code(a));
                std::string want = std::string("mov ") + s.names[dst] + ", " + s.names[src];
                EXPECT_EQ(d.text, want);
                // The 16-bit move adds the 66 size prefix to opcode and ModRM.
                EXPECT_EQ(n, s.cls == eReg16 ? 3 : 2) << want;
                EXPECT_EQ(d.length, static_cast<size_t>(n)) << want;
            }
}

// The tables are constant data: readable at compile time.
static_assert(EncodeTable0[0] == &CAssembler::NotEncodable0);
// These fix some slots at compile time: tables are indexed by group number, and a change in what a
// slot holds fails the build.
static_assert(EncodeTable0[27] == &CAssembler::EncodeRet0);
static_assert(EncodeTable1[27] == &CAssembler::EncodeRet1);
static_assert(EncodeTable2[22] == &CAssembler::EncodeMov);
static_assert(EncodeTable3[29] == &CAssembler::EncodeShiftDouble);

// EncodeTable0 to EncodeTable3 serve 0 to 3 operands, as OperandCountSelectsTable shows. Each slot
// of a group not listed for a table must still be that table's NotEncodable default.
TEST(X86Dispatch, TableSlots) {
    // Groups that have an encoder in each table; every other slot is the default.
    const std::vector<int> present[4] = {
        {eGroupOneByte, eGroupSystem, eGroupRet},
        {eGroupEmpty, eGroupIncDec, eGroupUnary, eGroupBswap, eGroupImul, eGroupInt, eGroupJcc,
         eGroupJcxz, eGroupCall, eGroupJmp, eGroupLoop, eGroupPop, eGroupPush, eGroupRet,
         eGroupSetcc},
        {eGroupAlu,  eGroupArpl, eGroupLoadReg, eGroupBitTest, eGroupExchangeAdd,  eGroupEnter,
         eGroupImul, eGroupIn,   eGroupOut,     eGroupMov,     eGroupMovx,         eGroupShift,
         eGroupTest, eGroupXchg, eGroupUmov,    eGroupCmovcc,  eGroupMmxUnpackLow, eGroupMmxArith,
         eGroupMovq, eGroupMovd, eGroupMmxShift},
        {eGroupImul, eGroupShiftDouble},
    };
    for (int g = 0; g < static_cast<int>(eGroupCount); ++g) {
        auto has = [&](int t) {
            for (int p : present[t])
                if (p == g) return true;
            return false;
        };
        EXPECT_EQ(EncodeTable0[g] != &CAssembler::NotEncodable0, has(0)) << g;
        EXPECT_EQ(EncodeTable1[g] != &CAssembler::NotEncodable1, has(1)) << g;
        EXPECT_EQ(EncodeTable2[g] != &CAssembler::NotEncodable2, has(2)) << g;
        EXPECT_EQ(EncodeTable3[g] != &CAssembler::NotEncodable3, has(3)) << g;
    }
}

// The group is read from bits 8-14 of the instruction code, so bit 15 is ignored and 0x7F00 is the
// highest group the code can name.
TEST(X86Dispatch, OperandCountSelectsTable) {
    struct Case {
        const char* what;
        int (*emit)(CAssembler&);
        const char* bytes;
    } cases[] = {
        {"Emit1 without operand", [](CAssembler& a) { return a.Emit1(eX86Ret, kNone); }, "C3"},
        {"Emit2 without operands", [](CAssembler& a) { return a.Emit2(eX86Retf, kNone, kNone); },
         "CB"},
        {"Emit2 with one operand", [](CAssembler& a) { return a.Emit2(eX86Push, R(eEBX), kNone); },
         "53"},
        {"Emit2 with two operands", [](CAssembler& a) { return a.Emit2(eX86Add, R(eEAX), I(1)); },
         "05 01 00 00 00"},
        // Only an absent second operand shortens the list: an absent first one
        // still selects the two-operand table, whose PUSH and RET slots refuse.
        {"Emit2 without first operand",
         [](CAssembler& a) { return a.Emit2(eX86Push, kNone, R(eEBX)); }, ""},
        {"Emit2 RET without first operand",
         [](CAssembler& a) { return a.Emit2(eX86Ret, kNone, I(8)); }, ""},
        {"Emit3 with two operands",
         [](CAssembler& a) { return a.Emit3(eX86Imul, R(eEAX), I(5), kNone); }, "6B C0 05"},
        {"Emit3 with three operands",
         [](CAssembler& a) { return a.Emit3(eX86Imul, R(eEAX), R(eEBX), I(5)); }, "6B C3 05"},
        {"group from bits 8-14 only", [](CAssembler& a) { return a.Emit0(0x8000 | eX86Ret); },
         "C3"},
        // A table slot without encoder refuses.
        {"MOV with one operand", [](CAssembler& a) { return a.Emit1(eX86Mov, R(eEAX)); }, ""},
        {"PUSH with two operands",
         [](CAssembler& a) { return a.Emit2(eX86Push, R(eEAX), R(eEBX)); }, ""},
        {"ADD with no operand", [](CAssembler& a) { return a.Emit0(eX86Add); }, ""},
        {"SHLD with two operands",
         [](CAssembler& a) { return a.Emit2(eX86Shld, R(eEAX), R(eEBX)); }, ""},
        {"group 0", [](CAssembler& a) { return a.Emit1(0x0001, I(1)); }, ""},
        // Groups past the tables refuse instead of reading past them.
        {"group 39", [](CAssembler& a) { return a.Emit0(0x2700); }, ""},
        {"group 127 one", [](CAssembler& a) { return a.Emit1(0x7F00, I(1)); }, ""},
        {"group 64 two", [](CAssembler& a) { return a.Emit2(0x4000, R(eEAX), I(1)); }, ""},
        {"group 40 three", [](CAssembler& a) { return a.Emit3(0x2800, R(eEAX), R(eEAX), I(1)); },
         ""},
    };
    // An empty byte string means refusal: the count must be 0, and no byte may be written.
    for (const Case& c : cases) {
        CAssembler a;
        int n = c.emit(a);
        EXPECT_EQ(Hex(Code(a)), c.bytes) << c.what;
        EXPECT_EQ(n, static_cast<int>(a.GetCodeSize())) << c.what;
    }
}

} // namespace
