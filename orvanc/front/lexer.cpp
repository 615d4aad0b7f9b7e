// The lexer's scanning loops over a table of byte classes, and the search
// of a text for its quoted strings under the same string rules.
#include "lexer.h"

#include "textencoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

enum : u8 {
    kCharLetter = 1,
    kCharDigit = 2,
    kCharSpace = 4,
    kCharLineEnd = 8,
    kCharWord = 16,       // letters, digits and '_'
    kCharStringStop = 32, // what a quoted string does not take as it stands
};

// The class of every byte: one look-up per character in the scanning loops.
struct CharClasses {
    u8 of[256] = {};
    constexpr CharClasses() {
        for (int c = 'A'; c <= 'Z'; ++c)
            of[c] = of[c - 'A' + 'a'] = kCharLetter | kCharWord;
        for (int c = '0'; c <= '9'; ++c)
            of[c] = kCharDigit | kCharWord;
        // Indexed as ints: a char subscript would draw a warning, though these are all ASCII.
        of[int{'_'}] = kCharWord;
        of[int{' '}] = of[int{'\t'}] = kCharSpace;
        of[int{'\n'}] = of[int{'\r'}] = kCharSpace | kCharLineEnd | kCharStringStop;
        of[int{'"'}] = of[int{'\\'}] = of[0] = kCharStringStop;
    }
};
constexpr CharClasses kChars;

constexpr uint64_t kEightBlanks = 0x2020202020202020ull;

// c is a byte 0..255 or -1.
bool Is(int c, u8 charClass) {
    return c >= 0 && (kChars.of[c] & charClass) != 0;
}

} // namespace

const u8* PlainStringRun(const u8* p, const u8* end) {
    while (p != end && !(kChars.of[*p] & kCharStringStop))
        ++p;
    return p;
}

int FindQuotedStrings(const char* text, u32 size, const char** keys, u32* lengths, int max) {
    int count = 0;
    const u8* p = reinterpret_cast<const u8*>(text);
    const u8* const end = p + size;
    while ((p = static_cast<const u8*>(memchr(p, '"', static_cast<size_t>(end - p))))) {
        const u8* start = ++p;
        bool plain = true;
        for (;;) {
            p = PlainStringRun(p, end);
            if (p == end || *p == '"' || *p == '\n' || *p == '\r') break;
            // A backslash or a NUL: what follows a backslash is no string's end.
            plain = false;
            if (*p == '\\' && p + 1 < end && p[1] != '\n' && p[1] != '\r') ++p;
            ++p;
        }
        if (p == end) break;
        if (*p != '"') continue;
        const u32 n = static_cast<u32>(p - start);
        ++p;
        if (!plain || n == 0 || n > static_cast<u32>(kTokenTextMax)) continue;
        bool digits = true;
        for (u32 i = 0; i < n && digits; ++i)
            digits = Is(start[i], kCharDigit);
        if (digits) continue;
        if (count == max) return -1;
        keys[count] = reinterpret_cast<const char*>(start);
        lengths[count++] = n;
    }
    return count;
}

CLexer::CLexer() {
    token.text = text;
    token.line = 1;
}

