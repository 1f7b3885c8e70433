// Rigid polygons from the glTF's triangles: each triangle follows the bone that
// weighs most on it, its corners move into that bone's bind space, normals are
// computed where asked or missing, and materials become the texture builder's
// keys, with back faces added for double-sided ones when the source asks.
#include <cmath>
#include <cstring>

#include "pc/model_bake_internal.h"

namespace bake {

namespace {

// Turns the primitives read from the scene into the Poly list of a Build, where a polygon carries
// a bone, a material index and three corners. polygons drives it: per primitive it takes normals
// from normalsOf and a material from keyOf and matIndex, then per triangle it settles the bone,
// through skinnedBone when the primitive is skinned, and moves the corners with toLocal and
// normalTo. The nodeBone and skins tables of the Build have to be filled before. Stats gathers
// counts along the way, so that the notes about weights and double sides come once, after the last
// primitive.
struct KeyIdx {
    int64_t k[3];
    int i;
};

// The vertex number i is left out, so vertices at one position compare equal; normalsOf uses this
// both to sort and to find where a group ends.
int cmpKeyIdx(const void* a, const void* b) {
    const KeyIdx *x = static_cast<const KeyIdx*>(a), *y = static_cast<const KeyIdx*>(b);
    for (int c = 0; c < 3; c++)
        if (x->k[c] != y->k[c]) return x->k[c] < y->k[c] ? -1 : 1;
    return 0;
}

// A coordinate's weld key: 1/100000 steps, halves away from zero, held far
// inside the 64-bit range.
int64_t weldKey(double v) {
    // For example 0.123456 and 0.123459 both give 12346 and weld, while 0.123454 gives 12345.
    double r = round(v * 100000.0);
    // Written as a negated test so that NaN lands here too and becomes 0; casting it to an integer
    // would be undefined.
    if (!(r > -9e15)) return r != r ? 0 : int64_t(-9e15);
    return r > 9e15 ? int64_t(9e15) : int64_t(r);
}

// The cross product of two edges, left at its length of twice the triangle's area, so that larger
// triangles weigh more in the smooth sums. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1);
// swapping the last two turns it round.
void faceNormal(double out[3], const double* p0, const double* p1, const double* p2) {
    double a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    double c[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    out[0] = a[1] * c[2] - a[2] * c[1];
    out[1] = a[2] * c[0] - a[0] * c[2];
    out[2] = a[0] * c[1] - a[1] * c[0];
}

// The primitive's normals: its own, or computed smooth (welded by position) or flat.
const double* normalsOf(Bk* b, const Prim* p, const char* mode) {
    bool smooth = mode && !strcmp(mode, "smooth"), flat = mode && !strcmp(mode, "flat");
    // A mode other than smooth or flat keeps the primitive's own normals; where it has none, the
    // smooth way below is taken.
    if (p->nrm && !smooth && !flat) return p->nrm;
    double* n = static_cast<double*>(aalloc(b, sizeof(double) * 3 * (size_t(p->nv) + 1)));
    for (int v = 0; v < p->nv; v++) n[v * 3 + 1] = 1;
    if (flat) {
        for (int t = 0; t < p->ntri; t++) {
            const int* c = p->tri + 3 * t;
            double f[3];
            faceNormal(f, p->pos + 3 * c[0], p->pos + 3 * c[1], p->pos + 3 * c[2]);
            for (int k = 0; k < 3; k++) memcpy(n + 3 * c[k], f, sizeof f);
        }
        return n;
    }
    KeyIdx* keys = static_cast<KeyIdx*>(aalloc(b, sizeof(KeyIdx) * (size_t(p->nv) + 1)));
    for (int v = 0; v < p->nv; v++) {
        for (int c = 0; c < 3; c++) keys[v].k[c] = weldKey(p->pos[v * 3 + c]);
        keys[v].i = v;
    }
    msortStable(b, keys, size_t(p->nv), sizeof(KeyIdx), cmpKeyIdx);
    int* group = static_cast<int*>(aalloc(b, sizeof(int) * (size_t(p->nv) + 1)));
    int ng = 0;
    // Equal keys are now neighbours, so a change of key opens a new group: sorted keys A A B give
    // groups 0 0 1. ng ends as the last group number, not the count, hence the ng + 2 below.
    for (int v = 0; v < p->nv; v++) {
        if (v && cmpKeyIdx(&keys[v - 1], &keys[v])) ng++;
        group[keys[v].i] = ng;
    }
    // The loop below adds to these sums without clearing them first, so it counts on aalloc
    // handing out zeroed memory.
    double* sum = static_cast<double*>(aalloc(b, sizeof(double) * 3 * (size_t(ng) + 2)));
    for (int t = 0; t < p->ntri; t++) {
        const int* c = p->tri + 3 * t;
        double f[3];
        faceNormal(f, p->pos + 3 * c[0], p->pos + 3 * c[1], p->pos + 3 * c[2]);
        for (int k = 0; k < 3; k++)
            for (int a = 0; a < 3; a++) sum[group[c[k]] * 3 + a] += f[a];
    }
    // Vertices split by a UV seam but welded by position get the same normal here.
    for (int v = 0; v < p->nv; v++) memcpy(n + 3 * v, sum + 3 * group[v], sizeof(double) * 3);
    return n;
}

// Colour factors are rounded to three decimals so that tiny differences do not split a material
// key: 0.8000001 becomes 0.8.
double round3(double x) { return round(1000.0 * x) / 1000.0; }

// The key of primitive material m (-1: none); sets *twoSided.
MatKey keyOf(Bk* b, const Gltf* g, int m, int* twoSided) {
    MatKey k{-1, {1, 1, 1, 1}, 0, 0.5};
    *twoSided = 0;
    // -1 stands for a primitive without a material; other numbers outside the list fail below.
    if (m == -1) {
        note(b, 1, "glTF: material %s has no texture: it becomes a flat colour patch", "None");
        return k;
    }
    if (!g->materials || m < 0 || m >= g->materials->n) fail(b, "glTF: %s %d does not exist", "material", m);
    const ExtJson* mat = &g->materials->v[m];
    const ExtJson* ds = extJsonGet(mat, "doubleSided");
    *twoSided = ds && (ds->t == EXT_NUMBER || ds->t == EXT_LITERAL) && ds->num != 0;
    const ExtJson* pbr = extJsonGet(mat, "pbrMetallicRoughness");
    const ExtJson* tex = extJsonGet(pbr, "baseColorTexture");
    if (const ExtJson* f = extJsonGet(pbr, "baseColorFactor")) {
        if (f->t != EXT_ARRAY || f->n != 4) fail(b, "glTF: a baseColorFactor is not 4 numbers");
        for (int i = 0; i < 4; i++) {
            if (f->v[i].t != EXT_NUMBER) fail(b, "glTF: a baseColorFactor is not 4 numbers");
            k.fac[i] = round3(f->v[i].num);
        }
    }
    if (tex) {
        int ti = jint(b, tex, "index", -1);
        if (!g->textures || ti < 0 || ti >= g->textures->n) fail(b, "glTF: %s %d does not exist", "texture", ti);
        const ExtJson* t = &g->textures->v[ti];
        if (!extJsonGet(t, "source")) fail(b, "glTF: a texture has no source image");
        k.img = jint(b, t, "source", -1);
        if (extJsonGet(extJsonGet(tex, "extensions"), "KHR_texture_transform"))
            note(b, 1, "glTF: KHR_texture_transform is ignored (bake the UV offset/scale in Blender)");
    } else {
        const char* name = jstr(mat, "name");
        note(b, 1, "glTF: material %s has no texture: it becomes a flat colour patch", name ? name : "None");
    }
    const char* mode = jstr(mat, "alphaMode");
    // 1 is MASK, 2 is BLEND, and 0 takes in OPAQUE, a missing mode and unknown words.
    k.alphaMode = mode && !strcmp(mode, "MASK") ? 1 : mode && !strcmp(mode, "BLEND") ? 2 : 0;
    const ExtJson* cut = extJsonGet(mat, "alphaCutoff");
    if (cut && cut->t == EXT_NUMBER) k.cutoff = cut->num;
    return k;
}

// Returns the place of an equal key or appends k. Entries are not removed or reordered here, so an
// index already stored in a Poly stays right. The factors are compared byte for byte, which works
// because round3 has levelled them.
int matIndex(Build* bd, const MatKey& k) {
    const MatKey* m = static_cast<const MatKey*>(bd->mats.p);
    for (int i = 0; i < bd->mats.n; i++)
        if (m[i].img == k.img && m[i].alphaMode == k.alphaMode && m[i].cutoff == k.cutoff &&
            !memcmp(m[i].fac, k.fac, sizeof k.fac))
            return i;
    *static_cast<MatKey*>(vpush(bd->b, &bd->mats, sizeof(MatKey))) = k;
    return bd->mats.n - 1;
}

// The inverse transpose of a column-major 4x4's upper 3x3 applied to n; n
// itself without a matrix or for a (nearly) singular one.
void normalTo(double out[3], const double* ibm, const double n[3]) {
    memcpy(out, n, sizeof(double) * 3);
    if (!ibm) return;
    double m[9];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) m[r * 3 + c] = ibm[c * 4 + r];
    double d = det3(m);
    if (fabs(d) < 1e-12) return;
    // The cofactor matrix over the determinant is the inverse transpose.
    double cof[9] = {m[4] * m[8] - m[5] * m[7], m[5] * m[6] - m[3] * m[8], m[3] * m[7] - m[4] * m[6],
                     m[2] * m[7] - m[1] * m[8], m[0] * m[8] - m[2] * m[6], m[1] * m[6] - m[0] * m[7],
                     m[1] * m[5] - m[2] * m[4], m[2] * m[3] - m[0] * m[5], m[0] * m[4] - m[1] * m[3]};
    for (int i = 0; i < 9; i++) cof[i] /= d;
    // The result is not brought back to unit length: a uniform scale of 2 gives cofactors of 4
    // over a determinant of 8, so the normal comes out half as long.
    matvec3(out, cof, n);
}

// Counts for the closing notes: split and skinned count vertices, spanning counts triangles whose
// corners have different strongest joints.
struct Stats {
    long split, skinned, spanning;
    int twoSidedSeen;
};

// The winning node of a skinned triangle and its inverse bind matrix.
int skinnedBone(Build* bd, const Prim* p, const Skin* sk, const int* c, const double** ibm, Stats* st) {
    Bk* b = bd->b;
    // Weights are summed per node over the three corners. With up to eight influences a corner, 24
    // different nodes are possible; a 17th is refused.
    int nodes[16];
    double sums[16];
    int nn = 0, dom[3], ndom = 0;
    for (int k = 0; k < 3; k++) {
        const Infl& f = p->infl[c[k]];
        int best = -1;
        for (int i = 0; i < f.n; i++) {
            if (f.j[i] < 0 || f.j[i] >= sk->nj) fail(b, "glTF: a vertex names a joint that the skin does not have");
            int node = sk->joints[f.j[i]];
            if (best < 0 || f.w[i] > f.w[best]) best = i;
            int at = 0;
            while (at < nn && nodes[at] != node) at++;
            if (at == nn) {
                if (nn == 16) fail(b, "glTF: a triangle is influenced by too many joints");
                nodes[nn] = node, sums[nn++] = 0;
            }
            sums[at] += f.w[i];
        }
        if (best < 0) continue;
        int j = f.j[best], seen = 0;
        for (int d = 0; d < ndom; d++) seen |= dom[d] == j;
        if (!seen) dom[ndom++] = j;
    }
    if (ndom > 1) st->spanning++;
    int win;
    if (!nn) {
        note(b, 1, "glTF: a vertex has no joint weights: it follows the first joint");
        win = sk->joints[0];
    } else {
        // The largest sum wins, not the most corners: A 0.6 with B 0.4 on two corners and B 1.0 on
        // the third give A 1.2 and B 1.8, so B. On a tie the lower node number wins, whatever
        // order the nodes were met in.
        int w = 0;
        for (int i = 1; i < nn; i++)
            if (sums[i] > sums[w] || (sums[i] == sums[w] && nodes[i] < nodes[w])) w = i;
        win = nodes[w];
    }
    // Searched from the back, so where a skin lists a node twice the later joint's matrix is used.
    for (int j = sk->nj - 1; j >= 0; j--)
        if (sk->joints[j] == win) {
            *ibm = sk->ibm + 16 * j;
            break;
        }
    return win;
}

}  // namespace

void polygons(Build* bd, const Prim* prims, int np) {
    Bk* b = bd->b;
    const char* nmode = jstr(bd->meta, "normals");
    const char* dsMode = jstr(bd->meta, "doubleSided");
    const bool duplicate = dsMode && !strcmp(dsMode, "duplicate");
    Stats st{};
    for (int pi = 0; pi < np; pi++) {
        const Prim* p = &prims[pi];
        const double* nrm = normalsOf(b, p, nmode);
        int twoSided = 0;
        int mat = matIndex(bd, keyOf(b, bd->g, p->mat, &twoSided));
        st.twoSidedSeen |= twoSided;
        // Without a skin the corners are already in the space of the mesh's node, so that node
        // picks the bone and ibm stays null.
        const Skin* sk = p->skin >= 0 && p->infl ? &bd->skins[p->skin] : nullptr;
        if (sk)
            for (int v = 0; v < p->nv; v++) {
                const Infl& f = p->infl[v];
                st.skinned++;
                // One influence, or a strongest weight of 0.999 or more, counts as rigid: 0.9995
                // with 0.0005 is not split, 0.7 with 0.3 is.
                double top = 0;
                for (int i = 0; i < f.n; i++) top = f.w[i] > top ? f.w[i] : top;
                if (f.n > 1 && top < 0.999) st.split++;
            }
        for (int t = 0; t < p->ntri; t++) {
            const int* c = p->tri + 3 * t;
            const double* ibm = nullptr;
            int node = sk ? skinnedBone(bd, p, sk, c, &ibm, &st) : p->node;
            int bone = bd->nodeBone[node];
            if (bone < 0) fail(b, "glTF: node %d is not part of the skeleton", node);
            Poly* q = static_cast<Poly*>(vpush(b, &bd->polys, sizeof(Poly)));
            q->bone = bone;
            q->mat = mat;
            for (int k = 0; k < 3; k++) {
                toLocal(q->c[k].pos, ibm, p->pos + 3 * c[k]);
                normalTo(q->c[k].nrm, ibm, nrm + 3 * c[k]);
                if (p->uv) q->c[k].uv[0] = p->uv[2 * c[k]], q->c[k].uv[1] = p->uv[2 * c[k] + 1];
            }
            if (duplicate && twoSided) {
                Poly* back = static_cast<Poly*>(vpush(b, &bd->polys, sizeof(Poly)));
                q = static_cast<Poly*>(bd->polys.p) + (bd->polys.n - 2);  // the push may have moved it
                back->bone = bone;
                back->mat = mat;
                // Swapping two corners reverses the winding, so the copy faces the other way; its
                // normals are negated to match.
                const int order[3] = {0, 2, 1};
                for (int k = 0; k < 3; k++) {
                    back->c[k] = q->c[order[k]];
                    for (double& x : back->c[k].nrm) x = -x;
                }
            }
        }
    }
    if (st.twoSidedSeen && !duplicate)
        note(b, 1,
             "glTF: a material is double sided: the game draws one side only (set \"doubleSided\": \"duplicate\" to "
             "add the back faces)");
    if (st.split)
        note(b, 1,
             "glTF: %ld of %ld skinned vertices have split weights: each triangle follows its dominant bone "
             "(rigid skin)",
             st.split, st.skinned);
    if (st.spanning)
        note(b, 1, "glTF: %ld triangles span bones: they follow the bone that weighs most (rigid skin)", st.spanning);
}

}  // namespace bake
