// The lexer: tokens of every kind, comments and line ends, text limits,
// bytes past 0x7F, and the token table checked row by row against
// tokens.def.
#include "core_test_util.h"
#include "lexer.h"
#include "token.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// One token as the tests compare it: code, text and line. Equality covers all three fields, so a
// token with the right code but the wrong line still fails an EXPECT_EQ.
struct Tok {
    i32 code;
    std::string text;
    i32 line;
    bool operator==(const Tok& o) const {
        return code == o.code && text == o.text && line == o.line;
    }
};

// Prints a Tok in gtest failure messages as its code name, its quoted text and its line. Bytes
// outside the printable range 0x20 to 0x7E are written as escapes. For example, the byte 0xE9
// shows as \xE9, so a mismatch in raw bytes stays readable.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
    os << "{" << GetTokenName(t.code) << ", \"";
    for (unsigned char c : t.text) {
        if (c >= 0x20 && c < 0x7F)
            os << c;
        else {
            // Eight bytes leave room for the five that snprintf writes here: backslash, x, two hex
            // digits and the closing NUL.
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02X", c);
            os << buf;
        }
    }
    return os << "\", " << t.line << "}";
}

// Every source a test writes goes into the directory CurrentTestDir gives for "lexer".
std::string TempDir() {
    return CurrentTestDir("lexer");
}

// Writes in binary mode from data() and size(), so CR, CR LF and NUL bytes reach the lexer
// unchanged. With the default name, each call overwrites the same file. The stream is closed when
// f goes out of scope, before the caller opens the path.
std::string WriteSource(const std::string& bytes, const std::string& name = "source.c") {
    std::string path = TempDir() + "/" + name;
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Copies the lexer's present token, so later GetNextToken calls cannot change what a test has
// kept.
Tok Current(const CLexer& lexer) {
    return {lexer.token.code, lexer.token.text, lexer.token.line};
}

// The tokens before the end of file; the end's record goes to *end.
std::vector<Tok> LexAll(CLexer& lexer, Tok* end = nullptr, int max = 5000) {
    std::vector<Tok> out;
    // The max bound turns a lexer that never reports end of file into a failed test rather than a
    // hang.
    for (int i = 0; i < max; ++i) {
        lexer.GetNextToken();
        // The end-of-file token is never put into out; a caller that wants it passes end.
        if (lexer.token.code == eEndOfFile) {
            if (end) *end = Current(lexer);
            return out;
        }
        out.push_back(Current(lexer));
    }
    ADD_FAILURE() << "no end of file";
    return out;
}

// Uses a fresh lexer for each source. The result of Open is not checked here, so a file that fails
// to open shows up only as an empty token list.
std::vector<Tok> Lex(const std::string& source, Tok* end = nullptr, int max = 5000) {
    CLexer lexer;
    lexer.Open(WriteSource(source).c_str());
    return LexAll(lexer, end, max);
}

// One table-driven case: the label goes into the failure message, and tokens is the full expected
// list up to end of file.
struct Case {
    const char* label;
    std::string source;
    std::vector<Tok> tokens;
};

void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(Lex(c.source), c.tokens) << c.label;
}

// Keywords match only in lower case. A two-character operator keeps only its first character as
// text, so "<=" is eLE with text "<". "=>" is no operator and splits into eAssign and eGT. "+++"
// yields ePlusPlus and then ePlus, because the pair is taken first. A lone "_" is invalid, and
// "12ab" splits into a number and a word.
TEST(LexerTokens, WordsNumbersAndOperators) {
    RunCases({
        {"keywords are case-sensitive",
         "If INT if int",
         {{eText, "If", 1}, {eText, "INT", 1}, {eIf, "if", 1}, {eInt, "int", 1}}},
        {"words start with a letter",
         "a_1 _a 12ab",
         {{eText, "a_1", 1},
          {eInvalid, "_", 1},
          {eText, "a", 1},
          {eNumber, "12", 1},
          {eText, "ab", 1}}},
        {"two-character operators",
         "a<=b a=>b x+=1",
         {{eText, "a", 1},
          {eLE, "<", 1},
          {eText, "b", 1},
          {eText, "a", 1},
          {eAssign, "=", 1},
          {eGT, ">", 1},
          {eText, "b", 1},
          {eText, "x", 1},
          {ePlus, "+", 1},
          {eAssign, "=", 1},
          {eNumber, "1", 1}}},
        {"no compound operators",
         "a<<b/=c+++d",
         {{eText, "a", 1},
          {eLT, "<", 1},
          {eLT, "<", 1},
          {eText, "b", 1},
          {eDivide, "/", 1},
          {eAssign, "=", 1},
          {eText, "c", 1},
          {ePlusPlus, "+", 1},
          {ePlus, "+", 1},
          {eText, "d", 1}}},
        {"a sign is an operator", "-5", {{eMinus, "-", 1}, {eNumber, "5", 1}}},
        {"dot stands alone",
         "a.b.=",
         {{eText, "a", 1}, {eDot, ".", 1}, {eText, "b", 1}, {eDot, ".", 1}, {eAssign, "=", 1}}},
        {"characters that start no token",
         "# $ ? @ ' \\ `",
         {{eInvalid, "#", 1},
          {eInvalid, "$", 1},
          {eInvalid, "?", 1},
          {eInvalid, "@", 1},
          {eInvalid, "'", 1},
          {eInvalid, "\\", 1},
          {eInvalid, "`", 1}}},
        {"then is a keyword, thenx is not",
         "then thenx",
         {{eThen, "then", 1}, {eText, "thenx", 1}}},
        {"an operator at the end of the file", "a/", {{eText, "a", 1}, {eDivide, "/", 1}}},
    });
}

