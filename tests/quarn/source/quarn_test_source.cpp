// quarn's source reader: character classes, translate tags, the entries of
// definitions, errors with their lines, long lines and read errors.
#include "source.h"
#include "stream.h"
#include "translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace {

// Checks every byte value from 0 to 255. Identifier characters are ASCII letters, digits and '_',
// and blank characters are the codes 1 through 32, so NUL counts as neither.
TEST(QuarnSource, CharacterClasses) {
    for (int c = 0; c < 256; ++c) {
        bool ident =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        EXPECT_EQ(IsIdentChar(c) != 0, ident) << c;
        EXPECT_EQ(IsBlankChar(c) != 0, c >= 1 && c <= 32) << c;
    }
    // A closing line is a lone '}' with only blanks around it, and '\r' counts as a blank. A
    // second brace, any other character, an empty or all-blank line, or the byte 0x80 after the
    // brace makes it no closing line.
    struct {
        const char* line;
        int closing;
    } cases[] = {{"}", 1},  {"  }\t", 1}, {"}\r", 1}, {"", 0},  {"   ", 0},
                 {"}}", 0}, {"} }", 0},   {"x}", 0},  {"{", 0}, {"}\x80", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(IsClosingBraceLine(c.line), c.closing) << '"' << c.line << '"';
}

// TranslateTags returns 1 and fills out, or returns 0 for a malformed "<%" tag. "< >" becomes the
// byte 0x7f, "<<>" becomes "<" and "<>>" becomes ">". A one-digit "<%d>" is kept as written, and
// any other '<' passes through. "<%" must be followed by exactly one digit and '>', so "<%12>" and
// "<%>" fail, even after a good tag.
TEST(QuarnSource, TranslateTags) {
    struct {
        const char* in;
        int ok;
        const char* out;
    } cases[] = {
        {"<%1> items left", 1, "<%1> items left"},
        {"a < b", 1, "a < b"},
        {"< >", 1, "\x7f"},
        {"<<>", 1, "<"},
        {"<>>", 1, ">"},
        {"x<< >y", 1, "x<\x7fy"}, // the "<" that is no tag is passed and the rest examined afresh
        {"<<%9>", 1, "<<%9>"},
        {"<a>", 1, "<a>"},
        {"end<", 1, "end<"},
        {"<%x>", 0, nullptr},
        {"<%", 0, nullptr},
        {"<%1", 0, nullptr},
        {"<%12>", 0, nullptr},
        {"ok <%1> then <%>", 0, nullptr},
    };
    for (const auto& c : cases) {
        CSharedString out;
        EXPECT_EQ(TranslateTags(out, c.in), c.ok) << c.in;
        if (c.ok) {
            EXPECT_STREQ(out.GetText(), c.out) << c.in;
        }
    }
}

// A read stream over a copy of text (or never opened when open is false).
struct MemoryInput {
    // The zeroed buffer is one byte longer than the text, so a NUL follows the copy. The stream is
    // opened on the addresses of buffer and size, so this object must stay in place while the
    // stream is used.
    explicit MemoryInput(const std::string& text, bool open = true) : size(0) {
        buffer = static_cast<char*>(AllocZeroed(text.size() + 1));
        memcpy(buffer, text.data(), text.size());
        size = static_cast<u32>(text.size());
        if (open) stream.Open(&buffer, &size, eStreamRead | eStreamText);
    }
    // The stream is closed while the buffer it was opened on still exists.
    ~MemoryInput() {
        stream.Close();
        FreeMemory(buffer);
    }
    char* buffer;
    u32 size;
    CMemoryStream stream;
};

struct Outcome {
    int result;
    std::string output;
};

// Errors are printed to standard output, so stdout is captured around the read. Both streams live
// until the capture has been taken.
Outcome Compile(const std::string& index, const std::string& source, bool sourceOpen = true) {
    MemoryInput idx(index), src(source, sourceOpen);
    testing::internal::CaptureStdout();
    // The source stream comes first, then the index stream, then their names in the same order as
    // the messages print them.
    int r = ReadTranslationSource(src.stream, idx.stream, "src.txt", "src.idx");
    // Flushes buffered output into the capture before it is collected.
    fflush(stdout);
    return {r, testing::internal::GetCapturedStdout()};
}

// Copies the global table into a sorted map, so cases compare entries without depending on the
// table's order.
std::map<std::string, std::string> Table() {
    std::map<std::string, std::string> m;
    for (auto* n = g_TranslationTable.First(); n; n = g_TranslationTable.Next(n))
        m[n->key.GetText()] = n->value.GetText();
    return m;
}

// g_TranslationTable is global, so each test starts and ends with it empty.
class QuarnSourceRead : public testing::Test {
  protected:
    void SetUp() override { g_TranslationTable.RemoveAll(); }
    void TearDown() override { g_TranslationTable.RemoveAll(); }
};

// Inputs that compile, and the entries they leave.
TEST_F(QuarnSourceRead, Definitions) {
    // Each case must give result 1, print nothing and leave exactly these entries. An item folds
    // runs of white space to one blank. Keys keep the source's spelling, not the index's. The
    // first line after '{' is always text, even a lone '}'. A plain message trims its lines and
    // joins them with blanks. A formated one keeps lines raw, joined by line feeds, with a tab
    // read as a blank, an empty last line giving a trailing line feed, and a '\r' kept under CR LF
    // ends.
    struct {
        const char* name;
        const char* index;
        const char* source;
        std::map<std::string, std::string> entries;
    } cases[] = {
        {"item folds white space", "A\n", "item A   \"x  y\"\n", {{"A", "x y"}}},
        {"item keeps inner quotes", "A\n", "item A \"a \"b\" c\"\n", {{"A", "a \"b\" c"}}},
        {"item of empty text", "A\n", "item A \"\"\n", {{"A", ""}}},
        {"keywords without case",
         "A\nB\n",
         "ITEM A \"x\"\nMeSsAgE B\n{\ny\n}\n",
         {{"A", "x"}, {"B", "y"}}},
        {"names without case", "Title\n", "item TITLE \"t\"\n", {{"TITLE", "t"}}},
        {"item tags", "A\n", "item A \"<%1> < > <<> <>> a < b\"\n", {{"A", "<%1> \x7f < > a < b"}}},
        {"index comments and blank lines",
         "/* one\n two */ A // c\n\n  B\n",
         "item A \"1\"\nitem B \"2\"\n",
         {{"A", "1"}, {"B", "2"}}},
        {"plain message joined with blanks",
         "M\n",
         "message M\n{\nHello\n  world  \n}\n",
         {{"M", "Hello world"}}},
        {"formated message raw, joined with line feeds",
         "M\n",
         "message formated M\n{\nHello\n  two  // kept\n\tend\n\n}\n",
         {{"M", "Hello\n  two  // kept\n end\n"}}},
        {"formated message beginning with an empty line",
         "M\n",
         "message formated M\n{\n\nx\n}\n",
         {{"M", "\nx"}}},
        {"closing line as first text", "M\n", "message M\n{\n}\nmore\n  }  \n", {{"M", "} more"}}},
        {"closing line with blanks", "M\n", "message formated M\n{\nx\n \t} \n", {{"M", "x"}}},
        {"text after the message name ignored",
         "M\n",
         "message M trailing words\n{\nt\n}\n",
         {{"M", "t"}}},
        {"formatedX is a name",
         "formatedX\n",
         "message formatedX\n{\nt\n}\n",
         {{"formatedX", "t"}}},
        {"message tags", "M\n", "message formated M\n{\n<<>\t< >\n}\n", {{"M", "< \x7f"}}},
        {"last line without line feed",
         "A\nB\n",
         "item A \"x\"\nitem B \"y\"",
         {{"A", "x"}, {"B", "y"}}},
        {"CR LF line ends",
         "A\r\nM\r\n",
         "item A \"x\"\r\nmessage formated M\r\n{\r\nl1\r\nl2\r\n}\r\n",
         {{"A", "x"}, {"M", "l1\r\nl2\r"}}},
    };
    for (const auto& c : cases) {
        // Cleared for each case, since the fixture clears only around the whole test.
        g_TranslationTable.RemoveAll();
        Outcome o = Compile(c.index, c.source);
        EXPECT_EQ(o.result, 1) << c.name;
        EXPECT_EQ(o.output, "") << c.name;
        EXPECT_EQ(Table(), c.entries) << c.name;
    }
}

// The first error stops the input with its line; every message ends its line.
TEST_F(QuarnSourceRead, Errors) {
    struct {
        const char* index;
        const char* source;
        const char* output;
    } cases[] = {
        {"Unit 2\n", "", "src.idx(1) : error C0000: invalid identifier\n"},
        {"A\nUnit-2\n", "", "src.idx(2) : error C0000: invalid identifier\n"},
        {"A\n\nb\na\n", "", "src.idx(4) : error C0000: duplicated name a\n"},
        {"A\n", "\n\nhello\n",
         "src.txt(3) : error C0000: unknown construction (expected 'item' or 'message'\n"},
        {"A\n", "itemX A \"x\"\n", "src.txt(1) : error C0000: extected white space after 'item'\n"},
        {"A\n", "item\n", "src.txt(1) : error C0000: extected white space after 'item'\n"},
        {"A\n", "item \"x\"\n", "src.txt(1) : error C0000: extected identifier\n"},
        {"A\n", "item A x\"\n", "src.txt(1) : error C0000: extected '\"'\n"},
        {"A\n", "item A \"x\n", "src.txt(1) : error C0000: extected quoted string\n"},
        {"A\n", "item A \"\n", "src.txt(1) : error C0000: extected quoted string\n"},
        {"A\n", "item A \"x\" y\n", "src.txt(1) : error C0000: extected quoted string\n"},
        {"A\n", "item A \"http://site\"\n", "src.txt(1) : error C0000: extected quoted string\n"},
        {"A\n", "item B \"x\"\n", "src.txt(1) : error C0000: 'B' undefined\n"},
        {"A\n", "item A \"x\"\nitem A \"y\"\n", "src.txt(2) : error C0000: 'A' undefined\n"},
        {"A\n", "item A \"<%x>\"\n", "src.txt(1) : error C0000: invalid tag\n"},
        {"A\n", "messageX A\n", "src.txt(1) : error C0000: extected white space after 'message'\n"},
        {"A\n", "message  \n", "src.txt(1) : error C0000: extected white space after 'message'\n"},
        {"A\n", "message -A\n", "src.txt(1) : error C0000: extected identifier or 'formated'\n"},
        {"A\n", "message formated\n",
         "src.txt(1) : error C0000: extected white space after 'formated'\n"},
        {"A\n", "message formated -A\n", "src.txt(1) : error C0000: extected identifier\n"},
        {"A\n", "message A\nx\n", "src.txt(2) : error C0000: expected '{'\n"},
        {"A\n", "message A\n", "src.txt(1) : error C0000: expected '{'\n"},
        {"A\n", "message A\n{\nx\n", "src.txt(3) : error C0000: unexpected end of file\n"},
        {"A\n", "message A\n{\n", "src.txt(2) : error C0000: unexpected end of file\n"},
        {"A\n", "message formated A\n{\nx\ny\n",
         "src.txt(4) : error C0000: unexpected end of file\n\n"},
        {"A\n", "message B\n{\nx\n}\n", "src.txt(4) : error C0000: B undefined\n"},
        {"A\n", "message formated B\n{\nx\n}\n", "src.txt(4) : error C0000: B is undefined\n"},
        {"A\n", "message A\n{\n<%>\n}\n", "src.txt(4) : error C0000: invalid tag\n"},
        // A last line without a line feed is reported at its own number.
        {"A\nUnit-2", "", "src.idx(2) : error C0000: invalid identifier\n"},
        {"A\n", "item A \"x\"\nitem B x", "src.txt(2) : error C0000: extected '\"'\n"},
        {"A\n", "message A\n{\nx", "src.txt(3) : error C0000: unexpected end of file\n"},
    };
    for (const auto& c : cases) {
        g_TranslationTable.RemoveAll();
        Outcome o = Compile(c.index, c.source);
        EXPECT_EQ(o.result, 0) << c.source;
        EXPECT_EQ(o.output, c.output) << c.source;
    }
}

TEST_F(QuarnSourceRead, EntriesOfEarlierInputs) {
    // These stand for entries of earlier inputs, and source names match them without case: "a"
    // finds "A" and "m" finds "M".
    AddTranslation("A", "old");
    AddTranslation("M", "old");
    // An item may not redefine an entry; a message replaces it.
    Outcome item = Compile("A\n", "item a \"new\"\n");
    EXPECT_EQ(item.result, 0);
    EXPECT_EQ(item.output, "src.txt(1) : error C0000: 'a' already defined\n");
    // The replaced entry keeps its key "M" and takes the new text, as the table check shows.
    Outcome message = Compile("M\n", "message m\n{\nnew\n}\n");
    EXPECT_EQ(message.result, 1);
    EXPECT_EQ(message.output, "");
    EXPECT_EQ(Table(), (std::map<std::string, std::string>{{"A", "old"}, {"M", "new"}}));
}

TEST_F(QuarnSourceRead, PartialInputAndReports) {
    // Entries before the error stay; the error names no later line.
    Outcome o = Compile("A\nB\n", "item A \"1\"\nitem B \"2\nitem C \"3\"\n");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.output, "src.txt(2) : error C0000: extected quoted string\n");
    EXPECT_EQ(Table(), (std::map<std::string, std::string>{{"A", "1"}}));

    // Names never defined are reported at the final line count; the input succeeds.
    g_TranslationTable.RemoveAll();
    o = Compile("Zeta\nA\nBeta\n", "item A \"1\"\n\n");
    EXPECT_EQ(o.result, 1);
    EXPECT_NE(o.output.find("src.txt(2) : error C0000: Zeta not found\n"), std::string::npos);
    EXPECT_NE(o.output.find("src.txt(2) : error C0000: Beta not found\n"), std::string::npos);
    EXPECT_EQ(o.output.size(), 2 * strlen("src.txt(2) : error C0000: Zeta not found\n"));

    // No index: every definition is undefined. No source: "canot open file".
    g_TranslationTable.RemoveAll();
    MemoryInput none("", false), src("item A \"x\"\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadTranslationSource(src.stream, none.stream, "s", "i"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "s(1) : error C0000: 'A' undefined\n");
    o = Compile("A\n", "item A \"x\"\n", false);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.output, "src.txt(0) : error C0000: canot open file src.txt\n");
}

// A raw line longer than the line buffer is still one line of the text.
TEST_F(QuarnSourceRead, LongFormatedLine) {
    std::string longLine(kSourceLineMax * 2 + 7, 'w');
    longLine[kSourceLineMax] = 'X';
    Outcome o = Compile("M\nZ\n", "message formated M\n{\n" + longLine + "\nsecond\n}\n");
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.output, "src.txt(5) : error C0000: Z not found\n");
    EXPECT_EQ(Table()["M"], longLine + "\nsecond");
    // Lines of exactly one buffer, the closing one at the end of the data.
    g_TranslationTable.RemoveAll();
    // exact fills one buffer exactly. closing is a '}' padded with blanks to the same length and
    // given no line feed, so the closing line ends at the end of the data.
    std::string exact(kSourceLineMax, 'e');
    std::string closing = "}" + std::string(kSourceLineMax - 1, ' ');
    o = Compile("M\n", "message formated M\n{\n" + exact + "\n" + closing);
    EXPECT_EQ(o.output, "");
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(Table()["M"], exact);
}

