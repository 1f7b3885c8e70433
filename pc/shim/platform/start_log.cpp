#include "pc/disc_picker.h"

#include "pc/plog.h"
#include "pc/port_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum { LOG_NAME_LENGTH = 23, MAX_LOGS = 256, STDOUT_BUFFER = 4096 };

// The standard error the program was started with, kept when the log takes
// its place.
int gStartErr = STDERR_FILENO;

bool digits(const char* s, int n) {
    for (int i = 0; i < n; i++)
        if (!isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

void pruneLogs(const char* folder) {
    DIR* d = opendir(folder);
    if (!d) return;
    char* names[MAX_LOGS];
    int count = 0;
    while (struct dirent* e = readdir(d)) {
        if (count >= MAX_LOGS) break;
        if (!dpLogIsName(e->d_name)) continue;
        names[count] = strdup(e->d_name);
        if (names[count]) count++;
    }
    closedir(d);
    int remove[MAX_LOGS];
    dpLogPlan(names, count, DP_LOG_KEEP, remove);
    for (int i = 0; i < count; i++) {
        char path[PORT_PATH_MAX];
        if (remove[i] && portJoin(path, sizeof path, folder, names[i])) unlink(path);
        free(names[i]);
    }
}

}  // namespace

int dpLogName(const struct tm* when, char* out, size_t room) {
    if (!when || !out) return 0;
    int n = snprintf(out, room, "qzk-%04d%02d%02d-%02d%02d%02d.log", when->tm_year + 1900, when->tm_mon + 1,
                     when->tm_mday, when->tm_hour, when->tm_min, when->tm_sec);
    return n == LOG_NAME_LENGTH && static_cast<size_t>(n) < room ? 1 : 0;
}

int dpLogIsName(const char* name) {
    return name && strlen(name) == LOG_NAME_LENGTH && strncmp(name, "qzk-", 4) == 0 && digits(name + 4, 8) &&
                   name[12] == '-' && digits(name + 13, 6) && strcmp(name + 19, ".log") == 0
               ? 1
               : 0;
}

int dpLogPlan(const char* const* names, int count, int keep, int* remove) {
    int removed = 0;
    for (int i = 0; i < count; i++) {
        int newer = 0;
        for (int j = 0; j < count; j++)
            if (j != i && strcmp(names[j], names[i]) > 0) newer++;
        remove[i] = newer >= keep ? 1 : 0;
        removed += remove[i];
    }
    return removed;
}

void startLog(const char* logsFolder) {
    if (!logsFolder || !portMkdirs(logsFolder)) return;
    time_t now = time(nullptr);
    struct tm local;
    char name[32], path[PORT_PATH_MAX];
    if (!localtime_r(&now, &local) || !dpLogName(&local, name, sizeof name) ||
        !portJoin(path, sizeof path, logsFolder, name))
        return;
    char why[2 * PORT_PATH_MAX + 64];
    // A second start in the same second adds to the first one's log; a link
    // at the log's name is never followed, so nothing outside the logs
    // folder is written.
    int fd = portAppendFile(path, why, sizeof why);
    if (fd < 0) {
        // The run goes on writing to the terminal; a pipe, a folder or a
        // link (symbolic or hard) that holds the log's name is said there, a
        // full or locked folder not.
        if (errno == ELOOP || errno == EMLINK || portNotFile(path, nullptr, 0))
            fprintf(stderr, "log: cannot write %s\n", why);
        return;
    }
    if (!plogTeeToLogcat(name)) {
        fflush(stdout);
        fflush(stderr);
        if (gStartErr == STDERR_FILENO) gStartErr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        bool moved = dup2(fd, STDERR_FILENO) >= 0 && dup2(fd, STDOUT_FILENO) >= 0;
        close(fd);
        if (!moved) return;
        setvbuf(stderr, nullptr, _IONBF, 0);
        // With a buffer of its own, the C library takes line mode even after
        // earlier output.
        static char stdoutBuffer[STDOUT_BUFFER];
        setvbuf(stdout, stdoutBuffer, _IOLBF, sizeof stdoutBuffer);
    } else {
        close(fd);
    }
    pruneLogs(logsFolder);
}

void startLogTellTerminal(const char* title, const char* message) {
    if (gStartErr < 0 || !message) return;
    if (gStartErr == STDERR_FILENO) fflush(stderr);
    dprintf(gStartErr, "%s: %s\n", title, message);
}
