// The code of expressions, calls, assignments and conditions, read back with
// capstone.
#include "codegen_test_util.h"

#include <cstdio>
#include <functional>

using namespace cgtest;

namespace {

// The members of the test class, with their offsets.
struct Vars {
    // The declaration order of these thirteen members fixes their offsets, so A (Mem(8)) through
    // ARR (Mem(56)) must follow any reordering here.
    CVariable *a, *b, *c, *d, *e, *f, *x, *i, *u, *v, *p, *q, *arr;
    // Members are declared on the script before any state is added, as RunCases does. The int
    // members share one type, while u and v (unit) and p and q (platoon) get the two classes whose
    // assignment code differs in ObjectAssignments.
    explicit Vars(Script& s) {
        CType* t = g_pIntType.Get();
        a = s.Member("a", t);
        b = s.Member("b", t);
        c = s.Member("c", t);
        d = s.Member("d", t);
        e = s.Member("e", t);
        f = s.Member("f", t);
        x = s.Member("x", t);
        i = s.Member("i", t);
        u = s.Member("u", Class("unit"));
        v = s.Member("v", Class("unit"));
        p = s.Member("p", Class("platoon"));
        q = s.Member("q", Class("platoon"));
        arr = s.Member("arr", g_pIntArrayType.Get());
    }
};

// Member operands as capstone writes them; offsets follow declaration
// order after $State and $Loop.
std::string Mem(int offset) {
    char buf[48];
    // Small displacements come out in decimal and larger ones in hex: Mem(8) gives "dword ptr [esi
    // + 8]", Mem(12) gives "dword ptr [esi + 0xc]".
    if (offset < 10)
        snprintf(buf, sizeof buf, "dword ptr [esi + %d]", offset);
    else
        snprintf(buf, sizeof buf, "dword ptr [esi + 0x%x]", offset);
    return buf;
}
// Each member takes four bytes from offset 8 on, in Vars order; X, for example, is offset 32 and
// prints as 0x20.
const std::string A = Mem(8), B = Mem(12), C = Mem(16), D = Mem(20), E = Mem(24), F = Mem(28),
                  X = Mem(32), I = Mem(36), U = Mem(40), V = Mem(44), P = Mem(48), Q = Mem(52),
                  ARR = Mem(56);
// T0 is the frame slot a value is spilled to first; T1 is used only while T0 still holds a live
// value.
const std::string T0 = "dword ptr [ebp - 4]", T1 = "dword ptr [ebp - 8]";

// The code of a state's statements: the listing between the prologue and
// the closing MOV EAX, 20, with jump targets counted from the first
// statement instruction.
Lines StateBody(CCodeModule& m, CStateNode* st) {
    // Takes the routine the state table holds for this state's index and lists it one instruction
    // per line.
    Lines l = Listing(m, m.stateTable[st->stateIndex]);
    // The frame as the prologue reserved it (the body is gone once the
    // routine is made): "sub esp, n" after MOV EBP, ESP, and PUSH EDI when
    // the routine loops.
    const std::string sub = "sub esp, ";
    // stoi with base 0 also reads the hex form, so "sub esp, 8" gives 8 and "sub esp, 0x10" gives
    // 16. A third line that is not a SUB means the frame has no locals.
    i32 locals = l.size() > 2 && l[2].rfind(sub, 0) == 0
                     ? std::stoi(l[2].substr(sub.size()), nullptr, 0)
                     : 0;
    int loop = 0;
    // A loop is recognised only by a PUSH EDI within the first twelve lines, where the prologue
    // lies.
    for (size_t k = 0; k < l.size() && k < 12; ++k)
        loop = loop || l[k] == "push edi";
    // Each started four bytes of locals adds one instruction, plus two more whenever there are
    // locals. For example, no locals and no loop give head 7, while 8 bytes of locals and a loop
    // give 7 + (2 + 11/4) + 2 = 13.
    size_t head = 7 + (locals ? 2 + static_cast<size_t>(locals + 3) / 4 : 0) + (loop ? 2 : 0);
    size_t tail = 6 + (locals ? 1 : 0) + (loop ? 1 : 0);
    // The one-line result makes the later EXPECT_EQ fail with a readable listing instead of
    // indexing past the end.
    if (l.size() < head + tail) return {"<routine too short>"};
    Lines out;
    for (size_t k = head; k < l.size() - tail; ++k) {
        std::string s = l[k];
        // Jump targets are rebased on the first statement instruction. With head 7, "jne @12"
        // becomes "jne @5", so expected listings do not depend on the frame size.
        size_t at = s.find(" @");
        if (at != std::string::npos)
            s = s.substr(0, at) + " @" + std::to_string(std::stoi(s.substr(at + 2)) - head);
        out.push_back(s);
    }
    return out;
}

// One row of a table test: the printed source, the statements to generate and the exact
// instructions the state body must contain.
struct Case {
    // Used only as the trace label on failure; it is never parsed.
    const char* source;
    std::function<std::vector<Node>(Vars&)> build;
    Lines expected;
};

// Each case gets a fresh Script, so member offsets, temporaries and string offsets all start over
// for it.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Script s;
        Vars vars(s);
        CStateNode* st = s.State(0);
        Script::Add(st, c.build(vars));
        CCodeModule m;
        Generate(s.root.Get(), m);
        // The trace is set after generation so that both checks below name the failing case.
        SCOPED_TRACE(c.source);
        ExpectSoundModule(m);
        EXPECT_EQ(StateBody(m, st), c.expected);
    }
}

