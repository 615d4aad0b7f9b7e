// The code generator's routines, tables, generated routines and fix-ups,
// read back with capstone.
#include "builtin_table_counts.h"
#include "codegen_test_util.h"

#include <cstring>

using namespace cgtest;

namespace {

// The built-in environment, once for the whole test program.
const ::testing::Environment* const s_Environment =
    ::testing::AddGlobalTestEnvironment(new orvanc_test::BuiltinEnvironment);

// A call of a script routine as capstone writes it.
std::string CallTo(u32 target) {
    // Targets below 10 are written in decimal and larger ones in hex, as the listings expect. A
    // target of 1 gives "call 1" and one of 0x2f gives "call 0x2f". The 32 bytes hold "call 0x"
    // with up to eight hex digits.
    char buf[32];
    snprintf(buf, sizeof buf, target < 10 ? "call %u" : "call 0x%x", target);
    return buf;
}

// Reads a little-endian 32-bit word that starts at byte at, and the caller keeps at + 3 inside the
// array. The top byte is widened to u32 before its shift of 24, so a set high bit stays in an
// unsigned result: bytes E8 FF FF FF read as 0xFFFFFFE8.
u32 Read32(const CArray<u8>& a, int at) {
    return a[at] | a[at + 1] << 8 | a[at + 2] << 16 | static_cast<u32>(a[at + 3]) << 24;
}

// The event and command slots of a unit script, as the tables give them: one
// table row each.
int UnitEvents() {
    return orvanc_test::TableSlots("unit", eRowEvent);
}
int UnitCommands() {
    return orvanc_test::TableSlots("unit", eRowCommand);
}

// A state routine over two int members with no locals reserves no stack space and loads no loop
// budget, so its listing is the plain routine frame around the body.
TEST(CodegenRoutines, StateWithoutLocalsOrLoops) {
    Script s;
    CVariable* x = s.Member("x", g_pIntType.Get());
    CVariable* y = s.Member("y", g_pIntType.Get());
    CStateNode* st = s.State(0);
    Script::Add(st, {Expr(Assign(Id(x), Op(ePlus, Id(y), Num(1))))});
    CCodeModule m;
    Generate(s.root.Get(), m);
    ExpectSoundModule(m);

    // Eight bytes of class data come before the members. State statements store to the word at 0,
    // and looping routines load the word at 4 into EDI as their budget. So x lands at 8, y at 12,
    // and the size is 8 + 2 * 4 = 16.
    EXPECT_EQ(m.classDataSize, 16u);
    EXPECT_EQ(x->offset, 8);
    EXPECT_EQ(y->offset, 12);
    ASSERT_EQ(m.stateTable.GetSize(), 1);
    // Offset 0 holds a trap, so that a table row of 0 always means "none".
    EXPECT_EQ(m.code[0], 0xCC);
    // The only state routine starts at byte 1, directly after the one-byte trap.
    EXPECT_EQ(m.stateTable[0], 1u);
    EXPECT_EQ(m.eventTable.GetSize(), UnitEvents());
    EXPECT_EQ(m.commandTable.GetSize(), UnitCommands());
    // y is read from [esi + 0xc], one is added, and the sum is stored to x at [esi + 8]. Falling
    // off the end of a state body loads 0x14 into EAX. ret 4 pops the one argument, the object
    // pointer that the prologue reads from [ebp + 8] into ESI.
    EXPECT_EQ(Listing(m, m.stateTable[0]), Cat({RoutinePrologue(),
                                                {"mov eax, dword ptr [esi + 0xc]", "add eax, 1",
                                                 "mov dword ptr [esi + 8], eax", "mov eax, 0x14"},
                                                RoutineEpilogue("ret 4")}));
}

TEST(CodegenRoutines, StateReturnAndStateStatements) {
    // A block ends at its first return, so each form has a state of its own.
    Script s;
    CStateNode* first = s.State(0);
    CStateNode* second = s.State(1);
    CStateNode* third = s.State(2);
    // The state statement without a name emits no code. "return Idle, 5" stores 1 to the state
    // word at [esi] and leaves 5 in EAX.
    Script::Add(first, {Stmt(eStateInstr, {Num(1)}), Stmt(eStateInstr, {}),
                        Stmt(eReturn, {Num(1), Num(5)})});
    Script::Add(second, {Stmt(eReturn, {Num(1)})});
    Script::Add(third, {Stmt(eReturn, {})});
    CCodeModule m;
    Generate(s.root.Get(), m);
    ExpectSoundModule(m);
    ASSERT_EQ(m.stateTable.GetSize(), 3);
    Lines end = RoutineEpilogue("ret 4");
    // Jump targets count instructions from the routine's start, and the routine prologue takes
    // seven of them. In the first state the jump at index 12 goes to 14, the epilogue's first
    // instruction, skipping the closing "mov eax, 0x14" so that EAX keeps 5. The other two states
    // jump the same way, to 12 and 10, after loading 0x14 themselves.
    EXPECT_EQ(Listing(m, m.stateTable[0]),
              Cat({RoutinePrologue(),
                   {// state Idle; and a state statement without a name (nothing)
                    "mov eax, 1", "mov dword ptr [esi], eax",
                    // return Idle, 5;
                    "mov eax, 1", "mov dword ptr [esi], eax", "mov eax, 5", "jmp @14",
                    // the end of the body
                    "mov eax, 0x14"},
                   end}));
    // return Idle;
    EXPECT_EQ(Listing(m, m.stateTable[1]), Cat({RoutinePrologue(),
                                                {"mov eax, 1", "mov dword ptr [esi], eax",
                                                 "mov eax, 0x14", "jmp @12", "mov eax, 0x14"},
                                                end}));
    // return; keeps the state
    EXPECT_EQ(Listing(m, m.stateTable[2]),
              Cat({RoutinePrologue(), {"mov eax, 0x14", "jmp @10", "mov eax, 0x14"}, end}));
}

// Locals and a loop grow the frame. "sub esp, 8" reserves the two locals at [ebp - 4] and [ebp -
// 8]. EDI is saved and loaded with the budget from [esi + 4], and both locals are zeroed through
// EAX before the body runs.
TEST(CodegenRoutines, StateWithTwoLocalsAndALoop) {
    Script s;
    CStateNode* st = s.State(0);
    CVariable* a = Script::Local(st, "a", g_pIntType.Get());
    Script::Local(st, "b", g_pIntType.Get());
    Script::Add(st, {While(Op(eLT, Id(a), Num(10)),
                           Block({Expr(Assign(Id(a), Op(ePlus, Id(a), Num(1))))}))});
    CCodeModule m;
    Generate(s.root.Get(), m);
    ExpectSoundModule(m);
    // Counting from 0, the loop top is at 13. "jge @22" leaves through the end-of-body load at 22,
    // while the guard's "je @23" on a spent budget goes straight to "pop edi" at 23. The epilogue
    // gains "mov esp, ebp" to drop the locals.
    EXPECT_EQ(Listing(m, m.stateTable[0]),
              (Lines{"push ebp", "mov ebp, esp", "sub esp, 8", "push esi", "push ebx", "push ecx",
                     "mov esi, dword ptr [ebp + 8]", "mov ebx, dword ptr [esi - 0xc]", "push edi",
                     "mov edi, dword ptr [esi + 4]", "xor eax, eax", "mov dword ptr [ebp - 4], eax",
                     "mov dword ptr [ebp - 8], eax",
                     // while: top, condition, body, guard, back to the top
                     "mov eax, dword ptr [ebp - 4]", "cmp eax, 0xa", "jge @22",
                     "mov eax, dword ptr [ebp - 4]", "add eax, 1", "mov dword ptr [ebp - 4], eax",
                     "sub edi, 1", "je @23", "jmp @13",
                     // the loop's end, the routine's end
                     "mov eax, 0x14", "pop edi", "pop ecx", "pop ebx", "pop esi", "mov esp, ebp",
                     "pop ebp", "ret 4"}));
}

TEST(CodegenRoutines, EventWithTwoParameters) {
    Script s;
    CEventNode* e = s.Event("OnCannonEndFire", {g_pIntType.Get(), g_pIntType.Get()});
    // OnCannonEndFire takes row 4 of the unit's event table, and every other event row stays 0.
    ASSERT_EQ(e->slot, 4);
    Script::Add(e, {Return(Op(ePlus, Id(Script::Param(e, 0)), Id(Script::Param(e, 1))))});
    CCodeModule m;
    Generate(s.root.Get(), m);
    ExpectSoundModule(m);
    ASSERT_EQ(m.eventTable.GetSize(), UnitEvents());
    for (int i = 0; i < m.eventTable.GetSize(); ++i)
        EXPECT_TRUE(i == 4 || m.eventTable[i] == 0u) << i;
    // Parameters follow the object pointer on the stack, at [ebp + 0xc] and [ebp + 0x10], and "ret
    // 0xc" pops all three words. The return jumps from index 9 to the epilogue at 10.
    EXPECT_EQ(Listing(m, m.eventTable[4]),
              Cat({RoutinePrologue(),
                   {"mov eax, dword ptr [ebp + 0xc]", "add eax, dword ptr [ebp + 0x10]", "jmp @10"},
                   RoutineEpilogue("ret 0xc")}));
}

TEST(CodegenRoutines, FunctionsAndTheirCalls) {
    Script s;
    // Functions use a bare frame with no ESI load, and their parameters start at [ebp + 8]. RET
    // pops only their own arguments: 8 bytes for Diff's two and 4 for Again's one.
    CFunctionNode* f = s.Function("Diff", {g_pIntType.Get(), g_pIntType.Get()});
    Script::Add(f, {Return(Op(eMinus, Id(Script::Param(f, 0)), Id(Script::Param(f, 1))))});
    // A function that calls itself: its label exists before its body.
    CFunctionNode* r = s.Function("Again", {g_pIntType.Get()});
    Script::Add(r, {Return(Call(r->GetSignature(), {Id(Script::Param(r, 0))}))});
    CStateNode* st = s.State(0);
    Script::Add(st, {Expr(Call(f->GetSignature(), {Num(1), Num(2)}))});
    CCodeModule m;
    Generate(s.root.Get(), m);
    ExpectSoundModule(m);

    // A routine's label position is its byte offset in m.code, the same kind of value the tables
    // hold.
    u32 diff = f->GetSignature()->GetLabel<CLabel>()->position;
    u32 again = r->GetSignature()->GetLabel<CLabel>()->position;
    EXPECT_EQ(diff, 1u); // the first routine of the source, after the trap
    EXPECT_EQ(Listing(m, diff),
              (Lines{"push ebp", "mov ebp, esp", "mov eax, dword ptr [ebp + 8]",
                     "sub eax, dword ptr [ebp + 0xc]", "jmp @5", "pop ebp", "ret 8"}));
    std::string target = CallTo(again);
    EXPECT_EQ(Listing(m, again), (Lines{"push ebp", "mov ebp, esp", "mov eax, dword ptr [ebp + 8]",
                                        "push eax", target, "jmp @6", "pop ebp", "ret 4"}));
    target = CallTo(diff);
    // Arguments are pushed last first, 2 and then 1, so Diff finds 1 at [ebp + 8] and 2 at [ebp +
    // 0xc] and computes 1 - 2. The call's result in EAX is then replaced by the body's closing
    // 0x14.
    EXPECT_EQ(Listing(m, m.stateTable[0]),
              Cat({RoutinePrologue(),
                   {"mov eax, 2", "push eax", "mov eax, 1", "push eax", target, "mov eax, 0x14"},
                   RoutineEpilogue("ret 4")}));
    // Script calls are resolved inside the module and never reach the
    // loader: the only built-in calls are those of $Serialize.
    for (int i = 0; i < m.nativeFixups.GetSize(); ++i)
        EXPECT_GT(m.nativeFixups[i].offset, m.commandTable[1].entry);
}

TEST(CodegenRoutines, ObjectLocalIsClearedAndReleased) {
    Script s;
    CStateNode* st = s.State(0);
    // The unit-class local gets a 4-byte slot that the prologue zeroes. The routine has no loop,
    // so EDI is neither saved nor loaded.
    Script::Local(st, "u", Class("unit"));
    CCodeModule m;
    Generate(s.root.Get(), m);
    ExpectSoundModule(m);
    EXPECT_EQ(
        Listing(m, m.stateTable[0]),
        (Lines{"push ebp", "mov ebp, esp", "sub esp, 4", "push esi", "push ebx", "push ecx",
               "mov esi, dword ptr [ebp + 8]", "mov ebx, dword ptr [esi - 0xc]", "xor eax, eax",
               "mov dword ptr [ebp - 4], eax",
               // object locals start as null once more
               "xor eax, eax", "mov dword ptr [ebp - 4], eax", "mov eax, 0x14",
               // the release keeps the result
               "push eax", "mov eax, dword ptr [ebp - 4]", "push eax", Native("unit", "$Release"),
               "pop eax", "pop ecx", "pop ebx", "pop esi", "mov esp, ebp", "pop ebp", "ret 4"}));
}

TEST(CodegenRoutines, CommandWithDescriptorRecords) {
    Script s;
    CCommandNode* c = s.Command("UserNoParam0", {});
    // UserNoParam0 takes command row 64 and UserOneParam0 row 74. Each command's descriptor is
    // written into the data area after its text records.
    ASSERT_EQ(c->slot, 64);
    c->description = "Attack";
    c->commandPriority = 5;
    c->commandFlags = 2;
    Script::Add(c, {Stmt(eReturn, {})});
    // A command whose button is an enumeration member.
    CRefPtr<CType> mode = MakeRef<CType>(static_cast<i32>(eTypeInt));
    mode->AddEnumItem("Off");
    mode->AddEnumItem("On");
    mode->AddEnumItem("Auto");
    CVariable* modeVar = s.Member("mode", mode.Get());
    CCommandNode* e = s.Command("UserOneParam0", {g_pIntType.Get()});
    ASSERT_EQ(e->slot, 74);
    e->buttonEnum = modeVar;
    CCodeModule m;
    Generate(s.root.Get(), m);
    ExpectSoundModule(m);

    // description record (11), empty button text (5), descriptor (24)
    const u8 expected[] = {0, 0, 0, 0, 'A', 't', 't', 'a', 'c', 'k', 0, 0, 0, 0, 0, 0, 0,  0, 0, 0,
                           0, 0, 0, 0, 5,   0,   0,   0,   2,   0,   0, 0, 0, 0, 0, 0, 11, 0, 0, 0};
    ASSERT_GE(m.dataArea.GetSize(), static_cast<int>(sizeof expected));
    // Traced, the description record at 0 is four zero bytes and "Attack" with its NUL (11 bytes),
    // and the empty button text at 11 is four zeros and a NUL (5 bytes). So the descriptor starts
    // at 16 with the words 0, 0, priority 5, flags 2, description offset 0 and button-text offset
    // 11.
    EXPECT_EQ(0, memcmp(m.dataArea.GetData(), expected, sizeof expected));
    // 16 = 11 + 5, the end of the two text records.
    EXPECT_EQ(m.commandTable[64].descriptor, 16u);
    // The command's return is only a jump to its end: EAX is left alone.
    EXPECT_EQ(Listing(m, m.commandTable[64].entry),
              Cat({RoutinePrologue(), {"jmp @8"}, RoutineEpilogue("ret 4")}));

    // Enumeration button: one text record per item, then the descriptor.
    int at = sizeof expected;
    // items keeps each enumeration text record's offset, which the descriptor lists after its
    // fixed words.
    int items[3];
    const char* texts[3] = {"Off", "On", "Auto"};
    // at starts at 40. The empty description record fills bytes 40 to 44, so the first item record
    // is at 45.
    at += 4 + 1; // the empty description
    for (int i = 0; i < 3; ++i) {
        items[i] = at;
        EXPECT_EQ(Read32(m.dataArea, at), 0u);
        EXPECT_STREQ(reinterpret_cast<const char*>(m.dataArea.GetData() + at + 4), texts[i]);
        // Each record is a zero word, the text and its NUL. Off sits at 45 (8 bytes), On at 53 (7)
        // and Auto at 60 (9), which leaves the descriptor at 69.
        at += 4 + static_cast<int>(strlen(texts[i])) + 1;
    }
    EXPECT_EQ(m.commandTable[74].descriptor, static_cast<u32>(at));
    // lastButton is the highest item index, so it is 2 for three items.
    EXPECT_EQ(Read32(m.dataArea, at), 2u);                                    // lastButton
    EXPECT_EQ(Read32(m.dataArea, at + 4), static_cast<u32>(modeVar->offset)); // 8
    EXPECT_EQ(Read32(m.dataArea, at + 8), 128u);                              // default priority
    // The word at +16 points back at the empty description record at 40.
    EXPECT_EQ(Read32(m.dataArea, at + 16), static_cast<u32>(sizeof expected));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Read32(m.dataArea, at + 20 + 4 * i), static_cast<u32>(items[i]));
    // The descriptor is 20 fixed bytes plus one 4-byte offset per item, 32 bytes here, so the data
    // area ends at 69 + 32 = 101.
    EXPECT_EQ(m.dataArea.GetSize(), at + 32);
    // Rows that the script does not handle stay empty.
    for (int i = 2; i < m.commandTable.GetSize(); ++i)
        if (i != 64 && i != 74) {
            // Rows 0 and 1 hold the generated destructor and $Serialize, which is why the scan
            // starts at row 2.
            EXPECT_EQ(m.commandTable[i].entry, 0u);
            EXPECT_EQ(m.commandTable[i].descriptor, 0u);
        }
}

