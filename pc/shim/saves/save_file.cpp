#include "pc/save_file.h"

#include "pc/checksum.h"
#include "pc/log_channels.h"
#include "pc/manifest.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "shared/le_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char SAVE_MAGIC[8] = {'Q', 'Z', 'K', 'S', 'A', 'V', 'E', 0};
enum { PATH_CAP = 1100 };



int withSuffix(char* out, const char* path, const char* suffix) {
    int n = snprintf(out, PATH_CAP, "%s%s", path, suffix);
    return n > 0 && n < PATH_CAP;
}

bool writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

// Writes the temporary file whole and on disk; 0 or the errno of the failure.
int writeTemp(const char* tmp, const uint8_t* buf, size_t len, bool* opened) {
    int fd = portCreateTemp(tmp, nullptr, 0);
    if (fd < 0) return errno ? errno : EIO;
    *opened = true;
    int err = 0;
    if (!writeAll(fd, buf, len)) err = errno ? errno : EIO;
    if (!err && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && !err) err = errno;
    return err;
}

// SAVE_OK when the file at path is a whole save, else what is wrong with it;
// errno tells why when it is SAVE_UNREADABLE.
int checkWhole(const char* path) {
    size_t len = 0;
    uint8_t* bytes = saveReadWhole(path, SAVE_MAX_READ, &len);
    if (!bytes) return errno == ENOENT ? SAVE_MISSING : SAVE_UNREADABLE;
    SaveFile f;
    const int rc = saveFileDecode(bytes, len, &f);
    free(bytes);
    return rc;
}

// The name of path and its .bak at which something that is not a file (a
// pipe, a folder, a device) stands, with what it is in kind: the renames of
// a save would put it away without a word. Null when there is none.
const char* notFileAmong(const char* path, const char* bak, bool keep, char* kind, size_t cap) {
    if (portNotFile(path, kind, cap)) return path;
    if (keep && portNotFile(bak, kind, cap)) return bak;
    return nullptr;
}

// Puts the whole temporary copy tmp in path's place, the file there kept as
// bak when keep. SAVE_OK, or SAVE_CANNOT_WRITE with the line in why and tmp
// left where it is.
int putInPlace(const char* tmp, const char* path, const char* bak, bool keep, char* why, size_t cap) {
    // A damaged current file is not kept, so a good ".bak" from an earlier save survives it.
    // A whole one that cannot be kept is not replaced: it may be the only copy of that save.
    if (keep && rename(path, bak) != 0) {
        snprintf(why, cap, "cannot write %s: the file there cannot be kept as %s (%s), so it is not replaced\n", path,
                 bak, strerror(errno));
        return SAVE_CANNOT_WRITE;
    }
    if (rename(tmp, path) != 0) {
        snprintf(why, cap, "cannot move %s to %s: %s\n", tmp, path, strerror(errno));
        return SAVE_CANNOT_WRITE;
    }
    saveSyncFolderOf(path);
    return SAVE_OK;
}

// Reads and decodes one file into `file`; the code of the first failure,
// with what the system or the size said of it in `detail` (empty for the
// container's own faults). What is there in place of a file is said: the
// player would find the save gone without a word, and no save replaces it.
int readOne(const char* path, SaveFile* file, char* detail, size_t cap) {
    detail[0] = 0;
    size_t len = 0;
    uint8_t* bytes = saveReadWhole(path, SAVE_MAX_READ, &len);
    const int err = errno;
    char kind[64];
    struct stat st;
    if (!bytes && portNotFile(path, kind, sizeof kind)) {
        plogLine(kLogSaves, "%s: %s; it is read as missing, and no save replaces it\n", path, kind);
        return SAVE_NOT_FILE;
    }
    if (!bytes && err == ENOENT) return SAVE_MISSING;
    if (!bytes && err == EFBIG && stat(path, &st) == 0) {
        snprintf(detail, cap, ": %lld bytes, more than the %d a save may have", (long long)st.st_size, SAVE_MAX_READ);
        return SAVE_TOO_LARGE;
    }
    if (!bytes) {
        snprintf(detail, cap, ": %s", strerror(err));
        return SAVE_UNREADABLE;
    }
    int rc = saveFileDecode(bytes, len, file);
    if (rc == SAVE_TOO_LONG) snprintf(detail, cap, ": %zu bytes, %u expected", len, unsigned(leU32(bytes + 20)));
    if (rc != SAVE_OK) {
        free(bytes);
        return rc;
    }
    file->owned = bytes;
    return SAVE_OK;
}

}  // namespace

