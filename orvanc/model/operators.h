#pragma once
// What each operator is, in one row per token code (operators.def): its
// operands, typing rule, whether the tree rotates it, how the code generator
// emits it, and its negated and mirrored relations. Every layer asks this
// table instead of keeping its own switch over the codes.
#include "memory.h"
#include "token.h"

// The typing rules (model/typing.cpp).
enum OperatorTyping : u8 {
    eTypingIndex,      // array [int]: the element type
    eTypingUnary,      // any typed operand: int
    eTypingStep,       // an int lvalue: its type
    eTypingArithmetic, // int, int: the left type, never null
    eTypingOrder,      // int, int: bool
    eTypingEquality,   // ints, or objects of compatible classes and null: bool
    eTypingLogical,    // int or bool, twice: bool
    eTypingAssign,     // an lvalue and a value it can hold: the left type
};

// How the code generator makes an operator's value (codegen/compile.cpp).
enum OperatorEmission : u8 {
    eEmitIndex,    // $GetAt, or $SetAt when stored into
    eEmitNot,      // a condition's truth value
    eEmitUnary,    // the operand, then the instruction on EAX
    eEmitStep,     // as unary, then stored back into the operand
    eEmitAlu,      // left, then the ALU instruction with the right operand
    eEmitMultiply, // IMUL
    eEmitDivide,   // CDQ, IDIV: the quotient
    eEmitModulus,  // CDQ, IDIV: the remainder
    eEmitRelation, // compare and jump
    eEmitLogic,    // short-circuited conditions
    eEmitAssign,   // the value, then the store (counted objects kept alive)
};

// One row of model/operators.def, without the x86 word, which belongs to
// the code generator.
struct OperatorFacts {
    i32 code;
    i32 operands;
    OperatorTyping typing;
    bool rotates;
    OperatorEmission emission;
    i32 negated;
    i32 mirrored;
};

// The operators' facts by code (null for any other code).
struct OperatorsByCode {
    const OperatorFacts* of[eTokenCount];
};
extern const OperatorsByCode g_OperatorsByCode;

// The facts of an operator code, or null for any other code.
inline const OperatorFacts* FindOperator(i32 code) {
    return code >= 0 && code < eTokenCount ? g_OperatorsByCode.of[code] : nullptr;
}
// Whether code is an operator of that emission form.
bool IsEmittedAs(i32 code, OperatorEmission form);
