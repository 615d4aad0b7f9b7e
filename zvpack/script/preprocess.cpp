// The preprocessor pass: the scanner's actions for comments, strings and
// directives, the include stack (bounded in depth and in openings), the
// symbol set, and the origins that map each output byte back to its file and
// line. Scripts are opened binary and CR LF is read as a line feed, so that a
// position kept across an include is exact on every system.
#include "preprocess.h"

#include "files.h"
#include "platform.h"
#include "report.h"
#include "textencoding.h"
#include "zvfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {
int OnPreprocessorRule(CScanner* s, int rule);

CScanBuffers s_Buffers;
} // namespace

constinit CScanner g_PreprocScanner = MakeScanner(s_Buffers, &g_PreprocTables, OnPreprocessorRule);

void PushStartCondition(CArray<i32>& conditions, CScanner* s, i32 condition) {
    conditions.Add(s->startCondition);
    s->startCondition = condition;
}

void PopStartCondition(CArray<i32>& conditions, CScanner* s) {
    int n = conditions.GetSize();
    if (n == 0) {
        s->startCondition = 0;
        return;
    }
    s->startCondition = conditions[n - 1];
    conditions.SetSize(n - 1);
}

void DefineSymbol(CScriptState& script, const char* name) {
    script.symbols.insert(name);
}

namespace {
CScriptState& StateOf(CScanner* s) {
    return *static_cast<CScriptState*>(s->user);
}

int UndefineSymbol(CScriptState& script, const char* name) {
    return script.symbols.erase(name) ? 1 : 0;
}

int IsSymbolDefined(const CScriptState& script, const char* name) {
    return script.symbols.count(name) ? 1 : 0;
}

const char* CurrentFile(const CScriptState& script) {
    int n = script.includes.GetSize();
    return n ? script.includes[n - 1].name.GetText() : "";
}

i32 NameFile(CScriptState& script, const char* name) {
    script.fileNames.push_back(name);
    return static_cast<i32>(script.fileNames.size() - 1);
}

void NoteOrigin(CScanner* s, int c) {
    CScriptState& script = StateOf(s);
    int n = script.includes.GetSize();
    i32 file = n ? script.includes[n - 1].file : 0;
    // A line feed was read already: the counter is on the next line.
    i32 line = c == '\n' ? s->line - 1 : s->line;
    if (line < 1) line = 1;
    std::vector<CScriptState::CTextOrigin>& origins = script.origins;
    if (origins.empty() || origins.back().file != file || origins.back().line != line)
        origins.push_back({script.outputSize, file, line});
    ++script.outputSize;
}

int Report(CScanner* s, u32 code) {
    return ReportError(code, CurrentFile(StateOf(s)), s->line);
}

// The last blank-separated word of a directive, its "//" comment (outside
// the quotes of an include name) and trailing blanks removed.
CSharedString LastWord(const char* text) {
    size_t end = 0;
    for (bool quoted = false; text[end]; ++end) {
        if (text[end] == '"') quoted = !quoted;
        if (!quoted && text[end] == '/' && text[end + 1] == '/') break;
    }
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
        if (next == '\n')
            c = '\n';
        else if (next != EOF)
            ungetc(next, s->inputFile);
    }
    if (c == EOF) return -1;
    StateOf(s).lastChar = c;
    return c;
}

void WriteOutput(CScanner* s, int c) {
    StateOf(s).out->PutByte(c);
    NoteOrigin(s, c);
}

// Opens a script or include file for reading; null when it cannot be read
// (a directory opens on some systems and fails only at its first read).
// Binary, so that the position kept across an include is exact on every
// system (a text-mode ftell misreads files with bare line feeds);
// ReadScriptChar reads CR LF as text mode would.
// A UTF-8 byte order mark at the start (as editors on Windows write one) is
// skipped: the text is the same without it. A UTF-16 one sets *utf16 (and
// the file is not opened): read byte by byte, such a file would fail with
// errors that say nothing of why.
std::FILE* OpenScriptFile(const char* name, bool* utf16 = nullptr) {
    errno = 0;
    if (utf16) *utf16 = false;
    std::FILE* f = OpenCFile(name, "rb");
    if (!f) return nullptr;
    unsigned char head[3] = {};
    size_t got = fread(head, 1, 3, f);
    bool mark = got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
    bool wide = !ferror(f) && StartsWithUtf16Mark(head, got);
    if (wide || ferror(f) || (!mark && fseek(f, 0, SEEK_SET) != 0)) {
        fclose(f);
        if (wide && utf16) *utf16 = true;
        return nullptr;
    }
    return f;
}

