#include "Decoder.h"

#include "CommandLine.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

extern char** environ;

volatile pid_t RunningGroup = 0;

namespace {

// More output than any decoder prints for these signals; the rest is read and dropped.
constexpr size_t MaxOutBytes = 1 << 20;
constexpr size_t MaxErrBytes = 4096;
// After the program itself has exited, how long its output may still take to close (a child of it
// holding the pipe open) before the group is killed.
constexpr double LingerS = 0.5;

std::string LastLine(const std::string& S) {
    size_t end = S.find_last_not_of("\r\n");
    if (end == std::string::npos) return "";
    const size_t start = S.find_last_of('\n', end);
    return S.substr(start == std::string::npos ? 0 : start + 1,
                    end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// The parent of process Pid from /proc/Pid/stat (the field after the name in parentheses), or 0.
pid_t ParentOf(const char* Pid) {
    char path[64] = "/proc/";
    size_t n = 6;
    while (*Pid && n < sizeof path - 6)
        path[n++] = *Pid++;
    for (const char* s = "/stat"; *s; ++s)
        path[n++] = *s;
    path[n] = '\0';
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char stat[512];
    const ssize_t got = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (got <= 0) return 0;
    stat[got] = '\0';
    const char* p = nullptr;
    for (ssize_t i = got - 1; i >= 0 && p == nullptr; --i)
        if (stat[i] == ')') p = stat + i;
    if (p == nullptr || p[1] != ' ' || p[2] == '\0' || p[3] != ' ') return 0;
    pid_t parent = 0;
    for (p += 4; *p >= '0' && *p <= '9'; ++p)
        parent = parent * 10 + (*p - '0');
    return parent;
}

// Sends SIGKILL to every child of this process named in /proc; whether any was found.
bool KillChildren() {
    const pid_t self = getpid();
    const int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    bool any = false;
    alignas(8) char buf[8192];
    for (;;) {
        const long n = syscall(SYS_getdents64, dir, buf, sizeof buf);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            struct TEntry {
                uint64_t Ino;
                int64_t Off;
                unsigned short Len;
                unsigned char Type;
                char Name[1];
            };
            const TEntry* e = reinterpret_cast<const TEntry*>(buf + at);
            at += e->Len;
            if (e->Name[0] < '1' || e->Name[0] > '9' || ParentOf(e->Name) != self) continue;
            pid_t pid = 0;
            for (const char* c = e->Name; *c; ++c)
                pid = pid * 10 + (*c - '0');
            kill(pid, SIGKILL);
            any = true;
        }
    }
    close(dir);
    return any;
}

} // namespace

bool BecomeSubreaper() {
    return prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
}

void EndDescendants() {
    // Bounded, so that a process that cannot be killed (stuck in the kernel) does not hang the tool.
    for (int round = 0; round < 2000; ++round) {
        int status = 0;
        const pid_t r = waitpid(-1, &status, WNOHANG);
        if (r > 0) continue;
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return; // no children left (ECHILD)
        if (!KillChildren()) {
            // A child exists but is not listed yet (just forked); a moment, then again.
            const timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
        const timespec pause{0, 200000};
        nanosleep(&pause, nullptr);
    }
}

bool SplitCommand(const std::string& Command, std::vector<std::string>& Words, std::string& Error) {
    Words.clear();
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < Command.size(); ++i) {
        const char c = Command[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) Words.push_back(word), word.clear(), inWord = false;
        } else if (c == '\'') {
            const size_t end = Command.find('\'', i + 1);
            if (end == std::string::npos)
                return Error = "the decoder command has an unterminated ' quote", false;
            word += Command.substr(i + 1, end - i - 1);
            i = end;
            inWord = true;
        } else if (c == '"') {
            size_t j = i + 1;
            for (; j < Command.size() && Command[j] != '"'; ++j) {
                if (Command[j] == '\\' && j + 1 < Command.size() && std::strchr("\"\\$`", Command[j + 1]))
                    ++j;
                word += Command[j];
            }
            if (j >= Command.size()) return Error = "the decoder command has an unterminated \" quote", false;
            i = j;
            inWord = true;
        } else if (c == '\\') {
            if (i + 1 >= Command.size()) return Error = "the decoder command ends in a backslash", false;
            word += Command[++i];
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) Words.push_back(word);
    if (Words.empty()) return Error = "the decoder command is empty", false;
    return true;
}

std::string DtmfCharacters(const std::string& Text) {
    std::string out;
    for (char c : Text)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'D') || c == '*' || c == '#') out += c;
    return out;
}

