// The training itself: the actor's tries, the bonus try and its question,
// each try's gain written at once into the partner's stats and shown as a
// line, and the summary typed out at the end with the panels coloured.
#include "menus/gym.h"

#include "engine/gfx.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"

#include <initializer_list>
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "pc/state_scope.h"

namespace {

enum { RP_STAGE, RP_MESSAGE, RP_QUESTION, RP_YES_NO, RESULT_PANELS };
enum { BASE_CHANCE = 75, BONUS_CHANCE = 50, STAT_CAP = 999, HP_MP_CAP = 9999, TYPE_DELAY = 6 };
enum { ARROW_TICKS = 3, BLINK_TICKS = 2 };

TrainActor* actorOf(Task** w) { return (TrainActor*)w[RESULT_WIN_ACTOR]; }
TextWindow* message(Task** w, int32_t i) { return (TextWindow*)w[RESULT_WIN_MESSAGE + i]; }

int16_t* statsOf(const TrainResult* r) { return GAME.funcs.getPartnerStats(r->partner)->stats; }

int32_t capped(int32_t value, int32_t cap) { return value > cap ? cap : value; }

// A line of the result: string id with a stat name in buffer 1 and an
// amount in buffer 2.
void showLine(TextWindow* w, int32_t id, int32_t name, int32_t amount, int32_t palette) {
    if (!w) return;
    const uint8_t* text = gymText();
    w->setString(w, text, id);
    w->setSubString(w, text, name, 1);
    w->setNumber(w, 2, amount);
    w->setPalette(w, (uint8_t)palette);
    w->setVisible(w, 1);
}

// A partner outside the registry's range gives row -1, and without a record the growth is 1.
// resistance indexes resistGrowth from 0 to 6, so callers must pass 8 to 14. The result has to be
// 1-5, as it picks one of the five rows of STGTRAIN_resistGainTables.
int32_t growthOf(const TrainResult* r, int32_t resistance) {
    const int32_t row = r->partner >= 0 && r->partner < pcPartnerCount() ? pcPartnerRows[r->partner] : -1;
    const VaskrelData* v = pcVaskrelRef(row);
    const int32_t growth = v ? v->resistGrowth[resistance - 8] : 1;
    // Added rows from mods may carry growths the tables have no row for.
    return growth < 1 ? 1 : growth > 5 ? 5 : growth;
}

// The column within an intensity's group of three gains: 0 without a won bonus, 1 with one in
// trainings 1-12, 2 with one in the higher trainings.
int32_t tierOf(const TrainResult* r) { return r->bonusWorked ? (r->training <= 12 ? 1 : 2) : 0; }

void setChance(TrainResult* r, Task** w, int32_t chance) {
    if (TrainActor* a = actorOf(w)) a->setChance(a, chance);
}

void play(Task** w) {
    if (TrainActor* a = actorOf(w)) a->play(a);
}

void startBonus(TrainResult* r, Task** w) {
    r->task.substate = 20;
    r->bonusTrying = 1;
    play(w);
    r->bonusSound = SOUND.playSound(GYM_SOUND_BONUS);
}

// Runs once a frame in substate 2 and returns while the actor reports -1, undecided. step is the
// index of the current try and counter that of the last one. Without an actor the result is 0, so
// the tries fail one by one instead of stalling.
void takeTry(TrainResult* r, Task** w) {
    Task* task = &r->task;
    TrainActor* a = actorOf(w);
    const int32_t decided = a ? a->getResult(a) : 0;
    if (decided == -1) return;
    const int32_t i = task->step;
    if (i < 0 || i > 4) return;
    r->trained[i] = decided;
    SOUND.playSound(decided ? GYM_SOUND_SUCCESS : GYM_SOUND_FAILURE);
    STGTRAIN_applyTry(r, w, i);
    task->step = i + 1;
    if (task->step <= task->counter) {
        play(w);
        return;
    }
    // Reached after try 2 or try 4. Training 15 with win, win, loss has step 3 and counter 2, so
    // counter becomes 4 and tries 3 and 4 run. After them counter is no longer 2, which keeps the
    // bonus and the extra tries from being started a second time, and the ending begins.
    const bool threeWon = r->trained[0] == 1 && r->trained[1] == 1 && r->trained[2] == 1;
    if (task->counter == 2 && threeWon) {
        task->substate = 10;
    } else if (task->counter == 2 && r->training > 12) {
        task->counter = 4;
        play(w);
    } else {
        task->setSubstate(task, 3);
    }
}

void takeBonusTry(TrainResult* r, Task** w) {
    TrainActor* a = actorOf(w);
    const int32_t decided = a ? a->getResult(a) : 0;
    if (decided == -1) return;
    r->trained[3] = decided;
    PartnerStats* stats = GAME.funcs.getPartnerStats(r->partner);
    stats->lastBonus = decided ? (uint8_t)r->training : 0;
    // Must be set before STGTRAIN_applyTry, which picks the bonus gains by it.
    if (decided) r->bonusWorked = 1;
    SOUND.playSound(decided ? GYM_SOUND_SUCCESS : GYM_SOUND_FAILURE);
    SOUND.keyOff(GYM_SOUND_BONUS, r->bonusSound);
    STGTRAIN_applyTry(r, w, 3);
    r->prompting = 1;
    r->bonusTrying = 0;
    r->task.setSubstate(&r->task, 3);
}

void showGains(TrainResult* r, Task** w) {
    SOUND.playSound(MENU_SOUND_CONFIRM);
    r->prompting = 0;
    const TrainEntry* entry = STGTRAIN_state.findTableEntry(r->modeArg, r->training);
    const int32_t stat = entry ? entry->stat : 0, other = entry ? entry->other : 0;
    const bool resistance = stat >= 8 && stat <= 14;
    int32_t gain = 0, second = 0;
    for (int32_t i = 0; i < 5; i++) {
        gain += r->gains[i];
        // losses holds the second effect either way: amounts taken from a stat for other 1-5,
        // amounts added to stats[3] or stats[5] for 15 and 16.
        if (resistance && other) second += r->losses[i];
    }
    TextWindow* m = message(w, 0);
    if (gain == 0 && second == 0) {
        if (m) {
            m->setString(m, gymText(), 113);
            m->setVisible(m, 1);
        }
    } else if (m) {
        const int16_t* before = r->before.stats;
        // The line is chosen by the second effect's total, the amount shown
        // is capped against what the stat held before.
        const bool withSecond = second != 0;
        // The rolls are stored uncapped, so the total is cut to what the stat could take: 997
        // before and rolls adding up to 8 show 2. A lowered stat's total is cut to what it held,
        // as the stat stops at 0.
        if (stat >= 1 && stat <= 5) gain = capped(gain, STAT_CAP - before[5 + stat]);
        if (resistance) gain = capped(gain, STAT_CAP - before[4 + stat]);
        if (other >= 1 && other <= 5)
            second = capped(second, before[5 + other]);
        else if (other == 15 || other == 16)
            second = capped(second, HP_MP_CAP - before[other == 15 ? 3 : 5]);
        const uint8_t* text = gymText();
        // The three offsets give adjoining ranges of strings: 94-98 for stat 1-5, 99-105 for a
        // resistance of 8-14 alone, and 106-112 for one with a second effect.
        if (!resistance) {
            m->setString(m, text, 93 + stat);
            m->setNumber(m, 1, gain);
        } else if (!withSecond) {
            m->setString(m, text, 91 + stat);
            m->setNumber(m, 1, gain);
        } else {
            m->setString(m, text, 98 + stat);
            m->setNumber(m, 1, gain);
            m->setNumber(m, 2, second);
        }
        m->setVisible(m, 1);
    }
    if (m) {
        m->setPalette(m, 0);
        m->setTypeDelay(m, TYPE_DELAY);
    }
    if (TextWindow* m1 = message(w, 1)) m1->setVisible(m1, 0);
    r->task.nextSubstate(&r->task);
    r->screen->showStats(r->screen, &r->before);
}

void closeQuestion(TrainResult* r, Task** w) {
    menuStartFade(&r->panels[RP_QUESTION], 0);
    menuStartFade(&r->panels[RP_YES_NO], 0);
    for (int32_t i = 0; i < 3; i++) gymHide(w[RESULT_WIN_QUESTION + i]);
    if (Cursor* c = (Cursor*)w[RESULT_WIN_CURSOR]) c->setVisible(c, 0);
}

// The highlighted answer is kept between frames in before.spare: 0 is the upper line, 1 the lower.
// Confirm and cancel are not read in the frame the answer changes.
void bonusQuestion(TrainResult* r, Task** w) {
    Task* task = &r->task;
    const uint16_t moved = gymMoved(), pressed = gymPressed();
    int32_t answer = r->before.spare;
    if (moved & GYM_UP)
        answer = 0;
    else if (moved & GYM_DOWN)
        answer = 1;
    if (answer != r->before.spare) {
        r->before.spare = answer;
        SOUND.playSound(MENU_SOUND_CURSOR);
        if (Cursor* c = (Cursor*)w[RESULT_WIN_CURSOR]) c->setPos(c, 148, 145 + 16 * answer);
        return;
    }
    if (pressed & GYM_CONFIRM) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        task->substate = 15;
        // counter carries the answer to substate 16: 0 takes the bonus, 4 declines it. 4 is also
        // the index of the last try, so a declined bonus can go straight back to substate 2 with
        // step still at 3.
        task->counter = answer == 0 ? 0 : 4;
    } else if (pressed & GYM_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        task->substate = 15;
        task->counter = 4;
    }
}

