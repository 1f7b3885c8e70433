// Coordinate systems and the view: full transforms (rotation and
// translation), cached local-to-global results and the view matrix built
// from a viewpoint and a reference point.
#include "pc/libgs.h"

#include <algorithm>
#include <cstdlib>

// Builds the world-to-screen matrix in GsWSMATRIX from a viewpoint, a reference point and a twist,
// and resolves chains of parent coordinate systems. GsSetRefView2 calls GsGetLw when the view
// hangs on such a system, then multiplies by the inverse. Rotations use 4096 as 1.0.
MATRIX GsWSMATRIX;

namespace {

int32_t neg32(int32_t v) { return (int32_t)(0u - (uint32_t)v); }

MATRIX rotationOnly(int32_t m00, int32_t m01, int32_t m02, int32_t m10, int32_t m11, int32_t m12, int32_t m20,
                    int32_t m21, int32_t m22) {
    MATRIX m = {};
    const int32_t v[3][3] = {{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) m.m[i][j] = (int16_t)v[i][j];
    return m;
}

// For values of 0 or more: 5 gives 3. A negative value would never shift down to 0.
int bitLength(int64_t v) {
    int b = 0;
    while (v) {
        b++;
        v >>= 1;
    }
    return b;
}

}  // namespace

extern "C" {

// b becomes a * b. Its old translation is rotated by a before a's is added.
void GsMulCoord2(const MATRIX* a, MATRIX* b) {
    VECTOR bt = {b->t[0], b->t[1], b->t[2], 0}, r;
    ApplyMatrixLV(a, &bt, &r);
    b->t[0] = r.vx + a->t[0];
    b->t[1] = r.vy + a->t[1];
    b->t[2] = r.vz + a->t[2];
    __wrap_MulMatrix2(a, b);
}

// a becomes a * b. The translation is worked out first, because __wrap_MulMatrix replaces the
// rotation it needs.
void GsMulCoord3(MATRIX* a, const MATRIX* b) {
    VECTOR bt = {b->t[0], b->t[1], b->t[2], 0}, r;
    ApplyMatrixLV(a, &bt, &r);
    a->t[0] += r.vx;
    a->t[1] += r.vy;
    a->t[2] += r.vz;
    __wrap_MulMatrix(a, b);
}

// Climbs to the nearest usable cached matrix, then multiplies back down, storing results on the
// way. A flg of 0 means changed, the current frame means up to date, and another value means
// cached earlier and unchanged since. With flags 5, 0, 5, 5 from coord to root in frame 9, node 2
// supplies its cache and nodes 1 and 0 are recomputed.
void GsGetLw(GsCOORDINATE2* coord, MATRIX* out) {
    const uint64_t frame = (uint64_t)(int64_t)GS_FRAME_FLAG;
    GsCOORDINATE2* chain[GS_COORD_CHAIN_MAX];
    int n = 0, highestChanged = -1, start = -1;
    MATRIX result;
    for (GsCOORDINATE2* node = coord;; node = node->super) {
        // A chain that is too long or loops falls back on the cached matrix.
        if (n == GS_COORD_CHAIN_MAX) {
            *out = coord->workm;
            return;
        }
        chain[n++] = node;
        if (node->super) {
            if (node->flg == frame) {
                start = n - 1;
                break;
            }
            if (node->flg == 0) highestChanged = n - 1;
            continue;
        }
        if (node->flg == 0 || node->flg == frame) {
            node->workm = node->coord;
            node->flg = frame;
            start = n - 1;
        } else {
            start = highestChanged >= 0 ? highestChanged + 1 : 0;
        }
        break;
    }
    result = chain[start]->workm;
    for (int i = start - 1; i >= 0; i--) {
        GsMulCoord3(&result, &chain[i]->coord);
        chain[i]->workm = result;
        chain[i]->flg = frame;
    }
    *out = result;
}

int32_t GsSetRefView2(const GsRVIEW2* view) {
    GsWSMATRIX = rotationOnly(4096, 0, 0, 0, 4096, 0, 0, 0, 4096);
    // rz is in degrees times 4096: 368640 is 90 degrees and gives 1024, a quarter of a 4096-step
    // turn.
    const int32_t twist = (int32_t)(-(int64_t)(int32_t)view->rz / 360);
    if (twist) {
        const int32_t c = rcos(twist), s = rsin(twist);
        const MATRIX z = rotationOnly(c, -s, 0, s, c, 0, 0, 0, 4096);
        __wrap_MulMatrix(&GsWSMATRIX, &z);
    }
    int64_t p[6] = {(int32_t)view->vpx, (int32_t)view->vpy, (int32_t)view->vpz,
                    (int32_t)view->vrx, (int32_t)view->vry, (int32_t)view->vrz};
    int64_t largest = 0;
    for (int64_t v : p) largest = std::max(largest, std::abs(v));
    const int b = bitLength(largest);
    // One common shift keeps the direction: a largest value of 100000 has 17 bits, so the six
    // values are shifted by 2.
    if (b > 15)
        for (int64_t& v : p) v >>= b - 15;
    const int64_t dx = p[3] - p[0], dy = p[4] - p[1], dz = p[5] - p[2];
    const int64_t r = SquareRoot0(dx * dx + dy * dy + dz * dz);
    // Viewpoint and reference point coincide, so GsWSMATRIX is left with the twist alone.
    if (r == 0) return 1;
    const int64_t h = SquareRoot0(dx * dx + dz * dz);
    int32_t sin = (int32_t)-((p[1] - p[4]) * 4096 / r), cos = (int32_t)(h * 4096 / r);
    const MATRIX pitch = rotationOnly(4096, 0, 0, 0, cos, -sin, 0, sin, cos);
    __wrap_MulMatrix(&GsWSMATRIX, &pitch);
    // Looking straight up or down leaves no heading, and h would be a zero divisor.
    if (h) {
        sin = (int32_t)(dx * 4096 / h);
        cos = (int32_t)(dz * 4096 / h);
        const MATRIX yaw = rotationOnly(cos, 0, -sin, 0, 4096, 0, sin, 0, cos);
        __wrap_MulMatrix(&GsWSMATRIX, &yaw);
    }
    // Uses the unshifted viewpoint, so the translation keeps full precision.
    VECTOR eye = {neg32((int32_t)view->vpx), neg32((int32_t)view->vpy), neg32((int32_t)view->vpz), 0}, t;
    ApplyMatrixLV(&GsWSMATRIX, &eye, &t);
    GsWSMATRIX.t[0] = t.vx;
    GsWSMATRIX.t[1] = t.vy;
    GsWSMATRIX.t[2] = t.vz;
    if (view->super) {
        MATRIX l;
        GsGetLw(view->super, &l);
        MATRIX inv = {};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) inv.m[i][j] = l.m[j][i];
        VECTOR lt = {l.t[0], l.t[1], l.t[2], 0}, it;
        ApplyMatrixLV(&inv, &lt, &it);
        inv.t[0] = neg32(it.vx);
        inv.t[1] = neg32(it.vy);
        inv.t[2] = neg32(it.vz);
        GsMulCoord2(&GsWSMATRIX, &inv);
        GsWSMATRIX = inv;
    }
    return 0;
}

}  // extern "C"