// The call has no "push ebx" before it in any listing below, unlike FindArtefact and
// FindClosestEnemy.
CFunctionDecl* SideColor() {
    return Builtin("unit", "GetMaxSideColor"); // static
}

TEST(CodegenExpressions, Arithmetic) {
    RunCases({
        {"x = a - GetMaxSideColor();",
         [](Vars& v) {
             // a is saved in T0 across the call and the result is left in eax, so the SUB gives
             // call - a and the NEG flips it. For example, a = 10 and a call result of 3 give 3 -
             // 10 = -7, then 7.
             return std::vector<Node>{
                 Expr(Assign(Id(v.x), Op(eMinus, Id(v.a), Call(SideColor()))))};
         },
         {"mov eax, " + A, "mov " + T0 + ", eax", Native(SideColor()), "sub eax, " + T0, "neg eax",
          "mov " + X + ", eax"}},
        {"x = a / 7;",
         [](Vars& v) {
             // IDIV takes no immediate operand, so 7 goes through ECX. CDQ sign-extends EAX into
             // EDX first.
             return std::vector<Node>{Expr(Assign(Id(v.x), Op(eDivide, Id(v.a), Num(7))))};
         },
         {"mov eax, " + A, "cdq", "mov ecx, 7", "idiv ecx", "mov " + X + ", eax"}},
        {"x = a % 7;",
         [](Vars& v) {
             // Same division as before; the remainder is left in EDX and is copied into EAX for
             // the store.
             return std::vector<Node>{Expr(Assign(Id(v.x), Op(eModulus, Id(v.a), Num(7))))};
         },
         {"mov eax, " + A, "cdq", "mov ecx, 7", "idiv ecx", "mov eax, edx", "mov " + X + ", eax"}},
        {"x = a * 7;",
         [](Vars& v) {
             // A constant factor is loaded into EDX, while a member factor (next case) is
             // multiplied straight from memory.
             return std::vector<Node>{Expr(Assign(Id(v.x), Op(eMultiply, Id(v.a), Num(7))))};
         },
         {"mov eax, " + A, "mov edx, 7", "imul edx", "mov " + X + ", eax"}},
        {"x = a * b;",
         [](Vars& v) {
             return std::vector<Node>{Expr(Assign(Id(v.x), Op(eMultiply, Id(v.a), Id(v.b))))};
         },
         {"mov eax, " + A, "imul " + B, "mov " + X + ", eax"}},
        {"x = a % b;",
         [](Vars& v) {
             return std::vector<Node>{Expr(Assign(Id(v.x), Op(eModulus, Id(v.a), Id(v.b))))};
         },
         {"mov eax, " + A, "cdq", "idiv " + B, "mov eax, edx", "mov " + X + ", eax"}},
        {"x = a / GetMaxSideColor();",
         [](Vars& v) {
             // The divisor comes back in EAX and is moved aside while a is reloaded from T0. It
             // then goes to ECX because CDQ overwrites EDX.
             return std::vector<Node>{
                 Expr(Assign(Id(v.x), Op(eDivide, Id(v.a), Call(SideColor()))))};
         },
         {"mov eax, " + A, "mov " + T0 + ", eax", Native(SideColor()), "mov edx, eax",
          "mov eax, " + T0, "mov ecx, edx", "cdq", "idiv ecx", "mov " + X + ", eax"}},
        {"x = (a & b) | 3 ^ c;",
         [](Vars& v) {
             // Each operator folds its right operand into EAX, left to right, so no temporary is
             // needed.
             return std::vector<Node>{
                 Expr(Assign(Id(v.x), Op(eBitXor, Op(eBitOr, Op(eBitAnd, Id(v.a), Id(v.b)), Num(3)),
                                         Id(v.c))))};
         },
         {"mov eax, " + A, "and eax, " + B, "or eax, 3", "xor eax, " + C, "mov " + X + ", eax"}},
        {"x = -a; x = ~a; x = +a;",
         [](Vars& v) {
             // Unary plus adds no instruction; only the load and the store remain.
             return std::vector<Node>{Expr(Assign(Id(v.x), Op(eMinusUnary, Id(v.a)))),
                                      Expr(Assign(Id(v.x), Op(eBitNot, Id(v.a)))),
                                      Expr(Assign(Id(v.x), Op(ePlusUnary, Id(v.a))))};
         },
         {"mov eax, " + A, "neg eax", "mov " + X + ", eax", "mov eax, " + A, "not eax",
          "mov " + X + ", eax", "mov eax, " + A, "mov " + X + ", eax"}},
        {"++x; --x;",
         [](Vars& v) {
             // Increment and decrement go through EAX and are stored back; no value is kept for
             // the statement.
             return std::vector<Node>{Expr(Op(ePlusPlus, Id(v.x))), Expr(Op(eMinusMinus, Id(v.x)))};
         },
         {"mov eax, " + X, "inc eax", "mov " + X + ", eax", "mov eax, " + X, "dec eax",
          "mov " + X + ", eax"}},
        // The first product keeps a in a temporary and frees it; the
        // subtraction keeps the product in that same temporary while the
        // second product keeps d in another.
        {"x = (a * (b + c)) - (d * (e + f));",
         [](Vars& v) {
             // The second product is left in EAX, so the same SUB and NEG order as in the call
             // case gives the difference.
             return std::vector<Node>{Expr(
                 Assign(Id(v.x), Op(eMinus, Op(eMultiply, Id(v.a), Op(ePlus, Id(v.b), Id(v.c))),
                                    Op(eMultiply, Id(v.d), Op(ePlus, Id(v.e), Id(v.f))))))};
         },
         {"mov eax, " + A, "mov " + T0 + ", eax", "mov eax, " + B, "add eax, " + C, "imul " + T0,
          "mov " + T0 + ", eax", "mov eax, " + D, "mov " + T1 + ", eax", "mov eax, " + E,
          "add eax, " + F, "imul " + T1, "sub eax, " + T0, "neg eax", "mov " + X + ", eax"}},
    });
}

