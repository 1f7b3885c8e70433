// The texture builder's first half: material images, UV islands joined over
// image cells, shelf packing into the 256x240 texel area (shrunk by bisection
// when the islands do not fit), each island's texels averaged from its image,
// and every corner's texel coordinates. The palette stage finishes the page.
#include <cmath>
#include <cstring>

#include "pc/model_bake_internal.h"

namespace bake {

namespace {

// One material's image and the grid laid over it. im points either at a decoded glTF image or at
// this struct's own one, so an entry must stay where it is once materialImages has filled it. cell
// is the side of a grid cell in image pixels, gw and gh the grid's size in cells, and base the
// index of its first cell in the union array that all materials share.
struct MatImg {
    const Img* im;
    Img one;
    double fac[4];
    int opaque, cell, gw, gh, base;
};

// i keeps the caller's index through the sort, so that shelfPack can write positions in the
// caller's order.
struct ShelfItem {
    int i, w, h;
};

// Tallest first, then widest, then by index. No two items compare equal, so the same islands give
// the same packing.
int cmpShelf(const void* a, const void* b) {
    const ShelfItem *x = static_cast<const ShelfItem*>(a), *y = static_cast<const ShelfItem*>(b);
    if (x->h != y->h) return x->h > y->h ? -1 : 1;
    if (x->w != y->w) return x->w > y->w ? -1 : 1;
    return (x->i > y->i) - (x->i < y->i);
}

// Rounds up, for a of 0 or more and b above 0: 300 over 128 gives 3.
int ceilDiv(int a, int b) { return (a + b - 1) / b; }

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

int findRoot(int* up, int x) {
    int r = x;
    while (up[r] != r) r = up[r];
    // Second walk: hangs every node passed directly under the root, which keeps later lookups
    // short.
    while (up[x] != r) {
        int next = up[x];
        up[x] = r;
        x = next;
    }
    return r;
}

// The root of a survives and the root of b goes under it.
void join(int* up, int a, int b) {
    a = findRoot(up, a), b = findRoot(up, b);
    if (a != b) up[b] = a;
}

// Gives each material its image, its colour factors and its own range of cells. As the ranges do
// not overlap, polygons of different materials can never end up in one island.
void materialImages(Build* bd, MatImg* mi, int* cells) {
    const MatKey* keys = static_cast<const MatKey*>(bd->mats.p);
    int base = 0;
    for (int m = 0; m < bd->mats.n; m++) {
        const MatKey& k = keys[m];
        MatImg& o = mi[m];
        if (k.img >= 0) {
            o.im = gltfImage(bd->b, bd->g, k.img);
            memcpy(o.fac, k.fac, sizeof o.fac);
            o.opaque = k.alphaMode == 0;
        } else {
            // Without an image the colour factor becomes a 1x1 image. The factors are then set to
            // 1, or islandTexels would apply the colour twice.
            o.one = Img{1, 1, static_cast<uint8_t*>(aalloc(bd->b, 4))};
            for (int c = 0; c < 4; c++) o.one.rgba[c] = uint8_t(fmin(255.0, fmax(0.0, rint(k.fac[c] * 255.0))));
            o.im = &o.one;
            for (double& f : o.fac) f = 1;
            o.opaque = 1;
        }
        int big = o.im->w > o.im->h ? o.im->w : o.im->h;
        // Cells grow with the image so that neither side of the grid passes 128. A 300x200 image
        // gets cells of 3 pixels and a grid of 100 by 67.
        o.cell = ceilDiv(big, 128);
        if (o.cell < 1) o.cell = 1;
        o.gw = ceilDiv(o.im->w, o.cell);
        o.gh = ceilDiv(o.im->h, o.cell);
        if (o.gw < 1) o.gw = 1;
        if (o.gh < 1) o.gh = 1;
        o.base = base;
        base += o.gw * o.gh;
    }
    *cells = base;
}

// Joins every cell the polygon touches; returns its first cell.
int polygonCells(const Poly* p, const MatImg& m, int* up) {
    double x[3], y[3];
    for (int k = 0; k < 3; k++) x[k] = p->px[k][0] / m.cell, y[k] = p->px[k][1] / m.cell;
    // A coordinate on the far border lands one past the last cell: with 256 pixels and cells of 2,
    // x = 256 gives 128, which is clamped to 127.
    auto cellOf = [&](double cx, double cy) {
        return m.base + clampi(int(floor(cy)), 0, m.gh - 1) * m.gw + clampi(int(floor(cx)), 0, m.gw - 1);
    };
    int first = cellOf(x[0], y[0]);
    for (int k = 1; k < 3; k++) join(up, first, cellOf(x[k], y[k]));
    // Twice the signed area of the triangle, in cells. Near zero the divisions below have no
    // meaning, so only the cells of the three corners are joined.
    double d = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (fabs(d) < 1e-12) return first;
    double mnx = fmin(x[0], fmin(x[1], x[2])), mxx = fmax(x[0], fmax(x[1], x[2]));
    double mny = fmin(y[0], fmin(y[1], y[2])), mxy = fmax(y[0], fmax(y[1], y[2]));
    int cx0 = clampi(int(floor(mnx)), 0, m.gw - 1), cx1 = clampi(int(floor(mxx)), 0, m.gw - 1);
    int cy0 = clampi(int(floor(mny)), 0, m.gh - 1), cy1 = clampi(int(floor(mxy)), 0, m.gh - 1);
    // A cell counts as covered when its centre or one of its corners lies in the triangle.
    static const double kPts[5][2] = {{0.5, 0.5}, {0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int cy = cy0; cy <= cy1; cy++)
        for (int cx = cx0; cx <= cx1; cx++)
            for (const auto& pt : kPts) {
                double qx = cx + pt[0], qy = cy + pt[1];
                // Barycentric weights. Dividing by the signed area makes them come out positive
                // inside for either winding, and the small negative limit lets points on an edge
                // count.
                double l0 = ((x[1] - qx) * (y[2] - qy) - (x[2] - qx) * (y[1] - qy)) / d;
                double l1 = ((x[2] - qx) * (y[0] - qy) - (x[0] - qx) * (y[2] - qy)) / d;
                double l2 = ((x[0] - qx) * (y[1] - qy) - (x[1] - qx) * (y[0] - qy)) / d;
                if (l0 >= -1e-9 && l1 >= -1e-9 && l2 >= -1e-9) {
                    join(up, first, m.base + cy * m.gw + cx);
                    break;
                }
            }
    return first;
}

// Packs the islands, shrinking them by bisection when they do not fit.
double packIslands(Bk* b, Island* isl, int n) {
    int(*sizes)[2] = static_cast<int(*)[2]>(aalloc(b, sizeof(int[2]) * (size_t(n) + 1)));
    int(*pos)[2] = static_cast<int(*)[2]>(aalloc(b, sizeof(int[2]) * (size_t(n) + 1)));
    int(*best)[2] = static_cast<int(*)[2]>(aalloc(b, sizeof(int[2]) * (size_t(n) + 1)));
    int(*bestPos)[2] = static_cast<int(*)[2]>(aalloc(b, sizeof(int[2]) * (size_t(n) + 1)));
    for (int i = 0; i < n; i++) sizes[i][0] = isl[i].x1 - isl[i].x0, sizes[i][1] = isl[i].y1 - isl[i].y0;
    double scale = 1;
    if (shelfPack(b, sizes, n, pos)) {
        memcpy(best, sizes, sizeof(int[2]) * size_t(n));
        memcpy(bestPos, pos, sizeof(int[2]) * size_t(n));
    } else {
        // lo is the largest scale that has fitted so far, hi the smallest that has not. The first
        // try is 0.5, then 0.25 or 0.75, and so on for 18 halvings.
        double lo = 0, hi = 1;
        scale = -1;
        for (int step = 0; step < 18; step++) {
            double s = (lo + hi) / 2;
            for (int i = 0; i < n; i++)
                for (int a = 0; a < 2; a++) {
                    double v = rint((a ? isl[i].y1 - isl[i].y0 : isl[i].x1 - isl[i].x0) * s);
                    // No side drops below one texel, so with enough islands no scale fits; scale
                    // then stays at -1.
                    sizes[i][a] = v < 1 ? 1 : int(v);
                }
            if (shelfPack(b, sizes, n, pos)) {
                scale = lo = s;
                // Each fit is copied, because a later try that fails overwrites sizes and leaves
                // pos partly written.
                memcpy(best, sizes, sizeof(int[2]) * size_t(n));
                memcpy(bestPos, pos, sizeof(int[2]) * size_t(n));
            } else {
                hi = s;
            }
        }
        if (scale < 0)
            fail(b, "glTF: the texture islands do not fit in %dx%d even at 1/50 scale: too many UV islands", PAGE_W,
                 PAGE_H);
    }
    for (int i = 0; i < n; i++)
        isl[i].rw = best[i][0], isl[i].rh = best[i][1], isl[i].rx = bestPos[i][0], isl[i].ry = bestPos[i][1];
    return scale;
}

// Takes a channel of 0 to 255 to five bits: 128 gives 15.56, so 16. A colour factor can push the
// input past 255, hence the limits.
int five(double c) {
    double v = c >= 255 ? 31 : rint(31.0 * c / 255.0);
    return v > 31 ? 31 : v < 0 ? 0 : int(v);
}

// Fills the island's rw by rh texels, each averaged from the box of image pixels it covers. A
// texel is a 15-bit colour, or -1 where it is transparent.
void islandTexels(Bk* b, Island* is, const MatImg& m, double cutoff) {
    const Img* im = m.im;
    int W = is->x1 - is->x0, H = is->y1 - is->y0;
    is->tex = static_cast<int*>(aalloc(b, sizeof(int) * size_t(is->rw) * size_t(is->rh)));
    is->used = static_cast<uint8_t*>(aalloc(b, size_t(is->rw) * size_t(is->rh)));
    for (int j = 0; j < is->rh; j++) {
        // The box runs from the rounded-down start to the rounded-up end, so neighbours may share
        // a row. With H = 10 and rh = 4, texel row 1 reads image rows 2 to 4 and row 0 reads 0 to
        // 2.
        int sy0 = is->y0 + int(int64_t(j) * H / is->rh);
        int sy1 = is->y0 + int((int64_t(j + 1) * H + is->rh - 1) / is->rh);
        sy1 = sy1 < sy0 + 1 ? sy0 + 1 : sy1;
        sy1 = sy1 > im->h ? im->h : sy1;
        for (int i = 0; i < is->rw; i++) {
            int sx0 = is->x0 + int(int64_t(i) * W / is->rw);
            int sx1 = is->x0 + int((int64_t(i + 1) * W + is->rw - 1) / is->rw);
            sx1 = sx1 < sx0 + 1 ? sx0 + 1 : sx1;
            sx1 = sx1 > im->w ? im->w : sx1;
            double A = 0, sum[3] = {0, 0, 0};
            long cnt = 0;
            for (int y = sy0; y < sy1; y++)
                for (int x = sx0; x < sx1; x++) {
                    const uint8_t* px = im->rgba + (size_t(y) * size_t(im->w) + size_t(x)) * 4;
                    double a = px[3];
                    A += a;
                    // Colours are weighted by alpha, so the hidden colour of a transparent pixel
                    // does not bleed in: an opaque red beside a fully transparent green averages
                    // to pure red.
                    for (int c = 0; c < 3; c++) sum[c] += a * px[c];
                    cnt++;
                }
            int& out = is->tex[j * is->rw + i];
            double alpha = cnt ? (m.opaque ? 255.0 : A / double(cnt) * m.fac[3]) : 0;
            // The cutoff is tested on the plain mean alpha. Half opaque, half transparent pixels
            // give 127.5, which a cutoff of 0.5 still keeps when the alpha factor is 1.
            if (!cnt || A == 0 || alpha < cutoff * 255.0) {
                out = -1;
                continue;
            }
            int ch[3];
            for (int c = 0; c < 3; c++) ch[c] = five(sum[c] / A * m.fac[c]);
            out = ch[0] | ch[1] << 5 | ch[2] << 10;
        }
    }
}

}  // namespace

// Fills shelves from left to right and opens a new one below when the width runs out: after a
// 200x50 item, a 100x40 one goes to x = 0, y = 50. Returns 0 at the first item that does not fit,
// with pos filled only up to there.
int shelfPack(Bk* b, const int (*sizes)[2], int n, int (*pos)[2]) {
    ShelfItem* it = static_cast<ShelfItem*>(aalloc(b, sizeof(ShelfItem) * (size_t(n) + 1)));
    for (int i = 0; i < n; i++) it[i] = ShelfItem{i, sizes[i][0], sizes[i][1]};
    msortStable(b, it, size_t(n), sizeof(ShelfItem), cmpShelf);
    int x = 0, y = 0, shelf = 0;
    for (int k = 0; k < n; k++) {
        const ShelfItem& r = it[k];
        if (r.w > PAGE_W || r.h > PAGE_H) return 0;
        if (x + r.w > PAGE_W) y += shelf, x = 0, shelf = 0;
        if (y + r.h > PAGE_H) return 0;
        pos[r.i][0] = x, pos[r.i][1] = y;
        x += r.w;
        shelf = r.h > shelf ? r.h : shelf;
    }
    return 1;
}

// Works on the np polygons that ids picks from bd->polys and writes their px, isl and uv. rows
// must hold 256 * 64 entries.
void buildTexture(Build* bd, const int* ids, int np, uint16_t* rows, TexStats* st) {
    Bk* b = bd->b;
    memset(rows, 0, sizeof(uint16_t) * 256 * 64);
    *st = TexStats{};
    st->scale = 1;
    Poly* polys = static_cast<Poly*>(bd->polys.p);
    const MatKey* keys = static_cast<const MatKey*>(bd->mats.p);
    MatImg* mi = static_cast<MatImg*>(aalloc(b, sizeof(MatImg) * (size_t(bd->mats.n) + 1)));
    int ncell = 0;
    materialImages(bd, mi, &ncell);

    bool clamped = false;
    for (int i = 0; i < np; i++) {
        Poly* p = &polys[ids[i]];
        const Img* im = mi[p->mat].im;
        for (int k = 0; k < 3; k++)
            for (int a = 0; a < 2; a++) {
                double u = p->c[k].uv[a];
                // The small margin keeps rounding noise from raising the warning: 1.00005 is
                // pulled to 1 silently, 1.5 is pulled to 1 and reported, once for the whole
                // texture.
                if (u < -0.0001 || u > 1.0001) clamped = true;
                u = u < 0 ? 0 : u > 1 ? 1 : u;
                p->px[k][a] = (a ? im->h : im->w) * u;
            }
    }
    if (clamped)
        note(b, 1, "glTF: some UVs are outside 0..1 (tiling is not supported): they were clamped to the border");

    int* up = static_cast<int*>(aalloc(b, sizeof(int) * (size_t(ncell) + 1)));
    for (int c = 0; c < ncell; c++) up[c] = c;
    int* first = static_cast<int*>(aalloc(b, sizeof(int) * (size_t(np) + 1)));
    // All joins must be done before any root is looked up below, since a later polygon can still
    // merge two earlier groups.
    for (int i = 0; i < np; i++) first[i] = polygonCells(&polys[ids[i]], mi[polys[ids[i]].mat], up);
    int* islandOf = static_cast<int*>(aalloc(b, sizeof(int) * (size_t(ncell) + 1)));
    for (int c = 0; c < ncell; c++) islandOf[c] = -1;
    Vec islands{};
    for (int i = 0; i < np; i++) {
        Poly* p = &polys[ids[i]];
        int r = findRoot(up, first[i]);
        // Islands are numbered in the order their first polygon appears in ids.
        if (islandOf[r] < 0) {
            islandOf[r] = islands.n;
            Island* is = static_cast<Island*>(vpush(b, &islands, sizeof(Island)));
            is->mat = p->mat;
        }
        Island* is = static_cast<Island*>(islands.p) + islandOf[r];
        ipush(b, &is->polys, ids[i]);
        p->isl = islandOf[r];
    }
    Island* isl = static_cast<Island*>(islands.p);
    int n = st->islands = islands.n;
    for (int k = 0; k < n; k++) {
        double mnx = 1e300, mny = 1e300, mxx = -1e300, mxy = -1e300;
        for (int j = 0; j < isl[k].polys.n; j++) {
            const Poly& p = polys[static_cast<int*>(isl[k].polys.p)[j]];
            for (int c = 0; c < 3; c++) {
                mnx = fmin(mnx, p.px[c][0]), mxx = fmax(mxx, p.px[c][0]);
                mny = fmin(mny, p.px[c][1]), mxy = fmax(mxy, p.px[c][1]);
            }
        }
        Island& is = isl[k];
        // The margin stops noise from adding a row or column: a right edge at 12.0000000001 ends
        // the box at 12, not 13.
        is.x0 = int(floor(mnx + 1e-6)), is.y0 = int(floor(mny + 1e-6));
        is.x1 = int(ceil(mxx - 1e-6)), is.y1 = int(ceil(mxy - 1e-6));
        // A flat island still gets one pixel, which keeps W and H above 0 for the divisions that
        // follow.
        if (is.x1 <= is.x0) is.x1 = is.x0 + 1;
        if (is.y1 <= is.y0) is.y1 = is.y0 + 1;
    }
    if (n) st->scale = packIslands(b, isl, n);
    for (int k = 0; k < n; k++) {
        Island& is = isl[k];
        islandTexels(b, &is, mi[is.mat], keys[is.mat].cutoff);
        double W = is.x1 - is.x0, H = is.y1 - is.y0;
        for (int j = 0; j < is.polys.n; j++) {
            Poly& p = polys[static_cast<int*>(is.polys.p)[j]];
            int lo[2] = {PAGE_W, PAGE_H}, hi[2] = {-1, -1};
            for (int c = 0; c < 3; c++) {
                // From image pixels to page texels, less half a texel for the centre. With x0 =
                // 10, W = 20, rw = 10 and rx = 100, pixel 30 gives 109.5, rounds to 110 and is
                // clamped to 109, so that no corner reads a neighbouring island.
                int u = int(rint((p.px[c][0] - is.x0) * is.rw / W + is.rx - 0.5));
                int v = int(rint((p.px[c][1] - is.y0) * is.rh / H + is.ry - 0.5));
                p.uv[c][0] = clampi(u, is.rx, is.rx + is.rw - 1);
                p.uv[c][1] = clampi(v, is.ry, is.ry + is.rh - 1);
                for (int a = 0; a < 2; a++) {
                    lo[a] = p.uv[c][a] < lo[a] ? p.uv[c][a] : lo[a];
                    hi[a] = p.uv[c][a] > hi[a] ? p.uv[c][a] : hi[a];
                }
            }
            // Marks the whole rectangle around the three corners, which contains the triangle. The
            // clamp above keeps these indices inside the island.
            for (int y = lo[1]; y <= hi[1]; y++)
                for (int x = lo[0]; x <= hi[0]; x++) is.used[(y - is.ry) * is.rw + (x - is.rx)] = 1;
        }
    }
    paletteStage(bd, isl, n, rows, st);
}

}  // namespace bake
