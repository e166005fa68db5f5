// The analyser run as a person runs it, for the benchmarks that time the whole program: its output
// thrown away, its processor time (user and system) taken from the kernel.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

// Runs the analyser with Args; false when it could not be run or did not exit 0. CpuSeconds, when
// given, becomes the process's processor time.
inline bool RunAnalyser(std::vector<std::string> Args, double* CpuSeconds = nullptr) {
    Args.insert(Args.begin(), ANALYSE_EXE);
    std::vector<char*> argv;
    for (std::string& a : Args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    const auto seconds = [](const timeval& T) { return double(T.tv_sec) + double(T.tv_usec) * 1e-6; };
    if (CpuSeconds != nullptr) *CpuSeconds = seconds(use.ru_utime) + seconds(use.ru_stime);
    return true;
}
