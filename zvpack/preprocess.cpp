#include "preprocess.h"

#include "files.h"
#include "report.h"
#include "zvfile.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {
int OnPreprocessorRule(CScanner* s, int rule);

CScanBuffers s_Buffers;
} // namespace

constinit CScanner g_PreprocScanner = MakeScanner(s_Buffers, &g_PreprocTables, OnPreprocessorRule);
constinit CArray<i32> g_ConditionStack;
constinit CArray<CIncludeRecord> g_IncludeStack;

void PushStartCondition(CScanner* s, i32 condition) {
    g_ConditionStack.Add(s->startCondition);
    s->startCondition = condition;
}

void PopStartCondition(CScanner* s) {
    int n = g_ConditionStack.GetSize();
    if (n == 0) {
        s->startCondition = 0;
        return;
    }
    s->startCondition = g_ConditionStack[n - 1];
    g_ConditionStack.SetSize(n - 1);
}

namespace {
// The symbol set, hashed by the exact name: scripts define thousands.
std::unordered_set<std::string>& Symbols() {
    static std::unordered_set<std::string> symbols;
    return symbols;
}
} // namespace

void DefineSymbol(const char* name) {
    Symbols().insert(name);
}

int UndefineSymbol(const char* name) {
    return Symbols().erase(name) ? 1 : 0;
}

int IsSymbolDefined(const char* name) {
    return Symbols().count(name) ? 1 : 0;
}

