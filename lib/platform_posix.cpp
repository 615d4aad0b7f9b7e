// POSIX backend of the platform layer.
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void PlatformNativePath(const char* in, char* out, u32 size) {
    if (!size) return;
    u32 i = 0;
    for (; in[i] && i + 1 < size; ++i)
        out[i] = in[i] == '\\' ? '/' : in[i];
    out[i] = 0;
}

namespace {
struct NativePath {
    char text[4096];
    explicit NativePath(const char* p) { PlatformNativePath(p, text, sizeof text); }
};
} // namespace

PlatformFile PlatformOpenFile(const char* name, PlatformOpen how) {
    NativePath path(name);
    int flags = O_CLOEXEC;
    switch (how) {
    case ePlatformReadExisting:
        flags |= O_RDONLY;
        break;
    case ePlatformWriteTruncate:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case ePlatformWriteAlways:
        flags |= O_WRONLY | O_CREAT;
        break;
    }
    struct stat st;
    if (stat(path.text, &st) == 0 && S_ISDIR(st.st_mode)) return kInvalidFile;
    int fd;
    do
        fd = open(path.text, flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return kInvalidFile;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return kInvalidFile;
    }
    return fd;
}

bool PlatformReadFile(PlatformFile f, void* buf, u32 n, u32* done) {
    *done = 0;
    if (f == kInvalidFile) return false;
    ssize_t r;
    do
        r = read(static_cast<int>(f), buf, n);
    while (r < 0 && errno == EINTR);
    if (r < 0) return false;
    *done = static_cast<u32>(r);
    return true;
}

bool PlatformWriteFile(PlatformFile f, const void* buf, u32 n, u32* done) {
    *done = 0;
    if (f == kInvalidFile) return false;
    ssize_t r;
    do
        r = write(static_cast<int>(f), buf, n);
    while (r < 0 && errno == EINTR);
    if (r < 0) return false;
    *done = static_cast<u32>(r);
    return true;
}

bool PlatformSeekFile(PlatformFile f, int64_t offset, int origin, int64_t* pos) {
    if (f == kInvalidFile) return false;
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    off_t r = lseek(static_cast<int>(f), static_cast<off_t>(offset), whence);
    if (r < 0) return false;
    if (pos) *pos = r;
    return true;
}

bool PlatformFlushFile(PlatformFile f) {
    if (f == kInvalidFile) return false;
    return fsync(static_cast<int>(f)) == 0 || errno == EINVAL || errno == EROFS;
}

bool PlatformCloseFile(PlatformFile f) {
    if (f == kInvalidFile) return false;
    return close(static_cast<int>(f)) == 0;
}

bool PlatformCreateDirectory(const char* path) {
    NativePath p(path);
    return mkdir(p.text, 0777) == 0;
}

void PlatformDebugOutput(const char*) {
    // No debugger channel on this system; callers that want the text
    // replace g_DebugOutput.
}

u32 PlatformGetModuleFileName(char* buf, u32 size) {
    if (!size) return 0;
    ssize_t n = readlink("/proc/self/exe", buf, size - 1);
    if (n <= 0) {
        buf[0] = 0;
        return 0;
    }
    buf[n] = 0;
    for (ssize_t i = 0; i < n; ++i)
        if (buf[i] == '/') buf[i] = '\\';
    return static_cast<u32>(n);
}

#include "stream.h"

bool PlatformCreateGuid(GUID* out) {
    u8 b[16];
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t got = 0;
    while (got < sizeof b) {
        ssize_t r = read(fd, b + got, sizeof b - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    close(fd);
    if (got != sizeof b) return false;
    b[7] = static_cast<u8>((b[7] & 0x0F) | 0x40); // version 4 in Data3's high nibble
    b[8] = static_cast<u8>((b[8] & 0x3F) | 0x80); // the standard variant
    GuidFromBytes(b, *out);
    return true;
}

u32 PlatformGetCurrentDirectory(char* buf, u32 size) {
    if (!size || !getcwd(buf, size)) {
        if (size) buf[0] = 0;
        return 0;
    }
    u32 n = 0;
    for (; buf[n]; ++n)
        if (buf[n] == '/') buf[n] = '\\';
    return n;
}

bool PlatformDeleteFile(const char* name) {
    NativePath p(name);
    return unlink(p.text) == 0;
}
