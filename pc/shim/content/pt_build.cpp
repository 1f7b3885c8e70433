// Building a training set from read-back frames: each frame's colours sorted
// into 16-colour palettes by blend, its pixels cut into parts, the parts
// packed on shelves of one or two 256 x 256 4-bit pages, and the result
// written in the layout of a disc training file holding one set.
#include "pc/manifest.h"
#include "pc/partner_train.h"
#include "pc/why_text.h"
#include "shared/le_bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Turns a parsed training source into one heap block holding a sprite bank, animations and one or
// two pictures. For each frame, partsOf has palettesOf sort the colours into palettes, cuts each
// palette's pixels into boxes and records them as parts. pack then gives the parts places on the
// pages, sharing equal art, and buildOnce computes the block offsets and writes the bytes in the
// same order. ptBuild first lets split choose the cuts, and goes on to tiles of 16 and then 8
// pixels only when the pages run out of room.
enum { PAGE = 256, ROWS = 16, SHELVES = 256, FRAME_PALETTES = 160, BUILD_OK = 0, BUILD_FAIL = -1, NO_ROOM = 1 };

struct Grp {
    uint16_t pal[16];
    // 0 is opaque, and 1 to 4 stand for blend modes 0 to 3.
    int blend;
};

struct Part {
    // lx and ly are relative to the frame's origin. page, u, v and row mean nothing until pack has
    // set placed.
    int frame, lx, ly, w, h, blend, page, u, v, row, placed;
    uint16_t pal[16];
    // One palette slot per pixel, where 0 marks a pixel this part does not draw.
    std::vector<uint8_t> idx;
};

struct Page {
    uint16_t pal[ROWS][16];
    // Shelves are strips stacked from the top, each filled from left to right; shelfX is the next
    // free column, and usedH is the height that gets written.
    int nrows, nShelf, usedH;
    int shelfY[SHELVES], shelfH[SHELVES], shelfX[SHELVES];
    // One byte per pixel here; putTim packs two into a byte.
    uint8_t px[PAGE * PAGE];
};

struct Box {
    int x0, y0, x1, y1;  // x1, y1 exclusive
};

// Packs five bits per channel with red lowest: 255, 128, 0 becomes 31 + 16 * 32 = 543. A colour
// dark enough to give 0 becomes 0x8000, because 0 is what the undrawn slot 0 holds.
uint16_t word15(const uint8_t* rgb) {
    const uint16_t c = (uint16_t)(rgb[0] / 8 + (rgb[1] / 8) * 32 + (rgb[2] / 8) * 1024);
    return c ? c : 0x8000;
}

// One frame's palettes: per index its palette (-1: not drawn) and slot.
struct FramePal {
    std::vector<Grp> grp;
    int of[256], slot[256];
};

// An index past the palette counts as transparent, which lets the loops run to 256 without reading
// beyond the colours.
bool transparent(const PngImage& p, int i) { return i >= p.nPal || (i < p.nAlpha && p.alpha[i] == 0); }

// The first range that holds the index wins when ranges overlap.
int blendOf(const PtFrame& f, int i) {
    for (int k = 0; k < f.nBlend; k++)
        if (i >= f.blend[k].lo && i <= f.blend[k].hi) return f.blend[k].mode + 1;
    return 0;
}

// Gives back an index and not a pointer, since a later push_back may move the groups.
int newGrp(FramePal* fp, int blend) {
    Grp g = {};
    g.blend = blend;
    fp->grp.push_back(g);
    return (int)fp->grp.size() - 1;
}

void place(FramePal* fp, const PngImage& p, int i, int g, int s) {
    fp->of[i] = g;
    fp->slot[i] = s;
    fp->grp[g].pal[s] = word15(&p.rgb[3 * i]);
}

