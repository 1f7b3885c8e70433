// The training session: the chosen training's name and icon, the choice of
// an intensity with its TP cost, the notice when the partner cannot pay,
// the confirmation, and the payment; it stays up while the training runs.
#include "menus/gym.h"

#include "engine/gfx.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"

#include <initializer_list>
#include "pc/gym_labels.h"
#include "engine/text.h"
#include "pc/state_scope.h"

namespace {

// Runs one training session over the gym screen: it opens its panels in turn, lets the player pick
// an intensity, checks the TP, asks for confirmation and takes the payment. The screen that
// created it watches two signals: substate 35 says the training is paid for, and state 2 says the
// player backed out. After payment the session rests with its name, icon and intensity still shown
// until the screen calls finish, which closes them and destroys the task. The training id and the
// confirmed intensity are kept in the screen, not here.
enum { TP_QUESTION, TP_NAME, TP_ICON, TP_CHOSEN, TP_YES_NO, TP_INTENSITY, TP_BOXES, TP_NOTICE, TRAIN_PANELS };
enum { TRAIN_ICON_TICKS = 15, TRAIN_CURSOR_TICKS = 10, LABEL_CAP = 32 };
// Durations in the order of the panel enum above, so a panel added there needs its number at the
// same place: the boxes, for instance, take 8.
const int32_t PANEL_FRAMES[TRAIN_PANELS] = {10, 10, 6, 6, 10, 10, 8, 10};

int32_t partnerOf(const TrainSession* s) { return gymPartyMember(s->screen->partner); }

// Moves the cursor only when showing it, so the y given when hiding doesn't matter. The slot may
// be empty if no cursor could be made.
void showCursor(Task** w, int32_t on, int32_t y) {
    if (Cursor* c = (Cursor*)w[SESSION_WIN_CURSOR]) {
        if (on) c->setPos(c, 148, y);
        c->setVisible(c, on);
    }
}

// The step is kept through the closing and read in substate 51, where a nonzero value lets the
// session report that the player backed out.
void startClose(TrainSession* s, int32_t substate, int32_t step) {
    s->task.setSubstate(&s->task, substate);
    s->task.setStep(&s->task, step);
}

// Handles one frame of the intensity choice, from 0 to 2 without wrapping. As in the partner
// choice, a move that changes something uses up the frame.
void chooseIntensity(TrainSession* s) {
    Task* task = &s->task;
    const uint16_t moved = gymMoved(), pressed = gymPressed();
    int32_t intensity = s->intensity;
    if (moved & GYM_LEFT) {
        if (intensity > 0) intensity--;
    } else if (moved & GYM_RIGHT) {
        if (intensity < 2) intensity++;
    }
    if (intensity != s->intensity) {
        s->intensity = intensity;
        SOUND.playSound(MENU_SOUND_MOVE);
        return;
    }
    if (pressed & GYM_CONFIRM) {
        SOUND.playSound(MENU_SOUND_CONFIRM);
        PartnerTotals t = {};
        const int32_t partner = partnerOf(s);
        if (partner >= 0) GAME.funcs.computeStats(partner, &t);
        // Having exactly the cost is enough: intensity 2 costs 10, so 10 TP goes on to the
        // confirmation and 9 brings up the notice. Without a partner the totals are zero, which
        // also leads to the notice.
        if (t.stats[1] < STGTRAIN_intensityCosts[s->intensity]) {
            task->setSubstate(task, 10);
        } else {
            // The screen learns the intensity only when it is affordable. The confirmation label
            // and the payment read it from there, and the next session starts with it.
            s->screen->intensity = s->intensity;
            task->setSubstate(task, 15);
        }
    } else if (pressed & GYM_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        startClose(s, 50, 1);
    }
}

// Handles one frame of the yes or no question, where choice 0 is yes. Declining and cancelling
// take the same way back.
void answer(TrainSession* s, Task** w) {
    Task* task = &s->task;
    const uint16_t moved = gymMoved(), pressed = gymPressed();
    int32_t choice = s->choice;
    if (moved & GYM_UP)
        choice = 0;
    else if (moved & GYM_DOWN)
        choice = 1;
    if (choice != s->choice) {
        s->choice = choice;
        SOUND.playSound(MENU_SOUND_CURSOR);
        // The cursor sits beside the answer texts, at y 100 for yes and 116 for no.
        showCursor(w, 1, 100 + 16 * choice);
        return;
    }
    if (pressed & GYM_CONFIRM) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        if (s->choice == 0) {
            task->setSubstate(task, 25);
            const int32_t partner = partnerOf(s);
            if (partner >= 0) {
                // The cost is read again when paid: a patched table counts.
                PartnerStats* stats = GAME.funcs.getPartnerStats(partner);
                const int32_t cost = STGTRAIN_intensityCosts[s->screen->intensity];
                // The cost comes off the partner's stored record, so 12 TP at a cost of 5 leaves
                // 7. A negative cost counts as 0 and can't add TP.
                stats->stats[1] = (int16_t)(stats->stats[1] - (cost > 0 ? cost : 0));
            }
        } else {
            task->setSubstate(task, 19);
        }
    } else if (pressed & GYM_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        task->setSubstate(task, 19);
    }
}

