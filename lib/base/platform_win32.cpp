// Win32 backend of the platform layer: the system's own calls, its wildcard
// rules in the directory search and its INI reader.

// The library has a GUID type of its own; the system's is renamed while its
// headers are read.
#define GUID Win32Guid
#include <windows.h>

#include <objbase.h>
#undef GUID

#include <io.h>

#include "guid.h"
#include "platform_backend.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
HANDLE ToHandle(PlatformFile f) {
    return reinterpret_cast<HANDLE>(f);
}

bool IsDirectory(const char* nativePath) {
    DWORD attributes = GetFileAttributesA(nativePath);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

uint64_t FromFileTime(const FILETIME& t) {
    return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

// A call that fills a buffer and returns the length, or the size it needs
// when the buffer is too small: a result that does not fit is a failure.
u32 FittedLength(DWORD n, char* buf, u32 size) {
    if (n == 0 || n >= size) {
        buf[0] = 0;
        return 0;
    }
    return n;
}
} // namespace

char PlatformPathSeparator() {
    return '\\';
}

PlatformFile PlatformOpenFile(const char* name, PlatformOpen how) {
    NativePath path(name);
    if (IsDirectory(path.text)) {
        errno = EISDIR; // the reason that PlatformLastErrorText gives
        return kInvalidFile;
    }
    // An open file may be renamed or deleted, as on the other systems.
    DWORD access = GENERIC_WRITE, share = FILE_SHARE_READ | FILE_SHARE_DELETE;
    DWORD disposition = OPEN_ALWAYS;
    switch (how) {
    case ePlatformReadExisting:
        access = GENERIC_READ;
        share |= FILE_SHARE_WRITE;
        disposition = OPEN_EXISTING;
        break;
    case ePlatformWriteTruncate:
        disposition = CREATE_ALWAYS;
        break;
    case ePlatformWriteAlways:
        break;
    case ePlatformWriteNew:
        disposition = CREATE_NEW;
        break;
    case ePlatformReadNoLink:
        access = GENERIC_READ;
        share |= FILE_SHARE_WRITE;
        disposition = OPEN_EXISTING;
        break;
    }
    // A name that must be no link opens the link itself, to be refused.
    DWORD attributes =
        FILE_ATTRIBUTE_NORMAL | (how == ePlatformReadNoLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE h = CreateFileA(path.text, access, share, nullptr, disposition, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) return kInvalidFile;
    // Only files on disk are read: a device such as NUL or CON never ends, or
    // waits for a user.
    bool reading = how == ePlatformReadExisting || how == ePlatformReadNoLink;
    BY_HANDLE_FILE_INFORMATION info;
    if ((reading && GetFileType(h) != FILE_TYPE_DISK) ||
        (how == ePlatformReadNoLink && (!GetFileInformationByHandle(h, &info) ||
                                        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)))) {
        CloseHandle(h);
        errno = EINVAL;
        return kInvalidFile;
    }
    return reinterpret_cast<PlatformFile>(h);
}

PlatformFile PlatformOpenFileToRead(const char* name, int64_t* size, PlatformFileId* id,
                                    uint64_t* writeTime) {
    PlatformFile f = PlatformOpenFile(name, ePlatformReadExisting);
    if (f == kInvalidFile) return kInvalidFile;
    // One call gives the size, the identity and the time alike.
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER n;
    const bool whole = id || writeTime;
    bool ok = whole ? GetFileInformationByHandle(ToHandle(f), &info) != 0
                    : GetFileSizeEx(ToHandle(f), &n) != 0;
    if (!ok) {
        CloseHandle(ToHandle(f));
        return kInvalidFile;
    }
    if (whole)
        n.QuadPart = static_cast<LONGLONG>(uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow);
    if (id) {
        id->device = info.dwVolumeSerialNumber;
        id->node = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    }
    if (writeTime) *writeTime = FromFileTime(info.ftLastWriteTime);
    *size = n.QuadPart;
    return f;
}

bool PlatformReadFile(PlatformFile f, void* buf, u32 n, u32* done) {
    *done = 0;
    if (f == kInvalidFile) return false;
    DWORD got = 0;
    if (!ReadFile(ToHandle(f), buf, n, &got, nullptr))
        return GetLastError() == ERROR_HANDLE_EOF || GetLastError() == ERROR_BROKEN_PIPE;
    *done = got;
    return true;
}

bool PlatformWriteFile(PlatformFile f, const void* buf, u32 n, u32* done) {
    *done = 0;
    if (f == kInvalidFile) return false;
    DWORD put = 0;
    if (!WriteFile(ToHandle(f), buf, n, &put, nullptr)) return false;
    *done = put;
    return true;
}

bool PlatformSeekFile(PlatformFile f, int64_t offset, int origin, int64_t* pos) {
    if (f == kInvalidFile) return false;
    DWORD method = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER distance, result;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(ToHandle(f), distance, &result, method)) return false;
    if (pos) *pos = result.QuadPart;
    return true;
}

