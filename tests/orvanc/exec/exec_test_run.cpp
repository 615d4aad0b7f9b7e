// Modules written by the compiler, run routine by routine in the emulator.
// Every run is also checked for the routine convention (pop, saved
// registers, memory, instruction cap) by the machine itself.
#include "exec_compile.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

using namespace exec;

namespace {

// A table loop stops after this many failures, so that one fault does not
// flood the log.
constexpr int kMaxFailures = 12;

// A member r and an identity function; passing an operand through id forces the code that keeps
// the left operand in a temporary during a call.
const char* const kPrelude = "int r;\n"
                             "function int id(int x) { return x; }\n";
// Member offsets are multiples of 4, with $State at 0 and $Loop at 4.
constexpr u32 kR = 8; // the member r, after $State and $Loop

// Formats the values as "(a, b, ...)" for failure messages.
std::string Args(const std::vector<i32>& v) {
    std::string s = "(";
    for (size_t i = 0; i < v.size(); ++i)
        s += (i ? ", " : "") + std::to_string(v[i]);
    return s + ")";
}

// Converts each value bit for bit, so -1 becomes 0xFFFFFFFF.
std::vector<u32> Words(const std::vector<i32>& v) {
    return std::vector<u32>(v.begin(), v.end());
}

// One run against the expected EAX; false once too many runs have failed.
bool Expect(const RunResult& r, i32 expected, const std::string& what, int& failures) {
    // A failed run counts as a mismatch and reports its error instead of EAX.
    if (r.Ok() && static_cast<i32>(r.eax) == expected) return true;
    ADD_FAILURE() << what << ": "
                  << (r.Ok() ? "EAX " + std::to_string(static_cast<i32>(r.eax)) + ", expected " +
                                   std::to_string(expected)
                             : r.error);
    // Returns true until the twelfth failure, so a caller can go on through its table until then
    // and stop at that point.
    return ++failures < kMaxFailures;
}

// The 32-bit result of a op b; false where the CPU traps (a division by
// zero, INT_MIN / -1), as it does for the game.
bool Reference(const std::string& op, i32 a, i32 b, i32& out) {
    // +, - and * are done on unsigned values so overflow wraps without undefined behaviour:
    // INT_MAX + 1 gives INT_MIN, as the 32-bit CPU does.
    const u32 ua = static_cast<u32>(a), ub = static_cast<u32>(b);
    // The two cases the CPU traps on are reported before any C++ division could run into them.
    if ((op == "/" || op == "%") && (b == 0 || (a == INT_MIN && b == -1))) return false;
    if (op == "+") out = static_cast<i32>(ua + ub);
    // An operator not listed leaves out unchanged and still returns true.
    if (op == "-") out = static_cast<i32>(ua - ub);
    if (op == "*") out = static_cast<i32>(ua * ub);
    if (op == "/") out = a / b; // truncates toward zero, as IDIV does
    if (op == "%") out = a % b;
    if (op == "&") out = a & b;
    if (op == "^") out = a ^ b;
    if (op == "|") out = a | b;
    return true;
}

bool Compare(const std::string& op, i32 a, i32 b) {
    // Any operator not listed is taken as "!=".
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    if (op == ">=") return a >= b;
    if (op == "==") return a == b;
    return a != b;
}

// Includes both extremes, so wrapping, INT_MIN / -1 and the sign of % are all covered.
const std::vector<i32> kValues = {-1, 0, 1, 7, -7, INT_MIN, INT_MAX};

TEST(ExecArithmetic, EveryOperatorInEveryForm) {
    const std::vector<std::string> ops = {"+", "-", "*", "/", "%", "&", "^", "|"};
    // Literals carry no sign.
    const std::vector<i32> literals = {0, 1, 7, INT_MAX};
    struct Snippet {
        std::string op;
        // -1 cannot be a literal here, because every literal is 0 or more.
        int literal; // the right operand's value for the constant form, else -1
        std::string body;
    };
    std::vector<Snippet> snippets;
    for (const std::string& op : ops) {
        // The right operand as a parameter, a member and a call (the left
        // operand then waits in a temporary).
        snippets.push_back({op, -1, "a " + op + " b;"});
        snippets.push_back({op, -1, "r = b; a " + op + " r;"});
        snippets.push_back({op, -1, "a " + op + " id(b);"});
        for (i32 k : literals)
            if (k != 0 || (op != "/" && op != "%"))
                snippets.push_back({op, k, "a " + op + " " + std::to_string(k) + ";"});
    }
    std::vector<std::string> bodies;
    for (const Snippet& s : snippets)
        bodies.push_back(s.body);
    // All snippets compile into one script; snippet i is run as routine i.
    CSnippets run;
    std::string error;
    ASSERT_TRUE(run.Compile("arith", kPrelude, bodies, error)) << error;

    int failures = 0;
    for (size_t i = 0; i < snippets.size(); ++i) {
        const Snippet& s = snippets[i];
        for (i32 a : kValues) {
            for (i32 b : kValues) {
                // In the constant form b is the literal, and the break below ends the inner loop
                // after one pass, so each a runs once.
                if (s.literal >= 0) b = s.literal;
                RunResult r = run.Run(i, Words({a, b}));
                const std::string what = s.body + " with a, b = " + Args({a, b});
                i32 expected = 0;
                // Division by zero and INT_MIN / -1 must trap with a divide error rather than give
                // a value.
                if (!Reference(s.op, a, b, expected)) {
                    EXPECT_NE(r.error.find("divide error"), std::string::npos)
                        << what << ": " << (r.Ok() ? "no trap" : r.error);
                } else if (!Expect(r, expected, what, failures)) {
                    // Too many mismatches end the whole test.
                    return;
                }
                if (s.literal >= 0) break;
            }
        }
    }
}

// Precedence and associativity by worked cases: "a | b & c" with 1, 6, 3 gives 1 | (6 & 3) = 3,
// and "a ^ b * c" with 5, 3, 2 gives (5 ^ 3) * 2 = 12.
TEST(ExecArithmetic, PrecedenceAndUnaryOperators) {
    const struct {
        const char* body;
        std::vector<i32> args;
        i32 expected;
    } cases[] = {
        {"a + b * c;", {2, 3, 4}, 14},
        {"(a + b) * c;", {2, 3, 4}, 20},
        {"a - b - c;", {10, 3, 2}, 5},
        {"a - (b - c);", {10, 3, 2}, 9},
        {"a / b * c;", {20, 3, 2}, 12},
        {"a / (b * c);", {20, 3, 2}, 3},
        {"a % b * c;", {20, 3, 2}, 4},
        {"a - b % c;", {20, 7, 4}, 17},
        // '&' and '^' bind like '*', '|' like '+'.
        {"a | b & c;", {1, 6, 3}, 3},
        {"a + b & c;", {2, 6, 5}, 6},
        {"a ^ b * c;", {5, 3, 2}, 12},
        {"a | b + c;", {1, 1, 1}, 2},
        {"-a * b;", {3, 4}, -12},
        {"a - -b;", {3, 4}, 7},
        {"~a & b;", {5, 7}, 2},
        {"+a;", {-9}, -9},
        {"~-a;", {1}, 0},
        {"++a;", {41}, 42},
        {"--a; --a; a;", {41}, 39},
        {"++a * ++b;", {1, 2}, 6},
        {"a + b + c + d + e + f;", {1, 2, 3, 4, 5, 6}, 21},
        {"a * (b + c) - d * (e + f);", {2, 3, 4, 5, 6, 7}, -51},
        {"f - e * (d - c * (b - a));", {1, 2, 3, 4, 5, 6}, 1},
        {"a - id(b) - id(c);", {10, 3, 2}, 5},
        {"id(a) / id(b) - id(c) % id(d);", {17, 5, 9, 4}, 2},
        {"a * (b * (c * d));", {2, 3, 4, 5}, 120},
        {"a - (b + (c + d));", {20, 1, 2, 3}, 14},
        {"r = a; r = r * r - a; r;", {9}, 72},
    };
    // The body list keeps the table's order, so routine i is the snippet of cases[i].
    std::vector<std::string> bodies;
    for (const auto& c : cases)
        bodies.push_back(c.body);
    CSnippets run;
    std::string error;
    ASSERT_TRUE(run.Compile("precedence", kPrelude, bodies, error)) << error;
    int failures = 0;
    for (size_t i = 0; i < bodies.size(); ++i)
        if (!Expect(run.Run(i, Words(cases[i].args)), cases[i].expected,
                    std::string(cases[i].body) + " " + Args(cases[i].args), failures))
            return;
}

// Every comparison, plain and negated, in every form and context, so each way a condition is
// compiled (value, jump, loop guard) is checked.
TEST(ExecConditions, ComparisonsAsValuesAndConditions) {
    const std::vector<std::string> ops = {"<", "<=", ">", ">=", "==", "!="};
    // The right operand as a variable, a literal and a call (the compare then
    // runs mirrored).
    const std::vector<std::string> forms = {"a OP b", "a OP 7", "a OP id(b)"};
    // Each context gives 1 when the condition holds and 0 when not.
    const std::vector<std::string> contexts = {
        "C;",
        "if (C) 1; else 0;",
        "int n; n = 0; while (C) { n = n + 1; break; } n;",
        "int n; n = 0; for (; C; ) { n = n + 1; break; } n;",
        "int n; n = 0; do { n = n + 1; if (n > 1) break; } while (C); n - 1;",
        // The first operand of '||' jumps when it holds (c is 0).
        "if (C || c) 1; else 0;",
    };
    // Replaces the first occurrence only; each form and context holds its placeholder once.
    auto Replace = [](std::string s, const std::string& what, const std::string& with) {
        size_t at = s.find(what);
        return at == std::string::npos ? s : s.replace(at, what.size(), with);
    };
    struct Snippet {
        std::string op, body;
        bool literal, negated;
    };
    std::vector<Snippet> snippets;
    std::vector<std::string> bodies;
    // 6 operators × 3 forms × 2 negations × 6 contexts give 216 snippets, with bodies and snippets
    // kept index for index.
    for (const std::string& op : ops)
        for (const std::string& form : forms)
            for (int negated = 0; negated < 2; ++negated)
                for (const std::string& context : contexts) {
                    std::string c = Replace(form, "OP", op);
                    if (negated) c = "!(" + c + ")";
                    snippets.push_back(
                        {op, Replace(context, "C", c), form == "a OP 7", negated != 0});
                    bodies.push_back(snippets.back().body);
                }
    CSnippets run;
    std::string error;
    ASSERT_TRUE(run.Compile("compare", kPrelude, bodies, error)) << error;
    // The extremes make a wrong signed or unsigned jump show up.
    const std::vector<i32> values = {INT_MIN, -7, 1, 7, INT_MAX};
    int failures = 0;
    for (size_t i = 0; i < snippets.size(); ++i)
        for (i32 a : values)
            for (i32 b : values) {
                if (snippets[i].literal) b = 7;
                // Negation flips the expected result: for "<" with a = 1, b = 7 the plain form
                // gives 1 and the negated one 0.
                const bool holds = Compare(snippets[i].op, a, b) != snippets[i].negated;
                if (!Expect(run.Run(i, Words({a, b})), holds ? 1 : 0,
                            snippets[i].body + " with a, b = " + Args({a, b}), failures))
                    return;
                // The literal form needs one b per a.
                if (snippets[i].literal) break;
            }
}

// Checks both the value of a logical expression and how many times its right operands were
// evaluated.
TEST(ExecConditions, LogicalOperatorsShortCircuit) {
    // Rand stands for any game function: the stub returns its argument and
    // counts the calls.
    const struct {
        const char* expr;
        // The expected truth value for a, b, c.
        std::function<bool(i32, i32, i32)> value;
        // The expected number of Rand calls: "Rand(a) && Rand(b)" calls it twice when a holds and
        // once when not.
        std::function<int(i32, i32, i32)> calls;
    } cases[] = {
        {"a && Rand(b)", [](i32 a, i32 b, i32) { return a && b; },
         [](i32 a, i32, i32) { return a ? 1 : 0; }},
        {"a || Rand(b)", [](i32 a, i32 b, i32) { return a || b; },
         [](i32 a, i32, i32) { return a ? 0 : 1; }},
        {"!(a && Rand(b))", [](i32 a, i32 b, i32) { return !(a && b); },
         [](i32 a, i32, i32) { return a ? 1 : 0; }},
        {"!(a || Rand(b))", [](i32 a, i32 b, i32) { return !(a || b); },
         [](i32 a, i32, i32) { return a ? 0 : 1; }},
        {"!a && Rand(b)", [](i32 a, i32 b, i32) { return !a && b; },
         [](i32 a, i32, i32) { return a ? 0 : 1; }},
        {"a && b && Rand(c)", [](i32 a, i32 b, i32 c) { return a && b && c; },
         [](i32 a, i32 b, i32) { return a && b ? 1 : 0; }},
        {"a || b || Rand(c)", [](i32 a, i32 b, i32 c) { return a || b || c; },
         [](i32 a, i32 b, i32) { return a || b ? 0 : 1; }},
        {"(a || b) && Rand(c)", [](i32 a, i32 b, i32 c) { return (a || b) && c; },
         [](i32 a, i32 b, i32) { return a || b ? 1 : 0; }},
        {"a && (b || Rand(c))", [](i32 a, i32 b, i32 c) { return a && (b || c); },
         [](i32 a, i32 b, i32) { return a && !b ? 1 : 0; }},
        {"!(a && (b || Rand(c)))", [](i32 a, i32 b, i32 c) { return !(a && (b || c)); },
         [](i32 a, i32 b, i32) { return a && !b ? 1 : 0; }},
        {"a < b || Rand(c) > 0", [](i32 a, i32 b, i32 c) { return a < b || c > 0; },
         [](i32 a, i32 b, i32) { return a < b ? 0 : 1; }},
        {"Rand(a) && Rand(b)", [](i32 a, i32 b, i32) { return a && b; },
         [](i32 a, i32, i32) { return a ? 2 : 1; }},
    };
    // The expression as a value, an if condition and the guards of while and do, in the manner of
    // the comparison test.
    const std::vector<std::string> contexts = {
        "E;",
        "if (E) 1; else 0;",
        "int n; n = 0; while (E) { n = n + 1; break; } n;",
        "int n; n = 0; do { n = n + 1; if (n > 1) break; } while (E); n - 1;",
    };
    std::vector<std::string> bodies;
    for (const auto& c : cases)
        for (std::string context : contexts)
            bodies.push_back(context.replace(context.find('E'), 1, c.expr));
    CSnippets run;
    std::string error;
    ASSERT_TRUE(run.Compile("logic", kPrelude, bodies, error)) << error;
    const std::vector<i32> values = {0, 1, -1};
    int failures = 0;
    for (size_t i = 0; i < bodies.size(); ++i) {
        const auto& c = cases[i / contexts.size()];
        CExecMachine& m = run.MachineOf(i);
        // The handler makes Rand's result its argument, so the truth of Rand(b) is the truth of b.
        m.world.SetHandler("Rand", [](const NativeCall& call) { return call.args[0]; });
        for (i32 a : values)
            for (i32 b : values)
                for (i32 d : values) {
                    // Cleared before each run, so Count sees only this run's calls.
                    m.world.ClearCalls();
                    const std::string what = bodies[i] + " with a, b, c = " + Args({a, b, d});
                    if (!Expect(run.Run(i, Words({a, b, d})), c.value(a, b, d) ? 1 : 0, what,
                                failures))
                        return;
                    EXPECT_EQ(static_cast<int>(m.world.Count("Rand")), c.calls(a, b, d)) << what;
                }
    }
}

TEST(ExecStatements, IfElseAndLoops) {
    // A body's result is the value its last expression statement leaves in EAX.
    const struct {
        const char* body;
        std::vector<i32> args;
        i32 expected;
    } cases[] = {
        {"if (a > 0) if (b > 0) 1; else 2; else 3;", {1, 1}, 1},
        {"if (a > 0) if (b > 0) 1; else 2; else 3;", {1, -1}, 2},
        {"if (a > 0) if (b > 0) 1; else 2; else 3;", {-1, 1}, 3},
        {"int s; s = 10; if (a) s = s + 1; s;", {0}, 10},
        {"int s; s = 10; if (a) s = s + 1; s;", {5}, 11},
        {"int i; int s; s = 0; i = 0; while (i < a) { s = s + i; i = i + 1; } s;", {5}, 10},
        {"int i; int s; s = 0; i = 0; while (i < a) { s = s + i; i = i + 1; } s;", {0}, 0},
        {"int i; int s; s = 0; for (i = 0; i < a; ++i) s = s + i; s;", {5}, 10},
        {"int i; int s; s = 0; for (i = a; i; --i) s = s + i; s;", {4}, 10},
        {"int i; int s; s = 0; i = 0; do { s = s + i + 1; i = i + 1; } while (i < a); s;", {0}, 1},
        {"int i; int s; s = 0; i = 0; do { s = s + i + 1; i = i + 1; } while (i < a); s;", {3}, 6},
        {"int i; i = 0; while (1) { if (i == a) break; i = i + 1; } i;", {7}, 7},
        {"int i; i = 0; for (;;) { i = i + 2; if (i >= a) break; } i;", {7}, 8},
        {"int i; i = 0; do { i = i + 1; if (i == 3) break; } while (i < a); i;", {10}, 3},
        {"int i; i = 0; do { i = i + 1; if (i == 3) break; } while (i < a); i;", {2}, 2},
        // break leaves the inner loop only.
        {"int i; int j; int n; n = 0; for (i = 0; i < a; ++i) for (j = 0; j < b; ++j) "
         "{ if (j == 2) break; n = n + 1; } n;",
         {3, 5},
         6},
        // return leaves the command at once.
        {"int i; i = a; while (i > 0) { i = i - 1; if (i == b) { i + 500; return; } } 1000 + i;",
         {5, 2},
         502},
        {"int i; i = a; while (i > 0) { i = i - 1; if (i == b) { i + 500; return; } } 1000 + i;",
         {5, -1},
         1000},
        {"a; return; 99;", {3}, 3},
        // Locals start as 0.
        {"int x; int y; int z; x + y + z;", {}, 0},
        {"int x; unit u; int y; if (u == null) x + y + 1; else 2;", {}, 1},
        {"r = state = a; r = ++state; r;", {4}, 5},
    };
    // Nested break: 3 outer passes, each stopping at j == 2 after 2 counts, give 6.
    std::vector<std::string> bodies;
    for (const auto& c : cases)
        bodies.push_back(c.body);
    // All bodies compile as one script and run in table order.
    CSnippets run;
    std::string error;
    ASSERT_TRUE(run.Compile("statements", kPrelude, bodies, error)) << error;
    int failures = 0;
    for (size_t i = 0; i < bodies.size(); ++i)
        if (!Expect(run.Run(i, Words(cases[i].args)), cases[i].expected,
                    std::string(cases[i].body) + " " + Args(cases[i].args), failures))
            return;
}

TEST(ExecStatements, LoopBudgetEndsTheRoutine) {
    // The n-th loop guard ends the routine, with the passes of all its loops
    // and of the functions it calls counted: a function whose guard fires
    // returns, and its caller ends too (else its own loop would run on).
    const std::string prelude = std::string(kPrelude) +
                                "function int spin(int k) { while (1) r = r + k; return 0; }\n"
                                "function int add2(int x, int y) { return x + y; }\n"
                                "function int wrap(int k) { return add2(spin(k), 5) + 1; }\n";
    // Each body runs with $Loop 1 and with $Loop 3, and r shows how far it got before the budget
    // ran out.
    const struct {
        const char* body;
        // With $Loop 1, while (1) leaves r at 1 but for (;;) leaves it at 0; spin(5) with $Loop 3
        // gives 15, and the caller's r + 1000 never runs.
        i32 afterOne, afterThree; // r with $Loop 1 and 3
    } cases[] = {
        {"r = 0; while (1) { r = r + 1; } r = 999;", 1, 3},
        {"r = 0; for (;;) { r = r + 1; } r = 999;", 0, 2},
        {"r = 0; do { r = r + 1; } while (1); r = 999;", 1, 3},
        {"r = 0; while (r < 2) r = r + 1; while (1) r = r + 10; r = 999;", 1, 12},
        {"r = 0; spin(5); r = r + 1000;", 5, 15},
        {"r = 0; while (1) { r = r + 1000; spin(1); }", 1001, 1003},
        {"r = 0; r = spin(1) + 100;", 1, 3},
        // The budget runs out inside an outer call's arguments: what they
        // pushed is dropped on the way out.
        {"int q; r = 0; r = add2(spin(1), 5);", 1, 3},
        {"r = 0; wrap(2); r = r + 1000;", 2, 6},
    };
    std::vector<std::string> bodies;
    for (const auto& c : cases)
        bodies.push_back(c.body);
    // One script holds every body; routine i is case i.
    CSnippets run;
    std::string error;
    ASSERT_TRUE(run.Compile("budget", prelude, bodies, error)) << error;
    for (size_t i = 0; i < bodies.size(); ++i)
        for (u32 loop : {1u, 3u}) {
            // The budget is set again before each run; the bodies reset r themselves.
            CExecMachine& m = run.MachineOf(i);
            m.SetLoop(loop);
            RunResult r = run.Run(i, {});
            ASSERT_TRUE(r.Ok()) << bodies[i] << " with $Loop " << loop << ": " << r.error;
            EXPECT_EQ(static_cast<i32>(m.GetMember(kR)),
                      loop == 1 ? cases[i].afterOne : cases[i].afterThree)
                << bodies[i] << " with $Loop " << loop;
            // The run counts its passes without writing to the $Loop member, so it still holds
            // what was set.
            EXPECT_EQ(m.GetMember(4), loop) << "the budget is not written back";
        }
}

// Recursion, several parameters and results that wrap, compared with C++ references.
TEST(ExecFunctions, ParametersAndRecursion) {
    const std::string prelude =
        std::string(kPrelude) +
        "function int fact(int n) { if (n <= 1) return 1; return n * fact(n - 1); }\n"
        "function int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
        "function int sub3(int x, int y, int z) { return x - y * z; }\n"
        "function int sumTo(int n) { int s; s = 0; while (n > 0) { s = s + n; n = n - 1; } "
        "return s; }\n"
        "function int setR(int x) { r = x * 2; return r + 1; }\n";
    // The product is kept in u32 so it wraps without undefined behaviour: 13! = 6227020800 becomes
    // 1932053504, and the compiled code must wrap the same.
    auto Fact = [](i32 n) {
        u32 f = 1;
        for (i32 i = 2; i <= n; ++i)
            f *= static_cast<u32>(i);
        return static_cast<i32>(f);
    };
    // Plain recursion; fib(15) = 610 stays well inside int.
    std::function<i32(i32)> Fib = [&](i32 n) { return n < 2 ? n : Fib(n - 1) + Fib(n - 2); };
    struct Case {
        std::string body;
        std::vector<i32> args;
        i32 expected;
    };
    // fact(5) - fib(10) = 120 - 55 = 65; setR(5) sets r to 10 and returns 11, and r is read after
    // the call, giving 21.
    std::vector<Case> cases = {
        {"sub3(a, b, c);", {10, 3, 2}, 4},
        {"sumTo(a);", {100}, 5050},
        {"fact(a) - fib(b);", {5, 10}, 65},
        {"fib(fact(a));", {3}, 8},
        {"setR(a) + r;", {5}, 21}, // the left operand runs first
        {"FACT(a);", {4}, 24},     // script functions are found whatever the case
    };
    // Every fact from 0 to 13 and every fib from 0 to 15, each as its own routine.
    for (i32 n = 0; n <= 13; ++n)
        cases.push_back({"fact(a);", {n}, Fact(n)});
    for (i32 n = 0; n <= 15; ++n)
        cases.push_back({"fib(a);", {n}, Fib(n)});
    std::vector<std::string> bodies;
    for (const Case& c : cases)
        bodies.push_back(c.body);
    CSnippets run;
    std::string error;
    ASSERT_TRUE(run.Compile("functions", prelude, bodies, error)) << error;
    int failures = 0;
    for (size_t i = 0; i < cases.size(); ++i)
        if (!Expect(run.Run(i, Words(cases[i].args)), cases[i].expected,
                    cases[i].body + " " + Args(cases[i].args), failures))
            return;
}

// One native call the test expects, in call order.
struct CallSeen {
    std::string name;
    std::vector<u32> args;
    // Otherwise the handle that must be the call's object.
    i32 object; // -1: no object pushed
};

// Which native overload is called, with which arguments and object, in what order, and how
// reference counts end.
TEST(ExecCalls, BuiltinsWithAndWithoutObject) {
    const u32 kHost = kHostHandle;
    const u32 kOther = 0x0B1E0001;
    const struct {
        const char* body;
        std::vector<i32> args;
        std::vector<CallSeen> calls;
        // 77 is the result the world gives every named native.
        i32 eax; // -1: not checked
    } cases[] = {
        {"Distance(a, b, c, d);", {1, 2, 3, 4}, {{"Distance", {1, 2, 3, 4}, -1}}, 77},
        {"GetAngleToPoint(a, b, c);", {5, 6, 7}, {{"GetAngleToPoint", {5, 6, 7}, kHost}}, 77},
        {"IsPlayer(a);", {3}, {{"IsPlayer", {3}, -1}}, 77},
        {"CallMoveToPoint(a, b, c); a;", {8, 9, 10}, {{"CallMoveToPoint", {8, 9, 10}, kHost}}, 8},
        {"FindArtefact(a, b);", {1, 2}, {{"FindArtefact", {1, 2}, kHost}}, 77},
        {"FindArtefact(a);", {1}, {{"FindArtefact", {1}, kHost}}, 77},
        // Arguments run from the last to the first.
        {"Distance(a, Rand(b), c, Rand(d));",
         {1, 2, 3, 4},
         {{"Rand", {4}, -1}, {"Rand", {2}, -1}, {"Distance", {1, 2, 3, 4}, -1}},
         77},
        // The chain is re-associated first: b, a, c.
        {"Rand(a) + (Rand(b) + Rand(c));",
         {1, 2, 3},
         {{"Rand", {2}, -1}, {"Rand", {1}, -1}, {"Rand", {3}, -1}},
         6},
        {"Distance(GetHP(), a, a + b, id(c));",
         {1, 2, 3},
         {{"GetHP", {}, kHost}, {"Distance", {77, 1, 3, 3}, -1}},
         77},
        // After a dot the object is the variable's value.
        {"unit u; u = GetAttacker(); u.DistanceTo(a, b);",
         {4, 5},
         {{"GetAttacker", {}, kHost},
          {"$AddRef", {kOther}, -1},
          {"$Release", {0}, -1},
          {"DistanceTo", {4, 5}, kOther},
          {"$Release", {kOther}, -1}},
         77},
    };
    std::vector<std::string> bodies;
    for (const auto& c : cases)
        bodies.push_back(c.body);
    CSnippets run;
    std::string error;
    ASSERT_TRUE(run.Compile("calls", kPrelude, bodies, error)) << error;
    // Each case runs on its own machine, so the world is set up again for each.
    for (size_t i = 0; i < bodies.size(); ++i) {
        CExecMachine& m = run.MachineOf(i);
        // Known to the world, so GetAttacker's result can be referenced and released.
        m.world.AddObject(kOther);
        for (const char* name :
             {"Distance", "GetAngleToPoint", "IsPlayer", "FindArtefact", "DistanceTo", "GetHP"})
            m.world.SetResult(name, 77);
        m.world.SetResult("GetAttacker", kOther);
        // Rand returns its argument, so the order of its calls shows which operand was evaluated
        // first.
        m.world.SetHandler("Rand", [](const NativeCall& c) { return c.args[0]; });
        // Setting up the world leaves no calls behind, so calls starts empty for this run.
        m.world.ClearCalls();
        RunResult r = run.Run(i, Words(cases[i].args));
        ASSERT_TRUE(r.Ok()) << bodies[i] << ": " << r.error;
        if (cases[i].eax >= 0) {
            EXPECT_EQ(static_cast<i32>(r.eax), cases[i].eax) << bodies[i];
        }
        // id is a script function, not a native, so it is not recorded: in the GetHP case only
        // GetHP and Distance appear.
        ASSERT_EQ(m.world.calls.size(), cases[i].calls.size()) << bodies[i];
        for (size_t k = 0; k < cases[i].calls.size(); ++k) {
            const NativeCall& seen = m.world.calls[k];
            const CallSeen& want = cases[i].calls[k];
            EXPECT_EQ(seen.name, want.name) << bodies[i] << ", call " << k;
            EXPECT_EQ(seen.args, want.args) << bodies[i] << ", call " << k;
            // Calls on the host with no dot still record an object, the host handle.
            EXPECT_EQ(seen.hasObject, want.object >= 0 ? 1u : 0u) << bodies[i] << ", call " << k;
            // The overload that fits the arguments.
            EXPECT_EQ(Builtins().Native(seen.index)->paramKinds.size(), want.args.size())
                << bodies[i] << ", call " << k;
            if (want.object >= 0) {
                EXPECT_EQ(seen.object, static_cast<u32>(want.object))
                    << bodies[i] << ", call " << k;
            }
        }
        // The local's $AddRef and its final $Release cancel out, so kOther ends at the count it
        // started with.
        EXPECT_EQ(m.world.RefCount(kOther), 1) << bodies[i];
    }
}

// String literals are passed as addresses in the mapped data area, and texts the game returns can
// be passed back.
TEST(ExecCalls, StringsComeFromTheDataArea) {
    std::string error;
    auto m = BuildMachine("strings",
                          "unit \"Strings\"\n{\n"
                          "command UserNoParam0() { Trace(\"hello\"); TraceD(\"hello\"); }\n"
                          "command UserNoParam1() { Trace(\"\"); Trace(\"other\"); }\n"
                          "command UserNoParam2() { SetUnitName(GetUnitName()); }\n"
                          "}\n",
                          error);
    ASSERT_TRUE(m) << error;
    const std::vector<u8>& data = m->Module().data;
    // The subtraction follows the lower-bound check, so it cannot wrap.
    auto InData = [&](u32 address) {
        return address >= kDataBase && address - kDataBase < data.size();
    };
    RunResult r = m->RunCommand("UserNoParam0");
    ASSERT_TRUE(r.Ok()) << r.error;
    ASSERT_EQ(m->world.calls.size(), 2u);
    // Trace and TraceD both get the address of one "hello" text and no object.
    for (const NativeCall& c : m->world.calls) {
        EXPECT_EQ(c.texts[0], "hello") << c.name;
        EXPECT_TRUE(InData(c.args[0])) << c.name;
        EXPECT_EQ(c.hasObject, 0u) << c.name;
    }

    m->world.ClearCalls();
    r = m->RunCommand("UserNoParam1");
    ASSERT_TRUE(r.Ok()) << r.error;
    ASSERT_EQ(m->world.calls.size(), 2u);
    // The empty literal is still an address inside the data area.
    EXPECT_EQ(m->world.calls[0].texts[0], "");
    EXPECT_EQ(m->world.calls[1].texts[0], "other");
    EXPECT_TRUE(InData(m->world.calls[0].args[0]));

    // A text that the game hands out may be handed back to it.
    const u32 name = m->HostText("Bob");
    m->world.SetResult("GetUnitName", name);
    m->world.ClearCalls();
    r = m->RunCommand("UserNoParam2");
    ASSERT_TRUE(r.Ok()) << r.error;
    ASSERT_EQ(m->world.Count("SetUnitName"), 1u);
    const NativeCall* set = m->world.CallsOf("SetUnitName")[0];
    EXPECT_EQ(set->texts[0], "Bob");
    // SetUnitName with no dot acts on the host.
    EXPECT_EQ(set->object, kHostHandle);
}

// States run by index; the result and the $State member show how each one ends.
TEST(ExecRoutines, StatesReturnAndSwitch) {
    std::string error;
    auto m = BuildMachine("states",
                          "unit \"States\"\n{\n"
                          "int r;\n"
                          "state Idle;\n"
                          "state Run { r = 1; }\n"
                          "state Jump { return Idle, 5; }\n"
                          "state Back { if (r == 7) return Run; r = 2; }\n"
                          "state Switch { state Run; r = 7; }\n"
                          "state Stay { r = 4; return; }\n"
                          "state Idle { r = 3; }\n"
                          "}\n",
                          error);
    ASSERT_TRUE(m) << error;
    // Idle is declared and then defined, so seven state lines give six states; Idle keeps index 0
    // from its declaration.
    ASSERT_EQ(m->Module().stateTable.size(), 6u);
    const struct {
        u32 state;
        // The value r is given before the run, since Back branches on it.
        u32 r;                 // r before the run
        // 20 is the result of a state that gives no value of its own.
        u32 eax, next, rAfter; // next: $State afterwards (99 = unchanged)
    } cases[] = {
        {0, 0, 20, 99, 3},                   // Idle: declared first, body last
        {1, 0, 20, 99, 1},                   // runs off its end
        {2, 0, 5, 0, 0},                     // return Idle, 5
        {3, 7, 20, 1, 7},                    // return Run
        {3, 0, 20, 99, 2}, {4, 0, 20, 1, 7}, // state Run; goes on
        {5, 0, 20, 99, 4},                   // return without a name keeps the state
    };
    for (const auto& c : cases) {
        // $State is set to 99 before every run, so a state that does not switch leaves 99.
        m->SetMember(0, 99);
        m->SetMember(kR, c.r);
        RunResult r = m->RunState(c.state);
        ASSERT_TRUE(r.Ok()) << "state " << c.state << ": " << r.error;
        EXPECT_EQ(r.eax, c.eax) << "state " << c.state;
        EXPECT_EQ(m->GetMember(0), c.next) << "state " << c.state;
        EXPECT_EQ(m->GetMember(kR), c.rAfter) << "state " << c.state;
    }
}

// Events and commands with int and unit parameters, each called by name.
TEST(ExecRoutines, EventsAndCommandsWithParameters) {
    std::string error;
    auto m = BuildMachine(
        "events",
        "unit \"Events\"\n{\n"
        "int r;\n"
        "event OnHit() { return 11; }\n"
        "event OnCannonLowAmmo(int k) { return k * 2; }\n"
        "event OnCannonEndFire(int a, int b) { return a - b; }\n"
        "event OnCannonFoundTarget(int k, unit u) { r = k; return u.GetLocationX() + k; }\n"
        "event OnFreezeForSupplyOrRepair(int k) { if (k > 0) return 1; return 2; }\n"
        "command UserPoint0(int x, int y, int z) { r = x * 100 + y * 10 + z; }\n"
        "command UserObject0(unit u) { r = u.GetHP(); }\n"
        "command UserNoParam0() { r = 42; }\n"
        "command Move(int x, int y, int z) description \"Go\" priority 5 { r = x + y + z; }\n"
        "}\n",
        error);
    ASSERT_TRUE(m) << error;
    const u32 kTarget = 0x0B1E0002;
    m->world.AddObject(kTarget);
    // Only the target gets 300, so the result shows that u.GetLocationX() was called on the unit
    // parameter.
    m->world.SetHandler("GetLocationX",
                        [&](const NativeCall& c) { return c.object == kTarget ? 300u : 0u; });
    m->world.SetResult("GetHP", 55);
    const struct {
        bool event;
        const char* name;
        std::vector<u32> args;
        // An assignment's value stays in EAX as the routine's result: UserPoint0 with 1, 2, 3 sets
        // r to 123 and returns it too.
        i32 eax; // -1: not checked
        u32 r;
    } cases[] = {
        {true, "OnHit", {}, 11, 0},
        {true, "OnCannonLowAmmo", {21}, 42, 0},
        {true, "OnCannonEndFire", {10, 3}, 7, 0},
        {true, "OnCannonFoundTarget", {4, kTarget}, 304, 4},
        {true, "OnFreezeForSupplyOrRepair", {5}, 1, 0},
        {true, "OnFreezeForSupplyOrRepair", {static_cast<u32>(-5)}, 2, 0},
        {false, "UserPoint0", {1, 2, 3}, 123, 123},
        {false, "UserObject0", {kTarget}, 55, 55},
        {false, "UserNoParam0", {}, 42, 42},
        {false, "Move", {1, 2, 3}, 6, 6},
    };
    for (const auto& c : cases) {
        m->SetMember(kR, 0);
        // Events and commands run the same way here, with arguments as raw words.
        RunResult r = c.event ? m->RunEvent(c.name, c.args) : m->RunCommand(c.name, c.args);
        ASSERT_TRUE(r.Ok()) << c.name << ": " << r.error;
        EXPECT_EQ(static_cast<i32>(r.eax), c.eax) << c.name;
        EXPECT_EQ(m->GetMember(kR), c.r) << c.name;
    }
    // The first GetHP call is UserObject0's, made on the unit passed to it.
    EXPECT_EQ(m->world.CallsOf("GetHP")[0]->object, kTarget);
    // An event without a handler has no routine.
    EXPECT_FALSE(m->RunEvent("OnCannonNoAmmo", {1}).Ok());
    // The target is passed twice as a unit parameter and still ends with the one reference
    // AddObject gave it.
    EXPECT_EQ(m->world.RefCount(kTarget), 1);
}

// Members: $State 0, $Loop 4, k 8, m 12, arr 16, m2 20.
const char* const kObjectsSource = "unit \"Objects\"\n{\n"
                                   "int k;\n"
                                   "unit m;\n"
                                   "int arr[];\n"
                                   "unit m2;\n"
                                   "command UserObject0(unit u) { m = u; }\n"
                                   "command UserObject1(unit u) { m = u; m = u; }\n"
                                   "command UserObject2(unit u) { unit t; unit t2; t = u; "
                                   "t2 = GetAttacker(); m2 = t2; k = 5; }\n"
                                   "command UserObject3(unit u) { unit t; t = u; t = t; "
                                   "k = t.GetHP(); }\n"
                                   "command UserNoParam0() { m = null; }\n"
                                   "command UserNoParam1() { unit t; k = 6; }\n"
                                   "command UserPoint0(int i, int v, int z) { arr[i] = v; }\n"
                                   "command UserPoint1(int i, int v, int z) { k = arr[i] = v; }\n"
                                   "command UserPoint2(int i, int j, int z) "
                                   "{ arr[i] = arr[j] + 1; }\n"
                                   "command UserOneParam0(int i) { arr[i]; }\n"
                                   "command UserOneParam1(int i) { arr[(i + 1)] - arr[i]; }\n"
                                   "}\n";
// Member offsets, in the order the members are declared in kObjectsSource.
constexpr u32 kK = 8, kM = 12, kArr = 16, kM2 = 20;
// Two objects the world knows; each starts with one reference.
constexpr u32 kU = 0x0B1E0011, kV = 0x0B1E0022;

// Every assignment, local and destructor keeps $AddRef and $Release in balance.
TEST(ExecObjects, ReferenceCountsBalance) {
    std::string error;
    auto m = BuildMachine("objects", kObjectsSource, error);
    ASSERT_TRUE(m) << error;
    m->world.AddObject(kU);
    m->world.AddObject(kV);
    m->world.SetResult("GetAttacker", kV);
    m->world.SetResult("GetHP", 9);
    // Clears the call log first, so each check sees only the command just run.
    auto Run = [&](const char* command, std::vector<u32> args) {
        m->world.ClearCalls();
        RunResult r = m->RunCommand(command, args);
        EXPECT_TRUE(r.Ok()) << command << ": " << r.error;
        return r;
    };
    // The objects passed to $Release, in call order.
    auto Releases = [&]() {
        std::vector<u32> out;
        for (const NativeCall* c : m->world.CallsOf("$Release"))
            out.push_back(c->args[0]);
        return out;
    };

    Run("UserObject0", {kU}); // m = u: the member holds a reference
    EXPECT_EQ(m->GetMember(kM), kU);
    EXPECT_EQ(m->world.RefCount(kU), 2);
    // The assignment releases the old value of m, which is still null.
    EXPECT_EQ(Releases(), std::vector<u32>{0}); // the old, null member

    Run("UserObject1", {kU}); // assigned twice: still one reference
    EXPECT_EQ(m->world.RefCount(kU), 2);

    // Object locals are released at the end, in declaration order, and the
    // routine's result survives the releases.
    RunResult r = Run("UserObject2", {kU});
    // k = 5 is the last statement; its value stays in EAX through the releases at the end.
    EXPECT_EQ(r.eax, 5u);
    EXPECT_EQ(m->world.RefCount(kU), 2);
    EXPECT_EQ(m->world.RefCount(kV), 2); // held by m2
    const std::vector<u32> released = Releases();
    ASSERT_GE(released.size(), 2u);
    // The last two releases are t and then t2, declaration order; kV remains held by m2.
    EXPECT_EQ(std::vector<u32>(released.end() - 2, released.end()), (std::vector<u32>{kU, kV}));

    Run("UserObject3", {kU}); // t = t keeps the object alive
    EXPECT_EQ(m->GetMember(kK), 9u);
    EXPECT_EQ(m->world.RefCount(kU), 2);

    r = Run("UserNoParam1", {}); // a null local is released as null
    EXPECT_EQ(r.eax, 6u);
    // An object local that was never assigned is still released, as 0.
    EXPECT_EQ(Releases(), std::vector<u32>{0});

    Run("UserNoParam0", {}); // m = null
    EXPECT_EQ(m->GetMember(kM), 0u);
    // Dropping m's reference brings kU back to the one it started with.
    EXPECT_EQ(m->world.RefCount(kU), 1);

    // The destructor releases the object members, in member order.
    Run("UserObject0", {kU});
    m->world.ClearCalls();
    r = m->RunDestructor();
    ASSERT_TRUE(r.Ok()) << r.error;
    EXPECT_EQ(Releases(), (std::vector<u32>{kU, kV}));
    // Exactly the two releases: the int and array members take no calls.
    EXPECT_EQ(m->world.calls.size(), 2u);
    EXPECT_EQ(m->world.RefCount(kU), 1);
    EXPECT_EQ(m->world.RefCount(kV), 1);
}

// The int arr[] member holds an array handle; element access goes through $GetAt and $SetAt.
TEST(ExecObjects, MemberArrays) {
    std::string error;
    auto m = BuildMachine("arrays", kObjectsSource, error);
    ASSERT_TRUE(m) << error;
    const u32 kArray = 0xA77A0001;
    m->world.AddArray(kArray);
    // The member holds the handle of an array the world knows.
    m->SetMember(kArr, kArray);

    RunResult r = m->RunCommand("UserPoint0", {3, 30, 0});
    ASSERT_TRUE(r.Ok()) << r.error;
    EXPECT_EQ(m->world.GetElement(kArray, 3), 30u);
    ASSERT_EQ(m->world.Count("$SetAt"), 1u);
    EXPECT_EQ(m->world.calls[0].args, (std::vector<u32>{30, kArray, 3})); // value, array, index

    m->world.SetElement(kArray, 4, 44);
    r = m->RunCommand("UserOneParam0", {4});
    ASSERT_TRUE(r.Ok()) << r.error;
    // $GetAt's result is the routine's result.
    EXPECT_EQ(r.eax, 44u);

    // The stored value is kept across $SetAt, which returns nothing.
    r = m->RunCommand("UserPoint1", {5, 55, 0});
    ASSERT_TRUE(r.Ok()) << r.error;
    EXPECT_EQ(m->GetMember(kK), 55u);
    EXPECT_EQ(m->world.GetElement(kArray, 5), 55u);

    r = m->RunCommand("UserPoint2", {6, 5, 0});
    ASSERT_TRUE(r.Ok()) << r.error;
    // arr[6] = arr[5] + 1, and arr[5] holds 55 from the run before.
    EXPECT_EQ(m->world.GetElement(kArray, 6), 56u);

    r = m->RunCommand("UserOneParam1", {3});
    ASSERT_TRUE(r.Ok()) << r.error;
    // arr[4] = 44 and arr[3] = 30 from the first run.
    EXPECT_EQ(r.eax, 14u); // arr[4] - arr[3]
}

// Serialize calls one native per member word, in offset order, including $State and $Loop.
TEST(ExecObjects, SerializeVisitsEveryMemberInOrder) {
    std::string error;
    auto m = BuildMachine("serialize", kObjectsSource, error);
    ASSERT_TRUE(m) << error;
    // In a compiled module the first two command rows get distinct nonzero entries.
    const std::vector<CommandRow>& rows = m->Module().commands;
    ASSERT_GE(rows.size(), 2u);
    EXPECT_NE(rows[0].entry, 0u);
    EXPECT_NE(rows[1].entry, 0u);
    EXPECT_NE(rows[0].entry, rows[1].entry);
    m->world.AddObject(kU);
    m->SetMember(kK, 77);
    m->SetMember(kM, kU);
    // The budget appears as the second serialized word, at offset 4.
    m->SetLoop(3);
    RunResult r = m->RunSerialize();
    ASSERT_TRUE(r.Ok()) << r.error;
    const struct {
        const char* name;
        u32 offset, value;
    } expected[] = {
        {"$SerializeInt", 0, 0}, {"$SerializeInt", 4, 3},    {"$SerializeInt", kK, 77},
        {"$Serialize", kM, kU},  {"$SerializeInt", kArr, 0}, {"$Serialize", kM2, 0},
    };
    // Six calls, one for each of the six member words from offset 0 to 20.
    ASSERT_EQ(m->world.calls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const NativeCall& c = m->world.calls[i];
        EXPECT_EQ(c.name, expected[i].name) << i;
        EXPECT_EQ(c.memberOffset, static_cast<i32>(expected[i].offset)) << i;
        EXPECT_EQ(c.memberValue, expected[i].value) << i;
    }
    // The unit members go to unit's own $Serialize.
    EXPECT_EQ(static_cast<i32>(m->world.calls[3].index),
              Builtins().NativeIndex("unit", "$Serialize", 1));
    // Serializing m neither adds nor drops a reference to kU.
    EXPECT_EQ(m->world.RefCount(kU), 1);
}

} // namespace
