// The three pieces the save/load dialogue drives: the progress bar, the slot
// menu (header bar, slot strip with the saves' partner icons and a blinking
// cursor) and the detail window of the slot under the cursor.
#include <cstring>

#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/text_window.h"
#include "menus/memcard.h"
#include "pc/partner_registry.h"
#include "shared/name_entry.h"
#include "pc/partner_art.h"

namespace {

// Runs three tasks that draw the save/load screen, each with an update function whose first tick
// resets or builds its state and whose later ticks advance and draw it. Callers drive them through
// function pointers that set a substate, which the update function then works through tick by
// tick. The menu and the detail window are linked by the shared STGMCARD_funcs.slot: the menu
// writes it, the detail window reads it to pick a save. Scales are fixed point, with 4096 as full
// size.
enum { BAR_FRAME = 38, CURSOR_FRAME = 35, HEADER_FRAME = 32, STRIP_FRAME = 34, INFO_FRAME = 36, INFO_BACK_FRAME = 37 };
enum { SLOT_STEP = 68, BLINK_TICKS = 3, PORTRAIT_TICKS = 13, HEADER_TEXT = 3 };
enum { LERP_SLOTS, LERP_HEADER, LERP_PICK, LERP_CURSOR };

// ---- Progress bar

void barReset(MemCardPanel* bar) {
    // The pivot is copied from x and y here and nowhere else, so the position has to be set before
    // this runs. STGMCARD_createPanel calls it after filling in the rectangle, and the first tick
    // of updatePanel calls it again.
    bar->task.substate = BAR_IDLE;
    bar->duration = 0;
    bar->rate = 0;
    bar->done = 0;
    bar->scaleX = 0;
    bar->pivotX = bar->x;
    bar->pivotY = bar->y;
}

// Clearing rate makes updatePanel derive it again from the new duration. scaleX is kept, so a
// switch from BAR_GROWING to BAR_FINISHING carries on from the held width instead of starting
// over. The first tick's barReset wipes anything set here before it.
void barStart(MemCardPanel* bar, int32_t substate, int32_t duration) {
    bar->task.substate = substate;
    bar->duration = duration;
    bar->rate = 0;
}

void barSetTop(MemCardPanel* bar, uint8_t r, uint8_t g, uint8_t b) {
    bar->top[0] = r, bar->top[1] = g, bar->top[2] = b;
}

void barSetBottom(MemCardPanel* bar, uint8_t r, uint8_t g, uint8_t b) {
    bar->bottom[0] = r, bar->bottom[1] = g, bar->bottom[2] = b;
}

// Leaves the pivot as it was; barReset is what copies the new position into it.
void barSetPos(MemCardPanel* bar, int32_t x, int32_t y) {
    bar->x = x;
    bar->y = y;
}

void barDraw(MemCardPanel* bar) {
    Layer* layer = GFX.funcs.getLayer(bar->layer);
    if (!layer) return;
    // The bar grows to the right from its pivot at the left edge.
    auto scaled = [&](int32_t x) { return bar->pivotX + (x - bar->pivotX) * bar->scaleX / 4096; };
    // getPrim hands out the next free spot in the primitive buffer, and the spot is only claimed
    // by the setPrim(quad + 1) below. No other primitive may be built between the two.
    POLY_G4* quad = (POLY_G4*)GFX.funcs.getPrim();
    setPolyG4(quad);
    // With the pivot at 100, a width of 80 and scaleX at 2048, the left edge stays at 100 and the
    // right edge lands on 100 + 80 * 2048 / 4096 = 140. Height is not scaled.
    int16_t left = (int16_t)scaled(bar->x), right = (int16_t)scaled(bar->x + bar->w);
    int16_t top = (int16_t)bar->y, bottom = (int16_t)(bar->y + bar->h);
    setXY4(quad, left, top, right, top, left, bottom, right, bottom);
    // The corners run upper left, upper right, lower left, lower right. Corners 0 and 2 take the
    // top colour and 1 and 3 the bottom colour, so the gradient runs from left to right, not from
    // top to bottom.
    setRGB0(quad, bar->top[0], bar->top[1], bar->top[2]);
    setRGB1(quad, bar->bottom[0], bar->bottom[1], bar->bottom[2]);
    setRGB2(quad, bar->top[0], bar->top[1], bar->top[2]);
    setRGB3(quad, bar->bottom[0], bar->bottom[1], bar->bottom[2]);
    addPrim(layer->getOtEntry(layer, bar->depth), quad);
    GFX.funcs.setPrim(quad + 1);
    // The frame has a fixed screen position and does not follow barSetPos.
    mcDrawer(bar->depth)->draw(mcSheet(), BAR_FRAME, 204, 192);
}

void updatePanel(Task* task, Task**) {
    MemCardPanel* bar = (MemCardPanel*)task;
    if (task->state < TASK_RUNNING || task->state > TASK_DESTROY) {
        task->nextState(task);
        barReset(bar);
        return;
    }
    // A zero duration means no run has been started; leaving here also keeps the division below
    // from dividing by zero.
    if (task->state != TASK_RUNNING || bar->duration == 0) return;
    if (task->substate != BAR_GROWING && task->substate != BAR_FINISHING) return;
    // Integer division, so the run may take slightly longer than duration. With 60 the rate is 68,
    // and 60 ticks reach 4080; tick 61 passes 4096, is clamped and sets done. With 64 the rate is
    // 64 and tick 64 gives exactly 4096, but the test is strict, so done comes on tick 65.
    if (bar->rate == 0) bar->rate = 4096 / bar->duration;
    bar->scaleX += bar->rate;
    if (task->substate == BAR_GROWING) {
        // Held short of full until the card operation has ended.
        if (bar->scaleX > BAR_HELD) bar->scaleX = BAR_HELD;
    } else if (bar->scaleX > 4096) {
        bar->scaleX = 4096;
        bar->done = 1;
    }
    if (bar->scaleX != 0) barDraw(bar);
}

// ---- Slot menu

MemCardSaves* menuSaves(MemCardMenu* m) { return m->saves; }

// Puts every slide back to its start and clears slid. It also resets the shared slot, so the
// detail window falls back to slot 0 as well.
void menuReset(MemCardMenu* m) {
    m->task.substate = MENU_IDLE;
    m->slid = 0;
    STGMCARD_funcs.slot = STGMCARD_funcs.prevSlot = 0;
    STGMCARD_funcs.startLerp(&m->lerps[LERP_SLOTS], 222, 0, 10);
    STGMCARD_funcs.startLerp(&m->lerps[LERP_HEADER], -85, 0, 10);
    STGMCARD_funcs.startLerp(&m->lerps[LERP_PICK], 0, 47, 8);
    STGMCARD_funcs.startLerp(&m->lerps[LERP_CURSOR], -1, 0, 1);
    // menuDraw adds this value to the cursor's x at all times, so it is forced to 0 to keep the
    // cursor unshifted until the first real move.
    m->lerps[LERP_CURSOR].value = 0;
}

void menuSlideInHeader(MemCardMenu* m) {
    STGMCARD_funcs.startLerp(&m->lerps[LERP_HEADER], -85, 0, 10);
    m->task.substate = MENU_HEADER_IN;
}

void menuSlideInSlots(MemCardMenu* m) {
    STGMCARD_funcs.startLerp(&m->lerps[LERP_SLOTS], 222, 0, 10);
    m->task.substate = MENU_SLOTS_IN;
}

// An out-of-range slot becomes 0. prevSlot is set to 0 because the cursor enters at the first
// slot: once the pick slide ends, menuMoveCursor carries it from there to the chosen one, for slot
// 2 from 0 to 136.
void menuStartPick(MemCardMenu* m, int32_t slot) {
    STGMCARD_funcs.startLerp(&m->lerps[LERP_PICK], 0, 47, 8);
    STGMCARD_funcs.slot = slot < 0 || slot > 2 ? 0 : slot;
    STGMCARD_funcs.prevSlot = 0;
    m->task.substate = MENU_PICK;
}

// Reads both prevSlot and slot, so they must be up to date before the call.
void menuMoveCursor(MemCardMenu* m) {
    STGMCARD_funcs.startLerp(&m->lerps[LERP_CURSOR], STGMCARD_funcs.prevSlot * SLOT_STEP,
                             STGMCARD_funcs.slot * SLOT_STEP, 5);
    m->task.substate = MENU_CURSOR;
}

// Starts from the current value rather than 0, so a slide cut short turns back without a jump.
// menuSlideOutHeader does the same.
void menuSlideOutSlots(MemCardMenu* m) {
    STGMCARD_funcs.startLerp(&m->lerps[LERP_SLOTS], m->lerps[LERP_SLOTS].value, 222, 5);
    m->task.substate = MENU_SLOTS_OUT;
}

void menuSlideOutHeader(MemCardMenu* m) {
    STGMCARD_funcs.startLerp(&m->lerps[LERP_HEADER], m->lerps[LERP_HEADER].value, -85, 5);
    m->task.substate = MENU_HEADER_OUT;
}

// Left wins if both directions are held. The slot stops at 0 and 2 without wrapping, and a press
// against either end returns early with no sound and no refresh.
void menuChoose(MemCardMenu* m) {
    NameButtons b = nameButtonsOf(0);
    int32_t slot = STGMCARD_funcs.slot;
    if (b.repeated & (1u << NAME_BUTTON_LEFT)) {
        if (slot > 0) slot--;
    } else if (b.repeated & (1u << NAME_BUTTON_RIGHT)) {
        if (slot < 2) slot++;
    }
    if (slot == STGMCARD_funcs.slot) return;
    // The old slot must be saved before it is overwritten, and both must be stored before refresh
    // and menuMoveCursor run, since the latter takes its start and end from them.
    STGMCARD_funcs.prevSlot = STGMCARD_funcs.slot;
    STGMCARD_funcs.slot = slot;
    MemCardSaves* saves = menuSaves(m);
    if (saves) saves->refresh(saves);
    menuMoveCursor(m);
    SOUND.playSound(MENU_SOUND_MOVE);
}

// Advances the slide that belongs to the current substate. When one ends, slid records which: 1
// for header in, 2 for slots in, 3 for slots out, and 0 again through menuReset once the header
// has left. MENU_PICK leads to MENU_CURSOR and then MENU_CHOOSING; menuChoose runs only there, so
// buttons are ignored while the cursor moves.
void menuStep(MemCardMenu* m) {
    MenuLerp* l = m->lerps;
    switch (m->task.substate) {
        case MENU_HEADER_IN:
            if (STGMCARD_funcs.updateLerp(&l[LERP_HEADER])) m->task.substate = MENU_IDLE, m->slid = 1;
            break;
        case MENU_SLOTS_IN:
            if (STGMCARD_funcs.updateLerp(&l[LERP_SLOTS])) m->task.substate = MENU_IDLE, m->slid = 2;
            break;
        case MENU_SLOTS_OUT:
            if (STGMCARD_funcs.updateLerp(&l[LERP_SLOTS])) m->task.substate = MENU_IDLE, m->slid = 3;
            break;
        case MENU_HEADER_OUT:
            if (STGMCARD_funcs.updateLerp(&l[LERP_HEADER])) menuReset(m);
            break;
        case MENU_PICK:
            if (STGMCARD_funcs.updateLerp(&l[LERP_PICK])) menuMoveCursor(m);
            break;
        case MENU_CURSOR:
            if (STGMCARD_funcs.updateLerp(&l[LERP_CURSOR])) m->task.substate = MENU_CHOOSING;
            break;
        case MENU_CHOOSING:
            menuChoose(m);
            break;
    }
}

void menuDraw(MemCardMenu* m, Task** children) {
    int32_t now = GFX.funcs.getTime();
    if (now - m->blinkTime >= BLINK_TICKS) {
        m->blinkTime = now;
        // blinkFrame swings between 0 and 11, turning round at each end, and moves at most one
        // step per BLINK_TICKS. It selects the cursor's palette row.
        if (m->blinkDir == 0 && ++m->blinkFrame >= 11) m->blinkDir = 1;
        else if (m->blinkDir == 1 && --m->blinkFrame <= 0) m->blinkDir = 0;
    }
    int32_t slots = m->lerps[LERP_SLOTS].value, header = m->lerps[LERP_HEADER].value;
    SpriteDrawer* d = mcDrawer(m->depth);
    d->setClutRow(m->blinkFrame);
    // With the pick slide finished at 47 and the cursor on slot 1, x is 48 + 47 + 68 = 163.
    d->draw(mcSheet(), CURSOR_FRAME, 48 + m->lerps[LERP_PICK].value + m->lerps[LERP_CURSOR].value, 18 + header);
    // The same drawer paints the header, icons and strip, so the blinking row must be undone
    // before them.
    d->setClutRow(0);
    d->draw(mcSheet(), HEADER_FRAME, 0, 16 + header);
    if (TextWindow* w = (TextWindow*)children[0]) w->setPos(w, 21, (int16_t)(24 + header));
    MemCardSaves* saves = menuSaves(m);
    for (int32_t k = 0; saves && k < 3; k++) {
        const MemCardSave& s = saves->file.saves[k];
        // An empty name marks an unused slot, which gets no icon.
        if (!s.name[0]) continue;
        // Stored partner values are offset by 3, so 3 is partner 0. The slot's icon shows the
        // first of the save's three partners.
        int32_t partner = s.partners[0] - 3;
        int32_t x = STGMCARD_slotIconX[k] + slots;
        int32_t frame = STGMCARD_partnerIcons[pcPartnerArt(partner)];
        // The sheet's own icon is the fallback when pcPartnerIconDraw reports that it drew
        // nothing.
        if (!pcPartnerIconDraw(d, mcSheet(), frame, partner, x, 35)) d->draw(mcSheet(), frame, x, 35);
    }
    d->draw(mcSheet(), STRIP_FRAME, 98 + slots, 32);
}

void updateMenu(Task* task, Task** children) {
    MemCardMenu* m = (MemCardMenu*)task;
    if (task->state < TASK_RUNNING || task->state > TASK_DESTROY) {
        task->nextState(task);
        // Must come before the window is created, because the window's y is taken from the header
        // slide set up here.
        menuReset(m);
        if (!children[0]) {
            TextWindow* w = createTextWindow(MENU_LAYER, 1, 21, (int16_t)(24 + m->lerps[LERP_HEADER].value));
            if (w) {
                w->setString(w, mcString(STGMCARD_TEXT_BASE, HEADER_TEXT), -1);
                // Ports count from 0 but are shown from 1; without saves the number is 1.
                w->setNumber(w, 1, (m->saves ? m->saves->port : 0) + 1);
                w->setVisible(w, 0);
                children[0] = &w->task;
            }
        }
        return;
    }
    if (task->state != TASK_RUNNING) return;
    menuStep(m);
    menuDraw(m, children);
}

// ---- Detail window

void infoSetText(Task* window, int32_t base, int32_t entry) {
    TextWindow* w = (TextWindow*)window;
    if (!w) return;
    w->setString(w, mcString(base, entry), -1);
    w->setVisible(w, 1);
}

void infoSetNumber(Task* window, int32_t value, int32_t x, int32_t y) {
    TextWindow* w = (TextWindow*)window;
    if (!w) return;
    w->setNumber(w, 0, value);
    w->setRightAlign(w, 1);
    w->setPos(w, (int16_t)x, (int16_t)y);
    w->setVisible(w, 1);
}

void infoHideAll(Task** children) {
    for (int32_t i = 0; i < STGMCARD_DETAIL_ROWS; i++)
        if (TextWindow* w = (TextWindow*)children[i]) w->setVisible(w, 0);
}

// Refills the text windows for the slot under the cursor. All are hidden first, so rows the new
// save doesn't use, such as the padding zeros, don't linger. With shown at 0 the call just hides
// everything.
void infoRefresh(MemCardInfo* info) {
    Task** w = info->task.children;
    infoHideAll(w);
    if (!info->shown || !info->saves) return;
    int32_t slot = STGMCARD_funcs.slot;
    const MemCardSave& s = info->saves->file.saves[slot < 0 || slot > 2 ? 0 : slot];
    // An empty slot shows each row's placeholder from STGMCARD_detailWindows, with LANGUAGE 0
    // using text 32 instead of the table's for the first row.
    if (!s.name[0]) {
        for (int32_t i = 0; i < STGMCARD_DETAIL_ROWS; i++) {
            const MemCardWindowSpec& spec = STGMCARD_detailWindows[i];
            TextWindow* t = (TextWindow*)w[i];
            if (!t) continue;
            t->setString(t, mcString(STGMCARD_TEXT_BASE, i == 0 && LANGUAGE == 0 ? 32 : spec.text), -1);
            if (spec.number) {
                t->setNumber(t, 1, 0);
                t->setRightAlign(t, 1);
                t->setPos(t, (int16_t)spec.x, (int16_t)spec.y);
            }
            t->setVisible(t, 1);
        }
        return;
    }
    if (TextWindow* t = (TextWindow*)w[0]) {
        // The name is read within its field: a card's bytes are outside input.
        char name[sizeof s.name + 1] = {};
        memcpy(name, s.name, sizeof s.name);
        t->setText(t, (const uint8_t*)name);
        t->setVisible(t, 1);
    }
    infoSetText(w[1], STGMCARD_AREA_TEXT_BASE, s.area);
    infoSetText(w[2], STGMCARD_PLACE_TEXT_BASE, s.place);
    infoSetText(w[3], STGMCARD_TEXT_BASE, 21);
    infoSetText(w[4], STGMCARD_TEXT_BASE, 21);
    const MemCardWindowSpec* spec = STGMCARD_detailWindows;
    infoSetNumber(w[5], s.money, spec[5].x, spec[5].y);
    infoSetNumber(w[12], s.time.hours, spec[12].x, spec[12].y);
    infoSetNumber(w[13], s.time.minutes, spec[13].x, spec[13].y);
    infoSetNumber(w[14], s.time.seconds, spec[14].x, spec[14].y);
    // Single digits are padded by a separate window holding 0, placed 7 to the left of the
    // number's own x. For 7 minutes the 7 sits at 280 and the zero at 273, overriding the table's
    // x for that row.
    if (s.time.minutes < 10) infoSetNumber(w[17], 0, 273, 178);
    if (s.time.seconds < 10) infoSetNumber(w[18], 0, 292, 178);
    infoSetText(w[15], STGMCARD_TEXT_BASE, 19);
    infoSetText(w[16], STGMCARD_TEXT_BASE, 19);
    for (int32_t i = 0; i < 3; i++) {
        infoSetText(w[6 + i], STGMCARD_TEXT_BASE, 20);
        // Values below 3 mean no partner, so the level is replaced by a text.
        if (s.partners[i] < 3)
            infoSetText(w[9 + i], STGMCARD_TEXT_BASE, 35);
        else
            infoSetNumber(w[9 + i], s.levels[i], spec[9 + i].x, spec[9 + i].y);
        info->frames[i] = 0;
    }
    // Together with the cleared frames this restarts the portraits; infoDraw will step them again
    // as soon as the clock reads at least PORTRAIT_TICKS.
    info->time = 0;
}

// Only opens the frame. The texts are filled by infoRefresh, which needs shown to be set first,
// and infoDraw runs only while drawing is nonzero.
void infoShow(MemCardInfo* info) {
    info->shown = 1;
    STGMCARD_funcs.startFade(&info->fade, 1);
    info->task.substate = 1;
}

// Texts vanish at once, while the frame is left to updateInfo to fade out. step 0 tells it that
// the fade has not been started yet.
void infoHide(MemCardInfo* info) {
    infoHideAll(info->task.children);
    info->task.substate = 2;
    info->task.step = 0;
}

void infoDraw(MemCardInfo* info) {
    const MemCardSave* s = nullptr;
    if (info->saves && info->shown) {
        int32_t slot = STGMCARD_funcs.slot;
        s = &info->saves->file.saves[slot < 0 || slot > 2 ? 0 : slot];
        if (!s->name[0]) s = nullptr;
    }
    SpriteDrawer* d = mcDrawer(info->depth);
    // While fading, the window is squeezed vertically about the point (160, 148), so it opens from
    // and closes to a horizontal line.
    if (info->fade.level != PANEL_LEVEL_MAX) {
        d->setScale(4096, info->fade.level, 4096);
        d->setPivot(160, 148);
    }
    if (s) {
        int32_t now = GFX.funcs.getTime();
        // One timer serves all three portraits, so they change frame on the same tick.
        bool step = now - info->time >= PORTRAIT_TICKS;
        if (step) info->time = now;
        for (int32_t i = 0; i < 3; i++) {
            if (s->partners[i] < 3) continue;
            int32_t partner = s->partners[i] - 3;
            if (step) info->frames[i] = pcPartnerStepNext(partner, info->frames[i]);
            pcPartnerDraw(d, mcSheet(), partner, info->frames[i], 154 + 52 * i, 133);
        }
    }
    d->draw(mcSheet(), INFO_FRAME, 16, 116);
    d->setLayerId(MENU_LAYER, 0);
    d->draw(mcSheet(), INFO_BACK_FRAME, 16, 116);
    // Restores full size so that the fade's scale doesn't carry over to later users of the drawer.
    d->setScale(4096, 4096, 4096);
}

void updateInfo(Task* task, Task** children) {
    MemCardInfo* info = (MemCardInfo*)task;
    if (task->state < TASK_RUNNING || task->state > TASK_DESTROY) {
        task->nextState(task);
        for (int32_t i = 0; i < STGMCARD_DETAIL_ROWS; i++) {
            // Windows that already exist are kept, so running this branch again creates only those
            // that are missing.
            if (children[i]) continue;
            const MemCardWindowSpec& spec = STGMCARD_detailWindows[i];
            TextWindow* w = createTextWindow(MENU_LAYER, (int16_t)spec.style, (int16_t)spec.x, (int16_t)spec.y);
            if (!w) continue;
            int32_t text = i == 0 && LANGUAGE == 0 ? 32 : spec.text;
            w->setString(w, mcString(STGMCARD_TEXT_BASE, text), -1);
            if (i <= 2) w->setPalette(w, 1);
            w->setVisible(w, 0);
            children[i] = &w->task;
        }
        info->fade.duration = 8;
        return;
    }
    if (task->state != TASK_RUNNING) return;
    if (task->substate == 1) {
        if (STGMCARD_funcs.updateFade(&info->fade)) task->substate = 0;
    } else if (task->substate == 2) {
        if (task->step == 0) {
            STGMCARD_funcs.startFade(&info->fade, 0);
            info->shown = 0;
            // With shown now 0 this hides every row again, including any that a refresh brought
            // back after infoHide.
            infoRefresh(info);
            task->step = 1;
        } else if (STGMCARD_funcs.updateFade(&info->fade)) {
            // Cleared only when the closing fade is done, so the frame stays on screen while it
            // shrinks.
            info->drawing = 0;
            task->substate = 0;
        }
    }
    if (info->drawing) infoDraw(info);
}

}  // namespace

