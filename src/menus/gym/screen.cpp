// The gym screen: the partner panels and stat displays, the choice of a
// partner, and the hand-over to the training menu, the session and the
// result; leaving fades out and returns to the field.
#include "menus/gym.h"

#include <cstring>

#include "engine/fade.h"
#include "engine/file.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "engine/text_window.h"

#include <initializer_list>
#include "pc/partner_art.h"

namespace {

// Runs the gym screen as a task that loads its text, images and sound, then on a running frame
// advances the panels, takes one step of a substate machine and draws. Substates 0 to 5 open the
// panels in turn and end in the partner choice; 20 and 21 close that choice, 10 and 11 host the
// training menu, 30 to 37 the session and its result, 25 to 28 reopen the choice, and 50 to 52
// leave. Child tasks sit in numbered slots of the children array, and an emptied slot tells the
// machine that a child is gone. The chosen party place, the training and the intensity live in the
// screen, where the children reach them.
enum { P_STATUS, P_BATTLE, P_TP, P_HELP, P_PROMPT, P_PARTY, P_FRAME, SCREEN_PANELS };
enum { BG_DEPTH = 7, BG_WRAP = 95, PORTRAIT_TICKS = 12, SCREEN_CURSOR_TICKS = 10 };

// Pairs the mode the player came from with the backdrop frame of the gym sheet to draw.
struct BgRow {
    int32_t mode, frame;
};
const BgRow BACKGROUNDS[] = {{0x023D, 46}, {0x024B, 47}, {0x0267, 48}, {0x028C, 49},
                             {0x02AA, 50}, {0x02B5, 51}, {0x02CF, 52}};

// Takes the first row that matches: a previous mode of 0x0267 gives frame 48, and a mode without a
// row gives 45.
int32_t backgroundFor(int32_t prevMode) {
    for (const BgRow& row : BACKGROUNDS)
        if (row.mode == prevMode) return row.frame;
    return 45;
}

// Fills empty slots and leaves occupied ones alone, so calling it again makes no second window for
// a slot.
void createWindows(Task** w) {
    struct Place {
        int32_t slot, style, x, y;
    } places[] = {
        {GYM_WIN_NAME, 1, 51, 19},         {GYM_WIN_LEVEL, 3, 51, 34},         {GYM_WIN_LEVEL + 1, 3, 80, 34},
        {GYM_WIN_HP, 3, 51, 44},           {GYM_WIN_HP + 1, 3, 93, 44},        {GYM_WIN_HP + 2, 3, 128, 44},
        {GYM_WIN_MP, 3, 51, 53},           {GYM_WIN_MP + 1, 3, 93, 53},        {GYM_WIN_MP + 2, 3, 128, 53},
        {GYM_WIN_SLASHES, 3, 95, 44},      {GYM_WIN_SLASHES + 1, 3, 95, 53},   {GYM_WIN_TP, 1, 16, 187},
        {GYM_WIN_TP + 1, 1, 44, 187},      {GYM_WIN_HELP, 1, 161, 23},         {GYM_WIN_PROMPT, 1, 174, 73},
    };
    for (const Place& p : places)
        if (!w[p.slot]) w[p.slot] = gymTextWindow(MENU_LAYER, p.style, p.x, p.y);
    // Rows are 14 pixels apart: the six stat lines run from y 79 to 149, and the seven resistance
    // lines beside them from 79 to 163.
    for (int32_t i = 0; i < 6; i++)
        if (!w[GYM_WIN_STATS + i]) w[GYM_WIN_STATS + i] = gymTextWindow(MENU_LAYER, 1, 51, 79 + 14 * i);
    for (int32_t i = 0; i < 7; i++)
        if (!w[GYM_WIN_RESISTANCES + i]) w[GYM_WIN_RESISTANCES + i] = gymTextWindow(MENU_LAYER, 1, 93, 79 + 14 * i);
}

// The screen's partner field is a place in the party, not a partner id; this turns it into the id.
// A negative result means the place is empty, and callers must check for that before using it as
// an id.
int32_t chosen(const TrainScreen* s) { return gymPartyMember(s->partner); }

// Without a partner the totals stay zero, so the panels show zeros instead of reading a record
// that does not exist.
PartnerTotals totalsOf(int32_t partner) {
    PartnerTotals t = {};
    if (partner >= 0) GAME.funcs.computeStats(partner, &t);
    return t;
}

// The strength, defense and speed lines of a partner whose stats are lowered.
void markLowered(Task** w, const PartnerTotals& t) {
    static const int32_t LOWERED_LINE[3] = {0, 1, 4};
    for (int32_t k = 0; k < 3; k++)
        if (t.status[k]) gymSetPalette(w[GYM_WIN_STATS + LOWERED_LINE[k]], 6);
}

// Sets the palette along with the number, so a colour left by an earlier change or mark is
// replaced.
void showNumberIn(Task* window, int32_t value, int32_t palette) {
    gymShowNumber(window, value);
    gymSetPalette(window, palette);
}

// Writes the labels, the slashes and the numbers before the slashes. The numbers after them,
// stats[3] and stats[5], are left to the callers, because one shows them plain and the other
// colours them by how they changed.
void showVitalLines(Task** w, const PartnerTotals& t) {
    gymShowString(w[GYM_WIN_HP], 2);
    gymShowString(w[GYM_WIN_MP], 3);
    showNumberIn(w[GYM_WIN_HP + 1], t.stats[2], 0);
    showNumberIn(w[GYM_WIN_MP + 1], t.stats[4], 0);
    gymShowString(w[GYM_WIN_SLASHES], 67);
    gymShowString(w[GYM_WIN_SLASHES + 1], 67);
}

// Gives palette 1 for a rise, 5 for a fall and the caller's own value for no change: 320 after 300
// gives 1, 280 after 300 gives 5.
int32_t changeColour(int32_t now, int32_t before, int32_t same) { return now > before ? 1 : now < before ? 5 : same; }

// Used both on the way to the training menu and when leaving. The party portraits vanish at once
// because their level is set to 0, while the frame, prompt and help panels fade; their texts are
// hidden right away so that they don't hang over a closing panel.
void closePartnerChoice(TrainScreen* s, Task** w) {
    s->panels[P_PARTY].level = 0;
    for (int32_t p : {P_FRAME, P_PROMPT, P_HELP}) menuStartFade(&s->panels[p], 0);
    gymHide(w[GYM_WIN_PROMPT]);
    gymHide(w[GYM_WIN_HELP]);
    s->cursorShown = 0;
}

void showAll(TrainScreen* s, Task** w) {
    STGTRAIN_showVitals(s, w, 1);
    STGTRAIN_showBattleStats(s, w, 1);
    STGTRAIN_showTp(s, w, 1);
}

// Handles one frame of the partner choice. A move that changes the partner uses up the frame, so a
// confirm pressed together with it is not acted on.
void pickPartner(TrainScreen* s, Task** w) {
    const uint16_t moved = gymMoved(), pressed = gymPressed();
    int32_t partner = s->partner;
    if (moved & GYM_LEFT) {
        if (partner > 0) partner--;
    } else if (moved & GYM_RIGHT) {
        // Stops at the last member without wrapping. In an empty party the limit is -1, so the
        // place stays 0.
        if (partner < s->partyCount - 1) partner++;
    }
    if (partner != s->partner) {
        s->partner = partner;
        SOUND.playSound(MENU_SOUND_MOVE);
        showAll(s, w);
        // The large portrait restarts at its first step, since the old step belonged to another
        // partner's animation.
        s->frame = 0;
        return;
    }
    Task* task = &s->task;
    if (pressed & GYM_CONFIRM) {
        // With nobody in the party there is nobody to train.
        if (s->partyCount < 1) {
            SOUND.playSound(MENU_SOUND_CANCEL);
            return;
        }
        SOUND.playSound(MENU_SOUND_CONFIRM);
        // Substate 20 closes the choice, and 21 then leads to 10, which creates the menu.
        task->setSubstate(task, 20);
        // A menu still in the slot is told to go; substate 10 waits for the slot to empty before
        // it makes a new one.
        if (Task* menu = w[GYM_WIN_MENU]) menu->setState(menu, TASK_DESTROY);
    } else if (pressed & GYM_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        task->setSubstate(task, 50);
    }
}

// Performs the current substate once per call. A case that is waiting returns without moving on
// and is tried again next frame, so texts appear after their panel is open and the panels follow
// one another.
void runScreen(TrainScreen* s, Task** w) {
    Task* task = &s->task;
    PanelAnim* p = s->panels;
    switch (task->substate) {
        case 0:
            menuStartFade(&p[P_STATUS], 1);
            menuStartFade(&p[P_HELP], 1);
            task->nextSubstate(task);
            return;
        case 1:
            if (!gymPanelOpen(&p[P_STATUS])) return;
            STGTRAIN_showVitals(s, w, 1);
            gymShowString(w[GYM_WIN_HELP], 5);
            menuStartFade(&p[P_BATTLE], 1);
            menuStartFade(&p[P_PROMPT], 1);
            task->nextSubstate(task);
            return;
        case 2:
            if (!gymPanelOpen(&p[P_BATTLE])) return;
            STGTRAIN_showBattleStats(s, w, 1);
            gymShowString(w[GYM_WIN_PROMPT], 6);
            menuStartFade(&p[P_TP], 1);
            menuStartFade(&p[P_FRAME], 1);
            task->nextSubstate(task);
            return;
        case 3:
            if (!gymPanelOpen(&p[P_TP])) return;
            STGTRAIN_showTp(s, w, 1);
            menuStartFade(&p[P_PARTY], 1);
            task->nextSubstate(task);
            return;
        // Reached at the first opening and again from substate 28. The cursor appears once the
        // portraits it points at are fully open.
        case 4:
            if (!gymPanelOpen(&p[P_PARTY])) return;
            s->cursorShown = 1;
            task->setSubstate(task, 5);
            return;
        case 5:
            pickPartner(s, w);
            return;
        case 10:
            if (w[GYM_WIN_MENU]) return;
            w[GYM_WIN_MENU] = STGTRAIN_createMenu(s);
            task->nextSubstate(task);
            return;
        case 11: {
            Task* menu = w[GYM_WIN_MENU];
            // An empty slot means the menu ended by itself, which is taken as a training having
            // been picked. State 2 instead means going back: the training is cleared, the menu
            // destroyed and the partner choice reopened through 25.
            if (!menu) {
                task->setSubstate(task, 30);
            } else if (menu->state == 2) {
                s->training = 0;
                menu->setState(menu, TASK_DESTROY);
                task->setSubstate(task, 25);
            }
            return;
        }
        case 20:
            closePartnerChoice(s, w);
            task->nextSubstate(task);
            return;
        case 21:
            // The help panel stands for the whole closing group: it shares its duration of 10 with
            // the prompt and the frame, and their fades began together.
            if (gymPanelClosed(&p[P_HELP])) task->setSubstate(task, 10);
            return;
        // Reopens what closePartnerChoice closed, in the order help, prompt, frame, portraits. The
        // status, battle and TP panels stayed open and need no step here.
        case 25:
            menuStartFade(&p[P_HELP], 1);
            task->nextSubstate(task);
            return;
        case 26:
            if (!gymPanelOpen(&p[P_HELP])) return;
            gymShowString(w[GYM_WIN_HELP], 5);
            menuStartFade(&p[P_PROMPT], 1);
            task->nextSubstate(task);
            return;
        case 27:
            if (!gymPanelOpen(&p[P_PROMPT])) return;
            gymShowString(w[GYM_WIN_PROMPT], 6);
            menuStartFade(&p[P_FRAME], 1);
            task->nextSubstate(task);
            return;
        case 28:
            if (!gymPanelOpen(&p[P_FRAME])) return;
            menuStartFade(&p[P_PARTY], 1);
            task->setSubstate(task, 4);
            return;
        case 30:
            // Waits for an earlier session to leave its slot, so two sessions never share it.
            if (w[GYM_WIN_SESSION]) return;
            w[GYM_WIN_SESSION] = STGTRAIN_createSession(s);
            // The training's file is requested while the player is still choosing an intensity, so
            // it can load in the meantime; substate 35 waits for it.
            STGTRAIN_state.requestFile(s->training);
            task->nextSubstate(task);
            return;
        case 31: {
            Task* session = w[GYM_WIN_SESSION];
            if (!session) return;
            // The session rests in its substate 35 once the training is confirmed and paid, so the
            // TP is drawn again here to show what is left.
            if (session->substate == 35) {
                task->setSubstate(task, 35);
                STGTRAIN_showTp(s, w, 1);
            } else if (session->state == 2) {
                session->setState(session, TASK_DESTROY);
                task->setSubstate(task, 10);
            }
            return;
        }
        case 35:
            // The result needs the loaded training file and a free slot; until both are there,
            // this case is repeated.
            if (!STGTRAIN_state.getFile() || w[GYM_WIN_RESULT]) return;
            w[GYM_WIN_RESULT] = STGTRAIN_createResult(s, chosen(s), s->training);
            task->nextSubstate(task);
            return;
        case 36:
            // The result clears its slot when it is done. The session has stayed up behind it
            // until now and is then asked to close its remaining panels.
            if (w[GYM_WIN_RESULT]) return;
            if (TrainSession* session = (TrainSession*)w[GYM_WIN_SESSION]) session->finish(session);
            task->nextSubstate(task);
            return;
        case 37:
            // Waits until the session's panels are gone. Drawing the battle stats again puts their
            // palettes back to 0 before the lowered lines are marked, which removes the colours of
            // the change display.
            if (w[GYM_WIN_SESSION]) return;
            STGTRAIN_showBattleStats(s, w, 1);
            task->setSubstate(task, 25);
            return;
        // Starts leaving: the fade, the closing panels and the hiding of the texts all begin in
        // this one step.
        case 50:
            if (ScreenFade* fade = STGTRAIN_createFader()) {
                w[GYM_WIN_FADE] = &fade->task;
                fade->start(fade, 0, GYM_CLOSE_FRAMES);
            }
            p[P_PARTY].level = 0;
            for (int32_t k : {P_STATUS, P_BATTLE, P_TP}) menuStartFade(&p[k], 0);
            STGTRAIN_showVitals(s, w, 0);
            STGTRAIN_showBattleStats(s, w, 0);
            STGTRAIN_showTp(s, w, 0);
            closePartnerChoice(s, w);
            task->nextSubstate(task);
            return;
        case 51:
            if (gymPanelClosed(&p[P_HELP])) task->nextSubstate(task);
            return;
        // Destroying the task is what ends the visit: its TASK_DESTROY state stops the music and
        // asks for the field mode.
        case 52: {
            Task* fade = w[GYM_WIN_FADE];
            // Without a fader (none could be made) the gym still leaves.
            if (!fade || fade->state == TASK_LEAVING) task->setState(task, TASK_DESTROY);
            return;
        }
    }
}

// Each party portrait keeps its own clock, and the large portrait of the chosen partner has
// another in the screen itself. The loop is also bound by GYM_PARTY_PLACES, since the party count
// alone doesn't keep the index within the places shown.
void stepPortraits(TrainScreen* s) {
    const int32_t now = GFX.funcs.getTime();
    for (int32_t i = 0; i < s->partyCount && i < GYM_PARTY_PLACES; i++) {
        TrainAnimStep& a = s->anims[i];
        // The test is strict: 12 ticks after the last step nothing happens, at 13 the portrait
        // moves on.
        if (now - a.time <= PORTRAIT_TICKS) continue;
        a.time = now;
        a.frame = pcPartnerStepNext(gymPartyMember(i), a.frame);
    }
    if (now - s->time > PORTRAIT_TICKS && chosen(s) >= 0) {
        s->time = now;
        s->frame = pcPartnerStepNext(chosen(s), s->frame);
    }
}

// A piece of a panel: a frame of the gym sheet (system 0) or of file 646.
void piece(const TrainScreen* s, int32_t panel, int32_t depth, int32_t system, int32_t frame, int32_t x, int32_t y,
           int32_t pivotX, int32_t pivotY) {
    SpriteDrawer* d = gymDrawer(s->layerId, depth, system);
    // A zero result means the panel has nothing to show this frame, and the piece is skipped.
    if (!gymPanelScale(&s->panels[panel], pivotX, pivotY, 0)) return;
    d->draw(system ? gymSystemSheet() : gymSheet(), frame, x, y);
}

// Draws from the panel levels and the state that runScreen has just left, so it must run after it.
void drawScreen(TrainScreen* s) {
    stepPortraits(s);
    const PanelAnim* p = s->panels;
    const int32_t depth = s->depth;
    // The large portrait appears only when the status panel is fully open, unlike the party
    // portraits below, which are scaled along with their panel.
    if (gymPanelOpen(&p[P_STATUS]) && chosen(s) >= 0)
        pcPartnerDraw(gymDrawer(s->layerId, depth, 0), gymSheet(), chosen(s), s->frame, 16, 22);
    // The two frames of a panel share position and pivot, so they grow and shrink as one.
    piece(s, P_STATUS, depth, 1, 14, 0, 15, 0, 43);
    piece(s, P_STATUS, depth, 0, 31, 0, 15, 0, 43);
    piece(s, P_BATTLE, depth, 1, 15, 0, 75, 0, 127);
    piece(s, P_BATTLE, depth, 0, 32, 0, 75, 0, 127);
    piece(s, P_TP, depth, 0, 33, 0, 182, 0, 193);
    // Places are 48 pixels apart, and each portrait scales around a point 16 right and 9 down from
    // where it is drawn: place 2 is drawn at x 260 with its pivot at 276.
    for (int32_t i = 0; i < s->partyCount && i < GYM_PARTY_PLACES; i++) {
        SpriteDrawer* d = gymDrawer(s->layerId, depth, 0);
        if (gymPanelScale(&p[P_PARTY], 180 + 48 * i, 138, 0))
            pcPartnerDraw(d, gymSheet(), gymPartyMember(i), s->anims[i].frame, 164 + 48 * i, 129);
    }
    if (s->cursorShown) {
        gymBlink(&s->cursorClut, &s->cursorTime, SCREEN_CURSOR_TICKS, 4);
        SpriteDrawer* d = gymDrawer(s->layerId, depth - 2, 1);
        d->setClutRow(s->cursorClut);
        // Uses the same spacing as the portraits, so place 1 puts the cursor at x 212, in line
        // with its portrait.
        d->draw(gymSystemSheet(), 13, 164 + 48 * s->partner, 101);
    }
    piece(s, P_FRAME, depth - 1, 1, 16, 143, 95, 320, 138);
    piece(s, P_FRAME, depth, 1, 17, 143, 95, 320, 138);
    piece(s, P_FRAME, depth, 0, 36, 143, 95, 320, 138);
    piece(s, P_HELP, depth, 0, 39, 143, 15, 320, 29);
    piece(s, P_PROMPT, depth, 0, 34, 146, 67, 320, 78);
    gymDrawer(s->layerId, BG_DEPTH, 0)->draw(gymSheet(), s->bgSprite, s->bgScroll, s->bgScroll);
    // The backdrop drifts one pixel down and right every second frame.
    if (s->bgTick && ++s->bgScroll > BG_WRAP) s->bgScroll = 0;
    // The tick flips between 0 and 1. The scroll runs from 0 to 95, and the step that would make
    // it 96 sets it back to 0.
    s->bgTick ^= 1;
}

}  // namespace

