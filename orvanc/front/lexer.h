#pragma once
// The lexer's interface: the token record the parser reads and hands back,
// and the reader of a source file. One token of look-back is all the
// grammar needs, so the record is kept small and copied, not allocated.
#include "compiler_limits.h"
#include "stream.h"
#include "token.h"

// A token as the parser sees it: small, so that handing it back and taking
// it again costs a few words.
struct TokenRecord {
    i32 code;            // a CToken
    const char* text;    // NUL-terminated, at most kTokenTextMax characters
    i32 number;          // the value of an eNumber
    i32 line;            // the source line of the token's first character
    bool numberTooLarge; // an eInvalid token: digits beyond 2147483647
    // An eInvalid token that was complete but had more text than a token may
    // hold: the code it would have had (eText, eNumber, eQuotedString), else 0.
    i32 overlongCode;
};

// Turns a script source into tokens, one per GetNextToken. The parser reads
// the current token directly and hands tokens back with UngetToken.
//
// A token's text lives in the lexer until the next token is scanned; tokens
// handed back are given out again before anything new is scanned, so they
// keep theirs.
class CLexer : public CFileStream {
  public:
    CLexer();
    ~CLexer() override;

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
    // Source bytes are scanned from a pointer into the current block; the
    // first block is the one the stream read when it opened the file.
    static constexpr u32 kBlockSize = kSourceBlockSize;

    int GetChar();
    // Gives back the character that the last GetChar returned.
    void UngetChar(int c);
    // Makes the next block current; false at the end of the source or after
    // a failed read (then readError is set).
    bool NextBlock();
    int SkipWhiteSpace(int c);
    // The first character after blanks and comments, -1 at the end.
    int SkipBlanksAndComments();
    // The same, quicker for a token right after the last or one blank on.
    int NextTokenStart();
    // The token at the end of the source (an error token after a failed
    // read).
    void EndOfSource();
    void ScanToken();
    void ScanWord();
    void ScanNumber(int c);
    void ScanString();
    void ScanOperator(int c1);
    void Append(int c);
    void Append(const u8* from, const u8* to);

    TokenRecord savedTokens[kSavedTokenMax]{};
    i32 savedCount = 0;
    i32 line = 1;
    // The source could not be read to its end: every further token is an
    // error token, never an end of file.
    bool readError = false;
    // The token being scanned has more text than a token may hold.
    bool textTooLong = false;

    char text[kTokenTextMax + 1] = {};
    i32 textLength = 0;
    u8* block = nullptr; // kBlockSize bytes, from the first read beyond the stream's own
    const u8* cursor = nullptr;
    const u8* blockEnd = nullptr;
    u32 taken = 0;      // source bytes made current so far
    bool atEnd = false; // the source has no more bytes; stays so until the next Open
};
