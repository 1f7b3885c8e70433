// The menus' text windows registered for fitting, their per-frame squeeze or
// shift, and the shops' widened title frames.
#include "pc/text_fit.h"

#include "engine/heap.h"
#include "engine/sprite.h"
#include "engine/text.h"
#include "engine/text_window.h"
#include "pc/text_settings.h"

#include <cstdint>
#include <cstring>

namespace {

enum { kEquipScreen = 3, kEquipNameX = 160, kEquipFirstY = 75, kShiftedX = 269, kTitleX = 29, kFrameX = 22 };

// Used as a ring: once it is full, a new window takes the place of the entry registered longest
// ago. Entries are looked up by window address.
FitEntry fitTable[FIT_ENTRIES];
int fitNext;
// These pointers may outlast their windows, so each is checked with isLive before it is read.
TextWindow* equipNames[FIT_EQUIP_NAMES];
int equipNameN;
// Unscaled title widths, written by fitUpdate and read when the frame is drawn; this is how the
// text window tells the sprite how wide to be.
int titleW[2];
uint8_t synth[TF_SYNTH_BYTES];

// 0 the item shop's title, 1 the card shop's, -1 another window.
int titleIndex(int screen, int x) {
    if (x != kTitleX) return -1;
    return screen == 8 ? 0 : screen == 7 ? 1 : -1;
}

int widthOf(TextWindow* w) { return measureText(&w->text[0], w->style, w->fixedSpacing ? w->spacingX : 0); }

// Tested before measuring, so that a window without text keeps its last width and scale in the
// entry.
bool hasText(const TextWindow* w) { return w->text[0].data && w->text[0].len > 0; }

// A name window of an earlier panel may be gone; only live blocks are read.
bool isLive(const void* data) {
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b))
        if (pcHeapBlockData(b) == data) return true;
    return false;
}

// Stands in for the window's own update and ends in updateTextWindow on each path, so a window
// whose entry was pushed out of the ring still runs unadjusted. The cast relies on the task being
// the first member of TextWindow.
void fitUpdate(Task* task, Task** children) {
    TextWindow* w = reinterpret_cast<TextWindow*>(task);
    FitEntry* e = fitFind(w);
    if (e && e->shiftBaseX) {
        // Counted from the registered base, not from the current x, so the shift does not add up
        // over frames: a widest name of 103 gives 269 + 7 = 276 each time.
        int x = e->shiftBaseX + tfEquipShift(equipWidestName());
        if (x != w->x) textWindowSetPos(w, static_cast<int16_t>(x), w->y);
    } else if (e && e->budget > 0 && hasText(w)) {
        int width = widthOf(w);
        int on = tdTextFitOn();
        int scale = on ? tfScale(width, e->budget) : TF_FULL_SCALE;
        int title = titleIndex(e->screen, w->x);
        // Recorded even while fitting is off, as the frame drawing reads it without asking the
        // setting.
        if (title >= 0) titleW[title] = width;
        // Logs on change instead of each frame; the lastW of -1 set at registration makes the
        // first measurement count as a change.
        if (width != e->lastW || scale != e->lastScale) {
            tdTextFitLog(e->screen, w->x, w->y, width, e->budget, scale);
            e->lastW = width;
            e->lastScale = scale;
        }
        if (on) {
            textWindowSetPivot(w, w->x, w->y);
            textWindowSetScale(w, scale, TF_FULL_SCALE);
        }
    }
    updateTextWindow(task, children);
}

void fitRegister(TextWindow* w, int screen, int budget, int shiftBaseX) {
    FitEntry* e = fitFind(w);
    // A window registered again keeps its slot, so one address does not get two entries.
    if (!e) {
        e = &fitTable[fitNext];
        fitNext = (fitNext + 1) % FIT_ENTRIES;
    }
    *e = FitEntry{w, screen, budget, -1, TF_FULL_SCALE, shiftBaseX};
    w->task.update = fitUpdate;
}

// Draws the frame as a widened one-frame sheet; 0 when it cannot be widened.
int fitDrawWide(const uint8_t* sheet, int32_t frame, int32_t x, int32_t y, int want) {
    // The sheet is a file the game loaded; it is read as far as the drawer reads it.
    if (!fitWideSheet(sheet, SIZE_MAX, frame, want, synth)) return 0;
    spriteDrawerDraw(synth, frame, x, y);
    return 1;
}

// Widening starts at text wider than 118, since 118 + 18 is the standard 136. Other frames, other
// positions and sheets that cannot be widened are drawn from the game's own sheet.
void fitDrawTitle(const uint8_t* sheet, int32_t frame, int32_t x, int32_t y, int wantFrame, int wantX, int which) {
    int want = tfTitleFrameW(titleW[which]);
    if (frame == wantFrame && x == wantX && want > 136 && fitDrawWide(sheet, frame, x, y, want)) return;
    spriteDrawerDraw(sheet, frame, x, y);
}