TEST(CodegenGenerated, DestructorAndSerialize) {
    Script s;
    s.Member("u", Class("unit"));
    s.Member("n", g_pIntType.Get());
    s.Member("p", Class("platoon")); // not counted by the game: no $Release
    CCodeModule m;
    Generate(s.root.Get(), m);
    ExpectSoundModule(m);
    // The three members follow the 8-byte header, so u sits at 8, n at 12 and p at 16, for 20
    // bytes in all.
    EXPECT_EQ(m.classDataSize, 20u);
    EXPECT_EQ(m.commandTable[0].descriptor, 0u);
    EXPECT_EQ(m.commandTable[1].descriptor, 0u);
    EXPECT_EQ(m.commandTable[0].entry, 1u); // no script routines: the destructor comes first
    // The destructor in row 0 releases only the unit member at [esi + 8], and it saves EAX around
    // the $Release call.
    EXPECT_EQ(Listing(m, m.commandTable[0].entry),
              Cat({RoutinePrologue(),
                   {"push eax", "mov eax, dword ptr [esi + 8]", "push eax",
                    Native("unit", "$Release"), "pop eax"},
                   RoutineEpilogue("ret 4")}));
    // $Serialize walks every word of class data by address, the header words included. Int words
    // go through $SerializeInt, and each object member goes through its own class's $Serialize, p
    // included.
    EXPECT_EQ(Listing(m, m.commandTable[1].entry),
              Cat({RoutinePrologue(),
                   {"lea eax, [esi]", "push eax", Native("unit", "$SerializeInt"),
                    "lea eax, [esi + 4]", "push eax", Native("unit", "$SerializeInt"),
                    "lea eax, [esi + 8]", "push eax", Native("unit", "$Serialize"),
                    "lea eax, [esi + 0xc]", "push eax", Native("unit", "$SerializeInt"),
                    "lea eax, [esi + 0x10]", "push eax", Native("platoon", "$Serialize")},
                   RoutineEpilogue("ret 4")}));
}

