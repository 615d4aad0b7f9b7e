// POSIX backend of the platform layer.
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

char PlatformPathSeparator() {
    return '/';
}

// Both separators are taken, so paths written with backslashes still split correctly here.
bool PlatformIsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

// Copies at most size-1 characters and always terminates. in and out may be the same buffer,
// because each character is read before its own slot is written.
void PlatformNativePath(const char* in, char* out, u32 size) {
    if (!size) return;
    u32 i = 0;
    for (; in[i] && i + 1 < size; ++i)
        out[i] = PlatformIsPathSeparator(in[i]) ? PlatformPathSeparator() : in[i];
    out[i] = 0;
}

namespace {
// Paths longer than 4095 characters are cut short by PlatformNativePath.
struct NativePath {
    char text[4096];
    explicit NativePath(const char* p) { PlatformNativePath(p, text, sizeof text); }
};
} // namespace

// Write-always creates a missing file but keeps existing content; write-truncate empties it. The
// 0666 mode is reduced by the process umask.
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
    // Only regular files are read: a FIFO would block the open until a
    // writer came, a device would deliver without end. Opened without
    // blocking, the file is examined before anything is read from it.
    bool reading = how == ePlatformReadExisting;
    if (reading) flags |= O_NONBLOCK;
    int fd;
    do
        fd = open(path.text, flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return kInvalidFile;
    // The file is checked again on the open descriptor, since the path may name something else
    // than it did at the stat above.
    bool refused = fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (reading && !S_ISREG(st.st_mode));
    // Blocking is restored once the file is known regular, so later reads wait normally.
    if (!refused && reading) refused = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0;
    if (refused) {
        close(fd);
        return kInvalidFile;
    }
    return fd;
}

// A short count is possible, and *done of 0 with true means end of file. An interrupted read is
// retried.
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
    // Origin 0 is from the start, 1 from the current position, and any other value from the end.
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    off_t r = lseek(static_cast<int>(f), static_cast<off_t>(offset), whence);
    if (r < 0) return false;
    if (pos) *pos = r;
    return true;
}

bool PlatformFlushFile(PlatformFile f) {
    if (f == kInvalidFile) return false;
    // EINVAL and EROFS count as success: such a file has nothing that fsync could save.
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
    // readlink does not terminate its result, so one byte is kept back for the NUL. A path longer
    // than size-1 comes back cut short.
    ssize_t n = readlink("/proc/self/exe", buf, size - 1);
    if (n <= 0) {
        buf[0] = 0;
        return 0;
    }
    buf[n] = 0;
    return static_cast<u32>(n);
}

#include "stream.h"

bool PlatformCreateGuid(GUID* out) {
    u8 b[16];
    // Sixteen bytes from the system's random source; a short read after a retry on EINTR gives
    // false.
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
    // getcwd fails when the buffer is too small; buf is then emptied and 0 returned.
    if (!size || !getcwd(buf, size)) {
        if (size) buf[0] = 0;
        return 0;
    }
    return static_cast<u32>(strlen(buf));
}

bool PlatformDeleteFile(const char* name) {
    NativePath p(name);
    return unlink(p.text) == 0;
}

// --- Directory search ------------------------------------------------------

#include <cstdlib>
#include <dirent.h>

// Entries are held sorted by name after FindFirstFile, and next is the index of the entry to hand
// out next.
struct PlatformFindState {
    PlatformFindData* entries;
    u32 count;
    u32 next;
};

