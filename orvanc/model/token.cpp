#include "token.h"

#include <cstring>

const CTokenInfo g_TokenInfo[eTokenCount] = {
    // name, class, precedence, alternate, associativity
    {"CToken::eInvalid", 0, 0, 0, 1},                   // 0
    {"CToken::eText", 9, 100, 0, 1},                    // 1
    {"CToken::eNumber", 4, 100, 0, 1},                  // 2
    {"CToken::eQuotedString", 4, 100, 0, 1},            // 3
    {"CToken::eEvent", 0, 0, 0, 1},                     // 4
    {"CToken::eCommand", 0, 0, 0, 1},                   // 5
    {"CToken::eState", 0, 100, 0, 1},                   // 6
    {"CToken::eFunction", 0, 100, 0, 1},                // 7
    {"CToken::eEnum", 0, 0, 0, 1},                      // 8
    {"CToken::eConsts", 0, 0, 0, 1},                    // 9
    {"CToken::eButton", 0, 0, 0, 1},                    // 10
    {"CToken::eUnit", 0, 0, 0, 1},                      // 11
    {"CToken::eAssert", 0, 0, 0, 1},                    // 12
    {"CToken::eVerify", 0, 0, 0, 1},                    // 13
    {"CToken::eAbstract", 0, 0, 0, 1},                  // 14
    {"CToken::eFinal", 0, 0, 0, 1},                     // 15
    {"CToken::ePrivate", 0, 0, 0, 1},                   // 16
    {"CToken::eProtected", 0, 0, 0, 1},                 // 17
    {"CToken::ePublic", 0, 0, 0, 1},                    // 18
    {"CToken::eStatic", 0, 0, 0, 1},                    // 19
    {"CToken::eConst", 0, 0, 0, 1},                     // 20
    {"CToken::ePermament", 0, 0, 0, 1},                 // 21
    {"CToken::eVirtual", 0, 0, 0, 1},                   // 22
    {"CToken::eIf", 0, 0, 0, 1},                        // 23
    {"CToken::eThen", 0, 0, 0, 1},                      // 24
    {"CToken::eElse", 0, 0, 0, 1},                      // 25
    {"CToken::eWhile", 0, 0, 0, 1},                     // 26
    {"CToken::eDo", 0, 0, 0, 1},                        // 27
    {"CToken::eSwitch", 0, 0, 0, 1},                    // 28
    {"CToken::eCase", 0, 0, 0, 1},                      // 29
    {"CToken::eMulti", 0, 0, 0, 1},                     // 30
    {"CToken::eTry", 0, 0, 0, 1},                       // 31
    {"CToken::eCatch", 0, 0, 0, 1},                     // 32
    {"CToken::eFinally", 0, 0, 0, 1},                   // 33
    {"CToken::eFor", 0, 0, 0, 1},                       // 34
    {"CToken::eFrom", 0, 0, 0, 1},                      // 35
    {"CToken::eTo", 0, 0, 0, 1},                        // 36
    {"CToken::eForever", 0, 0, 0, 1},                   // 37
    {"CToken::eBreak", 0, 0, 0, 1},                     // 38
    {"CToken::eReturn", 0, 0, 0, 1},                    // 39
    {"CToken::eContinue", 0, 0, 0, 1},                  // 40
    {"CToken::eGoto", 0, 0, 0, 1},                      // 41
    {"CToken::eThis", 0, 0, 0, 1},                      // 42
    {"CToken::eSuper", 0, 0, 0, 1},                     // 43
    {"CToken::eNull", 4, 100, 0, 1},                    // 44
    {"CToken::eFalse", 4, 100, 0, 1},                   // 45
    {"CToken::eTrue", 4, 100, 0, 1},                    // 46
    {"CToken::eClass", 0, 0, 0, 1},                     // 47
    {"CToken::eBool", 0, 0, 0, 1},                      // 48
    {"CToken::eDouble", 0, 0, 0, 1},                    // 49
    {"CToken::eFloat", 0, 0, 0, 1},                     // 50
    {"CToken::eInt", 0, 0, 0, 1},                       // 51
    {"CToken::eLong", 0, 0, 0, 1},                      // 52
    {"CToken::eString", 0, 0, 0, 1},                    // 53
    {"CToken::eByte", 0, 0, 0, 1},                      // 54
    {"CToken::eShort", 0, 0, 0, 1},                     // 55
    {"CToken::eChar", 0, 0, 0, 1},                      // 56
    {"CToken::eSync", 0, 0, 0, 1},                      // 57
    {"CToken::eImport", 0, 0, 0, 1},                    // 58
    {"CToken::eBase", 0, 0, 0, 1},                      // 59
    {"CToken::eRaise", 0, 0, 0, 1},                     // 60
    {"CToken::eNew", 0, 0, 0, 1},                       // 61
    {"CToken::eDescription", 0, 0, 0, 1},               // 62
    {"CToken::eHotKey", 0, 0, 0, 1},                    // 63
    {"CToken::eHidden", 0, 0, 0, 1},                    // 64
    {"CToken::ePriority", 0, 0, 0, 1},                  // 65
    {"CToken::eHardStop", 0, -1, 0, 0},                 // 66
    {"CToken::eParenthesesLeft", 5, 0, 0, 1},           // 67
    {"CToken::eParenthesesRight", 6, 0, 0, 1},          // 68
    {"CToken::eParentheses", 0, 100, 0, 0},             // 69
    {"CToken::eBracketsLeft", 11, 9, 0, 2},             // 70
    {"CToken::eBracketsRight", 12, 0, 0, 1},            // 71
    {"CToken::eBrackets", 1, 100, 0, 0},                // 72
    {"CToken::eBracesLeft", 0, 0, 0, 1},                // 73
    {"CToken::eBracesRight", 0, 0, 0, 1},               // 74
    {"CToken::eDot", 10, 9, 0, 1},                      // 75
    {"CToken::eLogicalNot", 2, 8, 0, 2},                // 76
    {"CToken::eBitNot", 2, 8, 0, 2},                    // 77
    {"CToken::ePlus", 1, 5, ePlusUnary, 1},             // 78
    {"CToken::ePlusUnary", 2, 8, 0, 2},                 // 79
    {"CToken::eMinus", 1, 5, eMinusUnary, 1},           // 80
    {"CToken::eMinusUnary", 2, 8, 0, 2},                // 81
    {"CToken::ePlusPlus", 2, 8, ePlusPlusSufix, 2},     // 82
    {"CToken::ePlusPlusSufix", 3, 8, 0, 1},             // 83
    {"CToken::eMinusMinus", 2, 8, eMinusMinusSufix, 2}, // 84
    {"CToken::eMinusMinusSufix", 3, 8, 0, 1},           // 85
    {"CToken::eHash", 2, 8, 0, 2},                      // 86
    {"CToken::eHashHash", 2, 8, 0, 2},                  // 87
    {"CToken::eMultiply", 1, 7, 0, 1},                  // 88
    {"CToken::eDivide", 1, 7, 0, 1},                    // 89
    {"CToken::eModulus", 1, 7, 0, 1},                   // 90
    {"CToken::eBitAnd", 1, 7, 0, 1},                    // 91
    {"CToken::eBitXor", 1, 7, 0, 1},                    // 92
    {"CToken::eBitOr", 1, 5, 0, 1},                     // 93
    {"CToken::eShiftLeft", 1, 5, 0, 1},                 // 94
    {"CToken::eShiftRight", 1, 5, 0, 1},                // 95
    {"CToken::eShiftLeft2", 1, 5, 0, 1},                // 96
    {"CToken::eShiftRight2", 1, 5, 0, 1},               // 97
    {"CToken::eLT", 1, 4, 0, 1},                        // 98
    {"CToken::eLE", 1, 4, 0, 1},                        // 99
    {"CToken::eGT", 1, 4, 0, 1},                        // 100
    {"CToken::eGE", 1, 4, 0, 1},                        // 101
    {"CToken::eEQ", 1, 4, 0, 1},                        // 102
    {"CToken::eNE", 1, 4, 0, 1},                        // 103
    {"CToken::eLogicalAnd", 1, 3, 0, 1},                // 104
    {"CToken::eLogicalOr", 1, 2, 0, 1},                 // 105
    {"CToken::eAssign", 1, 1, 0, 2},                    // 106
    {"CToken::eAssignMultiply", 1, 1, 0, 2},            // 107
    {"CToken::eAssignDivide", 1, 1, 0, 2},              // 108
    {"CToken::eAssignModulus", 1, 1, 0, 2},             // 109
    {"CToken::eAssignPlus", 1, 1, 0, 2},                // 110
    {"CToken::eAssignMinus", 1, 1, 0, 2},               // 111
    {"CToken::eAssignBitAnd", 1, 1, 0, 2},              // 112
    {"CToken::eAssignBitOr", 1, 1, 0, 2},               // 113
    {"CToken::eAssignBitXor", 1, 1, 0, 2},              // 114
    {"CToken::eAssignShiftLeft", 1, 1, 0, 2},           // 115
    {"CToken::eAssignShiftRight", 1, 1, 0, 2},          // 116
    {"CToken::eAssignShiftLeft2", 1, 1, 0, 2},          // 117
    {"CToken::eAssignShiftRight2", 1, 1, 0, 2},         // 118
    {"CToken::eSemicolon", 0, 0, 0, 0},                 // 119
    {"CToken::eComma", 6, 0, 0, 1},                     // 120
    {"CToken::eColon", 6, 0, 0, 1},                     // 121
    {"CToken::eEmptyInstruction", 0, 0, 0, 0},          // 122
    {"CToken::eBlockInstruction", 0, 0, 0, 0},          // 123
    {"CToken::eSetOfClasses", 0, 0, 0, 0},              // 124
    {"CToken::eFunctionName", 8, 100, 0, 0},            // 125
    {"CToken::eDummy", 0, 0, 0, 0},                     // 126
    {"CToken::eStateInstr", 0, 0, 0, 0},                // 127
    {"CToken::eRoot", 0, 0, 0, 0},                      // 128
    {"CToken::eEndOfFile", 0, 0, 0, 0},                 // 129
};

