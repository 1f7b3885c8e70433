// The body baker: the stages from a read glTF to a fighter archive, and the
// ones that shape the body: which nodes become bones, pruning and order, the
// measured height and scale, the yaw and the fold of the nodes above the
// skeleton, and glTF space turned into the game's (axes, units, angles).
#include <cmath>
#include <cstring>

#include "pc/model_bake_internal.h"

namespace bake {

namespace {

// Per-axis signs from glTF space to game space: x and y flip, z stays, so (1, 2, 3) becomes (-1,
// -2, 3). Two flips together are a half turn about z, not a mirror, so handedness is kept.
constexpr double C_AXES[3] = {-1, -1, 1};
// addBone tests the count before it pushes, so the array may reach 5001 entries: the root plus
// 5000 bones.
constexpr int kBonesMax = 5000;

int* ints(const Vec& v) { return static_cast<int*>(v.p); }

double num(const ExtJson* v, double def) { return v && v->t == EXT_NUMBER ? v->num : def; }

// Reads a skin on first use. nj is set last and doubles as the "already read" mark, which works
// because a skin with zero joints is refused. restHeight relies on chooseSkeleton having called
// this for the skins in use.
void readSkin(Build* bd, int si) {
    Bk* b = bd->b;
    const Gltf* g = bd->g;
    if (!g->skins || si < 0 || si >= g->skins->n) fail(b, "glTF: %s %d does not exist", "skin", si);
    Skin* sk = &bd->skins[si];
    if (sk->nj) return;
    const ExtJson* js = &g->skins->v[si];
    const ExtJson* joints = extJsonGet(js, "joints");
    if (!joints || joints->t != EXT_ARRAY || joints->n == 0) fail(b, "glTF: skin %d has no joints", si);
    sk->joints = static_cast<int*>(aalloc(b, sizeof(int) * size_t(joints->n)));
    for (int j = 0; j < joints->n; j++) {
        sk->joints[j] = gltfIndex(b, &joints->v[j], "a joint");
        // chooseSkeleton uses these numbers to index arrays of nn entries, so a joint past the
        // node list has to stop here.
        if (sk->joints[j] >= bd->sc->nn) fail(b, "glTF: skin %d names a joint that does not exist", si);
    }
    sk->ibm = static_cast<double*>(aalloc(b, sizeof(double) * 16 * size_t(joints->n)));
    if (const ExtJson* iv = extJsonGet(js, "inverseBindMatrices")) {
        int n, nc;
        const double* m = accessor(b, g, gltfIndex(b, iv, "inverseBindMatrices"), &n, &nc);
        if (nc != 16 || n < joints->n) fail(b, "glTF: skin %d has too few inverse bind matrices", si);
        memcpy(sk->ibm, m, sizeof(double) * 16 * size_t(joints->n));
    } else {
        // Without matrices each joint gets the identity: 5 * d hits 0, 5, 10 and 15, the diagonal
        // of a 4x4 matrix. The other entries are left as aalloc returned them, which this code
        // takes to be zero.
        for (int j = 0; j < joints->n; j++)
            for (int d = 0; d < 4; d++) sk->ibm[16 * j + 5 * d] = 1;
    }
    sk->nj = joints->n;
}

// Appends a bone and returns its index. The first call makes the root at index 0 with node -1; it
// is its own parent, and the test on `at` keeps it out of its own child list. A parent exists
// before its children, so parent indexes are lower, which pruneAndOrder needs.
int addBone(Build* bd, int node, int parent) {
    if (bd->bones.n > kBonesMax) fail(bd->b, "glTF: more than %d bones: the skeleton is too big", kBonesMax);
    Bone* bn = static_cast<Bone*>(vpush(bd->b, &bd->bones, sizeof(Bone)));
    bn->node = node;
    bn->parent = parent;
    bn->k = 1;
    int at = bd->bones.n - 1;
    if (node >= 0) bd->nodeBone[node] = at;
    if (at) ipush(bd->b, &bonesOf(bd)[parent].children, at);
    return at;
}

// Adds bone-node `top` under the root and, depth first in "children" order,
// its nearest bone-node descendants under it (looking through other nodes).
void addTree(Build* bd, int top, uint8_t* seen) {
    Bk* b = bd->b;
    const ExtJson* nodes = bd->g->nodes;
    Vec stack{};  // pairs: node, parent bone
    ipush(b, &stack, top), ipush(b, &stack, 0);
    while (stack.n) {
        // Pairs were pushed node first, so the parent comes off first. Swapping the two reads
        // would exchange node and bone numbers.
        int parent = ints(stack)[--stack.n], n = ints(stack)[--stack.n];
        if (seen[n]) continue;
        seen[n] = 1;
        // A node that is not a bone leaves `parent` as it was, so its children attach to the
        // nearest bone above it.
        if (bd->inc[n]) parent = addBone(bd, n, parent);
        const ExtJson* ch = extJsonGet(&nodes->v[n], "children");
        // Pushed last to first, so that the first child is popped first and the order of
        // "children" is kept.
        for (int i = ch ? ch->n - 1 : -1; i >= 0; i--) ipush(b, &stack, int(ch->v[i].num)), ipush(b, &stack, parent);
    }
}

// Picks the nodes that become bones and builds the first tree. It marks the joints, then the way
// from them up to the scene roots, then the nodes below a joint, and combines the three marks into
// `inc`.
void chooseSkeleton(Build* bd) {
    Bk* b = bd->b;
    Scene* sc = bd->sc;
    int nn = sc->nn;
    uint8_t* joint = static_cast<uint8_t*>(aalloc(b, size_t(nn) + 1));
    for (int i = 0; i < bd->nprims; i++) {
        const Prim& p = bd->prims[i];
        // A primitive without skin or weights moves rigidly with its node, so that node counts as
        // a joint.
        if (p.skin < 0 || !p.infl) {
            joint[p.node] = 1;
            continue;
        }
        readSkin(bd, p.skin);
        const Skin& sk = bd->skins[p.skin];
        for (int j = 0; j < sk.nj; j++) joint[sk.joints[j]] = 1;
    }
    int* anc = static_cast<int*>(aalloc(b, sizeof(int) * 4097));
    uint8_t* way = static_cast<uint8_t*>(aalloc(b, size_t(nn) + 1));
    uint8_t* jointAbove = static_cast<uint8_t*>(aalloc(b, size_t(nn) + 1));
    bool any = false;
    for (int n = 0; n < nn; n++) {
        if (!joint[n]) continue;
        any = true;
        way[n] = 1;
        int na = ancestors(sc->parent, n, anc);
        for (int i = 0; i < na; i++) way[anc[i]] = 1;
    }
    if (!any) fail(b, "glTF: no joints and no mesh nodes");
    // A separate pass, since joint[] must be complete before a node can ask whether one of its
    // ancestors is a joint.
    for (int n = 0; n < nn; n++) {
        int na = ancestors(sc->parent, n, anc);
        for (int i = 0; i < na; i++) jointAbove[n] |= joint[anc[i]];
    }
    // Take a plain node A above joint B, a plain node C under B, joint D under C and a plain leaf
    // E under D. B, C and D become bones; A does not unless it is animated, and its rest transform
    // goes into fold. E leads to no joint and is left out.
    for (int n = 0; n < nn; n++) bd->inc[n] = way[n] && (joint[n] || sc->animated[n] || jointAbove[n]);
    // The root has to come first: index 0 is what addTree passes as the parent of a top node.
    addBone(bd, -1, 0);
    uint8_t* seen = static_cast<uint8_t*>(aalloc(b, size_t(nn) + 1));
    for (int n = 0; n < nn; n++) {
        if (!bd->inc[n] || seen[n]) continue;
        int na = ancestors(sc->parent, n, anc), above = 0;
        for (int i = 0; i < na; i++) above |= bd->inc[anc[i]];
        // Trees start just at nodes with no bone above them; addTree reaches the rest from there.
        if (!above) addTree(bd, n, seen);
    }
}

// A quaternion with w = -1 is the same rotation but fails this test; such a bone is simply kept.
bool identityRest(const Rest& r) {
    for (int i = 0; i < 3; i++)
        if (fabs(r.t[i]) > 1e-9 || fabs(r.s[i] - 1) > 1e-9 || fabs(r.q[i]) > 1e-9) return false;
    return fabs(r.q[3] - 1) <= 1e-9;
}

// Drops bones without content, collapses pass-through top bones, orders the
// rest depth first and renumbers parents and polygons.
void pruneAndOrder(Build* bd) {
    Bk* b = bd->b;
    int nb = bd->bones.n;
    Bone* bones = bonesOf(bd);
    uint8_t* content = static_cast<uint8_t*>(aalloc(b, size_t(nb) + 1));
    // Children have higher indexes than their parents, so one backward pass carries the mark from
    // a bone with polygons up to the root.
    for (int i = nb - 1; i > 0; i--) {
        if (bones[i].polys.n) content[i] = 1;
        if (content[i]) content[bones[i].parent] = 1;
    }
    if (!content[0]) fail(b, "glTF: no polygon is left: the model is empty");
    for (int i = 0; i < nb; i++)
        for (int k = 0; k < bones[i].children.n; k++) {
            int c = ints(bones[i].children)[k];
            if (content[c]) ipush(b, &bones[i].kids, c);
        }
    // Repeats because a promoted child may itself be a pass-through bone: with root, A, B, C in a
    // chain and polygons on C alone, A goes in the first round and B in the second, if both are
    // still and at identity.
    for (bool changed = true; changed;) {
        changed = false;
        Vec& top = bones[0].kids;
        for (int k = 0; k < top.n && !changed; k++) {
            Bone& c = bones[ints(top)[k]];
            // An animated bone must stay or its motion would be lost. An identity rest can go
            // without changing the product that fold builds from the nodes above.
            if (bd->sc->animated[c.node] || c.polys.n || !identityRest(bd->sc->rest[c.node])) continue;
            Vec rest{};
            for (int j = 0; j < top.n; j++)
                if (j != k) ipush(b, &rest, ints(top)[j]);
            for (int j = 0; j < c.kids.n; j++) {
                ipush(b, &rest, ints(c.kids)[j]);
                // The renumbering below looks up newIndex through `parent`, so promoted children
                // must point at the root by then.
                bones[ints(c.kids)[j]].parent = 0;
            }
            top = rest;
            changed = true;
        }
    }
    int* order = static_cast<int*>(aalloc(b, sizeof(int) * (size_t(nb) + 1)));
    int* newIndex = static_cast<int*>(aalloc(b, sizeof(int) * (size_t(nb) + 1)));
    int no = 0;
    Vec stack{};
    ipush(b, &stack, 0);
    while (stack.n) {
        int i = ints(stack)[--stack.n];
        newIndex[i] = no;
        order[no++] = i;
        // Depth first with a parent numbered before its children; fold and the archive check both
        // depend on that order.
        for (int k = bones[i].kids.n - 1; k >= 0; k--) ipush(b, &stack, ints(bones[i].kids)[k]);
    }
    Vec out{};
    for (int k = 0; k < no; k++) {
        Bone* nbn = static_cast<Bone*>(vpush(b, &out, sizeof(Bone)));
        *nbn = bones[order[k]];
        nbn->parent = k ? newIndex[nbn->parent] : 0;
        // Direct children of the root carry the transform of the nodes above the skeleton, which
        // fold works out for them.
        nbn->top = k && nbn->parent == 0;
        nbn->kids = Vec{};
        nbn->children = Vec{};
        if (nbn->node >= 0) bd->nodeBone[nbn->node] = k;
    }
    Poly* polys = static_cast<Poly*>(bd->polys.p);
    for (int i = 0; i < bd->polys.n; i++) polys[i].bone = newIndex[polys[i].bone];
    bd->bones = out;
    if (nb - no) note(b, 0, "skeleton: %d bones without polygons were dropped", nb - no);
}

void applyAff(double out[3], const Aff& a, const double v[3]) {
    matvec3(out, a.m, v);
    for (int i = 0; i < 3; i++) out[i] += a.t[i];
}

// Height of the rest pose along y in glTF units, or 0 when no vertex could be measured. A skinned
// vertex is placed by its heaviest joint alone, the first one on a tie: weights 0.3, 0.5, 0.2 use
// the second. A vertex without influences is skipped.
double restHeight(Build* bd) {
    double lo = 1e300, hi = -1e300;
    bool any = false;
    for (int i = 0; i < bd->nprims; i++) {
        const Prim& p = bd->prims[i];
        const Skin* sk = p.skin >= 0 && p.infl ? &bd->skins[p.skin] : nullptr;
        Aff w = worldRest(bd->sc, p.node);
        for (int v = 0; v < p.nv; v++) {
            double out[3];
            if (sk) {
                const Infl& f = p.infl[v];
                int best = -1;
                for (int k = 0; k < f.n; k++)
                    if (best < 0 || f.w[k] > f.w[best]) best = k;
                if (best < 0) continue;
                int j = f.j[best];
                if (j < 0 || j >= sk->nj) fail(bd->b, "glTF: a vertex names a joint that the skin does not have");
                double local[3];
                toLocal(local, sk->ibm + 16 * j, p.pos + 3 * v);
                applyAff(out, worldRest(bd->sc, sk->joints[j]), local);
            } else {
                applyAff(out, w, p.pos + 3 * v);
            }
            lo = fmin(lo, out[1]), hi = fmax(hi, out[1]);
            any = true;
        }
    }
    return any ? hi - lo : 0;
}

// Sets the height, the scale `s` and the yaw matrix that fold and gameCorners read. With
// "fitHeight" 3400 and a rest height of 1.7 units, s is 2000.
void measure(Build* bd) {
    Bk* b = bd->b;
    const ExtJson* sc = extJsonGet(bd->meta, "scale");
    const ExtJson* fit = extJsonGet(bd->meta, "fitHeight");
    double h = bd->height = restHeight(bd);
    if (sc && fit) fail(b, "use \"scale\" or \"fitHeight\", not both");
    if (fit) {
        if (!(h > 0)) fail(b, "glTF: cannot fit the height: the rest pose has no height");
        bd->s = num(fit, 0) / h;
    } else {
        bd->s = num(sc, 1);
        if (!sc && (h < 50 || h > 20000))
            note(b, 1,
                 "glTF: the rest pose is %.4g units high: set \"scale\" or \"fitHeight\" (original fighters are "
                 "1300-10000 game units)",
                 h);
    }
    note(b, 0, "model: %d bones, %d polygons, rest height %.4g glTF units, scale %.5g -> %.0f game units high",
         bd->bones.n, bd->polys.n, h, bd->s, bd->s * h);
    // Degrees about the y axis, stored row by row; 90 turns +z into +x. A turn about y leaves the
    // measured height as it was.
    double yaw = num(extJsonGet(bd->meta, "yaw"), 0) * M_PI / 180.0;
    double c = cos(yaw), s = sin(yaw);
    const double y[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
    memcpy(bd->yaw, y, sizeof y);
}

// Reduces yaw and the nodes above each top bone to a rotation, a uniform scale and a translation.
// Lower bones take k from their parent, which the depth-first order has already handled.
void fold(Build* bd) {
    Bone* bones = bonesOf(bd);
    int* anc = static_cast<int*>(aalloc(bd->b, sizeof(int) * 4097));
    for (int i = 1; i < bd->bones.n; i++) {
        Bone& bn = bones[i];
        if (!bn.top) {
            bn.k = bones[bn.parent].k;
            continue;
        }
        Aff a{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
        int na = ancestors(bd->sc->parent, bn.node, anc);
        for (int k = 0; k < na; k++) {
            Aff l = localMatrix(&bd->sc->rest[anc[k]]);
            a = compose(&a, &l);
        }
        Aff y{{0}, {0, 0, 0}};
        memcpy(y.m, bd->yaw, sizeof y.m);
        Aff m = compose(&y, &a);
        double col[3][3], len[3];
        for (int c = 0; c < 3; c++) {
            for (int r = 0; r < 3; r++) col[c][r] = m.m[r * 3 + c];
            len[c] = sqrt(col[c][0] * col[c][0] + col[c][1] * col[c][1] + col[c][2] * col[c][2]);
        }
        double L = (len[0] + len[1] + len[2]) / 3;
        // Column lengths are the scales per axis. They may differ from their mean by less than 0.1
        // percent: 1, 1, 1.01 has mean 1.0033 and fails. The floor on L also keeps the division
        // below away from zero.
        bool ok = L > 1e-9;
        for (int c = 0; c < 3 && ok; c++) ok = fabs(len[c] - L) < 0.001 * L;
        for (int c = 0; c < 3 && ok; c++)
            for (int d = c + 1; d < 3 && ok; d++)
                ok = fabs(col[c][0] * col[d][0] + col[c][1] * col[d][1] + col[c][2] * col[d][2]) <= 0.001 * L * L;
        if (!ok)
            fail(bd->b,
                 "glTF: the nodes above the skeleton have a non-uniform scale or a shear: apply the scale in Blender "
                 "(Ctrl+A) and re-export");
        for (int e = 0; e < 9; e++) bn.foldR[e] = m.m[e] / L;
        memcpy(bn.foldT, m.t, sizeof bn.foldT);
        bn.foldS = bn.k = L;
    }
}

// Turns polygon corners into 16 bit game units. It needs final bone numbers, `s` and `k`, so it
// follows pruneAndOrder, measure and fold. The fold's rotation is not applied here, because
// localGame puts it into the top bone's own rotation.
void gameCorners(Build* bd) {
    Bk* b = bd->b;
    Poly* polys = static_cast<Poly*>(bd->polys.p);
    const Bone* bones = bonesOf(bd);
    for (int i = 0; i < bd->polys.n; i++) {
        Poly& p = polys[i];
        double f = bd->s * bones[p.bone].k;
        for (int c = 0; c < 3; c++) {
            const double* n = p.c[c].nrm;
            double len = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (int a = 0; a < 3; a++) {
                p.gpos[c][a] = fit16(b, C_AXES[a] * p.c[c].pos[a] * f, "vertex");
                // 4096 stands for 1.0. A normal with no length becomes (0, -4096, 0), which is
                // glTF's up direction after the sign flip.
                p.gnrm[c][a] = len < 1e-12 ? (a == 1 ? -4096 : 0) : int(rint(C_AXES[a] * n[a] / len * 4096.0));
            }
        }
    }
}

}  // namespace

// Rounds before comparing, so 32767.4 passes as 32767 and 32767.6 fails. The negated test also
// refuses NaN.
int fit16(Bk* b, double v, const char* what) {
    double r = rint(v);
    if (!(r >= -32768 && r <= 32767))
        fail(b,
             "glTF: %s = %.0f does not fit the game's 16 bit values (lower \"scale\"/\"fitHeight\" or move the root)",
             what, r);
    return int(r);
}

// Converts a bone's local pose to game units, for the rest pose and for motion samples alike, so
// the two can be compared. A top bone takes in the whole fold; a lower one needs just the scale k
// on its offset. Scale 1 becomes 4096.
void localGame(const Build* bd, int bi, const double t[3], const double q[4], const double sc[3], double pos[3],
               double rot[9], double scl[3]) {
    const Bone& bn = static_cast<const Bone*>(bd->bones.p)[bi];
    double r[9], g[9];
    quatMatrix(r, q);
    if (bn.top) {
        double v[3];
        matvec3(v, bn.foldR, t);
        for (int a = 0; a < 3; a++) v[a] = v[a] * bn.foldS + bn.foldT[a];
        matmul3(g, bn.foldR, r);
        for (int a = 0; a < 3; a++) pos[a] = C_AXES[a] * v[a] * bd->s;
    } else {
        memcpy(g, r, sizeof g);
        for (int a = 0; a < 3; a++) pos[a] = C_AXES[a] * t[a] * bd->s * bn.k;
    }
    // Signs on both sides keep the matrix a rotation; the entries that mix z with x or y change
    // sign.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) rot[i * 3 + j] = C_AXES[i] * g[i * 3 + j] * C_AXES[j];
    for (int a = 0; a < 3; a++) scl[a] = sc[a] * 4096.0;
}

// Splits a rotation matrix, Rz * Ry * Rx, into x, y and z angles of 4096 to the turn. Of the
// equivalent answers it takes the one nearest `prev`, or nearest zero without one, so that
// interpolating between samples does not swing the long way round.
void rawAngles(double out[3], const double m[9], const double* prev) {
    const double zero[3] = {0, 0, 0};
    const double* pv = prev ? prev : zero;
    double e = m[6];
    // Rounding can push the entry slightly past 1 or -1, where asin would give NaN.
    double y = e < -1 ? M_PI / 2 : e > 1 ? -M_PI / 2 : asin(-e);
    double cand[2][3];
    int nc = 1;
    if (fabs(e) < 0.999999) {
        double x = atan2(m[7], m[8]), z = atan2(m[3], m[0]);
        cand[0][0] = x, cand[0][1] = y, cand[0][2] = z;
        // The same matrix also comes from (x + 180, 180 - y, z + 180) degrees.
        cand[1][0] = x + M_PI, cand[1][1] = M_PI - y, cand[1][2] = z + M_PI;
        nc = 2;
    } else {
        // With y at a quarter turn, x and z turn about the same axis, so x is set to 0 and z takes
        // the whole turn.
        cand[0][0] = 0, cand[0][1] = y, cand[0][2] = atan2(-m[1], m[4]);
    }
    double best = -1;
    for (int c = 0; c < nc; c++) {
        double a[3], cost = 0;
        for (int i = 0; i < 3; i++) {
            a[i] = cand[c][i] * 4096.0 / (2 * M_PI);
            // Moves the angle by whole turns towards the previous one: 10 after 4000 becomes 4106.
            a[i] += 4096.0 * rint((pv[i] - a[i]) / 4096.0);
            cost += fabs(a[i] - pv[i]);
        }
        if (best < 0 || cost < best) {
            best = cost;
            memcpy(out, a, sizeof a);
        }
    }
}

// Runs the stages in the order their data needs: skeleton, polygons, pruning, scale, fold,
// corners, texture, rest pose, motions, archive.
void bakeBody(Bk* b, const ExtJson* meta, Gltf* g, ModelBaked* out) {
    Build* bd = static_cast<Build*>(aalloc(b, sizeof(Build)));
    bd->b = b;
    bd->g = g;
    bd->meta = meta;
    bd->sc = makeScene(b, g);
    Vec prims{};
    readPrimitives(b, g, bd->sc, &prims);
    bd->prims = static_cast<Prim*>(prims.p);
    bd->nprims = prims.n;
    int nn = bd->sc->nn;
    bd->nskins = g->skins ? g->skins->n : 0;
    bd->skins = static_cast<Skin*>(aalloc(b, sizeof(Skin) * (size_t(bd->nskins) + 1)));
    bd->inc = static_cast<uint8_t*>(aalloc(b, size_t(nn) + 1));
    bd->nodeBone = static_cast<int*>(aalloc(b, sizeof(int) * (size_t(nn) + 1)));
    // 0 is the root's index, so "no bone" has to be -1.
    for (int n = 0; n < nn; n++) bd->nodeBone[n] = -1;

    chooseSkeleton(bd);
    polygons(bd, bd->prims, bd->nprims);
    // pruneAndOrder judges a bone by its polygon list, so the lists are filled first.
    for (int i = 0; i < bd->polys.n; i++)
        ipush(b, &bonesOf(bd)[static_cast<Poly*>(bd->polys.p)[i].bone].polys, i);
    pruneAndOrder(bd);
    measure(bd);
    fold(bd);

    gameCorners(bd);
    int nb = bd->bones.n;
    Vec ids{};
    for (int i = 1; i < nb; i++)
        for (int k = 0; k < bonesOf(bd)[i].polys.n; k++) ipush(b, &ids, ints(bonesOf(bd)[i].polys)[k]);
    uint16_t* rows = static_cast<uint16_t*>(aalloc(b, sizeof(uint16_t) * 256 * 64));
    TexStats ts{};
    buildTexture(bd, ints(ids), ids.n, rows, &ts);
    bd->rest = static_cast<double(*)[9]>(aalloc(b, sizeof(double[9]) * size_t(nb)));
    // Nine values per bone: position, angles, scale. Motion sampling starts from these angles and
    // keysOf measures movement against them, so they must be ready before bakeMotions.
    for (int i = 1; i < nb; i++) {
        const Rest& r = bd->sc->rest[bonesOf(bd)[i].node];
        double rot[9];
        localGame(bd, i, r.t, r.q, r.s, bd->rest[i], rot, bd->rest[i] + 6);
        rawAngles(bd->rest[i] + 3, rot, nullptr);
    }
    Motions mo{};
    bakeMotions(bd, nb, &mo);
    writeFighter(bd, nb, &mo, rows, &ts, out);
}

}  // namespace bake
