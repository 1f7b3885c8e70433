// The piece packer: when the image layer loads a menu screen (or, through the
// stage-object packer, a stage's MASK file), the PNG pieces of the mods and
// the data folder's edited ones are checked against the disc's pieces and
// planned; each page and CLUT of the file is then patched as it goes by.
#include "pc/menu_pack.h"

#include "pc/ext_json.h"
#include "pc/file_limits.h"
#include "pc/images.h"
#include "pc/log_channels.h"
#include "pc/manifest.h"
#include "pc/menu_export.h"
#include "pc/menu_spec.h"
#include "pc/mod_overrides.h"
#include "pc/mods.h"
#include "pc/partner_art.h"
#include "pc/plog.h"
#include "pc/png_read.h"
#include "shared/le_bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

// PAGES bounds the page numbers a plan accepts and also the bits used in gMenuPack.patched.
enum { PAGES = 8, MENU_PATH_CAP = 1400 };

// Replacement pixels for one rectangle, in texels of the joined page space. px holds w * h bytes,
// one index per pixel, and belongs to the plan. layer and order decide the writing order; file is
// kept for the log.
struct Rect {
    int layer, order;
    char file[24];
    int mode, u, v, w, h;
    uint8_t* px;
};

// Replacement colours for n halfwords from column x of a row. With alt set they go to a CLUT block
// of a stage file instead of a page's image, and owner[i] is the number of the block that holds
// colour i, or -1 for none. rgb has three bytes per colour.
struct Pal {
    int layer, order;
    char file[24];
    int x, row, n, alt;
    int16_t owner[256];
    uint8_t rgb[768];
    uint8_t alpha[256];
};

// What is to be written into the file now loading. tag and topic are borrowed pointers that must
// outlive the plan, while name and dir are copies. The page sizes are kept for menuPackPatch to
// recognise the pages by.
struct Plan {
    const char* tag;
    const char* topic;
    int stage;
    char name[48];
    char dir[64];
    Rect* rect;
    int nRect, capRect;
    Pal* pal;
    int nPal, capPal;
    int pageW[PAGES], pageH[PAGES];
};

// One topic's export manifest, kept after its first reading; an empty topic marks a free slot.
struct TopicMan {
    char topic[16];
    TdManifest man;
};

// active, patched and cluts follow the current plan: patched has one bit per page already written
// and cluts counts the CLUT blocks gone by. validating, writeAll, the manifests and the totals
// outlast a plan.
struct {
    Plan plan;
    TopicMan mans[2];
    MenuPackStats totals;
    int validating, writeAll, active, patched, cluts;
} gMenuPack;

// The screens whose menus/<screen>/ folder the validation run looked up.
std::vector<std::string> sScreensLookedUp;

// Drops the plan and its progress but not the totals. A second call finds null arrays and zero
// counts and so changes nothing.
void planFree() {
    for (int i = 0; i < gMenuPack.plan.nRect; i++) free(gMenuPack.plan.rect[i].px);
    free(gMenuPack.plan.rect);
    free(gMenuPack.plan.pal);
    gMenuPack.plan = Plan{};
    gMenuPack.active = gMenuPack.patched = gMenuPack.cluts = 0;
}

// Only a slot with a topic has had its manifest initialised, so the others must not be freed.
void mansFree() {
    for (TopicMan& m : gMenuPack.mans) {
        if (m.topic[0]) tdManifestFree(&m.man);
        m = TopicMan{};
    }
}

// The label of a layer for the log: "mods/<name>", "data (edited)" or "?".
void layerName(int layer, char* out, size_t cap) {
    AssetLayer al;
    if (!assetLayerAt(layer, &al))
        snprintf(out, cap, "?");
    else
        snprintf(out, cap, "%s", al.mod >= 0 ? al.label : "data (edited)");
}

