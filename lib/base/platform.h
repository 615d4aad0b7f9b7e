#pragma once
// The services of the operating system that the tools use, behind one small
// interface. One backend file per system (platform_posix.cpp,
// platform_win32.cpp).
#include "guid.h"
#include "memory.h"

#include <cstdint>

typedef intptr_t PlatformFile;
constexpr PlatformFile kInvalidFile = -1;

enum PlatformOpen {
    ePlatformReadExisting,  // read, the file must exist
    ePlatformWriteTruncate, // write, created or truncated
    ePlatformWriteAlways,   // write, opened as it is or created
    ePlatformWriteNew,      // write, created; fails when the name exists (also as a link)
    ePlatformReadNoLink,    // read, the file must exist and its name be no link
};

// The separator of this system's paths: the one that the platform's own paths
// (the program's and the current directory) carry and that the tools use when
// they join a directory and a name.
char PlatformPathSeparator();
// True for either separator: paths from users and INI files may use both.
constexpr bool PlatformIsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

// Opens a file; directories are refused, and for reading anything but a
// regular file (a FIFO, a device), without blocking on it. Backslashes and
// slashes both separate. On failure PlatformLastErrorText tells why.
PlatformFile PlatformOpenFile(const char* name, PlatformOpen how);
// Opens a regular file for reading, as PlatformOpenFile does, and gives its
// size and, when asked, its identity (as PlatformGetFileId gives it) and its
// last-write time (as PlatformGetFileWriteTime gives it): for a program that
// reads many files, in as few system calls as the system allows.
struct PlatformFileId;
PlatformFile PlatformOpenFileToRead(const char* name, int64_t* size, PlatformFileId* id = nullptr,
                                    uint64_t* writeTime = nullptr);
// Reads up to n bytes; *done is the number read (0 at the end). False on error.
bool PlatformReadFile(PlatformFile f, void* buf, u32 n, u32* done);
// Writes up to n bytes; *done is the number written (may be short). False on error.
bool PlatformWriteFile(PlatformFile f, const void* buf, u32 n, u32* done);
// Moves the file pointer (origin 0 begin, 1 current, 2 end); *pos gets the new position.
bool PlatformSeekFile(PlatformFile f, int64_t offset, int origin, int64_t* pos);
bool PlatformFlushFile(PlatformFile f);
bool PlatformCloseFile(PlatformFile f);
// A read-only view of a file's first size bytes (size above 0), which lasts
// after the file is closed; null when the system gives none (always on
// Windows, where a viewed file cannot be replaced), and the caller then
// reads the file. The view's pages are the file's own: nothing is copied,
// and all of them are mapped at once, for a caller that walks them all and
// would otherwise take a fault every few pages.
const void* PlatformMapFileToRead(PlatformFile f, uint64_t size);
// Ends a view from PlatformMapFileToRead (size as given there).
void PlatformUnmapFile(const void* view, uint64_t size);
// Whether part of a view was lost since it was made: the file was cut short
// by another program while viewed. The lost pages read as zeros instead of
// stopping the program; the caller must not trust what it read from the
// view. False for a view that is whole, and for no view.
bool PlatformMappedViewLost(const void* view);
// Creates one directory; false when it exists already or cannot be made.
bool PlatformCreateDirectory(const char* path);
// Debug-output routine (the debugger's channel; standard error's debug stream here).
void PlatformDebugOutput(const char* text);
// The full path of the running program; 0 on failure.
u32 PlatformGetModuleFileName(char* buf, u32 size);
// Native path of a tool path: either separator becomes the system's. in and
// out may be the same buffer.
void PlatformNativePath(const char* in, char* out, u32 size);
// A fresh random GUID (version 4); false when no randomness is available.
bool PlatformCreateGuid(GUID* out);
// The current directory; 0 on failure.
u32 PlatformGetCurrentDirectory(char* buf, u32 size);
// Deletes a file or a link; false when it cannot be deleted (or does not
// exist). Anything else of that name (a FIFO, a device) is left: false, with
// EINVAL.
bool PlatformDeleteFile(const char* name);
// The user this process runs as, and the owner of an open file, as numbers
// that compare equal for the same user. Windows gives 0 for both: there the
// files a tool trusts lie where other users cannot write, and the identity
// of the file that a record names decides.
uint64_t PlatformCurrentUser();
bool PlatformGetFileOwner(PlatformFile f, uint64_t* owner);
// The reason of the last failure (errno and the system's own error), kept
// across a cleanup call that must not replace it.
struct PlatformLastError {
    int errnoValue;
    u32 system;
};
PlatformLastError PlatformSaveLastError();
void PlatformRestoreLastError(const PlatformLastError& saved);

