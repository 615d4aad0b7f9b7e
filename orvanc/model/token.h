#pragma once
#include "memory.h"

// Token codes. The same numbers are the kinds of the syntax-tree nodes, so the
// values and their order are fixed; codes the lexer never produces are node
// kinds of the parser or have no use at all.
enum CToken : i32 {
    eInvalid = 0,
    eText = 1,
    eNumber = 2,
    eQuotedString = 3,
    eEvent = 4,
    eCommand = 5,
    eState = 6,
    eFunction = 7,
    eEnum = 8,
    eConsts = 9,
    eButton = 10,
    eUnit = 11,
    eAssert = 12,
    eVerify = 13,
    eAbstract = 14,
    eFinal = 15,
    ePrivate = 16,
    eProtected = 17,
    ePublic = 18,
    eStatic = 19,
    eConst = 20,
    ePermament = 21,
    eVirtual = 22,
    eIf = 23,
    eThen = 24,
    eElse = 25,
    eWhile = 26,
    eDo = 27,
    eSwitch = 28,
    eCase = 29,
    eMulti = 30,
    eTry = 31,
    eCatch = 32,
    eFinally = 33,
    eFor = 34,
    eFrom = 35,
    eTo = 36,
    eForever = 37,
    eBreak = 38,
    eReturn = 39,
    eContinue = 40,
    eGoto = 41,
    eThis = 42,
    eSuper = 43,
    eNull = 44,
    eFalse = 45,
    eTrue = 46,
    eClass = 47,
    eBool = 48,
    eDouble = 49,
    eFloat = 50,
    eInt = 51,
    eLong = 52,
    eString = 53,
    eByte = 54,
    eShort = 55,
    eChar = 56,
    eSync = 57,
    eImport = 58,
    eBase = 59,
    eRaise = 60,
    eNew = 61,
    eDescription = 62,
    eHotKey = 63,
    eHidden = 64,
    ePriority = 65,
    eHardStop = 66,
    eParenthesesLeft = 67,
    eParenthesesRight = 68,
    eParentheses = 69,
    eBracketsLeft = 70,
    eBracketsRight = 71,
    eBrackets = 72,
    eBracesLeft = 73,
    eBracesRight = 74,
    eDot = 75,
    eLogicalNot = 76,
    eBitNot = 77,
    ePlus = 78,
    ePlusUnary = 79,
    eMinus = 80,
    eMinusUnary = 81,
    ePlusPlus = 82,
    ePlusPlusSufix = 83,
    eMinusMinus = 84,
    eMinusMinusSufix = 85,
    eHash = 86,
    eHashHash = 87,
    eMultiply = 88,
    eDivide = 89,
    eModulus = 90,
    eBitAnd = 91,
    eBitXor = 92,
    eBitOr = 93,
    eShiftLeft = 94,
    eShiftRight = 95,
    eShiftLeft2 = 96,
    eShiftRight2 = 97,
    eLT = 98,
    eLE = 99,
    eGT = 100,
    eGE = 101,
    eEQ = 102,
    eNE = 103,
    eLogicalAnd = 104,
    eLogicalOr = 105,
    eAssign = 106,
    eAssignMultiply = 107,
    eAssignDivide = 108,
    eAssignModulus = 109,
    eAssignPlus = 110,
    eAssignMinus = 111,
    eAssignBitAnd = 112,
    eAssignBitOr = 113,
    eAssignBitXor = 114,
    eAssignShiftLeft = 115,
    eAssignShiftRight = 116,
    eAssignShiftLeft2 = 117,
    eAssignShiftRight2 = 118,
    eSemicolon = 119,
    eComma = 120,
    eColon = 121,
    eEmptyInstruction = 122,
    eBlockInstruction = 123,
    eSetOfClasses = 124,
    eFunctionName = 125,
    eDummy = 126,
    eStateInstr = 127,
    eRoot = 128,
    eEndOfFile = 129,
    eTokenCount = 130,
};

// Token classes: how the expression parser treats a code.
enum : i32 {
    eTokenClassNone = 0,
    eTokenClassBinary = 1,
    eTokenClassPrefix = 2,
    eTokenClassPostfix = 3,
    eTokenClassLiteral = 4,
    eTokenClassOpen = 5,  // '('
    eTokenClassClose = 6, // ')' ',' ':'
    eTokenClassCall = 8,  // a called function's name
    eTokenClassIdentifier = 9,
    eTokenClassDot = 10,
    eTokenClassIndexOpen = 11,  // '['
    eTokenClassIndexClose = 12, // ']'
};

// Associativity: 0 no operator, 1 left to right, 2 right to left.
enum : i32 {
    eAssocNone = 0,
    eAssocLeft = 1,
    eAssocRight = 2,
};

struct CTokenInfo {
    const char* name; // "CToken::" and the code's name
    i32 tokenClass;
    i32 precedence;
    i32 alternate; // the code taken when the operator cannot stand as written, or 0
    i32 associativity;

    // The row of a code; a code outside 0..129 gets the row of eInvalid.
    static const CTokenInfo& Get(i32 code);
};

extern const CTokenInfo g_TokenInfo[eTokenCount];

inline const CTokenInfo& CTokenInfo::Get(i32 code) {
    return g_TokenInfo[code >= 0 && code < eTokenCount ? code : eInvalid];
}

inline const char* GetTokenName(i32 code) {
    return CTokenInfo::Get(code).name;
}
inline i32 GetTokenClass(i32 code) {
    return CTokenInfo::Get(code).tokenClass;
}
inline i32 GetTokenPrecedence(i32 code) {
    return CTokenInfo::Get(code).precedence;
}
inline i32 GetTokenAlternate(i32 code) {
    return CTokenInfo::Get(code).alternate;
}
inline i32 GetTokenAssociativity(i32 code) {
    return CTokenInfo::Get(code).associativity;
}

struct KeywordEntry {
    const char* text;
    i32 code;
};
struct OperatorEntry {
    const char* text; // one or two characters
    i32 code;
};

constexpr int kKeywordCount = 27;
constexpr int kOperator1Count = 23;
constexpr int kOperator2Count = 8;
extern const KeywordEntry g_Keywords[kKeywordCount];
extern const OperatorEntry g_Operators1[kOperator1Count];
extern const OperatorEntry g_Operators2[kOperator2Count];

// The code of the word of length characters if it is a keyword (exact,
// case-sensitive spelling), or eText.
i32 LookupKeyword(const char* word, int length);
// The code of a one-character operator, or eInvalid. c is a byte 0..255 or -1.
i32 LookupOperator1(int c);
// The code of a two-character operator, or eInvalid.
i32 LookupOperator2(int c1, int c2);
// True for the characters that may end a two-character operator.
bool IsOperatorChar(int c);