TEST(CodegenGenerated, ClassWithoutObjectMembers) {
    Script s("mission");
    CCodeModule m;
    Generate(s.root.Get(), m);
    ExpectSoundModule(m);
    // A mission script without members has only the 8-byte header, the mission's table sizes, no
    // states, and a destructor whose body is empty.
    EXPECT_EQ(m.classDataSize, 8u);
    EXPECT_EQ(m.commandTable.GetSize(), 10);
    EXPECT_EQ(m.eventTable.GetSize(), 22);
    EXPECT_EQ(m.stateTable.GetSize(), 0);
    EXPECT_EQ(Listing(m, m.commandTable[0].entry),
              Cat({RoutinePrologue(), RoutineEpilogue("ret 4")}));
}

TEST(CodegenPasses, BothPassesOfARoutineAgree) {
    Script s;
    CVariable* a = s.Member("a", g_pIntType.Get());
    CVariable* x = s.Member("x", g_pIntType.Get());
    // Giving the state index 2 makes the state table three rows long, with rows 0 and 1 left
    // empty.
    CStateNode* st = s.State(2);
    Script::Add(st,
                {If(Id(a), Expr(Assign(Id(x), Num(1)))),
                 If(Op(eLogicalAnd, Id(a), Id(x)), Expr(Assign(Id(x), Str("text")))),
                 Expr(Assign(Id(x), Op(eMinus, Id(a), Call(Builtin("unit", "GetMaxSideColor")))))});
    // Pass 0 of the routine made its temporary and labels and wrote
    // nothing: pass 1 found them again, so the code holds one data fix-up
    // and every jump lands on an instruction.
    CCodeModule m;
    Generate(s.root.Get(), m);
    ExpectSoundModule(m);
    EXPECT_EQ(m.commandTable.GetSize(), UnitCommands());
    EXPECT_EQ(m.eventTable.GetSize(), UnitEvents());
    // The one temporary of the subtraction, the same in both passes.
    EXPECT_EQ(Listing(m, m.stateTable[2])[2], "sub esp, 4");
    // A state index without a body has an entry of 0.
    ASSERT_EQ(m.stateTable.GetSize(), 3);
    EXPECT_EQ(m.stateTable[0], 0u);
    EXPECT_EQ(m.stateTable[1], 0u);
    EXPECT_NE(m.stateTable[2], 0u);
    // Only the string constant "text" is placed in the data area, so it is the one data fix-up.
    EXPECT_EQ(m.dataFixups.GetSize(), 1);
}

