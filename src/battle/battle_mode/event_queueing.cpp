// The queueing operations the battle's rules, sequences and turn loop call:
// each fills the shared request record and pushes it, or gives an event
// already queued for the same fighter its new time.
#include "battle/battle_mode/battle.h"

#include "engine/random.h"
#include "pc/ext_tables.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

namespace {

// Turns battle happenings into entries of the event queue. The functions take a delay from
// getEventDelay or a fixed number, fill FIGHTSTG_newEvent through request, write the arguments and
// push. request sets only type and delay, so the arguments keep their earlier values until the
// caller writes them. Effects that may last on one fighter first look for their queued event and
// change it, which keeps one end event per fighter and effect. Ailments also set the fighter's
// flag, which the matching event is there to clear or act on.
BattleEvent& request(int32_t type, int32_t delay) {
    FIGHTSTG_newEvent.type = type;
    FIGHTSTG_newEvent.delay = delay;
    return FIGHTSTG_newEvent;
}


// Side and fighter go into args[0] and args[1], the pair that findEvent and removeEvents compare.
void pushFor(int32_t type, int32_t delay, uint8_t side, int32_t fighter) {
    BattleEvent& e = request(type, delay);
    e.args[0] = side;
    e.args[1] = fighter;
    FIGHTSTG_pushEvent(&e);
}

// Reschedules the fighter's event of that type, or pushes a new one.
void setOrPush(int32_t type, int32_t delay, uint8_t side, int32_t fighter) {
    // Queue times count from now, so the new delay replaces what was left: with 400 remaining, a
    // delay of 3000 gives 3000, not 3400.
    int32_t slot = FIGHTSTG_findEvent(type, side, fighter);
    if (slot >= 0)
        FIGHTSTG_events.events[slot].time = (int16_t)(delay > EVENT_TIME_MAX ? EVENT_TIME_MAX : delay);
    else
        pushFor(type, delay, side, fighter);
}

// Events that fire before everything queued carry no delay of their own.
void pushFirstFor(int32_t type, uint8_t side, int32_t fighter) {
    // The 0 is raised in pushEventFirst, which moves the others back and puts this event at time
    // 1.
    BattleEvent& e = request(type, 0);
    e.args[0] = side;
    e.args[1] = fighter;
    FIGHTSTG_pushEventFirst(&e);
}

// A slot out of range falls back to slot 0, so -1 gives the first fighter and the array access
// stays in bounds.
BattleFighter& fighterAt(uint8_t side, int32_t slot) {
    return FIGHTSTG_battle.state.fighters[sideIndex(side)][slot >= 0 && slot < BATTLE_SLOTS ? slot : 0];
}

// kind is a row of FIGHTSTG_eventDelays. Rows 9 to 11 read the shared statusStrength, so callers
// must store it before coming here.
void inflict(uint8_t side, int32_t type, int32_t kind, uint8_t bit) {
    const int32_t delay = FIGHTSTG_getEventDelay(side, kind);
    const int32_t slot = battleActiveSlot(side);
    setOrPush(type, delay, side, slot);
    fighterAt(side, slot).flags |= bit;
}

}  // namespace

void FIGHTSTG_queuePlayerTurn(int32_t delay) {
    BattleEvent& e = request(EVENT_PLAYER_TURN, delay);
    // -1 in place of a side marks a turn as belonging to no single fighter, so lookups by side and
    // fighter do not take it for one of theirs.
    e.args[0] = -1;
    FIGHTSTG_pushEvent(&e);
}

void FIGHTSTG_queueEnemyTurn(int32_t delay) {
    BattleEvent& e = request(EVENT_ENEMY_TURN, delay);
    e.args[0] = -1;
    FIGHTSTG_pushEvent(&e);
}

void FIGHTSTG_endBattle(int32_t result) {
    // The result waits in the shared table until the end event is handled, as the event itself
    // does not carry it.
    FIGHTSTG_events.funcs.result = (uint8_t)result;
    BattleEvent& e = request(EVENT_BATTLE_END, 0);
    e.args[0] = -1;
    FIGHTSTG_pushEventFirst(&e);
}

void FIGHTSTG_queueRunAway(uint8_t side) {
    // Row 1 keeps this delay between 176 and 353, while a turn waits at least 707.
    pushFor(EVENT_RUN_AWAY, FIGHTSTG_getEventDelay(side, 1), side, battleActiveSlot(side));
}

