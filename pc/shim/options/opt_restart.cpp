// The restart: the program re-executes itself at exit with the arguments it
// was started with, and the new process waits (--wait-pid) until the old one
// is gone. Both write their steps to a trace file, which is opened and
// closed for each line, so a crash on either side still leaves what came
// before.
#include "engine/file.h"
#include "pc/opt_system.h"

#include "pc/port_paths.h"
#include "pc/settings.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum { EXE_PATH_MAX = 4095, WAIT_MS = 30000, POLL_MS = 10 };

char gTrace[OPT_SYS_TRACE_MAX + 1];
char* gArgs[OPT_SYS_ARGS_MAX + 1];
int gArgc;
int gRestartPending;
long gWaitedPid;
long gWaitedMs;
int gNoted = 1;

void trace(const char* fmt, ...) {
    if (!gTrace[0]) return;
    char why[OPT_SYS_TRACE_MAX + 128];
    const int fd = portAppendFile(gTrace, why, sizeof why);
    FILE* f = fd >= 0 ? fdopen(fd, "a") : nullptr;
    if (fd >= 0 && !f) {
        snprintf(why, sizeof why, "%s: %s", gTrace, strerror(errno));
        close(fd);
    }
    if (!f) {
        // Said once: the trace is not tried again this run, and the restart
        // goes on without it.
        fprintf(stderr, "system: the restart trace is not kept: cannot write %s\n", why);
        gTrace[0] = 0;
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    vfprintf(f, fmt, ap);
    va_end(ap);
    fputc('\n', f);
    fclose(f);
}

bool wholePid(const char* s, long* out) {
    if (!s || !s[0] || strspn(s, "0123456789") != strlen(s) || strlen(s) > 9) return false;
    *out = strtol(s, nullptr, 10);
    return true;
}

bool processExists(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// An image bundle names itself here; only an absolute path to a regular
// executable file is taken, so the variable cannot point the restart at
// anything else.
const char* bundlePath() {
    const char* p = getenv("APPIMAGE");
    struct stat st;
    if (!p || p[0] != '/' || stat(p, &st) != 0 || !S_ISREG(st.st_mode) || access(p, X_OK) != 0) return nullptr;
    return p;
}

// Whoever opened a descriptor without close-on-exec, the new program does
// not inherit it.
void closeOnExecAll() {
    DIR* d = opendir("/proc/self/fd");
    if (!d) return;
    int own = dirfd(d);
    while (struct dirent* e = readdir(d)) {
        char* end = nullptr;
        long fd = strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end || fd <= 2 || fd == own) continue;
        int flags = fcntl(static_cast<int>(fd), F_GETFD);
        if (flags >= 0) fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
    closedir(d);
}

}  // namespace

int optSysTakeWaitPid(int* argc, char** argv, long* pid) {
    int found = 0, kept = 1;
    for (int i = 1; i < *argc; i++) {
        if (strcmp(argv[i], "--wait-pid") == 0 && i + 1 < *argc) {
            long v = 0;
            if (wholePid(argv[i + 1], &v) && v > 1) {
                *pid = v;
                found = 1;
            }
            i++;
            continue;
        }
        argv[kept++] = argv[i];
    }
    if (*argc > 0) argv[kept] = nullptr;
    if (*argc > 0) *argc = kept;
    return found;
}

long optSysWaitForPid(long pid, int timeoutMs) {
    for (long waited = 0;; waited += POLL_MS) {
        if (!processExists(pid)) return waited;
        if (waited >= timeoutMs) return -1;
        struct timespec ts = {0, POLL_MS * 1000L * 1000L};
        nanosleep(&ts, nullptr);
    }
}

void optionsSystemSetTraceFile(const char* path) {
    gTrace[0] = 0;
    if (path && strlen(path) <= OPT_SYS_TRACE_MAX) snprintf(gTrace, sizeof gTrace, "%s", path);
}

void optionsSystemTakeParent(int* argc, char** argv) {
    long pid = 0;
    if (!optSysTakeWaitPid(argc, argv, &pid)) return;
    unsigned long self = static_cast<unsigned long>(getpid());
    trace("new pid %lu: started, waiting for pid %lu", self, static_cast<unsigned long>(pid));
    gWaitedPid = pid;
    gWaitedMs = optSysWaitForPid(pid, WAIT_MS);
    if (gWaitedMs >= 0)
        trace("new pid %lu: pid %lu was gone after %ld ms", self, static_cast<unsigned long>(pid), gWaitedMs);
    else
        trace("new pid %lu: pid %lu was still there after %ld ms", self, static_cast<unsigned long>(pid),
              static_cast<long>(WAIT_MS));
    gNoted = 0;
}

void optionsSystemSetArgs(int argc, char** argv) {
    gArgc = 0;
    for (int i = 0; i < argc && i < OPT_SYS_ARGS_MAX && argv[i]; i++) gArgs[gArgc++] = argv[i];
    gArgs[gArgc] = nullptr;
}

void optionsSystemRestartNote() {
    if (gNoted) return;
    gNoted = 1;
    trace("new pid %lu: the log is open", static_cast<unsigned long>(getpid()));
    if (gWaitedMs >= 0)
        printf("system: restarted, the old process (pid %lu) was gone after %ld ms\n",
               static_cast<unsigned long>(gWaitedPid), gWaitedMs);
    else
        printf("system: restarted, the old process (pid %lu) was still there after %u ms; going on\n",
               static_cast<unsigned long>(gWaitedPid), static_cast<unsigned>(WAIT_MS));
}

void optionsSystemRestart() {
    gRestartPending = 1;
    optionsSystemQuit();
}

void optionsSystemRestartAtExit() {
    if (!gRestartPending) return;
    gRestartPending = 0;
    // The jobs stop, the settings are written and the file cache's faults
    // are said before the program is replaced: no later exit handler runs
    // after a successful execv.
    expTypesShutdown();
    inputCapFrame();
    fileCacheSayFaults();
    printf("system: restarting\n");
    trace("old pid %lu: restarting", static_cast<unsigned long>(getpid()));
    fflush(nullptr);
    char self[EXE_PATH_MAX + 1];
    const char* path = bundlePath();
    if (!path) {
        ssize_t n = readlink("/proc/self/exe", self, EXE_PATH_MAX);
        if (n > 0) {
            self[n] = 0;
            path = self;
        }
    }
    if (!path && gArgc > 0) path = gArgs[0];
    if (!path) return;
    char* argv[OPT_SYS_ARGS_MAX + 1];
    int n = 0;
    argv[n++] = const_cast<char*>(path);
    for (int i = 1; i < gArgc && n < OPT_SYS_ARGS_MAX; i++) argv[n++] = gArgs[i];
    argv[n] = nullptr;
    closeOnExecAll();
    execv(path, argv);
    int err = errno;
    fprintf(stderr, "system: restart failed (%s, %lu)\n", path, static_cast<unsigned long>(err));
    trace("old: restart failed (%s, %lu)", path, static_cast<unsigned long>(err));
}

void optionsSystemRegisterExit() { atexit(optionsSystemRestartAtExit); }
