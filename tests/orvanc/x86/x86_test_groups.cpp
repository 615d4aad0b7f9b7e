// The instruction groups: what each form writes, read back by the decoder;
// the bytes where they are fixed; and the operands each group refuses.
#include "x86_test_disasm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

using namespace x86test;

namespace {

// The words of a group as the instruction list holds them; the first index
// past them is refused.
u32 WordsIn(u32 group) {
    // Each X86_WORD and X86_OPCODE entry of the instruction list expands to its enumerator, so the
    // array holds every word of every group in list order. It is static, so it is not rebuilt on
    // each call.
    static const u32 words[] = {
#define X86_WORD(name) eX86##name,
#define X86_OPCODE(name, opcode, size) eX86##name,
#include "x86instructions.h"
    };
    u32 n = 0;
    // Counts the words whose X86Group matches. Indexes start at 0, so the count is also the number
    // of valid indexes: a group listing three words accepts indexes 0, 1 and 2, and WordsIn
    // returns 3.
    for (u32 w : words)
        n += X86Group(w) == group ? 1 : 0;
    return n;
}
u32 PastLast(u32 group) {
    // Using the count as the index names the first word after the group's last one. Refusals
    // probes each group just beyond its end this way, and the probe moves by itself when words are
    // added to the list.
    return X86Word(group, WordsIn(group));
}

// One decode case: the word and operands given to Emit, the text the decoder must print, and the
// byte count Emit must return.
struct DecodeCase {
    u32 word;
    std::vector<COperand> ops;
    std::string text; // as the decoder prints it; relative targets from address 0
    // Expected byte count. ExpectDecodes checks it against both Emit's return value and the bytes
    // actually written.
    int length;
};

// Builds the failure label: the word as at least four hex digits, then the emitted bytes. The
// 16-byte buffer holds "word " plus up to eight digits plus ": " and the terminator. snprintf
// truncates anything longer rather than writing past the buffer.
std::string Trace(u32 word, const std::vector<u8>& bytes) {
    char buf[16];
    snprintf(buf, sizeof buf, "word %04X: ", word);
    return buf + Hex(bytes);
}

// Each case gets a fresh CAssembler, so no bytes carry over from an earlier case. Four numbers
// must agree: Emit's return, the size of the code written, the expected length, and the length the
// decoder consumed while reading one instruction. The printed text then shows which encoding form
// the assembler chose.
void ExpectDecodes(const std::vector<DecodeCase>& cases) {
    for (const DecodeCase& c : cases) {
        CAssembler a;
        int n = Emit(a, c.word, c.ops);
        std::vector<u8> bytes = Code(a);
        // SCOPED_TRACE adds the word, the bytes and the wanted text to every failure in this
        // iteration, so a mismatch names its case without an index.
        SCOPED_TRACE(Trace(c.word, bytes) + " want " + c.text);
        EXPECT_EQ(n, static_cast<int>(bytes.size()));
        EXPECT_EQ(n, c.length);
        CDecoded d = Decode(bytes);
        // A count other than 1 means the decoder split the bytes or read none of them. A consumed
        // length equal to the size then rules out trailing bytes left unread.
        EXPECT_EQ(d.count, 1);
        EXPECT_EQ(d.length, bytes.size());
        EXPECT_EQ(d.text, c.text);
    }
}

// Walks the one-byte group by index: entry i must be what X86Word(eGroupOneByte, i) emits, so the
// table must follow the order of the instruction list.
TEST(X86Groups, OneByteTable) {
    struct Case {
        const char* text;
        const char* bytes;
    } table[] = {
        {"daa", "27"},
        {"das", "2F"},
        {"aaa", "37"},
        {"aas", "3F"},
        {"pushaw", "66 60"},
        {"pushal", "60"},
        {"popaw", "66 61"},
        {"popal", "61"},
        {"outsb dx, byte ptr [esi]", "6E"},
        {"outsw dx, word ptr [esi]", "66 6F"},
        {"outsd dx, dword ptr [esi]", "6F"},
        {"nop", "90"},
        {"cwde", "98"},
        {"cbw", "66 98"},
        {"cdq", "99"},
        {"cwd", "66 99"},
        {"wait", "9B"},
        {"pushf", "66 9C"},
        {"pushfd", "9C"},
        {"popf", "66 9D"},
        {"popfd", "9D"},
        {"lahf", "9F"},
        {"movsb byte ptr es:[edi], byte ptr [esi]", "A4"},
        {"movsw word ptr es:[edi], word ptr [esi]", "66 A5"},
        {"movsd dword ptr es:[edi], dword ptr [esi]", "A5"},
        {"cmpsb byte ptr [esi], byte ptr es:[edi]", "A6"},
        {"cmpsw word ptr [esi], word ptr es:[edi]", "66 A7"},
        {"cmpsd dword ptr [esi], dword ptr es:[edi]", "A7"},
        {"stosb byte ptr es:[edi], al", "AA"},
        {"stosw word ptr es:[edi], ax", "66 AB"},
        {"stosd dword ptr es:[edi], eax", "AB"},
        {"lodsb al, byte ptr [esi]", "AC"},
        {"lodsw ax, word ptr [esi]", "66 AD"},
        {"lodsd eax, dword ptr [esi]", "AD"},
        {"scasb al, byte ptr es:[edi]", "AE"},
        {"scasw ax, word ptr es:[edi]", "66 AF"},
        {"scasd eax, dword ptr es:[edi]", "AF"},
        {"leave", "66 C9"}, // the 16-bit LEAVE; the decoder names both alike
        {"leave", "C9"},
        {"into", "CE"},
        {"iret", "66 CF"},
        {"iretd", "CF"},
        {"xlatb", "D7"},
        {nullptr, "F0"}, // LOCK, REPNE, REP: prefixes, decoded below with what follows
        {nullptr, "F2"},
        {nullptr, "F3"},
        {"hlt", "F4"},
        {"cmc", "F5"},
        {"clc", "F8"},
        {"stc", "F9"},
        {"cli", "FA"},
        {"sti", "FB"},
        {"cld", "FC"},
        {"std", "FD"},
    };
    // ASSERT rather than EXPECT: if the list gains or loses a one-byte word, the test stops here.
    // Otherwise every later entry would be paired with the wrong index, or the loop would run past
    // the table.
    ASSERT_EQ(std::size(table), WordsIn(eGroupOneByte));
    for (u32 i = 0; i < std::size(table); ++i) {
        CAssembler a;
        // Emit0 passes no operands, and every word of this group is checked without any.
        int n = a.Emit0(X86Word(eGroupOneByte, i));
        std::vector<u8> bytes = Code(a);
        SCOPED_TRACE("index " + std::to_string(i));
        // Bytes are compared as Hex text, uppercase pairs separated by spaces, in the same form
        // the table strings are written.
        EXPECT_EQ(Hex(bytes), table[i].bytes);
        EXPECT_EQ(n, static_cast<int>(bytes.size()));
        // For the three prefix entries only the byte is checked. The decoder is never asked to
        // read a prefix with nothing after it.
        if (!table[i].text) continue;
        CDecoded d = Decode(bytes);
        EXPECT_EQ(d.count, 1);
        EXPECT_EQ(d.length, bytes.size());
        EXPECT_EQ(d.text, table[i].text);
    }

    // A prefix word and the instruction it applies to, emitted one after the other into the same
    // assembler.
    struct Prefixed {
        u32 prefix, word;
        std::vector<COperand> ops;
        const char* text;
    } prefixed[] = {
        {eX86Lock, eX86Add, {M(eEBX, 0), R(eEAX)}, "lock add dword ptr [ebx], eax"},
        {eX86Rep, eX86Movsd, {}, "rep movsd dword ptr es:[edi], dword ptr [esi]"},
        {eX86Repne, eX86Scasb, {}, "repne scasb al, byte ptr es:[edi]"},
    };
    for (const Prefixed& p : prefixed) {
        CAssembler a;
        // The prefix goes in first and Emit appends the instruction after it. n adds up both
        // returns.
        int n = a.Emit0(p.prefix);
        n += Emit(a, p.word, p.ops);
        // The decoder must fold prefix and instruction into one instruction, with the prefix name
        // leading the text. The consumed length must equal n, prefix included.
        CDecoded d = Decode(Code(a));
        EXPECT_EQ(d.count, 1) << p.text;
        EXPECT_EQ(d.length, static_cast<size_t>(n)) << p.text;
        EXPECT_EQ(d.text, p.text);
    }
}

// Lengths show which form was chosen. An ALU immediate that fits a signed byte takes the short
// form, e.g. cmp ecx, -1 in 3 bytes, while add ecx, 0x12345 takes 6. RelI forces the full
// immediate even for 5, so add ecx, 5 is also 6. RelM forces a full displacement, so sub [esi +
// 4], 2 takes 7: opcode, ModRM, four displacement bytes and the immediate. adc eax, 1 in 5 matches
// the accumulator bytes in FixedBytes.
TEST(X86Groups, SystemAndAlu) {
    // The expected text pins down the width that was encoded. A byte immediate of -1 on bl prints
    // unsigned as 0xff, while on ecx the decoder prints -1. ARPL appears only with 16-bit
    // operands; Refusals turns away the 32-bit form.
    ExpectDecodes({
        // Group 2.
        {eX86Aad, {}, "aad", 2},
        {eX86Aam, {}, "aam", 2},
        {eX86Clts, {}, "clts", 2},
        {eX86Invd, {}, "invd", 2},
        {eX86Wbinvd, {}, "wbinvd", 2},
        {eX86Emms, {}, "emms", 2},
        // Group 3, every index and every form.
        {eX86Add, {R(eAL), I(5)}, "add al, 5", 2},
        {eX86Or, {R(eAX), I(0x1234)}, "or ax, 0x1234", 4},
        {eX86Adc, {R(eEAX), I(1)}, "adc eax, 1", 5},
        {eX86Sbb, {R(eEAX), RelI(0x40)}, "sbb eax, 0x40", 5},
        {eX86And, {R(eBL), I(-1)}, "and bl, 0xff", 3},
        {eX86Sub, {R(eCX), I(5)}, "sub cx, 5", 4},
        {eX86Xor, {R(eDX), I(0x1234)}, "xor dx, 0x1234", 5},
        {eX86Cmp, {R(eECX), I(-1)}, "cmp ecx, -1", 3},
        {eX86Add, {R(eECX), I(0x12345)}, "add ecx, 0x12345", 6},
        {eX86Add, {R(eECX), RelI(5)}, "add ecx, 5", 6},
        {eX86Or, {M(eEBX, 8, 1), I(1)}, "or byte ptr [ebx + 8], 1", 4},
        {eX86And, {M(eESI, -4, 2), I(0x100)}, "and word ptr [esi - 4], 0x100", 6},
        {eX86Sub, {M(eEBP, 8), I(7)}, "sub dword ptr [ebp + 8], 7", 4},
        {eX86Cmp, {M(eEBX, 0), I(1000)}, "cmp dword ptr [ebx], 0x3e8", 6},
        {eX86Add, {R(eBL), R(eCL)}, "add bl, cl", 2},
        {eX86Add, {M(eEBX, 0, 1), R(eAL)}, "add byte ptr [ebx], al", 2},
        {eX86Sbb, {R(eDX), R(eAX)}, "sbb dx, ax", 3},
        {eX86Xor, {R(eEAX), R(eEAX)}, "xor eax, eax", 2},
        {eX86Sub, {M(eESI, 4), R(eEAX)}, "sub dword ptr [esi + 4], eax", 3},
        {eX86Cmp, {R(eCL), M(eEBX, 0, 1)}, "cmp cl, byte ptr [ebx]", 2},
        {eX86Adc, {R(eAX), M(eEBX, 2, 2)}, "adc ax, word ptr [ebx + 2]", 4},
        {eX86Cmp, {R(eEAX), M(eEBP, -8)}, "cmp eax, dword ptr [ebp - 8]", 3},
        {eX86Add, {R(eEAX), MX(eEBX, eECX, 4, 0x10)}, "add eax, dword ptr [ebx + ecx*4 + 0x10]", 4},
        {eX86Sub, {RelM(eESI, 4), I(2)}, "sub dword ptr [esi + 4], 2", 7},
        // Group 4.
        {eX86Arpl, {M(eEBX, 0, 2), R(eAX)}, "arpl word ptr [ebx], ax", 3},
        {eX86Arpl, {R(eCX), R(eDX)}, "arpl cx, dx", 3},
    });
}

// A 16-bit form costs one byte more than its byte or 32-bit twin, e.g. xadd word ptr [esi], dx in
// 4 against the byte form in 3, or dec ax in 2 against dec edi in 1. FixedBytes shows that extra
// byte as 66 on dec ax. inc and dec on a full register take the one-byte form; on bl they take 2.
TEST(X86Groups, BitAndUnary) {
    // IMUL with a register and an immediate reads back with three operands, the register standing
    // as both destination and source: imul eax, 5 prints as imul eax, eax, 5, in 3 bytes with a
    // byte immediate and 6 with 100000. For TEST with a register first and memory second, the
    // wanted text puts memory first, with the same length as the memory-first order.
    ExpectDecodes({
        // Group 6.
        {eX86Lar, {R(eEAX), R(eECX)}, "lar eax, ecx", 3},
        {eX86Lsl, {R(eAX), M(eEBX, 0, 2)}, "lsl ax, word ptr [ebx]", 4},
        {eX86Bsf, {R(eEDX), M(eESI, 4)}, "bsf edx, dword ptr [esi + 4]", 4},
        {eX86Bsr, {R(eCX), R(eDX)}, "bsr cx, dx", 4},
        {eX86Lea, {R(eEAX), M(eEBP, -4)}, "lea eax, [ebp - 4]", 3},
        {eX86Lea, {R(eAX), MX(eEBX, eECX, 2, 0, 2)}, "lea ax, [ebx + ecx*2]", 4},
        {eX86Lea, {R(eEAX), RelM(eEBX, 8)}, "lea eax, [ebx + 8]", 6},
        // Group 7.
        {eX86Bt, {R(eEAX), I(5)}, "bt eax, 5", 4},
        {eX86Bts, {M(eEBX, 0, 2), I(3)}, "bts word ptr [ebx], 3", 5},
        {eX86Btr, {R(eECX), R(eEDX)}, "btr ecx, edx", 3},
        {eX86Btc, {R(eAX), R(eBX)}, "btc ax, bx", 4},
        // Group 8.
        {eX86Cmpxchg, {R(eBL), R(eCL)}, "cmpxchg bl, cl", 3},
        {eX86Cmpxchg, {M(eEBX, 0), R(eEAX)}, "cmpxchg dword ptr [ebx], eax", 3},
        {eX86Cmpxchg, {R(eCX), R(eDX)}, "cmpxchg cx, dx", 4},
        {eX86Xadd, {R(eECX), R(eEAX)}, "xadd ecx, eax", 3},
        {eX86Xadd, {M(eESI, 0, 1), R(eDL)}, "xadd byte ptr [esi], dl", 3},
        {eX86Xadd, {M(eESI, 0, 2), R(eDX)}, "xadd word ptr [esi], dx", 4},
        // Group 9.
        {eX86Inc, {R(eEAX)}, "inc eax", 1},
        {eX86Dec, {R(eEDI)}, "dec edi", 1},
        {eX86Dec, {R(eAX)}, "dec ax", 2},
        {eX86Inc, {R(eBL)}, "inc bl", 2},
        {eX86Dec, {M(eEBX, 8, 1)}, "dec byte ptr [ebx + 8]", 3},
        {eX86Inc, {M(eEBX, 0, 2)}, "inc word ptr [ebx]", 3},
        {eX86Dec, {M(eEBP, -4)}, "dec dword ptr [ebp - 4]", 3},
        // Group 10.
        {eX86Not, {R(eEAX)}, "not eax", 2},
        {eX86Neg, {R(eEAX)}, "neg eax", 2},
        {eX86Mul, {R(eCL)}, "mul cl", 2},
        {eX86Div, {M(eEBX, 0, 2)}, "div word ptr [ebx]", 3},
        {eX86Idiv, {R(eECX)}, "idiv ecx", 2},
        {eX86Neg, {M(eESI, 1, 1)}, "neg byte ptr [esi + 1]", 3},
        {eX86Not, {R(eSI)}, "not si", 3},
        // Group 12.
        {eX86Bswap, {R(eECX)}, "bswap ecx", 2},
        {X86Word(eGroupBswap, 9), {R(eEDI)}, "bswap edi", 2}, // the index is ignored
        // Group 13.
        {eX86Imul, {R(eCL)}, "imul cl", 2},
        {eX86Imul, {M(eEBX, 0, 2)}, "imul word ptr [ebx]", 3},
        {eX86Imul, {M(eEBX, 8)}, "imul dword ptr [ebx + 8]", 3},
        {eX86Imul, {R(eEDX)}, "imul edx", 2},
        {eX86Imul, {R(eAX), R(eBX)}, "imul ax, bx", 4},
        {eX86Imul, {R(eECX), M(eESI, 4)}, "imul ecx, dword ptr [esi + 4]", 4},
        {eX86Imul, {R(eEAX), I(5)}, "imul eax, eax, 5", 3},
        {eX86Imul, {R(eCX), I(-3)}, "imul cx, cx, -3", 4},
        {eX86Imul, {R(eDX), I(1000)}, "imul dx, dx, 0x3e8", 5},
        {eX86Imul, {R(eEBX), I(100000)}, "imul ebx, ebx, 0x186a0", 6},
        {eX86Imul, {R(eEAX), R(eEBX), I(1000)}, "imul eax, ebx, 0x3e8", 6},
        {eX86Imul, {R(eECX), M(eEBX, 8), I(3)}, "imul ecx, dword ptr [ebx + 8], 3", 4},
        {eX86Imul, {R(eAX), R(eBX), I(7)}, "imul ax, bx, 7", 4},
        {eX86Imul, {R(eAX), M(eEBX, 0, 2), I(300)}, "imul ax, word ptr [ebx], 0x12c", 5},
        {eX86Imul, {R(eESI), R(eEDI), RelI(8)}, "imul esi, edi, 8", 6},
        // Group 26, every index.
        {eX86Rol, {R(eAL), I(1)}, "rol al, 1", 2},
        {eX86Ror, {M(eEBX, 0, 2), I(1)}, "ror word ptr [ebx], 1", 3},
        {eX86Rcl, {R(eEAX), I(1)}, "rcl eax, 1", 2},
        {eX86Rcr, {R(eBL), R(eCL)}, "rcr bl, cl", 2},
        {eX86Shl, {R(eAX), R(eCL)}, "shl ax, cl", 3},
        {eX86Shl, {R(eEAX), R(eCL)}, "shl eax, cl", 2},
        {eX86Shr, {M(eESI, 0, 1), I(3)}, "shr byte ptr [esi], 3", 3},
        {eX86Sar, {R(eDX), I(4)}, "sar dx, 4", 4},
        {eX86Sar, {R(eEAX), I(5)}, "sar eax, 5", 3},
        {eX86Shl, {M(eEBP, 8), I(1)}, "shl dword ptr [ebp + 8], 1", 3},
        // Group 29.
        {eX86Shld, {R(eEAX), R(eEBX), I(3)}, "shld eax, ebx, 3", 4},
        {eX86Shrd, {M(eEBX, 0, 2), R(eCX), I(2)}, "shrd word ptr [ebx], cx, 2", 5},
        {eX86Shld, {R(eAX), R(eDX), R(eCL)}, "shld ax, dx, cl", 4},
        {eX86Shrd, {M(eESI, 4), R(eEDX), R(eCL)}, "shrd dword ptr [esi + 4], edx, cl", 4},
        // Group 30.
        {eX86Test, {R(eAL), I(1)}, "test al, 1", 2},
        {eX86Test, {R(eAX), I(0x100)}, "test ax, 0x100", 4},
        {eX86Test, {R(eEAX), I(1)}, "test eax, 1", 5},
        {eX86Test, {R(eBL), I(4)}, "test bl, 4", 3},
        {eX86Test, {M(eEBX, 0, 2), I(3)}, "test word ptr [ebx], 3", 5},
        {eX86Test, {R(eEBX), I(1)}, "test ebx, 1", 6},
        {eX86Test, {R(eCL), R(eDL)}, "test cl, dl", 2},
        {eX86Test, {M(eEBX, 0, 2), R(eAX)}, "test word ptr [ebx], ax", 3},
        {eX86Test, {R(eEAX), R(eEAX)}, "test eax, eax", 2},
        {eX86Test, {R(eCL), M(eEBX, 0, 1)}, "test byte ptr [ebx], cl", 2},
        {eX86Test, {R(eDX), M(eEBX, 0, 2)}, "test word ptr [ebx], dx", 3},
        {eX86Test, {R(eEAX), M(eEBX, 0)}, "test dword ptr [ebx], eax", 2},
    });
}

// Relative targets are printed from address 0 as instruction length plus displacement. je 5 in 2
// bytes lands at 7, and jl 500 in 5 bytes lands at 505 = 0x1f9. jmp -100000 in 5 bytes lands at
// -99995, printed as the 32-bit 0xfffe7965. The size shows the form: 2 bytes when the displacement
// fits a byte, 4 for call 5 with the size prefix, and 5 or 6 under RelI.
TEST(X86Groups, ControlFlowAndPorts) {
    // ENTER index 1 gives the same bytes as eX86Enter. RET and RETF with a count of 0 fall back to
    // the bare one-byte form, while 65535 and 40000 stay whole in the 3-byte form. jcxz takes 3
    // bytes against jecxz's 2, so a zero displacement lands at 3. INT 3 becomes the one-byte int3,
    // while INT 4 stays a two-byte int.
    ExpectDecodes({
        // Group 11: the 32-bit ENTER, with an unsigned frame size.
        {eX86Enter, {I(16), I(0)}, "enter 0x10, 0", 4},
        {X86Word(eGroupEnter, 1), {I(16), I(0)}, "enter 0x10, 0", 4},
        {eX86Enter, {I(0x1000), I(2)}, "enter 0x1000, 2", 4},
        // Group 14.
        {eX86In, {R(eAL), I(5)}, "in al, 5", 2},
        {eX86In, {R(eAX), I(5)}, "in ax, 5", 3},
        {eX86In, {R(eEAX), I(0x60)}, "in eax, 0x60", 2},
        {eX86In, {R(eAL), R(eDX)}, "in al, dx", 1},
        {eX86In, {R(eAX), R(eDX)}, "in ax, dx", 2},
        {eX86In, {R(eEAX), R(eDX)}, "in eax, dx", 1},
        // Group 15.
        {eX86Out, {I(5), R(eAL)}, "out 5, al", 2},
        {eX86Out, {I(5), R(eAX)}, "out 5, ax", 3},
        {eX86Out, {I(5), R(eEAX)}, "out 5, eax", 2},
        {eX86Out, {R(eDX), R(eAL)}, "out dx, al", 1},
        {eX86Out, {R(eDX), R(eAX)}, "out dx, ax", 2},
        {eX86Out, {R(eDX), R(eEAX)}, "out dx, eax", 1},
        // Group 16: INT 4 is a plain interrupt, not INTO.
        {eX86Int, {I(3)}, "int3", 1},
        {eX86Int, {I(4)}, "int 4", 2},
        {eX86Int, {I(33)}, "int 0x21", 2},
        {eX86Int, {I(-1)}, "int 0xff", 2},
        // Group 17.
        {eX86Je, {I(5)}, "je 7", 2},
        {eX86Jne, {I(-2)}, "jne 0", 2},
        {eX86Jl, {I(500)}, "jl 0x1f9", 5},
        {eX86Jg, {RelI(0)}, "jg 6", 6},
        {eX86Jo, {I(0x12345)}, "jo 0x1234b", 6},
        // Group 18: JCXZ with the address-size prefix.
        {eX86Jcxz, {I(0)}, "jcxz 3", 3},
        {eX86Jecxz, {I(0)}, "jecxz 2", 2},
        {eX86Jecxz, {I(-2)}, "jecxz 0", 2},
        // Group 19.
        {eX86Call, {I(5)}, "call 9", 4},
        {eX86Call, {RelI(0)}, "call 5", 5},
        {eX86Call, {I(100000)}, "call 0x186a5", 5},
        {eX86Call, {R(eEAX)}, "call eax", 2},
        {eX86Call, {M(eEBX, 8)}, "call dword ptr [ebx + 8]", 3},
        {eX86Call, {R(eCX)}, "call cx", 3},
        // Group 20.
        {eX86Jmp, {I(5)}, "jmp 7", 2},
        {eX86Jmp, {I(500)}, "jmp 0x1f8", 4},
        {eX86Jmp, {RelI(0)}, "jmp 5", 5},
        {eX86Jmp, {I(-100000)}, "jmp 0xfffe7965", 5},
        {eX86Jmp, {R(eEAX)}, "jmp eax", 2},
        {eX86Jmp, {M(eESI, 4)}, "jmp dword ptr [esi + 4]", 3},
        {eX86Jmp, {M(eEBX, 0, 2)}, "jmp word ptr [ebx]", 3},
        // Group 21.
        {eX86Loopne, {I(0)}, "loopne 2", 2},
        {eX86Loope, {I(-2)}, "loope 0", 2},
        {eX86Loop, {I(0x10)}, "loop 0x12", 2},
        // Group 24.
        {eX86Pop, {R(eEAX)}, "pop eax", 1},
        {eX86Pop, {R(eCX)}, "pop cx", 2},
        {eX86Pop, {R(eEBP)}, "pop ebp", 1},
        // Group 25.
        {eX86Push, {R(eEBX)}, "push ebx", 1},
        {eX86Push, {R(eAX)}, "push ax", 2},
        {eX86Push, {I(5)}, "push 5", 2},
        {eX86Push, {I(-1)}, "push -1", 2},
        {eX86Push, {I(0x1234)}, "push 0x1234", 4},
        {eX86Push, {I(0x12345)}, "push 0x12345", 5},
        {eX86Push, {RelI(0x40)}, "push 0x40", 5},
        // Group 27.
        {eX86Ret, {}, "ret", 1},
        {eX86Retf, {}, "retf", 1},
        {eX86Ret, {I(8)}, "ret 8", 3},
        {eX86Ret, {I(0)}, "ret", 1},
        {eX86Retf, {I(0)}, "retf", 1},
        {eX86Retf, {I(0x10)}, "retf 0x10", 3},
        {eX86Ret, {I(65535)}, "ret 0xffff", 3},
        {eX86Retf, {I(40000)}, "retf 0x9c40", 3},
    });

    // Every condition code, Jcc and its byte-wide form.
    const char* const cc[] = {"o", "no", "b", "ae", "e", "ne", "be", "a",
                              "s", "ns", "p", "np", "l", "ge", "le", "g"};
    // Two cases per condition. I(0) takes the two-byte short form and lands at 2; RelI(0) forces
    // the six-byte near form and lands at 6. Names and conditions are paired by position, so cc
    // must follow the numbering X86Jcc uses.
    std::vector<DecodeCase> all;
    for (u32 c = 0; c < 16; ++c) {
        all.push_back({X86Jcc(c), {I(0)}, std::string("j") + cc[c] + " 2", 2});
        all.push_back({X86Jcc(c), {RelI(0)}, std::string("j") + cc[c] + " 6", 6});
    }
    ExpectDecodes(all);
}

// A memory operand with base 0 is a bare address. With the accumulator it takes the short form:
// opcode plus four address bytes, 5 in all, or 6 for ax with the operand-size prefix. FixedBytes
// pins mov eax, [0x40] as A1 40 00 00 00. mov dword [ebx + 8], 5 under RelM takes 10 because both
// displacement and immediate are written at full width, as FixedBytes shows.
TEST(X86Groups, Moves) {
    // In group 23 and group 28 the immediate is not a value: it holds the addressing bytes, so the
    // wanted text is what those bytes decode to. The MOVSX case with a memory first operand still
    // reads back as a move into eax. XCHG with eax takes the one-byte form. xchg cx with ax prints
    // ax first in either operand order, in 2 bytes.
    ExpectDecodes({
        // Group 22, forms 1-6: the moffs forms of a bare address.
        {eX86Mov, {R(eAL), M(0, 0x1234, 1)}, "mov al, byte ptr [0x1234]", 5},
        {eX86Mov, {R(eAX), M(0, 0x10, 2)}, "mov ax, word ptr [0x10]", 6},
        {eX86Mov, {R(eEAX), RelM(0, 0x40)}, "mov eax, dword ptr [0x40]", 5},
        {eX86Mov, {M(0, 0x20, 1), R(eAL)}, "mov byte ptr [0x20], al", 5},
        {eX86Mov, {M(0, 0x20, 2), R(eAX)}, "mov word ptr [0x20], ax", 6},
        {eX86Mov, {M(0, 0x20), R(eEAX)}, "mov dword ptr [0x20], eax", 5},
        // Forms 7-9.
        {eX86Mov, {R(eCL), I(-1)}, "mov cl, 0xff", 2},
        {eX86Mov, {R(eDX), I(0x1234)}, "mov dx, 0x1234", 4},
        {eX86Mov, {R(eEAX), RelI(0x40)}, "mov eax, 0x40", 5},
        {eX86Mov, {R(eEDI), I(-1)}, "mov edi, 0xffffffff", 5},
        // Forms 10-12.
        {eX86Mov, {M(eEBX, 8, 1), I(5)}, "mov byte ptr [ebx + 8], 5", 4},
        {eX86Mov, {M(eEBX, 0, 2), I(0x100)}, "mov word ptr [ebx], 0x100", 5},
        {eX86Mov, {RelM(eEBX, 8), I(5)}, "mov dword ptr [ebx + 8], 5", 10},
        {eX86Mov, {M(eESI, 4), RelI(0x40)}, "mov dword ptr [esi + 4], 0x40", 7},
        // Forms 13-18.
        {eX86Mov, {R(eBL), R(eCL)}, "mov bl, cl", 2},
        {eX86Mov, {M(eEBX, 0, 2), R(eAX)}, "mov word ptr [ebx], ax", 3},
        {eX86Mov, {M(eESI, 4), R(eEAX)}, "mov dword ptr [esi + 4], eax", 3},
        {eX86Mov, {R(eESP), R(eEBP)}, "mov esp, ebp", 2},
        {eX86Mov, {R(eCL), M(eEBX, 0, 1)}, "mov cl, byte ptr [ebx]", 2},
        {eX86Mov, {R(eAX), M(eEBX, 2, 2)}, "mov ax, word ptr [ebx + 2]", 4},
        {eX86Mov, {R(eEAX), M(eEBP, 12)}, "mov eax, dword ptr [ebp + 0xc]", 3},
        {eX86Mov, {R(eEBX), M(eESI, -12)}, "mov ebx, dword ptr [esi - 0xc]", 3},
        {eX86Mov, {R(eEAX), M(eEBX, 0)}, "mov eax, dword ptr [ebx]", 2},
        // Group 23: the immediate is the ModRM (and SIB) of the source.
        {eX86Movzx, {R(eEAX), I(-61)}, "movzx eax, bl", 3},
        {eX86Movsx, {R(eCX), I(-56)}, "movsx cx, al", 4},
        {eX86Movzx, {R(eEAX), I(0x4B04)}, "movzx eax, word ptr [ebx + ecx*2]", 4},
        {eX86Movsx, {M(eEBX, 0), I(0x4B04)}, "movsx eax, word ptr [ebx + ecx*2]", 4},
        // Group 31.
        {eX86Xchg, {R(eEAX), R(eEBX)}, "xchg eax, ebx", 1},
        {eX86Xchg, {R(eAX), R(eCX)}, "xchg ax, cx", 2},
        {eX86Xchg, {R(eCX), R(eAX)}, "xchg ax, cx", 2},
        {eX86Xchg, {R(eEDX), R(eEAX)}, "xchg eax, edx", 1},
        {eX86Xchg, {R(eBL), R(eCL)}, "xchg bl, cl", 2},
        {eX86Xchg, {M(eEBX, 0, 2), R(eDX)}, "xchg word ptr [ebx], dx", 3},
        {eX86Xchg, {M(eESI, 0), R(eECX)}, "xchg dword ptr [esi], ecx", 2},
        {eX86Xchg, {R(eCL), M(eEBX, 0, 1)}, "xchg byte ptr [ebx], cl", 2},
        {eX86Xchg, {R(eCX), M(eEBX, 0, 2)}, "xchg word ptr [ebx], cx", 3},
        {eX86Xchg, {R(eECX), R(eEDX)}, "xchg ecx, edx", 2},
        {eX86Xchg, {R(eEDX), M(eEBX, 4)}, "xchg dword ptr [ebx + 4], edx", 3},
        // Group 33.
        {X86Cmovcc(eCondE), {R(eEAX), R(eEBX)}, "cmove eax, ebx", 3},
        {X86Cmovcc(eCondL), {R(eCX), M(eEBX, 0, 2)}, "cmovl cx, word ptr [ebx]", 4},
        {X86Cmovcc(eCondG), {R(eEDX), M(eEBP, -8)}, "cmovg edx, dword ptr [ebp - 8]", 4},
        // Group 28: the immediate is the ModRM of the destination.
        {X86Setcc(eCondE), {I(-64)}, "sete al", 3},
        {X86Setcc(eCondL), {I(3)}, "setl byte ptr [ebx]", 3},
        {X86Setcc(eCondA), {I(-63)}, "seta cl", 3},
    });

    // Same condition order as in ControlFlowAndPorts, here for X86Setcc and X86Cmovcc. I(-64) is
    // the immediate that group 28 above shows reading back as al, so every SETcc case must print
    // al.
    const char* const cc[] = {"o", "no", "b", "ae", "e", "ne", "be", "a",
                              "s", "ns", "p", "np", "l", "ge", "le", "g"};
    std::vector<DecodeCase> all;
    for (u32 c = 0; c < 16; ++c) {
        all.push_back({X86Setcc(c), {I(-64)}, std::string("set") + cc[c] + " al", 3});
        all.push_back(
            {X86Cmovcc(c), {R(eEAX), R(eECX)}, std::string("cmov") + cc[c] + " eax, ecx", 3});
    }
    ExpectDecodes(all);
}

// Lengths are the two-byte opcode plus ModRM, one more for a byte displacement, and four more
// under RelM. For example, punpckldq mm7, [esi] takes 7 because the zero displacement is still
// written in full. Register forms take 3.
TEST(X86Groups, Mmx) {
    ExpectDecodes({
        // Group 34 (the decoder names every MMX memory source a qword).
        {eX86Punpcklbw, {R(eMM3), M(eEBX, 8)}, "punpcklbw mm3, qword ptr [ebx + 8]", 4},
        {eX86Punpcklwd, {R(eMM0), R(eMM1)}, "punpcklwd mm0, mm1", 3},
        {eX86Punpckldq, {R(eMM7), RelM(eESI, 0)}, "punpckldq mm7, qword ptr [esi]", 7},
        // Group 35 with memory.
        {eX86Pxor, {R(eMM0), M(eESI, 0)}, "pxor mm0, qword ptr [esi]", 3},
        // Group 36.
        {eX86Movq, {R(eMM1), R(eMM2)}, "movq mm1, mm2", 3},
        {eX86Movq, {R(eMM1), M(eEBX, 8)}, "movq mm1, qword ptr [ebx + 8]", 4},
        {eX86Movq, {M(eEBX, 8), R(eMM1)}, "movq qword ptr [ebx + 8], mm1", 4},
        // Group 37.
        {eX86Movd, {R(eMM0), R(eEAX)}, "movd mm0, eax", 3},
        {eX86Movd, {R(eMM2), M(eEBX, 0)}, "movd mm2, dword ptr [ebx]", 3},
        {eX86Movd, {R(eECX), R(eMM3)}, "movd ecx, mm3", 3},
        {eX86Movd, {M(eESI, 4), R(eMM1)}, "movd dword ptr [esi + 4], mm1", 4},
    });

    // Mnemonics in the order the MMX arithmetic group lists its words, starting at eX86Packsswb.
    // The loop below adds the index to that enumerator, so the words must be consecutive and in
    // this order.
    const char* const arith[] = {
        "packsswb",  "pcmpgtb",  "pcmpgtw", "pcmpgtd", "packuswb", "punpckhbw", "punpckhwd",
        "punpckhdq", "packssdw", "pcmpeqb", "pcmpeqw", "pcmpeqd",  "pmullw",    "psubusb",
        "psubusw",   "pand",     "paddusb", "paddusw", "pandn",    "pmulhw",    "psubsb",
        "psubsw",    "por",      "paddsb",  "paddsw",  "pxor",     "pmaddwd",   "psubb",
        "psubw",     "psubd",    "paddb",   "paddw",   "paddd",
    };
    // Stops the test if the group's word count and this table differ, before any word is paired
    // with the wrong name.
    ASSERT_EQ(std::size(arith), WordsIn(eGroupMmxArith));
    const char* const shifts[] = {"psrlw", "psrld", "psrlq", "psraw",
                                  "psrad", "psllw", "pslld", "psllq"};
    std::vector<DecodeCase> all;
    for (u32 i = 0; i < std::size(arith); ++i)
        all.push_back(
            {eX86Packsswb + i, {R(eMM3), R(eMM1)}, std::string(arith[i]) + " mm3, mm1", 3});
    // Each of the eight shift words is tried with an MMX source, a memory source and an immediate
    // count. The immediate form takes one byte more, 4 against 3, for the count.
    for (u32 i = 0; i < 8; ++i) {
        const std::string m = shifts[i];
        // eX86Psrlw + i relies on the shift words being consecutive and in the order of the shifts
        // array.
        all.push_back({eX86Psrlw + i, {R(eMM2), R(eMM5)}, m + " mm2, mm5", 3});
        all.push_back({eX86Psrlw + i, {R(eMM6), M(eEBX, 0)}, m + " mm6, qword ptr [ebx]", 3});
        all.push_back({eX86Psrlw + i, {R(eMM3), I(3)}, m + " mm3, 3", 4});
    }
    ExpectDecodes(all);
}

// Bytes that the instruction set fixes: the short accumulator forms, the
// rel32 branch forms the code generator relies on, and the forms the decoder
// cannot tell apart from their neighbours.
TEST(X86Groups, FixedBytes) {
    // Each case gives only the word, the operands and the exact Hex text; nothing is decoded. This
    // pins forms the decoder reads as other instructions or prints differently, such as ENTER with
    // 65535 and every UMOV.
    struct Case {
        u32 word;
        std::vector<COperand> ops;
        const char* bytes;
    } cases[] = {
        {eX86Cdq, {}, "99"},
        {eX86Cwd, {}, "66 99"},
        {eX86Ret, {}, "C3"},
        {eX86Ret, {I(8)}, "C2 08 00"},
        {eX86Ret, {I(0)}, "C3"},
        {eX86Ret, {I(65535)}, "C2 FF FF"},
        {eX86Add, {R(eEAX), I(1)}, "05 01 00 00 00"},
        {eX86Add, {R(eECX), I(1)}, "83 C1 01"},
        {eX86Add, {R(eECX), I(0x12345)}, "81 C1 45 23 01 00"},
        {eX86Add, {R(eAX), I(1)}, "66 05 01 00"},
        {eX86Sub, {R(eEAX), I(5)}, "2D 05 00 00 00"},
        {eX86Sub, {R(eEBX), I(5)}, "83 EB 05"},
        {eX86Sub, {R(eAL), I(5)}, "2C 05"},
        {eX86Cmp, {R(eEAX), M(eEBP, -8)}, "3B 45 F8"},
        {eX86Mov, {M(eESI, 4), R(eEAX)}, "89 46 04"},
        {eX86Mov, {R(eEAX), M(eEBP, 12)}, "8B 45 0C"},
        {eX86Mov, {M(eEBP, 0), R(eEAX)}, "89 45 00"},
        {eX86Mov, {M(eESP, 0), R(eEAX)}, "89 04 24"},
        {eX86Mov, {M(eESP, 8), R(eEAX)}, "89 44 24 08"},
        {eX86Mov, {M(eEBX, 0x200), R(eEAX)}, "89 83 00 02 00 00"},
        {eX86Mov, {R(eEAX), RelM(eEBX, 8)}, "8B 83 08 00 00 00"},
        {eX86Mov, {R(eEAX), RelI(0x40)}, "B8 40 00 00 00"},
        {eX86Mov, {RelM(eEBX, 8), I(5)}, "C7 83 08 00 00 00 05 00 00 00"},
        {eX86Mov, {R(eEAX), M(0, 0x40)}, "A1 40 00 00 00"},
        {eX86Inc, {R(eEAX)}, "40"},
        {eX86Dec, {R(eAX)}, "66 48"},
        {eX86Inc, {M(eEBX, 8, 1)}, "FE 43 08"},
        {eX86Idiv, {R(eECX)}, "F7 F9"},
        {eX86Neg, {R(eEAX)}, "F7 D8"},
        {eX86Imul, {M(eEBX, 8)}, "F7 6B 08"},
        {eX86Je, {I(5)}, "74 05"},
        {eX86Je, {I(500)}, "66 0F 84 F4 01"},
        {eX86Je, {RelI(0)}, "0F 84 00 00 00 00"},
        {eX86Jmp, {I(5)}, "EB 05"},
        {eX86Jmp, {RelI(0)}, "E9 00 00 00 00"},
        {eX86Call, {I(5)}, "66 E8 05 00"},
        {eX86Call, {RelI(0)}, "E8 00 00 00 00"},
        {eX86Xchg, {R(eEAX), R(eEBX)}, "93"},
        {eX86Xchg, {R(eAX), R(eAX)}, "66 90"},
        {eX86Test, {R(eEAX), I(1)}, "A9 01 00 00 00"},
        {eX86Test, {R(eEBX), I(1)}, "F7 C3 01 00 00 00"},
        {eX86Shl, {R(eEAX), I(1)}, "D1 E0"},
        {eX86Shl, {R(eEAX), R(eCL)}, "D3 E0"},
        {eX86Shl, {R(eEAX), I(5)}, "C1 E0 05"},
        {eX86Int, {I(3)}, "CC"},
        {eX86Int, {I(4)}, "CD 04"},
        {eX86Int, {I(33)}, "CD 21"},
        {eX86Enter, {I(16), I(0)}, "C8 10 00 00"},
        {eX86Enter, {I(65535), I(1)}, "C8 FF FF 01"}, // the decoder shows this frame size signed
        {eX86Cmpxchg, {R(eBL), R(eCL)}, "0F B0 CB"},
        {eX86Cmpxchg, {M(eEBX, 0), R(eEAX)}, "0F B1 03"},
        {eX86Jcxz, {I(0)}, "67 E3 00"},
        {eX86Bt, {R(eEAX), I(5)}, "0F BA E0 05"},
        {eX86Xadd, {R(eECX), R(eEAX)}, "0F C1 C1"},
        {eX86Imul, {R(eEAX), I(5)}, "6B C0 05"},
        {eX86Imul, {R(eEAX), R(eEBX), I(1000)}, "69 C3 E8 03 00 00"},
        {eX86Out, {I(5), R(eEAX)}, "E7 05"},
        {eX86Push, {I(5)}, "6A 05"},
        {eX86Push, {I(0x12345)}, "68 45 23 01 00"},
        {X86Setcc(eCondE), {I(-64)}, "0F 94 C0"},
        {eX86Psllq, {R(eMM3), I(3)}, "0F 73 F3 03"},
        {eX86Punpcklbw, {R(eMM3), M(eEBX, 8)}, "0F 60 5B 08"},
        {eX86Paddd, {R(eMM3), R(eMM1)}, "0F FE D9"},
        // UMOV: the decoder reads these opcodes as other instructions.
        {eX86Umov, {R(eBL), R(eCL)}, "0F 10 CB"},
        {eX86Umov, {M(eEBX, 0, 2), R(eAX)}, "66 0F 11 03"},
        {eX86Umov, {R(eECX), R(eEDX)}, "0F 11 D1"},
        {eX86Umov, {R(eCL), M(eEBX, 0, 1)}, "0F 12 0B"},
        {eX86Umov, {R(eAX), M(eEBX, 0, 2)}, "66 0F 13 03"},
        {eX86Umov, {R(eEAX), M(eEBX, 8)}, "0F 13 43 08"},
        {X86Word(eGroupUmov, 5), {R(eEAX), M(eEBX, 8)}, "0F 13 43 08"},
    };
    // Fresh assembler per case. A byte mismatch reports the word and the actual bytes through
    // Trace, and the return must equal the byte count. For example, je with I(500) must give 66 0F
    // 84 F4 01: the 16-bit displacement 500 = 0x01F4 is written low byte first.
    for (const Case& c : cases) {
        CAssembler a;
        int n = Emit(a, c.word, c.ops);
        std::vector<u8> bytes = Code(a);
        EXPECT_EQ(Hex(bytes), c.bytes) << Trace(c.word, bytes);
        EXPECT_EQ(n, static_cast<int>(bytes.size())) << c.bytes;
    }
}

// Operands that no form of the instruction takes: nothing is written.
TEST(X86Groups, Refusals) {
    // A register operand whose base is overwritten with 0x48, for the case labelled as an unknown
    // register. Every other field stays as R(eEAX) set it, so only the base can cause the refusal.
    COperand unknownReg = R(eEAX);
    unknownReg.base = 0x48;
    // Each case names what it probes, then gives the word and the operands. Ranges differ by form.
    // A byte immediate of -1 is accepted elsewhere (printed 0xff), yet 200 is refused for ADD AL,
    // INT, SETE, BT, SHL and IN, so byte operands are checked as signed. ADD AX and IMUL AX refuse
    // 40000, while RET and RETF accept values up to 65535 and refuse -1 and 65536.
    struct Case {
        const char* what;
        u32 word;
        std::vector<COperand> ops;
    } cases[] = {
        {"one-byte past its group", PastLast(eGroupOneByte), {}},
        {"system past its group", PastLast(eGroupSystem), {}},
        {"ADD AL, 200", eX86Add, {R(eAL), I(200)}},
        {"SUB AL, 200", eX86Sub, {R(eAL), I(200)}},
        {"ADD AL, relocated", eX86Add, {R(eAL), RelI(5)}},
        {"ADD byte, relocated", eX86Add, {M(eEBX, 0, 1), RelI(5)}},
        {"ADD AX, 40000", eX86Add, {R(eAX), I(40000)}},
        {"ALU past its group", PastLast(eGroupAlu), {R(eEAX), I(1)}},
        {"ADD EAX, m16", eX86Add, {R(eEAX), M(eEBX, 0, 2)}},
        {"ADD memory, memory", eX86Add, {M(eEBX, 0), M(eECX, 0)}},
        {"ADD immediate, EAX", eX86Add, {I(5), R(eEAX)}},
        {"ADD EAX, BX", eX86Add, {R(eEAX), R(eBX)}},
        {"ADD bare address, 5", eX86Add, {M(0, 0x40), I(5)}},
        {"ADD index ESP", eX86Add, {R(eEAX), MX(eEBX, eESP, 2, 0)}},
        {"ADD unknown register", eX86Add, {unknownReg, I(1)}},
        {"ARPL past its group", PastLast(eGroupArpl), {R(eAX), R(eBX)}},
        {"ARPL 32-bit", eX86Arpl, {R(eEAX), R(eEBX)}},
        {"group 5 register", X86Word(eGroupEmpty, 0), {R(eEAX)}},
        {"group 5 immediate", X86Word(eGroupEmpty, 3), {I(0)}},
        {"LAR past its group", PastLast(eGroupLoadReg), {R(eEAX), R(eEBX)}},
        {"LEA register source", eX86Lea, {R(eEAX), R(eEBX)}},
        {"LEA immediate", eX86Lea, {R(eEAX), RelI(8)}},
        {"LEA bare address", eX86Lea, {R(eEAX), M(0, 8)}},
        {"BSF 8-bit", eX86Bsf, {R(eAL), R(eBL)}},
        {"BT past its group", PastLast(eGroupBitTest), {R(eEAX), I(1)}},
        {"BT EAX, 200", eX86Bt, {R(eEAX), I(200)}},
        {"CMPXCHG past its group", PastLast(eGroupExchangeAdd), {R(eEAX), R(eEBX)}},
        {"CMPXCHG EAX, m32", eX86Cmpxchg, {R(eEAX), M(eEBX, 0)}},
        {"INC past its group", PastLast(eGroupIncDec), {R(eEAX)}},
        {"INC immediate", eX86Inc, {I(1)}},
        {"INC memory of size 8", eX86Inc, {M(eEBX, 0, 8)}},
        {"NOT past its group", PastLast(eGroupUnary), {R(eEAX)}},
        {"NEG immediate", eX86Neg, {I(1)}},
        {"ENTER index 2", X86Word(eGroupEnter, 2), {I(16), I(0)}},
        {"ENTER -1, 0", eX86Enter, {I(-1), I(0)}},
        {"ENTER 65536, 0", eX86Enter, {I(65536), I(0)}},
        {"ENTER 16, 200", eX86Enter, {I(16), I(200)}},
        {"ENTER relocated", eX86Enter, {RelI(16), I(0)}},
        {"BSWAP AX", eX86Bswap, {R(eAX)}},
        {"BSWAP memory", eX86Bswap, {M(eEBX, 0)}},
        {"IMUL immediate", eX86Imul, {I(5)}},
        {"IMUL EAX, AX", eX86Imul, {R(eEAX), R(eAX)}},
        {"IMUL memory, EAX", eX86Imul, {M(eEBX, 0), R(eEAX)}},
        {"IMUL AX, 40000", eX86Imul, {R(eAX), I(40000)}},
        {"IMUL 3 EAX, EBX, ECX", eX86Imul, {R(eEAX), R(eEBX), R(eECX)}},
        {"IN EAX, 200", eX86In, {R(eEAX), I(200)}},
        {"IN AL, CX", eX86In, {R(eAL), R(eCX)}},
        {"IN ECX, DX", eX86In, {R(eECX), R(eDX)}},
        {"OUT EDX, EAX", eX86Out, {R(eEDX), R(eEAX)}},
        {"INT 200", eX86Int, {I(200)}},
        {"INT relocated", eX86Int, {RelI(3)}},
        {"INT register", eX86Int, {R(eEAX)}},
        {"Jcc past its group", PastLast(eGroupJcc), {I(0)}},
        {"JE register", eX86Je, {R(eEAX)}},
        {"JE memory", eX86Je, {M(eEBX, 0)}},
        {"JCXZ 300", eX86Jcxz, {I(300)}},
        {"JECXZ relocated", eX86Jecxz, {RelI(0)}},
        {"JCXZ past its group", PastLast(eGroupJcxz), {I(0)}},
        {"CALL 8-bit register", eX86Call, {R(eAL)}},
        {"CALL bare address", eX86Call, {M(0, 0x40)}},
        {"JMP MMX register", eX86Jmp, {R(eMM0)}},
        {"LOOP 300", eX86Loop, {I(300)}},
        {"LOOP relocated", eX86Loop, {RelI(0)}},
        {"LOOP past its group", PastLast(eGroupLoop), {I(0)}},
        {"MOV AL, 200", eX86Mov, {R(eAL), I(200)}},
        {"MOV EAX, BX", eX86Mov, {R(eEAX), R(eBX)}},
        {"MOV CL, m32", eX86Mov, {R(eCL), M(eEBX, 0)}},
        {"MOV ECX, bare address", eX86Mov, {R(eECX), M(0, 0x10)}},
        {"MOV bare address, 5", eX86Mov, {M(0, 0x10), I(5)}},
        {"MOV memory, memory", eX86Mov, {M(eEBX, 0), M(eESI, 0)}},
        {"MOV immediate, EAX", eX86Mov, {I(1), R(eEAX)}},
        {"MOV EAX, MM0", eX86Mov, {R(eEAX), R(eMM0)}},
        {"MOV EAX, scale 3", eX86Mov, {R(eEAX), MX(eEBX, eECX, 3, 0)}},
        {"MOVZX past its group", PastLast(eGroupMovx), {R(eEAX), I(-61)}},
        {"MOVZX EAX, BL", eX86Movzx, {R(eEAX), R(eBL)}},
        {"MOVZX AL, imm", eX86Movzx, {R(eAL), I(-61)}},
        {"POP memory", eX86Pop, {M(eEBX, 0)}},
        {"POP bare address", eX86Pop, {M(0, 0x40)}},
        {"POP AL", eX86Pop, {R(eAL)}},
        {"POP immediate", eX86Pop, {I(5)}},
        {"PUSH memory", eX86Push, {M(eEBX, 0)}},
        {"PUSH BL", eX86Push, {R(eBL)}},
        {"SHL EAX, ECX", eX86Shl, {R(eEAX), R(eECX)}},
        {"SHL past its group", PastLast(eGroupShift), {R(eEAX), I(1)}},
        {"SHL EAX, 200", eX86Shl, {R(eEAX), I(200)}},
        {"SHL EAX, relocated 1", eX86Shl, {R(eEAX), RelI(1)}},
        {"SHL immediate, 1", eX86Shl, {I(1), I(1)}},
        {"RET -1", eX86Ret, {I(-1)}},
        {"RET 65536", eX86Ret, {I(65536)}},
        {"RET relocated", eX86Ret, {RelI(8)}},
        {"RET register", eX86Ret, {R(eECX)}},
        {"RET past its group", PastLast(eGroupRet), {}},
        {"RET past its group with count", PastLast(eGroupRet), {I(4)}},
        {"SETE register", X86Setcc(eCondE), {R(eAL)}},
        {"SETcc condition 16", X86Word(eGroupSetcc, 16), {I(-64)}},
        {"SETE 200", X86Setcc(eCondE), {I(200)}},
        {"SHLD past its group", PastLast(eGroupShiftDouble), {R(eEAX), R(eEBX), I(1)}},
        {"SHLD EAX, EBX, ECX", eX86Shld, {R(eEAX), R(eEBX), R(eECX)}},
        {"SHLD EAX, BX, 3", eX86Shld, {R(eEAX), R(eBX), I(3)}},
        {"SHLD EAX, EBX, 200", eX86Shld, {R(eEAX), R(eEBX), I(200)}},
        {"TEST EAX, m16", eX86Test, {R(eEAX), M(eEBX, 0, 2)}},
        {"TEST AL, 200", eX86Test, {R(eAL), I(200)}},
        {"XCHG EAX, 5", eX86Xchg, {R(eEAX), I(5)}},
        {"XCHG memory, memory", eX86Xchg, {M(eEBX, 0), M(eECX, 0)}},
        {"UMOV EAX, 5", eX86Umov, {R(eEAX), I(5)}},
        {"CMOVcc condition 16", X86Word(eGroupCmovcc, 16), {R(eEAX), R(eEBX)}},
        {"CMOVE AL, BL", X86Cmovcc(eCondE), {R(eAL), R(eBL)}},
        {"CMOVE memory, EAX", X86Cmovcc(eCondE), {M(eEBX, 0), R(eEAX)}},
        {"PUNPCKLBW past its group", PastLast(eGroupMmxUnpackLow), {R(eMM0), R(eMM1)}},
        {"PUNPCKLBW m64", eX86Punpcklbw, {R(eMM0), M(eEBX, 0, 8)}},
        {"PUNPCKLBW EAX, MM0", eX86Punpcklbw, {R(eEAX), R(eMM0)}},
        {"MMX arith past its group", PastLast(eGroupMmxArith), {R(eMM0), R(eMM1)}},
        {"PADDD MM0, EAX", eX86Paddd, {R(eMM0), R(eEAX)}},
        {"MOVQ EAX, MM0", eX86Movq, {R(eEAX), R(eMM0)}},
        {"MOVQ MM0, EAX", eX86Movq, {R(eMM0), R(eEAX)}},
        {"MOVQ m64, MM0", eX86Movq, {M(eEBX, 0, 8), R(eMM0)}},
        {"MOVD MM0, MM1", eX86Movd, {R(eMM0), R(eMM1)}},
        {"MOVD MM0, AX", eX86Movd, {R(eMM0), R(eAX)}},
        {"MMX shift past its group", PastLast(eGroupMmxShift), {R(eMM0), R(eMM1)}},
        {"PSLLQ MM0, 200", eX86Psllq, {R(eMM0), I(200)}},
        {"PSLLQ EAX, 3", eX86Psllq, {R(eEAX), I(3)}},
    };
    // A refusal must show two ways: Emit returns 0, and GetCodeSize is still 0. So no prefix or
    // opcode byte may be left in the buffer when an operand is found wrong part way through the
    // encoding.
    for (const Case& c : cases) {
        CAssembler a;
        EXPECT_EQ(Emit(a, c.word, c.ops), 0) << c.what;
        EXPECT_EQ(a.GetCodeSize(), 0u) << c.what;
    }
}

} // namespace
