// Partner naming's member menu: the plates, the members' names and animated
// portraits ramp open one after another, the selection bar picks a member
// and everything closes again before the root acts on the choice.
#include "menus/partner_name.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/text.h"
#include "engine/text_window.h"
#include "pc/partner_art.h"
#include "shared/menu_sounds.h"

#include <cstring>

namespace {

// Tweens 0 and 1 open the two fixed plates, 2 the selection bar and 3 to 5 the member rows.
// Windows are numbered apart from them: 0 and 1 hold fixed texts, 2 to 4 the members' names.
enum { TWEEN_BAR = 2, TWEEN_MEMBERS = 3, TWEENS = 6, WINDOWS = 5 };

// An inactive tween counts as finished, whether it ran to its end or was not started.
bool done(const PanelAnim& a) { return !a.active; }

// Makes the window in its child slot on the first show and reuses it afterwards. Hiding leaves the
// task in its slot, and a failed creation leaves the slot empty, so the menu carries on without
// that text.
void showWindow(PartnerMenu* m, Task** children, int32_t index, int32_t show) {
    Task*& slot = children[index];
    if (!show) {
        if (slot) ((TextWindow*)slot)->setVisible((TextWindow*)slot, 0);
        return;
    }
    const VknameWindowRow& row = STVKNAME_menuWindows[index];
    if (!slot) {
        TextWindow* w = createTextWindow((int16_t)m->layer, 1, (int16_t)row.x, (int16_t)row.y);
        if (!w) return;
        w->setDepth(w, 1);
        slot = &w->task;
    }
    TextWindow* w = (TextWindow*)slot;
    if (index < 2) {
        w->setString(w, getGameString(VKNAME_TEXT_BASE, row.text), -1);
    } else {
        w->setStyle(w, STVKNAME_funcs.style);
        w->style = &STVKNAME_menuStyle;
        w->blend = (int8_t)STVKNAME_menuStyle.blend;
        // A damaged record may fill its name field to the end.
        char shown[sizeof(PartnerStats::name) + 1] = {};
        // Window 2 is party row 0. A row without a partner shows an empty name.
        int32_t partner = STVKNAME_rowPartner(index - 2);
        if (partner >= 0) memcpy(shown, GAME.funcs.getPartnerStats(partner)->name, sizeof(PartnerStats::name));
        w->setText(w, (const uint8_t*)shown);
    }
    w->setPalette(w, 0);
    w->setVisible(w, 1);
}

// Scales the drawer by a tween while it is below full; false when closed.
bool scaled(SpriteDrawer* d, const PanelAnim& a, int32_t px, int32_t py, int32_t vertical) {
    if (a.level <= 0) return false;
    int32_t level = a.level < PANEL_LEVEL_MAX ? a.level : PANEL_LEVEL_MAX;
    // The flag picks the axis that opens; the other stays at 4096, its full size.
    d->setScale(vertical ? 4096 : level, vertical ? level : 4096, 4096);
    d->setPivot(px, py);
    return true;
}

void drawMenu(PartnerMenu* m) {
    const uint8_t* sheet = vknameSheet();
    // Colours advance on times 3, 7, 11 and so on; shownTime stops a second draw within the same
    // time value from advancing them twice.
    int32_t fourth = (GFX.funcs.getTime() & 3) == 3 && GFX.funcs.getTime() != m->shownTime;
    if (fourth) {
        m->shownTime = GFX.funcs.getTime();
        m->titleClut = (m->titleClut + 1) % 16;
        m->cursorClut = (m->cursorClut + 1) % 14;
    }
    SpriteDrawer* d = vknameDrawer(2, 640, 0);
    for (int32_t i = 0; i < 3 && STVKNAME_menuSprites[i].sprite >= 0; i++) {
        const VknameSpriteRow& r = STVKNAME_menuSprites[i];
        // The bar's position and pivot move by the same offset, so it opens in place on whichever
        // row is selected.
        int32_t dy = i == TWEEN_BAR ? VKNAME_SLOT_STEP * STVKNAME_funcs.partner : 0;
        if (!scaled(d, m->tweens[i], r.pivotX, r.pivotY + dy, r.vertical)) continue;
        d->setClutRow(i == TWEEN_BAR ? m->titleClut : 0);
        d->draw(sheet, r.sprite, r.x, r.y + dy);
        d->setClutRow(0);
    }
    const VknameSpriteRow& slot = STVKNAME_menuSlots[0];
    for (int32_t i = 0; i < m->partyCount && i < VKNAME_PARTY_PLACES; i++) {
        int32_t partner = STVKNAME_rowPartner(i);
        if (partner < 0) continue;
        const PanelAnim& t = m->tweens[TWEEN_MEMBERS + i];
        int32_t y = slot.y + VKNAME_SLOT_STEP * i;
        MenuAnim& a = m->anims[i];
        // The frame advances before the tween is tested, so a portrait keeps cycling while its row
        // is still closed.
        if (GFX.funcs.getTime() - a.time >= 13) {
            a.time = GFX.funcs.getTime();
            a.frame = pcPartnerStepNext(partner, a.frame);
        }
        d = vknameDrawer(2, 640, 0);
        // Pivot 34 is the portrait's own left edge, slot.x 32 plus the inset of 2, so it widens
        // from there while the slot sprites widen from 32.
        if (!scaled(d, t, 34, slot.pivotY + VKNAME_SLOT_STEP * i, 0)) continue;
        pcPartnerDraw(d, sheet, partner, a.frame, slot.x + 2, y + 2);
        d = vknameDrawer(1, 640, 0);
        // The result can be ignored here and below: the portrait's test has already skipped a
        // closed row.
        scaled(d, t, slot.pivotX, slot.pivotY + VKNAME_SLOT_STEP * i, 0);
        d->setClutRow(m->cursorClut);
        d->draw(sheet, 31, slot.x, y);
        d = vknameDrawer(2, 640, 0);
        scaled(d, t, slot.pivotX, slot.pivotY + VKNAME_SLOT_STEP * i, 0);
        d->draw(sheet, 30, slot.x, y);
    }
}

}  // namespace

