// quarn: compiles the translation sources that an INI file lists into one
// language file, and optionally cross-checks the "translate" strings of
// source trees against it. The run is the driver's, a library that the
// tests and the fuzz targets drive as this does.
#include "console.h"
#include "driver.h"
#include "platform.h"

int main(int argc, char** argv) {
    int status = QuarnMain(argc, argv);
    // A large translation table is not torn down piece by piece at exit.
    if (!kTearDownAtExit) PlatformEndProcess(status);
    return status;
}