constexpr KeywordEntry g_Keywords[kKeywordCount] = {
    {"if", eIf},
    {"then", eThen},
    {"else", eElse},
    {"while", eWhile},
    {"for", eFor},
    {"do", eDo},
    {"int", eInt},
    {"string", eString},
    {"hotkey", eHotKey},
    {"event", eEvent},
    {"state", eState},
    {"command", eCommand},
    {"function", eFunction},
    {"true", eTrue},
    {"false", eFalse},
    {"return", eReturn},
    {"multi", eMulti},
    {"hidden", eHidden},
    {"break", eBreak},
    {"assert", eAssert},
    {"verify", eVerify},
    {"enum", eEnum},
    {"consts", eConsts},
    {"button", eButton},
    {"null", eNull},
    {"description", eDescription},
    {"priority", ePriority},
};

constexpr OperatorEntry g_Operators1[kOperator1Count] = {
    {"+", ePlus},
    {"-", eMinus},
    {"=", eAssign},
    {"/", eDivide},
    {"%", eModulus},
    {"*", eMultiply},
    {"(", eParenthesesLeft},
    {")", eParenthesesRight},
    {"{", eBracesLeft},
    {"}", eBracesRight},
    {"[", eBracketsLeft},
    {"]", eBracketsRight},
    {"!", eLogicalNot},
    {"<", eLT},
    {">", eGT},
    {";", eSemicolon},
    {":", eColon},
    {".", eDot},
    {",", eComma},
    {"&", eBitAnd},
    {"|", eBitOr},
    {"~", eBitNot},
    {"^", eBitXor},
};

