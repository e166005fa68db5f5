// peak-of FILE PROGRAM [ARGS...]: runs PROGRAM with this process's standard streams and writes its peak
// resident set, in KB, to FILE; exits with its status. The memory tests run the analyser through this
// small process because a child's peak also counts the process it was forked from, and a test process
// (under the sanitizers above all) is larger than the analyser and grows.
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) return 127;
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage use{};
    if (pid < 0 || wait4(pid, &status, 0, &use) != pid) return 127;
    if (std::FILE* f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "%ld\n", use.ru_maxrss);
        std::fclose(f);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
