// The declaration grammar: the class head and body sections, constants,
// member and local declarations, enumerations, states, events, functions,
// commands and parameter lists.
#include "parser.h"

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

} // namespace

// --- class head and body ---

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
        SetError(eUnknownType);
        return;
    }
    CRefPtr<CClassNode> node = MakeRef<CClassNode>(lexer.token.text, base);
    OpenNode(node.Get());
    baseClass = base;
    state = &CParser::Class2;
}

void CParser::Class2() {
    TraceState("Class2\n");
    if (Code(lexer) != eQuotedString) {
        SetError(eExpectedClassName);
        return;
    }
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

void CParser::ClassBlock1() {
    TraceState("ClassBlock1\n");
    if (Code(lexer) != eBracesLeft) {
        SetError(eExpectedBraceOpen);
        return;
    }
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
    lexer.UngetToken();
    PushContinuation(&CParser::ClassBlock2);
    state = &CParser::Declaration1;
}

void CParser::ClassBlock2() {
    TraceState("ClassBlock2\n");
    lexer.UngetToken();
    PushContinuation(&CParser::ClassBlock3);
    state = &CParser::State1;
}

void CParser::ClassBlock3() {
    TraceState("ClassBlock3\n");
    lexer.UngetToken();
    PushContinuation(&CParser::ClassBlock4);
    state = &CParser::Event1;
}

void CParser::ClassBlock4() {
    TraceState("ClassBlock4\n");
    lexer.UngetToken();
    PushContinuation(&CParser::ClassBlock5);
    state = &CParser::xFunction1;
}

void CParser::ClassBlock5() {
    TraceState("ClassBlock4\n");
    lexer.UngetToken();
    PushContinuation(&CParser::ClassBlock6);
    state = &CParser::xCommand1;
}

void CParser::ClassBlock6() {
    TraceState("ClassBlock6\n");
    if (Code(lexer) != eBracesRight) {
        SetError(eExpectedBraceClose);
        return;
    }
    CloseNode();
    PopContinuation();
}

// --- constants ---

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
    if (Code(lexer) != eBracesLeft) {
        SetError(eExpectedBraceOpen);
        return;
    }
    state = &CParser::Consts3;
}

void CParser::Consts3() {
    TraceState("Consts3\n");
    if (Code(lexer) == eBracesRight) {
        PopContinuation();
        return;
    }
    if (Code(lexer) != eText) {
        SetError(eExpectedConstantName);
        return;
    }
    if (!baseClass) {
        SetError(eInternalError);
        return;
    }
    if (!baseClass->AddConstant(lexer.token.text, 0)) {
        SetError(eConstantAlreadyDefined);
        return;
    }
    state = &CParser::Consts4;
}

void CParser::Consts4() {
    TraceState("Consts4\n");
    if (Code(lexer) != eAssign) {
        SetError(eExpectedAssign);
        return;
    }
    state = &CParser::Consts5;
}

void CParser::Consts5() {
    TraceState("Consts5\n");
    if (Code(lexer) != eNumber) {
        SetError(eExpectedValue);
        return;
    }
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
    if (Code(lexer) != eSemicolon) {
        SetError(eExpectedSemicolon);
        return;
    }
    state = &CParser::Consts3;
}

// --- member and local declarations ---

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
    if (Code(lexer) != eText) {
        SetError(eExpectedVariableName);
        return;
    }
    CVariableList* list = DeclarationList(*this);
    if (!list) return;
    if (list->Find(lexer.token.text)) {
        SetError(eVariableAlreadyDefined);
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
    if (Code(lexer) != eBracketsRight) {
        // Handing the token to Declaration3 would let "int a[;" pass
        // without declaring anything.
        SetError(eExpectedSemicolon);
        return;
    }
    state = &CParser::Declaration2d;
}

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
    TraceState("Declaration2\n");
    if (Code(lexer) != eText) {
        SetError(eExpectedVariableName);
        return;
    }
    CVariableList* list = DeclarationList(*this);
    if (!list) return;
    if (list->Find(lexer.token.text)) {
        SetError(eVariableAlreadyDefined);
        return;
    }
    list->Add(lexer.token.text, declaredType.Get(), DeclarationStorage(*this));
    state = &CParser::Declaration3;
}

