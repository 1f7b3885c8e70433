// The data folder's small text files read line by line, every number
// bounded and every fault named with its file and line.
#include "pc/data_lines.h"

#include "pc/mods.h"
#include "pc/port_paths.h"

#include <cerrno>
#include <cstdio>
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

int dlEachLine(const char* path, DlLineFn each, void* ctx, std::string* why) {
    char leaves[1300];
    if (assetFileLeaves(path, leaves, sizeof leaves)) {
        *why = std::string(path) + ": " + leaves;
        return -1;
    }
    char kind[80];
    FILE* f = portOpenFileStream(path, kind, sizeof kind);
    if (!f) {
        if (errno == ENOENT) return 0;
        *why = std::string(path) + ": " + kind;
        return -1;
    }
    int lineNo = 0;
    std::string fault;
    char* line = nullptr;
    size_t cap = 0;
    ssize_t n;
    while (fault.empty() && (n = getline(&line, &cap, f)) >= 0) {
        lineNo++;
        if ((size_t)n != strlen(line))
            fault = "a NUL byte";
        else
            each(ctx, line, lineNo, &fault);
    }
    free(line);
    fclose(f);
    if (fault.empty()) return 1;
    *why = std::string(path) + ": line " + std::to_string(lineNo) + ": " + fault;
    return -1;
}
