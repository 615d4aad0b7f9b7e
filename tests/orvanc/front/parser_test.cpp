// The parser's declaration states: a table of sources per error code with
// its message and line, and the trees of sources it accepts (classes,
// declarations, parameter lists, command options, trace names).
#include "parser_test_util.h"

#include "translation.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using namespace parser_test;

namespace {

struct ErrorCase {
    // Label passed to SCOPED_TRACE, so a failing row names itself in the test output.
    const char* what;
    std::string source;
    // Expected ParseResult::code; several codes share a message, so the code is checked
    // separately.
    CompileError code;
    // Expected text, compared both on its own and inside the diagnostic line. For
    // eExpectedFunctionName it is "Internal compiler error", because that code has no text of its
    // own.
    const char* message;
    // One-based line of the failing token, also written into "script.c(N)" in the diagnostic.
    i32 line;
};

// Fixture with nothing of its own; it only groups the rejecting tests under one name.
class ParserErrors : public ParserFixture {};

TEST_F(ParserErrors, EveryCodeOfTheDeclarationStates) {
    const ErrorCase cases[] = {
        // class head and body
        {"unknown class", "\n tonk \"u\" {}", eUnknownType, "unknown type 'tonk'", 2},
        {"class name is case-sensitive", "Unit \"u\" {}", eUnknownType, "unknown type 'Unit'", 1},
        {"no quoted name", "unit\n{ }", eExpectedClassName, "Expected class name", 2},
        {"no class body", "unit \"u\"\n;", eExpectedBraceOpen, "Expected '{'", 2},
        {"first token no name", "int x;", eExpectedEndOfFile, "Expected end of file", 1},
        {"text after the class", "unit \"u\" { }\n\nx", eExpectedEndOfFile, "Expected end of file",
         3},
        {"member after a state", Head("state S { }\nint x;\n}"), eExpectedBraceClose,
         "Expected '}'", 4},
        {"state after an event", Head("event Tick() { }\nstate S { }\n}"), eExpectedBraceClose,
         "Expected '}'", 4},
        {"event after a command", Head("command Stop() { }\nevent Tick() { }\n}"),
         eExpectedBraceClose, "Expected '}'", 4},
        {"end inside the class body", Head("int x;\n"), eExpectedBraceClose, "Expected '}'", 3},
        {"string member ends the members", Head("string s;\n}"), eExpectedBraceClose,
         "Expected '}'", 3},
        // consts (they go into the shared base class, so each case has its own names)
        {"consts without brace", Head("consts ;"), eExpectedBraceOpen, "Expected '{'", 3},
        {"constant without name", Head("consts {\n 5"), eExpectedConstantName,
         "expected constant name", 4},
        {"constant twice", Head("consts { a = 1;\n a = 2; }"), eConstantAlreadyDefined,
         "constant already defined 'a'", 4},
        {"constant of the base class", Head("consts { unitHarvester = 1; }"),
         eConstantAlreadyDefined, "constant already defined 'unitHarvester'", 3},
        {"constant without '='", Head("consts { b 1; }"), eExpectedAssign, "expected '='", 3},
        {"negative constant", Head("consts { c = -1; }"), eExpectedValue, "expected value", 3},
        {"constant without ';'", Head("consts { d = 1 }"), eExpectedSemicolon, "Expected ';'", 3},
        // members
        {"int member twice", Head("int x;\nint x;"), eVariableAlreadyDefined,
         "variable already defined 'x'", 4},
        {"object member twice", Head("int x;\nunit x;"), eVariableAlreadyDefined,
         "variable already defined 'x'", 4},
        {"int without name", Head("int ;"), eExpectedVariableName, "Expected variable name", 3},
        {"object without name", Head("unit 5;"), eExpectedVariableName, "Expected variable name",
         3},
        {"initial value", Head("int x = 3;"), eExpectedSemicolon, "Expected ';'", 3},
        {"two names", Head("int x, y;"), eExpectedSemicolon, "Expected ';'", 3},
        {"array without ']'", Head("int x[;"), eExpectedSemicolon, "Expected ';'", 3},
        {"array with size", Head("int x[5];"), eExpectedSemicolon, "Expected ';'", 3},
        {"array without ';'", Head("int x[] y"), eExpectedSemicolon, "Expected ';'", 3},
        {"object member without ';'", Head("unit a b"), eExpectedSemicolon, "Expected ';'", 3},
        // enumerations
        {"enum without name", Head("enum 5"), eInternalError, "Internal compiler error", 3},
        {"enum named like a member", Head("int e;\nenum e { multi : \"a\" }"),
         eVariableAlreadyDefined, "variable already defined 'e'", 4},
        {"enum without brace", Head("enum e ;"), eExpectedBraceOpen, "Expected '{'", 3},
        {"enum item not quoted", Head("enum e { 5 }"), eExpectedQuotedString,
         "Expected quoted string", 3},
        {"enum without multi", Head("enum e {\n \"a\",\n \"b\"\n }"), eExpectedBraceClose,
         "Expected '}'", 6},
        {"enum without ','", Head("enum e { \"a\" \"b\" }"), eExpectedBraceClose, "Expected '}'",
         3},
        {"multi without ':'", Head("enum e { multi \"a\" }"), eExpectedColon, "expected ':'", 3},
        {"multi item not quoted", Head("enum e { multi : x }"), eExpectedQuotedString,
         "Expected quoted string", 3},
        {"item after multi", Head("enum e { multi : \"a\", \"b\" }"), eExpectedBraceClose,
         "Expected '}'", 3},
        {"enum in a routine", Head("event Tick()\n{\n enum e { multi : \"a\" }"), eEnumOutsideClass,
         "Enum must be declared as a class member", 5},
        {"enum in a routine named like a local",
         Head("event Tick() {\n int e;\n enum e { multi : \"a\" }"), eVariableAlreadyDefined,
         "variable already defined 'e'", 5},
        // states
        {"state without name", Head("state ;"), eExpectedStateName, "Expected state name", 3},
        {"state body twice", Head("state S { }\nstate S { }"), eStateAlreadyDefined,
         "State already defined 'S'", 4},
        {"state named, never defined", Head("state S;\n}\n"), eUndefinedState,
         "Undefined state 'S'", 3},
        {"undefined state outweighs text after the class", Head("state S;\n}\nx"), eUndefinedState,
         "Undefined state 'S'", 3},
        {"state names are case-sensitive", Head("state Idle;\nstate idle { }\n}"), eUndefinedState,
         "Undefined state 'Idle'", 3},
        // events
        {"event without name", Head("event (int a)"), eExpectedEventName, "Expected event name", 3},
        {"event without '('", Head("event Tick { }"), eExpectedParenthesisOpen, "Expected '('", 3},
        {"event without ')'", Head("event Hit(int a b"), eExpectedParenthesisClose, "Expected ')'",
         3},
        {"event with unknown parameter type", Head("event Hit(foo a)"), eUnknownType,
         "unknown type 'foo'", 3},
        {"unknown event", Head("event Tock() { }"), eUnknownEvent, "Unknown kind of event 'Tock'",
         3},
        {"event with other parameters", Head("event Hit(string s) { }"), eUnknownEvent,
         "Unknown kind of event 'Hit'", 3},
        {"event of a derived class", Head("event Fire() { }"), eUnknownEvent,
         "Unknown kind of event 'Fire'", 3},
        {"event twice", Head("event Tick() { }\nevent Tick() { }"), eEventAlreadyDefined,
         "Event already defined 'Tick'", 4},
        // parameters
        {"int parameter twice", Head("event Move(int a, int a)"), eVariableAlreadyDefined,
         "variable already defined 'a'", 3},
        {"string parameter twice", Head("event Move(int a, string a)"), eVariableAlreadyDefined,
         "variable already defined 'a'", 3},
        {"object parameter twice", Head("event Move(int a, unit a)"), eVariableAlreadyDefined,
         "variable already defined 'a'", 3},
        {"int parameter without name", Head("event Hit(int)"), eExpectedVariableName,
         "Expected variable name", 3},
        {"string parameter without name", Head("event Named(string 5)"), eExpectedVariableName,
         "Expected variable name", 3},
        {"object parameter without name", Head("event Seen(unit ,)"), eExpectedVariableName,
         "Expected variable name", 3},
        // functions
        {"function without int", Head("function string f() { }"), eExpectedReturnType,
         "expected return type name", 3},
        {"function without name", Head("function int (int a)"), eExpectedFunctionName,
         "Internal compiler error", 3},
        {"function without '('", Head("function int f { }"), eExpectedParenthesisOpen,
         "Expected '('", 3},
        {"function without ')'", Head("function int f(int a;"), eExpectedParenthesisClose,
         "Expected ')'", 3},
        {"function twice", Head("function int f(int a) { }\nfunction int f(int b) { }"),
         eFunctionAlreadyDefined, "Function already defined 'f'", 4},
        {"function button not a caption", Head("function int f() button 5 { }"),
         eExpectedCaptionOrEnum, "Expected button's caption or enum variable", 3},
        {"function button not an enum", Head("int x;\nfunction int f() button x { }"),
         eExpectedCaptionOrEnum, "Expected button's caption or enum variable", 4},
        // commands
        {"command without name", Head("command 5"), eExpectedCommandName, "Expected command name",
         3},
        {"command without '('", Head("command Stop { }"), eExpectedParenthesisOpen, "Expected '('",
         3},
        {"command without ')'", Head("command Move(int a, int b {"), eExpectedParenthesisClose,
         "Expected ')'", 3},
        {"unknown command", Head("command Go() { }"), eUnknownCommand,
         "Unknown kind of command 'Go'", 3},
        {"command twice", Head("command Stop() { }\ncommand Stop() { }"), eCommandAlreadyDefined,
         "Command already defined 'Stop'", 4},
        {"button twice", Head("command Stop() button \"a\"\n button \"b\" { }"),
         eCaptionAlreadyDefined, "button caption already defined", 4},
        {"second button is tested first", Head("command Stop() button \"a\" button 5"),
         eCaptionAlreadyDefined, "button caption already defined", 3},
        {"button not a caption", Head("command Stop() button 5 { }"), eExpectedCaptionOrEnum,
         "Expected button's caption or enum variable", 3},
        {"button names an int", Head("int x;\ncommand Stop() button x { }"), eExpectedCaptionOrEnum,
         "Expected button's caption or enum variable", 4},
        {"button names nothing", Head("command Stop() button y { }"), eExpectedCaptionOrEnum,
         "Expected button's caption or enum variable", 3},
        {"description twice", Head("command Stop() description \"a\" description \"b\""),
         eDescriptionAlreadyDefined, "description already defined", 3},
        {"description not quoted", Head("command Stop() description 5"), eExpectedDescription,
         "expected description", 3},
        {"priority twice", Head("command Stop() priority 1 priority x"), ePriorityAlreadyDefined,
         "priority already defined", 3},
        {"priority out of range", Head("command Stop() priority 256 { }"), ePriorityOutOfRange,
         "priority out of range [0-255]", 3},
        {"priority without number", Head("command Stop() priority x { }"), eExpectedValue,
         "expected value", 3},
        {"priority too large", Head("command Stop() priority 99999999999 { }"), eNumberTooLarge,
         "Number too large (at most 2147483647)", 3},
        {"constant too large", Head("consts {\n big = 2147483648; }"), eNumberTooLarge,
         "Number too large (at most 2147483647)", 4},
        {"hotkey twice", Head("command Stop() hotkey\n hotkey { }"), eHotKeyAlreadyDefined,
         "hotkey already defined", 4},
        {"hidden twice", Head("command Stop() hidden hotkey hidden { }"), eHiddenAlreadyDefined,
         "hidden already defined", 3},
        {"command body missing", Head("command Stop() hotkey ;"), eExpectedBraceOpen,
         "Expected '{'", 3},
    };
    // For each row the result must be a failure that carries all four expected values.
    for (const ErrorCase& c : cases) {
        // Keeps the row's label attached to any failing EXPECT below.
        SCOPED_TRACE(c.what);
        ParseResult r = Parse(c.source);
        EXPECT_EQ(r.ok, 0);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.line, c.line);
        EXPECT_EQ(r.diagnostics,
                  "script.c(" + std::to_string(c.line) + ") : error C0000: " + c.message + "\n");
    }
}

