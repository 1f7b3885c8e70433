// The battle report's growth tables handed to the table-patch engine.
#include "pc/growth_tables.h"

#include <cstring>

#include "battle/report.h"
#include "engine/game_state.h"
#include "pc/item_tables.h"
#include "pc/partner_registry.h"
#include "pc/table_groups.h"
#include "pc/vaskrel_ext.h"

namespace {

// Describes the battle report's growth tables to the table-patch engine and patches them through
// one group. Each gameTable function builds a fresh TmTable over the game's own arrays with the
// help of table(), and kReport lists those functions. gameTablesRegisterReport hands the group
// over; gameTablesApplyReport applies it and then copies the patched evolution entries into the
// extended lists, so that both copies of a partner's list agree.
const long kTierKeys[] = {1, 5, 20, 40};
const long kStatTierKeys[] = {1, 5, 20, 40, 60, 80};
const char kGrowthWhen[] =
    "Set on every entry to the battle report after its data is restored; read when a partner gains a level or after a "
    "battle, so a change shows in the next report.";

enum { EVOLUTION_ROWS = (int)GAME_DISC_PARTNERS * (int)EVOLUTION_DISC_RULES };
long gEvolutionKeys[EVOLUTION_ROWS];

// The limits 0 to 4096 are just the outer bound: vaskrelRefOk must accept the number as well,
// which leaves 0, 1-52 and 56 up to the current row count.
#define FORM(name, type, off, what)                                                                                        \
    {name, type, off, 0, 4096,                                                                  \
     what ", given as the forms of blast_forms are (its creature-table row + 1, or \"qzk:vaskrel/<id>\" or "          \
     "\"<mod>:<key>\"; 53-55 are placeholders and refused).",                                                         \
     0, 0, vaskrelExtRowRef, vaskrelRefOk, 0}
// needs is laid out as four 16-bit values, form, level, form, level, hence the byte offsets 0, 2,
// 4 and 6. gameTableEvolutions passes the length of this array as a plain 7, so a field added here
// needs that count raised too.
const TmField kEvolutions[] = {
    FORM("vaskrel", TM_S32, offsetof(PcEvolution, vaskrel), "The form learned when the entry qualifies; 0 leaves the entry unused"),
    FORM("need1", TM_S16, offsetof(PcEvolution, needs), "A form the partner must already have learned; 0 for none"),
    {"need1Level", TM_S16, offsetof(PcEvolution, needs) + 2, 0, 99,
     "The level that form must have reached (1 when need1 is 0); the entry is skipped while it is lower.", 0, 0,
     nullptr, nullptr, 0},
    FORM("need2", TM_S16, offsetof(PcEvolution, needs) + 4, "A second form the partner must already have learned; 0 for none"),
    {"need2Level", TM_S16, offsetof(PcEvolution, needs) + 6, 0, 99,
     "The level that second form must have reached (1 when need2 is 0).", 0, 0, nullptr, nullptr, 0},
    {"stat", TM_S16, offsetof(PcEvolution, stat), 0, 14,
     "A requirement on the partner: 0 none, 1-6 strength, defense, spirit, wisdom, speed, charisma, 7 the level, 8-14 "
     "the seven resistances.",
     0, 0, nullptr, nullptr, 0},
    {"value", TM_S16, offsetof(PcEvolution, value), 0, 32767,
     "The least that stat must be (read only when stat is not 0).", 0, 0, nullptr, nullptr, 0},
};
#undef FORM

const TmField kLevelExp[] = {
    {"exp", TM_S32, 0, -1000000000, 1000000000,
     "Added to the experience a level needs, (level cubed + 5 x level - 6) x the creature's experience rate / 10 + "
     "this, which the partner's experience must exceed; above 999999 the tier cannot be reached.",
     0, 0, nullptr, nullptr, 0}};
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
// Nine 4-byte columns at offsets 0 to 32 fill one 36-byte row, so these offsets and the stride in
// gameTableStatGains have to change together.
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
const TmField kResistGains[] = {
    {"gain", TM_S32, 0, 0, 999,
     "A resistance's gain for a level (up to level 40) when the partner's growth of it plus a random 0-3 is the slot; "
     "a resistance stops at 999.",
     0, 0, nullptr, nullptr, 0}};

// keys must hold one entry per row and outlive the table, since just the pointer is stored; null
// is passed by the tables whose key is simply the slot number.
TmTable table(const char* name, void* base, size_t stride, int rows, const long* keys, const char* keyNote,
              const TmField* fields, int nfields) {
    TmTable t = tmTableOf(name, base, stride, rows, keyNote, kGrowthWhen, fields, nfields);
    t.keys = keys;
    return t;
}

// kGrowthWords and gGrowthLogged run parallel to this list, one element per table. kReport takes
// its count from here, so a new table also needs a word at the same position.
TmTable (*const kGrowthGroup[])() = {gameTableEvolutions,  gameTableLevelExp,  gameTableVitalCuts,
                                     gameTableVitalRandom, gameTableStatGains, gameTableResistGains};
const char* const kGrowthWords[] = {"row", "row", "row", "row", "row", "row"};
bool gGrowthLogged[sizeof kGrowthGroup / sizeof kGrowthGroup[0]];
const TmGroup kReport = {kGrowthGroup, kGrowthWords, gGrowthLogged, sizeof kGrowthGroup / sizeof kGrowthGroup[0]};

}  // namespace

TmTable gameTableEvolutions() {
    // Keys are written afresh on every call. With 44 entries per partner, row 91 is 91 / 44 = 2
    // and 91 % 44 = 3, which gives key 203; the factor 100 keeps keys distinct because a partner
    // has fewer than 100 entries.
    for (int r = 0; r < EVOLUTION_ROWS; r++)
        gEvolutionKeys[r] = (long)(r / EVOLUTION_DISC_RULES) * 100 + r % EVOLUTION_DISC_RULES;
    return table("evolutions", STFGTREP_evolutionLists(), sizeof(PcEvolution), EVOLUTION_ROWS, gEvolutionKeys,
                 "Partner x 100 + entry (partner 0-7 in the game's order, entry 0-43 in the order the game checks them: "
                 "after a battle a partner learns the first entry it qualifies for and has not learned, one per "
                 "report; 203 is partner 2, entry 3). The entries content mods add to a list lie after entry 43 and "
                 "are not rows; these patches win over them on a tie, since the originals come first in each list.",
                 kEvolutions, 7);
}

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

// extendedList is asked once per partner for the list in use in place of the disc's; it may be
// null, and then the patching in place is all that happens.
void gameTablesApplyReport(PcExtendedEvolutions extendedList) {
    tmGroupApply(&kReport);
    const PcEvolution* lists = STFGTREP_evolutionLists();
    // This has to come after tmGroupApply, because the copies below take what the patches left in
    // the disc's lists. Without a patch for evolutions the extended lists are not touched.
    if (!extendedList || !lists || tmPatchCount("evolutions") == 0) return;
    for (int p = 0; p < GAME_DISC_PARTNERS; p++) {
        const PcEvolution* own = lists + p * EVOLUTION_DISC_RULES;
        const PcEvolution* extended = extendedList(p, own);
        // The copy covers the leading EVOLUTION_DISC_RULES entries, so entries added behind them
        // survive. The callback may hand back own itself; memcpy of a block onto itself is
        // undefined and there would be nothing to carry over. Because of the const_cast, a
        // separate list must lie in writable memory.
        if (extended && extended != own)
            memcpy(const_cast<PcEvolution*>(extended), own, EVOLUTION_DISC_RULES * sizeof *own);
    }
}
