// The starter-team page: a list of up to six rows that scrolls when mods add
// teams, the highlighted team's name and text, and its three partners with
// their portraits, names and descriptions.
#include <cstddef>

#include "engine/gfx.h"
#include "engine/sound.h"
#include "engine/text_window.h"
#include "menus/player_name.h"
#include "pc/partner_registry.h"
#include "pc/partner_art.h"
#include "shared/le_bytes.h"

namespace {

// Lets the player pick a starter team and shows what it holds. The page is a task that builds its
// windows on the first update, then parks itself hidden until the owning screen unhides it. While
// it runs, input moves the choice and the scroll top together, the window texts are rewritten when
// the choice changes, and the sprites are drawn again on each update. The answer is left in the
// task's substate for the screen to read, and a confirmed choice stays in the page after it is
// hidden.
const int32_t ARROW_CLUTS[6] = {0, 1, 2, 3, 2, 1};
const uint8_t THUMB_TOP[3] = {209, 47, 222};
const uint8_t THUMB_BOTTOM[3] = {127, 50, 242};
const uint8_t TRACK[3] = {20, 30, 80};

int32_t rowsShown() { return pcStarterRowsShown(pcStarterPartyCount(), PLNMET_ROWS_MAX); }

// A negative registry result selects the base text, where team 0 has entry 7 and team 2 has entry
// 9. Entry 10 already belongs to the names in plnTeamEntry, so this fallback has room for three
// teams.
int32_t teamLabelEntry(int32_t team) {
    int32_t e = pcStarterLabelEntry(team);
    return e >= 0 ? e : team + 7;
}

void showWindows(PartnerChoice* c, Task** w, int32_t show) {
    if (!show) {
        for (int32_t i = 0; i < CHOICE_WINDOWS; i++) plnHide(w[i]);
        return;
    }
    plnSay(w[CHOICE_WIN_TITLE], PLNMET_TEXT_BASE, 6);
    int32_t rows = rowsShown();
    for (int32_t i = 0; i < PLNMET_ROWS_MAX; i++) {
        if (i < rows)
            plnSay(w[CHOICE_WIN_LABELS + i], PLNMET_TEXT_BASE, teamLabelEntry(c->top + i));
        else
            plnHide(w[CHOICE_WIN_LABELS + i]);
    }
    plnSay(w[CHOICE_WIN_NAME], PLNMET_TEXT_BASE, plnTeamEntry(c->choice, 0));
    plnSay(w[CHOICE_WIN_TEXT], PLNMET_TEXT_BASE, plnTeamEntry(c->choice, 1));
    const int32_t* members = pcStarterParty(c->choice);
    for (int32_t i = 0; i < 3; i++) {
        // A partner's two windows are neighbours, name then description, so partner 1 uses offsets
        // 2 and 3.
        TextWindow* name = (TextWindow*)w[CHOICE_WIN_PARTNERS + 2 * i];
        TextWindow* desc = (TextWindow*)w[CHOICE_WIN_PARTNERS + 2 * i + 1];
        for (int32_t k = 0; k < 2; k++) {
            TextWindow* t = k ? desc : name;
            if (!t) continue;
            t->setString(t, plnPartnerText(members[i], k), -1);
            t->setVisible(t, 1);
        }
    }
}

// Hiding parks the task in a state where STPLNMET_updateChoice neither reads input nor draws.
// Showing sets the substate back to 0, which drops an old PAGE_KEPT or PAGE_BACK that the screen
// would otherwise act on again. The choice and the scroll top are left alone.
void hideChoice(PartnerChoice* c, int32_t hide) {
    if (hide) {
        c->task.state = TASK_LEAVING;
        showWindows(c, c->task.children, 0);
    } else {
        c->task.state = TASK_RUNNING;
        c->task.substate = 0;
        showWindows(c, c->task.children, 1);
    }
}

void createWindows(PartnerChoice* c, Task** w) {
    if (!w[CHOICE_WIN_TITLE]) w[CHOICE_WIN_TITLE] = plnWindow(1, 32, 26, 4);
    int32_t rows = rowsShown();
    // Label windows are made just for the rows shown; the slots past them are not filled here, and
    // plnHide accepts null.
    for (int32_t i = 0; i < rows; i++)
        if (!w[CHOICE_WIN_LABELS + i]) w[CHOICE_WIN_LABELS + i] = plnWindow(1, 26, 52 + 24 * i, 1);
    if (!w[CHOICE_WIN_NAME]) w[CHOICE_WIN_NAME] = plnWindow(1, 58, 50, 4);
    if (!w[CHOICE_WIN_TEXT]) {
        w[CHOICE_WIN_TEXT] = plnWindow(1, 58, 194, 1);
        if (TextWindow* t = (TextWindow*)w[CHOICE_WIN_TEXT]) t->setLines(t, 3);
    }
    for (int32_t i = 0; i < 3; i++) {
        Task*& name = w[CHOICE_WIN_PARTNERS + 2 * i];
        Task*& desc = w[CHOICE_WIN_PARTNERS + 2 * i + 1];
        if (!name) name = plnWindow(2, 114, 67 + 42 * i, 5);
        if (!desc) {
            desc = plnWindow(1, 114, 79 + 42 * i, 1);
            if (desc) ((TextWindow*)desc)->setLines((TextWindow*)desc, 2);
        }
    }
    (void)c;
}

void runChoice(PartnerChoice* c, Task** w) {
    NameButtons b = nameButtonsOf(0);
    int32_t count = pcStarterPartyCount(), rows = rowsShown(), before = c->choice;
    if (b.repeated & (1u << NAME_BUTTON_UP))
        pcStarterPageMove(&c->choice, &c->top, -1, count, rows);
    else if (b.repeated & (1u << NAME_BUTTON_DOWN))
        pcStarterPageMove(&c->choice, &c->top, 1, count, rows);
    if (c->choice != before) {
        SOUND.playSound(MENU_SOUND_MOVE);
        showWindows(c, w, 1);
        // The frame counters belong to the previous team's partners, so they restart with the new
        // ones.
        c->frames[0] = c->frames[1] = c->frames[2] = 0;
    }
    if (b.pressed & (1u << NAME_BUTTON_CONFIRM)) {
        SOUND.playSound(MENU_SOUND_CONFIRM);
        // A nonzero substate stops further input, while drawing goes on until the screen reacts.
        c->task.substate = PAGE_KEPT;
    } else if (b.pressed & (1u << NAME_BUTTON_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        c->task.substate = PAGE_BACK;
        c->choice = 0;
        c->top = 0;
    }
}

void drawScroll(PartnerChoice* c) {
    int32_t count = pcStarterPartyCount(), rows = rowsShown();
    // This also keeps count - rows above zero for the division below.
    if (count <= rows || rows <= 0) return;
    int32_t track = 24 * rows;
    int32_t thumb = track * rows / count;
    if (thumb < 6) thumb = 6;
    // With 6 rows and 12 teams the track is 144 and the thumb 72, so a top of 3 puts the thumb at
    // 48 + 72 * 3 / 6 = 84. At the last top its lower end meets the track's.
    int32_t top = 48 + (track - thumb) * c->top / (count - rows);
    plnGouraud(c->layer, c->depth - 1, 6, top, 10, top + thumb, THUMB_TOP, THUMB_BOTTOM, 1);
    plnGouraud(c->layer, c->depth, 6, 48, 10, 48 + track, TRACK, TRACK, 1);
}

void drawChoice(PartnerChoice* c) {
    int32_t time = GFX.funcs.getTime();
    const int32_t* members = pcStarterParty(c->choice);
    bool step = time - c->frameTime > 12;
    if (step) c->frameTime = time;
    // plnDrawer hands out one shared drawer, so the portraits must be finished before the later
    // call points it at another texture.
    SpriteDrawer* d = plnDrawer(c->depth, 320, 256);
    for (int32_t i = 0; i < 3; i++) {
        if (members[i] < 0) continue;
        if (step) c->frames[i] = pcPartnerStepNext(members[i], c->frames[i]);
        pcPartnerDraw(d, plnSheet(PLNMET_KEYS_SHEET_FILE), members[i], c->frames[i], 65, 64 + 42 * i);
    }
    const uint8_t* sheet = plnSheet(PLNMET_SHEET_FILE);
    d = plnDrawer(c->depth, 640, 256);
    d->draw(sheet, 7, 16, 44);
    STPLNMET_drawChoiceBoxes(d, rowsShown());
    d->setLayerId(PLNMET_LAYER, c->depth - 1);
    d->draw(sheet, 8, 16, 44);
    d->setLayerId(PLNMET_LAYER, c->depth);
    if (time - c->arrowTime > 8) {
        c->arrowTime = time;
        c->arrowFrame = (c->arrowFrame + 1) % 6;
    }
    d->setClutRow(ARROW_CLUTS[c->arrowFrame]);
    // The arrow's place is counted from the first visible row: choice 7 with top 3 is row 4, at y
    // 144.
    d->draw(sheet, 50, 16, 48 + 24 * (c->choice - c->top));
    d->setClutRow(0);
    drawScroll(c);
}

}  // namespace

// Without a registry entry, team 2 reads its name from entry 12 and its text from entry 28.
int32_t plnTeamEntry(int32_t team, int32_t what) {
    int32_t e = pcStarterTextEntry(team, what);
    return e >= 0 ? e : team + (what ? 26 : 10);
}

// The base texts are in two files: partner 0 has its name at entry 1 of one and its description at
// entry 13 of the other.
const uint8_t* plnPartnerText(int32_t partner, int32_t what) {
    if (partner < 0) return (const uint8_t*)"";
    int32_t e = pcPartnerTextEntry(partner, what);
    if (e >= 0) return plnString(PLNMET_TEXT_BASE, e);
    return what ? plnString(PLNMET_TEXT_BASE, partner + 13) : plnString(PLNMET_NAMES_BASE, partner + 1);
}

PartnerChoice* STPLNMET_createChoice(PlayerNameScreen* screen) {
    PartnerChoice* c = (PartnerChoice*)createTask(STPLNMET_updateChoice, (int32_t)sizeof(PartnerChoice),
                                                  CHOICE_WINDOWS * (int32_t)sizeof(Task*));
    if (!c) return nullptr;
    c->screen = screen;
    c->layer = PLNMET_LAYER;
    c->depth = PLNMET_PAGE_DEPTH;
    c->hide = hideChoice;
    return c;
}

void STPLNMET_updateChoice(Task* task, Task** children) {
    PartnerChoice* c = (PartnerChoice*)task;
    if (task->state == TASK_FIRST) {
        // The state is advanced before hideChoice, which then overwrites it with TASK_LEAVING. In
        // the reverse order the page would step on from its parked state.
        task->nextState(task);
        createWindows(c, children);
        hideChoice(c, 1);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    if (task->substate == 0) runChoice(c, children);
    drawChoice(c);
}

namespace {


// A sheet of one frame (id 0) of one opaque part, for the row boxes past
// the three that frame 7 draws.
struct ChoiceBoxSheet {
    int32_t offsets[3];  // parts 28, ids 12, frame 16
    uint8_t ids[4];
    int16_t frame[6];  // count, row, blend, part, x, y
    int16_t part[7];   // u, v, w, h, clutX, clutY, mode
};
// The struct is handed to the drawer as raw sheet bytes, so the offsets written into it must match
// its real layout.
static_assert(offsetof(ChoiceBoxSheet, part) == 28 && offsetof(ChoiceBoxSheet, frame) == 16);

}  // namespace

// The drawer must already be set to the texture that frame 7 uses. Six rows add boxes at y 116,
// 140 and 164.
void STPLNMET_drawChoiceBoxes(SpriteDrawer* d, int32_t rows) {
    if (rows < 4) return;
    const uint8_t* sheet = plnSheet(PLNMET_SHEET_FILE);
    const uint8_t* f = spriteSheetFrame(sheet, 7);
    if (!f || leS16(f) < 3) return;
    // Only a frame of one part repeated 24 pixels apart down the list says
    // what a further box looks like.
    const uint8_t* e = f + 6;
    int16_t part = leS16(e), x = leS16(e + 2), y = leS16(e + 4);
    for (int32_t i = 1; i < 3; i++)
        if (leS16(e + 6 * i) != part || leS16(e + 6 * i + 2) != x || leS16(e + 6 * i + 4) != y + 24 * i) return;
    static ChoiceBoxSheet box;
    box = ChoiceBoxSheet{{28, 12, 16}, {0, 0, 0, 0}, {1, 0, SPRITE_OPAQUE, 0, x, y}, {}};
    // The sheet's first 32-bit word is the offset of its part table.
    const uint8_t* p = sheet + leS32(sheet) + SPRITE_PART_BYTES * part;
    for (int32_t i = 0; i < 7; i++) box.part[i] = leS16(p + 2 * i);
    for (int32_t j = 3; j < rows; j++) d->draw((const uint8_t*)&box, 0, 16, 44 + 24 * j);
}
