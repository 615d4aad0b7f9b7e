#pragma once
// Shared helpers of the assembler tests: operand shorthands and a decoder
// (capstone, 32-bit mode) that reads back what the assembler wrote.
#include "assembler.h"

#include <capstone/capstone.h>

#include <cstdio>
#include <string>
#include <vector>

namespace x86test {

inline COperand R(u32 code) {
    return COperand::Register(code);
}
inline COperand I(i32 v) {
    return COperand::Immediate(v, 0);
}
inline COperand RelI(i32 v) {
    return COperand::Immediate(v, 1);
}
inline COperand M(u32 base, i32 disp, u32 size = 4) {
    return COperand::Memory(base, disp, size, 0);
}
inline COperand RelM(u32 base, i32 disp, u32 size = 4) {
    return COperand::Memory(base, disp, size, 1);
}
inline COperand MX(u32 base, u32 index, u32 scale, i32 disp, u32 size = 4, int reloc = 0) {
    return COperand::Memory(base, index, scale, disp, size, reloc);
}
inline const COperand kNone{};

// Emits one instruction through the dispatch that matches its operand count.
inline int Emit(CAssembler& a, u32 word, const std::vector<COperand>& ops) {
    switch (ops.size()) {
    case 0:
        return a.Emit0(word);
    case 1:
        return a.Emit1(word, ops[0]);
    case 2:
        return a.Emit2(word, ops[0], ops[1]);
    default:
        return a.Emit3(word, ops[0], ops[1], ops[2]);
    }
}

inline std::vector<u8> Code(const CAssembler& a) {
    return std::vector<u8>(a.code.GetData(), a.code.GetData() + a.code.GetSize());
}

inline std::string Hex(const std::vector<u8>& bytes) {
    std::string s;
    char buf[4];
    for (u8 b : bytes) {
        snprintf(buf, sizeof buf, "%s%02X", s.empty() ? "" : " ", b);
        s += buf;
    }
    return s;
}

struct CDecoded {
    int count = 0;     // instructions decoded from the whole buffer
    std::string text;  // the first one: "mnemonic operands"
    size_t length = 0; // its length in bytes
};

// Decodes from address 0, so relative targets read as offsets from the start.
inline CDecoded Decode(const std::vector<u8>& bytes) {
    static csh handle = [] {
        csh h = 0;
        if (cs_open(CS_ARCH_X86, CS_MODE_32, &h) != CS_ERR_OK) return csh(0);
        return h;
    }();
    CDecoded d;
    if (!handle || bytes.empty()) return d;
    cs_insn* insn = nullptr;
    size_t n = cs_disasm(handle, bytes.data(), bytes.size(), 0, 0, &insn);
    d.count = static_cast<int>(n);
    if (n > 0) {
        d.text = insn[0].mnemonic;
        if (insn[0].op_str[0]) d.text += std::string(" ") + insn[0].op_str;
        d.length = insn[0].size;
    }
    cs_free(insn, n);
    return d;
}

} // namespace x86test
