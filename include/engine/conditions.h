// Event conditions and actions: code lists of {u16 code, u16 value} pairs
// ended by code 0xFFFF. A code's group is (code >> 8) & 0xFE, its index
// code & 0x1FF. Groups name a flag bank bit, a test or an effect on
// progress, places, partners, items, cards, money, or a change of mode.
#pragma once

#include <cstdint>

enum {
    CODE_LIST_END = 0xFFFF,
    TEMP_FLAG_BYTES = 4,
    SPECIAL_CONDITION_ROWS = 120,
    PROGRESS_RANGE_COUNT = 33,
    PARTY_STAT_THRESHOLD_COUNT = 15,
    MONEY_STEPS = 10,
    MONEY_GAIN_STEPS = 8,
    MONEY_MAX = 9999999,
};

struct CodePair {
    uint16_t code;
    uint16_t value;
};

struct GameFlags {
    uint8_t bits[TEMP_FLAG_BYTES];  // the temporary bank, group 0x00
    int32_t pendingFlag10;          // a won card battle, waiting to become temporary flag 16
    int32_t (*checkConditions)(const CodePair* list);
    void (*applyAction)(uint16_t code, uint16_t value);
    int32_t (*checkCondition)(uint16_t code, uint16_t value);
    void (*applyActions)(const CodePair* list);
    void (*updateModeFlags)();
};

extern GameFlags FLAGS_00;

struct SpecialCondition {
    uint8_t id;  // 255 ends the table
    uint8_t check;
    uint8_t arg;
};

// The event tables; mods patch them once at start.
extern SpecialCondition SPECIAL_CONDITIONS[SPECIAL_CONDITION_ROWS + 1];
extern int32_t MONEY_REQUIRED[MONEY_STEPS];
extern int32_t MONEY_LOSSES[MONEY_STEPS];
extern int32_t MONEY_GAINS[MONEY_GAIN_STEPS];
extern uint8_t PROGRESS_RANGES[PROGRESS_RANGE_COUNT][2];
extern int32_t PARTY_STAT_THRESHOLDS[PARTY_STAT_THRESHOLD_COUNT];

int32_t checkConditions(const CodePair* list);
void applyActions(const CodePair* list);
int32_t checkCondition(uint16_t code, uint16_t value);
void applyAction(uint16_t code, uint16_t value);
void updateModeFlags();

// The bit `index` of a flag bank (group 0x00 to 0x40). A saved bank's index
// may run on into the saved banks after it, but never past the saved block,
// and the temporary bank's never past its 32 bits: such a code is refused
// with one line on channel "state" (once per code). testBit then reads 0.
int32_t testBit(int32_t group, int32_t index, int32_t wanted);
void setBit(int32_t group, int32_t index, int32_t state);
// Whether `group` names a flag bank.
int32_t isFlagGroup(int32_t group);

// Runs special condition `id`; 1 when its result equals `wanted`.
int32_t checkSpecialCondition(int32_t id, int32_t wanted);
