// The player's turn handlers: the command the player turn controller left,
// the confused partner's command, form change, partner switch, pair
// technique and running away.
#include "battle/normal_battle/turn_loop.h"

#include "battle/battle_mode/menu.h"

#include "engine/game_state.h"
#include "engine/party.h"
#include "pc/ext_tables.h"
#include "battle/battle_mode/action.h"
#include "battle/battle_mode/sequences.h"

namespace {

// Carries out the player's turn. The command handler drops leftovers of the previous turn, checks
// paralysis and confusion, waits for the turn controller in children[MENU_COMMANDS], then acts at
// once or hands over to the form, switch or pair handler through the menu's substate. Those
// handlers read the same choice again, so it must still be there when they run. The next player
// turn is queued when a choice is taken, not when its action ends.
enum {
    ACTION_ATTACK = 0,
    ACTION_RUN = 1,
    ACTION_FORM = 2,
    ACTION_ITEM = 3,
    ACTION_TECH = 4,
    ACTION_SWITCH = 5,
    ACTION_PAIR = 6,
    ACTION_NONE = -1,
};

enum { STATE_WAIT = 2, STATE_FORM = 4, STATE_SWITCH = 5, STATE_PAIR = 6, STATE_CONFUSED = 17, STATE_LOST = -1 };

// The controller's choice; without a controller the turn is lost.
PlayerTurn none() {
    PlayerTurn t{};
    t.action = ACTION_NONE;
    return t;
}
// The child in MENU_COMMANDS is read directly as a PlayerTurn and returned by value. A null child
// gives ACTION_NONE, which the command switch turns into STATE_LOST.
PlayerTurn choice(Task** children) {
    const PlayerTurn* t = reinterpret_cast<const PlayerTurn*>(children[MENU_COMMANDS]);
    return t ? *t : none();
}

void queueNextTurn() { FIGHTSTG_queuePlayerTurn(FIGHTSTG_getEventDelay(SIDE_PLAYER, 0)); }


}  // namespace

void WFIGHTMN_runCommand(Task* menu, Task** children) {
    const int32_t slot = battleActiveSlot(SIDE_PLAYER);
    switch (menu->step) {
        case 0:
            FIGHTSTG_freeEvent(FIGHTSTG_findEvent(EVENT_PARTNER_TECH, SIDE_PLAYER, slot));
            // An escape still waiting from an earlier turn is given up when a new turn starts, and
            // message 66 says so.
            if (int32_t run = FIGHTSTG_findEvent(EVENT_RUN_AWAY, SIDE_PLAYER, slot); run >= 0) {
                WFIGHTMN_message(children, 2, 66, SIDE_PLAYER);
                FIGHTSTG_freeEvent(run);
            }
            menu->nextStep(menu);
            return;
        case 1: {
            if (WFIGHTMN_childBusy(children)) return;
            const BattleFighter* f = battleActive(SIDE_PLAYER);
            // Paralysis is tested first, so a partner with both conditions reaches the confused
            // command just when the paralysis test lets it act.
            if ((f->flags & STATUS_PARALYSIS) && FIGHTSTG_battleFuncs.testParalysis(SIDE_PLAYER)) {
                WFIGHTMN_message(children, 2, 86, SIDE_PLAYER);
                // The lost turn returns before the shared call at the end, so the next turn has to
                // be queued here or the player would get none.
                queueNextTurn();
                menu->setSubstate(menu, STATE_WAIT);
            } else if (f->flags & STATUS_CONFUSION) {
                menu->setSubstate(menu, STATE_CONFUSED);
            } else {
                FIGHTSTG_setPlayerTurnStep(2);
                menu->nextStep(menu);
            }
            return;
        }
        default:
            break;
    }
    if (FIGHTSTG_isPlayerChoosing()) return;
    const PlayerTurn t = choice(children);
    switch (t.action) {
        case ACTION_ATTACK:
            children[MENU_TASK] = FIGHTSTG_startFirstTech(SIDE_PLAYER);
            menu->setSubstate(menu, STATE_WAIT);
            break;
        case ACTION_RUN:
            FIGHTSTG_battle.state.runAttempts++;
            // Just queues the attempt; WFIGHTMN_runAway tests it when the event comes up.
            FIGHTSTG_queueRunAway(SIDE_PLAYER);
            WFIGHTMN_message(children, 2, 65, SIDE_PLAYER);
            menu->setSubstate(menu, STATE_WAIT);
            WFIGHTMN_endWeakness(SIDE_PLAYER);
            break;
        case ACTION_FORM:
            menu->setSubstate(menu, STATE_FORM);
            WFIGHTMN_endWeakness(SIDE_PLAYER);
            break;
        case ACTION_ITEM:
            children[MENU_TASK] = FIGHTSTG_startItem(t.arg);
            menu->setSubstate(menu, STATE_WAIT);
            break;
        case ACTION_TECH:
            children[MENU_TASK] = FIGHTSTG_startTechAction(SIDE_PLAYER, t.arg);
            menu->setSubstate(menu, STATE_WAIT);
            break;
        case ACTION_SWITCH:
            menu->setSubstate(menu, STATE_SWITCH);
            WFIGHTMN_endWeakness(SIDE_PLAYER);
            break;
        case ACTION_PAIR:
            menu->setSubstate(menu, STATE_PAIR);
            break;
        default:
            menu->setSubstate(menu, STATE_LOST);
            break;
    }
    // Covers each case of the switch, including the lost turn. The form, switch and pair handlers
    // do not queue a turn themselves, and the delay is taken before they change the fighter.
    queueNextTurn();
}

