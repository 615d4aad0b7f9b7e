// The declaration grammar: the class head and body sections, constants,
// member and local declarations, enumerations, states, events, functions,
// commands and parameter lists.
#include "parser.h"

#include "growth.h"

namespace {

i32 Code(const CLexer& lexer) {
    return lexer.token.code;
}

// The node as a block, or null.
CBlockNode* AsBlock(CTokenNode* n) {
    return n && n->code == eBlockInstruction ? static_cast<CBlockNode*>(n) : nullptr;
}

// An enumeration member: an int type with at least one item.
bool IsEnumVariable(const CVariable* v) {
    return v && v->type && v->type->kind == eTypeInt && v->type->enumItems.GetSize() > 0;
}

// The states, events and commands sections: the section's keyword opens one
// of its entries; functions may stand between them; anything else ends the
// section.
void SectionEntry(CParser& p, i32 keyword, ParserState entry, ParserState section) {
    if (p.lexer.token.code == keyword) {
        p.state = entry;
        return;
    }
    p.lexer.UngetToken();
    if (p.lexer.token.code == eFunction) {
        p.PushContinuation(section);
        p.state = &CParser::xFunction1;
        return;
    }
    p.PopContinuation();
}

} // namespace

// --- class head and body ---

// class := class-name quoted-name class-body
// Class3 takes the token after the body and hands it back to xEnd.
void CParser::Class1() {
    TraceState("Class1\n");
    if (Code(lexer) != eText) {
        // The source holds no class.
        lexer.UngetToken();
        PopContinuation();
        return;
    }
    CType* base = FindType(lexer.token.text);
    if (!base) {
        SetError(eUnknownType, lexer.token.text);
        return;
    }
    CRefPtr<CClassNode> node = MakeRef<CClassNode>(lexer.token.text, base);
    OpenNode(node.Get());
    baseClass = base;
    state = &CParser::Class2;
}

void CParser::Class2() {
    TraceState("Class2\n");
    if (!Expect(eQuotedString, eExpectedClassName)) return;
    quotedClassName = lexer.token.text;
    PushContinuation(&CParser::Class3);
    state = &CParser::ClassBlock1;
}

void CParser::Class3() {
    TraceState("Class3\n");
    lexer.UngetToken();
    CloseNode();
    PopContinuation();
}

// class-body := '{' [ consts ] { declaration } { state | function }
//               { event | function } { function } { command | function } '}'
// ClassBlock1b to ClassBlock5 enter one section each, handing it the token;
// a section that does not begin there pops at once, so every section is
// optional but their order is fixed.
void CParser::ClassBlock1() {
    TraceState("ClassBlock1\n");
    if (!Expect(eBracesLeft, eExpectedBraceOpen)) return;
    CRefPtr<CBlockNode> block = MakeRef<CBlockNode>();
    OpenNode(block.Get());
    PushContinuation(&CParser::ClassBlock1b);
    // The generated members take the first two member offsets.
    CVariableList* members = block->GetVariables();
    if (CVariable* v = members->Add("$State", g_pIntType.Get(), eStorageMember)) v->isReadOnly = 1;
    members->Add("$Loop", g_pIntType.Get(), eStorageMember);
    state = &CParser::Consts1;
}

void CParser::ClassBlock1b() {
    TraceState("ClassBlock1b\n");
    Descend(&CParser::ClassBlock2, &CParser::Declaration1);
}

void CParser::ClassBlock2() {
    TraceState("ClassBlock2\n");
    Descend(&CParser::ClassBlock3, &CParser::State1);
}

void CParser::ClassBlock3() {
    TraceState("ClassBlock3\n");
    Descend(&CParser::ClassBlock4, &CParser::Event1);
}

void CParser::ClassBlock4() {
    TraceState("ClassBlock4\n");
    Descend(&CParser::ClassBlock5, &CParser::xFunction1);
}

void CParser::ClassBlock5() {
    // Traces its sister's name: the trace has always shown this state as
    // ClassBlock4, and recorded traces rely on it.
    TraceState("ClassBlock4\n");
    Descend(&CParser::ClassBlock6, &CParser::xCommand1);
}