// Arguments are pushed last first. A unit function called without an object gets EBX pushed last,
// and one called on a member gets that member pushed instead.
TEST(CodegenExpressions, CallsAndIndexes) {
    RunCases({
        {"FindArtefact(1, 2);",
         [](Vars&) {
             // The declaration is built again for the expected listing, so the Native line names
             // the same function.
             CFunctionDecl* find =
                 Builtin("unit", "FindArtefact", {g_pIntType.Get(), g_pIntType.Get()});
             return std::vector<Node>{Expr(Call(find, {Num(1), Num(2)}))};
         },
         {"mov eax, 2", "push eax", "mov eax, 1", "push eax", "push ebx",
          Native(Builtin("unit", "FindArtefact", {g_pIntType.Get(), g_pIntType.Get()}))}},
        {"u.DistanceTo(1, 2);",
         [](Vars& v) {
             return std::vector<Node>{
                 Expr(Call(Builtin("unit", "DistanceTo"), {Num(1), Num(2)}, v.u))};
         },
         {"mov eax, 2", "push eax", "mov eax, 1", "push eax", "mov eax, " + U, "push eax",
          Native("unit", "DistanceTo")}},
        {"verify Distance(1, 2, 3, 4); assert x > 0;",
         [](Vars& v) {
             // The verify statement yields the pushes and the call; the assert statement yields no
             // instruction at all.
             return std::vector<Node>{Stmt(eVerify, {Expr(Call(Builtin("unit", "Distance"),
                                                               {Num(1), Num(2), Num(3), Num(4)}))}),
                                      Stmt(eAssert, {Expr(Op(eGT, Id(v.x), Num(0)))})};
         },
         {"mov eax, 4", "push eax", "mov eax, 3", "push eax", "mov eax, 2", "push eax",
          "mov eax, 1", "push eax", Native("unit", "Distance")}},
        {"arr[i] = 5;",
         [](Vars& v) {
             // A store becomes a $SetAt call with the value, the array and the index pushed in
             // that order.
             return std::vector<Node>{Expr(Assign(Op(eBrackets, Id(v.arr), Id(v.i)), Num(5)))};
         },
         {"mov eax, 5", "push eax", "mov eax, " + ARR, "push eax", "mov eax, " + I, "push eax",
          Native("unit", "$SetAt")}},
        {"x = arr[i];",
         [](Vars& v) {
             // A load becomes a $GetAt call on the array and the index, and its result comes back
             // in EAX.
             return std::vector<Node>{Expr(Assign(Id(v.x), Op(eBrackets, Id(v.arr), Id(v.i))))};
         },
         {"mov eax, " + ARR, "push eax", "mov eax, " + I, "push eax", Native("unit", "$GetAt"),
          "mov " + X + ", eax"}},
        // $SetAt returns nothing: a stored value that is used further is
        // kept across the call.
        {"x = arr[i] = 5;",
         [](Vars& v) {
             // The extra copy of 5 pushed before the arguments is the one popped after $SetAt.
             return std::vector<Node>{
                 Expr(Assign(Id(v.x), Assign(Op(eBrackets, Id(v.arr), Id(v.i)), Num(5))))};
         },
         {"mov eax, 5", "push eax", "push eax", "mov eax, " + ARR, "push eax", "mov eax, " + I,
          "push eax", Native("unit", "$SetAt"), "pop eax", "mov " + X + ", eax"}},
        {"++arr[i];",
         [](Vars& v) {
             return std::vector<Node>{Expr(Op(ePlusPlus, Op(eBrackets, Id(v.arr), Id(v.i))))};
         },
         {"mov eax, " + ARR, "push eax", "mov eax, " + I, "push eax", Native("unit", "$GetAt"),
          "inc eax", "push eax", "mov eax, " + ARR, "push eax", "mov eax, " + I, "push eax",
          Native("unit", "$SetAt")}},
        // Each use of a text places it once and records one data fix-up.
        {"Trace(\"abc\"); Trace(\"abc\") with one constant",
         [](Vars&) {
             // "abc" and "def" each take four bytes with their terminators, so the loads give
             // offsets 0, 4 and then 8 for the third text.
             Node text = Str("abc");
             Node second = Str("def");
             return std::vector<Node>{Expr(Call(Builtin("unit", "Trace"), {text})),
                                      Expr(Call(Builtin("unit", "Trace"), {second})),
                                      Expr(Call(Builtin("unit", "TraceD"), {Str("")}))};
         },
         {"mov eax, 0", "push eax", Native("unit", "Trace"), "mov eax, 4", "push eax",
          Native("unit", "Trace"), "mov eax, 8", "push eax", Native("unit", "TraceD")}},
    });
}

