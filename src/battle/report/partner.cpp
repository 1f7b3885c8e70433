// One party member's report panel: portrait, name, level, experience and
// form slots; when raised it rolls the experience counter and walks through
// the growth rules, announcing each result and waiting for the player.
#include "battle/report.h"

#include <algorithm>

#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/party.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "engine/text_window.h"
#include "pc/ext_tables.h"
#include "shared/battle_records.h"
#include "pc/partner_art.h"
#include "pc/vaskrel_ext.h"

namespace {

// Runs one party member's panel as a task whose substate picks the work of each frame. Substates
// 1-2 fade it in and 11-12 fade it out. A raise goes through 20-24 once per form slot, then 40-42
// for the partner, and ends in 50, which waits for the blinks. A step with something to announce
// shows a message and enters a wait substate, with the task's step telling waitForPage where to
// resume. The growth rules change the engine's data, and fillWindows copies it back to the screen.
// drawPartner runs after the substate work and also advances the blinks.
enum {
    LEVEL_BLINK_SPRITE = 34,
    SLOT_BLINK_SPRITE = 35,
    CURSOR_SPRITE = 36,
    SLOT_CURSOR_SPRITE = 37,
    FRAME_SPRITE = 31,
    SLOT_FRAME_SPRITE = 32,
    BLINK_LAST = 10,
    ROLL_FRAMES = 9,
};

// After a page: where the raise goes on, by the step the message was shown at.
enum { AFTER_FORM_LEVEL, AFTER_SKILL, AFTER_KNOWN, AFTER_LEVEL, AFTER_FORM, AFTER_NOTE };

// One drawer serves all the panels. drawPartner initialises it again on entry, so one panel's
// layer, scale and palette row are not meant to reach the next.
SpriteDrawer gDrawer;

// Looks the partner up by party position each time. A negative result stands for an empty
// position, which fillWindows, boostExp and the first update test for.
int32_t member(const ReportPartner* p) { return GAME.funcs.getPartyMember(p->index); }

TextWindow* window(Task** children, int32_t slot) { return (TextWindow*)children[slot]; }

void setVisible(TextWindow* w, uint8_t on) {
    if (w) w->setVisible(w, on);
}

void setNumber(TextWindow* w, int32_t value) {
    if (!w) return;
    w->setNumber(w, 0, value);
    w->setRightAlign(w, 1);
    w->setVisible(w, 1);
}

void setEntry(TextWindow* w, const uint8_t* table, int32_t entry) {
    if (!w) return;
    w->setString(w, table, entry);
    w->setVisible(w, 1);
}

// The slots are copied from the engine and can go stale, as learnVaskrel may fill one, so they are
// read again at each refresh and before a form is given experience.
void readSlots(ReportPartner* p) {
    int32_t ids[3];
    GAME.funcs.getPartnerSlots(member(p), ids);
    for (int i = 0; i < 3; i++) p->slots[i] = (int16_t)ids[i];
}

bool holdsForm(const ReportPartner* p, int32_t slot) { return p->slots[slot] >= REPORT_FORM_ID_MIN; }

// Shows the current values or hides the panel's text. rollExp calls it on each frame of a raise,
// so a new level or form appears without further work.
void fillWindows(ReportPartner* p, Task** children, bool shown) {
    if (!shown) {
        // Stops short of the message window, whose visibility belongs to say and waitForPage.
        for (int32_t k = 0; k < PARTNER_WIN_MESSAGE; k++) setVisible(window(children, k), 0);
        return;
    }
    const int32_t m = member(p);
    if (m < 0) return;
    const PartnerStats* s = GAME.funcs.getPartnerStats(m);
    if (TextWindow* w = window(children, PARTNER_WIN_NAME)) {
        w->setString(w, s->name, -1);
        w->setVisible(w, 1);
    }
    setNumber(window(children, PARTNER_WIN_LEVEL), s->stats[0]);
    setEntry(window(children, PARTNER_WIN_LEVEL_LABEL), reportText(REPORT_TEXT_BASE), 3);
    if (TextWindow* w = window(children, PARTNER_WIN_EXP)) {
        // Shows the rolling counter, not the stored experience, which addExp raises in one go.
        setNumber(w, p->shownExp);
        w->setSpacing(w, 7, w->spacingY);
    }
    setEntry(window(children, PARTNER_WIN_EXP_LABEL), reportText(REPORT_TEXT_BASE), 1);
    readSlots(p);
    for (int i = 0; i < 3; i++) {
        // Name and level windows alternate, so slot 2 uses offsets 4 and 5 from
        // PARTNER_WIN_SLOT_NAME. The order has to match the places table in createWindows.
        TextWindow* name = window(children, PARTNER_WIN_SLOT_NAME + 2 * i);
        TextWindow* level = window(children, PARTNER_WIN_SLOT_NAME + 2 * i + 1);
        if (!holdsForm(p, i)) {
            setVisible(name, 0);
            setVisible(level, 0);
            continue;
        }
        setEntry(name, reportText(REPORT_CREATURE_TEXT_BASE), pcVaskrelNameId(GET_VASKREL(p->slots[i])));
        GAME.funcs.getPartnerEntry(m, p->slots[i], &p->entry);
        setNumber(level, p->entry.level);
    }
}

void createWindows(ReportPartner* p, Task** children) {
    const int16_t layer = (int16_t)p->layer;
    // Panels are 50 pixels apart: party position 2 starts at 100, which puts its name at y 140.
    const int16_t y0 = (int16_t)(p->index * 50);
    // Listed in the order of the window indexes. The last place leaves out y0 because the message
    // sits at the same spot for every panel.
    const struct {
        int16_t style, x, y;
    } places[PARTNER_WINDOWS] = {
        {1, 61, (int16_t)(y0 + 40)},  {3, 91, (int16_t)(y0 + 56)},   {3, 62, (int16_t)(y0 + 56)},
        {3, 103, (int16_t)(y0 + 69)}, {3, 106, (int16_t)(y0 + 69)},  {1, 141, (int16_t)(y0 + 40)},
        {3, 276, (int16_t)(y0 + 44)}, {1, 141, (int16_t)(y0 + 55)},  {3, 276, (int16_t)(y0 + 59)},
        {1, 141, (int16_t)(y0 + 70)}, {3, 276, (int16_t)(y0 + 74)},  {1, 20, 194},
    };
    for (int32_t k = 0; k < PARTNER_WINDOWS; k++) {
        TextWindow* w = createTextWindow(layer, places[k].style, places[k].x, places[k].y);
        // A window that could not be created leaves a null child, which is why the helpers above
        // test for null.
        children[k] = w ? &w->task : nullptr;
    }
    if (TextWindow* m = window(children, PARTNER_WIN_MESSAGE)) m->setLines(m, 2);
}

// A message of the report texts on the panel's window; the page waits.
TextWindow* say(Task** children, int32_t entry) {
    TextWindow* m = window(children, PARTNER_WIN_MESSAGE);
    reportSay(m, entry);
    return m;
}

// The step is stored after the substate change, so it holds even if that call resets it.
// waitForPage reads it once the page is done.
void wait(ReportPartner* p, int32_t substate, int32_t step) {
    p->task.setSubstate(&p->task, substate);
    p->task.step = step;
}

void playLevelSound(ReportPartner* p, int32_t code) {
    // Stops the last level sound before the new one, so several levels in a row do not pile up.
    // This needs both the code and the voice from the previous call.
    SOUND.keyOff(p->sound, p->voice);
    p->voice = SOUND.playSound(code);
    p->sound = code;
}

void sayTech(ReportPartner* p, Task** children, int32_t entry, int32_t skill, int32_t step) {
    if (TextWindow* m = say(children, entry)) m->setSubString(m, reportText(REPORT_TECH_TEXT_BASE), skill, 1);
    wait(p, PARTNER_FORM_WAIT, step);
}

// Substate 20. A slot earns experience if it was used in the battle and still holds a form;
// otherwise the step passes on without giving any.
void giveVaskrelExp(ReportPartner* p) {
    const int32_t m = member(p);
    readSlots(p);
    if (BATTLE_RESULT.partners[p->index].used[p->slot] && holdsForm(p, p->slot)) {
        const int32_t form = p->slots[p->slot];
        // The divisor is the report's count of used forms across all the fighters, not just this
        // partner's.
        const int32_t share =
            STFGTREP_funcs.getVaskrelExp(m, form, pcBattleReward(BATTLE_RESULT.battle)->vaskrelExp, p->report->used);
        // The result of 0 or 1 serves twice: it starts the slot's blink and tells substate 21
        // whether there is a level to announce.
        p->slotBlinks[p->slot].on = STFGTREP_funcs.addVaskrelExp(m, form, share);
    }
    p->task.nextSubstate(&p->task);
}

void showVaskrelLevelUp(ReportPartner* p, Task** children) {
    // Without a new level no skill can have come within reach, so the skill steps 22 and 23 are
    // skipped and 24 moves to the next slot.
    if (!p->slotBlinks[p->slot].on) {
        p->task.setSubstate(&p->task, 24);
        return;
    }
    playLevelSound(p, REPORT_SOUND_FORM_LEVEL);
    say(children, 4);
    fillWindows(p, children, true);
    wait(p, PARTNER_FORM_WAIT, AFTER_FORM_LEVEL);
}

// Substate 22. Each skill found gets its own page, after which waitForPage returns here; a 0 ends
// the loop and moves on to 23.
void giveNextSkill(ReportPartner* p, Task** children) {
    const int32_t skill = STFGTREP_funcs.addSkill(member(p), p->slots[p->slot]);
    if (skill)
        sayTech(p, children, 5, skill, AFTER_SKILL);
    else
        p->task.setSubstate(&p->task, 23);
}

// Substate 23 loops in the same way, one page per skill. It follows 22 so that a skill just added
// can be marked in the same raise if the form's level allows.
void markNextSkillKnown(ReportPartner* p, Task** children) {
    const int32_t skill = STFGTREP_funcs.learnSkill(member(p), p->slots[p->slot]);
    if (skill)
        sayTech(p, children, 6, skill, AFTER_KNOWN);
    else
        p->task.setSubstate(&p->task, 24);
}

void raisePartnerLevel(ReportPartner* p, Task** children) {
    const int32_t m = member(p);
    // The whole reward goes in with one call, so several levels gained together give one page
    // showing the final level.
    if (STFGTREP_funcs.addExp(m, p->exp) == 1) {
        p->levelBlink.on = 1;
        playLevelSound(p, REPORT_SOUND_LEVEL);
        if (TextWindow* w = say(children, 7)) {
            w->setSubString(w, GAME.funcs.getPartnerStats(m)->name, -1, 1);
            w->setNumber(w, 2, GAME.funcs.getPartnerStats(m)->stats[0]);
        }
        wait(p, PARTNER_LEVEL_WAIT, AFTER_LEVEL);
    } else {
        p->task.setSubstate(&p->task, 41);
    }
    // Runs on both paths, because the wait and the next step expect the panel to show the level
    // after the reward.
    fillWindows(p, children, true);
}

// Substate 41, entered again after each new form until the rules yield no more. It comes after the
// partner's level, since a rule may ask for a level or stat that was raised just before.
void learnNextVaskrel(ReportPartner* p, Task** children) {
    const int32_t id = STFGTREP_funcs.learnVaskrel(member(p));
    if (id == 0) {
        // The note about forms in 42 is considered only if this raise brought at least one new
        // form.
        p->task.setSubstate(&p->task, p->learned ? 42 : 50);
        return;
    }
    if (TextWindow* w = say(children, 8))
        w->setSubString(w, reportText(REPORT_CREATURE_TEXT_BASE), pcVaskrelNameId(GET_VASKREL(id)), 1);
    fillWindows(p, children, true);
    wait(p, PARTNER_LEVEL_WAIT, AFTER_FORM);
    p->learned = 1;
}

void noteForms(ReportPartner* p, Task** children) {
    // The engine's list writes at most REPORT_ENTRY_LIST ids, the room there is.
    if (GAME.funcs.listPartnerEntries(member(p), p->entries) > 3) {
        say(children, 9);
        wait(p, PARTNER_LEVEL_WAIT, AFTER_NOTE);
    } else {
        p->task.setSubstate(&p->task, 50);
    }
}

// blinkStep takes the frame up to 10, one past ROLL_FRAMES, and that last value marks a finished
// blink.
bool blinking(const ReportBlink& b) { return b.on && b.frame <= ROLL_FRAMES; }

void waitForPage(ReportPartner* p, Task** children) {
    TextWindow* m = window(children, PARTNER_WIN_MESSAGE);
    if (reportMessageDone(m)) {
        if (m) m->setVisible(m, 0);
        p->report->arrowOn = 0;
        const int32_t step = p->task.step;
        // The remaining steps, AFTER_FORM_LEVEL and AFTER_SKILL, both resume at 22 to look for a
        // skill to add.
        p->task.setSubstate(&p->task, step == AFTER_KNOWN                              ? 23
                                      : step == AFTER_LEVEL || step == AFTER_FORM ? 41
                                      : step == AFTER_NOTE                           ? 50
                                                                                     : 22);
    } else {
        reportTurnPage(p->report, m);
    }
}

// Does the work of one substate per call. The report screen starts it through the show, raise and
// hide callbacks and watches for PARTNER_SHOWN and PARTNER_HIDDEN to know when it is done.
void runPartner(ReportPartner* p, Task** children) {
    Task* t = &p->task;
    switch (t->substate) {
        case 1:
            STFGTREP_funcs.startFade(&p->fade, 1);
            t->nextSubstate(t);
            break;
        case 2:
            if (!STFGTREP_funcs.updateFade(&p->fade)) break;
            // The text appears once the frame is fully open, while on the way out it is hidden
            // before the closing starts.
            fillWindows(p, children, true);
            t->setSubstate(t, PARTNER_SHOWN);
            break;
        case 11:
            STFGTREP_funcs.startFade(&p->fade, 0);
            fillWindows(p, children, false);
            t->nextSubstate(t);
            break;
        case 12:
            if (STFGTREP_funcs.updateFade(&p->fade)) t->setSubstate(t, PARTNER_HIDDEN);
            break;
        case 20: giveVaskrelExp(p); break;
        case 21: showVaskrelLevelUp(p, children); break;
        case 22: giveNextSkill(p, children); break;
        case 23: markNextSkillKnown(p, children); break;
        case 24:
            // Moves to the next form slot. After the third, slot becomes -1 so that drawPartner
            // shows no slot cursor during the partner's own level steps.
            if (++p->slot < 3) {
                t->setSubstate(t, PARTNER_RAISING);
            } else {
                p->slot = -1;
                t->setSubstate(t, 40);
            }
            break;
        case PARTNER_FORM_WAIT:
        case PARTNER_LEVEL_WAIT: waitForPage(p, children); break;
        case 40: raisePartnerLevel(p, children); break;
        case 41: learnNextVaskrel(p, children); break;
        case 42: noteForms(p, children); break;
        case 50: {
            bool slotsDone = true;
            for (const ReportBlink& b : p->slotBlinks) slotsDone = slotsDone && !blinking(b);
            // Waits until each blink that was started has reached its last frame. Leaving earlier
            // would cut it off, as drawPartner shows blinks just while raising.
            if ((!p->levelBlink.on || p->levelBlink.frame > ROLL_FRAMES) && slotsDone) {
                t->setSubstate(t, PARTNER_SHOWN);
                p->selected = 0;
            }
            break;
        }
        default: break;  // 0, 5 and 15 are idle
    }
    // Tested after the switch, so the frame that ends the raise does not roll any more. Even a
    // raise without messages spends 20, 21 and 24 on each slot and then 40 and 41, which is more
    // than the ten frames the counter needs to land.
    if (t->substate >= PARTNER_RAISING && STFGTREP_rollExp(p)) SOUND.playSound(MENU_SOUND_TICK);
}

void blinkStep(ReportBlink& b, int32_t now) {
    // Moves on when more than 2 time units have passed, and holds at BLINK_LAST instead of
    // wrapping.
    if (now - b.time > 2) {
        b.time = now;
        if (b.frame < BLINK_LAST) b.frame++;
    }
}

// Widens a sprite from its pivot as the fade level grows. At full level the scale is set back
// explicitly, since the drawer keeps the last one.
void scaled(int32_t level, int32_t px, int32_t py) {
    if (level < PANEL_LEVEL_MAX) {
        gDrawer.setScale(level, 4096, 4096);
        gDrawer.setPivot(px, py);
    } else {
        gDrawer.setScale(4096, 4096, 4096);
    }
}

void drawPartner(ReportPartner* p) {
    const uint8_t* sheet = reportSheet(REPORT_SHEET_FILE);
    const int32_t now = GFX.funcs.getTime();
    const int32_t y0 = p->index * 50;
    // Relies on the order of the substate numbers: those of a raise start at PARTNER_RAISING, and
    // the idle and fading ones lie below it.
    const bool raising = p->task.substate >= PARTNER_RAISING;
    initSpriteDrawer(&gDrawer);
    gDrawer.setLayerId(p->layer, p->depth);
    gDrawer.setTexture(640, 0);
    if (raising && p->levelBlink.on) {
        blinkStep(p->levelBlink, now);
        gDrawer.setClutRow(p->levelBlink.frame);
        gDrawer.draw(sheet, LEVEL_BLINK_SPRITE, 99, y0 + 43);
    }
    for (int i = 0; raising && i < 3; i++) {
        if (!p->slotBlinks[i].on) continue;
        blinkStep(p->slotBlinks[i], now);
        gDrawer.setClutRow(p->slotBlinks[i].frame);
        gDrawer.draw(sheet, SLOT_BLINK_SPRITE, 239, y0 + 15 * i + 35);
    }
    if (p->selected) {
        // Steps through frames 0 to 3 and starts over, one step each time more than 4 time units
        // have passed.
        if (now - p->cursorTime > 4) {
            p->cursorTime = now;
            if (++p->cursorFrame > 3) p->cursorFrame = 0;
        }
        gDrawer.setClutRow(p->cursorFrame);
        gDrawer.draw(sheet, CURSOR_SPRITE, 17, y0 + 38);
        if (raising && p->slot >= 0 && p->slot < 3 && holdsForm(p, p->slot))
            gDrawer.draw(sheet, SLOT_CURSOR_SPRITE, 135, y0 + 15 * p->slot + 38);
    }
    const int32_t level = p->fade.level;
    // A closed panel draws no portrait or frames. The palette row is put back first, as the blinks
    // and cursor above may have changed it.
    if (level == 0) {
        gDrawer.setClutRow(0);
        return;
    }
    const int32_t m = member(p);
    if (now - p->frameTime > 12) {
        p->frameTime = now;
        p->frame = pcPartnerStepNext(m, p->frame);
    }
    scaled(level, 17, y0 + 58);
    gDrawer.setClutRow(0);
    pcPartnerDraw(&gDrawer, sheet, m, p->frame, 20, y0 + 40);
    // The frame takes the same palette row as the blink sprite, so both change together.
    gDrawer.setClutRow(p->levelBlink.on ? p->levelBlink.frame : 0);
    gDrawer.draw(sheet, FRAME_SPRITE, 17, y0 + 38);
    for (int i = 0; i < 3; i++) {
        // Each slot frame opens from its own left edge, at x 135, with a pivot 7 pixels below its
        // top.
        scaled(level, 135, y0 + 15 * i + 45);
        gDrawer.setClutRow(p->slotBlinks[i].on ? p->slotBlinks[i].frame : 0);
        gDrawer.draw(sheet, SLOT_FRAME_SPRITE, 135, y0 + 15 * i + 38);
    }
    gDrawer.setClutRow(0);
}

void showPartner(ReportPartner* p) { p->task.setSubstate(&p->task, 1); }
void hidePartner(ReportPartner* p) { p->task.setSubstate(&p->task, 11); }
void raisePartner(ReportPartner* p) { p->task.setSubstate(&p->task, PARTNER_RAISING); }
void selectPartner(ReportPartner* p) { p->selected = 1; }

// Adds a fifth if the experience item is worn in either accessory slot: 100 becomes 120. The flag
// makes it happen once, since both startReport and the panel's first update call this.
int32_t boostExp(ReportPartner* p) {
    if (!p->boosted) {
        p->boosted = 1;
        const int32_t m = member(p);
        const PartnerStats* s = m >= 0 ? GAME.funcs.getPartnerStats(m) : nullptr;
        if (s && (s->equip[4] == REPORT_EXP_ITEM || s->equip[5] == REPORT_EXP_ITEM)) p->exp += p->exp / 5;
    }
    return p->exp;
}

}  // namespace

