#include "pc/port_paths.h"

#include "pc/log_channels.h"
#include "pc/mods.h"
#include "pc/plog.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct KindRow {
    const char* env;
    const char* leaf;
};

const KindRow kKinds[PP_DIR_COUNT] = {
    {"QZK_SETTINGS", "settings.ini"},
    {"QZK_SAVES_DIR", "saves/default"},
    {"QZK_IMPORT_DIR", "import"},
    {"QZK_MODS_DIR", "mods"},
    {"QZK_DATA_DIR", "data"},
    {"QZK_LOGS_DIR", "logs"},
    {"QZK_SCREENSHOTS_DIR", "screenshots"},
    {"QZK_CACHE_DIR", "cache"},
};

bool gResolved = false;
char gExe[PORT_PATH_MAX];
char gBase[PORT_PATH_MAX];
int gPortable = 0;
int gDataWritable = 1;

bool isSep(char c) { return c == '/' || c == '\\'; }

// A failure with its reason in errno, as the callers of the file helpers read it.
int failWith(int err) {
    errno = err;
    return 0;
}

const char* envSet(const char* name) {
    const char* v = getenv(name);
    return v && v[0] ? v : nullptr;
}

int copyFit(char* out, size_t cap, const char* text) {
    size_t n = strlen(text);
    if (!out || n >= cap) {
        if (out && cap) out[0] = 0;
        return 0;
    }
    memcpy(out, text, n + 1);
    return 1;
}

void resolveBase() {
    if (gResolved) return;
    gResolved = true;
    gExe[0] = gBase[0] = 0;
    gPortable = 0;
    if (const char* user = envSet("QZK_USER_DIR")) {
        portPathsPlatform(gExe, sizeof gExe, nullptr, 0);
        size_t n = strlen(user);
        if (n >= 1022) return;
        memcpy(gBase, user, n + 1);
        if (!isSep(gBase[n - 1])) memcpy(gBase + n, "/", 2);
        return;
    }
    // The preference folder is asked for only when not portable: SDL creates
    // it, and a portable copy should leave nothing in the user's home.
    char pref[PORT_PATH_MAX] = "";
    portPathsPlatform(gExe, sizeof gExe, nullptr, 0);
    if (gExe[0]) {
        char marker[PORT_PATH_MAX];
        if (portJoin(marker, sizeof marker, gExe, "portable.txt")) {
            const int fd = portOpenFile(marker, nullptr, 0);
            if (fd >= 0) {
                close(fd);
                gPortable = 1;
            }
        }
    }
    if (!gPortable) portPathsPlatform(nullptr, 0, pref, sizeof pref);
    portPathsChoosePrefDir(gExe, gPortable, pref, gBase, sizeof gBase);
}

// What a file of this mode is when it is not a regular file, in the system's
// words for a folder; null for a regular file.
const char* notFileKind(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return strerror(EISDIR);
    if (S_ISFIFO(mode)) return "Is a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "Is a device, not a file";
    if (S_ISSOCK(mode)) return "Is a socket, not a file";
    return "Is not a file";
}

bool endsWithMcd(const char* name) {
    size_t n = strlen(name);
    return n >= 5 && n <= 255 && strcasecmp(name + n - 4, ".mcd") == 0;
}

// Adds dir to the list when it is a folder not yet listed.
void addDistinctDir(char (*out)[PORT_PATH_MAX], int count, int* n, const char* dir) {
    if (*n >= count || !portIsDir(dir)) return;
    for (int i = 0; i < *n; i++)
        if (strcmp(out[i], dir) == 0) return;
    if (copyFit(out[*n], PORT_PATH_MAX, dir)) (*n)++;
}

void addUnder(char (*out)[PORT_PATH_MAX], int count, int* n, const char* root, const char* leaf) {
    char path[PORT_PATH_MAX];
    if (root && root[0] && portJoin(path, sizeof path, root, leaf)) addDistinctDir(out, count, n, path);
}

}  // namespace

