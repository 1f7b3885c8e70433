// The event module: tests condition lists and applies action lists.
#include "engine/conditions.h"

#include "engine/game_state.h"
#include "engine/party.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "field/encounters.h"
#include "field/field_mode.h"
#include "pc/mod_vars.h"
#include "pc/stage_mod_ops.h"

namespace {

enum {
    ITEM_CAP = 99,
    STAT_CHARISMA = 11,
    PLACE_INDEXES = 30,
    MODE_CARD_GAME = 0x0700,
    MODE_BATTLE = 0x0600,
    MODE_BATTLE_REPORT = 0x1400,
    MODE_ITEM_SHOP = 0x0F00,
    MODE_CARD_SHOP = 0x1300,
    MODE_LAB = 0x0D00,
    MODE_PARTNER_NAME = 0x0B00,
    MODE_GYM = 0x0A00,
    TEMP_CLEARED = 24,
    FLAG_CARD_WON = 16,
    FLAG_CARD_PLAYED = 17,
    FLAG_CARD_PLAYED_TOO = 18,
};

// A code holds an even group number above a 9-bit index, whose top bit is the lowest bit of the
// high byte: 0x8105 is group 0x80, index 261.
int32_t groupOf(uint16_t code) { return (code >> 8) & 0xFE; }
int32_t indexOf(uint16_t code) { return code & 0x1FF; }
bool isItemGroup(int32_t group) { return group >= 0x80 && group <= 0x8E; }
bool isModGroup(int32_t group) { return group >= 0x62 && group <= 0x6C; }
// A value of 0 inverts the test, so one code can ask for a thing or for its absence.
int32_t truth(bool holds, uint16_t value) { return holds == (value != 0) ? 1 : 0; }

bool partyCharismaReaches(int32_t threshold) {
    int32_t sum = 0;
    for (int place = 0; place < 3; place++) {
        int32_t member = GAME.party[place];
        if (member < 0) continue;
        PartnerTotals totals;
        GAME.funcs.computeStats(member, &totals);
        sum += totals.stats[STAT_CHARISMA];
    }
    return sum >= threshold;
}

// Indexes 0 to 29 stand for places 1 to 30; from 30 up they test placeArg instead, counted from 1,
// so index 30 asks for placeArg 1.
bool atPlace(int32_t index) {
    return index < PLACE_INDEXES ? GAME.place == index + 1 : GAME.placeArg == index - (PLACE_INDEXES - 1);
}

// Takes a worn item off the first party member that wears it, else off the
// first unlocked partner of the table that does.
void takeOff(int32_t item) {
    for (int32_t member : GAME.party)
        if (member >= 0 && unequipItem(member, item)) return;
    for (int32_t p = 0; p < pcPartnerCount(); p++)
        if (pcPartners[p].unlocked > 2 && unequipItem(p, item)) return;
}

// Adding at the cap does nothing. Removing uses up a spare first and takes the item off a wearer
// only when no spare is left.
void changeItem(int32_t item, bool add) {
    int8_t* count = pcItemCountRef(item);
    if (add) {
        if (*count < ITEM_CAP) ++*count;
        return;
    }
    if (*count > 0) {
        --*count;
        return;
    }
    int8_t* equipped = pcItemEquippedRef(item);
    if (*equipped <= 0) return;
    takeOff(item);
    --*equipped;
}

void changeCard(int32_t card, bool add) {
    if (add) {
        GAME.funcs.addCards(card, 1);
        return;
    }
    int8_t* count = pcCardCountRef(card);
    if (*count > 0) --*count;
}

void startCardBattle(int32_t kind, int32_t opponent) {
    pcCardBattleBegin(opponent);
    // The argument packs both values: opponent 5 gives 11 for kind 0 and 12 for kind 1.
    FIELDSTG_leaveField(MODE_CARD_GAME, kind + opponent * 2 + 1, 0, 0, 0);
}

// Indexes outside the item and card shop ranges, such as 30 to 48, 68 and 69, open the inn.
void openShop(int32_t index) {
    if (index <= 29)
        FIELDSTG_leaveField(MODE_ITEM_SHOP, index, 0, 0, 0);
    else if ((index >= 49 && index <= 67) || (index >= 70 && index <= 74))
        FIELDSTG_leaveField(MODE_CARD_SHOP, index, 0, 0, 0);
    else
        FIELDSTG_openInn();
}

}  // namespace

GameFlags FLAGS_00 = {{0, 0, 0, 0}, 0, checkConditions, applyAction, checkCondition, applyActions, updateModeFlags};

