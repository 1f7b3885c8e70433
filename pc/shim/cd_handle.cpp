// Read handles on the disc image. Each keeps its own position and reads with
// positional reads, so the data, XA and stream readers never share an offset.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "pc/cd_host.h"

namespace {

// "/proc/self/fd/N" (decimal figures only, N at most 100000): the number, else -1.
int procFd(const char* path) {
    static const char kPrefix[] = "/proc/self/fd/";
    if (strncmp(path, kPrefix, sizeof kPrefix - 1) != 0) return -1;
    const char* p = path + sizeof kPrefix - 1;
    if (!*p) return -1;
    long v = 0;
    for (; *p; p++) {
        if (*p < '0' || *p > '9') return -1;
        v = v * 10 + (*p - '0');
        if (v > 100000) return -1;
    }
    return (int)v;
}

}  // namespace

CdHandle* cdHandleOpen(const char* path) {
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    int n = procFd(path);
    int fd = n >= 0 ? fcntl(n, F_DUPFD_CLOEXEC, 0) : open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    CdHandle* h = (CdHandle*)malloc(sizeof(CdHandle));
    if (!h) {
        close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    h->fd = fd;
    h->pos = 0;
    return h;
}

void cdHandleClose(CdHandle* h) {
    if (!h) return;
    close(h->fd);
    free(h);
}

int cdHandleSeek(CdHandle* h, int64_t pos) {
    if (!h || pos < 0) return -1;
    h->pos = pos;
    return 0;
}

int64_t cdHandleRead(CdHandle* h, void* buf, size_t n) {
    if (!h) return -1;
    size_t got = 0;
    while (got < n) {
        ssize_t r = pread(h->fd, (uint8_t*)buf + got, n - got, (off_t)(h->pos + (int64_t)got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return got ? (int64_t)got : -1;
        if (r == 0) break;
        got += (size_t)r;
    }
    h->pos += (int64_t)got;
    return (int64_t)got;
}
