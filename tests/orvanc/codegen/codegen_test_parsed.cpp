// The generator on trees that the parser built from sources.
#include "codegen_test_util.h"
#include "core_test_util.h"
#include "driver.h"
#include "parser.h"

#include <algorithm>
#include <fstream>

using namespace cgtest;

namespace {

// The built-in environment, once for the whole test program.
const ::testing::Environment* const s_Environment =
    ::testing::AddGlobalTestEnvironment(new orvanc_test::BuiltinEnvironment);

// Compiles source as the program does (parsing, each routine generated as
// it is read, the module written into the test's directory); the module
// stays in the parser's code module.
bool CompileText(CParser& parser, const std::string& name, const std::string& source) {
    std::string path = CurrentTestDir("codegen") + "/" + name + ".src";
    {
        std::ofstream f(path, std::ios::binary);
        f << source;
    }
    parser.SetCheckTranslations(0);
    const GUID guid = {};
    return CompileSource(parser, path.c_str(), (path + ".bin").c_str(), &guid) == 1;
}

const char* const kGuard = R"(unit "Guard"
{
    int x;
    int y;
    unit target;
    int marks[];
    state Busy;
    state Idle
    {
        x = y + 1;
        if (x < 10 && y) return Busy, 5;
    }
    state Busy
    {
        unit other;
        while (x > 0) x = x - 1;
        target = other;
        return Idle;
    }
    event OnCannonEndFire(int a, int b)
    {
        return a + b;
    }
    function int Twice(int a, int b)
    {
        if (a) return Twice(a - 1, b) + 2;
        return b;
    }
    command UserNoParam0() description "Attack" priority 5
    {
        marks[x] = Twice(1, 2);
        return;
    }
}
)";

TEST(CodegenParsed, ScriptWithEveryKindOfRoutine) {
    CParser parser;
    ASSERT_TRUE(CompileText(parser, "guard", kGuard)) << parser.GetErrorMessage();
    CCodeModule& m = parser.codeModule;
    ExpectSoundModule(m);
    EXPECT_EQ(m.classDataSize, 24u);
    ASSERT_EQ(m.stateTable.GetSize(), 2);

    // Idle (index 1): x = y + 1; if (x < 10 && y) return Busy, 5;
    EXPECT_EQ(Listing(m, m.stateTable[1]),
              Cat({RoutinePrologue(),
                   {"mov eax, dword ptr [esi + 0xc]", "add eax, 1", "mov dword ptr [esi + 8], eax",
                    "mov eax, dword ptr [esi + 8]", "cmp eax, 0xa", "jge @20",
                    "mov eax, dword ptr [esi + 0xc]", "and eax, eax", "je @20", "mov eax, 0",
                    "mov dword ptr [esi], eax", "mov eax, 5", "jmp @21", "mov eax, 0x14"},
                   RoutineEpilogue("ret 4")}));

    // Busy (index 0): an object local, a loop and an object assignment.
    Lines busy = Listing(m, m.stateTable[0]);
    Lines expectedBusy = {
        "push ebp", "mov ebp, esp", "sub esp, 4", "push esi", "push ebx", "push ecx",
        "mov esi, dword ptr [ebp + 8]", "mov ebx, dword ptr [esi - 0xc]", "push edi",
        "mov edi, dword ptr [esi + 4]", "xor eax, eax", "mov dword ptr [ebp - 4], eax",
        "xor eax, eax", "mov dword ptr [ebp - 4], eax",
        // while (x > 0) x = x - 1;
        "mov eax, dword ptr [esi + 8]", "cmp eax, 0", "jle @23", "mov eax, dword ptr [esi + 8]",
        "sub eax, 1", "mov dword ptr [esi + 8], eax", "sub edi, 1", "je @37", "jmp @14",
        // target = other;
        "mov eax, dword ptr [ebp - 4]", "push eax", "push eax", Native("unit", "$AddRef"),
        "mov eax, dword ptr [esi + 0x10]", "push eax", Native("unit", "$Release"), "pop eax",
        "mov dword ptr [esi + 0x10], eax",
        // return Idle;
        "mov eax, 1", "mov dword ptr [esi], eax", "mov eax, 0x14", "jmp @37",
        // the end of the body; the end label releases the object local
        "mov eax, 0x14", "push eax", "mov eax, dword ptr [ebp - 4]", "push eax",
        Native("unit", "$Release"), "pop eax", "pop edi", "pop ecx", "pop ebx", "pop esi",
        "mov esp, ebp", "pop ebp", "ret 4"};
    EXPECT_EQ(busy, expectedBusy);

    // The event addresses its parameters above the instance pointer.
    EXPECT_EQ(Listing(m, m.eventTable[4]),
              Cat({RoutinePrologue(),
                   {"mov eax, dword ptr [ebp + 0xc]", "add eax, dword ptr [ebp + 0x10]", "jmp @10"},
                   RoutineEpilogue("ret 0xc")}));

    // The command: its descriptor, and marks[x] = Twice(1, 2);
    const CommandEntry& row = m.commandTable[64];
    EXPECT_NE(row.descriptor, 0u);
    Lines command = Listing(m, row.entry);
    ASSERT_GE(command.size(), 20u);
    EXPECT_EQ(command[7], "mov eax, 2");
    EXPECT_EQ(command[11].substr(0, 5), "call ");
    EXPECT_EQ(
        Lines(command.begin() + 12, command.begin() + 19),
        (Lines{"push eax", "mov eax, dword ptr [esi + 0x14]", "push eax",
               "mov eax, dword ptr [esi + 8]", "push eax", Native("unit", "$SetAt"), "jmp @19"}));
}

