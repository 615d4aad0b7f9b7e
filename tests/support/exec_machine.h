#pragma once
// Runs the routines of a loaded module in a 32-bit x86 emulator (unicorn),
// with the game's side played by the stubs of exec_natives.h.
//
// Memory: the code is read+execute, the data area read-only, the instance
// data read+write with the host object 12 bytes below it, the stack has
// unmapped guard pages on both sides. A built-in function is a thunk that
// traps to the host (INT 30h) and then pops what the game's function pops.
#include "exec_loader.h"
#include "exec_natives.h"

#include <unicorn/unicorn.h>

#include <string>
#include <vector>

namespace exec {

constexpr u32 kCodeBase = 0x00400000;
constexpr u32 kDataBase = 0x00600000;
constexpr u32 kThunkBase = 0x00700000;
constexpr u32 kThunkSize = 8;
constexpr u32 kHostTextBase = 0x00780000;
constexpr u32 kHostTextSize = 0x10000;
constexpr u32 kInstanceBase = 0x00800000;
constexpr u32 kStackBase = 0x00A00000;
constexpr u32 kStackSize = 0x10000;
constexpr u32 kSentinel = 0x00B00000;
constexpr u32 kHostHandle = 0x0B1EC700;

struct RunResult {
    u32 eax = 0;
    std::string error; // empty when the run kept every rule
    bool Ok() const { return error.empty(); }
};

class CExecMachine {
  public:
    CExecMachine();
    ~CExecMachine();
    CExecMachine(const CExecMachine&) = delete;
    CExecMachine& operator=(const CExecMachine&) = delete;

    // Maps the module, binds its fix-ups and checks its tables against the
    // base class named by the header; false with a message when it cannot.
    bool Load(const ExecModule& module, std::string& error);

    const ExecModule& Module() const { return module_; }
    const ClassInfo* BaseClass() const { return base_; }
    u32 InstanceAddress() const { return instance_; }
    u32 GetMember(u32 offset);
    void SetMember(u32 offset, u32 value);
    // The loop budget that the game hands to every routine.
    void SetLoop(u32 n) { SetMember(4, n); }
    // A NUL-terminated text in the stubs' own memory; its address.
    u32 HostText(const std::string& text);

    RunResult RunState(u32 index);
    RunResult RunEvent(u32 slot, const std::vector<u32>& args = {});
    RunResult RunCommand(u32 slot, const std::vector<u32>& args = {});
    RunResult RunEvent(const std::string& name, const std::vector<u32>& args = {});
    RunResult RunCommand(const std::string& name, const std::vector<u32>& args = {});
    RunResult RunDestructor() { return RunCommand(0u); }
    RunResult RunSerialize() { return RunCommand(1u); }
    // Enters code offset entry with the instance data and args on the stack;
    // the routine must pop pop bytes besides its return address.
    RunResult Run(u32 entry, const std::vector<u32>& args, u32 pop);

    CNativeWorld world;
    uint64_t instructionCap = 5000000;

  private:
    static void OnInterrupt(uc_engine* uc, uint32_t intno, void* self);
    static bool OnBadMemory(uc_engine* uc, uc_mem_type type, uint64_t address, int size,
                            int64_t value, void* self);
    void ServeNative(u32 index);
    bool ReadText(u32 address, std::string& text, std::string& error);
    void Fail(const std::string& error);
    // An address as a code offset where it lies in the code.
    std::string Where(u32 address) const;
    RunResult RunRoutine(const char* kind, u32 slot, const std::vector<u32>& table,
                         const std::vector<RoutineInfo>* decls, const std::vector<u32>& args);

    uc_engine* uc_ = nullptr;
    uc_context* cpu_ = nullptr;
    ExecModule module_;
    const ClassInfo* base_ = nullptr;
    u32 instance_ = 0;
    u32 hostTextUsed_ = 0;
    std::string runError_;
    std::string memoryError_;
};

// Offset of a built-in function's thunk.
inline u32 ThunkAddress(u32 nativeIndex) {
    return kThunkBase + nativeIndex * kThunkSize;
}

} // namespace exec
