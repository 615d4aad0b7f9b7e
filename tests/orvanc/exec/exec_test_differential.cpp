// Differential tests of the code generator: random well-typed scripts
// (exec_diff_program.h) are compiled by the real compiler and their commands
// run in the emulator; the members, the array and every $GetAt and $SetAt
// call must match what the evaluator of the generated tree computes. Some
// runs get a small $Loop, so that the budget runs out part-way.
//
// The suite runs a fixed list of seeds. Open-ended runs, for the fuzz
// command (one command line, wrapped here):
//
//   ORVAN_DIFF_SEED_START=1000 ORVAN_DIFF_RUNS=500 build/sanitize/tests/exec_tests
//   --gtest_filter=ExecDifferentialOpen.Run
//
// check the programs of seeds 1000 .. 1499 (ORVAN_DIFF_SEED_START defaults
// to 1); without ORVAN_DIFF_RUNS that test is skipped, and ORVAN_DIFF_PRINT=1
// prints every script as well. A mismatch prints the seed, the failing run
// and the whole script; the test fails, the run goes on with the next seed
// and its last line lists the failed seeds. Parallel runs need different
// start seeds (the start names their files).
#include "exec_compile.h"
#include "exec_diff_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

using namespace exec;

namespace {

constexpr u32 kArray = 0xA77A0001;
constexpr u32 kFirstMember = 8; // after $State and $Loop
constexpr int kInputsPerCommand = 6;
// Far above what any compared run needs (the evaluator's step cap sees to
// that); code that loops away stops here and fails the run.
constexpr uint64_t kInstructionCap = 50000000;

std::vector<std::string> SixIntCommands() {
    std::vector<std::string> names;
    if (const ClassInfo* unit = Builtins().ClassByName("unit"))
        for (const RoutineInfo& c : unit->commands)
            if (c.paramKinds == std::vector<i32>(6, 1)) names.push_back(c.name);
    return names;
}

struct Tally {
    int programs = 0, runs = 0, skipped = 0;
    int exhausted = 0;                     // runs whose loop budget runs out
    std::map<std::string, int> skippedFor; // by the evaluator's reason
};

std::string Hex(u32 v) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

void AppendWords(std::string& out, const u32* v, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        out += ' ';
        out += Hex(v[i]);
    }
}

std::string Describe(const diff::MachineState& s) {
    std::string out = "members";
    AppendWords(out, s.members.data(), s.members.size());
    out += ", array";
    AppendWords(out, s.array, diff::kArraySize);
    return out;
}

std::string Describe(const std::vector<diff::ArrayAccess>& accesses) {
    std::string out;
    for (const diff::ArrayAccess& a : accesses)
        out += a.store ? " set[" + std::to_string(a.index) + "]=" + Hex(a.value)
                       : " get[" + std::to_string(a.index) + "]";
    return out.empty() ? " none" : out;
}

// One command run: the state it starts from and what the machine left.
class CRun {
  public:
    CRun(CExecMachine& m, size_t members) : m_(m), members_(members) {}

    void Prepare(const diff::MachineState& start, u32 budget) {
        budget_ = budget;
        m_.SetMember(0, 0);
        m_.SetLoop(budget);
        for (size_t i = 0; i < members_; ++i)
            m_.SetMember(Offset(i), start.members[i]);
        m_.SetMember(Offset(members_), kArray);
        for (int i = 0; i < diff::kArraySize; ++i)
            m_.world.SetElement(kArray, i, start.array[i]);
        m_.world.ClearCalls();
    }

    // Empty when the machine agrees with the evaluator.
    std::string Compare(const RunResult& r, const diff::Outcome& want) {
        if (!r.Ok()) return "the run failed: " + r.error;
        diff::MachineState got;
        for (size_t i = 0; i < members_; ++i)
            got.members.push_back(m_.GetMember(Offset(i)));
        for (int i = 0; i < diff::kArraySize; ++i)
            got.array[i] = m_.world.GetElement(kArray, i);
        std::vector<diff::ArrayAccess> accesses;
        std::string other;
        for (const NativeCall& c : m_.world.calls) {
            if (c.name == "$GetAt" && c.args.size() == 2 && c.args[0] == kArray)
                accesses.push_back({false, c.args[1], 0});
            else if (c.name == "$SetAt" && c.args.size() == 3 && c.args[1] == kArray)
                accesses.push_back({true, c.args[2], c.args[0]});
            else
                other += " " + c.name;
        }
        std::string d;
        if (!other.empty()) d += "unexpected calls:" + other + "\n";
        if (got.members != want.end.members ||
            !std::equal(got.array, got.array + diff::kArraySize, want.end.array))
            d += "expected " + Describe(want.end) + "\n     got " + Describe(got) + "\n";
        if (accesses != want.accesses)
            d += "expected array calls" + Describe(want.accesses) + "\n     got array calls" +
                 Describe(accesses) + "\n";
        if (m_.GetMember(0) != 0 || m_.GetMember(4) != budget_ ||
            m_.GetMember(Offset(members_)) != kArray)
            d += "$State, $Loop or the array member changed\n";
        return d;
    }