// A piece's PNG of one layer, checked against the piece: 0 with the picture
// (reduced to the budget when it had more colours), or -1 after logging why
// (where say is set).
int checkPng(const char* path, const uint8_t* bytes, size_t len, const MenuPiece& pc, PngImage* out,
             int* reducedFrom, bool say) {
    // An empty why means nothing is wrong so far. The checks below run only while it stays empty,
    // so the first fault is the one reported.
    char why[200] = "";
    PngImage p;
    const int budget = pc.part.mode == 1 ? 256 : 16;
    *reducedFrom = 0;
    if (imgPictureDecode(bytes, len, &p, why, sizeof why) != 0) {
        if (say) plogLine(gMenuPack.plan.tag, "%s rejected: %s\n", path, why);
        return -1;
    }
    if (p.w != pc.part.w || p.h != pc.part.h)
        snprintf(why, sizeof why, "size %dx%d, the piece is %dx%d", p.w, p.h, pc.part.w, pc.part.h);
    // The size is checked before this, so no time goes into reducing a picture that is refused
    // anyway. On success the reduced picture replaces p, which is freed here.
    if (!why[0] && p.nPal > budget) {
        PngImage r;
        if (paReduce(&p, &r, budget) != 0) {
            snprintf(why, sizeof why, "%d colours cannot be reduced to %d", p.nPal, budget);
        } else {
            *reducedFrom = p.nPal;
            pngImageFree(&p);
            p = r;
        }
    }
    int top = 0;
    // The indices are checked as well as the palette length, because patchPage shifts them into
    // the halfword without masking: index 16 in a 4-bit piece would set a bit of the neighbouring
    // texel.
    for (size_t i = 0; !why[0] && i < (size_t)p.w * p.h; i++) top = std::max(top, (int)p.px[i]);
    if (!why[0] && top >= budget)
        snprintf(why, sizeof why, "pixel index %d out of range, the piece has %d colours", top, budget);
    if (why[0]) {
        if (say) plogLine(gMenuPack.plan.tag, "%s rejected: %s\n", path, why);
        pngImageFree(&p);
        return -1;
    }
    *out = p;
    return 0;
}

// Whether the PNG at path is one checkPng takes for the piece, asked in
// silence of the mods passed over.
int pieceTakes(void* piece, const char* path) {
    // A file that is absent or cannot be read counts as not taken. The picture is decoded just for
    // the answer and freed again.
    uint8_t* bytes = nullptr;
    size_t len = 0;
    if (imgPictureRead(path, &bytes, &len, nullptr, 0) <= 0) return 0;
    PngImage p;
    int reduced = 0;
    const bool took = checkPng(path, bytes, len, *(const MenuPiece*)piece, &p, &reduced, false) == 0;
    free(bytes);
    if (took) pngImageFree(&p);
    return took;
}

// Counts and logs two files that disagree; the lower layer wins (on equal
// layers the one planned first).
void clash(const char* about, int layer, const char* file, int oldLayer, const char* oldFile) {
    gMenuPack.totals.conflicts++;
    char a[80], b[80];
    layerName(layer, a, sizeof a);
    layerName(oldLayer, b, sizeof b);
    // The winner is named first, so the arguments swap places. This has to stay the same strict
    // test by which planRect and planPal replace an entry, or the log would name the wrong file.
    if (layer < oldLayer)
        plogLine(gMenuPack.plan.tag,
                 "%s: %s (%s) and %s (%s) disagree about %s; the first, of the layer that wins, is written\n",
                 gMenuPack.plan.name, file, a, oldFile, b, about);
    else
        plogLine(gMenuPack.plan.tag, "%s: %s (%s) and %s (%s) disagree about %s; the first, %s, is written\n",
                 gMenuPack.plan.name, oldFile, b, file, a, about, oldFile);
}

// A palette may carry fewer alpha values than colours; the colours past them are opaque.
uint8_t alphaOf(const PngImage& p, int i) { return i < p.nAlpha ? p.alpha[i] : 255; }