int saveFileAdd(SaveFile* file, const char* tag, const void* data, uint32_t size) {
    if (file->count >= SAVE_MAX_SECTIONS) {
        plogLine(kLogSaves, "section %.4s dropped: the save already holds %d sections (the most a file takes)\n", tag,
                 SAVE_MAX_SECTIONS);
        return 0;
    }
    SaveSection& s = file->sec[file->count++];
    memcpy(s.tag, tag, 4);
    s.size = size;
    s.data = static_cast<const uint8_t*>(data);
    return 1;
}

const SaveSection* saveFileFind(const SaveFile* file, const char* tag) {
    for (int i = 0; i < file->count; i++)
        if (memcmp(file->sec[i].tag, tag, 4) == 0) return &file->sec[i];
    return nullptr;
}

size_t saveFileEncode(const SaveFile* file, uint8_t* out, size_t cap) {
    size_t total = SAVE_MIN_SIZE;
    for (int i = 0; i < file->count; i++) total += 8 + size_t(file->sec[i].size);
    if (!out || cap < total) return total;
    memcpy(out, SAVE_MAGIC, 8);
    leSet32(out + 8, file->formatVersion ? file->formatVersion : 1);
    leSet32(out + 12, file->portVersion ? file->portVersion : 1);
    leSet32(out + 16, uint32_t(file->count));
    leSet32(out + 20, uint32_t(total));
    size_t at = SAVE_HEADER_SIZE;
    for (int i = 0; i < file->count; i++) {
        const SaveSection& s = file->sec[i];
        memcpy(out + at, s.tag, 4);
        leSet32(out + at + 4, s.size);
        if (s.size) memcpy(out + at + 8, s.data, s.size);
        at += 8 + s.size;
    }
    leSet32(out + at, crc32Of(out, at));
    return total;
}

int saveFileDecode(const uint8_t* buf, size_t len, SaveFile* out) {
    memset(out, 0, sizeof *out);
    if (!buf || len < SAVE_MIN_SIZE) return SAVE_CUT_SHORT;
    if (memcmp(buf, SAVE_MAGIC, 8) != 0) return SAVE_NOT_QZKSAVE;
    uint32_t format = leU32(buf + 8);
    if (format != 1 && format != 2) return SAVE_NEWER_FORMAT;
    if (leU32(buf + 20) < len) return SAVE_TOO_LONG;
    if (leU32(buf + 20) != len) return SAVE_CUT_SHORT;
    if (crc32Of(buf, len - 4) != leU32(buf + len - 4)) return SAVE_CHECKSUM;
    uint32_t count = leU32(buf + 16);
    if (count > SAVE_MAX_SECTIONS) return SAVE_BAD_SECTIONS;
    out->formatVersion = format;
    out->portVersion = leU32(buf + 12);
    SaveSection secs[SAVE_MAX_SECTIONS];
    size_t at = SAVE_HEADER_SIZE;
    const size_t end = len - 4;
    for (uint32_t i = 0; i < count; i++) {
        if (at + 8 > end) return SAVE_BAD_SECTIONS;
        uint32_t size = leU32(buf + at + 4);
        if (size > end - at - 8) return SAVE_BAD_SECTIONS;
        memcpy(secs[i].tag, buf + at, 4);
        secs[i].size = size;
        secs[i].data = buf + at + 8;
        at += 8 + size_t(size);
    }
    if (at != end) return SAVE_BAD_SECTIONS;
    out->count = int(count);
    memcpy(out->sec, secs, sizeof(SaveSection) * count);
    return SAVE_OK;
}

const char* saveFileErrorName(int code) {
    switch (code) {
    case SAVE_OK: return "ok";
    case SAVE_MISSING: return "missing";
    case SAVE_CUT_SHORT: return "cut short";
    case SAVE_NOT_QZKSAVE: return "not a qzksave";
    case SAVE_NEWER_FORMAT: return "newer format";
    case SAVE_CHECKSUM: return "checksum mismatch";
    case SAVE_BAD_SECTIONS: return "bad section table";
    case SAVE_CANNOT_WRITE: return "cannot write";
    case SAVE_NOT_FILE: return "not a file";
    case SAVE_TOO_LARGE: return "too large";
    case SAVE_UNREADABLE: return "cannot be read";
    case SAVE_TOO_LONG: return "too long";
    default: return "?";
    }
}

