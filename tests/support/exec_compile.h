#pragma once
// Compiles script sources with the real compiler executable and loads the
// modules it writes into emulated machines.
#include "exec_machine.h"

#include <memory>
#include <string>
#include <vector>

namespace exec {

// Writes source to a file named after name, runs the compiler on it and
// parses the module. False with the compiler's output or the parse error.
bool CompileSource(const std::string& name, const std::string& source, ExecModule& out,
                   std::string& error);
// Compiles and loads into a new machine; null with a message on failure.
std::unique_ptr<CExecMachine> BuildMachine(const std::string& name, const std::string& source,
                                           std::string& error);

// Many small command bodies, each the body of one command that takes six
// ints (a to f), spread over as many modules of class unit as the slots
// need. prelude (members and functions) goes into every module.
class CSnippets {
  public:
    bool Compile(const std::string& name, const std::string& prelude,
                 const std::vector<std::string>& bodies, std::string& error);
    // Runs body i with up to six arguments (missing ones are 0).
    RunResult Run(size_t i, std::vector<u32> args);
    CExecMachine& MachineOf(size_t i) { return *machines_[i / perModule_]; }
    size_t Size() const { return count_; }

  private:
    std::vector<std::unique_ptr<CExecMachine>> machines_;
    std::vector<std::string> commands_;
    size_t perModule_ = 1;
    size_t count_ = 0;
};

} // namespace exec