int portJoin(char* out, size_t cap, const char* dir, const char* leaf) {
    if (!leaf) leaf = "";
    if (!dir || !dir[0]) return copyFit(out, cap, leaf);
    size_t d = strlen(dir), l = strlen(leaf);
    bool sep = !isSep(dir[d - 1]);
    size_t total = d + (sep ? 1 : 0) + l;
    if (!out || total >= cap) {
        if (out && cap) out[0] = 0;
        return 0;
    }
    memmove(out, dir, d);
    if (sep) out[d] = '/';
    memcpy(out + d + (sep ? 1 : 0), leaf, l + 1);
    return 1;
}

const char* portPathsEnvName(int kind) {
    return kind >= 0 && kind < PP_DIR_COUNT ? kKinds[kind].env : nullptr;
}

int portPathsResolveWith(int kind, const char* base, const char* overrideValue, char* out, size_t cap) {
    if (kind < 0 || kind >= PP_DIR_COUNT) return 0;
    if (overrideValue && overrideValue[0]) {
        if (!copyFit(out, cap, overrideValue)) return 0;
        if (kind != PP_SETTINGS) {
            size_t n = strlen(out);
            while (n > 1 && isSep(out[n - 1])) out[--n] = 0;
        }
        return 1;
    }
    if (!base || !base[0]) return 0;
    return portJoin(out, cap, base, kKinds[kind].leaf);
}

int portPath(int kind, char* out, size_t cap) {
    if (kind < 0 || kind >= PP_DIR_COUNT) return 0;
    resolveBase();
    return portPathsResolveWith(kind, gBase, getenv(kKinds[kind].env), out, cap);
}

int portPathIn(int kind, const char* leaf, char* out, size_t cap) {
    char dir[PORT_PATH_MAX];
    if (!portPath(kind, dir, sizeof dir)) return 0;
    return portJoin(out, cap, dir, leaf);
}

const char* portPathsBase() {
    resolveBase();
    return gBase[0] ? gBase : nullptr;
}

const char* portPathsExeDir() {
    resolveBase();
    return gExe[0] ? gExe : nullptr;
}

int portPathsUnusable(int kind, char* folder, size_t cap, size_t* length, const char** variable, char* why,
                      size_t whyCap) {
    char path[PORT_PATH_MAX];
    if (kind < 0 || kind >= PP_DIR_COUNT) return 0;
    if (why && whyCap) why[0] = 0;
    // The settings file is written through a copy beside it (".tmp"), whose path must fit too.
    if (portPath(kind, path, sizeof path) && (kind != PP_SETTINGS || strlen(path) + 4 < sizeof path)) {
        if (kind == PP_SETTINGS) {
            char* slash = strrchr(path, '/');
            if (!slash) return 0;
            slash[slash == path ? 1 : 0] = 0;
        }
        // The probe file portDirWritable makes has a longer name than the
        // files kept here, so a folder whose path leaves them just room is
        // asked of the system first.
        if (portMkdirs(path) && access(path, W_OK | X_OK) == 0) return 0;
        if (portDirWritable(path, why, whyCap)) return 0;
    }
    const char *own = envSet(kKinds[kind].env), *user = envSet("QZK_USER_DIR");
    const char* asked = own ? own : user ? user : gBase;
    *length = strlen(asked);
    *variable = own ? kKinds[kind].env : user ? "QZK_USER_DIR" : nullptr;
    snprintf(folder, cap, "%s", asked);
    return 1;
}

int portPathsIsPortable() {
    resolveBase();
    return gPortable;
}

void portPathsReset() {
    gResolved = false;
    gDataWritable = 1;
}