  private:
    static u32 Offset(size_t member) { return kFirstMember + 4 * static_cast<u32>(member); }

    CExecMachine& m_;
    size_t members_;
    u32 budget_ = 0;
};

std::string Inputs(const std::vector<u32>& args, const diff::MachineState& start) {
    std::string out = "arguments";
    AppendWords(out, args.data(), args.size());
    out += "; start ";
    return out + Describe(start);
}

// Generates, compiles and runs the program of one seed; false (with a
// failure that names the seed and holds the script) when the compiled code
// disagrees with the evaluator or the script does not compile.
bool CheckSeed(uint64_t seed, const std::string& name, Tally& tally, bool print = false) {
    const std::vector<std::string> commands = SixIntCommands();
    if (commands.empty()) {
        ADD_FAILURE() << "class unit has no command with six int parameters";
        return false;
    }
    diff::Program program = diff::Generate(seed, commands);
    const std::string source = diff::SourceOf(program);
    diff::Reassociate(program);
    ++tally.programs;
    if (print) printf("seed %llu:\n%s", static_cast<unsigned long long>(seed), source.c_str());

    std::string error;
    auto m = BuildMachine(name, source, error);
    if (!m) {
        ADD_FAILURE() << "seed " << seed << ": the script does not compile: " << error << "\n"
                      << source;
        return false;
    }
    m->instructionCap = kInstructionCap;
    m->world.AddArray(kArray);
    CRun run(*m, program.members.size());
    // The inputs come from a stream of their own, so the program of a seed
    // stays the same whatever the inputs.
    diff::CRandom inputs(seed ^ 0x5EEDF00Dull);
    for (size_t c = 0; c < program.commands.size(); ++c) {
        for (int k = 0; k < kInputsPerCommand; ++k) {
            std::vector<u32> args;
            for (int i = 0; i < 6; ++i)
                args.push_back(inputs.Interesting());
            diff::MachineState start;
            for (size_t i = 0; i < program.members.size(); ++i)
                start.members.push_back(inputs.Interesting());
            for (u32& v : start.array)
                v = inputs.Interesting();
            diff::Outcome want = diff::Evaluate(program, c, args, start);
            if (!want.skipped.empty()) {
                ++tally.skipped;
                ++tally.skippedFor[want.skipped];
                continue;
            }
            // Some runs get a budget that runs out part-way.
            u32 budget = diff::kLoopBudget;
            if (want.loopPasses > 0 && inputs.Chance(30)) {
                budget = 1 + inputs.Below(want.loopPasses);
                want = diff::Evaluate(program, c, args, start, budget);
                ++tally.exhausted;
            }
            run.Prepare(start, budget);
            const std::string d = run.Compare(m->RunCommand(program.commands[c].name, args), want);
            ++tally.runs;
            if (!d.empty()) {
                ADD_FAILURE() << "seed " << seed << ", command " << program.commands[c].name
                              << ", $Loop " << budget << ", " << Inputs(args, start) << "\n"
                              << d << "script:\n"
                              << source;
                return false;
            }
        }
    }
    return true;
}

// Seeds of the suite.
const uint64_t kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

class ExecDifferential : public ::testing::TestWithParam<uint64_t> {};

TEST_P(ExecDifferential, CompiledCodeAgreesWithTheEvaluator) {
    Tally tally;
    EXPECT_TRUE(CheckSeed(GetParam(), "diff_" + std::to_string(GetParam()), tally));
    // A generator that only made incomparable runs would prove nothing.
    EXPECT_GT(tally.runs, tally.skipped) << "skipped " << tally.skipped;
}

INSTANTIATE_TEST_SUITE_P(Seeds, ExecDifferential, ::testing::ValuesIn(kSeeds));

uint64_t EnvNumber(const char* name, uint64_t fallback) {
    const char* text = getenv(name);
    return text && *text ? strtoull(text, nullptr, 10) : fallback;
}

TEST(ExecDifferentialOpen, Run) {
    const uint64_t count = EnvNumber("ORVAN_DIFF_RUNS", 0);
    if (count == 0) GTEST_SKIP() << "set ORVAN_DIFF_RUNS to run random programs";
    const uint64_t first = EnvNumber("ORVAN_DIFF_SEED_START", 1);
    const std::string name = "diff_open_" + std::to_string(first);
    const bool print = EnvNumber("ORVAN_DIFF_PRINT", 0) != 0;
    Tally tally;
    std::vector<uint64_t> failed;
    for (uint64_t seed = first; seed < first + count; ++seed)
        if (!CheckSeed(seed, name, tally, print)) failed.push_back(seed);
    std::ostringstream line;
    line << "programs " << tally.programs << ", runs compared " << tally.runs << " ("
         << tally.exhausted << " with the loop budget used up), skipped " << tally.skipped;
    for (const auto& [why, n] : tally.skippedFor)
        line << " (" << why << " " << n << ")";
    line << ", failed seeds:";
    for (uint64_t s : failed)
        line << " " << s;
    if (failed.empty()) line << " none";
    printf("%s\n", line.str().c_str());
    EXPECT_TRUE(failed.empty()) << line.str();
}

} // namespace