ReportPartner* STFGTREP_createPartner(FightReport* report, int32_t index, int32_t exp) {
    ReportPartner* p =
        (ReportPartner*)createTask(STFGTREP_updatePartner, sizeof(ReportPartner), PARTNER_WINDOWS * sizeof(Task*));
    if (!p) return nullptr;
    p->report = report;
    p->layer = MENU_LAYER;
    p->depth = 6;
    // No level sound has been played yet.
    p->voice = -1;
    p->index = index;
    p->exp = exp;
    p->show = showPartner;
    p->hide = hidePartner;
    p->raise = raisePartner;
    p->boostExp = boostExp;
    p->select = selectPartner;
    return p;
}

// Returns 1 while the digits are spinning, which makes the caller play the tick. The first nine
// calls spin and the tenth sets the exact target.
int32_t STFGTREP_rollExp(ReportPartner* p) {
    Task** children = p->task.children;
    int32_t rolled = 0;
    if (++p->rollTime > ROLL_FRAMES) {
        p->shownExp = p->targetExp;
    } else {
        int32_t step = 0;
        // Builds a 1 for each digit of the target, so 345 gives 111 and each addition moves all
        // the digits. A target of 0 uses a step of 1.
        for (int32_t v = p->targetExp; v > 0; v /= 10) step = step * 10 + 1;
        if (step == 0) step = 1;
        p->shownExp += step;
        // Keeps the number within the target's digits: with step 111, a sum of 1008 exceeds 999
        // and becomes 8.
        if (p->shownExp > 9 * step) p->shownExp -= 9 * step + 1;
        rolled = 1;
    }
    fillWindows(p, children, true);
    return rolled;
}

void STFGTREP_updatePartner(Task* task, Task** children) {
    ReportPartner* p = (ReportPartner*)task;
    switch (task->state) {
        case TASK_FIRST: {
            task->nextState(task);
            createWindows(p, children);
            p->fade.duration = 10;
            const int32_t m = member(p);
            // Read before the raise adds anything, so the counter starts from the old total.
            const int32_t have = m >= 0 ? GAME.funcs.getPartnerStats(m)->exp : 0;
            p->shownExp = have;
            // A partner already at the maximum has nothing to count up, so the roll starts out as
            // finished.
            if (have > REPORT_EXP_MAX - 1) p->rollTime = 10;
            p->boostExp(p);
            const int64_t target = (int64_t)have + p->exp;
            // Uses the same cap as addExp, so the counter lands on the value that will be stored.
            p->targetExp = (int32_t)std::min<int64_t>(target, REPORT_EXP_MAX);
            return;
        }
        case TASK_RUNNING:
            runPartner(p, children);
            drawPartner(p);
            return;
        default:
            return;
    }
}
