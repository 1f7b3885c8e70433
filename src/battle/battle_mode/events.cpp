// The battle's timed event queue: 99 slots of typed events with relative
// times; a pop moves the present straight to the next event. Also the delay
// rules that turn the fighters' stats into waiting times, and cures.
#include "battle/battle_mode/battle.h"

#include "engine/random.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/state_scope.h"

namespace {

// The queue warns once per battle when a push finds no free slot.
PC_SCOPE_DATA(fightstg) uint8_t fullReported = 0;

// Keeps sums and differences of times within the 16 bits of a slot, where a plain cast would wrap
// a long wait into a negative one.
int16_t clampTime(int32_t time) {
    if (time > EVENT_TIME_MAX) return EVENT_TIME_MAX;
    if (time < -32768) return -32768;
    return (int16_t)time;
}

bool isTurn(int32_t type) { return type == EVENT_PLAYER_TURN || type == EVENT_ENEMY_TURN; }

// Types outside the table count as mode 0, which popEvent reports as no event.
int32_t popMode(int32_t type) { return type >= 0 && type < EVENT_TYPES ? FIGHTSTG_eventPopModes[type] : 0; }

}  // namespace

// Indexed by event type: 1 frees the slot on popping, -1 hands the event out but leaves it queued,
// 0 makes the pop return 0.
const int32_t FIGHTSTG_eventPopModes[EVENT_TYPES] = {0, 1, 1, 1, -1, 1, -1, 1, 1, -1, 1, 1, 1,
                                                     1, 1, 1, 1,  1, 1, 1, 1, 1, 1,  1, 1, 0};
// Each row is div, min and max, where a min or max of 0 means no limit. What div means depends on
// the kind: the range of a random draw, or the wait at equal speeds.
const EventDelay FIGHTSTG_eventDelays[EVENT_DELAY_KINDS] = {
    {1000, 707, 1414}, {250, 176, 353}, {2001, 1001, 0}, {2000, 0, 0}, {2500, 0, 0}, {3000, 0, 0}, {3500, 0, 0},
    {4000, 0, 0},      {0, 2000, 6000}, {500, 1000, 0},  {500, 1000, 0}, {500, 500, 0}, {2001, 0, 0},
};
// The order is shared with cureStatus: entries 0 to 2 belong to the single cures, and the full
// cure walks 0 to 5.
const uint8_t FIGHTSTG_statusEvents[8] = {EVENT_POISON,    EVENT_PARALYSIS_END,  EVENT_CONFUSION_END,
                                          EVENT_SLEEP_END, EVENT_RESTRICT_END,   EVENT_RESTRICT_END + 1,
                                          0,               0};
// Indexed by the cure kind, with the full cure last.
const uint8_t FIGHTSTG_statusFlags[4] = {STATUS_POISON, STATUS_PARALYSIS, STATUS_CONFUSION, STATUS_ALL};
// Relies on the three boost end types having consecutive values.
const int32_t FIGHTSTG_boostEvents[3] = {EVENT_BOOST_END, EVENT_BOOST_END + 1, EVENT_BOOST_END + 2};

PC_SCOPE_DATA(fightstg)
EventQueue FIGHTSTG_events = {{},
                              0,
                              0,
                              0,
                              -1,
                              {0, 0, FIGHTSTG_pushEvent, FIGHTSTG_pushEventFirst, FIGHTSTG_popEvent,
                               FIGHTSTG_findFirstEvent, FIGHTSTG_findNextEvent, FIGHTSTG_findEvent,
                               FIGHTSTG_removeEvents, FIGHTSTG_getEventDelay, FIGHTSTG_cureStatus}};
// One record serves every request. That works because pushing copies it into a slot, so it can be
// refilled at once.
PC_SCOPE_DATA(fightstg) BattleEvent FIGHTSTG_newEvent = {};

// Takes the first free slot, so slot order says nothing about time order; popEvent finds the
// earliest by its time. With no free slot the event is dropped and the caller is not told.
void FIGHTSTG_pushEvent(const BattleEvent* event) {
    for (QueuedEvent& slot : FIGHTSTG_events.events) {
        if (slot.type != EVENT_NONE) continue;
        slot.type = (int16_t)event->type;
        // A delay past the 16 bits would wrap to a time that fires at once.
        slot.time = clampTime(event->delay);
        for (int i = 0; i < 6; i++) slot.args[i] = event->args[i];
        return;
    }
    if (!fullReported) {
        fullReported = 1;
        plogLine(kLogBattle, "event queue full: event type %d dropped\n", event->type);
    }
}

