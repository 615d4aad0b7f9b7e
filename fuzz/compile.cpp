// A script source through the whole compiler, as its command line runs it:
// parse, both generation passes and the module file, over a built-in
// environment that every input finds as a fresh run would.
#include "compile_session.h"
#include "fuzz_util.h"
#include "platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InPrivateDirectory here;
    fuzz::WriteFile("script.src", data, size);
    char program[] = "orvanc", source[] = "script.src", module[] = "script.bin";
    char* argv[] = {program, source, module, nullptr};
    fuzz::CompileInSession(3, argv);
    PlatformDeleteFile(module);
    return 0;
}
