// Menu text that is wider than its column: per-screen pixel budgets, the
// horizontal squeeze, the equipment panel's shift, widened shop title frames,
// and the guard on the item-category lookup.
#pragma once

#include <cstddef>
#include <cstdint>

enum { TF_RULES = 12, TF_FULL_SCALE = 4096, TF_MAX_TILES = 8, TF_SYNTH_BYTES = 124 };

struct TfRule {
    int screen;
    int x;
    int budget;
    int grid;
};

extern const TfRule tfRules[TF_RULES];

// The budget of a window at x on a screen; a grid override above 0 replaces
// the budgets of the rules that allow it. 0 when no rule matches.
int tfBudget(int screen, int x, int gridOverride);
// 4096ths of the normal width that fit width into budget, never below half.
int tfScale(int width, int budget);
// Pixels the windows right of the equipment names move for the widest name.
int tfEquipShift(int nameWidth);
// Width of a shop's title frame for a title of textWidth pixels.
int tfTitleFrameW(int textWidth);
// x of each middle tile of a frame widened to w; the number of tiles.
int tfFrameTiles(int w, int capW, int midW, int* xs, int max);
// A one-frame sprite sheet in out (TF_SYNTH_BYTES) with the frame of the
// sheet widened to want pixels; its size, or 0 when the frame cannot be
// widened.
size_t fitWideSheet(const uint8_t* sheet, size_t len, int frame, int want, uint8_t* out);

struct TextWindow;
struct SpriteDrawer;

enum { FIT_ENTRIES = 256, FIT_EQUIP_NAMES = 8 };

struct FitEntry {
    TextWindow* win;
    int screen;
    int budget;  // 0 for a shifted window
    int lastW;
    int lastScale;
    int shiftBaseX;
};

// The menus create their text windows through these (layer, style, x, y).
TextWindow* pcFitWin_ishop_list(int16_t layer, int16_t style, int16_t x, int16_t y);
TextWindow* pcFitWin_fmenu_items(int16_t layer, int16_t style, int16_t x, int16_t y);
TextWindow* pcFitWin_fmenu_equip(int16_t layer, int16_t style, int16_t x, int16_t y);
TextWindow* pcFitWin_fmenu_status(int16_t layer, int16_t style, int16_t x, int16_t y);
TextWindow* pcFitWin_deck_editor(int16_t layer, int16_t style, int16_t x, int16_t y);
TextWindow* pcFitWin_deck_screen(int16_t layer, int16_t style, int16_t x, int16_t y);
TextWindow* pcFitWin_card_shop(int16_t layer, int16_t style, int16_t x, int16_t y);
TextWindow* pcFitWin_ishop_shop(int16_t layer, int16_t style, int16_t x, int16_t y);
TextWindow* pcFitWin_fmenu_iscreen(int16_t layer, int16_t style, int16_t x, int16_t y);
// The shops draw their screens through drawers whose title frame widens.
void pcFitSprite_ishop(SpriteDrawer* drawer);
void pcFitSprite_cshop(SpriteDrawer* drawer);

TextWindow* fitCreate(int screen, int16_t layer, int16_t style, int16_t x, int16_t y);
FitEntry* fitFind(const TextWindow* win);
int equipWidestName();
// The measured width of a shop's title (0 item shop, 1 card shop).
int fitTitleWidth(int which);

// The test bag: one of each of 25 items.
void fitSeedBag();
// Installs the item-category guard on the item table, unless the table holds
// it already.
void pcItemGuardInstall();
int32_t safeGetCategory(int32_t id);