void CParser::ClassBlock6() {
    TraceState("ClassBlock6\n");
    // A name where the body goes on is a member of a type that no class has
    // ("tnak t;"): say so, not only that the body should end.
    if (Code(lexer) == eText && !FindType(lexer.token.text)) {
        SetError(eUnknownType, lexer.token.text);
        return;
    }
    if (!Expect(eBracesRight, eExpectedBraceClose)) return;
    CloseNode();
    PopContinuation();
}

// --- constants ---

// consts := 'consts' '{' { name '=' number ';' } '}'
void CParser::Consts1() {
    TraceState("Consts1\n");
    if (Code(lexer) == eConsts) {
        state = &CParser::Consts2;
        return;
    }
    lexer.UngetToken();
    PopContinuation();
}

void CParser::Consts2() {
    TraceState("Consts2\n");
    if (!Expect(eBracesLeft, eExpectedBraceOpen)) return;
    state = &CParser::Consts3;
}

void CParser::Consts3() {
    TraceState("Consts3\n");
    if (Code(lexer) == eBracesRight) {
        PopContinuation();
        return;
    }
    if (!Expect(eText, eExpectedConstantName)) return;
    if (!baseClass) {
        SetError(eInternalError);
        return;
    }
    if (!baseClass->AddConstant(lexer.token.text, 0)) {
        SetError(eConstantAlreadyDefined, lexer.token.text);
        return;
    }
    state = &CParser::Consts4;
}

void CParser::Consts4() {
    TraceState("Consts4\n");
    if (!Expect(eAssign, eExpectedAssign)) return;
    state = &CParser::Consts5;
}

void CParser::Consts5() {
    TraceState("Consts5\n");
    if (!Expect(eNumber, eExpectedValue)) return;
    // The constant that Consts3 has just appended; its name is unique in the
    // class, since the append refuses a name the class already holds.
    int last = baseClass ? baseClass->constants.GetSize() - 1 : -1;
    if (last < 0) {
        SetError(eInternalError);
        return;
    }
    CSharedString name = baseClass->constants[last].name;
    baseClass->SetConstant(name.GetText(), lexer.token.number);
    state = &CParser::Consts6;
}

void CParser::Consts6() {
    TraceState("Consts6\n");
    if (!Expect(eSemicolon, eExpectedSemicolon)) return;
    state = &CParser::Consts3;
}

// --- member and local declarations ---

// declaration := 'int' name [ '[' ']' ] ';' | class-name name ';' | enum
// (members in the class body, locals at the start of a body). A token that
// begins none of them ends the declarations and goes back to the caller.
void CParser::Declaration1() {
    TraceState("Declaration1\n");
    switch (Code(lexer)) {
    case eInt:
        state = &CParser::Declaration2;
        return;
    case eText:
        declaredType = FindType(lexer.token.text);
        if (declaredType) {
            state = &CParser::Declaration2type;
            return;
        }
        break;
    case eEnum:
        // Enum1 checks the keyword again.
        lexer.UngetToken();
        state = &CParser::Enum1;
        return;
    default:
        break;
    }
    lexer.UngetToken();
    PopContinuation();
}

// The variable list of the block that a declaration adds to, or null after
// setting the internal error.
static CVariableList* DeclarationList(CParser& p) {
    CBlockNode* block = AsBlock(p.currentNode.Get());
    if (!block) {
        p.SetError(eInternalError);
        return nullptr;
    }
    return block->GetVariables();
}

// Members are declared in the class body, locals anywhere else.
static i32 DeclarationStorage(const CParser& p) {
    CTokenNode* parent = p.currentNode ? p.currentNode->parent : nullptr;
    return parent && parent->code == eClass ? eStorageMember : eStorageLocal;
}

void CParser::Declaration2() {
    TraceState("Declaration2\n");
    if (!Expect(eText, eExpectedVariableName)) return;
    CVariableList* list = DeclarationList(*this);
    if (!list) return;
    if (list->Find(lexer.token.text)) {
        SetError(eVariableAlreadyDefined, lexer.token.text);
        return;
    }
    declaredName = lexer.token.text;
    state = &CParser::Declaration2b;
}

