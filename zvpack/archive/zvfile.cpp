#include "zvfile.h"

#include "platform.h"

CZVFile::~CZVFile() {
    if (file) fclose(file);
    PlatformUnlockFile(lock);
    FreeMemory(savedTail);
}
