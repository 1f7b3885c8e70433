// The gym's tables handed to the table-patch engine, with the row checks
// that keep a patched row from reading totals it never set or overflowing
// the 16-bit values the game keeps results in.
#include "pc/gym_tables.h"

#include <cstdio>

#include "menus/gym.h"
#include "pc/table_groups.h"

namespace {

// Describes the gym's trainings, gains, losses and costs to the table-patch engine as one group,
// kGym. Each gameTable function builds its descriptor through gymTable(), which adds the row check
// that judges fields in combination. Most of the tables are plain arrays, but the resistance gains
// join three arrays through resistGainAt. Registering hands the group over, and gameTablesApplyGym
// is then meant for each entry to the gym, once its data is restored.
enum { TRAININGS = GYM_ROWS * GYM_SLOTS, RESIST_ROWS = 27 };

const char* (*gTrainingName)(int32_t entry) = nullptr;
long gTrainingKeys[TRAININGS];
// The keys skip 9 and 19 because each of the three tables has nine slots and starts at a multiple
// of 10. The order must match resistGainAt: row 13 is table 1, slot 4, so its key is 14.
const long kResistKeys[RESIST_ROWS] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 11, 12, 13, 14,
                                       15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28};
const char kGymWhen[] = "Set on every entry to the gym after its data is restored.";

const TmField kTrainingFields[] = {
    {"id", TM_S32, offsetof(TrainEntry, id), 0, 24,
     "The training in this slot, 1-24 (1-5 and 13-17 raise the five battle stats, 6-12 and 18-24 the resistances), 0 an "
     "empty slot; the menu puts a training in its own place whatever the slot (1 and 13 share the first), so two "
     "entries of one gym for one place leave the last on the menu.",
     0, 0, nullptr, nullptr, 0},
    {"stat", TM_S16, offsetof(TrainEntry, stat), 0, 14,
     "The stat raised: 1-5 a battle stat (strength, defense, spirit, wisdom, speed), 8-14 a resistance; 0 only for an "
     "empty slot; 6 and 7 are no stat.",
     0, 0, nullptr, nullptr, 0},
    {"other", TM_S16, offsetof(TrainEntry, other), 0, 16,
     "For a resistance training: 0 none, 1-5 a battle stat it may lower (in half of the tries), 15 the maximum HP or "
     "16 the maximum MP, which it raises.",
     0, 0, nullptr, nullptr, 0},
};

// range may reach baseMax + 1 because with a base of 0 that still gives baseMax at most. Both
// fields can be within their limits and yet add up to too much (31768 + 31769 - 1 = 63536), so the
// tables using these fields also carry a row check.
#define GAIN_FIELDS(name, baseMax, what)                                                                                  \
    const TmField name[] = {                                                                                              \
        {"base", TM_S32, offsetof(TrainGain, base), 0, baseMax,                                                           \
         "The fixed part of the result: " what "; the largest result must fit the 16-bit value the game keeps it in.", \
         0, 0, nullptr, nullptr, 0},                                                                                      \
        {"range", TM_S32, offsetof(TrainGain, range), 0, baseMax + 1,                                                     \
         "The result is base plus a random number from 0 to range - 1, rolled for every try; 0 gives base alone.", 0,   \
         0, nullptr, nullptr, 0},                                                                                         \
    }
// 31768 is 32767 - 999, so a gain added to a stat already at 999 still fits a signed 16-bit value.
// The HP and MP limit of 22768 leaves the same room above 9999.
GAIN_FIELDS(kStatGainFields, 31768, "what a training adds to a battle stat (the stat stops at 999)");
GAIN_FIELDS(kResistGainFields, 31768, "what a training adds to a resistance (it stops at 999)");
GAIN_FIELDS(kHpMpFields, 22768, "what a training adds to the maximum HP or MP (the stat of other, 15 or 16; stops at 9999)");
GAIN_FIELDS(kLossFields, 32767,
            "what a training takes off a battle stat (the stat of other, 1-5, in half of the tries; stops at 0)");
#undef GAIN_FIELDS

const TmField kCostFields[] = {{"cost", TM_S32, 0, 0, 32767,
                                "The training points an intensity costs, paid when the player confirms; the gym "
                                "refuses an intensity the partner cannot pay; 0 is free.",
                                0, 0, nullptr, nullptr, 0}};

// Returns null to accept the row, or the reason for refusing it. What is allowed in one field
// depends on the others here, which limits on single fields cannot express.
const char* trainingCheck(const void* row) {
    const TrainEntry* e = (const TrainEntry*)row;
    // An empty slot passes whatever its other fields hold.
    if (e->id == 0) return nullptr;
    if (e->stat == 0 || e->stat == 6 || e->stat == 7)
        return "its stat is not a battle stat (1-5) or a resistance (8-14): the results screen reads totals the training "
               "never sets";
    // other is tested for resistance trainings alone. The values 6-14 lie within that field's
    // limits of 0 to 16 but are refused here.
    if (e->stat >= 8 && e->other != 0 && !(e->other >= 1 && e->other <= 5) && e->other != 15 && e->other != 16)
        return "its other stat is not 1-5, 15 or 16 (the game names it with the text of that number)";
    return nullptr;
}

// The sum is made in 64 bits so that it cannot overflow itself. With a limit of 31768, base 31760
// and range 9 reach exactly 31768 and pass; range 10 reaches 31769 and is refused.
const char* largest(const void* row, int64_t limit) {
    const TrainGain* g = (const TrainGain*)row;
    const int64_t top = g->range > 0 ? (int64_t)g->base + g->range - 1 : g->base;
    return top > limit ? "the largest result (base + range - 1) would overflow the stat the game stores it in" : nullptr;
}
const char* statGainCheck(const void* row) { return largest(row, 31768); }
const char* hpMpCheck(const void* row) { return largest(row, 22768); }
const char* lossCheck(const void* row) { return largest(row, 32767); }

