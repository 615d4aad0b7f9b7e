// The random programs of exec_diff_program.h: their generation from the
// seed, their source text, and the evaluator that gives the results the
// compiled code must reach.
#include "exec_diff_program.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace diff {

// Adds a fixed increment to state_ and scrambles the sum with two xor-shift-and-multiply rounds
// and a last xor-shift. The state advances by the same step every call, so one seed always yields
// the same sequence, and the program built from it can be rebuilt from that seed.
std::uint64_t CRandom::Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Chooses among three kinds of value: a boundary value from the table, a small number around zero,
// or a full random word. The table is indexed by its element count, so entries can be added
// without touching the switch.
Word CRandom::Interesting() {
    static const Word kEdges[] = {0,          1,          2,          3,          7,
                                  0xFFFFFFFF, 0xFFFFFFFE, 0x80000000, 0x7FFFFFFF, 100,
                                  0xFFFFFF9C, 0x55555555, 0x10000,    0x7FFF};
    switch (Below(3)) {
    case 0:
        return kEdges[Below(sizeof kEdges / sizeof kEdges[0])];
    case 1:
        // Word arithmetic wraps here. Below(21) returning 3 gives 3 - 10, the unsigned pattern of
        // -7, so this case yields small negatives as well as small positives.
        return Below(21) - 10;
    default:
        // Keeps only the low bits of the 64-bit output that fit in a Word.
        return static_cast<Word>(Next());
    }
}

namespace {

typedef std::unique_ptr<Expr> ExprPtr;
typedef std::unique_ptr<Stmt> StmtPtr;

// Loops nest this deep at most; each depth has its own counter local.
constexpr int kMaxLoopDepth = 2;
// Plain locals v0, v1 and v2. Begin appends the loop counters k0 and k1 after them, so the counter
// of loop depth d sits at local index kLocals + d.
constexpr int kLocals = 3;
// The last member, index kMembers - 1, is r. MakeCommand folds every parameter and local into it.
constexpr int kMembers = 5; // m0 .. m3 and r
// Int picks from these with Below(8), so the count is written out there. "/" and "%" get a Divisor
// as their right operand.
const char* const kBinaryOps[] = {"+", "-", "*", "/", "%", "&", "^", "|"};
// Condition picks from these with Below(6).
const char* const kCompareOps[] = {"<", "<=", ">", ">=", "==", "!="};

// Every expression node starts here. op holds an operator's text, a literal's spelling or a call's
// name, and CPrinter prints it unchanged.
ExprPtr Node(EExpr kind, std::string op = "") {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->op = std::move(op);
    return e;
}

// The text is the decimal value and value is what the evaluator returns. Leaf later overrides the
// text of 0 and 1 with false and true.
ExprPtr Literal(Word value) {
    ExprPtr e = Node(EExpr::eLiteral, std::to_string(value));
    e->value = value;
    return e;
}

// var names a slot by place and index. CPrinter::Name and CEvaluator::Slot both resolve it against
// the routine currently being printed or run.
ExprPtr Variable(EPlace place, int index) {
    ExprPtr e = Node(EExpr::eVariable);
    e->var = {place, index};
    return e;
}

// The left operand goes in kids[0] and the right in kids[1]. The printer, the reassociation and
// the evaluator all rely on that order.
ExprPtr Pair(EExpr kind, const std::string& op, ExprPtr left, ExprPtr right) {
    ExprPtr e = Node(kind, op);
    e->kids.push_back(std::move(left));
    e->kids.push_back(std::move(right));
    return e;
}

ExprPtr Single(EExpr kind, const std::string& op, ExprPtr kid) {
    ExprPtr e = Node(kind, op);
    e->kids.push_back(std::move(kid));
    return e;
}

// prefix and a number: m0, fn1, p2.
std::string Numbered(const char* prefix, int n) {
    std::string s(prefix);
    s += std::to_string(n);
    return s;
}

// expr may stay null: an eExpr without one prints as a lone ";" and evaluates nothing, and an
// eReturn without one returns no value.
StmtPtr Statement(EStmt kind, ExprPtr expr = nullptr) {
    auto s = std::make_unique<Stmt>();
    s->kind = kind;
    s->expr = std::move(expr);
    return s;
}

StmtPtr Block(std::vector<StmtPtr> kids) {
    StmtPtr s = Statement(EStmt::eBlock);
    s->kids = std::move(kids);
    return s;
}

// Builds one program. The generator keeps what the language needs: int
// operands only where typing wants ints, conditions only where it takes
// them, array indices kept in range by "& 7", calls only of functions
// defined earlier (no recursion), loops with counters the body never
// writes, and divisors that are mostly safe (a division that traps anyway
// makes the run incomparable, and the test skips it).
class CGenerator {
  public:
    // commandNames_ keeps a reference to the caller's vector, so that vector must outlive Run.
    // Generate meets this by using a temporary generator.
    CGenerator(std::uint64_t seed, const std::vector<std::string>& commandNames)
        : rnd_(seed), commandNames_(commandNames) {}

    // Members come first (m0 .. m3, then r), then the functions in index order, then the commands.
    // Each function and command is built after all the functions it may call.
    Program Run(std::uint64_t seed) {
        Program p;
        p.seed = seed;
        // The loop stops one index short, so r takes the last member index.
        for (int i = 0; i + 1 < kMembers; ++i)
            p.members.push_back(Numbered("m", i));
        p.members.push_back("r");
        program_ = &p;
        // At least two functions are made, plus whatever Below(4) adds.
        const int functions = 2 + static_cast<int>(rnd_.Below(4));
        for (int i = 0; i < functions; ++i)
            p.functions.push_back(MakeFunction(i));
        // Each command takes the next caller-supplied name in order, so the count is capped at the
        // number of names.
        const size_t commands = std::min<size_t>(3 + rnd_.Below(4), commandNames_.size());
        for (size_t i = 0; i < commands; ++i)
            p.commands.push_back(MakeCommand(commandNames_[i]));
        return p;
    }