TEST(CodegenLoops, FunctionLoopsCountAgainstTheCallingRoutine) {
    Script s;
    CVariable* x = s.Member("x", g_pIntType.Get());
    // Spin loops, Outer calls Spin, and the state calls Outer. The budget lives in EDI across the
    // calls, so only the state sets it up.
    CFunctionNode* spin = s.Function("Spin", {});
    Script::Add(spin, {While(Id(x), Expr(Op(ePlusPlus, Id(x))))});
    CFunctionNode* outer = s.Function("Outer", {});
    Script::Add(outer, {Expr(Call(spin->GetSignature()))});
    CStateNode* st = s.State(0);
    Script::Add(st, {Expr(Call(outer->GetSignature()))});
    CCodeModule m;
    Generate(s.root.Get(), m);
    ExpectSoundModule(m);
    // The state's own body holds no loop statement.
    EXPECT_EQ(ContainsLoop(st), 0);
    // The state reaches a loop through two calls: it loads the budget and
    // gives the game its EDI back.
    Lines l = Listing(m, m.stateTable[0]);
    ASSERT_GE(l.size(), 11u);
    // Index 7 is the first instruction after the seven-instruction prologue. "pop edi" is sixth
    // from the end, ahead of pop ecx, pop ebx, pop esi, pop ebp and ret 4.
    EXPECT_EQ(l[7], "push edi");
    EXPECT_EQ(l[8], "mov edi, dword ptr [esi + 4]");
    EXPECT_EQ(l[l.size() - 6], "pop edi");
    // The function's guard leaves the function.
    Lines f = Listing(m, spin->GetSignature()->GetLabel<CLabel>()->position);
    // Spin does not load ESI; it reads x through the caller's ESI. A false condition and a spent
    // budget both jump to index 11, its own "pop ebp". The bare "ret" pops nothing because Spin
    // has no parameters.
    EXPECT_EQ(f, (Lines{"push ebp", "mov ebp, esp", "mov eax, dword ptr [esi + 8]", "and eax, eax",
                        "je @11", "mov eax, dword ptr [esi + 8]", "inc eax",
                        "mov dword ptr [esi + 8], eax", "sub edi, 1", "je @11", "jmp @2", "pop ebp",
                        "ret"}));
}