// Stands in for the last step of WFIGHTMN_runCommand, which returned early for a confused partner,
// and so queues the next turn itself. A result other than an attack does nothing and goes back to
// substate 0.
void WFIGHTMN_runConfusedCommand(Task* menu, Task** children) {
    if (menu->step == 0) {
        FIGHTSTG_setPlayerTurnStep(3);
        menu->nextStep(menu);
        return;
    }
    if (FIGHTSTG_isPlayerChoosing()) return;
    if (choice(children).action == ACTION_ATTACK) {
        children[MENU_TASK] = FIGHTSTG_startFirstTech(SIDE_PLAYER);
        menu->setSubstate(menu, STATE_WAIT);
    } else {
        menu->setSubstate(menu, 0);
    }
    queueNextTurn();
}

void WFIGHTMN_vaskvolve(Task* menu, Task** children) {
    BattleFighter* f = battleActive(SIDE_PLAYER);
    if (menu->step == 0) {
        // The new id must be stored before WFIGHTMN_markFought, which reads it to find the form
        // that was used.
        f->id = (int16_t)choice(children).vaskrel;
        WFIGHTMN_markFought();
        WFIGHTMN_cancelBlast();
        children[MENU_TASK] = FIGHTSTG_startVaskrelChange(f->id, 0);
        menu->nextStep(menu);
        return;
    }
    if (WFIGHTMN_childBusy(children)) return;
    const VaskrelData* row = GET_VASKREL(f->id);
    WFIGHTMN_message(children, 12, SIDE_PLAYER, row ? pcVaskrelNameId(row) : 0);
    menu->setSubstate(menu, STATE_WAIT);
}