namespace {

// Starts Argv with standard input from /dev/null and its standard output and error into pipes (Out
// and Err, the reading ends), in a process group of its own, with default signal handling whatever
// this program has set. False with Error.
bool Spawn(const std::vector<std::string>& Argv, pid_t& Pid, int& Out, int& Err, std::string& Error) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return Error = std::strerror(errno), false;
    if (pipe2(err, O_CLOEXEC) != 0) {
        Error = std::strerror(errno);
        close(out[0]), close(out[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> argv;
    for (const std::string& w : Argv)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&Pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(out[0]), close(err[0]);
        Error = "cannot start " + EscapeControls(Argv[0]) + ": " + std::strerror(rc);
        return false;
    }
    Out = out[0];
    Err = err[0];
    return true;
}

// Reads what program Pid writes to Fds (its standard output into Out, up to a limit, and the end of
// its standard error into Err) until it has exited and both have closed, or LingerS after its exit;
// a descriptor that closes is set to -1. True when the time limit came first.
bool Collect(pid_t Pid, pollfd (&Fds)[2], double TimeoutS, std::string& Out, std::string& Err) {
    using TClock = std::chrono::steady_clock;
    const auto deadline =
        TClock::now() + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(TimeoutS));
    TClock::time_point exitedAt{};
    bool exited = false;
    int open = 2;
    for (;;) {
        const auto now = TClock::now();
        if (now >= deadline) return true;
        if (!exited) {
            // Seen without reaping it, so that its id (also the group's) stays taken until the end.
            siginfo_t info{};
            if (waitid(P_PID, id_t(Pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == Pid)
                exited = true, exitedAt = now;
        }
        if (exited && (open == 0 || now - exitedAt > std::chrono::duration<double>(LingerS))) return false;
        const int waitMs = open == 0 ? 2 : exited ? 10 : 20;
        if (open > 0 && poll(Fds, 2, waitMs) > 0) {
            for (int k = 0; k < 2; ++k) {
                pollfd& p = Fds[k];
                if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char buf[4096];
                const ssize_t n = read(p.fd, buf, sizeof buf);
                if (n > 0) {
                    std::string& dest = k == 0 ? Out : Err;
                    const size_t cap = k == 0 ? MaxOutBytes : MaxErrBytes;
                    dest.append(buf, size_t(n));
                    if (dest.size() > cap && k == 1) dest.erase(0, dest.size() - cap);
                    if (dest.size() > cap) dest.resize(cap);
                } else if (n == 0 || errno != EINTR) {
                    close(p.fd);
                    p.fd = -1;
                    --open;
                }
            }
        } else if (open == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        }
    }
}

} // namespace

TProgramRun RunProgram(const std::vector<std::string>& Argv, double TimeoutS) {
    TProgramRun run;
    pid_t pid = 0;
    int out = -1, err = -1;
    if (!Spawn(Argv, pid, out, err, run.Error)) return run;
    run.Started = true;
    RunningGroup = pid;
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string errText;
    run.TimedOut = Collect(pid, fds, TimeoutS, run.Out, errText);
    // Nothing of the decoder outlives its signal: the group goes, then the leader is reaped.
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EndDescendants();
    RunningGroup = 0;
    for (pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    run.ErrTail = EscapeControls(LastLine(errText));
    if (!run.TimedOut) {
        if (WIFEXITED(status)) run.ExitStatus = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.Signal = WTERMSIG(status);
    }
    return run;
}

std::string TDecoderSubject::Name() const {
    return "decoder: " + EscapeControls(FCommand);
}

TOutcome TDecoderSubject::Read(const TCase&, const std::string& Path) {
    std::vector<std::string> argv = FWords;
    argv.push_back(Path);
    const TProgramRun run = RunProgram(argv, FTimeoutS);
    TOutcome o;
    char text[160];
    if (!run.Started) {
        o.Status = TReadStatus::NotStarted;
        o.Error = run.Error;
        return o;
    }
    o.Status = TReadStatus::Failed;
    if (run.TimedOut) {
        std::snprintf(text, sizeof text, "no result within %g s (killed)", FTimeoutS);
        o.Error = text;
    } else if (run.Signal != 0) {
        std::snprintf(text, sizeof text, "killed by signal %d (%s)", run.Signal, strsignal(run.Signal));
        o.Error = text;
    } else if (run.ExitStatus != 0) {
        std::snprintf(text, sizeof text, "exit status %d", run.ExitStatus);
        o.Error = text;
    } else {
        o.Status = TReadStatus::Read;
        o.Digits = DtmfCharacters(run.Out);
        return o;
    }
    if (!run.ErrTail.empty()) o.Error += ": " + run.ErrTail;
    return o;
}
