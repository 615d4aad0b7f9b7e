// zvpack: lists, fills and prunes ZV archives from its command line or from a
// command script. Only the process's own concerns are here (signals, the help
// request, the exit status, the closing wait); the run is the driver's, a
// library that the tests and the fuzz targets drive as this does.
#include "cmdline.h"
#include "console.h"
#include "driver.h"
#include "platform.h"

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // Past a file size limit a write then fails, and the failed commit is
    // undone, where the signal would end the run half-way.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // An interrupted commit is undone before the run ends (CommitArchive).
    PlatformCatchInterrupts();
    // The version line alone, for scripts that read it: no closing line.
    if (AsksForVersion(argc, argv)) {
        PrintVersion("zvpack");
        return 0;
    }
    int status = 0;
    // The run's archives and queue, kept to the end of the process.
    CRun run;
    if (AsksForHelp(argc, argv))
        PrintHelp();
    else
        status = RunExitStatus(run, argc, argv);
    // An interruption that came before this point ends the run by it, also
    // one taken in the last moments of a short run: nothing more is printed.
    if (int interrupted = PlatformFinishInterrupts()) PlatformEndByInterruption(interrupted);
    WaitForEnter();
    // The archives are committed and closed: an archive of 60,000 entries
    // is not freed entry by entry.
    if (!kTearDownAtExit) PlatformEndProcess(status);
    return status;
}
