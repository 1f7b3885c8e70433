// The partner art packer: the disc partners' portraits and icons, edited in
// the data folder or given by mods, written into the texture pages of the
// seven menu screens that carry them whenever the image layer loads those
// pages; and where an edited or mod field sprite of a partner lies. A data
// folder file counts only once it differs from what the export wrote.
#include "pc/partner_pack.h"

#include "pc/ext_chunk_io.h"
#include "pc/file_limits.h"
#include "pc/images.h"
#include "pc/manifest.h"
#include "pc/mod_overrides.h"
#include "pc/mod_walk.h"
#include "pc/mods.h"
#include "pc/partner_art.h"
#include "pc/partner_export.h"
#include "pc/pfs.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "shared/le_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>

namespace {

// Keeps replacement portraits and icons in memory and copies them into menu texture pages as those
// are loaded. pbStart settles the partner keys, registers the hooks and takes, for each keyed
// partner, the first picture the asset layers offer that passes its checks. For a page file,
// partnerHookBegin stores which sheet entry describes it, and partnerHookPatch then hands that
// sheet and the art to pbRepackPage, so begin has to run before patch. The two field hooks just
// turn a partner's key into a path. The struct below is the state they share.
struct {
    char key[PE_PARTNERS][PE_NAME_CAP];
    bool haveKeys;
    PaArt portrait[PE_PARTNERS], icon[PE_PARTNERS];
    char portraitFile[PE_PARTNERS][1400], iconFile[PE_PARTNERS][1400];
    bool hasPortrait[PE_PARTNERS], hasIcon[PE_PARTNERS];
    bool anyArt;
    int entry;
    TdManifest man;
    bool manLoaded;
} gPartnerPack;

// Runs at the start of pbStart, the first time on a zeroed struct, and again from pbReset.
// Dropping the manifest along with the art makes the next pbDataFileEdited read it from disk
// again. The keys stay, because pbStart fetches them only when none is set.
void freeArt() {
    for (int p = 0; p < PE_PARTNERS; p++) {
        if (gPartnerPack.hasPortrait[p]) paFree(&gPartnerPack.portrait[p]);
        if (gPartnerPack.hasIcon[p]) paFree(&gPartnerPack.icon[p]);
        gPartnerPack.hasPortrait[p] = gPartnerPack.hasIcon[p] = false;
    }
    gPartnerPack.anyArt = false;
    tdManifestFree(&gPartnerPack.man);
    gPartnerPack.manLoaded = false;
}

void keysFromDisc() {
    const PfsFile* f = pfsDiscIsOpen() ? pfsFindPath("AAA/DAT/COUNTRY/ENG/ESVSKNAM.BIN") : nullptr;
    uint8_t* bytes = f && f->size ? pfsDiscRead(f->lba, f->size) : nullptr;
    if (!bytes) return;
    peNamesFromText(bytes, f->size, gPartnerPack.key);
    free(bytes);
    // One non-empty key is enough to set this, so code that deals with a single partner still has
    // to test that partner's own key.
    gPartnerPack.haveKeys = false;
    for (auto& k : gPartnerPack.key) gPartnerPack.haveKeys |= k[0] != 0;
}

const TdManifest* manifest() {
    if (!gPartnerPack.manLoaded) {
        // Set before the read is tried, so a missing data folder or a failed read is not tried
        // again for every file; freeArt clears it.
        gPartnerPack.manLoaded = true;
        const char* data = assetDataDir();
        char path[1200];
        if (data && snprintf(path, sizeof path, "%s/partners/manifest.json", data) < (int)sizeof path)
            expManRead(kLogPartners, path, &gPartnerPack.man);
    }
    return &gPartnerPack.man;
}

// The art of a partner from a picture's bytes, as an original partner's
// must be (a portrait of cells cells): 0, or -1 with why.
int artOf(const uint8_t* bytes, size_t len, bool icon, int cells, PaArt* out, int* reduced, char* why, size_t cap) {
    const int rc = paFromPngFit(bytes, len, icon, out, reduced, why, cap);
    // Icons skip the cell count, which is why loadArt can pass 0 cells for them.
    if (rc != 0 || icon || out->cells == cells) return rc;
    snprintf(why, cap, "an original partner's portrait has exactly %d cells of %dx%d, this one has %d", cells, PE_CELL,
             PE_CELL, out->cells);
    // Callers free the art only on a result of 0, so a picture refused here has to be released
    // here.
    paFree(out);
    return -1;
}

struct ArtRule {
    bool icon;
    int cells;
};

// Whether the picture at path is art the packer takes, asked in silence of
// the mods passed over.
int artTakes(void* ctx, const char* path) {
    const ArtRule* r = (const ArtRule*)ctx;
    uint8_t* bytes = nullptr;
    size_t len = 0;
    if (imgPictureRead(path, &bytes, &len, nullptr, 0) <= 0) return 0;
    PaArt art;
    int reduced = 0;
    char why[200];
    const int rc = artOf(bytes, len, r->icon, r->cells, &art, &reduced, why, sizeof why);
    free(bytes);
    // Only the verdict is wanted, so the art just decoded is dropped at once.
    if (rc == 0) paFree(&art);
    return rc == 0;
}

// Walks the asset layers from index 0 and stops at the first picture that can be read and passes
// artOf. On success the caller owns the art in out, and from holds its path for the messages of
// artFits.
bool loadArt(int p, const char* file, bool icon, int cells, PaArt* out, char from[1400]) {
    char rel[160];
    // A result as large as the buffer means the path was cut short, and a cut path could name
    // another file.
    if (snprintf(rel, sizeof rel, "%s/%s", gPartnerPack.key[p], file) >= (int)sizeof rel) return false;
    AssetLayer l;
    for (int i = 0; assetLayerAt(i, &l); i++) {
        char path[1400];
        if (!assetLayerFile(&l, "partners", rel, path, sizeof path)) continue;
        uint8_t* bytes = nullptr;
        size_t len = 0;
        if (imgPictureRead(path, &bytes, &len, nullptr, 0) <= 0) continue;
        // A negative mod marks the data folder. Its untouched export is passed over here,
        // otherwise it would count as an override and hide the layers after it.
        if (l.mod < 0 && !pbDataFileEdited(rel, bytes, len)) {
            free(bytes);
            continue;
        }
        char why[200];
        int reduced = 0;
        const int rc = artOf(bytes, len, icon, cells, out, &reduced, why, sizeof why);
        free(bytes);
        if (rc != 0) {
            plogLine(kLogPartners, "%s rejected: %s\n", path, why);
            // A refused picture does not end the search; a later layer may still supply a usable
            // one.
            continue;
        }
        if (reduced) plogLine(kLogPartners, "%s: %d colours reduced to 16 (a 4-bit palette holds 16)\n", path, reduced);
        plogLine(kLogPartners, "override %s from %s\n", rel, l.label);
        ArtRule rule = {icon, cells};
        modsOverrideOfLayerFile(path, i, "partners", rel, artTakes, &rule);
        snprintf(from, 1400, "%s", path);
        return true;
    }
    return false;
}

// One cell of a strip into the page, keeping the other texels of each word;
// on page 0 also the cell's palette. The number of writes.
int writeFrame(uint8_t* tim, const ImgTim& t, int page, const PeFrame& f, const PaArt& a, int cell) {
    int n = 0;
    const size_t at = (size_t)(t.img - tim);
    // u counts texels across pages 256 wide: u = 300 is page 1, column 44.
    const int col = f.u % 256;
    // The u >= 0 test is needed because division rounds toward zero, so u = -5 would pass as page
    // 0. iw counts 16-bit words of four texels each, hence 4 * iw for the width.
    if (f.u / 256 == page && f.u >= 0 && f.v >= 0 && col + f.w <= 4 * t.iw && f.v + f.h <= t.ih) {
        for (int y = 0; y < f.h; y++)
            for (int x = 0; x < f.w; x++) {
                const int sx = x + cell * a.w;
                // The strip holds its cells side by side, four texels to a word. With cells 16
                // wide, x = 1 of cell 2 is texel 33: word 8, shifted right by 4.
                const int v = (a.img[(size_t)y * a.rowHw + sx / 4] >> (4 * (sx % 4))) & 15;
                uint8_t* w = tim + at + 2 * ((size_t)(f.v + y) * t.iw + (col + x) / 4);
                const int shift = 4 * ((f.u + x) % 4);
                // Clears and refills one 4-bit field. When (u + x) % 4 is 2 the shift is 8, so
                // bits 8 to 11 change and the other three texels keep their values.
                leSet16(w, (leU16(w) & ~(15u << shift)) | (uint32_t)v << shift);
            }
        n++;
    }
    // The palette lies on page 0 whichever page holds the texels. A cell on page 1 is therefore
    // finished by two calls, one for each page, while a cell on page 0 returns 2 from a single
    // call.
    const int row = f.row + f.clutY;
    if (page == 0 && row >= 0 && row < t.ih && f.clutX >= 0 && f.clutX + 16 <= t.iw) {
        for (int c = 0; c < 16; c++) leSet16(tim + at + 2 * ((size_t)row * t.iw + f.clutX + c), a.pal[c]);
        n++;
    }
    return n;
}

// A picture's rows are read for every row of its frames: a picture of
// another height, or with rows shorter than its cells, is refused with its
// file named, each time a page would take it.
bool artFits(const PaArt* a, const char* file, const char* what, int partner, int w, int h, int page) {
    const char* name = file ? file : "(unnamed picture)";
    if (a->h != h) {
        plogLine(kLogPartners, "%s not written into page %d: partner %d's %s must be %d pixels high, this one is %d\n", name,
                 page, partner, what, h, a->h);
        return false;
    }
    // A word holds four texels, so two cells 48 wide need rows of at least 24 words. Shorter rows
    // would let writeFrame read into the next row or past the picture's end.
    if (!a->img || a->rowHw < 0 || (long)a->rowHw * 4 < (long)a->cells * w) {
        plogLine(kLogPartners, "%s not written into page %d: its rows are shorter than its %d cells\n", name, page, a->cells);
        return false;
    }
    return true;
}

// With no art loaded the path is not even looked up. When it matches a screen, the stored entry is
// what partnerHookPatch uses next.
int partnerHookBegin(const char* discPath) {
    return gPartnerPack.anyArt && peScreenOfPages(discPath, &gPartnerPack.entry) >= 0;
}

int partnerHookPatch(const char* discPath, const int* chain, int depth, uint8_t* tim, size_t len, const uint8_t* sheet,
              size_t sheetLen) {
    // The second chain number is the page, 0 to 3. The sheet must be long enough to hold the
    // offset of the chosen entry: entry 3 needs 16 bytes.
    if (depth != 2 || chain[0] != 0 || chain[1] < 0 || chain[1] > 3 || !sheet ||
        sheetLen < 4 * ((size_t)gPartnerPack.entry + 1))
        return 0;
    // The sheet file opens with 32-bit offsets, so entry 3 is read at byte 12.
    const uint32_t off = leU32(sheet + 4 * gPartnerPack.entry);
    if (off >= sheetLen) return 0;
    PbArt art[PE_PARTNERS];
    for (int p = 0; p < PE_PARTNERS; p++)
        art[p] = PbArt{gPartnerPack.hasPortrait[p] ? &gPartnerPack.portrait[p] : nullptr,
                       gPartnerPack.hasIcon[p] ? &gPartnerPack.icon[p] : nullptr, gPartnerPack.portraitFile[p],
                       gPartnerPack.iconFile[p]};
    const int n = pbRepackPage(tim, len, chain[1], sheet + off, sheetLen - off, art);
    if (n && plogOn(kLogPartners, PLOG_MODS))
        plogLine(kLogPartners, "repack %s page %d: %d cells and palettes rewritten\n", discPath, chain[1], n);
    return n > 0;
}

int fieldDirHook(int partner, int mod, char* path, size_t cap) {
    char rel[160];
    return gPartnerPack.haveKeys && partner >= 0 && partner < PE_PARTNERS && gPartnerPack.key[partner][0] &&
           snprintf(rel, sizeof rel, "%s/field", gPartnerPack.key[partner]) < (int)sizeof rel &&
           assetModDir(mod, "partners", rel, path, cap);
}

int fieldFileHook(int partner, const AssetLayer* layer, const char* frameFile, char* path, size_t cap) {
    if (!gPartnerPack.haveKeys || partner < 0 || partner >= PE_PARTNERS || !gPartnerPack.key[partner][0] || !frameFile)
        return 0;
    char rel[160];
    if (snprintf(rel, sizeof rel, "%s/field/%s", gPartnerPack.key[partner], frameFile) >= (int)sizeof rel ||
        !assetLayerFile(layer, "partners", rel, path, cap))
        return 0;
    // A mod's file counts as it is; one in the data folder must also differ from the export.
    if (layer->mod >= 0) return 1;
    uint8_t* bytes = nullptr;
    size_t len = 0;
    // One that cannot be read is no frame the export wrote: its reader says why.
    const int got = fileReadWhole(path, FILE_PICTURE, &bytes, &len, nullptr, 0);
    if (got <= 0) return got < 0;
    const int edited = pbDataFileEdited(rel, bytes, len);
    free(bytes);
    return edited;
}

// The visitor overwrites edited for each file it compares, so the result holds only because the
// walk stops at the first true.
struct EditedWalk {
    const char* key;
    bool edited;
};

// A file of the partner's exported folder that is not as the export wrote it.
int editedVisit(void* ctx, const ModWalkEntry& e) {
    EditedWalk* w = (EditedWalk*)ctx;
    // The partner.json at the top of the folder, in any letter case, does not count as an edit.
    if (e.depth == 1 && strcasecmp(e.name, "partner.json") == 0) return MW_PASS;
    if (e.dir) return MW_ENTER;
    struct stat st;
    if (stat(e.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return MW_PASS;
    // The manifest lists files relative to the partners folder, so the key goes in front of the
    // walked path.
    const std::string sub = std::string(w->key) + "/" + e.rel;
    uint8_t* bytes = nullptr;
    size_t len = 0;
    // One past the limit of any file the export writes here is no file it wrote.
    w->edited = fileReadWhole(e.path.c_str(), FILE_PICTURE, &bytes, &len, nullptr, 0) <= 0 ||
                pbDataFileEdited(sub.c_str(), bytes, len);
    free(bytes);
    return w->edited ? MW_STOP : MW_PASS;
}

}  // namespace

int pbStart() {
    freeArt();
    // Keys given earlier through pbSetKeys win over the disc's names.
    if (!gPartnerPack.haveKeys) keysFromDisc();
    const ImgPartnerHooks hooks = {partnerHookBegin, partnerHookPatch, fieldFileHook, fieldDirHook};
    imgSetPartnerHooks(&hooks);
    int n = 0;
    for (int p = 0; p < PE_PARTNERS; p++) {
        if (!gPartnerPack.key[p][0]) continue;
        gPartnerPack.hasPortrait[p] = loadArt(p, "portrait.png", false, peLayout(p)->portraitCells,
                                              &gPartnerPack.portrait[p], gPartnerPack.portraitFile[p]);
        gPartnerPack.hasIcon[p] = loadArt(p, "icon.png", true, 0, &gPartnerPack.icon[p], gPartnerPack.iconFile[p]);
        // A partner with both portrait and icon counts once: the result is the number of partners
        // with art, not of pictures.
        n += gPartnerPack.hasPortrait[p] || gPartnerPack.hasIcon[p];
    }
    gPartnerPack.anyArt = n > 0;
    return n;
}

// The hooks go first, so no page load can reach art that is being freed. Clearing the keys makes
// the next pbStart read them from the disc.
void pbReset() {
    imgSetPartnerHooks(nullptr);
    freeArt();
    pbSetKeys(nullptr);
}

// A null array or a null entry gives empty keys. Art already loaded under the old keys stays until
// pbStart or pbReset runs.
void pbSetKeys(const char* const keys[8]) {
    gPartnerPack.haveKeys = false;
    for (int p = 0; p < PE_PARTNERS; p++) {
        snprintf(gPartnerPack.key[p], PE_NAME_CAP, "%s", keys && keys[p] ? keys[p] : "");
        gPartnerPack.haveKeys |= gPartnerPack.key[p][0] != 0;
    }
}

// The pointer leads into the shared state, so its text changes with the next pbSetKeys.
const char* pbOriginalKey(int p) {
    return gPartnerPack.haveKeys && p >= 0 && p < PE_PARTNERS && gPartnerPack.key[p][0] ? gPartnerPack.key[p] : nullptr;
}

// Compares content, not file times: the hash of the given bytes is set against the manifest's
// entry for the same relative path.
int pbDataFileEdited(const char* rel, const uint8_t* bytes, size_t len) {
    char cur[17];
    tdHashHex(tdHash(bytes, len), cur);
    return tdFileState(1, rel ? tdManifestFind(manifest(), rel) : nullptr, cur) == TD_FILE_EDITED;
}

int pbDataFolderEdited(const char* key) {
    const char* data = assetDataDir();
    char dir[1200];
    // An empty key is refused because the path would then name the whole partners folder.
    if (!key || !key[0] || !data || snprintf(dir, sizeof dir, "%s/partners/%s", data, key) >= (int)sizeof dir)
        return 0;
    EditedWalk w = {key, false};
    ModWalk walk = {data, nullptr, 7, 0, editedVisit, &w, {}};
    modWalkRun(&walk, dir);
    return w.edited;
}

int pbRepackPage(uint8_t* tim, size_t len, int page, const uint8_t* sheet, size_t sheetLen, const PbArt art[8]) {
    ImgTim t;
    // The page must be a 16-bit TIM; its 4-bit texels are packed four to a pixel, as writeFrame
    // expects.
    if (!tim || imgTimParse(tim, len, &t) != 0 || t.mode != 2 || !art) return 0;
    int n = 0;
    for (int p = 0; p < PE_PARTNERS; p++) {
        const PeLayout* l = peLayout(p);
        PeFrame f;
        const PaArt* a = art[p].portrait;
        // Art whose cell count or width differs from the layout is left out without a message,
        // while artFits reports a wrong height or short rows. Frames are then checked one by one,
        // so one that does not match leaves the others to be written.
        if (a && a->cells == l->portraitCells && a->w == PE_CELL &&
            artFits(a, art[p].portraitFile, "portrait", p, PE_CELL, PE_CELL, page))
            for (int c = 0; c < a->cells; c++)
                if (peSheetFrame(sheet, sheetLen, l->portraitFirst + c, &f) && f.parts == 1 && f.mode == 0 &&
                    f.w == PE_CELL && f.h == PE_CELL)
                    n += writeFrame(tim, t, page, f, *a, c);
        a = art[p].icon;
        if (a && a->w == PE_ICON_W && artFits(a, art[p].iconFile, "icon", p, PE_ICON_W, PE_ICON_H, page) &&
            peSheetFrame(sheet, sheetLen, l->iconFrame, &f) && f.parts == 1 &&
            f.mode == 0 && f.w == PE_ICON_W && f.h == PE_ICON_H)
            n += writeFrame(tim, t, page, f, *a, 0);
    }
    return n;
}
