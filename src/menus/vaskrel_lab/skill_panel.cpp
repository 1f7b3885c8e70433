// The skill panel: a slotted form's six skills, of which at most three are
// marked. Marks are made on a working copy of the form's entry, each after a
// yes or no, and the entry is written back to the partner only when the
// player leaves the panel.
#include "menus/vaskrel_lab.h"

#include "engine/game_state.h"
#include "engine/sound.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"
#include "pc/ext_tables.h"

namespace {

// Each ANSWER value must be its ASK value plus one, because runPanel moves from question to answer
// by incrementing the substate.
enum {
    SKILL_FILL = 0,
    SKILL_CHOOSE = 1,
    SKILL_CONFIRM_OPEN = 2,
    SKILL_CONFIRM_WAIT = 3,
    SKILL_REFUSAL = 4,
    SKILL_CLOSING = 5,
    SKILL_CONFIRM_SHUT = 6,
    SKILL_UNMARK_ASK = 10,
    SKILL_UNMARK_ANSWER = 11,
    SKILL_MARK_ASK = 20,
    SKILL_MARK_ANSWER = 21,
};
// The STEP values wait in task.step while the confirm box opens and say which question comes next.
// The mask keeps the low 13 bits of a skill word, so 0x2005 gives skill 5; the flags have to be
// stripped like this before a text or table lookup.
enum { STEP_UNMARK = 10, STEP_MARK = 20, SKILL_ID_MASK = 0x1FFF };

// Shared by texts, icons and cursor, which keeps them on one line. Row 0 is at 88 and row 5 at
// 173.
int32_t skillY(int32_t i) { return 88 + 17 * i; }

// The entry stores skills as signed words; the cast keeps the bits as a value from 0 to 65535, so
// a set top bit does not turn it negative.
uint16_t skillAt(const LabSkillPanel* p, int32_t i) { return (uint16_t)p->entry.skills[i]; }

void skillCreateWindows(Task** children) {
    labWindow(&children[LAB_SKILL_NAME], 1, 154, 70);
    labWindow(&children[LAB_SKILL_LEARNED_LABEL], 1, 290, 70);
    labWindow(&children[LAB_SKILL_LEARNED], 1, 289, 70);
    for (int i = 0; i < 6; i++) {
        labWindow(&children[LAB_SKILL_LEFT + i], 1, 107, skillY(i));
        labWindow(&children[LAB_SKILL_RIGHT + i], 1, 241, skillY(i));
    }
    labWindow(&children[LAB_SKILL_MESSAGE], 1, 154, 26);
    labWindow(&children[LAB_SKILL_YES], 1, 195, 56);
    labWindow(&children[LAB_SKILL_NO], 1, 195, 72);
    labWindow(&children[LAB_SKILL_HELP], 1, 20, 195);
    labWindow(&children[LAB_SKILL_MP_LABEL], 1, 265, 209);
    labWindow(&children[LAB_SKILL_MP], 1, 300, 209);
    // Stops before LAB_SKILL_OPTION_CURSOR because the children from there on are cursors, and
    // calling them as text windows would be wrong. Yes and No get depth 0, the others 1.
    for (int i = 0; i < LAB_SKILL_OPTION_CURSOR; i++) {
        TextWindow* w = (TextWindow*)children[i];
        if (!w) continue;
        w->setDepth(w, i == LAB_SKILL_YES || i == LAB_SKILL_NO ? 0 : 1);
        w->setVisible(w, 0);
    }
    // Right-aligned at x 289, the count ends against its label at 290.
    if (TextWindow* w = (TextWindow*)children[LAB_SKILL_LEARNED]) w->setRightAlign(w, 1);
    if (TextWindow* w = (TextWindow*)children[LAB_SKILL_MP]) w->setRightAlign(w, 1);
    if (TextWindow* w = (TextWindow*)children[LAB_SKILL_HELP]) w->setLines(w, 2);
    // Both cursors start hidden. SKILL_FILL shows the skill cursor, and the option cursor appears
    // only with a question.
    if (Cursor* c = createCursor(MENU_LAYER, 0, 184, 56)) {
        c->setVisible(c, 0);
        children[LAB_SKILL_OPTION_CURSOR] = &c->task;
    }
    if (Cursor* c = createCursor(MENU_LAYER, 1, 76, (int16_t)skillY(0))) {
        c->setVisible(c, 0);
        children[LAB_SKILL_CURSOR] = &c->task;
    }
}

void setText(Task* window, int32_t id) {
    if (TextWindow* w = (TextWindow*)window) labSetString(w, LAB_TEXT_BASE, id);
}

// The first matching flag decides, so a skill both marked and learned gets 4 and not 0. choose()
// tests the flags in the same order, so the colour agrees with what Confirm will do.
int32_t skillPalette(uint16_t skill) {
    if (skill & LAB_SKILL_MARKED_BIT) return 4;
    if (skill & LAB_SKILL_LOCKED_BIT) return 3;
    return skill & LAB_SKILL_LEARNED_BIT ? 0 : 7;
}

// Refills the windows from the working copy and never changes the entry. With show 0 it hides the
// text windows only; the caller hides the cursors.
void showPanel(LabSkillPanel* p, Task** children, int32_t show) {
    if (!show) {
        for (int i = 0; i < LAB_SKILL_OPTION_CURSOR; i++) labHideWindow(children[i]);
        return;
    }
    // Despite its name, this counts marked skills, not learned ones. It is recounted on each
    // refill, so after an answer choose() compares the limit with the entry as it now stands.
    p->learned = 0;
    for (int i = 0; i < 6; i++)
        if (skillAt(p, i) & LAB_SKILL_MARKED_BIT) p->learned++;
    if (p->entry.id < 3) return;
    labShowFormText(children[LAB_SKILL_NAME], LAB_NAME_TEXT_BASE, p->entry.id);
    setText(children[LAB_SKILL_LEARNED_LABEL], 16);
    if (TextWindow* w = (TextWindow*)children[LAB_SKILL_LEARNED]) w->setNumber(w, 0, p->learned);
    for (int i = 0; i < 6; i++) {
        TextWindow* left = (TextWindow*)children[LAB_SKILL_LEFT + i];
        TextWindow* right = (TextWindow*)children[LAB_SKILL_RIGHT + i];
        uint16_t skill = skillAt(p, i);
        // A zero word is an empty place. Its windows are hidden rather than left, since they may
        // still show an earlier text.
        if (!skill) {
            labHideWindow(children[LAB_SKILL_LEFT + i]);
            labHideWindow(children[LAB_SKILL_RIGHT + i]);
            continue;
        }
        int32_t palette = skillPalette(skill);
        if (left) {
            labSetString(left, LAB_SKILL_TEXT_BASE, skill & SKILL_ID_MASK);
            left->setPalette(left, (uint8_t)palette);
        }
        if (right) {
            labSetString(right, LAB_TEXT_BASE, skill & LAB_SKILL_MARKED_BIT ? 17 : 18);
            right->setPalette(right, (uint8_t)palette);
        }
    }
    // Help and MP follow the skill under the cursor, which is why choose() calls this again after
    // each move.
    uint16_t skill = skillAt(p, p->cursor);
    TextWindow* help = (TextWindow*)children[LAB_SKILL_HELP];
    TextWindow* mp = (TextWindow*)children[LAB_SKILL_MP];
    if (!skill) {
        labHideWindow(children[LAB_SKILL_HELP]);
        labHideWindow(children[LAB_SKILL_MP_LABEL]);
        labHideWindow(children[LAB_SKILL_MP]);
        return;
    }
    int32_t tech = skill & SKILL_ID_MASK;
    if (help) labSetString(help, LAB_SKILL_INFO_TEXT_BASE, tech);
    setText(children[LAB_SKILL_MP_LABEL], 14);
    // Skill ids count from 1 and the table from 0, so skill 5 reads element 4. Id 0 would ask for
    // -1; the return above keeps empty places away from here.
    if (mp) mp->setNumber(mp, 0, pcTechRef(tech - 1)->mp);
}

Cursor* skillCursor(Task** children) { return (Cursor*)children[LAB_SKILL_CURSOR]; }

// While a question or refusal is up, the skill cursor stands still in palette 7, showing which
// skill is meant. Each path back to SKILL_CHOOSE releases it.
void holdCursor(Task** children, int32_t held) {
    if (Cursor* c = skillCursor(children)) {
        c->setPalette(c, held ? 7 : 0);
        c->setStill(c, held);
    }
}

// The text stays until Confirm is pressed in SKILL_REFUSAL; SKILL_FILL then puts the usual message
// back.
void refuse(LabSkillPanel* p, Task** children, int32_t text) {
    setText(children[LAB_SKILL_MESSAGE], text);
    p->task.substate = SKILL_REFUSAL;
}

void choose(LabSkillPanel* p, Task** children) {
    Task* t = &p->task;
    uint16_t moved = labPadMoved(), pressed = labPadPressed();
    int32_t cursor = p->cursor;
    // Stops at both ends. With skillCount 6 the cursor stays within 0 to 5 and can index the entry
    // directly.
    if ((moved & LAB_UP) && cursor > 0) cursor--;
    if ((moved & LAB_DOWN) && cursor < p->skillCount - 1) cursor++;
    if (cursor != p->cursor) {
        p->cursor = cursor;
        SOUND.playSound(MENU_SOUND_CURSOR);
        showPanel(p, children, 1);
        labSetCursor(children[LAB_SKILL_CURSOR], 76, skillY(cursor), 1);
        // A move ends the update, so a Confirm pressed with it is dropped and cannot act on the
        // skill just reached.
        return;
    }
    if (pressed & LAB_CONFIRM) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        uint16_t skill = skillAt(p, p->cursor);
        // An empty place gives the sound but no question, and the cursor is not held, so no
        // release is needed.
        if (!skill) return;
        holdCursor(children, 1);
        // Marked comes first: a marked skill can be unmarked even when it is locked as well or the
        // limit is reached. Without this order a full panel could not be changed.
        if (skill & LAB_SKILL_MARKED_BIT) {
            t->step = STEP_UNMARK;
            t->substate = SKILL_CONFIRM_OPEN;
        } else if (skill & LAB_SKILL_LOCKED_BIT) {
            refuse(p, children, 11);
        } else if (skill & LAB_SKILL_LEARNED_BIT) {
            // With two of three marks used the question is asked; with three used, text 9 refuses
            // and a mark must be removed first.
            if (p->learned < LAB_SKILL_MARKS) {
                t->step = STEP_MARK;
                t->substate = SKILL_CONFIRM_OPEN;
            } else {
                refuse(p, children, 9);
            }
        } else {
            refuse(p, children, 10);
        }
    } else if (pressed & LAB_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        // Only the fade starts here. The entry is written back in SKILL_CLOSING, once the panel is
        // shut.
        STGVKLAB_data.funcs.startFade(&p->fade, 0);
        labSetCursor(children[LAB_SKILL_CURSOR], 76, skillY(p->cursor), 0);
        labSetCursor(children[LAB_SKILL_OPTION_CURSOR], 184, 56, 0);
        showPanel(p, children, 0);
        t->substate = SKILL_CLOSING;
    }
}

