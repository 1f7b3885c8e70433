// Finds the report's reward rows and evolution lists on the player's disc
// through the table finder. Only the rows the game is known to hold are
// written here; the rest comes from the disc, and a candidate is taken only
// when every known row holds and no other place does.
#include "pc/report_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/data_report.h"
#include "pc/disc_finder.h"
#include "pc/pfs.h"
#include "shared/le_bytes.h"

namespace {

struct RewardRow {
    int32_t row;
    BattleReward values;
};
const RewardRow kRewards[] = {
    {0, {0, 0, 0}},          {1, {12, 120, 240}},     {2, {14, 140, 280}}, {3, {11, 176, 475}},
    {4, {14, 216, 675}},     {5, {27, 268, 645}},     {10, {35, 718, 1490}}, {30, {99, 990, 1980}},
    {262, {94, 2365, 5475}}, {325, {70, 4, 0}},       {334, {47, 235, 470}},
};
enum { MAX_FORM_EXP_ROW = 30, MAX_EXP_ROW = 262 };

// Partner 0's first record: row 9, no form needs, level at least 5. Whether
// "row 9" is the record's value (a row number plus 1) or the row itself is
// not certain, so its value may be 10 or 9: the lists then name 10-53 or
// 9-52, and the range below takes either.
const PcEvolution kFirstEvolution = {10, {{0, 0}, {0, 0}}, 7, 5};
enum { EVOLUTION_LOW = 9, EVOLUTION_HIGH = 53, RULES = EVOLUTION_DISC_RULES, PARTNERS = 8 };

int reportRefuse(char* why, size_t cap, const char* fmt, int a = 0, int b = 0) {
    if (why && cap) snprintf(why, cap, fmt, a, b);
    return 0;
}

bool same(const BattleReward& a, const BattleReward& b) {
    return a.vaskrelExp == b.vaskrelExp && a.exp == b.exp && a.money == b.money;
}

int checkRewards(const BattleReward* r, char* why, size_t cap) {
    for (const RewardRow& k : kRewards)
        if (!same(r[k.row], k.values)) return reportRefuse(why, cap, "reward row %d is not the game's", k.row);
    for (int i = 0; i < REPORT_REWARD_ROWS; i++) {
        if (r[i].vaskrelExp < 0 || r[i].exp < 0 || r[i].money < 0)
            return reportRefuse(why, cap, "reward row %d is negative", i);
        if (r[i].vaskrelExp > r[MAX_FORM_EXP_ROW].vaskrelExp)
            return reportRefuse(why, cap, "reward row %d gives more form experience than row 30", i);
        if (r[i].exp > r[MAX_EXP_ROW].exp || r[i].money > r[MAX_EXP_ROW].money)
            return reportRefuse(why, cap, "reward row %d gives more than row 262", i);
    }
    return 1;
}

int checkEvolutions(const PcEvolution* e, char* why, size_t cap) {
    PcEvolution f = e[0];
    if (f.vaskrel == kFirstEvolution.vaskrel - 1) f.vaskrel = kFirstEvolution.vaskrel;
    if (memcmp(&f, &kFirstEvolution, sizeof f) != 0)
        return reportRefuse(why, cap, "partner 0's first evolution is not the game's");
    bool seen[EVOLUTION_HIGH + 1] = {};
    for (int k = 0; k < RULES; k++) {
        const int32_t v = e[k].vaskrel;
        if (v < EVOLUTION_LOW || v > EVOLUTION_HIGH || seen[v])
            return reportRefuse(why, cap, "evolution %d names row value %d", k, v);
        seen[v] = true;
    }
    for (int p = 0; p < PARTNERS; p++)
        for (int k = 0; k < RULES; k++) {
            const PcEvolution& r = e[p * RULES + k];
            if (r.vaskrel != e[k].vaskrel)
                return reportRefuse(why, cap, "partner %d's evolution %d is out of order", p, k);
            if (r.stat < 0 || r.stat > 14)
                return reportRefuse(why, cap, "partner %d's evolution %d needs an unknown stat", p, k);
            for (const auto& n : r.needs)
                if (n[0] < 0 || n[0] > EVOLUTION_HIGH || n[1] < 0 || n[1] > 99)
                    return reportRefuse(why, cap, "partner %d's evolution %d needs an unknown form", p, k);
        }
    return 1;
}

void readRewards(const uint8_t* p, BattleReward* out) {
    for (int i = 0; i < REPORT_REWARD_ROWS; i++, p += 12) out[i] = {leS32(p), leS32(p + 4), leS32(p + 8)};
}

void readEvolutions(const uint8_t* p, PcEvolution* out) {
    for (int i = 0; i < RT_EVOLUTION_RECORDS; i++, p += 16) {
        PcEvolution& e = out[i];
        e.vaskrel = leS32(p);
        e.needs[0][0] = leS16(p + 4);
        e.needs[0][1] = leS16(p + 6);
        e.needs[1][0] = leS16(p + 8);
        e.needs[1][1] = leS16(p + 10);
        e.stat = leS16(p + 12);
        e.value = leS16(p + 14);
    }
}

int checkRewardPlace(const DfTable*, const uint8_t* file, size_t, size_t at, char* why, size_t cap) {
    static BattleReward rows[REPORT_REWARD_ROWS];
    readRewards(file + at, rows);
    return checkRewards(rows, why, cap);
}

int checkEvolutionPlace(const DfTable*, const uint8_t* file, size_t, size_t at, char* why, size_t cap) {
    static PcEvolution records[RT_EVOLUTION_RECORDS];
    readEvolutions(file + at, records);
    return checkEvolutions(records, why, cap);
}

// The known reward rows and partner 0's first record, as telling values.
const DfTable* const* reportTables() {
    static DfTell rewardTells[3 * sizeof kRewards / sizeof kRewards[0]];
    static const DfTell evolutionTells[] = {
        {0, 12, 2, (uint32_t)kFirstEvolution.stat}, {0, 14, 2, (uint32_t)kFirstEvolution.value}, {0, 4, 4, 0},
        {0, 8, 4, 0}};
    static const DfTable rewards = {"STFGTREP_rewards", 12, REPORT_REWARD_ROWS, 4, rewardTells,
                                    (int)(sizeof rewardTells / sizeof rewardTells[0]), checkRewardPlace, nullptr, -1,
                                    "won battles pay nothing"};
    static const DfTable evolutions = {"STFGTREP_evolutionLists", 16, RT_EVOLUTION_RECORDS, 4, evolutionTells,
                                       (int)(sizeof evolutionTells / sizeof evolutionTells[0]), checkEvolutionPlace,
                                       nullptr, -1, "partners learn no new forms"};
    static const DfTable* const tables[2] = {&rewards, &evolutions};
    // Row 1 first: the cheapest test that rules almost every place out.
    int n = 0;
    for (int pass = 0; pass < 2; pass++)
        for (const RewardRow& k : kRewards) {
            if ((k.row == 1) != (pass == 0)) continue;
            const int32_t v[3] = {k.values.vaskrelExp, k.values.exp, k.values.money};
            for (int f = 0; f < 3; f++) rewardTells[n++] = {k.row, (uint16_t)(4 * f), 4, (uint32_t)v[f]};
        }
    return tables;
}

void install(const ReportTables* t, unsigned found) {
    char why[160] = "";
    const DfTable* const* tables = reportTables();
    if ((found & RT_REWARDS) && STFGTREP_installRewards(t->rewards, REPORT_REWARD_ROWS, why, sizeof why) != 0)
        dataReportNote(tables[0]->name, DATA_MISSING, std::string("refused: ") + why);
    if ((found & RT_EVOLUTIONS) && STFGTREP_installEvolutions(t->evolutions, RT_EVOLUTION_RECORDS, why, sizeof why) != 0)
        dataReportNote(tables[1]->name, DATA_MISSING, std::string("refused: ") + why);
}

ReportTables gReportTables;

}  // namespace