// GetErrorMessage is called statically, with no parse, so these texts are checked directly from
// the message table.
TEST_F(ParserErrors, MessagesOfCodesWithoutAState) {
    // Codes that no state sets still have their texts; codes without a text
    // of their own, and values outside the table, read as internal errors.
    EXPECT_STREQ(CParser::GetErrorMessage(eExpectedVariableBeforeAssign),
                 "Expected variable name before '='");
    EXPECT_STREQ(CParser::GetErrorMessage(eIllegalParameters), "Illegal combination of parameters");
    EXPECT_STREQ(CParser::GetErrorMessage(eVariableReadOnly), "Variable is readonly");
    EXPECT_STREQ(CParser::GetErrorMessage(eUnexpectedParenthesisClose), "Unexpected ')'");
    EXPECT_STREQ(CParser::GetErrorMessage(eExpectedTranslatedString),
                 "expected string to translate");
    // Matched character for character against the table's text, so editing any of these strings
    // means editing the test too.
    EXPECT_STREQ(CParser::GetErrorMessage(eBinaryOperands),
                 "Dual opearator requires exactly 2 parameters");
    EXPECT_STREQ(CParser::GetErrorMessage(eExpectedColon), "expected ':'");
    // Covers codes that have no text of their own (eNoError, eExpectedFunctionName,
    // eExpectedWhile), eInternalError itself, and two values outside the table, -1 and 1000. The
    // streamed code names the failing value.
    for (i32 code : {i32(eNoError), i32(eExpectedFunctionName), i32(eExpectedWhile),
                     i32(eInternalError), -1, 1000})
        EXPECT_STREQ(CParser::GetErrorMessage(code), "Internal compiler error") << code;
}

