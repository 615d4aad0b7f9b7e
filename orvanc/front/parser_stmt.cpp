// The statement grammar: routine bodies, the statement dispatcher and every
// statement. The children of each statement node stand in the order the
// code generator reads them:
//   eIf (condition, then, [else])     eWhile (condition, body)
//   eFor (init, condition, step, body), an empty part being an eDummy node
//   eDo (body, condition)             eAssert, eVerify (expression)
//   eReturn: in a function or event (value); in a state (state index,
//   [delay]), or () when it keeps the state; in a command ()
//   eStateInstr (state index)         eBreak ()
#include "parser.h"

namespace {

i32 Code(const CLexer& lexer) {
    return lexer.token.code;
}

CRefPtr<CTokenNode> NewNode(i32 code) {
    return MakeRef<CTokenNode>(code);
}

bool IsInside(CTokenNode* n, i32 kind) {
    return FindParent(n, kind, eClass, 0) != nullptr;
}

// One of the three parts of a for head: an empty part (the terminator at
// once) is an eDummy node, any other an expression; then next.
void ForPart(CParser& p, i32 terminator, ParserState next) {
    p.lexer.UngetToken();
    if (Code(p.lexer) == terminator) {
        p.AttachNode(NewNode(eDummy).Get());
        p.state = next;
        return;
    }
    p.PushContinuation(next);
    p.state = &CParser::Expression1;
}

// The '{' of an event or function body, whose declarations come first.
void OpenBody(CParser& p, ParserState statements) {
    if (!p.Expect(eBracesLeft, eExpectedBraceOpen)) return;
    p.OpenNode(MakeRef<CBlockNode>().Get());
    p.PushContinuation(statements);
    p.state = &CParser::Declaration1;
}

// A statement of a body, which returns to after.
void BodyStatement(CParser& p, ParserState after) {
    p.lexer.UngetToken();
    p.PushContinuation(after);
    p.state = &CParser::Instruction1;
}

// After a statement of a body: its '}' closes it, anything else is the
// next statement, which returns to again.
void BodyNext(CParser& p, ParserState again) {
    if (Code(p.lexer) == eBracesRight) {
        p.CloseNode();
        p.PopContinuation();
        return;
    }
    BodyStatement(p, again);
}

// The '(' of an if or a while: the statement's node, then its condition,
// which returns to after.
void OpenCondition(CParser& p, i32 code, ParserState after) {
    if (!p.Expect(eParenthesesLeft, eExpectedParenthesisOpen)) return;
    p.OpenNode(NewNode(code).Get());
    p.PushContinuation(after);
    p.state = &CParser::Expression1;
}

// The ')' of an if or a while: then the controlled statement, which
// returns to after.
void CloseCondition(CParser& p, ParserState after) {
    if (!p.Expect(eParenthesesRight, eExpectedParenthesisClose)) return;
    if (p.IsEmptyCondition()) return;
    p.PushContinuation(after);
    p.state = &CParser::Instruction1;
}

// The end of a compound statement: the token after it goes to the state
// that the statement returns to.
void CloseStatement(CParser& p) {
    p.lexer.UngetToken();
    p.CloseNode();
    p.PopContinuation();
}

} // namespace

bool CParser::IsEmptyCondition() {
    CTokenNode* n = currentNode.Get();
    i32 last = n ? n->GetChildCount() - 1 : -1;
    CTokenNode* condition = last >= 0 ? n->GetChild(last) : nullptr;
    if (condition && condition->code == eHardStop && !condition->GetChild(0)) {
        SetError(eExpectedCondition);
        return true;
    }
    return false;
}

// --- routine bodies ---

// event-body := '{' { declaration } { statement } '}'   (states and events)
// function-body := event-body                   (a function whose button is an enumeration member)
// command-body := '{' { declaration } { statement [ statement { declaration } ] } '}'
// A '}' where a statement may begin goes to Instruction1 first, which pops
// back to the body's last state with it.
void CParser::EventBlock1() {
    TraceState("EventBlock1\n");
    OpenBody(*this, &CParser::EventBlock2);
}

void CParser::EventBlock2() {
    TraceState("EventBlock2\n");
    // The statements of a body return here and to EventBlock3 in turn.
    if (routineSink) routineSink->StatementRead(currentNode.Get());
    BodyStatement(*this, &CParser::EventBlock3);
}

void CParser::EventBlock3() {
    TraceState("EventBlock3\n");
    if (routineSink) routineSink->StatementRead(currentNode.Get());
    BodyNext(*this, &CParser::EventBlock2);
}

void CParser::FunctionBlock1() {
    TraceState("FunctionBlock1\n");
    OpenBody(*this, &CParser::FunctionBlock2);
}