void palettesOf(const PtFrame& f, const bool used[256], FramePal* fp) {
    const PngImage& p = f.png;
    for (int i = 0; i < 256; i++) fp->of[i] = -1, fp->slot[i] = 0;
    // Without a palette base only the used colours are kept, packed in index order.
    if (f.paletteBase < 0) {
        int cur = -1, n = 0;
        for (int i = 0; i < 256; i++) {
            if (!used[i] || transparent(p, i)) continue;
            const int b = blendOf(f, i);
            // A palette takes 15 colours because slot 0 stays undrawn, and it holds a single
            // blend. Twenty used opaque colours thus give one palette of 15 and one of 5.
            if (cur < 0 || n == 15 || fp->grp[cur].blend != b) cur = newGrp(fp, b), n = 0;
            place(fp, p, i, cur, ++n);
        }
        return;
    }
    // With a palette base the picture's own blocks of 16 are kept: base 0 starts them at 0, 16, 32
    // and base 1 at 1, 17, 33, the last one ending early at 255.
    for (int bs = f.paletteBase; bs < 256; bs += 16) {
        bool blends[5] = {};
        for (int i = bs; i < bs + 16 && i < 256; i++)
            if (used[i] && !transparent(p, i)) blends[blendOf(f, i)] = true;
        // Slot 0 must stay undrawn. If the block's first colour is visible, the whole block moves
        // up by one slot: in the block at 16, index 20 goes to slot 5 instead of 4, and index 31
        // no longer fits and gets slot 1 of an extra palette.
        const bool shift = !transparent(p, bs);
        for (int b = 0; b < 5; b++) {
            if (!blends[b]) continue;
            // The palette takes in unused colours of the block with this blend too, so frames that
            // use different colours of one block can still end up with equal palettes.
            const int g = newGrp(fp, b);
            int extra = -1;
            for (int i = bs; i < bs + 16 && i < 256; i++) {
                if (transparent(p, i) || blendOf(f, i) != b) continue;
                const int e = i - bs;
                if (!shift) place(fp, p, i, g, e);
                else if (e < 15) place(fp, p, i, g, e + 1);
                else place(fp, p, i, extra < 0 ? (extra = newGrp(fp, b)) : extra, 1);
            }
        }
    }
}

// The palette's pixels of a region, as a bounding box; false when none.
bool boundsOf(const PtFrame& f, const FramePal& fp, int g, Box r, Box* out) {
    // Starts inside out, so a region without a matching pixel leaves x0 at or past x1 and the
    // result is false.
    Box b = {r.x1, r.y1, r.x0, r.y0};
    for (int y = r.y0; y < r.y1; y++)
        for (int x = r.x0; x < r.x1; x++)
            if (fp.of[f.png.px[(size_t)y * f.png.w + x]] == g) {
                b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x + 1), b.y1 = std::max(b.y1, y + 1);
            }
    *out = b;
    return b.x0 < b.x1;
}

bool colEmpty(const PtFrame& f, const FramePal& fp, int g, int x, const Box& b) {
    for (int y = b.y0; y < b.y1; y++)
        if (fp.of[f.png.px[(size_t)y * f.png.w + x]] == g) return false;
    return true;
}
bool rowEmpty(const PtFrame& f, const FramePal& fp, int g, int y, const Box& b) {
    for (int x = b.x0; x < b.x1; x++)
        if (fp.of[f.png.px[(size_t)y * f.png.w + x]] == g) return false;
    return true;
}