// Adds the pixels of an accepted piece, settling a clash over the rectangle.
bool planRect(int layer, int order, const char* file, const MenuPiece& pc, const PngImage& p) {
    const size_t n = (size_t)pc.part.w * pc.part.h;
    // Only an identical rectangle in the same mode is a clash. Rectangles that merely overlap are
    // both kept, and the sort in buildPlan decides which is written last.
    for (int i = 0; i < gMenuPack.plan.nRect; i++) {
        Rect& r = gMenuPack.plan.rect[i];
        if (r.mode != pc.part.mode || r.u != pc.part.u || r.v != pc.part.v || r.w != pc.part.w || r.h != pc.part.h)
            continue;
        if (memcmp(r.px, p.px, n) == 0) return true;
        clash("the pixels of the same rectangle", layer, file, r.layer, r.file);
        // The old buffer can be reused because width and height are known to match.
        if (layer < r.layer) {
            r.layer = layer, r.order = order;
            snprintf(r.file, sizeof r.file, "%s", file);
            memcpy(r.px, p.px, n);
        }
        return true;
    }
    // Room is made and the pixels are copied before nRect goes up, so a failed allocation leaves
    // no half-filled entry for planFree to trip over.
    if (!menuGrow(&gMenuPack.plan.rect, &gMenuPack.plan.capRect, gMenuPack.plan.nRect, 32)) return false;
    uint8_t* px = (uint8_t*)malloc(n);
    if (!px) return false;
    memcpy(px, p.px, n);
    Rect& r = gMenuPack.plan.rect[gMenuPack.plan.nRect++];
    r = Rect{layer, order, {}, pc.part.mode, pc.part.u, pc.part.v, pc.part.w, pc.part.h, px};
    snprintf(r.file, sizeof r.file, "%s", file);
    return true;
}

// Two fully transparent colours count as equal whatever their RGB values.
bool colourDiffers(const Pal& a, const Pal& b, int i) {
    if (a.alpha[i] != b.alpha[i]) return true;
    return a.alpha[i] != 0 && memcmp(a.rgb + 3 * i, b.rgb + 3 * i, 3) != 0;
}

// Adds the colours of an accepted piece, settling a clash over the place.
bool planPal(int layer, int order, const char* file, const MenuPiece& pc, const PngImage& p, const ImgPages* pages) {
    Pal np = {};
    np.layer = layer, np.order = order;
    snprintf(np.file, sizeof np.file, "%s", file);
    np.x = pc.part.clutX, np.row = pc.part.clutY + pc.row;
    np.n = std::min(p.nPal, 256);
    // Only 8-bit pieces of a stage file take their colours from separate CLUT blocks; other
    // palettes lie in the pages themselves.
    np.alt = gMenuPack.plan.stage && pc.part.mode == 1;
    for (int i = 0; i < 256; i++) np.owner[i] = -1;
    for (int i = 0; i < np.n; i++) {
        memcpy(np.rgb + 3 * i, p.rgb + 3 * i, 3);
        np.alpha[i] = alphaOf(p, i);
        if (!np.alt) continue;
        // Rows of these palettes are numbered from 256, so row 260 is row 4 of its block.
        // patchAltCluts takes off the same 256.
        np.owner[i] = (int16_t)imgPagesAltOwner(pages, np.row - 256, np.x + i);
        if (np.owner[i] < 0)
            plogLine(gMenuPack.plan.tag, "%s: colour %d of %s is in no CLUT of the archive and is not written\n",
                     gMenuPack.plan.name, i, file);
    }
    for (int k = 0; k < gMenuPack.plan.nPal; k++) {
        Pal& old = gMenuPack.plan.pal[k];
        if (old.x != np.x || old.row != np.row || old.alt != np.alt) continue;
        bool differ = false;
        // Only the entries both palettes have are compared; a difference in length alone is not a
        // clash.
        for (int i = 0; i < std::min(old.n, np.n) && !differ; i++) differ = colourDiffers(old, np, i);
        if (differ) {
            clash("the palette at the same place", layer, file, old.layer, old.file);
            if (layer < old.layer) old = np;
        } else if (np.n > old.n) {
            // The longer palette agrees with the shorter one and adds to it, so it takes over,
            // with the stronger of the two layers. For example, 12 colours from layer 0 and 16
            // matching ones from layer 2 become 16 colours of layer 0.
            np.layer = std::min(np.layer, old.layer);
            old = np;
        }
        return true;
    }
    if (!menuGrow(&gMenuPack.plan.pal, &gMenuPack.plan.capPal, gMenuPack.plan.nPal, 32)) return false;
    gMenuPack.plan.pal[gMenuPack.plan.nPal++] = np;
    return true;
}

