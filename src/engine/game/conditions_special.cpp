// Special conditions: numbered tests and effects on items, partners, money,
// progress, flag counts and the actor icon, each a family of operations.
#include "engine/conditions.h"

#include "engine/game_state.h"
#include "engine/task.h"
#include "pc/event_tables.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "pc/mod_stage_field.h"

// Maps an id to a check byte and an argument. The high digit of the check picks the family in run
// and the low digit the operation: id 12 gives 0x11 with 5, which asks whether partner 5 is
// unlocked. Rows are searched in order and need no sorting, but id 255 ends the table and cannot
// be used for a condition.
SpecialCondition SPECIAL_CONDITIONS[SPECIAL_CONDITION_ROWS + 1] = {
    {58, 0x00, 0},   {150, 0x01, 0},  {0, 0x10, 0},    {1, 0x10, 1},    {2, 0x10, 2},    {16, 0x11, 0},
    {18, 0x11, 1},   {17, 0x11, 2},   {11, 0x11, 3},   {13, 0x11, 4},   {12, 0x11, 5},   {15, 0x11, 6},
    {14, 0x11, 7},   {66, 0x12, 0},   {68, 0x12, 1},   {67, 0x12, 2},   {71, 0x12, 3},   {70, 0x12, 4},
    {69, 0x12, 5},   {73, 0x12, 6},   {72, 0x12, 7},   {55, 0x13, 0},   {57, 0x13, 1},   {56, 0x13, 2},
    {49, 0x13, 3},   {50, 0x13, 4},   {51, 0x13, 5},   {53, 0x13, 6},   {52, 0x13, 7},   {74, 0x14, 0},
    {76, 0x14, 1},   {75, 0x14, 2},   {79, 0x14, 3},   {78, 0x14, 4},   {77, 0x14, 5},   {81, 0x14, 6},
    {80, 0x14, 7},   {37, 0x15, 0},   {38, 0x15, 1},   {39, 0x15, 2},   {40, 0x15, 3},   {41, 0x15, 4},
    {46, 0x16, 0},   {48, 0x16, 1},   {47, 0x16, 2},   {42, 0x16, 3},   {43, 0x16, 4},   {44, 0x16, 5},
    {54, 0x16, 6},   {45, 0x16, 7},   {149, 0x17, 0},  {83, 0x18, 0},   {85, 0x19, 0},   {116, 0x20, 0},
    {117, 0x20, 1},  {118, 0x20, 2},  {119, 0x20, 3},  {120, 0x20, 4},  {121, 0x20, 5},  {122, 0x20, 6},
    {123, 0x20, 7},  {124, 0x20, 8},  {125, 0x20, 9},  {139, 0x21, 0},  {140, 0x21, 1},  {141, 0x21, 2},
    {142, 0x21, 3},  {143, 0x21, 4},  {144, 0x21, 5},  {145, 0x21, 6},  {146, 0x21, 7},  {126, 0x22, 0},
    {127, 0x22, 1},  {128, 0x22, 2},  {129, 0x22, 3},  {130, 0x22, 4},  {131, 0x22, 5},  {132, 0x22, 6},
    {133, 0x22, 7},  {134, 0x22, 8},  {135, 0x22, 9},  {6, 0x30, 0},    {3, 0x30, 1},    {10, 0x30, 2},
    {7, 0x30, 3},    {4, 0x30, 4},    {5, 0x30, 5},    {9, 0x30, 6},    {20, 0x30, 7},   {8, 0x30, 8},
    {63, 0x30, 9},   {64, 0x30, 10},  {65, 0x30, 11},  {147, 0x30, 12}, {148, 0x30, 13}, {21, 0x30, 14},
    {22, 0x30, 15},  {23, 0x30, 16},  {24, 0x30, 17},  {25, 0x30, 18},  {26, 0x30, 19},  {28, 0x30, 20},
    {29, 0x30, 21},  {33, 0x30, 22},  {30, 0x30, 23},  {31, 0x30, 24},  {32, 0x30, 25},  {34, 0x30, 26},
    {35, 0x30, 27},  {36, 0x30, 28},  {59, 0x30, 29},  {60, 0x30, 30},  {61, 0x30, 31},  {62, 0x30, 32},
    {113, 0x40, 0},  {112, 0x40, 1},  {115, 0x40, 2},  {114, 0x40, 3},  {84, 0x41, 0},   {19, 0x50, 0},
    {255, 0, 0},
};