namespace {
int keepAside(const char* tmp, const char* path, char* kept, size_t cap);

// A save a newer version of the program wrote is whole to that version
// and may be the only copy of it: before anything takes its place it is
// set aside, said once, not dropped as a damaged one is, nor rotated out as
// the next save's .bak would be. 0, with the line in why, when it cannot be.
int keepNewerSave(const char* path, char* why, size_t cap) {
    char kept[PATH_CAP];
    if (!keepAside(path, path, kept, sizeof kept)) {
        snprintf(why, cap, "cannot write %s: it holds a save of a newer version of the program, which cannot be "
                           "kept beside it (%s), so it is not replaced\n", path, strerror(errno));
        return 0;
    }
    plogLine(kLogSaves, "%s holds a save of a newer version of the program: it is kept as %s\n", path, kept);
    return 1;
}

// A file at the name of the save's temporary copy is none this run made:
// the start left it there (it could not be read, or not be put in its
// place), and it may be the only copy of a save. It is kept aside, said
// once, rather than emptied by the write; 0, with the line in why, when it
// cannot be.
int keepStrayCopy(const char* tmp, const char* path, char* why, size_t cap) {
    struct stat st;
    char kept[PATH_CAP];
    if (lstat(tmp, &st) != 0 || !S_ISREG(st.st_mode)) return 1;
    if (!keepAside(tmp, path, kept, sizeof kept)) {
        snprintf(why, cap, "cannot write %s: %s, which may hold a save, cannot be kept aside (%s), so it is not replaced\n",
                 path, tmp, strerror(errno));
        return 0;
    }
    plogLine(kLogSaves, "%s, which an earlier run left and may hold a save, is kept as %s before %s is written\n", tmp,
             kept, path);
    return 1;
}
}  // namespace

int saveFileWriteQuiet(const char* path, const SaveFile* file, char* why, size_t cap) {
    char tmp[PATH_CAP], bak[PATH_CAP];
    if (!path || !withSuffix(tmp, path, ".tmp") || !withSuffix(bak, path, ".bak")) {
        snprintf(why, cap, "cannot write %s: %s\n", path ? path : "(no path)", "the path is too long");
        return SAVE_CANNOT_WRITE;
    }
    const int current = checkWhole(path);
    const int readErr = errno;
    const bool keep = current == SAVE_OK;
    char kind[64];
    if (const char* refused = notFileAmong(path, bak, keep, kind, sizeof kind)) {
        snprintf(why, cap, "cannot write %s: %s\n", refused, kind);
        return SAVE_CANNOT_WRITE;
    }
    // What the system will not let be read may be a whole save, the only
    // copy of it: it is neither kept as the .bak, over an earlier good one,
    // nor written over. A file standing where a folder of the path goes
    // leaves no save there, and the write fails on its own.
    if (current == SAVE_UNREADABLE && readErr != ENOTDIR) {
        snprintf(why, cap, "cannot write %s: the file there cannot be read (%s), so it is not replaced\n", path,
                 strerror(readErr));
        return SAVE_CANNOT_WRITE;
    }
    if (current == SAVE_NEWER_FORMAT && !keepNewerSave(path, why, cap)) return SAVE_CANNOT_WRITE;
    if (!keepStrayCopy(tmp, path, why, cap)) return SAVE_CANNOT_WRITE;
    size_t len = saveFileEncode(file, nullptr, 0);
    uint8_t* buf = static_cast<uint8_t*>(malloc(len));
    if (!buf) {
        snprintf(why, cap, "cannot write %s: %s\n", tmp, strerror(ENOMEM));
        return SAVE_CANNOT_WRITE;
    }
    saveFileEncode(file, buf, len);
    bool opened = false;
    int err = writeTemp(tmp, buf, len, &opened);
    free(buf);
    if (err) {
        if (opened) unlink(tmp);
        snprintf(why, cap, "cannot write %s: %s\n", tmp, strerror(err));
        return SAVE_CANNOT_WRITE;
    }
    if (putInPlace(tmp, path, bak, keep, why, cap) == SAVE_OK) return SAVE_OK;
    unlink(tmp);
    return SAVE_CANNOT_WRITE;
}

