// The small JSON object beside a song that names its loop in frames.
#include "pc/audio_mod_internal.h"

#include "pc/ext_json.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Cur {
    const char* start;
    const char* p;
    const char* end;
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skipBlank(Cur* c) {
    while (c->p < c->end && blank(*c->p)) c->p++;
}

// The fault's words with its place in the text: always 1, for "failed".
int faultAt(const Cur* c, const char* at, char* why, size_t cap, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));
int faultAt(const Cur* c, const char* at, char* why, size_t cap, const char* fmt, ...) {
    char words[EXT_WHY_MAX];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(words, sizeof words, fmt, ap);
    va_end(ap);
    int line = 0, column = 0;
    extTextPlace(c->start, static_cast<size_t>(at - c->start), &line, &column);
    snprintf(why, cap, "%s at line %d, column %d", words, line, column);
    return 1;
}

// A string's body after its opening quote; its length, or -1 when a line
// break or the end of the text comes first (lineEnds says which).
long stringBody(Cur* c, char* out, size_t cap, bool* lineEnds) {
    size_t n = 0;
    *lineEnds = false;
    while (c->p < c->end && *c->p != '"') {
        if (*c->p == '\n' || *c->p == '\r') return *lineEnds = true, -1;
        if (*c->p == '\\') {
            if (++c->p >= c->end) return -1;
        }
        if (out && n + 1 < cap) out[n] = *c->p;
        n++;
        c->p++;
    }
    if (c->p >= c->end) return -1;
    c->p++;
    if (out) out[n < cap ? n : cap - 1] = 0;
    return static_cast<long>(n);
}

// The words of a string that opens at open and is not closed: always 1.
int notClosed(const Cur* c, const char* open, bool lineEnds, char* why, size_t cap) {
    extNotClosed(why, cap, c->start, static_cast<size_t>(open - c->start), lineEnds);
    return 1;
}

bool literal(Cur* c, const char* word) {
    size_t n = strlen(word);
    if (static_cast<size_t>(c->end - c->p) < n || memcmp(c->p, word, n) != 0) return false;
    c->p += n;
    return true;
}

const char* const kLoopKeys[] = {"loopStart", "loopEnd"};

// 0 on success, else the fault (with its text in why). A key that looks
// like one of the two typed wrong is kept in typo (one for each), for when
// that one is missing.
int member(Cur* c, ExtKeys* seen, double* start, double* end, int* have, char (*typo)[48], char* why, size_t cap) {
    skipBlank(c);
    if (c->p >= c->end || *c->p != '"') return faultAt(c, c->p, why, cap, "expected a key in quotes");
    const char* at = c->p++;
    char key[48];
    bool lineEnds = false;
    long klen = stringBody(c, key, sizeof key, &lineEnds);
    if (klen < 0) return notClosed(c, at, lineEnds, why, cap);
    if (klen > 47) return faultAt(c, at, why, cap, "bad key");
    if (extKeyAgain(seen, key)) {
        char words[EXT_WHY_MAX];
        extKeyTwice(words, sizeof words, key);
        return faultAt(c, at, why, cap, "%s", words);
    }
    const char* near = extNearest(key, kLoopKeys, 2);
    if (near && strcmp(near, key) != 0 && !typo[near == kLoopKeys[1]][0])
        snprintf(typo[near == kLoopKeys[1]], 48, "%s", key);
    skipBlank(c);
    if (c->p >= c->end || *c->p != ':') return faultAt(c, c->p, why, cap, "expected ':'");
    c->p++;
    skipBlank(c);
    if (c->p < c->end && *c->p == '"') {
        const char* open = c->p++;
        if (stringBody(c, nullptr, 0, &lineEnds) < 0) return notClosed(c, open, lineEnds, why, cap);
        return 0;
    }
    if (literal(c, "true") || literal(c, "false") || literal(c, "null")) return 0;
    const char* s = c->p;
    while (c->p < c->end && !blank(*c->p) && *c->p != ',' && *c->p != '}') c->p++;
    size_t n = static_cast<size_t>(c->p - s);
    char num[40];
    char* stop = nullptr;
    double v = 0;
    if (n > 0 && n < sizeof num) {
        memcpy(num, s, n);
        num[n] = 0;
        v = strtod(num, &stop);
    }
    if (!stop || *stop || !std::isfinite(v)) return faultAt(c, s, why, cap, "bad value of \"%s\"", key);
    if (strcmp(key, "loopStart") == 0) {
        *start = v;
        *have |= 1;
    } else if (strcmp(key, "loopEnd") == 0) {
        *end = v;
        *have |= 2;
    }
    return 0;
}

}  // namespace

int amJsonLoop(const char* text, size_t len, uint32_t frames, uint32_t* loopStart, uint32_t* loopEnd, char* why,
               size_t cap) {
    Cur c{text, text + extBomLength(text, len), text + len};
    skipBlank(&c);
    // Where no JSON value begins the object is what is missing; another value is no object.
    if (c.p >= c.end || !*c.p || !strchr("{[\"-0123456789tfn", *c.p))
        return faultAt(&c, c.p, why, cap, "expected '{'"), 0;
    if (*c.p != '{') return snprintf(why, cap, "not a JSON object"), 0;
    c.p++;
    double start = 0, end = 0;
    int have = 0;
    char typo[2][48] = {};
    skipBlank(&c);
    if (c.p < c.end && *c.p == '}') {
        c.p++;
    } else {
        ExtKeys seen;
        for (;;) {
            if (member(&c, &seen, &start, &end, &have, typo, why, cap)) return 0;
            skipBlank(&c);
            if (c.p < c.end && *c.p == ',') {
                c.p++;
                continue;
            }
            if (c.p < c.end && *c.p == '}') {
                c.p++;
                break;
            }
            return faultAt(&c, c.p, why, cap, "expected ',' or '}'"), 0;
        }
    }
    skipBlank(&c);
    if (c.p < c.end) return faultAt(&c, c.p, why, cap, "text after the object"), 0;
    for (int k = 0; k < 2; k++) {
        char hint[80];
        if (!(have & (1 << k)) && typo[k][0])
            return snprintf(why, cap, "needs \"loopStart\" and \"loopEnd\"; unknown key \"%s\"%s", typo[k],
                            extDidYouMean(hint, sizeof hint, typo[k], kLoopKeys, 2)),
                   0;
    }
    if (have != 3) return snprintf(why, cap, "needs \"loopStart\" and \"loopEnd\""), 0;
    if (start < 0 || start > end || start != std::floor(start) || end != std::floor(end) || start >= frames)
        return snprintf(why, cap, "loop %.0f..%.0f is not inside the %lu frames of the WAV", start, end,
                        static_cast<unsigned long>(frames)),
               0;
    *loopStart = static_cast<uint32_t>(start);
    *loopEnd = end >= frames ? frames - 1 : static_cast<uint32_t>(end);
    return 1;
}