// Directory search over a pattern "dir\mask": the mask's '*' and '?' follow the
// system's wildcard rules ("*.*" matches every name, a trailing ".*" also names
// without an extension), compared without case. Each listing comes sorted by
// name, so that runs are reproducible.
struct PlatformFindData {
    char name[260];
    bool isDirectory; // a link to a directory counts as one
};
struct PlatformFindState;
typedef PlatformFindState* PlatformFind;
// The first entry; null when the directory cannot be read or nothing matches.
PlatformFind PlatformFindFirstFile(const char* pattern, PlatformFindData* out);
// The next entry; false when there is none left.
bool PlatformFindNextFile(PlatformFind find, PlatformFindData* out);
void PlatformFindClose(PlatformFind find);
// One directory of a tree walk: the entries that are no directory among
// those that the search dir + pattern finds, and the subdirectories of dir
// ("." and ".." left out), each part sorted by name and read with
// PlatformFindNextFile from its first entry; and the identity of dir (as
// PlatformGetFileId gives it). dir ends with a separator. Where pattern
// names no directory of its own, dir is read once and its identity taken
// from that open. False when dir has no identity (it is not there); a part
// that is empty or cannot be read is null.
struct PlatformFileId;
bool PlatformListTreeDirectory(const char* dir, const char* pattern, PlatformFind* files,
                               PlatformFind* subdirectories, PlatformFileId* id);
#ifndef _WIN32
// True when name matches mask under the wildcard rules above (their emulation;
// Windows applies its own inside the search).
bool PlatformMatchWildcard(const char* mask, const char* name);
#endif
// Identity of a file or directory (links followed): equal ids name the same
// object, which lets a tree walk notice that a link leads back into itself.
struct PlatformFileId {
    uint64_t device;
    uint64_t node;
};
// Whether two identities name one object.
constexpr bool PlatformIsSameFileId(const PlatformFileId& a, const PlatformFileId& b) {
    return a.device == b.device && a.node == b.node;
}
// True when both paths name one object (links followed), by its identity;
// false when either has none (is not there).
bool PlatformIsSameFile(const char* a, const char* b);
// With size and writeTime, the same look gives the object's size and
// last-write time too.
bool PlatformGetFileId(const char* path, PlatformFileId* out, int64_t* size = nullptr,
                       uint64_t* writeTime = nullptr);
// The processors this process may run on (at least 1).
u32 PlatformProcessorCount();
// How many files this process may have open at once (its descriptor limit;
// a large number where the system sets none that a tool could reach).
u32 PlatformOpenFileLimit();
// Whether a file that this process holds open can still be replaced, renamed
// over or removed by others as if it were not open, and whether a look at a
// file by its name (PlatformGetFileId) costs less than opening it. True on
// POSIX; on Windows a file held open blocks a rename over it, and the look is
// itself an open, so files are not kept open there between two uses.
bool PlatformKeepingFilesOpenPays();

// Reads key in [section] of an INI file the way the system's profile call
// does: section and key names without case, the value trimmed of blanks and
// of one pair of surrounding quotes; def (trailing blanks trimmed) when the
// file, the section or the key is missing. At most size - 1 characters are
// stored; the result is the number stored.
u32 PlatformGetProfileString(const char* section, const char* key, const char* def, char* out,
                             u32 size, const char* iniPath);
// An INI file read once, for a program that looks up many keys of it: the
// same values as PlatformGetProfileString with an empty default gives, found
// without reading the file again. Null when the file cannot be read; a
// lookup in null finds nothing. Also on Windows the file is read this way, a
// UTF-8 byte order mark at its start skipped.
struct PlatformIniState;
typedef PlatformIniState* PlatformIni;
PlatformIni PlatformReadIni(const char* iniPath);
// The value of key in [section] (empty when either is missing); at most
// size - 1 characters are stored, the result is the number stored. line,
// when given, gets the key's line in the file (from 1; 0 when missing).
u32 PlatformIniGetString(PlatformIni ini, const char* section, const char* key, char* out, u32 size,
                         u32* line = nullptr);