TEST(CodegenLoops, ForAndDo) {
    Script s;
    CVariable* a = s.Member("a", g_pIntType.Get());
    CVariable* b = s.Member("b", g_pIntType.Get());
    // a sits at [esi + 8] and b at [esi + 0xc].
    CStateNode* st = s.State(0);
    Script::Add(st, {For(nullptr, nullptr, nullptr, Block({Break()})),
                     Do(Expr(Op(ePlusPlus, Id(a))), Op(eLT, Id(a), Id(b))),
                     For(Assign(Id(a), Num(0)), Op(eLT, Id(a), Num(3)), Op(ePlusPlus, Id(a)),
                         Expr(Op(ePlusPlus, Id(b))))});
    CCodeModule m;
    Generate(s.root.Get(), m);
    ExpectSoundModule(m);
    Lines l = Listing(m, m.stateTable[0]);
    // In the for loops the guard comes after the condition and before the body, while in the do
    // loop it comes after the body and before the condition. Every guard's "je @36" leaves for
    // "pop edi". The break's "jmp @13" lands on the do loop's first instruction. The last for
    // loop's false condition leaves through "jge @35", the end-of-body load.
    Lines body(l.begin() + 9, l.end());
    // Targets count from the routine's first instruction; the prologue
    // takes 9 of them.
    EXPECT_EQ(
        body,
        (Lines{// for (;;) { break; }: no condition code
               "sub edi, 1", "je @36", "jmp @13", "jmp @9",
               // do ++a; while (a < b);
               "mov eax, dword ptr [esi + 8]", "inc eax", "mov dword ptr [esi + 8], eax",
               "sub edi, 1", "je @36", "mov eax, dword ptr [esi + 8]",
               "cmp eax, dword ptr [esi + 0xc]", "jl @13",
               // for (a = 0; a < 3; ++a) ++b;
               "mov eax, 0", "mov dword ptr [esi + 8], eax", "mov eax, dword ptr [esi + 8]",
               "cmp eax, 3", "jge @35", "sub edi, 1", "je @36", "mov eax, dword ptr [esi + 0xc]",
               "inc eax", "mov dword ptr [esi + 0xc], eax", "mov eax, dword ptr [esi + 8]",
               "inc eax", "mov dword ptr [esi + 8], eax", "jmp @23",
               // the end of the body and of the routine
               "mov eax, 0x14", "pop edi", "pop ecx", "pop ebx", "pop esi", "pop ebp", "ret 4"}));
}

