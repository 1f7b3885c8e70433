// The flat JSON reader. Objects below the top level are parsed and dropped,
// at most three levels deep, and a list holds no list, so a hostile file
// cannot exhaust the stack.
#include "pc/ext_json_flat.h"

#include "pc/ext_json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The document is level 0, so with kMaxLevel 2 the innermost object of {"a":{"b":{"c":{}}}} would
// be level 3 and is refused. The character limits leave out the closing NUL, so a buffer needs one
// byte more.
enum { kMaxLevel = 2, kKeyMax = 39, kValueMax = 255, kElemMax = 95, kNumMax = 39, kArrMax = 64 };

// msg stays null until the first fault. It then points to a literal or to named in this same
// struct, so the words must be used while the Jp lives.
struct Jp {
    const char* start;
    const char* p;
    const char* end;
    const char* msg;
    const char* at;
    bool placed;              // msg says its own place (a string not closed)
    char named[EXT_WHY_MAX];  // the words of a fault that names a key, a number or a place
};

// The first fault wins: a caller may report again as it unwinds without hiding the deeper cause.
// The place is taken from p, so a caller that means another place moves p first.
bool fail(Jp* j, const char* msg) {
    if (!j->msg) {
        j->msg = msg;
        j->at = j->p;
    }
    return false;
}

// A string that opens at open and that a line break or the end of the text
// reaches first.
bool notClosed(Jp* j, const char* open, bool lineEnds) {
    // named may already hold the words of the first fault, so it must not be written again.
    if (j->msg) return false;
    extNotClosed(j->named, sizeof j->named, j->start, (size_t)(open - j->start), lineEnds);
    j->p = open;
    j->placed = true;
    return fail(j, j->named);
}

void ws(Jp* j) {
    while (j->p < j->end && (*j->p == ' ' || *j->p == '\t' || *j->p == '\n' || *j->p == '\r')) j->p++;
}

// Reading *p is allowed only after this returns true: the text is bounded by end, not by a NUL.
bool more(Jp* j) {
    ws(j);
    return j->p < j->end;
}

// A string into out (cap characters at most); out may be null.
bool str(Jp* j, char* out, size_t cap, size_t* outLen) {
    if (!more(j) || *j->p != '"') return fail(j, "expected a string");
    const char* open = j->p++;
    size_t n = 0;
    for (;;) {
        if (j->p >= j->end) return notClosed(j, open, false);
        unsigned char c = (unsigned char)*j->p;
        if (c == '"') break;
        if (c == '\n' || c == '\r') return notClosed(j, open, true);
        if (c < 0x20) return fail(j, "control character in a string");
        // Only the decoded character is stored and counted. p moves to the second character here
        // and past it below, so an escaped quote does not reach the test that ends the string.
        if (c == '\\') {
            if (j->p + 1 >= j->end) return notClosed(j, open, false);
            char e = j->p[1];
            if (e == '"' || e == '\\' || e == '/') c = (unsigned char)e;
            else if (e == 'n') c = '\n';
            else if (e == 't') c = '\t';
            else return fail(j, "bad escape in a string");
            j->p++;
        }
        // Tested before the write, which keeps out[cap] for the NUL: with kKeyMax 39, the 40th
        // character is refused.
        if (n >= cap) return fail(j, "string too long");
        if (out) out[n] = (char)c;
        n++;
        j->p++;
    }
    j->p++;
    if (out) out[n] = 0;
    if (outLen) *outLen = n;
    return true;
}

