// The reward rows and evolution lists of the player's disc. They are kept
// outside the report's restored data: they are installed once at start-up,
// after that data's first snapshot, and must survive every entry of the mode.
#include "battle/report.h"

#include <cstdio>
#include <cstring>

#include "pc/partner_registry.h"

namespace {

// Records lie flat, one partner after another: rule r of partner p is at p * EVOLUTION_DISC_RULES
// + r. The error text below and STFGTREP_discEvolutions both depend on this order.
constexpr int32_t EVOLUTION_RECORDS = (int32_t)GAME_DISC_PARTNERS * (int32_t)EVOLUTION_DISC_RULES;
constexpr int32_t STAT_KINDS = 15;

BattleReward gRewards[REPORT_REWARD_ROWS];
bool gHaveRewards;
PcEvolution gEvolutions[EVOLUTION_RECORDS];
bool gHaveEvolutions;

// Returns -1 so that an installer can pass it straight on. A null buffer or a zero size drops the
// text but not the failure, and snprintf cuts a long message to fit.
int32_t refuse(char* why, size_t cap, const char* fmt, int a = 0, int b = 0) {
    if (why && cap) snprintf(why, cap, fmt, a, b);
    return -1;
}

}  // namespace

int32_t STFGTREP_installRewards(const BattleReward* rows, int32_t count, char* why, size_t cap) {
    if (!rows || count != REPORT_REWARD_ROWS) return refuse(why, cap, "the rewards hold %d rows, not %d", count, REPORT_REWARD_ROWS);
    if (rows[0].vaskrelExp || rows[0].exp || rows[0].money) return refuse(why, cap, "reward row 0 is not empty");
    for (int32_t i = 0; i < count; i++)
        if (rows[i].vaskrelExp < 0 || rows[i].exp < 0 || rows[i].money < 0)
            return refuse(why, cap, "reward row %d holds a negative amount", i);
    // Nothing is copied until every row has passed, so a refused table leaves the rows already
    // installed in force.
    memcpy(gRewards, rows, sizeof gRewards);
    gHaveRewards = true;
    return 0;
}

int32_t STFGTREP_installEvolutions(const PcEvolution* lists, int32_t count, char* why, size_t cap) {
    if (!lists || count != EVOLUTION_RECORDS)
        return refuse(why, cap, "the evolution lists hold %d records, not %d", count, EVOLUTION_RECORDS);
    for (int32_t i = 0; i < count; i++) {
        const PcEvolution& e = lists[i];
        if (e.vaskrel < 1 || e.stat < 0 || e.stat >= STAT_KINDS || e.needs[0][0] < 0 || e.needs[1][0] < 0)
            return refuse(why, cap, "evolution record %d of partner %d is malformed", i % EVOLUTION_DISC_RULES,
                          i / EVOLUTION_DISC_RULES);
    }
    memcpy(gEvolutions, lists, sizeof gEvolutions);
    gHaveEvolutions = true;
    // The registry gets a pointer to the copy made here, not to the caller's lists.
    pcEvolutionSetOriginal(gEvolutions);
    return 0;
}

void STFGTREP_clearTables() {
    // Only the flags drop; the arrays keep their bytes, but the accessors return null until the
    // next install.
    gHaveRewards = false;
    gHaveEvolutions = false;
    pcEvolutionSetOriginal(nullptr);
}

const BattleReward* STFGTREP_rewardRow(int32_t encounter) {
    // Encounter 0 is valid and gives the empty row; null means no table or a number out of range.
    if (!gHaveRewards || encounter < 0 || encounter >= REPORT_REWARD_ROWS) return nullptr;
    return &gRewards[encounter];
}

BattleReward* STFGTREP_rewardRows() { return gHaveRewards ? gRewards : nullptr; }

PcEvolution* STFGTREP_evolutionLists() { return gHaveEvolutions ? gEvolutions : nullptr; }

const PcEvolution* STFGTREP_discEvolutions(int32_t p) {
    if (!gHaveEvolutions || p < 0 || p >= GAME_DISC_PARTNERS) return nullptr;
    return gEvolutions + p * EVOLUTION_DISC_RULES;
}
