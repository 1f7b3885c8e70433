// The gym's scene root with its three layers, and the pieces every task of
// the gym shares: party places, sheets and text, pad reads, text windows,
// the sprite drawer and panel scaling.
#include "menus/gym.h"

#include "engine/fade.h"
#include "engine/file.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/sprite.h"
#include "engine/text_window.h"

namespace {

enum { PRIM_BUFFER = 81920, OT_SHIFT = 3, FADER_DEPTH = 0 };

const MenuKitCopy GYM_KIT = {PRIM_BUFFER, STGTRAIN_createScreen, OT_SHIFT, MENU_LAYER, FADER_DEPTH, 0};

// What a sheet missing from the disc draws: a sheet of no frames.
const uint8_t NO_FRAMES[8] = {};

const uint8_t* sheetOr(const uint8_t* sheet) { return sheet ? sheet : NO_FRAMES; }

// One drawer serves the whole gym: gymDrawer resets it and hands out its address, so settings made
// through an earlier pointer are gone. A piece must be drawn before the next one is set up.
SpriteDrawer gDrawer;

void addLayer(int32_t id, int16_t x, int16_t y, int16_t w, int16_t h, int32_t after) {
    RECT area = {x, y, w, h};
    GFX.funcs.createLayer(&area, OT_SHIFT, id);
    GFX.funcs.moveLayer(id, after, 1);
}

}  // namespace

Task* STGTRAIN_start() { return menuCreateScene(STGTRAIN_updateRoot); }

void STGTRAIN_updateRoot(Task* task, Task** children) {
    if (task->state != TASK_FIRST) return;
    menuSceneFirstFrame(task, children, &GYM_KIT);
    // 4097 stays empty; 4098 carries the result's question in front of all.
    addLayer(GYM_LAYER_ACTOR, 123, 83, 168, 88, MENU_LAYER);
    addLayer(GYM_LAYER_QUESTION, 0, 0, 320, 240, GYM_LAYER_ACTOR);
}

ScreenFade* STGTRAIN_createFader() { return menuCreateFader(&GYM_KIT); }

// With 5, empty, 7 in the party, n = 1 gives 7. Past the last member the result is -1.
int32_t gymPartyMember(int32_t n) {
    // Counted over the filled places: a gap before a filled place leaves
    // nobody out, and nobody is trained on an empty place's scratch record.
    for (int32_t place = 0, k = 0; place < GYM_PARTY_PLACES; place++) {
        const int32_t partner = GAME.funcs.getPartyMember(place);
        if (partner < 0) continue;
        if (k++ == n) return partner;
    }
    return -1;
}

const uint8_t* gymSheet() { return sheetOr(FILE_CACHE.getEntry(fileEntryKey(GYM_SHEET_FILE, GYM_SHEET_ENTRY))); }
const uint8_t* gymIconSheet() { return sheetOr(FILE_CACHE.getEntry(fileEntryKey(GYM_SHEET_FILE, 0))); }
const uint8_t* gymSystemSheet() { return sheetOr(FILE_CACHE.getEntry(fileEntryKey(GYM_SYSTEM_FILE, 0))); }
const uint8_t* gymText() { return FILE_CACHE.load(GYM_TEXT_BASE + LANGUAGE); }

uint16_t gymPressed() { return PAD.getPressed(0); }
// Repeats count as moves so that a held direction goes on stepping the cursor, while confirm and
// cancel read gymPressed and need a fresh press.
uint16_t gymMoved() { return (uint16_t)(PAD.getPressed(0) | PAD.getRepeated(0)); }
uint16_t gymHeld() { return PAD.getHeld(0); }

Task* gymTextWindow(int32_t layer, int32_t style, int32_t x, int32_t y) {
    TextWindow* w = createTextWindow((int16_t)layer, (int16_t)style, (int16_t)x, (int16_t)y);
    return w ? &w->task : nullptr;
}

