// A command script with its include files, through the preprocessor and the
// command parser. The input's parts (between separator lines) are the script
// and the files "1.inc", "2.inc", ... that it may include.
#include "driver.h"
#include "fuzz_util.h"
#include "platform.h"

#include <string>

namespace {
int g_IncludesWritten = 0;

void WriteIncludes(const std::vector<std::string>& parts) {
    int count = static_cast<int>(parts.size()) - 1;
    for (int i = 1; i <= count || i <= g_IncludesWritten; ++i) {
        std::string name = std::to_string(i) + ".inc";
        if (i <= count)
            fuzz::WriteFile(name.c_str(), parts[i]);
        else
            PlatformDeleteFile(name.c_str());
    }
    g_IncludesWritten = count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InPrivateDirectory here;
    std::vector<std::string> parts = fuzz::SplitInput(data, size);
    fuzz::WriteFile("script.txt", parts[0]);
    WriteIncludes(parts);
    // The command line "zvpack @script.txt DEFINED": no archive is touched.
    char program[] = "zvpack", script[] = "@script.txt", symbol[] = "DEFINED";
    char* argv[] = {program, script, symbol, nullptr};
    CRun run;
    run.scriptArgument = 1;
    RunScript(run, 3, argv);
    ResetRun();
    return 0;
}
