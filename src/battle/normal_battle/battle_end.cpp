// Knock-outs and what follows them (the next fighter, the second and the
// last enemy of the final battle, the win shown), the enemy's weakness end,
// and the battle's end: outcome, reward, HP and MP written back, the fade
// to black and the next mode.
#include "battle/normal_battle/turn_loop.h"

#include "battle/battle_mode/menu.h"

#include <cstring>

#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "shared/battle_records.h"
#include "battle/battle_mode/model.h"
#include "battle/battle_mode/sequences.h"

namespace {

// Plays out what follows a knock-out and closes the battle. The handlers are step machines: a call
// does the current step and returns, and later calls go on once the message, entrance, camera move
// or fade kept in the children array is done. A knock-out brings the next fighter, moves the final
// battle on from kind 4, or ends the battle with 1 for a win or 2 for a loss. The closing handler
// then fills BATTLE_RESULT, writes HP and MP back and requests the next mode. BattleMenu args
// carry slots and times between steps.
enum {
    END_WAIT = 2,
    END_SWITCH = 5,
    STATE_WON = 24,
    WIN_FRAMES = 100,
    FADE_FRAMES = 10,
    REWARD_CHANCES = 1024,
};

struct EffectLook {
    int32_t effect, scriptEffect, scriptSound;
};
struct ElementLook {
    int32_t element, scriptEffect, scriptSound, scriptStage;
};

// The -1 row ends the search and also serves as the default: effect 7 has no row, so it gets
// script effect 37 and sound 49.
const EffectLook WFIGHTMN_effectVisuals[] = {
    {2, 19, 26}, {3, 20, 26}, {4, 21, 27}, {5, 22, 50}, {6, 26, 50}, {8, 28, 39}, {-1, 37, 49},
};
// Unlike the table above, the -1 row here just ends the search; its zeros are not copied anywhere.
const ElementLook WFIGHTMN_elementVisuals[] = {
    {2, 5, 64, 34}, {3, 9, 45, 37}, {4, 11, 44, 40}, {5, 14, 29, 43},
    {6, 16, 44, 46}, {7, 65, 64, 49}, {8, 7, 64, 52}, {-1, 0, 0, 0},
};

// Creates no message itself, so the caller must have put one in MENU_TASK first.
void showIn(Task** children, int32_t type, int32_t d0, int32_t d1, int32_t d2) {
    const int32_t values[3] = {d0, d1, d2};
    FIGHTSTG_showMessage(children[MENU_TASK], type, values);
}

// An enemy arrives in slot `from` and takes slot 0's place when it stands.
void startEnemyEntrance(Task** children, int32_t from) {
    BattleState& s = FIGHTSTG_battle.state;
    // The arriving enemy counts as active just while its entrance is created. Slot 0 is active
    // again on return, and the fighter data stays put until takeEnemySlot.
    s.active[1] = from;
    children[MENU_TASK] = FIGHTSTG_startEntrance(s.fighters[1][from].id, 1, 0);
    s.active[1] = 0;
}
void takeEnemySlot(int32_t from) {
    BattleState& s = FIGHTSTG_battle.state;
    s.fighters[1][0] = s.fighters[1][from];
    s.active[1] = 0;
    // Id 0 marks a slot as empty. It is cleared after the copy, so the moved enemy is not found
    // twice by the scan for the next fighter or by pickReward.
    s.fighters[1][from].id = 0;
}

// Drops the fallen fighter's queued events, shows message 81 for an enemy or 80 for a partner, and
// wipes its battle conditions. The fighter must still be the active one of its side, because the
// wipe goes through battleActive.
void announceKnockOut(Task** children, uint8_t side, int32_t fighter) {
    const EventKey key = {side, fighter};
    FIGHTSTG_removeEvents(&key);
    if (side != SIDE_PLAYER) {
        showIn(children, 2, 81, SIDE_ENEMY, 0);
    } else {
        BattleFighter* f = battleActive(SIDE_PLAYER);
        if (f->special) {
            f->special = 0;
            FIGHTSTG_queueSpecialEnd();
        }
        showIn(children, 2, 80, SIDE_PLAYER, 0);
    }
    BattleFighter* out = battleActive(side);
    out->charge = 0;
    // The flags hold the status bits that the command handler tests, so they are cleared together
    // with the status values below.
    out->flags = 0;
    out->paralysis = out->sleep = out->confusion = 0;
}

void endBattleOnKnockOut(Task* menu, Task** children, uint8_t side) {
    BattleMenu* battle = reinterpret_cast<BattleMenu*>(menu);
    children[MENU_TASK] = FIGHTSTG_createMessage();
    if (side != SIDE_PLAYER) {
        FIGHTSTG_endBattle(1);
        if (FIGHTSTG_battle.state.kind != 6) SOUND.playSound(WIN_SOUND);
        // These args are both the message's values and a timer: 82 goes to the message, while
        // WFIGHTMN_showWon reads the start time from args[1] and the length from args[2]. They
        // must stay untouched until then.
        battle->args[0] = 82;
        battle->args[1] = GFX.funcs.getTime();
        battle->args[2] = WIN_FRAMES;
        menu->setSubstate(menu, STATE_WON);
        FIGHTSTG_setModelMotion((Models*)children[MENU_MODELS], SIDE_PLAYER, MOTION_WON);
        FIGHTSTG_showMessage(children[MENU_TASK], 1, battle->args);
    } else {
        FIGHTSTG_endBattle(2);
        SOUND.playSound(LOSS_SOUND);
        showIn(children, 1, 83, 0, 0);
        menu->setSubstate(menu, END_WAIT);
        // WFIGHTMN_endBattle waits for this camera move before it writes results and starts the
        // fade.
        children[MENU_CAMERA_MOVE] = FIGHTSTG_startCameraTurn();
    }
}

// Runs on menu->counter, because the step stays at 5 in WFIGHTMN_knockOut meanwhile; the counter
// must be 0 on the first call.
void bringSecondEnemy(Task* menu, Task** children) {
    switch (menu->counter) {
        case 0:
            if (WFIGHTMN_childBusy(children)) return;
            // Leaving kind 4 makes the next enemy knock-out take the normal path instead of coming
            // here again.
            FIGHTSTG_battle.state.kind = 5;
            startEnemyEntrance(children, 1);
            menu->counter = 1;
            return;
        case 1:
            if (!FIGHTSTG_entranceStands(children[MENU_TASK])) return;
            takeEnemySlot(1);
            menu->counter = 2;
            return;
        default: {
            // The kind 4 path skips announceKnockOut, so the first enemy's queued turn has not
            // been removed there. If one is found, its wait is cut to 0 and the second enemy
            // inherits it.
            const int32_t turn = FIGHTSTG_findFirstEvent(EVENT_ENEMY_TURN);
            if (turn >= 0) FIGHTSTG_events.events[turn].time = 0;
            menu->setSubstate(menu, END_WAIT);
            return;
        }
    }
}

// Row 439, the last enemy's technique, takes the looks of the recorded one.
void shapeLastEnemyTech(int32_t tech) {
    // Changes just some fields, so WFIGHTMN_bringLastEnemy must copy the source row in first;
    // whatever is not set here keeps that row's values.
    TechData* row = pcTechRef(LAST_ENEMY_TECH_ROW);
    // Recorded techniques count from 1, with 0 for none, so a recorded 5 reads row 4.
    const TechData* r = pcTechRef(tech - 1);
    if (r->script == 5 || r->script == 12) return;
    if (r->effect > 1 && r->effect != 9 && r->effect != 10 && r->effect != 12) {
        row->effect = r->effect;
        row->effectPower = r->effectPower;
        row->effectChance = r->effectChance;
        const EffectLook* look = WFIGHTMN_effectVisuals;
        while (look->effect != -1 && look->effect != r->effect) look++;
        row->scriptEffect = (uint8_t)look->scriptEffect;
        row->scriptSound = (uint8_t)look->scriptSound;
        row->scriptStage = 0;
    }
    if (r->element > 1) {
        row->element = r->element;
        row->elementPower = r->elementPower;
        // An effect in the row decides the looks, even one that came with the copied source row.
        // With effect 3 and element 4, the element and its power are taken over, but the looks
        // stay 20, 26 and stage 0.
        if (row->effect > 1) return;
        // Elements without a row keep row 442's looks.
        for (const ElementLook* look = WFIGHTMN_elementVisuals; look->element != -1; look++)
            if (look->element == r->element) {
                row->scriptEffect = (uint8_t)look->scriptEffect;
                row->scriptSound = (uint8_t)look->scriptSound;
                row->scriptStage = (uint8_t)look->scriptStage;
                return;
            }
    }
}

// The reward: one of the enemies holding an item, by its battle-table chance.
int32_t pickReward() {
    const BattleState& s = FIGHTSTG_battle.state;
    int32_t count = 0;
    // Counts with the same test the loop below uses to skip, so the pick lands on a counted slot.
    // With items in slots 0 and 2 and a draw of 7, the pick is 7 % 2 = 1: slot 0 uses it up, slot
    // 1 is passed over and slot 2 is chosen.
    for (const BattleFighter& e : s.fighters[1]) count += e.id != 0 && e.item != 0;
    const int32_t draw = RANDOM.next();
    int32_t pick = count ? draw % count : draw;
    int32_t chosen = 0;
    for (int32_t i = 0; i < BATTLE_SLOTS; i++) {
        const BattleFighter& e = s.fighters[1][i];
        if (e.id == 0 || e.item == 0) continue;
        if (pick-- == 0) {
            chosen = i;
            break;
        }
    }
    const BattleFighter& e = s.fighters[1][chosen];
    if (e.item <= 0) return 0;
    const BattleTableEntry* entry = FIGHTSTG_battleTableFunc(e.id);
    const int32_t roll = RANDOM.next() % REWARD_CHANCES;
    // The added 1 means a chance of 0 still wins on a roll of 0, and a chance of 255 wins on rolls
    // 0 to 255, one in four.
    return entry && roll < entry->itemChance + 1 ? e.item : 0;
}

// Party slot m and fighter slot m belong to the same partner, as WFIGHTMN_initFighters filled
// them. It runs for wins, losses and escapes alike; MP is written back even for a partner who is
// down.
void writeBack() {
    for (int32_t m = 0; m < BATTLE_SLOTS; m++) {
        const int32_t p = GAME.funcs.getPartyMember(m);
        if (p < 0 || p >= pcPartnerCount()) continue;
        const BattleFighter& f = FIGHTSTG_battle.state.fighters[0][m];
        PartnerStats& ps = pcPartners[p].info;
        if (f.hp > 0) {
            ps.stats[2] = f.hp;
        } else {
            // A partner down at the end stays in the game with 1 HP and counts as not having fought.
            ps.stats[2] = 1;
            memset(&BATTLE_RESULT.partners[m], 0, sizeof BATTLE_RESULT.partners[m]);
        }
        ps.stats[4] = f.mp;
    }
}

}  // namespace

