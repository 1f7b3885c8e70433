// The JSON reader of the content kinds. Mod files are outside input: the
// reader bounds the depth (so the recursion stays small), the document size,
// and frees everything on any error; it keeps no state between calls.
#include "pc/ext_json.h"

#include "pc/file_limits.h"
#include "pc/plog.h"
#include "pc/text_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const EXT_LANGS[EXT_LANG_COUNT] = {"eng", "fra", "ita", "ger", "spa", "es-419"};

namespace {

enum { kNumberMax = 47 };

// The cursor; bad is set at the first fault, whose words and place are kept,
// and every step then gives up. at is null for words that hold their place.
struct Rd {
    const unsigned char* start;
    const unsigned char* p;
    const unsigned char* end;
    bool bad;
    const unsigned char* at;
    char words[EXT_WHY_MAX];
};

bool fault(Rd* r, const unsigned char* at, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
bool fault(Rd* r, const unsigned char* at, const char* fmt, ...) {
    if (r->bad) return false;
    r->bad = true;
    r->at = at;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(r->words, sizeof r->words, fmt, ap);
    va_end(ap);
    return false;
}

// What the reader looked for where it stopped.
bool expected(Rd* r, const char* what) { return fault(r, r->p, "expected %s", what); }

bool outOfMemory(Rd* r) { return fault(r, r->p, "out of memory"); }

void ws(Rd* r) {
    while (r->p < r->end && (*r->p == ' ' || *r->p == '\t' || *r->p == '\n' || *r->p == '\r')) r->p++;
}

bool at(Rd* r, unsigned char c) { return r->p < r->end && *r->p == c; }

// A growing string buffer: starts at 16 bytes, doubles.
struct Buf {
    char* s = nullptr;
    size_t n = 0, cap = 0;
    bool put(unsigned char c) {
        if (n + 1 >= cap) {
            size_t want = cap ? cap * 2 : 16;
            char* grown = (char*)realloc(s, want);
            if (!grown) return false;
            s = grown;
            cap = want;
        }
        s[n++] = (char)c;
        return true;
    }
};

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One code point of a \u escape, each escape alone (surrogates are not paired).
bool putCodePoint(Buf* b, unsigned cp) {
    if (cp < 0x80) return b->put((unsigned char)cp);
    if (cp < 0x800) return b->put((unsigned char)(0xC0 | cp >> 6)) && b->put((unsigned char)(0x80 | (cp & 0x3F)));
    return b->put((unsigned char)(0xE0 | cp >> 12)) && b->put((unsigned char)(0x80 | ((cp >> 6) & 0x3F))) &&
           b->put((unsigned char)(0x80 | (cp & 0x3F)));
}

// An escape after its backslash (at back); false with the fault set.
bool escape(Rd* r, Buf* b, const unsigned char* back) {
    unsigned char e = *r->p++;
    switch (e) {
    case '"':
    case '\\':
    case '/': return b->put(e) || outOfMemory(r);
    case 'n': return b->put('\n') || outOfMemory(r);
    case 't': return b->put('\t') || outOfMemory(r);
    case 'u': {
        unsigned cp = 0;
        for (int i = 0; i < 4; i++) {
            const int h = r->p < r->end ? hexValue(*r->p) : -1;
            if (h < 0) return fault(r, back, "bad \\u escape");
            cp = cp << 4 | (unsigned)h;
            r->p++;
        }
        return putCodePoint(b, cp) || outOfMemory(r);
    }
    default: return fault(r, back, "bad escape in a string");
    }
}

// A string at the opening quote; *out gets the owned, NUL-terminated text.
// One that a line break or the end of the text reaches first is said where
// it opens, which is where a quote is missing.
bool rstr(Rd* r, char** out) {
    const unsigned char* open = r->p++;
    Buf b;
    bool ok = false;
    for (;;) {
        const bool lineEnds = r->p < r->end && (*r->p == '\n' || *r->p == '\r');
        if (r->p >= r->end || lineEnds || (*r->p == '\\' && r->p + 1 >= r->end)) {
            char words[EXT_WHY_MAX];
            extNotClosed(words, sizeof words, r->start, (size_t)(open - r->start), lineEnds);
            fault(r, nullptr, "%s", words);
            break;
        }
        const unsigned char* here = r->p;
        unsigned char c = *r->p++;
        if (c == '"') {
            ok = b.put(0) || outOfMemory(r);
            break;
        }
        if (c < 0x20) {
            fault(r, here, "control character in a string");
            break;
        }
        if (c == '\\' ? !escape(r, &b, here) : !(b.put(c) || outOfMemory(r))) break;
    }
    if (ok) {
        *out = b.s;
        return true;
    }
    free(b.s);
    return false;
}

bool rval(Rd* r, ExtJson* out, int depth);

// Room for one more member or element; the arrays grow geometrically.
bool grow(ExtJson* o, int* cap, bool keys) {
    if (o->n < *cap) return true;
    if (*cap > (1 << 28)) return false;
    int want = *cap ? *cap * 2 : 4;
    if (keys) {
        char** k = (char**)realloc(o->keys, sizeof *k * (size_t)want);
        if (!k) return false;
        o->keys = k;
    }
    ExtJson* v = (ExtJson*)realloc(o->v, sizeof *v * (size_t)want);
    if (!v) return false;
    o->v = v;
    *cap = want;
    return true;
}

// After a member or element: 1 for a comma, 0 for the closing bracket, -1
// (with the fault set) for anything else.
int separator(Rd* r, unsigned char close) {
    ws(r);
    if (at(r, ',') || at(r, close)) return *r->p++ == ',' ? 1 : 0;
    expected(r, close == '}' ? "',' or '}'" : "',' or ']'");
    return -1;
}

bool robj(Rd* r, ExtJson* o, int depth) {
    r->p++;
    o->t = EXT_OBJECT;
    ws(r);
    if (at(r, '}')) {
        r->p++;
        return true;
    }
    int cap = 0;
    ExtKeys seen;
    for (;;) {
        ws(r);
        if (!at(r, '"')) return expected(r, "a key in quotes");
        const unsigned char* keyAt = r->p;
        char* key = nullptr;
        if (!rstr(r, &key)) return false;
        if (extKeyAgain(&seen, key)) {
            char words[EXT_WHY_MAX];
            extKeyTwice(words, sizeof words, key);
            free(key);
            return fault(r, keyAt, "%s", words);
        }
        if (!grow(o, &cap, true)) {
            free(key);
            return outOfMemory(r);
        }
        // Counted before its value is read, so a partial value is freed with the rest.
        o->keys[o->n] = key;
        memset(&o->v[o->n], 0, sizeof o->v[o->n]);
        ExtJson* v = &o->v[o->n++];
        ws(r);
        if (!at(r, ':')) return expected(r, "':'");
        r->p++;
        if (!rval(r, v, depth + 1)) return false;
        int next = separator(r, '}');
        if (next <= 0) return next == 0;
    }
}

bool rarr(Rd* r, ExtJson* a, int depth) {
    r->p++;
    a->t = EXT_ARRAY;
    ws(r);
    if (at(r, ']')) {
        r->p++;
        return true;
    }
    int cap = 0;
    for (;;) {
        if (!grow(a, &cap, false)) return outOfMemory(r);
        memset(&a->v[a->n], 0, sizeof a->v[a->n]);
        ExtJson* v = &a->v[a->n++];
        if (!rval(r, v, depth + 1)) return false;
        int next = separator(r, ']');
        if (next <= 0) return next == 0;
    }
}

bool rnum(Rd* r, ExtJson* out) {
    const unsigned char* start = r->p;
    char buf[kNumberMax + 1];
    size_t n = 0;
    while (r->p < r->end && n < kNumberMax && *r->p && strchr("0123456789+-.eE", *r->p)) buf[n++] = (char)*r->p++;
    buf[n] = 0;
    char* stop = nullptr;
    out->t = EXT_NUMBER;
    out->num = strtod(buf, &stop);
    if (n == 0 || stop != buf + n) return fault(r, start, "bad number");
    // Too large a number reads as infinity, which no field means.
    if (!std::isinf(out->num)) return true;
    char words[EXT_WHY_MAX];
    extNumberOut(words, sizeof words, buf);
    return fault(r, start, "%s", words);
}

bool rlit(Rd* r, ExtJson* out) {
    static const struct { const char* word; double num; } kWords[] = {{"true", 1.0}, {"false", 0.0}, {"null", 0.0}};
    for (const auto& w : kWords) {
        size_t n = strlen(w.word);
        if ((size_t)(r->end - r->p) >= n && memcmp(r->p, w.word, n) == 0) {
            r->p += n;
            out->t = EXT_LITERAL;
            out->num = w.num;
            return true;
        }
    }
    return false;
}

bool rval(Rd* r, ExtJson* out, int depth) {
    if (r->bad) return false;
    ws(r);
    if (depth > EXT_DEPTH_MAX) return fault(r, r->p, "nested more than %d levels deep", (int)EXT_DEPTH_MAX);
    // The top value is the document's object: where none begins, that is what is missing.
    const char* what = depth ? "a value" : "'{'";
    if (r->p >= r->end) return expected(r, what);
    unsigned char c = *r->p;
    if (c == '"') {
        out->t = EXT_STRING;
        return rstr(r, &out->str);
    }
    if (c == '{') return robj(r, out, depth);
    if (c == '[') return rarr(r, out, depth);
    if ((c >= '0' && c <= '9') || c == '-') return rnum(r, out);
    return rlit(r, out) || expected(r, what);
}

// The letters to add, drop or change, and the pairs of neighbours to swap,
// to turn a into b (optimal string alignment): a swap is one slip of the
// fingers, so "aera" is one step from "area" and two from "arg". 99 for a
// name longer than 63 characters, which no suggestion is worth.
int editDistance(const char* a, const char* b) {
    enum { NAME_CMP_MAX = 63 };
    const size_t n = strlen(a), m = strlen(b);
    if (n > NAME_CMP_MAX || m > NAME_CMP_MAX) return 99;
    // Three rows of the table, row i in rows[i % 3]: this one, one back and two back.
    int rows[3][NAME_CMP_MAX + 1];
    for (size_t j = 0; j <= m; j++) rows[0][j] = (int)j;
    for (size_t i = 1; i <= n; i++) {
        int* row = rows[i % 3];
        const int* back = rows[(i + 2) % 3];
        const int* back2 = rows[(i + 1) % 3];
        row[0] = (int)i;
        for (size_t j = 1; j <= m; j++) {
            row[j] = std::min({back[j] + 1, row[j - 1] + 1, back[j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], back2[j - 2] + 1);
        }
    }
    return rows[n % 3][m];
}

int langIndex(const char* code) {
    for (int i = 0; code && i < EXT_LANG_COUNT; i++)
        if (strcmp(EXT_LANGS[i], code) == 0) return i;
    return -1;
}

}  // namespace

int extJsonParse(const void* data, size_t len, ExtJson* out) { return extJsonParseWhy(data, len, out, nullptr, 0); }

int extJsonParseWhy(const void* data, size_t len, ExtJson* out, char* why, size_t cap) {
    if (why && cap) why[0] = 0;
    if (!out) return -1;
    memset(out, 0, sizeof *out);
    if ((!data && len) || len > (size_t)FILE_JSON_MAX) {
        if (why && cap) snprintf(why, cap, "longer than %u bytes", (unsigned)FILE_JSON_MAX);
        return -1;
    }
    const unsigned char* p = (const unsigned char*)data;
    Rd r{p, p + extBomLength(p, len), p + len, false, nullptr, ""};
    bool ok = rval(&r, out, 0);
    ws(&r);
    if (ok && out->t != EXT_OBJECT) {
        extJsonFree(out);
        if (why && cap) snprintf(why, cap, "not a JSON object");
        return -1;
    }
    if (ok && r.p != r.end) fault(&r, r.p, "text after the object");
    if (!r.bad) return 0;
    extJsonFree(out);
    if (why && cap) {
        int line = 0, column = 0;
        if (r.at) extTextPlace(p, (size_t)(r.at - p), &line, &column);
        if (r.at)
            snprintf(why, cap, "%s at line %d, column %d", r.words, line, column);
        else
            snprintf(why, cap, "%s", r.words);
    }
    return EXT_JSON_NAMED_FAULT;
}

size_t extBomLength(const void* text, size_t len) {
    return text && len >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

int extWideMark(const void* text, size_t len) {
    const auto starts = [&](const char* mark, size_t n) { return text && len >= n && memcmp(text, mark, n) == 0; };
    // A UTF-32 mark in little-endian order begins with the UTF-16 one.
    if (starts("\xFF\xFE\0\0", 4) || starts("\0\0\xFE\xFF", 4)) return 32;
    return starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2) ? 16 : 0;
}

void extNotClosed(char* why, size_t cap, const void* text, size_t open, int lineEnds) {
    int line = 0, column = 0;
    extTextPlace(text, open, &line, &column);
    snprintf(why, cap, "the string that opens at line %d, column %d is not closed %s", line, column,
             lineEnds ? "on its line" : "before the end of the file");
}

void extTextPlace(const void* text, size_t at, int* line, int* column) {
    const unsigned char* p = (const unsigned char*)text;
    *line = 1;
    *column = 1;
    // An editor does not count a byte-order mark as a column.
    for (size_t i = at >= 3 ? extBomLength(p, at) : 0; p && i < at; i++) {
        if (p[i] == '\n') {
            ++*line;
            *column = 1;
        } else {
            ++*column;
        }
    }
}

const ExtJson* extJsonGet(const ExtJson* o, const char* key) {
    if (!o || o->t != EXT_OBJECT || !key || !o->keys) return nullptr;
    for (int i = 0; i < o->n; i++)
        if (o->keys[i] && strcmp(o->keys[i], key) == 0) return &o->v[i];
    return nullptr;
}

void extJsonFree(ExtJson* j) {
    if (!j) return;
    for (int i = 0; i < j->n; i++) {
        if (j->keys) free(j->keys[i]);
        if (j->v) extJsonFree(&j->v[i]);
    }
    free(j->keys);
    free(j->v);
    free(j->str);
    memset(j, 0, sizeof *j);
}

int extKeyAgain(ExtKeys* seen, const char* key) {
    enum { kFewMax = 8 };
    if (!key) return 0;
    if (seen->many.empty()) {
        for (const std::string& k : seen->few)
            if (k == key) return 1;
        seen->few.emplace_back(key);
        if (seen->few.size() > kFewMax) {
            seen->many.insert(seen->few.begin(), seen->few.end());
            seen->few.clear();
        }
        return 0;
    }
    return seen->many.emplace(key).second ? 0 : 1;
}

void extKeyTwice(char* why, size_t cap, const char* key) {
    const size_t n = key ? strlen(key) : 0;
    snprintf(why, cap, "the key \"%.48s%s\" is given twice", key ? key : "", n > 48 ? "..." : "");
}

void extNumberOut(char* why, size_t cap, const char* number) {
    snprintf(why, cap, "the number %s is out of range", number ? number : "");
}

const char* extNearest(const char* name, const char* const* table, int n) {
    const char* best = nullptr;
    // Past half of a short name's letters, a name is another word ("put"
    // is no "add" typed wrong, nor "x" an "hp").
    int bestD = name ? std::min<int>(4, (int)(strlen(name) + 1) / 2 + 1) : 0;
    for (int i = 0; name && i < n; i++) {
        const int d = editDistance(name, table[i]);
        if (d < bestD) best = table[i], bestD = d;
    }
    return best;
}

const char* extDidYouMean(char* out, size_t cap, const char* key, const char* const* table, int n) {
    return extYouMean(out, cap, extNearest(key, table, n));
}

const char* extNearestOfMod(const char* name, const char* const* table, int n) {
    const char* colon = name ? strchr(name, ':') : nullptr;
    if (!colon) return nullptr;
    const size_t mod = size_t(colon - name) + 1;
    std::vector<const char*> keys;
    for (int i = 0; i < n; i++)
        if (table[i] && strncmp(table[i], name, mod) == 0) keys.push_back(table[i] + mod);
    const char* near = extNearest(colon + 1, keys.data(), (int)keys.size());
    return near ? near - mod : nullptr;
}

const char* extYouMean(char* out, size_t cap, const char* near) {
    if (!out || !cap) return "";
    out[0] = 0;
    if (near) snprintf(out, cap, " (did you mean \"%s\"?)", near);
    return out;
}

const char* extUnknownKey(char* out, size_t cap, const ExtJson* o, const char* const* table, int n) {
    if (!out || !cap) return "";
    out[0] = 0;
    for (int i = 0; o && o->t == EXT_OBJECT && i < o->n; i++) {
        bool known = false;
        for (int k = 0; k < n && !known; k++) known = strcmp(o->keys[i], table[k]) == 0;
        if (known) continue;
        char hint[80];
        snprintf(out, cap, "unknown key \"%s\"%s", o->keys[i], extDidYouMean(hint, sizeof hint, o->keys[i], table, n));
        break;
    }
    return out;
}

const char* extTypedWrong(char* out, size_t cap, const ExtJson* o, const char* want, const char* const* table, int n) {
    if (!out || !cap) return "";
    out[0] = 0;
    for (int i = 0; o && o->t == EXT_OBJECT && i < o->n; i++) {
        bool known = false;
        for (int k = 0; k < n && !known; k++) known = strcmp(o->keys[i], table[k]) == 0;
        const char* near = known ? nullptr : extNearest(o->keys[i], table, n);
        if (!near || (want && strcmp(near, want) != 0) || extJsonGet(o, near)) continue;
        char hint[80];
        snprintf(out, cap, "; unknown key \"%s\"%s", o->keys[i], extDidYouMean(hint, sizeof hint, o->keys[i], &near, 1));
        break;
    }
    return out;
}

int extWhole(double d, int64_t lo, int64_t hi) {
    // Outside the signed 64-bit range (or NaN) the truncation is undefined.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return 0;
    int64_t i = (int64_t)d;
    return (double)i == d && i >= lo && i <= hi ? 1 : 0;
}

const char* extShown(char* out, size_t cap, const ExtJson* v) {
    switch (v->t) {
    case EXT_STRING: snprintf(out, cap, "\"%.40s\"", v->str); break;
    case EXT_NUMBER: snprintf(out, cap, "%.15g", v->num); break;
    case EXT_OBJECT: snprintf(out, cap, "{...}"); break;
    case EXT_ARRAY: snprintf(out, cap, "[...]"); break;
    default: snprintf(out, cap, "%s", v->num != 0 ? "true" : "false or null"); break;
    }
    return out;
}

int extValidKey(const char* k) {
    if (!k) return 0;
    size_t n = strlen(k);
    if (n < 1 || n > 48) return 0;
    for (size_t i = 0; i < n; i++) {
        char c = k[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return 0;
    }
    return 1;
}

void extTakeTexts(char* text[EXT_LANG_COUNT], const ExtJson* o, const char* kind, const char* path,
                  const char* name, const char* what) {
    char channel[16];
    snprintf(channel, sizeof channel, "%ss", kind ? kind : "");
    if (!o || o->t != EXT_OBJECT) {
        plogLine(channel, "%s %s \"%s\" %s rejected: expected an object of languages\n", path, kind, name, what);
        return;
    }
    for (int i = 0; i < o->n; i++) {
        int lang = langIndex(o->keys[i]);
        const ExtJson* v = &o->v[i];
        if (lang < 0 || v->t != EXT_STRING || !v->str || !v->str[0]) {
            plogLine(channel,
                     "%s %s \"%s\" %s \"%s\" rejected: use eng, fra, ita, ger, spa or es-419 with a non-empty string\n",
                     path, kind, name, what, o->keys[i]);
            continue;
        }
        // What the game could not write into its string would show as "?".
        char why[200];
        if (tcTextFault(v->str, why, sizeof why)) {
            plogLine(channel, "%s %s \"%s\" %s \"%s\" rejected: %s\n", path, kind, name, what, o->keys[i], why);
            continue;
        }
        char* copy = strdup(v->str);
        if (!copy) continue;
        free(text[lang]);
        text[lang] = copy;
    }
}

const char* extPickText(char* const text[EXT_LANG_COUNT], const char* langDir) {
    int lang = langIndex(langDir);
    if (lang >= 0 && text[lang]) return text[lang];
    if (lang == 5 && text[4]) return text[4];
    return text[0];
}