void CParser::Declaration2b() {
    TraceState("Declaration2b\n");
    switch (Code(lexer)) {
    case eSemicolon:
        if (CVariableList* list = DeclarationList(*this)) {
            list->Add(declaredName.GetText(), g_pIntType.Get(), DeclarationStorage(*this));
            state = &CParser::Declaration1;
        }
        return;
    case eBracketsLeft:
        state = &CParser::Declaration2c;
        return;
    default:
        lexer.UngetToken();
        state = &CParser::Declaration3;
        return;
    }
}

void CParser::Declaration2c() {
    TraceState("Declaration2c\n");
    // Handing the token to Declaration3 would let "int a[;" pass without
    // declaring anything.
    if (!Expect(eBracketsRight, eExpectedSemicolon)) return;
    state = &CParser::Declaration2d;
}

// Silent in the trace, as it has always been.
void CParser::Declaration2d() {
    if (Code(lexer) != eSemicolon) {
        lexer.UngetToken();
        state = &CParser::Declaration3;
        return;
    }
    if (CVariableList* list = DeclarationList(*this)) {
        list->Add(declaredName.GetText(), g_pIntArrayType.Get(), DeclarationStorage(*this));
        state = &CParser::Declaration1;
    }
}

void CParser::Declaration2type() {
    // Traces its sister's name, as the trace has always shown it.
    TraceState("Declaration2\n");
    if (!Expect(eText, eExpectedVariableName)) return;
    CVariableList* list = DeclarationList(*this);
    if (!list) return;
    if (list->Find(lexer.token.text)) {
        SetError(eVariableAlreadyDefined, lexer.token.text);
        return;
    }
    list->Add(lexer.token.text, declaredType.Get(), DeclarationStorage(*this));
    state = &CParser::Declaration3;
}

void CParser::Declaration3() {
    TraceState("Declaration3\n");
    if (!Expect(eSemicolon, eExpectedSemicolon)) return;
    state = &CParser::Declaration1;
}

// --- enumerations ---

// enum := 'enum' name '{' { quoted-item ',' } 'multi' ':' quoted-item '}'
// (a class member; no ';' follows). Enum1 and Enum2 refuse with the internal
// error: Declaration1 enters them only on 'enum', and a missing name after it
// has always been reported so.
void CParser::Enum1() {
    TraceState("Enum1\n");
    if (!Expect(eEnum, eInternalError)) return;
    state = &CParser::Enum2;
}

void CParser::Enum2() {
    TraceState("Enum2\n");
    if (!Expect(eText, eInternalError)) return;
    CVariableList* list = DeclarationList(*this);
    if (!list) return;
    if (list->Find(lexer.token.text)) {
        SetError(eVariableAlreadyDefined, lexer.token.text);
        return;
    }
    if (DeclarationStorage(*this) != eStorageMember) {
        SetError(eEnumOutsideClass);
        return;
    }
    declaredEnum = MakeRef<CType>(static_cast<i32>(eTypeInt));
    list->Add(lexer.token.text, declaredEnum.Get(), eStorageMember);
    state = &CParser::Enum3;
}

void CParser::Enum3() {
    TraceState("Enum3\n");
    if (!Expect(eBracesLeft, eExpectedBraceOpen)) return;
    state = &CParser::Enum4;
}

void CParser::Enum4() {
    TraceState("Enum4\n");
    if (Code(lexer) == eQuotedString) {
        declaredEnum->AddEnumItem(lexer.token.text);
        state = &CParser::Enum5;
    } else if (Code(lexer) == eMulti) {
        state = &CParser::Enum4b;
    } else {
        SetError(eExpectedQuotedString);
    }
}

void CParser::Enum4b() {
    TraceState("Enum4b\n");
    if (!Expect(eColon, eExpectedColon)) return;
    state = &CParser::Enum7;
}

void CParser::Enum5() {
    TraceState("Enum5\n");
    if (!Expect(eComma, eExpectedBraceClose)) return;
    state = &CParser::Enum4;
}