// Serves both questions; mark says whether Yes sets or clears the flag. Choice 0 is Yes, 1 is No.
void answer(LabSkillPanel* p, Task** children, bool mark) {
    Task* t = &p->task;
    uint16_t pressed = labPadPressed();
    int32_t choice = p->choice;
    // There is no return after a move, so Confirm in the same update takes the new choice. If Up
    // and Down come together, Down wins.
    if (pressed & LAB_UP) choice = 0;
    if (pressed & LAB_DOWN) choice = 1;
    if (choice != p->choice) {
        p->choice = choice;
        SOUND.playSound(MENU_SOUND_CURSOR);
        labSetCursor(children[LAB_SKILL_OPTION_CURSOR], 184, 56 + 16 * choice, 1);
    }
    if (pressed & LAB_CONFIRM) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        if (p->choice == 0) {
            uint16_t skill = skillAt(p, p->cursor);
            skill = mark ? (uint16_t)(skill | LAB_SKILL_MARKED_BIT) : (uint16_t)(skill & ~LAB_SKILL_MARKED_BIT);
            // Changes the working copy only, and only the marked bit: id, locked and learned bits
            // stay as they were.
            p->entry.skills[p->cursor] = (int16_t)skill;
        }
    } else if (pressed & LAB_CANCEL) {
        // Cancel leaves the entry alone, just like No, and shares the closing steps below.
        SOUND.playSound(MENU_SOUND_CANCEL);
    } else {
        return;
    }
    labHideWindow(children[LAB_SKILL_YES]);
    labHideWindow(children[LAB_SKILL_NO]);
    holdCursor(children, 0);
    t->step = 0;
    labSetCursor(children[LAB_SKILL_OPTION_CURSOR], 184, 56 + 16 * p->choice, 0);
    STGVKLAB_data.funcs.startFade(&p->confirm, 0);
    // The way back leads through SKILL_FILL and not straight to SKILL_CHOOSE, because the mark
    // count, texts and palettes must be rebuilt from the changed entry.
    t->substate = SKILL_CONFIRM_SHUT;
}

