// Expressions as the parser builds and types them: shapes against an
// independent precedence model, the typing rules, and name resolution among
// members, parameters, locals and built-ins (also through long lists).
#include "e2e_util.h"
#include "expr_test_util.h"

#include <random>
#include <string>
#include <vector>

using namespace expr_test;

namespace {

// Parses generated class sources and checks the expressions the parser builds, the types it gives
// them, how names resolve and which errors it reports. Shape tests compare trees with an external
// Python model or with fixed tables. Type tests look at type names and at whether a node shares
// its type object with an operand. Resolution tests use sources where names clash or sit at the
// end of long declaration lists. Error tests require an exact code, message and line. Each case
// parses a fresh source, and tests that parse several sources that declare constants rebuild the
// model between parses.
class ExprShapes : public ExprFixture {};
class ExprTypes : public ExprFixture {};
class ExprResolution : public ExprFixture {};
class ExprErrors : public ExprFixture {};

// A random expression over the operators that the oracle models, tokens
// separated by blanks.
std::string RandomExpression(std::mt19937& rng, int depth) {
    static const char* const operands[] = {"a", "b", "c", "d", "1", "7"};
    static const char* const prefix[] = {"-", "+", "~"};
    static const char* const binary[] = {"*", "/", "%", "&", "^", "+", "-", "<", ">", "&&", "||"};
    // r runs 0 to 11: 0–2 give an operand, 3–4 a prefix operator, 5 parentheses and 6–11 a binary
    // operator. At depth 0 an operand is always returned, so depth 6 limits nesting to six levels.
    unsigned r = rng() % 12;
    if (depth == 0 || r < 3) return operands[rng() % 6];
    if (r < 5) return std::string(prefix[rng() % 3]) + " " + RandomExpression(rng, depth - 1);
    if (r < 6) return "( " + RandomExpression(rng, depth - 1) + " )";
    return RandomExpression(rng, depth - 1) + " " + binary[rng() % 11] + " " +
           RandomExpression(rng, depth - 1);
}

// Writes all expressions to one file, runs the oracle once, then reads one output line per
// expression in the same order: the expected shape, a tab, then a type name or "none".
TEST_F(ExprShapes, AgreeWithAnIndependentPrecedenceModel) {
    // A fixed seed makes the random expressions the same on every run, so a failure can be
    // reproduced.
    std::mt19937 rng(20240611);
    std::vector<std::string> expressions = {
        "a + b * c",   "a * b + c",   "( a + b ) * c", "a - b - c",
        "- - a",       "- a * b",     "a - - b",       "a < b && c > d || a",
        "a || b && c", "~ a % b / c", "a & b ^ c * d",
    };
    // The hand-written cases come first, and random ones fill the list up to 400.
    while (expressions.size() < 400)
        expressions.push_back(RandomExpression(rng, 6));

    std::string dir = TempDir();
    std::string in = dir + "/expressions.txt", out = dir + "/shapes.txt";
    {
        std::ofstream f(in);
        for (const std::string& e : expressions)
            f << e << "\n";
    }
    // TEST_SOURCE_DIR is joined to the neighbouring literals at compile time; every path is quoted
    // in case it holds blanks.
    std::string command = "python3 \"" TEST_SOURCE_DIR "/support/expr_shape_oracle.py\" \"" + in +
                          "\" \"" + out + "\"";
    // A trivial command tests for the interpreter first, so a missing python3 skips the test
    // instead of failing it.
    if (RunOracle("python3 -c pass", dir).status != 0) GTEST_SKIP() << "python3 is not available";
    ASSERT_EQ(RunOracle(command, dir).status, 0);
    std::ifstream f(out);
    for (const std::string& e : expressions) {
        std::string line;
        // A missing output line fails the test and names the expression the oracle gave no answer
        // for.
        ASSERT_TRUE(std::getline(f, line)) << e;
        // The line is split at its first tab. Without a tab, find returns npos, npos + 1 wraps to
        // 0, and both parts become the whole line.
        std::string shape = line.substr(0, line.find('\t'));
        std::string type = line.substr(line.find('\t') + 1);
        // The shape is compared even when typing fails, because the tree is still built when the
        // parser reports eInvalidType.
        ParseResult r = Parse(InState(e + ";"));
        SCOPED_TRACE(e);
        EXPECT_EQ(Shape(FirstExpression(r)), shape);
        // "none" means the oracle expects typing to reject the expression; any other value must
        // match the type of the root node.
        if (type == "none") {
            EXPECT_EQ(r.code, eInvalidType);
        } else {
            ASSERT_EQ(r.code, eNoError) << r.message;
            EXPECT_EQ(TypeName(FirstExpression(r)->type.Get()), type);
        }
    }
}

// Covers forms outside the oracle: assignment chains, increments, calls, indexing, member calls
// and named values. A shape is checked even when the code is an error. For example "i++;" still
// gives PlusPlusSufix(i), and "true + false" shows the constants as 1 and 0.
TEST_F(ExprShapes, SpecialForms) {
    struct Case {
        const char* statement;
        const char* shape;
        CompileError code;
    } cases[] = {
        {"a = b = c;", "Assign(a,Assign(b,c))", eNoError},
        {"x = a - -b;", "Assign(x,Minus(a,MinusUnary(b)))", eNoError},
        {"i++;", "PlusPlusSufix(i)", eInvalidType},
        {"++i;", "PlusPlus(i)", eNoError},
        {"- - ++i;", "MinusUnary(MinusUnary(PlusPlus(i)))", eNoError},
        {"!a;", "LogicalNot(a)", eNoError},
        {"GetX();", "GetX()", eNoError},
        {"Move2(a, b + c);", "Move2(a,Plus(b,c))", eNoError},
        {"Move2(a, (b));", "Move2(a,b)", eNoError},
        {"Move2(Move2(a, b), (c + d) * a);", "Move2(Move2(a,b),Multiply(Plus(c,d),a))", eNoError},
        {"x = arr[i];", "Assign(x,Brackets(arr,i))", eNoError},
        {"x = -arr[i];", "Assign(x,MinusUnary(Brackets(arr,i)))", eNoError},
        {"x = arr[arr[i]];", "Assign(x,Brackets(arr,Brackets(arr,i)))", eNoError},
        {"x = arr[GetX()];", "Assign(x,Brackets(arr,GetX()))", eNoError},
        {"x = arr[(i + 1)];", "Assign(x,Brackets(arr,Plus(i,1)))", eNoError},
        {"x = arr[arr[arr[i]]];", "Assign(x,Brackets(arr,Brackets(arr,Brackets(arr,i))))",
         eNoError},
        {"x = a & b | c;", "Assign(x,BitOr(BitAnd(a,b),c))", eNoError},
        {"x = a | b ^ c;", "Assign(x,BitOr(a,BitXor(b,c)))", eNoError},
        {"x = a | b + c;", "Assign(x,Plus(BitOr(a,b),c))", eNoError},
        {"x = a + b | c;", "Assign(x,BitOr(Plus(a,b),c))", eNoError},
        {"x = a == b != c;", "Assign(x,NE(EQ(a,b),c))", eInvalidType},
        {"arr[i] = 3;", "Assign(Brackets(arr,i),3)", eNoError},
        {"x = arr[i][j];", "Assign(x,Brackets(Brackets(arr,i),j))", eInvalidType},
        {"x = u.GetX() + t.GetX();", "Assign(x,Plus(u.GetX(),t.GetX()))", eNoError},
        {"x = state;", "Assign(x,$State)", eNoError},
        {"u = null;", "Assign(u,null)", eNoError},
        {"x = \"s\" == 1;", "Assign(x,EQ(\"s\",1))", eInvalidType},
        {"x = true + false;", "Assign(x,Plus(1,0))", eNoError},
        // A function name without '(' is a call without arguments.
        {"x = GetX;", "Assign(x,GetX())", eNoError},
        {"x = GetX + 1;", "Assign(x,Plus(GetX(),1))", eNoError},
        {"x = u.GetX * 2;", "Assign(x,Multiply(u.GetX(),2))", eNoError},
    };
    // Each statement is placed in state Idle after kMembers, with Move2 declared so that
    // two-argument calls resolve.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        std::string src = std::string(kMembers) +
                          "function int Move2(int p, int q) { return p; }\n"
                          "state Idle\n{\n" +
                          c.statement + "\n}\n}\n";
        ParseResult r = Parse(src);
        EXPECT_EQ(r.code, c.code) << r.message;
        EXPECT_EQ(Shape(FirstExpression(r)), c.shape);
    }
}

