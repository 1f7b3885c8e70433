// Partner growth: levels from experience with table-driven stat gains, form
// levels from the battle's form experience, the skills those levels unlock,
// and new forms a partner qualifies for.
#include "battle/report.h"

#include <algorithm>

#include "engine/game_state.h"
#include "engine/party.h"
#include "engine/random.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "pc/state_scope.h"

// Applies what a battle earned to a partner and its forms. addExp stores the experience, then
// raises the level for each threshold passed and has raiseStats draw the gains from the tables
// below. addVaskrelExp does the same for a single form on a simpler curve, with the amount worked
// out by getVaskrelExp. addSkill, learnSkill and learnVaskrel grant one thing per call and return
// its id, or 0 when nothing is left, so a caller repeats them until 0. Form entries are read into
// a local copy, changed and written back.
PC_SCOPE_DATA(stfgtrep) int32_t STFGTREP_levelExp[4] = {0, 50, 800, 3000};
PC_SCOPE_DATA(stfgtrep) int32_t STFGTREP_vitalCuts[4] = {0, 5, 10, 15};
PC_SCOPE_DATA(stfgtrep) int32_t STFGTREP_vitalRandom[9] = {-4, -3, -2, -1, 0, 1, 2, 3, 4};
// Rows follow statTier and columns are the growth value (0-4) plus a draw of 0-4, so nine columns
// cover the sums 0 to 8. Growth 3 with a draw of 4 at level 3 reads row 0, column 7: 13 points.
PC_SCOPE_DATA(stfgtrep) int32_t STFGTREP_statGains[6][9] = {
    {2, 3, 4, 6, 8, 10, 12, 13, 14}, {1, 2, 3, 4, 6, 8, 9, 10, 11}, {0, 1, 3, 4, 4, 4, 5, 7, 8},
    {0, 1, 1, 2, 3, 4, 5, 5, 6},     {0, 0, 1, 2, 2, 2, 3, 4, 4},   {0, 0, 1, 1, 1, 1, 1, 2, 2},
};
// One row serves all levels that still gain resistance: growth 0-4 plus a draw of 0-3 gives
// columns 0 to 7.
PC_SCOPE_DATA(stfgtrep) int32_t STFGTREP_resistGains[8] = {0, 0, 0, 1, 1, 1, 2, 2};

namespace {

enum {
    STAT_LEVEL = 0,
    STAT_TP = 1,
    STAT_MAX_HP = 3,
    STAT_MAX_MP = 5,
    STAT_BATTLE = 6,
    STAT_RESIST = 12,
    TP_PER_LEVEL = 5,
    TP_MAX = 99,
    VITAL_MAX = 9999,
    STAT_MAX = 999,
    GROWTH_MAX = 4,  // the gain tables' columns end at this growth plus the draw
    RESIST_LEVEL_LAST = 40,
    SKILL_LEARNED = 0x2000,
    SKILL_SIXTH = 0x8000,
    SKILL_ID = 0x1FFF,
};

bool known(int32_t p) { return p >= 0 && p < pcPartnerCount(); }

// Indexes pcPartnerRows without a range check, so callers test known() first. A negative row
// number means there is no base row, and the result is null.
const VaskrelData* baseRow(int32_t p) { return pcPartnerRows[p] >= 0 ? pcVaskrelRef(pcPartnerRows[p]) : nullptr; }

int32_t vitalTier(int32_t level) { return level <= 4 ? 0 : level <= 19 ? 1 : level <= 39 ? 2 : 3; }
// Shares its first breaks with vitalTier, then splits again at 60 and 80, which is why statGains
// has six rows and vitalCuts four entries.
int32_t statTier(int32_t level) {
    return level <= 4 ? 0 : level <= 19 ? 1 : level <= 39 ? 2 : level <= 59 ? 3 : level <= 79 ? 4 : 5;
}
int32_t expTier(int32_t level) { return level <= 4 ? 0 : level <= 19 ? 1 : level <= 39 ? 2 : 3; }

// A growth value from a mod's row may pass the game's 0-4; the tables end there.
int32_t growth(uint8_t value) { return std::min<int32_t>(value, GROWTH_MAX); }

// The cut to max comes before the narrowing, so max has to fit an int16_t.
int16_t capped(int32_t value, int32_t max) { return (int16_t)(value > max ? max : value); }

int32_t draw() { return RANDOM.next(); }

// The stat a requirement names: 1-6 battle stats, 7 the level, 8-14 the
// resistances; -1 for a kind the rules do not know.
int32_t requirementStat(int32_t kind) {
    // Kind 1 maps to stats[6] and kind 6 to stats[11]; kind 8 maps to stats[12] and kind 14 to
    // stats[18].
    if (kind >= 1 && kind <= 6) return STAT_BATTLE + kind - 1;
    if (kind == 7) return STAT_LEVEL;
    if (kind >= 8 && kind <= 14) return STAT_RESIST + kind - 8;
    return -1;
}

}  // namespace