  private:
    // Begin with callable = index allows calls only to fn0 .. fn(index-1), so no recursion can
    // arise. The appended Return makes falling off the end impossible, since CEvaluator::Call
    // throws when no return is reached. loops_ is pushed after the body because the loops and
    // calls inside the body set looping_. This keeps loops_[index] in step with the function's
    // index.
    Routine MakeFunction(int index) {
        Routine r;
        r.name = Numbered("fn", index);
        r.isFunction = true;
        const int params = static_cast<int>(rnd_.Below(4));
        for (int i = 0; i < params; ++i)
            r.params.push_back(Numbered("p", i));
        Begin(r, index);
        r.body = Statements(1 + rnd_.Below(4), 3);
        r.body.push_back(Return());
        loops_.push_back(looping_);
        return r;
    }

    // Every command takes the same six parameters. Its body may call any function generated before
    // it.
    Routine MakeCommand(const std::string& name) {
        Routine r;
        r.name = name;
        for (const char* p : {"a", "b", "c", "d", "e", "f"})
            r.params.push_back(p);
        Begin(r, static_cast<int>(program_->functions.size()));
        r.body = Statements(2 + rnd_.Below(5), 3);
        // Every parameter and local ends up in r, where the test sees it.
        ExprPtr sum = Variable(EPlace::eMember, kMembers - 1);
        for (size_t i = 0; i < r.params.size(); ++i)
            sum = Pair(EExpr::eBinary, "^", std::move(sum),
                       Variable(EPlace::eParam, static_cast<int>(i)));
        // With the five locals v0, v1, v2, k0 and k1, the operators alternate ^, +, ^, +, ^ as i
        // goes from 0 to 4.
        for (size_t i = 0; i < r.locals.size(); ++i)
            sum = Pair(EExpr::eBinary, i % 2 ? "+" : "^", std::move(sum),
                       Variable(EPlace::eLocal, static_cast<int>(i)));
        // This assignment comes last, so a command that returns early or stops never updates r.
        r.body.push_back(
            Statement(EStmt::eExpr, Pair(EExpr::eAssign, "=",
                                         Variable(EPlace::eMember, kMembers - 1), std::move(sum))));
        return r;
    }

    // Resets the per-routine state. counter_ is not reset here; Loop sets it and restores it
    // around each loop it builds.
    void Begin(Routine& r, int callable) {
        for (int i = 0; i < kLocals; ++i)
            r.locals.push_back(Numbered("v", i));
        for (int i = 0; i < kMaxLoopDepth; ++i)
            r.locals.push_back(Numbered("k", i));
        routine_ = &r;
        callable_ = callable;
        loopDepth_ = 0;
        // Each Call decrements calls_ and CanCall requires it to be above zero, so a routine's
        // text holds at most three call expressions, though a loop may run them more often.
        calls_ = 3;
        looping_ = false;
    }

    // --- expressions ---

    Word LiteralValue() {
        // Four ranges, one per case: small digits, bytes, the fixed table, and random words. The
        // default case masks off the top bit, so the value is never negative as a signed int.
        switch (rnd_.Below(4)) {
        case 0:
            return rnd_.Below(10);
        case 1:
            return rnd_.Below(256);
        case 2: {
            static const Word kBig[] = {0x7FFFFFFF, 0x7FFF, 0x10000, 0x40000000, 1000000, 46341};
            return kBig[rnd_.Below(sizeof kBig / sizeof kBig[0])];
        }
        default:
            return static_cast<Word>(rnd_.Next()) & 0x7FFFFFFF; // literals carry no sign
        }
    }

    // With pick in 0..99: below 30 gives a number literal; 30 to 33 give a boolean literal from
    // the parity (31 becomes true with value 1); 34 to 39 give an element at a literal index; the
    // rest read a variable.
    ExprPtr Leaf() {
        const Word pick = rnd_.Below(100);
        if (pick < 30) return Literal(LiteralValue());
        if (pick < 34) {
            ExprPtr e = Literal(pick % 2);
            e->op = pick % 2 ? "true" : "false";
            return e;
        }
        if (pick < 40) return Element(Literal(rnd_.Below(kArraySize)));
        return Readable();
    }

    // Picks below 35 read a member and picks 35 to 64 read a parameter. In a routine without
    // parameters, that middle share goes to members as well.
    ExprPtr Readable() {
        const Word pick = rnd_.Below(100);
        const int params = static_cast<int>(routine_->params.size());
        if (pick < 35 || (pick < 65 && params == 0))
            return Variable(EPlace::eMember, static_cast<int>(rnd_.Below(kMembers)));
        if (pick < 65) return Variable(EPlace::eParam, static_cast<int>(rnd_.Below(params)));
        // Locals, the loop counters among them.
        return Variable(EPlace::eLocal, static_cast<int>(rnd_.Below(kLocals + kMaxLoopDepth)));
    }

    // A target of '=', '++' and '--': never a loop counter.
    ExprPtr Writable(int depth, bool pure) {
        // Locals are limited to the first kLocals, so no assignment or increment can reach k0 or
        // k1. That is what keeps every generated loop bounded.
        const Word pick = rnd_.Below(100);
        const int params = static_cast<int>(routine_->params.size());
        if (pick < 25) return Element(Index(depth, pure));
        if (pick < 60 || (pick < 75 && params == 0))
            return Variable(EPlace::eMember, static_cast<int>(rnd_.Below(kMembers)));
        if (pick < 75) return Variable(EPlace::eParam, static_cast<int>(rnd_.Below(params)));
        return Variable(EPlace::eLocal, static_cast<int>(rnd_.Below(kLocals)));
    }