// Requirements and losses match step for step, so passing a requirement guarantees the loss of the
// same step can be paid in full: id 116 asks for 800 and id 126 takes 800.
int32_t MONEY_REQUIRED[MONEY_STEPS] = {800, 1600, 2700, 4000, 6000, 8700, 11500, 17500, 24000, 32000};
int32_t MONEY_LOSSES[MONEY_STEPS] = {800, 1600, 2700, 4000, 6000, 8700, 11500, 17500, 24000, 32000};
int32_t MONEY_GAINS[MONEY_GAIN_STEPS] = {100, 300, 600, 1000, 1600, 3000, 5000, 8500};

// First and last progress value of each range, both included; the condition's argument is the row.
uint8_t PROGRESS_RANGES[PROGRESS_RANGE_COUNT][2] = {
    {2, 18},  {4, 23},  {4, 44},  {20, 23}, {24, 37}, {39, 42}, {4, 99},  {7, 99},  {24, 99}, {22, 42}, {18, 99},
    {20, 99}, {15, 99}, {30, 99}, {5, 10},  {15, 18}, {20, 22}, {24, 26}, {27, 37}, {39, 40}, {37, 38}, {27, 36},
    {34, 38}, {27, 38}, {28, 37}, {27, 33}, {4, 38},  {4, 21},  {14, 38}, {17, 38}, {10, 13}, {29, 38}, {12, 22},
};