// The module's body as the file holds it.
std::string ModuleBody(CCodeModule& m) {
    char* buffer = nullptr;
    u32 size = 0;
    std::string bytes;
    {
        CMemoryStream s;
        if (!s.Open(&buffer, &size, eStreamWrite)) return bytes;
        m.WriteModuleBody(s);
        s.Close();
    }
    if (buffer) bytes.assign(buffer, size);
    FreeMemory(buffer);
    return bytes;
}

// Functions that loop themselves, through another and not at all, called
// from later routines; strings used twice; a recursive function.
const char* const kLooping = R"(unit "Loops"
{
    int n;
    unit u;
    enum mode { multi : "first" }
    function int Spin(int a)
    {
        while (a > 0) a = a - 1;
        return a;
    }
    function int Calm(int a)
    {
        return a + 1;
    }
    function int Outer(int a)
    {
        if (a) return Outer(a - 1) + Spin(a);
        return Calm(a);
    }
    state Start
    {
        n = Outer(3) + Calm(2);
        u = null;
        if (u == null) n = mode + 1;
        SetUnitName("same text");
        return Start, 10;
    }
    event OnCannonEndFire(int a, int b)
    {
        SetUnitName("same text");
        SetUnitName("other text");
        return Calm(a) + b;
    }
    command UserNoParam0() button "Go" hotkey
    {
        n = Spin(n);
        return;
    }
}
)";

// The driver generates each routine as soon as it has been read and drops
// its body, so a compile keeps only the routine heads of the tree.
TEST(CodegenParsed, RoutinesAreMadeWhileReading) {
    for (const auto& [name, source] :
         {std::pair{"guard", kGuard}, std::pair{"looping", kLooping}}) {
        CParser program;
        ASSERT_TRUE(CompileText(program, name, source)) << program.GetErrorMessage();
        ExpectSoundModule(program.codeModule);

        // The same steps by hand, to look at the tree afterwards.
        std::string path = CurrentTestDir("codegen") + "/" + name + ".src";
        CParser streamed;
        streamed.SetCheckTranslations(0);
        CRoutineCompiler routines(streamed.codeModule);
        streamed.routineSink = &routines;
        ASSERT_TRUE(streamed.ParseSource(path.c_str())) << streamed.GetErrorMessage();
        CClassNode* cls = orvanc_test::ClassOf(streamed.rootNode.Get());
        ASSERT_TRUE(cls);
        routines.Finish(cls);
        ExpectSoundModule(streamed.codeModule);
        EXPECT_EQ(ModuleBody(streamed.codeModule), ModuleBody(program.codeModule)) << name;

        // The types that literals and results share are as they were made.
        EXPECT_EQ(SharedType(eTypeInt)->isNull, 0u);
        EXPECT_EQ(SharedType(eTypeInt)->enumItems.GetSize(), 0);
        EXPECT_EQ(SharedNullType()->isNull, 1u);
        EXPECT_EQ(SharedNullType()->kind, eTypeInt);

        // Only the routine heads stay in the tree.
        CTokenNode* block = cls->GetChild(0);
        ASSERT_TRUE(block);
        for (i32 i = 0; i < block->GetChildCount(); ++i) {
            CTokenNode* routine = block->GetChild(i);
            EXPECT_TRUE(routine && routine->GetChildCount() == 0) << name << " routine " << i;
        }
    }
}

// The most objects of the pool alive at a state of the parser.
size_t s_PeakLiveObjects = 0;
void SampleLiveObjects(CParser*, const char*) {
    s_PeakLiveObjects = std::max(s_PeakLiveObjects, PoolLiveObjects());
}

// A state, an event and a function of n statements of 40 operands each.
std::string WideRoutines(int n) {
    std::string sum = "a";
    for (int i = 1; i < 40; ++i)
        sum += std::string(" + ") + "abc"[i % 3];
    std::string s = "unit \"Wide\"\n{\n    int a;\n    int b;\n    int c;\n";
    const std::pair<const char*, const char*> routines[] = {{"state Idle", "return Idle, 5;"},
                                                            {"event OnHit()", "return 1;"},
                                                            {"function int F(int x)", "return x;"}};
    for (const auto& [head, last] : routines) {
        s += std::string("    ") + head + "\n    {\n";
        for (int i = 0; i < n; ++i)
            s += "        a = " + sum + ";\n";
        s += std::string("        ") + last + "\n    }\n";
    }
    return s + "}\n";
}

// A statement that calls no script function is generated as soon as it has
// been read and leaves the tree: what a parse holds does not grow with the
// number of statements of a routine (each of these has 80 nodes).
TEST(CodegenParsed, LongRoutinesHoldOneStatementAtATime) {
    const int counts[] = {10, 400};
    size_t peak[2] = {};
    for (int k = 0; k < 2; ++k) {
        CParser parser;
        parser.traceHook = SampleLiveObjects;
        const size_t before = PoolLiveObjects();
        s_PeakLiveObjects = before;
        ASSERT_TRUE(
            CompileText(parser, "wide" + std::to_string(counts[k]), WideRoutines(counts[k])))
            << parser.GetErrorMessage();
        ExpectSoundModule(parser.codeModule);
        peak[k] = s_PeakLiveObjects - before;
    }
    EXPECT_GT(peak[0], 80u);
    EXPECT_LT(peak[1], peak[0] + 100) << peak[0] << " objects at most for 10 statements";
}

} // namespace