// Says that the file is UTF-16, at its first line.
int ReportUtf16(const char* name) {
    return ReportError(eErrUtf16Script, name, 1);
}

// A name and, when the system said why it failed, the reason in parentheses
// (errno cleared before the failing call).
std::string WithReason(const char* name) {
    char why[256];
    PlatformLastErrorText(why, sizeof why);
    std::string named = name;
    if (*why) named += std::string(" (") + why + ")";
    return named;
}

// "cannot read script file :" with the file on top of the include stack.
int ReportUnreadable(CScanner* s) {
    return ReportError(eErrCannotReadScript, CurrentFile(StateOf(s)), s->line,
                       CurrentFile(StateOf(s)));
}

void CloseInput(CScanner* s) {
    if (s->inputFile) fclose(s->inputFile);
    s->inputFile = nullptr;
}

int IncludeFile(CScanner* s) {
    CSharedString word = LastWord(s->text);
    u32 n = word.GetLength();
    CSharedString name = n >= 2 ? CSharedString(word.GetText() + 1, n - 2) : CSharedString();
    CIncludeRecord& top = StateOf(s).includes[StateOf(s).includes.GetSize() - 1];
    long at = s->inputFile ? ftell(s->inputFile) : -1;
    top.position = at >= 0 && at <= 0x7FFFFFFF ? static_cast<i32>(at) : -1;
    top.line = s->line;
    CloseInput(s);
    if (++StateOf(s).includeOpenings > kMaxIncludeOpenings) {
        ReportError(eErrTooManyIncludes, CurrentFile(StateOf(s)), s->line, name);
        s->returnFlag = 1;
        return 1;
    }
    errno = 0;
    bool utf16 = false;
    std::FILE* f =
        StateOf(s).includes.GetSize() < kMaxIncludeDepth ? OpenScriptFile(name, &utf16) : nullptr;
    if (utf16) {
        ReportUtf16(name);
        s->returnFlag = 1;
        return 1;
    }
    if (!f) {
        ReportError(eErrCannotOpenInclude, CurrentFile(StateOf(s)), s->line,
                    WithReason(name).c_str());
        s->returnFlag = 1;
        return 1;
    }
    StateOf(s).includes.Add(CIncludeRecord{name, 0, 0, NameFile(StateOf(s), name)});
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
        ReportError(eErrCommentNotClosed, StateOf(s).commentFile.c_str(), StateOf(s).commentLine);
        return 1;
    }
    if (s->startCondition == ePreString) {
        Report(s, eErrScriptEof);
        return 1;
    }
    int n = StateOf(s).includes.GetSize();
    if (n > 1) {
        StateOf(s).includes.SetSize(n - 1);
        const CIncludeRecord& parent = StateOf(s).includes[n - 2];
        s->line = parent.line + 1;
        std::FILE* f = OpenScriptFile(parent.name);
        if (!f) {
            ReportError(eErrCannotReadScript, CurrentFile(StateOf(s)), s->line,
                        WithReason(CurrentFile(StateOf(s))).c_str());
            return 1;
        }
        s->inputFile = f;
        // The parent goes on after its #include line.
        StateOf(s).lastChar = '\n';
        if (parent.position < 0 || fseek(f, parent.position, SEEK_SET) != 0) ReportUnreadable(s);
        return 0;
    }
    if (s->startCondition != ePreText || StateOf(s).conditions.GetSize() != 0)
        Report(s, eErrScriptEof);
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
        StateOf(s).commentFile = CurrentFile(StateOf(s));
        StateOf(s).commentLine = s->line;
        PushStartCondition(StateOf(s).conditions, s, ePreComment);
        return true;
    case ePreRuleCommentClose:
        PopStartCondition(StateOf(s).conditions, s);
        return true;
    case ePreRuleStrayCommentClose:
        Report(s, eErrStrayCommentEnd);
        return true;
    case ePreRuleStringOpen:
        ScanEcho(s);
        PushStartCondition(StateOf(s).conditions, s, ePreString);
        return true;
    case ePreRuleStringClose:
        ScanEcho(s);
        PopStartCondition(StateOf(s).conditions, s);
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
        DefineSymbol(StateOf(s), LastWord(s->text));
        break;
    case ePreRuleUndef:
        UndefineSymbol(StateOf(s), LastWord(s->text));
        break;
    case ePreRuleIfdef:
        PushStartCondition(StateOf(s).conditions, s,
                           IsSymbolDefined(StateOf(s), LastWord(s->text)) ? ePreKept : ePreSkipped);
        break;
    case ePreRuleEndifOfKept:
    case ePreRuleEndifOfSkipped:
        PopStartCondition(StateOf(s).conditions, s);
        break;
    case ePreRuleElseToSkipped:
        s->startCondition = ePreSkippedElse;
        break;
    case ePreRuleElseToKept:
        s->startCondition = ePreKeptElse;
        break;
    case ePreRuleNestedIfdef:
        PushStartCondition(StateOf(s).conditions, s, ePreSkippedNested);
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