// Expects the level just reached, since the tiers are read for the new level. It uses fifteen
// draws up to level 40 and eight above, so adding or dropping one shifts the random results that
// follow.
void STFGTREP_raiseStats(int32_t p, int32_t level) {
    if (!known(p)) return;
    const VaskrelData* row = baseRow(p);
    if (!row) return;
    int16_t* stats = GAME.funcs.getPartnerStats(p)->stats;
    // At level 25 the cut is 10, so an hpGrowth of 30 gives 16 to 24 points.
    const int32_t cut = STFGTREP_vitalCuts[vitalTier(level)];
    // The draws come in this order whatever the results: HP, MP, the six
    // battle stats, then the resistances.
    stats[STAT_MAX_HP] = capped(stats[STAT_MAX_HP] + row->hpGrowth - cut + STFGTREP_vitalRandom[draw() % 9], VITAL_MAX);
    stats[STAT_MAX_MP] = capped(stats[STAT_MAX_MP] + row->mpGrowth - cut + STFGTREP_vitalRandom[draw() % 9], VITAL_MAX);
    const int32_t tier = statTier(level);
    for (int i = 0; i < 6; i++)
        stats[STAT_BATTLE + i] =
            capped(stats[STAT_BATTLE + i] + STFGTREP_statGains[tier][growth(row->statGrowth[i]) + draw() % 5], STAT_MAX);
    if (level > RESIST_LEVEL_LAST) return;
    for (int i = 0; i < 7; i++)
        stats[STAT_RESIST + i] =
            capped(stats[STAT_RESIST + i] + STFGTREP_resistGains[growth(row->resistGrowth[i]) + draw() % 4], STAT_MAX);
}

// Returns 1 for one or more levels gained, not their number. Without a base row the experience is
// still stored, but no level can follow.
int32_t STFGTREP_addExp(int32_t p, int32_t exp) {
    if (!known(p)) return 0;
    PartnerStats* s = GAME.funcs.getPartnerStats(p);
    const VaskrelData* row = baseRow(p);
    // Summed in 64 bits so that a large reward cannot wrap before the cap.
    int64_t total = (int64_t)s->exp + exp;
    s->exp = (int32_t)std::min<int64_t>(total, REPORT_EXP_MAX);
    if (!row) return 0;
    int32_t gained = 0;
    for (int32_t level = s->stats[STAT_LEVEL] + 1; level <= REPORT_PARTNER_LEVEL_MAX; level++) {
        // With expRate 10, level 5 gives (5 * 30 - 6) * 10 / 10 + 50 = 194. The total has to
        // exceed this: 194 points stay at level 4, 195 reach level 5.
        const int32_t threshold = (level * (level * level + 5) - 6) * row->expRate / 10 + STFGTREP_levelExp[expTier(level)];
        if (threshold >= s->exp) break;
        s->stats[STAT_LEVEL] = (int16_t)(s->stats[STAT_LEVEL] + 1);
        STFGTREP_raiseStats(p, s->stats[STAT_LEVEL]);
        s->stats[STAT_TP] = capped(s->stats[STAT_TP] + TP_PER_LEVEL, TP_MAX);
        gained = 1;
    }
    return gained;
}

int32_t STFGTREP_addVaskrelExp(int32_t p, int32_t id, int32_t exp) {
    PartnerEntry entry;
    const VaskrelData* row = GET_VASKREL(id);
    if (!known(p) || !row || GAME.funcs.getPartnerEntry(p, id, &entry) < 0) return 0;
    int64_t total = (int64_t)entry.exp + exp;
    entry.exp = (int32_t)std::min<int64_t>(total, REPORT_FORM_EXP_MAX);
    // A form at the top level gains nothing, not even the experience.
    if (entry.level >= REPORT_FORM_LEVEL_MAX) return 0;
    int32_t gained = 0;
    while (true) {
        const int32_t level = entry.level;
        // With expLevel 5, level 4 needs 40 to go up, level 5 needs 40 + 50 = 90 and level 6 needs
        // 140. The experience is a running total that is not spent, and meeting the need exactly
        // is enough.
        const int32_t need = level < row->expLevel ? 10 * level : 10 * (row->expLevel - 1) + 50 * (level - row->expLevel + 1);
        if (entry.exp < need) break;
        entry.level = (int8_t)(level + 1);
        gained = 1;
        if (entry.level > REPORT_FORM_LEVEL_MAX - 1) break;
    }
    GAME.funcs.setPartnerEntry(p, id, &entry);
    return gained;
}