// Substates 0-6 are the main path: opening, tries, the actor's ending, prompt and summary. Three
// wins branch from 2 to 10, where 10-16 lead up to the bonus and 20 waits for its result; the path
// rejoins at 3, or at 2 when the bonus is declined. 50 destroys the task.
void runTraining(TrainResult* r, Task** w) {
    Task* task = &r->task;
    PanelAnim* p = r->panels;
    TrainActor* a = actorOf(w);
    // A missing actor counts as idle, so the waits in substates 1 and 4 still pass.
    const bool idle = !a || (a->mode & TRAIN_ACTOR_IDLE);
    switch (task->substate) {
        case 0:
            menuStartFade(&p[RP_STAGE], 1);
            menuStartFade(&p[RP_MESSAGE], 1);
            if (a) a->grow(a);
            task->nextSubstate(task);
            return;
        case 1:
            if (!gymPanelOpen(&p[RP_STAGE]) || !idle) return;
            task->nextSubstate(task);
            task->counter = 2;  // the tries run with step the next and counter the last
            play(w);
            setChance(r, w, BASE_CHANCE + STGTRAIN_getAccessoryBonus(r));
            return;
        case 2:
            takeTry(r, w);
            return;
        case 3:
            if (a) a->end(a);
            task->nextSubstate(task);
            return;
        case 4:
            if (!idle) return;
            r->prompting = 1;
            task->nextSubstate(task);
            return;
        case 5:
            if (gymPressed() & GYM_CONFIRM) showGains(r, w);
            return;
        case 6: {
            TextWindow* m = message(w, 0);
            const uint16_t pressed = gymPressed();
            // A missing window counts as finished, so the task still reaches its end. The arrow is
            // shown while the text waits for the button; before that, confirm calls showPage
            // instead of waiting for the typing.
            if (!m || m->isFinished(m)) {
                SOUND.playSound(MENU_SOUND_CONFIRM);
                r->prompting = 0;
                r->screen->showStats(r->screen, nullptr);
                task->setSubstate(task, 50);
            } else if (m->isWaitingForButton(m)) {
                r->prompting = 1;
                if (pressed & GYM_CONFIRM) {
                    SOUND.playSound(MENU_SOUND_CONFIRM);
                    r->prompting = 0;
                }
            } else {
                r->prompting = 0;
                if (pressed & GYM_CONFIRM) m->showPage(m);
            }
            return;
        }
        case 10:
            // Trainings 1-12 have no tries after the third, so the bonus costs nothing and starts
            // at once. In the higher ones it takes the place of tries 3 and 4, so the player is
            // asked first.
            if (r->training <= 12)
                startBonus(r, w);
            else
                task->substate = 11;
            return;
        case 11:
            menuStartFade(&p[RP_QUESTION], 1);
            task->substate = 12;
            return;
        case 12:
            if (!gymPanelOpen(&p[RP_QUESTION])) return;
            gymShowString(w[RESULT_WIN_QUESTION], 17);
            menuStartFade(&p[RP_YES_NO], 1);
            task->substate = 13;
            return;
        case 13:
            if (!gymPanelOpen(&p[RP_YES_NO])) return;
            gymShowString(w[RESULT_WIN_QUESTION + 1], 12);
            gymShowString(w[RESULT_WIN_QUESTION + 2], 13);
            if (Cursor* c = (Cursor*)w[RESULT_WIN_CURSOR]) {
                c->setPos(c, 148, 145 + 16 * r->before.spare);
                c->setVisible(c, 1);
            }
            task->substate = 14;
            return;
        case 14:
            bonusQuestion(r, w);
            return;
        case 15:
            closeQuestion(r, w);
            task->substate = 16;
            return;
        case 16:
            if (!gymPanelClosed(&p[RP_YES_NO])) return;
            if (task->counter == 0) {
                startBonus(r, w);
                // The same training's bonus cannot be won twice running.
                PartnerStats* stats = GAME.funcs.getPartnerStats(r->partner);
                // lastBonus equal to this training means its bonus was the last one won, so the
                // chance is 0. After a win in training 14, trying for 14 again gives 0; when that
                // try fails, takeBonusTry clears the field, and the time after has 50 again.
                if (stats->lastBonus == 0 || stats->lastBonus != r->training) {
                    stats->lastBonus = 0;
                    setChance(r, w, BONUS_CHANCE);
                } else {
                    setChance(r, w, 0);
                }
            } else {
                play(w);
                task->substate = 2;  // tries 3 and 4 follow
            }
            return;
        case 20:
            takeBonusTry(r, w);
            return;
        case 50:
            task->setState(task, TASK_DESTROY);
            return;
    }
}