void CParser::Enum7() {
    TraceState("Enum7\n");
    if (!Expect(eQuotedString, eExpectedQuotedString)) return;
    declaredEnum->AddEnumItem(lexer.token.text);
    state = &CParser::Enum8;
}

void CParser::Enum8() {
    TraceState("Enum8\n");
    if (!Expect(eBracesRight, eExpectedBraceClose)) return;
    // No ';' follows an enumeration.
    state = &CParser::Declaration1;
}

// --- states ---

// state-section := { 'state' state-name ( ';' | event-body ) | function }
void CParser::State1() {
    TraceState("State1\n");
    SectionEntry(*this, eState, &CParser::State2, &CParser::State1);
}

void CParser::State2() {
    TraceState("State2\n");
    if (!Expect(eText, eExpectedStateName)) return;
    i32 index = FindState(lexer.token.text);
    if (index < 0) {
        StateEntry entry{};
        entry.name = lexer.token.text;
        entry.line = lexer.token.line;
        PrepareGrowth(stateTable, 1, kSmallListStep);
        index = stateTable.Add(entry);
    }
    CRefPtr<CStateNode> node = MakeRef<CStateNode>(index);
    OpenNode(node.Get());
    state = &CParser::State3;
}

void CParser::State3() {
    TraceState("State3\n");
    if (currentNode->code != eState) {
        SetError(eInternalError);
        return;
    }
    if (Code(lexer) == eSemicolon) {
        // Only the name stays, in the state table.
        CloseNode();
        currentNode->RemoveLastChild();
        state = &CParser::State1;
        return;
    }
    StateEntry& entry = stateTable[static_cast<CStateNode*>(currentNode.Get())->stateIndex];
    if (entry.defined) {
        SetError(eStateAlreadyDefined, entry.name.GetText());
        return;
    }
    // Set before the body, so that the body may switch to its own state.
    entry.defined = 1;
    Descend(&CParser::State4, &CParser::EventBlock1);
}

void CParser::State4() {
    TraceState("State4\n");
    lexer.UngetToken();
    CloseRoutineNode();
    state = &CParser::State1;
}

// --- events, functions and commands ---

// The heads that open a routine node; its last state hands the token after
// the body back to the first state of the section.
namespace {

// The name of a routine: its node, opened under the class.
template <class Node> void OpenRoutine(CParser& p, i32 missingName, ParserState next) {
    if (!p.Expect(eText, missingName)) return;
    p.OpenNode(MakeRef<Node>(p.lexer.token.text).Get());
    p.state = next;
}

// The '(' of a routine head and its parameter list, which returns to after.
void OpenParameters(CParser& p, ParserState after) {
    if (!p.Expect(eParenthesesLeft, eExpectedParenthesisOpen)) return;
    p.PushContinuation(after);
    p.state = &CParser::ArgDeclaration1;
}

// What an event and a command head differ in: both take the slot that the
// base class gives their name and parameters.
template <class Node> struct SlotRoutine {
    i32 code;
    i32 unknown;   // the base class has no such slot
    i32 duplicate; // the class has filled the slot already
    i32 (CType::*find)(const char* name, const CVariableList* params) const;
    CArray<CRefPtr<Node>> CClassNode::*slots;
};
constexpr SlotRoutine<CEventNode> kEventSlot{eEvent, eUnknownEvent, eEventAlreadyDefined,
                                             &CType::FindEvent, &CClassNode::eventNodes};
constexpr SlotRoutine<CCommandNode> kCommandSlot{eCommand, eUnknownCommand, eCommandAlreadyDefined,
                                                 &CType::FindCommand, &CClassNode::commandNodes};

// The ')' of an event or command head: the routine takes its slot in the
// class. False after setting an error.
template <class Node> bool TakeSlot(CParser& p, const SlotRoutine<Node>& kind) {
    if (!p.Expect(eParenthesesRight, eExpectedParenthesisClose)) return false;
    if (p.currentNode->code != kind.code || !p.baseClass) {
        p.SetError(eInternalError);
        return false;
    }
    Node* routine = static_cast<Node*>(p.currentNode.Get());
    i32 slot = (p.baseClass.Get()->*kind.find)(routine->name.GetText(), routine->GetVariables());
    if (slot < 0) {
        p.SetError(kind.unknown, routine->name.GetText());
        return false;
    }
    CTokenNode* cls = FindParent(routine, eClass, eRoot, 0);
    if (!cls) {
        p.SetError(eInternalError);
        return false;
    }
    CArray<CRefPtr<Node>>& slots = static_cast<CClassNode*>(cls)->*kind.slots;
    if (slot >= slots.GetSize()) {
        p.SetError(kind.unknown, routine->name.GetText());
        return false;
    }
    if (slots[slot]) {
        p.SetError(kind.duplicate, routine->name.GetText());
        return false;
    }
    slots[slot] = routine;
    routine->slot = slot;
    return true;
}

// The end of a routine: back to the first state of its section.
void CloseRoutine(CParser& p, ParserState section) {
    p.lexer.UngetToken();
    p.CloseRoutineNode();
    p.state = section;
}

} // namespace