TEST(LexerTokens, CommentsAndLines) {
    RunCases({
        {"block comment, then a division", "/* c */ / 2", {{eDivide, "/", 1}, {eNumber, "2", 1}}},
        {"block comment open at the end", "x /* open\n\n", {{eText, "x", 1}}},
        {"comments count their lines",
         "a // c\nb /* x\n y */ c\n\n\nd",
         {{eText, "a", 1}, {eText, "b", 2}, {eText, "c", 3}, {eText, "d", 6}}},
        {"comments do not nest",
         "/* a /* b */ c */",
         {{eText, "c", 1}, {eMultiply, "*", 1}, {eDivide, "/", 1}}},
        {"stars before the end", "/* a **/ b /*/ c */ d", {{eText, "b", 1}, {eText, "d", 1}}},
        {"comments one after another", "//x\n/**/ //y\n/*z*/e", {{eText, "e", 3}}},
        {"a line comment at the end of the file", "a //", {{eText, "a", 1}}},
    });
}

// Runs of blanks of every length around the eight that are skipped at once,
// with tabs and line ends inside and right after them.
TEST(LexerTokens, RunsOfBlanks) {
    // The lengths sit just under, at and just over 8, 16 and 32, so runs both shorter and longer
    // than the eight blanks skipped at once are covered.
    for (size_t n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 33u}) {
        const std::string run(n, ' ');
        std::string source = "a" + run + "b\n" + run + "\t" + run + "\r\n" + run + "c" + run +
                             "\n\n" + run + "/* */" + run + "d" + run;
        EXPECT_EQ(
            Lex(source),
            (std::vector<Tok>{{eText, "a", 1}, {eText, "b", 1}, {eText, "c", 3}, {eText, "d", 5}}))
            << n;
    }
}

// An unknown escape such as \q keeps just the letter, and \t, \n and \r give control bytes.
// Adjacent strings are joined even across a line end, and the joined token carries the first
// piece's line. A comment between two strings keeps them separate tokens. Two empty strings join
// into one empty token. A string cut off by a line end or by end of file becomes eInvalid, keeping
// the text read so far.
TEST(LexerTokens, QuotedStrings) {
    RunCases({
        {"escapes",
         "\"a\\qb\" ; \"a\\\"b\" ; \"a\\\\\" ; \"\\t\\n\\r\"",
         {{eQuotedString, "aqb", 1},
          {eSemicolon, ";", 1},
          {eQuotedString, "a\"b", 1},
          {eSemicolon, ";", 1},
          {eQuotedString, "a\\", 1},
          {eSemicolon, ";", 1},
          {eQuotedString, "\t\n\r", 1}}},
        {"pieces are joined across lines",
         "\"one\"\n  \"two\" x",
         {{eQuotedString, "onetwo", 1}, {eText, "x", 2}}},
        {"a comment keeps the pieces apart",
         "\"one\" // c\n\"two\"",
         {{eQuotedString, "one", 1}, {eQuotedString, "two", 2}}},
        {"empty strings", "\"\" \"\"", {{eQuotedString, "", 1}}},
        {"a string open at its line end", "\"open\nx", {{eInvalid, "open", 1}, {eText, "x", 2}}},
        {"a backslash before the line end", "\"ab\\\ny", {{eInvalid, "ab", 1}, {eText, "y", 2}}},
        {"the file ends inside a string", "x \"abc", {{eText, "x", 1}, {eInvalid, "abc", 1}}},
        {"the file ends inside the second piece", "\"ab\" \"cd", {{eInvalid, "abcd", 1}}},
        {"the file ends after a backslash", "\"ab\\", {{eInvalid, "ab", 1}}},
        {"comment marks inside a string", "\"// /* x */\"", {{eQuotedString, "// /* x */", 1}}},
    });
}