    ExprPtr Element(ExprPtr index) { return Single(EExpr::eElement, "", std::move(index)); }

    // An index in range: a literal, or an expression masked with 7.
    ExprPtr Index(int depth, bool pure) {
        // Either a literal drawn under kArraySize or an int expression masked with kArraySize - 1.
        // The mask also works for negative values: -3 & 7 is 5. IndexOf throws on anything out of
        // range, so this mask is what keeps elements addressable.
        if (depth <= 0 || rnd_.Chance(40)) return Literal(rnd_.Below(kArraySize));
        ExprPtr inner = Int(depth - 1, pure);
        return Pair(EExpr::eBinary, "&", std::move(inner), Literal(kArraySize - 1));
    }

    // With pick in 0..19: 0 to 3 give a literal 1 .. 9; 4 and 5 give a literal with its low bit
    // set, never zero and never negative; 6 to 18 give the masked sum; only 19 gives an
    // unrestricted expression, which may be zero and makes the run skipped.
    ExprPtr Divisor(int depth, bool pure) {
        const Word pick = rnd_.Below(20);
        if (pick < 4) return Literal(1 + rnd_.Below(9));
        if (pick < 6) return Literal(LiteralValue() | 1);
        if (pick < 19) {
            // (x & 15) + 1 lies in 1 .. 16.
            ExprPtr x = Int(depth - 1, pure);
            ExprPtr masked = Pair(EExpr::eBinary, "&", std::move(x), Literal(15));
            return Pair(EExpr::eBinary, "+", std::move(masked), Literal(1));
        }
        return Int(depth - 1, pure);
    }

    // An int expression; pure ones change nothing (no call, '=', '++').
    ExprPtr Int(int depth, bool pure = false) {
        // depth bounds the recursion. When pure holds, or no call is possible, the pick falls
        // through to later ranges: pick 70 with CanCall false gives an assignment, and pick 70
        // with pure set ends in a Leaf.
        if (depth <= 0 || rnd_.Chance(20)) return Leaf();
        const Word pick = rnd_.Below(100);
        if (pick < 45) {
            const std::string op = kBinaryOps[rnd_.Below(8)];
            ExprPtr left = Int(depth - 1, pure);
            // Divisor takes the same depth because it subtracts one itself.
            ExprPtr right = op == "/" || op == "%" ? Divisor(depth, pure) : Int(depth - 1, pure);
            return Pair(EExpr::eBinary, op, std::move(left), std::move(right));
        }
        if (pick < 53) {
            static const char* const kUnary[] = {"-", "-", "~", "+"};
            const std::string op = kUnary[rnd_.Below(4)];
            return Single(EExpr::eUnary, op, Int(depth - 1, pure));
        }
        if (pick < 59) {
            // The operand of ! is a condition most of the time and an int otherwise.
            ExprPtr kid = rnd_.Chance(60) ? Condition(depth - 1, pure) : Int(depth - 1, pure);
            return Single(EExpr::eNot, "!", std::move(kid));
        }
        if (pick < 67) return Element(Index(depth, pure));
        if (pick < 78 && !pure && CanCall()) return Call(depth);
        if (pick < 85 && !pure) {
            ExprPtr target = Writable(depth - 1, pure);
            ExprPtr value = Int(depth - 1, pure);
            return Pair(EExpr::eAssign, "=", std::move(target), std::move(value));
        }
        if (pick < 90 && !pure) return Increment(depth);
        return Leaf();
    }

    // ++ and -- read and then write their operand, so an element's index is
    // pure: the same index both times.
    ExprPtr Increment(int depth) {
        const std::string op = rnd_.Chance(50) ? "++" : "--";
        // The evaluator reads and then writes the element, evaluating its index once for each, so
        // the index has to be pure.
        return Single(EExpr::eIncrement, op, Writable(depth - 1, true));
    }

    bool CanCall() const { return calls_ > 0 && !Callable().empty(); }

    // Functions callable from here: those defined earlier; inside a loop
    // only those without loops, which keeps the loop passes small.
    std::vector<int> Callable() const {
        // Index order matches program_->functions, and loops_[i] exists for each i below callable_
        // because functions are made in order.
        std::vector<int> out;
        for (int i = 0; i < callable_; ++i)
            if (loopDepth_ == 0 || !loops_[i]) out.push_back(i);
        return out;
    }

    // Only reached after CanCall, so fns is never empty. The arguments are impure, and
    // CEvaluator::Call evaluates them last to first, so their effects happen in that order.
    // Changing the first letter (fn2 becomes Fn2) alters only the printed name: e->function still
    // selects the routine when the program is evaluated.
    ExprPtr Call(int depth) {
        const std::vector<int> fns = Callable();
        const int f = fns[rnd_.Below(static_cast<Word>(fns.size()))];
        --calls_;
        if (loops_[f]) looping_ = true;
        std::string name = program_->functions[f].name;
        // Script functions are found whatever the case of their name.
        if (rnd_.Chance(15)) name[0] = 'F';
        ExprPtr e = Node(EExpr::eCall, name);
        e->function = f;
        for (size_t i = 0; i < program_->functions[f].params.size(); ++i)
            e->kids.push_back(Int(depth - 1));
        return e;
    }

    // A condition: a comparison, a logic operator, '!' or an int value.
    ExprPtr Condition(int depth, bool pure = false) {
        // depth <= 0 always yields a comparison. The last share returns an int expression at the
        // same depth, since any int works as a condition.
        const Word pick = rnd_.Below(100);
        if (depth <= 0 || pick < 50) {
            const std::string op = kCompareOps[rnd_.Below(6)];
            ExprPtr left = Int(depth - 1, pure);
            ExprPtr right = Int(depth - 1, pure);
            return Pair(EExpr::eCompare, op, std::move(left), std::move(right));
        }
        if (pick < 75) {
            const std::string op = rnd_.Chance(50) ? "&&" : "||";
            ExprPtr left = Condition(depth - 1, pure);
            ExprPtr right = Condition(depth - 1, pure);
            return Pair(EExpr::eLogic, op, std::move(left), std::move(right));
        }
        if (pick < 85) return Single(EExpr::eNot, "!", Condition(depth - 1, pure));
        return Int(depth, pure);
    }

