/*
 * Decides whether a path leads to the expected disc image, and records why not. dpCheckImageWhy is
 * the centre: it follows a .cue to the image it names, opens that through dfdOpen, tells raw
 * sectors from 2048-byte ones, and then walks the disc's file system to the boot name. The verdict
 * travels as a DpResult, with details in a DpWhy that dpVerdictMessage and dpVerdictLine later
 * turn into text. Paths of the form /proc/self/fd/N are served from the already open descriptor,
 * with a private read position.
 */
#include "pc/disc_picker.h"
#include "pc/data_lines.h"
#include "pc/ext_json.h"
#include "pc/mods.h"
#include "pc/port_paths.h"
#include "shared/le_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

// Compared exactly with what dpBootId returns, so it must be upper case and carry neither a path
// nor a ";1" version.
const char* const DP_EXPECTED_BOOT = "SLES_084.17";

namespace {

enum {
    RAW_SECTOR = 2352,
    // In a raw Mode 2 sector the user data follows 12 bytes of sync, 4 of header and 8 of
    // subheader: 12 + 4 + 8 = 24.
    USER_OFFSET = 24,
    USER_SIZE = 2048,
    // ISO 9660 places the first volume descriptor in sector 16.
    DESCRIPTOR_SECTOR = 16,
    ROOT_ROOM = 16384,
    // The limit of 511 characters is also spelled out in the message tables of the picker, so the
    // two must change together.
    CUE_NAME_MAX = 511,
    // Bounds the number parsed by dfdProcNumber, so that a long run of digits cannot overflow it.
    MAX_FD = 100000,
};

const uint8_t SYNC[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

bool checkIsSep(char c) { return c == '/' || c == '\\'; }
bool isAbsolute(const char* p) {
    return checkIsSep(p[0]) || (isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':');
}

// The length of the cue path's folder, up to and with its last separator.
size_t cueFolderLength(const char* cuePath) {
    // Stays 0 when there is no separator: "discs/game.cue" gives 6, "game.cue" gives 0. Callers
    // use 0 as the sign of a sheet named without a folder.
    size_t dirLen = 0;
    for (size_t i = 0; cuePath[i]; i++)
        if (checkIsSep(cuePath[i])) dirLen = i + 1;
    return dirLen;
}

// Whether the image a sheet names leads through a link outside the sheet's
// folder (the working folder for a sheet named without one).
bool cueImageLeaves(const char* cuePath, const char* image) {
    const size_t dirLen = cueFolderLength(cuePath);
    char folder[4096], path[4096];
    const int made = dirLen ? snprintf(folder, sizeof folder, "%.*s", static_cast<int>(dirLen), cuePath)
                            : snprintf(folder, sizeof folder, ".");
    // With no folder in the sheet's path the folder is ".", so the image gets "./" in front to
    // make both paths start alike.
    const int joined = snprintf(path, sizeof path, "%s%s", dirLen ? "" : "./", image);
    if (made < 0 || static_cast<size_t>(made) >= sizeof folder || joined < 0 ||
        static_cast<size_t>(joined) >= sizeof path)
        return false;
    return assetPathLeaves(folder, "", path, nullptr, 0) != 0;
}

// Records the fault and returns 0, the failure value, so a caller can do both in one return
// statement.
int cueFault(DpCueWhy* why, DpCueFault fault, int line) {
    *why = DpCueWhy{fault, line};
    return 0;
}

bool endsWithCi(const char* s, const char* suffix) {
    // The length test comes first, because s + n - m would point before the string for a name
    // shorter than the suffix.
    size_t n = strlen(s), m = strlen(suffix);
    return n >= m && strcasecmp(s + n - m, suffix) == 0;
}

// A descriptor stream with its own offset, so the launcher's descriptor is
// never moved under it.
struct FdCookie {
    // Owned by the cookie: fdClose closes it and frees the cookie.
    int fd;
    off64_t pos;
};

// pread takes the position as an argument and leaves the descriptor's own offset alone. A
// duplicated descriptor shares that offset with the original, so a plain read would move both.
ssize_t fdRead(void* c, char* buf, size_t size) {
    FdCookie* k = static_cast<FdCookie*>(c);
    ssize_t n = pread(k->fd, buf, size, k->pos);
    if (n > 0) k->pos += n;
    return n;
}

// Follows the fopencookie contract: the new position goes back through offset, and 0 means
// success. A position before the start is refused and leaves pos unchanged.
int fdSeek(void* c, off64_t* offset, int whence) {
    FdCookie* k = static_cast<FdCookie*>(c);
    off64_t base = 0;
    if (whence == SEEK_CUR) {
        base = k->pos;
    } else if (whence == SEEK_END) {
        struct stat st;
        if (fstat(k->fd, &st) != 0) return -1;
        base = st.st_size;
    } else if (whence != SEEK_SET) {
        return -1;
    }
    off64_t to = base + *offset;
    if (to < 0) return -1;
    k->pos = to;
    *offset = to;
    return 0;
}

int fdClose(void* c) {
    FdCookie* k = static_cast<FdCookie*>(c);
    int rc = close(k->fd);
    free(k);
    return rc;
}

// A short read counts as failure, so a truncated image cannot pass with a half-filled buffer.
bool readAt(FILE* f, long offset, void* buf, size_t n) {
    return fseek(f, offset, SEEK_SET) == 0 && fread(buf, 1, n, f) == n;
}

// Reads the 2048 user bytes of one raw sector into out. Sector 16, for example, starts its data at
// 16 * 2352 + 24 = 37656.
bool readUser(FILE* f, uint32_t sector, uint8_t* out) {
    return readAt(f, static_cast<long>(sector) * RAW_SECTOR + USER_OFFSET, out, USER_SIZE);
}

// Takes the raw descriptor sector and follows the disc from there: root directory, SYSTEM.CNF,
// boot name. A break anywhere along the way gives DP_NOT_PS1. boot is filled only for a
// PlayStation disc other than the expected one.
DpResult checkRaw(FILE* f, const uint8_t* raw, char* boot, size_t bootRoom) {
    const uint8_t* pvd = raw + USER_OFFSET;
    // The root directory's record sits at byte 156 of the descriptor. Within it the start sector
    // is at offset 2 and the size at offset 10, hence 158 and 166.
    uint32_t rootSector = leU32(pvd + 158), rootSize = leU32(pvd + 166);
    // These numbers come from the image and may be anything. A size of zero or beyond the buffer
    // falls back to the directory's first sector.
    if (rootSize == 0 || rootSize > ROOT_ROOM) rootSize = USER_SIZE;
    // The size is rounded up to whole sectors below. Because the room is itself a whole number of
    // sectors, eight here, the rounded size still fits the buffer.
    static_assert(ROOT_ROOM % USER_SIZE == 0);
    uint8_t* dir = static_cast<uint8_t*>(malloc(ROOT_ROOM));
    if (!dir) return DP_NOT_PS1;
    uint32_t sectors = (rootSize + USER_SIZE - 1) / USER_SIZE;
    bool ok = true;
    for (uint32_t i = 0; i < sectors && ok; i++) ok = readUser(f, rootSector + i, dir + i * USER_SIZE);
    uint32_t cnfSector = 0, cnfSize = 0;
    ok = ok && dpFindFile(dir, sectors * USER_SIZE, "SYSTEM.CNF", &cnfSector, &cnfSize);
    // The directory buffer is reused, as the file's sector and size are already copied out. One
    // sector is read, so a BOOT line beyond the first 2048 bytes is not seen.
    ok = ok && readUser(f, cnfSector, dir);
    char found[64];
    ok = ok && dpBootId(reinterpret_cast<const char*>(dir), cnfSize < USER_SIZE ? cnfSize : uint32_t(USER_SIZE), found,
                        sizeof found);
    free(dir);
    if (!ok) return DP_NOT_PS1;
    if (strcmp(found, DP_EXPECTED_BOOT) == 0) return DP_OK;
    if (boot && bootRoom) snprintf(boot, bootRoom, "%s", found);
    return DP_OTHER_DISC;
}

}  // namespace

// Gives N for exactly "/proc/self/fd/N" and -1 for anything else: "/proc/self/fd/12" gives 12,
// while "/proc/self/fd/12/x" or a missing number gives -1.
int dfdProcNumber(const char* path) {
    static const char PREFIX[] = "/proc/self/fd/";
    if (!path || strncmp(path, PREFIX, sizeof PREFIX - 1) != 0) return -1;
    const char* p = path + sizeof PREFIX - 1;
    if (!*p) return -1;
    long v = 0;
    for (; *p; p++) {
        if (*p < '0' || *p > '9') return -1;
        v = v * 10 + (*p - '0');
        if (v > MAX_FD) return -1;
    }
    return static_cast<int>(v);
}

// Returns a descriptor the caller must close, or a negative value. For a /proc path the open
// descriptor is duplicated, so closing the result leaves the original open.
int dfdDescriptor(const char* path, char* why, size_t cap) {
    const int n = dfdProcNumber(path);
    return n < 0 ? portOpenFile(path, why, cap) : portFileOnly(fcntl(n, F_DUPFD_CLOEXEC, 0), why, cap);
}

FILE* dfdOpen(const char* path, char* why, size_t cap) {
    const int fd = dfdDescriptor(path, why, cap);
    if (fd < 0) return nullptr;
    // An ordinary path got a descriptor of its own, so the standard stream can use its offset
    // freely. The duplicate from a /proc path needs the cookie stream below.
    if (dfdProcNumber(path) < 0) {
        FILE* f = fdopen(fd, "rb");
        if (!f) close(fd);
        return f;
    }
    FdCookie* cookie = static_cast<FdCookie*>(malloc(sizeof(FdCookie)));
    if (!cookie) {
        close(fd);
        return nullptr;
    }
    *cookie = FdCookie{fd, 0};
    // The empty second slot is the write handler: the stream is for reading only.
    cookie_io_functions_t io = {fdRead, nullptr, fdSeek, fdClose};
    FILE* f = fopencookie(cookie, "r", io);
    // No stream took over the cookie, so both it and the descriptor are released here.
    if (!f) fdClose(cookie);
    return f;
}

// Finds the first FILE line and joins its name to the sheet's folder: "discs/game.cue" with FILE
// "game.bin" BINARY gives "discs/game.bin". Later FILE lines are not read. Returns 1 on success,
// otherwise 0 with the fault and its line in why.
int dpCueBin(const char* cueText, const char* cuePath, char* out, size_t room, DpCueWhy* why) {
    DpCueWhy unasked;
    if (!why) why = &unasked;
    *why = DpCueWhy{DP_CUE_NO_FILE, 0};
    if (!cueText || !cuePath || !out) return 0;
    // A sheet of UTF-32 text is told by its length, which a zero byte cuts
    // short here (dpCueRead tells it).
    if (extWideMark(cueText, strnlen(cueText, 2))) return cueFault(why, DP_CUE_UTF16, 1);
    // Sheets written by common tools begin with the UTF-8 byte-order mark.
    cueText += extBomLength(cueText, strnlen(cueText, 3));
    int lineNo = 0;
    const std::string text(cueText);
    std::string whole;
    // LF, CR and CRLF each end a line, as in settings.ini and the data
    // folder's text files: the tools that write sheets write all three.
    for (size_t at = 0; dlNextLine(text, &at, &whole);) {
        lineNo++;
        const char* line = whole.c_str();
        while (*line == ' ' || *line == '\t') line++;
        // The keyword alone, at a line's or the text's end, is a FILE line naming nothing.
        if (strncasecmp(line, "FILE", 4) == 0 && strchr(" \t\r\n", line[4])) {
            const char* p = line + 4;
            while (*p == ' ' || *p == '\t') p++;
            const char* end;
            if (*p == '"') {
                end = strpbrk(++p, "\"\r\n");
                if (!end || *end != '"') return cueFault(why, DP_CUE_OPEN_QUOTE, lineNo);
            } else {
                // An unquoted name ends at the first blank, so a name containing spaces needs
                // quotes.
                end = p + strcspn(p, " \t\r\n");
            }
            size_t len = static_cast<size_t>(end - p);
            if (len == 0) return cueFault(why, DP_CUE_NO_NAME, lineNo);
            // Guarantees that the name and its terminator fit the buffer below.
            if (len > CUE_NAME_MAX) return cueFault(why, DP_CUE_LONG_NAME, lineNo);
            char name[CUE_NAME_MAX + 1];
            memcpy(name, p, len);
            name[len] = 0;
            // The sheet is outside input: its image is looked for in its own folder only.
            if (isAbsolute(name) || !assetRelStaysInside(name)) return cueFault(why, DP_CUE_LEAVES, lineNo);
            const size_t dirLen = cueFolderLength(cuePath);
            int n = snprintf(out, room, "%.*s%s", static_cast<int>(dirLen), cuePath, name);
            if (n < 0 || static_cast<size_t>(n) >= room) return cueFault(why, DP_CUE_LONG_PATH, lineNo);
            *why = DpCueWhy{DP_CUE_NAMED, lineNo};
            return 1;
        }
    }
    // No FILE line was found, so line now carries the count of lines, which is the number that
    // fault's message prints.
    why->line = lineNo;
    return 0;
}

// Reads the sheet from disk, passes it to dpCueBin, then refines the answer with what the plain
// text cannot show: wide encodings, links, zero bytes and an oversized file. Gives DP_CANT_OPEN
// with a reason, DP_BAD_CUE with a fault, or DP_OK.
DpResult dpCueRead(const char* cuePath, char* out, size_t room, DpWhy* why) {
    DpWhy unasked;
    if (!why) why = &unasked;
    *why = DpWhy{};
    // One byte past the room tells a longer sheet from one that fills it.
    char* text = static_cast<char*>(malloc(DP_CUE_READ + 2));
    FILE* cue = text ? dfdOpen(cuePath, why->reason, sizeof why->reason) : nullptr;
    if (!cue) {
        if (!text) snprintf(why->reason, sizeof why->reason, "%s", strerror(ENOMEM));
        free(text);
        return DP_CANT_OPEN;
    }
    size_t n = fread(text, 1, DP_CUE_READ + 1, cue);
    fclose(cue);
    const bool more = n > DP_CUE_READ;
    if (more) n = DP_CUE_READ;
    text[n] = 0;
    const int wide = extWideMark(text, n);
    int named = wide ? cueFault(&why->cue, wide == 32 ? DP_CUE_UTF32 : DP_CUE_UTF16, 1)
                     : dpCueBin(text, cuePath, out, room, &why->cue);
    if (named && cueImageLeaves(cuePath, out)) named = cueFault(&why->cue, DP_CUE_LINK_LEAVES, why->cue.line);
    // dpCueBin stops at a zero byte, so a missing FILE line may only mean that the text was cut
    // there. This is looked at before the size, so a large binary file is reported as not being
    // text.
    const char* zero = static_cast<const char*>(memchr(text, 0, n));
    if (!named && why->cue.fault == DP_CUE_NO_FILE && zero) {
        // The line of the NUL: one past each line the text before it ends.
        const std::string before(text, static_cast<size_t>(zero - text));
        std::string whole;
        int line = 1;
        for (size_t at = 0; dlNextLine(before, &at, &whole);) line += whole.back() == '\n' || whole.back() == '\r';
        why->cue = DpCueWhy{DP_CUE_NOT_TEXT, line};
    } else if (!named && why->cue.fault == DP_CUE_NO_FILE && more) {
        why->cue.fault = DP_CUE_TOO_LARGE;
    }
    free(text);
    return named ? DP_OK : DP_BAD_CUE;
}

// Walks ISO 9660 directory records, each starting with its own length, and returns 1 with the
// file's start sector and size. The 34 bytes asked for cover the fixed fields and at least one
// name byte.
int dpFindFile(const uint8_t* dir, size_t len, const char* name, uint32_t* sector, uint32_t* size) {
    size_t want = strlen(name);
    for (size_t pos = 0; pos + 34 <= len;) {
        uint8_t recLen = dir[pos];
        if (recLen == 0) {
            // A zero length means the rest of this sector is padding, since records do not cross
            // sectors. From position 1900 the walk resumes at 2048.
            pos = (pos / USER_SIZE + 1) * USER_SIZE;
            continue;
        }
        size_t nameLen = dir[pos + 32];
        if (pos + 33 + nameLen > len) return 0;
        const char* text = reinterpret_cast<const char*>(dir + pos + 33);
        // Names on disc usually end in a version such as ";1". Comparing the part before the
        // semicolon lets "SYSTEM.CNF;1" match "SYSTEM.CNF".
        const char* semi = static_cast<const char*>(memchr(text, ';', nameLen));
        size_t bare = semi ? static_cast<size_t>(semi - text) : nameLen;
        if (bare == want && strncasecmp(text, name, want) == 0) {
            *sector = leU32(dir + pos + 2);
            *size = leU32(dir + pos + 10);
            return 1;
        }
        pos += recLen;
    }
    return 0;
}

// Takes the boot file's name from the text of SYSTEM.CNF, in upper case and without device,
// leading slashes or version: "BOOT = cdrom:\SLES_084.17;1" gives "SLES_084.17". Returns 0 if
// there is no such line or the name is empty.
int dpBootId(const char* text, size_t len, char* out, size_t room) {
    if (!text || !out || room == 0) return 0;
    for (size_t i = 0; i + 4 <= len; i++) {
        if (i > 0 && text[i - 1] != '\n' && text[i - 1] != '\r') continue;
        // BOOT2 is the key PlayStation 2 discs use, so it must not be taken for BOOT.
        if (strncasecmp(text + i, "BOOT", 4) != 0 || (i + 4 < len && text[i + 4] == '2')) continue;
        size_t p = i + 4;
        while (p < len && text[p] != ':' && text[p] != '\n' && text[p] != '\r') p++;
        if (p >= len || text[p] != ':') return 0;
        p++;
        while (p < len && (text[p] == '/' || text[p] == '\\' || text[p] == ' ' || text[p] == '\t')) p++;
        size_t n = 0;
        while (p < len && n + 1 < room && text[p] != ';' && !isspace(static_cast<unsigned char>(text[p])) && text[p])
            out[n++] = static_cast<char>(toupper(static_cast<unsigned char>(text[p++])));
        out[n] = 0;
        return n > 0 ? 1 : 0;
    }
    return 0;
}

// bin receives the image's path before the file is opened, so a message can name it even when
// opening fails. When the sheet itself is at fault bin stays empty. boot and why may be null.
DpResult dpCheckImageWhy(const char* path, char* bin, size_t binRoom, char* boot, size_t bootRoom, DpWhy* why) {
    DpWhy unasked;
    if (!why) why = &unasked;
    *why = DpWhy{};
    if (!path || !bin || binRoom == 0) return DP_CANT_OPEN;
    bin[0] = 0;
    if (boot && bootRoom) boot[0] = 0;
    char image[4096];
    if (endsWithCi(path, ".cue")) {
        DpResult named = dpCueRead(path, image, sizeof image, why);
        if (named != DP_OK) return named;
    } else if (snprintf(image, sizeof image, "%s", path) >= static_cast<int>(sizeof image)) {
        snprintf(why->reason, sizeof why->reason, "%s", strerror(ENAMETOOLONG));
        return DP_CANT_OPEN;
    }
    if (strlen(image) >= binRoom) {
        snprintf(why->reason, sizeof why->reason, "%s", strerror(ENAMETOOLONG));
        return DP_CANT_OPEN;
    }
    snprintf(bin, binRoom, "%s", image);
    FILE* f = dfdOpen(image, why->reason, sizeof why->reason);
    if (!f) return DP_CANT_OPEN;
    uint8_t raw[RAW_SECTOR];
    DpResult verdict;
    // The identifier follows a type byte, so it lies at 24 + 1 = 25 in a raw sector. The sync
    // bytes are checked as well, to be sure that the sectors are 2352 bytes long.
    if (readAt(f, DESCRIPTOR_SECTOR * RAW_SECTOR, raw, RAW_SECTOR) && memcmp(raw, SYNC, sizeof SYNC) == 0 &&
        memcmp(raw + 25, "CD001", 5) == 0) {
        verdict = checkRaw(f, raw, boot, bootRoom);
    } else {
        char id[5];
        // The same identifier at 16 * 2048 + 1 = 32769 marks an image holding user data alone,
        // which gets a verdict of its own so the player learns that the format is the problem.
        verdict = readAt(f, DESCRIPTOR_SECTOR * USER_SIZE + 1, id, 5) && memcmp(id, "CD001", 5) == 0 ? DP_COOKED_ISO
                                                                                                      : DP_NOT_PS1;
    }
    fclose(f);
    return verdict;
}

DpResult dpCheckImage(const char* path, char* bin, size_t binRoom, char* boot, size_t bootRoom) {
    return dpCheckImageWhy(path, bin, binRoom, boot, bootRoom, nullptr);
}

const char* dpVerdictMessage(DpResult verdict, int spanish, const char* boot, const DpWhy* why, char* out,
                             size_t room) {
    char fault[256];
    // Only a cue fault needs wording first. For other verdicts the boot name is passed on, and
    // dpMessage uses it for DP_OTHER_DISC.
    const char* detail = verdict == DP_BAD_CUE && why ? dpCueMessage(why->cue, spanish, fault, sizeof fault) : boot;
    return dpMessage(verdict, spanish, detail, out, room);
}

// Builds one line for a log or terminal, such as "discs/game.bin (named by discs/game.cue):
// message (reason)". The part in the first brackets appears when the image differs from the path
// given, the reason only for DP_CANT_OPEN.
const char* dpVerdictLine(DpResult verdict, const char* path, const char* bin, const char* message, const DpWhy* why,
                          char* out, size_t room) {
    if (!out || !room) return out;
    const char* image = bin && bin[0] ? bin : path ? path : "";
    const bool viaCue = path && strcmp(image, path) != 0;
    const char* reason = verdict == DP_CANT_OPEN && why && why->reason[0] ? why->reason : nullptr;
    snprintf(out, room, "%s%s%s%s: %s%s%s%s", image, viaCue ? " (named by " : "", viaCue ? path : "", viaCue ? ")" : "",
             message ? message : "", reason ? " (" : "", reason ? reason : "", reason ? ")" : "");
    return out;
}

// Checks an image and words a failure in English, whatever the player's language. On DP_OK line is
// left untouched.
DpResult dpCheckImageSaid(const char* path, char* line, size_t room) {
    char bin[4096] = "", boot[64] = "", message[512];
    DpWhy why;
    DpResult verdict = dpCheckImageWhy(path, bin, sizeof bin, boot, sizeof boot, &why);
    if (verdict == DP_OK || !line || !room) return verdict;
    dpVerdictMessage(verdict, 0, boot, &why, message, sizeof message);
    dpVerdictLine(verdict, path, bin, message, &why, line, room);
    return verdict;
}