TEST(CodegenFixups, LabelFixupsArePatchedRelativeToTheirOperand) {
    CCodeModule m;
    for (int i = 0; i < 50; ++i)
        m.EmitByte(0x90);
    CRefPtr<CLabel> forward = MakeRef<CLabel>(0u);
    CRefPtr<CLabel> back = MakeRef<CLabel>(1u);
    forward->position = 40;
    back->position = 0;
    m.AddFixup(11, forward.Get());
    m.AddFixup(30, forward.Get());
    m.AddFixup(20, back.Get());
    // Each label fix-up is patched with the label's position minus the end of its 4-byte operand:
    // 40 - (11 + 4) = 25, 40 - (30 + 4) = 6, and 0 - (20 + 4) = -24.
    m.ResolveLabelFixups();
    EXPECT_EQ(Read32(m.code, 11), 25u);
    EXPECT_EQ(Read32(m.code, 30), 6u);
    EXPECT_EQ(Read32(m.code, 20), static_cast<u32>(-24));
    // -24 is 0xFFFFFFE8, and its low byte, stored first, is 0xE8.
    EXPECT_EQ(m.code[20], 0xE8);
    EXPECT_EQ(m.internalError, 0u);
    // A fix-up whose operand lies outside the code is a fault, not a write.
    m.AddFixup(47, back.Get());
    m.ResolveLabelFixups();
    EXPECT_EQ(m.internalError, 1u);
    EXPECT_EQ(m.code.GetSize(), 50);
}