CLexer::~CLexer() {
    FreeMemory(block);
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
    cursor = blockEnd = nullptr;
    atEnd = false;
    line = 1;
    readError = false;
    text[0] = 0;
    token = {eInvalid, text, 0, 1, false, 0};
    // Editors on Windows begin a UTF-8 text with a byte order mark; it is no
    // part of the script. The stream holds the file's first bytes already.
    utf16 = false;
    if (result) {
        const u8* head = nullptr;
        utf16 = StartsWithUtf16Mark(head, PeekAtHand(&head));
        SkipByteOrderMark();
    }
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

bool CLexer::NextBlock() {
    if (atEnd) return false;
    // What the stream read when it opened the file comes first.
    const u8* atHand = nullptr;
    if (u32 n = PeekAtHand(&atHand)) {
        cursor = atHand;
        blockEnd = atHand + n;
        Consume(n);
        return true;
    }
    // The block is made when the file has more than its first bytes.
    // ReadPastBuffer fills what the cursor reads: no need to clear it.
    const bool more = IsGood() && CanDeliver(1);
    if (!block && more) block = static_cast<u8*>(AllocUnset(kBlockSize));
    if (block) {
        if (u32 n = ReadPastBuffer(block, kBlockSize)) {
            cursor = block;
            blockEnd = block + n;
            return true;
        }
    } else if (IsGood()) {
        SetState(more ? eStreamBad : eStreamEnd);
    }
    if (GetState() & (eStreamBad | eStreamFailed)) readError = true;
    atEnd = true;
    return false;
}

inline int CLexer::GetChar() {
    if (cursor == blockEnd && !NextBlock()) return -1;
    int c = *cursor++;
    if (kChars.of[c] & kCharLineEnd) ++line;
    return c;
}

inline void CLexer::UngetChar(int c) {
    // After the end every read ends again.
    if (c < 0) return;
    --cursor;
    if (kChars.of[c] & kCharLineEnd) --line;
}

inline int CLexer::SkipWhiteSpace(int c) {
    while (Is(c, kCharSpace)) {
        // Indentation comes in long runs of blanks: eight at a time, none
        // of them a line end.
        uint64_t word;
        while (blockEnd - cursor >= 8 && (memcpy(&word, cursor, 8), word == kEightBlanks))
            cursor += 8;
        c = GetChar();
    }
    return c;
}

inline void CLexer::Append(int c) {
    if (textLength >= kTokenTextMax) {
        textTooLong = true;
        return;
    }
    text[textLength++] = static_cast<char>(c);
}

void CLexer::Append(const u8* from, const u8* to) {
    size_t n = static_cast<size_t>(to - from);
    size_t room = static_cast<size_t>(kTokenTextMax - textLength);
    if (n > room) {
        textTooLong = true;
        n = room;
    }
    memcpy(text + textLength, from, n);
    textLength += static_cast<i32>(n);
}

int CLexer::SkipBlanksAndComments() {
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
    return c;
}

void CLexer::EndOfSource() {
    token.numberTooLarge = false;
    token.overlongCode = 0;
    if (readError) {
        token.code = eInvalid;
        text[0] = 0;
        token.number = 0;
        token.line = line;
        return;
    }
    // Text, number and line stay those of the last token, so that a
    // message about the end of the file names the last real line.
    token.code = eEndOfFile;
}

// Most tokens follow the last one directly or after one blank: those are
// taken here, anything else from SkipBlanksAndComments.
inline int CLexer::NextTokenStart() {
    const u8* p = cursor;
    if (blockEnd - p < 2) return SkipBlanksAndComments();
    if (*p == ' ') ++p;
    const int c = *p;
    if ((kChars.of[c] & kCharSpace) || c == '/') return SkipBlanksAndComments();
    cursor = p + 1;
    return c;
}

void CLexer::ScanToken() {
    int c = NextTokenStart();
    token.text = text;
    if (c == -1) return EndOfSource();

    token.code = eInvalid;
    token.number = 0;
    token.line = line;
    token.numberTooLarge = false;
    token.overlongCode = 0;
    text[0] = static_cast<char>(c);
    textLength = 1;
    textTooLong = false;

    if (Is(c, kCharLetter))
        ScanWord();
    else if (Is(c, kCharDigit))
        ScanNumber(c);
    else if (c == '"')
        ScanString();
    else
        ScanOperator(c);
    text[textLength] = 0;

    // A token cut short by a failing read is no token; nor is one too long
    // for its text, which the parser reports as such.
    if (readError) {
        token.code = eInvalid;
    } else if (textTooLong) {
        if (token.code == eText || token.code == eNumber || token.code == eQuotedString)
            token.overlongCode = token.code;
        token.code = eInvalid;
    }
}

void CLexer::ScanWord() {
    // A run of word characters straight from the block; none ends a line.
    for (;;) {
        const u8* p = cursor;
        while (p != blockEnd && (kChars.of[*p] & kCharWord))
            ++p;
        Append(cursor, p);
        cursor = p;
        if (p != blockEnd || !NextBlock()) break;
    }
    token.code = LookupKeyword(text, textLength);
}

void CLexer::ScanNumber(int c) {
    i32 value = c - '0';
    bool tooBig = false;
    for (;;) {
        c = GetChar();
        if (!Is(c, kCharDigit)) break;
        Append(c);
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
    textLength = 0;
    bool hasNul = false;
    for (;;) {
        // The bytes that stand for themselves, straight from the block.
        const u8* run = PlainStringRun(cursor, blockEnd);
        Append(cursor, run);
        cursor = run;
        int c = GetChar();
        if (c == -1) return;                // the file ended inside the string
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
        Append(c);
    }
}

void CLexer::ScanOperator(int c1) {
    // The second character is looked at where it lies; at the end of a
    // block the next one is made current first.
    if (cursor == blockEnd) UngetChar(GetChar());
    if (cursor != blockEnd) {
        const int c2 = *cursor;
        if (IsOperatorChar(c2)) {
            i32 code = LookupOperator2(c1, c2);
            if (code != eInvalid) {
                // No two-character operator ends with a line end.
                ++cursor;
                token.code = code;
                return;
            }
        }
    }
    token.code = LookupOperator1(c1);
}