bool PlatformFlushFile(PlatformFile f) {
    if (f == kInvalidFile) return false;
    // Devices and pipes have no disk to flush to.
    return FlushFileBuffers(ToHandle(f)) || GetFileType(ToHandle(f)) != FILE_TYPE_DISK;
}

bool PlatformCloseFile(PlatformFile f) {
    if (f == kInvalidFile) return false;
    return CloseHandle(ToHandle(f)) != 0;
}

const void* PlatformMapFileToRead(PlatformFile, uint64_t) {
    // A file with a view open cannot be deleted or replaced until the view
    // ends: a quarn run renaming its new language file over the one that a
    // compile reads would fail. Here the file is always read.
    return nullptr;
}

bool PlatformMappedViewLost(const void*) {
    return false; // no views are made
}

void PlatformUnmapFile(const void*, uint64_t) {}

bool PlatformCreateDirectory(const char* path) {
    NativePath p(path);
    return CreateDirectoryA(p.text, nullptr) != 0;
}

void PlatformDebugOutput(const char* text) {
    OutputDebugStringA(text);
}

u32 PlatformGetModuleFileName(char* buf, u32 size) {
    if (!size) return 0;
    // A path cut short by the buffer is no path.
    return FittedLength(GetModuleFileNameA(nullptr, buf, size), buf, size);
}

bool PlatformCreateGuid(GUID* out) {
    Win32Guid g;
    if (CoCreateGuid(&g) != S_OK) return false;
    out->Data1 = g.Data1;
    out->Data2 = g.Data2;
    out->Data3 = g.Data3;
    memcpy(out->Data4, g.Data4, sizeof out->Data4);
    return true;
}

u32 PlatformGetCurrentDirectory(char* buf, u32 size) {
    if (!size) return 0;
    return FittedLength(GetCurrentDirectoryA(size, buf), buf, size);
}

bool PlatformDeleteFile(const char* name) {
    NativePath p(name);
    bool removed = DeleteFileA(p.text) != 0;
    if (removed || GetLastError() == ERROR_FILE_NOT_FOUND) PlatformForgetTempFile(name);
    return removed;
}

uint64_t PlatformCurrentUser() {
    return 0;
}

bool PlatformGetFileOwner(PlatformFile f, uint64_t* owner) {
    if (f == kInvalidFile) return false;
    *owner = 0;
    return true;
}

PlatformLastError PlatformSaveLastError() {
    return {errno, static_cast<u32>(GetLastError())};
}

void PlatformRestoreLastError(const PlatformLastError& saved) {
    errno = saved.errnoValue;
    SetLastError(saved.system);
}

// --- Interruptions ---------------------------------------------------------