// Delivers its text in one block, then fails like a disk that cannot be read.
class CFailingInput : public CBufferedStream {
  public:
    explicit CFailingInput(const std::string& t) : text(t) {
        Init(eStreamRead | eStreamText, 0, -1);
    }
    ~CFailingInput() override { Close(); }
    // The first call hands over up to *size bytes of the text. Every later call gives no bytes and
    // eStreamFailed, so the reader meets a failure where a memory stream would report the end of
    // the data.
    int ReadBlock(void* buf, u32* size, i32) override {
        if (delivered) {
            *size = 0;
            return eStreamFailed;
        }
        delivered = true;
        *size = std::min<u32>(*size, static_cast<u32>(text.size()));
        memcpy(buf, text.data(), *size);
        return eStreamOk;
    }
    int WriteBlock(const void*, u32* size, i32) override {
        *size = 0;
        return eStreamFailed;
    }
    int Flush() override { return 0; }

  private:
    std::string text;
    bool delivered = false;
};

// A source that cannot be read to its end fails: the rest was never compiled.
TEST_F(QuarnSourceRead, ReadErrorFailsTheInput) {
    MemoryInput idx("A\nB\n");
    CFailingInput src("item A \"x\"\nitem B \"y\"\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadTranslationSource(src, idx.stream, "src.txt", "src.idx"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "src.txt(2) : error C0000: read error\n");
    EXPECT_EQ(Table(), (std::map<std::string, std::string>{{"A", "x"}, {"B", "y"}}));
}

// Long lines and long messages are built in linear time (this took minutes).
// Sizes far beyond any buffer step: a quadratic reader would take minutes here
// (the benchmark measures the speed; this checks the texts).
TEST_F(QuarnSourceRead, LongTextsReadWhole) {
    // 24 << 20 is 25,165,824 bytes of 'h' on one line, followed by "end" with no line feed. The
    // third call finds no data and returns false.
    std::string huge(24 << 20, 'h');
    MemoryInput in(huge + "\nend");
    CSharedString line;
    ASSERT_TRUE(ReadWholeLine(in.stream, line));
    EXPECT_EQ(line.GetLength(), huge.size());
    ASSERT_TRUE(ReadWholeLine(in.stream, line));
    EXPECT_STREQ(line.GetText(), "end");
    EXPECT_FALSE(ReadWholeLine(in.stream, line));

    std::string lines, joined;
    // 200,000 lines of "line\n" make 1,000,000 bytes. The plain message joins them with single
    // blanks, and the formated one keeps the line feeds but drops the last one, before '}'.
    for (int i = 0; i < 200000; ++i) {
        lines += "line\n";
        joined += i ? " line" : "line";
    }
    Outcome o =
        Compile("P\nF\n", "message P\n{\n" + lines + "}\nmessage formated F\n{\n" + lines + "}\n");
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.output, "");
    std::map<std::string, std::string> t = Table();
    EXPECT_EQ(t["P"], joined);
    EXPECT_EQ(t["F"], lines.substr(0, lines.size() - 1));
}

// A raw line holds a NUL byte: its text ends there, the line does not, so a
// NUL within the first 4,096 bytes of a long line moves no later line number.
TEST_F(QuarnSourceRead, FormatedLineWithNul) {
    using namespace std::string_literals;
    for (size_t tail : {10u, 5000u, 9000u}) {
        Outcome o = Compile("F\n", "message formated F\n{\nab\0"s + std::string(tail, 'b') +
                                       "\nsecond\0x\n}\nbogus\n"s);
        EXPECT_EQ(o.result, 0) << tail;
        EXPECT_EQ(o.output, "src.txt(6) : error C0000: unknown construction (expected 'item' or "
                            "'message'\n")
            << tail;
        EXPECT_EQ(Table()["F"], "ab\nsecond") << tail;
    }
}

} // namespace
