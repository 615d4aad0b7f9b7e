// The file helpers of files.h. A file is opened for reading only when the
// platform's open finds a regular file there (the C library's would wait for
// ever on a FIFO).
#include "files.h"

#include "memory.h"
#include "platform.h"

#include <cstring>

std::FILE* OpenCFile(const char* name, const char* mode) {
    // Only a regular file is read: the platform's open refuses anything else
    // without blocking, where the C library's would wait on a FIFO for ever.
    if (*mode == 'r') {
        PlatformFile probe = PlatformOpenFile(name, ePlatformReadExisting);
        if (probe == kInvalidFile) return nullptr;
        PlatformCloseFile(probe);
    }
    size_t n = strlen(name);
    char* native = static_cast<char*>(AllocZeroed(n + 1));
    if (!native) return nullptr;
    PlatformNativePath(name, native, static_cast<u32>(n + 1));
    std::FILE* f = fopen(native, mode);
    FreeMemory(native);
    return f;
}

bool IsExistingFile(const std::string& path) {
    size_t sep = path.find_last_of("\\/");
    const char* base = path.c_str() + (sep == std::string::npos ? 0 : sep + 1);
    PlatformFindData data;
    PlatformFind find = PlatformFindFirstFile(path.c_str(), &data);
    if (!find) return false;
    bool found = false;
    do
        found = strcmp(data.name, base) == 0 && !data.isDirectory;
    while (!found && PlatformFindNextFile(find, &data));
    PlatformFindClose(find);
    return found;
}
