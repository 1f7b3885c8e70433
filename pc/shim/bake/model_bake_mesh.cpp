// The last stage of a bake: every bone's polygons cut into meshes of at most
// 256 vertices and 256 normals (the overflow carried by extra child bones),
// the battle's limits on bones and polygons, and the fighter archive written
// with its statistics.
#include <cstdlib>
#include <cstring>

#include "pc/model_bake_internal.h"

namespace bake {

namespace {

// Polygon lists of bones go in, and one block with meshes, bone tree, keys, texture and motion
// steps comes out. writeFighter fills a chunk greedily, asking fresh what a polygon would add
// before addTo adds it, and meshOf then sorts and indexes the finished chunk. A bone's first chunk
// stays its own mesh; later ones become child bones numbered after the real ones. Bone 0 gets
// neither mesh nor keys, so the loops over bones start at 1.
constexpr int kExtraMax = 4000, kBonesLimit = 90, kBonesWarn = 40, kPolysWarn = 3000;

// Overflow of one bone: parent is the real bone it was cut from, mesh its encoded polygons.
struct Chunk {
    int parent;
    Buf mesh;
};

int findV(const V3s* v, int n, const int c[3]) {
    for (int i = 0; i < n; i++)
        if (v[i].x == c[0] && v[i].y == c[1] && v[i].z == c[2]) return i;
    return -1;
}

// Orders by clutX, then clutY. Polygons of one palette compare equal, so the stable sort keeps
// them in their earlier order.
int clutOrder(const Poly* a, const Poly* b) {
    if (a->clutX != b->clutX) return a->clutX < b->clutX ? -1 : 1;
    return (a->clutY > b->clutY) - (a->clutY < b->clutY);
}

// The polygons the chunk sort compares (one bake at a time per thread).
thread_local const Poly* tPolys;

// The sort moves indices, not polygons, so the table they point into has to be in tPolys before
// the sort starts.
int cmpChunk(const void* a, const void* b) {
    return clutOrder(&tPolys[*static_cast<const int*>(a)], &tPolys[*static_cast<const int*>(b)]);
}

// A chunk's distinct vertices and normals so far.
struct ChunkSet {
    V3s v[MESH_MAX + 3], n[MESH_MAX + 3];
    int nv, nn;
};

// How many of the three values are new to set (counting repeats once).
int fresh(const V3s* set, int n, const int (*c)[3]) {
    int k = 0;
    for (int i = 0; i < 3; i++) {
        bool seen = findV(set, n, c[i]) >= 0;
        // Corners that repeat within the polygon count once: A, A, B against an empty set gives 2.
        // Counting 3 would close chunks too early.
        for (int j = 0; j < i && !seen; j++) seen = !memcmp(c[j], c[i], sizeof c[i]);
        k += !seen;
    }
    return k;
}

void addTo(V3s* set, int* n, const int (*c)[3]) {
    // The search runs again after each insertion, so a repeated corner is added once, in step with
    // the count from fresh.
    for (int i = 0; i < 3; i++)
        if (findV(set, *n, c[i]) < 0) set[(*n)++] = V3s{int16_t(c[i][0]), int16_t(c[i][1]), int16_t(c[i][2])};
}

// One mesh entry of the polygons ids[0..n), sorted by palette.
Buf meshOf(Bk* b, const Poly* polys, int* ids, int n) {
    tPolys = polys;
    msortStable(b, ids, size_t(n), sizeof(int), cmpChunk);
    // No polygon brings more than three new values, so this is the worst case. The extra element
    // keeps the size above zero for an empty chunk.
    V3s* v = static_cast<V3s*>(aalloc(b, sizeof(V3s) * (3 * size_t(n) + 1)));
    V3s* nr = static_cast<V3s*>(aalloc(b, sizeof(V3s) * (3 * size_t(n) + 1)));
    OutPoly* op = static_cast<OutPoly*>(aalloc(b, sizeof(OutPoly) * (size_t(n) + 1)));
    int nv = 0, nn = 0;
    for (int i = 0; i < n; i++) {
        const Poly& p = polys[ids[i]];
        for (int c = 0; c < 3; c++) {
            int at = findV(v, nv, p.gpos[c]);
            if (at < 0) v[at = nv++] = V3s{int16_t(p.gpos[c][0]), int16_t(p.gpos[c][1]), int16_t(p.gpos[c][2])};
            int an = findV(nr, nn, p.gnrm[c]);
            if (an < 0) nr[an = nn++] = V3s{int16_t(p.gnrm[c][0]), int16_t(p.gnrm[c][1]), int16_t(p.gnrm[c][2])};
            // A byte is enough because the chunk was closed before it held more than 256 distinct
            // vertices or normals, so indices end at 255.
            op[i].idx[c] = uint8_t(at);
            op[i].nrm[c] = uint8_t(an);
            op[i].uv[c][0] = uint8_t(p.uv[c][0]);
            op[i].uv[c][1] = uint8_t(p.uv[c][1]);
        }
        op[i].clutX = p.clutX;
        op[i].clutY = p.clutY;
    }
    Buf o{};
    encodeMesh(b, &o, v, nv, nr, nn, op, n);
    return o;
}

Entry entryOf(const Buf& o) { return Entry{o.p, o.n, 1}; }

}  // namespace

void writeFighter(Build* bd, int nb0, const Motions* mo, const uint16_t* rows, const TexStats* ts, ModelBaked* out) {
    Bk* b = bd->b;
    const Bone* bones = static_cast<const Bone*>(bd->bones.p);
    const Poly* polys = static_cast<const Poly*>(bd->polys.p);
    Buf* meshes = static_cast<Buf*>(aalloc(b, sizeof(Buf) * size_t(nb0)));
    Vec extra{};  // Chunk
    ChunkSet* set = static_cast<ChunkSet*>(aalloc(b, sizeof(ChunkSet)));
    for (int i = 1; i < nb0; i++) {
        const int* all = static_cast<const int*>(bones[i].polys.p);
        int n = bones[i].polys.n, at = 0;
        bool firstChunk = true;
        // The body runs at least once, so a bone without polygons still gets a mesh entry, which
        // the archive layout below counts on.
        do {
            int* ids = static_cast<int*>(aalloc(b, sizeof(int) * (size_t(n - at) + 1)));
            int k = 0;
            set->nv = set->nn = 0;
            while (at < n) {
                const Poly& p = polys[all[at]];
                // The first polygon is taken without a check, so every round moves at forward.
                // After that either count can close the chunk: with 255 vertices held, a polygon
                // with two new ones would make 257 and starts the next chunk.
                if (k && (set->nv + fresh(set->v, set->nv, p.gpos) > MESH_MAX ||
                          set->nn + fresh(set->n, set->nn, p.gnrm) > MESH_MAX))
                    break;
                addTo(set->v, &set->nv, p.gpos);
                addTo(set->n, &set->nn, p.gnrm);
                ids[k++] = all[at++];
            }
            Buf m = meshOf(b, polys, ids, k);
            if (firstChunk) {
                meshes[i] = m;
                firstChunk = false;
            } else {
                // nb0 cancels out, so this lets through kExtraMax extra bones and fails on the
                // next one.
                if (nb0 + extra.n > nb0 + kExtraMax - 1) fail(b, "glTF: too many extra bones");
                *static_cast<Chunk*>(vpush(b, &extra, sizeof(Chunk))) = Chunk{i, m};
            }
        } while (at < n);
    }
    // From here a bone number below nb0 is a real bone, and any other number i is extra[i - nb0].
    int nb = nb0 + extra.n;
    if (extra.n)
        note(b, 0, "%d extra child bones carry the polygons of bones with more than %d vertices or normals", extra.n,
             MESH_MAX);
    // Extra bones count too, so the limit can only be tested after the cutting: 85 bones with 6
    // extra ones make 91 and fail.
    if (nb > kBonesLimit)
        fail(b, "glTF: %d bones: the battle layer has 100 callbacks for all fighters on screen (limit %d)", nb,
             kBonesLimit);
    if (nb > kBonesWarn)
        note(b, 1, "glTF: %d bones: the 100 callbacks of the battle layer are shared by every fighter on screen", nb);
    if (bd->polys.n > kPolysWarn) note(b, 1, "glTF: %d polygons: the biggest original has 1334", bd->polys.n);

    // Entry 0 is the slot table, 1 the bone tree, 2 the texture; bone i then has its mesh at 2i +
    // 1 and its keys at 2i + 2. With nb = 3 the last is entry 6, so 2 * 3 + 1 = 7 entries are
    // written.
    Entry* e = static_cast<Entry*>(aalloc(b, sizeof(Entry) * (2 * size_t(nb) + 1)));
    Buf tex{}, head{}, table{};
    encodeTextureArchive(b, &tex, rows);
    e[2] = entryOf(tex);
    b32(b, &head, 2);
    b32(b, &head, uint32_t(nb - 1));
    for (int i = 1; i < nb; i++) {
        // Each record holds the parent and the two entry numbers of the bone, which must agree
        // with where the loop below stores them.
        b32(b, &head, uint32_t(i < nb0 ? bones[i].parent : static_cast<Chunk*>(extra.p)[i - nb0].parent));
        b32(b, &head, uint32_t(2 * i + 1));
        b32(b, &head, uint32_t(2 * i + 2));
    }
    bpad(b, &head, 8);
    e[1] = entryOf(head);
    // Each track is two keys of equal value, the second marked FRAME_END, so an extra bone adds no
    // movement over time.
    static const Key kIdent[2][2] = {{{0, 0, 0, 0}, {0, 0, 0, FRAME_END}}, {{4096, 4096, 4096, 0}, {4096, 4096, 4096, FRAME_END}}};
    for (int i = 1; i < nb; i++) {
        Buf keys{};
        if (i < nb0) {
            e[2 * i + 1] = entryOf(meshes[i]);
            // A real bone owns three consecutive tracks, starting at 3 * i.
            encodeKeys(b, &keys, mo->tracks + 3 * i);
        } else {
            e[2 * i + 1] = entryOf(static_cast<Chunk*>(extra.p)[i - nb0].mesh);
            const Track ident[3] = {{2, kIdent[0]}, {2, kIdent[0]}, {2, kIdent[1]}};
            encodeKeys(b, &keys, ident);
        }
        e[2 * i + 2] = entryOf(keys);
    }
    // Slots without steps stay zeroed entries, so the slot number remains the index in the table.
    Entry slots[SLOT_COUNT] = {};
    for (int s = 0; s < SLOT_COUNT; s++) {
        const Vec& st = mo->steps[s];
        if (!st.n) continue;
        Buf sb{};
        for (int k = 0; k < st.n; k++) {
            const Step& p = static_cast<const Step*>(st.p)[k];
            b16(b, &sb, p.index), b16(b, &sb, p.count), b16(b, &sb, p.frame), b16(b, &sb, p.endFrame);
        }
        slots[s] = entryOf(sb);
    }
    archive(b, &table, slots, SLOT_COUNT);
    e[0] = entryOf(table);
    Buf all{};
    archive(b, &all, e, 2 * nb + 1);
    // The blob is a separate malloc block, not bake memory, and passes to the caller through out.
    out->blob = static_cast<uint8_t*>(malloc(all.n));
    if (!out->blob) fail(b, "out of memory");
    memcpy(out->blob, all.p, all.n);
    out->len = all.n;
    out->bones = nb;
    out->polys = bd->polys.n;
    out->clips = mo->nclips;
    out->slots = mo->nslots;
    out->islands = ts->islands;
    out->palettes = ts->palettes;
    out->rms = ts->rms;
}

}  // namespace bake
