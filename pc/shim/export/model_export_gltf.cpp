// The exported fighter as one glTF 2.0 document: a node per bone, one skin,
// one mesh of up to four primitives (flat or textured, opaque or blended)
// whose vertices are split by normal, colour and texture variant, its
// materials, the atlas, the motions' animations, and the buffer behind them.
// The JSON is compact with members in a fixed order, and every number in it
// is written the same way in every locale.
#include <charconv>
#include <cmath>
#include <cstring>

#include "pc/json_out.h"
#include "pc/model_export_internal.h"

namespace mexp {

using bake::aalloc;
using bake::fail;

namespace {

// PRIMS is the length of the Pr array, indexed as hasUV * 2 + blend: 0 flat opaque, 1 flat
// blended, 2 textured opaque, 3 textured blended. TAB_START has to be a power of two, since the
// hash table masks with its size minus one.
enum { PRIMS = 4, TAB_START = 1024, T_ARRAY = 34962, T_ELEMENTS = 34963 };

// Indexed by an accessor's atype and, in the table below, by a channel's cPath, so the order of
// the names is fixed by those numbers.
const char* const TYPE_NAME[5] = {"SCALAR", "VEC2", "VEC3", "VEC4", "MAT4"};
const char* const PATH_NAME[3] = {"translation", "rotation", "scale"};

// What makes two corners the same glTF vertex. n[0] is a normal index when nk is 0, and n is a
// computed face normal when nk is 1, so index 5 and the face normal (5, 0, 0) stay apart. Unused
// fields must be zero, because vertexOf compares all the bytes.
struct VKey {
    int32_t bi, vidx, nk, n[3], hasUV, tvar, u, v, col[3], alpha;
};
// keyHash walks the struct as an array of fourteen int32_t and vertexOf uses memcmp on it; padding
// or a wider field would break both.
static_assert(sizeof(VKey) == 14 * sizeof(int32_t), "a vertex key is fourteen values");

struct Vtx {
    VKey k;
    double pos[3], nrm[3];
};

// One primitive being built. tab is an open-addressed hash table of tcap slots over vtx; it stays
// null until the first vertex arrives.
struct Pr {
    Vec vtx;  // Vtx
    Vec idx;  // int
    int* tab;
    int tcap;
};

// The accessor numbers of one finished primitive. third is TEXCOORD_0 when textured is set and
// COLOR_0 otherwise.
struct PrimOut {
    int pos, nrm, third, joints, weights, indices, material, textured, blend;
};

// FNV-1a taken over whole 32-bit words instead of bytes. The result just picks the first slot to
// probe; memcmp decides equality.
uint32_t keyHash(const VKey& k) {
    const int32_t* w = &k.bi;
    uint32_t h = 2166136261u;
    for (int i = 0; i < 14; i++) h = (h ^ uint32_t(w[i])) * 16777619u;
    return h;
}

// Builds a new table from the keys in p->vtx, so the old table need not be read. cap has to be a
// power of two for the mask, and the memory from aalloc has to be zeroed, since 0 marks an empty
// slot.
void rehash(Bk* b, Pr* p, int cap) {
    p->tab = static_cast<int*>(aalloc(b, sizeof(int) * size_t(cap)));
    p->tcap = cap;
    const Vtx* v = static_cast<const Vtx*>(p->vtx.p);
    for (int i = 0; i < p->vtx.n; i++) {
        uint32_t at = keyHash(v[i].k) & uint32_t(cap - 1);
        while (p->tab[at]) at = (at + 1) & uint32_t(cap - 1);
        // Slots hold the vertex number plus one, so that vertex 0 differs from an empty slot.
        p->tab[at] = i + 1;
    }
}

// The vertex of key k, made with pos and nrm when new.
int vertexOf(Bk* b, Pr* p, const VKey& k, const double pos[3], const double nrm[3]) {
    if (!p->tab) rehash(b, p, TAB_START);
    uint32_t at = keyHash(k) & uint32_t(p->tcap - 1);
    const Vtx* all = static_cast<const Vtx*>(p->vtx.p);
    // Linear probing stops at an empty slot, and there is one because the table doubles as soon as
    // it is half full.
    while (p->tab[at]) {
        const int i = p->tab[at] - 1;
        if (memcmp(&all[i].k, &k, sizeof k) == 0) return i;
        at = (at + 1) & uint32_t(p->tcap - 1);
    }
    Vtx* v = static_cast<Vtx*>(bake::vpush(b, &p->vtx, sizeof(Vtx)));
    v->k = k;
    memcpy(v->pos, pos, sizeof v->pos);
    memcpy(v->nrm, nrm, sizeof v->nrm);
    const int made = p->vtx.n - 1;
    p->tab[at] = made + 1;
    // The new vertex is already in the array here, so the rebuilt table includes it. The 512th
    // vertex turns 1024 slots into 2048.
    if (p->vtx.n >= p->tcap / 2) rehash(b, p, p->tcap * 2);
    return made;
}

void pushIdx(Bk* b, Pr* p, int i) { *static_cast<int*>(bake::vpush(b, &p->idx, sizeof(int))) = i; }

// Whether a textured polygon's texture box holds a semi-transparent texel.
bool boxBlends(const Model* m, const Poly& p) {
    // The limits start inverted so that the first corner sets all four; both ends are inclusive.
    // The box also covers texels beside a triangle, so the test leans towards blended.
    int u0 = 255, u1 = 0, v0 = 255, v1 = 0;
    for (int c = 0; c < p.k; c++) {
        u0 = p.u[c] < u0 ? p.u[c] : u0, u1 = p.u[c] > u1 ? p.u[c] : u1;
        v0 = p.v[c] < v0 ? p.v[c] : v0, v1 = p.v[c] > v1 ? p.v[c] : v1;
    }
    const bool palette = p.mode == 0 || p.mode == 1;
    for (int v = v0; v <= v1; v++)
        for (int u = u0; u <= u1; u++) {
            // In the two palette modes the texel is an index into row cy, counted from column cx;
            // otherwise it is the colour itself. Bit 15 is the semi-transparency flag in both
            // cases.
            const int t = texelAt(m, p.page, p.mode, u, v);
            const int c = palette ? vramAt(m, p.cy, p.cx + t) : t;
            if (c & 0x8000) return true;
        }
    return false;
}

// Finds or appends the variant and returns its place in vars. That number is also the tile number
// in the atlas, so vars must keep its order once a vertex holds it. alpha takes part in the match,
// so a texture used both opaque and blended gets two tiles.
int variantOf(Bk* b, Vec* vars, const Poly& p, int alpha) {
    const Variant want{p.page, p.mode, p.cx, p.cy, alpha};
    const Variant* all = static_cast<const Variant*>(vars->p);
    for (int i = 0; i < vars->n; i++)
        if (memcmp(&all[i], &want, sizeof want) == 0) return i;
    *static_cast<Variant*>(bake::vpush(b, vars, sizeof(Variant))) = want;
    return vars->n - 1;
}

// Bakes the polygons into bind-pose vertices in the document's axes and units, and sorts them into
// the four primitives. Bone 0 is the root and is passed over.
void buildMeshPrimitives(Bk* b, const Model* m, const Mx* bind, Vec* vars, double us, Pr pr[PRIMS]) {
    for (int bi = 1; bi < m->nb; bi++) {
        const Mesh& me = m->b[bi].mesh;
        if (!me.polys.n) continue;
        const Mx& x = bind[bi];
        double inv[9], nm[9];
        // Normals go through the inverse transpose, which keeps them perpendicular to the surface
        // under uneven scale: with factors (2, 1, 1) the normal (1, 1, 0) becomes (0.5, 1, 0)
        // before it is brought to unit length. A singular matrix falls back to the bone matrix
        // itself.
        if (inv3(inv, x.r)) {
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++) nm[3 * r + c] = inv[3 * c + r];
        } else {
            memcpy(nm, x.r, sizeof nm);
        }
        double(*pos)[3] = static_cast<double(*)[3]>(aalloc(b, sizeof(double[3]) * size_t(me.nv)));
        for (int v = 0; v < me.nv; v++) {
            const double lv[3] = {double(me.verts[v][0]), double(me.verts[v][1]), double(me.verts[v][2])};
            double w[3];
            bake::matvec3(w, x.r, lv);
            // Negating both x and y is a half turn about z, not a mirror, so the triangles keep
            // their winding.
            pos[v][0] = -(w[0] + x.t[0]) * us, pos[v][1] = -(w[1] + x.t[1]) * us, pos[v][2] = (w[2] + x.t[2]) * us;
        }
        const Poly* polys = static_cast<const Poly*>(me.polys.p);
        for (int pi = 0; pi < me.polys.n; pi++) {
            const Poly& p = polys[pi];
            // A textured polygon with a blend mode still counts as opaque when its box holds no
            // semi-transparent texel.
            const bool blend = p.abr != 0 && (!p.hasUV || boxBlends(m, p));
            // Code 1 ends up as an alpha of about one half and code 2 as one quarter, both in the
            // flat vertex colours and in the decoded tiles.
            const int alpha = blend ? (p.abr == 4 ? 2 : 1) : 0;
            Pr* prim = &pr[p.hasUV * 2 + (blend ? 1 : 0)];
            const int tvar = p.hasUV ? variantOf(b, vars, p, alpha) : 0;
            int64_t face[3] = {0, 0, 0};
            if (!p.hasN) {
                const int *c0 = me.verts[p.idx[0]], *c1 = me.verts[p.idx[1]], *c2 = me.verts[p.idx[2]];
                // The edges run from corner 0 to corners 2 and 1, in that order, to agree with the
                // 0, 2, 1 winding used below. Corners (0, 0, 0), (1, 0, 0), (0, 1, 0) give the
                // face normal (0, 0, -1).
                const int64_t a[3] = {c2[0] - c0[0], c2[1] - c0[1], c2[2] - c0[2]};
                const int64_t d[3] = {c1[0] - c0[0], c1[1] - c0[1], c1[2] - c0[2]};
                face[0] = a[1] * d[2] - a[2] * d[1], face[1] = a[2] * d[0] - a[0] * d[2];
                face[2] = a[0] * d[1] - a[1] * d[0];
                // The products are formed in 64 bits but the key stores 32; a truncated value
                // could merge vertices whose normals differ.
                for (int64_t f : face)
                    if (f < INT32_MIN || f > INT32_MAX) fail(b, "a face normal is too large");
            }
            int vi[4];
            for (int c = 0; c < p.k; c++) {
                VKey k{};
                k.bi = bi, k.vidx = p.idx[c], k.nk = p.hasN ? 0 : 1;
                if (p.hasN) k.n[0] = p.nrm[c];
                else
                    for (int j = 0; j < 3; j++) k.n[j] = int32_t(face[j]);
                k.hasUV = p.hasUV, k.tvar = tvar;
                k.u = p.hasUV ? p.u[c] : 0, k.v = p.hasUV ? p.v[c] : 0;
                for (int j = 0; j < 3; j++) k.col[j] = p.color[j];
                k.alpha = alpha;
                double src[3];
                for (int j = 0; j < 3; j++) src[j] = p.hasN ? double(me.norms[p.nrm[c]][j]) : double(face[j]);
                double n[3];
                bake::matvec3(n, nm, src);
                // The same change of axes as for the positions.
                n[0] = -n[0], n[1] = -n[1];
                const double len = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                if (len != 0) {
                    for (double& e : n) e /= len;
                } else {
                    // A degenerate face has no direction; glTF asks every normal to be a unit vector.
                    n[0] = n[1] = 0, n[2] = 1;
                }
                // Position and normal both follow from fields of the key and the bone, so a vertex
                // found by its key already has the right values.
                vi[c] = vertexOf(b, prim, k, pos[p.idx[c]], n);
            }
            // Corners come in strip order, so a quad is split along the edge between corners 1 and
            // 2, and both halves turn the same way. A triangle uses the first three entries.
            const int tri[6] = {0, 2, 1, 2, 3, 1};
            for (int c = 0; c < (p.k == 4 ? 6 : 3); c++) pushIdx(b, prim, vi[tri[c]]);
        }
    }
}

// One block of data as a view and an accessor on it.
int gbAdd(Bk* b, Gb* g, const bake::Buf& d, int target, int ctype, int count, int atype, int nmm, const double* mn,
          const double* mx) {
    return gbAcc(b, g, gbView(b, g, d.p, d.n, target), ctype, count, atype, 0, nmm, mn, mx);
}

// Appends the data of each filled primitive to g and notes its accessor numbers in out. Empty
// primitives are dropped, so the material number is the output position and not pi; writeJson
// emits materials in that same order. tris is added to, so the caller has to clear it first.
void writePrimitives(Bk* b, const Model* m, Pr pr[PRIMS], int nvars, Gb* g, PrimOut* out, int* nout, int* tris) {
    int cols, w, h;
    atlasSize(nvars, &cols, &w, &h);
    *nout = 0;
    for (int pi = 0; pi < PRIMS; pi++) {
        Pr& p = pr[pi];
        if (!p.vtx.n || !p.idx.n) continue;
        const Vtx* v = static_cast<const Vtx*>(p.vtx.p);
        const int n = p.vtx.n;
        PrimOut& o = out[(*nout)++];
        o.textured = pi >= 2, o.blend = pi & 1, o.material = *nout - 1;
        bake::Buf d{};
        // Infinities let the first vertex set every limit. glTF requires min and max for POSITION,
        // so this is the one accessor here that passes them.
        double mn[3] = {INFINITY, INFINITY, INFINITY}, mx[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (int i = 0; i < n; i++)
            for (int j = 0; j < 3; j++) {
                putF32(b, &d, v[i].pos[j]);
                mn[j] = fmin(mn[j], v[i].pos[j]), mx[j] = fmax(mx[j], v[i].pos[j]);
            }
        o.pos = gbAdd(b, g, d, T_ARRAY, C_FLOAT, n, T_VEC3, 3, mn, mx);
        // gbAdd has put the bytes into g->bin, so the next attribute can start from an empty Buf.
        d = bake::Buf{};
        for (int i = 0; i < n; i++)
            for (int j = 0; j < 3; j++) putF32(b, &d, v[i].nrm[j]);
        o.nrm = gbAdd(b, g, d, T_ARRAY, C_FLOAT, n, T_VEC3, 0, nullptr, nullptr);
        d = bake::Buf{};
        if (o.textured) {
            for (int i = 0; i < n; i++) {
                // The tile number gives the cell, and the added half aims at the texel's centre.
                // With 6 variants the atlas is 1024 by 512; variant 5 sits in column 1, row 1, so
                // u = 10 becomes (256 + 10.5) / 1024 = 0.2603.
                const int col = v[i].k.tvar % cols, row = v[i].k.tvar / cols;
                putF32(b, &d, (col * 256.0 + v[i].k.u + 0.5) / w);
                putF32(b, &d, (row * 256.0 + v[i].k.v + 0.5) / h);
            }
            o.third = gbAdd(b, g, d, T_ARRAY, C_FLOAT, n, T_VEC2, 0, nullptr, nullptr);
        } else {
            for (int i = 0; i < n; i++) {
                for (int j = 0; j < 3; j++) putF32(b, &d, v[i].k.col[j] / 255.0);
                // The fourth component must be written under the same condition that selects
                // T_VEC4 below, or the data and the accessor disagree.
                if (o.blend) putF32(b, &d, v[i].k.alpha == 2 ? 0.25 : 0.5);
            }
            o.third = gbAdd(b, g, d, T_ARRAY, C_FLOAT, n, o.blend ? T_VEC4 : T_VEC3, 0, nullptr, nullptr);
        }
        d = bake::Buf{};
        for (int i = 0; i < n; i++) {
            // A joint number is one byte of the word written next; a larger one would spill into
            // the second joint.
            if (v[i].k.bi > 255) fail(b, "more than 256 bones");
            // One word holds all four joint bytes: the bone in the lowest, zero in the rest. Joint
            // i is node i and bone i, so no mapping is needed.
            bake::b32(b, &d, uint32_t(v[i].k.bi));
        }
        o.joints = gbAdd(b, g, d, T_ARRAY, C_UBYTE, n, T_VEC4, 0, nullptr, nullptr);
        d = bake::Buf{};
        // Every vertex follows a single bone with full weight.
        for (int i = 0; i < n; i++)
            for (int j = 0; j < 4; j++) putF32(b, &d, j == 0 ? 1.0 : 0.0);
        o.weights = gbAdd(b, g, d, T_ARRAY, C_FLOAT, n, T_VEC4, 0, nullptr, nullptr);
        d = bake::Buf{};
        const int* idx = static_cast<const int*>(p.idx.p);
        // With 65535 vertices the highest index is 65534, which still fits 16 bits and stays clear
        // of 65535, the value glTF bars as primitive restart. One more vertex needs 32 bits.
        const bool wide = n > 65535;
        for (int i = 0; i < p.idx.n; i++) {
            if (wide) bake::b32(b, &d, uint32_t(idx[i]));
            else bake::b16(b, &d, idx[i]);
        }
        o.indices = gbAdd(b, g, d, T_ELEMENTS, wide ? C_UINT : C_USHORT, p.idx.n, T_SCALAR, 0, nullptr, nullptr);
        *tris += p.idx.n / 3;
    }
    (void)m;
}

void num(std::string* s, double v) {
    char t[40];
    fmtDouble(v, t, sizeof t);
    s->append(t);
}

void blist(std::string* s, const double* v, int n) {
    s->push_back('[');
    for (int i = 0; i < n; i++) {
        if (i) s->push_back(',');
        num(s, v[i]);
    }
    s->push_back(']');
}

// byteOffset is omitted at 0, its default in glTF, and the limits are omitted when the accessor
// has none.
void emitAcc(std::string* s, const Acc& a) {
    jsonAppendf(s, "{\"bufferView\":%d,\"componentType\":%d,\"count\":%d,\"type\":\"%s\"", a.view, a.ctype, a.count,
                TYPE_NAME[a.atype]);
    if (a.off) jsonAppendf(s, ",\"byteOffset\":%zu", a.off);
    if (a.nmm > 0) {
        s->append(",\"min\":");
        blist(s, a.mn, a.nmm);
        s->append(",\"max\":");
        blist(s, a.mx, a.nmm);
    }
    s->push_back('}');
}

// Relies on fixed numbers across sections: node i is bone i, node nb carries the mesh, accessor 0
// is the inverse bind matrices and texture 0 the atlas. g has to be complete, because its size,
// views and accessors are listed as they stand.
void writeJson(const Model* m, const char* name, const char* stem, int nvars, int idle, const double (*trs)[10],
               const PrimOut* prims, int nprims, const AnimOut* anims, int nanims, const Gb* g, std::string* s) {
    jsonAppendf(s,
                "{\"asset\":{\"version\":\"2.0\",\"generator\":\"qzk model export\",\"extras\":{\"bones\":%d,"
                "\"textureVariants\":%d,\"restFrame\":%d}},\"scene\":0,\"scenes\":[{\"name\":\"",
                m->nb, nvars, idle);
    jsonAppendEscaped(s, name);
    jsonAppendf(s, "\",\"nodes\":[0,%d]}],\"nodes\":[", m->nb);
    for (int i = 0; i < m->nb; i++) {
        jsonAppendf(s, "%s{\"name\":\"bone_%02d\"", i ? "," : "", i);
        // Bone 0 keeps glTF's default identity transform; buildGltf does not fill its row of trs.
        if (i >= 1) {
            s->append(",\"translation\":");
            blist(s, trs[i], 3);
            s->append(",\"rotation\":");
            blist(s, trs[i] + 3, 4);
            s->append(",\"scale\":");
            blist(s, trs[i] + 7, 3);
        }
        // The children array is opened at the first child, so a leaf has no such member; glTF does
        // not allow it to be empty. The flag then tells whether a bracket needs closing.
        bool any = false;
        for (int c = 1; c < m->nb; c++)
            if (m->b[c].parent == i) {
                jsonAppendf(s, "%s%d", any ? "," : ",\"children\":[", c);
                any = true;
            }
        s->append(any ? "]}" : "}");
    }
    s->append(",{\"name\":\"mesh\",\"mesh\":0,\"skin\":0}],\"skins\":[{\"name\":\"skeleton\",\"inverseBindMatrices\":0,"
              "\"skeleton\":0,\"joints\":[");
    for (int i = 0; i < m->nb; i++) jsonAppendf(s, "%s%d", i ? "," : "", i);
    s->append("]}],\"meshes\":[{\"name\":\"");
    jsonAppendEscaped(s, name);
    s->append("\",\"primitives\":[");
    for (int i = 0; i < nprims; i++) {
        const PrimOut& p = prims[i];
        jsonAppendf(s, "%s{\"attributes\":{\"POSITION\":%d,\"NORMAL\":%d,\"%s\":%d,\"JOINTS_0\":%d,\"WEIGHTS_0\":%d},"
                       "\"indices\":%d,\"material\":%d,\"mode\":4}",
                    i ? "," : "", p.pos, p.nrm, p.textured ? "TEXCOORD_0" : "COLOR_0", p.third, p.joints, p.weights,
                    p.indices, p.material);
    }
    s->append("]}],\"materials\":[");
    for (int i = 0; i < nprims; i++) {
        const PrimOut& p = prims[i];
        // Opaque textures use MASK because colour 0 decodes to alpha 0 and has to be cut out.
        // Their other texels have alpha 255, so a cutoff of 0.5 separates the two.
        jsonAppendf(s,
                    "%s{\"name\":\"%s%s\",\"pbrMetallicRoughness\":{\"metallicFactor\":0.0,\"roughnessFactor\":1.0,"
                    "\"baseColorFactor\":[1.0,1.0,1.0,1.0]%s},\"alphaMode\":\"%s\",\"doubleSided\":false%s}",
                    i ? "," : "", p.textured ? "tex" : "flat", p.blend ? "_blend" : "",
                    p.textured ? ",\"baseColorTexture\":{\"index\":0}" : "",
                    p.blend ? "BLEND" : p.textured ? "MASK" : "OPAQUE",
                    p.textured && !p.blend ? ",\"alphaCutoff\":0.5" : "");
    }
    s->append("],\"buffers\":[{\"byteLength\":");
    jsonAppendf(s, "%zu,\"uri\":\"", g->bin.n);
    jsonAppendEscaped(s, stem);
    s->append(".bin\"}],\"images\":[{\"uri\":\"");
    jsonAppendEscaped(s, stem);
    // 9728 is nearest filtering and 33071 clamps to the edge. Linear filtering would blend in
    // texels from the neighbouring tile.
    s->append(".png\",\"name\":\"atlas\"}],\"samplers\":[{\"magFilter\":9728,\"minFilter\":9728,\"wrapS\":33071,"
              "\"wrapT\":33071}],\"textures\":[{\"source\":0,\"sampler\":0}]");
    // Left out altogether when there are no animations, since an empty array is not valid glTF.
    if (nanims > 0) {
        s->append(",\"animations\":[");
        for (int a = 0; a < nanims; a++) {
            const AnimOut& an = anims[a];
            jsonAppendf(s, "%s{\"name\":\"motion_%02d\",\"samplers\":[", a ? "," : "", an.slot);
            for (int k = 0; k < an.nch; k++)
                jsonAppendf(s, "%s{\"input\":%d,\"output\":%d,\"interpolation\":\"LINEAR\"}", k ? "," : "", an.sIn[k],
                            an.sOut[k]);
            s->append("],\"channels\":[");
            // Sampler numbers are local to the animation, and channel k uses sampler k.
            for (int k = 0; k < an.nch; k++)
                jsonAppendf(s, "%s{\"sampler\":%d,\"target\":{\"node\":%d,\"path\":\"%s\"}}", k ? "," : "", k,
                            an.cNode[k], PATH_NAME[an.cPath[k]]);
            jsonAppendf(s, "],\"extras\":{\"slot\":%d,\"frames\":%d,\"ends\":%s", an.slot, an.frames,
                        an.ends ? "true" : "false");
            if (an.loopStart != NO_LOOP) jsonAppendf(s, ",\"loopStartFrame\":%d", an.loopStart);
            s->append("}}");
        }
        s->push_back(']');
    }
    s->append(",\"bufferViews\":[");
    const View* views = static_cast<const View*>(g->views.p);
    for (int i = 0; i < g->views.n; i++) {
        jsonAppendf(s, "%s{\"buffer\":0,\"byteOffset\":%zu,\"byteLength\":%zu", i ? "," : "", views[i].off,
                    views[i].len);
        // A target of 0 stands for none, as with the inverse bind matrices, which are neither
        // vertex attributes nor indices.
        if (views[i].target) jsonAppendf(s, ",\"target\":%d", views[i].target);
        s->push_back('}');
    }
    s->append("],\"accessors\":[");
    const Acc* accs = static_cast<const Acc*>(g->accs.p);
    for (int i = 0; i < g->accs.n; i++) {
        if (i) s->push_back(',');
        emitAcc(s, accs[i]);
    }
    s->append("]}");
}

}  // namespace

// Returns the number of the new view. The padding has to come before the offset is taken, so that
// views start on multiples of 4 as float data needs: after 6 bytes of indices the next view starts
// at 8.
int gbView(Bk* b, Gb* g, const void* data, size_t len, int target) {
    bake::bpad(b, &g->bin, 4);
    View* v = static_cast<View*>(bake::vpush(b, &g->views, sizeof(View)));
    v->off = g->bin.n, v->len = len, v->target = target;
    bake::bput(b, &g->bin, data, len);
    return g->views.n - 1;
}

// Returns the number of the new accessor. mn and mx are read for nmm entries, so they may be null
// when nmm is 0.
int gbAcc(Bk* b, Gb* g, int view, int ctype, int count, int atype, size_t off, int nmm, const double* mn,
          const double* mx) {
    Acc* a = static_cast<Acc*>(bake::vpush(b, &g->accs, sizeof(Acc)));
    a->view = view, a->ctype = ctype, a->count = count, a->atype = atype, a->off = off, a->nmm = nmm;
    for (int i = 0; i < nmm; i++) a->mn[i] = mn[i], a->mx[i] = mx[i];
    return g->accs.n - 1;
}

// Narrows to float and passes on its bit pattern; memcpy gets at the bits without breaking the
// aliasing rules.
void putF32(Bk* b, bake::Buf* o, double v) {
    const float f = float(v);
    uint32_t u;
    memcpy(&u, &f, 4);
    bake::b32(b, o, u);
}

// Writes the shortest decimal that reads back as the same double, with a point or an exponent in
// it: 1200 gives 1200.0, 0.001 stays 0.001 and 1.5e20 gives 1.5e+20. The text is cut to fit cap.
void fmtDouble(double v, char* out, size_t cap) {
    if (!cap) return;
    // JSON has no notation for NaN or infinity, so both become 0.0. Zero is settled here too and
    // keeps its sign.
    if (std::isnan(v) || std::isinf(v) || v == 0) {
        snprintf(out, cap, "%s", v == 0 && std::signbit(v) ? "-0.0" : "0.0");
        return;
    }
    // to_chars and from_chars never look at the locale, unlike printf and strtod.
    char e[40];
    // These precisions mean 1 to 17 significant figures, and 17 are enough for any double to
    // survive the round trip. Stopping at the first success also leaves no trailing zeros.
    for (int prec = 0; prec <= 16; prec++) {
        auto r = std::to_chars(e, e + sizeof e - 1, v, std::chars_format::scientific, prec);
        *r.ptr = 0;
        double back = 0;
        std::from_chars(e, r.ptr, back);
        if (back == v) break;
    }
    // e is "[-]d[.ddd]e[+-]xx": its figures and exponent.
    const char* p = e;
    const bool neg = *p == '-';
    if (neg) p++;
    char fig[24];
    int nf = 0;
    for (; *p && *p != 'e'; p++)
        if (*p != '.' && nf < 23) fig[nf++] = *p;
    fig[nf] = 0;
    // p stands on the letter e, so atoi reads the signed exponent behind it.
    const int ex = atoi(p + 1);
    char t[64];
    int n = 0;
    if (neg) t[n++] = '-';
    // With a single figure fig + 1 is empty and the point is dropped as well, as in 1e-05.
    if (ex < -4 || ex > 15) {
        n += snprintf(t + n, sizeof t - size_t(n), "%c%s%s", fig[0], nf > 1 ? "." : "", fig + 1);
        n += snprintf(t + n, sizeof t - size_t(n), "e%c%02d", ex < 0 ? '-' : '+', ex < 0 ? -ex : ex);
    } else if (ex < 0) {
        n += snprintf(t + n, sizeof t - size_t(n), "0.");
        // For 0.001 the figure is 1 and the exponent -3, which puts two zeros after the point.
        for (int i = 0; i < -ex - 1; i++) t[n++] = '0';
        n += snprintf(t + n, sizeof t - size_t(n), "%s", fig);
    } else if (nf > ex + 1) {
        // ex + 1 figures go before the point: 12345 with exponent 3 becomes 1234.5.
        n += snprintf(t + n, sizeof t - size_t(n), "%.*s.%s", ex + 1, fig, fig + ex + 1);
    } else {
        n += snprintf(t + n, sizeof t - size_t(n), "%s", fig);
        // 1200 arrives as the figures 12 with exponent 3 and is filled up to four digits.
        for (int i = nf; i < ex + 1; i++) t[n++] = '0';
        t[n] = 0;
        n += snprintf(t + n, sizeof t - size_t(n), ".0");
    }
    snprintf(out, cap, "%s", t);
}

// The order of the steps matters. The inverse bind matrices must become accessor 0, the primitives
// must be built before the atlas so that vars is complete, and the JSON comes last because it
// describes the finished g.
void buildGltf(Bk* b, const Model* m, const Motions* mo, const char* name, const char* stem, double us, Gb* g,
               GltfOut* out) {
    out->idle = idleFrame(mo);
    BP* rest = static_cast<BP*>(aalloc(b, sizeof(BP) * size_t(m->nb)));
    poseAt(b, m, out->idle, rest);
    Mx* bind = static_cast<Mx*>(aalloc(b, sizeof(Mx) * size_t(m->nb)));
    // The bind flag gives hidden bones a scale of 1, which keeps them invertible, while nodeTRS
    // gives their nodes 0. Vertices and inverse matrices share this bind pose, so it cancels out
    // in skinning and the node's scale is what shows.
    worldMatrices(m, rest, 1, bind);
    // Ten values per bone: translation at 0, rotation at 3, scale at 7.
    double(*trs)[10] = static_cast<double(*)[10]>(aalloc(b, sizeof(double[10]) * size_t(m->nb)));
    for (int i = 1; i < m->nb; i++) nodeTRS(&rest[i], us, trs[i], trs[i] + 3, trs[i] + 7);

    bake::Buf ibm{};
    for (int i = 0; i < m->nb; i++) {
        double r[9], ri[9];
        memcpy(r, bind[i].r, sizeof r);
        // The matrix has to be in the same axes and units as the baked vertices, or its inverse
        // would not undo their transform.
        conjM(r);
        const double t[3] = {-bind[i].t[0] * us, -bind[i].t[1] * us, bind[i].t[2] * us};
        // bindScale replaces tiny factors of a single bone, but factors multiply down the chain
        // and the determinant can still fall below the limit of inv3.
        if (!inv3(ri, r)) fail(b, "a bone matrix cannot be inverted");
        double it[3];
        bake::matvec3(it, ri, t);
        // glTF stores matrices column by column while ri is row by row, hence 0, 3, 6. The last
        // column is the inverse's translation, minus ri times t.
        const double col[16] = {ri[0], ri[3], ri[6], 0, ri[1], ri[4], ri[7], 0,
                                ri[2], ri[5], ri[8], 0, -it[0], -it[1], -it[2], 1};
        for (double v : col) putF32(b, &ibm, v);
    }
    gbAdd(b, g, ibm, 0, C_FLOAT, m->nb, T_MAT4, 0, nullptr, nullptr);

    Pr pr[PRIMS] = {};
    Vec vars{};
    buildMeshPrimitives(b, m, bind, &vars, us, pr);
    PrimOut prims[PRIMS];
    int nprims = 0;
    out->tris = 0;
    writePrimitives(b, m, pr, vars.n, g, prims, &nprims, &out->tris);
    // glTF asks a mesh for at least one primitive (and an animation for at least
    // one channel): a fighter without polygons has no valid document.
    if (nprims == 0) fail(b, "the model has no polygons, which a glTF mesh needs");

    Vec anims{};
    buildAnimations(b, m, mo, g, out->idle, us, &anims, out->used);
    out->anims = anims.n;
    out->variants = vars.n;

    int w, h;
    // With no textured polygon vars is empty, yet atlasSize still gives one tile, so the image
    // named in the JSON exists.
    const uint8_t* atlas = buildAtlas(b, m, static_cast<const Variant*>(vars.p), vars.n, &w, &h);
    writePng(b, &out->png, w, h, atlas);
    writeJson(m, name, stem, vars.n, out->idle, trs, prims, nprims, static_cast<const AnimOut*>(anims.p), anims.n, g,
              &out->json);
}

}  // namespace mexp
