// Partner art conversions: indexed PNG portraits and icons into 4-bit images
// with a 15-bit palette, the merge of similar colours that brings a larger
// palette down to 16, the portrait's back-and-forth animation, and the
// one-frame sprite sheets the menus' drawer reads.
#include "pc/partner_art.h"

#include "engine/sprite.h"
#include "pc/images.h"
#include "pc/png_read.h"
#include "pc/why_text.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The drawer reads the sheet by byte offsets: the part table at 28, the
// frame-id table at 12 and frame 0 at 16.
static_assert(offsetof(PaSheet, ids) == 12 && offsetof(PaSheet, frame) == 16 && offsetof(PaSheet, part) == 28,
              "sheet layout");

// Packs four pixels into each 16-bit word, so a width of 48 gives rowHw 12. The width must divide
// by four, because the row size is rounded down while the pixel loop visits the full width. On
// failure out->img stays null and there is nothing to free.
int convert(const PngImage* p, int cells, int cw, PaArt* out, char* w, size_t cap) {
    memset(out, 0, sizeof *out);
    if (p->nPal > 16) return whyFail(w, cap, "at most 16 colours, it has %d", p->nPal);
    const size_t n = (size_t)p->w * p->h;
    // Checked before packing: an index below nPal, itself at most 16, fits in four bits and cannot
    // spill into the neighbouring pixel.
    for (size_t i = 0; i < n; i++)
        if (p->px[i] >= p->nPal) return whyFail(w, cap, "a pixel uses the colour %d, past the palette of %d", p->px[i], p->nPal);
    out->cells = cells;
    out->w = cw;
    out->h = p->h;
    out->rowHw = p->w / 4;
    // A PNG may list fewer alpha values than colours; the colours past that list count as opaque.
    for (int i = 0; i < p->nPal; i++)
        out->pal[i] = imgColor16(p->rgb + 3 * i, i < p->nAlpha ? p->alpha[i] : 255, 0);
    out->img = (uint16_t*)calloc((size_t)out->rowHw * p->h, sizeof(uint16_t));
    if (!out->img) return whyFail(w, cap, "out of memory");
    // The leftmost pixel goes into the lowest four bits: indices 1, 2, 3, 4 become 0x4321. The OR
    // relies on calloc having zeroed the words.
    for (int y = 0; y < p->h; y++)
        for (int x = 0; x < p->w; x++)
            out->img[(size_t)y * out->rowHw + x / 4] |= (uint16_t)(p->px[(size_t)y * p->w + x] << (4 * (x % 4)));
    return 0;
}

// A group of merged colours: w is its pixel count, and r, g and b are sums over those pixels, not
// averages, so two groups merge by plain addition. first is the palette index that decides its
// place in the output, and alive drops to 0 once it is merged into another.
struct Cluster {
    double w, r, g, b;
    int first, alive;
};

// The squared colour error that merging the two groups would add, weighted by their pixels. Groups
// of 1 and 3 pixels whose reds are 10 and 20 cost 3/4 * 100 = 75, so rare or close colours merge
// first.
double cost(const Cluster& a, const Cluster& b) {
    const double dr = a.r / a.w - b.r / b.w, dg = a.g / a.w - b.g / b.w, db = a.b / a.w - b.b / b.w;
    return a.w * b.w / (a.w + b.w) * (dr * dr + dg * dg + db * db);
}

// Adding 0.5 rounds to the nearest value: 75 over 2 pixels gives 38, not 37.
uint8_t mean(double sum, double w) { return (uint8_t)(sum / w + 0.5); }

}  // namespace

int paFromIndexed(const PngImage* p, PaArt* out, char* w, size_t cap) {
    memset(out, 0, sizeof *out);
    if (p->h != PA_CELL) return whyFail(w, cap, "the height must be %d (one row of cells), not %d", PA_CELL, p->h);
    if (p->w < PA_CELL || p->w > PA_CELL * PA_CELLS_MAX || p->w % PA_CELL)
        return whyFail(w, cap, "the width must be 1 to %d cells of %d pixels, not %d", PA_CELLS_MAX, PA_CELL, p->w);
    return convert(p, p->w / PA_CELL, PA_CELL, out, w, cap);
}

