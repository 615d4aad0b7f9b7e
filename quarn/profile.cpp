// The INI reader and path helpers of profile.h, over the platform layer's INI
// parser (the Windows rules, emulated elsewhere), and the one form of a file
// failure's line.
#include "profile.h"

#include "diagnostic.h"
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int IsReadableFile(const char* path, CSharedString* reason) {
    errno = 0;
    PlatformFile f = PlatformOpenFile(path, ePlatformReadExisting);
    if (f == kInvalidFile) {
        if (reason) *reason = LastErrorReason();
        return 0;
    }
    PlatformCloseFile(f);
    return 1;
}

CSharedString LastErrorReason() {
    char text[256];
    PlatformLastErrorText(text, sizeof text);
    return CSharedString(text);
}

void PrintFileFailure(const char* verb, const char* path, const char* reason) {
    if (reason && *reason)
        printf("Can't %s file %s (%s)\n", verb, path, reason);
    else
        printf("Can't %s file %s\n", verb, path);
}

CIniFile::CIniFile(const char* p) : path(p), values(PlatformReadIni(p)) {}

CIniFile::~CIniFile() {
    PlatformFreeIni(values);
}

int ReadIniValue(const CIniFile& ini, const char* section, const char* key, CSharedString& out) {
    // Read with room to spare, so that a value that would have been cut is seen.
    char value[4096];
    u32 n = PlatformIniGetString(ini.values, section, key, value, sizeof value);
    if (n >= kIniValueSize) {
        PrintErrorLine(stdout, ini.GetPath(), 0, "value of '%s' in section [%s] is too long\n", key,
                       section);
        out = "";
        return 0;
    }
    out = value;
    return 1;
}

CSharedString NativePath(const char* path) {
    CSharedString native;
    u32 n = static_cast<u32>(strlen(path));
    char* text = native.GetBufferSetLength(n);
    if (!text) return path;
    PlatformNativePath(path, text, n + 1);
    return native;
}

CSharedString DirectoryPrefix(const char* dir) {
    // No directory (an unknown current one) leaves names relative.
    size_t n = strlen(dir);
    if (n == 0 || PlatformIsPathSeparator(dir[n - 1])) return dir;
    const char separator[2] = {PlatformPathSeparator(), 0};
    return CSharedString(dir) + separator;
}
