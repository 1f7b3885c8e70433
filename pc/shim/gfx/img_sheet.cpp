// Menu sprite sheets and the texture pages they cut pieces from: bounded
// readers of the sheet block (parts, frames, placed parts), a file's pages as
// the console's texture memory would hold them, the palettes and pixels of a
// part, and the pairing of a sheet kept as a member of the same art file.
#include "pc/images.h"
#include "shared/le_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {


// PAGES pages of PAGE_COLS halfword columns side by side make VRAM_COLS (8 x 64 = 512), so these
// three must change together.
enum { PART_BYTES = 14, PART_MAX = 1024, PAGES = 8, PAGE_COLS = 64, VRAM_COLS = 512 };

// A checked sheet: the block at b, the parts table at b + p, ids at b + i.
struct Sheet {
    // b counts from the start of the file, while p and i count from b and need it added before
    // use.
    size_t b, p, i;
    int nParts, nSlots, nFrames;
};

// Counts come from the gaps between offsets: with p = 48 and i = 90 there are (48 - 8) / 4 = 10
// slots and (90 - 48) / 14 = 3 parts. On false, s may be half filled and must not be used.
bool sheetOpen(const uint8_t* f, size_t len, Sheet* s) {
    *s = Sheet{};
    if (!f || len < 20) return false;
    const size_t b = leU32(f);
    if (b < 4 || b + 12 > len) return false;
    const size_t p = leU32(f + b), i = leU32(f + b + 4);
    if (p <= 7 || i <= p || b + i > len || i - p < PART_BYTES) return false;
    s->b = b, s->p = p, s->i = i;
    s->nParts = (int)((i - p) / PART_BYTES);
    for (int k = 0; k < s->nParts; k++) {
        const uint8_t* r = f + b + p + (size_t)k * PART_BYTES;
        // Negative sizes pass here; imgPartPixels turns down a width or height below 1.
        if (leS16(r + 4) > PART_MAX || leS16(r + 6) > PART_MAX || leU16(r + 12) > 1) return false;
    }
    s->nSlots = (int)((p - 8) / 4);
    // The id list ends at 0xFF, at the slot count or at the end of the data, whichever comes
    // first, so nFrames never exceeds nSlots.
    int n = 0;
    while (n < s->nSlots && b + i + n < len && f[b + i + n] != 0xFF) n++;
    s->nFrames = n;
    return true;
}

// Checks nothing itself: s must come from a successful sheetOpen and k must lie in 0 to nParts -
// 1.
void partAt(const uint8_t* f, const Sheet& s, int k, ImgPart* out) {
    const uint8_t* r = f + s.b + s.p + (size_t)k * PART_BYTES;
    *out = ImgPart{leS16(r), leS16(r + 2), leS16(r + 4), leS16(r + 6), leS16(r + 8), leS16(r + 10), leS16(r + 12)};
}

// The frame record of slot k: null when its offset word or record leaves the data.
const uint8_t* slotRecord(const uint8_t* f, size_t len, const Sheet& s, int k) {
    if (k < 0 || k >= s.nSlots) return nullptr;
    const size_t word = s.b + 8 + 4 * (size_t)k;
    if (word + 4 > len) return nullptr;
    const size_t at = s.b + leU32(f + word);
    if (at + 6 > len) return nullptr;
    // A record is a 6-byte head starting with the part count, then 6 bytes per placed part, so 3
    // parts need 24 bytes inside the data.
    const int parts = leS16(f + at);
    if (parts < 0 || at + 6 + 6 * (size_t)parts > len) return nullptr;
    return f + at;
}

int slotPart(const uint8_t* f, size_t len, const Sheet& s, int slot, int k, int* part, int* x, int* y) {
    const uint8_t* r = slotRecord(f, len, s, slot);
    if (!r || k < 0 || k >= leS16(r)) return -1;
    const uint8_t* e = r + 6 + 6 * (size_t)k;
    // The stored part number is checked against the parts table, so on success *part can go
    // straight to partAt. On -1 the outputs are left untouched.
    if (leS16(e) < 0 || leS16(e) >= s.nParts) return -1;
    *part = leS16(e);
    *x = leS16(e + 2);
    *y = leS16(e + 4);
    return 0;
}

struct PageWalk {
    ImgPages* pg;
};

