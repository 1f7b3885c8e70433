// The turn loop's handlers of events that end or repeat an effect: recovery
// and poison ticks, ailment, boost and restriction ends, the field boost's
// end, the blast and its end, the special state's end and the return to the
// base form. Each reads the popped event, shows a message or starts a
// sequence in the task slot, waits for it and changes the fighter.
#include "battle/normal_battle/turn_loop.h"

#include <initializer_list>

#include "engine/game_state.h"
#include "engine/items.h"
#include "engine/party.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "shared/battle_records.h"
#include "battle/battle_mode/model.h"
#include "battle/battle_mode/sequences.h"

namespace {

// MENU_WAITING is the turn loop's state 2: a handler that leaves its last task in the slot goes
// there, and the loop pops the next event once the task is done. Substate 0 pops directly.
enum { MENU_WAITING = 2, TICK_TIME = 1000, RECOVERY_TECH = 189, HP_MAX = 9999 };

// In these events args[0] is the side and args[1] the slot. A slot out of range falls back to 0,
// so the reference stays inside the fighter array.
BattleFighter& fighterOf(const QueuedEvent& e) {
    const int32_t slot = e.args[1] >= 0 && e.args[1] < BATTLE_SLOTS ? e.args[1] : 0;
    return FIGHTSTG_battle.state.fighters[sideIndex((uint8_t)e.args[0])][slot];
}

bool isActive(const QueuedEvent& e) {
    return FIGHTSTG_battle.state.active[sideIndex((uint8_t)e.args[0])] == e.args[1];
}

// Gives -1 for a result outside the partner table, so callers test for a negative number before
// using it as an index.
int32_t partnerOf(int32_t member) {
    const int32_t p = GAME.funcs.getPartyMember(member);
    return p >= 0 && p < pcPartnerCount() ? p : -1;
}

bool wearsRecovery(int32_t member) {
    const int32_t p = partnerOf(member);
    if (p < 0) return false;
    const PartnerStats* ps = GAME.funcs.getPartnerStats(p);
    for (int32_t slot : {4, 5})
        if (ps->equip[slot] > 0 && pcItemBase(ps->equip[slot]) == RECOVERY_ACCESSORY) return true;
    return false;
}

// The family of handlers that show one message of type 7, then clear one
// thing: `clear` runs once the message has gone.
template <typename Clear>
void messageThenClear(Task* menu, Task** children, int32_t entry, Clear clear) {
    const QueuedEvent& e = WFIGHTMN_currentEvent();
    if (menu->step == 0) {
        WFIGHTMN_message(children, 7, entry, e.args[0], e.args[1]);
        menu->nextStep(menu);
        return;
    }
    if (WFIGHTMN_childBusy(children)) return;
    // The change is made after the message has gone, so the fighter keeps the state while the text
    // is on screen.
    clear(fighterOf(e), e);
    menu->setSubstate(menu, 0);
}

// Shared by the end of the blast and the return to the base form. The first step changes the form
// and starts the entrance, the second shows the message and leaves the waiting to the loop.
void comeBack(Task* menu, Task** children, int16_t id, int32_t entry) {
    if (menu->step == 0) {
        battleActive(SIDE_PLAYER)->id = id;
        // This does nothing for a fighter that is not temporary, so both callers can share the
        // step.
        WFIGHTMN_cancelBlast();
        // With damage 0 the motion follows the present HP, and the same result tells the entrance
        // whether the partner is weak.
        const int32_t weak = WFIGHTMN_setIdleMotion(SIDE_PLAYER, 0);
        children[MENU_TASK] = FIGHTSTG_startEntrance(id, 0, weak);
        menu->nextStep(menu);
        return;
    }
    if (WFIGHTMN_childBusy(children)) return;
    WFIGHTMN_message(children, 2, entry, SIDE_PLAYER);
    menu->setSubstate(menu, MENU_WAITING);
}

}  // namespace

