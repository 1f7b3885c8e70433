// The limits of the files read whole, by kind, and the one reader that holds
// a file to its limit without ever taking a larger one into memory.
#include "pc/file_limits.h"

#include "pc/port_paths.h"
#include "pc/why_text.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Limit {
    uint32_t bytes;
    const char* what;  // the file, as a refusal names it
};

const Limit kLimits[FILE_KIND_COUNT] = {
    {FILE_DATA_TEXT_MAX, "a data file"},      {FILE_JSON_MAX, "a JSON document"},
    {FILE_MOD_JSON_MAX, "a mod.json"},        {FILE_PICTURE_MAX, "a picture"},
    {FILE_CARD_FACE_MAX, "a card's face"},    {FILE_MODEL_MAX, "a model's file"},
    {FILE_DISC_FORM_MAX, "a file in the disc's form"}, {FILE_SETTINGS_MAX, "a settings file"},
};

}  // namespace

size_t fileLimit(int kind) { return kind >= 0 && kind < FILE_KIND_COUNT ? kLimits[kind].bytes : 0; }

int fileTooLarge(int kind, uint64_t size, char* why, size_t cap) {
    const Limit& l = kLimits[kind >= 0 && kind < FILE_KIND_COUNT ? kind : 0];
    return whyFail(why, cap, "%s%" PRIu64 " bytes, more than the %u MB (%u bytes) %s may hold", size ? "" : "more than ",
                   size ? size : (uint64_t)l.bytes, l.bytes >> 20, l.bytes, l.what);
}

int fileReadWhole(const char* path, int kind, uint8_t** out, size_t* len, char* why, size_t cap) {
    *out = nullptr;
    if (len) *len = 0;
    if (why && cap) why[0] = 0;
    const size_t max = fileLimit(kind);
    const int fd = path ? portOpenFile(path, why, cap) : -1;
    if (fd < 0 && path && errno == ENOENT) {
        if (why && cap) why[0] = 0;
        return 0;
    }
    if (fd < 0) return -1;
    struct stat st;
    int err = fstat(fd, &st) != 0 ? errno : 0;
    if (!err && (uint64_t)st.st_size > max) {
        close(fd);
        fileTooLarge(kind, (uint64_t)st.st_size, why, cap);
        errno = EFBIG;
        return -1;
    }
    // Read to the end, not to the size seen: a file that shrinks meanwhile
    // ends early, and one that grows stops one byte past the limit. The byte
    // past the room holds the NUL.
    size_t room = err ? 0 : (size_t)st.st_size + 1, n = 0;
    uint8_t* buf = err ? nullptr : (uint8_t*)malloc(room + 1);
    if (!err && !buf) err = ENOMEM;
    while (!err) {
        if (n == room) {
            if (room > max) break;
            const size_t want = 2 * room < max + 1 ? 2 * room : max + 1;
            uint8_t* grown = (uint8_t*)realloc(buf, want + 1);
            if (!grown) {
                err = ENOMEM;
                break;
            }
            buf = grown;
            room = want;
        }
        const ssize_t got = read(fd, buf + n, room - n);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) err = errno;
        if (got <= 0) break;
        n += (size_t)got;
    }
    close(fd);
    if (!err && n > max) {
        free(buf);
        fileTooLarge(kind, 0, why, cap);
        errno = EFBIG;
        return -1;
    }
    if (err) {
        free(buf);
        whyFail(why, cap, "cannot be read (%s)", strerror(err));
        errno = err;
        return -1;
    }
    buf[n] = 0;
    *out = buf;
    if (len) *len = n;
    return 1;
}