// Splits a palette's pixels at the emptiest runs of columns or rows while a
// split saves enough texels.
void split(const PtFrame& f, const FramePal& fp, int g, Box r, std::vector<Box>* out) {
    Box b;
    // Each round shrinks the box to its pixels, hands the part before the gap to a recursive call
    // and goes on with the part after it.
    while (boundsOf(f, fp, g, r, &b)) {
        const int bw = b.x1 - b.x0, bh = b.y1 - b.y0;
        int best = 0, at = -1, len = 0;
        bool rows = false;
        for (int x = b.x0, run = 0; x < b.x1; x++) {
            run = colEmpty(f, fp, g, x, b) ? run + 1 : 0;
            // A run of empty columns saves its length times the box height. Only a strictly better
            // run replaces the best, so columns win a tie with rows.
            if (run * bh > best) best = run * bh, at = x - run + 1, len = run;
        }
        for (int y = b.y0, run = 0; y < b.y1; y++) {
            run = rowEmpty(f, fp, g, y, b) ? run + 1 : 0;
            if (run * bw > best) best = run * bw, at = y - run + 1, len = run, rows = true;
        }
        // A gap must save at least 40 texels and a fifth of the box. In a 20 x 10 box, 4 empty
        // columns save 40 and split it, while 3 save 30 and do not. The box is tight, so a gap
        // never touches its edge and both sides keep pixels, which makes the recursion end.
        if (best < 40 || best * 5 < bw * bh) {
            out->push_back(b);
            return;
        }
        if (rows) {
            split(f, fp, g, Box{b.x0, b.y0, b.x1, at}, out);
            r = Box{b.x0, at + len, b.x1, b.y1};
        } else {
            split(f, fp, g, Box{b.x0, b.y0, at, b.y1}, out);
            r = Box{at + len, b.y0, b.x1, b.y1};
        }
    }
}

// Rounds down for negative values too, where plain division rounds towards zero: with t = 16, -5
// and -16 give -1 and -17 gives -2. t must be positive.
int floorDiv(int a, int t) { return a >= 0 ? a / t : -((-a + t - 1) / t); }

// Appends the frame's parts and returns in sx and sy the shift that brings their start positions
// into 0 to 255. A frame without a picture adds no parts and still succeeds.
int partsOf(const PtFrame& f, int fi, int tile, std::vector<Part>* parts, int* sx, int* sy, char* why, size_t cap) {
    *sx = *sy = 0;
    if (!f.hasImage || !f.png.px) return BUILD_OK;
    const PngImage& p = f.png;
    bool used[256] = {};
    for (size_t i = 0; i < (size_t)p.w * p.h; i++) {
        if (p.px[i] >= p.nPal)
            return whyFail(why, cap, "frame %d: a pixel uses index %d and the palette has %d", fi, p.px[i], p.nPal);
        used[p.px[i]] = true;
    }
    FramePal fp;
    palettesOf(f, used, &fp);
    if (fp.grp.size() > FRAME_PALETTES) return whyFail(why, cap, "frame %d has more palettes than a frame can use", fi);
    Box all;
    int minX = 0, minY = 0;
    bool any = false;
    for (int g = 0; g < (int)fp.grp.size(); g++)
        if (boundsOf(f, fp, g, Box{0, 0, p.w, p.h}, &all)) {
            minX = any ? std::min(minX, all.x0) : all.x0;
            minY = any ? std::min(minY, all.y0) : all.y0;
            any = true;
        }
    const size_t first = parts->size();
    for (int g = 0; g < (int)fp.grp.size(); g++) {
        std::vector<Box> boxes;
        if (tile > 0) {
            // The grid is tied to the origin and not to the picture's corner, so the same art is
            // cut alike in frames with different margins. With tile 16 and ox -5, gx0 is -16 + 5 =
            // -11, and the first cell covers picture columns 0 to 4.
            const int gx0 = floorDiv(f.ox, tile) * tile - f.ox, gy0 = floorDiv(f.oy, tile) * tile - f.oy;
            for (int cy = gy0; cy < p.h; cy += tile)
                for (int cx = gx0; cx < p.w; cx += tile) {
                    Box b;
                    const Box cell = {std::max(cx, 0), std::max(cy, 0), std::min(cx + tile, p.w), std::min(cy + tile, p.h)};
                    if (boundsOf(f, fp, g, cell, &b)) boxes.push_back(b);
                }
        } else {
            split(f, fp, g, Box{0, 0, p.w, p.h}, &boxes);
        }
        for (Box b : boxes) {
            // Part positions are stored in a byte, so a box that starts more than 255 pixels from
            // the frame's first drawn column is widened to the left: with minX 10, a start at 300
            // becomes 265.
            b.x0 = std::min(b.x0, minX + 255);
            b.y0 = std::min(b.y0, minY + 255);
            if (b.x1 - b.x0 > PAGE || b.y1 - b.y0 > PAGE) return whyFail(why, cap, "frame %d: a part does not fit a page", fi);
            Part pt = {};
            pt.frame = fi;
            pt.lx = b.x0 + f.ox;
            pt.ly = b.y0 + f.oy;
            pt.w = b.x1 - b.x0;
            pt.h = b.y1 - b.y0;
            pt.blend = fp.grp[g].blend;
            memcpy(pt.pal, fp.grp[g].pal, sizeof pt.pal);
            pt.idx.assign((size_t)pt.w * pt.h, 0);
            for (int y = 0; y < pt.h; y++)
                for (int x = 0; x < pt.w; x++) {
                    const int i = p.px[(size_t)(b.y0 + y) * p.w + b.x0 + x];
                    // Pixels of other palettes inside the box stay 0 here and are drawn by their
                    // own parts.
                    if (fp.of[i] == g) pt.idx[(size_t)y * pt.w + x] = (uint8_t)fp.slot[i];
                }
            parts->push_back(std::move(pt));
        }
    }
    if (parts->size() == first) return BUILD_OK;
    // Only the start of each part counts for the shift, not its end. A leftmost start of -12 gives
    // sx = 12; with none negative, a rightmost start of 300 gives sx = -45.
    int x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
    for (size_t i = first; i < parts->size(); i++) {
        const Part& q = (*parts)[i];
        x0 = std::min(x0, q.lx), x1 = std::max(x1, q.lx), y0 = std::min(y0, q.ly), y1 = std::max(y1, q.ly);
    }
    *sx = x0 < 0 ? -x0 : x1 >= 256 ? 255 - x1 : 0;
    *sy = y0 < 0 ? -y0 : y1 >= 256 ? 255 - y1 : 0;
    // Moving one side in range can push the other out, so both are tested after the shift.
    if (x0 + *sx < 0 || x1 + *sx > 255 || y0 + *sy < 0 || y1 + *sy > 255)
        return whyFail(why, cap, "frame %d spans more than 255 pixels from its first part to its last (a part starts at a byte)",
                    fi);
    return BUILD_OK;
}