// event-section := { 'event' name '(' parameters ')' event-body | function }
void CParser::Event1() {
    TraceState("Event1\n");
    SectionEntry(*this, eEvent, &CParser::Event2, &CParser::Event1);
}

void CParser::Event2() {
    TraceState("Event2\n");
    OpenRoutine<CEventNode>(*this, eExpectedEventName, &CParser::Event3);
}

void CParser::Event3() {
    TraceState("Event3\n");
    OpenParameters(*this, &CParser::Event4);
}

void CParser::Event4() {
    TraceState("Event4\n");
    if (!TakeSlot(*this, kEventSlot)) return;
    PushContinuation(&CParser::Event5);
    state = &CParser::EventBlock1;
}

void CParser::Event5() {
    TraceState("Event5\n");
    CloseRoutine(*this, &CParser::Event1);
}

// function := 'function' 'int' name '(' parameters ')'
//             [ 'button' ( quoted-text | enum-member ) ] ( command-body | function-body )
// After an enumeration member the body is a function-body (declarations at
// its start only), else a command-body.
void CParser::xFunction1() {
    TraceState("xFunction1\n");
    if (Code(lexer) == eFunction) {
        state = &CParser::xFunction1b;
        return;
    }
    lexer.UngetToken();
    PopContinuation();
}

void CParser::xFunction1b() {
    TraceState("xFunction1b\n");
    if (!Expect(eInt, eExpectedReturnType)) return;
    state = &CParser::xFunction2;
}

void CParser::xFunction2() {
    TraceState("xFunction2\n");
    OpenRoutine<CFunctionNode>(*this, eExpectedFunctionName, &CParser::xFunction3);
}

void CParser::xFunction3() {
    TraceState("xFunction3\n");
    OpenParameters(*this, &CParser::xFunction4);
}

void CParser::xFunction4() {
    TraceState("xFunction4\n");
    if (!Expect(eParenthesesRight, eExpectedParenthesisClose)) return;
    CTokenNode* cls = FindParent(currentNode.Get(), eClass, eRoot, 0);
    if (!cls || currentNode->code != eFunction) {
        SetError(eInternalError);
        return;
    }
    if (!static_cast<CClassNode*>(cls)->AddFunctionNode(
            static_cast<CFunctionNode*>(currentNode.Get()))) {
        SetError(eFunctionAlreadyDefined, static_cast<CFunctionNode*>(currentNode.Get())->name);
        return;
    }
    state = &CParser::xFunction5;
}

// Silent in the trace, as it has always been.
void CParser::xFunction5() {
    if (Code(lexer) == eButton) {
        state = &CParser::xFunction6;
        return;
    }
    Descend(&CParser::xFunction7, &CParser::CommandBlock1);
}

void CParser::xFunction6() {
    TraceState("xFunction6\n");
    if (Code(lexer) == eQuotedString) {
        // A function records no caption: the clause only chooses the body form.
        PushContinuation(&CParser::xFunction7);
        state = &CParser::CommandBlock1;
        return;
    }
    if (!Expect(eText, eExpectedCaptionOrEnum)) return;
    CBlockNode* block = AsBlock(FindParent(currentNode.Get(), eBlockInstruction, eClass, 0));
    if (!block) {
        SetError(eInternalError);
        return;
    }
    if (!IsEnumVariable(block->GetVariables()->Find(lexer.token.text))) {
        SetError(eExpectedCaptionOrEnum);
        return;
    }
    PushContinuation(&CParser::xFunction7);
    state = &CParser::FunctionBlock1;
}

