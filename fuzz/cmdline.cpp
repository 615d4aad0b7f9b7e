// orvanc's command line: the input's lines are the arguments (separators
// turned into "_", so that every name stays in the private directory), over
// a sound source "a.src" and an unsound one "b.src". The options are read
// here independently: a "-g" text that is no GUID, or other than two
// arguments after the options, must fail without writing a file; a sound
// source compiled into a new name must succeed and write it; a success
// always leaves its output.
#include "compile_session.h"
#include "fuzz_util.h"
#include "platform.h"
#include "stream.h"

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

constexpr size_t kMaxArguments = 6;
const char* const kSound = "a.src";
const char* const kUnsound = "b.src";

std::set<std::string> FilesHere() {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(".", ec))
        names.insert(e.path().filename().string());
    return names;
}

// What the options ask: -1 a bad GUID or a wrong count, else the index of
// the source (the output follows it).
int ReadOptions(const std::vector<std::string>& args) {
    size_t i = 1;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-w-" || a == "-w+" || a == "-d") continue;
        if (a != "-g") break;
        if (i + 1 >= args.size()) break;
        GUID g;
        if (ParseGuidText(args[i + 1].c_str(), &g) < 11) return -1;
        ++i;
    }
    return i + 2 == args.size() ? static_cast<int>(i) : -1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InPrivateDirectory here;
    fuzz::WriteFile(kSound,
                    "unit \"Fuzzed\"\n{\n    state Idle\n    {\n        return Idle;\n    }\n}\n");
    fuzz::WriteFile(kUnsound, "unit \"Broken\"\n{\n    state\n");
    std::vector<std::string> args = {"orvanc"};
    std::string in(reinterpret_cast<const char*>(data), size), arg;
    for (size_t i = 0; i <= in.size() && args.size() <= kMaxArguments; ++i) {
        if (i < in.size() && in[i] != '\n') {
            char c = in[i];
            arg += c == '/' || c == '\\' || c == '\0' || c == ':' ? '_' : c;
            continue;
        }
        args.push_back(arg);
        arg.clear();
    }
    const std::set<std::string> before = FilesHere();
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int status = fuzz::CompileInSession(static_cast<int>(args.size()), argv.data());
    const std::set<std::string> after = FilesHere();

    int source = ReadOptions(args);
    if (source < 0) {
        if (status == 0) fuzz::Fail("a command line without a source and an output succeeded");
        if (after != before) fuzz::Fail("a refused command line wrote a file");
    } else {
        const std::string& output = args[source + 1];
        const bool fresh = !before.count(output) && output != "." && output != ".." &&
                           !output.empty() && output.size() < 200;
        if (args[source] == kSound && fresh && status != 0)
            fuzz::Fail("a sound source did not compile into a new file");
        if (status == 0 && !after.count(output))
            fuzz::Fail("a compile succeeded without its output");
    }
    // What the run wrote goes, so that the next input finds the same files.
    for (const std::string& name : after)
        if (!before.count(name)) PlatformDeleteFile(name.c_str());
    return 0;
}
