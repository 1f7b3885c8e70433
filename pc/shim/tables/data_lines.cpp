// The data folder's text files read whole up to one limit, the rows files
// line by line, every number bounded and every fault named with its file and
// line.
#include "pc/data_lines.h"

#include "pc/ext_json.h"
#include "pc/file_limits.h"
#include "pc/mods.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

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
    char why[1300];
    if (assetFileLeaves(path, why, sizeof why)) {
        *fault = why;
        return -1;
    }
    uint8_t* bytes = nullptr;
    size_t n = 0;
    const int got = fileReadWhole(path, FILE_DATA_TEXT, &bytes, &n, why, sizeof why);
    if (got < 0) *fault = why;
    if (got <= 0) return got;
    fault->clear();
    const size_t bom = extBomLength(bytes, n);
    text->assign((const char*)bytes + bom, n - bom);
    free(bytes);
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