bool number(Jp* j, double* out) {
    ws(j);
    const char* s = j->p;
    // strchr also finds the NUL that ends its set, so the loop tests s[n] as well; otherwise a
    // zero byte in the text would count as part of a number.
    size_t n = 0;
    while (s + n < j->end && strchr("0123456789+-.Ee", s[n]) && s[n]) n++;
    if (n == 0) return fail(j, "expected a value");
    if (n > kNumMax) return fail(j, "bad number");
    char buf[kNumMax + 1];
    // strtod needs a NUL, which the text need not have.
    memcpy(buf, s, n);
    buf[n] = 0;
    char* stop = nullptr;
    *out = strtod(buf, &stop);
    // strtod must use up the whole run: "1-2" stops after the 1 and is refused. p has not moved
    // yet, so the fault points to the number's first character.
    if (stop != buf + n) return fail(j, "bad number");
    if (std::isinf(*out)) {
        extNumberOut(j->named, sizeof j->named, buf);
        return fail(j, j->named);
    }
    j->p += n;
    return true;
}

// p moves only on a match, so words can be tried in turn. What follows is left to the caller:
// "truex" reads as true, then object() refuses the x.
bool word(Jp* j, const char* w) {
    size_t n = strlen(w);
    if ((size_t)(j->end - j->p) < n || memcmp(j->p, w, n) != 0) return false;
    j->p += n;
    return true;
}

bool object(Jp* j, int level, PjVal* out, int max, int* stored);

bool array(Jp* j, PjVal* v) {
    j->p++;  // '['
    // An empty list keeps this kind, with a count of 0.
    v->kind = PJ_INTS;
    v->arrCount = 0;
    if (!more(j)) return fail(j, "expected a value");
    if (*j->p == ']') {
        j->p++;
        return true;
    }
    // The first element decides for the whole list: a string after a number fails in number(), a
    // number after a string in str().
    bool strings = *j->p == '"';
    size_t used = 0;
    if (strings) v->kind = PJ_STRINGS;
    for (;;) {
        // A list holds numbers or strings: a list in a list is refused as
        // such, not as the value it does not hold.
        if (more(j) && *j->p == '[') return fail(j, "arrays nested too deep (a list holds numbers or strings, not lists)");
        if (strings) {
            char elem[kElemMax + 1];
            size_t n = 0;
            if (!str(j, elem, kElemMax, &n)) return false;
            // A newline ends each stored element, so none may contain one. The 2 is room for that
            // newline and the NUL: ["ab","c"] becomes "ab\nc\n" with arrCount 2.
            if (memchr(elem, '\n', n) || used + n + 2 > sizeof v->str) return fail(j, "list of strings too long");
            memcpy(v->str + used, elem, n);
            used += n;
            v->str[used++] = '\n';
            v->str[used] = 0;
        } else {
            double d;
            if (!number(j, &d)) return false;
            // 2.0 and 1e3 pass, 2.5 does not. The range is checked before the cast to int, which
            // is undefined for a value that does not fit.
            if (d != std::floor(d) || d < -1000000000.0 || d > 1000000000.0)
                return fail(j, "array holds a non-integer");
            if (v->arrCount >= kArrMax) return fail(j, "array too long");
            v->arr[v->arrCount] = (int)d;
        }
        v->arrCount++;
        if (!more(j)) return fail(j, "expected ',' or ']'");
        if (*j->p == ',') {
            j->p++;
            continue;
        }
        if (*j->p == ']') {
            j->p++;
            return true;
        }
        return fail(j, "expected ',' or ']'");
    }
}

bool value(Jp* j, int level, PjVal* v) {
    if (!more(j)) return fail(j, "expected a value");
    char c = *j->p;
    if (c == '"') {
        v->kind = PJ_STRING;
        return str(j, v->str, kValueMax, nullptr);
    }
    if (c == '{') {
        v->kind = PJ_OBJECT;
        // Checked before the call, as this is what bounds the recursion between value() and
        // object().
        if (level + 1 > kMaxLevel) return fail(j, "objects nested too deep");
        // With out null the members are still checked in full, length limits included, but not
        // stored; the caller gets only the kind.
        return object(j, level + 1, nullptr, 0, nullptr);
    }
    if (c == '[') return array(j, v);
    if (word(j, "true") || word(j, "false")) {
        v->kind = PJ_BOOL;
        // word() has moved p, so the saved first letter tells which word matched.
        v->num = c == 't' ? 1 : 0;
        return true;
    }
    // null ends up here too and is refused, since number() finds no digit or sign in it.
    v->kind = PJ_NUMBER;
    return number(j, &v->num);
}

