#pragma once
// Token codes and the facts of each (tokens.def): class, precedence,
// alternate and associativity. The same codes are the kinds of the syntax
// tree's nodes, so the lexer, the parser and the code generator share them.
#include "memory.h"

// Token codes (tokens.def). The same numbers are the kinds of the
// syntax-tree nodes; codes the lexer never produces are node kinds of the
// parser or have no use at all.
enum CToken : i32 {
#define TOKEN(name, value, tokenClass, precedence, alternate, associativity) name = value,
#include "tokens.def"
#undef TOKEN
    eTokenCount,
};

// Token classes: how the expression parser treats a code. Start and
// CallOpen are no token's class: the parser takes them for the start of an
// expression and for the '(' that opens a call's arguments.
enum : i32 {
    eTokenClassNone = 0,
    eTokenClassBinary = 1,
    eTokenClassPrefix = 2,
    eTokenClassPostfix = 3,
    eTokenClassLiteral = 4,
    eTokenClassOpen = 5,  // '('
    eTokenClassClose = 6, // ')' ',' ':'
    eTokenClassStart = 7,
    eTokenClassCall = 8, // a called function's name
    eTokenClassIdentifier = 9,
    eTokenClassDot = 10,
    eTokenClassIndexOpen = 11,  // '['
    eTokenClassIndexClose = 12, // ']'
    eTokenClassCallOpen = 13,
    eTokenClassCount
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
// The operators by their first byte: the lexer asks for every operator, so
// the look-ups below are inline.
struct OperatorIndex {
    i32 single[256];    // the one-character operator, or eInvalid
    u8 second[256];     // the second character of the two-character one, or 0
    i32 pair[256];      // that two-character operator
    bool endsPair[256]; // may end a two-character operator
};
extern const OperatorIndex g_OperatorIndex;

// The code of a one-character operator, or eInvalid. c is a byte 0..255 or -1.
inline i32 LookupOperator1(int c) {
    return c >= 0 && c < 256 ? g_OperatorIndex.single[c] : eInvalid;
}
// The code of a two-character operator, or eInvalid.
inline i32 LookupOperator2(int c1, int c2) {
    if (c1 < 0 || c1 >= 256 || c2 <= 0 || g_OperatorIndex.second[c1] != c2) return eInvalid;
    return g_OperatorIndex.pair[c1];
}
// True for the characters that may end a two-character operator.
inline bool IsOperatorChar(int c) {
    return c > 0 && c < 256 && g_OperatorIndex.endsPair[c];
}