int paIconFromIndexed(const PngImage* p, PaArt* out, char* w, size_t cap) {
    memset(out, 0, sizeof *out);
    if (p->w != PA_ICON_W || p->h != PA_ICON_H)
        return whyFail(w, cap, "the icon must be exactly %dx%d pixels, not %dx%d", PA_ICON_W, PA_ICON_H, p->w, p->h);
    return convert(p, 1, PA_ICON_W, out, w, cap);
}

namespace {

int fromPng(const uint8_t* data, size_t len, int icon, PaArt* out, char* w, size_t cap) {
    // Cleared here as well, because a failed PNG read returns before the converters can clear it.
    memset(out, 0, sizeof *out);
    PngImage p;
    if (pngReadIndexed(data, len, &p, w, cap) != 0) return -1;
    const int rc = icon ? paIconFromIndexed(&p, out, w, cap) : paFromIndexed(&p, out, w, cap);
    pngImageFree(&p);
    return rc;
}

}  // namespace

int paFromPng(const uint8_t* data, size_t len, PaArt* out, char* w, size_t cap) {
    return fromPng(data, len, 0, out, w, cap);
}

int paIconFromPng(const uint8_t* data, size_t len, PaArt* out, char* w, size_t cap) {
    return fromPng(data, len, 1, out, w, cap);
}

// Like the two plain PNG loaders, but merges a palette of more than 16 colours instead of refusing
// it. reducedFrom receives the old colour count, or 0 if nothing was merged; it is set before the
// size check, so it can be non-zero even when the call fails.
int paFromPngFit(const uint8_t* data, size_t len, int icon, PaArt* out, int* reducedFrom, char* w, size_t cap) {
    memset(out, 0, sizeof *out);
    if (reducedFrom) *reducedFrom = 0;
    PngImage p;
    if (pngReadIndexed(data, len, &p, w, cap) != 0) return -1;
    if (p.nPal > 16) {
        PngImage r;
        const int rc = paReduce(&p, &r, 16);
        const int before = p.nPal;
        pngImageFree(&p);
        if (rc != 0) return whyFail(w, cap, "the colours cannot be reduced to 16");
        // The pixel buffer of r passes to p, so the single free at the end covers both paths.
        p = r;
        if (reducedFrom) *reducedFrom = before;
    }
    const int rc = icon ? paIconFromIndexed(&p, out, w, cap) : paFromIndexed(&p, out, w, cap);
    pngImageFree(&p);
    return rc;
}