// A knock-out or a pair technique enters at step 1, without message 56. Between steps, args[0]
// holds the new party slot and args[1] the old one.
void WFIGHTMN_tag(Task* menu, Task** children) {
    BattleMenu* battle = reinterpret_cast<BattleMenu*>(menu);
    BattleState& s = FIGHTSTG_battle.state;
    const PlayerTurn t = choice(children);
    switch (menu->step) {
        case 0:
            WFIGHTMN_message(children, 2, 56, SIDE_PLAYER);
            menu->nextStep(menu);
            return;
        case 1: {
            if (WFIGHTMN_childBusy(children)) return;
            // The party slot holding the picked partner.
            int32_t n = -1;
            const int32_t picked = GAME.funcs.getPartyMember(t.arg);
            for (int32_t m = 0; m < BATTLE_SLOTS && n < 0; m++)
                if (picked >= 0 && GAME.funcs.getPartyMember(m) == picked) n = m;
            battle->args[1] = s.active[0];
            battle->args[0] = n;
            s.active[0] = n;
            const int32_t weak = WFIGHTMN_setIdleMotion(SIDE_PLAYER, 0);
            children[MENU_TASK] = FIGHTSTG_startEntrance(t.vaskrel, 0, weak);
            // The old partner is active again until the entrance stands; step 2 then makes the
            // change.
            s.active[0] = battle->args[1];
            menu->nextStep(menu);
            return;
        }
        case 2: {
            if (!FIGHTSTG_entranceStands(children[MENU_TASK])) return;
            BattleFighter* out = battleActive(SIDE_PLAYER);
            // Done while the old partner is still active, so its special state ends with it and
            // does not pass to the newcomer.
            if (out->special) {
                out->special = 0;
                FIGHTSTG_queueSpecialEnd();
            }
            WFIGHTMN_cancelBlast();
            const int32_t n = battle->args[0];
            // A picked partner that is not in the party keeps the old one on the field.
            if (n >= 0 && n < BATTLE_SLOTS) s.active[0] = n;
            battleActive(SIDE_PLAYER)->id = (int16_t)t.vaskrel;
            WFIGHTMN_markFought();
            menu->nextStep(menu);
            return;
        }
        default:
            if (WFIGHTMN_childBusy(children)) return;
            WFIGHTMN_message(children, 2, 57, SIDE_PLAYER);
            menu->setSubstate(menu, STATE_WAIT);
            return;
    }
}

void WFIGHTMN_pairTech(Task* menu, Task** children) {
    if (menu->step == 0) {
        children[MENU_TASK] = FIGHTSTG_startTechAction(SIDE_PLAYER, choice(children).pairTech);
        menu->nextStep(menu);
        return;
    }
    if (WFIGHTMN_childBusy(children)) return;
    for (const BattleFighter& e : FIGHTSTG_battle.state.fighters[1])
        if (e.id != 0 && e.hp > 0) {
            // With an enemy still standing, the picked partner takes the field through the switch
            // steps. The step is set after setSubstate, which starts a substate at 0.
            menu->setSubstate(menu, STATE_SWITCH);
            menu->step = 1;
            return;
        }
    // The last enemy fell to the pair technique, so no switch follows and its WFIGHTMN_markFought
    // call is not reached. The picked partner is marked here instead.
    WFIGHTMN_markPicked(menu, children);
    menu->setSubstate(menu, 0);
}

void WFIGHTMN_runAway(Task* menu, Task** children) {
    // A reference, because the event is changed in place: success clears it, and failure gives it
    // a new delay.
    QueuedEvent& event = WFIGHTMN_currentEvent();
    if (menu->counter != 1) {
        const uint8_t side = (uint8_t)event.args[0];
        if (FIGHTSTG_battleFuncs.testRunAway(side)) {
            menu->counter = 1;
            event.type = 0;
            event.time = 0;
            WFIGHTMN_message(children, 2, side ? 95 : 67, side);
        } else {
            // The attempt comes again when the event comes up again.
            event.time = (int16_t)FIGHTSTG_getEventDelay(side, 1);
            menu->setSubstate(menu, 0);
        }
        return;
    }
    if (WFIGHTMN_childBusy(children)) return;
    // Reached once the message is done. Result 0 is neither win nor loss, so WFIGHTMN_endBattle
    // goes back to the field mode.
    FIGHTSTG_endBattle(0);
    menu->setSubstate(menu, 0);
}