// A piece whose colours differ from the disc's palette writes that palette,
// which the menu's other pieces at the same place are drawn with as well:
// said with how much of the menu it recolours, as a modder expects a piece's
// colours to be its own.
void sayShared(const char* path, const MenuPiece* pcs, int n, const MenuPiece& pc) {
    const int row = pc.part.clutY + pc.row;
    long pixels = 0;
    // Starts at -1 because the loop also meets the piece itself: three pieces on one palette give
    // 2 others. pixels includes the piece's own area too, which the message subtracts.
    int others = -1;
    for (int j = 0; j < n; j++)
        if (pcs[j].part.clutX == pc.part.clutX && pcs[j].part.clutY + pcs[j].row == row &&
            pcs[j].part.mode == pc.part.mode) {
            others++;
            pixels += (long)pcs[j].part.w * pcs[j].part.h;
        }
    if (others < 1) return;
    const long own = (long)pc.part.w * pc.part.h;
    plogLine(gMenuPack.plan.tag,
             "%s: its palette differs from the menu's and recolours %d other piece%s of %s drawn with the palette at "
             "column %d, row %d (%ld pixels, against its own %ld): a piece's palette is the menu's, to change its "
             "colours alone give it the menu's palette\n",
             path, others, others == 1 ? "" : "s", gMenuPack.plan.name, pc.part.clutX, row, pixels - own, own);
}

// Compares an accepted piece with the disc and plans what differs: false
// when memory ran out.
bool planPiece(int layer, int order, const char* path, const char* rel, const char* file, const MenuPiece* pcs,
               int count, int i, const PngImage& p, const ImgPages* pages) {
    // Cuts the same piece from the disc's file and plans only the half that differs, so a piece
    // with nothing but new pixels adds no palette and cannot clash over one. Writing unchanged
    // pieces too is switched on by writeAll.
    const MenuPiece& pc = pcs[i];
    const size_t n = (size_t)pc.part.w * pc.part.h;
    uint8_t* disc = (uint8_t*)malloc(n);
    uint16_t pal[256] = {};
    if (!disc) return false;
    int outside = 0;
    imgPartPixels(pages, &pc.part, disc, &outside);
    imgPartPalette(pages, &pc.part, pc.row, pal, nullptr);
    bool pixels = gMenuPack.writeAll || memcmp(disc, p.px, n) != 0, colours = gMenuPack.writeAll;
    free(disc);
    bool recoloured = false;
    // The colour goes through the same conversion putColour uses, with the disc's halfword as the
    // old value. An edit too small to alter the 16-bit result is therefore no change.
    for (int k = 0; k < std::min(p.nPal, 256) && !recoloured; k++)
        recoloured = imgColor16(p.rgb + 3 * k, alphaOf(p, k), pal[k]) != pal[k];
    if (recoloured) sayShared(path, pcs, count, pc);
    colours = colours || recoloured;
    if (!pixels && !colours) {
        gMenuPack.totals.equal++;
        return true;
    }
    char from[80];
    layerName(layer, from, sizeof from);
    plogLine(gMenuPack.plan.tag, "override %s (%s) from %s\n", rel,
             pixels && colours ? "pixels and colours" : pixels ? "pixels" : "colours", from);
    return (!pixels || planRect(layer, order, file, pc, p)) && (!colours || planPal(layer, order, file, pc, p, pages));
}

// Compared without regard to case, so a file that differs from a piece's name only in capitals is
// not reported as unknown.
bool isPieceName(const MenuPiece* pcs, int n, const char* name) {
    char f[24];
    for (int i = 0; i < n; i++)
        if (menuPieceFile(&pcs[i], f, sizeof f) == 0 && strcasecmp(f, name) == 0) return true;
    return false;
}

