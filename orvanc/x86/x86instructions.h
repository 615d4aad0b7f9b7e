// The instruction set of the assembler, one list from which the group
// numbers, the instruction words, the dispatch tables and the opcode tables
// are all made. No include guard: each user defines the rows it needs,
// includes this file, and the undefined rows expand to nothing.
//
//   X86_GROUP(name, encode0, encode1, encode2, encode3)
//       The next group, numbered from 1 in list order (eGroup<name>); its
//       encoders for 0, 1, 2 and 3 operands, NotEncodableN where it has none.
//   X86_WORD(name)
//       The group's next instruction word, eX86<name>, indexes from 0.
//   X86_OPCODE(name, opcode, size)
//       A word whose instruction is one opcode with a size class (eSize<size>);
//       the encoder of its group reads the opcode by the word's index.
//
// A new group also needs its encoders declared in assembler.h and written in
// x86encode.cpp.
// clang-format off
#ifndef X86_GROUP
#define X86_GROUP(name, encode0, encode1, encode2, encode3)
#endif
#ifndef X86_WORD
#define X86_WORD(name)
#endif
#ifndef X86_OPCODE
#define X86_OPCODE(name, opcode, size)
#endif

// One opcode byte, 66 in front of the word forms. CWDE before CBW and CDQ
// before CWD, but PUSHA before PUSHAD.
X86_GROUP(OneByte, EncodeOneByte, NotEncodable1, NotEncodable2, NotEncodable3)
X86_OPCODE(Daa, 0x27, Dword)
X86_OPCODE(Das, 0x2F, Dword)
X86_OPCODE(Aaa, 0x37, Dword)
X86_OPCODE(Aas, 0x3F, Dword)
X86_OPCODE(Pusha, 0x60, Word)
X86_OPCODE(Pushad, 0x60, Dword)
X86_OPCODE(Popa, 0x61, Word)
X86_OPCODE(Popad, 0x61, Dword)
X86_OPCODE(Outsb, 0x6E, Dword)
X86_OPCODE(Outsw, 0x6F, Word)
X86_OPCODE(Outsd, 0x6F, Dword)
X86_OPCODE(Nop, 0x90, Dword)
X86_OPCODE(Cwde, 0x98, Dword)
X86_OPCODE(Cbw, 0x98, Word)
X86_OPCODE(Cdq, 0x99, Dword)
X86_OPCODE(Cwd, 0x99, Word)
X86_OPCODE(Wait, 0x9B, Dword)
X86_OPCODE(Pushf, 0x9C, Word)
X86_OPCODE(Pushfd, 0x9C, Dword)
X86_OPCODE(Popf, 0x9D, Word)
X86_OPCODE(Popfd, 0x9D, Dword)
X86_OPCODE(Lahf, 0x9F, Dword)
X86_OPCODE(Movsb, 0xA4, Dword)
X86_OPCODE(Movsw, 0xA5, Word)
X86_OPCODE(Movsd, 0xA5, Dword)
X86_OPCODE(Cmpsb, 0xA6, Dword)
X86_OPCODE(Cmpsw, 0xA7, Word)
X86_OPCODE(Cmpsd, 0xA7, Dword)
X86_OPCODE(Stosb, 0xAA, Dword)
X86_OPCODE(Stosw, 0xAB, Word)
X86_OPCODE(Stosd, 0xAB, Dword)
X86_OPCODE(Lodsb, 0xAC, Dword)
X86_OPCODE(Lodsw, 0xAD, Word)
X86_OPCODE(Lodsd, 0xAD, Dword)
X86_OPCODE(Scasb, 0xAE, Dword)
X86_OPCODE(Scasw, 0xAF, Word)
X86_OPCODE(Scasd, 0xAF, Dword)
X86_OPCODE(Leave16, 0xC9, Word)
X86_OPCODE(Leave, 0xC9, Dword)
X86_OPCODE(Into, 0xCE, Dword)
X86_OPCODE(Iret, 0xCF, Word)
X86_OPCODE(Iretd, 0xCF, Dword)
X86_OPCODE(Xlat, 0xD7, Dword)
X86_OPCODE(Lock, 0xF0, Dword)
X86_OPCODE(Repne, 0xF2, Dword)
X86_OPCODE(Rep, 0xF3, Dword)
X86_OPCODE(Hlt, 0xF4, Dword)
X86_OPCODE(Cmc, 0xF5, Dword)
X86_OPCODE(Clc, 0xF8, Dword)
X86_OPCODE(Stc, 0xF9, Dword)
X86_OPCODE(Cli, 0xFA, Dword)
X86_OPCODE(Sti, 0xFB, Dword)
X86_OPCODE(Cld, 0xFC, Dword)
X86_OPCODE(Std, 0xFD, Dword)