void FIGHTSTG_pushEventFirst(const BattleEvent* event) {
    // Shifting by at least 2 leaves room at time 1: queued times 0 and 40 become 2 and 42, and the
    // new event stands before both. Of two events pushed this way, the later one comes first.
    int32_t delay = event->delay <= 1 ? 2 : event->delay;
    for (QueuedEvent& slot : FIGHTSTG_events.events)
        if (slot.type != EVENT_NONE) slot.time = clampTime(slot.time + delay);
    // Works on a copy, since the caller's record is const and keeps its own delay.
    BattleEvent first = *event;
    first.delay = 1;
    FIGHTSTG_pushEvent(&first);
}

int32_t FIGHTSTG_popEvent() {
    EventQueue& q = FIGHTSTG_events;
    int32_t best = -1;
    // The comparison below is strict, so an event standing exactly at EVENT_TIME_MAX is not
    // picked. It becomes eligible once other pops have brought its time down.
    int32_t min = EVENT_TIME_MAX;
    for (int32_t i = 0; i < EVENT_SLOTS; i++) {
        const QueuedEvent& e = q.events[i];
        if (e.type == EVENT_NONE) continue;
        // A turn gives way to any later event due at the same time.
        if (best >= 0 && isTurn(q.events[best].type) && e.time <= q.events[best].time) {
            best = i;
            min = e.time;
        }
        if (e.time < min) {
            best = i;
            min = e.time;
        }
    }
    // 0 tells the caller that nothing came due.
    if (best < 0) return 0;
    // Copied first, because the loop also lowers the chosen event's own time. With times 300 and
    // 450, popping the first leaves 0 and 150.
    const int16_t time = q.events[best].time;
    for (QueuedEvent& e : q.events)
        if (e.type != EVENT_NONE) e.time = clampTime(e.time - time);
    const int32_t type = q.events[best].type;
    q.curType = (int8_t)type;
    switch (popMode(type)) {
        case 1:
            q.events[best].type = EVENT_NONE;
            q.curIndex = (int8_t)best;
            return type;
        case -1:
            // The event stays in its slot with time 0, so it would be due again at once unless it
            // is given a new time or removed; curIndex tells where it is.
            q.curIndex = (int8_t)best;
            return type;
        default:
            return 0;
    }
}

// Searches for the type left in findType and returns a slot or -1. The range check keeps out types
// that are not real events, such as the mark of a free slot.
int32_t FIGHTSTG_findEventFrom(int32_t start) {
    const int32_t type = FIGHTSTG_events.findType;
    if (type < EVENT_BATTLE_END || type > EVENT_WEAKNESS_END) return -1;
    for (int32_t i = start < 0 ? 0 : start; i < EVENT_SLOTS; i++)
        if (FIGHTSTG_events.events[i].type == type) return i;
    return -1;
}

int32_t FIGHTSTG_findFirstEvent(int32_t type) {
    FIGHTSTG_events.findType = (int8_t)type;
    // 99 slots fit in the signed byte, with -1 for no match.
    FIGHTSTG_events.found = (int8_t)FIGHTSTG_findEventFrom(0);
    return FIGHTSTG_events.found;
}

int32_t FIGHTSTG_findNextEvent() {
    // Continues behind the last match, using the shared findType and found. Any other find call in
    // between changes both, so finish such a walk before starting another search. After a -1 it
    // begins again at slot 0.
    FIGHTSTG_events.found = (int8_t)FIGHTSTG_findEventFrom(FIGHTSTG_events.found + 1);
    return FIGHTSTG_events.found;
}

int32_t FIGHTSTG_findEvent(int32_t type, uint8_t side, int32_t fighter) {
    FIGHTSTG_events.findType = (int8_t)type;
    int32_t i = FIGHTSTG_findEventFrom(0);
    while (i >= 0) {
        const QueuedEvent& e = FIGHTSTG_events.events[i];
        // The type alone is not enough, as both sides and several slots can have the same kind of
        // event queued.
        if (e.args[0] == side && e.args[1] == fighter) break;
        i = FIGHTSTG_findEventFrom(i + 1);
    }
    FIGHTSTG_events.found = (int8_t)i;
    return i;
}

void FIGHTSTG_removeEvents(const EventKey* key) {
    for (QueuedEvent& e : FIGHTSTG_events.events)
        if (e.type != EVENT_NONE && e.args[0] == key->side && e.args[1] == key->fighter) e.type = EVENT_NONE;
}