void runPanel(LabSkillPanel* p, Task** children) {
    Task* t = &p->task;
    const LabFuncs& f = STGVKLAB_data.funcs;
    // Fades are advanced here and not in the update function, so the opening fade first moves in
    // the update after TASK_FIRST.
    f.updateFade(&p->fade);
    f.updateFade(&p->confirm);
    switch (t->substate) {
        // Entered on opening and again after each answer or refusal. In the later cases the panel
        // is already open, so the refill happens at once.
        case SKILL_FILL:
            if (!labPanelOpen(&p->fade)) return;
            showPanel(p, children, 1);
            setText(children[LAB_SKILL_MESSAGE], 38);
            labSetCursor(children[LAB_SKILL_CURSOR], 76, skillY(p->cursor), 1);
            holdCursor(children, 0);
            labSetCursor(children[LAB_SKILL_OPTION_CURSOR], 184, 56, 0);
            t->substate = SKILL_CHOOSE;
            return;
        case SKILL_CHOOSE:
            choose(p, children);
            return;
        case SKILL_CONFIRM_OPEN:
            f.startFade(&p->confirm, 1);
            t->substate = SKILL_CONFIRM_WAIT;
            return;
        case SKILL_CONFIRM_WAIT:
            if (!labPanelOpen(&p->confirm)) return;
            // Step is read before it is cleared, as it alone still tells which question was
            // chosen.
            t->substate = t->step == STEP_UNMARK ? SKILL_UNMARK_ASK : SKILL_MARK_ASK;
            t->step = 0;
            return;
        case SKILL_UNMARK_ASK:
        case SKILL_MARK_ASK:
            setText(children[LAB_SKILL_MESSAGE], t->substate == SKILL_UNMARK_ASK ? 7 : 8);
            setText(children[LAB_SKILL_YES], 12);
            setText(children[LAB_SKILL_NO], 13);
            // Each question starts on Yes, whatever was chosen last time, and the cursor is placed
            // to match.
            p->choice = 0;
            labSetCursor(children[LAB_SKILL_OPTION_CURSOR], 184, 56, 1);
            // Moves 10 to 11 or 20 to 21, so each question reaches its own answer step.
            t->substate++;
            return;
        case SKILL_UNMARK_ANSWER:
        case SKILL_MARK_ANSWER:
            answer(p, children, t->substate == SKILL_MARK_ANSWER);
            return;
        case SKILL_CONFIRM_SHUT:
            if (labPanelClosed(&p->confirm)) t->substate = SKILL_FILL;
            return;
        case SKILL_REFUSAL:
            if (!(labPadPressed() & LAB_CONFIRM)) return;
            SOUND.playSound(MENU_SOUND_ANSWER);
            holdCursor(children, 0);
            t->substate = SKILL_FILL;
            return;
        // The write happens once, since the task leaves this state in the same update. It uses the
        // slot number the entry was read with, so the copy returns to where it came from.
        case SKILL_CLOSING:
            if (!labPanelClosed(&p->fade)) return;
            // Leaving always writes the entry back, changed or not.
            GAME.funcs.setPartnerEntry(p->member, p->slots[p->slot], &p->entry);
            t->setState(t, TASK_DESTROY);
            return;
    }
}