// Values above 2147483647 are eInvalid with number 0 and numberTooLarge set. Leading zeros add
// nothing to the value but do count toward the text length. 254 zeros plus "7" is 255 characters
// and lexes as 7. With 300 zeros, the token is eInvalid but still carries the value 7 and no
// too-large flag.
TEST(LexerTokens, NumberValues) {
    struct NumberCase {
        std::string source;
        i32 code;
        i32 number;
        bool tooLarge = false;
    } cases[] = {
        {"0", eNumber, 0},
        {"0042", eNumber, 42},
        {"2147483647", eNumber, 2147483647},
        {"2147483648", eInvalid, 0, true},
        {"4294967296", eInvalid, 0, true},
        {"99999999999999999999", eInvalid, 0, true},
        {std::string(300, '9'), eInvalid, 0, true},
        {std::string(254, '0') + "7", eNumber, 7},
        // Too long a text, not too large a value.
        {std::string(300, '0') + "7", eInvalid, 7},
    };
    for (const NumberCase& c : cases) {
        CLexer lexer;
        // The trailing " x" lets the second GetNextToken show that every digit went into the
        // number token.
        lexer.Open(WriteSource(c.source + " x").c_str());
        lexer.GetNextToken();
        EXPECT_EQ(lexer.token.code, c.code) << c.source;
        EXPECT_EQ(lexer.token.number, c.number) << c.source;
        EXPECT_EQ(lexer.token.numberTooLarge, c.tooLarge) << c.source;
        lexer.GetNextToken(); // the whole number was taken
        EXPECT_EQ(Current(lexer), (Tok{eText, "x", 1})) << c.source;
    }
}

// Builds one line per keyword holding the keyword and its capitalised form. Each keyword must lex
// to its own code, and each capitalised form to eText. All one- and two-character operators then
// follow on the next line.
TEST(LexerTokens, EveryKeywordAndOperator) {
    std::string source;
    std::vector<Tok> expected;
    for (const KeywordEntry& k : g_Keywords) {
        std::string capital = k.text;
        // Turns a lowercase first letter into its capital, so "if" becomes "If".
        capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
        source += std::string(k.text) + " " + capital + "\n";
        // Two entries are pushed per keyword. Before the pushes for keyword j (counting from 0),
        // the size is 2j, so the line is j + 1.
        int line = static_cast<int>(expected.size()) / 2 + 1;
        expected.push_back({k.code, k.text, line});
        expected.push_back({eText, capital, line});
    }
    // The operators all share the one line after the keyword lines.
    int line = kKeywordCount + 1;
    for (const OperatorEntry& op : g_Operators1) {
        source += std::string(op.text) + " ";
        expected.push_back({op.code, op.text, line});
    }
    for (const OperatorEntry& op : g_Operators2) {
        source += std::string(op.text) + " ";
        // As in the hand-written cases, a two-character operator's expected text is its first
        // character only.
        expected.push_back({op.code, std::string(1, op.text[0]), line});
    }
    EXPECT_EQ(Lex(source), expected);
    std::set<i32> codes;
    for (const KeywordEntry& k : g_Keywords)
        codes.insert(k.code);
    // Counts distinct codes, so two keywords mapped to one code would make the set smaller than
    // 27.
    EXPECT_EQ(codes.size(), 27u);
}

// The same source with LF, CR LF or lone CR line ends gives the same tokens.
TEST(LexerTokens, LineEndsOfEveryKind) {
    const std::string source = "class\n"
                               "\n"
                               "  \"a\"\n"
                               "\"b\" x // note\n"
                               "/* one\n"
                               "two */ y \"open\n"
                               "z\n"
                               "\n";
    const std::vector<Tok> expected = {
        {eText, "class", 1}, {eQuotedString, "ab", 3}, {eText, "x", 4},
        {eText, "y", 6},     {eInvalid, "open", 6},    {eText, "z", 7},
    };
    // Replaces every LF with the chosen line end, so all three variants share the one expected
    // list.
    auto replace = [](std::string s, const std::string& to) {
        std::string r;
        for (char c : s)
            r += c == '\n' ? to : std::string(1, c);
        return r;
    };
    for (const char* end : {"\n", "\r\n", "\r"}) {
        Tok eof{};
        // end[1] is nonzero only for "\r\n", so the label tells CR LF apart from the two one-byte
        // ends.
        EXPECT_EQ(Lex(replace(source, end), &eof), expected) << (end[1] ? "CR LF" : end);
        EXPECT_EQ(eof.line, 7);
    }
    // A CR followed by CR LF is two line ends.
    EXPECT_EQ(Lex("a\r\r\nb\n\rc"),
              (std::vector<Tok>{{eText, "a", 1}, {eText, "b", 3}, {eText, "c", 5}}));
    // A CR LF split by the end of the first 512-byte block still counts once.
    for (size_t pad : {510u, 511u, 512u}) {
        std::string s = std::string(pad, ' ') + "\r\nx\ry";
        EXPECT_EQ(Lex(s), (std::vector<Tok>{{eText, "x", 2}, {eText, "y", 3}})) << pad;
    }
}

