// Read handles on the disc image. Each keeps its own position and reads with
// positional reads, so the data, XA and stream readers never share an offset.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "pc/cd_host.h"
#include "pc/disc_picker.h"

namespace {

// The sound's reads come from the vertical-blank thread.
std::atomic<int64_t> gBytesRead{0};

int fail(int64_t* bad, int64_t sector) {
    if (bad) *bad = sector;
    return 0;
}

}  // namespace

CdHandle* cdHandleOpen(const char* path, char* why, size_t cap) {
    int fd = dfdDescriptor(path, why, cap);
    if (fd < 0) return nullptr;
    CdHandle* h = (CdHandle*)malloc(sizeof(CdHandle));
    if (!h) {
        close(fd);
        if (why && cap) snprintf(why, cap, "%s", strerror(ENOMEM));
        return nullptr;
    }
    h->fd = fd;
    h->pos = 0;
    h->map = nullptr;
    h->mapSize = 0;
    struct stat st{};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* m = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_SHARED, fd, 0);
        if (m != MAP_FAILED) {
            h->map = (const uint8_t*)m;
            h->mapSize = st.st_size;
        }
    }
    return h;
}

void cdHandleClose(CdHandle* h) {
    if (!h) return;
    if (h->map) munmap((void*)h->map, (size_t)h->mapSize);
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
    if (h->map) {
        int64_t have = h->pos < h->mapSize ? h->mapSize - h->pos : 0;
        size_t take = (int64_t)n < have ? n : (size_t)have;
        if (take) memcpy(buf, h->map + h->pos, take);
        h->pos += (int64_t)take;
        gBytesRead += (int64_t)take;
        return (int64_t)take;
    }
    size_t got = 0;
    while (got < n) {
        ssize_t r = pread(h->fd, (uint8_t*)buf + got, n - got, (off_t)(h->pos + (int64_t)got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return got ? (int64_t)got : -1;
        if (r == 0) break;
        got += (size_t)r;
    }
    h->pos += (int64_t)got;
    gBytesRead += (int64_t)got;
    return (int64_t)got;
}

int64_t cdHandleReadv(CdHandle* h, const struct iovec* iov, int count) {
    if (!h || count < 0) return -1;
    struct iovec rest[IOV_MAX];
    if (count > IOV_MAX) return -1;
    memcpy(rest, iov, sizeof(struct iovec) * (size_t)count);
    int first = 0;
    int64_t got = 0;
    while (first < count) {
        ssize_t r = preadv(h->fd, rest + first, count - first, (off_t)(h->pos + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            if (got == 0) return -1;
            break;
        }
        if (r == 0) break;
        got += r;
        // Step over what was filled, then resume inside the partly filled entry.
        while (first < count && (size_t)r >= rest[first].iov_len) r -= (ssize_t)rest[first++].iov_len;
        if (first < count) {
            rest[first].iov_base = (uint8_t*)rest[first].iov_base + r;
            rest[first].iov_len -= (size_t)r;
        }
    }
    h->pos += got;
    gBytesRead += got;
    return got;
}

int cdHandleReadUser(CdHandle* h, int64_t first, int32_t count, uint8_t* buf, int64_t* bad) {
    enum { kRaw = 2352, kUser = 2048, kUserAt = 24, kGap = kRaw - kUser, kBatch = 256 };
    int64_t failed = first;
    if (!h || first < 0) return fail(bad, failed);
    if (h->map) {
        for (int32_t i = 0; i < count; i++) {
            int64_t at = (first + i) * kRaw + kUserAt;
            if (at + kUser > h->mapSize) return fail(bad, first + i);
            memcpy(buf + (size_t)i * kUser, h->map + at, kUser);
            gBytesRead += kUser;
        }
        h->pos = (first + count) * kRaw;
        return 1;
    }
    static uint8_t gap[kGap];
    struct iovec iov[2 * kBatch];
    for (int32_t done = 0; done < count;) {
        int32_t n = count - done < kBatch ? count - done : kBatch;
        int64_t sector = first + done;
        int v = 0;
        for (int32_t i = 0; i < n; i++) {
            if (i > 0) iov[v++] = {gap, kGap};
            iov[v++] = {buf + (size_t)(done + i) * kUser, kUser};
        }
        int64_t want = (int64_t)n * kRaw - kGap;
        int64_t got = cdHandleSeek(h, sector * kRaw + kUserAt) == 0 ? cdHandleReadv(h, iov, v) : -1;
        if (got < want) return fail(bad, sector + (got < 0 ? 0 : (got + kGap) / kRaw));
        done += n;
    }
    return 1;
}

int64_t cdHandleBytesRead() { return gBytesRead.load(); }
