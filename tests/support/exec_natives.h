#pragma once
// The game's side of a module: what each built-in function takes from the
// stack (read from the compiler's own built-in declarations), and stubs that
// stand in for the game's functions while generated code runs.
#include "memory.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace exec {

enum class ENativeKind {
    eGeneric,
    eAddRef,       // one argument: the object
    eRelease,      // one argument: the object
    eSerialize,    // one argument: the address of a member
    eSerializeInt, // one argument: the address of a member
    eGetAt,        // pushed: array, index
    eSetAt,        // pushed: value, array, index
};

struct NativeInfo {
    u32 index = 0;
    std::string name;
    std::string owner; // "" for the root scope
    ENativeKind kind = ENativeKind::eGeneric;
    u32 hasObject = 0;           // the caller pushes the object last
    std::vector<i32> paramKinds; // the declared parameter kinds
    i32 returnKind = 0;
    u32 argWords = 0; // dwords the caller pushes, which the function pops
};

// An event or a command as the game enters it.
struct RoutineInfo {
    std::string name;
    std::vector<i32> paramKinds;
};

struct ClassInfo {
    std::string name;
    std::vector<RoutineInfo> events;   // by slot
    std::vector<RoutineInfo> commands; // by slot
};

// The built-in environment, read once per process after InitBuiltins.
class CBuiltinCatalog {
  public:
    bool Build(std::string& error);
    const NativeInfo* Native(u32 index) const {
        return index < natives_.size() ? &natives_[index] : nullptr;
    }
    u32 NativeCount() const { return static_cast<u32>(natives_.size()); }
    // The script-visible class with that class index, or null.
    const ClassInfo* Class(u32 classIndex) const;
    const ClassInfo* ClassByName(const std::string& name) const;
    // The native index of owner's function with that name and parameter
    // count; -1 when there is none.
    i32 NativeIndex(const std::string& owner, const std::string& name, u32 params) const;
    // The same for the overload whose parameters are of these type kinds.
    i32 NativeIndex(const std::string& owner, const std::string& name,
                    const std::vector<i32>& kinds) const;
    // The command slot of a name in a class, or -1.
    static i32 Slot(const std::vector<RoutineInfo>& list, const std::string& name);

  private:
    std::vector<NativeInfo> natives_;
    std::map<u32, ClassInfo> classes_;
};

// The catalog of this test process; built by the test environment.
const CBuiltinCatalog& Builtins();

// One call of a built-in function as the stub saw it.
struct NativeCall {
    u32 index = 0;
    std::string name;
    u32 hasObject = 0;
    u32 object = 0;
    std::vector<u32> args;          // in declaration order
    std::vector<std::string> texts; // per argument: the text of a string argument
    i32 memberOffset = -1;          // $Serialize, $SerializeInt: the member passed
    u32 memberValue = 0;
};

typedef std::function<u32(const NativeCall&)> NativeHandler;

// Value that a stub returns for a function declared void, so that code
// which wrongly relies on it shows.
constexpr u32 kVoidResult = 0x7E7E7E7E;

class CNativeWorld {
  public:
    // Objects the game knows; refs is the count the game holds.
    void AddObject(u32 handle, i32 refs = 1);
    // The current count; -1 for a handle the game does not know.
    i32 RefCount(u32 handle) const;
    void AddArray(u32 handle);
    u32 GetElement(u32 array, u32 index) const;
    void SetElement(u32 array, u32 index, u32 value);

    // What a function of that name returns (every overload): a fixed value
    // or a handler's.
    void SetResult(const std::string& name, u32 value);
    void SetHandler(const std::string& name, NativeHandler handler);

    // Serves one call: false with a message when the call breaks a rule of
    // the game (an unknown object, a count below zero, an unknown array).
    bool Serve(const NativeInfo& info, NativeCall& call, u32& result, std::string& error);

    std::vector<const NativeCall*> CallsOf(const std::string& name) const;
    size_t Count(const std::string& name) const { return CallsOf(name).size(); }
    void ClearCalls() { calls.clear(); }

    std::vector<NativeCall> calls;

  private:
    std::map<u32, i32> refs_;
    std::map<u32, std::map<u32, u32>> arrays_;
    std::map<std::string, NativeHandler> handlers_;
};

} // namespace exec
