// The orvanc program: prepares the heap before anything allocates and hands
// the command line to the driver. Everything else lives in the library so
// that tests and fuzz targets run the same code.
#include "driver.h"
#include "platform.h"

#if defined(__GNUC__)
// Before the static objects take their first memory (the built-in types'
// pool among them), so that it too comes from the prepared heap.
[[gnu::constructor(101)]] static void PrepareHeapFirst() {
    PlatformPrepareHeap();
}
#endif

int main(int argc, char** argv) {
#if !defined(__GNUC__)
    PlatformPrepareHeap();
#endif
    int status = OrvancMain(argc, argv);
    if (!kTearDownAtExit) PlatformEndProcess(status);
    return status;
}