const MenuKitCopy FIGHTSTG_kit = {0, nullptr, 0, 4102, 0, 0};

ScreenFade* FIGHTSTG_createFader() { return menuCreateFader(&FIGHTSTG_kit); }

// Step 0 announces, step 1 looks for a standing fighter, step 2 waits for the player's
// replacement, steps 3 and 4 bring in the next enemy, and step 5 brings the final battle's second
// enemy.
void WFIGHTMN_knockOut(Task* menu, Task** children) {
    BattleMenu* battle = reinterpret_cast<BattleMenu*>(menu);
    BattleState& s = FIGHTSTG_battle.state;
    const QueuedEvent& event = WFIGHTMN_currentEvent();
    const uint8_t side = (uint8_t)event.args[0];
    switch (menu->step) {
        case 0:
            children[MENU_TASK] = FIGHTSTG_createMessage();
            // Tested before the usual announcement, so message 139 takes the place of message 81.
            if (side != SIDE_PLAYER && s.kind == 4) {
                showIn(children, 1, 139, 0, 0);
                menu->setStep(menu, 5);
                return;
            }
            announceKnockOut(children, side, event.args[1]);
            menu->nextStep(menu);
            return;
        case 1: {
            if (WFIGHTMN_childBusy(children)) return;
            const int32_t i = sideIndex(side);
            int32_t next = -1;
            for (int32_t k = 0; k < BATTLE_SLOTS && next < 0; k++)
                if (s.fighters[i][k].id != 0 && s.fighters[i][k].hp > 0) next = k;
            if (next < 0) {
                endBattleOnKnockOut(menu, children, side);
            } else if (side == SIDE_PLAYER) {
                // Has the player turn controller ask for a replacement; step 2 waits until it is
                // no longer choosing.
                FIGHTSTG_setPlayerTurnStep(4);
                menu->nextStep(menu);
            } else {
                menu->setStep(menu, 3);
                battle->args[0] = next;
                battle->args[1] = s.active[1];
                // The next enemy is made active just for the idle motion and entrance calls. The
                // old slot is put back below, and step 3 makes the change lasting once the
                // entrance stands.
                s.active[1] = next;
                const int32_t weak = WFIGHTMN_setIdleMotion(SIDE_ENEMY, 0);
                children[MENU_TASK] = FIGHTSTG_startEntrance(s.fighters[1][next].id, 1, weak);
                s.active[1] = battle->args[1];
            }
            return;
        }
        case 2:
            if (FIGHTSTG_isPlayerChoosing()) return;
            menu->setSubstate(menu, END_SWITCH);
            // Set after setSubstate, since a new substate starts at step 0. Starting at step 1
            // passes over the switch's opening message 56.
            menu->step = 1;
            return;
        case 3:
            if (!FIGHTSTG_entranceStands(children[MENU_TASK])) return;
            s.active[1] = battle->args[0];
            menu->nextStep(menu);
            return;
        case 4: {
            if (WFIGHTMN_childBusy(children)) return;
            const BattleTableEntry* entry = FIGHTSTG_battleTableFunc(battleActive(SIDE_ENEMY)->id);
            WFIGHTMN_message(children, 13, entry ? entry->nameId : 0);
            menu->setSubstate(menu, END_WAIT);
            return;
        }
        default:
            bringSecondEnemy(menu, children);
            return;
    }
}