int32_t PARTY_STAT_THRESHOLDS[PARTY_STAT_THRESHOLD_COUNT] = {60,  150, 210,  285,  378,  492,  630, 795,
                                                                  990, 1218, 1482, 1785, 2049, 2277, 2472};

// All pairs must hold, and a null or empty list holds. The walk stops at the first failure, which
// matters because some special conditions change the game when tested: those after a failed pair
// do not run.
int32_t checkConditions(const CodePair* list) {
    for (; list && list->code != CODE_LIST_END; list++)
        if (!FLAGS_00.checkCondition(list->code, list->value)) return 0;
    return 1;
}

// Unlike checkConditions this never stops early; pairs are applied in list order up to the end
// code.
void applyActions(const CodePair* list) {
    for (; list && list->code != CODE_LIST_END; list++) FLAGS_00.applyAction(list->code, list->value);
}

int32_t checkCondition(uint16_t code, uint16_t value) {
    int32_t group = groupOf(code);
    int32_t index = indexOf(code);
    // testBit compares against the wanted value itself, so its result does not go through truth.
    if (isFlagGroup(group)) return testBit(group, index, value);
    if (isModGroup(group)) return pcModCheck(code, value) ? 1 : 0;
    if (isItemGroup(group)) return truth(*pcItemCountRef(index) > 0 || *pcItemEquippedRef(index) > 0, value);
    switch (group) {
        case 0x60: return truth(GAME.progress == index, value);
        // The raw value is passed on and compared exactly there, so a value of 2 never matches,
        // while truth takes any non-zero value as 1.
        case 0x70: return checkSpecialCondition(index, value);
        case 0x72:
            // An index past the thresholds names no test, so it holds as unknown codes do.
            if (index >= PARTY_STAT_THRESHOLD_COUNT) return 1;
            return truth(partyCharismaReaches(PARTY_STAT_THRESHOLDS[index]), value);
        case 0x7E: return truth(atPlace(index), value);
        case 0x92: return truth(*pcCardCountRef(index) > 0, value);
    }
    // Unknown groups hold, so such a pair does not block the rest of its list.
    return 1;
}

void applyAction(uint16_t code, uint16_t value) {
    int32_t group = groupOf(code);
    int32_t index = indexOf(code);
    if (isFlagGroup(group)) return setBit(group, index, value);
    if (isModGroup(group)) return pcModApply(code, value);
    if (isItemGroup(group)) return changeItem(index, value != 0);
    switch (group) {
        // Run only for its effect: the result is dropped and the action's value is not used.
        case 0x70: checkSpecialCondition(index, 1); return;
        case 0x74: FIELDSTG_startEventBattle(index); return;
        case 0x76: startCardBattle(0, index); return;
        case 0x78: startCardBattle(1, index); return;
        case 0x7A: openShop(index); return;
        case 0x7C:
            if (index == 0) FIELDSTG_leaveField(MODE_LAB, 0, 0, 0, 0);
            if (index == 1) FIELDSTG_leaveField(MODE_PARTNER_NAME, 0, 0, 0, 0);
            return;
        case 0x90: FIELDSTG_startListedEvent(index); return;
        case 0x92: changeCard(index, value != 0); return;
        case 0x94: FIELDSTG_leaveField(MODE_GYM, index, 0, 0, 0); return;
    }
}

// Turns the mode just left into flags and calls that later event conditions can depend on. The
// clearing of temporary flags must come first: the card results are flags 16 to 18, inside the
// cleared range of 0 to 23, and would be wiped if it came after them.
void updateModeFlags() {
    if (GAME.clearTempFlags)
        for (int32_t i = 0; i < TEMP_CLEARED; i++) setBit(0x00, i, 0);
    int32_t prev = GAME.funcs.getPrevMode();
    if (prev == MODE_BATTLE_REPORT) pcFieldBattleEnd(1);
    if (prev == MODE_BATTLE) pcFieldBattleEnd(0);
    if (prev != MODE_CARD_GAME) return;
    pcCardBattleEnd(FLAGS_00.pendingFlag10 != 0 ? 1 : 0);
    setBit(0x00, FLAG_CARD_PLAYED, 1);
    setBit(0x00, FLAG_CARD_PLAYED_TOO, 1);
    setBit(0x00, FLAG_CARD_WON, FLAGS_00.pendingFlag10 != 0);
    // Reset once copied, so one card win is not counted again after the next card game.
    FLAGS_00.pendingFlag10 = 0;
}
