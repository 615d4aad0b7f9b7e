// POSIX backend of the platform layer: the system calls only; the portable
// logic is in platform_common.cpp.
#include "platform_backend.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__) && __has_include(<sys/random.h>)
#include <sys/random.h>
#ifdef GRND_NONBLOCK
#define PLATFORM_HAS_GETRANDOM
#endif
#endif

char PlatformPathSeparator() {
    return '/';
}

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
    case ePlatformWriteNew:
        flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    case ePlatformReadNoLink:
        flags |= O_RDONLY | O_NOFOLLOW;
        break;
    }
    struct stat st;
    bool reading = how == ePlatformReadExisting || how == ePlatformReadNoLink;
    // A directory is refused before a write could create or truncate;
    // one opened for reading is refused by its fstat below.
    if (!reading && stat(path.text, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return kInvalidFile;
    }
    // Only regular files are read: a FIFO would block the open until a
    // writer came, a device would deliver without end. Opened without
    // blocking, the file is examined before anything is read from it.
    if (reading) flags |= O_NONBLOCK;
    int fd;
    do
        fd = open(path.text, flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return kInvalidFile;
    bool statted = fstat(fd, &st) == 0;
    bool refused = !statted || S_ISDIR(st.st_mode) || (reading && !S_ISREG(st.st_mode));
    // (On a regular file O_NONBLOCK changes nothing: it is left set.)
    if (refused) {
        int why = !statted ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = why;
        return kInvalidFile;
    }
    return fd;
}

namespace {
// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeEpochSeconds = 11644473600ull;

uint64_t ToFileTime(const struct timespec& ts) {
    int64_t sec = static_cast<int64_t>(ts.tv_sec) + static_cast<int64_t>(kFileTimeEpochSeconds);
    if (sec < 0) return 0;
    return static_cast<uint64_t>(sec) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100u;
}
} // namespace

PlatformFile PlatformOpenFileToRead(const char* name, int64_t* size, PlatformFileId* id,
                                    uint64_t* writeTime) {
    NativePath path(name);
    // The descriptor's own status tells a directory, a FIFO or a device; the
    // non-blocking flag that kept the open from waiting on a FIFO means
    // nothing to the reads of a regular file, so it stays.
    int fd;
    do
        fd = open(path.text, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return kInvalidFile;
    struct stat st;
    bool statted = fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        // Only a regular file is read: anything else says why in errno.
        int why = !statted ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = why;
        return kInvalidFile;
    }
    *size = static_cast<int64_t>(st.st_size);
    if (id) {
        id->device = static_cast<uint64_t>(st.st_dev);
        id->node = static_cast<uint64_t>(st.st_ino);
    }
    if (writeTime) *writeTime = ToFileTime(st.st_mtim);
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

namespace {

// The views in use, so that a page lost under one (another program cut the
// file short while it was viewed) can be told from any other bus error.
struct GuardedView {
    std::atomic<uintptr_t> from{0}; // 0 for a free slot
    std::atomic<uintptr_t> to{0};   // the end of its last page
    std::atomic<uintptr_t> lost{0}; // the first page made zeros, 0 for none
};
constexpr int kGuardedViews = 4;
GuardedView s_views[kGuardedViews];
struct sigaction s_busBefore;
uintptr_t s_pageSize = 0;

// Reading a page of a view past the file's new end raises SIGBUS. The rest
// of that view becomes zero pages, marked lost, and the read goes on: the
// reader asks PlatformMappedViewLost and drops what it read. Any other bus
// error goes to what was in place before, when the access faults again; so
// does one in pages already made zeros (an emulator that keeps the old
// pages would otherwise fault there for ever).
void OnBusError(int, siginfo_t* info, void*) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (GuardedView& v : s_views) {
        const uintptr_t from = v.from.load(), to = v.to.load();
        if (from == 0 || at < from || at >= to) continue;
        const uintptr_t page = at & ~(s_pageSize - 1), lost = v.lost.load();
        if ((lost != 0 && page >= lost) ||
            mmap(reinterpret_cast<void*>(page), to - page, PROT_READ,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
            break;
        v.lost.store(page);
        return;
    }
    sigaction(SIGBUS, &s_busBefore, nullptr);
}

bool InstallBusGuard() {
    long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return false;
    s_pageSize = static_cast<uintptr_t>(page);
    struct sigaction on = {};
    on.sa_sigaction = OnBusError;
    on.sa_flags = SA_SIGINFO;
    sigemptyset(&on.sa_mask);
    return sigaction(SIGBUS, &on, &s_busBefore) == 0;
}

// Installed once, whichever thread comes first.
bool GuardViews() {
    static const bool guarded = InstallBusGuard();
    return guarded;
}

GuardedView* ViewSlot(const void* view) {
    for (GuardedView& v : s_views)
        if (v.from.load() == reinterpret_cast<uintptr_t>(view)) return &v;
    return nullptr;
}

// A free slot, taken (marked 1, which no view's address is, until the view is
// there): views may be made on several threads.
GuardedView* TakeViewSlot() {
    for (GuardedView& v : s_views) {
        uintptr_t free = 0;
        if (v.from.compare_exchange_strong(free, 1)) return &v;
    }
    return nullptr;
}

} // namespace

const void* PlatformMapFileToRead(PlatformFile f, uint64_t size) {
    // A size the address space cannot hold (a 32-bit build) is read instead,
    // and so is a file whose view could not be guarded.
    if (f == kInvalidFile || size == 0 || uint64_t{static_cast<size_t>(size)} != size ||
        !GuardViews())
        return nullptr;
    GuardedView* slot = TakeViewSlot();
    if (!slot) return nullptr;
    void* view = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                      static_cast<int>(f), 0);
    if (view == MAP_FAILED) {
        slot->from.store(0);
        return nullptr;
    }
    const uintptr_t from = reinterpret_cast<uintptr_t>(view);
    slot->lost.store(0);
    slot->to.store(from + ((static_cast<uintptr_t>(size) + s_pageSize - 1) & ~(s_pageSize - 1)));
    slot->from.store(from);
    return view;
}

void PlatformUnmapFile(const void* view, uint64_t size) {
    if (!view) return;
    if (GuardedView* slot = ViewSlot(view)) slot->from.store(0);
    munmap(const_cast<void*>(view), static_cast<size_t>(size));
}

bool PlatformMappedViewLost(const void* view) {
    const GuardedView* slot = view ? ViewSlot(view) : nullptr;
    return slot && slot->lost.load() != 0;
}

bool PlatformCreateDirectory(const char* path) {
    NativePath p(path);
    return mkdir(p.text, 0777) == 0;
}

void PlatformDebugOutput(const char*) {
    // No debugger channel on this system; callers that want the text
    // replace g_DebugOutput.
}

namespace {
struct ModulePath {
    char text[4096];
    ssize_t length;
};
} // namespace

u32 PlatformGetModuleFileName(char* buf, u32 size) {
    if (!size) return 0;
    // The program's path stays what it was at the start: one run asks the
    // system once, however many files beside the program it opens.
    static const ModulePath s_path = [] {
        ModulePath p;
        p.length = readlink("/proc/self/exe", p.text, sizeof p.text - 1);
        return p;
    }();
    if (s_path.length <= 0) {
        buf[0] = 0;
        return 0;
    }
    // As readlink does: a buffer too short takes the path's beginning.
    size_t n = static_cast<size_t>(s_path.length) < size - 1 ? static_cast<size_t>(s_path.length)
                                                             : size - 1;
    memcpy(buf, s_path.text, n);
    buf[n] = 0;
    return static_cast<u32>(n);
}

#include "guid.h"

namespace {
// Sixteen random bytes; false when the system has none to give.
bool RandomBytes(u8 (&b)[16]) {
#ifdef PLATFORM_HAS_GETRANDOM
    // One call and no file; a system without it, or whose pool is not
    // ready yet, is asked through the device.
    ssize_t r;
    do
        r = getrandom(b, sizeof b, GRND_NONBLOCK);
    while (r < 0 && errno == EINTR);
    if (r == static_cast<ssize_t>(sizeof b)) return true;
#endif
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
    return got == sizeof b;
}
} // namespace

bool PlatformCreateGuid(GUID* out) {
    u8 b[16];
    if (!RandomBytes(b)) return false;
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
    return static_cast<u32>(strlen(buf));
}

bool PlatformDeleteFile(const char* name) {
    NativePath p(name);
    // Only files are removed: a FIFO or a device of that name is no output
    // of the tools, whatever name it is given.
    struct stat st;
    if (lstat(p.text, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    bool removed = unlink(p.text) == 0;
    if (removed || errno == ENOENT) PlatformForgetTempFile(name);
    return removed;
}

uint64_t PlatformCurrentUser() {
    return static_cast<uint64_t>(geteuid());
}

bool PlatformGetFileOwner(PlatformFile f, uint64_t* owner) {
    struct stat st;
    if (f == kInvalidFile || fstat(static_cast<int>(f), &st) != 0) return false;
    *owner = static_cast<uint64_t>(st.st_uid);
    return true;
}

PlatformLastError PlatformSaveLastError() {
    return {errno, 0};
}

void PlatformRestoreLastError(const PlatformLastError& saved) {
    errno = saved.errnoValue;
}

// --- Interruptions ---------------------------------------------------------

namespace {
constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary outputs of the run, removable from a signal handler: a slot
// is claimed, its name written, and only then marked as set.
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots");
enum { eSlotFree, eSlotClaimed, eSlotSet };
struct TempSlot {
    std::atomic<int> state{eSlotFree};
    char name[4096];
};
TempSlot s_temps[8];

void RemoveTempFiles() {
    for (TempSlot& t : s_temps)
        if (t.state.load(std::memory_order_acquire) == eSlotSet) unlink(t.name);
}

// The interruptions are taken by a thread of their own in sigwait, never by
// a handler: they stay blocked on every other thread (threads started later
// inherit the mask), so no thread is stopped at an arbitrary point and
// nothing runs in signal context. (A handler returning on one thread while
// others exist has been seen to leave that thread with another's
// thread-local state under an x86 user-mode emulator.) The lock orders the
// taker's decision against a hold being taken or the cleanup name changing.
pthread_mutex_t s_lock = PTHREAD_MUTEX_INITIALIZER;
sigset_t s_caught;
bool s_held = false;
std::atomic<int> s_noted{0};
bool s_cleanupSet = false;
char s_cleanup[4096];
pthread_t s_taker;
bool s_taking = false;
// The end of the run: the taking thread is woken by a signal of its own
// (one that the tools leave alone: by default it is ignored), sent to it
// alone, which the system hands over before any signal sent to the process.
constexpr int kWakeSignal = SIGURG;
bool s_finishing = false;
sigset_t s_interrupts; // s_caught without the wake

bool SignalIgnoredAtStart(int sig) {
    // A signal ignored when the program started (nohup, a background job)
    // stays ignored.
    struct sigaction before;
    return sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN;
}

// Ends the process by the signal's default action, from the calling thread,
// without the run's unfinished outputs. Only calls that a signal handler may
// make.
[[noreturn]] void EndBySignal(int sig) {
    RemoveTempFiles();
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

// Outside a run that takes its interruptions on a thread: a plain handler,
// installed once the run makes its first temporary output.
void OnInterrupt(int sig) {
    EndBySignal(sig);
}

// An interruption sent to the process and not yet taken by the taking
// thread (which may not have run since): every thread blocks them, so the
// process holds it pending. 0 for none.
int PendingInterrupt() {
    sigset_t pending;
    if (!s_taking || sigpending(&pending) != 0) return 0;
    for (int sig : kInterruptSignals)
        if (sigismember(&s_interrupts, sig) == 1 && sigismember(&pending, sig) == 1) return sig;
    return 0;
}

void* TakeInterrupts(void*) {
    for (;;) {
        int sig = 0;
        if (sigwait(&s_caught, &sig) != 0) continue;
        pthread_mutex_lock(&s_lock);
        if (sig == kWakeSignal) {
            // Every interruption taken before the wake has been dealt with.
            bool finishing = s_finishing;
            pthread_mutex_unlock(&s_lock);
            if (finishing) return nullptr;
            continue;
        }
        if (s_held || s_finishing) {
            int none = 0;
            s_noted.compare_exchange_strong(none, sig);
            pthread_mutex_unlock(&s_lock);
            continue;
        }
        // Outside a hold the run ends at once, as uncaught, without the file
        // it had not filled; the lock stays taken so that no hold begins.
        if (s_cleanupSet) unlink(s_cleanup);
        EndBySignal(sig);
    }
}
} // namespace

void PlatformCatchInterrupts() {
    static bool caught = false;
    if (caught) return;
    caught = true;
    sigemptyset(&s_caught);
    for (int sig : kInterruptSignals)
        if (!SignalIgnoredAtStart(sig)) sigaddset(&s_caught, sig);
    s_interrupts = s_caught;
    sigaddset(&s_caught, kWakeSignal);
    sigset_t was;
    pthread_sigmask(SIG_BLOCK, &s_caught, &was);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    s_taking = pthread_create(&s_taker, &attr, TakeInterrupts, nullptr) == 0;
    pthread_attr_destroy(&attr);
    // Without the thread the signals keep their default action (a commit cut
    // short is then undone by the next run, from its record).
    if (!s_taking) pthread_sigmask(SIG_SETMASK, &was, nullptr);
}

void PlatformSetInterruptCleanup(const char* path) {
    pthread_mutex_lock(&s_lock);
    s_cleanupSet = false;
    if (path) {
        NativePath p(path);
        memcpy(s_cleanup, p.text, sizeof s_cleanup);
        s_cleanupSet = true;
    }
    pthread_mutex_unlock(&s_lock);
}

void PlatformHoldInterrupts(bool hold) {
    pthread_mutex_lock(&s_lock);
    // One already sent ends the run here, before the held section changes
    // anything, however late the taking thread comes to take it.
    if (hold && !s_held && !s_noted.load())
        if (int sig = PendingInterrupt()) {
            if (s_cleanupSet) unlink(s_cleanup);
            EndBySignal(sig);
        }
    s_held = hold;
    int noted = s_noted.load();
    pthread_mutex_unlock(&s_lock);
    if (!hold && noted) PlatformEndByInterruption(noted);
}

int PlatformInterruption() {
    int noted = s_noted.load();
    return noted ? noted : PendingInterrupt();
}

int PlatformFinishInterrupts() {
    if (!s_taking) return s_noted.load();
    pthread_mutex_lock(&s_lock);
    // (Taken for good when the thread is ending the process: then this
    // waits for the end.)
    s_finishing = true;
    pthread_mutex_unlock(&s_lock);
    if (pthread_kill(s_taker, kWakeSignal) == 0) pthread_join(s_taker, nullptr);
    s_taking = false;
    int noted = s_noted.load();
    // One sent to the process and not yet taken counts as well.
    struct timespec now = {0, 0};
    int sig = 0;
    while (!noted && (sig = sigtimedwait(&s_interrupts, nullptr, &now)) < 0 && errno == EINTR) {
    }
    if (!noted && sig > 0) noted = sig;
    return noted;
}

bool PlatformNoteTempFile(const char* name) {
    static std::atomic<bool> ready{false};
    if (!ready.exchange(true)) {
        // A write past the file size limit then fails with its reason, and
        // the output is not left half made, where the signal would end the
        // run on the spot.
        signal(SIGXFSZ, SIG_IGN);
        if (!s_taking) {
            struct sigaction on = {};
            on.sa_handler = OnInterrupt;
            sigfillset(&on.sa_mask);
            for (int sig : kInterruptSignals)
                if (!SignalIgnoredAtStart(sig)) sigaction(sig, &on, nullptr);
        }
    }
    NativePath p(name);
    for (TempSlot& t : s_temps) {
        int free = eSlotFree;
        if (!t.state.compare_exchange_strong(free, eSlotClaimed)) continue;
        memcpy(t.name, p.text, sizeof t.name);
        t.state.store(eSlotSet, std::memory_order_release);
        return true;
    }
    return false;
}

void PlatformForgetTempFile(const char* name) {
    NativePath p(name);
    for (TempSlot& t : s_temps) {
        if (t.state.load(std::memory_order_acquire) != eSlotSet || strcmp(t.name, p.text) != 0)
            continue;
        t.state.store(eSlotFree, std::memory_order_release);
        return;
    }
}

void PlatformEndByInterruption(int which) {
    fflush(nullptr);
    pthread_mutex_lock(&s_lock);
    s_held = false;
    s_cleanupSet = false;
    pthread_mutex_unlock(&s_lock);
    // The taking thread ends the process: a signal raised on another thread
    // may instead be taken by its sigwait (under an emulator that ends a
    // program by signalling the whole process), and the process never ends.
    if (s_taking && pthread_kill(s_taker, which) == 0)
        for (;;)
            pause();
    EndBySignal(which);
}

// --- Directory search ------------------------------------------------------

#include <dirent.h>

struct PlatformDirectory {
    DIR* dir;
    unsigned char type; // of the entry last read, as the listing gives it
    size_t dirLen;
    char full[4096]; // the directory, a separator and the entry last read
};

PlatformDirectory* PlatformOpenDirectory(const char* dir) {
    size_t dirLen = strlen(dir);
    if (dirLen >= sizeof PlatformDirectory::full) return nullptr;
    DIR* d = opendir(dir);
    if (!d) return nullptr;
    auto* s = static_cast<PlatformDirectory*>(AllocZeroed(sizeof(PlatformDirectory)));
    if (!s) {
        closedir(d);
        return nullptr;
    }
    s->dir = d;
    s->dirLen = dirLen;
    memcpy(s->full, dir, dirLen);
    s->full[dirLen] = '/';
    return s;
}

const char* PlatformReadDirectory(PlatformDirectory* d) {
    while (struct dirent* de = readdir(d->dir)) {
        size_t nameLen = strlen(de->d_name);
        if (d->dirLen + 1 + nameLen >= sizeof d->full) continue;
        memcpy(d->full + d->dirLen + 1, de->d_name, nameLen + 1);
        d->type = de->d_type;
        return d->full + d->dirLen + 1;
    }
    return nullptr;
}

bool PlatformEntryIsDirectory(PlatformDirectory* d) {
    // The listing names the kind of most entries; only a link (which may
    // lead to a directory) or a kind it does not know needs a look.
    if (d->type == DT_DIR) return true;
    if (d->type != DT_LNK && d->type != DT_UNKNOWN) return false;
    struct stat st;
    return stat(d->full, &st) == 0 && S_ISDIR(st.st_mode);
}

void PlatformCloseDirectory(PlatformDirectory* d) {
    closedir(d->dir);
    FreeMemory(d);
}

bool PlatformDirectoryId(PlatformDirectory* d, PlatformFileId* id) {
    struct stat st;
    if (fstat(dirfd(d->dir), &st) != 0) return false;
    id->device = static_cast<uint64_t>(st.st_dev);
    id->node = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool PlatformGetFileId(const char* path, PlatformFileId* out, int64_t* size, uint64_t* writeTime) {
    if (!path || !out || strlen(path) >= 4096) return false;
    NativePath p(path);
    struct stat st;
    if (stat(p.text, &st) != 0) return false;
    out->device = static_cast<uint64_t>(st.st_dev);
    out->node = static_cast<uint64_t>(st.st_ino);
    if (size) *size = static_cast<int64_t>(st.st_size);
    if (writeTime) *writeTime = ToFileTime(st.st_mtim);
    return true;
}

u32 PlatformProcessorCount() {
    // Those of the affinity mask: a run pinned to some cores uses those.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<u32>(CPU_COUNT(&set));
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<u32>(n) : 1;
}

bool PlatformKeepingFilesOpenPays() {
    return true;
}

u32 PlatformOpenFileLimit() {
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 256;
    if (rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > 0x7FFFFFFF) return 0x7FFFFFFF;
    return static_cast<u32>(rl.rlim_cur);
}

bool PlatformRenameFile(const char* from, const char* to) {
    NativePath a(from), b(to);
    if (rename(a.text, b.text) != 0) return false;
    PlatformForgetTempFile(from);
    return true;
}

bool PlatformOutputTargetReplaceable(const char* target) {
    NativePath p(target);
    struct stat st;
    // A name that cannot be looked at is left to the open, which says why.
    if (lstat(p.text, &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return true;
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
}

// --- Archive tool services ---------------------------------------------------

#include <ctime>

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

int PlatformCopyIntoStdioFile(PlatformFile from, int64_t at, std::FILE* to, u32 n, u32* copied) {
    *copied = 0;
#if defined(__linux__)
    if (!to || at < 0 || fflush(to) != 0) return -1;
    off_t out = ftello(to);
    if (out < 0) return 0;
    off_t in = static_cast<off_t>(at);
    bool failed = false;
    while (*copied < n) {
        ssize_t r = copy_file_range(static_cast<int>(from), &in, fileno(to), &out, n - *copied, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            // Kernels and file systems that cannot do it say so at once.
            bool unable = errno == ENOSYS || errno == EXDEV || errno == EINVAL ||
                          errno == EOPNOTSUPP || errno == EBADF || errno == EPERM;
            if (*copied == 0 && unable) return 0;
            failed = true;
            break;
        }
        if (r == 0) break; // the end of from
        *copied += static_cast<u32>(r);
    }
    // The explicit offsets left the descriptor's position alone: the stream
    // moves to the end of what was copied.
    if (fseeko(to, out, SEEK_SET) != 0) return -1;
    return failed ? -1 : 1;
#else
    (void)from;
    (void)at;
    (void)to;
    (void)n;
    return 0;
#endif
}

bool PlatformSeekStdio(std::FILE* f, int64_t offset, int whence) {
    return fseeko(f, static_cast<off_t>(offset), whence) == 0;
}

int64_t PlatformTellStdio(std::FILE* f) {
    return static_cast<int64_t>(ftello(f));
}

bool PlatformSyncStdioFile(std::FILE* f) {
    return f && fflush(f) == 0 && SyncDescriptor(fileno(f));
}

void PlatformStartWriteBack(std::FILE* f) {
#if defined(__linux__)
    // Every dirty page of the file, from its start to its end.
    if (f && fflush(f) == 0) sync_file_range(fileno(f), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)f;
#endif
}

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

bool PlatformMayRemoveFile(const char* path) {
    if (!path || strlen(path) >= 4096) {
        errno = ENAMETOOLONG;
        return false;
    }
    NativePath p(path);
    struct stat file, dir;
    if (lstat(p.text, &file) != 0) return false;
    char* cut = strrchr(p.text, '/');
    if (cut == p.text)
        cut[1] = 0; // a file in the root
    else if (cut)
        *cut = 0;
    const char* where = cut ? p.text : ".";
    // The directory's own answer for this user (a read-only file system,
    // no write or search right); then the rule of a sticky directory, which
    // only the owner of the file or of the directory passes (and root).
    if (faccessat(AT_FDCWD, where, W_OK | X_OK, AT_EACCESS) != 0 || stat(where, &dir) != 0)
        return false;
    uid_t me = geteuid();
    if ((dir.st_mode & S_ISVTX) && me != 0 && file.st_uid != me && dir.st_uid != me) {
        errno = EPERM;
        return false;
    }
    return true;
}

bool PlatformStdinIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

bool PlatformClosingWaitWanted() {
    // A terminal outlives the program, and a tool that make or a script runs
    // in it must not stop for a key.
    return false;
}

void PlatformEndProcess(int status) {
    fflush(nullptr);
    _exit(status);
}

bool PlatformResolvePath(const char* path, char* out, u32 size) {
    if (!path || !out || strlen(path) >= 4096) return false;
    NativePath p(path);
    std::string resolved;
    if (char* full = realpath(p.text, nullptr)) {
        resolved = full;
        free(full);
    } else {
        // A file not made yet: its directory resolves, its name stays.
        char* cut = strrchr(p.text, '/');
        std::string dir = cut == p.text ? "/" : cut ? std::string(p.text, cut) : ".";
        std::string base = cut ? cut + 1 : p.text;
        if (base.empty() || base == "." || base == "..") return false;
        char* parent = realpath(dir.c_str(), nullptr);
        if (!parent) return false;
        resolved = parent;
        free(parent);
        if (resolved.back() != '/') resolved += '/';
        resolved += base;
    }
    if (resolved.size() >= size) return false;
    memcpy(out, resolved.c_str(), resolved.size() + 1);
    return true;
}

void PlatformLastErrorText(char* out, u32 size) {
    if (!out || size == 0) return;
    // No error recorded: no words for it.
    snprintf(out, size, "%s", errno ? strerror(errno) : "");
}

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) &&                  \
    !defined(__SANITIZE_THREAD__)
#include <malloc.h>

void PlatformPrepareHeap() {
    constexpr size_t kStep = size_t{64} << 20;
    constexpr size_t kLargestFromHeap = size_t{32} << 20; // glibc's limit for it
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    // Blocks up to 32 MiB come from the heap rather than from mappings of
    // their own, the heap grows 64 MiB at a time and is never given back:
    // so the run's memory lies in a region that one advice covers, and a
    // part given back would lose the advice when it is taken again.
    if (!mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestFromHeap)) ||
        !mallopt(M_TOP_PAD, static_cast<int>(kStep)) ||
        !mallopt(M_TRIM_THRESHOLD, static_cast<int>(4 * kStep)))
        return;
    // One block makes the heap grow by a step now (it may begin in the old
    // end of the heap); the region from it to the heap's new end is where the
    // run's memory will come from. A heap that did not grow gave the block
    // from elsewhere.
    auto* before = static_cast<char*>(sbrk(0));
    auto* probe = static_cast<char*>(malloc(kHuge));
    // The block is never used: the compiler must not leave the call out.
    asm volatile("" : : "r"(probe) : "memory");
    auto* after = static_cast<char*>(sbrk(0));
    if (!probe || before == reinterpret_cast<char*>(-1) || after <= before || probe >= after ||
        static_cast<size_t>(after - probe) < kHuge) {
        free(probe);
        return;
    }
    // The heap's own header of the block: where the next block will begin.
    uintptr_t start = reinterpret_cast<uintptr_t>(probe) - 2 * sizeof(size_t);
    uintptr_t from = (reinterpret_cast<uintptr_t>(probe) + kHuge - 1) & ~(kHuge - 1);
    uintptr_t to = reinterpret_cast<uintptr_t>(after) & ~(kHuge - 1);
    uintptr_t end = reinterpret_cast<uintptr_t>(probe) + kHuge + 2 * sizeof(size_t);
    free(probe);
    if (to <= from) return;
    // Only advice: a system without huge pages refuses it, and the heap
    // then works as before.
    madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    // Memory below the first 2 MiB boundary cannot be a huge page, and it is
    // what a small run would use first; nor can the 2 MiB around the heap's
    // header after the probe, written before the advice. One block that is
    // never touched takes all that: the run's memory begins at the next
    // boundary, inside the advised region.
    uintptr_t first = (end + kHuge - 1) & ~(kHuge - 1);
    if (first + kHuge > to) return;
    size_t gap = first - start;
    static void* s_below = nullptr;
    s_below = malloc(gap - sizeof(size_t));
    if (reinterpret_cast<uintptr_t>(s_below) != start + 2 * sizeof(size_t)) {
        free(s_below);
        s_below = nullptr;
    }
}
#else
void PlatformPrepareHeap() {}
#endif

namespace {
int64_t MonotonicMs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool IsDanglingLink(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && stat(path, &st) != 0 && errno == ENOENT;
}

void PauseMs(long ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}
} // namespace

PlatformLockResult PlatformLockFile(const char* name, bool exclusive, bool create, u32 timeoutMs,
                                    PlatformFile* lock, bool* created) {
    NativePath path(name);
    *created = false;
    const int64_t start = MonotonicMs();
    long pause = 1;
    for (;;) {
        bool made = false;
        // flock needs no write access: a reader's handle locks as well.
        int fd = open(path.text, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT && create) {
            // Named for removal from before it exists: an interruption before
            // the caller takes over finds no empty file of this run's left.
            PlatformSetInterruptCleanup(name);
            fd = open(path.text, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0) {
                int why = errno;
                PlatformSetInterruptCleanup(nullptr);
                errno = why;
            }
            // A link that leads nowhere stays so: nothing is made through it.
            // Else another run made the file first.
            if (fd < 0 && errno == EEXIST && !IsDanglingLink(path.text)) {
                if (MonotonicMs() - start >= int64_t(timeoutMs)) return ePlatformLockTimeout;
                PauseMs(1);
                continue;
            }
            made = fd >= 0;
        }
        if (fd < 0 && IsDanglingLink(path.text)) {
            errno = ENOENT;
            return ePlatformLockDangling;
        }
        if (fd < 0) return errno == ENOENT ? ePlatformLockMissing : ePlatformLockFailed;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            return ePlatformLockFailed;
        }
        for (;;) {
            if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) break;
            if (errno != EWOULDBLOCK && errno != EINTR) {
                close(fd);
                return ePlatformLockFailed;
            }
            // Another run holds the new file and may fill it: it is no
            // longer this run's alone to remove.
            if (made) PlatformSetInterruptCleanup(nullptr);
            if (MonotonicMs() - start >= int64_t(timeoutMs)) {
                close(fd);
                return ePlatformLockTimeout;
            }
            PauseMs(pause);
            pause = pause < 32 ? pause * 2 : 50;
        }
        // The holder may have removed or replaced the file meanwhile.
        struct stat now;
        if (stat(path.text, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
            *lock = fd;
            *created = made;
            return ePlatformLockTaken;
        }
        close(fd);
        if (MonotonicMs() - start >= int64_t(timeoutMs)) return ePlatformLockTimeout;
    }
}

void PlatformUnlockFile(PlatformFile lock) {
    if (lock == kInvalidFile) return;
    flock(static_cast<int>(lock), LOCK_UN);
    close(static_cast<int>(lock));
}