    // The target gets one level less than the value. The value may contain calls and further
    // assignments.
    ExprPtr Assign(int depth) {
        ExprPtr target = Writable(depth - 1, false);
        ExprPtr value = Int(depth);
        return Pair(EExpr::eAssign, "=", std::move(target), std::move(value));
    }

    // --- statements ---

    std::vector<StmtPtr> Statements(Word count, int depth) {
        std::vector<StmtPtr> out;
        for (Word i = 0; i < count; ++i)
            out.push_back(Any(depth));
        return out;
    }

    // A function's return value is sometimes a condition, which evaluates to 0 or 1.
    StmtPtr Return() {
        ExprPtr value = rnd_.Chance(15) ? Condition(2) : Int(3);
        return Statement(EStmt::eReturn, std::move(value));
    }

    // depth <= 0 forces an assignment, which ends the statement recursion. Ranges fall through
    // when their case is not allowed. At the deepest loop level, picks 60 to 71 reach the Break
    // case because loopDepth_ is above zero. In a command, a pick from 76 to 78 that does not
    // become a bare return falls through to Other.
    StmtPtr Any(int depth) {
        const Word pick = rnd_.Below(100);
        // Now and then a deep expression, which needs nested temporaries.
        if (pick < 36 || depth <= 0)
            return Statement(EStmt::eExpr, Assign(rnd_.Chance(10) ? 6 : 3));
        if (pick < 41) return Statement(EStmt::eExpr, Increment(2));
        if (pick < 48 && CanCall()) return Statement(EStmt::eExpr, Call(3));
        if (pick < 60) return If(depth);
        if (pick < 72 && loopDepth_ < kMaxLoopDepth) return Loop(depth);
        if (pick < 76 && loopDepth_ > 0) return Break();
        if (pick < 79) {
            if (routine_->isFunction) return Return();
            if (rnd_.Chance(30)) return Statement(EStmt::eReturn);
        }
        if (pick < 84) return Other();
        return Block(Statements(1 + rnd_.Below(3), depth - 1));
    }

    // verify, assert, an expression or a condition as a statement, ';'.
    StmtPtr Other() {
        // The evaluator runs a verify's expression for its effects and never evaluates an
        // assert's, so the assignment under assert changes nothing in the expected results.
        switch (rnd_.Below(5)) {
        case 0:
            return Statement(EStmt::eVerify, Int(2));
        case 1:
            return Statement(EStmt::eAssert, Assign(2)); // never runs
        case 2:
            return Statement(EStmt::eExpr, Int(2));
        case 3:
            return Statement(EStmt::eExpr, Condition(2));
        default:
            return Statement(EStmt::eExpr);
        }
    }

    // Any only calls this with loopDepth_ above zero, so every break generated lies inside a loop.
    StmtPtr Break() {
        if (rnd_.Chance(25)) return Statement(EStmt::eBreak);
        StmtPtr s = Statement(EStmt::eIf, Condition(2));
        s->kids.push_back(Statement(EStmt::eBreak));
        return s;
    }

    StmtPtr Branch(int depth) {
        if (rnd_.Chance(50)) return Block(Statements(1 + rnd_.Below(3), depth - 1));
        return Any(depth - 1);
    }

    StmtPtr If(int depth) {
        // The else branch is added only sometimes; the printer braces the then-branch whenever an
        // else follows.
        StmtPtr s = Statement(EStmt::eIf, Condition(3));
        s->kids.push_back(Branch(depth));
        if (rnd_.Chance(50)) s->kids.push_back(Branch(depth));
        return s;
    }

    ExprPtr Counter() const { return Variable(EPlace::eLocal, counter_); }
    ExprPtr SetCounter(Word value) { return Pair(EExpr::eAssign, "=", Counter(), Literal(value)); }
    // Two spellings of counter plus or minus one, so both the increment and the assignment forms
    // are compiled.
    ExprPtr Step(bool up) {
        if (rnd_.Chance(50)) return Single(EExpr::eIncrement, up ? "++" : "--", Counter());
        ExprPtr next = Pair(EExpr::eBinary, up ? "+" : "-", Counter(), Literal(1));
        return Pair(EExpr::eAssign, "=", Counter(), std::move(next));
    }
    // counter < limit, in one of its spellings.
    ExprPtr CounterBelow(Word limit) {
        switch (rnd_.Below(3)) {
        case 0:
            return Pair(EExpr::eCompare, "<", Counter(), Literal(limit));
        case 1:
            return Pair(EExpr::eCompare, ">", Literal(limit), Counter());
        default:
            return Single(EExpr::eNot, "!", Pair(EExpr::eCompare, ">=", Counter(), Literal(limit)));
        }
    }
    // counter != 0 for a loop that counts down.
    ExprPtr CounterLeft() {
        switch (rnd_.Below(3)) {
        case 0:
            return Counter();
        case 1:
            return Pair(EExpr::eCompare, ">", Counter(), Literal(0));
        default:
            return Pair(EExpr::eCompare, "!=", Counter(), Literal(0));
        }
    }
    // The counter's test, sometimes with a further condition that can only
    // end the loop earlier.
    ExprPtr Bounded(ExprPtr test) {
        // The extra condition sits to the right of &&, so it only runs while the counter test
        // holds and can only shorten the loop.
        if (!rnd_.Chance(25)) return test;
        ExprPtr more = Condition(1);
        return Pair(EExpr::eLogic, "&&", std::move(test), std::move(more));
    }

