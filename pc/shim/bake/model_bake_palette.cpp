// The texture builder's second half: a palette of at most 16 colours per UV
// island by weighted median cut, islands of equal palettes sharing one CLUT,
// the closest palettes merged until 64 CLUTs suffice, and the page written as
// 4-bit texels with the colour error measured.
#include <cmath>
#include <cstring>

#include "pc/model_bake_internal.h"

namespace bake {

namespace {

// Island colours are counted, cut down to a small palette, and written out as CLUTs and packed
// texels. islandHist feeds medianCut, and paletteStage groups islands whose palettes match, then
// folds the smallest group into its cheapest partner while there are too many. Each group keeps
// the colour counts of all its islands, so a merged palette is cut from the real colours and not
// from two reduced palettes. Colours are 15-bit values with five bits a channel; a negative texel
// is transparent and reserves index 0 of its palette.
constexpr double WEIGHTS[3] = {2, 3, 1};

// A colour k and the number c of texels that have it.
struct KC {
    int k, c;
};
// A slice of the one KC array made by medianCut. Splitting a box only divides the slice, so
// nothing is copied.
struct Box {
    int n;
    KC* it;
};
// Islands sharing one CLUT: t is 1 once one of them has a transparent used texel, and only the
// first npal entries of pal are set.
struct Group {
    Vec isl;  // int
    Hist hist;
    int t, npal;
    int pal[16];
};

// The sort's comparison function has no parameter for the channel, so medianCut leaves it here
// before each sort. Being per thread, it is not disturbed by a bake on another thread.
thread_local int mcChannel;

// Channel 0 is the lowest five bits: 0x7C00 has 31 in channel 2 and 0 in the others.
int channel(int colour, int ch) { return colour >> (5 * ch) & 31; }

int cmpKCch(const void* a, const void* b) {
    int x = channel(static_cast<const KC*>(a)->k, mcChannel), y = channel(static_cast<const KC*>(b)->k, mcChannel);
    return (x > y) - (x < y);
}

long total(const Hist& h) {
    long t = 0;
    for (int i = 0; i < h.n; i++) t += h.c[i];
    return t;
}

int cmpGroupTotal(const void* a, const void* b) {
    long x = total((*static_cast<Group* const*>(a))->hist), y = total((*static_cast<Group* const*>(b))->hist);
    return (x > y) - (x < y);
}

// On equal distances the earlier entry wins. An empty palette gives 0, so callers that index with
// the result need at least one entry.
int nearest(const int* pal, int n, int colour) {
    int best = 0, bd = -1;
    for (int i = 0; i < n; i++) {
        int d = dist15(pal[i], colour);
        if (bd < 0 || d < bd) best = i, bd = d;
    }
    return best;
}

// The sorted, counted colours of an island's used texels; *t when one is transparent.
Hist islandHist(Bk* b, const Island& is, int* t) {
    Vec cols{};
    *t = 0;
    // Texels no polygon uses are left out, so they neither take palette entries nor weigh in the
    // cut.
    for (int i = 0; i < is.rw * is.rh; i++) {
        if (!is.used[i]) continue;
        if (is.tex[i] < 0)
            *t = 1;
        else
            ipush(b, &cols, is.tex[i]);
    }
    int* c = static_cast<int*>(cols.p);
    // Sorting brings equal colours together, so one pass counts them: 5, 5, 9 becomes colours 5, 9
    // with counts 2, 1.
    msortStable(b, c, size_t(cols.n), sizeof(int), cmpInt);
    Hist h{0, static_cast<int*>(aalloc(b, sizeof(int) * (size_t(cols.n) + 1))),
           static_cast<int*>(aalloc(b, sizeof(int) * (size_t(cols.n) + 1)))};
    for (int i = 0; i < cols.n; i++) {
        if (h.n && h.k[h.n - 1] == c[i]) {
            h.c[h.n - 1]++;
        } else {
            h.k[h.n] = c[i];
            h.c[h.n++] = 1;
        }
    }
    return h;
}

// Comparing entry by entry works because medianCut returns its palettes in ascending order on both
// of its paths.
bool samePalette(const Group& g, int t, int n, const int* pal) {
    return g.t == t && g.npal == n && !memcmp(g.pal, pal, sizeof(int) * size_t(n));
}

long mergeCost(const Group& r, const Group& g) {
    long cost = 0;
    for (int i = 0; i < r.hist.n; i++) cost += long(r.hist.c[i]) * dist15(r.hist.k[i], g.pal[nearest(g.pal, g.npal, r.hist.k[i])]);
    for (int i = 0; i < g.hist.n; i++) cost += long(g.hist.c[i]) * dist15(g.hist.k[i], r.pal[nearest(r.pal, r.npal, g.hist.k[i])]);
    return cost;
}

}  // namespace

int medianCut(Bk* b, const Hist* h, int n, int* pal) {
    // Few enough colours are taken over exactly; they are already sorted and distinct in the
    // histogram.
    if (h->n <= n) {
        memcpy(pal, h->k, sizeof(int) * size_t(h->n));
        return h->n;
    }
    Box* boxes = static_cast<Box*>(aalloc(b, sizeof(Box) * (size_t(n) + 1)));
    int nb = 1;
    boxes[0].n = h->n;
    boxes[0].it = static_cast<KC*>(aalloc(b, sizeof(KC) * size_t(h->n)));
    for (int i = 0; i < h->n; i++) boxes[0].it[i] = KC{h->k[i], h->c[i]};
    while (nb < n) {
        double best = 0;
        int bi = -1, bc = 0;
        for (int i = 0; i < nb; i++) {
            // A box with a single colour cannot be split.
            if (boxes[i].n < 2) continue;
            double sum = 0;
            for (int j = 0; j < boxes[i].n; j++) sum += boxes[i].it[j].c;
            for (int ch = 0; ch < 3; ch++) {
                int lo = 31, hi = 0;
                for (int j = 0; j < boxes[i].n; j++) {
                    int v = channel(boxes[i].it[j].k, ch);
                    lo = v < lo ? v : lo, hi = v > hi ? v : hi;
                }
                // A box is ranked by its spread, the channel's weight and the root of its texel
                // count. With 100 texels, a spread of 10 in channel 1 scores 10 * 3 * 10 = 300 and
                // beats a spread of 20 in channel 2 with 200.
                double score = (hi - lo) * WEIGHTS[ch] * sqrt(sum);
                if (score > best) best = score, bi = i, bc = ch;
            }
        }
        // No box is left to split, so the palette ends up with fewer than n colours.
        if (bi < 0) break;
        Box box = boxes[bi];
        // The chosen box is taken out and its halves are appended, so each round adds exactly one
        // box.
        memmove(boxes + bi, boxes + bi + 1, sizeof(Box) * size_t(nb - bi - 1));
        nb--;
        mcChannel = bc;
        msortStable(b, box.it, size_t(box.n), sizeof(KC), cmpKCch);
        long all = 0, run = 0;
        for (int j = 0; j < box.n; j++) all += box.it[j].c;
        int cut = 0;
        // The cut falls where half of the texels are reached, not half of the colours: counts 1,
        // 1, 5, 1 have a total of 8, the running sum gets to 7 at the third, and cut is 3.
        while (cut < box.n) {
            run += box.it[cut++].c;
            if (2 * run >= all) break;
        }
        // Keeps the second half from being empty. Counts 1, 9 reach half only at the last colour,
        // so cut goes back from 2 to 1.
        if (cut >= box.n) cut = box.n - 1;
        boxes[nb++] = Box{cut, box.it};
        boxes[nb++] = Box{box.n - cut, box.it + cut};
    }
    int m = 0;
    for (int i = 0; i < nb; i++) {
        // Each box becomes the mean of its colours, weighted by texels and rounded per channel.
        double sum = 0, ch[3] = {0, 0, 0};
        for (int j = 0; j < boxes[i].n; j++) {
            sum += boxes[i].it[j].c;
            for (int c = 0; c < 3; c++) ch[c] += double(boxes[i].it[j].c) * channel(boxes[i].it[j].k, c);
        }
        int v[3];
        for (int c = 0; c < 3; c++) v[c] = int(rint(ch[c] / sum));
        pal[m++] = v[0] | v[1] << 5 | v[2] << 10;
    }
    // Rounded means of two boxes can coincide, so duplicates are dropped after the sort. The
    // ascending order is also what samePalette relies on.
    msortStable(b, pal, size_t(m), sizeof(int), cmpInt);
    int out = 0;
    for (int i = 0; i < m; i++)
        if (!out || pal[out - 1] != pal[i]) pal[out++] = pal[i];
    return out;
}

// Merges two ascending histograms and adds the counts of shared colours: 3 and 7 with counts 2 and
// 1, plus 7 with count 4, give counts 2 and 5. The result is built in new arrays, so src stays
// intact.
void histAdd(Bk* b, Hist* dst, const Hist* src) {
    Hist o{0, static_cast<int*>(aalloc(b, sizeof(int) * size_t(dst->n + src->n + 1))),
           static_cast<int*>(aalloc(b, sizeof(int) * size_t(dst->n + src->n + 1)))};
    int i = 0, j = 0;
    while (i < dst->n || j < src->n) {
        if (j >= src->n || (i < dst->n && dst->k[i] < src->k[j])) {
            o.k[o.n] = dst->k[i], o.c[o.n++] = dst->c[i++];
        } else if (i >= dst->n || src->k[j] < dst->k[i]) {
            o.k[o.n] = src->k[j], o.c[o.n++] = src->c[j++];
        } else {
            o.k[o.n] = dst->k[i], o.c[o.n++] = dst->c[i++] + src->c[j++];
        }
    }
    *dst = o;
}

void paletteStage(Build* bd, Island* isl, int n, uint16_t* rows, TexStats* st) {
    Bk* b = bd->b;
    Vec groups{};  // Group*
    for (int i = 0; i < n; i++) {
        int t, pal[16];
        Hist h = islandHist(b, isl[i], &t);
        if (h.n > st->maxColors) st->maxColors = h.n;
        // A transparent texel needs index 0 for itself, which leaves 15 colours.
        int np = medianCut(b, &h, t ? 15 : 16, pal);
        Group* g = nullptr;
        for (int k = 0; k < groups.n && !g; k++) {
            Group* c = static_cast<Group**>(groups.p)[k];
            if (samePalette(*c, t, np, pal)) g = c;
        }
        if (g) {
            // The palette is the same, but the counts still have to be added, as merge order,
            // merge cost and a later cut use them.
            histAdd(b, &g->hist, &h);
        } else {
            g = static_cast<Group*>(aalloc(b, sizeof(Group)));
            g->hist = h;
            g->t = t;
            g->npal = np;
            memcpy(g->pal, pal, sizeof(int) * size_t(np));
            *static_cast<Group**>(vpush(b, &groups, sizeof(Group*))) = g;
        }
        ipush(b, &g->isl, i);
    }
    while (groups.n > CLUT_MAX) {
        Group** gs = static_cast<Group**>(groups.p);
        // The group with the fewest texels is dissolved first, where a worse palette touches the
        // least area. Totals change with each merge, so the sort is repeated every round.
        msortStable(b, gs, size_t(groups.n), sizeof(Group*), cmpGroupTotal);
        Group* r = gs[0];
        memmove(gs, gs + 1, sizeof(Group*) * size_t(groups.n - 1));
        groups.n--;
        int to = 0;
        long best = -1;
        for (int k = 0; k < groups.n; k++) {
            long c = mergeCost(*r, *gs[k]);
            if (best < 0 || c < best) best = c, to = k;
        }
        Group* g = gs[to];
        for (int k = 0; k < r->isl.n; k++) ipush(b, &g->isl, static_cast<int*>(r->isl.p)[k]);
        histAdd(b, &g->hist, &r->hist);
        // Transparency in either group carries over to the merged one and must be set before the
        // cut, since it decides between 15 and 16 colours.
        g->t |= r->t;
        g->npal = medianCut(b, &g->hist, g->t ? 15 : 16, g->pal);
        st->merged++;
    }
    st->palettes = groups.n;

    uint8_t* idx = static_cast<uint8_t*>(aalloc(b, size_t(PAGE_W) * PAGE_H));
    Poly* polys = static_cast<Poly*>(bd->polys.p);
    double err = 0;
    long counted = 0;
    for (int gi = 0; gi < groups.n; gi++) {
        const Group& g = *static_cast<Group**>(groups.p)[gi];
        // CLUTs lie four to a row of 64 words, starting at row 240: group 5 goes to row 241,
        // column 16.
        uint16_t* clut = rows + (240 + gi / 4) * 64 + (gi % 4) * 16;
        // Colours move up by one when index 0 is reserved. A colour of 0 is written as 0x0421, one
        // step up in each channel, so that no palette colour is stored as 0.
        for (int k = 0; k < g.npal; k++) clut[k + g.t] = uint16_t(g.pal[k] ? g.pal[k] : 0x0421);
        for (int k = 0; k < g.isl.n; k++) {
            int ii = static_cast<int*>(g.isl.p)[k];
            const Island& is = isl[ii];
            for (int y = 0; y < is.rh; y++)
                for (int x = 0; x < is.rw; x++) {
                    // Transparent texels keep index 0. Unused ones do so too, even in a group that
                    // reserves no entry for them.
                    int v = is.tex[y * is.rw + x], at = 0;
                    if (v >= 0 && g.npal) {
                        at = nearest(g.pal, g.npal, v);
                        // Error is measured on used texels only, and before the shift by g.t,
                        // while at still indexes g.pal.
                        if (is.used[y * is.rw + x]) err += dist15(g.pal[at], v), counted++;
                        at += g.t;
                    }
                    idx[(is.ry + y) * PAGE_W + is.rx + x] = uint8_t(at);
                }
            for (int j = 0; j < is.polys.n; j++) {
                // Polygons learn their palette only here, once merging has settled the group
                // numbers; meshOf later sorts by these coordinates.
                Poly& p = polys[static_cast<int*>(is.polys.p)[j]];
                p.isl = ii;
                p.clutX = (gi % 4) * 16;
                p.clutY = 240 + gi / 4;
            }
        }
    }
    for (int y = 0; y < PAGE_H; y++)
        for (int w = 0; w < 64; w++) {
            // Four texels go into one word with the leftmost in the lowest bits: indices 1, 2, 3,
            // 4 give 0x4321.
            const uint8_t* q = idx + y * PAGE_W + w * 4;
            rows[y * 64 + w] = uint16_t(q[0] | q[1] << 4 | q[2] << 8 | q[3] << 12);
        }
    // The factor 255 / 31 takes the error from five-bit steps to a range of 255, where one step is
    // about 8.2. Without a counted texel the error is 0 instead of a division by zero.
    st->rms = counted ? sqrt(err / double(counted) / 6.0) * 255.0 / 31.0 : 0;
    if (st->scale < 0.999)
        note(b, 0, "texture: %d UV islands scaled to %.0f%% to fit %dx%d", st->islands, st->scale * 100, PAGE_W, PAGE_H);
    if (st->merged) note(b, 1, "glTF: %d palettes were merged to stay within %d CLUTs", st->merged, CLUT_MAX);
    if (st->rms > 14)
        note(b, 1,
             "glTF: texture quantization error is high (rms %.0f of 255): the game keeps 16 colours per UV island",
             st->rms);
}

}  // namespace bake