// Takes one step per frame in the manner of the screen's own machine, with waits that return and
// try again. Cases 3 to 6 are the intensity choice, 10 to 13 the notice, 15 to 20 the confirmation
// and 25 and 26 the way into the resting substate 35.
void runSession(TrainSession* s, Task** w) {
    Task* task = &s->task;
    PanelAnim* p = s->panels;
    // Three texts in a row: 0 is the question, 1 the training's name and 2 the chosen intensity.
    Task** text = &w[SESSION_WIN_TEXT];
    switch (task->substate) {
        case 0:
            menuStartFade(&p[TP_NAME], 1);
            task->nextSubstate(task);
            return;
        case 1:
            if (!gymPanelOpen(&p[TP_NAME])) return;
            gymShowString(text[1], STGTRAIN_state.trainings[s->screen->training].name);
            menuStartFade(&p[TP_ICON], 1);
            task->nextSubstate(task);
            return;
        case 2:
            if (!gymPanelOpen(&p[TP_ICON])) return;
            menuStartFade(&p[TP_QUESTION], 1);
            task->nextSubstate(task);
            return;
        // Also entered from substate 20 after a declined confirmation; the name and icon are still
        // up then, so opening resumes at the question.
        case 3:
            if (!gymPanelOpen(&p[TP_QUESTION])) return;
            gymShowString(text[0], 8);
            menuStartFade(&p[TP_INTENSITY], 1);
            task->nextSubstate(task);
            return;
        case 4:
            if (!gymPanelOpen(&p[TP_INTENSITY])) return;
            menuStartFade(&p[TP_BOXES], 1);
            task->nextSubstate(task);
            return;
        case 5:
            if (!gymPanelOpen(&p[TP_BOXES])) return;
            // Labels are set after the boxes are open, as they don't scale with them.
            for (int32_t i = 0; i < 3; i++) STGTRAIN_setIntensityLabel(w[SESSION_WIN_INTENSITIES + i], i);
            s->cursorShown = 1;
            task->nextSubstate(task);
            return;
        case 6:
            chooseIntensity(s);
            return;
        case 10:
            s->cursorShown = 0;
            menuStartFade(&p[TP_NOTICE], 1);
            task->nextSubstate(task);
            return;
        case 11:
            if (!gymPanelOpen(&p[TP_NOTICE])) return;
            gymShowString(w[SESSION_WIN_NOTICE], 18);
            task->nextSubstate(task);
            return;
        case 12:
            // Confirm alone dismisses the notice; cancel is ignored here.
            if (!(gymPressed() & GYM_CONFIRM)) return;
            SOUND.playSound(MENU_SOUND_CONFIRM);
            gymHide(w[SESSION_WIN_NOTICE]);
            menuStartFade(&p[TP_NOTICE], 0);
            task->nextSubstate(task);
            return;
        case 13:
            if (!gymPanelClosed(&p[TP_NOTICE])) return;
            s->cursorShown = 1;
            // The intensity panels stayed open behind the notice, so the choice continues without
            // reopening anything.
            task->setSubstate(task, 6);
            return;
        case 15:
            s->cursorShown = 0;
            gymHide(text[0]);
            for (int32_t i = 0; i < 3; i++) gymHide(w[SESSION_WIN_INTENSITIES + i]);
            // The boxes vanish at once while the panel behind them fades.
            p[TP_BOXES].level = 0;
            menuStartFade(&p[TP_INTENSITY], 0);
            menuStartFade(&p[TP_QUESTION], 0);
            task->nextSubstate(task);
            return;
        case 16:
            // The question panel also carries the confirmation text, so it has to close fully
            // before it opens again with the new wording.
            if (!gymPanelClosed(&p[TP_QUESTION])) return;
            for (int32_t k : {TP_QUESTION, TP_YES_NO, TP_CHOSEN}) menuStartFade(&p[k], 1);
            task->nextSubstate(task);
            return;
        case 17:
            if (!gymPanelOpen(&p[TP_YES_NO])) return;
            STGTRAIN_setIntensityLabel(text[2], s->screen->intensity);
            gymShowString(text[0], 9);
            gymShowString(w[SESSION_WIN_ANSWERS], 10);
            gymShowString(w[SESSION_WIN_ANSWERS + 1], 11);
            // Each confirmation starts on yes, with the cursor placed to match.
            s->choice = 0;
            showCursor(w, 1, 100);
            task->nextSubstate(task);
            return;
        case 18:
            answer(s, w);
            return;
        case 19:
            for (int32_t k : {TP_QUESTION, TP_YES_NO, TP_CHOSEN}) menuStartFade(&p[k], 0);
            for (Task* window : {text[2], text[0], w[SESSION_WIN_ANSWERS], w[SESSION_WIN_ANSWERS + 1]}) gymHide(window);
            showCursor(w, 0, 0);
            task->nextSubstate(task);
            return;
        case 20:
            // The yes or no panel takes as long to close as the question panel, so both are shut
            // when the question is opened again.
            if (!gymPanelClosed(&p[TP_YES_NO])) return;
            menuStartFade(&p[TP_QUESTION], 1);
            task->setSubstate(task, 3);
            return;
        // The training is paid for. Question and answers go, while the name, icon and chosen
        // intensity stay up during the training.
        case 25:
            menuStartFade(&p[TP_QUESTION], 0);
            gymHide(text[0]);
            menuStartFade(&p[TP_YES_NO], 0);
            gymHide(w[SESSION_WIN_ANSWERS]);
            gymHide(w[SESSION_WIN_ANSWERS + 1]);
            showCursor(w, 0, 0);
            task->nextSubstate(task);
            return;
        case 26:
            if (gymPanelClosed(&p[TP_YES_NO])) task->setSubstate(task, 35);
            return;
        // Rests here on purpose: the screen looks for this substate, shows the result and then
        // calls finish to move the session on.
        case 35:
            return;
        case 30:
            gymHide(text[1]);
            gymHide(text[2]);
            // Icon and chosen intensity disappear at once, so the name panel is the last thing to
            // wait for before the task is destroyed.
            p[TP_ICON].level = 0;
            p[TP_CHOSEN].level = 0;
            menuStartFade(&p[TP_NAME], 0);
            task->nextSubstate(task);
            return;
        case 31:
            if (gymPanelClosed(&p[TP_NAME])) task->setState(task, TASK_DESTROY);
            return;
        case 50:
            s->cursorShown = 0;
            gymHide(text[0]);
            for (int32_t i = 0; i < 3; i++) gymHide(w[SESSION_WIN_INTENSITIES + i]);
            gymHide(text[1]);
            for (int32_t k : {TP_NAME, TP_ICON, TP_QUESTION, TP_BOXES, TP_INTENSITY}) menuStartFade(&p[k], 0);
            task->substate = 51;  // the step says the player backed out
            return;
        case 51:
            // The session doesn't destroy itself here. State 2 is left for the screen to see,
            // which then destroys it and returns to the training menu.
            if (gymPanelClosed(&p[TP_INTENSITY]) && task->step != 0) task->setState(task, 2);
            return;
    }
}