// Text is held to 255 characters. A longer word or number becomes eInvalid with its first 255
// characters, and the rest is consumed: two 256-letter words in a row still give one token, then
// ";". For joined strings the limit applies to the joined text, so two pieces of 128 characters
// give 256 and are cut to 255.
TEST(LexerTokens, TextLengthLimit) {
    const std::string w255 = std::string("a").append(254, 'b');
    const std::string w256 = w255 + "c";
    const std::string s255(255, 's');
    const std::string half(128, 'h');
    RunCases({
        {"word of 255", w255 + " x", {{eText, w255, 1}, {eText, "x", 1}}},
        {"word of 256", w256 + " x", {{eInvalid, w255, 1}, {eText, "x", 1}}},
        {"word far too long", w256 + w256 + ";", {{eInvalid, w255, 1}, {eSemicolon, ";", 1}}},
        {"string of 255", "\"" + s255 + "\" x", {{eQuotedString, s255, 1}, {eText, "x", 1}}},
        {"string of 256", "\"" + s255 + "t\" x", {{eInvalid, s255, 1}, {eText, "x", 1}}},
        {"joined string of 256",
         "\"" + half + "\"\n\"" + half + "\" x",
         {{eInvalid, (half + half).substr(0, 255), 1}, {eText, "x", 2}}},
        {"number of 256 digits",
         std::string(256, '0') + " x",
         {{eInvalid, std::string(255, '0'), 1}, {eText, "x", 1}}},
    });
}

// Each byte from 0x80 up stands alone as an eInvalid token and ends a word, as "a\x80b" shows.
// Inside a string these bytes are kept as they are, and a backslash before 0xFF yields 0xFF. A
// byte 0xFF is not taken for end of file.
TEST(LexerTokens, BytesFrom0x80) {
    RunCases({
        {"bytes above 127 are no letters",
         "a\x80"
         "b \xE9t\xE9 \xFF",
         {{eText, "a", 1},
          {eInvalid, "\x80", 1},
          {eText, "b", 1},
          {eInvalid, "\xE9", 1},
          {eText, "t", 1},
          {eInvalid, "\xE9", 1},
          {eInvalid, "\xFF", 1}}},
        {"they stand for themselves in strings",
         "\"\xC4\xFF\\\xFF\" ;",
         {{eQuotedString, "\xC4\xFF\xFF", 1}, {eSemicolon, ";", 1}}},
        {"0xFF is no end of file",
         "\xFF\xFF x",
         {{eInvalid, "\xFF", 1}, {eInvalid, "\xFF", 1}, {eText, "x", 1}}},
        {"control characters start no token",
         std::string("a\0b\x01", 4),
         {{eText, "a", 1}, {eInvalid, "", 1}, {eText, "b", 1}, {eInvalid, "\x01", 1}}},
        {"a NUL in a string would cut its text",
         std::string("\"a\0b\" x", 7),
         {{eInvalid, std::string("a\0b", 3).c_str(), 1}, {eText, "x", 1}}},
    });
}

TEST(LexerStream, EndOfFileKeepsTheLastToken) {
    CLexer lexer;
    lexer.Open(WriteSource("a\n  bb // c\n\n/* d\n */\n\n").c_str());
    Tok end{};
    EXPECT_EQ(LexAll(lexer, &end), (std::vector<Tok>{{eText, "a", 1}, {eText, "bb", 2}}));
    EXPECT_EQ(end, (Tok{eEndOfFile, "bb", 2}));
    for (int i = 0; i < 3; ++i) {
        lexer.GetNextToken();
        EXPECT_EQ(Current(lexer), end);
    }
    // For an end-of-file token, GetTokenText gives the code's name, not the kept text.
    EXPECT_STREQ(lexer.GetTokenText(), "CToken::eEndOfFile");
}