// Gives div times the other speed over the geometric mean of the two, so the faster side waits
// less. For div 1000, equal speeds give 1000; speeds 50 against 200 have the root 100 and give
// 2000, and the other way round 500.
int32_t FIGHTSTG_speedDelay(int32_t div, int32_t ownSpeed, int32_t otherSpeed) {
    // Integer Newton steps from 999; a speed of 0 (enemy stats have no floor)
    // would make the root 0, so a zero divisor counts as 1.
    const int32_t p = ownSpeed * otherSpeed;
    int32_t root = 999;
    for (int i = 0; i < 10; i++) root = (root + p / (root ? root : 1)) / 2;
    return div * otherSpeed / (root ? root : 1);
}

int32_t FIGHTSTG_getEventDelay(uint8_t side, int32_t kind) {
    if (kind < 0 || kind >= EVENT_DELAY_KINDS) {
        plogLine(kLogBattle, "event delay kind %d has no row; row 0 is used\n", kind);
        kind = 0;
    }
    BattleState& s = FIGHTSTG_battle.state;
    const uint8_t other = opposingSide(side);
    const BattleStats* own = FIGHTSTG_battleFuncs.computeStats(side, 1, s.active[sideIndex(side)]);
    const BattleStats* opp = FIGHTSTG_battleFuncs.computeStats(other, 0, s.active[sideIndex(other)]);
    const EventDelay& row = FIGHTSTG_eventDelays[kind];
    const int32_t strength = FIGHTSTG_events.funcs.statusStrength;
    const int32_t spirit = own->stats[2];
    int32_t delay;
    switch (kind) {
        case 2:
            // With spirit 50 this is 500 to 2500, and the row's minimum lifts anything lower to
            // 1001.
            delay = RANDOM.next() % row.div + 10 * spirit;
            break;
        case 8:
            // The row then limits the draw, so 1500 becomes 2000 and 7000 becomes 6000.
            delay = RANDOM.next() % 8001;
            break;
        case 9:
            // For example spirit 50, strength 20 and resistances adding up to 30 give 560 - 240 +
            // 3000 = 3320, plus a draw of 0 to 499.
            delay = RANDOM.next() % row.div + 8 * (spirit + strength) - 8 * (opp->resist[8] + opp->resist[4]) + 3000;
            break;
        case 10:
            delay = RANDOM.next() % row.div + 8 * (spirit + strength) - 8 * (opp->resist[9] + opp->resist[3]) + 3000;
            break;
        case 11:
            delay = RANDOM.next() % row.div + 8 * (spirit + strength) - 8 * (opp->resist[10] + opp->resist[2]) + 1000;
            break;
        case 12:
            delay = RANDOM.next() % row.div + 10 * spirit + 2000;
            break;
        default:
            // The kinds without a case of their own depend on speed. For a turn, row 0 holds the
            // result between 707 and 1414, so even a far faster fighter gets at most about two
            // turns to one.
            delay = FIGHTSTG_speedDelay(row.div, own->stats[4], opp->stats[4]);
    }
    if (row.min != 0 && delay < row.min) delay = row.min;
    if (row.max != 0 && delay > row.max) delay = row.max;
    // Times hold 16 bits; a negative wait (broken stats) fires at once anyway.
    if (delay > EVENT_TIME_MAX) delay = EVENT_TIME_MAX;
    if (delay < 0) delay = 0;
    return delay;
}

void FIGHTSTG_cureStatus(uint8_t side, int32_t fighter, int32_t item) {
    // Kind 0 cures poison, 1 paralysis, 2 confusion and 3 everything; an item number not listed
    // here counts as a poison cure.
    int32_t kind = 0;
    if (item == 192 || item == 193) kind = 1;
    if (item == 194 || item == 195) kind = 2;
    if (item == 196 || item == 197) kind = 3;
    if (fighter < 0 || fighter >= BATTLE_SLOTS) return;
    BattleFighter& f = FIGHTSTG_battle.state.fighters[sideIndex(side)][fighter];
    if (f.id == 0) return;
    f.flags &= (uint8_t)~FIGHTSTG_statusFlags[kind];
    // The full cure clears all six event kinds, including sleep and the restrictions, which have
    // no single cure here.
    const int32_t first = kind == 3 ? 0 : kind;
    const int32_t last = kind == 3 ? 5 : kind;
    for (int32_t k = first; k <= last; k++) {
        int32_t slot = FIGHTSTG_findEvent(FIGHTSTG_statusEvents[k], side, fighter);
        // Clearing the flag alone is not enough: the event would stay queued and could end a later
        // ailment of the same kind too early.
        if (slot >= 0) FIGHTSTG_events.events[slot].type = EVENT_NONE;
    }
}