// One sheet frame tied to a panel. The pieces with both set scale around a point 18 right and 9
// down from their position, the others around x 320.
struct Piece {
    int32_t panel, frame, x, y, both, pivotX, pivotY;
};

void drawPiece(TrainSession* s, const Piece& piece) {
    SpriteDrawer* d = gymDrawer(s->layerId, s->depth, 0);
    if (gymPanelScale(&s->panels[piece.panel], piece.pivotX, piece.pivotY, piece.both))
        d->draw(gymSheet(), piece.frame, piece.x, piece.y);
}

void drawSession(TrainSession* s) {
    const PanelAnim& icon = s->panels[TP_ICON];
    // The icon animates while any part of its panel is showing, and keeps its frame while the
    // panel is shut.
    if (icon.level > 0) {
        gymBlink(&s->iconFrame, &s->iconTime, TRAIN_ICON_TICKS, 4);
        SpriteDrawer* d = gymDrawer(s->layerId, s->depth, 0);
        gymPanelScale(&icon, 166, 38, 1);
        const int32_t id = s->screen->training;
        // Training 0 stands for none, as the screen clears it to that, and ids from TRAINING_IDS
        // on lie past the table.
        if (id > 0 && id < TRAINING_IDS)
            d->draw(gymIconSheet(), STGTRAIN_state.trainings[id].icons[s->iconFrame], 148, 20);
    }
    drawPiece(s, {TP_CHOSEN, 42, 188, 38, 1, 206, 47});
    drawPiece(s, {TP_NAME, 37, 143, 15, 0, 320, 38});
    drawPiece(s, {TP_QUESTION, 38, 133, 67, 0, 320, 78});
    if (s->cursorShown) {
        gymBlink(&s->cursorClut, &s->cursorTime, TRAIN_CURSOR_TICKS, 4);
        SpriteDrawer* d = gymDrawer(s->layerId, s->depth, 0);
        d->setClutRow(s->cursorClut);
        // Intensities are 40 pixels apart, as the boxes drawn below are, so intensity 2 puts the
        // cursor at x 228.
        d->draw(gymSheet(), 41, 148 + 40 * s->intensity, 99);
    }
    for (int32_t i = 0; i < 3; i++) drawPiece(s, {TP_BOXES, 42, 148 + 40 * i, 99, 1, 166 + 40 * i, 108});
    drawPiece(s, {TP_INTENSITY, 39, 130, 94, 0, 320, 108});
    drawPiece(s, {TP_NOTICE, 39, 130, 127, 0, 320, 141});
    drawPiece(s, {TP_YES_NO, 29, 130, 94, 0, 320, 114});
}