// Leaves buf alone when there is no name. The id is read at the time of the call, so a patched
// slot is labelled with its present training, and it is checked before it indexes the trainings.
void trainingLabel(int row, char* buf, size_t cap) {
    const int32_t id = STGTRAIN_gymTrainings[row / GYM_SLOTS][row % GYM_SLOTS].id;
    const char* name = gTrainingName && id >= 1 && id <= 24 ? gTrainingName(STGTRAIN_trainings[id].name) : nullptr;
    if (name) snprintf(buf, cap, "%s", name);
}

// Presents three separate arrays of nine as one run of 27 rows; a row outside that run gives null.
void* resistGainAt(int row) {
    TrainGain* const tables[3] = {STGTRAIN_resistGainsLow, STGTRAIN_resistGainsMid, STGTRAIN_resistGainsHigh};
    return row >= 0 && row < RESIST_ROWS ? &tables[row / 9][row % 9] : nullptr;
}

TmTable gymTable(const char* name, void* base, size_t stride, int rows, const char* keyNote, const TmField* fields,
              int nfields, const char* (*check)(const void*)) {
    TmTable t = tmTableOf(name, base, stride, rows, keyNote, kGymWhen, fields, nfields);
    t.rowCheck = check;
    return t;
}

// kGymWords and gGymLogged follow the order of this list, and kGym counts this list alone, so a
// table added here needs its word in the same place.
TmTable (*const kGymGroup[])() = {gameTableGymTrainings, gameTableGymStatGains,  gameTableGymStatLosses,
                               gameTableGymResistGains, gameTableGymHpMpGains, gameTableGymIntensityCosts};
const char* const kGymWords[] = {"entry", "column", "intensity", "slot", "column", "intensity"};
bool gGymLogged[sizeof kGymGroup / sizeof kGymGroup[0]];
const TmGroup kGym = {kGymGroup, kGymWords, gGymLogged, sizeof kGymGroup / sizeof kGymGroup[0]};

}  // namespace

TmTable gameTableGymTrainings() {
    // With 16 slots per gym, row 53 is gym 3, slot 5, and gets key 305. trainingLabel splits the
    // row in the same way.
    for (int r = 0; r < TRAININGS; r++) gTrainingKeys[r] = (r / GYM_SLOTS) * 100 + r % GYM_SLOTS;
    TmTable t = gymTable("gym_trainings", STGTRAIN_gymTrainings, sizeof(TrainEntry), TRAININGS,
                      "The gym index x 100 + slot 0-15 (305 is the sixth entry of gym 3); the gym reads the row of the "
                      "game mode's argument, 1-13, and the disc fills rows 0-13.",
                      kTrainingFields, 3, trainingCheck);
    t.keys = gTrainingKeys;
    t.rowLabel = trainingLabel;
    return t;
}
// For example, a training of 13-24 whose bonus try worked, at intensity 2, reads column 6 + 3 + 2
// = 11, the last of the 12.
TmTable gameTableGymStatGains() {
    return gymTable("gym_stat_gains", STGTRAIN_statGains, sizeof(TrainGain), 12,
                 "The column 0-11, kind x 6 + bonus x 3 + intensity (kind 0 the trainings 1-12, 1 the trainings 13-24; "
                 "bonus 1 when the bonus try worked; intensity 0-2), read only by trainings of a battle stat.",
                 kStatGainFields, 2, statGainCheck);
}
TmTable gameTableGymStatLosses() {
    return gymTable("gym_stat_losses", STGTRAIN_statLosses, sizeof(TrainGain), 3, "The intensity 0-2.", kLossFields, 2,
                 lossCheck);
}
TmTable gameTableGymResistGains() {
    // There is no single base address to give, so rowAt finds each row instead. statGainCheck
    // serves here as well because a resistance stops at the same 999 as a battle stat.
    TmTable t = gymTable("gym_resist_gains", nullptr, sizeof(TrainGain), RESIST_ROWS,
                      "Table x 10 + slot: 0-8 the low table, 10-18 the middle, 20-28 the high (the game picks the table "
                      "from the partner's growth of the resistance and how high it already is: under 100, under 300, "
                      "more); the slot is intensity x 3 + tier (tier 0 without the bonus try, 1 with it for the "
                      "trainings 1-12, 2 with it for 13-24).",
                      kResistGainFields, 2, statGainCheck);
    t.keys = kResistKeys;
    t.rowAt = resistGainAt;
    return t;
}
TmTable gameTableGymHpMpGains() {
    return gymTable("gym_hp_mp_gains", STGTRAIN_maxHpMpGains, sizeof(TrainGain), 9,
                 "The slot intensity x 3 + tier (tier 0 without the bonus try, 1 with it for the trainings 1-12, 2 with "
                 "it for 13-24).",
                 kHpMpFields, 2, hpMpCheck);
}
TmTable gameTableGymIntensityCosts() {
    // No row check is needed: a cost is a single field, and its limits of 0 to 32767 say
    // everything.
    return gymTable("gym_intensity_costs", STGTRAIN_intensityCosts, 4, 3, "The intensity 0-2.", kCostFields, 1,
                    nullptr);
}

int gameTablesRegisterGym() { return tmGroupRegister(&kGym); }

void gameTablesApplyGym() { tmGroupApply(&kGym); }

// Null is allowed and leaves the trainings without labels.
void gameTablesSetTrainingNames(const char* (*name)(int32_t entry)) { gTrainingName = name; }