// Spaced by 68 like SLOT_STEP; the two must change together or the cursor drifts off the icons.
const int32_t STGMCARD_slotIconX[3] = {109, 177, 245};
// Indexed by the result of pcPartnerArt, which therefore has to stay within 0 to 7.
const int32_t STGMCARD_partnerIcons[8] = {42, 44, 43, 41, 47, 40, 45, 46};

// infoRefresh addresses rows by number, so their order is fixed: 0 to 2 name, area and place, 5
// money, 9 to 11 levels, 12 to 14 hours, minutes and seconds, 17 and 18 the padding zeros. The
// last column marks rows that show a number.
const MemCardWindowSpec STGMCARD_detailWindows[STGMCARD_DETAIL_ROWS] = {
    {33, 1, 24, 109, 0},  {33, 1, 24, 123, 0},  {33, 1, 24, 138, 0},  {21, 3, 29, 155, 0},  {21, 3, 118, 163, 0},
    {34, 3, 115, 163, 1}, {20, 3, 156, 125, 0}, {20, 3, 208, 125, 0}, {20, 3, 260, 125, 0}, {35, 3, 185, 125, 1},
    {35, 3, 237, 125, 1}, {35, 3, 289, 125, 1}, {35, 3, 261, 178, 1}, {35, 3, 280, 178, 1}, {35, 3, 299, 178, 1},
    {19, 3, 261, 178, 0}, {19, 3, 280, 178, 0}, {35, 3, 280, 178, 1}, {35, 3, 299, 178, 1},
};