    // A loop of at most four passes, in one of the language's forms: for
    // counting up or down, while, do, and for (;;) left by break. The
    // counter is the local of this loop depth.
    StmtPtr Loop(int depth) {
        // limit ranges over 0 .. 4. Form 0 counts up in a for, form 1 counts down in a for, form 2
        // is while, form 3 is do, and form 4 is for (;;). For example, form 2 with limit 3 builds
        // k0 = 0; while (k0 < 3) { ...; k0 = k0 + 1; }, which makes three passes. A do runs its
        // body once even when limit is 0.
        looping_ = true;
        const Word limit = rnd_.Below(5);
        const Word form = rnd_.Below(5);
        // counter_ is saved so that the enclosing loop's Counter() again names its own local once
        // this nested loop is built.
        const int outer = counter_;
        counter_ = kLocals + loopDepth_;
        // The condition runs once per pass, so it counts as inside the loop.
        ++loopDepth_;
        std::vector<StmtPtr> outside; // statements before the loop
        StmtPtr loop;
        if (form <= 1) {
            const bool up = form == 0;
            loop = Statement(EStmt::eFor);
            loop->init = SetCounter(up ? 0 : limit);
            loop->expr = Bounded(up ? CounterBelow(limit) : CounterLeft());
            loop->step = Step(up);
        } else {
            // The while, do and bare-for forms reset their counter in a statement ahead of the
            // loop. The loop is then returned inside a block together with that reset.
            outside.push_back(Statement(EStmt::eExpr, SetCounter(0)));
            loop = Statement(form == 2 ? EStmt::eWhile : form == 3 ? EStmt::eDo : EStmt::eFor);
            // Form 4 gets no condition; its only way out is the break built into the body's first
            // statement.
            if (form != 4) loop->expr = Bounded(CounterBelow(limit));
        }
        std::vector<StmtPtr> body;
        if (form == 4) {
            StmtPtr leave = Statement(EStmt::eIf, Single(EExpr::eNot, "!", CounterBelow(limit)));
            leave->kids.push_back(Statement(EStmt::eBreak));
            body.push_back(std::move(leave));
        }
        for (StmtPtr& s : Statements(1 + rnd_.Below(3), depth - 1))
            body.push_back(std::move(s));
        // Forms 2 to 4 step their counter as the body's last statement. This must come before
        // counter_ is restored so that it steps this loop's counter. A break or return skips it,
        // but both leave the loop anyway.
        if (form >= 2) body.push_back(Statement(EStmt::eExpr, Step(true)));
        --loopDepth_;
        counter_ = outer;
        loop->kids.push_back(Block(std::move(body)));
        if (outside.empty()) return loop;
        outside.push_back(std::move(loop));
        return Block(std::move(outside));
    }

    CRandom rnd_;
    const std::vector<std::string>& commandNames_;
    Program* program_ = nullptr;
    Routine* routine_ = nullptr;
    // Indexed by function. A function counts as looping if it has a loop or calls a function that
    // does.
    std::vector<bool> loops_; // per function: it loops, itself or through calls
    int callable_ = 0;
    int loopDepth_ = 0;
    int calls_ = 0;
    // Index of the counter among the routine's locals: kLocals for the outermost loop, kLocals + 1
    // for one loop deep.
    int counter_ = 0; // the local that counts the passes of the loop being built
    bool looping_ = false;
};

// --- source text ---

// Binding strength as the parser has it: '&' and '^' bind like '*', '|'
// like '+'.
int Precedence(const Expr& e) {
    // Higher numbers bind tighter. Leaves, elements and calls get 100, so they are never
    // parenthesized. For example, in a | b * c, '|' ranks 5 and '*' ranks 7.
    switch (e.kind) {
    case EExpr::eUnary:
    case EExpr::eNot:
    case EExpr::eIncrement:
        return 8;
    case EExpr::eBinary:
        return e.op == "+" || e.op == "-" || e.op == "|" ? 5 : 7;
    case EExpr::eCompare:
        return 4;
    case EExpr::eLogic:
        return e.op == "&&" ? 3 : 2;
    case EExpr::eAssign:
        return 1;
    default:
        return 100;
    }
}

class CPrinter {
  public:
    explicit CPrinter(const Program& p) : p_(p) {}

    // The unit name carries the seed. Functions print before commands and in index order, so every
    // called function appears in the text before its caller.
    std::string Source() {
        out_ = "unit \"Diff" + std::to_string(p_.seed) + "\"\n{\n";
        for (const std::string& m : p_.members)
            out_ += "int " + m + ";\n";
        out_ += std::string("int ") + kArrayName + "[];\n";
        for (const Routine& r : p_.functions)
            RoutineText(r);
        for (const Routine& r : p_.commands)
            RoutineText(r);
        return out_ + "}\n";
    }

  private:
    void RoutineText(const Routine& r) {
        routine_ = &r;
        out_ += r.isFunction ? "function int " + r.name + "(" : "command " + r.name + "(";
        for (size_t i = 0; i < r.params.size(); ++i)
            out_ += (i ? ", int " : "int ") + r.params[i];
        out_ += ")\n{\n";
        for (const std::string& l : r.locals)
            out_ += "    int " + l + ";\n";
        for (const StmtPtr& s : r.body)
            Line(*s, 1);
        out_ += "}\n";
    }

    std::string Name(const Expr& e) const {
        switch (e.var.place) {
        case EPlace::eMember:
            return p_.members[e.var.index];
        case EPlace::eParam:
            return routine_->params[e.var.index];
        default:
            return routine_->locals[e.var.index];
        }
    }

