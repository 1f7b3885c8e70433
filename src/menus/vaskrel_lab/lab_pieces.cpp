// Pieces every lab screen shares: its sheets and texts, the pad masks it
// reads, its sprite drawer and panel scaling, and the stats block that the
// main menu and the party exchange fill alike.
#include "menus/vaskrel_lab.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/text.h"
#include "engine/text_window.h"
#include "pc/partner_art.h"

#include <cstring>

namespace {

// Gives the lab's screens one way to reach sheets, pad, text windows and panels. Sprites share the
// single gDrawer: labDrawer sets it up with layer, depth and texture, then labPanelScale applies
// the panel's level through SPRITE_DRAWER, and only then is the frame drawn, so each sprite needs
// that order. Text windows sit in slots of the calling task and are made on first use.
SpriteDrawer gDrawer;

}  // namespace

// The key holds the file in its upper 16 bits and the entry in the lower ones, so this sheet and
// the icons are entries 0 and 1 of one file.
const uint8_t* labSheet() { return FILE_CACHE.getEntry((uint32_t)LAB_SHEET_FILE << 16 | 0); }
const uint8_t* labIconSheet() { return FILE_CACHE.getEntry((uint32_t)LAB_SHEET_FILE << 16 | 1); }
const uint8_t* labSystemSheet() { return FILE_CACHE.getEntry((uint32_t)LAB_SYSTEM_SHEET_FILE << 16 | 0); }
// Lab text goes through the checked lookup: a replaced text file may point anywhere.
void labSetString(TextWindow* w, int32_t base, int32_t id) { w->setString(w, getGameString(base, id), -1); }

uint16_t labPadPressed() { return PAD.getPressed(0); }
// Includes repeats, so a held direction keeps moving, while confirm and cancel read labPadPressed
// alone.
uint16_t labPadMoved() { return (uint16_t)(PAD.getPressed(0) | PAD.getRepeated(0)); }
uint16_t labPadHeld() { return PAD.getHeld(0); }

// Every call sets up the same gDrawer again, so a pointer from an earlier call loses its settings;
// finish one sprite before asking for the next.
SpriteDrawer* labDrawer(int32_t depth, int32_t system) {
    initSpriteDrawer(&gDrawer);
    gDrawer.setLayerId(MENU_LAYER, depth);
    if (system)
        gDrawer.setTexture(320, 0);
    else
        gDrawer.setTexture(640, 256);
    return &gDrawer;
}

SpriteDrawer* labIconDrawer(int32_t depth) {
    SpriteDrawer* drawer = labDrawer(depth, 0);
    // Must come after labDrawer, which has just chosen the plain sheet's texture.
    drawer->setTexture(320, 256);
    drawer->clutX = 640;
    drawer->clutY = 0;
    return drawer;
}

// The table ends at the first entry with id 0, so id 0 itself is never found. An unknown id gives
// -1.
int32_t labFormIcon(int32_t id) {
    for (const LabEntry* e = STGVKLAB_entries; e->id; e++)
        if (e->id == id) return e->sprite;
    return -1;
}

// Returns 0 and sets nothing at level 0, which tells the caller to skip the draw. Below
// PANEL_LEVEL_MAX the level itself is the horizontal scale, with 4096 as full size, so 2048 means
// half width.
int32_t labPanelScale(const PanelAnim* panel, int32_t pivotX, int32_t pivotY) {
    if (panel->level == 0) return 0;
    SPRITE_DRAWER->setScale(panel->level < PANEL_LEVEL_MAX ? panel->level : 4096, 4096, 4096);
    SPRITE_DRAWER->setPivot(pivotX, pivotY);
    return 1;
}

int32_t labPanelScaleV(const PanelAnim* panel, int32_t pivotX, int32_t pivotY) {
    if (panel->level == 0) return 0;
    SPRITE_DRAWER->setScale(4096, panel->level < PANEL_LEVEL_MAX ? panel->level : 4096, 4096);
    SPRITE_DRAWER->setPivot(pivotX, pivotY);
    return 1;
}

// A panel in motion is neither open nor closed, so a wait on either test lasts until the fade has
// finished.
int32_t labPanelOpen(const PanelAnim* panel) { return !panel->active && panel->level >= PANEL_LEVEL_MAX; }
int32_t labPanelClosed(const PanelAnim* panel) { return !panel->active && panel->level <= 0; }

// The style counts only on creation; a window already in the slot is just moved. On failure the
// slot stays empty and the next call tries again.
TextWindow* labWindow(Task** slot, int32_t style, int32_t x, int32_t y) {
    if (!*slot) {
        TextWindow* w = createTextWindow(MENU_LAYER, (int16_t)style, (int16_t)x, (int16_t)y);
        if (!w) return nullptr;
        w->setDepth(w, 1);
        *slot = &w->task;
    }
    TextWindow* w = (TextWindow*)*slot;
    w->setPos(w, (int16_t)x, (int16_t)y);
    return w;
}