// Called by the screen once the result is gone; takes the session out of its resting substate into
// the closing steps.
void finishSession(TrainSession* s) { s->task.setSubstate(&s->task, 30); }

}  // namespace

// TP cost by intensity. The labels, the check and the payment read this table separately, so a
// changed value takes effect in each of them.
PC_SCOPE_DATA(stgtrain) int32_t STGTRAIN_intensityCosts[3] = {1, 5, 10};

// Returns null when no task can be made. The session keeps a pointer to the screen and reads it
// throughout, so the screen must outlive it.
Task* STGTRAIN_createSession(TrainScreen* screen) {
    TrainSession* s = (TrainSession*)createTask(STGTRAIN_updateSession, (int32_t)sizeof(TrainSession),
                                                SESSION_SLOTS * (int32_t)sizeof(Task*));
    if (!s) return nullptr;
    s->finish = finishSession;
    s->layerId = MENU_LAYER;
    s->depth = GYM_DEPTH;
    s->screen = screen;
    return &s->task;
}

void STGTRAIN_updateSession(Task* task, Task** children) {
    TrainSession* s = (TrainSession*)task;
    switch (task->state) {
        case TASK_FIRST: {
            task->nextState(task);
            // Indexed by slot number, so it needs one row for each slot before the cursor, in slot
            // order.
            const int32_t at[SESSION_WIN_CURSOR][2] = {{162, 73},  {188, 20},  {192, 41},  {152, 102},
                                                       {192, 102}, {230, 102}, {148, 135}, {162, 100},
                                                       {162, 116}};
            for (int32_t i = 0; i < SESSION_WIN_CURSOR; i++)
                if (!children[i]) children[i] = gymTextWindow(MENU_LAYER, 1, at[i][0], at[i][1]);
            // The cursor is another kind of child and is made apart from the text windows. It
            // starts hidden until the confirmation shows it.
            if (!children[SESSION_WIN_CURSOR])
                if (Cursor* c = createCursor(MENU_LAYER, s->depth - 1, 0, 0)) {
                    c->setVisible(c, 0);
                    children[SESSION_WIN_CURSOR] = &c->task;
                }
            for (int32_t i = 0; i < TRAIN_PANELS; i++) s->panels[i].duration = PANEL_FRAMES[i];
            // Starts on the intensity last confirmed, so a repeated training offers the same one
            // again.
            s->intensity = s->screen->intensity;
            return;
        }
        case TASK_RUNNING:
            gymTickPanels(s->panels, TRAIN_PANELS);
            runSession(s, children);
            drawSession(s);
            return;
        // Keeps drawing without ticking or stepping, until the screen notices the state and
        // destroys the task.
        case 2:
            drawSession(s);
            return;
    }
}

// Puts the current cost into the label text: index 2 takes string 16 and a cost of 10. If there is
// no label or the formatting yields nothing, the string is shown as it stands in the text file.
void STGTRAIN_setIntensityLabel(Task* window, int32_t index) {
    TextWindow* w = (TextWindow*)window;
    if (!w || index < 0 || index > 2) return;
    const uint8_t* text = gymText();
    const uint8_t* label = text ? (const uint8_t*)getString(text, 14 + index) : nullptr;
    uint8_t shown[LABEL_CAP] = {};
    if (label && gymLabelFormat(label, STGTRAIN_intensityCosts[index], shown, LABEL_CAP) > 0) {
        w->setText(w, shown);
        return;
    }
    w->setString(w, text, 14 + index);
}