void WFIGHTMN_endAutoRecover(Task* menu, Task** children) {
    const QueuedEvent& e = WFIGHTMN_currentEvent();
    const uint8_t side = (uint8_t)e.args[0];
    const int32_t slot = e.args[1];
    const int32_t tick = FIGHTSTG_findEvent(EVENT_RECOVERY, side, slot);
    // Without a running recovery event nothing is shown, and the loop simply goes on.
    if (tick >= 0) {
        WFIGHTMN_message(children, 7, 90, side, slot);
        // A wearer of the recovery accessory keeps the event with args[2] set to 0, the value
        // WFIGHTMN_recover passes to getHeal. For others the event is freed and the ticks stop.
        if (side == SIDE_PLAYER && wearsRecovery(slot))
            FIGHTSTG_events.events[tick].args[2] = 0;
        else
            FIGHTSTG_freeEvent(tick);
    }
    menu->setSubstate(menu, MENU_WAITING);
}

// Step 0 works out the heal and starts the animation, step 1 shows the amount, and the last step
// adds it to the HP.
void WFIGHTMN_recover(Task* menu, Task** children) {
    QueuedEvent& e = WFIGHTMN_currentEvent();
    BattleFighter& f = fighterOf(e);
    switch (menu->step) {
        case 0: {
            // The time is set before the exit at full HP, so a tick that heals nothing is renewed
            // as well.
            e.time = TICK_TIME;
            const uint8_t side = (uint8_t)e.args[0];
            menu->counter = FIGHTSTG_battleFuncs.getHeal(side, e.args[1], e.args[2]);
            if (f.hp >= f.maxHp) {
                menu->setSubstate(menu, 0);
                return;
            }
            // A fighter on the bench gets no animation, but the message and the heal still follow.
            if (isActive(e)) {
                children[MENU_TASK] = WFIGHTMN_startTech(side, RECOVERY_TECH);
                // getHealDamage gives 0 for technique 189, so the motion is set again here with
                // the real heal.
                WFIGHTMN_setIdleMotion(side, -menu->counter);
            }
            menu->step = 1;  // the heal stays in the counter
            return;
        }
        case 1:
            if (WFIGHTMN_childBusy(children)) return;
            WFIGHTMN_message(children, 10, e.args[0], e.args[1], menu->counter);
            menu->step = 2;
            return;
        default: {
            if (WFIGHTMN_childBusy(children)) return;
            // The sum is made in 32 bits and capped before it goes back to 16: hp 480 plus 50 with
            // maxHp 500 gives 500.
            const int32_t hp = f.hp + menu->counter;
            f.hp = (int16_t)(hp > f.maxHp ? f.maxHp : hp);
            menu->setSubstate(menu, 0);
            return;
        }
    }
}

void WFIGHTMN_clearField(Task* menu, Task** children) {
    WFIGHTMN_message(children, 1, 106);
    // The boost is cleared in the same frame as the message starts, and the loop then waits for
    // the message.
    FIGHTSTG_battle.state.boost = {0, 0};
    menu->setSubstate(menu, MENU_WAITING);
}

void WFIGHTMN_takeDamage(Task* menu, Task** children) {
    BattleMenu* battle = reinterpret_cast<BattleMenu*>(menu);
    QueuedEvent& e = WFIGHTMN_currentEvent();
    BattleFighter& f = fighterOf(e);
    const uint8_t side = (uint8_t)e.args[0];
    switch (menu->step) {
        case 0: {
            battle->args[0] = e.args[0];
            battle->args[1] = e.args[1];
            // The amount is worked out once and kept in the menu, so the animation, the HP and the
            // message use the same number.
            battle->args[2] = FIGHTSTG_battleFuncs.getDamage(e.args);
            e.time = TICK_TIME;
            // Unlike recovery, poison does nothing to a fighter on the bench. The time was already
            // set, so the tick is renewed for later.
            if (!isActive(e)) {
                menu->setSubstate(menu, 0);
                return;
            }
            // The result is 1 if HP remains and 2 if it does not: hp 30 with damage 30 gives 2.
            const int32_t result = f.hp - battle->args[2] > 0 ? 1 : 2;
            if (side != SIDE_PLAYER) {
                BattleScript* script = FIGHTSTG_createBattleScript();
                if (script) {
                    // The script's enemy field names the acting side, so 0 plays the effect as the
                    // player's action against the enemy.
                    script->enemy = 0;
                    script->index = 14;
                    script->effect = 19;
                    script->sound = 26;
                    script->stage = -1;
                    script->hits[3] = result;
                }
                children[MENU_TASK] = script ? &script->task : nullptr;
            } else {
                children[MENU_TASK] = FIGHTSTG_startHitEffect(result, 1);
            }
            // The damage is still to be subtracted here. Setting the motion after step 1 would
            // count it twice.
            WFIGHTMN_setIdleMotion(side, battle->args[2]);
            menu->nextStep(menu);
            return;
        }
        case 1: {
            if (WFIGHTMN_childBusy(children)) return;
            const int32_t hp = f.hp - battle->args[2];
            f.hp = (int16_t)(hp < 1 ? 0 : hp);
            // The knock-out is only queued, so the damage message can finish before the loop pops
            // the next event.
            if (hp < 1) FIGHTSTG_queueKnockOut(side);
            WFIGHTMN_message(children, 15, battle->args[0], battle->args[1], battle->args[2]);
            menu->nextStep(menu);
            return;
        }
        default:
            if (WFIGHTMN_childBusy(children)) return;
            menu->setSubstate(menu, 0);
            return;
    }
}