MemCardPanel* STGMCARD_createPanel(int32_t x, int32_t y, int32_t w, int32_t h) {
    MemCardPanel* bar = (MemCardPanel*)createTask(updatePanel, (int32_t)sizeof(MemCardPanel), 0);
    if (!bar) return nullptr;
    bar->layer = MENU_LAYER;
    bar->depth = 1;
    bar->x = x, bar->y = y, bar->w = w, bar->h = h;
    bar->reset = barReset;
    bar->start = barStart;
    bar->setTop = barSetTop;
    bar->setBottom = barSetBottom;
    bar->setPos = barSetPos;
    // Has to follow the rectangle's assignment, since the pivot is copied from it.
    barReset(bar);
    return bar;
}

MemCardMenu* STGMCARD_createMenu(MemCardSaves* saves) {
    // The last argument reserves room for one child pointer, the header's text window.
    MemCardMenu* m = (MemCardMenu*)createTask(updateMenu, (int32_t)sizeof(MemCardMenu), (int32_t)sizeof(Task*));
    if (!m) return nullptr;
    // The pointer is kept and read on every draw, so saves must outlive the menu. Null is allowed
    // and leaves the strip without icons.
    m->saves = saves;
    m->layer = MENU_LAYER;
    m->depth = 2;
    m->reset = menuReset;
    m->slideInHeader = menuSlideInHeader;
    m->startPick = menuStartPick;
    m->slideOutHeader = menuSlideOutHeader;
    m->slideInSlots = menuSlideInSlots;
    m->slideOutSlots = menuSlideOutSlots;
    return m;
}

MemCardInfo* STGMCARD_createInfo(MemCardSaves* saves) {
    MemCardInfo* info = (MemCardInfo*)createTask(updateInfo, (int32_t)sizeof(MemCardInfo),
                                                 STGMCARD_DETAIL_ROWS * (int32_t)sizeof(Task*));
    if (!info) return nullptr;
    info->saves = saves;
    info->layer = MENU_LAYER;
    info->depth = 1;
    info->show = infoShow;
    info->hide = infoHide;
    info->refresh = infoRefresh;
    return info;
}
