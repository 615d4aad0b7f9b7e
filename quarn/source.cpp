/*
 * Reads one translation source against its index file and adds each entry it defines to the
 * translation table. The index is read first into the set of names; each source line then opens an
 * "item", one quoted line, or a "message", whose lines between "{" and a lone "}" are joined with
 * spaces or, when formated, taken raw and joined with line feeds. An entry must name an index name
 * that is still in the set: its text goes through TranslateTags and AddTranslation, and the name
 * leaves the set, so the names still left after the last line are printed as not found. Each error
 * prints a "path(line) : error C0000:" line and ends the read.
 */
#include "source.h"

#include "hashmap.h"
#include "stream.h"
#include "translation.h"

#include <cstdio>
#include <cstring>

// Only ASCII letters, digits and the underscore count; a byte of 0x80 or more ends an identifier.
int IsIdentChar(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Every control byte and the space count as blank, but NUL does not, so a skip stops at the end of
// the string.
int IsBlankChar(int c) {
    return c >= 1 && c <= 32;
}

// True only for a line that holds exactly one '}' and nothing else but blanks: " } " passes, while
// "}}", "} x" and "" do not.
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

// Turns "< >" into the byte 0x7F, "<<>" into '<' and "<>>" into '>', copies "<%d>" with a single
// digit unchanged, and keeps any other '<' as it is; "a<<>b" gives "a<b". Returns 0 on a '%' tag
// that is not one digit followed by '>', or when the buffer can't be had; a null text gives an
// empty out and 1.
int TranslateTags(CSharedString& out, const char* text) {
    out = "";
    if (!text) return 1;
    // A tag never grows: the converted text fits in the length of the source.
    size_t len = strlen(text);
    char* buf = static_cast<char*>(AllocZeroed(len + 1));
    if (!buf) return 0;
    size_t n = 0;
    int ok = 1;
    // The tests read p[2] only when p[1] has matched a non-NUL character, and p[3] only after p[2]
    // is a digit, so a '<' near the end never reads past the NUL.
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
            // "<%x>" or a "<%" at the end stops the conversion; out still gets the text converted
            // before it.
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

// Has no length cap: the line is gathered from pieces of kSourceLineMax bytes, and a piece shorter
// than that is the line's last. Returns false only when the first piece can't be read.
bool ReadWholeLine(CBufferedStream& s, CSharedString& line) {
    char piece[kSourceLineMax + 1];
    line = "";
    bool any = false;
    for (;;) {
        s.ReadUntil(piece, kSourceLineMax, '\n');
        if (s.GetState() != eStreamOk) {
            // A line that filled the last piece exactly is still a line.
            if (any && s.GetState() == eStreamEnd) s.SetState(eStreamOk);
            return any;
        }
        any = true;
        size_t n = strlen(piece);
        line = line + piece;
        // A piece that filled the whole limit may be only part of its line, so the loop reads on.
        if (n < static_cast<size_t>(kSourceLineMax)) return true;
    }
}

namespace {
// Index lines and ordinary source lines are read with folding and both kinds of comment; formated
// message text does not use these flags and goes through ReadWholeLine.
constexpr u32 kSourceLineFlags = eLineFold | eLineComment | eLineBlockComment;

// Only text is lowered, so word must be given in lower case. This is a prefix test ("items"
// matches "item"); the callers then require a blank after the word.
bool StartsWithNoCase(const char* text, const char* word) {
    for (; *word; ++text, ++word) {
        char a = *text, b = *word;
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + ('a' - 'A'));
        if (a != b) return false;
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

// All Read methods share one line buffer and lineNo. ReadIndex must run before ReadSource, because
// every entry is looked up in names.
class CSourceReader {
  public:
    CSourceReader(CBufferedStream& s, const char* p) : source(s), path(p) {}

    int ReadIndex(CBufferedStream& index, const char* indexPath);
    int ReadSource();

  private:
    int ReadItem();
    int ReadMessage();
    int ReadMessageText(int formated, CSharedString& text);
    // Prints what as given, so the message supplies its own line feed; it always returns 0, which
    // callers pass on as their result.
    int Fail(const char* what) {
        printf("%s(%d) : error C0000: %s", path, static_cast<int>(lineNo), what);
        return 0;
    }

    CBufferedStream& source;
    const char* path;
    // ReadLine advances this through its pointer; the raw reads of formated text advance it by
    // hand.
    u32 lineNo = 0;
    CStringIntMap names; // declared and not yet defined
    char line[kSourceLineMax + 1] = {};
};

// Each index line must be one identifier and nothing else, and no name may appear twice; n counts
// the index's own lines for the messages. An empty index is accepted.
int CSourceReader::ReadIndex(CBufferedStream& index, const char* indexPath) {
    u32 n = 0;
    while (index.IsGood()) {
        index.ReadLine(line, kSourceLineMax, kSourceLineFlags, &n);
        if (index.GetState() != eStreamOk) break;
        // Both an empty line and a line with anything after its identifier fail here, for example
        // "Name x".
        if (!*line || *SkipIdent(line)) {
            printf("%s(%d) : error C0000: invalid identifier\n", indexPath, static_cast<int>(n));
            return 0;
        }
        if (names.Lookup(line)) {
            printf("%s(%d) : error C0000: duplicated name %s\n", indexPath, static_cast<int>(n),
                   line);
            return 0;
        }
        names[line] = 0;
    }
    return 1;
}

// Every top-level line has to start with "item" or "message", compared in any letter case.
int CSourceReader::ReadSource() {
    lineNo = 0;
    if (!source.IsGood()) {
        printf("%s(%d) : error C0000: canot open file %s\n", path, 0, path);
        return 0;
    }
    for (;;) {
        source.ReadLine(line, kSourceLineMax, kSourceLineFlags, &lineNo);
        if (source.GetState() != eStreamOk) break;
        if (StartsWithNoCase(line, "item")) {
            if (!ReadItem()) return 0;
        } else if (StartsWithNoCase(line, "message")) {
            if (!ReadMessage()) return 0;
        } else {
            return Fail("unknown construction (expected 'item' or 'message'\n");
        }
    }
    // These lines carry the last line number read, and they leave the result at 1.
    for (auto* n = names.First(); n; n = names.Next(n))
        printf("%s(%d) : error C0000: %s not found\n", path, static_cast<int>(lineNo),
               n->key.GetText());
    return 1;
}

// The form is item <name> "<text>" on one line; the text runs from the first quote to a quote that
// must be the line's last character, so inner quotes stay in it: item A "say "x"" gives say "x".
int CSourceReader::ReadItem() {
    const char* p = line + 4;
    if (!IsBlankChar(static_cast<unsigned char>(*p)))
        return Fail("extected white space after 'item'");
    p = SkipBlanks(p);
    const char* nameEnd = SkipIdent(p);
    if (nameEnd == p) return Fail("extected identifier");
    CSharedString name(p, static_cast<u32>(nameEnd - p));
    p = SkipBlanks(nameEnd);
    if (*p != '"') return Fail("extected '\"'");
    const char* textBegin = p + 1;
    const char* lineEnd = line + strlen(line);
    // The closing quote is the last character, and not the opening one.
    if (lineEnd - 1 < textBegin || lineEnd[-1] != '"') return Fail("extected quoted string");
    CSharedString text(textBegin, static_cast<u32>(lineEnd - 1 - textBegin));
    if (!names.Lookup(name)) {
        printf("%s(%d) : error C0000: '%s' undefined\n", path, static_cast<int>(lineNo),
               name.GetText());
        return 0;
    }
    // A repeated name in this source has already left names and fails above as undefined; this
    // check catches a name that the translation table already holds from an earlier source.
    if (IsTranslated(name)) {
        printf("%s(%d) : error C0000: '%s' already defined\n", path, static_cast<int>(lineNo),
               name.GetText());
        return 0;
    }
    CSharedString converted;
    if (!TranslateTags(converted, text)) return Fail("invalid tag\n");
    AddTranslation(name, converted);
    names.RemoveKey(name);
    return 1;
}

// The lines between "{" and the closing line; 0 at the end of the source.
int CSourceReader::ReadMessageText(int formated, CSharedString& text) {
    if (!formated) {
        source.ReadLine(line, kSourceLineMax, kSourceLineFlags, &lineNo);
        if (source.GetState() != eStreamOk) return 0;
        text = line; // always text, even when it is a closing line
        for (;;) {
            source.ReadLine(line, kSourceLineMax, kSourceLineFlags, &lineNo);
            if (source.GetState() != eStreamOk) return 0;
            if (IsClosingBraceLine(line)) return 1;
            text = text + " " + line;
        }
    }
    // Formated text is taken raw: no folding, no comments.
    CSharedString raw;
    // ReadWholeLine does not count lines, so lineNo is advanced here to keep the line numbers of
    // later errors right.
    if (!ReadWholeLine(source, raw)) return 0;
    ++lineNo;
    text = raw;
    for (;;) {
        if (!ReadWholeLine(source, raw)) return 0;
        ++lineNo;
        if (IsClosingBraceLine(raw)) return 1;
        text = text + "\n" + raw;
    }
}

int CSourceReader::ReadMessage() {
    const char* p = line + 7;
    if (!IsBlankChar(static_cast<unsigned char>(*p)))
        return Fail("extected white space after 'message'");
    p = SkipBlanks(p);
    const char* wordEnd = SkipIdent(p);
    if (wordEnd == p) return Fail("extected identifier or 'formated'");
    // "formated" is matched in exact case and only as a whole word. Because a blank and an
    // identifier must follow it, a message can't be named "formated": "message formated" alone
    // fails at the white-space check.
    int formated = wordEnd - p == 8 && memcmp(p, "formated", 8) == 0;
    if (formated) {
        p = wordEnd;
        if (!IsBlankChar(static_cast<unsigned char>(*p)))
            return Fail("extected white space after 'formated'");
        p = SkipBlanks(p);
        wordEnd = SkipIdent(p);
        if (wordEnd == p) return Fail("extected identifier");
    }
    // Anything after the name is ignored.
    CSharedString name(p, static_cast<u32>(wordEnd - p));

    source.ReadLine(line, kSourceLineMax, kSourceLineFlags, &lineNo);
    // After ReadLine's folding and comment removal, the line must be exactly "{".
    if (strcmp(line, "{") != 0) return Fail("expected '{'\n");
    CSharedString text;
    if (!ReadMessageText(formated, text)) {
        Fail("unexpected end of file\n");
        if (formated) printf("\n");
        return 0;
    }
    CSharedString untabbed;
    u32 length = text.GetLength();
    // Tabs become spaces in a copy of the gathered text before tags are converted.
    if (char* w = untabbed.GetBufferSetLength(length)) {
        memcpy(w, text.GetText(), length);
        for (u32 i = 0; i < length; ++i)
            if (w[i] == '\t') w[i] = ' ';
    }

    // The lookup runs only after the whole body has been read, so the error names the line of the
    // closing brace.
    if (!names.Lookup(name)) {
        if (formated)
            printf("%s(%d) : error C0000: %s is undefined\n", path, static_cast<int>(lineNo),
                   name.GetText());
        else
            printf("%s(%d) : error C0000: %s undefined\n", path, static_cast<int>(lineNo),
                   name.GetText());
        return 0;
    }
    CSharedString converted;
    if (!TranslateTags(converted, untabbed)) return Fail("invalid tag\n");
    AddTranslation(name, converted);
    names.RemoveKey(name);
    return 1;
}
} // namespace

// When the index fails, the source is not read at all; the result is 1 when both the index and the
// source were read through.
int ReadTranslationSource(CBufferedStream& source, CBufferedStream& index, const char* sourcePath,
                          const char* indexPath) {
    CSourceReader reader(source, sourcePath);
    if (!reader.ReadIndex(index, indexPath)) return 0;
    return reader.ReadSource();
}