// Fixture with nothing of its own, grouping the tests whose sources must parse.
class ParserAccepts : public ParserFixture {};

// Both an empty source and one holding only comments must succeed without diagnostics. They leave
// a bare Root and no base class, because no class head was ever read.
TEST_F(ParserAccepts, SourcesWithoutClass) {
    for (const char* source : {"", "// nothing\n/* at all */\n"}) {
        ParseResult r = Parse(source);
        EXPECT_EQ(r.ok, 1) << source;
        EXPECT_EQ(r.diagnostics, "");
        EXPECT_EQ(Dump(r.parser->rootNode.Get()), "(Root)");
        EXPECT_EQ(r.parser->baseClass.Get(), nullptr);
    }
}

// Far into a source of several read blocks an error still names its line.
TEST_F(ParserErrors, LineOfAnErrorBlocksIntoTheSource) {
    std::string body;
    for (int i = 0; i < 9000; ++i)
        body += "int m" + std::to_string(i) + ";\r\n";
    // The extra "int m8999;" is the duplicate that triggers eVariableAlreadyDefined.
    ParseResult r = Parse(Head(body + "int m8999;\r\n}"));
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.diagnostics, "script.c(9003) : error C0000: variable already defined 'm8999'\n");
}

TEST_F(ParserErrors, SourcesThatCannotBeOpened) {
    // Not an empty source: refused before the machine starts.
    std::string dir = TempDir() + "/a directory.c";
    // Creates a real directory with a .c name, so opening it as a file fails with EISDIR. The
    // other path is never created, which gives ENOENT.
    std::filesystem::create_directories(dir);
    const std::pair<std::string, int> sources[] = {{TempDir() + "/no such file.c", ENOENT},
                                                   {dir, EISDIR}};
    for (const auto& [path, err] : sources) {
        CParser parser;
        testing::internal::CaptureStderr();
        EXPECT_EQ(parser.ParseSource(path.c_str()), 0) << path;
#ifdef _WIN32
        // The system's words for it depend on the call that failed.
        EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with(
            path + "(0) : error C0000: Cannot open source file ("));
        (void)err;
#else
        // On non-Windows systems the message must end with strerror's text for the errno expected
        // for that path.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  path + "(0) : error C0000: Cannot open source file (" + strerror(err) + ")\n");
#endif
        // A failed open builds no tree at all, unlike an empty source, which yields a bare Root.
        EXPECT_EQ(parser.rootNode.Get(), nullptr);
    }
}

