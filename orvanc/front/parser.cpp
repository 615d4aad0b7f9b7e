// The parser machine's core: the step loop that feeds each token to the
// current state, the continuation stack that stands in for recursion, the
// error codes and their texts, and the tree building that the grammar
// states share. The states themselves are in parser_decl, parser_stmt and
// parser_expr.
#include "parser.h"

#include "diagnostic.h"
#include "langkeys.h"
#include "textencoding.h"

#include <cstdio>
#include <cstring>

namespace {

// The C0101 test: a string that needs a translation and has none.
bool NeedsTranslation(const char* text) {
    if (!text[0]) return false;
    bool digitsOnly = true;
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9') digitsOnly = false;
    return !digitsOnly && !IsStringTranslated(text);
}

} // namespace

CType* FindType(const char* name) {
    for (int i = 0; i < g_BuiltinClasses.GetSize(); ++i) {
        CType* t = g_BuiltinClasses[i].Get();
        if (t && IsSameName(t->name, name)) return t;
    }
    return nullptr;
}

CParser::CParser() = default;

CParser::~CParser() = default;

int CParser::ParseSource(const char* sourceName) {
    // A source that is not there must not pass for an empty one.
    if (!lexer.Open(sourceName)) {
        const char* why = lexer.GetFailureReason();
        if (*why)
            PrintErrorLine(stderr, sourceName, 0, kMsgCannotOpenSourceWhy, why);
        else
            PrintErrorLine(stderr, sourceName, 0, kMsgCannotOpenSource);
        return 0;
    }
    // Its every other byte a NUL: it would fail at its first token, with a
    // message that says nothing of why.
    if (lexer.IsUtf16()) {
        PrintErrorLine(stderr, sourceName, 0, "%s\n", kUtf16TextMessage);
        return 0;
    }
    PushContinuation(&CParser::xEnd);
    state = &CParser::xStart;
    while (!IsFinished())
        Step(sourceName);
    if (state == &CParser::Error) {
        PrintErrorLine(stderr, sourceName, errorLine, "%s\n", GetErrorText().GetText());
        return 0;
    }
    FinishOpenBody(sourceName);
    return 1;
}

void CParser::FinishOpenBody(const char* sourceName) {
    // Every block from the current node up, the class body's included, is
    // a closing brace that the source lacks.
    i32 open = 0;
    for (CTokenNode* n = currentNode.Get(); n; n = n->parent)
        if (n->code == eBlockInstruction) ++open;
    if (open == 0) return;
    openBlocksAtEnd = open;
    fflush(stdout);
    PrintDiagnosticLine(stderr, sourceName, lexer.token.line, DiagnosticKind::eWarning,
                        kWarningOpenAtEnd, kMsgOpenAtEnd, open);
    // The routine is compiled as far as it was read, as if its braces had
    // been closed: the tables name it already, and a state or event without
    // its code would be a module that fails in the game.
    CTokenNode* routine =
        FindParent(currentNode.Get(), eState, eEvent, eFunction, eCommand, eClass);
    currentNode = rootNode;
    if (routineSink && routine) routineSink->RoutineRead(routine);
}

void CParser::Step(const char* sourceName) {
    lexer.GetNextToken();
    if (lexer.token.code == eQuotedString && checkTranslations &&
        NeedsTranslation(lexer.token.text)) {
        if (!translationNote.IsEmpty()) {
            fputs(translationNote.GetText(), stderr);
            translationNote = CSharedString();
        }
        PrintDiagnosticLine(stderr, sourceName, lexer.token.line, DiagnosticKind::eWarning,
                            kWarningUnknownTranslation, "%s '%s'\n", kMsgUnknownTranslation,
                            lexer.token.text);
    }
    if (!state) {
        SetError(eInternalError);
        return;
    }
    // No state takes an invalid token; these get messages of their own.
    if (lexer.token.code == eInvalid) {
        if (lexer.token.numberTooLarge) {
            SetError(eNumberTooLarge);
            return;
        }
        switch (lexer.token.overlongCode) {
        case eText:
            SetError(eIdentifierTooLong);
            return;
        case eNumber:
            SetError(eNumberTooLong);
            return;
        case eQuotedString:
            SetError(eStringTooLong);
            return;
        default:
            break;
        }
    }
    (this->*state)();
}