void CParser::FunctionBlock2() {
    TraceState("FunctionBlock2\n");
    if (routineSink) routineSink->StatementRead(currentNode.Get());
    BodyStatement(*this, &CParser::FunctionBlock3);
}

void CParser::FunctionBlock3() {
    TraceState("FunctionBlock3\n");
    if (routineSink) routineSink->StatementRead(currentNode.Get());
    BodyNext(*this, &CParser::FunctionBlock2);
}

// A command body may declare locals between its statements.
void CParser::CommandBlock1() {
    TraceState("CommandBlock1\n");
    if (!Expect(eBracesLeft, eExpectedBraceOpen)) return;
    OpenNode(MakeRef<CBlockNode>().Get());
    state = &CParser::CommandBlock2;
}

void CParser::CommandBlock2() {
    TraceState("CommandBlock2\n");
    // The statements of a body return here and to CommandBlock4 in turn.
    if (routineSink) routineSink->StatementRead(currentNode.Get());
    Descend(&CParser::CommandBlock3, &CParser::Declaration1);
}

void CParser::CommandBlock3() {
    TraceState("CommandBlock3\n");
    BodyStatement(*this, &CParser::CommandBlock4);
}

void CParser::CommandBlock4() {
    TraceState("CommandBlock4\n");
    if (routineSink) routineSink->StatementRead(currentNode.Get());
    BodyNext(*this, &CParser::CommandBlock2);
}

// --- the statement dispatcher ---

// The statements that begin with a keyword, and the first state of each,
// which is handed the keyword again.
struct KeywordStatement {
    i32 keyword;
    ParserState first;
};
constexpr KeywordStatement kKeywordStatements[] = {
    {eIf, &CParser::If1},       {eWhile, &CParser::While1},   {eFor, &CParser::For1},
    {eDo, &CParser::Do1},       {eReturn, &CParser::Return1}, {eState, &CParser::StateInstr1},
    {eBreak, &CParser::Break1}, {eAssert, &CParser::Assert1}, {eVerify, &CParser::Verify1},
};

// The end of the file where a statement may begin.
static void StatementAtEnd(CParser& p) {
    // Missing closing braces at the end of the file are forgiven, but
    // an if, else, while, for or do still waits for its statement, and
    // an open do for its condition.
    CTokenNode* n = p.currentNode.Get();
    if (!n || n->code != eBlockInstruction || FindParent(n, eDo, eClass, 0)) {
        p.SetError(eUnexpectedEnd);
        return;
    }
    p.lexer.UngetToken();
    p.state = &CParser::xEnd;
}

// statement := if-stmt | while-stmt | for-stmt | do-stmt | return-stmt
//            | state-stmt | break-stmt | assert-stmt | verify-stmt
//            | block | [ expression ] ';'
// Short of an error, the token goes back to the state chosen, which reads it again.
void CParser::Instruction1() {
    TraceState("Instruction1\n");
    if (continuations.GetSize() > kMaxNesting) {
        SetError(eNestingTooDeep);
        return;
    }
    for (const KeywordStatement& k : kKeywordStatements)
        if (Code(lexer) == k.keyword) {
            lexer.UngetToken();
            state = k.first;
            return;
        }
    switch (Code(lexer)) {
    case eEndOfFile:
        StatementAtEnd(*this);
        return;
    case eBracesLeft:
        lexer.UngetToken();
        state = &CParser::Block1;
        return;
    case eBracesRight:
        // The '}' ends the body or block around: the state popped takes it.
        lexer.UngetToken();
        PopContinuation();
        if (state != &CParser::Error && (!currentNode || currentNode->code != eBlockInstruction))
            SetError(eUnexpectedBraceClose);
        return;
    default:
        lexer.UngetToken();
        PushContinuation(&CParser::xSimpleInstruction1);
        state = &CParser::Expression1;
        return;
    }
}

void CParser::xSimpleInstruction1() {
    TraceState("xSimpleInstruction1\n");
    if (!Expect(eSemicolon, eExpectedSemicolon)) return;
    PopContinuation();
}

// block := '{' { statement } '}'   (no declarations inside)
void CParser::Block1() {
    TraceState("Block1\n");
    if (!Expect(eBracesLeft, eExpectedBraceOpen)) return;
    OpenNode(MakeRef<CBlockNode>().Get());
    PushContinuation(&CParser::Block2);
    state = &CParser::Instruction1;
}

void CParser::Block2() {
    TraceState("Block2\n");
    BodyNext(*this, &CParser::Block2);
}

// --- if ---