namespace {
// The handler runs on a thread of its own that the system starts. The state
// says what an event does: ends the process (free), is only noted (held, or
// the run finished), or nothing more (the process is ending). Changed only
// by exchanges, so that the handler and the run never both act.
enum : LONG { eFree, eEnding, eHeld, eFinished };
volatile LONG s_state = eFree;
volatile LONG s_noted = 0;
volatile LONG s_cleanupSet = 0;
char s_cleanup[MAX_PATH * 4];
volatile LONG s_caught = 0;

// The temporary outputs of the run, for the handler to remove.
enum : LONG { eSlotFree, eSlotClaimed, eSlotSet };
struct TempSlot {
    volatile LONG state;
    char name[MAX_PATH * 4];
};
TempSlot s_temps[8];

[[noreturn]] void WaitForTheEnd() {
    for (;;)
        Sleep(1000);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    if (InterlockedCompareExchange(&s_state, eEnding, eFree) == eFree) {
        if (s_cleanupSet) DeleteFileA(s_cleanup);
        // An open temporary file goes when the process has closed it.
        for (TempSlot& t : s_temps)
            if (t.state == eSlotSet) DeleteFileA(t.name);
        return FALSE; // the system's default ends the process
    }
    if (s_state == eEnding) WaitForTheEnd();
    InterlockedCompareExchange(&s_noted, static_cast<LONG>(event) + 1, 0);
    // A closed console ends the process once this returns: the run ends
    // it first, from its own thread, when it has undone its work.
    if (event == CTRL_CLOSE_EVENT && s_state == eHeld) WaitForTheEnd();
    return TRUE;
}

void CatchConsoleEvents() {
    if (InterlockedExchange(&s_caught, 1) == 0) SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}
} // namespace

void PlatformCatchInterrupts() {
    CatchConsoleEvents();
}

bool PlatformNoteTempFile(const char* name) {
    CatchConsoleEvents();
    NativePath p(name);
    if (strlen(p.text) >= sizeof s_temps[0].name) return false;
    for (TempSlot& t : s_temps) {
        if (InterlockedCompareExchange(&t.state, eSlotClaimed, eSlotFree) != eSlotFree) continue;
        memcpy(t.name, p.text, strlen(p.text) + 1);
        InterlockedExchange(&t.state, eSlotSet);
        return true;
    }
    return false;
}

void PlatformForgetTempFile(const char* name) {
    NativePath p(name);
    for (TempSlot& t : s_temps) {
        if (t.state != eSlotSet || strcmp(t.name, p.text) != 0) continue;
        InterlockedExchange(&t.state, eSlotFree);
        return;
    }
}

void PlatformSetInterruptCleanup(const char* path) {
    s_cleanupSet = 0;
    if (!path || strlen(path) >= sizeof s_cleanup) return;
    NativePath p(path);
    memcpy(s_cleanup, p.text, strlen(p.text) + 1);
    s_cleanupSet = 1;
}

void PlatformHoldInterrupts(bool hold) {
    LONG from = hold ? eFree : eHeld, to = hold ? eHeld : eFree;
    if (InterlockedCompareExchange(&s_state, to, from) == eEnding) WaitForTheEnd();
    if (!hold && s_noted) PlatformEndByInterruption(s_noted);
}

int PlatformInterruption() {
    return static_cast<int>(s_noted);
}

int PlatformFinishInterrupts() {
    for (;;) {
        LONG was = s_state;
        if (was == eEnding) WaitForTheEnd();
        if (was == eFinished || InterlockedCompareExchange(&s_state, eFinished, was) == was) break;
    }
    return static_cast<int>(s_noted);
}

