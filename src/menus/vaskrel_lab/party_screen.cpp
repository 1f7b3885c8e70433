// The party exchange screen: every unlocked partner outside the party (and,
// when the party keeps another partner, the empty choice) for the chosen
// place, browsed with portrait and stats; confirming writes the place and
// compacts the party. The only place in the lab that changes the party.
#include "menus/vaskrel_lab.h"

#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/sound.h"
#include "engine/text_window.h"
#include "pc/state_scope.h"
#include "pc/partner_art.h"

namespace {

// Runs the party exchange as a task: candidates are listed once, then runScreen opens the panels,
// lets the player choose, closes them and acts on the choice, while drawScreen paints from the
// panel levels. The choice waits in task.step until the panels are closed. For a confirm or the
// entry list the main menu is faded out too, and the screen goes on only when menuOpen reports it
// running again. A confirm or cancel ends the task; the entry list leads back to OPEN_FRAMES with
// pick unchanged.
PC_SCOPE_DATA(stgvklab) int32_t PARTY_PANEL_DURATIONS[5] = {10, 8, 10, 10, 8};
// Pixels by which the portrait and stats are lowered while pageRow is 1: the portrait's y is 22 +
// 122 = 144. Beside the entry list pageRow is 0 and the page sits at the top.
enum { PAGE_DROP = 122 };
enum { PARTY_STEP_BACK = 0, PARTY_STEP_CONFIRM = 1, PARTY_STEP_ENTRIES = 2 };
// The opening substates advance with nextSubstate, so their order is the order in which the panels
// come up.
enum {
    OPEN_FRAMES = 0,
    OPEN_STATS = 1,
    OPEN_BLOCK = 2,
    OPEN_ARROWS = 3,
    CHOOSE = 4,
    LEAVE = 5,
    CLOSE = 6,
    CLOSED = 7,
    AFTER = 8,
    ENTRIES_STATS = 9,
    ENTRIES_WAIT = 10,
    ENTRIES_CLOSED = 11,
};

// Gives -1 for the empty choice and also for an empty list, as buildCandidates fills unused slots
// with -1.
int32_t candidate(const LabPartyScreen* s) { return s->partners[s->pick]; }

int32_t placeHolds(const LabPartyScreen* s) { return GAME.funcs.getPartyPartner(s->lab->member) >= 0; }

// The empty choice needs no value of its own: raising count by one exposes the -1 already behind
// the last partner. Four candidates then give count 5, with partners[4] as the empty choice.
void buildCandidates(LabPartyScreen* s) {
    int32_t party[LAB_PARTY_PLACES];
    for (int i = 0; i < LAB_PARTY_PLACES; i++) party[i] = GAME.funcs.getPartyPartner(i);
    int32_t room = 0;
    s->partners = pcLabPartnerBuffer(&room);
    // One value per partner and the -1 after them; when memory ran out the
    // list offers only the partners it has room for.
    int32_t n = pcPartnerCount() < room ? pcPartnerCount() : room - 1;
    // Writes n + 1 values, which the limit above allows for: with 10 partners and room for 4, n is
    // 3 and slots 0 to 3 are set.
    for (int32_t i = 0; i <= n; i++) s->partners[i] = -1;
    s->count = 0;
    for (int32_t i = 0; i < n && s->count < n; i++) {
        // A stored value of 3 means partner 0 and 5 means partner 2; lower values turn negative
        // and are skipped below.
        int32_t number = pcPartners[i].unlocked - 3;
        // A damaged record must not bring a partner the table does not have.
        if (number < 0 || number >= n || number == party[0] || number == party[1] || number == party[2]) continue;
        s->partners[s->count++] = number;
    }
    // The empty choice takes the place's partner out, never the last one.
    if (s->lab->partyCount > 1 && placeHolds(s) && s->count < n + 1) s->count++;
}

// Must follow a change of pick or pageRow. The frame counter starts again because it counted the
// previous partner's steps.
void fillPage(LabPartyScreen* s, Task** children) {
    labFillStats(&children[LAB_PARTY_LABELS], &children[LAB_PARTY_VALUES], &children[LAB_PARTY_NAME],
                 &children[LAB_PARTY_HINT], candidate(s), STGVKLAB_pageStats, PAGE_DROP * s->pageRow);
    s->frame = 0;
}

// Stops before LAB_PARTY_PANEL, whose slot holds the entry list and not a text window.
void hideWindows(Task** children) {
    for (int i = 0; i < LAB_PARTY_PANEL; i++) labHideWindow(children[i]);
}

void showText(Task** slot, int32_t x, int32_t y, int32_t id) {
    TextWindow* w = labWindow(slot, 1, x, y);
    if (w) labSetString(w, LAB_TEXT_BASE, id);
}

// Refuses a confirm that changes nothing (the empty choice on an empty
// place) or that would leave the party without a partner.
bool confirmRefused(const LabPartyScreen* s) {
    // buildCandidates adds the empty choice only where it may be confirmed, but an empty list also
    // reads as -1 and is refused by the test below.
    if (candidate(s) >= 0) return false;
    return !placeHolds(s) || s->lab->partyCount <= 1;
}

// Browsing wraps: with count 5, left from 0 gives 4. A move ends the tick; after that the entries
// button goes before confirm, and confirm before cancel. All three lead to LEAVE, and the step
// remembers which it was.
void choose(LabPartyScreen* s, Task** children) {
    Task* t = &s->task;
    uint16_t moved = labPadMoved(), pressed = labPadPressed();
    if (s->count > 1) {
        int32_t pick = s->pick;
        if (moved & LAB_LEFT) pick = pick > 0 ? pick - 1 : s->count - 1;
        if (moved & LAB_RIGHT) pick = pick < s->count - 1 ? pick + 1 : 0;
        if (pick != s->pick) {
            s->pick = pick;
            SOUND.playSound(MENU_SOUND_MOVE);
            fillPage(s, children);
            return;
        }
    }
    if (pressed & LAB_ENTRIES) {
        if (candidate(s) < 0) return;
        t->setSubstate(t, LEAVE);
        t->setStep(t, PARTY_STEP_ENTRIES);
        SOUND.playSound(MENU_SOUND_CONFIRM);
    } else if (pressed & LAB_CONFIRM) {
        if (confirmRefused(s)) {
            SOUND.playSound(MENU_SOUND_CANCEL);
            return;
        }
        t->setSubstate(t, LEAVE);
        t->setStep(t, PARTY_STEP_CONFIRM);
        SOUND.playSound(MENU_SOUND_CONFIRM);
    } else if (pressed & LAB_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        t->setSubstate(t, LEAVE);
        t->setStep(t, PARTY_STEP_BACK);
    }
}

void runScreen(LabPartyScreen* s, Task** children) {
    Task* t = &s->task;
    Lab* lab = s->lab;
    PanelAnim* p = s->panels;
    const LabFuncs& f = STGVKLAB_data.funcs;
    for (PanelAnim& panel : s->panels) f.updateFade(&panel);
    switch (t->substate) {
        case OPEN_FRAMES:
            f.startFade(&p[1], 1);
            f.startFade(&p[2], 1);
            t->nextSubstate(t);
            return;
        case OPEN_STATS:
            // The panels come up in a chain: 1 and 2 first, 0 and 3 once 2 is open, and 4 once 3
            // is open.
            if (!labPanelOpen(&p[2])) return;
            f.startFade(&p[0], 1);
            f.startFade(&p[3], 1);
            showText(&children[LAB_PARTY_TITLE], 174, 21, 29);
            showText(&children[LAB_PARTY_HINT], 15, 204, 20);
            if (TextWindow* hint = (TextWindow*)children[LAB_PARTY_HINT]) hint->setPalette(hint, s->count ? 0 : 7);
            t->nextSubstate(t);
            return;
        case OPEN_BLOCK:
            if (!labPanelOpen(&p[3])) return;
            f.startFade(&p[4], 1);
            // Panels 0 and 3 started together with equal durations, so the wait on panel 3 also
            // serves the portrait page whose stats are filled here.
            fillPage(s, children);
            t->nextSubstate(t);
            return;
        case OPEN_ARROWS:
            if (labPanelOpen(&p[4])) t->nextSubstate(t);
            return;
        case CHOOSE:
            choose(s, children);
            return;
        case LEAVE:
            f.startFade(&p[4], 0);
            t->substate = CLOSE;
            return;
        case CLOSE:
            if (!labPanelClosed(&p[4])) return;
            hideWindows(children);
            for (int i = 0; i <= 3; i++) f.startFade(&p[i], 0);
            // Going back leaves the main menu's portrait and stats up. Otherwise they go too,
            // since the party may change or the entry list needs the upper page.
            if (t->step != PARTY_STEP_BACK) lab->closeMenu(lab);
            t->substate = CLOSED;
            return;
        case CLOSED:
            // Panel 3 stands for panels 0 to 3: they start closing together and none has a longer
            // duration. menuOpen returns 0 while the menu's own fade is running.
            if (labPanelClosed(&p[3]) && lab->menuOpen(lab)) t->substate = AFTER;
            return;
        case AFTER:
            if (t->step == PARTY_STEP_CONFIRM) {
                // Writing -1 empties the place, and packParty then closes the gap and recounts.
                // Emptying place 0 of 5, 7, 2 leaves 7, 2, -1 and a partyCount of 2.
                if (lab->member >= 0 && lab->member < LAB_PARTY_PLACES) GAME.party[lab->member] = candidate(s);
                lab->packParty(lab);
            }
            if (t->step != PARTY_STEP_ENTRIES) {
                t->setState(t, TASK_DESTROY);
                return;
            }
            // Panel 0 has closed by now, so the page's jump to the upper row is not seen.
            s->pageRow = 0;
            f.startFade(&p[0], 1);
            children[LAB_PARTY_PANEL] = STGVKLAB_createEntryList(candidate(s), 1, 1);
            t->substate = ENTRIES_STATS;
            return;
        case ENTRIES_STATS:
            if (!labPanelOpen(&p[0])) return;
            fillPage(s, children);
            t->substate = ENTRIES_WAIT;
            return;
        case ENTRIES_WAIT: {
            Task* list = children[LAB_PARTY_PANEL];
            // Cancel is not read here until the list is running and past its first two substates.
            if (list && list->state == TASK_FIRST) return;
            if (list && list->state == TASK_RUNNING && list->substate < 2) return;
            // A list that is gone, or could not be made, closes the page just as cancel does.
            if (!list || (labPadPressed() & LAB_CANCEL)) {
                f.startFade(&p[0], 0);
                hideWindows(children);
                t->substate = ENTRIES_CLOSED;
            }
            return;
        }
        case ENTRIES_CLOSED:
            // Panel 0 must be closed before the page moves down again, and the list's slot empty
            // before the next visit fills it.
            if (!labPanelClosed(&p[0]) || children[LAB_PARTY_PANEL]) return;
            // Undoes the closeMenu from CLOSE, so the main menu's portrait and stats return above
            // the lowered page.
            if (lab->menuOpen(lab)) lab->openMenu(lab);
            s->pageRow = 1;
            t->setSubstate(t, OPEN_FRAMES);
            return;
    }
}

void stepPortraits(LabPartyScreen* s) {
    int32_t now = GFX.funcs.getTime();
    if (now - s->animTime > 11) {
        s->animTime = now;
        labStepPortraits(s->lab, candidate(s), &s->frame, s->frames);
    }
    // Two palette cycles share this timer: clut runs from 0 to 3 and clut2 from 0 to 5.
    if (now - s->blinkTime > 9) {
        s->blinkTime = now;
        s->clut = (s->clut + 1) % 4;
        s->clut2 = (s->clut2 + 1) % 6;
    }
}

void drawScreen(LabPartyScreen* s) {
    stepPortraits(s);
    const PanelAnim* p = s->panels;
    int32_t d = s->depth, dy = PAGE_DROP * s->pageRow;
    Lab* lab = s->lab;
    labDrawLargePortrait(&p[0], d, candidate(s), s->frame, dy);
    labDrawPanelFrame(&p[1], d, 0, 38, 0, 196, 0, 209, 0);
    labDrawPanelFrame(&p[2], d, 0, 32, 146, 15, 320, 21, 0);
    labDrawPanelFrame(&p[3], d - 1, 0, 51, 173, 102, 320, 133, 0);
    // Each place has its own frame, 56 to 58 for members 0 to 2; frame 59 is drawn separately
    // below.
    labDrawPanelFrame(&p[3], d, 0, 56 + lab->member, 165, 65, 320, 133, s->clut);
    labDrawPanelFrame(&p[3], d - 1, 1, 16, 144, 37, 320, 133, 0);
    labDrawPanelFrame(&p[3], d - 1, 1, 11, 213, 146, 320, 133, 0);
    labDrawPanelFrame(&p[3], d, 1, 17, 144, 37, 320, 133, 0);
    labDrawPanelFrame(&p[3], d, 1, 12, 213, 146, 320, 133, 0);
    labDrawPanelFrame(&p[3], d, 0, 45, 144, 42, 320, 133, 0);
    labDrawPanelFrame(&p[3], d, 0, 59, 51, 74, 72, 105, s->clut2);
    // The portraits below ignore labPanelScale's result, so level 0 has to stop here or they would
    // be drawn without the panel's scale.
    if (!p[4].level) return;
    // Shown only when there is something to browse, as in choose. Pivot 0, 0 does not matter
    // because an open panel is drawn at full scale.
    if (labPanelOpen(&p[4]) && s->count > 1) {
        labDrawPanelFrame(&p[4], d - 1, 0, 49, 184, 182, 0, 0, s->clut);
        labDrawPanelFrame(&p[4], d - 1, 0, 50, 256, 182, 0, 0, s->clut);
    }
    labDrawPartyPortraits(lab, &p[4], s->frames, d, 71, 78);
    if (candidate(s) >= 0) {
        SpriteDrawer* drawer = labDrawer(d, 0);
        labPanelScale(&p[4], 228, 181);
        pcPartnerDraw(drawer, labSheet(), candidate(s), s->frame, 213, 174);
    }
}

}  // namespace

// Returns null when the task cannot be made. Panel durations and the candidate list are set up
// later, in TASK_FIRST.
Task* STGVKLAB_createPartyScreen(Lab* lab) {
    LabPartyScreen* s = (LabPartyScreen*)createTask(STGVKLAB_updatePartyScreen, (int32_t)sizeof(LabPartyScreen),
                                                    LAB_PARTY_CHILDREN * (int32_t)sizeof(Task*));
    if (!s) return nullptr;
    s->lab = lab;
    s->layer = MENU_LAYER;
    s->depth = 2;
    return &s->task;
}

void STGVKLAB_updatePartyScreen(Task* task, Task** children) {
    LabPartyScreen* s = (LabPartyScreen*)task;
    switch (task->state) {
        case TASK_FIRST:
            for (int i = 0; i < 5; i++) s->panels[i].duration = PARTY_PANEL_DURATIONS[i];
            s->pageRow = 1;
            // Built once per visit. The list still holds after a look at the entries, since this
            // screen writes the party only right before it is destroyed.
            buildCandidates(s);
            task->nextState(task);
            return;
        case TASK_RUNNING:
            runScreen(s, children);
            if (task->state == TASK_RUNNING) drawScreen(s);
            return;
    }
}