// One class that uses every section in the order the parser allows. Members and enums come first,
// then states, events and commands. Functions may appear between them, overloads are told apart by
// parameter types, and names differing in case ("Helper" and "helper") are separate functions.
TEST_F(ParserAccepts, WholeClass) {
    ParseResult r = Parse(R"(tank "Tank of the test"
{
    consts { speed = 3; range = 12; }
    int count;
    int marks[];
    unit leader;
    enum mode { "slow", "fast", multi : "both" }
    tank wing;
    state Idle;
    function int Helper(int a, string s,) { }
    state Attack { }
    state Idle { int t; unit u; int arr[]; int count; }
    event Seen(unit who) { }
    event Tick() { }
    function int Helper(string s) { }
    event Fire() { }
    command Aim(int at) { int count; }
    function int helper(string s) { }
    command Stop() { }
})");
    ASSERT_EQ(r.ok, 1) << r.message << " line " << r.line;
    // "state Idle;" leaves no node, so the children follow the order of the bodies. State numbers
    // are indexes in the state table, in order of first mention: Idle is #0 and Attack is #1. The
    // @ numbers on events and commands are slots, not source order: Tick is @0 though it comes
    // after Seen@2, and Stop is @3 though it comes after Aim@5.
    EXPECT_EQ(Dump(r.parser->rootNode.Get()), "(Root (Class tank (BlockInstruction"
                                              " (Function Helper (BlockInstruction))"
                                              " (State #1 (BlockInstruction))"
                                              " (State #0 (BlockInstruction))"
                                              " (Event Seen@2 (BlockInstruction))"
                                              " (Event Tick@0 (BlockInstruction))"
                                              " (Function Helper (BlockInstruction))"
                                              " (Event Fire@4 (BlockInstruction))"
                                              " (Command Aim@5 (BlockInstruction))"
                                              " (Function helper (BlockInstruction))"
                                              " (Command Stop@3 (BlockInstruction)))))");
    // The class's quoted caption is kept without its quotes.
    EXPECT_EQ(Str(r.parser->quotedClassName), std::string("Tank of the test"));
    // The base class is the type named by the source's first token, looked up with FindType.
    EXPECT_EQ(r.parser->baseClass.Get(), FindType("tank"));

    CClassNode* cls = ClassOf(r);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->base.Get(), FindType("tank"));
    CBlockNode* body = ClassBlockOf(r);
    // The trailing number is 2 for class members, 3 for parameters and 4 for locals of a routine
    // body, as the checks below show. $State and $Loop are entered before any declared member.
    EXPECT_EQ(Vars(body->variables.Get()), "$State:int:2 $Loop:int:2 count:int:2 marks:int[]:2 "
                                           "leader:unit:2 mode:enum:2 wing:tank:2");
    // $State is read-only to scripts, while $Loop is not.
    EXPECT_EQ(body->variables->Find("$State")->isReadOnly, 1u);
    EXPECT_EQ(body->variables->Find("$Loop")->isReadOnly, 0u);
    // An "int name[]" member uses the shared int-array type rather than a new type for each
    // declaration.
    EXPECT_EQ(body->variables->Find("marks")->type.Get(), g_pIntArrayType.Get());
    CType* mode = body->variables->Find("mode")->type.Get();
    // Three items: the two plain items in order, then the multi item last at index 2.
    ASSERT_EQ(mode->enumItems.GetSize(), 3);
    EXPECT_EQ(Str(mode->enumItems[0].text), std::string("slow"));
    EXPECT_EQ(Str(mode->enumItems[2].text), std::string("both"));
    // declaredEnum is left pointing at the type built for mode.
    EXPECT_EQ(r.parser->declaredEnum.Get(), mode);

    // Constants go into the base class's own type.
    CType* tank = FindType("tank");
    // The constants are stored on the tank type found by FindType, not on the class node. This is
    // why each const row in the error table uses names of its own.
    ASSERT_EQ(tank->constants.GetSize(), 2);
    EXPECT_EQ(Str(tank->constants[0].name), std::string("speed"));
    EXPECT_EQ(tank->constants[0].value, 3);
    EXPECT_EQ(tank->constants[1].value, 12);

    // States in order of first mention; both defined.
    ASSERT_EQ(r.parser->stateTable.GetSize(), 2);
    EXPECT_EQ(Str(r.parser->stateTable[0].name), std::string("Idle"));
    EXPECT_EQ(Str(r.parser->stateTable[1].name), std::string("Attack"));
    // Idle was declared first and given a body later, so its entry ends up defined.
    EXPECT_EQ(r.parser->stateTable[0].defined, 1u);
    EXPECT_EQ(r.parser->stateTable[0].reserved, 0u);
    // FindState returns the table index, or -1 when no name matches exactly; names are
    // case-sensitive.
    EXPECT_EQ(r.parser->FindState("Attack"), 1);
    EXPECT_EQ(r.parser->FindState("attack"), -1);

    // Locals, parameters, slots and functions.
    CTokenNode* idle = body->GetChild(2);
    // Child 2 is Idle's node (0 is Helper, 1 is Attack). Its locals may reuse a member's name
    // ("count") without an error.
    EXPECT_EQ(Vars(static_cast<CBlockNode*>(idle->GetChild(0))->variables.Get()),
              "t:int:4 u:unit:4 arr:int[]:4 count:int:4");
    // The trailing comma in "(int a, string s,)" is accepted and adds no parameter.
    auto* helper = static_cast<CFunctionNode*>(body->GetChild(0));
    EXPECT_EQ(Vars(helper->variables.Get()), "a:int:3 s:string:3");
    auto* seen = static_cast<CEventNode*>(body->GetChild(3));
    EXPECT_EQ(Vars(seen->variables.Get()), "who:unit:3");
    // Child 7 is Aim; its parameter table holds only "at".
    auto* aim = static_cast<CCommandNode*>(body->GetChild(7));
    EXPECT_EQ(Vars(aim->variables.Get()), "at:int:3");
    // The body's local "count" goes in the body block's own table, apart from the parameters and
    // the class member of the same name.
    EXPECT_EQ(Vars(static_cast<CBlockNode*>(aim->GetChild(0))->variables.Get()), "count:int:4");

    // Indexed by event slot, so its size comes from the slots rather than from the four events
    // declared. Slots 1 and 3 have no event and stay null. Slot 0 (Tick) is child 4 and slot 4
    // (Fire) is child 6.
    ASSERT_EQ(cls->eventNodes.GetSize(), 5);
    EXPECT_EQ(cls->eventNodes[0].Get(), body->GetChild(4));
    EXPECT_EQ(cls->eventNodes[1].Get(), nullptr);
    EXPECT_EQ(cls->eventNodes[2].Get(), seen);
    EXPECT_EQ(cls->eventNodes[4].Get(), body->GetChild(6));
    // Six command slots: Aim at 5, Stop at 3 (child 9), and the unused slots stay null.
    ASSERT_EQ(cls->commandNodes.GetSize(), 6);
    EXPECT_EQ(cls->commandNodes[5].Get(), aim);
    EXPECT_EQ(cls->commandNodes[3].Get(), body->GetChild(9));
    EXPECT_EQ(cls->commandNodes[0].Get(), nullptr);
    // One entry per function node, in source order: Helper(int, string), then Helper(string), then
    // helper (child 8).
    ASSERT_EQ(cls->functionNodes.GetSize(), 3);
    EXPECT_EQ(cls->functionNodes[0].Get(), helper);
    EXPECT_EQ(cls->functionNodes[2].Get(), body->GetChild(8));

    // The parse leaves the tree's current node at the root again.
    EXPECT_EQ(r.parser->currentNode.Get(), r.parser->rootNode.Get());
}