void drawResult(TrainResult* r) {
    if (r->prompting) {
        gymBlink(&r->arrowClut, &r->arrowTime, ARROW_TICKS, 5);
        SpriteDrawer* d = gymDrawer(GYM_LAYER_QUESTION, 3, 1);
        d->setClutRow(r->arrowClut);
        d->draw(gymSystemSheet(), 10, 292, 205);
    }
    if (r->bonusTrying) gymBlink(&r->bonusBlink, &r->bonusBlinkTime, BLINK_TICKS, 2);
    for (int32_t i = 0; i < 5; i++) {
        if (r->trained[i] < 0) continue;
        SpriteDrawer* d = gymDrawer(r->layerId, r->depth, 0);
        int32_t row = 0;
        // The palette row is 0 normally, alternates between 1 and 2 while the bonus is being
        // tried, and is 3 for marks from index 3 on once it is won. The later test overrides the
        // earlier one.
        if (r->bonusTrying) row = r->bonusBlink + 1;
        if (r->bonusWorked && i >= 3) row = 3;
        d->setClutRow(row);
        d->draw(gymSheet(), r->trained[i] ? 69 : 70, 128 + 17 * i, 88);
    }
    struct Piece {
        int32_t layer, panel, frame, x, y, both, pivotX, pivotY;
    } pieces[] = {{MENU_LAYER, RP_STAGE, 40, 114, 75, 1, 207, 127},
                  {MENU_LAYER, RP_MESSAGE, 35, 70, 186, 0, 320, 205},
                  {GYM_LAYER_QUESTION, RP_QUESTION, 38, 133, 112, 0, 320, 123},
                  {GYM_LAYER_QUESTION, RP_YES_NO, 29, 130, 139, 0, 320, 159}};
    for (const Piece& piece : pieces) {
        SpriteDrawer* d = gymDrawer(piece.layer, r->depth, 0);
        if (gymPanelScale(&r->panels[piece.panel], piece.pivotX, piece.pivotY, piece.both))
            d->draw(gymSheet(), piece.frame, piece.x, piece.y);
    }
}

}  // namespace