    // Parenthesizes e when it binds looser than its context requires. For example, a "+" node (5)
    // as an operand of a unary minus (need 8) prints as -(a + b).
    std::string Text(const Expr& e, int need) const {
        std::string s = Raw(e);
        return Precedence(e) < need ? "(" + s + ")" : s;
    }

    std::string Raw(const Expr& e) const {
        switch (e.kind) {
        case EExpr::eLiteral:
            return e.op;
        case EExpr::eVariable:
            return Name(e);
        case EExpr::eElement: {
            // An index that holds an operator needs its own parentheses.
            const Expr& i = *e.kids[0];
            // A literal index prints bare. Any other index is wrapped in parentheses; Text with
            // need 0 never adds its own, since every precedence is at least 1.
            return std::string(kArrayName) + "[" +
                   (i.kind == EExpr::eLiteral ? i.op : "(" + Text(i, 0) + ")") + "]";
        }
        case EExpr::eUnary:
        case EExpr::eNot:
        case EExpr::eIncrement: {
            // "- -x", not "--x".
            const std::string kid = Text(*e.kids[0], 8);
            // The space stops two sign characters from joining into one token.
            return e.op + (kid[0] == '-' || kid[0] == '+' ? " " : "") + kid;
        }
        case EExpr::eBinary:
        case EExpr::eCompare:
        case EExpr::eLogic: {
            const int p = Precedence(e);
            // The right operand needs one level more than the operator. A left-nested a - b - c
            // prints without parentheses, while a - (b - c) keeps them and so keeps its meaning.
            return Text(*e.kids[0], p) + " " + e.op + " " + Text(*e.kids[1], p + 1);
        }
        case EExpr::eAssign:
            // The target is a variable or element and never needs parentheses. The value only
            // needs 1, so a chained a = b = c prints bare and nests to the right.
            return Text(*e.kids[0], 100) + " = " + Text(*e.kids[1], 1);
        case EExpr::eCall: {
            std::string s = e.op + "(";
            for (size_t i = 0; i < e.kids.size(); ++i)
                s += (i ? ", " : "") + Text(*e.kids[i], 2);
            return s + ")";
        }
        }
        return "";
    }

    std::string Optional(const ExprPtr& e, int need) const { return e ? Text(*e, need) : ""; }

    // A branch or a loop body: a block at the level of its statement.
    void Nested(const Stmt& s, int indent) {
        // A block prints its braces at the level of the statement that owns it; any other branch
        // is indented one level deeper.
        Line(s, s.kind == EStmt::eBlock ? indent : indent + 1);
    }

    void Line(const Stmt& s, int indent) {
        const std::string pad(4 * indent, ' ');
        switch (s.kind) {
        case EStmt::eExpr:
            out_ += pad + Optional(s.expr, 0) + ";\n";
            return;
        case EStmt::eVerify:
            out_ += pad + "verify " + Text(*s.expr, 0) + ";\n";
            return;
        case EStmt::eAssert:
            out_ += pad + "assert " + Text(*s.expr, 0) + ";\n";
            return;
        case EStmt::eReturn:
            out_ += pad + "return" + (s.expr ? " " + Text(*s.expr, 0) : "") + ";\n";
            return;
        case EStmt::eBreak:
            out_ += pad + "break;\n";
            return;
        case EStmt::eBlock:
            out_ += pad + "{\n";
            for (const StmtPtr& k : s.kids)
                Line(*k, indent + 1);
            out_ += pad + "}\n";
            return;
        case EStmt::eIf:
            // Need 2 puts an assignment used as a condition in parentheses, so the printer writes
            // if ((x = y)).
            out_ += pad + "if (" + Text(*s.expr, 2) + ")\n";
            // With an else, a then-branch in braces keeps the else its own.
            if (s.kids.size() > 1 && s.kids[0]->kind != EStmt::eBlock) {
                out_ += pad + "{\n";
                Line(*s.kids[0], indent + 1);
                out_ += pad + "}\n";
            } else {
                Nested(*s.kids[0], indent);
            }
            if (s.kids.size() > 1) {
                out_ += pad + "else\n";
                Nested(*s.kids[1], indent);
            }
            return;
        case EStmt::eWhile:
            out_ += pad + "while (" + Text(*s.expr, 2) + ")\n";
            Nested(*s.kids[0], indent);
            return;
        case EStmt::eFor:
            // An empty part prints as nothing, so form 4 comes out as for (; ; ).
            out_ += pad + "for (" + Optional(s.init, 0) + "; " + Optional(s.expr, 2) + "; " +
                    Optional(s.step, 0) + ")\n";
            Nested(*s.kids[0], indent);
            return;
        case EStmt::eDo:
            out_ += pad + "do\n";
            Nested(*s.kids[0], indent);
            out_ += pad + "while (" + Text(*s.expr, 2) + ");\n";
            return;
        }
    }

