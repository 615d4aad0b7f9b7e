// The file helpers of files.h. A file is opened for reading only when the
// platform's open finds a regular file there (the C library's would wait for
// ever on a FIFO); a walk's visits are kept by identity, since links may lead
// to one directory by many names.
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

bool CWalkVisits::Enter(const std::string& path, const std::string& sought) {
    PlatformFileId id;
    if (!PlatformGetFileId(path.c_str(), &id)) return true;
    std::string key(reinterpret_cast<const char*>(&id.device), sizeof id.device);
    key.append(reinterpret_cast<const char*>(&id.node), sizeof id.node);
    key += sought;
    if (!seen) seen = std::make_unique<std::unordered_set<std::string>>();
    return seen->insert(std::move(key)).second;
}

bool CWalkVisits::Enter(const PlatformFileId& id, uint64_t sought) {
    if (!numbered) numbered = std::make_unique<std::unordered_set<CVisit, CVisitHash>>();
    return numbered->insert({id.device, id.node, sought}).second;
}

bool CWalkVisits::Listed(const PlatformFileId& id, uint64_t sought) const {
    return numbered && numbered->count({id.device, id.node, sought}) != 0;
}