// Returns 0 on every path, so an unreadable TIM or a failed allocation is not reported to the
// walk.
int onPage(void* ctx, const int* chain, int depth, const uint8_t* tim, size_t len) {
    ImgPages* pg = ((PageWalk*)ctx)->pg;
    ImgTim t;
    if (imgTimParse(tim, len, &t) != 0) return 0;
    // Stage palettes are all laid from the top left of alt, so a later TIM overwrites the cells it
    // covers and altOwner tells which one wrote a cell last. Rows past 16 and columns past 256 are
    // dropped.
    if (pg->stage && t.mode < 2 && t.clut) {
        for (int r = 0; r < t.ch && r < 16; r++)
            for (int c = 0; c < t.cw && c < 256; c++) {
                pg->alt[r][c] = leU16(t.clut + 2 * ((size_t)r * t.cw + c));
                pg->altOwner[r][c] = (int16_t)pg->clutTims;
            }
        pg->clutTims++;
        if (t.ch > pg->altRows) pg->altRows = t.ch < 16 ? t.ch : 16;
        if (t.cw > pg->altCols) pg->altCols = t.cw < 256 ? t.cw : 256;
    }
    // The innermost index is the page number. The first TIM to fill a page keeps it, and outside
    // stage mode only mode 2 images count as pages.
    const int k = chain[depth - 1];
    if (k < 0 || k >= PAGES || pg->px[k] || !(pg->stage || t.mode == 2)) return 0;
    // iw counts halfwords, not pixels; w[k] keeps that unit because vramAt compares it with
    // halfword columns.
    const size_t n = (size_t)t.iw * t.ih;
    uint16_t* px = (uint16_t*)malloc(n * 2);
    if (!px) return 0;  // no memory: the page is skipped
    for (size_t i = 0; i < n; i++) px[i] = leU16(t.img + 2 * i);
    pg->px[k] = px;
    pg->w[k] = t.iw;
    pg->h[k] = t.ih;
    // n is the highest present page plus one, so pages below it can still be missing.
    if (k + 1 > pg->n) pg->n = k + 1;
    return 0;
}

ImgPages* pagesOpen(const uint8_t* file, size_t len, int stage) {
    ImgPages* pg = (ImgPages*)calloc(1, sizeof *pg);
    if (!pg) return nullptr;
    pg->stage = stage;
    // Bytes of 0xFF make each 16-bit owner -1, meaning no palette wrote there.
    memset(pg->altOwner, 0xFF, sizeof pg->altOwner);
    PageWalk w = {pg};
    imgWalk(file, len, onPage, &w);
    // Palettes alone are not enough: without a single page the result is null.
    if (pg->n == 0) {
        imgPagesFree(pg);
        return nullptr;
    }
    return pg;
}

// The halfword at VRAM column x (all pages side by side), row y; false when
// it lies in no present page.
bool vramAt(const ImgPages* pg, int x, int y, uint16_t* v) {
    if (x < 0 || y < 0 || x >= VRAM_COLS) return false;
    // Column 130 is page 2, column 2. A page narrower than 64 columns leaves a hole up to the next
    // one.
    const int k = x / PAGE_COLS, c = x % PAGE_COLS;
    if (k >= pg->n || !pg->px[k] || c >= pg->w[k] || y >= pg->h[k]) return false;
    *v = pg->px[k][(size_t)y * pg->w[k] + c];
    return true;
}

}  // namespace

// A sheet that opens has at least one part, so 0 means the data is no sheet.
int imgSheetPartCount(const uint8_t* f, size_t len) {
    Sheet s;
    return sheetOpen(f, len, &s) ? s.nParts : 0;
}

int imgSheetPart(const uint8_t* f, size_t len, int index, ImgPart* out) {
    Sheet s;
    if (!sheetOpen(f, len, &s) || index < 0 || index >= s.nParts) return -1;
    partAt(f, s, index, out);
    return 0;
}

// Unlike the part count, 0 can also come from a good sheet whose id list is empty.
int imgSheetFrameCount(const uint8_t* f, size_t len) {
    Sheet s;
    return sheetOpen(f, len, &s) ? s.nFrames : 0;
}

int imgSheetSlots(const uint8_t* f, size_t len) {
    Sheet s;
    return sheetOpen(f, len, &s) ? s.nSlots : 0;
}

int imgSheetSlot(const uint8_t* f, size_t len, int slot, ImgFrame* out) {
    Sheet s;
    const uint8_t* r = sheetOpen(f, len, &s) ? slotRecord(f, len, s, slot) : nullptr;
    if (!r) return -1;
    // Slots past the id list are readable too; where even the id byte lies beyond the data, the id
    // is given as 0xFF.
    const size_t idAt = s.b + s.i + (size_t)slot;
    *out = ImgFrame{idAt < len ? f[idAt] : 0xFF, leS16(r), leS16(r + 2), leS16(r + 4)};
    return 0;
}

