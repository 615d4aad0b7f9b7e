// The process runner of e2e_util.h on POSIX: fork and exec with the tool
// command, both output pipes read at once, limits and a timeout set in the
// child.
#include "e2e_util.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/mount.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {
// Whether exe is a program of this build's machine (an ELF file of the test
// program's own word size) rather than one of the host's (the shell).
[[maybe_unused]] bool IsOwnMachineProgram(const std::string& exe) {
    // Reads the four-byte ELF magic and the class byte, which is 1 for 32-bit and 2 for 64-bit
    // files. A missing, short or non-ELF file gives false.
    unsigned char ident[5] = {};
    std::ifstream f(exe, std::ios::binary);
    f.read(reinterpret_cast<char*>(ident), sizeof ident);
    if (!f || ident[0] != 0x7f || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F')
        return false;
    return ident[4] == (sizeof(void*) == 4 ? 1 : 2);
}

// In the child after fork: becomes the tool with args; never returns.
[[noreturn]] void ExecTool(const std::string& exe, const std::vector<std::string>& args);
} // namespace

// With TOOL_EMULATOR defined, a program of the build's own machine runs as an argument of the
// emulator. Every other program runs as itself.
std::vector<std::string> ToolCommand(const std::string& exe) {
#ifdef TOOL_EMULATOR
    if (IsOwnMachineProgram(exe)) return {TOOL_EMULATOR, exe};
#endif
    return {exe};
}

// Wraps each word in single quotes and joins them with blanks, e.g. {"emu", "/b/tool"} gives
// "'emu' '/b/tool'".
std::string ToolShellCommand(const std::string& exe) {
    std::string line;
    for (const std::string& word : ToolCommand(exe))
        line += (line.empty() ? "'" : " '") + word + "'";
    return line;
}

RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& dir, const RunOptions& options) {
    RunResult r;
    int outPipe[2], errPipe[2], inPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0 || pipe(inPipe) != 0) return r;
    // Flushing before fork keeps the child from writing the parent's unflushed output a second
    // time.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        if (options.input == RunOptions::kText) {
            dup2(inPipe[0], 0);
        } else if (options.input == RunOptions::kClosed) {
            close(0);
        } else {
            int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
            close(null);
        }
        // Leaves the tool only 0, 1 and 2; a copy of inPipe[1] left open would keep its own input
        // from ever reaching end of file.
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]})
            close(fd);
        if (chdir(dir.c_str()) != 0) _exit(127);
        if (options.fileSizeLimit >= 0) {
            // Set either way: the test program itself may ignore the signal.
            signal(SIGXFSZ, options.limitEndsProgram ? SIG_DFL : SIG_IGN);
            // Soft and hard limits are both set to the value. With SIGXFSZ ignored, a write past
            // the limit fails with EFBIG instead of ending the tool.
            struct rlimit rl = {static_cast<rlim_t>(options.fileSizeLimit),
                                static_cast<rlim_t>(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        if (options.openFileLimit >= 0) {
            struct rlimit rl = {static_cast<rlim_t>(options.openFileLimit),
                                static_cast<rlim_t>(options.openFileLimit)};
            setrlimit(RLIMIT_NOFILE, &rl);
        }
        // The alarm survives exec, so the tool gets SIGALRM after timeoutSeconds; 0 sets none.
        alarm(options.timeoutSeconds);
        // The signal is given its default action, blocked and sent to the child itself. The mask
        // and the pending signal survive exec, so the tool starts with it pending.
        if (options.pendingSignal) {
            signal(options.pendingSignal, SIG_DFL);
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, options.pendingSignal);
            sigprocmask(SIG_BLOCK, &set, nullptr);
            kill(getpid(), options.pendingSignal);
        }
        ExecTool(exe, args);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    close(inPipe[0]);
    // All input is written before any output is read, then the write end is closed so the tool
    // sees end of file.
    if (options.input == RunOptions::kText && !options.inputText.empty()) {
        ssize_t w = write(inPipe[1], options.inputText.data(), options.inputText.size());
        (void)w;
    }
    close(inPipe[1]);
    // Both streams at once, so that neither pipe can fill up and block the child.
    struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    // A stream is closed and counted off once read returns 0 or an error. The loop also ends if
    // poll fails.
    while (open > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int st = 0;
    struct rusage usage {};
    if (wait4(pid, &st, 0, &usage) == pid) r.peakKiB = usage.ru_maxrss;
    // A tool ended by a signal reports 128 plus its number, as shells do, so signal 9 gives 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

namespace {
void ExecTool(const std::string& exe, const std::vector<std::string>& args) {
    // execv does not search PATH, so the command's first word must be a path.
    std::vector<std::string> command = ToolCommand(exe);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : command)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers the child
    // copied from the test process.
    _exit(127);
}
} // namespace

// Returns without waiting, with the child's id or -1 when fork fails, so the caller must reap it.
int StartProgram(const std::string& exe, const std::vector<std::string>& args,
                 const std::string& dir) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2})
            dup2(null, fd);
        if (chdir(dir.c_str()) != 0) _exit(127);
        // Ignored signals stay ignored across exec, so these are reset for the signals tests send
        // later.
        for (int s : {SIGINT, SIGTERM, SIGHUP})
            signal(s, SIG_DFL);
        ExecTool(exe, args);
    }
    return static_cast<int>(pid);
}

