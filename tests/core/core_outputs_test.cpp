// Temporary outputs: what they may be renamed over, and what an interruption
// or a file size limit leaves of them. The interrupted runs are child
// processes of the test, each ended by its own signal.
#include "core_test_util.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#ifndef _WIN32
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {
namespace fs = std::filesystem;

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// A new output may replace a file or a link (the link itself), never what is
// no file: that is refused before anything is made, with the reason, and
// stays as it was.
TEST(PlatformOutputs, OnlyFilesAndLinksAreReplaced) {
    std::string dir = TestDir("outputs_kinds");
    WriteBytes(dir + "/file", "old");
    fs::create_directories(dir + "/dir");
    std::error_code ec;
    fs::create_symlink("file", dir + "/link", ec);
    bool links = !ec;
    if (links) fs::create_symlink("nowhere/x", dir + "/dangling");
    struct Case {
        std::string target;
        int err; // 0: a temporary file is made
    };
    std::vector<Case> cases = {{dir + "/missing", 0}, {dir + "/file", 0}, {dir + "/dir", EISDIR}};
    if (links) {
        cases.push_back({dir + "/link", 0});
        cases.push_back({dir + "/dangling", 0});
    }
#ifdef _WIN32
    cases.push_back({"NUL", EINVAL});
#else
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    cases.push_back({dir + "/fifo", EINVAL});
    // Refused before a temporary file would be made beside it.
    cases.push_back({"/dev/null", EINVAL});
#endif
    const std::set<std::string> before = Names(dir);
    for (const Case& c : cases) {
        char name[4096] = "x";
        errno = 0;
        PlatformFile f = PlatformCreateTempFile(c.target.c_str(), name, sizeof name);
        if (c.err == 0) {
            ASSERT_NE(f, kInvalidFile) << c.target << ": " << strerror(errno);
            EXPECT_TRUE(std::string(name).starts_with(c.target + ".")) << name;
            PlatformCloseFile(f);
            EXPECT_TRUE(PlatformDeleteFile(name)) << name;
        } else {
            EXPECT_EQ(f, kInvalidFile) << c.target;
            EXPECT_EQ(errno, c.err) << c.target;
            EXPECT_STREQ(name, "") << c.target;
        }
        EXPECT_EQ(Names(dir), before) << c.target;
    }
#ifndef _WIN32
    // Nor is such a thing deleted as an old output would be.
    errno = 0;
    EXPECT_FALSE(PlatformDeleteFile((dir + "/fifo").c_str()));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(fs::is_fifo(dir + "/fifo"));
    if (links) {
        EXPECT_TRUE(PlatformDeleteFile((dir + "/link").c_str()));
        EXPECT_EQ(ReadBytes(dir + "/file"), "old");
    }
#endif
}

#ifndef _WIN32
// Runs body in a child process with the interruptions' default actions and
// a bound on its time (a child that never ends is ended by SIGALRM); the
// child's wait status. body ends the child itself.
template <class Body> int InChild(Body body) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ})
            signal(s, SIG_DFL);
        alarm(60);
        body();
        _exit(99);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

bool EndedBy(int status, int sig) {
    return WIFSIGNALED(status) && WTERMSIG(status) == sig;
}

// Makes a temporary output for target holding text; its name.
std::string Temporary(const std::string& target, const char* text) {
    char name[4096];
    PlatformFile f = PlatformCreateTempFile(target.c_str(), name, sizeof name);
    if (f == kInvalidFile) _exit(98);
    u32 done = 0;
    PlatformWriteFile(f, text, static_cast<u32>(strlen(text)), &done);
    PlatformCloseFile(f);
    return name;
}

