// The content key's pass over a glTF without its document: the model file's
// JSON text is scanned for the "uri" of each buffer and image, members and
// values passed over unread, so a cache hit costs the reading and hashing of
// the source files and little more. On every text the reader takes, the
// scan finds the names loadGltf would, or gives up and leaves the key to
// loadGltf itself; a text the reader refuses can have no archive in the
// cache, so what the scan makes of it matters only in that it never fails.
#include <cstdio>
#include <cstring>

#include "pc/model_bake_internal.h"
#include "pc/pfs.h"

namespace bake {

namespace {

// The cursor over the JSON text.
struct Scan {
    const uint8_t* p;
    const uint8_t* end;
};

bool isSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void ws(Scan* s) {
    while (s->p < s->end && isSpace(*s->p)) s->p++;
}

bool at(Scan* s, uint8_t c) {
    ws(s);
    return s->p < s->end && *s->p == c;
}

// A string at its opening quote, passed over; *plain when its bytes between
// the quotes (in *out) are its text, without an escape or a control byte.
bool str(Scan* s, Bytes* out, bool* plain) {
    const uint8_t* start = ++s->p;
    *plain = true;
    while (s->p < s->end) {
        uint8_t c = *s->p++;
        if (c == '"') {
            *out = Bytes{const_cast<uint8_t*>(start), size_t(s->p - 1 - start)};
            return true;
        }
        if (c < 0x20) *plain = false;
        if (c == '\\') {
            *plain = false;
            if (s->p < s->end) s->p++;
        }
    }
    return false;
}

// One value of any kind passed over: strings whole, brackets counted, a
// number or a word up to the next comma, bracket or space.
bool skip(Scan* s) {
    ws(s);
    int depth = 0;
    do {
        if (s->p >= s->end) return false;
        uint8_t c = *s->p;
        if (c == '"') {
            Bytes t;
            bool plain;
            if (!str(s, &t, &plain)) return false;
        } else if (c == '{' || c == '[') {
            depth++, s->p++;
        } else if (c == '}' || c == ']') {
            if (depth == 0) return false;
            depth--, s->p++;
        } else if (depth == 0) {
            const uint8_t* start = s->p;
            while (s->p < s->end && !isSpace(*s->p) && *s->p != ',' && *s->p != '}' && *s->p != ']') s->p++;
            return s->p > start;
        } else {
            s->p++;
        }
    } while (depth > 0);
    return true;
}

bool named(const Bytes& key, const char* name) { return key.n == strlen(name) && !memcmp(key.p, name, key.n); }

// The next member's name of an object, with the cursor after its colon; 0
// at the object's end, -1 for a name with escapes or a broken text.
int member(Scan* s, bool first, Bytes* key) {
    if (at(s, '}')) return s->p++, 0;
    if (!first) {
        if (!at(s, ',')) return -1;
        s->p++;
    }
    bool plain;
    if (!at(s, '"') || !str(s, key, &plain) || !plain || !at(s, ':')) return -1;
    s->p++;
    return 1;
}

struct Uris {
    Vec buf, img;  // Bytes of each plain "uri" text, a null Bytes for none
};

// A buffer's or an image's object: its "uri" member when that is a plain
// text. A buffer's "uri" that is not a text, or a "uri" given twice, is the
// loader's failure.
bool entry(Scan* s, Bk* b, Vec* list, bool buffer) {
    Bytes* uri = static_cast<Bytes*>(vpush(b, list, sizeof(Bytes)));
    if (!at(s, '{')) return skip(s);
    s->p++;
    bool seen = false;
    Bytes key;
    for (int n = 0, r; (r = member(s, n == 0, &key)) != 0; n++) {
        if (r < 0) return false;
        if (named(key, "uri")) {
            if (seen) return false;
            seen = true;
            if (at(s, '"')) {
                bool plain;
                if (!str(s, uri, &plain) || !plain) return false;
                continue;
            }
            if (buffer) return false;
        }
        if (!skip(s)) return false;
    }
    return true;
}

bool list(Scan* s, Bk* b, Vec* out, bool buffer) {
    if (!at(s, '[')) return false;
    s->p++;
    if (at(s, ']')) return s->p++, true;
    for (;;) {
        if (!entry(s, b, out, buffer)) return false;
        if (at(s, ']')) return s->p++, true;
        if (!at(s, ',')) return false;
        s->p++;
    }
}

// The top object's "buffers" and "images" lists, as extJsonGet finds them (a
// list given twice is the loader's failure).
bool scanUris(Bk* b, Bytes text, Uris* u) {
    Scan s{text.p, text.p + text.n};
    if (!at(&s, '{')) return false;
    s.p++;
    bool bufs = false, imgs = false;
    Bytes key;
    for (int n = 0, r; (r = member(&s, n == 0, &key)) != 0; n++) {
        if (r < 0) return false;
        bool ok;
        if (named(key, "buffers")) {
            ok = !bufs && list(&s, b, &u->buf, true);
            bufs = true;
        } else if (named(key, "images")) {
            ok = !imgs && list(&s, b, &u->img, false);
            imgs = true;
        } else {
            ok = skip(&s);
        }
        if (!ok) return false;
    }
    ws(&s);
    return s.p == s.end;
}

void loadAll(Bk* b, const char* dir, const Vec* list, const char* key) {
    const Bytes* uri = static_cast<const Bytes*>(list->p);
    for (int i = 0; i < list->n; i++) {
        if (!uri[i].p) continue;
        char* text = static_cast<char*>(aalloc(b, uri[i].n + 1));
        memcpy(text, uri[i].p, uri[i].n);
        text[uri[i].n] = 0;
        char entry[32];
        snprintf(entry, sizeof entry, "%s[%d]", key, i);
        loadUri(b, dir, text, entry, nullptr);
    }
}

struct KeyJob {
    const char* dir;
    const char* rel;
    int done;
};

void keyPass(Bk* b, void* ud) {
    KeyJob* job = static_cast<KeyJob*>(ud);
    Bytes f = readFile(b, job->dir, job->rel, "glTF file");
    if (!b->fellBack) b->hash = pfsFnv1a(b->hash, f.p, f.n);
    Bytes text, bin;
    Uris u{};
    if (!gltfText(f, &text, &bin) || !scanUris(b, text, &u)) return;
    loadAll(b, job->dir, &u.buf, "buffers");
    loadAll(b, job->dir, &u.img, "images");
    job->done = 1;
}

}  // namespace

int gltfKeyPass(Bk* b, const char* dir, const char* rel) {
    KeyJob job{dir, rel, 0};
    const uint64_t was = b->hash;
    // A failure here is the loader's to report, in its own order.
    if (bkRun(b, keyPass, &job) == 0 && job.done) return 1;
    b->hash = was;
    b->err[0] = 0;
    return 0;
}

}  // namespace bake
