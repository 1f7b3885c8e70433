// The baker's matrix kit: row-major 3x3 matrices on column vectors, affine
// transforms of node rest poses, and the walk up a node's ancestors.
#include <cmath>

#include "pc/model_bake_internal.h"

namespace bake {

// Rest poses become world transforms here: localMatrix turns one node's translation, rotation and
// scale into an affine, compose chains two of them, and worldRest folds a node's whole chain as
// listed by ancestors. The matrix and vector products gather their result in a temporary first, so
// the output may be the same array as an input.
void matmul3(double r[9], const double a[9], const double b[9]) {
    double t[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) t[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    for (int i = 0; i < 9; i++) r[i] = t[i];
}

void matvec3(double r[3], const double a[9], const double v[3]) {
    double t[3];
    for (int i = 0; i < 3; i++) t[i] = a[i * 3] * v[0] + a[i * 3 + 1] * v[1] + a[i * 3 + 2] * v[2];
    r[0] = t[0], r[1] = t[1], r[2] = t[2];
}

double det3(const double a[9]) {
    return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
}

void quatMatrix(double r[9], const double q[4]) {
    double x = q[0], y = q[1], z = q[2], w = q[3];
    r[0] = 1 - 2 * (y * y + z * z), r[1] = 2 * (x * y - z * w), r[2] = 2 * (x * z + y * w);
    r[3] = 2 * (x * y + z * w), r[4] = 1 - 2 * (x * x + z * z), r[5] = 2 * (y * z - x * w);
    r[6] = 2 * (x * z - y * w), r[7] = 2 * (y * z + x * w), r[8] = 1 - 2 * (x * x + y * y);
}

Aff localMatrix(const Rest* r) {
    Aff a{};
    quatMatrix(a.m, r->q);
    // The scale multiplies columns, so it acts before the rotation: a point is scaled, turned, and
    // then moved by t.
    for (int row = 0; row < 3; row++)
        for (int c = 0; c < 3; c++) a.m[row * 3 + c] *= r->s[c];
    for (int i = 0; i < 3; i++) a.t[i] = r->t[i];
    return a;
}

Aff compose(const Aff* a, const Aff* b) {
    Aff r{};
    matmul3(r.m, a->m, b->m);
    matvec3(r.t, a->m, b->t);
    for (int i = 0; i < 3; i++) r.t[i] += a->t[i];
    return r;
}

// ibm is read column by column with its translation at 12 to 14, unlike the row-major matrices
// above. A null ibm leaves the point as it is.
void toLocal(double out[3], const double* ibm, const double v[3]) {
    double t[3] = {v[0], v[1], v[2]};
    if (ibm)
        for (int r = 0; r < 3; r++) t[r] = ibm[r] * v[0] + ibm[4 + r] * v[1] + ibm[8 + r] * v[2] + ibm[12 + r];
    out[0] = t[0], out[1] = t[1], out[2] = t[2];
}

void normalise(double* v, int n) {
    double len = 0;
    for (int i = 0; i < n; i++) len += v[i] * v[i];
    len = sqrt(len);
    // A zero vector stays zero instead of being divided by zero.
    if (len == 0) len = 1;
    for (int i = 0; i < n; i++) v[i] /= len;
}

int ancestors(const int* parent, int node, int* out) {
    int n = 0;
    // A negative parent ends the walk. The cap matches the array in worldRest and also stops a
    // chain that loops.
    for (int p = parent[node]; p >= 0 && n < 4096; p = parent[p]) out[n++] = p;
    for (int i = 0; i < n / 2; i++) {
        int t = out[i];
        out[i] = out[n - 1 - i];
        out[n - 1 - i] = t;
    }
    return n;
}

Aff worldRest(const Scene* sc, int node) {
    int up[4096];
    int n = ancestors(sc->parent, node, up);
    Aff w = localMatrix(&sc->rest[node]);
    // The list is root first, so it is read backwards: for root R, parent P and node N this gives
    // P*N, then R*(P*N).
    for (int i = n - 1; i >= 0; i--) {
        Aff l = localMatrix(&sc->rest[up[i]]);
        w = compose(&l, &w);
    }
    return w;
}

}  // namespace bake