// Logs the files in the mods' folders for this screen that match no piece. It changes nothing in
// the plan. The data folder is left out, as are names starting with a dot.
void validate(const MenuPiece* pcs, int n) {
    const int layers = assetLayerCount();
    // The pieces' file names, for a name typed wrong.
    std::vector<std::string> files((size_t)n);
    // These pointers lead into the strings of files, which is given its full size beforehand and
    // must not grow while names is in use.
    std::vector<const char*> names((size_t)n);
    for (int i = 0; i < n; i++) {
        char f[24] = "";
        menuPieceFile(&pcs[i], f, sizeof f);
        files[(size_t)i] = f;
        names[(size_t)i] = files[(size_t)i].c_str();
    }
    for (int l = 0; l < layers; l++) {
        AssetLayer al;
        char dir[MENU_PATH_CAP];
        if (!assetLayerAt(l, &al) || al.mod < 0 ||
            !assetModDir(al.mod, gMenuPack.plan.topic, gMenuPack.plan.dir, dir, sizeof dir))
            continue;
        DIR* d = opendir(dir);
        for (dirent* e = d ? readdir(d) : nullptr; e; e = readdir(d)) {
            const char* nm = e->d_name;
            // The exporter's own document may come along when a mod copies the folder.
            if (nm[0] == '.' || strcasecmp(nm, "menu.json") == 0 || strcasecmp(nm, "objects.json") == 0 ||
                isPieceName(pcs, n, nm))
                continue;
            char hint[80];
            extDidYouMean(hint, sizeof hint, nm, names.data(), n);
            plogLine(gMenuPack.plan.tag, "%s/%s ignored: no piece of %s is called that%s\n", dir, nm,
                     gMenuPack.plan.name, hint[0] ? hint : " (the pieces are the files of its piece list)");
        }
        if (d) closedir(d);
    }
}

// Builds the plan over the pieces: false when it must be dropped.
bool buildPlan(const uint8_t* file, size_t len, const MenuPiece* pcs, int n) {
    // Opened when the first usable file turns up, so a screen without replacements costs only the
    // lookups.
    ImgPages* pages = nullptr;
    bool ok = true;
    const int layers = assetLayerCount();
    // For each piece the layers are tried from 0 upwards, and the first PNG that is accepted ends
    // the search. A missing, unreadable, unedited or rejected file passes the turn to the next
    // layer.
    for (int i = 0; i < n && ok; i++) {
        char f[24], rel[96];
        menuPieceFile(&pcs[i], f, sizeof f);
        snprintf(rel, sizeof rel, "%s/%s", gMenuPack.plan.dir, f);
        for (int l = 0; l < layers && ok; l++) {
            AssetLayer al;
            char path[MENU_PATH_CAP];
            uint8_t* bytes = nullptr;
            size_t blen = 0;
            if (!assetLayerAt(l, &al) || !assetLayerFile(&al, gMenuPack.plan.topic, rel, path, sizeof path) ||
                imgPictureRead(path, &bytes, &blen, nullptr, 0) <= 0)
                continue;
            // A file in the data folder that still matches the manifest is the exporter's own copy
            // of the disc, not a replacement.
            if (al.mod < 0 && !menuPackDataFileEdited(gMenuPack.plan.tag, gMenuPack.plan.topic, rel, bytes, blen)) {
                free(bytes);
                continue;
            }
            if (!pages && !(pages = gMenuPack.plan.stage ? imgStagePagesOpen(file, len) : imgPagesOpen(file, len))) {
                free(bytes);
                return false;
            }
            // The reason lies in the piece, not in the file, so another layer could not do better
            // and the search stops here.
            if (const char* why = menuPieceReason(pages, &pcs[i])) {
                plogLine(gMenuPack.plan.tag, "%s ignored: the piece has no PNG on the disc (%s)\n", path, why);
                free(bytes);
                break;
            }
            PngImage p;
            int reducedFrom = 0;
            const int rc = checkPng(path, bytes, blen, pcs[i], &p, &reducedFrom, true);
            free(bytes);
            if (rc != 0) {
                gMenuPack.totals.rejected++;
                continue;
            }
            gMenuPack.totals.pieces++;
            if (reducedFrom) {
                plogLine(gMenuPack.plan.tag, "%s: %d colours reduced to %d\n", path, reducedFrom,
                         pcs[i].part.mode ? 256 : 16);
                gMenuPack.totals.reduced++;
            }
            ok = planPiece(l, i, path, rel, f, pcs, n, i, p, pages);
            modsOverrideOfLayerFile(path, l, gMenuPack.plan.topic, rel, pieceTakes, (void*)&pcs[i]);
            pngImageFree(&p);
            break;
        }
    }
    // The sizes are copied because pages is freed below, long before menuPackPatch compares them.
    // With no pages opened they stay 0.
    for (int k = 0; k < PAGES; k++) {
        gMenuPack.plan.pageW[k] = gMenuPack.plan.pageH[k] = 0;
        if (pages) imgPageSize(pages, k, &gMenuPack.plan.pageW[k], &gMenuPack.plan.pageH[k]);
    }
    imgPagesFree(pages);
    // Higher layer numbers come first so that the layer that wins is written last: where
    // rectangles of layers 2 and 0 overlap, layer 0 ends on top. Within a layer the pieces keep
    // their order in the sheet.
    std::sort(gMenuPack.plan.rect, gMenuPack.plan.rect + gMenuPack.plan.nRect,
              [](const Rect& a, const Rect& b) { return a.layer != b.layer ? a.layer > b.layer : a.order < b.order; });
    std::sort(gMenuPack.plan.pal, gMenuPack.plan.pal + gMenuPack.plan.nPal,
              [](const Pal& a, const Pal& b) { return a.layer != b.layer ? a.layer > b.layer : a.order < b.order; });
    return ok;
}

