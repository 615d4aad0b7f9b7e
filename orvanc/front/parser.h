#pragma once
// The parser: a machine of states, one per point of the grammar, each taking
// one token and naming the next state. No state recurses, so nesting costs
// the continuation stack, not the machine stack; the routine sink generates
// each routine as soon as it has been read.
#include "array.h"
#include "codemodule.h"
#include "errors.h"
#include "lexer.h"
#include "refcounted.h"
#include "sharedstring.h"
#include "tree.h"
#include "types.h"

// A state that the script names: its index in the state table is its index
// in the compiled module.
struct StateEntry {
    CSharedString name;
    u32 defined;  // 1 once the state's body has been read
    u32 reserved; // always 0
    i32 line;     // where the script first names it
};

class CParser;
// A parser state: the operation that receives the current token.
typedef void (CParser::*ParserState)();

// The built-in class of exactly that name (case-sensitive), or null.
CType* FindType(const char* name);

// The compiler context. The parser is a continuation-passing state machine:
// each state is a member operation that reads lexer.token, consumes it or
// hands it back (lexer.UngetToken) and sets the next state; nesting lives on
// the continuation stack, never in recursion.
class CParser {
  public:
    CParser();
    ~CParser();
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;

    // Parses a source up to End or Error: opens it, feeds the tokens to the
    // states, warns about untranslated strings and prints the one error
    // line. Returns 1 when the parse ended in End, 0 on an error (a source
    // that cannot be opened is one). The tree, the state table and the
    // declarations stay for the caller.
    int ParseSource(const char* sourceName);
    // One step of the driver loop: fetch a token, check it for translation,
    // hand it to the state.
    void Step(const char* sourceName);
    int IsFinished() const { return state == &CParser::End || state == &CParser::Error; }
    // After a parse that ended in End with a body still open (the file ended
    // where a statement may begin): warns with the number of blocks left
    // open and hands the open routine to the routine sink as read so far.
    void FinishOpenBody(const char* sourceName);

    void SetCheckTranslations(i32 on) { checkTranslations = on; }

    // --- the machine ---
    void PushContinuation(ParserState next);
    // Hands the current token back and enters rule, to go on at next after it.
    void Descend(ParserState next, ParserState rule);
    void PopContinuation();
    // Sets the error code and the final state Error; the error is reported
    // at the line of the current token.
    void SetError(i32 code);
    // The same for an error about a name, which the message ends with.
    void SetError(i32 code, const char* name);
    // The check that opens most states: true when the current token has the
    // code, else sets the error and returns false.
    bool Expect(i32 code, i32 error);
    // The message of the current error code.
    const char* GetErrorMessage() const;
    // The message of a code; "Internal compiler error" for a code without one.
    static const char* GetErrorMessage(i32 code);
    // The error as it is printed: the message, and the name that it is about
    // in quotes.
    CSharedString GetErrorText() const;
    // Index of the state of exactly that name, or -1.
    i32 FindState(const char* name) const;
    // eUndefinedState at the first state that was named but never given a body.
    void CheckStates();
    // The hook that every state calls on entry with its name and "\n".
    void TraceState(const char* text);

    // Tree helpers: to open a node is to attach it under the current node
    // and make it current; to close is to make the current node's parent
    // current; to attach leaves the current node as it is.
    void OpenNode(CTokenNode* node);
    void CloseNode();
    void AttachNode(CTokenNode* node);
    // The parameter list of the event, function or command node n, or null
    // when n is none of these.
    static CVariableList* GetRoutineVariables(CTokenNode* n);

    // --- states of the machine ---
    void xStart();
    void xEnd();
    void End();
    void Error();

    // --- states of the declaration grammar ---
    void Class1();
    void Class2();
    void Class3();
    void ClassBlock1();
    void ClassBlock1b();
    void ClassBlock2();
    void ClassBlock3();
    void ClassBlock4();
    void ClassBlock5();
    void ClassBlock6();
    void Consts1();
    void Consts2();
    void Consts3();
    void Consts4();
    void Consts5();
    void Consts6();
    void Declaration1();
    void Declaration2();
    void Declaration2b();
    void Declaration2c();
    void Declaration2d();
    void Declaration2type();
    void Declaration3();
    void Enum1();
    void Enum2();
    void Enum3();
    void Enum4();
    void Enum4b();
    void Enum5();
    void Enum7();
    void Enum8();
    void State1();
    void State2();
    void State3();
    void State4();
    void Event1();
    void Event2();
    void Event3();
    void Event4();
    void Event5();
    void xFunction1();
    void xFunction1b();
    void xFunction2();
    void xFunction3();
    void xFunction4();
    void xFunction5();
    void xFunction6();
    void xFunction7();
    void xCommand1();
    void xCommand2();
    void xCommand3();
    void xCommand4();
    void xCommand5();
    void xCommand6();
    void xCommand7();
    void xCommand8();
    void xCommand9();
    void xCommand10();
    void xCommand11();
    void ArgDeclaration1();
    void ArgDeclaration2();
    void ArgDeclaration2string();
    void ArgDeclaration2type();
    void ArgDeclaration3();