void CParser::xFunction7() {
    TraceState("xFunction7\n");
    CloseRoutine(*this, &CParser::xFunction1);
}

// command-section := { command | function }
// command := 'command' name '(' parameters ')' { command-option } command-body
// command-option := 'button' ( quoted-text | enum-member ) | 'description' quoted-text
//                 | 'priority' number | 'hotkey' | 'hidden'     (each at most once)
void CParser::xCommand1() {
    TraceState("xCommand1\n");
    SectionEntry(*this, eCommand, &CParser::xCommand2, &CParser::xCommand1);
}

void CParser::xCommand2() {
    TraceState("xCommand2\n");
    OpenRoutine<CCommandNode>(*this, eExpectedCommandName, &CParser::xCommand3);
}

void CParser::xCommand3() {
    TraceState("xCommand3\n");
    OpenParameters(*this, &CParser::xCommand4);
}

void CParser::xCommand4() {
    TraceState("xCommand4\n");
    if (!TakeSlot(*this, kCommandSlot)) return;
    state = &CParser::xCommand5;
}

// Silent in the trace, as it has always been; the option states come back
// here after each option.
void CParser::xCommand5() {
    switch (Code(lexer)) {
    case eButton:
        state = &CParser::xCommand6;
        return;
    case eDescription:
        state = &CParser::xCommand7;
        return;
    case ePriority:
        state = &CParser::xCommand8;
        return;
    case eHotKey:
        state = &CParser::xCommand9;
        return;
    case eHidden:
        state = &CParser::xCommand10;
        return;
    default:
        lexer.UngetToken();
        PushContinuation(&CParser::xCommand11);
        state = &CParser::CommandBlock1;
        return;
    }
}

// Bits of CCommandNode::commandFlags.
enum : u32 {
    kCommandHotKey = 1,
    kCommandHidden = 2,
};

// Bits of CCommandNode::optionsSeen: each option may be given once.
enum : u32 {
    kOptionDescription = 1,
    kOptionButton = 2,
    kOptionPriority = 4,
    kOptionHotKey = 8,
    kOptionHidden = 16,
};

// The command whose head is being read, when it has not had the option yet;
// null after setting an error.
static CCommandNode* CommandWithout(CParser& p, u32 option, i32 duplicate) {
    if (!p.currentNode || p.currentNode->code != eCommand) {
        p.SetError(eInternalError);
        return nullptr;
    }
    CCommandNode* command = static_cast<CCommandNode*>(p.currentNode.Get());
    if (command->optionsSeen & option) {
        p.SetError(duplicate);
        return nullptr;
    }
    return command;
}

// An option without a value: the token after the keyword belongs to the
// next option or to the body.
static void TakeFlagOption(CParser& p, u32 option, i32 duplicate, u32 flag) {
    CCommandNode* command = CommandWithout(p, option, duplicate);
    if (!command) return;
    command->optionsSeen |= option;
    command->commandFlags |= flag;
    p.lexer.UngetToken();
    p.state = &CParser::xCommand5;
}

void CParser::xCommand6() {
    TraceState("xCommand6\n");
    CCommandNode* command = CommandWithout(*this, kOptionButton, eCaptionAlreadyDefined);
    if (!command) return;
    if (Code(lexer) == eQuotedString) {
        command->buttonText = lexer.token.text;
        command->buttonTextId = 0;
    } else if (Code(lexer) == eText) {
        CBlockNode* block = AsBlock(FindParent(command, eBlockInstruction, eClass, 0));
        if (!block) {
            SetError(eInternalError);
            return;
        }
        CVariable* v = block->GetVariables()->Find(lexer.token.text);
        if (!IsEnumVariable(v)) {
            SetError(eExpectedCaptionOrEnum);
            return;
        }
        command->buttonEnum = v;
        command->buttonTextId = 0;
    } else {
        SetError(eExpectedCaptionOrEnum);
        return;
    }
    command->optionsSeen |= kOptionButton;
    state = &CParser::xCommand5;
}