TEST(CodegenExpressions, StringsArePlacedOnceWithAFixupPerUse) {
    Script s;
    Vars v(s);
    CStateNode* st = s.State(0);
    // The node is kept so that a second node can share its constant.
    CRefPtr<CConstantNode> text = MakeRef<CConstantNode>("abc");
    Node use1 = Assign(Id(v.x), text);
    // The second assignment is put together by hand so that its right side is a different node
    // carrying the same constant.
    Node use2 = MakeRef<CTokenNode>(eAssign);
    use2->SetChild(Id(v.a).Get(), -1);
    // The same constant reached twice: the second reference finds it placed.
    CRefPtr<CConstantNode> again = MakeRef<CConstantNode>("abc");
    // Both nodes now refer to one constant, so the second use must find it already placed rather
    // than place it again.
    again->constant = text->constant;
    use2->SetChild(again.Get(), -1);
    Script::Add(st, {Expr(use1), Expr(use2)});
    CCodeModule m;
    Generate(s.root.Get(), m);
    ExpectSoundModule(m);
    // Four bytes means "abc" and its terminator were placed once.
    ASSERT_EQ(m.dataArea.GetSize(), 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(m.dataArea.GetData()), "abc");
    // Two fix-ups, one per use, even though both uses point at the same bytes.
    EXPECT_EQ(m.dataFixups.GetSize(), 2);
    // Both loads read offset 0, the single placement.
    EXPECT_EQ(StateBody(m, st),
              (Lines{"mov eax, 0", "mov " + X + ", eax", "mov eax, 0", "mov " + A + ", eax"}));
}