int32_t STFGTREP_getVaskrelExp(int32_t p, int32_t id, int32_t exp, int32_t used) {
    // A partner below level 1 would divide by zero; it counts as level 1.
    int32_t level = known(p) ? GAME.funcs.getPartnerStats(p)->stats[STAT_LEVEL] : 1;
    if (level < 1) level = 1;
    // Both branches give exp / 5 at level 50, so there is no jump. With exp 100 at level 20, n is
    // 50: one used form gets 50, two get 30 each, three get 16 each, before the cap.
    const int32_t n = level <= 50 ? exp * 10 / level : exp / 5;
    int32_t share = used <= 1 ? n : used == 2 ? n * 6 / 10 : n / used;
    if (share <= 0) return 1;
    PartnerEntry entry = {};
    if (known(p)) GAME.funcs.getPartnerEntry(p, id, &entry);
    const VaskrelData* row = GET_VASKREL(id);
    // The caps match the steps in addVaskrelExp, 10 and 50, so a form whose total is still below
    // its next need gains at most one level from a share.
    const int32_t cap = row && entry.level < row->expLevel ? 10 : 50;
    return share > cap ? cap : share;
}

int32_t STFGTREP_addSkill(int32_t p, int32_t id) {
    PartnerEntry entry;
    const VaskrelData* row = GET_VASKREL(id);
    if (!known(p) || !row || GAME.funcs.getPartnerEntry(p, id, &entry) < 0) return 0;
    for (int i = 0; i < 6; i++) {
        // Slot i takes skills[i + 1] but is gated by skillLevels[i]; the two arrays are offset by
        // one.
        const uint16_t skill = row->skills[i + 1];
        if (entry.skills[i] != 0 || skill == 0 || entry.level < row->skillLevels[i]) continue;
        // The sixth skill's mark is the sign bit of the stored int16_t, so that slot reads back
        // negative. The returned id is without the mark.
        entry.skills[i] = (int16_t)(i == 5 ? skill | SKILL_SIXTH : skill);
        GAME.funcs.setPartnerEntry(p, id, &entry);
        return skill;
    }
    return 0;
}

int32_t STFGTREP_learnSkill(int32_t p, int32_t id) {
    PartnerEntry entry;
    const VaskrelData* row = GET_VASKREL(id);
    if (!known(p) || !row || GAME.funcs.getPartnerEntry(p, id, &entry) < 0) return 0;
    // The sixth skill is never learned for good.
    for (int i = 0; i < 5; i++) {
        // Empty and negative slots are passed over, as are those already marked. The mark lies
        // just above the id bits, so masking with SKILL_ID gives back the plain id.
        if (entry.skills[i] <= 0 || (entry.skills[i] & SKILL_LEARNED) || entry.level < row->knownLevels[i]) continue;
        entry.skills[i] = (int16_t)(entry.skills[i] | SKILL_LEARNED);
        GAME.funcs.setPartnerEntry(p, id, &entry);
        return entry.skills[i] & SKILL_ID;
    }
    return 0;
}

// The first rule in list order that passes wins. The new form then counts as owned, so the next
// call moves past it, and it may itself meet another rule's need.
int32_t STFGTREP_learnVaskrel(int32_t p) {
    if (!known(p)) return 0;
    const PcEvolution* list = pcEvolutionList(p, STFGTREP_discEvolutions(p));
    const int32_t count = list ? pcEvolutionCount(p) : 0;
    const int16_t* stats = GAME.funcs.getPartnerStats(p)->stats;
    PartnerEntry owned;
    for (int32_t k = 0; k < count; k++) {
        const PcEvolution& rule = list[k];
        // Rules refer to forms by row number plus one, so 1 is row 0 and 0 is no form.
        const int32_t id = rule.vaskrel > 0 ? pcVaskrelRef(rule.vaskrel - 1)->id : 0;
        if (id <= 0 || GAME.funcs.getPartnerEntry(p, id, &owned) >= 0) continue;
        bool met = true;
        for (int n = 0; n < 2 && met; n++) {
            // A need of 0 is no condition, while a negative one leaves need at 0 and fails the
            // rule.
            if (rule.needs[n][0] == 0) continue;
            const int32_t need = rule.needs[n][0] > 0 ? pcVaskrelRef(rule.needs[n][0] - 1)->id : 0;
            met = need > 0 && GAME.funcs.getPartnerEntry(p, need, &owned) >= 0 && owned.level >= rule.needs[n][1];
        }
        if (met && rule.stat != 0) {
            const int32_t stat = requirementStat(rule.stat);
            met = stat >= 0 && stats[stat] >= rule.value;
        }
        if (!met) continue;
        GAME.funcs.addPartnerEntry(p, id);
        int32_t slots[3];
        GAME.funcs.getPartnerSlots(p, slots);
        // Takes the first slot without a form. When all three are filled they are written back as
        // they were, and the form is just an entry of the partner.
        for (int s = 0; s < 3; s++)
            if (slots[s] < REPORT_FORM_ID_MIN) {
                slots[s] = id;
                break;
            }
        GAME.funcs.setPartnerSlots(p, slots[0], slots[1], slots[2]);
        return id;
    }
    return 0;
}
