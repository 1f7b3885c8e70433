// Read handles on the disc image. Each keeps its own position and reads with
// positional reads, so the data, XA and stream readers never share an offset.
// The image is never mapped: a mapped file that shrinks under the program (a
// stick pulled out, a share dropped, the file cut) ends it at the next touch
// of a lost page, while a read of it fails, and is said, as a read.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "pc/cd_host.h"
#include "pc/disc_picker.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

namespace {

// The sound's reads come from the vertical-blank thread.
std::atomic<int64_t> gBytesRead{0};
// An image that fails under the program is said once, whichever handle and
// thread meets it first: the sound and the movies would meet it every frame.
// It stays set while the image is open, so that the caches and the exports
// keep nothing they read after it.
std::atomic<bool> gLossSaid{false};

int fail(int64_t* bad, int64_t sector) {
    if (bad) *bad = sector;
    return 0;
}

// A read that stopped short at byte `at`: when the image held that byte when
// it was opened, the image has failed under the program (err its reason, 0
// for an end of file where it had none), and the first such read says so.
void noteShortRead(const CdHandle* h, int64_t at, int err) {
    if (err == 0 && at >= h->size) return;  // past the end it always had: the caller's own fault
    if (gLossSaid.exchange(true)) return;
    char why[200];
    struct stat st;
    if (err) snprintf(why, sizeof why, "%s", strerror(err));
    else if (fstat(h->fd, &st) != 0) snprintf(why, sizeof why, "%s", strerror(errno));
    else
        snprintf(why, sizeof why, "it has %lld bytes now, %lld when it was opened (cut short, replaced, or its drive gone)",
                 (long long)st.st_size, (long long)h->size);
    plogLine(kLogFiles, "host cd: %s can no longer be read at byte %lld: %s; reads from there on fail\n", h->path,
             (long long)at, why);
}

}  // namespace

CdHandle* cdHandleOpen(const char* path, char* why, size_t cap) {
    int fd = dfdDescriptor(path, why, cap);
    if (fd < 0) return nullptr;
    CdHandle* h = (CdHandle*)malloc(sizeof(CdHandle));
    char* name = strdup(path);
    struct stat st;
    if (!h || !name || fstat(fd, &st) != 0) {
        const int err = errno ? errno : ENOMEM;
        close(fd);
        free(h);
        free(name);
        if (why && cap) snprintf(why, cap, "%s", strerror(err));
        return nullptr;
    }
    *h = CdHandle{fd, 0, st.st_size, name};
    gLossSaid = false;
    return h;
}

void cdHandleClose(CdHandle* h) {
    if (!h) return;
    gLossSaid = false;
    close(h->fd);
    free(h->path);
    free(h);
}

int cdHandleSeek(CdHandle* h, int64_t pos) {
    if (!h || pos < 0) return -1;
    h->pos = pos;
    return 0;
}

int64_t cdHandleReadAt(CdHandle* h, int64_t pos, void* buf, size_t n) {
    if (!h || pos < 0) return -1;
    size_t got = 0;
    while (got < n) {
        ssize_t r = pread(h->fd, (uint8_t*)buf + got, n - got, (off_t)(pos + (int64_t)got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            noteShortRead(h, pos + (int64_t)got, r < 0 ? errno : 0);
            if (r < 0 && got == 0) return -1;
            break;
        }
        got += (size_t)r;
    }
    gBytesRead += (int64_t)got;
    return (int64_t)got;
}

int64_t cdHandleRead(CdHandle* h, void* buf, size_t n) {
    if (!h) return -1;
    const int64_t got = cdHandleReadAt(h, h->pos, buf, n);
    if (got > 0) h->pos += got;
    return got;
}

namespace {

// The scattered read at pos, the handle's position left alone.
int64_t readvAt(CdHandle* h, int64_t pos, const struct iovec* iov, int count) {
    if (!h || count < 0 || pos < 0) return -1;
    struct iovec rest[IOV_MAX];
    if (count > IOV_MAX) return -1;
    memcpy(rest, iov, sizeof(struct iovec) * (size_t)count);
    int first = 0;
    int64_t got = 0;
    while (first < count) {
        ssize_t r = preadv(h->fd, rest + first, count - first, (off_t)(pos + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            noteShortRead(h, pos + got, r < 0 ? errno : 0);
            if (r < 0 && got == 0) return -1;
            break;
        }
        got += r;
        // Step over what was filled, then resume inside the partly filled entry.
        while (first < count && (size_t)r >= rest[first].iov_len) r -= (ssize_t)rest[first++].iov_len;
        if (first < count) {
            rest[first].iov_base = (uint8_t*)rest[first].iov_base + r;
            rest[first].iov_len -= (size_t)r;
        }
    }
    gBytesRead += got;
    return got;
}

}  // namespace

int64_t cdHandleReadv(CdHandle* h, const struct iovec* iov, int count) {
    if (!h) return -1;
    const int64_t got = readvAt(h, h->pos, iov, count);
    if (got > 0) h->pos += got;
    return got;
}

int cdHandleReadUser(CdHandle* h, int64_t first, int32_t count, uint8_t* buf, int64_t* bad) {
    enum { kRaw = 2352, kUser = 2048, kUserAt = 24, kGap = kRaw - kUser, kBatch = 256 };
    if (!h || first < 0) return fail(bad, first);
    // The gaps between the user bytes are read into a buffer of this call's,
    // so reads from several threads never share one.
    uint8_t gap[kGap];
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
        int64_t got = readvAt(h, sector * kRaw + kUserAt, iov, v);
        if (got < want) return fail(bad, sector + (got < 0 ? 0 : (got + kGap) / kRaw));
        done += n;
    }
    h->pos = (first + count) * kRaw;
    return 1;
}

int64_t cdHandleBytesRead() { return gBytesRead.load(); }

int cdHandleLost() { return gLossSaid.load() ? 1 : 0; }