// Every key of [section] as the lookups see it (the first section of that
// name), in the order of their names (without case), a name given as often as
// the file has it: its name (length bytes, not NUL-terminated) and its line;
// never a comment line (one that begins with ';'), which Windows' reader
// keeps as a key. For a program that names the keys it does not know.
typedef void (*PlatformIniKeyVisitor)(void* context, const char* name, u32 length, u32 line);
void PlatformIniForEachKey(PlatformIni ini, const char* section, PlatformIniKeyVisitor visit,
                           void* context);
void PlatformFreeIni(PlatformIni ini);
// Creates a new, empty file for writing in the directory of target, under a
// name that no file had: target, a dot, random letters and digits and
// ".tmp~", created exclusively. An output is written under such a name and
// renamed over target when complete, so that runs writing one output at once
// never share a file, and what a killed run leaves is its own and never taken
// for another's. name gets the file's name (size bytes); kInvalidFile when
// no such file can be made (name empty), also when target names something
// that is neither a file nor a link (a FIFO, a device, a socket: EINVAL; a
// directory: EISDIR), which the rename would replace. The file is removed
// when an interruption ends the run before it was renamed (PlatformRenameFile)
// or deleted (PlatformDeleteFile).
PlatformFile PlatformCreateTempFile(const char* target, char* name, u32 size);
// Renames a file, replacing an existing file of the new name.
bool PlatformRenameFile(const char* from, const char* to);

// --- Archive tool services ---------------------------------------------------
#include <cstdio>

// The current time as a Windows FILETIME value: 100-ns intervals since
// 1601-01-01 UTC.
uint64_t PlatformGetSystemTimeAsFileTime();
// The last-write time of a file as a FILETIME value; false when it cannot be
// read.
bool PlatformGetFileWriteTime(const char* path, uint64_t* fileTime);
// Cuts or extends a file opened with the C library to size bytes (the stream
// is flushed first); false on failure.
bool PlatformTruncateStdioFile(std::FILE* f, int64_t size);
// Writes a file opened with the C library through to the disk (its stream
// buffer and what the system holds of it); false on failure.
bool PlatformSyncStdioFile(std::FILE* f);
// Starts writing what the system holds of a file opened with the C library
// to the disk, without waiting for it: a large file then trickles out while
// it is being made, and the sync at its end has little left to wait for.
// Only advice: where the system cannot do it, nothing happens.
void PlatformStartWriteBack(std::FILE* f);
// Seek and tell on a C-library stream with 64-bit offsets: the archives may
// pass 2 GiB, beyond a 32-bit long (every Windows build, 32-bit systems).
bool PlatformSeekStdio(std::FILE* f, int64_t offset, int whence);
int64_t PlatformTellStdio(std::FILE* f);
// Copies up to n bytes of the file from, starting at its offset at, into the
// file to of the C library at its position, inside the system, without
// passing them through this program (the stream is flushed first and ends up
// after the bytes). 1 with *copied bytes copied (fewer at the end of from),
// 0 when the system cannot copy between these two files (nothing was
// written: the caller copies them itself), -1 when reading or writing
// failed.
int PlatformCopyIntoStdioFile(PlatformFile from, int64_t at, std::FILE* to, u32 n, u32* copied);
// The absolute path of a file with every link on the way resolved: one name
// for it, however it was reached. A missing file gets its resolved directory
// and its own name. False (out untouched) when not even the directory can be
// resolved or out is too small.
bool PlatformResolvePath(const char* path, char* out, u32 size);
// The system's words for why the last call failed (errno, or the last
// Windows error where the C library left none), for a message: the caller
// clears errno before the call that it reports on. Empty when neither holds
// an error.
void PlatformLastErrorText(char* out, u32 size);
// Makes the creation or removal of the named file durable in its directory.
bool PlatformSyncDirectoryOf(const char* path);
// Whether this process may remove the named file (a link itself, not what
// it leads to) by the system's rules, without removing it: false, with the
// reason for PlatformLastErrorText, when its directory takes no change from
// this user or, on POSIX, is sticky and neither it nor the file is the
// user's; on Windows when the file is read-only.
bool PlatformMayRemoveFile(const char* path);
// Locks a file for this process until PlatformUnlockFile: exclusively, or
// shared with other shared holders. The lock is the system's own, held by an
// open handle: it ends with the process, so a run that is killed leaves no
// stale lock. A missing file is created empty when create is set (*created
// then says whether this call made it). Waits at most timeoutMs for another
// holder. Once locked, the name still names the locked file: a file removed
// or replaced while this call waited is opened and locked anew. A file this
// call makes is named for removal by an interruption
// (PlatformSetInterruptCleanup) from before it exists, unless another run
// takes its lock first: the caller names what it keeps from then on.
enum PlatformLockResult {
    ePlatformLockTaken,
    ePlatformLockMissing,  // no such file (and create not set)
    ePlatformLockTimeout,  // held by another for the whole time
    ePlatformLockFailed,   // cannot be opened or locked
    ePlatformLockDangling, // the name is a link that leads to no file
};
PlatformLockResult PlatformLockFile(const char* path, bool exclusive, bool create, u32 timeoutMs,
                                    PlatformFile* lock, bool* created);
