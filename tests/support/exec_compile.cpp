// Snippets compiled with the real compiler into temporary files and loaded
// for the emulator (exec_compile.h).
#include "exec_compile.h"

#include "core_test_util.h"
#include "e2e_util.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace exec {

namespace {

// Snippet files go under the directory that CurrentTestDir gives for "exec", so the source and the
// module of each name sit side by side there.
std::string TempPath(const std::string& name) {
    return CurrentTestDir("exec") + "/" + name;
}

} // namespace

// The compiler's standard output and standard error are joined into one text, which is both
// searched for errors and returned in the message, so a caller sees every line the compiler wrote.
bool CompileSource(const std::string& name, const std::string& source, ExecModule& out,
                   std::string& error) {
    const std::string src = TempPath(name + ".src");
    const std::string bin = TempPath(name + ".bin");
    {
        std::ofstream f(src, std::ios::binary);
        f << source;
        if (!f) {
            error = "cannot write " + src;
            return false;
        }
    }
    // The old module goes first, so a run that exits 0 without writing one fails in LoadModuleFile
    // instead of loading a stale module.
    remove(bin.c_str());
    ::RunResult run = RunProgram(EXEC_ORVANC, {"-w-", src, bin}, ".");
    int status = run.status;
    std::string output = run.out + run.err;
    // A zero status is not enough: any " error C" line in the joined output also counts as a
    // failed compile.
    if (status != 0 || output.find(" error C") != std::string::npos) {
        error = "compiler status " + std::to_string(status) + ":\n" + output;
        return false;
    }
    if (!LoadModuleFile(bin, out, error)) {
        error = "module of " + name + ": " + error + "\ncompiler output:\n" + output;
        return false;
    }
    return true;
}

std::unique_ptr<CExecMachine> BuildMachine(const std::string& name, const std::string& source,
                                           std::string& error) {
    ExecModule module;
    if (!CompileSource(name, source, module, error)) return nullptr;
    auto machine = std::make_unique<CExecMachine>();
    if (!machine->Load(module, error)) return nullptr;
    return machine;
}

// Each body becomes one of unit's commands whose paramKinds are six 1s, in their order. For
// example, with 4 such commands and 10 bodies there are three modules, name_0 with bodies 0 to 3,
// name_1 with 4 to 7 and name_2 with 8 and 9.
bool CSnippets::Compile(const std::string& name, const std::string& prelude,
                        const std::vector<std::string>& bodies, std::string& error) {
    const ClassInfo* unit = Builtins().ClassByName("unit");
    if (!unit) {
        error = "no class unit";
        return false;
    }
    // Both lists are cleared here, so a second Compile replaces the snippets of the first instead
    // of adding to them.
    commands_.clear();
    for (const RoutineInfo& c : unit->commands)
        if (c.paramKinds == std::vector<i32>(6, 1)) commands_.push_back(c.name);
    if (commands_.empty()) {
        error = "unit has no command with six int parameters";
        return false;
    }
    perModule_ = commands_.size();
    count_ = bodies.size();
    machines_.clear();
    for (size_t first = 0; first < bodies.size(); first += perModule_) {
        std::string source = "unit \"" + name + "\"\n{\n" + prelude + "\n";
        for (size_t i = first; i < bodies.size() && i < first + perModule_; ++i)
            source += "command " + commands_[i - first] +
                      "(int a, int b, int c, int d, int e, int f)\n{\n" + bodies[i] + "\n}\n";
        source += "}\n";
        auto m = BuildMachine(name + "_" + std::to_string(first / perModule_), source, error);
        if (!m) return false;
        machines_.push_back(std::move(m));
    }
    return true;
}

// Body i runs in machine i / perModule_ under command commands_[i % perModule_]. For example, with
// perModule_ 4, body 9 runs in machine 2 as the second command. Arguments past the sixth are
// dropped.
RunResult CSnippets::Run(size_t i, std::vector<u32> args) {
    if (i >= count_) return RunResult{0, "no snippet " + std::to_string(i)};
    args.resize(6, 0);
    return MachineOf(i).RunCommand(commands_[i % perModule_], args);
}

} // namespace exec