// Open returns 0 for a missing file or a directory, and 1 for an empty file. Lexing after a failed
// Open gives end of file at once.
TEST(LexerStream, MissingEmptyAndReopenedSources) {
    std::string dir = TempDir();
    CLexer lexer;
    EXPECT_EQ(lexer.Open((dir + "/missing.c").c_str()), 0);
    lexer.GetNextToken();
    EXPECT_EQ(lexer.token.code, eEndOfFile);

    std::string empty = dir + "/empty.c";
    std::ofstream(empty).close();
    EXPECT_EQ(lexer.Open(empty.c_str()), 1); // opened, unlike the missing one
    EXPECT_EQ(lexer.Open(dir.c_str()), 0);
    lexer.Open(empty.c_str());
    lexer.GetNextToken();
    EXPECT_EQ(lexer.token.code, eEndOfFile);

    // A second open starts afresh: no handed-back token, no pushed-back
    // character, line 1.
    std::string first = dir + "/first.c";
    std::ofstream(first) << "\n\nab+";
    lexer.Open(first.c_str());
    lexer.GetNextToken();
    EXPECT_EQ(Current(lexer), (Tok{eText, "ab", 3}));
    lexer.UngetToken();
    std::string second = dir + "/second.c";
    std::ofstream(second) << "cd";
    lexer.Open(second.c_str());
    EXPECT_EQ(LexAll(lexer), (std::vector<Tok>{{eText, "cd", 1}}));
    // A failed Open after a partly read file leaves nothing of that file behind: the next token is
    // end of file.
    lexer.Open(first.c_str());
    lexer.GetNextToken();
    lexer.Open((dir + "/missing.c").c_str());
    lexer.GetNextToken();
    EXPECT_EQ(lexer.token.code, eEndOfFile);
}

// Each UngetToken queues the present token once more. Two hand-backs after "a" give "a" twice,
// then lexing resumes with "b".
TEST(LexerStream, HandedBackTokens) {
    CLexer lexer;
    lexer.Open(WriteSource("a b c").c_str());
    lexer.GetNextToken();
    lexer.UngetToken();
    lexer.UngetToken();
    lexer.GetNextToken();
    EXPECT_EQ(Current(lexer), (Tok{eText, "a", 1}));
    lexer.GetNextToken();
    EXPECT_EQ(Current(lexer), (Tok{eText, "a", 1}));
    lexer.GetNextToken();
    EXPECT_EQ(Current(lexer), (Tok{eText, "b", 1}));

    // Three wait at most; a fourth hand-back is ignored.
    for (int i = 0; i < 4; ++i)
        lexer.UngetToken();
    // The fourth hand-back is dropped: "b" comes back three times, and then "c" follows.
    std::vector<Tok> got = LexAll(lexer);
    EXPECT_EQ(got, (std::vector<Tok>{
                       {eText, "b", 1}, {eText, "b", 1}, {eText, "b", 1}, {eText, "c", 1}}));
}

// Sources of several blocks: tokens, comments and line ends that straddle a
// block end come out as within a block.
TEST(LexerStream, SourcesOfManyBlocks) {
    // The first two block ends: 512 bytes, then 64 KiB more. A word runs
    // over the first, a CR LF is split by the second.
    const size_t end1 = 512 + 65536, end2 = end1 + 65536;
    std::string s = std::string(end1 - 8, '\n') + std::string(20, 'w');
    // Blanks fill up to end2 - 1, so the CR is the second block's last byte and the LF the third
    // block's first. "y" is then on the next line, end1 - 6.
    s += std::string(end2 - 1 - s.size(), ' ') + "\r\ny";
    EXPECT_EQ(Lex(s), (std::vector<Tok>{{eText, std::string(20, 'w'), int(end1 - 7)},
                                        {eText, "y", int(end1 - 6)}}));

    // Lines of every kind of token, words over the length limit among them.
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        std::string source;
        std::vector<Tok> expected;
        int line = 1;
        for (int i = 0; line < 15000; ++i) {
            // Every 40th word has 230 + i % 60 x's, and i % 60 is then 0, 40 or 20. With the
            // leading "w", that gives 231, 271 and 251 characters, so only i = 40, 100, 160 and so
            // on exceed 255. The other words have 1 to 9 characters.
            std::string word = "w" + std::string(i % 40 == 0 ? 230 + i % 60 : i % 9, 'x');
            std::string text = "s" + std::to_string(i);
            // w = 7 "s7"
            //   "!" /*
            // */ ; // c
            source += std::string(i % 5, ' ') + word + " = " + std::to_string(i) + " \"" + text +
                      "\"" + eol + "  \"!\" /* " + eol + " */ ;// c" + eol;
            bool cut = word.size() > 255;
            expected.push_back({cut ? eInvalid : eText, word.substr(0, 255), line});
            expected.push_back({eAssign, "=", line});
            expected.push_back({eNumber, std::to_string(i), line});
            // The string on the next line joins the first, as in "s7" plus "!" giving "s7!", and
            // the joined token keeps the first line.
            expected.push_back({eQuotedString, text + "!", line});
            // The block comment runs from the second line into the third, so ";" is two lines
            // below the word.
            expected.push_back({eSemicolon, ";", line + 2});
            line += 3;
        }
        // The source must pass the first two block ends (512, then 64 KiB more) for the crossings
        // to occur.
        ASSERT_GT(source.size(), 3 * 65536u);
        // The 5000 rounds give 25000 tokens, above LexAll's default bound of 5000.
        EXPECT_EQ(Lex(source, nullptr, 100000), expected) << (eol[1] ? "CR LF" : eol);
    }
}

