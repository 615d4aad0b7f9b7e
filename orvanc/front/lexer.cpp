#include "lexer.h"

#include <cstring>

namespace {

bool IsLetter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}

bool IsWhiteSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void ClearRecord(TokenRecord& t) {
    t.code = eInvalid;
    t.text[0] = 0;
    t.number = 0;
    t.line = 1;
    t.numberTooLarge = false;
}

} // namespace

CLexer::CLexer() {
    ClearRecord(token);
}

int CLexer::Open(const char* name) {
    if (IsOpen() || GetState() != eStreamOk) Close();
    CFileStream::Open(name, eStreamRead | eStreamText);
    // An empty file ends already in Open; a file that cannot be opened at
    // all is closed again, so that it reads as an empty one and not as a
    // read error.
    if (GetState() & (eStreamBad | eStreamFailed)) Close();
    int result = IsOpen() ? 1 : 0;
    savedCount = 0;
    hasPushedChar = false;
    pushedChar = 0;
    line = 1;
    readError = false;
    ClearRecord(token);
    return result;
}

void CLexer::GetNextToken() {
    if (savedCount > 0) {
        --savedCount;
        token = savedTokens[savedCount];
        return;
    }
    ScanToken();
}

void CLexer::UngetToken() {
    if (savedCount >= kSavedTokenMax) return;
    savedTokens[savedCount] = token;
    ++savedCount;
}

const char* CLexer::GetTokenText() const {
    switch (token.code) {
    case eInvalid:
        return "Invalid token";
    case eText:
    case eNumber:
    case eQuotedString:
        return token.text;
    default:
        return GetTokenName(token.code);
    }
}

int CLexer::GetChar() {
    if (hasPushedChar) {
        hasPushedChar = false;
        return pushedChar;
    }
    int c = GetByte();
    if (c < 0) {
        if (GetState() & (eStreamBad | eStreamFailed)) readError = true;
        return -1;
    }
    if (c == '\n' || c == '\r') ++line;
    return c;
}

void CLexer::UngetChar(int c) {
    hasPushedChar = true;
    pushedChar = c;
}

int CLexer::SkipWhiteSpace(int c) {
    while (IsWhiteSpace(c))
        c = GetChar();
    return c;
}

void CLexer::Append(int& length, int c) {
    if (length >= kTokenTextMax) {
        textTooLong = true;
        return;
    }
    token.text[length++] = static_cast<char>(c);
    token.text[length] = 0;
}

void CLexer::ScanToken() {
    int c = SkipWhiteSpace(GetChar());
    while (c == '/') {
        int next = GetChar();
        if (next == '/') {
            do
                c = GetChar();
            while (c != '\n' && c != '\r' && c != -1);
        } else if (next == '*') {
            // Comments do not nest; the end of the data ends one silently.
            int previous = 0;
            for (;;) {
                c = GetChar();
                if (c == -1 || (previous == '*' && c == '/')) break;
                previous = c;
            }
            if (c != -1) c = GetChar();
        } else {
            UngetChar(next);
            break;
        }
        c = SkipWhiteSpace(c);
    }

    if (c == -1) {
        // Every later scan ends here too.
        UngetChar(-1);
        token.numberTooLarge = false;
        if (readError) {
            token.code = eInvalid;
            token.text[0] = 0;
            token.number = 0;
            token.line = line;
            return;
        }
        // Text, number and line stay those of the last token, so that a
        // message about the end of the file names the last real line.
        token.code = eEndOfFile;
        return;
    }

    token.code = eInvalid;
    token.number = 0;
    token.line = line;
    token.numberTooLarge = false;
    token.text[0] = static_cast<char>(c);
    token.text[1] = 0;
    textTooLong = false;

    if (IsLetter(c))
        ScanWord(c);
    else if (IsDigit(c))
        ScanNumber(c);
    else if (c == '"')
        ScanString();
    else
        ScanOperator(c);

    // A token cut short by a failing read is no token.
    if (readError || textTooLong) token.code = eInvalid;
}

void CLexer::ScanWord(int c) {
    int length = 1;
    for (;;) {
        c = GetChar();
        if (!IsLetter(c) && !IsDigit(c) && c != '_') break;
        Append(length, c);
    }
    UngetChar(c);
    token.code = LookupKeyword(token.text);
}

void CLexer::ScanNumber(int c) {
    int length = 1;
    i32 value = c - '0';
    bool tooBig = false;
    for (;;) {
        c = GetChar();
        if (!IsDigit(c)) break;
        Append(length, c);
        int digit = c - '0';
        if (value > (0x7FFFFFFF - digit) / 10) tooBig = true;
        if (!tooBig) value = value * 10 + digit;
    }
    UngetChar(c);
    if (tooBig) {
        // Stays eInvalid; the parser names the reason.
        token.numberTooLarge = !readError;
        return;
    }
    token.code = eNumber;
    token.number = value;
}

void CLexer::ScanString() {
    int length = 0;
    token.text[0] = 0;
    bool hasNul = false;
    for (;;) {
        int c = GetChar();
        if (c == -1) {
            // The file ended inside the string.
            UngetChar(-1);
            return;
        }
        if (c == '\n' || c == '\r') return; // a string may not run past its line
        if (c == '\\') {
            int next = GetChar();
            switch (next) {
            case '"':
            case '\\':
                c = next;
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            default:
                // The backslash is dropped; the character is read as it is.
                UngetChar(next);
                continue;
            }
        } else if (c == '"') {
            // Strings separated only by white space are one string.
            int next = SkipWhiteSpace(GetChar());
            if (next == '"') continue;
            UngetChar(next);
            token.code = hasNul ? eInvalid : eQuotedString;
            return;
        } else if (c == 0) {
            // The text would end at the NUL and silently lose the rest.
            hasNul = true;
        }
        Append(length, c);
    }
}

void CLexer::ScanOperator(int c1) {
    int c2 = GetChar();
    if (IsOperatorChar(c2)) {
        i32 code = LookupOperator2(c1, c2);
        if (code != eInvalid) {
            token.code = code;
            return;
        }
    }
    token.code = LookupOperator1(c1);
    UngetChar(c2);
}
