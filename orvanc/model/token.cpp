// The token table, the keywords and the operators, made from tokens.def at
// compile time, with the checks that the rows follow their codes. The lexer
// looks every word and operator up, so the indexes are built by constexpr
// code rather than searched.
#include "token.h"

#include <cstring>

const CTokenInfo g_TokenInfo[eTokenCount] = {
#define TOKEN(name, value, tokenClass, precedence, alternate, associativity)                       \
    {"CToken::" #name, eTokenClass##tokenClass, precedence, alternate, eAssoc##associativity},
#include "tokens.def"
#undef TOKEN
};

namespace {

// The table is indexed by the code: the rows must come in the order of
// their values, with none left out.
constexpr bool RowsFollowTheirValues() {
    const i32 values[] = {
#define TOKEN(name, value, tokenClass, precedence, alternate, associativity) value,
#include "tokens.def"
#undef TOKEN
    };
    for (i32 i = 0; i < eTokenCount; ++i)
        if (values[i] != i) return false;
    return sizeof values / sizeof values[0] == eTokenCount;
}
static_assert(RowsFollowTheirValues(), "tokens.def must list every code in the order of its value");

} // namespace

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

// No two two-character operators share their first character.
constexpr OperatorIndex MakeOperatorIndex() {
    OperatorIndex t{};
    for (const OperatorEntry& op : g_Operators1)
        t.single[static_cast<u8>(op.text[0])] = op.code;
    for (const OperatorEntry& op : g_Operators2) {
        t.second[static_cast<u8>(op.text[0])] = static_cast<u8>(op.text[1]);
        t.pair[static_cast<u8>(op.text[0])] = op.code;
    }
    // '.' is no such character: it only ever stands alone.
    for (const char* c = "=-+!%/(){}[]*<>;&|^~,:"; *c; ++c)
        t.endsPair[static_cast<u8>(*c)] = true;
    return t;
}

} // namespace

constexpr OperatorIndex g_OperatorIndex = MakeOperatorIndex();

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