// The blend is left out because it is written with each sprite part and not into the page, so an
// opaque and a blended part can share texels.
bool sameArt(const Part& a, const Part& b) {
    return a.w == b.w && a.h == b.h && memcmp(a.pal, b.pal, sizeof a.pal) == 0 && a.idx == b.idx;
}

// Gives the part a place and a palette row, or returns false with the page unchanged, so the
// caller can go on to the next page.
bool tryPage(Page& pg, Part& p) {
    int row = -1;
    for (int r = 0; r < pg.nrows && row < 0; r++)
        if (memcmp(pg.pal[r], p.pal, sizeof p.pal) == 0) row = r;
    if (row < 0 && pg.nrows >= ROWS) return false;
    int shelf = -1;
    // Picks the lowest shelf that is tall enough and has width left, which wastes the least
    // height.
    for (int s = 0; s < pg.nShelf; s++)
        if (pg.shelfH[s] >= p.h && pg.shelfX[s] + p.w <= PAGE && (shelf < 0 || pg.shelfH[s] < pg.shelfH[shelf]))
            shelf = s;
    if (shelf < 0) {
        const int y = pg.nShelf ? pg.shelfY[pg.nShelf - 1] + pg.shelfH[pg.nShelf - 1] : 0;
        if (y + p.h > PAGE || pg.nShelf >= SHELVES) return false;
        shelf = pg.nShelf++;
        pg.shelfY[shelf] = y;
        pg.shelfH[shelf] = p.h;
        pg.shelfX[shelf] = 0;
    }
    // A new palette row is taken only once the place is certain; taking it earlier would use up a
    // row on a failed try.
    if (row < 0) {
        row = pg.nrows++;
        memcpy(pg.pal[row], p.pal, sizeof p.pal);
    }
    p.u = pg.shelfX[shelf];
    p.v = pg.shelfY[shelf];
    p.row = row;
    pg.shelfX[shelf] += p.w;
    for (int y = 0; y < p.h; y++) memcpy(pg.px + (size_t)(p.v + y) * PAGE + p.u, &p.idx[(size_t)y * p.w], p.w);
    pg.usedH = std::max(pg.usedH, p.v + p.h);
    p.placed = 1;
    return true;
}