std::string FileKind(const std::string& path) {
    struct stat st;
    // lstat reports a symbolic link itself rather than its target. Any lstat failure gives
    // "missing", and directories fall to "other".
    if (lstat(path.c_str(), &st) != 0) return "missing";
    return S_ISLNK(st.st_mode)    ? "link"
           : S_ISREG(st.st_mode)  ? "file"
           : S_ISFIFO(st.st_mode) ? "fifo"
           : S_ISSOCK(st.st_mode) ? "socket"
           : S_ISCHR(st.st_mode)  ? "device"
                                  : "other";
}

bool RunUntilSignalled(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& dir, int sig, const std::function<void()>& prepare,
                       const std::function<bool()>& ready, int* status) {
    // Each of five attempts polls ready every 100 microseconds, for at least 120 seconds in all.
    // If the program exits first, waitpid has reaped it and the next attempt starts.
    for (int attempt = 0; attempt < 5; ++attempt) {
        prepare();
        int pid = StartProgram(exe, args, dir);
        if (pid < 0) return false;
        for (int i = 0; i < 1200000 && waitpid(pid, status, WNOHANG) == 0; ++i) {
            if (ready()) {
                kill(pid, sig);
                waitpid(pid, status, 0);
                return true;
            }
            usleep(100);
        }
    }
    return false;
}

bool MakeDirectoryLink(const std::string& target, const std::string& link) {
    std::error_code e;
    std::filesystem::create_directory_symlink(target, link, e);
    return !e;
}

bool MakeUnreadable(const std::string& path) {
    // Gives true only if reading then fails, which it does not for a process that bypasses
    // permissions, such as a superuser.
    std::filesystem::permissions(path, std::filesystem::perms::none);
    return !std::ifstream(path).good();
}

RunResult RunOracle(const std::string& command, const std::string& dir) {
    return RunProgram("/bin/sh", {"-c", command}, dir);
}

ScratchMount::ScratchMount(const std::string& d, Kind kind,
                           const std::vector<std::pair<std::string, std::string>>& before)
    : dir(d) {
#ifdef __linux__
    std::filesystem::create_directories(dir);
    // Small: a few pages, so that filling it is quick.
    if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
        why = std::string("cannot mount a tmpfs here: ") + strerror(errno);
        return;
    }
    mounted = true;
    for (const auto& [name, bytes] : before) {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out << bytes;
        if (!out.flush()) {
            why = "cannot write " + name + " into the tmpfs";
            return;
        }
    }
    if (kind == kReadOnly) {
        // MS_NOSUID and MS_NODEV are given again because a remount sets the flags afresh.
        if (mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                  "size=64k") != 0)
            why = std::string("cannot make the tmpfs read-only: ") + strerror(errno);
        return;
    }
    // Every block taken: the next write of a tool fails at once.
    FILE* f = fopen((dir + "/filler").c_str(), "wb");
    if (!f) {
        why = std::string("cannot fill the tmpfs: ") + strerror(errno);
        return;
    }
    static const char block[4096] = {};
    // Flushing each block makes a full tmpfs fail at that block. The byte-wise second file then
    // takes any space smaller than a block.
    while (fwrite(block, 1, sizeof block, f) == sizeof block && fflush(f) == 0) {
    }
    fclose(f);
    f = fopen((dir + "/filler2").c_str(), "wb");
    if (f) {
        while (fwrite(block, 1, 1, f) == 1 && fflush(f) == 0) {
        }
        fclose(f);
    }
#else
    (void)kind;
    (void)before;
    why = "no tmpfs on this system";
#endif
}

ScratchMount::~ScratchMount() {
#ifdef __linux__
    // MNT_DETACH unmounts even while a file inside is still open.
    if (mounted) umount2(dir.c_str(), MNT_DETACH);
#endif
}

std::string Because(int err) {
    return std::string(" (") + strerror(err) + ")";
}

// Reasons are the system's own words here, so messages keep them.
std::string Reasonless(const std::string& text) {
    return text;
}

std::string OtherUserCommand(const std::string& exe, const std::string& dir, std::string& why) {
    // The first run of "true" tells whether switching to user and group 65534 works here at all.
    const std::string drop = "setpriv --reuid=65534 --regid=65534 --clear-groups -- ";
    if (RunOracle(drop + "true", dir).status != 0) {
        why = "cannot run as user 65534 here (setpriv)";
        return "";
    }
    // The dropped user starts in dir (the runner enters it first), so only
    // the program's own path must lie open to it (an emulator named without
    // a path is found where the system keeps its programs).
    std::string reach = "test -r . && test -x .";
    // Only words holding a '/' are checked, since the rest are found by the system.
    for (const std::string& program : ToolCommand(exe))
        if (program.find('/') != std::string::npos)
            reach += " && test -r '" + program + "' && test -x '" + program + "'";
    if (RunOracle(drop + "sh -c \"" + reach + "\"", dir).status != 0) {
        why = "user 65534 cannot reach " + exe + " or " + dir;
        return "";
    }
    return drop + ToolShellCommand(exe);
}