    // --- states of the statement grammar ---
    void Instruction1();
    void xSimpleInstruction1();
    void If1();
    void If2();
    void If3();
    void If4();
    void If5();
    void While1();
    void While2();
    void While3();
    void While4();
    void For1();
    void For2();
    void For3();
    void For4();
    void For5();
    void For6();
    void For7();
    void For8();
    void For9();
    void Do1();
    void Do2();
    void Do3();
    void Do4();
    void InstructionEnd1();
    void Assert1();
    void Verify1();
    void Return1();
    void Return2();
    void Return3();
    void Return4();
    void Return5();
    void StateInstr1();
    void StateInstr2();
    void StateInstr3();
    void Break1();
    void Break2();
    void Block1();
    void Block2();
    void EventBlock1();
    void EventBlock2();
    void EventBlock3();
    void FunctionBlock1();
    void FunctionBlock2();
    void FunctionBlock3();
    void CommandBlock1();
    void CommandBlock2();
    void CommandBlock3();
    void CommandBlock4();

    // --- states of the expression parser ---
    void Expression1();
    void Expression2();
    void Expression3();
    // Turns the identifier in lexer.token into a node, or sets an error.
    void ResolveIdentifier();
    // The parts of Expression2 and ResolveIdentifier.
    bool AdmitExpressionToken(i32& kind);
    void OpenLiteral();
    void OpenParenthesis();
    void NextCallArgument();
    void CloseParenthesis();
    void CloseBracket();
    void ResolveMember(const char* name);
    // True when the name was a local (or an error was set); lastBlock gets
    // the outermost block searched.
    bool ResolveLocal(const CNameKey& name, CTokenNode*& lastBlock);
    // key is the name's lookup key, shared by the scopes it visits.
    void ResolveClassName(const char* name, const CNameKey& key, CTokenNode* lastBlock);

    // --- fields, in the order of the compiler context ---
    i32 errorCode = 0;
    // The name that the error is about (empty for none) and its line.
    CSharedString errorName;
    i32 errorLine = 0;
    ParserState state = nullptr;
    CLexer lexer;
    CArray<ParserState> continuations;
    CRefPtr<CTokenNode> currentNode;
    CRefPtr<CTokenNode> rootNode;
    // Token class of the expression token before the current one.
    i32 previousClass = 0;
    // The built-in class that the source extends.
    CRefPtr<CType> baseClass;
    // The module under construction.
    CCodeModule codeModule;
    // Class type of a member, local or parameter under declaration.
    CRefPtr<CType> declaredType;
    // Enumeration whose items are being read.
    CRefPtr<CType> declaredEnum;
    // Name of an int member or local under declaration.
    CSharedString declaredName;
    CArray<StateEntry> stateTable;
    // The quoted string after the base class name.
    CSharedString quotedClassName;
    i32 checkTranslations = 1;
    // Blocks (the class body among them) that the end of the file left open
    // inside a body; 0 for a source whose braces all close.
    i32 openBlocksAtEnd = 0;
    // A line that says why strings warn (no usable language file), printed
    // once before the first C0101 warning; null for none.
    CSharedString translationNote;

    // Takes each routine once it has been read (the compiler generates it
    // there and then); null leaves the whole tree for the caller.
    CRoutineSink* routineSink = nullptr;
    // Closes the routine node that is current and hands it to routineSink.
    void CloseRoutineNode();

    // Observer of TraceState, for tests; null in the program.
    void (*traceHook)(CParser* parser, const char* text) = nullptr;

    // --- members of the expression and statement grammar ---
    // Limits that keep the recursive walks of the finished tree (code
    // generation, destruction) far from the end of the stack.
    static constexpr i32 kMaxNesting = kMaxParserNesting; // continuation stack entries
    // Whether a token of the column's class may follow one of the row's.
    static const i32 MayFollow[eTokenClassCount][eTokenClassCount];
    // Tokens taken so far by the expression being read.
    i32 expressionTokens = 0;
    // The sentinel of the expression being read, from Expression1 to
    // Expression3: every node of the expression lies below it, and none of
    // them is a scope, so names are looked up from its parent on.
    CTokenNode* expressionRoot = nullptr;
    // Picks the overload of a call from its arguments' types; 0 after
    // setting an error.
    int ResolveCall(CFunctionNameNode* call);
    // The condition that the current statement node has just read is empty:
    // sets eExpectedCondition and returns true.
    bool IsEmptyCondition();
    // --- end of the expression and statement members ---

  private:
    // Positions of the names in stateTable, which only grows.
    mutable CNameIndex stateIndex;
};
