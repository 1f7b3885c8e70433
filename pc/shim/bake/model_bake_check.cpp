// A structure check of fighter archives that come from outside a bake (the
// cache folder): every table, offset, count, key list, RLEN block and mesh
// command stream must stay inside the bytes before the battle may read them.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pc/model_bake_internal.h"
#include "shared/le_bytes.h"

namespace bake {

namespace {

// The exact length the texture must unpack to; shorter or longer is refused.
constexpr uint32_t kTimLen = 32788;

// The bytes under test and the caller's buffer for the reason; it owns neither.
struct Ck {
    const uint8_t* d;
    size_t n;
    char* why;
    size_t cap;
};

bool bad(Ck* c, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Returns false in every case, so a check can write its reason and fail in one statement. Text
// longer than `cap` is cut.
bool bad(Ck* c, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(c->why, c->cap, fmt, ap);
    va_end(ap);
    return false;
}

// Compares by subtraction so that a huge offset cannot wrap around: with 100 bytes, 8 at offset 96
// fail because 8 > 4. The first test keeps the subtraction from going below zero.
bool has(const Ck* c, size_t at, size_t len) { return at <= c->n && len <= c->n - at; }

// A vector block {count, 0, 0} and its vectors; the count.
bool vectors(Ck* c, size_t at, int* count, const char* what) {
    if (!has(c, at, 6)) return bad(c, "%s cut short", what);
    *count = leS16(c->d + at);
    // Three 16 bit numbers per vector: a count of 10 needs 6 + 60 bytes. A negative count is
    // refused before it turns into a huge size.
    if (*count < 0 || !has(c, at + 6, size_t(*count) * 6)) return bad(c, "%s: bad count %d", what, *count);
    return true;
}

// Walks the command stream up to 0xFF, keeping the modes that decide how long a polygon is. A mode
// holds until another command of its kind changes it.
bool commands(Ck* c, size_t at, int nv, int nn) {
    int quads = 0, lit = 0, textured = 0;
    for (;;) {
        if (!has(c, at, 1)) return bad(c, "a command stream runs past the archive");
        int op = c->d[at];
        if (op == 0xFF) return true;
        if (op >= 0x80 && op <= 0xEF) {
            int v = op & 15;
            // The low four bits are the value: 0x81 switches to quads and 0x80 back to triangles.
            // Other commands in this range take one byte and change nothing here.
            if ((op & 0xF0) == 0x80) quads = v != 0;
            if ((op & 0xF0) == 0x90) textured = v;
            if ((op & 0xF0) == 0xC0) lit = v;
            at++;
        } else if (op == 0x00) {
            int k = quads ? 4 : 3;
            // The command byte, then per corner a vertex index, a normal index if lit and two
            // bytes if textured. A lit, textured quad takes 1 + 4 * 4 = 17 bytes, a plain triangle
            // 4.
            size_t len = 1 + size_t(k) * (1 + (lit ? 1 : 0) + (textured ? 2 : 0));
            if (!has(c, at, len)) return bad(c, "a polygon runs past the archive");
            for (int i = 0; i < k; i++) {
                if (c->d[at + 1 + size_t(i)] >= nv) return bad(c, "a polygon names vertex %d of %d", c->d[at + 1 + size_t(i)], nv);
                if (lit && c->d[at + 1 + size_t(k + i)] >= nn) return bad(c, "a polygon names a normal past the mesh's");
            }
            at += len;
        } else if (op == 0x01) {
            // Fixed lengths are skipped without a test; if that leaves the archive, the check at
            // the top of the loop catches it.
            at += 7;
        } else if (op >= 0x02 && op <= 0x05) {
            at += 4;
        } else {
            return bad(c, "unknown mesh command 0x%02x", op);
        }
    }
}

// Offsets count from the start of the mesh. The vertex and normal blocks come before the stream,
// since commands needs their counts to judge indexes.
bool mesh(Ck* c, size_t at) {
    if (!has(c, at, 24)) return bad(c, "a mesh header runs past the archive");
    uint32_t o[6];
    for (int i = 0; i < 6; i++) o[i] = leU32(c->d + at + 4 * size_t(i));
    int nv, nn, nbnd;
    if (!vectors(c, at + o[0], &nv, "mesh vertices") || !vectors(c, at + o[1], &nn, "mesh normals") ||
        !vectors(c, at + o[5], &nbnd, "mesh bounds"))
        return false;
    // An index in the stream is one byte and reaches 255 at most.
    if (nv > 256 || nn > 256) return bad(c, "a mesh has more than 256 vertices or normals");
    return commands(c, at + o[2], nv, nn);
}

// Three lists of 8 byte keys lie back to back behind a 16 byte header, and the fourth offset is
// their end. With the offsets in rising order, one range check on the last covers the lists.
bool keys(Ck* c, size_t at) {
    if (!has(c, at, 16)) return bad(c, "a key list header runs past the archive");
    uint32_t o[4];
    for (int i = 0; i < 4; i++) o[i] = leU32(c->d + at + 4 * size_t(i));
    if (o[0] != 16 || o[1] < o[0] || o[2] < o[1] || o[3] < o[2] || (o[3] - o[0]) % 8 || (o[1] - o[0]) % 8 ||
        (o[2] - o[1]) % 8)
        return bad(c, "bad key list offsets");
    if (!has(c, at, o[3])) return bad(c, "key lists run past the archive");
    return true;
}

bool texture(Ck* c, size_t at) {
    if (!has(c, at, 16) || leU32(c->d + at) != 8 || leU32(c->d + at + 4) != 0 || memcmp(c->d + at + 8, "RLEN", 4))
        return bad(c, "no texture list");
    if (leU32(c->d + at + 12) != kTimLen) return bad(c, "the texture is not a 256x256 page");
    size_t p = at + 16, out = 0;
    for (;;) {
        if (!has(c, p, 1)) return bad(c, "the texture's RLEN block runs past the archive");
        int k = c->d[p];
        if (!k) break;
        // A control byte with the high bit set repeats the next byte, so 0x85 gives 5 bytes from
        // 2. Otherwise that many plain bytes follow: 0x03 gives 3 from 4. Zero ends the block.
        if (k & 0x80) {
            if (!has(c, p, 2)) return bad(c, "the texture's RLEN block runs past the archive");
            out += size_t(k & 0x7F), p += 2;
        } else {
            if (!has(c, p + 1, size_t(k))) return bad(c, "the texture's RLEN block runs past the archive");
            out += size_t(k), p += 1 + size_t(k);
        }
        if (out > kTimLen) return bad(c, "the texture unpacks past its length");
    }
    if (out != kTimLen) return bad(c, "the texture unpacks to %zu bytes", out);
    return true;
}

// Offset 0 marks an empty slot. Other slots lead to 8 byte steps that must reach the 0x7FFF
// terminator written by writeSteps; the cap on k bounds the search.
bool motions(Ck* c, size_t at) {
    if (!has(c, at, 248)) return bad(c, "the motion table runs past the archive");
    for (int s = 0; s < SLOT_COUNT; s++) {
        uint32_t o = leU32(c->d + at + 4 * size_t(s));
        if (!o) continue;
        size_t p = at + o;
        for (int k = 0;; k++) {
            if (k > 1700 || !has(c, p, 8)) return bad(c, "motion slot %d has no terminator", s);
            if (leS16(c->d + p) == 0x7FFF) break;
            p += 8;
        }
    }
    return true;
}

bool check(Ck* c) {
    if (c->n < 16 || c->n % 8) return bad(c, "not a fighter archive (length %zu)", c->n);
    uint32_t table = leU32(c->d), head = leU32(c->d + 4);
    if (!has(c, head, 8) || leU32(c->d + head) != 2) return bad(c, "no model header");
    uint32_t bones = leU32(c->d + head + 4);
    if (bones == 0 || bones > 4096) return bad(c, "bad bone count %u", bones);
    size_t entries = 2 * size_t(bones) + 3;
    // Entries are the motions, the model header, the texture, then a mesh and a key list per bone.
    // One bone makes 5 entries, 20 bytes, rounded up to 24. The motions follow the table directly,
    // so the first offset is also its size.
    if (table != (4 * entries + 7) / 8 * 8 || !has(c, 0, table)) return bad(c, "the entry table does not match the bones");
    for (size_t i = 0; i < entries; i++) {
        uint32_t o = leU32(c->d + 4 * i);
        if (o < table || o % 8 || o >= c->n) return bad(c, "entry %zu has offset %u", i, o);
    }
    if (!has(c, head + 8, 12 * size_t(bones))) return bad(c, "the model header runs past the archive");
    for (uint32_t i = 1; i <= bones; i++) {
        size_t r = head + 8 + 12 * size_t(i - 1);
        // Bones count from 1 and 0 is the root. A parent with a lower number rules out loops.
        if (leU32(c->d + r) >= i || leU32(c->d + r + 4) != 2 * i + 1 || leU32(c->d + r + 8) != 2 * i + 2)
            return bad(c, "bone %u's record is wrong", i);
    }
    if (!texture(c, leU32(c->d + 8)) || !motions(c, leU32(c->d))) return false;
    for (uint32_t i = 1; i <= bones; i++)
        if (!mesh(c, leU32(c->d + 4 * (2 * size_t(i) + 1))) || !keys(c, leU32(c->d + 4 * (2 * size_t(i) + 2))))
            return false;
    return true;
}

}  // namespace

// Returns 0 when the structure holds and -1 otherwise, with the reason in `why`. Null data gives
// -1 with an empty reason.
int checkFighterArchive(const uint8_t* d, size_t n, char* why, size_t cap) {
    Ck c{d, n, why, cap};
    if (cap) why[0] = 0;
    return d && check(&c) ? 0 : -1;
}

}  // namespace bake
