// The loader and the machine on modules assembled by hand: what they accept,
// what they refuse, and that a run which breaks the routine convention is
// reported rather than passed.
#include "exec_machine.h"
#include "types.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using namespace exec;

namespace {

// The static Trace (string) and Trace (int), by their native indexes.
u32 TraceString() {
    // Looks up the static Trace that takes one string; the empty class name selects the natives
    // with no class, and the index returned is the one written into native fix-ups and compared
    // with NativeCall::index.
    return static_cast<u32>(Builtins().NativeIndex("", "Trace", std::vector<i32>{eTypeString}));
}
u32 TraceInt() {
    // Same lookup for the one-int overload, used by the routine in ReportsBrokenRuns that keeps
    // every rule.
    return static_cast<u32>(Builtins().NativeIndex("", "Trace", std::vector<i32>{eTypeInt}));
}

// Routine entry and exit of a script routine without locals.
const std::vector<u8> kPrologue = {0x55, 0x89, 0xE5, 0x56, 0x53, 0x51,
                                   0x8B, 0x75, 0x08, 0x8B, 0x5E, 0xF4};
// The pops that, with the RET n that Epilogue appends, close a routine opened by kPrologue; a body
// between the two must leave the saved values alone, or the machine reports the changed register.
const std::vector<u8> kPops = {0x59, 0x5B, 0x5E, 0x5D};

// A module of class unitex (index 0) built byte by byte.
struct CHandModule {
    // The module under construction; tests copy it or edit its fields directly before encoding or
    // loading.
    ExecModule m;