void reportTablesScan(const uint8_t* bytes, size_t len, ReportTables* out, unsigned* found) {
    if (!bytes || !out || !found) return;
    const DfTable* const* tables = reportTables();
    if (!(*found & RT_REWARDS)) {
        const std::vector<size_t> at = dfScan(tables[0], bytes, len, nullptr);
        if (at.size() == 1) readRewards(bytes + at[0], out->rewards), *found |= RT_REWARDS;
    }
    if (!(*found & RT_EVOLUTIONS)) {
        const std::vector<size_t> at = dfScan(tables[1], bytes, len, nullptr);
        if (at.size() == 1) readEvolutions(bytes + at[0], out->evolutions), *found |= RT_EVOLUTIONS;
    }
}

int reportTablesCheck(const ReportTables* t, unsigned what, char* why, size_t cap) {
    if ((what & RT_REWARDS) && !checkRewards(t->rewards, why, cap)) return 0;
    if ((what & RT_EVOLUTIONS) && !checkEvolutions(t->evolutions, why, cap)) return 0;
    return 1;
}

const DfTable* rtStatGainsTable() {
    static DfTell tells[6 * 9];
    static const DfTable t = {"STFGTREP_statGains", 9 * 4, 6, 4, tells, 6 * 9, nullptr, nullptr, -1,
                              "the report's other tables are looked for in every file"};
    // Taken once, at start, before any mod patches the rows.
    if (tells[0].width == 0)
        for (int i = 0; i < 6 * 9; i++) tells[i] = {i / 9, (uint16_t)(i % 9 * 4), 4, (uint32_t)STFGTREP_statGains[i / 9][i % 9]};
    return &t;
}

unsigned pcReportTablesInit(const char* cacheDir) {
    if (!pfsDiscIsOpen()) return 0;
    // The stat gains, given whole, pin the report's overlay: the rewards and
    // the evolution lists are looked for only inside it.
    const DfTable* gains = rtStatGainsTable();
    DfFind pin;
    dfSearch(&gains, 1, cacheDir, &pin);
    dfReport(&gains, 1, &pin);
    const int32_t overlay = pin.state == DF_FOUND ? dfFileNumber(pin.file) : -1;
    pin = DfFind();
    const DfTable* const* described = reportTables();
    DfTable pinned[2] = {*described[0], *described[1]};
    for (DfTable& t : pinned) t.inFile = overlay;
    const DfTable* tables[2] = {&pinned[0], &pinned[1]};
    DfFind f[2];
    dfSearch(tables, 2, cacheDir, f);
    dfReport(tables, 2, f);
    unsigned found = 0;
    if (f[0].state == DF_FOUND) readRewards(f[0].bytes.data() + f[0].at, gReportTables.rewards), found |= RT_REWARDS;
    if (f[1].state == DF_FOUND)
        readEvolutions(f[1].bytes.data() + f[1].at, gReportTables.evolutions), found |= RT_EVOLUTIONS;
    // Without the rewards won battles pay nothing, without the lists partners
    // learn no new forms; the summary names what is missing.
    install(&gReportTables, found);
    return found;
}