// A null window is skipped, so callers can pass a child slot whose window could not be created.
void gymShowString(Task* window, int32_t id) {
    if (TextWindow* w = (TextWindow*)window) {
        w->setString(w, gymText(), id);
        w->setVisible(w, 1);
    }
}

void gymShowNumber(Task* window, int32_t value) {
    if (TextWindow* w = (TextWindow*)window) {
        w->setNumber(w, 0, value);
        w->setRightAlign(w, 1);
        w->setVisible(w, 1);
    }
}

void gymHide(Task* window) {
    if (TextWindow* w = (TextWindow*)window) w->setVisible(w, 0);
}

void gymSetPalette(Task* window, int32_t palette) {
    if (TextWindow* w = (TextWindow*)window) w->setPalette(w, (uint8_t)palette);
}

// system picks the system sheet's texture position instead of the training archive's. Scale, pivot
// and palette row must be set after this call, because it initialises the drawer anew.
SpriteDrawer* gymDrawer(int32_t layer, int32_t depth, int32_t system) {
    initSpriteDrawer(&gDrawer);
    gDrawer.setLayerId(layer, depth);
    if (system)
        gDrawer.setTexture(320, 0);
    else
        gDrawer.setTexture(TRAIN_ARCHIVE_X, TRAIN_ARCHIVE_Y);
    return &gDrawer;
}

// Works on the drawer that gymDrawer has just set up. Returns 0 for a closed panel, and at full
// level leaves the drawer unscaled. In between, level becomes the first scale value, and the
// second as well if both is set; otherwise the second stays at 4096.
int32_t gymPanelScale(const PanelAnim* panel, int32_t pivotX, int32_t pivotY, int32_t both) {
    if (panel->level <= 0) return 0;
    if (panel->level < PANEL_LEVEL_MAX) {
        gDrawer.setScale(panel->level, both ? panel->level : 4096, 4096);
        gDrawer.setPivot(pivotX, pivotY);
    }
    return 1;
}

// A panel in the middle of a fade is neither open nor closed, so a step waiting on either test
// waits until the fade is over.
int32_t gymPanelOpen(const PanelAnim* panel) { return !panel->active && panel->level >= PANEL_LEVEL_MAX; }
int32_t gymPanelClosed(const PanelAnim* panel) { return !panel->active && panel->level <= 0; }

void gymTickPanels(PanelAnim* panels, int32_t count) {
    for (int32_t i = 0; i < count; i++) menuUpdateFade(&panels[i]);
}

// Moves on when more than ticks have passed, so with 10 the change comes at the 11th, and row runs
// from 0 to wrap - 1. row and time belong to the caller, which lets several blinks run
// independently.
void gymBlink(int32_t* row, int32_t* time, int32_t ticks, int32_t wrap) {
    const int32_t now = GFX.funcs.getTime();
    if (now - *time <= ticks) return;
    *time = now;
    *row = (*row + 1) % wrap;
}

// out is cleared first, so a return of 0 leaves it empty. The update pointers tell what the tasks
// are before the screen is cast to TrainScreen. A return of 1 vouches for the screen alone: the
// menu, session and result slots are copied unchecked.
int townGymScreen(Task* root, GymScreen* out) {
    *out = GymScreen{};
    if (!root || root->childCount < 1 || !root->children) return 0;
    Task* scene = root->children[0];
    if (!scene || scene->update != STGTRAIN_updateRoot || scene->childCount < 1) return 0;
    Task* screen = scene->children[0];
    if (!screen || screen->update != STGTRAIN_updateScreen) return 0;
    const TrainScreen* s = (const TrainScreen*)screen;
    out->screen = screen;
    out->menu = screen->children[GYM_WIN_MENU];
    out->session = screen->children[GYM_WIN_SESSION];
    out->result = screen->children[GYM_WIN_RESULT];
    out->training = s->training;
    out->partner = s->partner;
    return 1;
}