// After (a + b), the Plus node keeps priority 100 instead of its own operator's precedence, so the
// following * cannot take it apart; the Multiply node gets the precedence of eMultiply.
TEST_F(ExprShapes, ParenthesesLeaveAnOperandOfPriority100) {
    ParseResult r = Parse(InState("x = (a + b) * c;"));
    ASSERT_EQ(r.code, eNoError) << r.message;
    CTokenNode* assign = FirstExpression(r);
    ASSERT_EQ(Shape(assign), "Assign(x,Multiply(Plus(a,b),c))");
    CTokenNode* plus = assign->GetChild(1)->GetChild(0);
    EXPECT_EQ(plus->priority, 100);
    EXPECT_EQ(assign->GetChild(1)->priority, GetTokenPrecedence(eMultiply));
    // Every node of the finished expression is typed, and the sentinel is
    // the statement in the body.
    EXPECT_EQ(TypeName(plus->type.Get()), "int");
    // The expression hangs under an eHardStop node, and that node's parent is the body returned by
    // LastBody.
    EXPECT_EQ(assign->parent->code, eHardStop);
    EXPECT_EQ(assign->parent->parent, LastBody(r));
}

TEST_F(ExprTypes, RuleTable) {
    struct Case {
        const char* statement;
        const char* type; // of the expression, or "error" for error 4
    } cases[] = {
        {"x = a < b;", "error"},
        {"a < b && c;", "bool"},
        {"(a < b) == (c < d);", "error"},
        {"(a < b) + 1;", "error"},
        {"x = true;", "int"},
        {"x = !u;", "int"},
        {"-\"s\";", "int"},
        {"i++;", "error"},
        {"i--;", "error"},
        {"++i;", "int"},
        {"i = i + 1;", "int"},
        {"++5;", "error"},
        {"++GetX();", "error"},
        {"++state;", "int"},
        {"++arr[i];", "int"},
        {"u == null;", "bool"},
        {"null == u;", "bool"},
        {"null != null;", "bool"},
        {"u = null;", "unit"},
        {"x = null;", "int"},
        {"5 == u;", "error"},
        {"u == 5;", "error"},
        {"u = v;", "unit"},
        {"u == v;", "bool"},
        {"u = t;", "error"},
        {"u != t;", "error"},
        {"\"a\" == \"b\";", "error"},
        {"\"a\" + 1;", "error"},
        {"Pick(\"s\");", "int"},
        {"arr[i];", "int"},
        {"arr[\"s\"];", "error"},
        {"arr = arr;", "error"},
        {"arr == arr;", "error"},
        {"arr + 1;", "error"},
        {"x = Beep();", "error"},
        {"Beep();", "void"},
        {"u = Self();", "unit"},
        {"x = Self();", "error"},
        {"a && u;", "error"},
        {"3 = x;", "error"},
        // The result of arithmetic on null is a plain int, not a null.
        {"u = null + 1;", "error"},
        {"null + 1 == u;", "error"},
        {"x = null + 1;", "int"},
        {"x = -null;", "int"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        ParseResult r = Parse(InState(std::string("x = 1;\n") + c.statement));
        if (std::string(c.type) == "error") {
            EXPECT_EQ(r.code, eInvalidType);
            EXPECT_EQ(r.message, "Invalid type");
            EXPECT_EQ(r.line, 8);
            continue;
        }
        ASSERT_EQ(r.code, eNoError) << r.message;
        CTokenNode* body = LastBody(r);
        // GetChild(1) is the second statement, and its child 0 is the expression.
        CTokenNode* e = body->GetChild(1)->GetChild(0);
        EXPECT_EQ(TypeName(e->type.Get()), c.type);
    }
}

// Checks type object identity, not only type names. In e + 1 the result has the enum's own type
// object, with its one item. Unary minus makes a new int type. An assignment takes its left side's
// type object.
TEST_F(ExprTypes, SharedAndFreshResultTypes) {
    ParseResult r = Parse(std::string(kMembers) + "enum e { multi : \"m\" }\n" +
                          "state Idle\n{\n x = e + 1;\n x = 1 + e;\n x = -a;\n}\n}\n");
    ASSERT_EQ(r.code, eNoError) << r.message;
    CTokenNode* body = LastBody(r);
    // Statement 0 leads to its Assign node, whose child 1 is the right side e + 1.
    CTokenNode* enumPlus = body->GetChild(0)->GetChild(0)->GetChild(1);
    CType* enumType = enumPlus->GetChild(0)->type.Get();
    // Arithmetic hands on the left operand's type object itself.
    EXPECT_EQ(enumPlus->type.Get(), enumType);
    EXPECT_EQ(enumType->enumItems.GetSize(), 1);
    CTokenNode* intPlus = body->GetChild(1)->GetChild(0)->GetChild(1);
    EXPECT_EQ(intPlus->type.Get(), intPlus->GetChild(0)->type.Get());
    // A unary operator gives a plain int, not its operand's type.
    CTokenNode* minus = body->GetChild(2)->GetChild(0)->GetChild(1);
    EXPECT_NE(minus->type.Get(), minus->GetChild(0)->type.Get());
    EXPECT_EQ(minus->type->kind, eTypeInt);
    // An assignment has the left side's type.
    CTokenNode* assign = body->GetChild(0)->GetChild(0);
    EXPECT_EQ(assign->type.Get(), assign->GetChild(0)->type.Get());
}

// Builds nodes by hand without parsing. A bracket node counts as an lvalue even with no children.
// A constant and a plus node do not.
TEST_F(ExprTypes, LValuesAndRetries) {
    CRefPtr<CTokenNode> index = MakeRef<CTokenNode>(eBrackets);
    CRefPtr<CConstantNode> five = MakeRef<CConstantNode>(5);
    CRefPtr<CTokenNode> plus = MakeRef<CTokenNode>(ePlus);
    EXPECT_EQ(index->IsLValue(), 1);
    EXPECT_EQ(five->IsLValue(), 0);
    EXPECT_EQ(plus->IsLValue(), 0);
    // Missing operands give no type, and the node is typed again later.
    plus->SetChild(five.Get(), -1);
    EXPECT_EQ(plus->GetType(), nullptr);
    plus->SetChild(MakeRef<CConstantNode>(2).Get(), -1);
    ASSERT_NE(plus->GetType(), nullptr);
    // Once both operands exist, the sum's type is the very type object of its left operand, five.
    EXPECT_EQ(plus->GetType(), five->type.Get());
}

// Sources for the name lookups: members, script functions that share names
// with built-ins, a state named like a member.
std::string ResolutionSource(const std::string& body) {
    // Names here clash on purpose: member Patrol and state Patrol, Fire and fire differing only in
    // case, a parameter m named like member m, and in L a local n redeclaring parameter n.
    return std::string(kMembers) +
           "int m; int Patrol;\n"
           "function int Fire(int n) { return n; }\n"
           "function int fire(string s) { return 1; }\n"
           "function int Shared(int n) { return n; }\n"
           "function int Pick(unit w) { return 2; }\n"
           "function int Clash() { return 1; }\n"
           "function int P(int m) { return m; }\n"
           "function int L(int n) { int n; return n; }\n"
           "state Patrol { }\n"
           "state Idle\n{\n" +
           body + "\n}\n}\n";
}

// Linear search of the class's function nodes using IsSameName. Returns null when there is no
// class or no match.
CFunctionNode* FunctionNamed(const ParseResult& r, const char* name) {
    CClassNode* c = ClassOf(r);
    for (i32 i = 0; c && i < c->functionNodes.GetSize(); ++i)
        if (IsSameName(c->functionNodes[i]->name, name)) return c->functionNodes[i].Get();
    return nullptr;
}

// Each case names what the identifier must become. A member becomes an eText node with member
// storage. A state or constant becomes an eNumber. A function becomes an eFunctionName whose
// declaration says whether it is a script function.
TEST_F(ExprResolution, LookupOrder) {
    struct Case {
        const char* statement;
        const char* shape;
        const char* what; // the node the name became
    } cases[] = {
        {"x = m;", "Assign(x,m)", "member"},
        {"x = Patrol;", "Assign(x,Patrol)", "member"}, // a member hides a state
        {"x = Idle;", "Assign(x,1)", "state"},         // a state's index
        {"x = unitHarvester;", "Assign(x,7)", "constant"},
        {"x = Clash;", "Assign(x,3)", "constant"}, // hides the script and built-in Clash
        {"fire(1);", "Fire(1)", "script"},         // script names ignore case
        {"FIRE(1);", "Fire(1)", "script"},
        {"Shared(1);", "Shared(1)", "builtin"}, // the fitting built-in wins
        {"u.Pick(v);", "u.Pick(v)", "script"},  // fits only the script function
        {"u.Pick(1);", "u.Pick(1)", "builtin"},
        {"x = state;", "Assign(x,$State)", "member"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        ParseResult r = Parse(ResolutionSource(c.statement));
        ASSERT_EQ(r.code, eNoError) << r.message;
        CTokenNode* e = FirstExpression(r);
        EXPECT_EQ(Shape(e), c.shape);
        std::string what = c.what;
        // For an assignment the resolved name is the right side; a bare call is itself the node to
        // check.
        CTokenNode* n = e->code == eAssign ? e->GetChild(1) : e;
        if (what == "member") {
            ASSERT_EQ(n->code, eText);
            EXPECT_EQ(static_cast<CIdentifierNode*>(n)->variable->storage, eStorageMember);
        } else if (what == "state" || what == "constant") {
            EXPECT_EQ(n->code, eNumber);
        } else {
            ASSERT_EQ(n->code, eFunctionName);
            auto* f = static_cast<CFunctionNameNode*>(n);
            EXPECT_EQ(f->decl->isScript, what == "script" ? 1u : 0u);
        }
    }

    // Locals hide parameters, parameters hide members.
    ParseResult r = Parse(ResolutionSource(""));
    ASSERT_EQ(r.code, eNoError) << r.message;
    // The body's child 0 is the return statement, because local declarations add no statement
    // node. Its child 0 is the expression, and that expression's child 0 is the returned
    // identifier.
    auto returned = [](CFunctionNode* f) {
        CTokenNode* ret = f->GetChild(0)->GetChild(0);
        return static_cast<CIdentifierNode*>(ret->GetChild(0)->GetChild(0))->variable.Get();
    };
    // In P, parameter m hides member m; in L, the local n hides parameter n; in Fire, n is the
    // parameter.
    EXPECT_EQ(returned(FunctionNamed(r, "P"))->storage, eStorageParam);
    EXPECT_EQ(returned(FunctionNamed(r, "L"))->storage, eStorageLocal);
    EXPECT_EQ(returned(FunctionNamed(r, "Fire"))->storage, eStorageParam);
}

// The chosen declaration is found by the type of its only parameter. Pick(null) gets the int
// overload because null already fits the first declaration tried.
TEST_F(ExprResolution, OverloadsPickTheFirstFittingDeclaration) {
    struct Case {
        const char* statement;
        const char* parameter; // type of the chosen declaration's parameter
    } cases[] = {
        {"Pick(1);", "int"},    {"Pick(\"s\");", "string"},
        {"Pick(null);", "int"}, // null fits the first one
        {"Pick(u);", "unit"},   // the script's own Pick
        {"t.Aim(u);", "unit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        ParseResult r = Parse(ResolutionSource(c.statement));
        ASSERT_EQ(r.code, eNoError) << r.message;
        auto* f = static_cast<CFunctionNameNode*>(FirstExpression(r));
        ASSERT_EQ(f->decl->paramTypes.GetSize(), 1);
        EXPECT_EQ(TypeName(f->decl->paramTypes[0].Get()), c.parameter);
    }
    // Name resolution found the script function; the built-in that fits
    // replaces it, but the node remembers where the name was found.
    ParseResult r = Parse(ResolutionSource("Shared(1);"));
    auto* f = static_cast<CFunctionNameNode*>(FirstExpression(r));
    EXPECT_EQ(f->isClassFunction, 1u);
    EXPECT_EQ(f->decl->isScript, 0u);
    EXPECT_EQ(f->decl->returnType->kind, eTypeInt);
    // A call of a script function carries its signature, with its int result.
    r = Parse(ResolutionSource("fire(2);"));
    f = static_cast<CFunctionNameNode*>(FirstExpression(r));
    EXPECT_EQ(f->decl.Get(), FunctionNamed(r, "Fire")->GetSignature());
    EXPECT_EQ(f->object, nullptr);
}

// A class with many declarations of each kind, so that lookups go through
// the indexes of long lists; the names that matter come last.
std::string ManyDeclarations(const std::string& consts, const std::string& members,
                             const std::string& functions, const std::string& body) {
    const int n = 30;
    std::string s = "unit \"T\"\n{\nconsts\n{\n";
    for (int k = 0; k < n; ++k)
        s += "k" + std::to_string(k) + " = " + std::to_string(k) + ";\n";
    s += consts + "}\nint x;\n";
    for (int k = 0; k < n; ++k)
        s += "int m" + std::to_string(k) + ";\n";
    s += members;
    for (int k = 0; k < n; ++k)
        s += "function int g" + std::to_string(k) + "(int a) { return a; }\n";
    s += functions;
    for (int k = 0; k < n; ++k)
        s += "state s" + std::to_string(k) + " { }\n";
    return s + "state Idle\n{\n" + body + "\n}\n}\n";
}

// kx and k29 both fold to their values, giving Plus(5,29); G29 resolves to g29 despite the case;
// fire(1) resolves to Fire(int).
TEST_F(ExprResolution, LookupsAmongManyDeclarations) {
    ParseResult r = Parse(ManyDeclarations("kx = 5;\n", "int late;\n",
                                           "function int Fire(int n) { return n; }\n"
                                           "function int fire(string s) { return 1; }\n",
                                           "x = fire(1);\nx = kx + k29;\nx = m29 + late;\n"
                                           "x = s29;\nx = G29(2);\n"));
    ASSERT_EQ(r.code, eNoError) << r.message;
    EXPECT_EQ(Statements(LastBody(r)), "{Assign(x,Fire(1))} {Assign(x,Plus(5,29))} "
                                       "{Assign(x,Plus(m29,late))} {Assign(x,29)} "
                                       "{Assign(x,g29(2))}");
    // The first name ignoring case, then overloads of exactly that name:
    // Fire takes no string. (A parse adds its constants to the base class.)
    TearDown();
    SetUp();
    ParseResult bad = Parse(ManyDeclarations("", "",
                                             "function int Fire(int n) { return n; }\n"
                                             "function int fire(string s) { return 1; }\n",
                                             "x = FIRE(\"s\");"));
    // FIRE finds Fire first regardless of case, and then only overloads spelled exactly Fire are
    // tried. fire(string) is never considered, so no function fits.
    EXPECT_EQ(bad.code, eNoSuitableFunction) << bad.message;
}

// A duplicate constant, member or function is each rejected, and g7 counts as a duplicate even
// with a different parameter name. M29 and G7 differ from earlier names only in case and are
// accepted, although calls find names regardless of case.
TEST_F(ExprResolution, DuplicatesAmongManyDeclarations) {
    struct Case {
        const char *consts, *members, *functions;
        CompileError code;
    } cases[] = {
        {"k3 = 1;\n", "", "", eConstantAlreadyDefined},
        {"", "int m29;\n", "", eVariableAlreadyDefined},
        {"", "", "function int g7(int b) { return b; }\n", eFunctionAlreadyDefined},
        {"", "int M29;\n", "function int G7(int b) { return b; }\n", eNoError},
    };
    for (const Case& c : cases) {
        // The trace prints the expected code as a number, which tells the cases apart.
        SCOPED_TRACE(c.code);
        // Each parse adds the script's constants to the shared base class.
        TearDown();
        SetUp();
        ParseResult r = Parse(ManyDeclarations(c.consts, c.members, c.functions, "x = 1;"));
        EXPECT_EQ(r.code, c.code) << r.message;
    }
}

TEST_F(ExprErrors, EveryCodeOfTheExpressionStates) {
    struct Case {
        const char* statement;
        CompileError code;
        const char* message;
    } cases[] = {
        {"x = ;", eBinaryOperands, "Dual opearator requires exactly 2 parameters"},
        {"x = , a;", eBinaryOperands, "Dual opearator requires exactly 2 parameters"},
        {"x = a +;", eBinaryOperands, "Dual opearator requires exactly 2 parameters"},
        {"x = -;", ePrefixOperand, "Prefix opearator requires exactly 1 parameters"},
        {"x = a * !;", ePrefixOperand, "Prefix opearator requires exactly 1 parameters"},
        {"(a ;", eUnpairedParenthesis, "Unpaired '('"},
        {"x = ();", eUnpairedParenthesis, "Unpaired '('"},
        {"x = Pick(a;", eUnpairedParenthesis, "Unpaired '('"},
        {"x = a < b;", eInvalidType, "Invalid type"},
        {"Pick(i++);", eInvalidType, "Invalid type"},
        {"Pick(a < b);", eNoSuitableFunction, "Cannot find suitable function 'Pick(bool)'"},
        {"Pick(u);", eNoSuitableFunction, "Cannot find suitable function 'Pick(unit)'"},
        {"Pick(1, 2);", eNoSuitableFunction, "Cannot find suitable function 'Pick(int, int)'"},
        {"x = Pick;", eNoSuitableFunction, "Cannot find suitable function 'Pick()'"},
        {"Fire(\"s\");", eNoSuitableFunction, "Cannot find suitable function 'Fire(string)'"},
        // Argument lists on both sides of the longest one kept off the heap.
        {"Pick(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);", eNoSuitableFunction,
         "Cannot find suitable function 'Pick(int, int, int, int, int, int, int, int, int, int, "
         "int, int, int, int)'"},
        {"Pick(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);", eNoSuitableFunction,
         "Cannot find suitable function 'Pick(int, int, int, int, int, int, int, int, int, int, "
         "int, int, int, int, int)'"},
        {"Pick(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, "
         "24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40);",
         eNoSuitableFunction,
         "Cannot find suitable function 'Pick(int, int, int, int, int, int, int, int, int, int, "
         "int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, "
         "int, int, int, int, int, int, int, int, int, int, int, int, int)'"},
        {"x = a, b;", eCommaOutsideCall, "Found ',' without coresponding function"},
        {"x = (a, b);", eCommaOutsideCall, "Found ',' without coresponding function"},
        {"Pick(Pick(, a));", eCommaOutsideCall, "Found ',' without coresponding function"},
        {"x = zz;", eUnknownIdentifier, "Unknown variable, function or constants 'zz'"},
        {"x = n;", eUnknownIdentifier,
         "Unknown variable, function or constants 'n'"}, // another routine's
        {"u.Nope();", eUnknownMember, "Unknown member or function 'Nope'"},
        {"pl.GetX();", eUnknownMember, "Unknown member or function 'GetX'"},
        {"x.GetX();", eExpectedObjectBeforeDot, "Expected object before '.'"},
        {"x = state.GetX();", eExpectedObjectBeforeDot, "Expected object before '.'"},
        {"unitHarvester.GetX();", eExpectedObjectBeforeDot, "Expected object before '.'"},
        {"arr.GetX();", eExpectedObjectBeforeDot, "Expected object before '.'"},
        {"x = arr[u.GetX()];", eExpectedObjectBeforeDot, "Expected object before '.'"},
        {"u.Beep();", eIllegalAfterDot, "using this function after dot is illegal 'Beep'"},
        {"u.Dot(\"s\");", eIllegalAfterDot, "using this function after dot is illegal 'Dot'"},
        {"x = arr];", eUnpairedBracket,
         "Unpaired ']' (an index that holds an operator needs parentheses)"},
        {"x = arr[i + 1];", eUnpairedBracket,
         "Unpaired ']' (an index that holds an operator needs parentheses)"},
        {"x = arr[-i];", eUnpairedBracket,
         "Unpaired ']' (an index that holds an operator needs parentheses)"},
        {"x = 99999999999;", eNumberTooLarge, "Number too large (at most 2147483647)"},
        {"x = a + 2147483648;", eNumberTooLarge, "Number too large (at most 2147483647)"},
        {"Pick(4294967296);", eNumberTooLarge, "Number too large (at most 2147483647)"},
        {"return Idle, 99999999999;", eNumberTooLarge, "Number too large (at most 2147483647)"},
        // The expression ends before the stray token; the statement rejects it.
        {"x = arr[i] b + 1;", eExpectedSemicolon, "Expected ';'"},
        {"x = a b;", eExpectedSemicolon, "Expected ';'"},
        {"x = !a !b;", eExpectedSemicolon, "Expected ';'"},
        {"x = GetX() 1;", eExpectedSemicolon, "Expected ';'"},
    };
    // The source declares an array arr, a unit u and a player pl, so the member call cases can
    // reach an object that is not a unit, as well as non-objects.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        ParseResult r = Parse("unit \"T\"\n{\n"
                              "int x; int a; int b; int i; int arr[]; unit u; player pl;\n"
                              "function int Fire(int n) { return n; }\n"
                              "state Idle\n{\nx = 1;\n" +
                              std::string(c.statement) + "\nx = 2;\n}\n}\n");
        EXPECT_EQ(r.ok, 0);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.line, 8);
    }
}