TEST(CodegenFixups, RefusedOrImpossibleInstructionsAreInternalErrors) {
    struct Case {
        const char* what;
        void (*run)(CCodeModule& m);
    };
    // 70000 is more than the 16-bit immediate of RET can hold, since it can hold at most 65535.
    // Storage class 7 is not one that the load emitter handles.
    static const Case cases[] = {
        {"store into a data-area address",
         [](CCodeModule& m) {
             CRefPtr<CVariable> v = MakeRef<CVariable>("d", g_pIntType.Get(), eStorageData);
             m.EmitStoreVariable(v.Get());
         }},
        {"unknown storage class",
         [](CCodeModule& m) {
             CRefPtr<CVariable> v = MakeRef<CVariable>("q", g_pIntType.Get(), 7);
             m.EmitLoadVariable(v.Get());
         }},
        {"jump without a label", [](CCodeModule& m) { m.EmitJump(nullptr); }},
        {"return with more bytes to pop than RET can take",
         [](CCodeModule& m) { m.EmitEpilogue(70000, 0, eNoLoopBudget, eFunctionFrame); }},
        {"call of a script function without a label",
         [](CCodeModule& m) {
             CRefPtr<CFunctionDecl> f =
                 MakeRef<CFunctionDecl>("f", std::initializer_list<CType*>{});
             f->isScript = 1;
             m.EmitCall(f.Get());
         }},
    };
    for (const Case& c : cases) {
        CCodeModule m;
        // Emitting is switched on because pass 0 writes nothing. Each case must then raise
        // internalError rather than write code.
        m.emitEnabled = 1;
        c.run(m);
        EXPECT_GT(m.internalError, 0u) << c.what;
    }
    // A break outside every loop reaches the generator with no label.
    Script s;
    // With no loop around it, the break has no label to jump to.
    Script::Add(s.State(0), {Break()});
    CCodeModule m;
    Generate(s.root.Get(), m);
    EXPECT_GT(m.internalError, 0u);
}