int imgSheetFrame(const uint8_t* f, size_t len, int index, ImgFrame* out) {
    Sheet s;
    if (!sheetOpen(f, len, &s) || index < 0 || index >= s.nFrames) return -1;
    return imgSheetSlot(f, len, index, out);
}

int imgSheetSlotPart(const uint8_t* f, size_t len, int slot, int k, int* part, int* x, int* y) {
    Sheet s;
    return sheetOpen(f, len, &s) ? slotPart(f, len, s, slot, k, part, x, y) : -1;
}

int imgSheetFramePart(const uint8_t* f, size_t len, int index, int k, int* part, int* x, int* y) {
    Sheet s;
    if (!sheetOpen(f, len, &s) || index < 0 || index >= s.nFrames) return -1;
    return slotPart(f, len, s, index, k, part, x, y);
}

// One mode for the whole sheet by majority of its parts; a tie gives 0.
int imgSheetMode(const uint8_t* f, size_t len, int* mode) {
    Sheet s;
    if (!sheetOpen(f, len, &s)) return -1;
    int eight = 0;
    for (int k = 0; k < s.nParts; k++) {
        ImgPart p;
        partAt(f, s, k, &p);
        eight += p.mode == 1 ? 1 : -1;
    }
    *mode = eight > 0 ? 1 : 0;
    return 0;
}

// Finds the palette position shared by the most parts on the page. The comparison is strict, so on
// a tie the earliest part wins.
int imgSheetClut(const uint8_t* f, size_t len, int page, int mode, int* clutX, int* clutY) {
    Sheet s;
    if (!sheetOpen(f, len, &s)) return -1;
    // A 64-column page is 128 pixels wide at two per halfword and 256 at four, so u = 300 is page
    // 2 in mode 1 and page 1 otherwise.
    const int per = mode == 1 ? 128 : 256;
    int best = -1, bestCount = 0;
    for (int k = 0; k < s.nParts; k++) {
        ImgPart p;
        partAt(f, s, k, &p);
        if (p.u < 0 || p.u / per != page) continue;
        int count = 0;
        for (int j = 0; j < s.nParts; j++) {
            ImgPart q;
            partAt(f, s, j, &q);
            if (q.u >= 0 && q.u / per == page && q.clutX == p.clutX && q.clutY == p.clutY) count++;
        }
        if (count > bestCount) best = k, bestCount = count;
    }
    if (best < 0) return -1;
    ImgPart p;
    partAt(f, s, best, &p);
    *clutX = p.clutX;
    *clutY = p.clutY;
    return 0;
}

ImgPages* imgPagesOpen(const uint8_t* file, size_t len) { return pagesOpen(file, len, 0); }
ImgPages* imgStagePagesOpen(const uint8_t* file, size_t len) { return pagesOpen(file, len, 1); }

void imgPagesFree(ImgPages* pg) {
    if (!pg) return;
    for (uint16_t* p : pg->px) free(p);
    free(pg);
}

int imgPagesCount(const ImgPages* pg) { return pg ? pg->n : 0; }

int imgPageSize(const ImgPages* pg, int k, int* w, int* h) {
    if (!pg || k < 0 || k >= PAGES || !pg->px[k]) return -1;
    *w = pg->w[k];
    *h = pg->h[k];
    return 0;
}

// Gives the ordinal, from 0, of the palette TIM that last wrote the cell, or -1.
int imgPagesAltOwner(const ImgPages* pg, int r, int c) {
    if (!pg || !pg->stage || r < 0 || r > 15 || c < 0 || c > 255) return -1;
    return pg->altOwner[r][c];
}

// pal needs room for 256 colours in mode 1 and 16 otherwise, and may be partly written when -1 is
// returned.
int imgPartPalette(const ImgPages* pg, const ImgPart* part, int row, uint16_t* pal, ImgPalAt* at) {
    const int x = part->clutX, y = part->clutY + row;
    if (!pg || x < 0 || y < 0) return -1;
    if (part->mode == 1 && pg->stage) {
        // alt stands for the rows from 256 down, so clutY 257 with row 1 reads alt row 2. As
        // altCols is at most 256, x must be 0 and a full-width palette must have been seen.
        if (y < 256 || y - 256 >= pg->altRows || x + 256 > pg->altCols) return -1;
        memcpy(pal, &pg->alt[y - 256][x], 256 * sizeof *pal);
        if (at) *at = ImgPalAt{-1, -1, -1};
        return 0;
    }
    const int n = part->mode == 1 ? 256 : 16;
    for (int i = 0; i < n; i++)
        if (!vramAt(pg, x + i, y, &pal[i])) return -1;
    if (at) *at = ImgPalAt{x / PAGE_COLS, x % PAGE_COLS, y};
    return 0;
}