namespace {

// Moves the whole copy tmp beside the save at path (portKeepAside), so that
// the move survives a loss of power. The name it took, or 0 with tmp left
// where it is.
int keepAside(const char* tmp, const char* path, char* kept, size_t cap) {
    if (!portKeepAside(tmp, path, kept, cap)) return 0;
    saveSyncFolderOf(path);
    return 1;
}

// Says that the whole copy tmp (`what` it is) is kept beside the save, and
// why, or that it stays at its name when it cannot be moved. With no save
// there, it is kept beside none, and said so.
void sayKept(const char* tmp, const char* what, const char* path, const char* why) {
    char kept[PATH_CAP];
    struct stat st;
    if (!keepAside(tmp, path, kept, sizeof kept))
        plogLine(kLogSaves, "%s, %s that a kill or a crash kept from its place, is left as it is (%s): %s\n", tmp, what,
                 strerror(errno), why);
    else if (lstat(path, &st) != 0 && errno == ENOENT)
        plogLine(kLogSaves, "%s, %s that a kill or a crash kept from its place, is kept as %s, and there is no %s: %s\n",
                 tmp, what, kept, path, why);
    else
        plogLine(kLogSaves, "%s, %s that a kill or a crash kept from its place, is kept as %s beside %s: %s\n", tmp,
                 what, kept, path, why);
}

bool datedBefore(const struct stat& a, const struct stat& b) {
    return a.st_mtim.tv_sec < b.st_mtim.tv_sec ||
           (a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec < b.st_mtim.tv_nsec);
}

}  // namespace

void saveSumOfPath(const char* path, SaveSum* sum) {
    *sum = {SUM_MISSING, 0, 0};
    size_t len = 0;
    uint8_t* bytes = saveReadWhole(path, SAVE_MAX_READ, &len);
    if (!bytes) {
        if (errno != ENOENT) sum->kind = SUM_UNKNOWN;
        return;
    }
    *sum = {SUM_BYTES, uint32_t(len), tdHash(bytes, len)};
    free(bytes);
}

int saveFileSumOf(const SaveFile* file, SaveSum* sum) {
    const size_t len = saveFileEncode(file, nullptr, 0);
    uint8_t* buf = static_cast<uint8_t*>(malloc(len));
    if (!buf) return 0;
    saveFileEncode(file, buf, len);
    *sum = {SUM_BYTES, uint32_t(len), tdHash(buf, len)};
    free(buf);
    return 1;
}

bool saveSumSame(const SaveSum& a, const SaveSum& b) {
    if (a.kind == SUM_UNKNOWN || a.kind != b.kind) return false;
    return a.kind == SUM_MISSING || (a.size == b.size && a.hash == b.hash);
}

void saveFileTakeLeftover(const char* path, const char* what, SaveFits fits, int key) {
    char tmp[PATH_CAP], bak[PATH_CAP], kind[64], why[SAVE_WHY_MAX], note[PATH_CAP + 80];
    struct stat left, now;
    if (!path || !withSuffix(tmp, path, ".tmp") || !withSuffix(bak, path, ".bak")) return;
    if (lstat(tmp, &left) != 0 || !S_ISREG(left.st_mode)) return;
    SaveFile copy;
    const int rc = readOne(tmp, &copy, why, sizeof why);
    // What cannot be read may be whole: it is not removed unseen.
    if (rc == SAVE_UNREADABLE) {
        plogLine(kLogSaves, "%s, left by a write that a kill or a crash cut off, cannot be read%s; it is left as it is\n",
                 tmp, why);
        return;
    }
    // A newer version's save is whole to that version, and may be the only
    // copy of the latest save: this one cannot put it in its place.
    if (rc == SAVE_NEWER_FORMAT) {
        sayKept(tmp, "a save of a newer version of the program", path,
                "this version cannot read it, so it does not take this save's place");
        return;
    }
    if (rc != SAVE_OK) {
        // A copy that is not whole holds no save: the save is as before.
        if (lstat(path, &now) != 0 && errno == ENOENT)
            snprintf(note, sizeof note, "it is not whole (%s), and there is no %s, as before that write",
                     saveFileErrorName(rc), path);
        else
            snprintf(note, sizeof note, "it is not whole (%s), and %s is as before that write", saveFileErrorName(rc),
                     path);
        portRemoveLeftover(tmp, kLogSaves, note);
        return;
    }
    char other[160];
    const bool fitting = !fits || fits(&copy, key, other, sizeof other);
    saveFileFree(&copy);
    if (!fitting) {
        snprintf(note, sizeof note, "%s, so it does not take this save's place", other);
        sayKept(tmp, what, path, note);
        return;
    }
    const int current = checkWhole(path);
    // A newer version's save is whole to that version, and is weighed
    // against the copy as any whole save is.
    if (current == SAVE_OK || current == SAVE_NEWER_FORMAT) {
        SaveSum a, b;
        saveSumOfPath(tmp, &a);
        saveSumOfPath(path, &b);
        if (saveSumSame(a, b)) {
            snprintf(note, sizeof note, "it is the same as %s, which is kept", path);
            portRemoveLeftover(tmp, kLogSaves, note);
            return;
        }
        // The copy is written after the save it replaces: one dated before
        // the save tells of a clock set back or of files copied by hand, and
        // which of the two the player made last cannot be told.
        if (stat(path, &now) == 0 && datedBefore(left, now)) {
            // The file is named, as it is a save or the card file.
            snprintf(note, sizeof note,
                     "both are whole and differ, and the copy is dated before %s, so which is the later cannot be "
                     "told; it is kept as it is",
                     path);
            sayKept(tmp, what, path, note);
            return;
        }
    } else if (current == SAVE_UNREADABLE && !portNotFile(path, kind, sizeof kind)) {
        snprintf(note, sizeof note, "%s is there and cannot be read, so it is kept as it is", path);
        sayKept(tmp, what, path, note);
        return;
    }
    // Whole, it is the save the player made last: the write is finished as
    // it would have ended.
    const bool keep = current == SAVE_OK;
    const char* refused = notFileAmong(path, bak, keep, kind, sizeof kind);
    if (refused) snprintf(why, sizeof why, "%s: %s\n", refused, kind);
    if (refused || (current == SAVE_NEWER_FORMAT && !keepNewerSave(path, why, sizeof why)) ||
        putInPlace(tmp, path, bak, keep, why, sizeof why) != SAVE_OK) {
        plogLine(kLogSaves, "%s, %s that a kill or a crash kept from its place, is left as it is: %s", tmp, what, why);
        return;
    }
    plogLine(kLogSaves, "%s, %s that a kill or a crash kept from its place, is now %s%s%s\n", tmp, what, path,
             keep ? "; the one before it is " : "", keep ? bak : "");
}

