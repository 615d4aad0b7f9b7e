#pragma once
#include "stream.h"
#include "token.h"

constexpr int kTokenTextMax = 255;
constexpr int kSavedTokenMax = 3;

struct TokenRecord {
    i32 code;                     // a CToken
    char text[kTokenTextMax + 1]; // NUL-terminated
    i32 number;                   // the value of an eNumber
    i32 line;                     // the source line of the token's first character
    bool numberTooLarge;          // an eInvalid token: digits beyond 2147483647
};

// Turns a script source into tokens, one per GetNextToken. The parser reads
// the current token directly and hands tokens back with UngetToken.
class CLexer : public CFileStream {
  public:
    CLexer();

    // Opens the source in text mode: 1 when it could be opened (an empty
    // file too), 0 when not. A source that cannot be opened reads as an
    // empty one.
    int Open(const char* name);
    void GetNextToken();
    void UngetToken();
    // "Invalid token", the token's own text for identifiers, numbers and
    // strings, the table name for every other code.
    const char* GetTokenText() const;

    TokenRecord token{};

  protected:
    int GetChar();
    void UngetChar(int c);
    int SkipWhiteSpace(int c);
    void ScanToken();
    void ScanWord(int c);
    void ScanNumber(int c);
    void ScanString();
    void ScanOperator(int c1);
    void Append(int& length, int c);

    TokenRecord savedTokens[kSavedTokenMax]{};
    i32 savedCount = 0;
    bool hasPushedChar = false;
    i32 pushedChar = 0;
    i32 line = 1;
    // The source could not be read to its end: every further token is an
    // error token, never an end of file.
    bool readError = false;
    // The token being scanned has more text than its record holds.
    bool textTooLong = false;
};
