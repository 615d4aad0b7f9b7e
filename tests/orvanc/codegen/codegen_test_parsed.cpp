// The generator on trees that the parser built from sources.
#include "codegen_test_util.h"
#include "parser.h"

#include <fstream>

using namespace cgtest;

namespace {

// Parses source into parser (the tree stays there) and generates it.
bool ParseAndGenerate(CParser& parser, const std::string& name, const std::string& source,
                      CCodeModule& m) {
    std::string path = std::string(TEST_TMPDIR) + "/codegen_" + name + ".src";
    {
        std::ofstream f(path, std::ios::binary);
        f << source;
    }
    parser.SetCheckTranslations(0);
    if (!parser.ParseSource(path.c_str())) return false;
    parser.rootNode->Optimize();
    m.emitEnabled = 0;
    Compile(parser.rootNode.Get(), &m, nullptr, nullptr, 0);
    parser.rootNode->ResetLabels();
    m.emitEnabled = 1;
    Compile(parser.rootNode.Get(), &m, nullptr, nullptr, 0);
    m.ResolveLabelFixups();
    return true;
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
    CCodeModule m;
    ASSERT_TRUE(ParseAndGenerate(parser, "guard", kGuard, m)) << parser.GetErrorMessage();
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
        "mov eax, dword ptr [ebp - 4]", "push eax", "push eax", "call native:127",
        "mov eax, dword ptr [esi + 0x10]", "push eax", "call native:128", "pop eax",
        "mov dword ptr [esi + 0x10], eax",
        // return Idle;
        "mov eax, 1", "mov dword ptr [esi], eax", "mov eax, 0x14", "jmp @37",
        // the end of the body; the end label releases the object local
        "mov eax, 0x14", "push eax", "mov eax, dword ptr [ebp - 4]", "push eax", "call native:128",
        "pop eax", "pop edi", "pop ecx", "pop ebx", "pop esi", "mov esp, ebp", "pop ebp", "ret 4"};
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
    EXPECT_EQ(Lines(command.begin() + 12, command.begin() + 19),
              (Lines{"push eax", "mov eax, dword ptr [esi + 0x14]", "push eax",
                     "mov eax, dword ptr [esi + 8]", "push eax", "call native:6", "jmp @19"}));
}

} // namespace