int pack(std::vector<Part>& parts, Page* pages, char* why, size_t cap) {
    std::vector<Part*> order;
    // The pointers lead into parts, which must not grow while order and placed are in use.
    for (Part& p : parts) order.push_back(&p);
    // Tallest first, because a new shelf takes the height of the part that opens it and later
    // parts must fit under that. The stable sort keeps equal sizes in frame order, so the same
    // input packs the same way.
    std::stable_sort(order.begin(), order.end(),
                     [](const Part* a, const Part* b) { return a->h != b->h ? a->h > b->h : a->w > b->w; });
    // Placed parts by a hash of their art, so that finding an equal earlier
    // part stays cheap with thousands of small tiles.
    std::unordered_map<uint64_t, std::vector<const Part*>> placed;
    for (size_t i = 0; i < order.size(); i++) {
        Part& p = *order[i];
        // The height is not hashed, and sameArt compares everything, so two different parts with
        // one hash are not mixed up.
        uint64_t h = tdHash(p.pal, sizeof p.pal);
        h = tdHashUpdate(h, &p.w, sizeof p.w);
        h = tdHashUpdate(h, p.idx.data(), p.idx.size());
        std::vector<const Part*>& same = placed[h];
        for (const Part* q : same)
            if (!p.placed && sameArt(*q, p)) {
                p.page = q->page, p.u = q->u, p.v = q->v, p.row = q->row;
                p.placed = 1;
            }
        // The second page is tried only for a part the first refuses; a later, smaller part may
        // still land on the first.
        for (int k = 0; k < 2 && !p.placed; k++)
            if (tryPage(pages[k], p)) p.page = k;
        if (p.placed) {
            same.push_back(&p);
            continue;
        }
        // From here on the counts serve only the message. The parts are counted before sharing, so
        // the area can be larger than what the pages had to hold.
        long area = 0;
        std::vector<const uint16_t*> pals;
        for (const Part& q : parts) {
            area += (long)q.w * q.h;
            bool seen = false;
            for (const uint16_t* s : pals) seen |= memcmp(s, q.pal, sizeof q.pal) == 0;
            if (!seen) pals.push_back(q.pal);
        }
        whyFail(why, cap,
             "the frames do not fit two %dx%d pages with %d palettes each (%d parts of %ld pixels, %d palettes; frame "
             "%d's %dx%d part found no room)",
             PAGE, PAGE, ROWS, (int)parts.size(), area, (int)pals.size(), p.frame, p.w, p.h);
        return NO_ROOM;
    }
    return BUILD_OK;
}


// Writes one page as a PlayStation TIM picture with 4-bit pixels: a header, a palette block and a
// pixel block.
void putTim(std::vector<uint8_t>& o, const Page& pg, int k) {
    // At least one row and one line are written, so a set whose frames draw nothing still has a
    // picture.
    const int rows = std::max(pg.nrows, 1), h = std::max(pg.usedH, 1);
    leAdd32(&o, 0x10);
    leAdd32(&o, 8);
    // A block's length includes its own 12 bytes, and a palette row takes 32: 3 rows give 108.
    leAdd32(&o, 12 + 32 * rows);
    leAdd16(&o, 16 * k);
    leAdd16(&o, 480);
    leAdd16(&o, 16);
    leAdd16(&o, rows);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < 16; c++) leAdd16(&o, r < pg.nrows ? pg.pal[r][c] : 0);
    leAdd32(&o, 12 + 128 * h);
    leAdd16(&o, 768);
    leAdd16(&o, 256 * k);
    // The width is counted in 16-bit words of four pixels, so 64 stands for 256 pixels.
    leAdd16(&o, 64);
    leAdd16(&o, h);
    // The left pixel goes into the low four bits of each byte.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < PAGE; x += 2) o.push_back((uint8_t)(pg.px[y * PAGE + x] | pg.px[y * PAGE + x + 1] << 4));
}