// Each source must parse, and the class block must hold exactly the listed members. A source that
// ends inside a routine body is accepted, while one that ends in the class's member list fails
// with eExpectedBraceClose. Priorities 0 and 255 are the inclusive bounds; 256 is rejected.
TEST_F(ParserAccepts, DeclarationEdges) {
    struct Case {
        const char* what;
        std::string source;
        std::string members;
    } cases[] = {
        {"enum with the multi item only", Head("enum e { multi : \"all\" }\n}"),
         "$State:int:2 $Loop:int:2 e:enum:2"},
        {"several enums, no ';' after them",
         Head("enum a { multi : \"x\" } enum b { \"y\", multi : \"z\" } int c;\n}"),
         "$State:int:2 $Loop:int:2 a:enum:2 b:enum:2 c:int:2"},
        {"member names are case-sensitive", Head("int x; int X; unit Unit;\n}"),
         "$State:int:2 $Loop:int:2 x:int:2 X:int:2 Unit:unit:2"},
        {"empty consts section", Head("consts { } int x;\n}"), "$State:int:2 $Loop:int:2 x:int:2"},
        {"priority 0 and 255",
         Head("command Stop() priority 0 { }\ncommand Move(int a, int b) priority 255 { }\n}"),
         "$State:int:2 $Loop:int:2"},
        {"a local named like a parameter and a member",
         Head("int a;\nevent Hit(int a) { int a; }\n}"), "$State:int:2 $Loop:int:2 a:int:2"},
        {"overloads by parameter type and names differing in case",
         Head("function int f(int a) { }\nfunction int f(string a) { }\n"
              "function int F(int a) { }\nfunction int f() { }\n}"),
         "$State:int:2 $Loop:int:2"},
        {"declared state given a body later", Head("state S;\nstate S { }\n}"),
         "$State:int:2 $Loop:int:2"},
        {"functions between states, events and commands",
         Head("function int a() { }\nstate S { }\nfunction int b() { }\nevent Tick() { }\n"
              "function int c() { }\ncommand Stop() { }\nfunction int d() { }\n}"),
         "$State:int:2 $Loop:int:2"},
        {"end inside a routine body", Head("int x;\nevent Tick() {\n x = 1;\n"),
         "$State:int:2 $Loop:int:2 x:int:2"},
    };
    // Every row reuses the same checks; only the member list differs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParseResult r = Parse(c.source);
        EXPECT_EQ(r.ok, 1) << r.message << " at line " << r.line;
        // Stops this row if no class block was built, since the next line reads through it.
        ASSERT_NE(ClassBlockOf(r), nullptr);
        EXPECT_EQ(Vars(ClassBlockOf(r)->variables.Get()), c.members);
    }
}