// Writes one colour over the halfword at p; true when it changed.
bool putColour(uint8_t* p, const Pal& pal, int i) {
    // The halfword being replaced is passed to the conversion as well. Every write is counted, but
    // only a different value is stored and reported as a change.
    const uint16_t old = leU16(p), now = imgColor16(pal.rgb + 3 * i, pal.alpha[i], old);
    gMenuPack.totals.halfwordsWritten++;
    if (now == old) return false;
    leSet16(p, now);
    gMenuPack.totals.halfwordsChanged++;
    return true;
}

bool patchAltCluts(const ImgTim& t, uint8_t* clut) {
    // The number is taken even if nothing is written to this block, since owner refers to blocks
    // by their count. The blocks must therefore go by in the order imgPagesAltOwner numbers them.
    const int me = gMenuPack.cluts++;
    bool changed = false;
    for (int k = 0; k < gMenuPack.plan.nPal; k++) {
        const Pal& pal = gMenuPack.plan.pal[k];
        const int r = pal.row - 256;
        if (!pal.alt || r < 0 || r >= t.ch) continue;
        for (int i = 0; i < pal.n; i++) {
            const int c = pal.x + i;
            // Another block may cover the same row and column numbers, so the owner decides and
            // not the position alone.
            if (pal.owner[i] != me || c < 0 || c >= t.cw) continue;
            changed |= putColour(clut + 2 * ((size_t)r * t.cw + c), pal, i);
        }
    }
    return changed;
}

// Writes the part of the plan that falls on this page and tells whether a byte changed. A
// rectangle may cross pages: at 4 bits, u 250 with width 12 gives texels 250 to 255 to page 0 and
// 256 to 261 to page 1.
bool patchPage(const ImgTim& t, uint8_t* img, int page) {
    bool changed = false;
    for (int k = 0; k < gMenuPack.plan.nRect; k++) {
        const Rect& r = gMenuPack.plan.rect[k];
        const int per = r.mode == 1 ? 2 : 4, bits = 16 / per;
        // A page spans 64 halfwords of the joined space; past that the texels belong to the next
        // page, even if the image is wider.
        const int start = page * (r.mode == 1 ? 128 : 256), end = start + per * std::min(t.iw, 64);
        for (int y = 0; y < r.h; y++) {
            const int v = r.v + y;
            if (v < 0 || v >= t.ih) continue;
            for (int x = 0; x < r.w; x++) {
                const int u = r.u + x;
                if (u < start || u >= end) continue;
                // Example for page 1 at 4 bits: u 261 lies 5 texels after the start at 256, so it
                // is in halfword 1 of the row, with shift 4 and mask 0xF0. The other three texels
                // of the halfword are kept.
                uint8_t* hw = img + 2 * ((size_t)v * t.iw + (size_t)(u - start) / per);
                const int shift = (u % per) * bits, mask = (per == 2 ? 0xFF : 0xF) << shift;
                const uint16_t old = leU16(hw), now = (uint16_t)((old & ~mask) | (r.px[(size_t)y * r.w + x] << shift));
                gMenuPack.totals.texelsWritten++;
                if (now == old) continue;
                leSet16(hw, now);
                gMenuPack.totals.texelsChanged++;
                changed = true;
            }
        }
    }
    // Palettes come after the pixels, so a colour stands where a rectangle also covers its
    // halfword.
    for (int k = 0; k < gMenuPack.plan.nPal; k++) {
        const Pal& pal = gMenuPack.plan.pal[k];
        if (pal.alt || pal.row < 0 || pal.row >= t.ih) continue;
        for (int i = 0; i < pal.n; i++) {
            const int c = pal.x + i;
            // Columns run across the pages: column 80 is column 16 of page 1. Negative columns are
            // refused first, because division would round -1 / 64 to page 0.
            if (c < 0 || c / 64 != page || c % 64 >= t.iw) continue;
            changed |= putColour(img + 2 * ((size_t)pal.row * t.iw + c % 64), pal, i);
        }
    }
    return changed;
}