// An operator's second character, or the one blank before a token, as the
// first byte of the next block: the first block ends after 512 bytes, the
// next one 64 KiB later.
TEST(LexerStream, OperatorsAndBlanksAtBlockEnds) {
    // Each tail is placed so its first character is the block's last byte, as the comment on tail
    // says. The next character, a blank or a line end, then has to come from the next read.
    struct EdgeCase {
        const char* label;
        std::string tail; // its first character is the last of the block
        std::vector<Tok> tokens;
    } cases[] = {
        {"two-character operator split", "==y", {{eEQ, "=", 1}, {eText, "y", 1}}},
        {"one-character operator, then a word", "=y", {{eAssign, "=", 1}, {eText, "y", 1}}},
        {"one-character operator, then a line end", "=\ny", {{eAssign, "=", 1}, {eText, "y", 2}}},
        {"one blank before a word", " y", {{eText, "y", 1}}},
        {"one blank before a comment", " //c\ny", {{eText, "y", 2}}},
        {"operator at the very end", "<", {{eLT, "<", 1}}},
    };
    for (size_t blockEnd : {size_t(512), size_t(512 + 65536)}) {
        for (const EdgeCase& c : cases) {
            // "x" and blanks up to the block's last byte; no line ends, so
            // every token lies on line 1 or just after.
            std::string source = "x" + std::string(blockEnd - 2, ' ') + c.tail;
            // "x" comes first, then blockEnd - 2 blanks, so the tail begins at offset blockEnd -
            // 1; with 512 that is offset 511.
            std::vector<Tok> expected{{eText, "x", 1}};
            expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
            EXPECT_EQ(Lex(source), expected) << c.label << " at " << blockEnd;
        }
    }
}

// GetTokenText gives the text for words, numbers and strings, and the code's name for a
// punctuation mark or a keyword. For an invalid token, whether a stray character or a string cut
// off by end of file, it gives "Invalid token".
TEST(LexerStream, TokenText) {
    CLexer lexer;
    lexer.Open(WriteSource("x 12 \"s\" ; if # \"open").c_str());
    const char* expected[] = {
        "x", "12", "s", "CToken::eSemicolon", "CToken::eIf", "Invalid token", "Invalid token"};
    for (const char* text : expected) {
        lexer.GetNextToken();
        EXPECT_STREQ(lexer.GetTokenText(), text);
    }
}

// A source whose block number failing (from 1) cannot be read. The first
// block is the stream's own 512 bytes, the later ones are larger.
class CFailingLexer : public CLexer {
  public:
    // failing counts ReadBlock calls from 1. Calls before it go to the base class. That call and
    // all later ones report a size of 0 and return 4 in place of the base result.
    explicit CFailingLexer(int failing) : failing(failing) {}
    int ReadBlock(void* buf, u32* size, i32 position) override {
        if (++blocks < failing) return CLexer::ReadBlock(buf, size, position);
        *size = 0;
        return 4;
    }
    int failing;
    int blocks = 0;
};

TEST(LexerStream, ReadErrorIsNoEndOfFile) {
    struct ErrorCase {
        const char* label;
        std::string source;
        std::vector<Tok> before;
        i32 errorLine;
        int failingBlock = 2;
    } cases[] = {
        {"between tokens",
         std::string(400, ' ') + "a\nb" + std::string(200, ' ') + "c",
         {{eText, "a", 1}, {eText, "b", 2}},
         2},
        {"inside a word", std::string(500, '\n') + "abcdefghijklmnopq", {}, 501},
        {"inside a string", std::string("\"").append(600, 's').append("\""), {}, 1},
        {"after a large block",
         "a" + std::string(66040, '\n') + "b" + std::string(20, 'c'),
         {{eText, "a", 1}},
         66041,
         3},
    };
    for (const ErrorCase& c : cases) {
        CFailingLexer lexer(c.failingBlock);
        lexer.Open(WriteSource(c.source).c_str());
        for (const Tok& t : c.before) {
            lexer.GetNextToken();
            EXPECT_EQ(Current(lexer), t) << c.label;
        }
        for (int i = 0; i < 3; ++i) {
            lexer.GetNextToken();
            EXPECT_EQ(lexer.token.code, eInvalid) << c.label;
            EXPECT_EQ(lexer.token.line, c.errorLine) << c.label;
        }
    }
}