void drawPanel(LabSkillPanel* p) {
    int32_t d = p->depth;
    // Icons are drawn unscaled and therefore wait for the fully open panel. They vanish as soon as
    // the closing fade begins.
    if (labPanelOpen(&p->fade)) {
        labDrawer(d, 1);
        for (int i = 0; i < 6; i++) {
            uint16_t skill = skillAt(p, i);
            if (skill) SPRITE_DRAWER->draw(labSystemSheet(), 55 + pcTechRef((skill & SKILL_ID_MASK) - 1)->icon, 93, skillY(i));
        }
    }
    labDrawPanelFrame(&p->fade, d, 0, 40, 70, 65, 320, 125, 0);
    labDrawPanelFrame(&p->fade, d, 0, 43, 0, 191, 0, 208, 0);
    labDrawPanelFrame(&p->fade, d, 0, 36, 146, 19, 320, 31, 0);
    // The box behind Yes and No is drawn at depth 1, apart from the other frames at the panel's
    // own depth of 2.
    labDrawPanelFrame(&p->confirm, 1, 0, 35, 174, 50, 320, 70, 0);
}

}  // namespace

Task* STGVKLAB_createSkillPanel(int32_t partner, int32_t slot) {
    LabSkillPanel* p = (LabSkillPanel*)createTask(STGVKLAB_updateSkillPanel, (int32_t)sizeof(LabSkillPanel),
                                                  LAB_SKILL_CHILDREN * (int32_t)sizeof(Task*));
    if (!p) return nullptr;
    p->layer = MENU_LAYER;
    p->depth = 2;
    p->member = partner;
    // A slot outside 0 to 2 falls back to the first, so the index into slots is valid from here
    // on.
    p->slot = slot >= 0 && slot < 3 ? slot : 0;
    return &p->task;
}

void STGVKLAB_updateSkillPanel(Task* task, Task** children) {
    LabSkillPanel* p = (LabSkillPanel*)task;
    const LabFuncs& f = STGVKLAB_data.funcs;
    switch (task->state) {
        case TASK_FIRST:
            p->fade.duration = p->confirm.duration = 10;
            f.startFade(&p->fade, 1);
            p->slots[3] = -1;
            GAME.funcs.getPartnerSlots(p->member, p->slots);
            // Must follow getPartnerSlots, which supplies the entry number. From here the panel
            // works on its own copy in p->entry.
            GAME.funcs.getPartnerEntry(p->member, p->slots[p->slot], &p->entry);
            p->skillCount = 6;
            skillCreateWindows(children);
            task->nextState(task);
            return;
        case TASK_RUNNING:
            runPanel(p, children);
            // runPanel may have ended the task, in which case nothing more is drawn.
            if (task->state == TASK_RUNNING) drawPanel(p);
            return;
    }
}