// Keeps the win message up until more than the set time has passed: started at 500 with 100 to
// run, it is finished from 601 on. If the message is already gone, the wait is cut short.
void WFIGHTMN_showWon(Task* menu, Task** children) {
    BattleMenu* battle = reinterpret_cast<BattleMenu*>(menu);
    if (menu->step == 0) {
        if (!children[MENU_TASK]) {
            menu->setSubstate(menu, 0);
            return;
        }
        if (GFX.funcs.getTime() - battle->args[1] <= battle->args[2]) return;
        FIGHTSTG_finishMessage(children[MENU_TASK]);
        menu->nextStep(menu);
        return;
    }
    if (children[MENU_TASK]) children[MENU_TASK]->setState(children[MENU_TASK], TASK_DESTROY);
    menu->setSubstate(menu, 0);
}

void WFIGHTMN_bringLastEnemy(Task* menu, Task** children) {
    BattleState& s = FIGHTSTG_battle.state;
    switch (menu->step) {
        case 0:
            // Kind 6 silences the win sound and sends a win to MODE_FINAL_WIN instead of the
            // report.
            s.kind = 6;
            startEnemyEntrance(children, 2);
            menu->nextStep(menu);
            return;
        case 1:
            if (!FIGHTSTG_entranceStands(children[MENU_TASK])) return;
            takeEnemySlot(2);
            menu->nextStep(menu);
            return;
        case 2:
            if (WFIGHTMN_childBusy(children)) return;
            *pcTechRef(LAST_ENEMY_TECH_ROW) = *pcTechRef(LAST_ENEMY_TECH_SOURCE);
            // With no technique recorded, the freshly copied row stays as it is and the message
            // steps are skipped.
            if (s.tech == 0) {
                menu->setStep(menu, 4);
                return;
            }
            shapeLastEnemyTech(s.tech);
            WFIGHTMN_message(children, 22, s.tech);
            menu->nextStep(menu);
            return;
        case 3:
            if (WFIGHTMN_childBusy(children)) return;
            menu->nextStep(menu);
            return;
        default:
            menu->setSubstate(menu, END_WAIT);
            return;
    }
}