// Returns null when no task can be made. The backdrop is settled here once, from the mode that was
// left.
Task* STGTRAIN_createScreen() {
    TrainScreen* s = (TrainScreen*)createTask(STGTRAIN_updateScreen, (int32_t)sizeof(TrainScreen),
                                              GYM_SCREEN_SLOTS * (int32_t)sizeof(Task*));
    if (!s) return nullptr;
    // Gives holders of the screen a way to refresh the stat lines without calling this code
    // directly.
    s->showStats = STGTRAIN_showStatChanges;
    s->layerId = MENU_LAYER;
    s->depth = GYM_DEPTH;
    s->bgSprite = backgroundFor(GAME.funcs.getPrevMode());
    return &s->task;
}

// The first state loads, state 2 waits for the sound, the running state does the work and the
// destroy state leaves.
void STGTRAIN_updateScreen(Task* task, Task** children) {
    TrainScreen* s = (TrainScreen*)task;
    switch (task->state) {
        case TASK_FIRST:
            // Substate 0 issues the requests once; the following frames only ask whether the text
            // file has arrived, and windows and panels are set up after that.
            if (task->substate == 0) {
                STGTRAIN_state.loadImages();
                FILE_CACHE.request(GYM_TEXT_BASE + LANGUAGE);
                SOUND.loadBank(GYM_SOUND_BANK);
                task->nextSubstate(task);
            } else if (!FILE_CACHE.isLoading(GYM_TEXT_BASE + LANGUAGE)) {
                createWindows(children);
                // Counts places up to the first empty one, so a member behind a gap would not be
                // counted.
                s->partyCount = 0;
                while (gymPartyMember(s->partyCount) >= 0) s->partyCount++;
                for (int32_t i = 0; i < SCREEN_PANELS; i++) s->panels[i].duration = i == P_PARTY ? 8 : 10;
                task->setState(task, 2);
            }
            return;
        case 2:
            // The music belongs to the bank requested earlier and can't start before that is
            // loaded.
            if (SOUND.isLoading()) return;
            SOUND.playSound(GYM_MUSIC);
            task->setState(task, TASK_RUNNING);
            return;
        case TASK_RUNNING:
            // The panels advance first, so the open and closed tests in runScreen see this frame's
            // levels. A fade begun there makes its first step in the next frame.
            gymTickPanels(s->panels, SCREEN_PANELS);
            runScreen(s, children);
            drawScreen(s);
            return;
        case TASK_DESTROY:
            SOUND.stopSound(GYM_MUSIC);
            // The tree of a mode being left is torn down through this state
            // too; that must not ask for another mode.
            if (!GAME.funcs.isModeChangePending()) GAME.funcs.requestMode(GAME.fieldMode, 0);
            return;
    }
}