// Counts how often each colour is used, then keeps merging the cheapest pair until the rest fits
// maxColours. Unused entries are dropped even when no merge is needed. Every failure leaves out
// without a pixel buffer.
int paReduce(const PngImage* in, PngImage* out, int maxColours) {
    memset(out, 0, sizeof *out);
    const size_t n = (size_t)(in->w > 0 ? in->w : 0) * (size_t)(in->h > 0 ? in->h : 0);
    if (!in->px || n == 0 || in->nPal < 1 || in->nPal > 256 || maxColours < 1) return -1;
    long count[256] = {};
    for (size_t i = 0; i < n; i++) {
        if (in->px[i] >= in->nPal) return -1;
        count[in->px[i]]++;
    }
    int transparent = -1;
    bool clear[256] = {};
    for (int i = 0; i < in->nPal; i++) {
        // Only a used colour with alpha 0 counts as transparent. Partly transparent colours join
        // the groups as opaque ones, since the output carries alpha for entry 0 alone.
        clear[i] = count[i] && i < in->nAlpha && in->alpha[i] == 0;
        if (clear[i] && transparent < 0) transparent = i;
    }
    Cluster g[256];
    int groupOf[256], groups = 0;
    for (int i = 0; i < in->nPal; i++) {
        groupOf[i] = -1;
        if (!count[i] || clear[i]) continue;
        const double c = (double)count[i];
        g[groups] = Cluster{c, c * in->rgb[3 * i], c * in->rgb[3 * i + 1], c * in->rgb[3 * i + 2], i, 1};
        groupOf[i] = groups++;
    }
    // Transparency takes one entry of its own: with 16 colours allowed, 15 remain for the groups.
    const int budget = maxColours - (transparent >= 0 ? 1 : 0);
    if (budget < 1) return -1;
    // The budget is at least 1, so each round starts with two or more live groups and is sure to
    // find a pair.
    for (int alive = groups; alive > budget; alive--) {
        int bi = -1, bj = -1;
        double best = 0;
        for (int i = 0; i < groups; i++)
            for (int j = i + 1; g[i].alive && j < groups; j++) {
                if (!g[j].alive) continue;
                const double c = cost(g[i], g[j]);
                // The strict comparison keeps the earliest pair on a tie, so the same image gives
                // the same palette each time.
                if (bi < 0 || c < best) best = c, bi = i, bj = j;
            }
        g[bi].w += g[bj].w;
        g[bi].r += g[bj].r;
        g[bi].g += g[bj].g;
        g[bi].b += g[bj].b;
        if (g[bj].first < g[bi].first) g[bi].first = g[bj].first;
        g[bj].alive = 0;
        // Moves the palette entries of the merged group as well, so groupOf never points at a dead
        // group.
        for (int i = 0; i < in->nPal; i++)
            if (groupOf[i] == bj) groupOf[i] = bi;
    }
    out->px = (uint8_t*)malloc(n);
    if (!out->px) return -1;
    out->w = in->w;
    out->h = in->h;
    out->depth = 4;
    int entryOf[256];
    // All fully transparent colours share entry 0, which takes the RGB of the first of them.
    if (transparent >= 0) {
        memcpy(out->rgb, in->rgb + 3 * transparent, 3);
        out->alpha[0] = 0;
        out->nAlpha = 1;
        out->nPal = 1;
    }
    // The groups in the order of their first palette index.
    for (int i = 0; i < in->nPal; i++) {
        const int k = groupOf[i];
        if (k < 0 || !g[k].alive || g[k].first != i) continue;
        entryOf[k] = out->nPal;
        uint8_t* c = out->rgb + 3 * out->nPal++;
        c[0] = mean(g[k].r, g[k].w);
        c[1] = mean(g[k].g, g[k].w);
        c[2] = mean(g[k].b, g[k].w);
    }
    if (out->nPal == 0) out->nPal = 1;
    for (size_t i = 0; i < n; i++) {
        // A used pixel has no group only if its colour is transparent, and that is entry 0.
        const int k = groupOf[in->px[i]];
        out->px[i] = (uint8_t)(k < 0 ? 0 : entryOf[k]);
    }
    return 0;
}

// Clearing the struct after the free makes a second call harmless.
void paFree(PaArt* a) {
    if (!a) return;
    free(a->img);
    memset(a, 0, sizeof *a);
}

// The end cells are not repeated when the animation turns: 4 cells give 6 steps, showing cells 0,
// 1, 2, 3, 2, 1.
int paSteps(int cells) { return cells <= 0 ? 0 : cells == 1 ? 1 : 2 * cells - 2; }

int paCellAt(int cells, int step) {
    const int steps = paSteps(cells);
    if (step < 0 || step >= steps) return 0;
    // Past the last cell the count runs backwards: with 4 cells, step 4 gives 6 - 4 = 2 and step 5
    // gives 1.
    return step >= cells ? steps - step : step;
}

int paNext(int cells, int step) { return step + 1 >= paSteps(cells) ? 0 : step + 1; }

void paSheetBuild(PaSheet* s, int cell, int u, int v, int clutX, int clutY, int x, int y) {
    paSheetBuildSize(s, cell, PA_CELL, PA_CELL, u, v, clutX, clutY, x, y);
}

// The cells lie side by side, so only u moves with the cell number. x and y land in frame[4] and
// frame[5], which pcPartnerIconDraw later overwrites to place an icon.
void paSheetBuildSize(PaSheet* s, int cell, int cw, int ch, int u, int v, int clutX, int clutY, int x, int y) {
    *s = PaSheet{{28, 12, 16}, {0, 0, 0, 0}, {1, 0, SPRITE_OPAQUE, 0, (int16_t)x, (int16_t)y},
                 PaPart{(int16_t)(u + cell * cw), (int16_t)v, (int16_t)cw, (int16_t)ch, (int16_t)clutX, (int16_t)clutY, 0}};
}