// One attempt at a given tile size, where 0 means free cuts. NO_ROOM is kept apart from BUILD_FAIL
// because only lack of room can be cured by another size.
int buildOnce(const PtSource* s, int tile, PtSet* out, char* why, size_t cap) {
    if (s->nFrames < 1) return whyFail(why, cap, "no frames");
    std::vector<Part> parts;
    std::vector<int> sx(s->nFrames), sy(s->nFrames);
    for (int i = 0; i < s->nFrames; i++)
        if (partsOf(s->frame[i], i, tile, &parts, &sx[i], &sy[i], why, cap) != BUILD_OK) return BUILD_FAIL;
    for (int a = 0; a < PT_ANIMS; a++)
        for (int k = 0; k < s->anim[a].n; k++) {
            const PtStep& st = s->anim[a].step[k];
            if (st.frame < 0 || st.frame >= s->nFrames)
                return whyFail(why, cap, "animation %d step %d shows frame %d, which is not there", a, k, st.frame);
            // The shift added to a frame's parts is taken off again in each step that shows it, so
            // the picture stays where it was: with sx = 12, a step at x = 100 is written as 88.
            // The difference has to fit 16 bits.
            const long x = (long)st.x - sx[st.frame], y = (long)st.y - sy[st.frame];
            if (x < INT16_MIN || x > INT16_MAX || y < INT16_MIN || y > INT16_MAX)
                return whyFail(why, cap, "animation %d step %d is out of range", a, k);
        }
    std::vector<Page> pages(2);
    memset(pages.data(), 0, 2 * sizeof(Page));
    const int r = pack(parts, pages.data(), why, cap);
    if (r != BUILD_OK) return r;
    const int nPages = pages[1].usedH > 0 ? 2 : 1;
    std::vector<int> perFrame(s->nFrames, 0);
    for (const Part& p : parts) perFrame[p.frame]++;
    // 8 bytes of head, then 4 per frame and 20 per part: frames of 3 and 1 parts give 8 + 64 + 24
    // = 96. The writing loop below must keep to these sizes or the later offsets go wrong.
    uint32_t bankSize = 8;
    for (int n : perFrame) bankSize += 4 + 20 * n;
    std::vector<uint8_t> o;
    leAdd32(&o, 36);
    for (int i = 0; i < 8; i++) leAdd32(&o, 0);
    // A second picture adds a 4-byte offset to the table ahead of the bank, which moves the bank
    // from 80 to 84.
    const uint32_t bank = nPages == 1 ? 80 : 84;
    uint32_t anim[PT_ANIMS] = {}, at = bank + bankSize;
    // An animation without steps keeps offset 0 and writes no bytes; ptView turns that 0 into a
    // null pointer.
    for (int a = 0; a < PT_ANIMS; a++)
        if (s->anim[a].n) anim[a] = at, at += 4 + 8 * s->anim[a].n;
    uint32_t image[2] = {};
    for (int k = 0; k < nPages; k++) {
        image[k] = at;
        // Must match what putTim writes, including its minimum of one row and one line: 3 rows and
        // 100 lines take 32 + 96 + 12800 = 12928 bytes.
        at += 32 + 32 * std::max(pages[k].nrows, 1) + 128 * std::max(pages[k].usedH, 1);
    }
    leAdd32(&o, 7 + nPages);
    leAdd32(&o, bank);
    for (uint32_t a : anim) leAdd32(&o, a);
    for (int k = 0; k < nPages; k++) leAdd32(&o, image[k]);
    leAdd32(&o, 8);
    leAdd32(&o, bankSize);
    o.insert(o.end(), {0x21, 0x03, 0, 0});
    leAdd16(&o, s->nFrames);
    leAdd16(&o, 0);
    for (int i = 0; i < s->nFrames; i++) {
        leAdd32(&o, perFrame[i]);
        for (const Part& p : parts) {
            if (p.frame != i) continue;
            o.push_back((uint8_t)p.u);
            o.push_back((uint8_t)p.v);
            o.push_back((uint8_t)(p.lx + sx[i]));
            o.push_back((uint8_t)(p.ly + sy[i]));
            // The palette row sits from bit 6 up and the top bit marks a blended part: row 3 gives
            // 192, or 32960 when blended.
            leAdd16(&o, (p.blend ? 0x8000 : 0) + p.row * 64);
            // The page is the lowest bit and the blend mode starts at bit 5, so mode 2 on page 1
            // gives 65.
            leAdd16(&o, p.page + (p.blend ? (p.blend - 1) * 32 : 0));
            leAdd16(&o, p.w);
            leAdd16(&o, p.h);
            leAdd32(&o, 0);
            leAdd16(&o, 4096);
            leAdd16(&o, 4096);
        }
    }
    for (int a = 0; a < PT_ANIMS; a++) {
        if (!s->anim[a].n) continue;
        o.insert(o.end(), {0x24, 0x01});
        leAdd16(&o, s->anim[a].n);
        for (int k = 0; k < s->anim[a].n; k++) {
            const PtStep& st = s->anim[a].step[k];
            leAdd16(&o, st.frame);
            o.push_back((uint8_t)st.time);
            o.push_back(0);
            leAdd16(&o, (uint16_t)(st.x - sx[st.frame]));
            leAdd16(&o, (uint16_t)(st.y - sy[st.frame]));
        }
    }
    for (int k = 0; k < nPages; k++) putTim(o, pages[k], k);
    *out = PtSet{};
    // The caller owns this block from here on and releases it with ptSetFree.
    out->file = (uint8_t*)malloc(o.size());
    if (!out->file) return whyFail(why, cap, "out of memory");
    memcpy(out->file, o.data(), o.size());
    out->len = o.size();
    out->bank = bank;
    out->bankOffset = 8;
    out->bankSize = bankSize;
    memcpy(out->anim, anim, sizeof anim);
    memcpy(out->image, image, sizeof image);
    out->nImages = nPages;
    out->sprites = s->nFrames;
    out->parts = (int)parts.size();
    out->rows[0] = pages[0].nrows;
    out->rows[1] = nPages > 1 ? pages[1].nrows : 0;
    return BUILD_OK;
}

}  // namespace