void WFIGHTMN_cureStatus(Task* menu, Task** children) {
    static const uint8_t flags[3] = {STATUS_PARALYSIS, STATUS_CONFUSION, STATUS_SLEEP};
    // Substates 13, 14 and 15 stand for paralysis, confusion and sleep, in the order of
    // handlerState. They also pick the messages, 41 to 43.
    const int32_t k = menu->substate - 13;
    const uint8_t flag = flags[k >= 0 && k < 3 ? k : 0];
    messageThenClear(menu, children, menu->substate + 28,
                     [flag](BattleFighter& f, const QueuedEvent&) { f.flags &= (uint8_t)~flag; });
}

void WFIGHTMN_endBoost(Task* menu, Task** children) {
    const int32_t k = WFIGHTMN_currentEvent().args[2];
    // args[2] is the number of the boost, so boost 2 shows message 93. The range is checked again
    // before the array is written.
    messageThenClear(menu, children, 91 + k, [k](BattleFighter& f, const QueuedEvent&) {
        if (k >= 0 && k < 4) f.boosts[k] = 0;
    });
}

void WFIGHTMN_endRestriction(Task* menu, Task** children) {
    const int32_t k = WFIGHTMN_currentEvent().args[2];
    messageThenClear(menu, children, 87 + k, [k](BattleFighter& f, const QueuedEvent&) {
        // The shift needs the second restriction's flag to be the bit just above
        // STATUS_RESTRICT_0.
        if (k >= 0 && k < 2) f.flags &= (uint8_t)~(STATUS_RESTRICT_0 << k);
    });
}

// The upper bounds are inclusive: level 18 gives tier 1, level 19 gives tier 2, and from level 70
// on it is tier 4.
int32_t WFIGHTMN_blastTier(int32_t level) {
    if (level <= 3) return 0;
    if (level <= 18) return 1;
    if (level <= 38) return 2;
    if (level <= 69) return 3;
    return 4;
}

