// The glTF node tree (parents, the nodes the scene reaches, rest transforms,
// animated nodes) and the triangle primitives of the reached mesh nodes.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pc/model_bake_internal.h"

namespace bake {

namespace {

// Builds a Scene, whose arrays are indexed by node number, and reads the triangles of the meshes
// it reaches. makeScene works in a fixed order: parents first, checking the child lists as it
// goes, because reachRoots looks for parentless nodes and reachFrom walks those lists unchecked;
// rest transforms and animation marks follow. readPrimitives takes the finished Scene and appends
// one Prim per primitive and reached node to the caller's Vec, with sceneReadSkin adding the joint
// influences.
const char* const kScenePaths[] = {"translation", "rotation", "scale"};

double numOf(const ExtJson* v) { return v->t == EXT_NUMBER || v->t == EXT_LITERAL ? v->num : 0; }

// The unit quaternion of a proper rotation matrix r (row-major).
void quatOf(const double r[9], double q[4]) {
    // The branches differ in which component is found first: w for a positive trace, else the one
    // with the largest diagonal entry, so that the division is not by a value near zero. q is in
    // the order x, y, z, w. A half turn about x, with diagonal 1, -1, -1, has trace -1, takes the
    // second branch with s = 4 and gives x = 1, w = 0.
    double tr = r[0] + r[4] + r[8];
    if (tr > 0) {
        double s = 0.5 / sqrt(tr + 1);
        q[3] = 0.25 / s, q[0] = (r[7] - r[5]) * s, q[1] = (r[2] - r[6]) * s, q[2] = (r[3] - r[1]) * s;
    } else if (r[0] > r[4] && r[0] > r[8]) {
        double s = 2 * sqrt(1 + r[0] - r[4] - r[8]);
        q[3] = (r[7] - r[5]) / s, q[0] = 0.25 * s, q[1] = (r[1] + r[3]) / s, q[2] = (r[2] + r[6]) / s;
    } else if (r[4] > r[8]) {
        double s = 2 * sqrt(1 + r[4] - r[0] - r[8]);
        q[3] = (r[2] - r[6]) / s, q[0] = (r[1] + r[3]) / s, q[1] = 0.25 * s, q[2] = (r[5] + r[7]) / s;
    } else {
        double s = 2 * sqrt(1 + r[8] - r[0] - r[4]);
        q[3] = (r[3] - r[1]) / s, q[0] = (r[2] + r[6]) / s, q[1] = (r[5] + r[7]) / s, q[2] = 0.25 * s;
    }
    normalise(q, 4);
}

void restFromMatrix(Bk* b, const ExtJson* m, int node, Rest* r) {
    if (m->t != EXT_ARRAY || m->n != 16) fail(b, "glTF: node %d has a bad matrix", node);
    double e[16];
    for (int i = 0; i < 16; i++) e[i] = m->v[i].t == EXT_NUMBER ? m->v[i].num : 0;
    double rot[9];
    for (int c = 0; c < 3; c++) {
        // The matrix is stored column after column. A column's length is the scale of that axis,
        // and the column divided by it is an axis of the rotation; a zero column gets scale 1 to
        // avoid dividing by zero.
        const double* col = e + 4 * c;
        double len = sqrt(col[0] * col[0] + col[1] * col[1] + col[2] * col[2]);
        r->s[c] = len == 0 ? 1 : len;
        for (int row = 0; row < 3; row++) rot[row * 3 + c] = col[row] / r->s[c];
    }
    // A negative determinant means a mirrored matrix, which a quaternion cannot express, so the
    // mirror moves into the x scale: diagonal -1, 1, 1 becomes x scale -1 with the identity
    // rotation.
    if (det3(rot) < 0) {
        r->s[0] = -r->s[0];
        for (int row = 0; row < 3; row++) rot[row * 3] = -rot[row * 3];
    }
    r->t[0] = e[12], r->t[1] = e[13], r->t[2] = e[14];
    quatOf(rot, r->q);
}

// A missing key leaves out untouched, so the defaults set by restOf hold.
void listInto(Bk* b, const ExtJson* node, const char* key, int n, double* out, int index, const char* what) {
    const ExtJson* v = extJsonGet(node, key);
    if (!v) return;
    if (v->t != EXT_ARRAY || v->n != n) fail(b, "glTF: node %d has a bad %s", index, what);
    for (int i = 0; i < n; i++) out[i] = numOf(&v->v[i]);
}

void restOf(Bk* b, const ExtJson* node, int index, Rest* r) {
    *r = Rest{{0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}};
    // A matrix replaces the separate lists, which are then not read.
    if (const ExtJson* m = extJsonGet(node, "matrix")) return restFromMatrix(b, m, index, r);
    listInto(b, node, "translation", 3, r->t, index, "translation");
    listInto(b, node, "scale", 3, r->s, index, "scale");
    if (extJsonGet(node, "rotation")) {
        listInto(b, node, "rotation", 4, r->q, index, "rotation");
        normalise(r->q, 4);
    }
}

// Other glTF channel paths, such as weights for morph targets, do not move the node and so do not
// mark it as animated.
bool isPath(const ExtJson* p) {
    if (!p || p->t != EXT_STRING) return false;
    for (const char* k : kScenePaths)
        if (!strcmp(p->str, k)) return true;
    return false;
}

void markAnimated(Bk* b, const Gltf* g, Scene* sc) {
    for (int a = 0; g->anims && a < g->anims->n; a++) {
        const ExtJson* ch = extJsonGet(&g->anims->v[a], "channels");
        for (int c = 0; ch && ch->t == EXT_ARRAY && c < ch->n; c++) {
            const ExtJson* target = extJsonGet(&ch->v[c], "target");
            const ExtJson* node = extJsonGet(target, "node");
            if (!target || !node || !isPath(extJsonGet(target, "path"))) continue;
            int n = gltfIndex(b, node, "an animation target");
            if (n >= sc->nn) fail(b, "glTF: an animation targets a node that does not exist");
            sc->animated[n] = 1;
        }
    }
}

const ExtJson* childrenOf(const Gltf* g, int n) { return extJsonGet(&g->nodes->v[n], "children"); }

void reachFrom(Bk* b, const Gltf* g, Scene* sc, int root) {
    if (root >= sc->nn) fail(b, "glTF: the scene names a node that does not exist");
    if (sc->reach[root]) return;
    Vec stack{};
    // Marked before being pushed, so a node enters the stack once even when child lists form a
    // loop, and the walk ends. The explicit stack keeps deep chains off the call stack.
    sc->reach[root] = 1;
    *static_cast<int*>(vpush(b, &stack, sizeof(int))) = root;
    while (stack.n) {
        int n = static_cast<int*>(stack.p)[--stack.n];
        const ExtJson* ch = childrenOf(g, n);
        for (int i = 0; ch && i < ch->n; i++) {
            int c = int(ch->v[i].num);  // checked in makeScene
            if (sc->reach[c]) continue;
            sc->reach[c] = 1;
            *static_cast<int*>(vpush(b, &stack, sizeof(int))) = c;
        }
    }
}

// Marks what the roots reach: the chosen scene's "nodes", else every parentless node.
void reachRoots(Bk* b, const Gltf* g, Scene* sc) {
    const ExtJson* scenes = extJsonGet(g->js, "scenes");
    const ExtJson* roots = nullptr;
    if (scenes && scenes->t == EXT_ARRAY && scenes->n > 0) {
        int s = jint(b, g->js, "scene", 0);
        if (s < 0 || s >= scenes->n) fail(b, "glTF: %s %d does not exist", "scene", s);
        roots = extJsonGet(&scenes->v[s], "nodes");
        // A nodes entry that is no array counts as missing, and the parentless nodes are used. An
        // empty array is taken as given and reaches nothing.
        if (roots && roots->t != EXT_ARRAY) roots = nullptr;
    }
    if (roots) {
        for (int i = 0; i < roots->n; i++) reachFrom(b, g, sc, gltfIndex(b, &roots->v[i], "a scene node"));
        return;
    }
    for (int n = 0; n < sc->nn; n++)
        if (sc->parent[n] < 0) reachFrom(b, g, sc, n);
}

// Null when the primitive lacks the attribute, with n and nc left as they were, so callers test
// the pointer before the counts.
const double* attribute(Bk* b, const Gltf* g, const ExtJson* attrs, const char* name, int* n, int* nc) {
    const ExtJson* v = extJsonGet(attrs, name);
    if (!v) return nullptr;
    return accessor(b, g, gltfIndex(b, v, name), n, nc);
}

// A joint value cast without overflow; -1 (never a joint) when it has none.
int jointOf(double v) { return v >= 0 && v <= INT_MAX ? int(v) : -1; }

void sceneReadSkin(Bk* b, const Gltf* g, const ExtJson* node, const ExtJson* attrs, Prim* p) {
    // Under a skinned node, a primitive without JOINTS_0 stays rigid: skin keeps the -1 set by
    // readPrimitive.
    if (!extJsonGet(node, "skin") || !extJsonGet(attrs, "JOINTS_0")) return;
    p->skin = gltfIndex(b, extJsonGet(node, "skin"), "skin");
    p->infl = static_cast<Infl*>(aalloc(b, sizeof(Infl) * (size_t(p->nv) + 1)));
    // Two sets of four, so a vertex holds at most eight influences; the second set is optional.
    for (int k = 0; k < 2; k++) {
        char jk[16], wk[16];
        snprintf(jk, sizeof jk, "JOINTS_%d", k);
        snprintf(wk, sizeof wk, "WEIGHTS_%d", k);
        if (!extJsonGet(attrs, jk)) break;
        if (!extJsonGet(attrs, wk)) fail(b, "glTF: %s without %s", jk, wk);
        int jn, jc, wn, wc;
        const double* j = attribute(b, g, attrs, jk, &jn, &jc);
        const double* w = attribute(b, g, attrs, wk, &wn, &wc);
        if (jn != p->nv || wn != p->nv || jc != 4 || wc != 4) fail(b, "glTF: %s / %s do not match POSITION", jk, wk);
        for (int v = 0; v < p->nv; v++)
            for (int i = 0; i < 4; i++) {
                Infl* f = &p->infl[v];
                // Negated so that NaN is dropped along with zero and negative weights. What is
                // kept is packed to the front: weights 0.7, 0, 0.3, 0 leave two influences, from
                // places 0 and 2.
                if (!(w[v * 4 + i] > 0)) continue;
                f->j[f->n] = jointOf(j[v * 4 + i]);
                f->w[f->n++] = w[v * 4 + i];
            }
    }
}

void readPrimitive(Bk* b, const Gltf* g, int node, const ExtJson* pj, int index, Vec* out) {
    if (jint(b, pj, "mode", 4) != 4)
        fail(b, "glTF: mesh primitive %d: only triangle lists (mode 4) are supported", index);
    const ExtJson* attrs = extJsonGet(pj, "attributes");
    if (!extJsonGet(attrs, "POSITION")) fail(b, "glTF: a primitive has no POSITION");
    // p stays usable to the end because nothing else is pushed to out during this call.
    Prim* p = static_cast<Prim*>(vpush(b, out, sizeof(Prim)));
    p->node = node;
    p->skin = -1;
    p->mat = jint(b, pj, "material", -1);
    int n, nc;
    p->pos = const_cast<double*>(attribute(b, g, attrs, "POSITION", &p->nv, &nc));
    if (nc != 3) fail(b, "glTF: POSITION is not a VEC3");
    if ((p->nrm = const_cast<double*>(attribute(b, g, attrs, "NORMAL", &n, &nc))) && (nc != 3 || n != p->nv))
        fail(b, "glTF: NORMAL does not match POSITION");
    if ((p->uv = const_cast<double*>(attribute(b, g, attrs, "TEXCOORD_0", &n, &nc))) && (nc != 2 || n != p->nv))
        fail(b, "glTF: TEXCOORD_0 does not match POSITION");
    if (extJsonGet(attrs, "COLOR_0"))
        note(b, 1, "glTF: vertex colours (COLOR_0) are ignored: the game lights textures only");
    if (!p->uv) note(b, 1, "glTF: a primitive has no TEXCOORD_0: it gets one texel of its material colour");
    const double* idx = nullptr;
    // Without indices the vertices are taken in order, three to a triangle.
    int count = p->nv;
    if (const ExtJson* iv = extJsonGet(pj, "indices")) {
        idx = accessor(b, g, gltfIndex(b, iv, "indices"), &count, &nc);
        if (nc != 1) fail(b, "glTF: indices are not SCALAR");
    }
    if (count % 3) fail(b, "glTF: a primitive has %d indices (not a multiple of 3)", count);
    p->ntri = count / 3;
    p->tri = static_cast<int*>(aalloc(b, sizeof(int) * (size_t(count) + 1)));
    for (int i = 0; i < count; i++) {
        double v = idx ? idx[i] : i;
        // Compared as doubles before the cast, so NaN and huge values are caught; with no vertices
        // the upper bound is -1 and nothing passes.
        if (!(v >= 0 && v <= p->nv - 1)) fail(b, "glTF: an index is outside the vertices");
        p->tri[i] = int(v);
    }
    sceneReadSkin(b, g, &g->nodes->v[node], attrs, p);
}

}  // namespace

Scene* makeScene(Bk* b, const Gltf* g) {
    Scene* sc = static_cast<Scene*>(aalloc(b, sizeof(Scene)));
    int nn = sc->nn = g->nodes ? g->nodes->n : 0;
    sc->parent = static_cast<int*>(aalloc(b, sizeof(int) * (size_t(nn) + 1)));
    sc->reach = static_cast<uint8_t*>(aalloc(b, size_t(nn) + 1));
    sc->animated = static_cast<uint8_t*>(aalloc(b, size_t(nn) + 1));
    sc->rest = static_cast<Rest*>(aalloc(b, sizeof(Rest) * (size_t(nn) + 1)));
    // Node 0 can be a parent, so none has to be written as -1.
    for (int n = 0; n < nn; n++) sc->parent[n] = -1;
    for (int n = 0; n < nn; n++) {
        const ExtJson* ch = childrenOf(g, n);
        if (!ch) continue;
        if (ch->t != EXT_ARRAY) fail(b, "glTF: node %d has bad children", n);
        for (int i = 0; i < ch->n; i++) {
            int c = gltfIndex(b, &ch->v[i], "a child");
            if (c >= nn) fail(b, "glTF: node %d has a child that does not exist", n);
            sc->parent[c] = n;
        }
    }
    reachRoots(b, g, sc);
    // Unreached nodes are read too, so a malformed transform there is also refused.
    for (int n = 0; n < nn; n++) restOf(b, &g->nodes->v[n], n, &sc->rest[n]);
    markAnimated(b, g, sc);
    return sc;
}

void readPrimitives(Bk* b, const Gltf* g, const Scene* sc, Vec* out) {
    // out may come in with primitives in it, so the check at the end looks at what this call
    // added.
    int before = out->n;
    for (int n = 0; n < sc->nn; n++) {
        const ExtJson* node = &g->nodes->v[n];
        // A mesh used by two reached nodes is read twice, once for each, since the node decides
        // the bone or skin its triangles follow.
        if (!sc->reach[n] || !extJsonGet(node, "mesh")) continue;
        int m = jint(b, node, "mesh", -1);
        if (!g->meshes || m < 0 || m >= g->meshes->n) fail(b, "glTF: %s %d does not exist", "mesh", m);
        const ExtJson* prims = extJsonGet(&g->meshes->v[m], "primitives");
        if (!prims || prims->t != EXT_ARRAY) fail(b, "glTF: a mesh has no primitives");
        for (int i = 0; i < prims->n; i++) readPrimitive(b, g, n, &prims->v[i], i, out);
    }
    if (out->n == before) fail(b, "glTF: the scene has no triangle meshes");
}

}  // namespace bake
