// zvpack: lists, fills and prunes ZV archives from its command line or from a
// command script.
#include "driver.h"

int main(int argc, char** argv) {
    g_Argc = argc;
    g_Argv = argv;
    int status = RunExitStatus();
    WaitForEnter();
    return status;
}
