// The battle report's growth tables handed to the table-patch engine.
#include "pc/growth_tables.h"

#include "battle/report.h"
#include "pc/table_groups.h"

namespace {

// Row r of a tiered table starts at level kTierKeys[r]: level 19 falls in row 1 and level 20 in
// row 2. The number of keys must match the row count passed with it, since table() gets only a
// pointer.
const long kTierKeys[] = {1, 5, 20, 40};
// Splits the levels from 40 up more finely than kTierKeys: level 65 belongs to row 4 here, the
// tier that starts at 60.
const long kStatTierKeys[] = {1, 5, 20, 40, 60, 80};
const char kWhen[] =
    "Set on every entry to the battle report after its data is restored; read when a partner gains a level or after a "
    "battle, so a change shows in the next report.";

const TmField kLevelExp[] = {
    {"exp", TM_S32, 0, -1000000000, 1000000000,
     "Added to the experience a level needs, (level cubed + 5 x level - 6) x the creature's experience rate / 10 + "
     "this, which the partner's experience must exceed; above 999999 the tier cannot be reached.",
     0, 0, nullptr, nullptr, 0}};
// For example, growth 30 with a cut of 10 and a random value of -3 adds 17 to the maximum.
const TmField kVitalCuts[] = {
    {"cut", TM_S32, 0, 0, 255,
     "Taken from a level's HP and MP gain: the growth minus cut plus one vital_random value is added to the maximum, "
     "which stops at 9999.",
     0, 0, nullptr, nullptr, 0}};
const TmField kVitalRandom[] = {{"value", TM_S32, 0, -255, 255,
                                 "One of nine values, picked at random with equal chance for each gain.", 0, 0,
                                 nullptr, nullptr, 0}};
const char kGainNote[] =
    "A battle stat's gain for a level when the partner's growth of that stat plus a random 0-4 comes to this column "
    "(0-8); a stat stops at 999.";
// Each column is a 4-byte value at 4 x its number, so growth 3 plus a random 2 selects gain5 at
// offset 20. Nine columns fill the 36-byte stride in gameTableStatGains; adding one here means
// changing the stride and the field count there.
const TmField kStatGains[] = {
    {"gain0", TM_S32, 0, 0, 999, kGainNote, 0, 0, nullptr, nullptr, 0},
    {"gain1", TM_S32, 4, 0, 999, kGainNote, 0, 0, nullptr, nullptr, 0},
    {"gain2", TM_S32, 8, 0, 999, kGainNote, 0, 0, nullptr, nullptr, 0},
    {"gain3", TM_S32, 12, 0, 999, kGainNote, 0, 0, nullptr, nullptr, 0},
    {"gain4", TM_S32, 16, 0, 999, kGainNote, 0, 0, nullptr, nullptr, 0},
    {"gain5", TM_S32, 20, 0, 999, kGainNote, 0, 0, nullptr, nullptr, 0},
    {"gain6", TM_S32, 24, 0, 999, kGainNote, 0, 0, nullptr, nullptr, 0},
    {"gain7", TM_S32, 28, 0, 999, kGainNote, 0, 0, nullptr, nullptr, 0},
    {"gain8", TM_S32, 32, 0, 999, kGainNote, 0, 0, nullptr, nullptr, 0},
};
// Growth 4 plus the highest random value 3 gives slot 7, the last of the eight rows.
const TmField kResistGains[] = {
    {"gain", TM_S32, 0, 0, 999,
     "A resistance's gain for a level (up to level 40) when the partner's growth of it plus a random 0-3 is the slot; "
     "a resistance stops at 999.",
     0, 0, nullptr, nullptr, 0}};

// Starts from a zeroed record, so members not set here stay zero. The pointers are stored as given
// and must outlive the record; the keys, notes and fields passed below are constants that last for
// the whole run.
TmTable table(const char* name, void* base, size_t stride, int rows, const long* keys, const char* keyNote,
              const TmField* fields, int nfields) {
    TmTable t{};
    t.name = name;
    t.base = base;
    t.stride = stride;
    t.rows = rows;
    t.keys = keys;
    t.keyNote = keyNote;
    t.whenNote = kWhen;
    t.fields = fields;
    t.nfields = nfields;
    return t;
}

// kWords runs parallel to this list, so a new table needs a word there too; the size of gLogged
// and the count in kReport follow from this array.
TmTable (*const kGroup[])() = {gameTableLevelExp, gameTableVitalCuts, gameTableVitalRandom, gameTableStatGains,
                               gameTableResistGains};
const char* const kWords[] = {"row", "row", "row", "row", "row"};
bool gLogged[sizeof kGroup / sizeof kGroup[0]];
const TmGroup kReport = {kGroup, kWords, gLogged, sizeof kGroup / sizeof kGroup[0]};

}  // namespace

TmTable gameTableLevelExp() {
    return table("level_exp", STFGTREP_levelExp, 4, 4, kTierKeys,
                 "The first level of the tier: 1 for levels 1-4, 5 for 5-19, 20 for 20-39, 40 for 40 and up.", kLevelExp,
                 1);
}
TmTable gameTableVitalCuts() {
    return table("vital_cuts", STFGTREP_vitalCuts, 4, 4, kTierKeys,
                 "The first level of the tier: 1 for levels 1-4, 5 for 5-19, 20 for 20-39, 40 for 40 and up.",
                 kVitalCuts, 1);
}
// Without keys the rows are plain slots, which is why the note describes a slot and not a level.
TmTable gameTableVitalRandom() {
    return table("vital_random", STFGTREP_vitalRandom, 4, 9, nullptr, "The slot 0-8.", kVitalRandom, 1);
}
TmTable gameTableStatGains() {
    return table("stat_gains", STFGTREP_statGains, 36, 6, kStatTierKeys,
                 "The first level of the tier: 1, 5, 20, 40, 60 (up to 79) and 80 (and up).", kStatGains, 9);
}
TmTable gameTableResistGains() {
    return table("resist_gains", STFGTREP_resistGains, 4, 8, nullptr, "The slot 0-7.", kResistGains, 1);
}

int gameTablesRegisterReport() { return tmGroupRegister(&kReport); }

void gameTablesApplyReport() { tmGroupApply(&kReport); }