// Codes as the syntax tree numbers them, with their display names, read
// from the one list of the codes.
std::vector<std::string> QuotedAhead(const std::string& text, int max = 64) {
    // A negative count means there were more strings than max; it is shown as the single entry
    // "(more)" so the case table can compare it.
    std::vector<const char*> keys(static_cast<size_t>(max));
    std::vector<u32> lengths(static_cast<size_t>(max));
    int n = FindQuotedStrings(text.data(), static_cast<u32>(text.size()), keys.data(),
                              lengths.data(), max);
    if (n < 0) return {"(more)"};
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.emplace_back(keys[static_cast<size_t>(i)], lengths[static_cast<size_t>(i)]);
    return out;
}

// Only plain strings are found. Strings with escapes, empty strings and all-digit strings like
// "0042" are left out, while "42a" stays. Strings inside comments are found as well. A string
// spoiled by a line end, a NUL, the text limit or the end of the text is skipped.
TEST(LexerAhead, QuotedStringsOfAText) {
    const struct {
        const char* label;
        std::string text;
        std::vector<std::string> found;
    } cases[] = {
        {"plain ones only", "a \"one\" \"tw\\\"o\" \"\" \"0042\" \"42a\"", {"one", "42a"}},
        {"no string past its line", "\"open\n\"next\"", {"next"}},
        {"pieces one by one, comments too", "\"a\" \"b\" // \"c\"", {"a", "b", "c"}},
        {"a NUL spoils one", std::string("\"a\0b\" \"ok\"", 10), {"ok"}},
        {"too long for a token", "\"" + std::string(kTokenTextMax + 1, 'x') + "\" \"y\"", {"y"}},
        {"the end of the text inside one", "\"x\" \"open", {"x"}},
        {"more than fit", "\"a\" \"b\" \"c\"", {"(more)"}},
    };
    // The "(more)" case gets room for only two strings, so its three overflow.
    for (const auto& c : cases)
        EXPECT_EQ(QuotedAhead(c.text, c.found == std::vector<std::string>{"(more)"} ? 2 : 64),
                  c.found)
            << c.label;
}

// The strings looked for ahead of a parse must hold every string the lexer
// gives that is written as one plain piece, or the lookups they spare are
// made after all: the fuzz corpora and the examples, lexed and searched.
TEST(LexerAhead, AgreesWithTheLexerOnTheCorpora) {
    // Files are gathered under SOURCE_ROOT, and at least five are required, so a wrong root fails
    // rather than passing on no input.
    std::vector<std::filesystem::path> files;
    for (const char* dir : {SOURCE_ROOT "/fuzz/corpus/compile", SOURCE_ROOT "/examples"})
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
            if (e.is_regular_file() && e.path().extension() == ".src") files.push_back(e.path());
    ASSERT_GE(files.size(), 5u);
    int compared = 0;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> ahead = QuotedAhead(text, 4096);
        std::set<std::string> found(ahead.begin(), ahead.end());
        CLexer lexer;
        ASSERT_EQ(lexer.Open(path.string().c_str()), 1) << path;
        for (const Tok& t : LexAll(lexer, nullptr, 200000)) {
            // The skips mirror what the lookahead leaves out: empty and all-digit strings, and
            // tokens whose quoted text does not occur as written, because escapes or joined pieces
            // changed it.
            if (t.code != eQuotedString || t.text.empty()) continue;
            if (t.text.find_first_not_of("0123456789") == std::string::npos) continue;
            if (text.find('"' + t.text + '"') == std::string::npos) continue; // escapes, pieces
            EXPECT_TRUE(found.count(t.text)) << path << ": " << t.text;
            ++compared;
        }
    }
    // More than ten comparisons are required, so corpora holding no comparable strings do not pass
    // quietly.
    EXPECT_GT(compared, 10);
}