namespace {

enum {
    STAT_LEVEL = 0,
    LEVEL_HIGH = 44,  // a level above this counts as grown
    ACTOR_ICON_TASK = 22,
    FLAG_COUNT_FIRST = 39,
    FLAG_COUNT_LAST = 45,
    ACTOR_ICON_SUBSTATE = 3,
};

const int16_t ITEM_SET_0[] = {7, 89, 167};
const int16_t ITEM_SET_1[] = {105, 119, 131, 144, 156};

bool held(int32_t item) { return *pcItemCountRef(item) > 0 || *pcItemEquippedRef(item) > 0; }

template <size_t N>
bool allHeld(const int16_t (&items)[N]) {
    for (int16_t item : items)
        if (!held(item)) return false;
    return true;
}

// Null for any number outside the registry, including the negative one of an empty party place, so
// callers test the result before using it.
Partner* partner(int32_t index) { return index >= 0 && index < pcPartnerCount() ? &pcPartners[index] : nullptr; }
int32_t level(const Partner* p) { return p->info.stats[STAT_LEVEL]; }

int32_t itemSets(int32_t op) {
    if (op == 0) return allHeld(ITEM_SET_0);
    if (op == 1) return allHeld(ITEM_SET_1);
    return 0;
}

// Operations 3 and 8 change partners while the rest only test, so naming one of those two in a
// condition list carries out its effect as the list is checked.
int32_t partners(int32_t op, int32_t arg) {
    Partner* p = partner(arg);
    switch (op) {
        case 0: return GAME.partySet == arg;
        case 1: return p && p->unlocked != 0;
        case 2: return arg >= 0 && (GAME.party[0] == arg || GAME.party[1] == arg || GAME.party[2] == arg);
        case 3:
            if (!p) return 0;
            // The stored value depends on the partner and is at least 3: partner 0 gets 3, partner
            // 4 gets 7. This meets the test for more than 2 that takeOff uses in conditions.cpp.
            p->unlocked = arg + 3;
            return 1;
        case 4: return p && p->unlocked != 0 && level(p) > LEVEL_HIGH;
        case 5: {
            int32_t sum = 0;
            for (int32_t member : GAME.party)
                if (partner(member)) sum += level(partner(member));
            // The levels of the whole party are added: argument 0 needs 30, which three members at
            // level 10 reach, and argument 4 needs 90.
            return sum >= 15 * arg + 30;
        }
        case 6: return p && p->unlocked == 0;
        // Locked partners are passed over, so one unlocked partner at level 44 or below is enough
        // to fail this.
        case 7:
            for (int32_t i = 0; i < pcPartnerCount(); i++)
                if (pcPartners[i].unlocked != 0 && level(&pcPartners[i]) <= LEVEL_HIGH) return 0;
            return 1;
        case 8:
            // Sets stat 2 to stat 3 and stat 4 to stat 5 for each member; empty places are
            // skipped.
            for (int32_t member : GAME.party) {
                if (!partner(member)) continue;
                int16_t* s = partner(member)->info.stats;
                s[2] = s[3];
                s[4] = s[5];
            }
            return 1;
        case 9:
            // Only the first GAME_DISC_PARTNERS entries count, so partners registered after them
            // need not be unlocked.
            for (int32_t i = 0; i < GAME_DISC_PARTNERS; i++)
                if (pcPartners[i].unlocked == 0) return 0;
            return 1;
    }
    return 0;
}

// Only operation 0 can return 1. Gains and losses return 0 even when money moved, so their result
// says nothing about success; applyAction ignores it.
int32_t money(int32_t op, int32_t arg) {
    if (op == 0 && arg < MONEY_STEPS) return GAME.money >= MONEY_REQUIRED[arg];
    if (op == 1 && arg < MONEY_GAIN_STEPS) {
        // Widened: a loaded save may hold any amount.
        int64_t room = int64_t(MONEY_MAX) - GAME.money;
        // The gain is compared with the room left before adding, so the sum cannot overflow: with
        // 200 left, a gain of 300 sets the maximum.
        GAME.money = MONEY_GAINS[arg] > room ? MONEY_MAX : GAME.money + MONEY_GAINS[arg];
    }
    // A loss larger than the purse leaves 0: 500 less 800 gives 0, not a debt.
    if (op == 2 && arg < MONEY_STEPS) GAME.money = GAME.money > MONEY_LOSSES[arg] ? GAME.money - MONEY_LOSSES[arg] : 0;
    return 0;
}

int32_t progressWithin(int32_t arg) {
    if (arg >= PROGRESS_RANGE_COUNT) return 0;
    return GAME.progress >= PROGRESS_RANGES[arg][0] && GAME.progress <= PROGRESS_RANGES[arg][1];
}

// Operation 1 needs bits 13 to 16 of bank 0x10 all set. Operation 0 counts the seven bits 39 to 45
// of bank 0x1C, and its modes can overlap: with three set and four clear, modes 0 and 1 both hold;
// with six set, modes 0 and 2 do.
int32_t flagCounts(int32_t op, int32_t mode) {
    if (op == 1) {
        for (int32_t bit = 13; bit <= 16; bit++)
            if (!testBit(0x10, bit, 1)) return 0;
        return 1;
    }
    if (op != 0) return 0;
    int32_t on = 0;
    for (int32_t bit = FLAG_COUNT_FIRST; bit <= FLAG_COUNT_LAST; bit++) on += testBit(0x1C, bit, 1);
    int32_t off = FLAG_COUNT_LAST - FLAG_COUNT_FIRST + 1 - on;
    if (mode == 0) return on > 0;
    if (mode == 1) return off >= 2;
    if (mode == 2) return off == 1;
    return 0;
}

int32_t actorIcon() {
    Task* icon = TASK_REGISTRY.funcs.find(ACTOR_ICON_TASK, -1, -1);
    // Signalled in both cases, so the receiver also learns when there was no icon task to act on.
    pcActorIconSignal(icon ? 1 : 0);
    if (!icon) return 0;
    icon->setSubstate(icon, ACTOR_ICON_SUBSTATE);
    return 1;
}

// Ids from 256 up are looked up in the extension table, which keeps them apart from the built-in
// rows. On false the caller must not rely on check or arg.
bool rowOf(int32_t id, uint8_t* check, uint8_t* arg) {
    if (id < 0) return false;
    if (id >= 256) return pcSpecialExtRow(id, check, arg) != 0;
    for (const SpecialCondition* row = SPECIAL_CONDITIONS; row->id != 255; row++) {
        if (row->id != id) continue;
        *check = row->check;
        *arg = row->arg;
        return true;
    }
    return false;
}

// An unknown family gives 0, the same as a test that fails.
int32_t run(uint8_t check, uint8_t arg) {
    int32_t op = check & 0x0F;
    switch (check >> 4) {
        case 0x0: return itemSets(op);
        case 0x1: return partners(op, arg);
        case 0x2: return money(op, arg);
        case 0x3: return progressWithin(arg);
        case 0x4: return flagCounts(op, arg);
        case 0x5: return actorIcon();
    }
    return 0;
}

}  // namespace

// An id with no row counts as 0, so it matches when 0 is wanted. The comparison is exact and
// results are 0 or 1, so wanted must be one of these to match.
int32_t checkSpecialCondition(int32_t id, int32_t wanted) {
    uint8_t check = 0;
    uint8_t arg = 0;
    int32_t result = rowOf(id, &check, &arg) ? run(check, arg) : 0;
    return result == wanted ? 1 : 0;
}