// Overwrites out without freeing it, so a set already held there must be released first. On
// failure out is left empty and why holds the reason.
int ptBuild(const PtSource* s, PtSet* out, char* why, size_t cap) {
    *out = PtSet{};
    char first[400] = "";
    for (int tile : {0, 16, 8}) {
        char w[400] = "";
        const int r = buildOnce(s, tile, out, w, sizeof w);
        if (r != NO_ROOM) {
            if (r != BUILD_OK && why && cap) snprintf(why, cap, "%s", w);
            return r == BUILD_OK ? 0 : -1;
        }
        // Keeps the message of the attempt with free cuts, whose part counts describe the frames
        // better than those of the tiled retries.
        if (!first[0]) snprintf(first, sizeof first, "%s", w);
    }
    if (why && cap) snprintf(why, cap, "%s (tiles of 16 and 8 pixels neither)", first);
    return -1;
}

// Leaves an empty set behind, so freeing it a second time does nothing.
void ptSetFree(PtSet* s) {
    free(s->file);
    *s = PtSet{};
}

// The pointers lead into the set's file block and last only as long as it does. An empty set gives
// an empty view.
void ptView(const PtSet* s, PcTrainView* v) {
    *v = PcTrainView{};
    if (!s->file) return;
    v->bank = s->file + s->bank;
    v->bankOffset = (int32_t)s->bankOffset;
    v->bankSize = (int32_t)s->bankSize;
    for (int a = 0; a < PT_ANIMS; a++) v->anim[a] = s->anim[a] ? s->anim[a] + s->file : nullptr;
    for (int k = 0; k < s->nImages && k < 2; k++) v->image[k] = s->file + s->image[k];
    v->nImages = s->nImages;
}
