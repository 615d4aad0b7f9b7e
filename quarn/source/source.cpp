// The reader of a translation source and its index: line by line through the
// stream's buffer, an "item" one quoted line, a "message" the lines of its
// block up to the closing line, each text's tags converted as it enters the
// translation table. The first error ends the source.
#include "source.h"

#include "ascii.h"
#include "diagnostic.h"
#include "hashmap.h"
#include "messages.h"
#include "stream.h"
#include "translation.h"

#include <cstdio>
#include <cstring>

int IsIdentChar(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

int IsBlankChar(int c) {
    return c >= 1 && c <= 32;
}

int IsClosingBraceLine(const char* line) {
    if (!line || !*line) return 0;
    int braces = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(line); *p; ++p) {
        if (*p == '}')
            ++braces;
        else if (!IsBlankChar(*p))
            return 0;
    }
    return braces == 1;
}

int TranslateTags(CSharedString& out, const char* text) {
    out = "";
    if (!text) return 1;
    // A tag never grows: the converted text fits in the length of the source.
    size_t len = strlen(text);
    char* buf = static_cast<char*>(AllocZeroed(len + 1));
    if (!buf) return 0;
    size_t n = 0;
    int ok = 1;
    for (const char* p = text; *p;) {
        if (*p != '<') {
            buf[n++] = *p++;
        } else if (p[1] == ' ' && p[2] == '>') {
            buf[n++] = 0x7F;
            p += 3;
        } else if (p[1] == '<' && p[2] == '>') {
            buf[n++] = '<';
            p += 3;
        } else if (p[1] == '>' && p[2] == '>') {
            buf[n++] = '>';
            p += 3;
        } else if (p[1] == '%') {
            if (!(p[2] >= '0' && p[2] <= '9' && p[3] == '>')) {
                ok = 0;
                break;
            }
            memcpy(buf + n, p, 4);
            n += 4;
            p += 4;
        } else {
            buf[n++] = *p++;
        }
    }
    out = CSharedString(buf, static_cast<u32>(n));
    FreeMemory(buf);
    return ok;
}

namespace {
// Text that grows by doubling, so that long lines and long messages are built
// in linear time.
class CTextBuilder {
  public:
    CTextBuilder() = default;
    CTextBuilder(const CTextBuilder&) = delete;
    CTextBuilder& operator=(const CTextBuilder&) = delete;
    ~CTextBuilder() { FreeMemory(data); }

    // False when there is no room left: the text ends there, and later pieces
    // are refused too, so that nothing is joined on after a gap.
    bool Append(const char* s, size_t n) {
        if (full) return false;
        if (n == 0) return true;
        if (n > kMaxLength - length) {
            full = true;
            return false;
        }
        if (length + n > capacity) {
            size_t grown = capacity ? capacity : 256;
            while (grown < length + n)
                grown = grown > kMaxLength / 2 ? kMaxLength : grown * 2;
            char* fresh = static_cast<char*>(AllocZeroed(grown + 1));
            if (!fresh) {
                full = true;
                return false;
            }
            if (length) memcpy(fresh, data, length);
            FreeMemory(data);
            data = fresh;
            capacity = grown;
        }
        memcpy(data + length, s, n);
        length += n;
        data[length] = 0;
        return true;
    }
    bool Append(const char* s) { return Append(s, strlen(s)); }
    void Clear() {
        length = 0;
        full = false;
    }
    char* GetData() { return data; }
    const char* GetText() const { return data ? data : ""; }
    size_t GetLength() const { return length; }
    CSharedString ToString() const {
        return data ? CSharedString(data, static_cast<u32>(length)) : CSharedString();
    }

  private:
    // Strings hold u32 lengths.
    static constexpr size_t kMaxLength = 0x7FFFFFFF;
    char* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;
    bool full = false;
};

// As ReadWholeLine, into a builder, straight from the stream's buffer. The
// text of a line ends at its first NUL byte, as a C string would have it,
// but the whole line is consumed: the bytes after a NUL are no line of
// their own.
bool ReadWholeLine(CBufferedStream& s, CTextBuilder& line) {
    line.Clear();
    bool any = false, cut = false;
    for (;;) {
        if (s.Peek() < 0) {
            // A line that ends the stream without a line feed is still a line.
            if (any && s.GetState() == eStreamEnd) s.SetState(eStreamOk);
            return any;
        }
        any = true;
        const u8* atHand = nullptr;
        u32 avail = s.PeekAtHand(&atHand);
        const char* b = reinterpret_cast<const char*>(atHand);
        const char* lf = static_cast<const char*>(memchr(b, '\n', avail));
        u32 take = lf ? static_cast<u32>(lf - b) : avail;
        if (!cut) {
            const char* nul = static_cast<const char*>(memchr(b, 0, take));
            cut = nul != nullptr;
            line.Append(b, nul ? static_cast<size_t>(nul - b)
                               : take); // what a string cannot hold is dropped
        }
        s.Consume(take + (lf ? 1 : 0));
        if (lf) return true;
    }
}
} // namespace