// px must hold w * h bytes, one palette index each. Pixels outside the pages become 0 and are
// counted rather than failing the call.
int imgPartPixels(const ImgPages* pg, const ImgPart* part, uint8_t* px, int* outside) {
    if (!pg || part->w < 1 || part->h < 1) return -1;
    const int per = part->mode == 1 ? 2 : 4, bits = 16 / per;
    int off = 0;
    for (int y = 0; y < part->h; y++)
        for (int x = 0; x < part->w; x++) {
            const int u = part->u + x, v = part->v + y;
            uint16_t hw = 0;
            uint8_t val = 0;
            // The leftmost pixel sits in the low bits: at four per halfword, u = 6 is halfword 1,
            // shifted by 8. The sign test comes first because -1 / 4 rounds to 0 and would hit a
            // real column.
            if (u >= 0 && vramAt(pg, u / per, v, &hw))
                val = (uint8_t)((hw >> ((u % per) * bits)) & (per == 4 ? 15 : 255));
            else
                off++;
            px[(size_t)y * part->w + x] = val;
        }
    if (outside) *outside = off;
    return 0;
}

// The file and path are borrowed, and label can point into discPath, so both must outlive fc.
void fcInit(FcCtx* fc, const char* discPath, const uint8_t* file, size_t len) {
    *fc = FcCtx{file, len, 0, 0, discPath, nullptr};
    if (!discPath) return;
    fc->perEntry = strcmp(discPath, "AAA/DAT/FIELD/FIELDCOM.BIN") == 0;
    fc->cardData = strcmp(discPath, "AAA/DAT/CARD/CARDDATA.BIN") == 0;
    if (strncmp(discPath, "AAA/DAT/", 8) == 0) fc->label = discPath + 8;
}

// pairSheet hands this same buffer to the HintCtx, whose sheet pointer must not be read after
// this.
void fcFree(FcCtx* fc) {
    free(fc->wrap);
    fc->wrap = nullptr;
}

// Early returns leave any earlier pairing in hc as it was.
void pairSheet(HintCtx* hc, FcCtx* fc, int k) {
    if (!fc->file || fc->len < 4 || k < 0) return;
    // The first word is both the offset of entry 0 and the size of the offset table, which bounds
    // k.
    const size_t table = leU32(fc->file);
    if ((size_t)k * 4 + 4 > table || table > fc->len) return;
    const size_t from = leU32(fc->file + 4 * (size_t)k);
    size_t to = fc->len;
    // An entry runs to the next offset; the last one, or one followed by a zero word, runs to the
    // end of the file.
    if ((size_t)k * 4 + 8 <= table) {
        const size_t next = leU32(fc->file + 4 * (size_t)k + 4);
        if (next) to = next;
    }
    if (from >= to || to > fc->len) return;
    uint8_t* wrap = (uint8_t*)malloc(to - from + 4);
    if (!wrap) return;
    // sheetOpen expects a leading word that locates the block, so the bare member gets a 4-byte
    // head holding 4.
    wrap[0] = 4, wrap[1] = wrap[2] = wrap[3] = 0;
    memcpy(wrap + 4, fc->file + from, to - from);
    free(fc->wrap);
    fc->wrap = wrap;
    hc->sheet = wrap;
    hc->sheetLen = to - from + 4;
    int mode = 0;
    hc->sheetMode = imgSheetMode(wrap, hc->sheetLen, &mode) == 0 ? mode : -1;
    snprintf(hc->sheetName, sizeof hc->sheetName, "%s (entry %d)", fc->label ? fc->label : "", k);
}

// The index shifts by file: 2 and 3 pair with entries 0 and 1 in one, 0 and 1 with entries 2 and 3
// in the other.
void pairFor(HintCtx* hc, FcCtx* fc, int first) {
    if (fc->perEntry && (first == 2 || first == 3)) pairSheet(hc, fc, first - 2);
    if (fc->cardData && (first == 0 || first == 1)) pairSheet(hc, fc, first + 2);
}
