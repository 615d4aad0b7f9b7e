#pragma once
// Runs the tools as a user would: a program with arguments in a directory,
// its outputs and exit status collected, with limits and a timeout; and the
// file-system tricks the end-to-end tests need (links, unreadable files).
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct RunResult {
    std::string out, err;
    int status = -1; // the exit status, or 128 + the signal that ended it
    // The most memory it held at once (its peak resident set, with the
    // processes it waited for), in KiB; -1 where the system does not say.
    long peakKiB = -1;
};

struct RunOptions {
    enum Input { kNull, kClosed, kText } input = kNull; // standard input
    std::string inputText;                              // with kText
    long fileSizeLimit = -1;       // >= 0 caps the files it writes (where kRunnerLimitsFileSize)
    bool limitEndsProgram = false; // the limit's signal ends the program
    long openFileLimit = -1;       // >= 0 caps its open files (where kRunnerLimitsFileSize)
    unsigned timeoutSeconds = 120; // a hang fails instead of blocking
    // Not 0: this signal (default action) was sent to the program before it
    // started and waits, blocked, until it takes it (not on Windows).
    int pendingSignal = 0;
};

// The command that starts a program of this build: the program itself, or
// the emulator and the program when the build is for another machine than
// the one that runs the tests (the 32-bit Linux build under qemu-i386).
std::vector<std::string> ToolCommand(const std::string& exe);
// The same as one shell word or two, each in single quotes, for a command
// line that the shell runs (the kernel may not start the other machine's
// programs by itself).
std::string ToolShellCommand(const std::string& exe);

// Runs a program with arguments in a directory and collects its standard
// output, standard error and exit status.
RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& dir, const RunOptions& options = RunOptions());

#ifndef _WIN32
// Starts a program in dir with its standard streams on /dev/null and does
// not wait: a test that ends it at a moment of its choosing (kill and
// waitpid) takes its process id. SIGINT, SIGTERM and SIGHUP have their
// default actions in it, also in a test run in the background. -1 when it
// cannot be started.
int StartProgram(const std::string& exe, const std::vector<std::string>& args,
                 const std::string& dir);

// What lies at path, without following a link: "missing", "link", "file",
// "fifo", "socket", "device" (character) or "other".
std::string FileKind(const std::string& path);

// Runs a program as StartProgram does and sends it sig once ready() holds
// (looked at every 100 microseconds, for at most two minutes); a run that
// ends before that is started again, after prepare(), up to five times.
// True when the signal was sent; *status is the run's wait status.
bool RunUntilSignalled(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& dir, int sig, const std::function<void()>& prepare,
                       const std::function<bool()>& ready, int* status);
#endif

// Whether RunOptions::fileSizeLimit and openFileLimit take effect: Windows
// has no limit on the size of the files a process writes, nor a small one on
// the files it opens.
#ifdef _WIN32
constexpr bool kRunnerLimitsFileSize = false;
#else
constexpr bool kRunnerLimitsFileSize = true;
#endif

// Makes a file unreadable for the programs run from now on (on Windows by a
// handle that shares nothing, held until this process ends). False when it
// stays readable (root reads every file).
bool MakeUnreadable(const std::string& path);

#ifdef _WIN32
// Makes a named pipe of this process, held until it ends, and gives its path
// ("\\.\pipe\..."): the system's FIFO, which no tool may take for a file.
// Empty when it cannot be made.
std::string MakeNamedPipe(const std::string& name);
#endif

// Makes link a link to the directory target (relative to the link's own
// directory, as links are); false when it cannot be made.
bool MakeDirectoryLink(const std::string& target, const std::string& link);

#ifndef _WIN32
// The shell words that start the program exe as the unprivileged user 65534
// (nobody), for a root that tests what another user may do. Empty, with the
// reason in why, when that user cannot be taken on here, or cannot reach the
// program (and its emulator) or enter and read dir.
std::string OtherUserCommand(const std::string& exe, const std::string& dir, std::string& why);
#endif

// Runs a command of the build machine's shell in dir: the tests' oracles.
// A Windows build under wine starts them too, but their output reaches it
// only through files.
RunResult RunOracle(const std::string& command, const std::string& dir);

// A small file system of its own, mounted at dir (made when missing) for as
// long as the object lives: full (every byte taken; new files can still be
// made, not written), or read-only. The files of before (name, bytes) are
// written into it first, as what a tool finds there. Where none can be
// mounted (no tmpfs, no right to mount), Why() says why and the test skips.
class ScratchMount {
  public:
    enum Kind { kFull, kReadOnly };
    ScratchMount(const std::string& dir, Kind kind,
                 const std::vector<std::pair<std::string, std::string>>& before = {});
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
    // Empty when mounted.
    const std::string& Why() const { return why; }

  private:
    std::string dir, why;
    bool mounted = false;
};

// " (<the system's words for errno err>)", as the tools add them to the
// message of a failed open, write or rename. Empty on Windows, whose words
// depend on the call that failed: there Reasonless drops them from the
// tools' output instead.
std::string Because(int err);
// text without the reasons in parentheses at the ends of its lines of a
// failure to open, create, write or rename on Windows; elsewhere text as it
// is.
std::string Reasonless(const std::string& text);