    CHandModule() {
        // No kHeaderValue flag, so the header stores no class index; RefusesDamagedFiles shows
        // that setting the flag with index 0 is refused.
        m.headerFlags = kHeaderMagic | 0x01000000 | kHeaderName | kHeaderGuid;
        m.className = "Hand";
        for (int i = 0; i < 16; ++i)
            m.guid[i] = static_cast<u8>(i + 1);
        // Three 4-byte words; a read at [ESI + 12] lies past the instance and faults as unmapped.
        m.classDataSize = 12; // $State, $Loop, one member
        static constexpr char text[] = "hello";
        // sizeof counts the terminating NUL, so the data area is 6 bytes, the low byte of the size
        // that hugeData patches.
        m.data.assign(text, text + sizeof text);
        const ClassInfo* unitex = Builtins().Class(0);
        // Both tables get exactly as many rows as class 0 declares, filled with entry 0; Load
        // refuses tables of any other length.
        m.events.assign(unitex ? unitex->events.size() : 0, 0);
        m.commands.assign(unitex ? unitex->commands.size() : 0, CommandRow{});
        // With the INT3 byte at offset 0, no real entry can be 0, and a native fix-up at offset 0
        // has no CALL opcode in front of it.
        Byte(0xCC); // nothing enters at offset 0
    }
    // The offset the next emitted byte will get, taken before emitting to record entries and
    // fix-up positions.
    u32 Here() const { return static_cast<u32>(m.code.size()); }
    void Bytes(const std::vector<u8>& b) { m.code.insert(m.code.end(), b.begin(), b.end()); }
    void Byte(u8 b) { m.code.push_back(b); }
    // Little-endian: the low byte goes first.
    void Dword(u32 v) {
        for (int i = 0; i < 4; ++i)
            Byte(static_cast<u8>(v >> (8 * i)));
    }
    // MOV EAX, data offset (with its data fix-up).
    void LoadText(u32 offset) {
        Byte(0xB8);
        // The fix-up names the 4-byte operand, not the opcode, so the loader relocates those
        // bytes; RefusesBadFixupsAndTables later overwrites code[textAt] to push the offset
        // outside the data area.
        m.dataFixups.push_back(Here());
        Dword(offset);
    }
    void CallNative(u32 index) {
        // The loader requires the byte before a native fix-up to be this CALL opcode and the rel32
        // after it to be 0.
        Byte(0xE8);
        m.nativeFixups.push_back({Here(), index});
        Dword(0);
    }
    void Epilogue(u16 pop) {
        // RET with a 16-bit pop count, low byte first; the machine checks ESP after the return, so
        // pop must match what the caller pushed.
        Bytes(kPops);
        Bytes({0xC2, static_cast<u8>(pop), static_cast<u8>(pop >> 8)});
    }
    // A state routine of the given body; its state index.
    u32 State(const std::vector<u8>& body, u16 pop = 4) {
        // The entry is recorded before the prologue is emitted, so the state table points at the
        // routine's first byte.
        m.stateTable.push_back(Here());
        Bytes(kPrologue);
        Bytes(body);
        Epilogue(pop);
        // The routine's index in the state table, which RunState takes.
        return static_cast<u32>(m.stateTable.size() - 1);
    }
};

// The module the acceptance tests share: state 0 traces the text and
// returns 20, event OnCannonEndFire returns a + b, rows 0 and 1 are empty.
CHandModule GoodModule() {
    CHandModule h;
    // State 0: the routine built by hand here is the one State() would build with the default pop
    // of 4.
    h.m.stateTable.push_back(h.Here());
    h.Bytes(kPrologue);
    h.LoadText(0);
    // The relocated text address in EAX becomes Trace's only argument.
    h.Byte(0x50); // PUSH EAX
    h.CallNative(TraceString());
    h.Bytes({0xB8, 20, 0, 0, 0}); // MOV EAX, 20
    h.Epilogue(4);
    const ClassInfo* unitex = Builtins().Class(0);
    // Slot is -1 when class 0 is missing or has no such event; the event row then stays 0.
    i32 slot = unitex ? CBuiltinCatalog::Slot(unitex->events, "OnCannonEndFire") : -1;
    if (slot >= 0) h.m.events[slot] = h.Here();
    h.Bytes(kPrologue);
    h.Bytes({0x8B, 0x45, 0x0C, 0x03, 0x45, 0x10}); // MOV EAX, [EBP + 12]; ADD EAX, [EBP + 16]
    // Pops 12 where state 0 pops 4, four more bytes for each of the event's two parameters.
    h.Epilogue(12);
    // Commands 0 and 1 share one empty routine; the other rows keep entry 0.
    h.m.commands[0].entry = h.Here();
    h.Bytes(kPrologue);
    h.Epilogue(4);
    h.m.commands[1].entry = h.m.commands[0].entry;
    return h;
}

// EncodeModule then ParseModule must give back every field that was set.
TEST(ExecLoader, ReadsBackWhatWasEncoded) {
    CHandModule h = GoodModule();
    ExecModule back;
    std::string error;
    ASSERT_TRUE(ParseModule(EncodeModule(h.m), back, error)) << error;
    EXPECT_EQ(back.className, "Hand");
    // The header carries no class index, yet 0 is read back.
    EXPECT_EQ(back.classIndex, 0u);
    EXPECT_EQ(memcmp(back.guid, h.m.guid, 16), 0);
    EXPECT_EQ(back.classDataSize, 12u);
    EXPECT_EQ(back.data, h.m.data);
    EXPECT_EQ(back.dataFixups, h.m.dataFixups);
    // The single fix-up is the CALL to Trace (string) in state 0.
    ASSERT_EQ(back.nativeFixups.size(), 1u);
    EXPECT_EQ(back.nativeFixups[0].nativeIndex, TraceString());
    EXPECT_EQ(back.stateTable, h.m.stateTable);
    EXPECT_EQ(back.events, h.m.events);
    EXPECT_EQ(back.commands.size(), h.m.commands.size());
    EXPECT_EQ(back.code, h.m.code);
    // The body starts as every module body does.
    std::vector<u8> body = EncodeBody(h.m);
    // The body's magic word at byte 0 and its version at byte 4, the two fields that "bad magic"
    // and "bad version" patch below.
    const u8 start[] = {0x4F, 0x43, 0x4F, 0x00, 0x02, 0x00, 0x00, 0x00};
    EXPECT_EQ(memcmp(body.data(), start, sizeof start), 0);
}

TEST(ExecLoader, RefusesDamagedFiles) {
    // A file is a deflated header followed by a deflated body; each case below breaks one part and
    // keeps the rest valid.
    CHandModule h = GoodModule();
    const std::vector<u8> header = EncodeHeader(h.m);
    const std::vector<u8> body = EncodeBody(h.m);
    // Both helpers take their first vector by value, so every case starts from an untouched copy.
    auto Join = [](std::vector<u8> a, const std::vector<u8>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto Patched = [](std::vector<u8> b, size_t at, u8 v) {
        b[at] = v;
        return b;
    };
    // One byte short and one byte long, both deflated correctly, so only the parser's own size
    // checks can catch them.
    std::vector<u8> cut = body;
    cut.pop_back();
    std::vector<u8> longer = body;
    longer.push_back(0);
    std::vector<u8> file = EncodeModule(h.m);
    std::vector<u8> flipped = file;
    // The byte lies near the end of the whole file, inside the body's deflate trailer, so
    // decompression itself must fail.
    flipped[flipped.size() - 3] ^= 0x55; // inside the body's trailer
    // Stores a class index although 0 is the implied value; the loader refuses it.
    ExecModule withValue = h.m;
    withValue.headerFlags |= kHeaderValue;
    withValue.classIndex = 0;
    // The size word is made far larger than the bytes that follow, so the parser must check it
    // before it reads the area.
    std::vector<u8> hugeData = body;
    hugeData[12] = 0xFF; // data area size 0xFF000006
    hugeData[15] = 0xFF;
    const struct {
        const char* what;
        std::vector<u8> file;
        const char* message;
    } cases[] = {
        {"header only", Deflate(header), "body stream"},
        {"bytes after the body", Join(file, {0x00}), "after the body stream"},
        {"damaged body", flipped, "body stream"},
        {"cut body", Join(Deflate(header), Deflate(cut)), "code"},
        {"longer body", Join(Deflate(header), Deflate(longer)), "after the code"},
        {"bad magic", Join(Deflate(header), Deflate(Patched(body, 0, 0x4E))), "magic"},
        {"bad version", Join(Deflate(header), Deflate(Patched(body, 4, 3))), "version"},
        {"data count past the end", Join(Deflate(header), Deflate(hugeData)), "data area"},
        {"header magic", Join(Deflate(Patched(header, 0, 0xFE)), Deflate(body)), "magic"},
        {"class index 0 stored", Join(Deflate(EncodeHeader(withValue)), Deflate(body)),
         "class index"},
    };
    // EXPECT rather than ASSERT, so every case runs; each must fail and its error must contain the
    // given fragment.
    for (const auto& c : cases) {
        ExecModule m;
        std::string error;
        EXPECT_FALSE(ParseModule(c.file, m, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// Load checks what ParseModule alone leaves open: fix-ups against the code, table sizes and the
// class.
TEST(ExecLoader, RefusesBadFixupsAndTables) {
    const CHandModule good = GoodModule();
    // Offsets of the CALL's rel32 and of the MOV operand in the good module, handed to each damage
    // function.
    const u32 callAt = good.m.nativeFixups[0].offset;
    const u32 textAt = good.m.dataFixups[0];
    struct Case {
        const char* what;
        // Captureless lambdas convert to this plain function pointer.
        void (*damage)(ExecModule&, u32 callAt, u32 textAt);
        const char* message;
    };
    const Case cases[] = {
        {"native fix-up off its CALL", [](ExecModule& m, u32 c, u32) { m.code[c - 1] = 0xE9; },
         "not on a CALL"},
        {"native rel32 not 0", [](ExecModule& m, u32 c, u32) { m.code[c] = 1; }, "instead of 0"},
        {"native index past the table",
         [](ExecModule& m, u32, u32) { m.nativeFixups[0].nativeIndex = Builtins().NativeCount(); },
         "names native"},
        {"native fix-up at 0", [](ExecModule& m, u32, u32) { m.nativeFixups[0].offset = 0; },
         "not on a CALL"},
        {"data offset outside the area",
         [](ExecModule& m, u32, u32 t) { m.code[t] = static_cast<u8>(m.data.size()); },
         "outside the data area"},
        {"fix-up past the code",
         [](ExecModule& m, u32, u32) {
             // Starts 3 bytes before the end, so its 4 bytes run past the code.
             m.dataFixups.push_back(static_cast<u32>(m.code.size()) - 3);
         },
         "past the code"},
        {"fix-ups that overlap", [](ExecModule& m, u32, u32 t) { m.dataFixups.push_back(t + 2); },
         "overlaps"},
        {"event table too short", [](ExecModule& m, u32, u32) { m.events.pop_back(); },
         "tables of"},
        {"command table too long", [](ExecModule& m, u32, u32) { m.commands.push_back({}); },
         "tables of"},
        {"state entry past the code",
         [](ExecModule& m, u32, u32) { m.stateTable.push_back(0x10000); }, "past the code"},
        {"reserved command fields", [](ExecModule& m, u32, u32) { m.commands[5].reserved[1] = 1; },
         "reserved"},
        {"unknown class", [](ExecModule& m, u32, u32) { m.classIndex = 17; }, "no built-in class"},
    };
    for (const Case& c : cases) {
        // Every case damages its own copy of the module and loads it into a fresh machine, so
        // damages do not pile up.
        ExecModule m = good.m;
        c.damage(m, callAt, textAt);
        CExecMachine machine;
        std::string error;
        EXPECT_FALSE(machine.Load(m, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// Loads GoodModule and runs its state, its event, and the destructor it does not define.
TEST(ExecMachine, RunsAHandBuiltModule) {
    CHandModule h = GoodModule();
    CExecMachine machine;
    std::string error;
    ASSERT_TRUE(machine.Load(h.m, error)) << error;

    // State 0 traces the text and returns 20.
    RunResult r = machine.RunState(0);
    ASSERT_TRUE(r.Ok()) << r.error;
    EXPECT_EQ(r.eax, 20u);
    ASSERT_EQ(machine.world.Count("Trace"), 1u);
    const NativeCall& trace = machine.world.calls[0];
    EXPECT_EQ(trace.index, TraceString());
    EXPECT_EQ(trace.hasObject, 0u);
    ASSERT_EQ(trace.args.size(), 1u);
    EXPECT_EQ(trace.args[0], kDataBase); // relocated to the mapped data area
    EXPECT_EQ(trace.texts[0], "hello");

    // The event adds its two parameters: 40 + 2 gives 42.
    r = machine.RunEvent("OnCannonEndFire", {40, 2});
    ASSERT_TRUE(r.Ok()) << r.error;
    EXPECT_EQ(r.eax, 42u);
    EXPECT_FALSE(machine.RunEvent("OnCannonEndFire", {1}).Ok()); // two parameters
    EXPECT_FALSE(machine.RunEvent("OnHit").Ok());                // no handler
    EXPECT_TRUE(machine.RunDestructor().Ok());

    // The instance data: the host object below it, members inside it.
    machine.SetMember(8, 77);
    EXPECT_EQ(machine.GetMember(8), 77u);
    // Without SetLoop the budget member holds 1000.
    EXPECT_EQ(machine.GetMember(4), 1000u); // the default loop budget
}

// Each routine breaks one rule; the machine must say which.
TEST(ExecMachine, ReportsBrokenRuns) {
    // Every case becomes one state of a single module, so one Load covers them all.
    CHandModule h;
    const struct {
        const char* what;
        std::vector<u8> body;
        u16 pop;
        const char* message;
        // Offset inside the case's body, so the fix-up lands at the state's entry plus kPrologue's
        // size plus callAt.
        int callAt; // offset of a native CALL's rel32 in the body, or -1
    } cases[] = {
        // MOV [EBP - 8], EAX and the like overwrite a saved register.
        {"EBX changed", {0x89, 0x45, 0xF8}, 4, "EBX", -1},
        {"ESI changed", {0x89, 0x45, 0xFC}, 4, "ESI", -1},
        {"ECX changed", {0x89, 0x45, 0xF4}, 4, "ECX", -1},
        {"EBP changed", {0x89, 0x45, 0x00}, 4, "EBP", -1},
        {"EDI changed", {0x47}, 4, "EDI", -1}, // INC EDI
        {"wrong pop", {}, 8, "ESP", -1},
        {"endless loop", {0xEB, 0xFE}, 4, "run-away", -1},                 // JMP $
        {"read past the instance", {0x8B, 0x46, 0x0C}, 4, "unmapped", -1}, // [ESI + 12]
        {"write to code", {0xA3, 0x01, 0x00, 0x40, 0x00}, 4, "read-only", -1},
        {"execute the data area", {0xB8, 0, 0, 0x60, 0, 0xFF, 0xD0}, 4, "non-executable", -1},
        {"divide by zero", {0x31, 0xC9, 0x99, 0xF7, 0xF9}, 4, "divide error", -1},
        {"INT3", {0xCC}, 4, "breakpoint", -1},
        {"stack overflow", {0x50, 0xEB, 0xFD}, 4, "unmapped", -1}, // PUSH EAX forever
        // PUSH 1234h; CALL Trace (string)
        {"string from nowhere",
         {0x68, 0x34, 0x12, 0, 0, 0xE8, 0, 0, 0, 0},
         4,
         "neither in the data area",
         6},
        // CALL Trace (string) with nothing pushed: it takes the saved ECX
        {"too few arguments", {0xE8, 0, 0, 0, 0}, 4, "neither in the data area", 1},
    };
    std::vector<u32> states;
    for (const auto& c : cases) {
        // The state index follows the case's position, which the loop below relies on to pair
        // states[i] with cases[i].
        states.push_back(h.State(c.body, c.pop));
        if (c.callAt >= 0)
            h.m.nativeFixups.push_back(
                {h.m.stateTable.back() + static_cast<u32>(kPrologue.size() + c.callAt),
                 TraceString()});
    }
    // A routine that keeps every rule, for contrast.
    const u32 fine = h.State({0x6A, 0x05, 0xE8, 0, 0, 0, 0}); // PUSH 5; CALL Trace (int)
    // 12 is kPrologue's size; 3 skips the 2-byte PUSH 5 and the CALL opcode to reach the rel32.
    h.m.nativeFixups.push_back({h.m.stateTable.back() + 12 + 3, TraceInt()});
    // Rows 0 and 1 get an entry as in GoodModule; here both reuse the routine that keeps every
    // rule.
    h.m.commands[0].entry = h.m.stateTable[fine];
    h.m.commands[1].entry = h.m.stateTable[fine];

    CExecMachine machine;
    // A low cap, so the endless loop ends quickly as a run-away run.
    machine.instructionCap = 100000;
    std::string error;
    ASSERT_TRUE(machine.Load(h.m, error)) << error;
    // The same machine runs every broken state in turn, so a failed run must leave it able to run
    // the next with its own error.
    for (size_t i = 0; i < states.size(); ++i) {
        RunResult r = machine.RunState(states[i]);
        EXPECT_FALSE(r.Ok()) << cases[i].what;
        EXPECT_NE(r.error.find(cases[i].message), std::string::npos)
            << cases[i].what << ": " << r.error;
    }
    RunResult r = machine.RunState(fine);
    EXPECT_TRUE(r.Ok()) << r.error;
    ASSERT_FALSE(machine.world.calls.empty());
    // The last recorded call is Trace (int) with the pushed 5.
    EXPECT_EQ(machine.world.calls.back().args, std::vector<u32>{5});
}

TEST(ExecMachine, StubsKeepTheGameRules) {
    // $Release of an object the game does not know, and one released below
    // zero: both are faults of the caller.
    CHandModule h;
    // Overloads are chosen by parameter count here; a missing one gives a negative index, which
    // the ASSERTs stop.
    const i32 release = Builtins().NativeIndex("unit", "$Release", 1);
    const i32 addRef = Builtins().NativeIndex("unit", "$AddRef", 1);
    const i32 getAt = Builtins().NativeIndex("", "$GetAt", 2);
    ASSERT_GE(release, 0);
    ASSERT_GE(addRef, 0);
    ASSERT_GE(getAt, 0);
    // Builds a state that pushes the given bytes and calls the native; the rel32 sits after the
    // 12-byte prologue, the pushes and the CALL opcode.
    auto PushCall = [&](std::vector<u8> pushes, i32 native) {
        std::vector<u8> body = pushes;
        body.insert(body.end(), {0xE8, 0, 0, 0, 0});
        u32 s = h.State(body);
        h.m.nativeFixups.push_back({h.m.stateTable[s] + 12 + static_cast<u32>(pushes.size()) + 1,
                                    static_cast<u32>(native)});
        return s;
    };
    const u32 releaseUnknown = PushCall({0x6A, 0x07}, release); // PUSH 7
    // As the reference counts below show, what this pushes is kHostHandle.
    const u32 releaseHost = PushCall({0x53}, release);          // PUSH EBX
    const u32 addRefHost = PushCall({0x53}, addRef);
    const u32 releaseNull = PushCall({0x6A, 0x00}, release);
    const u32 unknownArray = PushCall({0x6A, 0x09, 0x6A, 0x01}, getAt); // array 9, index 1
    const u32 element = PushCall({0x6A, 0x55, 0x6A, 0x02}, getAt);      // array 0x55, index 2
    h.m.commands[0].entry = h.m.stateTable[releaseNull];
    h.m.commands[1].entry = h.m.stateTable[releaseNull];
    CExecMachine machine;
    std::string error;
    ASSERT_TRUE(machine.Load(h.m, error)) << error;
    // Only array 0x55 is known to the world, with element 2 set to 1234.
    machine.world.AddArray(0x55);
    machine.world.SetElement(0x55, 2, 1234);

    EXPECT_NE(machine.RunState(releaseUnknown).error.find("unknown object"), std::string::npos);
    // The host starts with one reference; $AddRef raises it to 2.
    EXPECT_TRUE(machine.RunState(addRefHost).Ok());
    EXPECT_EQ(machine.world.RefCount(kHostHandle), 2);
    // Two releases bring it to 0, and a third is refused.
    EXPECT_TRUE(machine.RunState(releaseHost).Ok());
    EXPECT_TRUE(machine.RunState(releaseHost).Ok());
    EXPECT_EQ(machine.world.RefCount(kHostHandle), 0);
    EXPECT_NE(machine.RunState(releaseHost).error.find("after its end"), std::string::npos);
    // Releasing null is not a fault.
    EXPECT_TRUE(machine.RunState(releaseNull).Ok());
    EXPECT_NE(machine.RunState(unknownArray).error.find("unknown array"), std::string::npos);
    RunResult r = machine.RunState(element);
    ASSERT_TRUE(r.Ok()) << r.error;
    EXPECT_EQ(r.eax, 1234u);
}

} // namespace
