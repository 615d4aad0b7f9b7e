#pragma once
// The script lexer: one token per GetNextToken, up to three handed back.
// It scans the source where it lies, in blocks larger than the stream's
// buffer, because lexing is most of a short compile; the rules for the
// bytes of a quoted string are one function, which the search for a
// source's strings ahead of its parse uses too, so the two cannot drift.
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

// The bytes from p on that a quoted string takes as they stand: up to the
// first double quote, backslash, line end or NUL (or end). The lexer's
// strings and the strings looked for ahead of a parse end alike.
const u8* PlainStringRun(const u8* p, const u8* end);

// The double-quoted strings of a source's text, found ahead of its parse so
// that the language file can answer them in one walk: up to max of them into
// keys and lengths (pointers into text), -1 for more. A line at a time (a
// string may not run past its line), comments included; a string with a
// backslash or a NUL in it, an empty one, one too long for a token and one
// of digits alone (which asks nothing) are left out, and strings that the
// lexer runs together are taken one by one: the lexer's strings that are
// written as one plain piece are all among them.
int FindQuotedStrings(const char* text, u32 size, const char** keys, u32* lengths, int max);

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
    // Whether the source that Open opened begins with a UTF-16 byte order
    // mark: such a text is not read at all.
    bool IsUtf16() const { return utf16; }
    // "Invalid token", the token's own text for identifiers, numbers and
    // strings, the table name for every other code.
    const char* GetTokenText() const;

    TokenRecord token{};

  protected:
    // Source bytes are scanned from a pointer into the current block: first
    // the bytes the stream read when it opened the file, then blocks of this
    // size that it reads past its own buffer.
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
    bool atEnd = false; // the source has no more bytes; stays so until the next Open
    bool utf16 = false; // the source begins with a UTF-16 mark
};