int hookBegin(const char* discPath, const uint8_t* file, size_t len, const uint8_t* sheet, size_t sheetLen) {
    // Done before the checks, so that a file with no plan of its own cannot be patched with the
    // one left by the file before.
    planFree();
    char name[MENU_NAME_MAX + 1];
    if (!sheet || assetLayerCount() < 1 || !menuScreenName(discPath, name, sizeof name)) return 0;
    const PackSource src = {kLogMenus, "menus", name, name, 0};
    // Noted before the sheet is cut, so the screen counts as known even if no plan comes of it.
    if (gMenuPack.validating) sScreensLookedUp.push_back(name);
    return menuPackBegin(&src, file, len, sheet, sheetLen);
}

int hookPatch(const char*, const int* chain, int depth, uint8_t* tim, size_t len) {
    return menuPackPatch(chain, depth, tim, len);
}

void hookEnd(const char*) { planFree(); }

}  // namespace

// The manifests are dropped as well, so they are read afresh when next needed.
void menuPackStart() {
    planFree();
    mansFree();
    const ImgMenuHooks hooks = {hookBegin, hookPatch, hookEnd};
    imgSetMenuHooks(&hooks);
}

// The hooks are taken out before the state they work on is cleared.
void menuPackReset() {
    imgSetMenuHooks(nullptr);
    planFree();
    mansFree();
    gMenuPack.totals = MenuPackStats{};
    gMenuPack.writeAll = gMenuPack.validating = 0;
    sScreensLookedUp.clear();
}

void menuPackTotals(MenuPackStats* out) {
    if (out) *out = gMenuPack.totals;
}

// Makes planPiece plan accepted pieces even when they equal the disc, so the texel and halfword
// totals count writes without changes. It holds until it is switched off or menuPackReset is
// called.
void menuPackWriteUnchanged(int on) { gMenuPack.writeAll = on ? 1 : 0; }
// Switching either way empties the list of screens, so menuPackValidateFolders has to be called
// before validation is turned off.
void menuPackValidating(int on) {
    gMenuPack.validating = on ? 1 : 0;
    sScreensLookedUp.clear();
}

// Reports the folders under a mod's menus/ that match no screen noted by hookBegin. It relies on
// the screens having been loaded while validating was on; one that was not would be reported as
// unknown.
void menuPackValidateFolders() {
    for (int l = 0; l < assetLayerCount(); l++) {
        AssetLayer al;
        char dir[MENU_PATH_CAP];
        if (!assetLayerAt(l, &al) || al.mod < 0 || !assetModDir(al.mod, "menus", "", dir, sizeof dir)) continue;
        DIR* d = opendir(dir);
        for (dirent* e = d ? readdir(d) : nullptr; e; e = readdir(d)) {
            const std::string folder = std::string(dir) + "/" + e->d_name;
            struct stat st;
            // stat follows symbolic links, so a linked folder is checked like a real one.
            if (e->d_name[0] == '.' || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
                assetFileRefused(folder.c_str()))
                continue;
            // Looked up without regard to case, as the layers find it.
            bool read = false;
            for (const std::string& s : sScreensLookedUp) read = read || strcasecmp(s.c_str(), e->d_name) == 0;
            if (read) continue;
            std::vector<const char*> screens;
            for (const std::string& s : sScreensLookedUp) screens.push_back(s.c_str());
            char hint[80];
            extDidYouMean(hint, sizeof hint, e->d_name, screens.data(), (int)screens.size());
            plogLine(kLogMenus, "%s/ ignored: the game has no menu screen \"%s\"%s\n", folder.c_str(), e->d_name,
                     hint[0] ? hint : " (data/menus/ holds a folder for each, with its menu.json)");
        }
        if (d) closedir(d);
    }
}