bool object(Jp* j, int level, PjVal* out, int max, int* stored) {
    // Only the document itself can be something else: a member's object is
    // read once its '{' is seen.
    if (!more(j) || *j->p != '{') return fail(j, "the document: expected '{'");
    j->p++;
    if (more(j) && *j->p == '}') {
        j->p++;
        return true;
    }
    // One set for one object, so a nested object may reuse a key of its parent.
    ExtKeys seen;
    for (;;) {
        PjVal v{};
        if (!more(j) || *j->p != '"') return fail(j, "expected a key in quotes");
        const char* keyAt = j->p;
        if (!str(j, v.key, kKeyMax, nullptr)) return false;
        if (extKeyAgain(&seen, v.key)) {
            // str() has passed the key; going back makes the fault point to where the second one
            // opens.
            j->p = keyAt;
            extKeyTwice(j->named, sizeof j->named, v.key);
            return fail(j, j->named);
        }
        if (!more(j) || *j->p != ':') return fail(j, "expected ':'");
        j->p++;
        if (!value(j, level, &v)) return false;
        if (out) {
            // Exactly max members fit; one more fails the whole parse.
            if (*stored >= max) return fail(j, "too many keys");
            out[(*stored)++] = v;
        }
        if (more(j) && *j->p == ',') {
            j->p++;
            continue;
        }
        if (j->p < j->end && *j->p == '}') {
            j->p++;
            return true;
        }
        return fail(j, "expected ',' or '}'");
    }
}

}  // namespace

// Returns the number of members stored, 0 for {}, or -1. After a failure out may already hold the
// members read before the fault.
int pjParseFlat(const char* text, size_t len, PjVal* out, int max, char* err, size_t errSize) {
    Jp j{text, text, text + (text ? len : 0), nullptr, nullptr, false, ""};
    // start stays before the byte-order mark, as places are counted from the start of the text.
    j.p += extBomLength(text, len);
    int stored = 0;
    if (object(&j, 0, out, max, &stored)) {
        ws(&j);
        if (j.p == j.end) return stored;
        j.msg = "text after the object";
        j.at = j.p;
    }
    if (err && errSize) {
        int line = 0, column = 0;
        extTextPlace(text, (size_t)(j.at - text), &line, &column);
        if (j.placed)
            snprintf(err, errSize, "%s", j.msg);
        else
            snprintf(err, errSize, "%s at line %d, column %d", j.msg, line, column);
    }
    return -1;
}

const PjVal* pjFind(const PjVal* vals, int n, const char* key) {
    for (int i = 0; vals && key && i < n; i++)
        if (strcmp(vals[i].key, key) == 0) return &vals[i];
    return nullptr;
}

const char* pjShown(const PjVal* v, char* out, size_t cap) {
    switch (v->kind) {
    case PJ_STRING: snprintf(out, cap, "\"%.40s\"", v->str); break;
    case PJ_NUMBER: snprintf(out, cap, "%.15g", v->num); break;
    case PJ_BOOL: snprintf(out, cap, "%s", v->num != 0 ? "true" : "false"); break;
    case PJ_OBJECT: snprintf(out, cap, "{...}"); break;
    default: snprintf(out, cap, "[...]"); break;
    }
    return out;
}

const char* pjTypedWrong(char* out, size_t cap, const PjVal* vals, int n, const char* want) {
    if (!out || !cap) return "";
    out[0] = 0;
    // Looks only when want is absent, and stops at the first key close to it: with want "hp", the
    // key "hq" is one edit away and is reported, while "x" is too far.
    for (int i = 0; vals && want && !pjFind(vals, n, want) && i < n; i++) {
        char hint[80];
        if (extDidYouMean(hint, sizeof hint, vals[i].key, &want, 1)[0]) {
            snprintf(out, cap, "; unknown key \"%s\"%s", vals[i].key, hint);
            break;
        }
    }
    return out;
}
