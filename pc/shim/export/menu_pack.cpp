// The piece packer: when the image layer loads a menu screen (or, through the
// stage-object packer, a stage's MASK file), the PNG pieces of the mods and
// the data folder's edited ones are checked against the disc's pieces and
// planned; each page and CLUT of the file is then patched as it goes by.
#include "pc/menu_pack.h"

#include "pc/images.h"
#include "pc/manifest.h"
#include "pc/menu_export.h"
#include "pc/menu_spec.h"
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
#include <strings.h>

namespace {

enum { PAGES = 8, PATH_CAP = 1400 };

struct Rect {
    int layer, order;
    char file[24];
    int mode, u, v, w, h;
    uint8_t* px;
};

struct Pal {
    int layer, order;
    char file[24];
    int x, row, n, alt;
    int16_t owner[256];
    uint8_t rgb[768];
    uint8_t alpha[256];
};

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

struct TopicMan {
    char topic[16];
    TdManifest man;
};

struct {
    Plan plan;
    TopicMan mans[2];
    MenuPackStats totals;
    int validating, writeAll, active, patched, cluts;
} g;

void planFree() {
    for (int i = 0; i < g.plan.nRect; i++) free(g.plan.rect[i].px);
    free(g.plan.rect);
    free(g.plan.pal);
    g.plan = Plan{};
    g.active = g.patched = g.cluts = 0;
}

void mansFree() {
    for (TopicMan& m : g.mans) {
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
// (reduced to the budget when it had more colours), or -1 after logging why.
int checkPng(const char* path, const uint8_t* bytes, size_t len, const MenuPiece& pc, PngImage* out,
             int* reducedFrom) {
    char why[200] = "";
    PngImage p;
    const int budget = pc.part.mode == 1 ? 256 : 16;
    *reducedFrom = 0;
    if (pngReadIndexed(bytes, len, &p, why, sizeof why) != 0) {
        plogLine(g.plan.tag, "%s rejected: %s\n", path, why);
        return -1;
    }
    if (p.w != pc.part.w || p.h != pc.part.h)
        snprintf(why, sizeof why, "size %dx%d, the piece is %dx%d", p.w, p.h, pc.part.w, pc.part.h);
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
    for (size_t i = 0; !why[0] && i < (size_t)p.w * p.h; i++) top = std::max(top, (int)p.px[i]);
    if (!why[0] && top >= budget)
        snprintf(why, sizeof why, "pixel index %d out of range, the piece has %d colours", top, budget);
    if (why[0]) {
        plogLine(g.plan.tag, "%s rejected: %s\n", path, why);
        pngImageFree(&p);
        return -1;
    }
    *out = p;
    return 0;
}

// Counts and logs two files that disagree; the lower layer wins (on equal
// layers the one planned first).
void clash(const char* about, int layer, const char* file, int oldLayer, const char* oldFile) {
    g.totals.conflicts++;
    char a[80], b[80];
    layerName(layer, a, sizeof a);
    layerName(oldLayer, b, sizeof b);
    if (layer < oldLayer)
        plogLine(g.plan.tag,
                 "%s: %s (%s) and %s (%s) disagree about %s; the first, of the layer that wins, is written\n",
                 g.plan.name, file, a, oldFile, b, about);
    else
        plogLine(g.plan.tag, "%s: %s (%s) and %s (%s) disagree about %s; the first, %s, is written\n", g.plan.name,
                 oldFile, b, file, a, about, oldFile);
}

uint8_t alphaOf(const PngImage& p, int i) { return i < p.nAlpha ? p.alpha[i] : 255; }

// Adds the pixels of an accepted piece, settling a clash over the rectangle.
bool planRect(int layer, int order, const char* file, const MenuPiece& pc, const PngImage& p) {
    const size_t n = (size_t)pc.part.w * pc.part.h;
    for (int i = 0; i < g.plan.nRect; i++) {
        Rect& r = g.plan.rect[i];
        if (r.mode != pc.part.mode || r.u != pc.part.u || r.v != pc.part.v || r.w != pc.part.w || r.h != pc.part.h)
            continue;
        if (memcmp(r.px, p.px, n) == 0) return true;
        clash("the pixels of the same rectangle", layer, file, r.layer, r.file);
        if (layer < r.layer) {
            r.layer = layer, r.order = order;
            snprintf(r.file, sizeof r.file, "%s", file);
            memcpy(r.px, p.px, n);
        }
        return true;
    }
    if (!menuGrow(&g.plan.rect, &g.plan.capRect, g.plan.nRect, 32)) return false;
    uint8_t* px = (uint8_t*)malloc(n);
    if (!px) return false;
    memcpy(px, p.px, n);
    Rect& r = g.plan.rect[g.plan.nRect++];
    r = Rect{layer, order, {}, pc.part.mode, pc.part.u, pc.part.v, pc.part.w, pc.part.h, px};
    snprintf(r.file, sizeof r.file, "%s", file);
    return true;
}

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
    np.alt = g.plan.stage && pc.part.mode == 1;
    for (int i = 0; i < 256; i++) np.owner[i] = -1;
    for (int i = 0; i < np.n; i++) {
        memcpy(np.rgb + 3 * i, p.rgb + 3 * i, 3);
        np.alpha[i] = alphaOf(p, i);
        if (!np.alt) continue;
        np.owner[i] = (int16_t)imgPagesAltOwner(pages, np.row - 256, np.x + i);
        if (np.owner[i] < 0)
            plogLine(g.plan.tag, "%s: colour %d of %s is in no CLUT of the archive and is not written\n", g.plan.name,
                     i, file);
    }
    for (int k = 0; k < g.plan.nPal; k++) {
        Pal& old = g.plan.pal[k];
        if (old.x != np.x || old.row != np.row || old.alt != np.alt) continue;
        bool differ = false;
        for (int i = 0; i < std::min(old.n, np.n) && !differ; i++) differ = colourDiffers(old, np, i);
        if (differ) {
            clash("the palette at the same place", layer, file, old.layer, old.file);
            if (layer < old.layer) old = np;
        } else if (np.n > old.n) {
            np.layer = std::min(np.layer, old.layer);
            old = np;
        }
        return true;
    }
    if (!menuGrow(&g.plan.pal, &g.plan.capPal, g.plan.nPal, 32)) return false;
    g.plan.pal[g.plan.nPal++] = np;
    return true;
}

// Compares an accepted piece with the disc and plans what differs: false
// when memory ran out.
bool planPiece(int layer, int order, const char* rel, const char* file, const MenuPiece& pc, const PngImage& p,
               const ImgPages* pages) {
    const size_t n = (size_t)pc.part.w * pc.part.h;
    uint8_t* disc = (uint8_t*)malloc(n);
    uint16_t pal[256] = {};
    if (!disc) return false;
    int outside = 0;
    imgPartPixels(pages, &pc.part, disc, &outside);
    imgPartPalette(pages, &pc.part, pc.row, pal, nullptr);
    bool pixels = g.writeAll || memcmp(disc, p.px, n) != 0, colours = g.writeAll;
    free(disc);
    for (int i = 0; i < std::min(p.nPal, 256) && !colours; i++)
        colours = imgColor16(p.rgb + 3 * i, alphaOf(p, i), pal[i]) != pal[i];
    if (!pixels && !colours) {
        g.totals.equal++;
        return true;
    }
    char from[80];
    layerName(layer, from, sizeof from);
    plogLine(g.plan.tag, "override %s (%s) from %s\n", rel,
             pixels && colours ? "pixels and colours" : pixels ? "pixels" : "colours", from);
    return (!pixels || planRect(layer, order, file, pc, p)) && (!colours || planPal(layer, order, file, pc, p, pages));
}

bool isPieceName(const MenuPiece* pcs, int n, const char* name) {
    char f[24];
    for (int i = 0; i < n; i++)
        if (menuPieceFile(&pcs[i], f, sizeof f) == 0 && strcasecmp(f, name) == 0) return true;
    return false;
}

void validate(const MenuPiece* pcs, int n) {
    const int layers = assetLayerCount();
    for (int l = 0; l < layers; l++) {
        AssetLayer al;
        char dir[PATH_CAP];
        if (!assetLayerAt(l, &al) || al.mod < 0 || !assetModDir(al.mod, g.plan.topic, g.plan.dir, dir, sizeof dir))
            continue;
        DIR* d = opendir(dir);
        for (dirent* e = d ? readdir(d) : nullptr; e; e = readdir(d)) {
            const char* nm = e->d_name;
            // The exporter's own document may come along when a mod copies the folder.
            if (nm[0] == '.' || strcasecmp(nm, "menu.json") == 0 || strcasecmp(nm, "objects.json") == 0 ||
                isPieceName(pcs, n, nm))
                continue;
            plogLine(g.plan.tag,
                     "%s/%s ignored: no piece of %s is called that (the pieces are the files of its piece list)\n", dir,
                     nm, g.plan.name);
        }
        if (d) closedir(d);
    }
    for (int i = 0; i < n; i++) {
        char f[24], rel[96], path[PATH_CAP], winner[80] = "";
        menuPieceFile(&pcs[i], f, sizeof f);
        snprintf(rel, sizeof rel, "%s/%s", g.plan.dir, f);
        for (int l = 0; l < layers; l++) {
            AssetLayer al;
            if (!assetLayerAt(l, &al) || al.mod < 0 || !assetLayerFile(&al, g.plan.topic, rel, path, sizeof path))
                continue;
            if (!winner[0])
                snprintf(winner, sizeof winner, "%s", al.label);
            else
                plogLine(g.plan.tag, "%s ignored: the piece is also in %s, which loads later and wins\n", path, winner);
        }
    }
}

// Builds the plan over the pieces: false when it must be dropped.
bool buildPlan(const uint8_t* file, size_t len, const MenuPiece* pcs, int n) {
    ImgPages* pages = nullptr;
    bool ok = true;
    const int layers = assetLayerCount();
    for (int i = 0; i < n && ok; i++) {
        char f[24], rel[96];
        menuPieceFile(&pcs[i], f, sizeof f);
        snprintf(rel, sizeof rel, "%s/%s", g.plan.dir, f);
        for (int l = 0; l < layers && ok; l++) {
            AssetLayer al;
            char path[PATH_CAP];
            uint8_t* bytes = nullptr;
            size_t blen = 0;
            if (!assetLayerAt(l, &al) || !assetLayerFile(&al, g.plan.topic, rel, path, sizeof path) ||
                tdReadFile(path, &bytes, &blen) != 0)
                continue;
            if (al.mod < 0 && !menuPackDataFileEdited(g.plan.tag, g.plan.topic, rel, bytes, blen)) {
                free(bytes);
                continue;
            }
            if (!pages && !(pages = g.plan.stage ? imgStagePagesOpen(file, len) : imgPagesOpen(file, len))) {
                free(bytes);
                return false;
            }
            if (const char* why = menuPieceReason(pages, &pcs[i])) {
                plogLine(g.plan.tag, "%s ignored: the piece has no PNG on the disc (%s)\n", path, why);
                free(bytes);
                break;
            }
            PngImage p;
            int reducedFrom = 0;
            const int rc = checkPng(path, bytes, blen, pcs[i], &p, &reducedFrom);
            free(bytes);
            if (rc != 0) {
                g.totals.rejected++;
                continue;
            }
            g.totals.pieces++;
            if (reducedFrom) {
                plogLine(g.plan.tag, "%s: %d colours reduced to %d\n", path, reducedFrom, pcs[i].part.mode ? 256 : 16);
                g.totals.reduced++;
            }
            ok = planPiece(l, i, rel, f, pcs[i], p, pages);
            pngImageFree(&p);
            break;
        }
    }
    for (int k = 0; k < PAGES; k++) {
        g.plan.pageW[k] = g.plan.pageH[k] = 0;
        if (pages) imgPageSize(pages, k, &g.plan.pageW[k], &g.plan.pageH[k]);
    }
    imgPagesFree(pages);
    std::sort(g.plan.rect, g.plan.rect + g.plan.nRect,
              [](const Rect& a, const Rect& b) { return a.layer != b.layer ? a.layer > b.layer : a.order < b.order; });
    std::sort(g.plan.pal, g.plan.pal + g.plan.nPal,
              [](const Pal& a, const Pal& b) { return a.layer != b.layer ? a.layer > b.layer : a.order < b.order; });
    return ok;
}


// Writes one colour over the halfword at p; true when it changed.
bool putColour(uint8_t* p, const Pal& pal, int i) {
    const uint16_t old = leU16(p), now = imgColor16(pal.rgb + 3 * i, pal.alpha[i], old);
    g.totals.halfwordsWritten++;
    if (now == old) return false;
    leSet16(p, now);
    g.totals.halfwordsChanged++;
    return true;
}

bool patchAltCluts(const ImgTim& t, uint8_t* clut) {
    const int me = g.cluts++;
    bool changed = false;
    for (int k = 0; k < g.plan.nPal; k++) {
        const Pal& pal = g.plan.pal[k];
        const int r = pal.row - 256;
        if (!pal.alt || r < 0 || r >= t.ch) continue;
        for (int i = 0; i < pal.n; i++) {
            const int c = pal.x + i;
            if (pal.owner[i] != me || c < 0 || c >= t.cw) continue;
            changed |= putColour(clut + 2 * ((size_t)r * t.cw + c), pal, i);
        }
    }
    return changed;
}

bool patchPage(const ImgTim& t, uint8_t* img, int page) {
    bool changed = false;
    for (int k = 0; k < g.plan.nRect; k++) {
        const Rect& r = g.plan.rect[k];
        const int per = r.mode == 1 ? 2 : 4, bits = 16 / per;
        const int start = page * (r.mode == 1 ? 128 : 256), end = start + per * std::min(t.iw, 64);
        for (int y = 0; y < r.h; y++) {
            const int v = r.v + y;
            if (v < 0 || v >= t.ih) continue;
            for (int x = 0; x < r.w; x++) {
                const int u = r.u + x;
                if (u < start || u >= end) continue;
                uint8_t* hw = img + 2 * ((size_t)v * t.iw + (size_t)(u - start) / per);
                const int shift = (u % per) * bits, mask = (per == 2 ? 0xFF : 0xF) << shift;
                const uint16_t old = leU16(hw), now = (uint16_t)((old & ~mask) | (r.px[(size_t)y * r.w + x] << shift));
                g.totals.texelsWritten++;
                if (now == old) continue;
                leSet16(hw, now);
                g.totals.texelsChanged++;
                changed = true;
            }
        }
    }
    for (int k = 0; k < g.plan.nPal; k++) {
        const Pal& pal = g.plan.pal[k];
        if (pal.alt || pal.row < 0 || pal.row >= t.ih) continue;
        for (int i = 0; i < pal.n; i++) {
            const int c = pal.x + i;
            if (c < 0 || c / 64 != page || c % 64 >= t.iw) continue;
            changed |= putColour(img + 2 * ((size_t)pal.row * t.iw + c % 64), pal, i);
        }
    }
    return changed;
}

int hookBegin(const char* discPath, const uint8_t* file, size_t len, const uint8_t* sheet, size_t sheetLen) {
    planFree();
    char name[MENU_NAME_MAX + 1];
    if (!sheet || assetLayerCount() < 1 || !menuScreenName(discPath, name, sizeof name)) return 0;
    const PackSource src = {"menus", "menus", name, name, 0};
    return menuPackBegin(&src, file, len, sheet, sheetLen);
}

int hookPatch(const char*, const int* chain, int depth, uint8_t* tim, size_t len) {
    return menuPackPatch(chain, depth, tim, len);
}

void hookEnd(const char*) { planFree(); }

}  // namespace

void menuPackStart() {
    planFree();
    mansFree();
    const ImgMenuHooks hooks = {hookBegin, hookPatch, hookEnd};
    imgSetMenuHooks(&hooks);
}

void menuPackReset() {
    imgSetMenuHooks(nullptr);
    planFree();
    mansFree();
    g.totals = MenuPackStats{};
    g.writeAll = g.validating = 0;
}

void menuPackTotals(MenuPackStats* out) {
    if (out) *out = g.totals;
}

void menuPackWriteUnchanged(int on) { g.writeAll = on ? 1 : 0; }
void menuPackValidating(int on) { g.validating = on ? 1 : 0; }

int menuPackDataFileEdited(const char* tag, const char* topic, const char* rel, const uint8_t* bytes, size_t len) {
    TopicMan* m = nullptr;
    for (TopicMan& t : g.mans)
        if (!m && t.topic[0] && strcmp(t.topic, topic) == 0) m = &t;
    for (TopicMan& t : g.mans)
        if (!m && !t.topic[0]) {
            m = &t;
            snprintf(m->topic, sizeof m->topic, "%s", topic);
            expManInit(&m->man, topic);
            char path[PATH_CAP];
            if (const char* data = assetDataDir())
                if (snprintf(path, sizeof path, "%s/%s/manifest.json", data, topic) < (int)sizeof path)
                    expManRead(tag, path, &m->man);
        }
    if (!m) return 0;
    char hex[17];
    tdHashHex(tdHash(bytes, len), hex);
    const char* was = tdManifestFind(&m->man, rel);
    return !was || strcmp(was, hex) != 0 ? 1 : 0;
}

int menuPackBegin(const PackSource* src, const uint8_t* file, size_t len, const uint8_t* sheet, size_t sheetLen) {
    planFree();
    if (!src) return 0;
    g.plan.tag = src->tag, g.plan.topic = src->topic, g.plan.stage = src->stage;
    snprintf(g.plan.name, sizeof g.plan.name, "%s", src->name);
    snprintf(g.plan.dir, sizeof g.plan.dir, "%s", src->dir);
    g.totals.screens++;
    MenuPiece* pcs = nullptr;
    const int n = menuSheetPieces(sheet, sheetLen, &pcs);
    if (g.validating) validate(pcs, n > 0 ? n : 0);
    const bool ok = n > 0 && buildPlan(file, len, pcs, n);
    free(pcs);
    g.active = ok && (g.plan.nRect > 0 || g.plan.nPal > 0);
    if (!g.active) planFree();
    return g.active;
}

int menuPackPatch(const int* chain, int depth, uint8_t* tim, size_t len) {
    ImgTim t;
    if (!g.active || !tim || imgTimParse(tim, len, &t) != 0) return 0;
    bool changed = false;
    if (g.plan.stage && t.clut && t.mode < 2) changed |= patchAltCluts(t, tim + (t.clut - tim));
    if (!chain || depth < 1) return changed;
    const int page = chain[depth - 1];
    if (page < 0 || page >= PAGES || (g.patched >> page & 1) || !(t.mode == 2 || g.plan.stage) ||
        t.iw != g.plan.pageW[page] || t.ih != g.plan.pageH[page])
        return changed;
    g.patched |= 1 << page;
    changed |= patchPage(t, tim + (t.img - tim), page);
    return changed;
}

void menuPackEnd() { planFree(); }