// Compares the hash of the bytes with the one the manifest holds for rel. A file the manifest does
// not list counts as edited.
int menuPackDataFileEdited(const char* tag, const char* topic, const char* rel, const uint8_t* bytes, size_t len) {
    TopicMan* m = nullptr;
    for (TopicMan& t : gMenuPack.mans)
        if (!m && t.topic[0] && strcmp(t.topic, topic) == 0) m = &t;
    // The first question about a topic takes a free slot and reads its manifest; later ones reuse
    // it until mansFree. The path is tried only if it fits the buffer whole.
    for (TopicMan& t : gMenuPack.mans)
        if (!m && !t.topic[0]) {
            m = &t;
            snprintf(m->topic, sizeof m->topic, "%s", topic);
            expManInit(&m->man, topic);
            char path[MENU_PATH_CAP];
            if (const char* data = assetDataDir())
                if (snprintf(path, sizeof path, "%s/%s/manifest.json", data, topic) < (int)sizeof path)
                    expManRead(tag, path, &m->man);
        }
    // With both slots held by other topics the answer is 0, and buildPlan passes the file over.
    if (!m) return 0;
    char hex[17];
    tdHashHex(tdHash(bytes, len), hex);
    const char* was = tdManifestFind(&m->man, rel);
    return !was || strcmp(was, hex) != 0 ? 1 : 0;
}

// Replaces the current plan with one for this file and returns whether there is anything to write.
// On 1 the file's images go through menuPackPatch and the plan ends with menuPackEnd or hookEnd.
int menuPackBegin(const PackSource* src, const uint8_t* file, size_t len, const uint8_t* sheet, size_t sheetLen) {
    planFree();
    if (!src) return 0;
    gMenuPack.plan.tag = src->tag, gMenuPack.plan.topic = src->topic, gMenuPack.plan.stage = src->stage;
    snprintf(gMenuPack.plan.name, sizeof gMenuPack.plan.name, "%s", src->name);
    snprintf(gMenuPack.plan.dir, sizeof gMenuPack.plan.dir, "%s", src->dir);
    gMenuPack.totals.screens++;
    MenuPiece* pcs = nullptr;
    const int n = menuSheetPieces(sheet, sheetLen, &pcs);
    if (gMenuPack.validating) validate(pcs, n > 0 ? n : 0);
    const bool ok = n > 0 && buildPlan(file, len, pcs, n);
    // The plan has copied what it needs from the pieces, so they can go.
    free(pcs);
    gMenuPack.active = ok && (gMenuPack.plan.nRect > 0 || gMenuPack.plan.nPal > 0);
    // An empty or incomplete plan is dropped whole; a file is not patched from half a plan.
    if (!gMenuPack.active) planFree();
    return gMenuPack.active;
}

// Patches one image of the file in place and returns whether it changed. Without an active plan it
// leaves the bytes alone.
int menuPackPatch(const int* chain, int depth, uint8_t* tim, size_t len) {
    ImgTim t;
    if (!gMenuPack.active || !tim || imgTimParse(tim, len, &t) != 0) return 0;
    bool changed = false;
    // Comes before the page checks because each CLUT block must be counted, even when its image is
    // no page of the plan. Adding the offset to tim gives a pointer into the caller's buffer.
    if (gMenuPack.plan.stage && t.clut && t.mode < 2) changed |= patchAltCluts(t, tim + (t.clut - tim));
    if (!chain || depth < 1) return changed;
    // The last number of the chain is taken as the page.
    const int page = chain[depth - 1];
    // A page is patched once per plan: after page 3, bit 3 is set and a later image with that
    // number is left alone. The size must equal the one noted in buildPlan, so another image under
    // the same number is not written over.
    if (page < 0 || page >= PAGES || (gMenuPack.patched >> page & 1) || !(t.mode == 2 || gMenuPack.plan.stage) ||
        t.iw != gMenuPack.plan.pageW[page] || t.ih != gMenuPack.plan.pageH[page])
        return changed;
    gMenuPack.patched |= 1 << page;
    changed |= patchPage(t, tim + (t.img - tim), page);
    return changed;
}

// Frees the plan; the totals and the manifests stay for the next file.
void menuPackEnd() { planFree(); }