int portIsDir(const char* path) {
    struct stat st;
    return path && path[0] && stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int portIsFile(const char* path) {
    struct stat st;
    return path && path[0] && stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int portFileOnly(int fd, char* why, size_t cap) {
    struct stat st;
    const bool seen = fd >= 0 && fstat(fd, &st) == 0;
    const int err = errno;
    const char* kind = seen ? notFileKind(st.st_mode) : strerror(err);
    if (!kind) return fd;
    if (why && cap) snprintf(why, cap, "%s", kind);
    if (fd >= 0) close(fd);
    // Something is there that is not a file: a caller that takes a missing
    // file as no file must not take this one so.
    errno = !seen ? err : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
}

int portNotFile(const char* path, char* why, size_t cap) {
    struct stat st;
    const char* kind = path && path[0] && stat(path, &st) == 0 ? notFileKind(st.st_mode) : nullptr;
    if (kind && why && cap) snprintf(why, cap, "%s", kind);
    return kind ? 1 : 0;
}

int portOpenFile(const char* path, char* why, size_t cap) {
    errno = ENOENT;
    const int opened = path && path[0] ? open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    const int fd = portFileOnly(opened, why, cap);
    // A regular file's reads ignore the flag; it is taken off all the same, so
    // the descriptor is as any plain open would have made it.
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

FILE* portOpenFileStream(const char* path, char* why, size_t cap) {
    const int fd = portOpenFile(path, why, cap);
    FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && !f) {
        if (why && cap) snprintf(why, cap, "%s", strerror(errno));
        close(fd);
    }
    return f;
}

namespace {

// A write's failure as "<path>: <reason>": what is at path when it is no
// file (errno then EISDIR or EINVAL, as portFileOnly leaves it), else the
// system's reason err. -1.
int writeRefused(const char* path, int err, char* why, size_t cap) {
    char kind[64];
    const bool notFile = portNotFile(path, kind, sizeof kind);
    if (why && cap) snprintf(why, cap, "%s: %s", path ? path : "", notFile ? kind : strerror(err));
    errno = !notFile ? err : portIsDir(path) ? EISDIR : EINVAL;
    return -1;
}

// "<path>: <text>" in why, with errno err; -1.
int refusedWith(const char* path, int err, const char* text, char* why, size_t cap) {
    if (why && cap) snprintf(why, cap, "%s: %s", path ? path : "", text);
    errno = err;
    return -1;
}

// Where the link at path leads, for the lines that name it.
void linkTo(const char* path, char* out, size_t cap) {
    const ssize_t n = readlink(path, out, cap - 1);
    out[n > 0 ? n : 0] = 0;
}

// A file opened for writing with flags, made when missing: a pipe without a
// reader fails the open at once (ENXIO), a socket too; with one it opens,
// and the descriptor is refused as no file. A file with other names (hard
// links) is refused as a symbolic link is: one of them may lie outside the
// user folder, and the bytes would land there. It is emptied (O_TRUNC) only
// once known to be this name's alone.
int openForWriting(const char* path, int flags, char* why, size_t cap) {
    errno = ENOENT;
    const int mode = (flags & ~O_TRUNC) | O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int opened = path && path[0] ? open(path, mode, 0644) : -1;
    const int fd = opened >= 0 ? portFileOnly(opened, nullptr, 0) : -1;
    if (fd < 0) return writeRefused(path, errno, why, cap);
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_nlink > 1) {
        close(fd);
        char text[96];
        snprintf(text, sizeof text, "Is a file with %lu names (hard links), which is not written through",
                 (unsigned long)st.st_nlink);
        return refusedWith(path, EMLINK, text, why, cap);
    }
    if ((flags & O_TRUNC) && ftruncate(fd, 0) != 0) {
        const int err = errno;
        close(fd);
        return writeRefused(path, err, why, cap);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

FILE* writeStream(const char* path, int fd, char* why, size_t cap) {
    FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (fd >= 0 && !f) {
        const int err = errno;
        close(fd);
        writeRefused(path, err, why, cap);
    }
    return f;
}

}  // namespace

int portCreateFile(const char* path, char* why, size_t cap) { return openForWriting(path, O_TRUNC, why, cap); }

FILE* portCreateFileStream(const char* path, char* why, size_t cap) {
    return writeStream(path, portCreateFile(path, why, cap), why, cap);
}

int portCreateTemp(const char* path, char* why, size_t cap) {
    struct stat st;
    if (path && path[0] && lstat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return refusedWith(path, EISDIR, strerror(EISDIR), why, cap);
        char to[PORT_PATH_MAX] = "";
        if (S_ISLNK(st.st_mode)) linkTo(path, to, sizeof to);
        if (unlink(path) != 0) {
            const int err = errno;
            return refusedWith(path, err, strerror(err), why, cap);
        }
        // A file there is what a killed run left; anything else was put
        // there by someone, who learns where it went.
        if (S_ISLNK(st.st_mode))
            plogLine(kLogFiles,
                     "%s: a symbolic link to %s stood at this temporary file's name; it is removed, not followed\n",
                     path, to);
        else if (!S_ISREG(st.st_mode))
            plogLine(kLogFiles, "%s: %s; it stood at this temporary file's name and is removed\n", path,
                     notFileKind(st.st_mode));
    }
    // O_EXCL makes the file or fails: nothing that came in between is opened.
    return openForWriting(path, O_EXCL | O_NOFOLLOW, why, cap);
}

FILE* portCreateTempStream(const char* path, char* why, size_t cap) {
    return writeStream(path, portCreateTemp(path, why, cap), why, cap);
}

int portRemoveLeftover(const char* path, const char* channel, const char* note) {
    struct stat st;
    if (!path || !path[0] || lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    if (unlink(path) != 0) {
        plogLine(channel, "%s, left by a write that a kill or a crash cut off, cannot be removed: %s\n", path,
                 strerror(errno));
        return -1;
    }
    plogLine(channel, "removed %s, left unfinished by a write that a kill or a crash cut off%s%s\n", path,
             note ? "; " : "", note ? note : "");
    return 1;
}

int portMoveNew(const char* from, const char* to) {
    int rc = renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS) && (rc = link(from, to)) == 0) unlink(from);
    return rc == 0 ? 1 : 0;
}

int portKeepAside(const char* from, const char* path, char* kept, size_t cap) {
    enum { KEPT_TRIES = 99 };
    for (int i = 1; i <= KEPT_TRIES; i++) {
        const int n = i == 1 ? snprintf(kept, cap, "%s.kept", path) : snprintf(kept, cap, "%s.kept-%d", path, i);
        if (n <= 0 || size_t(n) >= cap) return failWith(ENAMETOOLONG);
        if (portMoveNew(from, kept)) return 1;
        if (errno != EEXIST) return 0;
    }
    return 0;
}

int portAppendFile(const char* path, char* why, size_t cap) {
    const int fd = openForWriting(path, O_APPEND | O_NOFOLLOW, why, cap);
    struct stat st;
    if (fd < 0 && lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        char to[PORT_PATH_MAX], text[PORT_PATH_MAX + 64];
        linkTo(path, to, sizeof to);
        snprintf(text, sizeof text, "Is a symbolic link to %s, which is not followed", to);
        return refusedWith(path, ELOOP, text, why, cap);
    }
    return fd;
}

int portReplaceFile(const char* from, const char* path, char* why, size_t cap) {
    char kind[64];
    if (!from || !path || portNotFile(path, kind, sizeof kind) || rename(from, path) != 0)
        return writeRefused(path, path ? errno : ENOENT, why, cap);
    return 0;
}

int portMkdirs(const char* dir) {
    if (!dir || !dir[0]) return failWith(ENOENT);
    size_t n = strlen(dir);
    if (n >= PORT_PATH_MAX) return failWith(ENAMETOOLONG);
    char buf[PORT_PATH_MAX];
    memcpy(buf, dir, n + 1);
    // The first folder on the way that could not be made tells why the
    // folder cannot be (a read-only file system, a permission); past it each
    // mkdir would only say that its parent is missing.
    int first = 0;
    struct stat st;
    for (size_t i = 1; i < n; i++) {
        if (!isSep(buf[i])) continue;
        char c = buf[i];
        buf[i] = 0;
        const int err = mkdir(buf, 0755) == 0 ? 0 : errno;
        if (!first && err && err != EEXIST && !(stat(buf, &st) == 0 && S_ISDIR(st.st_mode))) first = err;
        buf[i] = c;
    }
    const int made = mkdir(buf, 0755) == 0 ? 0 : errno;
    if (stat(buf, &st) == 0 && S_ISDIR(st.st_mode)) return 1;
    if (first) return failWith(first);
    // The folder's own mkdir tells why; "exists" means a file holds its place.
    return failWith(made == EEXIST || made == 0 ? ENOTDIR : made);
}

int portMkdirsFor(const char* filePath) {
    if (!filePath) return failWith(ENOENT);
    size_t n = strlen(filePath);
    if (n >= PORT_PATH_MAX) return failWith(ENAMETOOLONG);
    size_t last = n;
    for (size_t i = 0; i < n; i++)
        if (isSep(filePath[i])) last = i;
    if (last == n || last == 0) return 1;
    char dir[PORT_PATH_MAX];
    memcpy(dir, filePath, last);
    dir[last] = 0;
    return portMkdirs(dir);
}

int portLinkTarget(const char* path, char* out, size_t cap, char* why, size_t whyCap) {
    if (why && whyCap) why[0] = 0;
    if (!path || !out || !cap) return 0;
    struct stat st;
    const bool link = lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
    char* real = link ? realpath(path, nullptr) : nullptr;
    const int err = errno;
    const char* to = link ? real : path;
    const size_t len = to ? strlen(to) : 0;
    if (to && len < cap) memcpy(out, to, len + 1);
    free(real);
    if (to && len < cap) return 1;
    char first[PORT_PATH_MAX];
    const ssize_t n = link ? readlink(path, first, sizeof first - 1) : -1;
    first[n > 0 ? n : 0] = 0;
    if (!why || !whyCap) return 0;
    if (to && link)
        snprintf(why, whyCap, "leads to a path too long (%zu bytes)", len);
    else if (to)
        snprintf(why, whyCap, "is a path too long (%zu bytes)", len);
    else if (err == ENOENT)
        snprintf(why, whyCap, "is a link to %s, which does not exist", first);
    else if (err == ELOOP)
        snprintf(why, whyCap, "is a link to %s, whose links never end in a file (a loop)", first);
    else
        snprintf(why, whyCap, "is a link to %s, which cannot be followed (%s)", first, strerror(err));
    return 0;
}

int portDirWritable(const char* dir, char* why, size_t cap) {
    char probe[PORT_PATH_MAX];
    int err = 0;
    if (!portMkdirs(dir)) {
        err = errno ? errno : ENOTDIR;
    } else if (!portJoin(probe, sizeof probe, dir, ".qzk-write-XXXXXX"))
        err = ENAMETOOLONG;
    else {
        const int fd = mkstemp(probe);
        if (fd < 0) {
            err = errno;
        } else {
            close(fd);
            unlink(probe);
        }
    }
    if (err && why && cap) snprintf(why, cap, "%s", strerror(err));
    return err ? 0 : 1;
}

void portDataSetWritable(int writable) { gDataWritable = writable ? 1 : 0; }
int portDataWritable() { return gDataWritable; }

void portPathsEnsureTree() {
    char path[PORT_PATH_MAX];
    if (portPath(PP_SETTINGS, path, sizeof path)) portMkdirsFor(path);
    for (int kind = PP_SAVES; kind <= PP_LOGS; kind++)
        if (portPath(kind, path, sizeof path)) portMkdirs(path);
}

int portPathsResolveCI(const char* root, const char* relPath, char* out, size_t cap) {
    if (!root) root = "";
    if (!relPath) return 0;
    char cur[PORT_PATH_MAX];
    struct stat st;
    if (portJoin(cur, sizeof cur, root, relPath) && stat(cur, &st) == 0) return copyFit(out, cap, cur);
    if (!copyFit(cur, sizeof cur, root)) return 0;
    const char* p = relPath;
    while (*p) {
        while (isSep(*p)) p++;
        if (!*p) break;
        size_t len = 0;
        while (p[len] && !isSep(p[len])) len++;
        if (len > 255) return 0;
        char comp[256];
        memcpy(comp, p, len);
        comp[len] = 0;
        p += len;
        char next[PORT_PATH_MAX];
        if (!portJoin(next, sizeof next, cur, comp)) return 0;
        if (stat(next, &st) != 0) {
            // A folder that a link takes out of its mod (or the data folder)
            // is refused before anything in it is listed.
            if (assetFileRefused(cur)) return 0;
            DIR* d = opendir(cur[0] ? cur : ".");
            if (!d) return 0;
            // Of names that differ only in case, the first in byte order,
            // whatever order the folder lists them in.
            char best[256] = "";
            while (struct dirent* e = readdir(d))
                if (strcasecmp(e->d_name, comp) == 0 && (!best[0] || strcmp(e->d_name, best) < 0))
                    snprintf(best, sizeof best, "%s", e->d_name);
            closedir(d);
            if (!best[0] || !portJoin(next, sizeof next, cur, best)) return 0;
        }
        memcpy(cur, next, strlen(next) + 1);
    }
    if (stat(cur, &st) != 0) return 0;
    return copyFit(out, cap, cur);
}

int portPathsL10nCandidate(int i, const char* envValue, const char* exeDir, const char* userDir, char* out,
                           size_t cap) {
    const char* name = envValue && envValue[0] ? envValue : "localization/es-419";
    switch (i) {
    case 0: return copyFit(out, cap, name);
    case 1: return exeDir && exeDir[0] ? portJoin(out, cap, exeDir, name) : 0;
    case 2: return userDir && userDir[0] ? portJoin(out, cap, userDir, name) : 0;
    default: return 0;
    }
}

int portPathsL10n(char* out, size_t cap) {
    if (const char* env = envSet("QZK_L10N_DIR")) return copyFit(out, cap, env);
    resolveBase();
    char path[PORT_PATH_MAX];
    for (int i = 0; i < 2; i++)
        if (portPathsL10nCandidate(i, nullptr, gExe, gBase, path, sizeof path) && portIsDir(path))
            return copyFit(out, cap, path);
    return 0;
}

int portPathsImportCards(char (*out)[PORT_PATH_MAX], int count) {
    if (!out || count <= 0) return 0;
    if (const char* card = envSet("QZK_MEMCARD")) return copyFit(out[0], PORT_PATH_MAX, card);
    char dir[PORT_PATH_MAX];
    if (!portPath(PP_IMPORT, dir, sizeof dir)) return 0;
    DIR* d = opendir(dir);
    if (!d) return 0;
    enum { kMaxFound = 64 };
    char names[kMaxFound][256];
    int found = 0;
    while (found < kMaxFound) {
        struct dirent* e = readdir(d);
        if (!e) break;
        if (endsWithMcd(e->d_name)) copyFit(names[found++], sizeof names[0], e->d_name);
    }
    closedir(d);
    int order[kMaxFound];
    for (int i = 0; i < found; i++) order[i] = i;
    std::sort(order, order + found, [&](int a, int b) { return strcasecmp(names[a], names[b]) < 0; });
    int n = 0;
    for (int i = 0; i < found && n < count; i++) {
        char path[PORT_PATH_MAX];
        if (portJoin(path, sizeof path, dir, names[order[i]]) && portIsFile(path))
            n += copyFit(out[n], PORT_PATH_MAX, path);
    }
    return n;
}

int portPathsImportMarker(char* out, size_t cap) {
    const char* card = envSet("QZK_MEMCARD");
    if (!card) return portPathIn(PP_IMPORT, "imported.txt", out, cap);
    const char* sep = nullptr;
    for (const char* p = card; *p; p++)
        if (isSep(*p)) sep = p;
    if (!sep) return copyFit(out, cap, "imported.txt");
    char dir[PORT_PATH_MAX];
    size_t n = static_cast<size_t>(sep - card);
    if (n >= sizeof dir) return 0;
    memcpy(dir, card, n);
    dir[n] = 0;
    return portJoin(out, cap, n ? dir : "/", "imported.txt");
}

int portPathsViewDir(char* out, size_t cap) { return portPathIn(PP_SAVES, "view", out, cap); }

int portPathsEmulatorDirs(char (*out)[PORT_PATH_MAX], int count) {
    if (!out || count <= 0) return 0;
    int n = 0;
    if (const char* list = envSet("QZK_EMU_DIRS")) {
        const char* p = list;
        while (*p) {
            size_t len = strcspn(p, ":;");
            if (len > 0 && len <= 1022) {
                char dir[PORT_PATH_MAX];
                memcpy(dir, p, len);
                dir[len] = 0;
                addDistinctDir(out, count, &n, dir);
            }
            p += len;
            if (*p) p++;
        }
        return n;
    }
    addUnder(out, count, &n, envSet("XDG_DATA_HOME"), "duckstation/memcards");
    addUnder(out, count, &n, envSet("XDG_CONFIG_HOME"), "duckstation/memcards");
    static const char* const kUnderHome[] = {
        ".local/share/duckstation/memcards",
        ".config/duckstation/memcards",
        ".var/app/org.duckstation.DuckStation/config/duckstation/memcards",
        ".var/app/org.duckstation.DuckStation/data/duckstation/memcards",
        ".config/retroarch/saves",
        ".config/mednafen/sav",
        ".mednafen/sav",
        ".pcsx/memcards",
        ".pcsxr/memcards",
        ".epsxe/memcards",
    };
    const char* home = envSet("HOME");
    for (const char* leaf : kUnderHome) addUnder(out, count, &n, home, leaf);
    return n;
}

int portPathsPlatform(char* exeOut, size_t exeCap, char* prefOut, size_t prefCap) {
    if (exeOut && exeCap) {
        exeOut[0] = 0;
        if (char* base = SDL_GetBasePath()) {
            copyFit(exeOut, exeCap, base);
            SDL_free(base);
        }
    }
    if (!prefOut || prefCap == 0) return 0;
    prefOut[0] = 0;
    // An empty or relative XDG_DATA_HOME counts as unset: SDL would take an
    // empty one as the root and make the user folder in /qzkport.
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] != '/') {
        const char* home = getenv("HOME");
        char dir[PORT_PATH_MAX];
        if (!home || home[0] != '/' ||
            snprintf(dir, sizeof dir, "%s/.local/share/qzkport/qzk/", home) >= static_cast<int>(sizeof dir) ||
            !portMkdirs(dir))
            return 0;
        return copyFit(prefOut, prefCap, dir);
    }
    char* pref = SDL_GetPrefPath("qzkport", "qzk");
    if (!pref) return 0;
    int ok = copyFit(prefOut, prefCap, pref);
    SDL_free(pref);
    return ok;
}

int portPathsChoosePrefDir(const char* exeDir, int portable, const char* prefDir, char* out, size_t cap) {
    if (portable && exeDir && exeDir[0]) return copyFit(out, cap, exeDir);
    if (prefDir && prefDir[0]) return copyFit(out, cap, prefDir);
    if (out && cap) out[0] = 0;
    return 0;
}