void labHideWindow(Task* window) { labShowWindow(window, 0); }

void labShowWindow(Task* window, int32_t visible) {
    if (window) {
        TextWindow* w = (TextWindow*)window;
        w->setVisible(w, (uint8_t)visible);
    }
}

// Layout rows 0 to 4 are labels, 5 to 9 values and 10 the name, all shifted down by dy. The stats
// table maps each value row to an index in totals.stats. A negative partner gets fixed strings
// instead of numbers. The hint is only recoloured, never created.
void labFillStats(Task** labels, Task** values, Task** name, Task** hint, int32_t partner, const int32_t* stats,
                  int32_t dy) {
    for (int i = 0; i < 5; i++) {
        const LabWindowPos& row = STGVKLAB_layout[i];
        TextWindow* w = labWindow(&labels[i], 3, row.x, row.y + dy);
        if (w) labSetString(w, LAB_TEXT_BASE, row.string);
    }
    PartnerTotals totals = {};
    if (partner >= 0) GAME.funcs.computeStats(partner, &totals);
    for (int i = 0; i < 5; i++) {
        const LabWindowPos& row = STGVKLAB_layout[5 + i];
        TextWindow* w = labWindow(&values[i], 3, row.x, row.y + dy);
        if (!w) continue;
        w->setRightAlign(w, 1);
        if (partner >= 0)
            w->setNumber(w, 0, totals.stats[stats[i]]);
        else
            labSetString(w, LAB_TEXT_BASE, i == 0 ? 28 : row.string);
    }
    const LabWindowPos& row = STGVKLAB_layout[10];
    TextWindow* w = labWindow(name, 1, row.x, row.y + dy);
    TextWindow* h = hint && *hint ? (TextWindow*)*hint : nullptr;
    if (partner >= 0) {
        // A damaged record may fill its name field to the end.
        char shown[sizeof(PartnerStats::name) + 1] = {};
        memcpy(shown, GAME.funcs.getPartnerStats(partner)->name, sizeof(PartnerStats::name));
        if (w) w->setText(w, (const uint8_t*)shown);
        if (h) h->setPalette(h, 0);
    } else {
        if (w) labSetString(w, LAB_TEXT_BASE, 27);
        if (h) h->setPalette(h, 7);
    }
}

void labStepPortraits(const Lab* lab, int32_t partner, int32_t* step, int32_t* placeSteps) {
    if (partner >= 0) *step = pcPartnerStepNext(partner, *step);
    for (int i = 0; i < lab->partySize && i < LAB_PARTY_PLACES; i++) {
        int32_t placed = GAME.funcs.getPartyPartner(i);
        if (placed >= 0) placeSteps[i] = pcPartnerStepNext(placed, placeSteps[i]);
    }
}

// The scale result is not checked here, so callers skip this at level 0. Each portrait scales
// about a point 15 pixels right of its left edge: place 1 is drawn at 213 with pivot 228.
void labDrawPartyPortraits(const Lab* lab, const PanelAnim* panel, const int32_t* placeSteps, int32_t depth, int32_t y,
                           int32_t pivotY) {
    for (int i = 0; i < lab->partySize && i < LAB_PARTY_PLACES; i++) {
        int32_t partner = GAME.funcs.getPartyPartner(i);
        if (partner < 0) continue;
        SpriteDrawer* drawer = labDrawer(depth, 0);
        labPanelScale(panel, 180 + 48 * i, pivotY);
        pcPartnerDraw(drawer, labSheet(), partner, placeSteps[i], 165 + 48 * i, y);
    }
}

void labDrawPanelFrame(const PanelAnim* panel, int32_t depth, int32_t system, int32_t frame, int32_t x, int32_t y,
                       int32_t pivotX, int32_t pivotY, int32_t clutRow) {
    // Has to precede the scaling, because it sets the drawer up anew.
    labDrawer(depth, system);
    if (!labPanelScale(panel, pivotX, pivotY)) return;
    SPRITE_DRAWER->setClutRow(clutRow);
    SPRITE_DRAWER->draw(system ? labSystemSheet() : labSheet(), frame, x, y);
}

void labDrawLargePortrait(const PanelAnim* panel, int32_t depth, int32_t partner, int32_t step, int32_t dy) {
    SpriteDrawer* drawer = labDrawer(depth, 0);
    if (labPanelScale(panel, 0, 47 + dy) && partner >= 0)
        pcPartnerDraw(drawer, labSheet(), partner, step, 16, 22 + dy);
    // Drawn without a partner too, so an empty place keeps its frame. The same pivot as above
    // holds portrait and frame together while they scale.
    labDrawPanelFrame(panel, depth, 1, 14, 0, 19 + dy, 0, 47 + dy, 0);
    labDrawPanelFrame(panel, depth, 0, 30, 0, 19 + dy, 0, 47 + dy, 0);
}