void FIGHTSTG_queueAutoRecoverEnd(uint8_t side) {
    const int32_t delay = FIGHTSTG_getEventDelay(side, 2);
    const int32_t slot = battleActiveSlot(side);
    const int32_t at = FIGHTSTG_findEvent(EVENT_AUTO_RECOVER_END, side, slot);
    if (at >= 0) {
        // No cap is needed before the cast, because getEventDelay already stays within
        // EVENT_TIME_MAX.
        FIGHTSTG_events.events[at].time = (int16_t)delay;
        return;
    }
    BattleEvent& e = request(EVENT_AUTO_RECOVER_END, delay);
    e.args[0] = side;
    e.args[1] = slot;
    e.args[2] = 189;
    FIGHTSTG_pushEvent(&e);
}

void FIGHTSTG_queueRecovery(uint8_t side, int32_t fighter, int32_t big) {
    int32_t slot = FIGHTSTG_findEvent(EVENT_RECOVERY, side, fighter);
    // A recovery already queued keeps its time, so asking again does not push the next one back.
    if (slot >= 0) {
        FIGHTSTG_events.events[slot].args[2] = 189;
        return;
    }
    BattleEvent& e = request(EVENT_RECOVERY, 1000);
    e.args[0] = side;
    e.args[1] = fighter;
    e.args[2] = big;
    FIGHTSTG_pushEvent(&e);
}

void FIGHTSTG_queueClearField(int32_t time) {
    if (time > EVENT_TIME_MAX) time = EVENT_TIME_MAX;
    // The field belongs to both sides, so the event is looked up by type alone.
    int32_t slot = FIGHTSTG_findFirstEvent(EVENT_FIELD_BOOST_END);
    if (slot >= 0) {
        FIGHTSTG_events.events[slot].time = (int16_t)time;
        return;
    }
    BattleEvent& e = request(EVENT_FIELD_BOOST_END, time);
    e.args[0] = -1;
    FIGHTSTG_pushEvent(&e);
}

void FIGHTSTG_inflictPoison(uint8_t side, int32_t fighter, int32_t strength) {
    int32_t slot = FIGHTSTG_findEvent(EVENT_POISON, side, fighter);
    // Poisoning a poisoned fighter replaces the strength but leaves the running interval alone;
    // restarting it would put off the next loss.
    if (slot >= 0) {
        FIGHTSTG_events.events[slot].args[2] = strength;
    } else {
        BattleEvent& e = request(EVENT_POISON, 1000);
        e.args[0] = side;
        e.args[1] = fighter;
        e.args[2] = strength;
        FIGHTSTG_pushEvent(&e);
    }
    fighterAt(side, fighter).flags |= STATUS_POISON;
}

void FIGHTSTG_inflictParalysis(uint8_t side, int32_t, uint8_t strength) {
    // Must come before inflict, whose delay is computed from this value.
    FIGHTSTG_events.funcs.statusStrength = strength;
    // The ailment lands on the side's active fighter, whatever slot the caller passes.
    inflict(side, EVENT_PARALYSIS_END, 9, STATUS_PARALYSIS);
    fighterAt(side, battleActiveSlot(side)).paralysis = strength;
}

void FIGHTSTG_inflictSleep(uint8_t side, int32_t, uint8_t strength) {
    FIGHTSTG_events.funcs.statusStrength = strength;
    inflict(side, EVENT_SLEEP_END, 11, STATUS_SLEEP);
    fighterAt(side, battleActiveSlot(side)).sleep = strength;
}

void FIGHTSTG_inflictConfusion(uint8_t side, int32_t fromTech, uint8_t strength) {
    // Only row 10, used for techniques, reads the strength. Row 8 is a plain random wait between
    // 2000 and 6000.
    if (fromTech) FIGHTSTG_events.funcs.statusStrength = strength;
    inflict(side, EVENT_CONFUSION_END, fromTech ? 10 : 8, STATUS_CONFUSION);
    fighterAt(side, battleActiveSlot(side)).confusion = strength;
}

void FIGHTSTG_queueBoostEnd(uint8_t side, int32_t fighter, int32_t kind, int32_t tech) {
    // kind indexes a table of three event types, so anything else must stop here.
    if (kind < 0 || kind > 2) {
        plogLine(kLogBattle, "boost kind %d has no end event\n", kind);
        return;
    }
    const int32_t type = FIGHTSTG_boostEvents[kind];
    // A technique's boost lasts 2000 to 4000 plus ten times the spirit: with spirit 100, 3000 to
    // 5000. Other boosts last 2000 to 6000.
    const int32_t delay = FIGHTSTG_getEventDelay(side, tech ? 12 : 8);
    int32_t slot = FIGHTSTG_findEvent(type, side, fighter);
    if (slot >= 0) {
        FIGHTSTG_events.events[slot].time = (int16_t)delay;
        return;
    }
    BattleEvent& e = request(type, delay);
    e.args[0] = side;
    e.args[1] = fighter;
    e.args[2] = kind;
    FIGHTSTG_pushEvent(&e);
}