// An interruption removes the temporary outputs not yet renamed into place
// and ends the run by its signal, taken on the main thread or on another
// (as during quarn's cross-check); an output renamed into place stays, and
// so do the old outputs. A signal ignored from the start stays ignored.
TEST(PlatformInterrupts, AnInterruptedRunLeavesNoTemporaryOutput) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (bool onThread : {false, true}) {
            std::string what = std::string(strsignal(sig)) + (onThread ? " on a thread" : "");
            std::string dir = TestDir("outputs_interrupted");
            WriteBytes(dir + "/out", "old");
            WriteBytes(dir + "/done", "old");
            int status = InChild([&] {
                // The thread is started first, so that it alone takes the signal.
                std::thread taker;
                if (onThread)
                    taker = std::thread([] {
                        for (;;)
                            pause();
                    });
                Temporary(dir + "/out", "new");
                std::string done = Temporary(dir + "/done", "new");
                if (!PlatformRenameFile(done.c_str(), (dir + "/done").c_str())) _exit(97);
                std::string dropped = Temporary(dir + "/dropped", "new");
                PlatformDeleteFile(dropped.c_str());
                Temporary(dir + "/second", "new");
                if (onThread) {
                    sigset_t set;
                    sigemptyset(&set);
                    sigaddset(&set, sig);
                    pthread_sigmask(SIG_BLOCK, &set, nullptr);
                }
                kill(getpid(), sig);
                for (;;)
                    pause();
            });
            EXPECT_TRUE(EndedBy(status, sig)) << what << ": status " << status;
            EXPECT_EQ(Names(dir), (std::set<std::string>{"done", "out"})) << what;
            EXPECT_EQ(ReadBytes(dir + "/out"), "old") << what;
            EXPECT_EQ(ReadBytes(dir + "/done"), "new") << what;
        }
    }
    std::string dir = TestDir("outputs_ignored");
    int status = InChild([&] {
        signal(SIGHUP, SIG_IGN);
        std::string name = Temporary(dir + "/out", "new");
        kill(getpid(), SIGHUP);
        _exit(PlatformDeleteFile(name.c_str()) ? 3 : 4);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
}

// Past the file size limit a temporary output's write fails with EFBIG,
// where the limit's signal would have ended the run with the file left.
TEST(PlatformOutputs, AWritePastTheSizeLimitFails) {
    std::string dir = TestDir("outputs_limit");
    for (rlim_t limit : {rlim_t{0}, rlim_t{10}}) {
        int status = InChild([&] {
            struct rlimit rl = {limit, limit};
            setrlimit(RLIMIT_FSIZE, &rl);
            char name[4096];
            PlatformFile f = PlatformCreateTempFile((dir + "/out").c_str(), name, sizeof name);
            if (f == kInvalidFile) _exit(98);
            char block[100] = {};
            int why = 0;
            for (u32 sent = 0, done = 0; sent < sizeof block && !why; sent += done) {
                errno = 0;
                if (!PlatformWriteFile(f, block + sent, sizeof block - sent, &done) || !done)
                    why = errno;
            }
            PlatformCloseFile(f);
            PlatformDeleteFile(name);
            _exit(why == EFBIG ? 0 : 1);
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << limit << ": " << status;
        EXPECT_EQ(Names(dir), std::set<std::string>{}) << limit;
    }
}

// A run that catches its interruptions and finishes ends by every one sent
// before its end: sent before the catching started (the signal then waits,
// blocked, from the program's start), at once after it, or noted in a hold
// that nothing released; never with a status of its own. One sent after the
// finish is only noted. Repeated: a lost one is lost only now and then.
TEST(PlatformInterrupts, FinishingTakesEveryInterruptionSentBefore) {
    enum When { eNone, eBefore, eAfter, eInHold, eAfterFinish };
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (When when : {eNone, eBefore, eAfter, eInHold, eAfterFinish}) {
            for (int round = 0; round < 25; ++round) {
                int status = InChild([&] {
                    if (when == eBefore) {
                        sigset_t set;
                        sigemptyset(&set);
                        sigaddset(&set, sig);
                        sigprocmask(SIG_BLOCK, &set, nullptr);
                        kill(getpid(), sig);
                    }
                    PlatformCatchInterrupts();
                    if (when == eInHold) PlatformHoldInterrupts(true);
                    if (when == eAfter || when == eInHold) kill(getpid(), sig);
                    int taken = PlatformFinishInterrupts();
                    if (when == eAfterFinish) kill(getpid(), sig);
                    if (taken) PlatformEndByInterruption(taken);
                    _exit(when == eNone || when == eAfterFinish ? 0 : 10);
                });
                bool signalled = when != eNone && when != eAfterFinish;
                if (signalled)
                    ASSERT_TRUE(EndedBy(status, sig))
                        << strsignal(sig) << ", case " << when << ", round " << round << ": status "
                        << status;
                else
                    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                        << strsignal(sig) << ", case " << when << ": status " << status;
            }
        }
    }
}
#endif

} // namespace
