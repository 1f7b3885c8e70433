// The portraits and icons of added partners: loaded once when the partners
// are published, placed in the port's texture band, uploaded again after
// every menu load (the menus reset texture memory), and drawn in place of
// the base partner's art. A partner without art of its own keeps its base's.
#include "pc/partner_art.h"

#include "engine/sprite.h"
#include "libgpu.h"
#include "pc/file_limits.h"
#include "pc/partner_registry.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/spr_bank.h"
#include "shared/le_bytes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {


// Everything held for one added partner. It starts zeroed, so a null art.img means no portrait and
// hasIcon 0 means no icon; either can be present without the other.
struct Art {
    PaArt art;
    SprSlot slot;
    PaSheet sheet[PA_CELLS_MAX];
    int hasIcon;
    PaArt icon;
    SprSlot iconSlot;
    PaSheet iconSheet;
};

Art* sArt[PA_PARTNERS];
SprVram sVram;

bool added(int partner) { return partner >= PA_FIRST && partner < PA_PARTNERS; }

// Gives null both for a number outside the added range and for a partner with nothing loaded, so
// callers need one test.
Art* artOf(int partner) { return added(partner) ? sArt[partner] : nullptr; }

// Loads the portrait (icon false) or the icon of an added partner.
int load(int partner, const char* file, const char* name, bool icon) {
    if (!added(partner) || !file) return -1;
    // A second picture of the same kind is refused, because storing it would lose the first one's
    // pixel buffer and VRAM slot.
    if (Art* a = sArt[partner]; a && (icon ? a->hasIcon : a->art.img != nullptr)) return -1;
    const char* what = icon ? "icon" : "art";
    const char* base = icon ? "the base's icon" : "the base's art";
    if (!name) name = "?";
    uint8_t* data = nullptr;
    size_t len = 0;
    char fault[160];
    if (fileReadWhole(file, FILE_PICTURE, &data, &len, fault, sizeof fault) <= 0) {
        plogLine(kLogPartners, "%s %s of %s rejected: %s; %s stands in\n", what, file, name,
                 errno == EFBIG ? fault : "cannot read it", base);
        return -1;
    }
    // The record stays if a later step fails. That does no harm: its fields still say that the
    // picture is absent, and the other kind can use the record.
    if (!sArt[partner]) sArt[partner] = (Art*)calloc(1, sizeof(Art));
    Art* a = sArt[partner];
    PaArt pic = {};
    int reducedFrom = 0;
    // The preset text is what gets logged when the record could not be allocated and the converter
    // was not called.
    char why[200] = "out of memory";
    const int rc = a ? paFromPngFit(data, len, icon, &pic, &reducedFrom, why, sizeof why) : -1;
    free(data);
    if (rc != 0) {
        plogLine(kLogPartners, "%s %s of %s rejected: %s; %s stands in\n", what, file, name, why, base);
        return -1;
    }
    if (reducedFrom)
        plogLine(kLogPartners, "%s %s of %s: %d colours reduced to 16 (a 4-bit palette holds 16)\n", what, file, name,
                 reducedFrom);
    SprSlot slot;
    // The slot is asked for in pixels across all cells. If none is left, the converted picture has
    // no owner yet and must be freed here.
    if (sprVramAlloc(&sVram, pic.cells * pic.w, pic.h, &slot) != 0) {
        plogLine(kLogPartners, "%s %s of %s rejected: the port's VRAM band has no room left; %s stands in\n", what, file,
                 name, base);
        paFree(&pic);
        return -1;
    }
    // The sheets store the palette position relative to the slot's page, since drawOn makes slot.x
    // and slot.y the texture origin. With slot.x 640 and slot.clutX 656 the stored value is 16.
    const int clutX = slot.clutX - slot.x, clutY = slot.clutY - slot.y;
    if (icon) {
        a->icon = pic;
        a->iconSlot = slot;
        a->hasIcon = 1;
        paSheetBuildSize(&a->iconSheet, 0, PA_ICON_W, PA_ICON_H, slot.u, slot.v, clutX, clutY, 0, 0);
        if (plogOn(kLogPartners, PLOG_MODS))
            plogLine(kLogPartners, "icon %s of %s: at VRAM (%d, %d), palette (%d, %d)\n", file, name, slot.imageX,
                     slot.imageY, slot.clutX, slot.clutY);
        return 0;
    }
    a->art = pic;
    a->slot = slot;
    // Each cell gets its own sheet, so an animation step is drawn by choosing a sheet and the
    // frame number stays 0.
    for (int c = 0; c < pic.cells; c++) paSheetBuild(&a->sheet[c], c, slot.u, slot.v, clutX, clutY, 2, 2);
    if (plogOn(kLogPartners, PLOG_MODS))
        plogLine(kLogPartners, "art %s of %s: %d cell(s) at VRAM (%d, %d), palette (%d, %d)\n", file, name, pic.cells,
                 slot.imageX, slot.imageY, slot.clutX, slot.clutY);
    return 0;
}