void WFIGHTMN_restoreEnemy(Task* menu, Task**) {
    const int32_t turn = FIGHTSTG_findFirstEvent(EVENT_ENEMY_TURN);
    // Clears the enemy's queued turn before the new one goes in, so that two turns are not left
    // waiting.
    if (turn >= 0) FIGHTSTG_events.events[turn].type = FIGHTSTG_events.events[turn].time = 0;
    BattleEvent e = {};
    e.type = EVENT_ENEMY_TURN;
    e.delay = 1;
    e.args[0] = -1;
    FIGHTSTG_pushEventFirst(&e);
    BattleFighter& enemy = FIGHTSTG_battle.state.fighters[1][0];
    enemy.boosts[1] = enemy.boosts[3] = 0;
    menu->setSubstate(menu, END_WAIT);
}

void WFIGHTMN_endBattle(Task* menu, Task** children) {
    const int32_t result = FIGHTSTG_events.funcs.result;
    Task* camera = children[MENU_CAMERA_MOVE];
    switch (menu->step) {
        case 0: {
            if (camera && camera->state != TASK_LEAVING) return;
            // After an escape the result is 0, and battle, member and item are not filled in here.
            if (result != 0) {
                BATTLE_RESULT.battle = (int16_t)BATTLE_SETUP.battle;
                BATTLE_RESULT.member = (int16_t)FIGHTSTG_battle.state.active[0];
                BATTLE_RESULT.item = (int16_t)pickReward();
                // A fixed prize replaces whatever pickReward drew.
                if (BATTLE_SETUP.hasPrize == 1) BATTLE_RESULT.item = (int16_t)BATTLE_SETUP.prize;
            }
            writeBack();
            ScreenFade* fader = FIGHTSTG_createFader();
            // Without a fader the slot is null, and step 1 goes straight on.
            children[MENU_TASK] = fader ? &fader->task : nullptr;
            if (fader) fader->start(fader, 0, FADE_FRAMES);
            menu->nextStep(menu);
            return;
        }
        case 1: {
            const Task* fader = children[MENU_TASK];
            if (fader && fader->state != TASK_LEAVING) return;
            if (Layer* layer = GFX.funcs.getLayer(BATTLE_LAYER_FIRST)) layer->setBgColor(layer, 0, 0, 0);
            if (camera) camera->setState(camera, TASK_DESTROY);
            menu->nextStep(menu);
            return;
        }
        default: {
            WFIGHTMN_cancelBlast();
            // The fallback for result 0: an escape goes back to the field mode.
            int32_t mode = GAME.fieldMode;
            if (result == 1) mode = FIGHTSTG_battle.state.kind == 6 ? MODE_FINAL_WIN : MODE_REPORT;
            if (result == 2) mode = MODE_GAME_OVER;
            GAME.funcs.requestMode(mode, 0);
            return;
        }
    }
}