// Pairs of base and range: {7, 2} gives 7 or 8, and a range of 0 gives the base itself. The index
// is 6 for trainings above 12, plus 3 for a won bonus, plus the intensity 0-2, so {48, 0} is a
// higher training's bonus at intensity 2.
PC_SCOPE_DATA(stgtrain) TrainGain STGTRAIN_statGains[12] = {
    {1, 2}, {7, 2}, {14, 3}, {2, 0}, {10, 0}, {20, 0}, {1, 2}, {6, 3}, {11, 5}, {4, 0}, {22, 0}, {48, 0},
};
PC_SCOPE_DATA(stgtrain) TrainGain STGTRAIN_statLosses[4] = {{1, 0}, {2, 3}, {4, 3}, {0, 0}};
// Indexed by 3 * intensity + tierOf, as are the middle and high tables and STGTRAIN_maxHpMpGains.
// Entry 3, {4, 2}, is intensity 1 without a bonus and gives 4 or 5.
PC_SCOPE_DATA(stgtrain) TrainGain STGTRAIN_resistGainsLow[9] = {
    {1, 0}, {1, 0}, {2, 0}, {4, 2}, {8, 0}, {12, 0}, {8, 2}, {20, 0}, {30, 0},
};
PC_SCOPE_DATA(stgtrain) TrainGain STGTRAIN_resistGainsMid[9] = {
    {1, 2}, {2, 0}, {3, 0}, {6, 3}, {12, 0}, {18, 0}, {12, 4}, {30, 0}, {40, 0},
};
PC_SCOPE_DATA(stgtrain) TrainGain STGTRAIN_resistGainsHigh[9] = {
    {2, 0}, {2, 0}, {4, 0}, {8, 4}, {12, 0}, {25, 0}, {16, 5}, {30, 0}, {50, 0},
};
PC_SCOPE_DATA(stgtrain) TrainGain STGTRAIN_maxHpMpGains[9] = {
    {1, 2}, {2, 0}, {4, 0}, {6, 4}, {10, 0}, {20, 0}, {13, 5}, {20, 0}, {40, 0},
};
// Five growths of three bands, found by (growth - 1) * 3 + band: growth 4 with a value of 300 or
// more gives 9 + 2 = 11, the middle table. The order must match growthOf's range and the bands in
// STGTRAIN_applyTry.
PC_SCOPE_DATA(stgtrain) TrainGain* STGTRAIN_resistGainTables[15] = {
    STGTRAIN_resistGainsLow,  STGTRAIN_resistGainsMid,  STGTRAIN_resistGainsMid,
    STGTRAIN_resistGainsLow,  STGTRAIN_resistGainsMid,  STGTRAIN_resistGainsMid,
    STGTRAIN_resistGainsMid,  STGTRAIN_resistGainsMid,  STGTRAIN_resistGainsMid,
    STGTRAIN_resistGainsHigh, STGTRAIN_resistGainsHigh, STGTRAIN_resistGainsMid,
    STGTRAIN_resistGainsHigh, STGTRAIN_resistGainsHigh, STGTRAIN_resistGainsMid,
};

