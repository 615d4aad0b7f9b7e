// zvpack: lists, fills and prunes ZV archives from its command line or from a
// command script.
#include "driver.h"
#include "platform.h"

#include <csignal>

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // Past a file size limit a write then fails, and the failed commit is
    // undone, where the signal would end the run half-way.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // An interrupted commit is undone before the run ends (CommitArchive).
    PlatformCatchInterrupts();
    int status = RunExitStatus(argc, argv);
    WaitForEnter();
    return status;
}
