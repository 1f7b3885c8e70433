// layout.json: per text file (or file-name prefix) the re-flow budgets, and
// per string exceptions. Unknown members are skipped at any level.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/text_codec.h"
#include "pc/text_reflow.h"

namespace {

// Skipped values nest at most this deep; deeper ones are refused rather than
// risking the stack on a hostile file.
enum { kMaxDepth = 64 };

// Read position shared by all the j functions: p is the next unread byte and end lies one past the
// last. They check against end, so the text needs no terminator. err and at hold the first failure
// and its place, and a false result is passed up through each caller.
struct J {
    const char* s;
    const char* p;
    const char* end;
    const char* err;
    const char* at;
};

bool fail(J* j, const char* msg) {
    // Only the first message is kept, since it is the one nearest the cause. The result is always
    // false, so callers can return it directly.
    if (!j->err) {
        j->err = msg;
        j->at = j->p;
    }
    return false;
}

void ws(J* j) {
    while (j->p < j->end && (*j->p == ' ' || *j->p == '\t' || *j->p == '\n' || *j->p == '\r')) j->p++;
}

// Skips white space and shows the next byte without consuming it. The unsigned cast keeps bytes
// from 0x80 up from comparing as negative and being refused as control characters.
bool peek(J* j, char* c) {
    ws(j);
    if (j->p >= j->end) return fail(j, "unexpected end");
    if ((unsigned char)*j->p < '!') return fail(j, "expected a string");
    *c = *j->p;
    return true;
}

// Reads a quoted string, or just steps over it when out is null. Text too long for out is cut but
// still consumed to its closing quote, so the cursor stays in step.
bool jstr(J* j, char* out, size_t cap) {
    char c;
    if (!peek(j, &c)) return false;
    if (c != '"') return fail(j, "expected a string");
    j->p++;
    size_t n = 0;
    for (;;) {
        if (j->p >= j->end) return fail(j, "unterminated string");
        char ch = *j->p++;
        if (ch == '"') break;
        if (ch == '\\') {
            if (j->p >= j->end) return fail(j, "unterminated string");
            // The escaped character is taken here, so an escaped quote does not end the string.
            // Escapes not listed below stand for the character itself.
            ch = *j->p++;
            if (ch == 'n') ch = '\n';
            else if (ch == 't') ch = '\t';
            else if (ch == 'u') {
                ch = '?';
                if (j->end - j->p >= 4) j->p += 4;
            }
        }
        if (out && n + 1 < cap) out[n++] = ch;
    }
    if (out && cap) out[n] = 0;
    return true;
}

bool jint(J* j, int* out) {
    ws(j);
    const char* q = j->p;
    bool neg = false;
    if (q < j->end && (*q == '-' || *q == '+')) neg = *q++ == '-';
    long long v = 0;
    const char* digits = q;
    while (q < j->end && *q >= '0' && *q <= '9') {
        if (v < 1000000000) v = v * 10 + (*q - '0');
        q++;
    }
    // A sign without digits fails too, and p has not moved, so the error points at the start of
    // the number. For 1.5 only the 1 is read, and the enclosing object then refuses the rest.
    if (q == digits) return fail(j, "expected a number");
    j->p = q;
    *out = (int)(neg ? -v : v);
    return true;
}

bool jbool(J* j, int* out) {
    ws(j);
    size_t left = (size_t)(j->end - j->p);
    if (left >= 4 && memcmp(j->p, "true", 4) == 0) {
        j->p += 4;
        *out = 1;
        return true;
    }
    if (left >= 5 && memcmp(j->p, "false", 5) == 0) {
        j->p += 5;
        *out = 0;
        return true;
    }
    return fail(j, "expected true or false");
}

// Declared ahead because jskip and jskipContainer call each other.
bool jskip(J* j, int depth);

// Expects p on the opening bracket, which jskip has already looked at. Each nested value is one
// level deeper, and jskip enforces the limit.
bool jskipContainer(J* j, int depth) {
    char open = *j->p++;
    char close = open == '{' ? '}' : ']';
    char c;
    if (!peek(j, &c)) return false;
    if (c == close) {
        j->p++;
        return true;
    }
    for (;;) {
        if (open == '{') {
            if (!jstr(j, nullptr, 0)) return false;
            ws(j);
            if (j->p >= j->end || *j->p != ':') return fail(j, "expected ':'");
            j->p++;
        }
        if (!jskip(j, depth + 1)) return false;
        ws(j);
        if (j->p < j->end && *j->p == ',') {
            j->p++;
            continue;
        }
        if (j->p < j->end && *j->p == close) {
            j->p++;
            return true;
        }
        return fail(j, "expected ',' or the end of the container");
    }
}

bool jskip(J* j, int depth) {
    char c;
    if (!peek(j, &c)) return false;
    // Depth 64 still passes and 65 fails. Member functions start at depth 1.
    if (depth > kMaxDepth) return fail(j, "values nested too deep");
    if (c == '"') return jstr(j, nullptr, 0);
    if (c == '{' || c == '[') return jskipContainer(j, depth);
    // Numbers and words such as null are not checked, only passed over up to the next delimiter.
    while (j->p < j->end && *j->p != ',' && *j->p != ']' && *j->p != '}' && *j->p != ' ' && *j->p != '\t' &&
           *j->p != '\n' && *j->p != '\r')
        j->p++;
    return true;
}

typedef bool (*MemberFn)(J* j, const char* key, void* user);

// Calls fn once per member with the cursor just behind the colon. fn must consume exactly the
// value, because a comma or the closing brace is expected next. key is a local buffer, cut at 63
// bytes, and is valid only during the call.
bool jobject(J* j, MemberFn fn, void* user) {
    char c;
    if (!peek(j, &c)) return false;
    if (c != '{') return fail(j, "expected an object");
    j->p++;
    if (!peek(j, &c)) return false;
    if (c == '}') {
        j->p++;
        return true;
    }
    for (;;) {
        char key[64];
        if (!jstr(j, key, sizeof key)) return false;
        ws(j);
        if (j->p >= j->end || *j->p != ':') return fail(j, "expected ':'");
        j->p++;
        if (!fn(j, key, user)) return false;
        ws(j);
        if (j->p < j->end && *j->p == ',') {
            j->p++;
            continue;
        }
        if (j->p < j->end && *j->p == '}') {
            j->p++;
            return true;
        }
        return fail(j, j->p >= j->end ? "unexpected end" : "expected ',' or '}'");
    }
}

// 3:12 gives part 3, index 12. A plain 12 gives part -1, the value trReflowDoc passes for a
// document that is not a pack. Trailing characters make the key invalid.
bool entryKey(const char* key, int* part, int* index) {
    char* end;
    long a = strtol(key, &end, 10);
    if (end == key) return false;
    if (*end == ':') {
        const char* b = end + 1;
        long i = strtol(b, &end, 10);
        if (end == b || *end) return false;
        *part = (int)a;
        *index = (int)i;
        return true;
    }
    if (*end) return false;
    *part = -1;
    *index = (int)a;
    return true;
}

bool entryMember(J* j, const char* key, void* user) {
    TrEntryRule* e = (TrEntryRule*)user;
    if (strcmp(key, "noreflow") == 0) return jbool(j, &e->noreflow);
    if (strcmp(key, "maxWidthPx") == 0) return jint(j, &e->maxWidth);
    if (strcmp(key, "maxLines") == 0) return jint(j, &e->maxLines);
    return jskip(j, 1);
}

bool entriesMember(J* j, const char* key, void* user) {
    TrFileRule* r = (TrFileRule*)user;
    // Zeros mean not set, so reflowLang falls back to the file's values for them.
    TrEntryRule e{-1, 0, 0, 0, 0};
    bool keyed = entryKey(key, &e.part, &e.index);
    // The object is read even under an invalid key, because the cursor has to get past it; the
    // result is then dropped.
    if (!jobject(j, entryMember, &e)) return false;
    if (!keyed) return true;
    TrEntryRule* grown = (TrEntryRule*)realloc(r->entries, sizeof(TrEntryRule) * (size_t)(r->entryCount + 1));
    if (!grown) return fail(j, "out of memory");
    r->entries = grown;
    r->entries[r->entryCount++] = e;
    return true;
}

bool ruleMember(J* j, const char* key, void* user) {
    TrFileRule* r = (TrFileRule*)user;
    if (strcmp(key, "noreflow") == 0) return jbool(j, &r->noreflow);
    if (strcmp(key, "maxWidthPx") == 0) return jint(j, &r->maxWidth);
    if (strcmp(key, "maxLines") == 0) return jint(j, &r->maxLines);
    if (strcmp(key, "tightWidthPx") == 0) return jint(j, &r->tightWidth);
    if (strcmp(key, "entries") == 0) return jobject(j, entriesMember, r);
    return jskip(j, 1);
}

bool filesMember(J* j, const char* key, void* user) {
    TrLayout* l = (TrLayout*)user;
    TrFileRule* grown = (TrFileRule*)realloc(l->files, sizeof(TrFileRule) * (size_t)(l->count + 1));
    if (!grown) return fail(j, "out of memory");
    l->files = grown;
    // Counting the rule before its members are read lets trLayoutFree release its entries if
    // parsing fails halfway. r stays valid meanwhile, because files grows only when the next key
    // arrives.
    TrFileRule* r = &l->files[l->count++];
    *r = TrFileRule{};
    // Three lines apply unless the file gives maxLines. maxWidth stays 0 unless given, which
    // leaves the file without re-flow.
    r->maxLines = 3;
    snprintf(r->pattern, sizeof r->pattern, "%s", key);
    return jobject(j, ruleMember, r);
}

bool topMember(J* j, const char* key, void* user) {
    if (strcmp(key, "files") == 0) return jobject(j, filesMember, user);
    return jskip(j, 1);
}

}  // namespace