X86_GROUP(System, EncodeSystem, NotEncodable1, NotEncodable2, NotEncodable3)
X86_WORD(Aad)
X86_WORD(Aam)
X86_WORD(Clts)
X86_WORD(Invd)
X86_WORD(Wbinvd)
X86_WORD(Emms)

// The index is the ALU operation, the reg field of the 80-83 forms.
X86_GROUP(Alu, NotEncodable0, NotEncodable1, EncodeAlu, NotEncodable3)
X86_WORD(Add)
X86_WORD(Or)
X86_WORD(Adc)
X86_WORD(Sbb)
X86_WORD(And)
X86_WORD(Sub)
X86_WORD(Xor)
X86_WORD(Cmp)

X86_GROUP(Arpl, NotEncodable0, NotEncodable1, EncodeArpl, NotEncodable3)
X86_WORD(Arpl)

// No instruction: its encoder refuses every word.
X86_GROUP(Empty, NotEncodable0, EncodeEmpty, NotEncodable2, NotEncodable3)

X86_GROUP(LoadReg, NotEncodable0, NotEncodable1, EncodeLoadReg, NotEncodable3)
X86_WORD(Lar)
X86_WORD(Lsl)
X86_WORD(Bsf)
X86_WORD(Bsr)
X86_WORD(Lea)

X86_GROUP(BitTest, NotEncodable0, NotEncodable1, EncodeBitTest, NotEncodable3)
X86_WORD(Bt)
X86_WORD(Bts)
X86_WORD(Btr)
X86_WORD(Btc)

X86_GROUP(ExchangeAdd, NotEncodable0, NotEncodable1, EncodeExchangeAdd, NotEncodable3)
X86_WORD(Cmpxchg)
X86_WORD(Xadd)

X86_GROUP(IncDec, NotEncodable0, EncodeIncDec, NotEncodable2, NotEncodable3)
X86_WORD(Inc)
X86_WORD(Dec)

X86_GROUP(Unary, NotEncodable0, EncodeUnary, NotEncodable2, NotEncodable3)
X86_WORD(Not)
X86_WORD(Neg)
X86_WORD(Mul)
X86_WORD(Div)
X86_WORD(Idiv)

X86_GROUP(Enter, NotEncodable0, NotEncodable1, EncodeEnter, NotEncodable3)
X86_WORD(Enter)

X86_GROUP(Bswap, NotEncodable0, EncodeBswap, NotEncodable2, NotEncodable3)
X86_WORD(Bswap)

X86_GROUP(Imul, NotEncodable0, EncodeImul1, EncodeImul2, EncodeImul3)
X86_WORD(Imul)

X86_GROUP(In, NotEncodable0, NotEncodable1, EncodeIn, NotEncodable3)
X86_WORD(In)

X86_GROUP(Out, NotEncodable0, NotEncodable1, EncodeOut, NotEncodable3)
X86_WORD(Out)

X86_GROUP(Int, NotEncodable0, EncodeInt, NotEncodable2, NotEncodable3)
X86_WORD(Int)

// The index is the condition code (ECondition).
X86_GROUP(Jcc, NotEncodable0, EncodeJcc, NotEncodable2, NotEncodable3)
X86_WORD(Jo)
X86_WORD(Jno)
X86_WORD(Jb)
X86_WORD(Jae)
X86_WORD(Je)
X86_WORD(Jne)
X86_WORD(Jbe)
X86_WORD(Ja)
X86_WORD(Js)
X86_WORD(Jns)
X86_WORD(Jp)
X86_WORD(Jnp)
X86_WORD(Jl)
X86_WORD(Jge)
X86_WORD(Jle)
X86_WORD(Jg)

X86_GROUP(Jcxz, NotEncodable0, EncodeJcxz, NotEncodable2, NotEncodable3)
X86_WORD(Jcxz)
X86_WORD(Jecxz)

X86_GROUP(Call, NotEncodable0, EncodeCall, NotEncodable2, NotEncodable3)
X86_WORD(Call)

X86_GROUP(Jmp, NotEncodable0, EncodeJmp, NotEncodable2, NotEncodable3)
X86_WORD(Jmp)

X86_GROUP(Loop, NotEncodable0, EncodeLoop, NotEncodable2, NotEncodable3)
X86_WORD(Loopne)
X86_WORD(Loope)
X86_WORD(Loop)

X86_GROUP(Mov, NotEncodable0, NotEncodable1, EncodeMov, NotEncodable3)
X86_WORD(Mov)

X86_GROUP(Movx, NotEncodable0, NotEncodable1, EncodeMovx, NotEncodable3)
X86_WORD(Movzx)
X86_WORD(Movsx)

X86_GROUP(Pop, NotEncodable0, EncodePop, NotEncodable2, NotEncodable3)
X86_WORD(Pop)

X86_GROUP(Push, NotEncodable0, EncodePush, NotEncodable2, NotEncodable3)
X86_WORD(Push)