void CParser::xCommand7() {
    TraceState("xCommand7\n");
    CCommandNode* command = CommandWithout(*this, kOptionDescription, eDescriptionAlreadyDefined);
    if (!command) return;
    if (!Expect(eQuotedString, eExpectedDescription)) return;
    command->description = lexer.token.text;
    command->descriptionId = 0;
    command->optionsSeen |= kOptionDescription;
    state = &CParser::xCommand5;
}

void CParser::xCommand8() {
    TraceState("xCommand8\n");
    CCommandNode* command = CommandWithout(*this, kOptionPriority, ePriorityAlreadyDefined);
    if (!command) return;
    // No message speaks of a missing priority; "expected value" says it.
    if (!Expect(eNumber, eExpectedValue)) return;
    i32 value = lexer.token.number;
    if (value < 0 || value > kMaxCommandPriority) {
        SetError(ePriorityOutOfRange);
        return;
    }
    command->commandPriority = value;
    command->optionsSeen |= kOptionPriority;
    state = &CParser::xCommand5;
}

void CParser::xCommand9() {
    TraceState("xCommand9\n");
    TakeFlagOption(*this, kOptionHotKey, eHotKeyAlreadyDefined, kCommandHotKey);
}

void CParser::xCommand10() {
    TraceState("xCommand10\n");
    TakeFlagOption(*this, kOptionHidden, eHiddenAlreadyDefined, kCommandHidden);
}

void CParser::xCommand11() {
    // Traces the name of xCommand9, as the trace has always shown it.
    TraceState("xCommand9\n");
    CloseRoutine(*this, &CParser::xCommand1);
}

// --- parameters ---

// parameters := [ parameter { ',' parameter } [ ',' ] ]
// parameter := ( 'int' | 'string' | class-name ) name
// Any other token ends the list and goes back to the head, which wants ')'.
void CParser::ArgDeclaration1() {
    TraceState("ArgDeclaration1\n");
    switch (Code(lexer)) {
    case eInt:
        state = &CParser::ArgDeclaration2;
        return;
    case eString:
        state = &CParser::ArgDeclaration2string;
        return;
    case eText:
        declaredType = FindType(lexer.token.text);
        if (declaredType) {
            state = &CParser::ArgDeclaration2type;
            return;
        }
        // A parameter of a type that no class has.
        SetError(eUnknownType, lexer.token.text);
        return;
    default:
        break;
    }
    lexer.UngetToken();
    PopContinuation();
}

// Adds the parameter in lexer.token to the routine node under declaration.
static void AddParameter(CParser& p, CType* type) {
    if (!p.Expect(eText, eExpectedVariableName)) return;
    CVariableList* list = CParser::GetRoutineVariables(p.currentNode.Get());
    if (!list) {
        p.SetError(eInternalError);
        return;
    }
    if (list->Find(p.lexer.token.text)) {
        p.SetError(eVariableAlreadyDefined, p.lexer.token.text);
        return;
    }
    list->Add(p.lexer.token.text, type, eStorageParam);
    p.state = &CParser::ArgDeclaration3;
}

void CParser::ArgDeclaration2() {
    TraceState("ArgDeclaration2\n");
    AddParameter(*this, g_pIntType.Get());
}

void CParser::ArgDeclaration2string() {
    TraceState("ArgDeclaration2string\n");
    AddParameter(*this, g_pStringType.Get());
}

void CParser::ArgDeclaration2type() {
    // Traces its sister's name, as the trace has always shown it.
    TraceState("ArgDeclaration2\n");
    AddParameter(*this, declaredType.Get());
}

void CParser::ArgDeclaration3() {
    TraceState("ArgDeclaration3\n");
    if (Code(lexer) == eComma) {
        state = &CParser::ArgDeclaration1;
        return;
    }
    lexer.UngetToken();
    PopContinuation();
}