// out is overwritten without being freed, so it must not own an earlier layout. On failure it is
// left empty and err names the byte offset. Text behind the closing brace of the top object is not
// looked at.
int trLayoutParse(const char* json, size_t len, TrLayout* out, char* err, size_t errSize) {
    *out = TrLayout{};
    J j{json, json, json + len, nullptr, nullptr};
    if (json && jobject(&j, topMember, out)) return 0;
    // Covers a null json, where jobject never ran and no message was set.
    if (!j.err) fail(&j, "expected an object");
    tcErr(err, errSize, "layout: %s at byte %ld", j.err, (long)(j.at - json));
    trLayoutFree(out);
    return -1;
}

// Accepts null and half-built layouts. Resetting the struct makes a second call harmless.
void trLayoutFree(TrLayout* l) {
    for (int i = 0; l && i < l->count; i++) free(l->files[i].entries);
    if (l) free(l->files);
    if (l) *l = TrLayout{};
}

// An exact name wins wherever it stands in the list; otherwise the longest prefix ending in *
// does. For TALK01, TALK0* with 5 characters beats TALK* with 4, and between equal prefixes the
// earlier one stays. The result points into the layout and ends with trLayoutFree.
const TrFileRule* trLayoutFind(const TrLayout* l, const char* base) {
    if (!l || !base) return nullptr;
    const TrFileRule* best = nullptr;
    size_t bestLen = 0;
    for (int i = 0; i < l->count; i++) {
        const char* pat = l->files[i].pattern;
        if (strcmp(pat, base) == 0) return &l->files[i];
        size_t n = strlen(pat);
        // The test for no best yet lets a lone * match, since its prefix length of 0 is not
        // greater than bestLen.
        if (n && pat[n - 1] == '*' && strncmp(pat, base, n - 1) == 0 && (!best || n - 1 > bestLen)) {
            best = &l->files[i];
            bestLen = n - 1;
        }
    }
    return best;
}