// The steps show the message, change the form and queue its end, then fill the HP when the change
// has played.
void WFIGHTMN_blast(Task* menu, Task** children) {
    BattleFighter* f = battleActive(SIDE_PLAYER);
    switch (menu->step) {
        case 0:
            WFIGHTMN_message(children, 2, 97, SIDE_PLAYER);
            menu->nextStep(menu);
            return;
        case 1: {
            if (WFIGHTMN_childBusy(children)) return;
            const int32_t p = partnerOf(FIGHTSTG_battle.state.active[0]);
            if (p < 0) {
                menu->setSubstate(menu, MENU_WAITING);
                return;
            }
            const int32_t tier = WFIGHTMN_blastTier(GAME.funcs.getPartnerStats(p)->stats[0]);
            // The blast form is looked up from the partner's base form, not from the form it has
            // now. The looked-up number starts at 1, so 0 becomes -1 and means that there is none.
            // The id then stays, but the blast state still begins and ends as usual.
            const VaskrelData* base = pcVaskrelRef(pcPartnerRows[p]);
            const VaskrelData* baseRow = base ? GET_VASKREL(base->id) : nullptr;
            const int32_t blastRow = baseRow ? pcVaskrelBlast(baseRow, tier) - 1 : -1;
            const VaskrelData* blast = blastRow >= 0 ? pcVaskrelRef(blastRow) : nullptr;
            // The present id must be saved before it is overwritten, because WFIGHTMN_endBlast
            // returns to it.
            f->prevId = f->id;
            if (blast) f->id = (int16_t)blast->id;
            f->temporary = 1;
            FIGHTSTG_queueBlastEnd(tier);
            children[MENU_TASK] = FIGHTSTG_startVaskrelChange(f->id, 1);
            menu->nextStep(menu);
            return;
        }
        default: {
            // Without model slots nothing plays the change; the blast goes on.
            Models* models = (Models*)children[MENU_MODELS];
            // This step waits for the motion of the player's model, not for the task in the slot.
            if (models && FIGHTSTG_getModelMotion(models, SIDE_PLAYER) != MOTION_WON) return;
            f->hp = f->maxHp;
            if (f->flags & STATUS_CONFUSION) {
                // The event that would have ended the confusion is removed with the flag, so it
                // cannot pop later for a cure that has already happened.
                FIGHTSTG_freeEvent(FIGHTSTG_findEvent(EVENT_CONFUSION_END, SIDE_PLAYER, FIGHTSTG_battle.state.active[0]));
                f->flags &= (uint8_t)~STATUS_CONFUSION;
                // With this at 0, WFIGHTMN_switchConfusionMusic does not start the battle music
                // when it finds nobody confused.
                reinterpret_cast<BattleMenu*>(menu)->confusionSound = 0;
            }
            menu->setSubstate(menu, MENU_WAITING);
            return;
        }
    }
}

void WFIGHTMN_endBlast(Task* menu, Task** children) {
    comeBack(menu, children, battleActive(SIDE_PLAYER)->prevId, 98);
}

// Leaves the blast early or at its end: it removes the queued end and the partner technique event,
// empties the gauge and clears the temporary mark, after which WFIGHTMN_chargeGauge counts again
// from 0. The form's id is left to the caller.
void WFIGHTMN_cancelBlast() {
    BattleFighter* f = battleActive(SIDE_PLAYER);
    if (f->temporary == 0) return;
    const int32_t slot = FIGHTSTG_battle.state.active[0];
    FIGHTSTG_freeEvent(FIGHTSTG_findEvent(EVENT_BLAST_END, SIDE_PLAYER, slot));
    const int32_t p = partnerOf(slot);
    if (p >= 0 && p < 8) BATTLE_SETUP.gauges[p] = 0;
    f->temporary = 0;
    FIGHTSTG_freeEvent(FIGHTSTG_findEvent(EVENT_PARTNER_TECH, SIDE_PLAYER, slot));
}

void WFIGHTMN_endSpecial(Task* menu, Task** children) {
    const QueuedEvent& e = WFIGHTMN_currentEvent();
    fighterOf(e).special = 0;
    WFIGHTMN_message(children, 7, 89, SIDE_PLAYER, e.args[1]);
    menu->setSubstate(menu, MENU_WAITING);
}

// The base id matters only in step 0, where comeBack stores it. If no base row is found the
// partner keeps its present form but still goes through the entrance.
void WFIGHTMN_vaskdevolve(Task* menu, Task** children) {
    int16_t id = battleActive(SIDE_PLAYER)->id;
    if (menu->step == 0) {
        const int32_t p = partnerOf(FIGHTSTG_battle.state.active[0]);
        if (const VaskrelData* base = p >= 0 ? pcVaskrelRef(pcPartnerRows[p]) : nullptr) id = (int16_t)base->id;
        battleActive(SIDE_PLAYER)->charge = 0;
        // WFIGHTMN_cancelBlast frees this event only for a temporary fighter, so it is freed here
        // for the ordinary case.
        FIGHTSTG_freeEvent(FIGHTSTG_findEvent(EVENT_PARTNER_TECH, SIDE_PLAYER, FIGHTSTG_battle.state.active[0]));
    }
    comeBack(menu, children, id, 71);
}