// Counted unit members get $AddRef on the new value and $Release on the old one, with the new
// value kept on the stack between the calls.
TEST(CodegenExpressions, ObjectAssignments) {
    RunCases({
        {"u = v;",
         [](Vars& v) { return std::vector<Node>{Expr(Assign(Id(v.u), Id(v.v)))}; },
         {"mov eax, " + V, "push eax", "push eax", Native("unit", "$AddRef"), "mov eax, " + U,
          "push eax", Native("unit", "$Release"), "pop eax", "mov " + U + ", eax"}},
        {"u = null;",
         [](Vars& v) { return std::vector<Node>{Expr(Assign(Id(v.u), Null()))}; },
         {"mov eax, " + U, "push eax", Native("unit", "$Release"), "mov eax, 0",
          "mov " + U + ", eax"}},
        {"u = FindClosestEnemy();",
         [](Vars& v) {
             // The call result is treated like a loaded member: it is pushed twice, once to keep
             // and once for $AddRef.
             return std::vector<Node>{
                 Expr(Assign(Id(v.u), Call(Builtin("unit", "FindClosestEnemy"))))};
         },
         {"push ebx", Native("unit", "FindClosestEnemy"), "push eax", "push eax",
          Native("unit", "$AddRef"), "mov eax, " + U, "push eax", Native("unit", "$Release"),
          "pop eax", "mov " + U + ", eax"}},
        // platoon objects are not counted: no call at all.
        {"p = q; p = null;",
         [](Vars& v) {
             // Platoon assignments are plain moves, including the store of null.
             return std::vector<Node>{Expr(Assign(Id(v.p), Id(v.q))),
                                      Expr(Assign(Id(v.p), Null()))};
         },
         {"mov eax, " + Q, "mov " + P + ", eax", "mov eax, 0", "mov " + P + ", eax"}},
    });
}

// Values are produced by a jump: one path loads 1 and jumps over the XOR, and the other clears
// EAX.
TEST(CodegenExpressions, TruthValues) {
    // A comparison, '!', '&&' or '||' that stands for a value gives 1 or 0.
    RunCases({
        {"x = !a;",
         [](Vars& v) { return std::vector<Node>{Expr(Assign(Id(v.x), Op(eLogicalNot, Id(v.a))))}; },
         {"mov eax, " + A, "and eax, eax", "jne @5", "mov eax, 1", "jmp @6", "xor eax, eax",
          "mov " + X + ", eax"}},
        {"x = !(a < b);",
         [](Vars& v) {
             // The comparison is not inverted for '!': a < b jumps to the XOR (0), and otherwise
             // EAX gets 1.
             return std::vector<Node>{
                 Expr(Assign(Id(v.x), Op(eLogicalNot, Op(eLT, Id(v.a), Id(v.b)))))};
         },
         {"mov eax, " + A, "cmp eax, " + B, "jl @5", "mov eax, 1", "jmp @6", "xor eax, eax",
          "mov " + X + ", eax"}},
        {"x = a + !(b || c);",
         [](Vars& v) {
             // Either operand being nonzero jumps to the XOR at @10; reaching @8 gives 1. The
             // result is then added to a, which T0 held across the branches.
             return std::vector<Node>{Expr(Assign(
                 Id(v.x), Op(ePlus, Id(v.a), Op(eLogicalNot, Op(eLogicalOr, Id(v.b), Id(v.c))))))};
         },
         {"mov eax, " + A, "mov " + T0 + ", eax", "mov eax, " + B, "and eax, eax", "jne @10",
          "mov eax, " + C, "and eax, eax", "jne @10", "mov eax, 1", "jmp @11", "xor eax, eax",
          "add eax, " + T0, "mov " + X + ", eax"}},
    });
}