constexpr OperatorEntry g_Operators2[kOperator2Count] = {
    {"==", eEQ},         {"<=", eLE},        {">=", eGE},       {"!=", eNE},
    {"&&", eLogicalAnd}, {"||", eLogicalOr}, {"++", ePlusPlus}, {"--", eMinusMinus},
};

namespace {

constexpr int Length(const char* s) {
    int n = 0;
    while (s[n])
        ++n;
    return n;
}

// Every identifier is looked up: the keywords are grouped by their first
// letter (all are lower case), at most three to a letter.
struct KeywordIndex {
    static constexpr int kPerLetter = 4;
    int8_t entries[26][kPerLetter] = {};
    int lengths[kKeywordCount] = {};
    constexpr KeywordIndex() {
        for (auto& letter : entries)
            for (int8_t& e : letter)
                e = -1;
        for (int k = 0; k < kKeywordCount; ++k) {
            lengths[k] = Length(g_Keywords[k].text);
            int8_t* e = entries[g_Keywords[k].text[0] - 'a'];
            while (*e >= 0)
                ++e;
            *e = static_cast<int8_t>(k);
        }
    }
};
constexpr KeywordIndex kKeywordIndex;

// The operators by their first character; no two two-character operators
// share one.
struct OperatorIndex {
    i32 single[256] = {};
    u8 second[256] = {};
    i32 pair[256] = {};
    bool endsPair[256] = {};
    constexpr OperatorIndex() {
        for (const OperatorEntry& op : g_Operators1)
            single[static_cast<u8>(op.text[0])] = op.code;
        for (const OperatorEntry& op : g_Operators2) {
            second[static_cast<u8>(op.text[0])] = static_cast<u8>(op.text[1]);
            pair[static_cast<u8>(op.text[0])] = op.code;
        }
        // '.' is no such character: it only ever stands alone.
        for (const char* c = "=-+!%/(){}[]*<>;&|^~,:"; *c; ++c)
            endsPair[static_cast<u8>(*c)] = true;
    }
};
constexpr OperatorIndex kOperatorIndex;

} // namespace

i32 LookupKeyword(const char* word, int length) {
    unsigned letter = static_cast<u8>(word[0]) - 'a';
    if (letter >= 26) return eText;
    for (int8_t k : kKeywordIndex.entries[letter]) {
        if (k < 0) break;
        if (kKeywordIndex.lengths[k] == length && memcmp(g_Keywords[k].text, word, length) == 0)
            return g_Keywords[k].code;
    }
    return eText;
}

i32 LookupOperator1(int c) {
    return c >= 0 && c < 256 ? kOperatorIndex.single[c] : eInvalid;
}

i32 LookupOperator2(int c1, int c2) {
    if (c1 < 0 || c1 >= 256 || c2 <= 0 || kOperatorIndex.second[c1] != c2) return eInvalid;
    return kOperatorIndex.pair[c1];
}

bool IsOperatorChar(int c) {
    return c > 0 && c < 256 && kOperatorIndex.endsPair[c];
}