void CParser::Declaration3() {
    TraceState("Declaration3\n");
    if (Code(lexer) != eSemicolon) {
        SetError(eExpectedSemicolon);
        return;
    }
    state = &CParser::Declaration1;
}

// --- enumerations ---

void CParser::Enum1() {
    TraceState("Enum1\n");
    if (Code(lexer) != eEnum) {
        SetError(eInternalError);
        return;
    }
    state = &CParser::Enum2;
}

void CParser::Enum2() {
    TraceState("Enum2\n");
    if (Code(lexer) != eText) {
        SetError(eInternalError);
        return;
    }
    CVariableList* list = DeclarationList(*this);
    if (!list) return;
    if (list->Find(lexer.token.text)) {
        SetError(eVariableAlreadyDefined);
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
    if (Code(lexer) != eBracesLeft) {
        SetError(eExpectedBraceOpen);
        return;
    }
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
    if (Code(lexer) != eColon) {
        SetError(eExpectedColon);
        return;
    }
    state = &CParser::Enum7;
}

void CParser::Enum5() {
    TraceState("Enum5\n");
    if (Code(lexer) != eComma) {
        SetError(eExpectedBraceClose);
        return;
    }
    state = &CParser::Enum4;
}

void CParser::Enum7() {
    TraceState("Enum7\n");
    if (Code(lexer) != eQuotedString) {
        SetError(eExpectedQuotedString);
        return;
    }
    declaredEnum->AddEnumItem(lexer.token.text);
    state = &CParser::Enum8;
}

void CParser::Enum8() {
    TraceState("Enum8\n");
    if (Code(lexer) != eBracesRight) {
        SetError(eExpectedBraceClose);
        return;
    }
    // No ';' follows an enumeration.
    state = &CParser::Declaration1;
}

// --- states ---

void CParser::State1() {
    TraceState("State1\n");
    if (Code(lexer) == eState) {
        state = &CParser::State2;
        return;
    }
    lexer.UngetToken();
    if (Code(lexer) == eFunction) {
        PushContinuation(&CParser::State1);
        state = &CParser::xFunction1;
        return;
    }
    PopContinuation();
}

void CParser::State2() {
    TraceState("State2\n");
    if (Code(lexer) != eText) {
        SetError(eExpectedStateName);
        return;
    }
    i32 index = FindState(lexer.token.text);
    if (index < 0) {
        StateEntry entry{};
        entry.name = lexer.token.text;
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
        SetError(eStateAlreadyDefined);
        return;
    }
    // Set before the body, so that the body may switch to its own state.
    entry.defined = 1;
    lexer.UngetToken();
    PushContinuation(&CParser::State4);
    state = &CParser::EventBlock1;
}

void CParser::State4() {
    TraceState("State4\n");
    lexer.UngetToken();
    CloseNode();
    state = &CParser::State1;
}

// --- events ---

void CParser::Event1() {
    TraceState("Event1\n");
    if (Code(lexer) == eEvent) {
        state = &CParser::Event2;
        return;
    }
    lexer.UngetToken();
    if (Code(lexer) == eFunction) {
        PushContinuation(&CParser::Event1);
        state = &CParser::xFunction1;
        return;
    }
    PopContinuation();
}

void CParser::Event2() {
    TraceState("Event2\n");
    if (Code(lexer) != eText) {
        SetError(eExpectedEventName);
        return;
    }
    CRefPtr<CEventNode> node = MakeRef<CEventNode>(lexer.token.text);
    OpenNode(node.Get());
    state = &CParser::Event3;
}

void CParser::Event3() {
    TraceState("Event3\n");
    if (Code(lexer) != eParenthesesLeft) {
        SetError(eExpectedParenthesisOpen);
        return;
    }
    PushContinuation(&CParser::Event4);
    state = &CParser::ArgDeclaration1;
}

void CParser::Event4() {
    TraceState("Event4\n");
    if (Code(lexer) != eParenthesesRight) {
        SetError(eExpectedParenthesisClose);
        return;
    }
    if (currentNode->code != eEvent || !baseClass) {
        SetError(eInternalError);
        return;
    }
    CEventNode* event = static_cast<CEventNode*>(currentNode.Get());
    i32 slot = baseClass->FindEvent(event->name.GetText(), event->GetVariables());
    if (slot < 0) {
        SetError(eUnknownEvent);
        return;
    }
    CTokenNode* cls = FindParent(event, eClass, eRoot, 0);
    if (!cls) {
        SetError(eInternalError);
        return;
    }
    CClassNode* classNode = static_cast<CClassNode*>(cls);
    if (slot >= classNode->eventNodes.GetSize()) {
        SetError(eUnknownEvent);
        return;
    }
    if (classNode->eventNodes[slot]) {
        SetError(eEventAlreadyDefined);
        return;
    }
    classNode->eventNodes[slot] = event;
    event->slot = slot;
    PushContinuation(&CParser::Event5);
    state = &CParser::EventBlock1;
}

void CParser::Event5() {
    TraceState("Event5\n");
    lexer.UngetToken();
    CloseNode();
    state = &CParser::Event1;
}

// --- functions ---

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
    if (Code(lexer) != eInt) {
        SetError(eExpectedReturnType);
        return;
    }
    state = &CParser::xFunction2;
}