int saveFileWrite(const char* path, const SaveFile* file) {
    char why[SAVE_WHY_MAX];
    int rc = saveFileWriteQuiet(path, file, why, sizeof why);
    if (rc != SAVE_OK) plogLine(kLogSaves, "%s", why);
    return rc;
}

int saveFileRead(const char* path, SaveFile* file) {
    memset(file, 0, sizeof *file);
    char bak[PATH_CAP];
    if (!path || !withSuffix(bak, path, ".bak")) return SAVE_MISSING;
    char detail[200], unused[200];
    int first = readOne(path, file, detail, sizeof detail);
    if (first == SAVE_OK) return SAVE_OK;
    int second = readOne(bak, file, unused, sizeof unused);
    if (second == SAVE_OK) {
        file->usedBackup = 1;
        plogLine(kLogSaves, "%s is unusable (%s%s); using the previous copy %s\n", path, saveFileErrorName(first),
                 detail, bak);
        return SAVE_OK;
    }
    memset(file, 0, sizeof *file);
    if (first == SAVE_MISSING || first == SAVE_NOT_FILE) return first;
    plogLine(kLogSaves, "%s is unusable (%s%s) and has no good previous copy\n", path, saveFileErrorName(first),
             detail);
    return first;
}

void saveFileFree(SaveFile* file) {
    if (!file) return;
    free(file->owned);
    memset(file, 0, sizeof *file);
}

uint8_t* saveReadWhole(const char* path, size_t max, size_t* len) {
    *len = 0;
    int fd = portOpenFile(path, nullptr, 0);
    if (fd < 0) return nullptr;
    struct stat st;
    int err = fstat(fd, &st) != 0 ? errno : uint64_t(st.st_size) > max ? EFBIG : 0;
    size_t size = err ? 0 : size_t(st.st_size);
    uint8_t* buf = err ? nullptr : static_cast<uint8_t*>(malloc(size ? size : 1));
    if (!err && !buf) err = ENOMEM;
    size_t got = 0;
    while (!err && got < size) {
        ssize_t k = read(fd, buf + got, size - got);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) err = errno;
        if (k <= 0) break;
        got += size_t(k);
    }
    close(fd);
    if (err) {
        free(buf);
        errno = err;
        return nullptr;
    }
    *len = got;
    return buf;
}

void saveSyncFolderOf(const char* path) {
    char dir[PATH_CAP];
    const char* slash = strrchr(path, '/');
    if (!slash) {
        strcpy(dir, ".");
    } else {
        size_t n = size_t(slash - path);
        if (n >= sizeof dir) return;
        memcpy(dir, path, n);
        dir[n] = 0;
        if (n == 0) strcpy(dir, "/");
    }
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}