TEST(CodegenFixups, NestingBeyondTheLimitFailsCleanly) {
    // Each depth builds a left-nested chain of that many subtractions. The expectations take 1000
    // as a bound between the two depths: 100 stays within the nesting limit and 5000 goes past it.
    for (int depth : {100, 5000}) {
        Script s;
        CVariable* a = s.Member("a", g_pIntType.Get());
        CStateNode* st = s.State(0);
        Node e = Id(a);
        for (int i = 0; i < depth; ++i)
            e = Op(eMinus, e, Id(a));
        Script::Add(st, {Expr(Assign(Id(a), e))});
        e = nullptr;
        CCodeModule m;
        Generate(s.root.Get(), m);
        EXPECT_EQ(m.nestingTooDeep, depth > 1000 ? 1u : 0u) << depth;
        EXPECT_EQ(m.internalError > 0, depth > 1000) << depth;
        // After generation the nesting counter is back to 0, whether or not the limit was hit.
        EXPECT_EQ(m.nesting, 0u);
    }
}

TEST(CodegenFixups, HelpersEmitNothingInPassZero) {
    CCodeModule m;
    // A fresh module starts in pass 0 with emitting off. Every helper, even when given a valid
    // label or operand, must then leave the module untouched.
    EXPECT_EQ(m.emitEnabled, 0u);
    CRefPtr<CConstant> text = MakeRef<CConstant>("abc");
    CRefPtr<CVariable> v = MakeRef<CVariable>("v", g_pIntType.Get(), eStorageMember);
    CRefPtr<CIdentifierNode> id = MakeRef<CIdentifierNode>(v.Get());
    CRefPtr<CLabel> l = MakeRef<CLabel>(0u);
    m.EmitLoadConstant(text.Get());
    m.EmitCompareConstant(text.Get());
    m.EmitLoadImmediate(5);
    m.EmitClearResult();
    m.EmitLoadNode(id.Get());
    m.EmitStoreNode(id.Get());
    m.EmitCompareNode(id.Get());
    m.EmitLoadVariable(v.Get());
    m.EmitStoreVariable(v.Get());
    m.EmitAddressOfVariable(v.Get());
    m.EmitUnary(eMinusUnary);
    m.EmitBinaryConstant(eDivide, text.Get());
    m.EmitBinaryNode(eModulus, id.Get());
    m.EmitBinaryTemp(eMinus, id.Get());
    m.EmitPushResult();
    m.EmitPopResult();
    m.EmitPushObject();
    m.EmitCall(Builtin("unit", "GetMaxSideColor"));
    m.EmitJump(l.Get());
    m.EmitTestJump(l.Get(), eJumpWhenTrue);
    m.EmitCompareJump(eLT, l.Get(), eJumpWhenTrue, eRightWithLeft);
    m.EmitLoopGuard(l.Get());
    m.EmitPrologue(8, eLoopBudget, eRoutineFrame);
    m.EmitEpilogue(4, 8, eLoopBudget, eRoutineFrame);
    m.PlaceLabel(l.Get());
    EXPECT_EQ(m.code.GetSize(), 0);
    EXPECT_EQ(m.dataArea.GetSize(), 0);
    // The constant is never placed, so its data offset keeps -1.
    EXPECT_EQ(text->dataOffset, -1);
    EXPECT_EQ(m.labelFixups.GetSize() + m.nativeFixups.GetSize() + m.dataFixups.GetSize(), 0);
    EXPECT_EQ(m.internalError, 0u);
}

} // namespace