void CParser::xFunction2() {
    TraceState("xFunction2\n");
    if (Code(lexer) != eText) {
        SetError(eExpectedFunctionName);
        return;
    }
    CRefPtr<CFunctionNode> node = MakeRef<CFunctionNode>(lexer.token.text);
    OpenNode(node.Get());
    state = &CParser::xFunction3;
}

void CParser::xFunction3() {
    TraceState("xFunction3\n");
    if (Code(lexer) != eParenthesesLeft) {
        SetError(eExpectedParenthesisOpen);
        return;
    }
    PushContinuation(&CParser::xFunction4);
    state = &CParser::ArgDeclaration1;
}

void CParser::xFunction4() {
    TraceState("xFunction4\n");
    if (Code(lexer) != eParenthesesRight) {
        SetError(eExpectedParenthesisClose);
        return;
    }
    CTokenNode* cls = FindParent(currentNode.Get(), eClass, eRoot, 0);
    if (!cls || currentNode->code != eFunction) {
        SetError(eInternalError);
        return;
    }
    if (!static_cast<CClassNode*>(cls)->AddFunctionNode(
            static_cast<CFunctionNode*>(currentNode.Get()))) {
        SetError(eFunctionAlreadyDefined);
        return;
    }
    state = &CParser::xFunction5;
}

void CParser::xFunction5() {
    if (Code(lexer) == eButton) {
        state = &CParser::xFunction6;
        return;
    }
    lexer.UngetToken();
    PushContinuation(&CParser::xFunction7);
    state = &CParser::CommandBlock1;
}

void CParser::xFunction6() {
    TraceState("xFunction6\n");
    if (Code(lexer) == eQuotedString) {
        // A function records no caption: the clause only chooses the body form.
        PushContinuation(&CParser::xFunction7);
        state = &CParser::CommandBlock1;
        return;
    }
    if (Code(lexer) != eText) {
        SetError(eExpectedCaptionOrEnum);
        return;
    }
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
    lexer.UngetToken();
    CloseNode();
    state = &CParser::xFunction1;
}

// --- commands ---

void CParser::xCommand1() {
    TraceState("xCommand1\n");
    if (Code(lexer) == eCommand) {
        state = &CParser::xCommand2;
        return;
    }
    lexer.UngetToken();
    if (Code(lexer) == eFunction) {
        PushContinuation(&CParser::xCommand1);
        state = &CParser::xFunction1;
        return;
    }
    PopContinuation();
}

void CParser::xCommand2() {
    TraceState("xCommand2\n");
    if (Code(lexer) != eText) {
        SetError(eExpectedCommandName);
        return;
    }
    CRefPtr<CCommandNode> node = MakeRef<CCommandNode>(lexer.token.text);
    OpenNode(node.Get());
    state = &CParser::xCommand3;
}

void CParser::xCommand3() {
    TraceState("xCommand3\n");
    if (Code(lexer) != eParenthesesLeft) {
        SetError(eExpectedParenthesisOpen);
        return;
    }
    PushContinuation(&CParser::xCommand4);
    state = &CParser::ArgDeclaration1;
}

