// Captures what a piece of code writes to standard output or error.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace qzktest {

inline std::string readAll(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
    return out;
}

// Runs `body` with descriptor `fd` (1 or 2) sent to a temporary file.
inline std::string captureFd(int fd, const std::function<void()>& body) {
    fflush(stdout);
    fflush(stderr);
    FILE* tmp = tmpfile();
    int saved = dup(fd);
    dup2(fileno(tmp), fd);
    body();
    fflush(stdout);
    fflush(stderr);
    dup2(saved, fd);
    close(saved);
    std::string out = readAll(fileno(tmp));
    fclose(tmp);
    return out;
}

// The same in a child process, for behaviour that happens once per process.
inline std::string captureFdInChild(int fd, const std::function<void()>& body) {
    fflush(stdout);
    fflush(stderr);
    FILE* tmp = tmpfile();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(tmp), fd);
        body();
        fflush(stdout);
        fflush(stderr);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::string out = readAll(fileno(tmp));
    fclose(tmp);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "<child failed>";
    return out;
}

}  // namespace qzktest