// Each TOKEN row of tokens.def becomes a Row. Its name is used both as the enum constant and,
// stringised, as "CToken::" plus the name. The class and associativity columns are pasted onto
// eTokenClass and eAssoc to form constants.
TEST(TokenTable, CodesAndNames) {
    struct Row {
        i32 value;
        i32 code;
        const char* name;
        i32 tokenClass, precedence, alternate, associativity;
    };
    const Row rows[] = {
#define TOKEN(name, value, tokenClass, precedence, alternate, associativity)                       \
    {value,      name,      "CToken::" #name,     eTokenClass##tokenClass,                         \
     precedence, alternate, eAssoc##associativity},
#include "tokens.def"
#undef TOKEN
    };
    // The table must have exactly one row per code.
    static_assert(sizeof rows / sizeof rows[0] == eTokenCount);
    for (i32 i = 0; i < eTokenCount; ++i) {
        const Row& r = rows[i];
        // The rows must appear in code order, and each enum constant must equal its value column.
        EXPECT_EQ(r.value, i) << r.name;
        EXPECT_EQ(r.code, r.value) << r.name;
        const CTokenInfo& info = CTokenInfo::Get(r.code);
        EXPECT_STREQ(info.name, r.name);
        EXPECT_STREQ(GetTokenName(r.code), r.name);
        EXPECT_EQ(GetTokenClass(r.code), r.tokenClass) << r.name;
        EXPECT_EQ(GetTokenPrecedence(r.code), r.precedence) << r.name;
        EXPECT_EQ(GetTokenAlternate(r.code), r.alternate) << r.name;
        EXPECT_EQ(GetTokenAssociativity(r.code), r.associativity) << r.name;
    }
    // Codes out of range, below 0 or at eTokenCount, fall back to the eInvalid entry.
    EXPECT_STREQ(CTokenInfo::Get(-1).name, "CToken::eInvalid");
    EXPECT_STREQ(CTokenInfo::Get(eTokenCount).name, "CToken::eInvalid");
}

// The columns, given as ranges of codes; every code not listed is 0, 0, 0, 1.
TEST(TokenTable, Columns) {
    struct Group {
        std::vector<i32> codes;
        i32 tokenClass, precedence, alternate, associativity;
    };
    auto range = [](i32 from, i32 to) {
        std::vector<i32> v;
        for (i32 c = from; c <= to; ++c)
            v.push_back(c);
        return v;
    };
    const Group groups[] = {
        {{1}, 9, 100, 0, 1},
        {{2, 3}, 4, 100, 0, 1},
        {{6, 7}, 0, 100, 0, 1},
        {{44, 45, 46}, 4, 100, 0, 1},
        {{66}, 0, -1, 0, 0},
        {{67}, 5, 0, 0, 1},
        {{68}, 6, 0, 0, 1},
        {{69}, 0, 100, 0, 0},
        {{70}, 11, 9, 0, 2},
        {{71}, 12, 0, 0, 1},
        {{72}, 1, 100, 0, 0},
        {{75}, 10, 9, 0, 1},
        {{76, 77, 79, 81, 86, 87}, 2, 8, 0, 2},
        {{78}, 1, 5, 79, 1},
        {{80}, 1, 5, 81, 1},
        {{82}, 2, 8, 83, 2},
        {{84}, 2, 8, 85, 2},
        {{83, 85}, 3, 8, 0, 1},
        {range(88, 92), 1, 7, 0, 1},
        {range(93, 97), 1, 5, 0, 1},
        {range(98, 103), 1, 4, 0, 1},
        {{104}, 1, 3, 0, 1},
        {{105}, 1, 2, 0, 1},
        {range(106, 118), 1, 1, 0, 2},
        {{119}, 0, 0, 0, 0},
        {{120, 121}, 6, 0, 0, 1},
        {{122, 123, 124, 126, 127, 128, 129}, 0, 0, 0, 0},
        {{125}, 8, 100, 0, 0},
    };
    // Every code starts at 0, 0, 0, 1 and is then overwritten by each group that lists it, so a
    // code listed twice takes the later group's values.
    Group rows[eTokenCount];
    for (i32 c = 0; c < eTokenCount; ++c)
        rows[c] = {{c}, 0, 0, 0, 1};
    for (const Group& g : groups)
        for (i32 c : g.codes)
            rows[c] = {{c}, g.tokenClass, g.precedence, g.alternate, g.associativity};
    for (i32 c = 0; c < eTokenCount; ++c) {
        // Reads g_TokenInfo directly instead of going through CTokenInfo::Get, so the array itself
        // is checked at each index.
        const CTokenInfo& info = g_TokenInfo[c];
        EXPECT_EQ(info.tokenClass, rows[c].tokenClass) << info.name;
        EXPECT_EQ(info.precedence, rows[c].precedence) << info.name;
        EXPECT_EQ(info.alternate, rows[c].alternate) << info.name;
        EXPECT_EQ(info.associativity, rows[c].associativity) << info.name;
    }
}

} // namespace
