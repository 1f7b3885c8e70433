// The drawing unit in software: polygons, rectangles and lines into the
// 16-bit video memory, with the console's fill rule (top-left edges, no last
// row or column), colour tables, texture window, modulation (128 neutral),
// dithering of shaded primitives, the four blend modes and the mask bit.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "gpu_internal.h"

namespace {

const int kDither[4][4] = {
    {-4, 0, -3, 1},
    {2, -2, 3, -1},
    {-3, 1, -4, 0},
    {3, -1, 2, -2},
};

enum TexMode { TEX_NONE = -1, TEX_4 = 0, TEX_8 = 1, TEX_15 = 2 };

struct Vtx {
    int x, y;
    int r, g, b;
    int u, v;
};

// What one primitive draws with, fixed before its pixels.
struct Prim {
    bool semi, raw, dither;
    int abr;
    int clutX, clutY;
    int pageX, pageY;
    int maskU, offU, maskV, offV;  // texture window as texel bit masks
    uint16_t setBit;
    bool check;
};

inline uint16_t* vram() {
    return kitGpu.vram;
}

inline int clamp31(int v) {
    return v < 0 ? 0 : (v > 31 ? 31 : v);
}

inline int clamp255(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

template <int TM>
inline uint16_t fetch(const Prim& p, int u, int v) {
    u = ((u & ~p.maskU) | p.offU) & 0xff;
    v = ((v & ~p.maskV) | p.offV) & 0xff;
    const uint16_t* mem = vram();
    size_t row = (size_t)((p.pageY + v) & (VRAM_H - 1)) * VRAM_W;
    if (TM == TEX_4) {
        uint16_t w = mem[row + (size_t)((p.pageX + (u >> 2)) & (VRAM_W - 1))];
        int idx = (w >> ((u & 3) * 4)) & 0xf;
        return mem[(size_t)p.clutY * VRAM_W + (size_t)((p.clutX + idx) & (VRAM_W - 1))];
    } else if (TM == TEX_8) {
        uint16_t w = mem[row + (size_t)((p.pageX + (u >> 1)) & (VRAM_W - 1))];
        int idx = (w >> ((u & 1) * 8)) & 0xff;
        return mem[(size_t)p.clutY * VRAM_W + (size_t)((p.clutX + idx) & (VRAM_W - 1))];
    } else {
        return mem[row + (size_t)((p.pageX + u) & (VRAM_W - 1))];
    }
}

inline uint16_t blend(uint16_t back, uint16_t front, int abr) {
    int br = back & 31, bg = (back >> 5) & 31, bb = (back >> 10) & 31;
    int fr = front & 31, fg = (front >> 5) & 31, fb = (front >> 10) & 31;
    int r, g, b;
    switch (abr) {
    case 0:
        r = (br + fr) >> 1, g = (bg + fg) >> 1, b = (bb + fb) >> 1;
        break;
    case 1:
        r = clamp31(br + fr), g = clamp31(bg + fg), b = clamp31(bb + fb);
        break;
    case 2:
        r = clamp31(br - fr), g = clamp31(bg - fg), b = clamp31(bb - fb);
        break;
    default:
        r = clamp31(br + (fr >> 2)), g = clamp31(bg + (fg >> 2)), b = clamp31(bb + (fb >> 2));
        break;
    }
    return (uint16_t)(r | (g << 5) | (b << 10));
}

// Writes one finished pixel: mask test, blending, mask bit.
inline void put(const Prim& p, int x, int y, uint16_t c, bool blendIt) {
    uint16_t& d = vram()[(size_t)y * VRAM_W + (size_t)x];
    if (p.check && (d & 0x8000)) return;
    if (blendIt) c = (uint16_t)(blend(d, c, p.abr) | (c & 0x8000));
    d = (uint16_t)(c | p.setBit);
}

// Colour of one pixel from the texel (when textured) and the vertex colour.
template <int TM>
inline void shadePixel(const Prim& p, int x, int y, int r, int g, int b, int u, int v, bool dither) {
    if (TM == TEX_NONE) {
        if (dither) {
            int d = kDither[y & 3][x & 3];
            r = clamp255(r + d), g = clamp255(g + d), b = clamp255(b + d);
        }
        put(p, x, y, (uint16_t)((r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10)), p.semi);
        return;
    }
    uint16_t t = fetch<TM>(p, u, v);
    if (t == 0) return;
    bool semi = p.semi && (t & 0x8000);
    if (p.raw) {
        put(p, x, y, t, semi);
        return;
    }
    int tr = t & 31, tg = (t >> 5) & 31, tb = (t >> 10) & 31;
    int orr, og, ob;
    if (dither) {
        int d = kDither[y & 3][x & 3];
        orr = clamp255(((tr * r) >> 4) + d) >> 3;
        og = clamp255(((tg * g) >> 4) + d) >> 3;
        ob = clamp255(((tb * b) >> 4) + d) >> 3;
    } else {
        orr = clamp31((tr * r) >> 7), og = clamp31((tg * g) >> 7), ob = clamp31((tb * b) >> 7);
    }
    put(p, x, y, (uint16_t)(orr | (og << 5) | (ob << 10) | (t & 0x8000)), semi);
}

inline int64_t edge(const Vtx& a, const Vtx& b, int px, int py) {
    return (int64_t)(b.x - a.x) * (py - a.y) - (int64_t)(b.y - a.y) * (px - a.x);
}

// Top and left edges own their pixels; with the winding used below a top
// edge runs right along a row and a left edge runs up.
inline bool topLeft(const Vtx& a, const Vtx& b) {
    return (a.y == b.y && b.x > a.x) || (b.y < a.y);
}

constexpr int kFrac = 24;

// An attribute over the triangle as N(x, y) / area, N linear in x and y.
struct Plane {
    int64_t n0;        // N at the top-left of the box
    int64_t dnx, dny;  // N per pixel in x and y
    int64_t stepX;     // attribute per pixel in x, fixed point
    int64_t area;

    void init(int a0, int a1, int a2, int64_t w0, int64_t w1, int64_t w2, int64_t dx0, int64_t dx1, int64_t dx2,
              int64_t dy0, int64_t dy1, int64_t dy2, int64_t ar) {
        area = ar;
        n0 = a0 * w0 + a1 * w1 + a2 * w2;
        dnx = a0 * dx0 + a1 * dx1 + a2 * dx2;
        dny = a0 * dy0 + a1 * dy1 + a2 * dy2;
        int64_t s = dnx * ((int64_t)1 << kFrac);
        stepX = (s >= 0 ? s + area / 2 : s - area / 2) / area;
    }

    // Fixed-point value at column offset i of row offset j, exact but for
    // a small bias that keeps whole values whole while stepping.
    int64_t at(int64_t i, int64_t j) const {
        int64_t n = n0 + dnx * i + dny * j;
        int64_t s = n * ((int64_t)1 << kFrac);
        int64_t q = s / area;
        if ((s % area) != 0 && s < 0) q--;
        return q + ((int64_t)1 << (kFrac - 10));
    }
};

template <int TM, bool SHADE>
void drawTriangle(Vtx v0, Vtx v1, Vtx v2, const Prim& p) {
    GpuState& g = kitGpu;
    int minX = std::min(v0.x, std::min(v1.x, v2.x)), maxX = std::max(v0.x, std::max(v1.x, v2.x));
    int minY = std::min(v0.y, std::min(v1.y, v2.y)), maxY = std::max(v0.y, std::max(v1.y, v2.y));
    if (maxX - minX > 1023 || maxY - minY > 511) return;
    int64_t area = edge(v0, v1, v2.x, v2.y);
    if (area == 0) return;
    if (area < 0) {
        std::swap(v1, v2);
        area = -area;
    }
    int x0 = std::max(minX, g.clipX1), x1 = std::min(maxX, g.clipX2);
    int y0 = std::max(minY, g.clipY1), y1 = std::min(maxY, g.clipY2);
    if (x0 > x1 || y0 > y1) return;

    // Edge values at the box corner with the fill rule folded in: a pixel
    // is drawn when all three are >= 0.
    int64_t e0 = edge(v1, v2, x0, y0), e1 = edge(v2, v0, x0, y0), e2 = edge(v0, v1, x0, y0);
    int64_t dx0 = -(int64_t)(v2.y - v1.y), dx1 = -(int64_t)(v0.y - v2.y), dx2 = -(int64_t)(v1.y - v0.y);
    int64_t dy0 = v2.x - v1.x, dy1 = v0.x - v2.x, dy2 = v1.x - v0.x;
    int64_t b0 = topLeft(v1, v2) ? 0 : -1, b1 = topLeft(v2, v0) ? 0 : -1, b2 = topLeft(v0, v1) ? 0 : -1;

    Plane pr{}, pg{}, pb{}, pu{}, pv{};
    if (SHADE) {
        pr.init(v0.r, v1.r, v2.r, e0, e1, e2, dx0, dx1, dx2, dy0, dy1, dy2, area);
        pg.init(v0.g, v1.g, v2.g, e0, e1, e2, dx0, dx1, dx2, dy0, dy1, dy2, area);
        pb.init(v0.b, v1.b, v2.b, e0, e1, e2, dx0, dx1, dx2, dy0, dy1, dy2, area);
    }
    if (TM != TEX_NONE) {
        pu.init(v0.u, v1.u, v2.u, e0, e1, e2, dx0, dx1, dx2, dy0, dy1, dy2, area);
        pv.init(v0.v, v1.v, v2.v, e0, e1, e2, dx0, dx1, dx2, dy0, dy1, dy2, area);
    }
    // Only shaded polygons dither, so flat textures stay exact.
    bool dither = p.dither && SHADE;

    for (int y = y0; y <= y1; y++) {
        int j = y - y0;
        int64_t w0 = e0 + dy0 * j + b0, w1 = e1 + dy1 * j + b1, w2 = e2 + dy2 * j + b2;
        // Skip to the span's first column, solving each rising edge.
        int start = 0;
        int width = x1 - x0;
        const int64_t ws[3] = {w0, w1, w2}, ds[3] = {dx0, dx1, dx2};
        int end = width;
        bool empty = false;
        for (int k = 0; k < 3; k++) {
            if (ds[k] > 0 && ws[k] < 0) {
                int64_t need = (-ws[k] + ds[k] - 1) / ds[k];
                if (need > start) start = (int)std::min<int64_t>(need, (int64_t)width + 1);
            } else if (ds[k] < 0) {
                if (ws[k] < 0) {
                    empty = true;
                } else {
                    int64_t last = ws[k] / -ds[k];
                    if (last < end) end = (int)last;
                }
            } else if (ds[k] == 0 && ws[k] < 0) {
                empty = true;
            }
        }
        if (empty || start > end) continue;
        int64_t r = 0, gg = 0, bb = 0, u = 0, v = 0;
        if (SHADE) r = pr.at(start, j), gg = pg.at(start, j), bb = pb.at(start, j);
        if (TM != TEX_NONE) u = pu.at(start, j), v = pv.at(start, j);
        int fr = 0, fg = 0, fb = 0;
        if (!SHADE) fr = v0.r, fg = v0.g, fb = v0.b;
        for (int i = start; i <= end; i++) {
            int x = x0 + i;
            if (SHADE) {
                fr = (int)(r >> kFrac), fg = (int)(gg >> kFrac), fb = (int)(bb >> kFrac);
                r += pr.stepX, gg += pg.stepX, bb += pb.stepX;
            }
            int tu = 0, tv = 0;
            if (TM != TEX_NONE) {
                tu = (int)(u >> kFrac), tv = (int)(v >> kFrac);
                u += pu.stepX, v += pv.stepX;
            }
            shadePixel<TM>(p, x, y, fr, fg, fb, tu, tv, dither);
        }
    }
}

template <bool SHADE>
void drawTriangleTex(int depth, const Vtx& a, const Vtx& b, const Vtx& c, const Prim& p) {
    switch (depth) {
    case -1: drawTriangle<TEX_NONE, SHADE>(a, b, c, p); break;
    case 0: drawTriangle<TEX_4, SHADE>(a, b, c, p); break;
    case 1: drawTriangle<TEX_8, SHADE>(a, b, c, p); break;
    default: drawTriangle<TEX_15, SHADE>(a, b, c, p); break;
    }
}

template <int TM>
void drawRectT(int x, int y, int w, int h, int u0, int v0, int r, int g, int b, const Prim& p) {
    GpuState& gs = kitGpu;
    int xa = std::max(x, gs.clipX1), xb = std::min(x + w - 1, gs.clipX2);
    int ya = std::max(y, gs.clipY1), yb = std::min(y + h - 1, gs.clipY2);
    for (int yy = ya; yy <= yb; yy++)
        for (int xx = xa; xx <= xb; xx++)
            shadePixel<TM>(p, xx, yy, r, g, b, u0 + (xx - x), v0 + (yy - y), false);
}

void drawRect(int depth, int x, int y, int w, int h, int u0, int v0, int r, int g, int b, const Prim& p) {
    switch (depth) {
    case -1: drawRectT<TEX_NONE>(x, y, w, h, u0, v0, r, g, b, p); break;
    case 0: drawRectT<TEX_4>(x, y, w, h, u0, v0, r, g, b, p); break;
    case 1: drawRectT<TEX_8>(x, y, w, h, u0, v0, r, g, b, p); break;
    default: drawRectT<TEX_15>(x, y, w, h, u0, v0, r, g, b, p); break;
    }
}

// Rounded division towards the nearest integer.
int64_t divRound(int64_t n, int64_t d) {
    return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
}

void drawLine(const Vtx& a, const Vtx& b, bool shade, const Prim& p) {
    GpuState& g = kitGpu;
    int dx = b.x - a.x, dy = b.y - a.y;
    if (std::abs(dx) > 1023 || std::abs(dy) > 511) return;
    int steps = std::max(std::abs(dx), std::abs(dy));
    for (int i = 0; i <= steps; i++) {
        int x = a.x, y = a.y, r = a.r, gg = a.g, bb = a.b;
        if (steps) {
            x += (int)divRound((int64_t)dx * i, steps);
            y += (int)divRound((int64_t)dy * i, steps);
            if (shade) {
                r += (int)divRound((int64_t)(b.r - a.r) * i, steps);
                gg += (int)divRound((int64_t)(b.g - a.g) * i, steps);
                bb += (int)divRound((int64_t)(b.b - a.b) * i, steps);
            }
        }
        if (x < g.clipX1 || x > g.clipX2 || y < g.clipY1 || y > g.clipY2) continue;
        shadePixel<TEX_NONE>(p, x, y, r, gg, bb, 0, 0, shade && p.dither);
    }
}

int sext11(uint32_t v) {
    return (int)((v & 0x7ff) ^ 0x400) - 0x400;
}

Prim basePrim(bool semi, bool raw) {
    GpuState& g = kitGpu;
    Prim p{};
    p.semi = semi;
    p.raw = raw;
    p.dither = g.dither;
    p.abr = g.abr;
    p.pageX = g.pageX;
    p.pageY = g.pageY;
    p.maskU = g.twMaskX * 8;
    p.maskV = g.twMaskY * 8;
    p.offU = (g.twOffX & g.twMaskX) * 8;
    p.offV = (g.twOffY & g.twMaskY) * 8;
    p.setBit = g.setMask ? 0x8000 : 0;
    p.check = g.checkMask;
    return p;
}

void takeClut(Prim& p, uint32_t word) {
    uint32_t clut = word >> 16;
    p.clutX = (int)(clut & 0x3f) * 16;
    p.clutY = (int)(clut >> 6) & 0x1ff;
}

void readXY(Vtx& v, uint32_t w) {
    v.x = sext11(w) + kitGpu.offX;
    v.y = sext11(w >> 16) + kitGpu.offY;
}

void readRGB(Vtx& v, uint32_t w) {
    v.r = (int)(w & 0xff);
    v.g = (int)(w >> 8) & 0xff;
    v.b = (int)(w >> 16) & 0xff;
}

// Runs one polygon command; returns the words it used, 0 when too few.
int polygon(const uint32_t* w, int avail) {
    uint32_t cmd = w[0] >> 24;
    bool quad = cmd & 0x08, tex = cmd & 0x04, shade = cmd & 0x10;
    int n = quad ? 4 : 3;
    int need = 1 + n * (tex ? 2 : 1) + (shade ? n - 1 : 0);
    if (avail < need) return 0;
    Vtx v[4] = {};
    int k = 0;
    uint32_t clutWord = 0, pageWord = 0;
    for (int i = 0; i < n; i++) {
        if (i == 0 || shade) readRGB(v[i], w[k++]);
        else v[i].r = v[0].r, v[i].g = v[0].g, v[i].b = v[0].b;
        readXY(v[i], w[k++]);
        if (tex) {
            v[i].u = (int)(w[k] & 0xff);
            v[i].v = (int)(w[k] >> 8) & 0xff;
            if (i == 0) clutWord = w[k];
            if (i == 1) pageWord = w[k];
            k++;
        }
    }
    int depth = -1;
    if (tex) {
        // The polygon's page word becomes the current texture page.
        uint32_t page = pageWord >> 16;
        GpuState& g = kitGpu;
        g.pageX = (int)(page & 0xf) * 64;
        g.pageY = (int)((page >> 4) & 1) * 256;
        g.abr = (int)(page >> 5) & 3;
        g.depth = (int)(page >> 7) & 3;
        depth = g.depth > 2 ? 2 : g.depth;
    }
    Prim p = basePrim(cmd & 0x02, tex && (cmd & 0x01));
    if (tex) takeClut(p, clutWord);
    if (shade) {
        drawTriangleTex<true>(depth, v[0], v[1], v[2], p);
        if (quad) drawTriangleTex<true>(depth, v[1], v[2], v[3], p);
    } else {
        drawTriangleTex<false>(depth, v[0], v[1], v[2], p);
        if (quad) drawTriangleTex<false>(depth, v[1], v[2], v[3], p);
    }
    return need;
}

int line(const uint32_t* w, int avail) {
    uint32_t cmd = w[0] >> 24;
    bool shade = cmd & 0x10, poly = cmd & 0x08;
    Prim p = basePrim(cmd & 0x02, false);
    int k = 0;
    Vtx prev = {};
    readRGB(prev, w[k++]);
    if (k >= avail) return 0;
    readXY(prev, w[k++]);
    int segments = 0;
    while (k < avail) {
        if (poly && segments > 0 && (w[k] & 0xF000F000u) == 0x50005000u) return k + 1;
        Vtx next = prev;
        if (shade) {
            readRGB(next, w[k++]);
            if (k >= avail) return avail;
        }
        readXY(next, w[k++]);
        drawLine(prev, next, shade, p);
        segments++;
        prev = next;
        if (!poly) return k;
    }
    return segments ? k : 0;
}

int rect(const uint32_t* w, int avail) {
    uint32_t cmd = w[0] >> 24;
    bool tex = cmd & 0x04;
    int size = (int)(cmd >> 3) & 3;
    int need = 2 + (tex ? 1 : 0) + (size == 0 ? 1 : 0);
    if (avail < need) return 0;
    Vtx v = {};
    readRGB(v, w[0]);
    readXY(v, w[1]);
    int k = 2;
    Prim p = basePrim(cmd & 0x02, tex && (cmd & 0x01));
    int u0 = 0, v0 = 0;
    if (tex) {
        u0 = (int)(w[k] & 0xff);
        v0 = (int)(w[k] >> 8) & 0xff;
        takeClut(p, w[k]);
        k++;
    }
    int rw, rh;
    if (size == 0) {
        rw = (int)(w[k] & 0x3ff);
        rh = (int)(w[k] >> 16) & 0x1ff;
        k++;
    } else {
        rw = rh = size == 1 ? 1 : (size == 2 ? 8 : 16);
    }
    int depth = tex ? (kitGpu.depth > 2 ? 2 : kitGpu.depth) : -1;
    drawRect(depth, v.x, v.y, rw, rh, u0, v0, v.r, v.g, v.b, p);
    return k;
}

}  // namespace

void gpuRunWords(const uint32_t* w, int count) {
    kitPictureStale = true;
    int i = 0;
    while (i < count) {
        uint32_t cmd = w[i] >> 24;
        int avail = count - i, used;
        if (cmd >= 0x20 && cmd <= 0x3f) {
            used = polygon(w + i, avail);
        } else if (cmd >= 0x40 && cmd <= 0x5f) {
            used = line(w + i, avail);
        } else if (cmd >= 0x60 && cmd <= 0x7f) {
            used = rect(w + i, avail);
        } else if (cmd == 0x02) {
            used = avail >= 3 ? 3 : 0;
            if (used) {
                int x = (int)(w[i + 1] & 0x3f0), y = (int)(w[i + 1] >> 16) & 0x1ff;
                int fw = (int)(((w[i + 2] & 0x3ff) + 0xf) & ~0xfu), fh = (int)(w[i + 2] >> 16) & 0x1ff;
                uint32_t c = w[i];
                gpuFill(x, y, fw, fh, (uint16_t)(((c & 0xff) >> 3) | (((c >> 8) & 0xff) >> 3) << 5 |
                                                  (((c >> 16) & 0xff) >> 3) << 10));
            }
        } else if (cmd >= 0x80 && cmd <= 0x9f) {
            used = avail >= 4 ? 4 : 0;
            if (used) {
                int w16 = (int)((w[i + 3] - 1) & 0x3ff) + 1, h16 = (int)(((w[i + 3] >> 16) - 1) & 0x1ff) + 1;
                gpuCopy((int)(w[i + 1] & 0x3ff), (int)(w[i + 1] >> 16) & 0x1ff, (int)(w[i + 2] & 0x3ff),
                        (int)(w[i + 2] >> 16) & 0x1ff, w16, h16);
            }
        } else if (cmd >= 0xe1 && cmd <= 0xe6) {
            gpuSetEnvWord(w[i]);
            used = 1;
        } else {
            used = 1;
        }
        if (used == 0) return;
        i += used;
    }
}