    const Program& p_;
    const Routine* routine_ = nullptr;
    std::string out_;
};

// --- evaluation order ---

bool Rotatable(const Expr& e) {
    // Only operators that are both associative and commutative on wrapping words qualify. "-", "/"
    // and "%" are left alone.
    return e.kind == EExpr::eBinary &&
           (e.op == "+" || e.op == "*" || e.op == "&" || e.op == "^" || e.op == "|");
}

// Each rotation turns a op (b op c) into (b op a) op c. For example, 1 + (2 + 3) becomes (2 + 1) +
// 3: the same value, but b is now evaluated before a, and operands with effects then run in that
// new order. The loop repeats while the right child still has the same operator.
void ReassociateExpr(ExprPtr& x) {
    if (!x) return;
    // Rotated at x until it no longer fits, then its operands.
    while (Rotatable(*x) && x->kids[1]->kind == EExpr::eBinary && x->kids[1]->op == x->op) {
        ExprPtr y = std::move(x->kids[1]);
        ExprPtr a = std::move(x->kids[0]);
        ExprPtr c = std::move(y->kids[1]);
        y->kids[1] = std::move(a); // y(b, a)
        x->kids[0] = std::move(y);
        x->kids[1] = std::move(c);
    }
    // The recursion also enters the new left child made by the rotation, so operators nested
    // inside it are rotated too.
    for (ExprPtr& k : x->kids)
        ReassociateExpr(k);
}

void ReassociateStmt(Stmt& s) {
    // Covers every expression slot a statement has (a for's init and step included) and then its
    // nested statements.
    ReassociateExpr(s.expr);
    ReassociateExpr(s.init);
    ReassociateExpr(s.step);
    for (StmtPtr& k : s.kids)
        ReassociateStmt(*k);
}

// --- the evaluator ---

// Evaluation steps after which a run counts as too long to compare; far
// below what the emulator's instruction cap allows.
constexpr long kStepCap = 200000;

// Ends a run as not comparable; Evaluate stores the reason in skipped.
struct CStop {
    std::string why;
};
// Thrown when the loop pass budget is used up; Evaluate marks the outcome exhausted.
struct CExhausted {};

enum class EFlow { eNext, eBreak, eReturn };

// One per routine call. Members and the array live in the Outcome instead, so every call shares
// them.
struct Frame {
    std::vector<Word> params, locals;
};

class CEvaluator {
  public:
    CEvaluator(const Program& p, Outcome& out, Word budget) : p_(p), out_(out), budget_(budget) {}

    // Locals start at zero. A return stops the command; a break cannot reach this level because
    // the generator only places breaks inside loops.
    void RunCommand(const Routine& r, const std::vector<Word>& args) {
        Frame f{args, std::vector<Word>(r.locals.size(), 0)};
        Word result = 0;
        for (const StmtPtr& s : r.body)
            if (Exec(*s, f, result) != EFlow::eNext) return;
    }

  private:
    void Step() {
        // steps_ counts every expression and statement evaluated across nested calls. Passing the
        // cap throws CStop.
        if (++steps_ > kStepCap) throw CStop{"too many steps"};
    }
    // One loop pass; the pass that uses up $Loop ends the run.
    void Guard() {
        // With budget 3, a for throws before its third body runs, since it guards first, while a
        // while or do throws after its third body has run.
        if (++out_.loopPasses == budget_) throw CExhausted{};
    }

    Word& Slot(const Expr& e, Frame& f) {
        switch (e.var.place) {
        case EPlace::eMember:
            return out_.end.members.at(e.var.index);
        case EPlace::eParam:
            return f.params.at(e.var.index);
        default:
            return f.locals.at(e.var.index);
        }
    }

    // The index is compared as an unsigned Word, so a negative value also counts as out of range.
    Word IndexOf(const Expr& element, Frame& f) {
        const Word i = Eval(*element.kids[0], f);
        if (i >= static_cast<Word>(kArraySize)) throw std::logic_error("index out of range");
        return i;
    }

    Word Load(const Expr& target, Frame& f) {
        // Only element reads are recorded in accesses, in the order they happen; variable reads
        // leave no trace.
        if (target.kind == EExpr::eVariable) return Slot(target, f);
        const Word i = IndexOf(target, f);
        out_.accesses.push_back({false, i, 0});
        return out_.end.array[i];
    }

    // The value comes first, then the element's index.
    void Store(const Expr& target, Word value, Frame& f) {
        if (target.kind == EExpr::eVariable) {
            Slot(target, f) = value;
            return;
        }
        // When called from an assignment, the right side has already been evaluated, so its
        // effects come before the index's in the recorded accesses.
        const Word i = IndexOf(target, f);
        out_.accesses.push_back({true, i, value});
        out_.end.array[i] = value;
    }

    // The first six operators work on unsigned words and wrap. Division and remainder work on
    // signed values and truncate toward zero: -7 / 2 is -3 and -7 % 2 is -1.
    static Word Arithmetic(const std::string& op, Word a, Word b) {
        const int32_t sa = static_cast<int32_t>(a), sb = static_cast<int32_t>(b);
        if (op == "+") return a + b;
        if (op == "-") return a - b;
        if (op == "*") return a * b;
        if (op == "&") return a & b;
        if (op == "^") return a ^ b;
        if (op == "|") return a | b;
        // IDIV traps on both of these, as the game's side does.
        if (sb == 0 || (sa == INT_MIN && sb == -1)) throw CStop{"division trap"};
        return static_cast<Word>(op == "/" ? sa / sb : sa % sb);
    }

    // Compared as signed values, so 0xFFFFFFFF < 1 holds because it reads as -1.
    static bool Compare(const std::string& op, Word a, Word b) {
        const int32_t sa = static_cast<int32_t>(a), sb = static_cast<int32_t>(b);
        if (op == "<") return sa < sb;
        if (op == "<=") return sa <= sb;
        if (op == ">") return sa > sb;
        if (op == ">=") return sa >= sb;
        if (op == "==") return sa == sb;
        return sa != sb;
    }