void PlatformEndByInterruption(int) {
    fflush(nullptr);
    for (TempSlot& t : s_temps)
        if (t.state == eSlotSet) DeleteFileA(t.name);
    // What the system's default gives a program that Ctrl-C ends.
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

// --- Directory search ------------------------------------------------------

PlatformFind PlatformFindFirstFile(const char* pattern, PlatformFindData* out) {
    if (!pattern || !out || strlen(pattern) >= sizeof NativePath::text) return nullptr;
    NativePath p(pattern);
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(p.text, &data);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    PlatformFind s = PlatformNewFind();
    // A listing cut short by a lack of memory still gives what was gathered.
    if (s) do
            if (!PlatformFindAdd(s, data.cFileName,
                                 data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                break;
        while (FindNextFileA(h, &data));
    FindClose(h);
    return PlatformFindStart(s, out);
}

namespace {
// The entries of the search pattern that are (dirs) or are not directories,
// sorted; "." and ".." left out.
PlatformFind SearchPart(const char* pattern, bool dirs) {
    if (strlen(pattern) >= sizeof NativePath::text) return nullptr;
    NativePath p(pattern);
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(p.text, &data);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    PlatformFind s = PlatformNewFind();
    // A listing cut short by a lack of memory still gives what was gathered.
    if (s) do {
            bool isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (isDirectory != dirs || !strcmp(data.cFileName, ".") ||
                !strcmp(data.cFileName, ".."))
                continue;
            if (!PlatformFindAdd(s, data.cFileName, isDirectory)) break;
        } while (FindNextFileA(h, &data));
    FindClose(h);
    return PlatformFindSorted(s);
}
} // namespace

bool PlatformListTreeDirectory(const char* dir, const char* pattern, PlatformFind* files,
                               PlatformFind* subdirectories, PlatformFileId* id) {
    *files = *subdirectories = nullptr;
    if (!dir || !*dir || !pattern || !id || !PlatformGetFileId(dir, id)) return false;
    // The system's own search applies its wildcard rules: two searches.
    char path[sizeof NativePath::text];
    if (snprintf(path, sizeof path, "%s%s", dir, pattern) < static_cast<int>(sizeof path))
        *files = SearchPart(path, false);
    if (snprintf(path, sizeof path, "%s*.*", dir) < static_cast<int>(sizeof path))
        *subdirectories = SearchPart(path, true);
    return true;
}

bool PlatformGetFileId(const char* path, PlatformFileId* out, int64_t* size, uint64_t* writeTime) {
    if (!path || !out || strlen(path) >= sizeof NativePath::text) return false;
    NativePath p(path);
    // Backup semantics open directories too; links are followed.
    HANDLE h = CreateFileA(p.text, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return false;
    out->device = info.dwVolumeSerialNumber;
    out->node = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    if (size) *size = static_cast<int64_t>(uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow);
    if (writeTime) *writeTime = FromFileTime(info.ftLastWriteTime);
    return true;
}

u32 PlatformProcessorCount() {
    DWORD_PTR process = 0, system = 0;
    u32 n = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process; process &= process - 1)
            ++n;
    return n ? n : 1;
}

bool PlatformKeepingFilesOpenPays() {
    return false;
}

u32 PlatformOpenFileLimit() {
    // Handles of CreateFileA are limited only by the process's memory.
    return 1u << 24;
}

// --- INI files ---------------------------------------------------------------

u32 PlatformGetProfileString(const char* section, const char* key, const char* def, char* out,
                             u32 size, const char* iniPath) {
    if (!out || size == 0) return 0;
    if (!def) def = "";
    // Without a section or a key the system would list names instead: the
    // default, its trailing blanks cut as the system cuts them.
    if (!section || !key || !iniPath) {
        u32 n = 0;
        for (; def[n] && n + 1 < size; ++n)
            out[n] = def[n];
        while (n > 0 && (out[n - 1] == ' ' || out[n - 1] == '\t'))
            --n;
        out[n] = 0;
        return n;
    }
    NativePath p(iniPath);
    // A bare file name would be looked for in the Windows directory.
    char full[MAX_PATH * 4];
    DWORD n = GetFullPathNameA(p.text, sizeof full, full, nullptr);
    const char* file = n > 0 && n < sizeof full ? full : p.text;
    return GetPrivateProfileStringA(section, key, def, out, size, file);
}

bool PlatformRenameFile(const char* from, const char* to) {
    NativePath a(from), b(to);
    if (!MoveFileExA(a.text, b.text, MOVEFILE_REPLACE_EXISTING)) return false;
    PlatformForgetTempFile(from);
    return true;
}

bool PlatformOutputTargetReplaceable(const char* target) {
    NativePath p(target);
    // Devices (NUL, CON, COM1) and pipes live in the \\.\ space, whatever
    // the name they were given as.
    char full[MAX_PATH * 4];
    DWORD n = GetFullPathNameA(p.text, sizeof full, full, nullptr);
    if (n > 0 && n < sizeof full && strncmp(full, "\\\\.\\", 4) == 0) {
        errno = EINVAL;
        return false;
    }
    if (IsDirectory(p.text)) {
        errno = EISDIR;
        return false;
    }
    return true;
}

// --- Archive tool services ---------------------------------------------------

uint64_t PlatformGetSystemTimeAsFileTime() {
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    return FromFileTime(t);
}

bool PlatformGetFileWriteTime(const char* path, uint64_t* fileTime) {
    if (!path || !fileTime || strlen(path) >= sizeof NativePath::text) return false;
    NativePath p(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(p.text, GetFileExInfoStandard, &data)) return false;
    *fileTime = FromFileTime(data.ftLastWriteTime);
    return true;
}

bool PlatformTruncateStdioFile(std::FILE* f, int64_t size) {
    if (!f || size < 0 || fflush(f) != 0) return false;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    if (h == INVALID_HANDLE_VALUE) return false;
    // The end moves, the file pointer stays where the stream left it.
    LARGE_INTEGER zero, at, end;
    zero.QuadPart = 0;
    end.QuadPart = size;
    if (!SetFilePointerEx(h, zero, &at, FILE_CURRENT)) return false;
    bool ok = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && ok;
}

void PlatformEndProcess(int status) {
    fflush(nullptr);
    _exit(status);
}

bool PlatformStdinIsTerminal() {
    // Only a console has a console mode (_isatty holds for the NUL device too).
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool PlatformClosingWaitWanted() {
    // A console that holds no other process was made for this one and closes
    // when it ends; a shell's console stays, and the shell reads the input.
    DWORD ids[2];
    return PlatformStdinIsTerminal() && GetConsoleProcessList(ids, 2) == 1;
}

void PlatformPrepareHeap() {
    // Large pages need a privilege that users do not hold: the heap stays
    // as the system makes it.
}

int PlatformCopyIntoStdioFile(PlatformFile, int64_t, std::FILE*, u32, u32* copied) {
    // No copy between two open files at chosen offsets: the caller's own.
    *copied = 0;
    return 0;
}

bool PlatformSeekStdio(std::FILE* f, int64_t offset, int whence) {
    return _fseeki64(f, offset, whence) == 0;
}

int64_t PlatformTellStdio(std::FILE* f) {
    return _ftelli64(f);
}

bool PlatformSyncStdioFile(std::FILE* f) {
    if (!f || fflush(f) != 0) return false;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    return h != INVALID_HANDLE_VALUE && FlushFileBuffers(h);
}

void PlatformStartWriteBack(std::FILE*) {
    // The system writes a file's data behind on its own.
}

bool PlatformSyncDirectoryOf(const char*) {
    // NTFS journals the directory entry with the file's own metadata: there
    // is no handle of a directory to flush.
    return true;
}

bool PlatformMayRemoveFile(const char* path) {
    NativePath p(path);
    errno = 0;
    DWORD attributes = GetFileAttributesA(p.text);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    // The one refusal of a removal that the attributes tell.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

namespace {
bool SameFileAs(HANDLE h, const char* path) {
    HANDLE other = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    bool same = GetFileInformationByHandle(h, &a) && GetFileInformationByHandle(other, &b) &&
                a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(other);
    return same;
}

// The locked byte lies far past any data: locks on Windows bar other
// handles from the range, and the archive's own handle must read and write.
OVERLAPPED LockRange() {
    OVERLAPPED o = {};
    o.Offset = 0;
    o.OffsetHigh = 0x7FFFFFFF;
    return o;
}

// Sleeps for pause milliseconds and lengthens the next one, up to 50.
void Pause(DWORD& pause) {
    Sleep(pause);
    pause = pause < 32 ? pause * 2 : 50;
}

// Takes the lock on h's range, retrying until timeoutMs after start; h is
// closed unless the lock was taken.
PlatformLockResult WaitForLockRange(HANDLE h, bool exclusive, ULONGLONG start, u32 timeoutMs,
                                    DWORD& pause) {
    for (;;) {
        OVERLAPPED o = LockRange();
        DWORD how = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
        if (LockFileEx(h, how, 0, 1, 0, &o)) return ePlatformLockTaken;
        DWORD e = GetLastError();
        if (e != ERROR_LOCK_VIOLATION && e != ERROR_IO_PENDING) {
            CloseHandle(h);
            return ePlatformLockFailed;
        }
        if (GetTickCount64() - start >= timeoutMs) {
            CloseHandle(h);
            return ePlatformLockTimeout;
        }
        Pause(pause);
    }
}
} // namespace

PlatformLockResult PlatformLockFile(const char* name, bool exclusive, bool create, u32 timeoutMs,
                                    PlatformFile* lock, bool* created) {
    NativePath path(name);
    *created = false;
    if (IsDirectory(path.text)) return ePlatformLockFailed;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const ULONGLONG start = GetTickCount64();
    DWORD pause = 1;
    auto elapsed = [&] { return GetTickCount64() - start; };
    for (;;) {
        bool made = false;
        HANDLE h = CreateFileA(path.text, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND && create) {
            // Named for removal from before it exists: an interruption before
            // the caller takes over finds no empty file of this run's left.
            PlatformSetInterruptCleanup(name);
            h = CreateFileA(path.text, GENERIC_READ | GENERIC_WRITE, share, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                DWORD why = GetLastError();
                PlatformSetInterruptCleanup(nullptr);
                SetLastError(why);
            }
            if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
                // The name is there but leads to no file: a link to nothing,
                // through which nothing is made. Else another run made it.
                DWORD attributes = GetFileAttributesA(path.text);
                if (attributes != INVALID_FILE_ATTRIBUTES &&
                    (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    return ePlatformLockDangling;
                if (elapsed() >= timeoutMs) return ePlatformLockTimeout;
                Pause(pause);
                continue;
            }
            made = h != INVALID_HANDLE_VALUE;
        }
        if (h == INVALID_HANDLE_VALUE) {
            DWORD e = GetLastError();
            if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return ePlatformLockMissing;
            // A file that another run removed is refused until its last
            // handle closes: that passes within moments.
            if (e == ERROR_ACCESS_DENIED && elapsed() < 5000 && elapsed() < timeoutMs) {
                Pause(pause);
                continue;
            }
            return ePlatformLockFailed;
        }
        if (GetFileType(h) != FILE_TYPE_DISK) {
            CloseHandle(h);
            return ePlatformLockFailed;
        }
        PlatformLockResult r = WaitForLockRange(h, exclusive, start, timeoutMs, pause);
        if (r != ePlatformLockTaken) return r;
        if (SameFileAs(h, path.text)) {
            *lock = reinterpret_cast<PlatformFile>(h);
            *created = made;
            return ePlatformLockTaken;
        }
        OVERLAPPED o = LockRange();
        UnlockFileEx(h, 0, 1, 0, &o);
        CloseHandle(h);
        if (elapsed() >= timeoutMs) return ePlatformLockTimeout;
    }
}

void PlatformUnlockFile(PlatformFile lock) {
    if (lock == kInvalidFile) return;
    HANDLE h = reinterpret_cast<HANDLE>(lock);
    OVERLAPPED o = LockRange();
    UnlockFileEx(h, 0, 1, 0, &o);
    CloseHandle(h);
}

bool PlatformResolvePath(const char* path, char* out, u32 size) {
    if (!path || !out || strlen(path) >= sizeof NativePath::text) return false;
    NativePath p(path);
    char full[MAX_PATH * 4];
    DWORD n = 0;
    // The final path of the open file resolves links; a missing file (or a
    // system that cannot say) keeps the full path of its name.
    HANDLE h = CreateFileA(p.text, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        n = GetFinalPathNameByHandleA(h, full, sizeof full, FILE_NAME_NORMALIZED);
        CloseHandle(h);
        if (n >= sizeof full) n = 0;
    }
    const char* text = full;
    if (n > 0) {
        if (strncmp(full, "\\\\?\\UNC\\", 8) == 0) {
            full[6] = '\\';
            text = full + 6;
        } else if (strncmp(full, "\\\\?\\", 4) == 0) {
            text = full + 4;
        }
    } else {
        n = GetFullPathNameA(p.text, sizeof full, full, nullptr);
        if (n == 0 || n >= sizeof full) return false;
    }
    size_t len = strlen(text);
    if (len >= size) return false;
    memcpy(out, text, len + 1);
    return true;
}

void PlatformLastErrorText(char* out, u32 size) {
    if (!out || size == 0) return;
    if (errno != 0) {
        snprintf(out, size, "%s", strerror(errno));
        return;
    }
    DWORD code = GetLastError();
    if (code == 0) {
        out[0] = 0;
        return;
    }
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, out, size, nullptr);
    // The system's text ends with a line break and often a full stop.
    while (n > 0 && (out[n - 1] == '\r' || out[n - 1] == '\n' || out[n - 1] == '.'))
        out[--n] = 0;
    if (n == 0) snprintf(out, size, "system error %lu", static_cast<unsigned long>(code));
}