// Fills or hides the name, level, HP and MP lines of the chosen partner.
void STGTRAIN_showVitals(TrainScreen* s, Task** w, int32_t show) {
    if (!show) {
        // Hides by slot range, so the slots from the name up to the first stat must stay together
        // in the slot order.
        for (int32_t slot = GYM_WIN_NAME; slot < GYM_WIN_STATS; slot++) gymHide(w[slot]);
        return;
    }
    const int32_t partner = chosen(s);
    const PartnerTotals t = totalsOf(partner);
    if (TextWindow* name = (TextWindow*)w[GYM_WIN_NAME]) {
        // A damaged record may fill its name field to the end.
        char shown[sizeof(PartnerStats::name) + 1] = {};
        // The buffer is zeroed and one byte longer than the field, so the copied name always ends
        // in a zero.
        if (partner >= 0) memcpy(shown, GAME.funcs.getPartnerStats(partner)->name, sizeof(PartnerStats::name));
        name->setText(name, (const uint8_t*)shown);
    }
    gymShowString(w[GYM_WIN_LEVEL], 1);
    showNumberIn(w[GYM_WIN_LEVEL + 1], t.stats[0], 0);
    showVitalLines(w, t);
    showNumberIn(w[GYM_WIN_HP + 2], t.stats[3], 0);
    showNumberIn(w[GYM_WIN_MP + 2], t.stats[5], 0);
}

