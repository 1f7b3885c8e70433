// The vaskvolve panel of the status screen: the partner's base form and form
// slots, a form block with the stats and techniques of the form under the
// cursor, the question that sets or clears the battle form, and the two
// technique pages with descriptions and costs.
#include "menus/field_menu.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/party.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "engine/text_boxes.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "screen_common.h"

// Drives the panel as one task: on each running update the substate number picks a step in
// runVaskvolvePanel, and the boxes and icons are drawn straight after. Steps mostly start a fade
// or glide or wait for one; a box's text appears once the box has opened and is hidden as it
// starts to close. fromEntry and slot decide which creature the block describes, and the stat,
// technique and icon code looks its data up from them again, so both must be set before showStats.
// The scroll value is the vertical offset shared by the block's windows, icons and technique
// cursor.
const int32_t STSTATUS_panelStats[13] = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};

namespace {

// A form's technique word packs an id in its low 13 bits and flags in the top two: 0x8012 is
// technique 0x12 with TECH_FLAG_OWN. The two text bases are file numbers to which techText adds
// LANGUAGE.
enum {
    TECH_TEXT_BASE = 162,
    TECH_INFO_TEXT_BASE = 155,
    TECH_ID_MASK = 0x1FFF,
    TECH_FLAG_OWN = 0x8000,
    TECH_FLAG_OTHER = 0x4000,
    SLOT_CURSOR_X = 176,
    SLOTS_Y = 49,
    NAME_CURSOR_X = 80,
    NAME_Y = 77,
    OPTION_CURSOR_X = 180,
    OPTIONS_Y = 58,
    TECH_CURSOR_X = 169,
    TECHS_Y = 136,
    BLOCK_Y = 104,
    LIST_Y = 124,
    BLINK_FRAMES = 5,
    BLINK_TIME = 3,
    GLIDE_FRAMES = 4,
};

SpriteDrawer gVaskvolveDrawer;

Task* win(VaskvolvePanel* v, int32_t slot) { return v->task.children[slot]; }
// The cast back from Task* relies on the task being the first member of Cursor, as
// createVaskvolveWindows stores the address of that member. A child that could not be created is
// null, which showCursor and hideCursor accept.
Cursor* cursorAt(VaskvolvePanel* v, int32_t slot) { return (Cursor*)win(v, slot); }
int32_t partnerOf(VaskvolvePanel* v) { return GAME.funcs.getPartyMember(v->member); }
// 0 means that no battle form is set, and a partner number outside the table gives the same
// answer, so callers can compare or test the result without a range check.
int32_t battleForm(int32_t p) { return p >= 0 && p < pcPartnerCount() ? pcPartners[p].battleVaskvolve : 0; }
// Only starts the movement. The offset changes when glideBlock advances it, so each step that
// waits for a glide has to call that.
void glide(VaskvolvePanel* v, int32_t from, int32_t to) { STSTATUS_data.funcs.startLerp(&v->scroll, from, to, GLIDE_FRAMES); }
int32_t rise(VaskvolvePanel* v) { return v->scroll.value; }
const uint8_t* menuText() { return STSTATUS_menuText(); }
const uint8_t* techText(int32_t base) { return FILE_CACHE.load(base + LANGUAGE); }

// A zeroed creature row stands in for a missing one.
const VaskrelData* formRow(int32_t id) {
    // Static, so the pointer stays valid after the return. Callers read fields without a null
    // check and get zero bonuses and empty techniques.
    static const VaskrelData NONE = {};
    const VaskrelData* row = id > 0 ? GET_VASKREL(id) : nullptr;
    return row ? row : &NONE;
}

const VaskrelData* baseRow(int32_t p) {
    static const VaskrelData NONE = {};
    // Three cases end in the empty row: a negative partner, one past the table, and a partner
    // whose row index is negative.
    if (p < 0 || p >= pcPartnerCount() || pcPartnerRows[p] < 0) return &NONE;
    return pcVaskrelRef(pcPartnerRows[p]);
}

// Looks up the form under the slot cursor anew on each call and returns a copy. The entry is
// zeroed first, so whatever the lookup leaves unfilled reads as level 0 and no techniques.
PartnerEntry entryOf(VaskvolvePanel* v) {
    PartnerEntry e = {};
    GAME.funcs.getPartnerEntry(partnerOf(v), v->slots[v->slot], &e);
    return e;
}

// Technique ids count from 1 while the table counts from 0, so id 1 reads entry 0. Id 0 means no
// technique and must not reach the table, where it would become index -1.
int32_t techCost(int32_t tech) { return tech > 0 ? pcTechRef(tech - 1)->mp : 0; }

void showCursor(Cursor* c, int32_t x, int32_t y) {
    if (!c) return;
    c->setPos(c, x, y);
    c->setVisible(c, 1);
}

void hideCursor(Cursor* c) {
    if (c) c->setVisible(c, 0);
}

void moveWindow(Task* window, int32_t x, int32_t y) {
    if (TextWindow* w = (TextWindow*)window) w->setPos(w, (int16_t)x, (int16_t)y);
}

void showName(Task* window, const VaskrelData* row) { STSTATUS_setText(window, STSTATUS_creatureText(), pcVaskrelNameId(row)); }

// Puts the block's windows at their resting places plus the current offset. The coordinates repeat
// those in createVaskvolveWindows, so a change to one needs the same change in the other, or the
// text jumps at the first glide. The technique cursor is not moved here; it is hidden during
// glides and placed with the offset when shown.
void scrollTechList(VaskvolvePanel* v) {
    const int32_t s = rise(v);
    moveWindow(win(v, VASK_ENTRY_NAME), 79, BLOCK_Y + s);
    moveWindow(win(v, VASK_SKILL_LABEL), 235, BLOCK_Y + s);
    moveWindow(win(v, VASK_SKILL_LEVEL), 303, BLOCK_Y + s);
    // The 13 values stand in two columns, rows 0 to 5 on the left and 6 to 12 on the right. Value
    // 8 goes to x 155 at LIST_Y + ROW_STEP * 2 + s.
    for (int32_t i = 0; i < 13; i++)
        moveWindow(win(v, VASK_LIST + i), i < 6 ? 113 : 155, LIST_Y + ROW_STEP * (i < 6 ? i : i - 6) + s);
    for (int32_t i = 0; i < 6; i++) moveWindow(win(v, VASK_VALUES + i), 196, TECHS_Y + ROW_STEP * i + s);
}

void showSlots(VaskvolvePanel* v, int32_t show) {
    if (!show) {
        for (int32_t i = 0; i < 3; i++) STSTATUS_hide(win(v, VASK_SLOTS + i));
        STSTATUS_hide(win(v, VASK_PARTNER_NAME));
        return;
    }
    const int32_t p = partnerOf(v);
    for (int32_t i = 0; i < 3; i++) {
        Task* w = win(v, VASK_SLOTS + i);
        // Ids below FORM_ID_FIRST, including the -1 of an unfilled slot, count as empty and hide
        // the window.
        const VaskrelData* row = v->slots[i] >= FORM_ID_FIRST ? GET_VASKREL(v->slots[i]) : nullptr;
        if (!row) {
            STSTATUS_hide(w);
            continue;
        }
        showName(w, row);
        // The palette is set in both cases because the battle form can change while the panel is
        // open, and the same windows are used again afterwards.
        setPalette(w, v->slots[i] == battleForm(p) ? 1 : 0);
    }
    showName(win(v, VASK_PARTNER_NAME), baseRow(p));
}

void showChoices(VaskvolvePanel* v, int32_t show) {
    if (!show) {
        for (int32_t slot : {(int32_t)VASK_CHOICE_TITLE, (int32_t)VASK_OPTIONS, VASK_OPTIONS + 1}) STSTATUS_hide(win(v, slot));
        return;
    }
    const int32_t form = v->slots[v->slot];
    showName(win(v, VASK_CHOICE_TITLE), formRow(form));
    // The first option toggles, so its text depends on whether this form is already the battle
    // form. answerQuestion makes the same comparison when it changes the value; the two must
    // agree.
    STSTATUS_setText(win(v, VASK_OPTIONS), menuText(), form == battleForm(partnerOf(v)) ? 58 : 57);
    STSTATUS_setText(win(v, VASK_OPTIONS + 1), menuText(), 59);
}

// The technique in row `i` of the form block, 0 for none.
int32_t techOfRow(VaskvolvePanel* v, int32_t i) {
    if (v->fromEntry) return entryOf(v).skills[i] & TECH_ID_MASK;
    const int32_t t = baseRow(partnerOf(v))->skills[i + 1];
    return t > 0 ? t : 0;
}

void showStats(VaskvolvePanel* v, int32_t show) {
    if (!show) {
        for (int32_t slot : {VASK_ENTRY_NAME, VASK_SKILL_LABEL, VASK_SKILL_LEVEL}) STSTATUS_hide(win(v, slot));
        for (int32_t i = 0; i < 13; i++) STSTATUS_hide(win(v, VASK_LIST + i));
        for (int32_t i = 0; i < 6; i++) STSTATUS_hide(win(v, VASK_VALUES + i));
        // The block's box is still drawn while it closes, so this flag is what stops the technique
        // icons at the moment the texts are hidden.
        v->listShown = 0;
        return;
    }
    // The totals belong to the partner and are the same in both modes. With the cursor on a form,
    // that form's bonuses are added on top as a preview; on the partner's name the totals stand
    // alone.
    const int32_t p = partnerOf(v);
    PartnerTotals totals;
    GAME.funcs.computeStats(p, &totals);
    STSTATUS_setText(win(v, VASK_SKILL_LABEL), menuText(), 56);
    if (v->fromEntry) {
        const PartnerEntry e = entryOf(v);
        const VaskrelData* row = formRow(v->slots[v->slot]);
        showName(win(v, VASK_ENTRY_NAME), row);
        STSTATUS_setNumber(win(v, VASK_SKILL_LEVEL), e.level);
        // Row i pairs total 6 + i with a bonus: first the six battle stats, then the seven
        // resistances. Row 8, for example, shows totals.stats[14] + resistances[2], after capped
        // has limited the sum.
        for (int32_t i = 0; i < 13; i++) {
            const int32_t bonus = i < 6 ? row->battleStats[i] : row->resistances[i - 6];
            STSTATUS_setNumber(win(v, VASK_LIST + i), capped(totals.stats[STSTATUS_panelStats[i]] + bonus));
        }
        for (int32_t i = 0; i < 6; i++) {
            const int32_t w = (uint16_t)e.skills[i];
            Task* value = win(v, VASK_VALUES + i);
            if (w == 0) {
                STSTATUS_hide(value);
                continue;
            }
            STSTATUS_setText(value, techText(TECH_TEXT_BASE), w & TECH_ID_MASK);
            // The own flag is tested first and wins if both are set: 0x8012 and 0xC012 give
            // palette 3, 0x4012 gives 4 and a plain 0x0012 gives 0.
            setPalette(value, w & TECH_FLAG_OWN ? 3 : w & TECH_FLAG_OTHER ? 4 : 0);
        }
    } else {
        const VaskrelData* row = baseRow(p);
        showName(win(v, VASK_ENTRY_NAME), row);
        STSTATUS_setText(win(v, VASK_SKILL_LEVEL), menuText(), 13);
        if (TextWindow* w = (TextWindow*)win(v, VASK_SKILL_LEVEL)) w->setRightAlign(w, 1);
        for (int32_t i = 0; i < 13; i++)
            STSTATUS_setNumber(win(v, VASK_LIST + i), capped(totals.stats[STSTATUS_panelStats[i]]));
        for (int32_t i = 0; i < 6; i++) {
            const int32_t t = row->skills[i + 1];
            Task* value = win(v, VASK_VALUES + i);
            if (t == 0) {
                STSTATUS_hide(value);
                continue;
            }
            STSTATUS_setText(value, techText(TECH_TEXT_BASE), t);
            setPalette(value, 3);
        }
    }
    // Maps the three status values to the rows they colour: status[2], for instance, marks row 4.
    // This comes after both branches have written the numbers, so it applies to either mode.
    const int32_t lowered[3] = {0, 1, 4};
    for (int32_t k = 0; k < 3; k++)
        if (totals.status[k] != 0) setPalette(win(v, VASK_LIST + lowered[k]), 6);
    v->listShown = 1;
}

// An id of 0 or less hides all three windows, which is how showTechCost clears the page.
void showCost(VaskvolvePanel* v, int32_t tech) {
    if (tech <= 0) {
        for (int32_t slot : {VASK_HELP, VASK_MP_LABEL, VASK_MP}) STSTATUS_hide(win(v, slot));
        return;
    }
    STSTATUS_setText(win(v, VASK_HELP), techText(TECH_INFO_TEXT_BASE), tech);
    STSTATUS_setText(win(v, VASK_MP_LABEL), menuText(), 3);
    STSTATUS_setNumber(win(v, VASK_MP), techCost(tech));
}

void showTechCost(VaskvolvePanel* v, int32_t show) {
    // A tech of -1 is what setUpFormTechs leaves for a form without techniques; it must not be
    // used as an index.
    if (!show || v->tech < 0) {
        showCost(v, 0);
        return;
    }
    // The row number means index tech in a form's entry but tech + 1 in a base row, the same shift
    // as in techOfRow.
    showCost(v, v->fromEntry ? entryOf(v).skills[v->tech] & TECH_ID_MASK : baseRow(partnerOf(v))->skills[v->tech + 1]);
}

void toSlot(VaskvolvePanel* v) {
    showStats(v, 1);
    showCursor(cursorAt(v, VASK_SLOT_CURSOR), SLOT_CURSOR_X, SLOTS_Y + ROW_STEP * v->slot);
    SOUND.playSound(MENU_SOUND_CURSOR);
}

// Handles two cursor places: the partner's name (fromEntry 0) and the form slots (fromEntry 1).
// Left and right switch between them, and slot keeps its value, so going right returns to the form
// last visited. From a form, confirm leads to the question at substate 10; from the name it leads
// to the base technique page at 60.
void chooseSlot(VaskvolvePanel* v) {
    Task* t = &v->task;
    if (v->fromEntry) {
        if (STSTATUS_button(STSTATUS_padPressed(), FMENU_LEFT)) {
            v->fromEntry = 0;
            showStats(v, 1);
            showCursor(cursorAt(v, VASK_SLOT_CURSOR), NAME_CURSOR_X, NAME_Y);
            SOUND.playSound(MENU_SOUND_CURSOR);
            return;
        }
        const int32_t old = v->slot;
        if (STSTATUS_button(STSTATUS_padMoved(), FMENU_UP)) {
            if (v->slot > 0) v->slot--;
        } else if (STSTATUS_button(STSTATUS_padMoved(), FMENU_DOWN)) {
            // slotCount is a count but serves as the limit of an index, so this relies on the
            // filled slots coming before the empty ones. With two forms the cursor stays within 0
            // and 1.
            if (v->slot < v->slotCount - 1) v->slot++;
        }
        if (v->slot != old) {
            toSlot(v);
            return;
        }
        if (STSTATUS_button(STSTATUS_padPressed(), FMENU_CONFIRM)) {
            SOUND.playSound(MENU_SOUND_ANSWER);
            t->setSubstate(t, 10);
        } else if (STSTATUS_button(STSTATUS_padPressed(), FMENU_CANCEL)) {
            SOUND.playSound(MENU_SOUND_CANCEL);
            t->setSubstate(t, 50);
        }
        return;
    }
    // Without forms the cursor cannot leave the name, so the form branch above never runs with an
    // empty slot list.
    if (v->slotCount > 0 && STSTATUS_button(STSTATUS_padPressed(), FMENU_RIGHT)) {
        v->fromEntry = 1;
        toSlot(v);
        return;
    }
    if (STSTATUS_button(STSTATUS_padPressed(), FMENU_CONFIRM)) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        t->setSubstate(t, 60);
    } else if (STSTATUS_button(STSTATUS_padPressed(), FMENU_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        t->setSubstate(t, 50);
    }
}

// Option 1 opens the form's technique page and option 0 changes the battle form. The option is not
// reset on leaving, so the question opens again on the answer last pointed at.
void answerQuestion(VaskvolvePanel* v) {
    Task* t = &v->task;
    const int32_t old = v->option;
    if (STSTATUS_button(STSTATUS_padMoved(), FMENU_UP))
        v->option = 0;
    else if (STSTATUS_button(STSTATUS_padMoved(), FMENU_DOWN))
        v->option = 1;
    if (v->option != old) {
        SOUND.playSound(MENU_SOUND_CURSOR);
        showCursor(cursorAt(v, VASK_OPTION_CURSOR), OPTION_CURSOR_X, OPTIONS_Y + ROW_STEP * v->option);
    }
    if (STSTATUS_button(STSTATUS_padPressed(), FMENU_CONFIRM)) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        if (v->option == 1) {
            t->setSubstate(t, 40);
            return;
        }
        const int32_t p = partnerOf(v);
        if (p >= 0 && p < pcPartnerCount()) {
            int32_t& form = pcPartners[p].battleVaskvolve;
            // Choosing the current battle form clears it, and choosing another replaces it. For a
            // slot holding form F, 0 becomes F, F becomes 0, and a different form G becomes F. The
            // reference writes straight into the partner table.
            form = form == v->slots[v->slot] ? 0 : v->slots[v->slot];
        }
        t->setSubstate(t, 25);
    } else if (STSTATUS_button(STSTATUS_padPressed(), FMENU_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        t->setSubstate(t, 20);
    }
}

void placeTechCursor(VaskvolvePanel* v) { showCursor(cursorAt(v, VASK_LIST_CURSOR), TECH_CURSOR_X, TECHS_Y + ROW_STEP * v->tech + rise(v)); }

// Counts the used rows and puts the cursor on the first one. If only rows 2 and 4 hold techniques,
// tech becomes 2 and techCount 2. With none, tech stays -1, the cursor stays hidden and a message
// takes the place of the help text.
void setUpFormTechs(VaskvolvePanel* v) {
    const PartnerEntry e = entryOf(v);
    v->tech = -1;
    v->techCount = 0;
    for (int32_t i = 0; i < 6; i++) {
        if ((e.skills[i] & TECH_ID_MASK) == 0) continue;
        if (v->techCount++ == 0) v->tech = i;
    }
    if (v->techCount > 0) {
        placeTechCursor(v);
        showTechCost(v, 1);
    } else {
        STSTATUS_setText(win(v, VASK_HELP), menuText(), 62);
    }
}

void chooseFormTech(VaskvolvePanel* v) {
    Task* t = &v->task;
    if (v->techCount > 0) {
        const int32_t old = v->tech;
        const PartnerEntry e = entryOf(v);
        if (STSTATUS_button(STSTATUS_padMoved(), FMENU_UP)) {
            // Searches for the next used row and skips the gaps. If there is none before the end
            // of the list, tech keeps its value and the cursor does not wrap around.
            for (int32_t i = old - 1; i >= 0; i--)
                if (e.skills[i] & TECH_ID_MASK) {
                    v->tech = i;
                    break;
                }
        } else if (STSTATUS_button(STSTATUS_padMoved(), FMENU_DOWN)) {
            for (int32_t i = old + 1; i < 6; i++)
                if (e.skills[i] & TECH_ID_MASK) {
                    v->tech = i;
                    break;
                }
        }
        if (v->tech != old) {
            SOUND.playSound(MENU_SOUND_CURSOR);
            placeTechCursor(v);
            showTechCost(v, 1);
        }
    }
    // Confirm chooses nothing: both keys only close the page.
    if (STSTATUS_button(STSTATUS_padPressed(), FMENU_CONFIRM)) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        t->setSubstate(t, 45);
    } else if (STSTATUS_button(STSTATUS_padPressed(), FMENU_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        t->setSubstate(t, 45);
    }
}

void showBaseTech(VaskvolvePanel* v) {
    // The base page shows a single fixed row: row 5 of the block, which is skills[6] of the base
    // row. There is no cursor movement, so leavePage is the only input handling it needs.
    v->tech = 5;
    showCursor(cursorAt(v, VASK_LIST_CURSOR), TECH_CURSOR_X, TECHS_Y + ROW_STEP * 5 + rise(v));
    const int32_t tech = baseRow(partnerOf(v))->skills[6];
    STSTATUS_setText(win(v, VASK_HELP), techText(TECH_INFO_TEXT_BASE), tech);
    STSTATUS_setText(win(v, VASK_MP_LABEL), menuText(), 3);
    STSTATUS_setNumber(win(v, VASK_MP), techCost(tech));
}

bool leavePage(VaskvolvePanel* v) {
    if (STSTATUS_button(STSTATUS_padPressed(), FMENU_CONFIRM)) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        return true;
    }
    if (STSTATUS_button(STSTATUS_padPressed(), FMENU_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        return true;
    }
    return false;
}

// Leaving a technique page: its help folds as the block glides back.
void closePage(VaskvolvePanel* v, int32_t title) {
    STSTATUS_setText(win(v, VASK_TITLE), menuText(), title);
    hideCursor(cursorAt(v, VASK_LIST_CURSOR));
    showTechCost(v, 0);
    glide(v, VASK_PAGE_RISE, 0);
    startFade(&v->fades[4], 0);
}

// Advances the offset and moves the windows at once, so that the texts stay level with the box and
// icons, which are drawn from the same offset later in the update.
bool glideBlock(VaskvolvePanel* v) {
    const int32_t done = STSTATUS_data.funcs.updateLerp(&v->scroll);
    scrollTechList(v);
    return done != 0;
}

void runVaskvolvePanel(VaskvolvePanel* v) {
    Task* t = &v->task;
    // Each fade belongs to one box: 0 the title, 1 the slots, 2 the question, 3 the form block and
    // 4 the help bar.
    PanelAnim* f = v->fades;
    // Changes t->substate at once. Shared steps therefore read the substate for their own choices
    // before they call this, and their twins are numbered so that adding 1 leads each to its own
    // successor.
    auto next = [t](int32_t substate) { t->setSubstate(t, substate); };
    switch (t->substate) {
        case 1:
            // updateFade advances the fade as well as telling whether it is done, so a waiting
            // step has to call it on every update.
            if (!updateFade(&f[0])) return;
            STSTATUS_setText(win(v, VASK_TITLE), menuText(), 55);
            startFade(&f[1], 1);
            next(2);
            return;
        case 2:
            if (!updateFade(&f[1])) return;
            showSlots(v, 1);
            startFade(&f[3], 1);
            next(3);
            return;
        case 3:
            if (!updateFade(&f[3])) return;
            showStats(v, 1);
            showCursor(cursorAt(v, VASK_SLOT_CURSOR), NAME_CURSOR_X, NAME_Y);
            next(4);
            return;
        case 4:
            chooseSlot(v);
            return;
        case 10:
        case 60:
            startFade(&f[1], 0);
            showSlots(v, 0);
            hideCursor(cursorAt(v, VASK_SLOT_CURSOR));
            // Substate 10 goes on to the question and 60 to the base technique page. Both close
            // the slot box first, and only the title and the following number differ.
            STSTATUS_setText(win(v, VASK_TITLE), menuText(), t->substate == 10 ? 44 : 42);
            next(t->substate + 1);
            return;
        case 11:
            if (!updateFade(&f[1])) return;
            startFade(&f[2], 1);
            next(12);
            return;
        case 12:
        case 47:
            if (!updateFade(&f[2])) return;
            showChoices(v, 1);
            showCursor(cursorAt(v, VASK_OPTION_CURSOR), OPTION_CURSOR_X, OPTIONS_Y + ROW_STEP * v->option);
            next(13);
            return;
        case 13:
            answerQuestion(v);
            return;
        case 20:
            startFade(&f[2], 0);
            showChoices(v, 0);
            hideCursor(cursorAt(v, VASK_OPTION_CURSOR));
            STSTATUS_setText(win(v, VASK_TITLE), menuText(), 55);
            next(21);
            return;
        case 21:
            if (!updateFade(&f[2])) return;
            startFade(&f[1], 1);
            next(22);
            return;
        case 22:
        case 67:
            if (!updateFade(&f[1])) return;
            showSlots(v, 1);
            // Only made visible, not placed: the cursor returns to the name or slot it was on
            // before the page opened.
            if (Cursor* c = cursorAt(v, VASK_SLOT_CURSOR)) c->setVisible(c, 1);
            next(4);
            return;
        case 25:
            startFade(&f[0], 0);
            STSTATUS_hide(win(v, VASK_TITLE));
            startFade(&f[2], 0);
            showChoices(v, 0);
            hideCursor(cursorAt(v, VASK_OPTION_CURSOR));
            next(26);
            return;
        case 26:
            // The single & is needed: with && the second fade would not advance until the first
            // had finished. Steps 31 and 51 do the same.
            if (!(updateFade(&f[0]) & updateFade(&f[2]))) return;
            glide(v, 0, VASK_PAGE_RISE);
            next(27);
            return;
        case 27:
        case 42:
        case 62:
            // On the way in the block must reach its raised place before the help bar opens. On
            // the way out, steps 46 and 66 run both movements at once.
            if (!glideBlock(v)) return;
            startFade(&f[4], 1);
            next(t->substate + 1);
            return;
        case 28:
            if (!updateFade(&f[4])) return;
            // Read after answerQuestion has changed the value, so the message tells whether a
            // battle form is now set or was cleared.
            STSTATUS_setText(win(v, VASK_HELP), menuText(), battleForm(partnerOf(v)) ? 60 : 61);
            v->blink = 1;
            next(29);
            return;
        case 29:
            if (!STSTATUS_button(STSTATUS_padPressed(), FMENU_CONFIRM)) return;
            SOUND.playSound(MENU_SOUND_CONFIRM);
            v->blink = 0;
            next(30);
            return;
        case 30:
            startFade(&f[4], 0);
            STSTATUS_hide(win(v, VASK_HELP));
            startFade(&f[3], 0);
            showStats(v, 0);
            next(31);
            return;
        case 31:
            if (!(updateFade(&f[4]) & updateFade(&f[3]))) return;
            // Substate 0 plays the opening again, and step 3 puts the cursor on the partner's
            // name. fromEntry has to match that before showStats runs there.
            v->fromEntry = 0;
            // Started again and never advanced: the offset is back at 0.
            glide(v, 0, VASK_PAGE_RISE);
            scrollTechList(v);
            next(0);
            return;
        case 40:
            startFade(&f[2], 0);
            showChoices(v, 0);
            hideCursor(cursorAt(v, VASK_OPTION_CURSOR));
            STSTATUS_setText(win(v, VASK_TITLE), menuText(), 42);
            next(41);
            return;
        case 41:
        case 61:
            // Waits for the box that was just closed: the question's box when coming from step 40,
            // the slot box when coming from step 60.
            if (!updateFade(&f[t->substate == 41 ? 2 : 1])) return;
            glide(v, 0, VASK_PAGE_RISE);
            next(t->substate + 1);
            return;
        case 43:
            if (!updateFade(&f[4])) return;
            setUpFormTechs(v);
            next(44);
            return;
        case 44:
            chooseFormTech(v);
            return;
        case 45:
        case 65:
            closePage(v, t->substate == 45 ? 44 : 55);
            next(t->substate + 1);
            return;
        case 46:
        case 66: {
            glideBlock(v);
            // The fade alone decides when to go on, and the result of the glide is ignored. The
            // fade's duration is set to 10 and the glide's to 4 frames; if the glide were made the
            // longer one, the block could stop short of its resting place.
            if (!updateFade(&f[4])) return;
            startFade(&f[t->substate == 46 ? 2 : 1], 1);
            next(t->substate + 1);
            return;
        }
        case 63:
            if (!updateFade(&f[4])) return;
            showBaseTech(v);
            next(64);
            return;
        case 64:
            if (leavePage(v)) next(65);
            return;
        case 50:
            // The question and help boxes are not in the list because cancel leads here only from
            // chooseSlot, when both are already closed.
            for (int32_t i : {0, 1, 3}) startFade(&f[i], 0);
            showSlots(v, 0);
            showStats(v, 0);
            hideCursor(cursorAt(v, VASK_SLOT_CURSOR));
            STSTATUS_hide(win(v, VASK_TITLE));
            next(51);
            return;
        case 51:
            if (updateFade(&f[0]) & updateFade(&f[1]) & updateFade(&f[3])) t->setState(t, TASK_DESTROY);
            return;
        default:
            startFade(&f[0], 1);
            next(1);
            return;
    }
}

bool box(int32_t level, int32_t px, int32_t py) { return STSTATUS_scaleBox(&gVaskvolveDrawer, level, px, py, false); }

void drawVaskvolvePanel(VaskvolvePanel* v) {
    // The drawer bound on entry is bound again at the end, so that drawing elsewhere goes on with
    // it and not with this panel's own drawer.
    SpriteDrawer* bound = SPRITE_DRAWER;
    initSpriteDrawer(&gVaskvolveDrawer);
    gVaskvolveDrawer.setLayerId(v->layer, v->depth);
    // Sprites from menuSheet are drawn with texture 640, 256 and those from systemSheet with 320,
    // 0. The setting lasts from call to call, so it has to be switched whenever the sheet changes.
    gVaskvolveDrawer.setTexture(640, 256);
    const uint8_t* menuSheet = STSTATUS_sheet(FMENU_SHEET_FILE);
    const uint8_t* systemSheet = STSTATUS_sheet(FMENU_SYSTEM_SHEET_FILE);
    const PanelAnim* f = v->fades;
    const int32_t s = rise(v);
    if (box(f[1].level, 320, 68)) gVaskvolveDrawer.draw(menuSheet, 36, 168, 40);
    if (box(f[2].level, 320, 65)) gVaskvolveDrawer.draw(menuSheet, 38, 168, 40);
    if (f[3].level > 0) {
        gVaskvolveDrawer.setTexture(320, 0);
        if (box(f[3].level, 320, 162)) gVaskvolveDrawer.draw(systemSheet, 20, 79, LIST_Y + s);
        if (v->listShown) {
            // The icons get a fixed scale, not one that follows the fade level of the box around
            // them.
            gVaskvolveDrawer.setScale(4096, 4096, 4096);
            for (int32_t i = 0; i < 6; i++)
                if (const int32_t t = techOfRow(v, i); t > 0)
                    gVaskvolveDrawer.draw(systemSheet, pcTechRef(t - 1)->icon + 55, 182, TECHS_Y + ROW_STEP * i + s);
        }
        gVaskvolveDrawer.setTexture(640, 256);
        if (box(f[3].level, 320, 162)) gVaskvolveDrawer.draw(menuSheet, 39, 72, 97 + s);
    }
    if (f[4].level > 0) {
        if (v->blink) {
            const int32_t now = GFX.funcs.getTime();
            // A step needs a difference of more than 3, so a row lasts at least 4 time units.
            // blinkFrame runs from 0 to 4 and wraps, and a late draw advances it by one row only.
            if (now - v->time > BLINK_TIME) {
                v->time = now;
                if (++v->blinkFrame >= BLINK_FRAMES) v->blinkFrame = 0;
            }
            gVaskvolveDrawer.setScale(4096, 4096, 4096);
            gVaskvolveDrawer.setTexture(320, 0);
            gVaskvolveDrawer.setClutRow(v->blinkFrame);
            gVaskvolveDrawer.draw(systemSheet, 10, 291, 214);
            // Back to row 0, or the help bar and title drawn below would take on the blinking
            // colours.
            gVaskvolveDrawer.setClutRow(0);
            gVaskvolveDrawer.setTexture(640, 256);
        }
        if (box(f[4].level, 0, 211)) gVaskvolveDrawer.draw(menuSheet, 32, 0, 194);
    }
    gVaskvolveDrawer.setTexture(320, 0);
    if (box(f[0].level, 320, 13)) gVaskvolveDrawer.draw(systemSheet, 24, 34, 13);
    if (bound && bound != &gVaskvolveDrawer) bound->bind(bound);
}

// Fills the child array by fixed slot numbers, which win and cursorAt use later. A failed creation
// leaves null in its slot. The positions of the block's windows are those of scrollTechList at
// offset 0.
void createVaskvolveWindows(VaskvolvePanel* v, Task** children) {
    const int16_t layer = (int16_t)v->layer;
    auto make = [&](int32_t slot, int32_t x, int32_t y) {
        TextWindow* w = createTextWindow(layer, 1, (int16_t)x, (int16_t)y);
        children[slot] = w ? &w->task : nullptr;
    };
    auto cursor = [&](int32_t slot, int32_t x, int32_t y) {
        // Cursors get a depth one less than the panel's own, 5 against 6, and start hidden until a
        // step places them.
        Cursor* c = createCursor(layer, v->depth - 1, (int16_t)x, (int16_t)y);
        if (c) c->setVisible(c, 0);
        children[slot] = c ? &c->task : nullptr;
    };
    for (int32_t i = 0; i < 3; i++) make(VASK_SLOTS + i, 189, SLOTS_Y + ROW_STEP * i);
    cursor(VASK_SLOT_CURSOR, SLOT_CURSOR_X, SLOTS_Y + ROW_STEP * v->slot);
    make(VASK_PARTNER_NAME, 94, NAME_Y);
    make(VASK_CHOICE_TITLE, 178, 42);
    for (int32_t i = 0; i < 2; i++) make(VASK_OPTIONS + i, 189, OPTIONS_Y + ROW_STEP * i);
    cursor(VASK_OPTION_CURSOR, OPTION_CURSOR_X, OPTIONS_Y + ROW_STEP * v->option);
    cursor(VASK_LIST_CURSOR, TECH_CURSOR_X, TECHS_Y);
    make(VASK_ENTRY_NAME, 79, BLOCK_Y);
    make(VASK_SKILL_LEVEL, 303, BLOCK_Y);
    make(VASK_SKILL_LABEL, 235, BLOCK_Y);
    for (int32_t i = 0; i < 13; i++) make(VASK_LIST + i, i < 6 ? 113 : 155, LIST_Y + ROW_STEP * (i < 6 ? i : i - 6));
    for (int32_t i = 0; i < 6; i++) make(VASK_VALUES + i, 196, TECHS_Y + ROW_STEP * i);
    make(VASK_TITLE, 152, 19);
    make(VASK_HELP, STSTATUS_layout[12].x, STSTATUS_layout[12].y);
    make(VASK_MP_LABEL, STSTATUS_layout[13].x, STSTATUS_layout[13].y);
    make(VASK_MP, STSTATUS_layout[14].x, STSTATUS_layout[14].y);
}

void updateVaskvolvePanel(Task* task, Task** children) {
    VaskvolvePanel* v = (VaskvolvePanel*)task;
    switch (task->state) {
        case TASK_FIRST: {
            task->nextState(task);
            createVaskvolveWindows(v, children);
            // Preset to -1, so a slot that the lookup does not fill counts as empty.
            int32_t ids[3] = {-1, -1, -1};
            GAME.funcs.getPartnerSlots(partnerOf(v), ids);
            v->slotCount = 0;
            for (int32_t i = 0; i < 3; i++) {
                v->slots[i] = (int16_t)ids[i];
                if (ids[i] >= FORM_ID_FIRST) v->slotCount++;
            }
            v->slots[3] = -1;
            for (PanelAnim& f : v->fades) f.duration = 10;
            return;
        }
        case TASK_RUNNING:
            // Input and animation come before drawing, so the picture already shows the offsets
            // and fade levels of this update.
            runVaskvolvePanel(v);
            drawVaskvolvePanel(v);
            return;
        default:
            return;
    }
}

}  // namespace

// The fields set here must be in place before the first update, which creates the windows from
// layer and depth and reads the form slots through member. Returns null if the task cannot be
// created.
VaskvolvePanel* STSTATUS_createVaskvolvePanel(StatsScreen* screen) {
    VaskvolvePanel* v = (VaskvolvePanel*)createTask(updateVaskvolvePanel, (int32_t)sizeof(VaskvolvePanel),
                                                    VASK_CHILDREN * (int32_t)sizeof(Task*));
    if (!v) return nullptr;
    v->screen = screen;
    v->layer = MENU_LAYER;
    v->depth = 6;
    v->member = screen->member;
    return v;
}