void FIGHTSTG_startRestriction(int32_t tech) {
    const TechData* row = pcTechRef(tech - 1);
    const int32_t kind = row->effect == 14 ? 1 : 0;
    // The factor runs from 100 to 200, so a power of 30 gives 3000 to 6000 before the cap.
    int32_t time = row->effectPower * (RANDOM.next() % 101 + 100);
    if (time > EVENT_TIME_MAX) time = EVENT_TIME_MAX;
    const int32_t type = FIGHTSTG_techEvents[kind];
    const int32_t slot = battleActiveSlot(SIDE_PLAYER);
    int32_t at = FIGHTSTG_findEvent(type, SIDE_PLAYER, slot);
    if (at >= 0) {
        FIGHTSTG_events.events[at].time = (int16_t)time;
    } else {
        BattleEvent& e = request(type, time);
        e.args[0] = SIDE_PLAYER;
        e.args[1] = slot;
        e.args[2] = kind;
        FIGHTSTG_pushEvent(&e);
    }
    // The flag follows the same kind as the event, so the two restrictions can run side by side.
    fighterAt(SIDE_PLAYER, slot).flags |= kind ? STATUS_RESTRICT_1 : STATUS_RESTRICT_0;
}

void FIGHTSTG_queuePartnerTech(int32_t tech) {
    // The longest wait keeps the technique on hold rather than timing it: chooseCounter looks for
    // this event, reads args[2] and frees it.
    BattleEvent& e = request(EVENT_PARTNER_TECH, EVENT_TIME_MAX);
    e.args[0] = SIDE_PLAYER;
    e.args[1] = battleActiveSlot(SIDE_PLAYER);
    e.args[2] = tech;
    FIGHTSTG_pushEvent(&e);
}

// Time 0 makes it due at the next pop, and on a tie it goes before a turn.
void FIGHTSTG_queueBlast() { FIGHTSTG_pushEvent(&request(EVENT_BLAST, 0)); }

void FIGHTSTG_queueBlastEnd(int32_t tier) {
    // Five blast tiers take the five blast rows 3-7.
    if (tier < 0) tier = 0;
    if (tier > 4) tier = 4;
    // With equal speeds, tiers 0 to 4 last 2000, 2500, 3000, 3500 and 4000.
    pushFor(EVENT_BLAST_END, FIGHTSTG_getEventDelay(SIDE_PLAYER, 3 + tier), SIDE_PLAYER, battleActiveSlot(SIDE_PLAYER));
}

// Goes to the front, so the fall is dealt with before a turn already queued can use the fallen
// fighter.
void FIGHTSTG_queueKnockOut(uint8_t side) { pushFirstFor(EVENT_KNOCK_OUT, side, battleActiveSlot(side)); }

void FIGHTSTG_queueSpecialEnd() { pushFirstFor(EVENT_SPECIAL_END, SIDE_PLAYER, battleActiveSlot(SIDE_PLAYER)); }

void FIGHTSTG_queueVaskdevolve() { pushFirstFor(EVENT_VASKDEVOLVE, SIDE_PLAYER, battleActiveSlot(SIDE_PLAYER)); }

void FIGHTSTG_queueLastEnemy() { FIGHTSTG_pushEventFirst(&request(EVENT_LAST_ENEMY, 0)); }

void FIGHTSTG_weakenEnemy() {
    // The event and the weakened mark work as a pair: announceEnemyTech takes the mark without the
    // event as the moment the enemy recovers.
    FIGHTSTG_pushEvent(&request(EVENT_WEAKNESS_END, 3000));
    FIGHTSTG_battle.state.weakened = 1;
    const BattleTableEntry* entry = FIGHTSTG_battleTableFunc(BATTLE_TABLE_WEAK_ENEMY);
    if (!entry) {
        plogLine(kLogBattle, "battle table has no record %d: the enemy is not weakened\n", BATTLE_TABLE_WEAK_ENEMY);
        return;
    }
    BattleFighter& enemy = FIGHTSTG_battle.state.fighters[1][0];
    // Half the table value as a penalty, rounded down: 100 gives -50 and 101 gives -51.
    enemy.boosts[1] = (int16_t)(-(int32_t)entry->stats[1] >> 1);
    enemy.boosts[3] = (int16_t)(-(int32_t)entry->stats[2] >> 1);
}

void FIGHTSTG_endEnemyWeakness() {
    int32_t slot = FIGHTSTG_findFirstEvent(EVENT_WEAKNESS_END);
    // The event is hurried, not removed, so it still goes through a normal pop.
    if (slot >= 0) FIGHTSTG_events.events[slot].time = 1;
}