// A fixed gain returns before RANDOM.next(), which avoids a modulo by 0 and leaves the random
// sequence where it was.
int32_t STGTRAIN_roll(const TrainGain* gain) {
    if (gain->range <= 0) return gain->base;
    return gain->base + RANDOM.next() % gain->range;
}

// Looks at equipment slots 4 and 5. The bonuses do not add up, and 337 is tested first, so wearing
// both kinds gives 3.
int32_t STGTRAIN_getAccessoryBonus(const TrainResult* r) {
    const int16_t* equip = GAME.funcs.getPartnerStats(r->partner)->equip;
    if (equip[4] == 337 || equip[5] == 337) return 3;
    if (equip[4] == 338 || equip[5] == 338) return 6;
    return 0;
}

// gains[i] and losses[i] keep the raw rolls while the stats are capped, so the line for a try can
// show more than was really added. takeTry passes tries 0-4 and takeBonusTry passes 3. Without a
// table entry for the training nothing is rolled or shown.
void STGTRAIN_applyTry(TrainResult* r, Task** w, int32_t i) {
    const TrainEntry* entry = STGTRAIN_state.findTableEntry(r->modeArg, r->training);
    if (!entry) return;
    const int32_t stat = entry->stat, other = entry->other;
    int16_t* stats = statsOf(r);
    const int32_t intensity = r->screen->intensity < 0 ? 0 : r->screen->intensity > 2 ? 2 : r->screen->intensity;
    if (r->trained[i] == 1 && stat != 0) {
        if (stat >= 1 && stat <= 5) {
            // Training 15 with a won bonus at intensity 1 gives 6 + 3 + 1 = 10, which is {22, 0},
            // a gain of 22.
            const int32_t column = (r->training > 12 ? 6 : 0) + 3 * r->bonusWorked + intensity;
            r->gains[i] = STGTRAIN_roll(&STGTRAIN_statGains[column]);
            stats[5 + stat] = (int16_t)capped(stats[5 + stat] + r->gains[i], STAT_CAP);
        } else if (stat >= 8 && stat <= 14) {
            const int32_t value = stats[4 + stat];
            // The band follows the current value, so an earlier try can move the next one into
            // another band. At value 150, growth 2, intensity 1 and no bonus, the table is (2 - 1)
            // * 3 + 1 = 4, the middle one, and slot 3 holds {6, 3}, a gain of 6-8.
            const int32_t band = value < 100 ? 0 : value < 300 ? 1 : 2;
            const int32_t slot = intensity * 3 + tierOf(r);
            const TrainGain* table = STGTRAIN_resistGainTables[(growthOf(r, stat) - 1) * 3 + band];
            r->gains[i] = STGTRAIN_roll(&table[slot]);
            stats[4 + stat] = (int16_t)capped(stats[4 + stat] + r->gains[i], STAT_CAP);
            if (other >= 1 && other <= 5) {
                r->losses[i] = 0;
                // The second stat drops in about half of the won tries. A loss of 0 marks that it
                // was spared, and then no second line is shown.
                if (RANDOM.next() % 2 == 0) {
                    r->losses[i] = STGTRAIN_roll(&STGTRAIN_statLosses[intensity]);
                    const int32_t lowered = stats[5 + other] - r->losses[i];
                    stats[5 + other] = (int16_t)(lowered < 0 ? 0 : lowered);
                }
            } else if (other == 15 || other == 16) {
                r->losses[i] = STGTRAIN_roll(&STGTRAIN_maxHpMpGains[slot]);
                const int32_t at = other == 15 ? 3 : 5;
                stats[at] = (int16_t)capped(stats[at] + r->losses[i], HP_MP_CAP);
            } else {
                r->losses[i] = 0;
            }
        }
    }
    TextWindow* m0 = message(w, 0);
    TextWindow* m1 = message(w, 1);
    if (m1) m1->setVisible(m1, 0);
    if (r->trained[i] != 1) {
        if (m0) {
            m0->setString(m0, gymText(), 70);
            m0->setPalette(m0, 0);
            m0->setVisible(m0, 1);
        }
        return;
    }
    if (stat >= 1 && stat <= 5) {
        // Stat names are strings at an offset from the number: 70 + stat for 1-5, 77 + stat for
        // 8-14 (85-91), and 68 + other for 15 and 16 (83 and 84). String 92 is the line for a rise
        // and 93 the one for a loss.
        showLine(m0, 92, 70 + stat, r->gains[i], 1);
        return;
    }
    showLine(m0, 92, 77 + stat, r->gains[i], 1);
    if (other >= 1 && other <= 5) {
        if (r->losses[i]) showLine(m1, 93, 70 + other, r->losses[i], 5);
    } else if (other != 0) {
        showLine(m1, 92, 68 + other, r->losses[i], 1);
    }
}