namespace {
inline unsigned char FoldAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// '*' any run of characters, '?' one character; without case.
bool MatchRange(const char* m, const char* mEnd, const char* n) {
    const char* starM = nullptr;
    const char* starN = nullptr;
    while (*n) {
        if (m < mEnd && *m == '*') {
            starM = ++m;
            starN = n;
            continue;
        }
        if (m < mEnd && (*m == '?' || FoldAscii(static_cast<unsigned char>(*m)) ==
                                          FoldAscii(static_cast<unsigned char>(*n)))) {
            ++m;
            ++n;
            continue;
        }
        if (!starM) return false;
        m = starM;
        n = ++starN;
    }
    while (m < mEnd && *m == '*')
        ++m;
    return m == mEnd;
}

int CompareFindEntries(const void* a, const void* b) {
    return strcmp(static_cast<const PlatformFindData*>(a)->name,
                  static_cast<const PlatformFindData*>(b)->name);
}

// Capacity doubles from 32. When allocation fails the old array is kept and false is returned.
bool AppendEntry(PlatformFindState* s, u32* capacity, const PlatformFindData& e) {
    if (s->count == *capacity) {
        u32 grown = *capacity ? *capacity * 2 : 32;
        auto* fresh = static_cast<PlatformFindData*>(AllocZeroed(sizeof(PlatformFindData) * grown));
        if (!fresh) return false;
        if (s->count) memcpy(fresh, s->entries, sizeof(PlatformFindData) * s->count);
        FreeMemory(s->entries);
        s->entries = fresh;
        *capacity = grown;
    }
    s->entries[s->count++] = e;
    return true;
}
} // namespace

bool PlatformMatchWildcard(const char* mask, const char* name) {
    if (!mask || !name) return false;
    const char* end = mask + strlen(mask);
    // For example, "readme.*" first fails against "readme", then matches with the trailing ".*"
    // cut off.
    if (MatchRange(mask, end, name)) return true;
    // "name.*" also names "name" (no extension), and so "*.*" names everything.
    return end - mask >= 2 && end[-2] == '.' && end[-1] == '*' && MatchRange(mask, end - 2, name);
}

PlatformFind PlatformFindFirstFile(const char* pattern, PlatformFindData* out) {
    if (!pattern || !out) return nullptr;
    size_t len = strlen(pattern);
    char dir[4096];
    if (len >= sizeof dir) return nullptr;
    size_t sep = len;
    while (sep > 0 && !PlatformIsPathSeparator(pattern[sep - 1]))
        --sep;
    const char* mask = pattern + sep;
    if (sep == 0) {
        strcpy(dir, ".");
    } else {
        size_t dirLen = sep > 1 ? sep - 1 : 1; // "\x" searches the root
        memcpy(dir, pattern, dirLen);
        dir[dirLen] = 0;
        PlatformNativePath(dir, dir, sizeof dir);
    }
    DIR* d = opendir(dir);
    if (!d) return nullptr;
    auto* s = static_cast<PlatformFindState*>(AllocZeroed(sizeof(PlatformFindState)));
    if (!s) {
        closedir(d);
        return nullptr;
    }
    u32 capacity = 0;
    size_t dirLen = strlen(dir);
    char full[4096];
    while (struct dirent* de = readdir(d)) {
        size_t nameLen = strlen(de->d_name);
        // Names too long for an entry, or for the full path used by stat, are passed over.
        if (nameLen >= sizeof out->name || dirLen + 1 + nameLen >= sizeof full) continue;
        if (!PlatformMatchWildcard(mask, de->d_name)) continue;
        PlatformFindData e;
        memset(&e, 0, sizeof e);
        memcpy(e.name, de->d_name, nameLen + 1);
        memcpy(full, dir, dirLen);
        full[dirLen] = '/';
        memcpy(full + dirLen + 1, de->d_name, nameLen + 1);
        struct stat st;
        // An entry that stat cannot examine is reported as not a directory.
        e.isDirectory = stat(full, &st) == 0 && S_ISDIR(st.st_mode);
        // When the array cannot grow, reading stops and the entries gathered so far are returned.
        if (!AppendEntry(s, &capacity, e)) break;
    }
    closedir(d);
    // An empty result frees the state and returns null, so callers get either the first entry or
    // nothing.
    if (s->count == 0) {
        PlatformFindClose(s);
        return nullptr;
    }
    qsort(s->entries, s->count, sizeof(PlatformFindData), CompareFindEntries);
    *out = s->entries[s->next++];
    return s;
}

bool PlatformFindNextFile(PlatformFind find, PlatformFindData* out) {
    if (!find || !out || find->next >= find->count) return false;
    *out = find->entries[find->next++];
    return true;
}

