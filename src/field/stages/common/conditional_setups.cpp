// The setups that depend on the game state, as one table: which stages test
// what at the end of their setup, and what the test changes.
#include <algorithm>

#include "engine/conditions.h"
#include "engine/game_state.h"
#include "field/field_data.h"
#include "field/field_map.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_objects.h"

namespace {

// A rule's value is its index in kRules, so a new rule needs its stage list at the same position
// there.
enum Rule {
    BANK31_UNLESS_38_FLAGGED,  // progress not 38, or event flag 0x1A0A clear
    BANK31_20_23_39_40,
    BANK31_39_40,
    BANK31_39_40_15_23,
    BANK31_39_40_THEN_SETS_10_23,  // then stageBattles0/1/2 by progress
    SETS_10_23,
    BANK31_39_40_THEN_RECORDS_10,  // then record 0/1 of stageBattles
    SETS_13,
    RECORDS_23,
    RECORDS_9_23,
    SLOTS_25,
    SLOTS_20,
    BATTLES_BY_PLACE,
    MUSIC_780,
    DARK_ON_ENTRY,
    TRIGGERS_810,
};


// The lists share no stage number, so at most one rule applies to a stage.
const int16_t kRule0[] = {201, 203, 206, 211, 219, 221, 226, 231, 233, 286, 301, 306, 331, 336, 341,
                          346, 351, 356, 381, 411, 421, 441, 501, 521, 551, 566, 571, 661, 676, 761};
const int16_t kRule1[] = {200, 202, 205, 210, 218, 220, 225, 230, 232, 285, 300, 320};
const int16_t kRule2[] = {330, 410, 420, 440, 500, 520, 550, 565, 570, 655, 760};
const int16_t kRule3[] = {650, 660, 675};
const int16_t kRule4[] = {335, 350, 380};
const int16_t kRule5[] = {355};
const int16_t kRule6[] = {340, 345};
const int16_t kRule7[] = {370, 375, 400};
const int16_t kRule8[] = {445, 450};
const int16_t kRule9[] = {480};
const int16_t kRule10[] = {530};
const int16_t kRule11[] = {615};
const int16_t kRule12[] = {825, 830, 835, 840, 845, 850, 855, 860, 865, 870, 875, 880, 885, 890, 895,
                           960, 961, 962, 963, 964, 965, 966, 967, 968, 969, 970, 971, 972, 973, 974};
const int16_t kRule13[] = {780};
const int16_t kRule14[] = {745, 746};
const int16_t kRule15[] = {810};

struct RuleStages {
    const int16_t* stages;
    int count;
};
// The count comes from the array itself, so a list can grow without another edit: kRule3 is 6
// bytes at 2 each, or 3 stages. It works on arrays only, not on pointers.
#define RS(list) {list, (int)(sizeof list / sizeof list[0])}
const RuleStages kRules[] = {RS(kRule0), RS(kRule1), RS(kRule2),  RS(kRule3),  RS(kRule4),  RS(kRule5),
                             RS(kRule6), RS(kRule7), RS(kRule8),  RS(kRule9),  RS(kRule10), RS(kRule11),
                             RS(kRule12), RS(kRule13), RS(kRule14), RS(kRule15)};
#undef RS

// The bank and the music code are set together so that both use 31.
void bank31() {
    FIELDSTG_state.soundBank = 31;
    FIELDSTG_state.music = stageMusicCode(31, 0);
}

// Both ends count, so 23 lies between 20 and 23.
bool between(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// A list of the stage as it runs, and how many whole battle sets it holds.
void* list(const FieldStageData* s, int which) { return s ? s->working[which] : nullptr; }
// The record must fit whole within the list's byte size: with room for two, index 1 passes and
// index 2 gives null. Callers store the result as it is, so a null replaces the battles pointer.
FieldBattles* battleRecord(const FieldStageData* s, int which, size_t index) {
    if (!s || !s->working[which] || (index + 1) * sizeof(FieldBattles) > s->sizes[which]) return nullptr;
    return static_cast<FieldBattles*>(s->working[which]) + index;
}

void apply(int rule, int32_t stage) {
    const FieldStageData* s = fieldDataStage(stage);
    const int32_t p = GAME.progress;
    FieldState& f = FIELDSTG_state;
    switch (rule) {
        case BANK31_UNLESS_38_FLAGGED:
            // The flag matters only at progress 38; at any other value the first test already
            // selects bank 31.
            if (p != 38 || FLAGS_00.checkCondition(0x1A0A, 0)) bank31();
            return;
        case BANK31_20_23_39_40:
            if (between(p, 20, 23) || between(p, 39, 40)) bank31();
            return;
        case BANK31_39_40:
            if (between(p, 39, 40)) bank31();
            return;
        case BANK31_39_40_15_23:
            if (between(p, 39, 40) || between(p, 15, 23)) bank31();
            return;
        case BANK31_39_40_THEN_SETS_10_23:
            if (between(p, 39, 40)) bank31();
            [[fallthrough]];
        case SETS_10_23:
            // Progress up to 10 takes set 0, 11 to 23 set 1, and 24 upward set 2. Under the rule
            // that falls through to here, progress 39 gets both bank 31 and set 2.
            f.battles = static_cast<FieldBattles*>(list(s, p <= 10 ? FL_BATTLES0 : p <= 23 ? FL_BATTLES1 : FL_BATTLES2));
            return;
        case BANK31_39_40_THEN_RECORDS_10:
            if (between(p, 39, 40)) bank31();
            // This picks a record inside one list, where the sets rules pick a whole list, so it
            // needs the size check in battleRecord.
            f.battles = battleRecord(s, FL_BATTLES, p <= 10 ? 0 : 1);
            return;
        case SETS_13:
            f.battles = static_cast<FieldBattles*>(list(s, p <= 13 ? FL_BATTLES0 : FL_BATTLES1));
            return;
        case RECORDS_23:
            f.battles = battleRecord(s, FL_BATTLES, p <= 23 ? 0 : 1);
            return;
        case RECORDS_9_23:
            // Progress up to 9 is record 0, 10 to 23 is record 1, and later progress is record 2,
            // which needs a list of at least three records.
            f.battles = battleRecord(s, FL_BATTLES, p <= 9 ? 0 : p <= 23 ? 1 : 2);
            return;
        case SLOTS_25:
            // The slots rules leave the battles alone. The limit itself, 25, still takes the first
            // list.
            f.slots = static_cast<StageSlot*>(list(s, p <= 25 ? FL_SLOTS0 : FL_SLOTS1));
            return;
        case SLOTS_20:
            f.slots = static_cast<StageSlot*>(list(s, p <= 20 ? FL_SLOTS0 : FL_SLOTS1));
            return;
        case BATTLES_BY_PLACE:
            f.battles = f.findBattles(static_cast<FieldBattles*>(list(s, FL_BATTLES)), GAME.place);
            return;
        case MUSIC_780:
            // Progress 27, 32 and 39 give 1, 2 and 3 as the second argument. At any other progress
            // the music stays as it was, and soundBank is not touched in either case.
            if (p == 27 || p == 32 || p == 39) f.music = stageMusicCode(41, p == 27 ? 1 : p == 32 ? 2 : 3);
            return;
        case DARK_ON_ENTRY:
            // dark is cleared only while clearTempFlags is set; otherwise it keeps its value.
            if (GAME.clearTempFlags) GAME.dark = 0;
            return;
        case TRIGGERS_810: {
            // The stage's two native trigger events, run as its setup runs them:
            // a fresh entry, or a return while the flag is 0, takes the first set.
            bool first = GAME.clearTempFlags || GAME.altTriggers == 0;
            // The flag is written after first has read it, and returns alternate: a fresh entry
            // sets 1 and starts event 9000, the next return sets 0 and starts 9001, and the one
            // after that starts 9000 again.
            GAME.altTriggers = first ? 1 : 0;
            if (first)
                WSTAG810_startEvent9000();
            else
                WSTAG810_startEvent9001();
            return;
        }
    }
}

}  // namespace

void stageApplyConditions(int32_t number) {
    // A number in no list changes nothing. The loop does not stop at a match, so a stage added to
    // two lists would get both rules in enum order, and the later one could overwrite the earlier.
    for (int rule = 0; rule < (int)(sizeof kRules / sizeof kRules[0]); rule++)
        if (std::find(kRules[rule].stages, kRules[rule].stages + kRules[rule].count, number) !=
            kRules[rule].stages + kRules[rule].count)
            apply(rule, number);
}