void upload(const PaArt& pic, const SprSlot& slot) {
    // A full row of 16 colours is sent even for a smaller palette; the converter left the
    // remaining entries zero.
    RECT clut = {(short)slot.clutX, (short)slot.clutY, 16, 1};
    LoadImage(&clut, pic.pal);
    // The width is rowHw because LoadImage measures VRAM in 16-bit words, which hold four of these
    // pixels each.
    RECT image = {(short)slot.imageX, (short)slot.imageY, (short)pic.rowHw, (short)pic.h};
    LoadImage(&image, pic.img);
}

// Draws sheet frame 0 with the drawer's texture page set to the slot's page.
void drawOn(SpriteDrawer* sprite, const PaSheet* sheet, const SprSlot& slot, int x, int y) {
    sprite->bind(sprite);
    // Read after bind, so what is put back below is the state bind left. Without the restore,
    // later sprites from the same drawer would read from this partner's texture page.
    const int32_t tx = sprite->tpageX, ty = sprite->tpageY, cx = sprite->clutX, cy = sprite->clutY;
    const int32_t row = sprite->clutRow;
    sprite->setTexture(slot.x, slot.y);
    sprite->setClutRow(0);
    sprite->draw((const uint8_t*)sheet, 0, x, y);
    sprite->tpageX = tx, sprite->tpageY = ty, sprite->clutX = cx, sprite->clutY = cy;
    sprite->setClutRow(row);
}


}  // namespace

int pcPartnerArtLoad(int partner, const char* file, const char* name) { return load(partner, file, name, false); }
int pcPartnerIconLoad(int partner, const char* file, const char* name) { return load(partner, file, name, true); }

// Records and VRAM slots are dropped together, so no record can keep a slot that a later load may
// be given.
void pcPartnerArtsReset() {
    for (Art*& a : sArt) {
        if (!a) continue;
        paFree(&a->art);
        paFree(&a->icon);
        free(a);
        a = nullptr;
    }
    sprVramReset(&sVram);
}

// Sends the kept pixels again from memory without reading files or moving slots, so the sheets
// built at load stay valid. The log line appears once per call, however many partners have art.
void pcPartnerArtsUpload() {
    bool said = false;
    for (Art* a : sArt) {
        if (!a || (!a->art.img && !a->hasIcon)) continue;
        if (!said && plogOn(kLogPartners, PLOG_MODS)) plogLine(kLogPartners, "partner arts: upload\n");
        said = true;
        if (a->art.img) upload(a->art, a->slot);
        if (a->hasIcon) upload(a->icon, a->iconSlot);
    }
}

// 0 tells the caller that the partner has no portrait of its own.
int pcPartnerArtSteps(int partner) {
    const Art* a = artOf(partner);
    return a && a->art.img ? paSteps(a->art.cells) : 0;
}

// Returns 1 once it has drawn and 0 when the partner has no own portrait, which sends
// pcPartnerDraw on to the base's sheet.
int pcPartnerArtDraw(SpriteDrawer* sprite, int partner, int step, int x, int y) {
    const Art* a = artOf(partner);
    if (!sprite || !a || !a->art.img) return 0;
    drawOn(sprite, &a->sheet[paCellAt(a->art.cells, step)], a->slot, x, y);
    return 1;
}

// Makes the same choice between own art and base animation as pcPartnerDraw, so the step counter
// and the picture follow one cycle. An unknown partner goes back to step 0.
int32_t pcPartnerStepNext(int32_t partner, int32_t step) {
    if (const Art* a = artOf(partner); a && a->art.img) return paNext(a->art.cells, step);
    if (partner < 0 || partner >= pcPartnerCount()) return 0;
    return pcPartnerAnimNext(partner, step);
}

void pcPartnerDraw(SpriteDrawer* drawer, const uint8_t* sheet, int32_t partner, int32_t step, int32_t x, int32_t y) {
    if (pcPartnerArtDraw(drawer, partner, step, x, y)) return;
    // step indexes frames[] below, so it is checked here; a negative frame in that table draws
    // nothing.
    if (!drawer || partner < 0 || partner >= pcPartnerCount() || step < 0 || step >= PARTNER_ANIM_FRAMES) return;
    const int32_t frame = pcPartnerAnim(partner)->frames[step];
    if (frame < 0) return;
    drawer->bind(drawer);
    SPRITE_DRAWER->draw(sheet, frame, x, y);
}

int32_t pcPartnerIconDraw(SpriteDrawer* drawer, const uint8_t* sheet, int32_t frame, int32_t partner, int32_t x,
                          int32_t y) {
    Art* a = artOf(partner);
    if (!drawer || !a || !a->hasIcon) return 0;
    // The new icon stands where the disc icon's first part would.
    const uint8_t* rec = sheet ? spriteSheetFrame(sheet, frame) : nullptr;
    // The offset is taken from the given sheet only if the frame's first number is positive;
    // otherwise the icon is drawn exactly at x, y.
    const bool placed = rec && leS16(rec) > 0;
    a->iconSheet.frame[4] = placed ? leS16(rec + 8) : 0;
    a->iconSheet.frame[5] = placed ? leS16(rec + 10) : 0;
    drawOn(drawer, &a->iconSheet, a->iconSlot, x, y);
    return 1;
}