void SkipByteOrderMark(CBufferedStream& s) {
    // Nothing after the mark: an empty file, which counts as not opened.
    if (s.SkipByteOrderMark()) s.Peek();
}

bool ReadWholeLine(CBufferedStream& s, CSharedString& line) {
    CTextBuilder text;
    bool any = ReadWholeLine(s, text);
    line = text.ToString();
    return any;
}

namespace {
constexpr u32 kSourceLineFlags = eLineFold | eLineComment | eLineBlockComment;

bool StartsWithNoCase(const char* text, const char* word) {
    for (; *word; ++text, ++word) {
        if (FoldAscii(*text) != *word) return false;
    }
    return true;
}

const char* SkipBlanks(const char* p) {
    while (IsBlankChar(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

const char* SkipIdent(const char* p) {
    while (IsIdentChar(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

class CSourceReader {
  public:
    CSourceReader(CBufferedStream& s, const char* p) : source(s), path(p) {}

    int ReadIndex(CBufferedStream& index, const char* indexPath);
    int ReadSource();

  private:
    int ReadLimitedLine(CBufferedStream& s, u32* counter, const char* where);
    int ReadItem();
    int ReadMessage();
    int ReadMessageText(int formated, CTextBuilder& text);
    int Fail(const char* what) {
        PrintErrorLine(stdout, path, static_cast<int>(lineNo), "%s", what);
        return 0;
    }

    CBufferedStream& source;
    const char* path;
    u32 lineNo = 0;
    CStringIntMap names; // declared and not yet defined
    // One character more than a line may hold: a longer line is seen as such.
    char line[kSourceLineMax + 2] = {};
};

bool IsFoldedBlank(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// One line into line, as ReadLine reads it: 1 when there is one, 0 when the
// stream ended or failed (line empty). A line longer than the buffer is
// reported at its own line and gives -1: cut into pieces, its rest would be
// taken for lines of their own.
int CSourceReader::ReadLimitedLine(CBufferedStream& s, u32* counter, const char* where) {
    s.ReadLine(line, kSourceLineMax + 1, kSourceLineFlags, counter);
    if (s.GetState() != eStreamOk) return 0;
    if (strlen(line) <= static_cast<size_t>(kSourceLineMax)) return 1;
    // A full line whose one character too many is a folded blank still fits
    // when only blanks follow it up to the end of the line.
    if (line[kSourceLineMax] == ' ') {
        int c;
        while (IsFoldedBlank(c = s.Peek()))
            s.GetByte();
        if (c == -1 && s.GetState() != eStreamEnd) return 0; // a read error
        if (c == '\n' || c == -1) {
            if (c == '\n') {
                s.GetByte();
                ++*counter;
            } else if (s.GetState() == eStreamEnd) {
                s.SetState(eStreamOk); // this line is still to be read
            }
            if (s.GetState() == eStreamOk) {
                line[kSourceLineMax] = 0;
                return 1;
            }
        }
    }
    // The line feed that ends the line is still unread.
    PrintErrorLine(stdout, where, static_cast<int>(*counter + 1), kMsgLineTooLong, kSourceLineMax);
    return -1;
}

int CSourceReader::ReadIndex(CBufferedStream& index, const char* indexPath) {
    u32 n = 0;
    while (index.IsGood()) {
        int got = ReadLimitedLine(index, &n, indexPath);
        if (got < 0) return 0;
        if (got == 0) break;
        if (!*line || *SkipIdent(line)) {
            PrintErrorLine(stdout, indexPath, static_cast<int>(n), kMsgInvalidIdentifier);
            return 0;
        }
        if (names.Lookup(line)) {
            PrintErrorLine(stdout, indexPath, static_cast<int>(n), kMsgDuplicatedName, line);
            return 0;
        }
        names[line] = 0;
    }
    return 1;
}

int CSourceReader::ReadSource() {
    lineNo = 0;
    if (!source.IsGood()) {
        PrintErrorLine(stdout, path, 0, kMsgCannotOpenSource, path);
        return 0;
    }
    for (;;) {
        int got = ReadLimitedLine(source, &lineNo, path);
        if (got < 0) return 0;
        if (got == 0) break;
        if (StartsWithNoCase(line, "item")) {
            if (!ReadItem()) return 0;
        } else if (StartsWithNoCase(line, "message")) {
            if (!ReadMessage()) return 0;
        } else {
            return Fail(kMsgUnknownConstruction);
        }
    }
    // A read error is no end of the source: what follows it was never compiled.
    if (source.GetState() != eStreamEnd) return Fail(kMsgReadError);
    for (auto* n = names.First(); n; n = names.Next(n))
        PrintErrorLine(stdout, path, static_cast<int>(lineNo), kMsgNameNotFound, n->key.GetText());
    return 1;
}

int CSourceReader::ReadItem() {
    const char* p = line + 4;
    if (!IsBlankChar(static_cast<unsigned char>(*p))) return Fail(kMsgBlankAfterItem);
    p = SkipBlanks(p);
    const char* nameEnd = SkipIdent(p);
    if (nameEnd == p) return Fail(kMsgExpectedIdentifier);
    CSharedString name(p, static_cast<u32>(nameEnd - p));
    p = SkipBlanks(nameEnd);
    if (*p != '"') return Fail(kMsgExpectedQuote);
    const char* textBegin = p + 1;
    const char* lineEnd = line + strlen(line);
    // The closing quote is the last character, and not the opening one.
    if (lineEnd - 1 < textBegin || lineEnd[-1] != '"') return Fail(kMsgExpectedQuotedString);
    CSharedString text(textBegin, static_cast<u32>(lineEnd - 1 - textBegin));
    if (!names.Lookup(name)) {
        PrintErrorLine(stdout, path, static_cast<int>(lineNo), kMsgItemUndefined, name.GetText());
        return 0;
    }
    if (IsTranslated(name)) {
        PrintErrorLine(stdout, path, static_cast<int>(lineNo), kMsgItemAlreadyDefined,
                       name.GetText());
        return 0;
    }
    CSharedString converted;
    if (!TranslateTags(converted, text)) return Fail(kMsgInvalidTag);
    AddTranslation(name, converted);
    names.RemoveKey(name);
    return 1;
}

// The lines between "{" and the closing line; 0 at the end of the source, -1
// after an error that has been reported.
int CSourceReader::ReadMessageText(int formated, CTextBuilder& text) {
    if (!formated) {
        int got = ReadLimitedLine(source, &lineNo, path);
        if (got <= 0) return got;
        text.Append(line); // always text, even when it is a closing line
        for (;;) {
            got = ReadLimitedLine(source, &lineNo, path);
            if (got <= 0) return got;
            if (IsClosingBraceLine(line)) return 1;
            text.Append(" ");
            text.Append(line);
        }
    }
    // Formated text is taken raw: no folding, no comments.
    CTextBuilder raw;
    if (!ReadWholeLine(source, raw)) return 0;
    ++lineNo;
    text.Append(raw.GetText(), raw.GetLength());
    for (;;) {
        if (!ReadWholeLine(source, raw)) return 0;
        ++lineNo;
        if (IsClosingBraceLine(raw.GetText())) return 1;
        text.Append("\n");
        text.Append(raw.GetText(), raw.GetLength());
    }
}

int CSourceReader::ReadMessage() {
    const char* p = line + 7;
    if (!IsBlankChar(static_cast<unsigned char>(*p))) return Fail(kMsgBlankAfterMessage);
    p = SkipBlanks(p);
    const char* wordEnd = SkipIdent(p);
    if (wordEnd == p) return Fail(kMsgExpectedIdentifierOrFormated);
    int formated = wordEnd - p == 8 && memcmp(p, "formated", 8) == 0;
    if (formated) {
        p = wordEnd;
        if (!IsBlankChar(static_cast<unsigned char>(*p))) return Fail(kMsgBlankAfterFormated);
        p = SkipBlanks(p);
        wordEnd = SkipIdent(p);
        if (wordEnd == p) return Fail(kMsgExpectedIdentifier);
    }
    // Anything after the name is ignored.
    CSharedString name(p, static_cast<u32>(wordEnd - p));

    if (ReadLimitedLine(source, &lineNo, path) < 0) return 0;
    if (strcmp(line, "{") != 0) return Fail(kMsgExpectedBrace);
    CTextBuilder text;
    int read = ReadMessageText(formated, text);
    if (read < 0) return 0;
    if (!read) {
        Fail(kMsgUnexpectedEnd);
        if (formated) printf("\n");
        return 0;
    }
    for (size_t i = 0; i < text.GetLength(); ++i)
        if (text.GetData()[i] == '\t') text.GetData()[i] = ' ';
    CSharedString untabbed = text.ToString();

    if (!names.Lookup(name)) {
        if (formated)
            PrintErrorLine(stdout, path, static_cast<int>(lineNo), kMsgFormatedUndefined,
                           name.GetText());
        else
            PrintErrorLine(stdout, path, static_cast<int>(lineNo), kMsgMessageUndefined,
                           name.GetText());
        return 0;
    }
    CSharedString converted;
    if (!TranslateTags(converted, untabbed)) return Fail(kMsgInvalidTag);
    AddTranslation(name, converted);
    names.RemoveKey(name);
    return 1;
}
} // namespace

int ReadTranslationSource(CBufferedStream& source, CBufferedStream& index, const char* sourcePath,
                          const char* indexPath) {
    CSourceReader reader(source, sourcePath);
    if (!reader.ReadIndex(index, indexPath)) return 0;
    return reader.ReadSource();
}
