// The data folder's text files read whole up to one limit, the rows files
// line by line, every number bounded and every fault named with its file and
// line.
#include "pc/data_lines.h"

#include "pc/ext_json.h"
#include "pc/mods.h"
#include "pc/port_paths.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file over the limit, by its size when it is known (0: it grew past the
// limit while it was read).
std::string tooLarge(uint64_t size) {
    char s[160];
    snprintf(s, sizeof s, "%s%" PRIu64 " bytes, more than the %d MB (%d bytes) a data file may hold",
             size ? "" : "more than ", size ? size : (uint64_t)DL_MAX_BYTES, DL_MAX_BYTES >> 20, DL_MAX_BYTES);
    return s;
}

}  // namespace

std::string dlToken(const char* p) { return std::string("\"") + std::string(p, strcspn(p, " \t\r\n")) + "\""; }

int dlNumberAt(const char** p, const char* what, long hi, const char* stops, long* v, std::string* why) {
    *p += strspn(*p, " \t\r\n");
    if (!**p || **p == '#') return 0;
    if (**p < '0' || **p > '9') {
        *why = dlToken(*p) + " is not a number";
        return -1;
    }
    char* end = nullptr;
    errno = 0;
    const long n = strtol(*p, &end, 10);
    if (*end && !strchr(" \t\r\n#", *end) && !strchr(stops, *end)) {
        *why = dlToken(*p) + " is not a number";
        return -1;
    }
    if (errno || n > hi) {
        *why = std::string(what) + " " + std::string(*p, (size_t)(end - *p)) + " is outside 0 to " + std::to_string(hi);
        return -1;
    }
    *v = n;
    *p = end;
    return 1;
}

int dlReadText(const char* path, std::string* text, std::string* fault) {
    text->clear();
    char leaves[1300];
    if (assetFileLeaves(path, leaves, sizeof leaves)) {
        *fault = leaves;
        return -1;
    }
    char kind[80];
    const int fd = portOpenFile(path, kind, sizeof kind);
    if (fd < 0) {
        if (errno == ENOENT) return 0;
        *fault = kind;
        return -1;
    }
    struct stat st;
    fault->clear();
    if (fstat(fd, &st) != 0)
        *fault = std::string("cannot be read (") + strerror(errno) + ")";
    else if ((uint64_t)st.st_size > DL_MAX_BYTES)
        *fault = tooLarge((uint64_t)st.st_size);
    // Read to its end, not to the size seen: a file that shrinks meanwhile
    // ends early, and one that grows stops one byte past the limit.
    if (fault->empty()) text->resize((size_t)st.st_size + 1);
    size_t n = 0;
    while (fault->empty()) {
        if (n == text->size()) text->resize(std::min<size_t>(2 * n, DL_MAX_BYTES + 1));
        const ssize_t got = read(fd, &(*text)[n], text->size() - n);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) *fault = std::string("cannot be read (") + strerror(errno) + ")";
        if (got <= 0) break;
        n += (size_t)got;
        if (n > DL_MAX_BYTES) *fault = tooLarge(0);
    }
    close(fd);
    if (!fault->empty()) {
        text->clear();
        return -1;
    }
    text->resize(n);
    text->erase(0, extBomLength(text->data(), n));
    return 1;
}

bool dlNextLine(const std::string& text, size_t* at, std::string* line) {
    if (*at >= text.size()) return false;
    // LF, CR and CRLF each end a line, as they do in settings.ini and cue
    // sheets: an editor that writes CR alone leaves no file of one line.
    size_t end = text.find_first_of("\r\n", *at);
    if (end == std::string::npos) end = text.size();
    else end += text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    line->assign(text, *at, end - *at);
    *at = end;
    return true;
}

int dlEachLine(const char* path, DlLineFn each, void* ctx, std::string* why) {
    std::string text, fault;
    const int got = dlReadText(path, &text, &fault);
    if (got <= 0) {
        if (got < 0) *why = std::string(path) + ": " + fault;
        return got;
    }
    int lineNo = 0;
    std::string line;
    for (size_t at = 0; fault.empty() && dlNextLine(text, &at, &line);) {
        lineNo++;
        if (line.find('\0') != std::string::npos)
            fault = "a NUL byte";
        else
            each(ctx, line.c_str(), lineNo, &fault);
    }
    if (fault.empty()) return 1;
    *why = std::string(path) + ": line " + std::to_string(lineNo) + ": " + fault;
    return -1;
}