TEST(CodegenConditions, JumpsOnTheCondition) {
    // if (condition) x = 1; the then-statement is 2 instructions, so with a
    // condition of n instructions the then label is @n and the else label
    // @n+2.
    auto then = [](std::initializer_list<std::string> cond) {
        // The condition lines followed by the two-instruction then-statement.
        Lines l(cond);
        l.push_back("mov eax, 1");
        l.push_back("mov " + X + ", eax");
        return l;
    };
    std::vector<Case> cases;
    // Wraps each condition in an if whose then-statement is x = 1, so all rows share the listing
    // shape that `then` builds.
    auto add = [&](const char* src, std::function<Node(Vars&)> cond, Lines expected) {
        cases.push_back({src,
                         [cond](Vars& v) {
                             return std::vector<Node>{If(cond(v), Expr(Assign(Id(v.x), Num(1))))};
                         },
                         expected});
    };
    // The branch skips the then-statement on the opposite comparison, so '<' jumps on JGE.
    add(
        "if (a < b)", [](Vars& v) { return Op(eLT, Id(v.a), Id(v.b)); },
        then({"mov eax, " + A, "cmp eax, " + B, "jge @5"}));
    // Capstone prints 10 as 0xa.
    add(
        "if (a < 10)", [](Vars& v) { return Op(eLT, Id(v.a), Num(10)); },
        then({"mov eax, " + A, "cmp eax, 0xa", "jge @5"}));
    // The call result is compared with a saved in T0, so the operands are swapped and '<' becomes
    // "skip on JLE". With five condition lines the end label is @7.
    add(
        "if (a < GetMaxSideColor())", [](Vars& v) { return Op(eLT, Id(v.a), Call(SideColor())); },
        then({"mov eax, " + A, "mov " + T0 + ", eax", Native(SideColor()), "cmp eax, " + T0,
              "jle @7"}));
    // The '!' is folded into the comparison: == jumps on JE.
    add(
        "if (!(a == 5))", [](Vars& v) { return Op(eLogicalNot, Op(eEQ, Id(v.a), Num(5))); },
        then({"mov eax, " + A, "cmp eax, 5", "je @5"}));
    add(
        "if (a >= b)", [](Vars& v) { return Op(eGE, Id(v.a), Id(v.b)); },
        then({"mov eax, " + A, "cmp eax, " + B, "jl @5"}));
    add(
        "if (a <= b)", [](Vars& v) { return Op(eLE, Id(v.a), Id(v.b)); },
        then({"mov eax, " + A, "cmp eax, " + B, "jg @5"}));
    add(
        "if (a > b)", [](Vars& v) { return Op(eGT, Id(v.a), Id(v.b)); },
        then({"mov eax, " + A, "cmp eax, " + B, "jle @5"}));
    add(
        "if (a != b)", [](Vars& v) { return Op(eNE, Id(v.a), Id(v.b)); },
        then({"mov eax, " + A, "cmp eax, " + B, "je @5"}));
    // Null compares as 0.
    add(
        "if (u == null)", [](Vars& v) { return Op(eEQ, Id(v.u), Null()); },
        then({"mov eax, " + U, "cmp eax, 0", "jne @5"}));
    add(
        "if (a)", [](Vars& v) { return Id(v.a); },
        then({"mov eax, " + A, "and eax, eax", "je @5"}));
    // Three negations fold into one: the skip is taken on JNE, as for !a.
    add(
        "if (!!!a)",
        [](Vars& v) { return Op(eLogicalNot, Op(eLogicalNot, Op(eLogicalNot, Id(v.a)))); },
        then({"mov eax, " + A, "and eax, eax", "jne @5"}));
    // Six condition lines: either operand being zero jumps straight to @8, past the
    // then-statement.
    add(
        "if (a && b)", [](Vars& v) { return Op(eLogicalAnd, Id(v.a), Id(v.b)); },
        then({"mov eax, " + A, "and eax, eax", "je @8", "mov eax, " + B, "and eax, eax", "je @8"}));
    // A nonzero a jumps to the then-statement at @6, and b is tested only when a is zero.
    add(
        "if (a || b)", [](Vars& v) { return Op(eLogicalOr, Id(v.a), Id(v.b)); },
        then(
            {"mov eax, " + A, "and eax, eax", "jne @6", "mov eax, " + B, "and eax, eax", "je @8"}));
    // The negation swaps the jumps: a zero a enters the then-statement and a nonzero b skips it.
    add(
        "if (!(a && b))",
        [](Vars& v) { return Op(eLogicalNot, Op(eLogicalAnd, Id(v.a), Id(v.b))); },
        then(
            {"mov eax, " + A, "and eax, eax", "je @6", "mov eax, " + B, "and eax, eax", "jne @8"}));
    // The first JGE and the final JE both leave at @11. A nonzero c enters the then-statement at
    // @9 without testing d.
    add(
        "if (a < b && (c || d))",
        [](Vars& v) {
            return Op(eLogicalAnd, Op(eLT, Id(v.a), Id(v.b)), Op(eLogicalOr, Id(v.c), Id(v.d)));
        },
        then({"mov eax, " + A, "cmp eax, " + B, "jge @11", "mov eax, " + C, "and eax, eax",
              "jne @9", "mov eax, " + D, "and eax, eax", "je @11"}));
    // '||' inside the first operand of '&&' jumps to the start of the second.
    add(
        "if ((a || b) && c)",
        [](Vars& v) { return Op(eLogicalAnd, Op(eLogicalOr, Id(v.a), Id(v.b)), Id(v.c)); },
        then({"mov eax, " + A, "and eax, eax", "jne @6", "mov eax, " + B, "and eax, eax", "je @11",
              "mov eax, " + C, "and eax, eax", "je @11"}));
    // All rows run after the table is built, each in its own script.
    RunCases(cases);
}

