// A script source through the whole compiler, as its command line runs it:
// built-in environment, parse, both generation passes and the module file.
#include "driver.h"
#include "fuzz_util.h"
#include "platform.h"
#include "translation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InPrivateDirectory here;
    fuzz::WriteFile("script.src", data, size);
    char program[] = "orvanc", source[] = "script.src", module[] = "script.bin";
    char* argv[] = {program, source, module, nullptr};
    OrvancMain(3, argv);
    // The table would grow by every string of every input.
    g_TranslationTable.RemoveAll();
    PlatformDeleteFile(module);
    return 0;
}
