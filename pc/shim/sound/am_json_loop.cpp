// The small JSON object beside a song that names its loop in frames.
#include "pc/audio_mod_internal.h"

#include "pc/ext_json.h"

#include <cmath>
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

// A string's body after its opening quote; its length, or -1 when cut off.
long stringBody(Cur* c, char* out, size_t cap) {
    size_t n = 0;
    while (c->p < c->end && *c->p != '"') {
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
    if (c->p >= c->end || *c->p != '"') return snprintf(why, cap, "expected a key");
    const char* at = c->p++;
    char key[48];
    long klen = stringBody(c, key, sizeof key);
    if (klen < 0 || klen > 47) return snprintf(why, cap, "bad key");
    if (extKeyAgain(seen, key)) {
        int line = 0, column = 0;
        extTextPlace(c->start, static_cast<size_t>(at - c->start), &line, &column);
        char words[EXT_WHY_MAX];
        extKeyTwice(words, sizeof words, key);
        return snprintf(why, cap, "%s at line %d, column %d", words, line, column);
    }
    const char* near = extNearest(key, kLoopKeys, 2);
    if (near && strcmp(near, key) != 0 && !typo[near == kLoopKeys[1]][0])
        snprintf(typo[near == kLoopKeys[1]], 48, "%s", key);
    skipBlank(c);
    if (c->p >= c->end || *c->p != ':') return snprintf(why, cap, "expected ':'");
    c->p++;
    skipBlank(c);
    if (c->p < c->end && *c->p == '"') {
        c->p++;
        if (stringBody(c, nullptr, 0) < 0) return snprintf(why, cap, "unterminated string");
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
    if (!stop || *stop || !std::isfinite(v)) return snprintf(why, cap, "bad value of \"%s\"", key);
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
    Cur c{text, text, text + len};
    skipBlank(&c);
    if (c.p >= c.end || *c.p != '{') return snprintf(why, cap, "not a JSON object"), 0;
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
            return snprintf(why, cap, "expected ',' or '}'"), 0;
        }
    }
    skipBlank(&c);
    if (c.p < c.end) return snprintf(why, cap, "text after the object"), 0;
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