// if-stmt := 'if' '(' expression ')' statement [ 'else' statement ]
// An 'else' belongs to the nearest if before it. If1, While1, For1, Do1,
// Assert1, Verify1, Return1, StateInstr1 and Break1 are handed their keyword
// again by Instruction1; any other token there is a broken dispatch, hence
// the internal error.
void CParser::If1() {
    TraceState("If1\n");
    if (!Expect(eIf, eInternalError)) return;
    state = &CParser::If2;
}

void CParser::If2() {
    TraceState("If2\n");
    OpenCondition(*this, eIf, &CParser::If3);
}

void CParser::If3() {
    TraceState("If3\n");
    CloseCondition(*this, &CParser::If4);
}

void CParser::If4() {
    TraceState("If4\n");
    if (Code(lexer) == eElse) {
        PushContinuation(&CParser::If5);
        state = &CParser::Instruction1;
        return;
    }
    lexer.UngetToken();
    state = &CParser::If5;
}

void CParser::If5() {
    TraceState("If5\n");
    CloseStatement(*this);
}

// --- while ---

// while-stmt := 'while' '(' expression ')' statement
void CParser::While1() {
    TraceState("While1\n");
    if (!Expect(eWhile, eInternalError)) return;
    state = &CParser::While2;
}

void CParser::While2() {
    TraceState("While2\n");
    OpenCondition(*this, eWhile, &CParser::While3);
}

void CParser::While3() {
    TraceState("While3\n");
    CloseCondition(*this, &CParser::While4);
}

void CParser::While4() {
    TraceState("While4\n");
    CloseStatement(*this);
}

// --- for ---

// for-stmt := 'for' '(' [ expression ] ';' [ expression ] ';' [ expression ] ')' statement
// ForPart hands each part's first token on: an empty part's terminator to
// the state that wants it, any other to Expression1.
void CParser::For1() {
    TraceState("For1\n");
    if (!Expect(eFor, eInternalError)) return;
    state = &CParser::For2;
}

void CParser::For2() {
    TraceState("For2\n");
    if (!Expect(eParenthesesLeft, eExpectedParenthesisOpen)) return;
    OpenNode(NewNode(eFor).Get());
    state = &CParser::For3;
}

void CParser::For3() {
    TraceState("For3\n");
    ForPart(*this, eSemicolon, &CParser::For4);
}

void CParser::For4() {
    TraceState("For4\n");
    if (!Expect(eSemicolon, eExpectedSemicolon)) return;
    state = &CParser::For5;
}

void CParser::For5() {
    TraceState("For5\n");
    ForPart(*this, eSemicolon, &CParser::For6);
}

void CParser::For6() {
    TraceState("For6\n");
    if (!Expect(eSemicolon, eExpectedSemicolon)) return;
    state = &CParser::For7;
}

void CParser::For7() {
    TraceState("For7\n");
    ForPart(*this, eParenthesesRight, &CParser::For8);
}

void CParser::For8() {
    TraceState("For8\n");
    if (!Expect(eParenthesesRight, eExpectedParenthesisClose)) return;
    PushContinuation(&CParser::For9);
    state = &CParser::Instruction1;
}

void CParser::For9() {
    TraceState("For9\n");
    CloseStatement(*this);
}

// --- do ---

// do-stmt := 'do' statement 'while' '(' expression ')' ';'
void CParser::Do1() {
    TraceState("Do1\n");
    if (!Expect(eDo, eInternalError)) return;
    OpenNode(NewNode(eDo).Get());
    PushContinuation(&CParser::Do2);
    state = &CParser::Instruction1;
}

void CParser::Do2() {
    TraceState("Do2\n");
    if (!Expect(eWhile, eExpectedWhile)) return;
    state = &CParser::Do3;
}

void CParser::Do3() {
    TraceState("Do3\n");
    if (!Expect(eParenthesesLeft, eExpectedParenthesisOpen)) return;
    PushContinuation(&CParser::Do4);
    state = &CParser::Expression1;
}

void CParser::Do4() {
    TraceState("Do4\n");
    if (!Expect(eParenthesesRight, eExpectedParenthesisClose)) return;
    if (IsEmptyCondition()) return;
    state = &CParser::InstructionEnd1;
}

// The ';' of do, assert and verify. Silent in the trace, as it has always
// been.
void CParser::InstructionEnd1() {
    if (!Expect(eSemicolon, eExpectedSemicolon)) return;
    CloseNode();
    PopContinuation();
}

// --- assert, verify ---

// assert-stmt := 'assert' expression ';'
// verify-stmt := 'verify' expression ';'
void CParser::Assert1() {
    TraceState("Assert1\n");
    if (!Expect(eAssert, eInternalError)) return;
    OpenNode(NewNode(eAssert).Get());
    PushContinuation(&CParser::InstructionEnd1);
    state = &CParser::Expression1;
}

