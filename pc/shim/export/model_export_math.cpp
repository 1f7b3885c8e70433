// The matrix kit of the model export: the game's rotation order, the change
// of axes to the document's (x and y negated), inverse, quaternion, the bind
// and node scales of hidden bones, and the skeleton's world transforms.
#include <cmath>
#include <cstring>

#include "pc/model_export_internal.h"

namespace mexp {

using bake::det3;
using bake::matmul3;
using bake::matvec3;

// Row-major Rz * Ry * Rx, so a column vector is turned about x first. 4096 units are a full turn:
// a z value of 1024 is 90 degrees and takes the x axis to the y axis.
void rotzyx(double m[9], const int64_t rot[3]) {
    const double k = 2.0 * M_PI / 4096.0;
    const double x = double(rot[0]) * k, y = double(rot[1]) * k, z = double(rot[2]) * k;
    const double sx = sin(x), cx = cos(x), sy = sin(y), cy = cos(y), sz = sin(z), cz = cos(z);
    const double r[9] = {cy * cz, sx * sy * cz - cx * sz, cx * sy * cz + sx * sz,
                         cy * sz, sx * sy * sz + cx * cz, cx * sy * sz - sx * cz,
                         -sy,     sx * cy,                cx * cy};
    memcpy(m, r, sizeof r);
}

// Works in place; a second call restores the matrix, since A is its own inverse.
void conjM(double m[9]) {
    // A M A with A = diag(-1, -1, 1): entries mixing z with x or y change sign.
    m[2] = -m[2], m[5] = -m[5], m[6] = -m[6], m[7] = -m[7];
}

// Inverse by cofactors over the determinant. Returns 0 and leaves r untouched when the matrix is
// close to singular, so callers must check. r may be the same array as a, because c is complete
// before r is written.
int inv3(double r[9], const double a[9]) {
    const double d = det3(a);
    if (fabs(d) < 1e-12) return 0;
    const double c[9] = {a[4] * a[8] - a[5] * a[7], a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
                         a[5] * a[6] - a[3] * a[8], a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
                         a[3] * a[7] - a[4] * a[6], a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3]};
    for (int i = 0; i < 9; i++) r[i] = c[i] / d;
    return 1;
}

// Gives x, y, z, w for a pure rotation; scale has to be kept out of m. The branches choose a
// component that is large enough to divide by: a half turn about z has trace -1 and m[8] = 1, so
// the last branch gets s = 4 and the result (0, 0, 1, 0).
void quatFromMatrix(double q[4], const double m[9]) {
    const double tr = m[0] + m[4] + m[8];
    if (tr > 0) {
        const double s = 2 * sqrt(tr + 1);
        q[0] = (m[7] - m[5]) / s, q[1] = (m[2] - m[6]) / s, q[2] = (m[3] - m[1]) / s, q[3] = s / 4;
    } else if (m[0] > m[4] && m[0] > m[8]) {
        const double s = 2 * sqrt(1 + m[0] - m[4] - m[8]);
        q[0] = s / 4, q[1] = (m[1] + m[3]) / s, q[2] = (m[2] + m[6]) / s, q[3] = (m[7] - m[5]) / s;
    } else if (m[4] > m[8]) {
        const double s = 2 * sqrt(1 + m[4] - m[0] - m[8]);
        q[0] = (m[1] + m[3]) / s, q[1] = s / 4, q[2] = (m[5] + m[7]) / s, q[3] = (m[2] - m[6]) / s;
    } else {
        const double s = 2 * sqrt(1 + m[8] - m[0] - m[4]);
        q[0] = (m[2] + m[6]) / s, q[1] = (m[5] + m[7]) / s, q[2] = s / 4, q[3] = (m[3] - m[1]) / s;
    }
    const double len = sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (len > 0)
        for (int i = 0; i < 4; i++) q[i] /= len;
}

// The test is on the OR of the three factors, not on each: 32, 16, 0 gives 48 and is hidden, 32,
// 16, 1 gives 49 and is not.
int isHidden(const int64_t s[3]) { return int32_t(s[0] | s[1] | s[2]) <= 48; }

// Scale for the bind pose, kept away from zero so that the matrix can be inverted. In (4096, 8,
// 4096) the 8 becomes 1.0, where glScale yields 8 / 4096.
void bindScale(double out[3], const int64_t s[3]) {
    const int hidden = isHidden(s);
    for (int j = 0; j < 3; j++) out[j] = hidden || llabs(s[j]) <= 15 ? 1.0 : double(s[j]) / 4096.0;
}

// Scale for the document's nodes: a hidden bone collapses to exactly 0.
void glScale(double out[3], const int64_t s[3]) {
    const int hidden = isHidden(s);
    for (int j = 0; j < 3; j++) out[j] = hidden ? 0.0 : double(s[j]) / 4096.0;
}

// Walks the bones once, so a parent must have a lower number than its children. Bone 0 is the
// identity and its pose is not read. Results stay in the game's axes and units; callers convert
// them.
void worldMatrices(const Model* m, const BP* pose, int bind, Mx* out) {
    static const double kId[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    memcpy(out[0].r, kId, sizeof kId);
    out[0].t[0] = out[0].t[1] = out[0].t[2] = 0;
    for (int i = 1; i < m->nb; i++) {
        const Mx& p = out[m->b[i].parent];
        double local[9], sc[3];
        rotzyx(local, pose[i].v + 3);
        if (bind) bindScale(sc, pose[i].v + 6);
        else
            for (int j = 0; j < 3; j++) sc[j] = double(pose[i].v[6 + j]) / 4096.0;
        // Scaling the columns applies the scale before the rotation.
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) local[3 * r + c] *= sc[c];
        matmul3(out[i].r, p.r, local);
        const double t[3] = {double(pose[i].v[0]), double(pose[i].v[1]), double(pose[i].v[2])};
        double rt[3];
        matvec3(rt, p.r, t);
        for (int j = 0; j < 3; j++) out[i].t[j] = p.t[j] + rt[j];
    }
}

// The local transform in the document's axes. The scale needs no change, because a diagonal matrix
// is unaffected by negating axes on both sides.
void nodeTRS(const BP* p, double us, double t[3], double q[4], double s[3]) {
    t[0] = -double(p->v[0]) * us, t[1] = -double(p->v[1]) * us, t[2] = double(p->v[2]) * us;
    double r[9];
    rotzyx(r, p->v + 3);
    conjM(r);
    quatFromMatrix(q, r);
    glScale(s, p->v + 6);
}

}  // namespace mexp
