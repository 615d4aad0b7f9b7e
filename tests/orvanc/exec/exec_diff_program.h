#pragma once
// Random well-typed scripts for differential tests of the code generator: a
// seeded generator, the script's source text, and an evaluator of its own
// (an interpreter of the generated tree with 32-bit wrap-around) that gives
// the result the compiled code must reach.
//
// A program is a script class of class unit: int members, one member int
// array, script functions with parameters and locals, and commands with six
// int parameters that the test enters. Generation depends on the seed alone
// (splitmix64, no library distribution), so a seed names one program on
// every platform.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace diff {

typedef std::uint32_t Word;

// splitmix64.
class CRandom {
  public:
    explicit CRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next();
    // 0 .. n - 1; n > 0.
    Word Below(Word n) { return static_cast<Word>(Next() % n); }
    bool Chance(Word percent) { return Below(100) < percent; }
    // A value that often sits on an edge of 32-bit arithmetic.
    Word Interesting();

  private:
    std::uint64_t state_;
};

// The member array is indexed in 0 .. kArraySize - 1 only.
constexpr int kArraySize = 8;

enum class EPlace { eMember, eParam, eLocal };

struct VarRef {
    EPlace place = EPlace::eMember;
    int index = 0;
};

enum class EExpr {
    eLiteral,   // op: its spelling; value
    eVariable,  // var
    eElement,   // arr[kids[0]]
    eUnary,     // op ("-", "+", "~") kids[0]
    eNot,       // !kids[0], an int or a condition
    eBinary,    // kids[0] op kids[1]: + - * / % & ^ |
    eCompare,   // < <= > >= == !=
    eLogic,     // && ||
    eAssign,    // kids[0] (a variable or an element) = kids[1]
    eIncrement, // op ("++", "--") kids[0], a variable or an element
    eCall,      // function(kids...); op: the name as written
};

struct Expr {
    EExpr kind = EExpr::eLiteral;
    std::string op;
    Word value = 0;
    VarRef var;
    int function = -1;
    std::vector<std::unique_ptr<Expr>> kids;
};

enum class EStmt { eExpr, eIf, eWhile, eFor, eDo, eBreak, eReturn, eBlock, eVerify, eAssert };

struct Stmt {
    EStmt kind = EStmt::eExpr;
    // The expression of eExpr, eVerify, eAssert and eReturn (null: none,
    // and for an eExpr the empty statement), the condition of eIf and the
    // loops (null in a for without one).
    std::unique_ptr<Expr> expr;
    std::unique_ptr<Expr> init, step; // eFor; null when absent
    // eBlock: its statements; eIf: then and else when there is one; loops:
    // the body.
    std::vector<std::unique_ptr<Stmt>> kids;
};

struct Routine {
    std::string name;
    bool isFunction = false;
    std::vector<std::string> params, locals;
    std::vector<std::unique_ptr<Stmt>> body;
};

struct Program {
    std::uint64_t seed = 0;
    std::vector<std::string> members; // the int members; the array follows them
    std::vector<Routine> functions;   // each calls only those before it
    std::vector<Routine> commands;
};

constexpr const char* kArrayName = "arr";

// commandNames: the commands of class unit that take six ints; the program
// defines some of them.
Program Generate(std::uint64_t seed, const std::vector<std::string>& commandNames);
std::string SourceOf(const Program& p);

// The order in which the compiled code evaluates operands: its tree pass
// turns X(a, Y(b, c)) into X(Y(b, a), c) for a chain of one of + * & ^ |,
// which matters once operands have side effects. Applied after SourceOf.
void Reassociate(Program& p);

// What a command sees and leaves: the int members in declaration order and
// the array's elements.
struct MachineState {
    std::vector<Word> members;
    Word array[kArraySize] = {};
};

// One call of the array's $GetAt (store false) or $SetAt.
struct ArrayAccess {
    bool store = false;
    Word index = 0, value = 0;
    bool operator==(const ArrayAccess& o) const {
        return store == o.store && index == o.index && (!store || value == o.value);
    }
};

// The loop budget ($Loop) of a run that should not run out of it.
constexpr Word kLoopBudget = 100000;

struct Outcome {
    std::string skipped; // why the run cannot be compared; empty when it can
    MachineState end;
    std::vector<ArrayAccess> accesses;
    Word loopPasses = 0; // loop guards passed, the last one included
    bool exhausted = false;
};

// A run of one command. With a budget of n the n-th loop pass ends the run
// at once, out of every function call (the code checks the budget after
// each call of a function that loops); its state is then the outcome.
Outcome Evaluate(const Program& p, size_t command, const std::vector<Word>& args,
                 const MachineState& start, Word loopBudget = kLoopBudget);

} // namespace diff