void fitDrawIshop(const uint8_t* sheet, int32_t frame, int32_t x, int32_t y) {
    fitDrawTitle(sheet, frame, x, y, 1, kFrameX, 0);
}

void fitDrawCshop(const uint8_t* sheet, int32_t frame, int32_t x, int32_t y) {
    fitDrawTitle(sheet, frame, x, y, 40, kFrameX, 1);
}

}  // namespace

FitEntry* fitFind(const TextWindow* win) {
    for (FitEntry& e : fitTable)
        if (e.win == win) return &e;
    return nullptr;
}

int equipWidestName() {
    int widest = 0;
    for (int i = 0; i < equipNameN; i++) {
        TextWindow* w = equipNames[i];
        // The order matters: isLive compares addresses without reading the window, and the later
        // tests do read it.
        if (!isLive(w) || !w->visible || !hasText(w)) continue;
        int width = widthOf(w);
        if (width > widest) widest = width;
    }
    return widest;
}

int fitTitleWidth(int which) { return which == 0 || which == 1 ? titleW[which] : 0; }

// Creates the window, then picks its treatment by screen and x: a shift, a budget, or none. A null
// from the engine is passed on before anything is registered.
TextWindow* fitCreate(int screen, int16_t layer, int16_t style, int16_t x, int16_t y) {
    TextWindow* w = createTextWindow(layer, style, x, y);
    if (!w) return nullptr;
    int budget = tfBudget(screen, x, tdTextFitGrid());
    if (screen == kEquipScreen && x == kEquipNameX) {
        // The name at the first row's y starts a new panel, so names collected for the previous
        // one are dropped.
        if (y == kEquipFirstY) equipNameN = 0;
        if (equipNameN < FIT_EQUIP_NAMES) equipNames[equipNameN++] = w;
    } else if (screen == kEquipScreen && x == kShiftedX) {
        // Budget 0 with a base x selects the shifting branch of fitUpdate, which moves this column
        // and does not scale it.
        fitRegister(w, screen, 0, kShiftedX);
        return w;
    }
    int title = titleIndex(screen, x);
    // A new title has not been measured yet; 0 gives the standard frame until its first update.
    if (title >= 0) titleW[title] = 0;
    if (budget > 0) {
        fitRegister(w, screen, budget, 0);
    } else if ((screen == 9 || screen == 4) && tdTextFitSeed()) {
        // Reached just for windows without a budget on these two screens.
        fitSeedBag();
    } else if (FitEntry* stale = fitFind(w)) {
        *stale = FitEntry{};
    }
    return w;
}

// The nine hooks differ in the screen number alone, which has to agree with tfRules and with the
// tests in titleIndex and fitCreate.
TextWindow* pcFitWin_ishop_list(int16_t l, int16_t s, int16_t x, int16_t y) { return fitCreate(1, l, s, x, y); }
TextWindow* pcFitWin_fmenu_items(int16_t l, int16_t s, int16_t x, int16_t y) { return fitCreate(2, l, s, x, y); }
TextWindow* pcFitWin_fmenu_equip(int16_t l, int16_t s, int16_t x, int16_t y) { return fitCreate(3, l, s, x, y); }
TextWindow* pcFitWin_fmenu_status(int16_t l, int16_t s, int16_t x, int16_t y) { return fitCreate(4, l, s, x, y); }
TextWindow* pcFitWin_deck_editor(int16_t l, int16_t s, int16_t x, int16_t y) { return fitCreate(5, l, s, x, y); }
TextWindow* pcFitWin_deck_screen(int16_t l, int16_t s, int16_t x, int16_t y) { return fitCreate(6, l, s, x, y); }
TextWindow* pcFitWin_card_shop(int16_t l, int16_t s, int16_t x, int16_t y) { return fitCreate(7, l, s, x, y); }
TextWindow* pcFitWin_ishop_shop(int16_t l, int16_t s, int16_t x, int16_t y) { return fitCreate(8, l, s, x, y); }
TextWindow* pcFitWin_fmenu_iscreen(int16_t l, int16_t s, int16_t x, int16_t y) { return fitCreate(9, l, s, x, y); }

void pcFitSprite_ishop(SpriteDrawer* drawer) {
    initSpriteDrawer(drawer);
    // Set after initSpriteDrawer, so that the initialisation cannot replace the hook.
    drawer->draw = fitDrawIshop;
}

void pcFitSprite_cshop(SpriteDrawer* drawer) {
    initSpriteDrawer(drawer);
    drawer->draw = fitDrawCshop;
}