Glyph STVKNAME_menuGlyphs[FONT_GLYPH_ROWS];
Glyph STVKNAME_menuIcons[FONT_ICON_ROWS];
TextStyle STVKNAME_menuStyle = nameStyleOver(STVKNAME_menuGlyphs, STVKNAME_menuIcons);

Task* STVKNAME_createMenu(PartnerNameScreen* screen) {
    // The members' names sit in the name cells like the keyboard's.
    nameStyleFromFont(&STVKNAME_menuStyle);
    PartnerMenu* m =
        (PartnerMenu*)createTask(STVKNAME_updateMenu, (int32_t)sizeof(PartnerMenu), VKNAME_MENU_CHILDREN * (int32_t)sizeof(Task*));
    if (!m) return nullptr;
    m->screen = screen;
    m->layer = MENU_LAYER;
    return &m->task;
}

// Returns 1 once the player has confirmed or cancelled. Moves also accept held-key repeats, while
// confirm and cancel need a fresh press. A move is applied first, so a confirm in the same update
// takes the new row, and confirm wins over cancel.
int32_t STVKNAME_runMenu(PartnerMenu* m) {
    uint16_t pressed = PAD.getPressed(0), moved = (uint16_t)(pressed | PAD.getRepeated(0));
    int32_t& partner = STVKNAME_funcs.partner;
    if (m->partyCount > 0 && (moved & VKNAME_UP)) {
        // The selection wraps: with three members, up from row 0 gives row 2, and down from row 2
        // gives row 0.
        partner = partner > 0 ? partner - 1 : m->partyCount - 1;
        SOUND.playSound(MENU_SOUND_MOVE);
    } else if (m->partyCount > 0 && (moved & VKNAME_DOWN)) {
        partner = partner < m->partyCount - 1 ? partner + 1 : 0;
        SOUND.playSound(MENU_SOUND_MOVE);
    }
    // An empty party has nobody to name: only a cancel leaves.
    if ((pressed & VKNAME_CONFIRM) && m->partyCount > 0) {
        SOUND.playSound(MENU_SOUND_CONFIRM);
        // The choice is a party row, not a partner number; -1 stands for a cancel.
        m->screen->choice = partner;
        return 1;
    }
    if (pressed & VKNAME_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        m->screen->choice = -1;
        // A cancel starts the screen's fade at once, while the menu is still closing; a confirm
        // leaves the screen alone.
        m->screen->fadeOut(m->screen);
        return 1;
    }
    return 0;
}