// stats[6] to stats[11] fill the six stat lines and stats[12] to stats[18] the seven resistance
// lines.
void STGTRAIN_showBattleStats(TrainScreen* s, Task** w, int32_t show) {
    if (!show) {
        for (int32_t slot = GYM_WIN_STATS; slot < GYM_WIN_TP; slot++) gymHide(w[slot]);
        return;
    }
    const PartnerTotals t = totalsOf(chosen(s));
    for (int32_t i = 0; i < 6; i++) showNumberIn(w[GYM_WIN_STATS + i], t.stats[6 + i], 0);
    for (int32_t i = 0; i < 7; i++) showNumberIn(w[GYM_WIN_RESISTANCES + i], t.stats[12 + i], 0);
    // Must come after the loops, because showNumberIn sets each line back to palette 0.
    markLowered(w, t);
}

void STGTRAIN_showTp(TrainScreen* s, Task** w, int32_t show) {
    if (!show) {
        gymHide(w[GYM_WIN_TP]);
        gymHide(w[GYM_WIN_TP + 1]);
        return;
    }
    gymShowString(w[GYM_WIN_TP], 4);
    gymShowNumber(w[GYM_WIN_TP + 1], totalsOf(chosen(s)).stats[1]);
}

// Shows the totals after a change, coloured against the totals from before it. Without earlier
// totals to compare, the lines are simply drawn anew.
void STGTRAIN_showStatChanges(TrainScreen* s, const PartnerTotals* before) {
    Task** w = s->task.children;
    if (!before) {
        STGTRAIN_showVitals(s, w, 1);
        STGTRAIN_showBattleStats(s, w, 1);
        return;
    }
    const PartnerTotals t = totalsOf(chosen(s));
    showVitalLines(w, t);
    showNumberIn(w[GYM_WIN_HP + 2], t.stats[3], changeColour(t.stats[3], before->stats[3], 0));
    showNumberIn(w[GYM_WIN_MP + 2], t.stats[5], changeColour(t.stats[5], before->stats[5], 0));
    // Comes before the loop so that a line whose value changed takes the change colour over the
    // lowered mark.
    markLowered(w, t);
    // Battle stats then resistances: a changed line shows which way it went;
    // an unchanged one keeps its colour (a lowered stat stays marked).
    for (int32_t i = 0; i < 13; i++) {
        // Walks stats and resistances as one run, so the resistance slots must directly follow the
        // six stat slots: i = 6 reaches the first resistance, stats[12].
        Task* window = w[GYM_WIN_STATS + i];
        gymShowNumber(window, t.stats[6 + i]);
        if (t.stats[6 + i] != before->stats[6 + i])
            gymSetPalette(window, changeColour(t.stats[6 + i], before->stats[6 + i], 0));
    }
}