// The line the current token began on: the counter is past the line feeds
// read into it.
int TokenLine(const CScanner* s) {
    int line = s->line;
    for (i32 i = 0; i < s->textLength; ++i)
        if (s->text[i] == '\n') --line;
    return line < 1 ? 1 : line;
}

void OnTextOverflow(CScanner* s) {
    PrintScanOverflow(s, false, CurrentFile(StateOf(s)), TokenLine(s));
}

void OnUnputOverflow(CScanner* s) {
    PrintScanOverflow(s, true, CurrentFile(StateOf(s)), TokenLine(s));
}
} // namespace

void PrintScanOverflow(CScanner* s, bool unput, const char* file, int line) {
    std::string text = ScanOverflowText(s, unput);
    std::FILE* err = s->errorFile ? s->errorFile : stderr;
    // The forms of the script's errors: with its file and line, or plain.
    if (file && *file)
        fprintf(err, "%s(%i) : error : %s\n", ShownName(file).c_str(), line, text.c_str());
    else
        fprintf(err, "error : %s\n", text.c_str());
}

int PreprocessScript(CScriptState& script, const char* name, CBufferedStream& out) {
    bool utf16 = false;
    std::FILE* f = OpenScriptFile(name, &utf16);
    if (utf16) return ReportUtf16(name);
    if (!f) return ReportError(eErrCannotOpenScript, WithReason(name).c_str());
    CScanner* s = &g_PreprocScanner;
    s->user = &script;
    script.out = &out;
    StateOf(s).includes.Add(CIncludeRecord{CSharedString(name), 0, 0, NameFile(StateOf(s), name)});
    s->inputFile = f;
    s->rawInput = ReadScriptChar;
    s->output = WriteOutput;
    s->wrap = OnScriptEnd;
    s->textOverflow = OnTextOverflow;
    s->unputOverflow = OnUnputOverflow;
    int r = Scan(s);
    CloseInput(s);
    // The last line is the one the last line feed ended, unless text follows it.
    script.endLine = script.lastChar == '\n' && s->line > 1 ? s->line - 1 : s->line;
    script.out = nullptr;
    s->user = nullptr;
    return r == 0 ? 1 : 0;
}

bool ScriptTextOrigin(const CScriptState& script, u32 offset, const char** file, int* line) {
    using CTextOrigin = CScriptState::CTextOrigin;
    const std::vector<CTextOrigin>& origins = script.origins;
    if (origins.empty()) return ScriptEndOrigin(script, file, line);
    auto after = std::upper_bound(origins.begin(), origins.end(), offset,
                                  [](u32 at, const CTextOrigin& o) { return at < o.offset; });
    const CTextOrigin& o = after == origins.begin() ? *after : *(after - 1);
    *file = script.fileNames[static_cast<size_t>(o.file)].c_str();
    *line = o.line;
    return true;
}

bool ScriptEndOrigin(const CScriptState& script, const char** file, int* line) {
    if (script.fileNames.empty()) return false;
    *file = script.fileNames[0].c_str();
    *line = script.endLine > 0 ? script.endLine : 1;
    return true;
}

void ResetPreprocessor() {
    CloseInput(&g_PreprocScanner);
    ScanReset(&g_PreprocScanner);
}
