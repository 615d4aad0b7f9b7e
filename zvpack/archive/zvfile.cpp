// The archive record's release: the file, the run's lock and the kept tail go
// with its last reference, so that every way out of a run lets go of them.
#include "zvfile.h"

#include "platform.h"

CZVFile::~CZVFile() {
    if (file) fclose(file);
    PlatformUnlockFile(lock);
    FreeMemory(savedTail);
}