TEST(CodegenConditions, IfElse) {
    RunCases({
        {"if (a) x = 1; else x = 2;",
         [](Vars& v) {
             // A zero a jumps to the else-statement at @6. The then-statement ends with JMP @8,
             // past the else-statement's two instructions.
             return std::vector<Node>{
                 If(Id(v.a), Expr(Assign(Id(v.x), Num(1))), Expr(Assign(Id(v.x), Num(2))))};
         },
         {"mov eax, " + A, "and eax, eax", "je @6", "mov eax, 1", "mov " + X + ", eax", "jmp @8",
          "mov eax, 2", "mov " + X + ", eax"}},
    });
}

TEST(CodegenConditions, DoWhileJumpsBackWhileTrue) {
    RunCases({
        {"do ++a; while (a < b); do ++a; while (x);",
         [](Vars& v) {
             // Each body is followed by SUB EDI, 1, whose JE @17 leaves once EDI reaches zero. A
             // true condition then jumps back to the body at @0 or @8. These loops are what make
             // StateBody find PUSH EDI.
             return std::vector<Node>{Do(Expr(Op(ePlusPlus, Id(v.a))), Op(eLT, Id(v.a), Id(v.b))),
                                      Do(Expr(Op(ePlusPlus, Id(v.a))), Id(v.x))};
         },
         {"mov eax, " + A, "inc eax", "mov " + A + ", eax", "sub edi, 1", "je @17", "mov eax, " + A,
          "cmp eax, " + B, "jl @0", "mov eax, " + A, "inc eax", "mov " + A + ", eax", "sub edi, 1",
          "je @17", "mov eax, " + X, "and eax, eax", "jne @8"}},
    });
}

} // namespace
