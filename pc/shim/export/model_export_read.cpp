// The reading half of the model export: a fighter found in the fighters file,
// its model (skeleton, meshes, key lists, texture images packed into rows)
// and motion table read from the fighter model archives with every offset,
// count and index checked, motions expanded into per-frame samples, and the
// skeleton posed at any frame.
#include <climits>
#include <cstring>

#include "pc/model_export_internal.h"
#include "shared/le_bytes.h"

namespace mexp {

using bake::aalloc;
using bake::fail;

namespace {

// PARTNER_REC and ENEMY_REC are record sizes in bytes, and the MAX values bound what a damaged
// file can make the parser allocate. SLOT_TABLE_MAX is compared with a byte offset, not a slot
// count: 1027 / 4 allows at most 256 slots.
enum {
    PARTNER_REC = 196,
    ENEMY_REC = 72,
    ENEMY_KIND = 58,
    BONES_MAX = 4096,
    KEYS_MAX = 100000,
    TEXTURES_MAX = 16,
    SLOT_TABLE_MAX = 1027,
};

// Compares by subtraction, so a huge off or n cannot wrap round and pass. Callers read the bytes
// straight after this call, so fail must not return.
void need(Bk* b, Sp s, size_t off, size_t n) {
    if (off > s.n || s.n - off < n) fail(b, "the data ends at 0x%zx", off);
}

// A table entry's target as an absolute offset inside the file.
size_t at(Bk* b, Sp s, size_t base, uint32_t rel) {
    // The test against base catches a sum that wrapped where size_t is 32 bits. An offset equal to
    // s.n passes, because the read that follows is checked again.
    size_t off = base + rel;
    if (off < base || off > s.n) fail(b, "the data ends at 0x%zx", off < base ? base : off);
    return off;
}

// Four offsets relative to ko bound three lists: list j runs from a[j] to a[j + 1], 8 bytes a key.
// Offsets 16, 32, 32, 44 give 2, 0 and 2 keys, as the 12 bytes of the last are rounded up.
void readKeys(Bk* b, Sp s, size_t ko, Keys out[3]) {
    uint32_t a[4];
    for (int j = 0; j < 4; j++) a[j] = spanU32(b, s, ko + 4 * size_t(j));
    for (int j = 0; j < 3; j++) {
        // Widened to signed 64 bits so that offsets in falling order give a negative span, and so
        // an empty list, instead of a huge unsigned count.
        int64_t span = int64_t(a[j + 1]) - int64_t(a[j]);
        int64_t n = span < 0 ? 0 : (span + 7) / 8;
        if (n > KEYS_MAX) fail(b, "a key list with %lld keys", (long long)n);
        out[j].n = int(n);
        out[j].p = static_cast<Key*>(aalloc(b, sizeof(Key) * size_t(n)));
        // An empty list leaves before its offset is checked, so that offset may point anywhere.
        if (n == 0) continue;
        size_t start = at(b, s, ko, a[j]);
        for (int i = 0; i < n; i++) {
            size_t k = start + 8 * size_t(i);
            out[j].p[i] = Key{spanS16(b, s, k), spanS16(b, s, k + 2), spanS16(b, s, k + 4), spanS16(b, s, k + 6)};
        }
    }
}

// The count is the first 16-bit value and the vectors start 6 bytes in, 6 bytes apiece. Component
// 1 of vector 2 is therefore read at list + 6 + 12 + 2 = list + 20.
int (*readVecs(Bk* b, Sp s, size_t list, int* count))[3] {
    int n = spanS16(b, s, list);
    if (n < 0) fail(b, "a mesh with a negative count");
    int(*v)[3] = static_cast<int(*)[3]>(aalloc(b, sizeof(int[3]) * size_t(n)));
    for (int i = 0; i < n; i++)
        for (int c = 0; c < 3; c++) v[i][c] = spanS16(b, s, list + 6 + 6 * size_t(i) + 2 * size_t(c));
    *count = n;
    return v;
}

// Runs the mesh's byte commands as a small state machine. Most commands change the current state,
// 0x00 emits a polygon with the state as it stands, and 0xFF ends the list. State carries over
// from one polygon to the next until a command changes it.
void readCommands(Bk* b, Sp s, size_t pos, Mesh* m) {
    int quad = 0, tex = 0, lit = 0, abr = 0;
    int tu = 0, tpage = 0, tv = 0, tcx = 0, tcy = 0, tmode = 0;
    int col[4][3];
    for (auto& c : col) c[0] = c[1] = c[2] = 128;
    for (;;) {
        const size_t cmdAt = pos;
        const int c = spanU8(b, s, pos++);
        if (c == 0xFF) return;
        const int hi = c >> 4, lo = c & 15;
        // The high nibble picks the setting and the low nibble is its value, so 0x81 makes the
        // following polygons four-cornered. High nibbles 10, 11 and 13 are accepted and change
        // nothing.
        if (hi >= 8 && hi <= 14) {
            if (hi == 8) quad = lo;
            else if (hi == 9) tex = lo;
            else if (hi == 12) lit = lo;
            else if (hi == 14) abr = lo;
        } else if (c == 0x01) {
            need(b, s, pos, 6);
            tu = s.p[pos], tpage = s.p[pos + 1], tv = s.p[pos + 2];
            tcx = s.p[pos + 3], tcy = s.p[pos + 4], tmode = s.p[pos + 5];
            pos += 6;
        } else if (c >= 0x02 && c <= 0x05) {
            need(b, s, pos, 3);
            // Commands 0x02 to 0x05 fill colour slots 0 to 3, so 0x03 sets col[1]. Slots not yet
            // set hold 128 in all three channels.
            for (int k = 0; k < 3; k++) col[c - 2][k] = s.p[pos + size_t(k)];
            pos += 3;
        } else if (c == 0x00) {
            // A nibble can set quad as high as 15, so it is checked here, before the corner loops
            // use it. Only 3 or 4 corners get through.
            if (quad > 1) fail(b, "a polygon with %d corners", quad + 3);
            Poly* p = static_cast<Poly*>(bake::vpush(b, &m->polys, sizeof(Poly)));
            p->k = quad + 3;
            const size_t first = pos;
            for (int i = 0; i < p->k; i++) {
                p->idx[i] = spanU8(b, s, pos++);
                if (p->idx[i] >= m->nv) fail(b, "index out of range at %zx", first);
            }
            if (lit) {
                p->hasN = 1;
                for (int i = 0; i < p->k; i++) {
                    p->nrm[i] = spanU8(b, s, pos++);
                    if (p->nrm[i] >= m->nn) fail(b, "index out of range at %zx", first);
                }
            }
            if (tex) {
                p->hasUV = 1;
                for (int i = 0; i < p->k; i++) {
                    // Texture coordinates wrap at 256: a stored 250 with an offset of 10 becomes
                    // 4.
                    p->u[i] = (spanU8(b, s, pos) + tu) & 255;
                    p->v[i] = (spanU8(b, s, pos + 1) + tv) & 255;
                    pos += 2;
                }
                p->page = tpage, p->mode = tmode, p->cx = tcx, p->cy = tcy;
            }
            p->lit = lit, p->abr = abr;
            memcpy(p->color, col[0], sizeof p->color);
        } else {
            // The length of an unknown command is not known either, so the start of the next one
            // cannot be found and reading has to stop.
            fail(b, "mesh command %02x at %zx", c, cmdAt);
        }
    }
}

// The three list offsets count from the mesh's own start. Vertices and normals must be read before
// the commands, because readCommands checks its indices against nv and nn.
void readMesh(Bk* b, Sp s, size_t off, Mesh* m) {
    const size_t lists[3] = {at(b, s, off, spanU32(b, s, off)), at(b, s, off, spanU32(b, s, off + 4)),
                             at(b, s, off, spanU32(b, s, off + 8))};
    m->verts = readVecs(b, s, lists[0], &m->nv);
    m->norms = readVecs(b, s, lists[1], &m->nn);
    readCommands(b, s, lists[2], m);
}

// The RLEN block at off unpacked into arena memory.
Sp unpackRlen(Bk* b, Sp s, size_t off) {
    need(b, s, off, 8);
    bake::Buf o{};
    size_t pos = off + 8;
    for (;;) {
        const int c = spanU8(b, s, pos++);
        if (c == 0) break;
        // A control byte with the high bit set repeats the next byte: 0x85 0x10 gives five bytes
        // of 0x10. Without that bit it counts literal bytes, so 0x03 copies the next three, and 0
        // ends the block.
        if (c & 0x80) {
            const int v = spanU8(b, s, pos++);
            bake::bgrow(b, &o, size_t(c & 0x7F));
            memset(o.p + o.n, v, size_t(c & 0x7F));
            o.n += size_t(c & 0x7F);
        } else {
            // The run and the byte after it (the next control) must be there.
            need(b, s, pos, size_t(c) + 1);
            bake::bput(b, &o, s.p + pos, size_t(c));
            pos += size_t(c);
        }
    }
    return Sp{o.p, o.n};
}

// Copies one image into the shared rows, starting at column 64 * i. The palette block is stepped
// over, not stored.
void packTim(Bk* b, Sp t, int i, Model* m) {
    if (spanU32(b, t, 0) != 16) fail(b, "not a TIM");
    size_t img = 8;
    if (spanU32(b, t, 4) & 8) {
        // The palette block's length counts from its own start at byte 8, so a length of 44 puts
        // the image block at 52.
        uint32_t clut = spanU32(b, t, 8);
        img = at(b, t, 8, clut);
    }
    const uint32_t blockLen = spanU32(b, t, img);
    // The mask undoes the sign extension of spanS16, so sizes of 32768 and up do not turn
    // negative.
    const int w = spanS16(b, t, img + 8) & 0xFFFF, h = spanS16(b, t, img + 10) & 0xFFFF;
    if (w == 0) fail(b, "a texture is 0 halfwords wide");
    // An image may be wider than its own 64 columns as long as it stays inside the row. With three
    // textures a row has 192 columns, so texture 0 may be 128 wide, and texture 1, packed later,
    // overwrites it from column 64 on.
    if (64 * i + w > m->vw) fail(b, "a texture is wider than the packed rows");
    size_t data = img + 12, avail = t.n > data ? t.n - data : 0;
    // The pixel count is the smallest of what the data holds, what the block length claims and w *
    // h. Only whole rows are copied: 10000 halfwords at width 64 give 156 rows.
    const size_t inBlock = blockLen > 12 ? size_t(blockLen) - 12 : 0;
    if (inBlock < avail) avail = inBlock;
    size_t units = avail / 2;
    if (size_t(w) * size_t(h) < units) units = size_t(w) * size_t(h);
    const size_t rows = units / size_t(w);
    if (rows > VRAM_ROWS) fail(b, "a texture is taller than 512 rows");
    for (size_t y = 0; y < rows; y++)
        for (int x = 0; x < w; x++) {
            const uint8_t* p = t.p + data + 2 * (y * size_t(w) + size_t(x));
            m->vram[y * size_t(m->vw) + size_t(64 * i + x)] = uint16_t(p[0] | p[1] << 8);
        }
}

// Fills st even for the end marker, and returns nonzero for it. parseMotions uses the result to
// count steps, then calls again to store them, marker included.
int stepAt(Bk* b, Sp s, size_t off, Step* st) {
    st->index = spanS16(b, s, off), st->count = spanS16(b, s, off + 2);
    st->frame = spanS16(b, s, off + 4), st->endFrame = spanS16(b, s, off + 6);
    return st->index == STEP_END;
}

}  // namespace

uint32_t spanU32(Bk* b, Sp s, size_t off) {
    uint32_t v = 0;
    if (!leRead32(s.p, s.n, off, &v)) fail(b, "the data ends at 0x%zx", off);
    return v;
}

int spanS16(Bk* b, Sp s, size_t off) {
    uint16_t v = 0;
    if (!leRead16(s.p, s.n, off, &v)) fail(b, "the data ends at 0x%zx", off);
    // The cast brings back the sign, so 0xFFFF reads as -1. A caller that wants an unsigned value
    // has to mask the result.
    return int16_t(v);
}

int spanU8(Bk* b, Sp s, size_t off) {
    need(b, s, off, 1);
    return s.p[off];
}

// Walks 4-byte entries (16-bit id, index byte, kind byte) and takes the first with a matching id.
// An id of 0 ends the list and is tested first, so asking for fighter 0 finds nothing. If the end
// marker is absent, the checked reads stop the walk at the end of the data.
int findFighter(Bk* b, Sp fs, int fid, Fighter* f) {
    const uint32_t entries = spanU32(b, fs, 4), partners = spanU32(b, fs, 8), enemies = spanU32(b, fs, 12);
    for (size_t e = entries;; e += 4) {
        const int id = spanS16(b, fs, e);
        if (id == 0) return 0;
        if (id != fid) continue;
        const int index = spanU8(b, fs, e + 2), kind = spanU8(b, fs, e + 3);
        *f = Fighter{};
        f->id = fid;
        f->enemy = kind >= ENEMY_KIND;
        // The kind selects both the table and the record size. Index 3 lies 216 bytes into the
        // enemy table for kind 58 and up, and 588 bytes into the partner table below that.
        const size_t rec = f->enemy ? size_t(enemies) + size_t(index) * ENEMY_REC
                                    : size_t(partners) + size_t(index) * PARTNER_REC;
        f->model = spanU32(b, fs, rec);
        f->motions = spanU32(b, fs, rec + 4);
        f->effects = spanU32(b, fs, rec + 8);
        f->distance = spanS16(b, fs, rec + 16);
        f->height = spanS16(b, fs, rec + 24);
        return 1;
    }
}

Sp loadFile(Bk* b, const ModelExportIo* io, int file) {
    int32_t len = 0;
    const uint8_t* p = io && io->file ? io->file(io->ud, file, &len) : nullptr;
    if (!p || len <= 0) fail(b, "file %d cannot be read", file);
    // The bytes are copied into the arena, so the returned span does not depend on how long the
    // callback keeps its buffer.
    uint8_t* copy = static_cast<uint8_t*>(aalloc(b, size_t(len)));
    memcpy(copy, p, size_t(len));
    return Sp{copy, size_t(len)};
}

// The file starts with a table of 32-bit offsets counted from the start of the file, unlike those
// resolved by at, which count from a base.
size_t entryOffset(Bk* b, Sp file, int index) {
    uint32_t off = spanU32(b, file, 4 * size_t(index));
    if (off > file.n) fail(b, "the data ends at 0x%zx", size_t(off));
    return off;
}

void parseModel(Bk* b, Sp s, size_t off, Model* m) {
    *m = Model{};
    const uint32_t texIndex = spanU32(b, s, off);
    const uint32_t rest = spanU32(b, s, off + 4);
    // Checked on the raw unsigned value, before the cast to int and the + 1. The stored number
    // leaves out bone 0, which has no record of its own.
    if (rest >= BONES_MAX) fail(b, "a model with %lld bones", (long long)rest + 1);
    m->nb = int(rest) + 1;
    m->b = static_cast<Bone*>(aalloc(b, sizeof(Bone) * size_t(m->nb)));
    for (int i = 1; i < m->nb; i++) {
        const size_t rec = off + 8 + 12 * size_t(i - 1);
        const int32_t parent = int32_t(spanU32(b, s, rec));
        // A parent must come before its child. This rules out cycles and lets a single forward
        // pass over the bones meet each parent first.
        if (parent < 0 || parent >= i) fail(b, "bone %d has the parent %d", i, parent);
        Bone* bone = &m->b[i];
        bone->parent = parent;
        const uint32_t meshIndex = spanU32(b, s, rec + 4), keyIndex = spanU32(b, s, rec + 8);
        if (meshIndex > s.n / 4 || keyIndex > s.n / 4) fail(b, "the data ends at 0x%zx", rec + 4);
        readMesh(b, s, entryOffset(b, s, int(meshIndex)), &bone->mesh);
        readKeys(b, s, entryOffset(b, s, int(keyIndex)), bone->key);
    }
    if (texIndex != 0) {
        if (texIndex > s.n / 4) fail(b, "the data ends at 0x%zx", off);
        parseTims(b, s, entryOffset(b, s, int(texIndex)), m);
    } else {
        // A model without textures still gets one page of 64 halfwords, so vw and vram are set on
        // both paths.
        m->vw = 64;
        m->vram = static_cast<uint16_t*>(aalloc(b, sizeof(uint16_t) * 64 * VRAM_ROWS));
    }
}

// The offsets form a list ended by 0 and count from off. They are gathered first because the row
// width, and so the allocation, depends on how many there are.
void parseTims(Bk* b, Sp s, size_t off, Model* m) {
    size_t starts[TEXTURES_MAX];
    int n = 0;
    for (;; n++) {
        const uint32_t rel = spanU32(b, s, off + 4 * size_t(n));
        if (rel == 0) break;
        // Tested after the end marker, so exactly 16 textures pass and a 17th fails before it is
        // written past starts.
        if (n == TEXTURES_MAX) fail(b, "more than 16 textures");
        starts[n] = at(b, s, off, rel);
    }
    m->vw = 64 * (n > 0 ? n : 1);
    m->vram = static_cast<uint16_t*>(aalloc(b, sizeof(uint16_t) * size_t(m->vw) * VRAM_ROWS));
    for (int i = 0; i < n; i++) {
        Sp t{s.p + starts[i], s.n - starts[i]};
        if (t.n >= 4 && memcmp(t.p, "RLEN", 4) == 0) t = unpackRlen(b, s, starts[i]);
        packTim(b, t, i, m);
    }
}

void parseMotions(Bk* b, Sp s, size_t off, Motions* out) {
    *out = Motions{};
    // The first offset also gives the table's size, since the table ends where the first motion's
    // data begins: 32 means 8 slots.
    const uint32_t first = spanU32(b, s, off);
    if (first > SLOT_TABLE_MAX) fail(b, "%d motion slots", int(first / 4));
    out->n = int(first / 4);
    out->slot = static_cast<Steps*>(aalloc(b, sizeof(Steps) * size_t(out->n ? out->n : 1)));
    for (int i = 0; i < out->n; i++) {
        const uint32_t rel = spanU32(b, s, off + 4 * size_t(i));
        if (rel == 0) continue;
        const size_t start = at(b, s, off, rel);
        int n = 1;
        Step st;
        while (!stepAt(b, s, start + 8 * size_t(n - 1), &st)) n++;
        Steps* sl = &out->slot[i];
        // The count includes the end marker, so a filled slot has at least one entry. expandMotion
        // relies on that entry, as it may supply the frames to blend from and to.
        sl->n = n;
        sl->s = static_cast<Step*>(aalloc(b, sizeof(Step) * size_t(n)));
        for (int k = 0; k < n; k++) stepAt(b, s, start + 8 * size_t(k), &sl->s[k]);
    }
}

int idleFrame(const Motions* mo) { return mo->n > 0 && mo->slot[0].n > 0 ? mo->slot[0].s[0].frame : 0; }

// Turns steps into one sample per frame. A step with a nonzero endFrame plays key frames, one with
// endFrame 0 blends towards the next step, and one with count 0 closes the motion.
Sample* expandMotion(Bk* b, const Steps* st, int idle, int* count, int* loopStart, int* ends) {
    *loopStart = NO_LOOP;
    *ends = 0;
    int n = 0, cap = 16;
    Sample* out = static_cast<Sample*>(aalloc(b, sizeof(Sample) * size_t(cap)));
    auto add = [&](const Sample& smp) {
        if (n == SAMPLES_MAX) fail(b, "a motion with more than %d samples", SAMPLES_MAX);
        if (n == cap) {
            // The array doubles by moving to a new arena block. The old block is not released
            // here.
            Sample* more = static_cast<Sample*>(aalloc(b, sizeof(Sample) * size_t(cap) * 2));
            memcpy(more, out, sizeof(Sample) * size_t(n));
            out = more;
            cap *= 2;
        }
        out[n++] = smp;
    };
    for (int i = 0; i < st->n; i++) {
        const Step& s = st->s[i];
        if (s.index == STEP_END) break;
        // A closing step means one of three things: frame -32768 loops back to the sample in
        // endFrame, frame -1 ends the motion, and another value adds a single sample of that
        // frame.
        if (s.count == 0) {
            if (s.frame == -32768) *loopStart = s.endFrame;
            else if (s.frame == -1) *ends = 1;
            else add(Sample{0, 0, s.frame, 0, 0, 0});
            break;
        }
        if (s.endFrame != 0) {
            // Frames run up from s.frame by count: frame 10 with count 3 gives 10, 11 and 12.
            // endFrame does not limit this loop.
            for (int k = 0; k < s.count; k++) add(Sample{0, 0, s.frame + k, 0, 0, 0});
            continue;
        }
        const Step& last = st->s[st->n - 1];
        int to = i + 1 < st->n ? st->s[i + 1].frame : last.frame;
        if (to == -1) {
            to = idle;
            *ends = 1;
        }
        // A blend starts from the frame where the step before it ended. The first step has none
        // before it and takes the last entry's endFrame.
        const int src = i > 0 ? st->s[i - 1].endFrame : last.endFrame;
        // Dividing by count + 1 leaves out both end poses, so neighbouring steps do not repeat
        // them. A count of 3 gives weights 1024, 2048 and 3072 out of 4096.
        for (int k = 1; k <= s.count; k++)
            add(Sample{1, s.index != 0, 0, src, to, int(int64_t(k) * 4096 / (s.count + 1))});
    }
    *count = n;
    return out;
}

namespace {

// C++ division rounds towards zero, while this rounds down: -7 / 2 gives -4, not -3. Interpolation
// then rounds the same way for rising and falling values.
int64_t floorDiv(int64_t a, int64_t d) {
    int64_t q = a / d;
    if ((a % d != 0) && ((a < 0) != (d < 0))) q--;
    return q;
}

// The first key at or after frame, or k->n when none.
int keyAtOrAfter(const Keys* k, int frame) {
    // Binary search, so the keys must be in ascending order of f.
    int lo = 0, hi = k->n;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (k->p[mid].f < frame) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

void keyValues(const Key& k, int64_t out[3]) { out[0] = k.x, out[1] = k.y, out[2] = k.z; }

}  // namespace

// Frames outside the list take the nearest end key and an exact hit takes its key unchanged.
// Between keys the position is a 4096-based fraction: with x = 0 at frame 0 and x = 100 at frame
// 10, frame 3 gives t = 1228 and x = 29.
void sampleKeys(Bk* b, const Keys* k, int frame, int64_t out[3]) {
    if (k->n == 0) fail(b, "a bone without keys");
    const int i = keyAtOrAfter(k, frame);
    if (i == k->n) return keyValues(k->p[k->n - 1], out);
    if (i == 0 || k->p[i].f == frame) return keyValues(k->p[i], out);
    const Key &k0 = k->p[i - 1], &k1 = k->p[i];
    if (k0.f == k1.f) fail(b, "two keys on the same frame");
    const int64_t t = floorDiv((int64_t(frame) - k0.f) * 4096, int64_t(k1.f) - k0.f);
    const int a[3] = {k0.x, k0.y, k0.z}, c[3] = {k1.x, k1.y, k1.z};
    for (int j = 0; j < 3; j++) out[j] = a[j] + floorDiv((int64_t(c[j]) - a[j]) * t, 4096);
}

// Does not interpolate: it takes the key at or after the frame, or the last one. An empty list
// gives zeros here, where sampleKeys fails.
void firstKeyAt(const Keys* k, int frame, int64_t out[3]) {
    if (k->n == 0) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    int i = keyAtOrAfter(k, frame);
    keyValues(k->p[i < k->n ? i : k->n - 1], out);
}

// The three key lists of a bone fill v[0..2], v[3..5] and v[6..8] in turn. Bone 0 has no keys and
// gets a fixed pose, in which 4096 stands for one.
void poseAt(Bk* b, const Model* m, int frame, BP* out) {
    out[0] = BP{{0, 0, 0, 0, 0, 0, 4096, 4096, 4096}};
    for (int i = 1; i < m->nb; i++)
        for (int j = 0; j < 3; j++) sampleKeys(b, &m->b[i].key[j], frame, out[i].v + 3 * j);
}

// A weight of 0 returns a and 4096 returns c exactly.
void mix3(const int64_t* a, const int64_t* c, int w, int64_t* out) {
    for (int j = 0; j < 3; j++) out[j] = a[j] + floorDiv((c[j] - a[j]) * w, 4096);
}

void blendPose(const Model* m, const BP* prev, int target, int w, BP* out) {
    out[0] = prev[0];
    for (int i = 1; i < m->nb; i++) {
        int64_t tgt[9];
        for (int j = 0; j < 3; j++) firstKeyAt(&m->b[i].key[j], target, tgt + 3 * j);
        mix3(prev[i].v, tgt, w, out[i].v);
        mix3(prev[i].v + 3, tgt + 3, w, out[i].v + 3);
        bool zero = false;
        for (int j = 0; j < 3; j++) zero = zero || prev[i].v[6 + j] == 0 || tgt[6 + j] == 0;
        // If one of these three values is 0 at either end, the whole triple comes from the target
        // without blending. Going from 0 to 4096 at half weight gives 4096, not 2048.
        if (zero) memcpy(out[i].v + 6, tgt + 6, sizeof(int64_t) * 3);
        else mix3(prev[i].v + 6, tgt + 6, w, out[i].v + 6);
    }
}

// Both results are cleared first and set only after a complete lookup, so an unknown fighter or a
// failed read leaves 0 and 0.
void fighterFiles(Sp fighters, int fid, int files[2]) {
    files[0] = files[1] = 0;
    struct Ask {
        Sp fs;
        int fid;
        int* files;
    } ask{fighters, fid, files};
    inContext(
        [](Bk* bk, void* ud) {
            Ask* a = static_cast<Ask*>(ud);
            Fighter f;
            if (!findFighter(bk, a->fs, a->fid, &f)) return;
            // The file number is the upper half of the word: 0x00120003 gives 18.
            a->files[0] = int(f.model >> 16);
            a->files[1] = int(f.motions >> 16);
        },
        &ask, nullptr, 0);
}

}  // namespace mexp