Task* STGTRAIN_createResult(TrainScreen* screen, int32_t partner, int32_t training) {
    TrainResult* r = (TrainResult*)createTask(STGTRAIN_updateResult, (int32_t)sizeof(TrainResult),
                                              RESULT_SLOTS * (int32_t)sizeof(Task*));
    if (!r) return nullptr;
    r->layerId = MENU_LAYER;
    r->depth = GYM_DEPTH;
    r->screen = screen;
    r->partner = partner;
    r->training = training;
    r->modeArg = GAME.funcs.getModeArg();
    return &r->task;
}

void STGTRAIN_updateResult(Task* task, Task** children) {
    TrainResult* r = (TrainResult*)task;
    if (task->state == TASK_FIRST) {
        task->nextState(task);
        if (!children[RESULT_WIN_MESSAGE]) {
            Task* first = gymTextWindow(MENU_LAYER, 1, 116, 192);
            if (TextWindow* m = (TextWindow*)first) m->setLines(m, 2);
            children[RESULT_WIN_MESSAGE] = first;
        }
        if (!children[RESULT_WIN_MESSAGE + 1]) children[RESULT_WIN_MESSAGE + 1] = gymTextWindow(MENU_LAYER, 1, 116, 206);
        const int32_t questionY[3] = {117, 145, 161};
        for (int32_t i = 0; i < 3; i++)
            if (!children[RESULT_WIN_QUESTION + i])
                children[RESULT_WIN_QUESTION + i] = gymTextWindow(GYM_LAYER_QUESTION, 1, 162, questionY[i]);
        if (!children[RESULT_WIN_CURSOR])
            if (Cursor* c = createCursor(GYM_LAYER_QUESTION, r->depth - 1, 148, 145)) {
                c->setVisible(c, 0);
                children[RESULT_WIN_CURSOR] = &c->task;
            }
        for (PanelAnim& p : r->panels) p.duration = 10;
        for (int32_t& t : r->trained) t = -1;
        TrainActor* a = STGTRAIN_createActor(r->partner, r->training, r->layerId, r->depth - 3);
        children[RESULT_WIN_ACTOR] = a ? &a->task : nullptr;
        if (a) {
            a->setPos(a, 768, 0);
            a->setClutPos(a, 704, 0);
            a->pause(a);
            a->setScale(a, 0);
        }
        // Has to be taken before the first try writes to the stats, since showGains measures its
        // caps against these values.
        GAME.funcs.computeStats(r->partner, &r->before);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    gymTickPanels(r->panels, RESULT_PANELS);
    runTraining(r, children);
    drawResult(r);
}