void CParser::xCommand4() {
    TraceState("xCommand4\n");
    if (Code(lexer) != eParenthesesRight) {
        SetError(eExpectedParenthesisClose);
        return;
    }
    if (currentNode->code != eCommand || !baseClass) {
        SetError(eInternalError);
        return;
    }
    CCommandNode* command = static_cast<CCommandNode*>(currentNode.Get());
    i32 slot = baseClass->FindCommand(command->name.GetText(), command->GetVariables());
    if (slot < 0) {
        SetError(eUnknownCommand);
        return;
    }
    CTokenNode* cls = FindParent(command, eClass, eRoot, 0);
    if (!cls) {
        SetError(eInternalError);
        return;
    }
    CClassNode* classNode = static_cast<CClassNode*>(cls);
    if (slot >= classNode->commandNodes.GetSize()) {
        SetError(eUnknownCommand);
        return;
    }
    if (classNode->commandNodes[slot]) {
        SetError(eCommandAlreadyDefined);
        return;
    }
    classNode->commandNodes[slot] = command;
    command->slot = slot;
    state = &CParser::xCommand5;
}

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

// The command node whose head is being read, or null after the internal error.
static CCommandNode* CurrentCommand(CParser& p) {
    if (!p.currentNode || p.currentNode->code != eCommand) {
        p.SetError(eInternalError);
        return nullptr;
    }
    return static_cast<CCommandNode*>(p.currentNode.Get());
}

void CParser::xCommand6() {
    TraceState("xCommand6\n");
    CCommandNode* command = CurrentCommand(*this);
    if (!command) return;
    if (command->optionsSeen & 2) {
        SetError(eCaptionAlreadyDefined);
        return;
    }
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
    command->optionsSeen |= 2;
    state = &CParser::xCommand5;
}

void CParser::xCommand7() {
    TraceState("xCommand7\n");
    CCommandNode* command = CurrentCommand(*this);
    if (!command) return;
    if (command->optionsSeen & 1) {
        SetError(eDescriptionAlreadyDefined);
        return;
    }
    if (Code(lexer) != eQuotedString) {
        SetError(eExpectedDescription);
        return;
    }
    command->description = lexer.token.text;
    command->descriptionId = 0;
    command->optionsSeen |= 1;
    state = &CParser::xCommand5;
}

void CParser::xCommand8() {
    TraceState("xCommand8\n");
    CCommandNode* command = CurrentCommand(*this);
    if (!command) return;
    if (command->optionsSeen & 4) {
        SetError(ePriorityAlreadyDefined);
        return;
    }
    if (Code(lexer) != eNumber) {
        // No message speaks of a missing priority; "expected value" says it.
        SetError(eExpectedValue);
        return;
    }
    i32 value = lexer.token.number;
    if (value < 0 || value > 255) {
        SetError(ePriorityOutOfRange);
        return;
    }
    command->commandPriority = value;
    command->optionsSeen |= 4;
    state = &CParser::xCommand5;
}

void CParser::xCommand9() {
    TraceState("xCommand9\n");
    CCommandNode* command = CurrentCommand(*this);
    if (!command) return;
    if (command->optionsSeen & 8) {
        SetError(eHotKeyAlreadyDefined);
        return;
    }
    command->optionsSeen |= 8;
    command->commandFlags |= 1;
    lexer.UngetToken();
    state = &CParser::xCommand5;
}

void CParser::xCommand10() {
    TraceState("xCommand10\n");
    CCommandNode* command = CurrentCommand(*this);
    if (!command) return;
    if (command->optionsSeen & 16) {
        SetError(eHiddenAlreadyDefined);
        return;
    }
    command->optionsSeen |= 16;
    command->commandFlags |= 2;
    lexer.UngetToken();
    state = &CParser::xCommand5;
}

void CParser::xCommand11() {
    TraceState("xCommand9\n");
    lexer.UngetToken();
    CloseNode();
    state = &CParser::xCommand1;
}

// --- parameters ---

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
        break;
    default:
        break;
    }
    // An unknown type name ends the list; the head's ')' test reports it.
    lexer.UngetToken();
    PopContinuation();
}

// Adds the parameter in lexer.token to the routine node under declaration.
static void AddParameter(CParser& p, CType* type) {
    if (p.lexer.token.code != eText) {
        p.SetError(eExpectedVariableName);
        return;
    }
    CVariableList* list = CParser::GetRoutineVariables(p.currentNode.Get());
    if (!list) {
        p.SetError(eInternalError);
        return;
    }
    if (list->Find(p.lexer.token.text)) {
        p.SetError(eVariableAlreadyDefined);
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
