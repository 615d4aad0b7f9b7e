#include "parser.h"

#include "translation.h"

#include <cstdio>
#include <cstring>

namespace {

// Messages by error code; null where a code has no message of its own.
const char* const kErrorMessages[] = {
    nullptr,
    "Dual opearator requires exactly 2 parameters",
    "Prefix opearator requires exactly 1 parameters",
    "Unpaired '('",
    "Invalid type",
    "Expected variable name before '='",
    "Cannot find suitable function",
    "Found ',' without coresponding function",
    "Unknown variable, function or constants",
    "Unknown member or function",
    "Expected command name",
    "Expected class name",
    "Expected state name",
    "Expected event name",
    nullptr,
    "Expected '{'",
    "Expected '}'",
    "variable already defined",
    "Expected variable name",
    nullptr,
    "Expected ';'",
    "Expected '('",
    "Expected ')'",
    "Expected object before '.'",
    "Expected end of file",
    "Illegal 'break'",
    "Unexpected '}'",
    "Unknown state name",
    "State already defined",
    "Function already defined",
    "Undefined state",
    "Illegal combination of parameters",
    "Expected delay value",
    "Unknown kind of event",
    "Unknown kind of command",
    "Event already defined",
    "Command already defined",
    "Variable is readonly",
    "Enum must be declared as a class member",
    "Expected quoted string",
    "Expected button's caption or enum variable",
    "Unexpected ')'",
    "using this function after dot is illegal",
    "expected constant name",
    "expected '='",
    "expected value",
    "expected return type name",
    "constant already defined",
    "unknown type",
    "expected string to translate",
    "button caption already defined",
    "description already defined",
    "priority already defined",
    "hotkey already defined",
    "hidden already defined",
    "expected description",
    "priority out of range [0-255]",
    "expected ':'",
};
constexpr int kMessageCount = sizeof kErrorMessages / sizeof kErrorMessages[0];
static_assert(kMessageCount == 58, "one entry per code 0..57");

// The C0101 test: a string that needs a translation and has none.
bool NeedsTranslation(const char* text) {
    if (!text[0]) return false;
    bool digitsOnly = true;
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9') digitsOnly = false;
    return !digitsOnly && !IsTranslated(text);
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
    lexer.Open(sourceName);
    PushContinuation(&CParser::xEnd);
    state = &CParser::xStart;
    while (!IsFinished())
        Step(sourceName);
    if (state == &CParser::Error) {
        fprintf(stderr, "%s(%d) : error C0000: %s\n", sourceName, lexer.token.line,
                GetErrorMessage());
        return 0;
    }
    return 1;
}

void CParser::Step(const char* sourceName) {
    lexer.GetNextToken();
    if (lexer.token.code == eQuotedString && checkTranslations &&
        NeedsTranslation(lexer.token.text))
        fprintf(stderr, "%s(%d) : warning C0101: %s '%s'\n", sourceName, lexer.token.line,
                "Unknown string to translate", lexer.token.text);
    if (!state) {
        SetError(kInternalError);
        return;
    }
    (this->*state)();
}

void CParser::PushContinuation(ParserState next) {
    continuations.Add(next);
}

void CParser::PopContinuation() {
    int n = continuations.GetSize();
    // Only a broken grammar pops more than it pushed.
    if (n == 0) {
        SetError(kInternalError);
        return;
    }
    ParserState next = continuations[n - 1];
    continuations.SetSize(n - 1, -1, 1);
    state = next;
}

void CParser::SetError(i32 code) {
    errorCode = code;
    state = &CParser::Error;
}

const char* CParser::GetErrorMessage(i32 code) {
    if (code > 0 && code < kMessageCount && kErrorMessages[code]) return kErrorMessages[code];
    // The expression and statement grammar has codes of its own above 58.
    if (code > kInternalError)
        if (const char* text = GetGrammarErrorMessage(code)) return text;
    return "Internal compiler error";
}

const char* CParser::GetErrorMessage() const {
    return GetErrorMessage(errorCode);
}

i32 CParser::FindState(const char* name) const {
    for (i32 i = 0; i < stateTable.GetSize(); ++i)
        if (IsSameName(stateTable[i].name, name)) return i;
    return -1;
}

void CParser::CheckStates() {
    for (i32 i = 0; i < stateTable.GetSize(); ++i)
        if (!stateTable[i].defined) {
            SetError(30);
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

void CParser::xStart() {
    TraceState("xStart\n");
    lexer.UngetToken();
    rootNode = MakeRef<CTokenNode>(eRoot);
    currentNode = rootNode;
    PushContinuation(&CParser::xEnd);
    state = &CParser::Class1;
}

void CParser::xEnd() {
    if (lexer.token.code == eEndOfFile)
        state = &CParser::End;
    else
        SetError(24);
    // A state named but never given a body outweighs everything else.
    CheckStates();
}

void CParser::End() {
    TraceState("End\n");
}

void CParser::Error() {
    TraceState("Error\n");
}
