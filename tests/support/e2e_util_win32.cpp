// The process runner over the Win32 API: CreateProcess with pipes.
#include "e2e_util.h"

#include <cstring>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {
// One argument quoted the way the C runtime's argument parser reads it back:
// backslashes count only before a quote, where each is doubled.
void AppendQuoted(std::string& line, const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
        line += arg;
        return;
    }
    line += '"';
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

void ReadAll(HANDLE h, std::string* sink) {
    char buf[4096];
    DWORD n;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
        sink->append(buf, n);
}

// A pipe whose end in this process is not inherited.
bool MakePipe(HANDLE* read, HANDLE* write, bool childReads, DWORD size = 0) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    if (!CreatePipe(read, write, &sa, size)) return false;
    SetHandleInformation(childReads ? *write : *read, HANDLE_FLAG_INHERIT, 0);
    return true;
}

// The status as a POSIX system reports it (the low byte of the exit code);
// -1 for a process that an exception ended (an error status 0xCnnnnnnn).
int ExitStatus(DWORD code) {
    return (code & 0xF0000000u) == 0xC0000000u ? -1 : static_cast<int>(code & 0xFF);
}

// Console output is text: the C runtime writes each line feed as CR LF.
void ReadAsText(std::string& s) {
    size_t to = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) s[to++] = s[i];
    s.resize(to);
}
} // namespace

std::vector<std::string> ToolCommand(const std::string& exe) {
    return {exe}; // wine runs the programs that this one starts
}

RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& dir, const RunOptions& options) {
    RunResult r;
    std::string line;
    AppendQuoted(line, exe);
    for (const std::string& a : args) {
        line += ' ';
        AppendQuoted(line, a);
    }
    HANDLE outRead, outWrite, errRead, errWrite, inRead = nullptr, inWrite = nullptr;
    if (!MakePipe(&outRead, &outWrite, false)) return r;
    if (!MakePipe(&errRead, &errWrite, false)) return r;
    if (options.input == RunOptions::kText) {
        // Room for the whole text, so that writing it never waits for the child.
        DWORD size = static_cast<DWORD>(options.inputText.size() + 4096);
        if (!MakePipe(&inRead, &inWrite, true, size)) return r;
    } else if (options.input == RunOptions::kNull) {
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        inRead = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                             OPEN_EXISTING, 0, nullptr);
    }
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead; // null: no standard input at all
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    PROCESS_INFORMATION pi = {};
    fflush(nullptr);
    // Under wine a process start fails now and then when the machine is busy;
    // a few tries tell that apart from a program that cannot start.
    BOOL started = FALSE;
    DWORD startError = 0;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        if (attempt > 0) Sleep(200u * attempt);
        started = CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 dir.c_str(), &si, &pi);
        if (!started) startError = GetLastError();
    }
    if (!started) r.err = "CreateProcess failed, error " + std::to_string(startError) + "\n";
    for (HANDLE h : {outWrite, errWrite, inRead})
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (inWrite) {
        DWORD put;
        if (started && !options.inputText.empty())
            WriteFile(inWrite, options.inputText.data(),
                      static_cast<DWORD>(options.inputText.size()), &put, nullptr);
        CloseHandle(inWrite);
    }
    if (started) {
        // Both streams at once, so that neither pipe can fill up and block the child.
        std::thread outReader(ReadAll, outRead, &r.out), errReader(ReadAll, errRead, &r.err);
        // A hang fails instead of blocking: the process ends as if by an exception.
        if (WaitForSingleObject(pi.hProcess, options.timeoutSeconds * 1000u) != WAIT_OBJECT_0)
            TerminateProcess(pi.hProcess, 0xC0000102u);
        WaitForSingleObject(pi.hProcess, INFINITE);
        outReader.join();
        errReader.join();
        ReadAsText(r.out);
        ReadAsText(r.err);
        DWORD code = 0;
        if (GetExitCodeProcess(pi.hProcess, &code)) r.status = ExitStatus(code);
        if (r.status == -1) {
            char text[64];
            snprintf(text, sizeof text, "ended by exception 0x%08lX\n",
                     static_cast<unsigned long>(code));
            r.err += text;
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(outRead);
    CloseHandle(errRead);
    return r;
}

bool MakeUnreadable(const std::string& path) {
    // Deliberately never closed: the file stays locked while the tests run.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    return h != INVALID_HANDLE_VALUE;
}

std::string MakeNamedPipe(const std::string& name) {
    std::string path = "\\\\.\\pipe\\orvan-" + std::to_string(GetCurrentProcessId()) + "-" + name;
    // Every open takes an instance of its own; deliberately never closed.
    for (int i = 0; i < 32; ++i)
        if (CreateNamedPipeA(path.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                             PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0,
                             nullptr) == INVALID_HANDLE_VALUE)
            return {};
    return path;
}

RunResult RunOracle(const std::string& command, const std::string& dir) {
    // wine starts a program of the build machine only without handles of
    // ours, and does not wait for it: the output and the status come through
    // files beside, named for this process, the status file last.
    RunResult r;
    std::string stem = dir + "/.oracle-" + std::to_string(GetCurrentProcessId());
    std::replace(stem.begin(), stem.end(), '\\', '/');
    std::string line;
    AppendQuoted(line, "/bin/sh");
    line += " -c ";
    AppendQuoted(line, "(" + command + ") >'" + stem + ".out' 2>'" + stem + ".err'; echo $? >'" +
                           stem + ".st' && mv '" + stem + ".st' '" + stem + ".status'");
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si,
                        &pi))
        return r;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    for (int waited = 0; GetFileAttributesA((stem + ".status").c_str()) == INVALID_FILE_ATTRIBUTES;
         waited += 10) {
        if (waited > 120000) return r; // the oracle hangs
        Sleep(10);
    }
    std::string status;
    for (auto [sink, name] : {std::pair{&r.out, stem + ".out"}, std::pair{&r.err, stem + ".err"},
                              std::pair{&status, stem + ".status"}}) {
        std::ifstream f(name, std::ios::binary);
        std::ostringstream text;
        text << f.rdbuf();
        *sink = text.str();
        f.close();
        DeleteFileA(name.c_str());
    }
    if (!status.empty()) r.status = std::stoi(status);
    return r;
}

bool MakeDirectoryLink(const std::string& target, const std::string& link) {
    // The C++ library makes no links here; under wine the build machine's
    // own link is followed as the system follows one of its own.
    return RunOracle("ln -s '" + target + "' '" + link + "'", ".").status == 0;
}

ScratchMount::ScratchMount(const std::string& d, Kind,
                           const std::vector<std::pair<std::string, std::string>>&)
    : dir(d) {
    why = "Windows mounts no small file system for a test";
}

ScratchMount::~ScratchMount() {}

// The wording of a reason depends on the failing call here: tests compare
// messages without it (Reasonless).
std::string Because(int) {
    return "";
}

std::string Reasonless(const std::string& text) {
    std::string out;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        std::string line =
            text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        // Only the messages of a failed open, create, write or rename carry one.
        bool failure =
            line.find("Can't ") != std::string::npos || line.find("annot ") != std::string::npos;
        if (failure && !line.empty() && line.back() == ')') {
            size_t open = line.rfind(" (");
            if (open != std::string::npos) line.erase(open);
        }
        out += line;
        if (end == std::string::npos) break;
        out += '\n';
        from = end + 1;
    }
    return out;
}