void CParser::PushContinuation(ParserState next) {
    continuations.Add(next);
}

void CParser::Descend(ParserState next, ParserState rule) {
    lexer.UngetToken();
    PushContinuation(next);
    state = rule;
}

void CParser::PopContinuation() {
    int n = continuations.GetSize();
    // Only a broken grammar pops more than it pushed.
    if (n == 0) {
        SetError(eInternalError);
        return;
    }
    ParserState next = continuations[n - 1];
    continuations.SetSize(n - 1, -1, 1);
    state = next;
}

void CParser::SetError(i32 code) {
    SetError(code, nullptr);
}

void CParser::SetError(i32 code, const char* name) {
    errorCode = code;
    errorName = name ? name : "";
    errorLine = lexer.token.line;
    state = &CParser::Error;
}

bool CParser::Expect(i32 code, i32 error) {
    if (lexer.token.code == code) return true;
    SetError(error);
    return false;
}

const char* CParser::GetErrorMessage(i32 code) {
    const char* text = nullptr;
    switch (code) {
#define ORVANC_ERROR(code, name, message)                                                          \
    case name:                                                                                     \
        text = message;                                                                            \
        break;
#include "errors.def"
    default:
        break;
    }
    return text ? text : "Internal compiler error";
}

const char* CParser::GetErrorMessage() const {
    return GetErrorMessage(errorCode);
}

CSharedString CParser::GetErrorText() const {
    CSharedString text(GetErrorMessage());
    if (!errorName.IsEmpty()) text = text + " '" + errorName + "'";
    return text;
}

i32 CParser::FindState(const char* name) const {
    stateIndex.Update(stateTable.GetSize(), [&](int i) { return &stateTable[i].name; });
    return stateIndex.First(name);
}

void CParser::CheckStates() {
    for (i32 i = 0; i < stateTable.GetSize(); ++i)
        if (!stateTable[i].defined) {
            // Where the state was named, not the end of the file.
            SetError(eUndefinedState, stateTable[i].name.GetText());
            errorLine = stateTable[i].line;
            return;
        }
}

void CParser::TraceState(const char* text) {
    if (traceHook) traceHook(this, text);
}

void CParser::OpenNode(CTokenNode* node) {
    currentNode->SetChild(node, -1);
    currentNode = node;
}

void CParser::CloseNode() {
    // The node stays alive through its parent's child slot.
    if (currentNode && currentNode->parent) currentNode = currentNode->parent;
}

void CParser::CloseRoutineNode() {
    CTokenNode* routine = currentNode.Get();
    CloseNode();
    if (routineSink && routine != currentNode.Get()) routineSink->RoutineRead(routine);
}

void CParser::AttachNode(CTokenNode* node) {
    currentNode->SetChild(node, -1);
}

CVariableList* CParser::GetRoutineVariables(CTokenNode* n) {
    if (!n) return nullptr;
    switch (n->code) {
    case eCommand:
        return static_cast<CCommandNode*>(n)->GetVariables();
    case eEvent:
        return static_cast<CEventNode*>(n)->GetVariables();
    case eFunction:
        return static_cast<CFunctionNode*>(n)->GetVariables();
    default:
        return nullptr;
    }
}

// source := [ class-name quoted-name class-body ] end-of-file
// The machine runs xStart, the class (Class1 on), xEnd and then End; any
// state may go to Error instead.
void CParser::xStart() {
    TraceState("xStart\n");
    // Class1 reads the source's first token.
    lexer.UngetToken();
    rootNode = MakeRef<CTokenNode>(eRoot);
    currentNode = rootNode;
    // A second xEnd above the one that ParseSource pushed: the class pops to
    // this one, and the one below stays as the floor of the stack.
    PushContinuation(&CParser::xEnd);
    state = &CParser::Class1;
}

// Silent in the trace, as it has always been: recorded traces of a parse
// end with the last state before it.
void CParser::xEnd() {
    if (lexer.token.code == eEndOfFile)
        state = &CParser::End;
    else
        SetError(eExpectedEndOfFile);
    // A state named but never given a body outweighs everything else.
    CheckStates();
}

// The final states: the driver loop stops before it would call them.
void CParser::End() {
    TraceState("End\n");
}

void CParser::Error() {
    TraceState("Error\n");
}