// A and B are declared first and take indexes 0 and 1. The nodes follow the order of the bodies
// (B, A, C), and C, first seen with a body, takes index 2.
TEST_F(ParserAccepts, DeclaredOnlyStateLeavesNoNode) {
    ParseResult r = Parse(Head("state A;\nstate B;\nstate B { }\nstate A { }\nstate C { }\n}"));
    ASSERT_EQ(r.ok, 1) << r.message;
    EXPECT_EQ(Dump(ClassBlockOf(r)),
              "(BlockInstruction (State #1 (BlockInstruction)) (State #0 (BlockInstruction))"
              " (State #2 (BlockInstruction)))");
    ASSERT_EQ(r.parser->stateTable.GetSize(), 3);
    EXPECT_EQ(Str(r.parser->stateTable[2].name), std::string("C"));
}

// Each head is placed alone in a class, so the function is child 0 and its parameters show depth
// 3. Parameter names may be spelled like keywords in other cases ("If", "INT").
TEST_F(ParserAccepts, ParameterLists) {
    struct Case {
        std::string head;
        std::string params;
    } cases[] = {
        {"function int f() { }", ""},
        {"function int f(int a,) { }", "a:int:3"},
        {"function int f(int a, string b, unit c, tank d) { }",
         "a:int:3 b:string:3 c:unit:3 d:tank:3"},
        {"function int f(int If, int INT) { }", "If:int:3 INT:int:3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        ParseResult r = Parse(Head(c.head + "\n}"));
        ASSERT_EQ(r.ok, 1) << r.message;
        auto* f = static_cast<CFunctionNode*>(ClassBlockOf(r)->GetChild(0));
        // Checks the node kind before the static_cast above is relied on.
        ASSERT_EQ(f->code, eFunction);
        EXPECT_EQ(Vars(f->variables.Get()), c.params);
        // The signature's parameter type count must match the parameter variables. The ternary
        // counts a missing table as zero, as with "f()".
        EXPECT_EQ(f->GetSignature()->paramTypes.GetSize(),
                  f->variables ? f->variables->GetCount() : 0);
    }
}