    // Each node counts one step. Binary and comparison operators evaluate left before right. Not,
    // comparison and logic yield 0 or 1.
    Word Eval(const Expr& e, Frame& f) {
        Step();
        switch (e.kind) {
        case EExpr::eLiteral:
            return e.value;
        case EExpr::eVariable:
        case EExpr::eElement:
            return Load(e, f);
        case EExpr::eUnary: {
            const Word v = Eval(*e.kids[0], f);
            return e.op == "-" ? 0u - v : e.op == "~" ? ~v : v;
        }
        case EExpr::eNot:
            return Eval(*e.kids[0], f) == 0;
        case EExpr::eBinary: {
            const Word a = Eval(*e.kids[0], f);
            const Word b = Eval(*e.kids[1], f);
            return Arithmetic(e.op, a, b);
        }
        case EExpr::eCompare: {
            const Word a = Eval(*e.kids[0], f);
            const Word b = Eval(*e.kids[1], f);
            return Compare(e.op, a, b);
        }
        case EExpr::eLogic: {
            const bool first = Eval(*e.kids[0], f) != 0;
            // Short-circuits: a true left side of || returns 1, and a false left side of &&
            // returns 0. Otherwise the right side's truth is the result.
            if (first == (e.op == "||")) return first;
            return Eval(*e.kids[1], f) != 0;
        }
        case EExpr::eAssign: {
            // The value is evaluated before the target's index, matching Store.
            const Word v = Eval(*e.kids[1], f);
            Store(*e.kids[0], v, f);
            return v;
        }
        case EExpr::eIncrement: {
            // Load and Store each evaluate the element's index, which is why Increment asks for a
            // pure target. The -1 wraps when it is added as a Word, so "--" subtracts one.
            const Word v = Load(*e.kids[0], f) + (e.op == "++" ? 1 : -1);
            Store(*e.kids[0], v, f);
            return v;
        }
        case EExpr::eCall:
            return Call(e, f);
        }
        throw std::logic_error("unknown expression");
    }

    // Arguments from the last to the first, as they are pushed.
    Word Call(const Expr& e, Frame& f) {
        // The result is the value of the first return reached. MakeFunction appends a return to
        // every function, so control cannot fall off the end of one.
        const Routine& r = p_.functions.at(e.function);
        std::vector<Word> args(e.kids.size());
        for (size_t i = e.kids.size(); i-- > 0;)
            args[i] = Eval(*e.kids[i], f);
        Frame inner{args, std::vector<Word>(r.locals.size(), 0)};
        Word result = 0;
        for (const StmtPtr& s : r.body)
            if (Exec(*s, inner, result) == EFlow::eReturn) return result;
        throw std::logic_error(r.name + " ends without return");
    }

    // A missing condition counts as true, as in for (;;).
    bool Holds(const Expr* e, Frame& f) { return !e || Eval(*e, f) != 0; }

    EFlow Exec(const Stmt& s, Frame& f, Word& result) {
        Step();
        switch (s.kind) {
        case EStmt::eExpr:
        case EStmt::eVerify:
            if (s.expr) Eval(*s.expr, f);
            return EFlow::eNext;
        case EStmt::eAssert:
            return EFlow::eNext;
        case EStmt::eReturn:
            // A return without an expression leaves result as it was.
            if (s.expr) result = Eval(*s.expr, f);
            return EFlow::eReturn;
        case EStmt::eBreak:
            return EFlow::eBreak;
        case EStmt::eBlock:
            for (const StmtPtr& k : s.kids) {
                const EFlow flow = Exec(*k, f, result);
                if (flow != EFlow::eNext) return flow;
            }
            return EFlow::eNext;
        case EStmt::eIf:
            // A break or return inside either branch passes straight up to the enclosing block or
            // loop.
            if (Eval(*s.expr, f) != 0) return Exec(*s.kids[0], f, result);
            return s.kids.size() > 1 ? Exec(*s.kids[1], f, result) : EFlow::eNext;
        case EStmt::eWhile:
        case EStmt::eFor:
        case EStmt::eDo:
            return Loop(s, f, result);
        }
        throw std::logic_error("unknown statement");
    }

    // The loop guard runs after the body of while and do, before the body
    // of for; break and return pass it by.
    EFlow Loop(const Stmt& s, Frame& f, Word& result) {
        // The init runs once. In a for, each pass is test, Guard, body, step; in a while, test,
        // body, Guard; in a do, body, Guard, test.
        if (s.kind == EStmt::eFor && s.init) Eval(*s.init, f);
        for (;;) {
            if (s.kind != EStmt::eDo && !Holds(s.expr.get(), f)) return EFlow::eNext;
            if (s.kind == EStmt::eFor) Guard();
            const EFlow flow = Exec(*s.kids[0], f, result);
            // A break leaves only this loop; the enclosing statement carries on with the next one.
            if (flow == EFlow::eBreak) return EFlow::eNext;
            if (flow == EFlow::eReturn) return flow;
            if (s.kind != EStmt::eFor) Guard();
            if (s.kind == EStmt::eFor && s.step) Eval(*s.step, f);
            if (s.kind == EStmt::eDo && !Holds(s.expr.get(), f)) return EFlow::eNext;
        }
    }

    const Program& p_;
    Outcome& out_;
    Word budget_;
    long steps_ = 0;
};

} // namespace

Program Generate(std::uint64_t seed, const std::vector<std::string>& commandNames) {
    // The seed both starts the random stream and is stored in the program, where it names the
    // printed unit.
    return CGenerator(seed, commandNames).Run(seed);
}

std::string SourceOf(const Program& p) {
    return CPrinter(p).Source();
}

void Reassociate(Program& p) {
    // Rewrites the program in place, across every function and every command.
    for (std::vector<Routine>* list : {&p.functions, &p.commands})
        for (Routine& r : *list)
            for (StmtPtr& s : r.body)
                ReassociateStmt(*s);
}

// Starts from the given machine state and changes members and the array in place. When a run stops
// or exhausts its budget, the outcome keeps the state reached at that point with the reason or
// flag set. Other exceptions propagate to the caller.
Outcome Evaluate(const Program& p, size_t command, const std::vector<Word>& args,
                 const MachineState& start, Word loopBudget) {
    Outcome out;
    out.end = start;
    try {
        CEvaluator(p, out, loopBudget).RunCommand(p.commands.at(command), args);
    } catch (const CStop& stop) {
        out.skipped = stop.why;
    } catch (const CExhausted&) {
        out.exhausted = true;
    }
    return out;
}

} // namespace diff
