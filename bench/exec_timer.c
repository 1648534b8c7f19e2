// Starts a command and reports when it was started and how long it ran:
//   vanto_exec_timer COMMAND [ARGS...]
// prints "<start, µs since the epoch> <exec to exit, µs> <exit status>".
// A clock in a small C program of its own keeps the timer's own start-up
// (a script runtime's, say) out of a figure of a few milliseconds.

#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

static long long micros(clockid_t clock) {
    struct timespec now;
    clock_gettime(clock, &now);
    return (long long)now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s COMMAND [ARGS...]\n", argv[0]);
        return 2;
    }
    const long long wall = micros(CLOCK_REALTIME);
    const long long started = micros(CLOCK_MONOTONIC);
    pid_t child;
    if (posix_spawn(&child, argv[1], NULL, NULL, argv + 1, environ) != 0) {
        perror("posix_spawn");
        return 1;
    }
    int status = 0;
    if (waitpid(child, &status, 0) < 0) {
        perror("waitpid");
        return 1;
    }
    const long long elapsed = micros(CLOCK_MONOTONIC) - started;
    printf("%lld %lld %d\n", wall, elapsed, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