void PlatformUnlockFile(PlatformFile lock);
// Interruptions of a run: SIGINT, SIGTERM and SIGHUP; on Windows Ctrl-C,
// Ctrl-Break and closing the console. Every program that writes a temporary
// output (PlatformCreateTempFile) removes it when one ends the run, caught
// or not: the first such file readies the process for it (a plain handler
// where the interruptions are not caught, and SIGXFSZ ignored, so that a
// write past the file size limit fails with its reason instead of ending
// the run half-way). Once caught, an interruption outside a
// held section removes the file named by PlatformSetInterruptCleanup (a file
// the run made and has not filled yet) and ends the process as it would have
// ended uncaught. Inside a held section it is only noted: the program asks
// PlatformInterruption at points where it can stop, undoes what it changed
// and ends through PlatformEndByInterruption. Releasing the hold with an
// interruption noted ends the process at once. Called before any other
// thread starts: on POSIX the threads started later leave the interruptions
// to the one thread that takes them.
void PlatformCatchInterrupts();
// The name is copied; null names none.
void PlatformSetInterruptCleanup(const char* path);
// Taking a hold while an interruption is already sent (on POSIX: pending,
// not yet taken by the thread that takes them) ends the run there, before
// the held section changes anything.
void PlatformHoldInterrupts(bool hold);
// The interruption noted (a signal number, or the console event plus 1), or
// one sent and not yet taken; 0 for none.
int PlatformInterruption();
// The end of a run that catches its interruptions, before it prints its
// last words: from here on an interruption is only noted and no longer ends
// the process. The interruption taken or sent before (also one that arrived
// while the catching started, or one noted in a hold that nothing acted on),
// 0 for none: the caller then ends through PlatformEndByInterruption. An
// interruption being acted on already ends the process before this returns.
int PlatformFinishInterrupts();
// Ends the process with the interruption's own status: the signal re-raised
// with its default action (128 + its number to a shell), on Windows the
// status of a program ended by Ctrl-C.
[[noreturn]] void PlatformEndByInterruption(int which);
// True when standard input is an interactive terminal (not a pipe or a file).
bool PlatformStdinIsTerminal();
// True when a console program should wait for a key before it ends, so that
// its user can read what it printed: on Windows when standard input is an
// interactive console that is the program's alone (started from Explorer,
// whose console closes when the program ends). Started from cmd.exe, a batch
// file, make or with a pipe for input, it is false; on other systems, whose
// terminals outlive the programs they run, always false.
bool PlatformClosingWaitWanted();
// Ends the process with the status once the C library's streams are
// flushed, without static destructors or exit handlers: for a program whose
// memory and files the system takes back anyway.
[[noreturn]] void PlatformEndProcess(int status);
// Readies the heap of a program that builds large structures and keeps most
// of them to its end (the compiler's module, its signatures). Where the
// system can, the heap grows in one region backed by huge pages, so that
// first touching its memory costs one fault per 2 MiB instead of one per
// 4 KiB page; elsewhere nothing changes. Called once, first thing in main.
void PlatformPrepareHeap();