namespace {
const char* CurrentFile() {
    int n = g_IncludeStack.GetSize();
    return n ? g_IncludeStack[n - 1].name.GetText() : "";
}

// Where each line of the output was written, noted at its line feed: the
// command pass names its lines by them (comments join lines, includes add
// lines of other files).
struct CLineOrigin {
    std::string file;
    i32 line;
};
std::vector<CLineOrigin>& LineOrigins() {
    static std::vector<CLineOrigin> origins;
    return origins;
}

void NoteLineEnd(CScanner* s) {
    int n = g_IncludeStack.GetSize();
    const char* file = n ? g_IncludeStack[n - 1].name.GetText() : "";
    // The line feed was read already: the counter is on the next line.
    LineOrigins().push_back({file, s->line > 1 ? s->line - 1 : 1});
}

// Where the open comment began (a comment ends within its file).
std::string s_CommentFile;
i32 s_CommentLine = 0;

int Report(CScanner* s, u32 code) {
    return ReportError(code, CurrentFile(), s->line);
}

// The last blank-separated word of a directive, trailing blanks removed.
CSharedString LastWord(const char* text) {
    size_t end = strlen(text);
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    size_t begin = end;
    while (begin > 0 && text[begin - 1] != ' ' && text[begin - 1] != '\t')
        --begin;
    return CSharedString(text + begin, static_cast<u32>(end - begin));
}

// Scripts are read as text: a CR LF pair reads as one line feed, as the
// scripts' own system reads them; a lone CR stays.
int ReadScriptChar(CScanner* s) {
    if (!s->inputFile) return -1;
    int c = fgetc(s->inputFile);
    if (c == '\r') {
        int next = fgetc(s->inputFile);
        if (next == '\n') return '\n';
        if (next != EOF) ungetc(next, s->inputFile);
    }
    return c == EOF ? -1 : c;
}

void WriteOutput(CScanner* s, int c) {
    static_cast<CBufferedStream*>(s->user)->PutByte(c);
    if (c == '\n') NoteLineEnd(s);
}

// Opens a script or include file for reading; null when it cannot be read
// (a directory opens on some systems and fails only at its first read).
// Binary, so that the position kept across an include is exact on every
// system (a text-mode ftell misreads files with bare line feeds);
// ReadScriptChar reads CR LF as text mode would.
// A UTF-8 byte order mark at the start (as editors on Windows write one) is
// skipped: the text is the same without it.
std::FILE* OpenScriptFile(const char* name) {
    std::FILE* f = OpenCFile(name, "rb");
    if (!f) return nullptr;
    unsigned char head[3] = {};
    size_t got = fread(head, 1, 3, f);
    bool mark = got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
    if (ferror(f) || (!mark && fseek(f, 0, SEEK_SET) != 0)) {
        fclose(f);
        return nullptr;
    }
    return f;
}

// "cannot read script file :" with the file on top of the include stack.
int ReportUnreadable(CScanner* s) {
    return ReportError(eErrCannotReadScript, CurrentFile(), s->line, CurrentFile());
}

void CloseInput(CScanner* s) {
    if (s->inputFile) fclose(s->inputFile);
    s->inputFile = nullptr;
}

int IncludeFile(CScanner* s) {
    CSharedString word = LastWord(s->text);
    u32 n = word.GetLength();
    CSharedString name = n >= 2 ? CSharedString(word.GetText() + 1, n - 2) : CSharedString();
    CIncludeRecord& top = g_IncludeStack[g_IncludeStack.GetSize() - 1];
    long at = s->inputFile ? ftell(s->inputFile) : -1;
    top.position = at >= 0 && at <= 0x7FFFFFFF ? static_cast<i32>(at) : -1;
    top.line = s->line;
    CloseInput(s);
    std::FILE* f = g_IncludeStack.GetSize() < kMaxIncludeDepth ? OpenScriptFile(name) : nullptr;
    if (!f) {
        ReportError(eErrCannotOpenInclude, CurrentFile(), s->line, name);
        s->returnFlag = 1;
        return 1;
    }
    g_IncludeStack.Add(CIncludeRecord{name, 0, 0});
    s->inputFile = f;
    s->line = 0;
    return 0;
}

int OnScriptEnd(CScanner* s) {
    // A read error ends the input early: what was read is not the file.
    if (s->inputFile && ferror(s->inputFile)) {
        CloseInput(s);
        ReportUnreadable(s);
        return 1;
    }
    CloseInput(s);
    if (s->startCondition == ePreComment) {
        // Where it opened is where the mistake is, not the end of the file.
        ReportError(eErrCommentNotClosed, s_CommentFile.c_str(), s_CommentLine);
        return 1;
    }
    if (s->startCondition == ePreString) {
        Report(s, eErrScriptEof);
        return 1;
    }
    int n = g_IncludeStack.GetSize();
    if (n > 1) {
        g_IncludeStack.SetSize(n - 1);
        const CIncludeRecord& parent = g_IncludeStack[n - 2];
        s->line = parent.line + 1;
        std::FILE* f = OpenScriptFile(parent.name);
        if (!f) {
            ReportUnreadable(s);
            return 1;
        }
        s->inputFile = f;
        if (parent.position < 0 || fseek(f, parent.position, SEEK_SET) != 0) ReportUnreadable(s);
        return 0;
    }
    if (s->startCondition != ePreText || g_ConditionStack.GetSize() != 0) Report(s, eErrScriptEof);
    return 1;
}

// The rules of comments and strings; false when the rule is none of them.
bool OnTextRule(CScanner* s, int rule) {
    switch (static_cast<EPreprocRule>(rule)) {
    case ePreRuleLineComment: // dropped, its line feed stays
    case ePreRuleCommentChar:
    case ePreRuleSkippedChar:
        return true;
    case ePreRuleCommentOpen:
        s_CommentFile = CurrentFile();
        s_CommentLine = s->line;
        PushStartCondition(s, ePreComment);
        return true;
    case ePreRuleCommentClose:
        PopStartCondition(s);
        return true;
    case ePreRuleStrayCommentClose:
        Report(s, eErrStrayCommentEnd);
        return true;
    case ePreRuleStringOpen:
        ScanEcho(s);
        PushStartCondition(s, ePreString);
        return true;
    case ePreRuleStringClose:
        ScanEcho(s);
        PopStartCondition(s);
        return true;
    case ePreRuleStringNewline:
        Report(s, eErrNewlineInString);
        return true;
    case ePreRuleStringChar:
        ScanEcho(s);
        return true;
    default:
        return false;
    }
}

// The rules of the directives other than #include.
void OnDirectiveRule(CScanner* s, int rule) {
    switch (static_cast<EPreprocRule>(rule)) {
    case ePreRuleDefine:
        DefineSymbol(LastWord(s->text));
        break;
    case ePreRuleUndef:
        UndefineSymbol(LastWord(s->text));
        break;
    case ePreRuleIfdef:
        PushStartCondition(s, IsSymbolDefined(LastWord(s->text)) ? ePreKept : ePreSkipped);
        break;
    case ePreRuleEndifOfKept:
    case ePreRuleEndifOfSkipped:
        PopStartCondition(s);
        break;
    case ePreRuleElseToSkipped:
        s->startCondition = ePreSkippedElse;
        break;
    case ePreRuleElseToKept:
        s->startCondition = ePreKeptElse;
        break;
    case ePreRuleNestedIfdef:
        PushStartCondition(s, ePreSkippedNested);
        break;
    case ePreRuleStrayElse:
        Report(s, eErrUnexpectedElse);
        break;
    case ePreRuleStrayEndif:
        Report(s, eErrUnexpectedEndif);
        break;
    case ePreRuleBadDirective:
        Report(s, eErrDirectiveSyntax);
        break;
    default:
        break;
    }
}

int OnPreprocessorRule(CScanner* s, int rule) {
    if (OnTextRule(s, rule)) return 0;
    if (rule == ePreRuleInclude) return IncludeFile(s);
    OnDirectiveRule(s, rule);
    return 0;
}
} // namespace

int PreprocessScript(const char* name, CBufferedStream& out) {
    std::FILE* f = OpenScriptFile(name);
    if (!f) return ReportError(eErrCannotOpenScript, name);
    CScanner* s = &g_PreprocScanner;
    g_IncludeStack.Add(CIncludeRecord{CSharedString(name), 0, 0});
    s->inputFile = f;
    s->rawInput = ReadScriptChar;
    s->output = WriteOutput;
    s->wrap = OnScriptEnd;
    s->user = &out;
    int r = Scan(s);
    CloseInput(s);
    // The last line, when it has no line feed.
    LineOrigins().push_back({name, s->line});
    return r == 0 ? 1 : 0;
}

bool ScriptLineOrigin(int n, const char** file, int* line) {
    const std::vector<CLineOrigin>& origins = LineOrigins();
    if (origins.empty() || n < 1) return false;
    const CLineOrigin& o =
        origins[static_cast<size_t>(n) <= origins.size() ? n - 1 : origins.size() - 1];
    *file = o.file.c_str();
    *line = o.line;
    return true;
}

void ResetPreprocessor() {
    CloseInput(&g_PreprocScanner);
    ScanReset(&g_PreprocScanner);
    g_ConditionStack.RemoveAll();
    g_IncludeStack.RemoveAll();
    Symbols().clear();
    LineOrigins().clear();
    s_CommentFile.clear();
    s_CommentLine = 0;
}