void CParser::Verify1() {
    TraceState("Verify1\n");
    if (!Expect(eVerify, eInternalError)) return;
    OpenNode(NewNode(eVerify).Get());
    PushContinuation(&CParser::InstructionEnd1);
    state = &CParser::Expression1;
}

// --- return ---

// return-stmt := 'return' expression ';'                        (in a function or an event)
//              | 'return' [ state-name [ ',' number ] ] ';'     (in a state)
//              | 'return' ';'                                   (in a command)
void CParser::Return1() {
    TraceState("Return1\n");
    if (!Expect(eReturn, eInternalError)) return;
    OpenNode(NewNode(eReturn).Get());
    state = &CParser::Return2;
}

void CParser::Return2() {
    TraceState("Return2\n");
    CTokenNode* ret = currentNode.Get();
    if (FindParent(ret, eFunction, eEvent, eClass, 0)) {
        // Functions and events return a value.
        lexer.UngetToken();
        PushContinuation(&CParser::Return5);
        state = &CParser::Expression1;
        return;
    }
    switch (Code(lexer)) {
    case eSemicolon:
        // In a state it leaves the state as it is; the generator then
        // stores nothing into $State.
        CloseNode();
        PopContinuation();
        return;
    case eText: {
        i32 index = FindState(lexer.token.text);
        if (index < 0) {
            SetError(eUnknownStateName, lexer.token.text);
            return;
        }
        AttachNode(MakeRef<CConstantNode>(index).Get());
        state = &CParser::Return3;
        // Tested after the node is built: the error takes over the state,
        // so the order only decides what the tree holds when it stops.
        if (!IsInside(ret, eState)) SetError(eExpectedSemicolon);
        return;
    }
    default:
        SetError(eExpectedSemicolon);
        return;
    }
}

void CParser::Return3() {
    TraceState("Return3\n");
    switch (Code(lexer)) {
    case eSemicolon:
        CloseNode();
        PopContinuation();
        return;
    case eComma:
        state = &CParser::Return4;
        return;
    default:
        SetError(eExpectedSemicolon);
        return;
    }
}

void CParser::Return4() {
    TraceState("Return4\n");
    if (!Expect(eNumber, eExpectedDelay)) return;
    AttachNode(MakeRef<CConstantNode>(lexer.token.number).Get());
    state = &CParser::Return5;
}

void CParser::Return5() {
    // Traces its sister's name, as the trace has always shown it.
    TraceState("Return2\n");
    if (!Expect(eSemicolon, eExpectedSemicolon)) return;
    CloseNode();
    PopContinuation();
}

// --- state ---

// state-stmt := 'state' state-name ';'   (a state whose body stands before, or is being read)
void CParser::StateInstr1() {
    TraceState("StateInstr1\n");
    if (!Expect(eState, eInternalError)) return;
    OpenNode(NewNode(eStateInstr).Get());
    state = &CParser::StateInstr2;
}

void CParser::StateInstr2() {
    TraceState("StateInstr2\n");
    switch (Code(lexer)) {
    case eSemicolon:
        // A switch that names no state has nothing to switch to.
        SetError(eExpectedStateName);
        return;
    case eText: {
        i32 index = FindState(lexer.token.text);
        if (index < 0) {
            SetError(eUnknownStateName, lexer.token.text);
            return;
        }
        AttachNode(MakeRef<CConstantNode>(index).Get());
        state = &CParser::StateInstr3;
        // As in Return2, tested after the node is built.
        if (!stateTable[index].defined) SetError(eUnknownStateName, lexer.token.text);
        return;
    }
    default:
        SetError(eExpectedSemicolon);
        return;
    }
}

void CParser::StateInstr3() {
    TraceState("StateInstr3\n");
    if (!Expect(eSemicolon, eExpectedSemicolon)) return;
    CloseNode();
    PopContinuation();
}

// --- break ---

// break-stmt := 'break' ';'   (inside a do, while or for of the same routine)
void CParser::Break1() {
    TraceState("Break1\n");
    if (!Expect(eBreak, eInternalError)) return;
    OpenNode(NewNode(eBreak).Get());
    state = &CParser::Break2;
    // eCommand is the boundary of the search (the last code listed), not a
    // kind that allows a break.
    if (!FindParent(currentNode.Get(), eDo, eWhile, eFor, eCommand, 0)) SetError(eIllegalBreak);
}

void CParser::Break2() {
    TraceState("Break2\n");
    if (!Expect(eSemicolon, eExpectedSemicolon)) return;
    CloseNode();
    PopContinuation();
}
