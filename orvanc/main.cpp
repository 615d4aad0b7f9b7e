#include "driver.h"
#include "platform.h"

int main(int argc, char** argv) {
    PlatformPrepareHeap();
    return OrvancMain(argc, argv);
}