void PlatformFindClose(PlatformFind find) {
    if (!find) return;
    FreeMemory(find->entries);
    FreeMemory(find);
}

bool PlatformGetFileId(const char* path, PlatformFileId* out) {
    if (!path || !out || strlen(path) >= 4096) return false;
    NativePath p(path);
    struct stat st;
    if (stat(p.text, &st) != 0) return false;
    // Device and inode together identify a file, so two paths to the same file give equal ids.
    out->device = static_cast<uint64_t>(st.st_dev);
    out->node = static_cast<uint64_t>(st.st_ino);
    return true;
}

// --- INI files ---------------------------------------------------------------

namespace {
bool IsIniBlank(char c) {
    // '\n' is left out because lines are split on it before trimming.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

void TrimRange(const char*& b, const char*& e) {
    while (b < e && IsIniBlank(*b))
        ++b;
    while (e > b && IsIniBlank(e[-1]))
        --e;
}

bool EqualNoCase(const char* b, const char* e, const char* s) {
    for (; b < e; ++b, ++s)
        if (!*s ||
            FoldAscii(static_cast<unsigned char>(*b)) != FoldAscii(static_cast<unsigned char>(*s)))
            return false;
    return *s == 0;
}

// Callers ensure size is at least 1. Longer text is cut to size-1 characters, and the count copied
// is returned.
u32 CopyOut(const char* b, const char* e, char* out, u32 size) {
    size_t n = static_cast<size_t>(e - b);
    if (n > size - 1) n = size - 1;
    memcpy(out, b, n);
    out[n] = 0;
    return static_cast<u32>(n);
}

// The whole file, NUL-terminated (from AllocZeroed); null when it cannot be read.
char* ReadWholeFile(const char* name, size_t* length) {
    if (strlen(name) >= 4096) return nullptr;
    PlatformFile f = PlatformOpenFile(name, ePlatformReadExisting);
    if (f == kInvalidFile) return nullptr;
    size_t cap = 4096, len = 0;
    // One byte beyond capacity is always allocated, so the terminating NUL fits even when the
    // buffer is full.
    char* data = static_cast<char*>(AllocZeroed(cap + 1));
    while (data) {
        if (len == cap) {
            char* fresh = static_cast<char*>(AllocZeroed(cap * 2 + 1));
            if (fresh) memcpy(fresh, data, len);
            FreeMemory(data);
            data = fresh;
            cap *= 2;
            if (!data) break;
        }
        u32 got = 0;
        if (!PlatformReadFile(f, data + len, static_cast<u32>(cap - len), &got)) {
            FreeMemory(data);
            data = nullptr;
            break;
        }
        if (got == 0) break;
        len += got;
    }
    PlatformCloseFile(f);
    if (data) data[len] = 0;
    *length = len;
    return data;
}
} // namespace

// The default loses only its trailing blanks. A missing section, key, path or unreadable file
// returns it. In the section, the first line whose key matches wins. A line without '=' is a key
// with an empty value, and a matching pair of quotes around a value is stripped, so `Name = "a b"`
// gives a b.
u32 PlatformGetProfileString(const char* section, const char* key, const char* def, char* out,
                             u32 size, const char* iniPath) {
    if (!out || size == 0) return 0;
    if (!def) def = "";
    const char* valueB = def;
    const char* valueE = def + strlen(def);
    while (valueE > valueB && IsIniBlank(valueE[-1]))
        --valueE;
    size_t length = 0;
    char* data = section && key && iniPath ? ReadWholeFile(iniPath, &length) : nullptr;
    if (!data) return CopyOut(valueB, valueE, out, size);
    const char* p = data;
    const char* end = data + length;
    // A UTF-8 byte order mark at the file's start is skipped, so the first line still parses.
    if (length >= 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    bool inSection = false, seenSection = false;
    while (p < end) {
        const char* lineB = p;
        const char* lineE = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lineE) lineE = end;
        p = lineE < end ? lineE + 1 : end;
        TrimRange(lineB, lineE);
        if (lineB == lineE || *lineB == ';') continue;
        if (*lineB == '[') {
            // Only the first section of a name is searched.
            if (inSection) break;
            const char* nameB = lineB + 1;
            const char* nameE =
                static_cast<const char*>(memchr(nameB, ']', static_cast<size_t>(lineE - nameB)));
            if (!nameE) nameE = lineE;
            TrimRange(nameB, nameE);
            if (!seenSection && EqualNoCase(nameB, nameE, section)) inSection = seenSection = true;
            continue;
        }
        if (!inSection) continue;
        const char* eq =
            static_cast<const char*>(memchr(lineB, '=', static_cast<size_t>(lineE - lineB)));
        const char* keyB = lineB;
        const char* keyE = eq ? eq : lineE;
        TrimRange(keyB, keyE);
        if (!EqualNoCase(keyB, keyE, key)) continue;
        const char* vb = eq ? eq + 1 : lineE;
        const char* ve = lineE;
        TrimRange(vb, ve);
        if (ve - vb >= 2 && (*vb == '"' || *vb == '\'') && ve[-1] == *vb) {
            ++vb;
            --ve;
        }
        u32 n = CopyOut(vb, ve, out, size);
        FreeMemory(data);
        return n;
    }
    FreeMemory(data);
    return CopyOut(valueB, valueE, out, size);
}

bool PlatformRenameFile(const char* from, const char* to) {
    NativePath a(from), b(to);
    // On POSIX an existing target is replaced.
    return rename(a.text, b.text) == 0;
}

// --- Archive tool services ---------------------------------------------------

#include <ctime>

namespace {
// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeEpochSeconds = 11644473600ull;

// Converts to 100-nanosecond units counted from 1601. For example, Unix time 0 becomes
// 116444736000000000. Times before 1601 give 0.
uint64_t ToFileTime(const struct timespec& ts) {
    int64_t sec = static_cast<int64_t>(ts.tv_sec) + static_cast<int64_t>(kFileTimeEpochSeconds);
    if (sec < 0) return 0;
    return static_cast<uint64_t>(sec) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100u;
}
} // namespace

uint64_t PlatformGetSystemTimeAsFileTime() {
    struct timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return 0;
    return ToFileTime(ts);
}

bool PlatformGetFileWriteTime(const char* path, uint64_t* fileTime) {
    if (!path || !fileTime || strlen(path) >= 4096) return false;
    char native[4096];
    PlatformNativePath(path, native, sizeof native);
    struct stat st;
    if (stat(native, &st) != 0) return false;
    *fileTime = ToFileTime(st.st_mtim);
    return true;
}

bool PlatformTruncateStdioFile(std::FILE* f, int64_t size) {
    // Flushed first, so buffered writes land before the cut and are not written past it
    // afterwards.
    if (!f || size < 0 || fflush(f) != 0) return false;
    int r;
    do
        r = ftruncate(fileno(f), static_cast<off_t>(size));
    while (r != 0 && errno == EINTR);
    return r == 0;
}

namespace {
// fsync where the file system can do it; one that cannot (a pipe, a read-only
// mount) has nothing to lose.
bool SyncDescriptor(int fd) {
    int r;
    do
        r = fsync(fd);
    while (r != 0 && errno == EINTR);
    return r == 0 || errno == EINVAL || errno == EROFS;
}
} // namespace

bool PlatformSyncStdioFile(std::FILE* f) {
    return f && fflush(f) == 0 && SyncDescriptor(fileno(f));
}

// Syncs the directory holding path, so a create or rename in it reaches the disk. For example,
// "logs/a" syncs "logs", "/a" syncs "/", and "a" syncs ".".
bool PlatformSyncDirectoryOf(const char* path) {
    if (!path || strlen(path) >= 4096) return false;
    NativePath p(path);
    char* cut = strrchr(p.text, '/');
    if (cut == p.text)
        cut[1] = 0; // a file in the root
    else if (cut)
        *cut = 0;
    int fd = open(cut ? p.text : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = SyncDescriptor(fd);
    close(fd);
    return ok;
}

// True only when stdin is a terminal, not a file or pipe.
bool PlatformStdinIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}
