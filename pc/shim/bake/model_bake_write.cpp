// The writer of fighter model archives: a growing byte buffer in the bake's
// arena, offset-table archives, and the mesh, bounds, command, key-list and
// texture-list entries, with the baker's own RLEN packer (runs of 3 or more).
#include <cmath>
#include <cstring>

#include "pc/model_bake_internal.h"

namespace bake {

namespace {

// encodeCmds puts these seven bytes once before the first polygon; an empty polygon list gets none
// of them.
constexpr uint8_t kStateBytes[7] = {0xD1, 0x80, 0x91, 0xC1, 0xE0, 0xA0, 0xB0};

// Writes a six-byte head (the count, then two zero halfwords) and six bytes for each vector, so 9
// vectors take 60 bytes.
void vecs(Bk* b, Buf* o, const V3s* v, int n) {
    b16(b, o, n), b16(b, o, 0), b16(b, o, 0);
    for (int i = 0; i < n; i++) b16(b, o, v[i].x), b16(b, o, v[i].y), b16(b, o, v[i].z);
}

// Patches four little-endian bytes that were already written, so at + 4 must not pass o->n. It
// indexes from o->p afresh because any growth since the slot was reserved may have moved the
// buffer.
void setOffset(Buf* o, size_t at, size_t v) {
    for (int i = 0; i < 4; i++) o->p[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Length of the run of bytes equal to d[i], at most 127.
size_t runAt(const uint8_t* d, size_t n, size_t i) {
    // The cap of 127 lets the length share a byte with the 0x80 flag in rlenEncode. i must be
    // below n, as d[i] is read as soon as i + 1 is in range.
    size_t r = 1;
    while (i + r < n && r < 127 && d[i + r] == d[i]) r++;
    return r;
}

bool tripleAt(const uint8_t* d, size_t n, size_t k) { return k + 2 < n && d[k] == d[k + 1] && d[k] == d[k + 2]; }

}  // namespace

// Makes room for more bytes after o->n. Growing moves the contents to a new arena block, so a
// pointer taken from o->p earlier no longer points at the live buffer.
void bgrow(Bk* b, Buf* o, size_t more) {
    if (o->cap - o->n >= more) return;
    // Tested before the doubling loops, where a huge size could wrap cap to zero and never end.
    if (more > ARENA_CAP) fail(b, "out of memory");
    size_t cap = o->cap;
    if (!cap) {
        // The first block is 256 bytes or the next power of two that holds the request: 300 bytes
        // give 512.
        cap = 256;
        if (more > 256)
            for (cap = 512; cap < more;) cap *= 2;
    }
    while (cap - o->n < more) cap *= 2;
    uint8_t* p = static_cast<uint8_t*>(aalloc(b, cap));
    if (o->n) memcpy(p, o->p, o->n);
    o->p = p;
    o->cap = cap;
}

void b8(Bk* b, Buf* o, int v) {
    bgrow(b, o, 1);
    o->p[o->n++] = uint8_t(v);
}

void b16(Bk* b, Buf* o, int v) {
    bgrow(b, o, 2);
    o->p[o->n++] = uint8_t(v);
    o->p[o->n++] = uint8_t(v >> 8);
}

void b32(Bk* b, Buf* o, uint32_t v) {
    bgrow(b, o, 4);
    for (int i = 0; i < 4; i++) o->p[o->n++] = uint8_t(v >> (8 * i));
}

void bput(Bk* b, Buf* o, const void* d, size_t n) {
    bgrow(b, o, n);
    // archive passes a null pointer with n = 0 when no entry has data, and memcpy must not be
    // given null even for zero bytes.
    if (n) memcpy(o->p + o->n, d, n);
    o->n += n;
}

// Pads to a multiple of m counted from the start of the whole buffer, not from the start of the
// current record.
void bpad(Bk* b, Buf* o, size_t m) {
    while (o->n % m) b8(b, o, 0);
}

// Offsets count from the start of the table. They are written while the payloads gather in a
// second buffer, which is appended once the table is complete.
void archive(Bk* b, Buf* out, const Entry* e, int n) {
    // The table is rounded up to 8 bytes: three entries need 12 and get 16.
    size_t table = (size_t(n) * 4 + 7) & ~size_t(7);
    Buf data{};
    size_t start = out->n;
    for (int i = 0; i < n; i++) {
        // Offset 0 marks an absent entry. It can't clash with a present one, whose offset is at
        // least the table size.
        if (!e[i].has) {
            b32(b, out, 0);
            continue;
        }
        // With three entries and a first payload of 10 bytes, the first offset is 16 and the
        // second 32, as the payload is padded to 16.
        b32(b, out, uint32_t(table + data.n));
        bput(b, &data, e[i].p, e[i].n);
        bpad(b, &data, 8);
    }
    while (out->n - start < table) b8(b, out, 0);
    bput(b, out, data.p, data.n);
}

// Writes nine points in the layout of vecs: the centre of the box, then its eight corners. With no
// vertices all nine are zero, but they are still written.
void encodeBounds(Bk* b, Buf* o, const V3s* v, int nv) {
    V3s pts[9] = {};
    if (nv > 0) {
        int mn[3] = {v[0].x, v[0].y, v[0].z}, mx[3] = {mn[0], mn[1], mn[2]};
        for (int i = 1; i < nv; i++) {
            const int c[3] = {v[i].x, v[i].y, v[i].z};
            for (int a = 0; a < 3; a++) mn[a] = c[a] < mn[a] ? c[a] : mn[a], mx[a] = c[a] > mx[a] ? c[a] : mx[a];
        }
        // floor rounds the centre down for negative sums too: -3 / 2.0 gives -2, where integer
        // division would give -1.
        for (int a = 0; a < 3; a++) (&pts[0].x)[a] = int16_t(floor((mn[a] + mx[a]) / 2.0));
        for (int k = 0; k < 8; k++) {
            // Corner k: x from bit 0, y from bit 1, z from bit 2, a clear bit taking the maximum.
            pts[1 + k] =
                V3s{int16_t(k & 1 ? mn[0] : mx[0]), int16_t(k & 2 ? mn[1] : mx[1]), int16_t(k & 4 ? mn[2] : mx[2])};
        }
    }
    b16(b, o, 9), b16(b, o, 0), b16(b, o, 0);
    for (const V3s& p : pts) b16(b, o, p.x), b16(b, o, p.y), b16(b, o, p.z);
}

void encodeCmds(Bk* b, Buf* o, const OutPoly* p, int np) {
    if (np > 0) bput(b, o, kStateBytes, sizeof kStateBytes);
    // -1 differs from any clut position of 0 or more, so the first polygon writes its texture
    // command.
    int cx = -1, cy = -1;
    for (int i = 0; i < np; i++) {
        // Only a change of clut costs a command, so polygons sorted by clut make a shorter list: A
        // A B A writes three, A A A B two.
        if (p[i].clutX != cx || p[i].clutY != cy) {
            cx = p[i].clutX, cy = p[i].clutY;
            const uint8_t tex[7] = {0x01, 0, 0, 0, uint8_t(cx), uint8_t(cy), 0};
            bput(b, o, tex, sizeof tex);
        }
        b8(b, o, 0);
        bput(b, o, p[i].idx, 3);
        bput(b, o, p[i].nrm, 3);
        bput(b, o, p[i].uv, 6);
    }
    // The end byte is written even when there are no polygons.
    b8(b, o, 0xFF);
}

// Reserves six words, then patches in each part's offset from start as the part is reached.
// Vertices go to word 0, normals to word 1, commands to word 2 and bounds to word 5; words 3 and 4
// stay zero.
void encodeMesh(Bk* b, Buf* o, const V3s* v, int nv, const V3s* nrm, int nn, const OutPoly* p, int np) {
    size_t start = o->n;
    for (int i = 0; i < 6; i++) b32(b, o, 0);
    setOffset(o, start, o->n - start);
    vecs(b, o, v, nv);
    bpad(b, o, 4);
    setOffset(o, start + 20, o->n - start);
    encodeBounds(b, o, v, nv);
    bpad(b, o, 4);
    setOffset(o, start + 4, o->n - start);
    vecs(b, o, nrm, nn);
    bpad(b, o, 4);
    setOffset(o, start + 8, o->n - start);
    encodeCmds(b, o, p, np);
    bpad(b, o, 8);
}

void encodeKeys(Bk* b, Buf* o, const Track t[3]) {
    // The keys follow four offset words, 16 bytes, and take 8 bytes each. Tracks of 2, 0 and 1
    // keys give 16, 32, 32 and the end offset 40, so an empty track has the same offset as the
    // next.
    uint32_t at = 16;
    for (int i = 0; i < 3; i++) {
        b32(b, o, at);
        at += uint32_t(t[i].n) * 8;
    }
    b32(b, o, at);
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < t[i].n; k++) {
            const Key& key = t[i].k[k];
            b16(b, o, key.x), b16(b, o, key.y), b16(b, o, key.z), b16(b, o, key.f);
        }
    bpad(b, o, 8);
}

// Writes the unpacked size, then packets, then a zero byte. A packet is 0x80 plus the length and
// one byte for a run, or a plain length and that many literal bytes: A A A A B C becomes 84 A, 02
// B C, 00.
void rlenEncode(Bk* b, Buf* o, const uint8_t* d, size_t n) {
    bput(b, o, "RLEN", 4);
    b32(b, o, uint32_t(n));
    for (size_t i = 0; i < n;) {
        size_t run = runAt(d, n, i);
        if (run >= 3) {
            b8(b, o, int(0x80 | run));
            b8(b, o, d[i]);
            i += run;
            continue;
        }
        // No run of three starts at i, so the literal takes that byte and stops before the next
        // triple or at 127 bytes. Its length is thus 1 to 127, which is never mistaken for a run
        // or the end byte.
        size_t k = i + 1;
        while (k < n && k < i + 127 && !tripleAt(d, n, k)) k++;
        b8(b, o, int(k - i));
        bput(b, o, d + i, k - i);
        i = k;
    }
    b8(b, o, 0);
}

// rows must hold 256 * 64 = 16384 halfwords. The image is packed and stored as the only entry of
// an archive.
void encodeTextureArchive(Bk* b, Buf* o, const uint16_t* rows) {
    Buf tim{};
    b32(b, &tim, 0x10);
    b32(b, &tim, 2);
    // The block length counts itself and the four halfwords after it, 12 bytes, plus 16384
    // halfwords of pixels.
    b32(b, &tim, 12 + 32768);
    b16(b, &tim, 0), b16(b, &tim, 0), b16(b, &tim, 64), b16(b, &tim, 256);
    for (int i = 0; i < 256 * 64; i++) b16(b, &tim, rows[i]);
    Buf packed{};
    rlenEncode(b, &packed, tim.p, tim.n);
    Entry e{packed.p, packed.n, 1};
    archive(b, o, &e, 1);
}

}  // namespace bake