void STVKNAME_updateMenu(Task* task, Task** children) {
    // The cast relies on the task being the first member of PartnerMenu.
    PartnerMenu* m = (PartnerMenu*)task;
    if (task->state == TASK_FIRST) {
        task->nextState(task);
        // Durations are set here, before the first startFade in a later update.
        for (PanelAnim& t : m->tweens) t.duration = VKNAME_PANEL_FRAMES;
        m->partyCount = 0;
        for (int32_t place = 0; place < VKNAME_PARTY_PLACES; place++)
            if (GAME.funcs.getPartyPartner(place) >= 0) m->partyCount++;
        // The row kept from the last visit may have left the party.
        if (STVKNAME_funcs.partner < 0 || STVKNAME_funcs.partner >= m->partyCount) STVKNAME_funcs.partner = 0;
        return;
    }
    if (task->state != TASK_RUNNING) return;
    // Tweens advance before the substates test them, so one that ends in this update is acted on
    // at once.
    for (PanelAnim& t : m->tweens) STVKNAME_funcs.updateFade(&t);
    switch (task->substate) {
        case 0:
            STVKNAME_funcs.startFade(&m->tweens[0], 1);
            STVKNAME_funcs.startFade(&m->tweens[1], 1);
            task->setSubstate(task, 1);
            break;
        case 1:
            if (!done(m->tweens[0]) || !done(m->tweens[1])) break;
            showWindow(m, children, 0, 1);
            showWindow(m, children, 1, 1);
            task->setStep(task, 0);
            if (m->partyCount > 0) STVKNAME_funcs.startFade(&m->tweens[TWEEN_MEMBERS], 1);
            task->setSubstate(task, 2);
            break;
        case 2:
            if (m->partyCount > 0) {
                // The step is the member row being opened. With two members, tween 3 ends, window
                // 2 appears and tween 4 starts; when that ends, window 3 appears and control falls
                // through to the bar.
                if (!done(m->tweens[TWEEN_MEMBERS + task->step])) break;
                showWindow(m, children, 2 + task->step, 1);
                if (task->step < m->partyCount - 1 && task->step < VKNAME_PARTY_PLACES - 1) {
                    task->setStep(task, task->step + 1);
                    STVKNAME_funcs.startFade(&m->tweens[TWEEN_MEMBERS + task->step], 1);
                    break;
                }
            }
            // An empty party comes straight here, so the menu still reaches the substate that
            // reads the pad and can be cancelled.
            STVKNAME_funcs.startFade(&m->tweens[TWEEN_BAR], 1);
            task->setSubstate(task, 3);
            break;
        case 3:
            if (done(m->tweens[TWEEN_BAR])) task->setSubstate(task, 4);
            break;
        case 4:
            if (!STVKNAME_runMenu(m)) break;
            // Rows that never opened have no level to close, so their tweens are left alone. The
            // texts vanish at once, while the plates ramp shut.
            for (int32_t i = 0; i < TWEENS; i++)
                if (m->tweens[i].level > 0) STVKNAME_funcs.startFade(&m->tweens[i], 0);
            for (int32_t i = 0; i < WINDOWS; i++) showWindow(m, children, i, 0);
            task->setSubstate(task, 5);
            break;
        case 5:
            if (done(m->tweens[TWEEN_BAR])) task->setSubstate(task, 6);
            break;
        case 6: {
            bool all = true;
            // The bar's end alone is not enough: the task must outlive the plates and member rows
            // that are still closing.
            for (const PanelAnim& t : m->tweens) all = all && done(t);
            if (all) {
                task->setState(task, TASK_DESTROY);
                return;
            }
            break;
        }
    }
    drawMenu(m);
}