// Defaults with no options: empty texts, no enum, priority 128, no flags. optionsSeen has one bit
// per clause: description 1, button 2, priority 4, hotkey 8, hidden 16. So "description … priority
// 7" gives 5 and all five clauses give 31. commandFlags holds hotkey as 1 and hidden as 2, so both
// give 3.
TEST_F(ParserAccepts, CommandOptions) {
    struct Case {
        std::string options;
        const char* buttonText;
        const char* buttonEnum; // member name or null
        const char* description;
        i32 priority;
        u32 flags;
        u32 seen;
    } cases[] = {
        {"", "", nullptr, "", 128, 0, 0},
        {"button \"Go\"", "Go", nullptr, "", 128, 0, 2},
        {"button mode", "", "mode", "", 128, 0, 2},
        {"description \"Says\" priority 7", "", nullptr, "Says", 7, 0, 5},
        {"hotkey", "", nullptr, "", 128, 1, 8},
        {"hidden", "", nullptr, "", 128, 2, 16},
        {"hidden priority 255 hotkey button \"B\" description \"D\"", "B", nullptr, "D", 255, 3,
         31},
        {"priority 0", "", nullptr, "", 0, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // The enum mode is declared before the command so that "button mode" has an enum member to
        // refer to. Follow(unit u) sits in slot 4 whatever its options.
        ParseResult r = Parse(Head("enum mode { \"a\", multi : \"b\" }\ncommand Follow(unit u) " +
                                   c.options + " { int x; }\n}"));
        ASSERT_EQ(r.ok, 1) << r.message;
        // The command is child 0, because enum declarations leave no child node.
        auto* cmd = static_cast<CCommandNode*>(ClassBlockOf(r)->GetChild(0));
        ASSERT_EQ(cmd->code, eCommand);
        EXPECT_EQ(cmd->slot, 4);
        EXPECT_EQ(Str(cmd->buttonText), std::string(c.buttonText));
        // The text ids stay 0 in every one of these parses, whether or not a caption or
        // description was given.
        EXPECT_EQ(cmd->buttonTextId, 0u);
        // An enum button stores the class block's variable entry for that member, so the two
        // pointers must be equal.
        if (c.buttonEnum) {
            EXPECT_EQ(cmd->buttonEnum.Get(), ClassBlockOf(r)->variables->Find(c.buttonEnum));
        } else {
            EXPECT_EQ(cmd->buttonEnum.Get(), nullptr);
        }
        EXPECT_EQ(Str(cmd->description), std::string(c.description));
        EXPECT_EQ(cmd->descriptionId, 0u);
        EXPECT_EQ(cmd->commandPriority, c.priority);
        EXPECT_EQ(cmd->commandFlags, c.flags);
        EXPECT_EQ(cmd->optionsSeen, c.seen);
        // Options leave no child nodes; only the body block appears in the dump.
        EXPECT_EQ(Dump(cmd), "(Command Follow@4 (BlockInstruction))");
    }
}

TEST_F(ParserAccepts, FunctionButtons) {
    // The clause is checked and then leaves no trace on the function.
    for (const char* button : {"button \"Caption\"", "button mode"}) {
        SCOPED_TRACE(button);
        // The command test's enum is reused here, so the enum form of the clause has a valid
        // target.
        ParseResult r = Parse(Head("enum mode { multi : \"b\" }\nfunction int f(int a) " +
                                   std::string(button) + " { int b; }\n}"));
        ASSERT_EQ(r.ok, 1) << r.message;
        auto* f = static_cast<CFunctionNode*>(ClassBlockOf(r)->GetChild(0));
        EXPECT_EQ(Dump(f), "(Function f (BlockInstruction))");
        // The button clause does not change the body: its local b sits in the body block at depth
        // 4.
        EXPECT_EQ(Vars(static_cast<CBlockNode*>(f->GetChild(0))->variables.Get()), "b:int:4");
    }
}

// The states that a source passes through, one name per entry.
std::vector<std::string> g_Trace;
// Trace hook: each reported state name ends with '\n', which is checked and then stripped before
// the name is stored. The parser argument is ignored.
void RecordTrace(CParser*, const char* text) {
    std::string s(text);
    EXPECT_EQ(s.back(), '\n');
    s.pop_back();
    g_Trace.push_back(s);
}

// Parses source from a written file with RecordTrace installed and returns the recorded names
// joined by single spaces. The parse result is ignored, and captured stderr is discarded so that
// any report stays out of the test output.
std::string TraceOf(const std::string& source) {
    // g_Trace is global, so entries from a previous call must be cleared first.
    g_Trace.clear();
    CParser p;
    p.traceHook = RecordTrace;
    std::string path = WriteSource(source);
    testing::internal::CaptureStderr();
    p.ParseSource(path.c_str());
    testing::internal::GetCapturedStderr();
    std::string s;
    for (const std::string& t : g_Trace)
        s += (s.empty() ? "" : " ") + t;
    return s;
}

// Even an empty class body visits each section's entry state in a fixed order: consts,
// declarations, states, events, functions, then commands.
TEST_F(ParserAccepts, TraceNames) {
    // ClassBlock5 reports itself as its sister ClassBlock4; xEnd is silent.
    EXPECT_EQ(TraceOf("unit \"u\" { }"),
              "xStart Class1 Class2 ClassBlock1 Consts1 ClassBlock1b Declaration1 ClassBlock2 "
              "State1 ClassBlock3 Event1 ClassBlock4 xFunction1 ClassBlock4 xCommand1 "
              "ClassBlock6 Class3");
    // Declaration2type as Declaration2, Declaration2d without trace.
    std::string members = TraceOf("unit \"u\" { unit a; int b[]; }");
    // Only this stretch is searched for. "unit a;" goes through Declaration1 to Declaration3, and
    // "int b[];" goes through Declaration2b and Declaration2c before the member list ends.
    EXPECT_NE(members.find("Declaration1 Declaration2 Declaration3 Declaration1 Declaration2 "
                           "Declaration2b Declaration2c Declaration1 ClassBlock2"),
              std::string::npos)
        << members;
    // xCommand5 is silent, xCommand11 reports itself as xCommand9,
    // ArgDeclaration2type as ArgDeclaration2.
    std::string command = TraceOf("unit \"u\" { command Follow(unit u) hotkey { } }");
    // The head of a command: name, '(', one parameter through the ArgDeclaration states, then the
    // option loop.
    EXPECT_NE(command.find("xCommand1 xCommand2 xCommand3 ArgDeclaration1 ArgDeclaration2 "
                           "ArgDeclaration3 xCommand4 xCommand9 "),
              std::string::npos)
        << command;
    // The tail of that trace: back at xCommand1 to look for another command, then on to close the
    // class.
    EXPECT_NE(command.find(" xCommand9 xCommand1 ClassBlock6 Class3"), std::string::npos)
        << command;
    std::string function = TraceOf("unit \"u\" { function int f(string s) { } }");
    // A string parameter reports ArgDeclaration2string; this is the function head up to its body.
    EXPECT_NE(function.find("xFunction1 xFunction1b xFunction2 xFunction3 ArgDeclaration1 "
                            "ArgDeclaration2string ArgDeclaration3 xFunction4 "),
              std::string::npos)
        << function;
    // After the function, control returns to xFunction1 and then moves on to the states section.
    EXPECT_NE(function.find(" xFunction7 xFunction1 State1 ClassBlock3"), std::string::npos)
        << function;
}

TEST_F(ParserAccepts, TranslationWarnings) {
    AddTranslation("Known caption", "Known caption");
    std::string source = "unit \"Untranslated class\"\n{\n enum e { \"0042\", \"\", \"Known "
                         "caption\", multi : \"42a\" }\n command Stop() description \"Say\" { }\n}";
    // With warnings off, the same source must parse with no output at all.
    ParseResult quiet = Parse(source, false);
    EXPECT_EQ(quiet.ok, 1);
    EXPECT_EQ(quiet.diagnostics, "");
    ParseResult r = Parse(source, true);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.diagnostics,
              "script.c(1) : warning C0101: Unknown string to translate 'Untranslated class'\n"
              "script.c(3) : warning C0101: Unknown string to translate '42a'\n"
              "script.c(4) : warning C0101: Unknown string to translate 'Say'\n");
}

TEST_F(ParserAccepts, ContinuationStackAtTheEnd) {
    // The driver's xEnd and the one xStart pushes: the class pops to the
    // second, which ends the parse; the first stays.
    ParseResult r = Parse(Head("}"));
    ASSERT_EQ(r.ok, 1);
    // Only xEnd remains on the continuation stack, and the state has reached End.
    ASSERT_EQ(r.parser->continuations.GetSize(), 1);
    EXPECT_TRUE(r.parser->continuations[0] == &CParser::xEnd);
    EXPECT_TRUE(r.parser->state == &CParser::End);
}

} // namespace