X86_GROUP(Shift, NotEncodable0, NotEncodable1, EncodeShift, NotEncodable3)
X86_WORD(Rol)
X86_WORD(Ror)
X86_WORD(Rcl)
X86_WORD(Rcr)
X86_WORD(Shl)
X86_WORD(Shr)
X86_WORD(Sar)

X86_GROUP(Ret, EncodeRet0, EncodeRet1, NotEncodable2, NotEncodable3)
X86_WORD(Ret)
X86_WORD(Retf)

// Word + condition code.
X86_GROUP(Setcc, NotEncodable0, EncodeSetcc, NotEncodable2, NotEncodable3)
X86_WORD(Setcc)

X86_GROUP(ShiftDouble, NotEncodable0, NotEncodable1, NotEncodable2, EncodeShiftDouble)
X86_WORD(Shld)
X86_WORD(Shrd)

X86_GROUP(Test, NotEncodable0, NotEncodable1, EncodeTest, NotEncodable3)
X86_WORD(Test)

X86_GROUP(Xchg, NotEncodable0, NotEncodable1, EncodeXchg, NotEncodable3)
X86_WORD(Xchg)

X86_GROUP(Umov, NotEncodable0, NotEncodable1, EncodeUmov, NotEncodable3)
X86_WORD(Umov)

// Word + condition code.
X86_GROUP(Cmovcc, NotEncodable0, NotEncodable1, EncodeCmovcc, NotEncodable3)
X86_WORD(Cmovcc)

X86_GROUP(MmxUnpackLow, NotEncodable0, NotEncodable1, EncodeMmxUnpackLow, NotEncodable3)
X86_WORD(Punpcklbw)
X86_WORD(Punpcklwd)
X86_WORD(Punpckldq)

// MMX arithmetic, compare and pack: the opcode after 0F.
X86_GROUP(MmxArith, NotEncodable0, NotEncodable1, EncodeMmxArith, NotEncodable3)
X86_OPCODE(Packsswb, 0x63, Mmx)
X86_OPCODE(Pcmpgtb, 0x64, Mmx)
X86_OPCODE(Pcmpgtw, 0x65, Mmx)
X86_OPCODE(Pcmpgtd, 0x66, Mmx)
X86_OPCODE(Packuswb, 0x67, Mmx)
X86_OPCODE(Punpckhbw, 0x68, Mmx)
X86_OPCODE(Punpckhwd, 0x69, Mmx)
X86_OPCODE(Punpckhdq, 0x6A, Mmx)
X86_OPCODE(Packssdw, 0x6B, Mmx)
X86_OPCODE(Pcmpeqb, 0x74, Mmx)
X86_OPCODE(Pcmpeqw, 0x75, Mmx)
X86_OPCODE(Pcmpeqd, 0x76, Mmx)
X86_OPCODE(Pmullw, 0xD5, Mmx)
X86_OPCODE(Psubusb, 0xD8, Mmx)
X86_OPCODE(Psubusw, 0xD9, Mmx)
X86_OPCODE(Pand, 0xDB, Mmx)
X86_OPCODE(Paddusb, 0xDC, Mmx)
X86_OPCODE(Paddusw, 0xDD, Mmx)
X86_OPCODE(Pandn, 0xDF, Mmx)
X86_OPCODE(Pmulhw, 0xE5, Mmx)
X86_OPCODE(Psubsb, 0xE8, Mmx)
X86_OPCODE(Psubsw, 0xE9, Mmx)
X86_OPCODE(Por, 0xEB, Mmx)
X86_OPCODE(Paddsb, 0xEC, Mmx)
X86_OPCODE(Paddsw, 0xED, Mmx)
X86_OPCODE(Pxor, 0xEF, Mmx)
X86_OPCODE(Pmaddwd, 0xF5, Mmx)
X86_OPCODE(Psubb, 0xF8, Mmx)
X86_OPCODE(Psubw, 0xF9, Mmx)
X86_OPCODE(Psubd, 0xFA, Mmx)
X86_OPCODE(Paddb, 0xFC, Mmx)
X86_OPCODE(Paddw, 0xFD, Mmx)
X86_OPCODE(Paddd, 0xFE, Mmx)

X86_GROUP(Movq, NotEncodable0, NotEncodable1, EncodeMovq, NotEncodable3)
X86_WORD(Movq)

X86_GROUP(Movd, NotEncodable0, NotEncodable1, EncodeMovd, NotEncodable3)
X86_WORD(Movd)

X86_GROUP(MmxShift, NotEncodable0, NotEncodable1, EncodeMmxShift, NotEncodable3)
X86_WORD(Psrlw)
X86_WORD(Psrld)
X86_WORD(Psrlq)
X86_WORD(Psraw)
X86_WORD(Psrad)
X86_WORD(Psllw)
X86_WORD(Pslld)
X86_WORD(Psllq)

#undef X86_GROUP
#undef X86_WORD
#undef X86_OPCODE
// clang-format on