// The first three inputs grow far past the limit in different ways: nesting, prefix chains and one
// long flat sum. All must stop with eExpressionTooLong, even the parentheses that are never
// closed. A sum of 1021 operands must still parse.
TEST_F(ExprErrors, TooLongExpressionsStopTheParse) {
    struct Case {
        const char* what;
        std::string statement;
        CompileError code;
    } cases[] = {
        {"parentheses", std::string(100000, '(') + "a", eExpressionTooLong},
        {"prefix operators", std::string(100000, '-') + "a;", eExpressionTooLong},
        {"a long sum",
         "x = a" +
             [] {
                 std::string s;
                 for (int n = 0; n < 100000; ++n)
                     s += " + a";
                 return s;
             }() +
             ";",
         eExpressionTooLong},
        {"just below the limit",
         "x = a" +
             [] {
                 std::string s;
                 for (int n = 0; n < 1020; ++n)
                     s += " + a";
                 return s;
             }() +
             ";",
         eNoError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParseResult r = Parse(InState(c.statement));
        EXPECT_EQ(r.code, c.code) << r.message;
        // Only the case expecting eNoError takes the else branch.
        if (c.code) {
            EXPECT_EQ(r.message, "Expression too long");
        } else {
            // Optimize runs over the whole 1021-term tree, and afterwards the first expression
            // must still be typed int.
            r.parser->rootNode->Optimize();
            EXPECT_EQ(TypeName(FirstExpression(r)->type.Get()), "int");
        }
    }
}

} // namespace
