// Finds the report's reward rows and evolution lists on the player's disc.
// Only the rows the game is known to hold are written here; the rest comes
// from the disc, and a candidate is taken only when every known row holds.
#include "pc/report_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/game_tables.h"
#include "pc/pfs.h"
#include "pc/port_paths.h"

namespace {

struct RewardRow {
    int32_t row;
    BattleReward values;
};
// checkRewards uses each row number as an index without a bounds test, so it must stay below
// REPORT_REWARD_ROWS. Row 1's numbers are repeated in scanRewards; change both together.
const RewardRow kRewards[] = {
    {0, {0, 0, 0}},          {1, {12, 120, 240}},     {2, {14, 140, 280}}, {3, {11, 176, 475}},
    {4, {14, 216, 675}},     {5, {27, 268, 645}},     {10, {35, 718, 1490}}, {30, {99, 990, 1980}},
    {262, {94, 2365, 5475}}, {325, {70, 4, 0}},       {334, {47, 235, 470}},
};
// The rows that hold the table's ceilings: row 30 for form experience (99), row 262 for experience
// (2365) and money (5475).
enum { MAX_FORM_EXP_ROW = 30, MAX_EXP_ROW = 262 };

// Partner 0's first record: row 9 (value 10), no form needs, level at least 5.
const PcEvolution kFirstEvolution = {10, {{0, 0}, {0, 0}}, 7, 5};
// The lists name 44 distinct rows; the first naming and the rows' range
// leave one value of slack (9 to 53).
enum { EVOLUTION_LOW = 9, EVOLUTION_HIGH = 53, RULES = EVOLUTION_DISC_RULES, PARTNERS = 8 };

// A reward row is three 32-bit values, 12 bytes; an evolution record is one 32-bit value and six
// 16-bit ones, 16 bytes. Files above 16 MiB are not searched.
enum { kMaxSearched = 16 * 1024 * 1024, REWARD_BYTES = REPORT_REWARD_ROWS * 12, EVOLUTION_BYTES = RT_EVOLUTION_RECORDS * 16 };
const char kMagic[8] = {'Q', 'Z', 'K', 'R', 'E', 'P', 'T', 'B'};
const char kCacheName[] = "report-tables.bin";

// Low byte first. The top byte is made unsigned before the shift, since 0x80 or more shifted by 24
// does not fit an int.
int32_t rd32(const uint8_t* p) { return (int32_t)(p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24)); }
// The cast keeps the sign: bytes FF FF read as -1, which the range checks then refuse.
int16_t rd16(const uint8_t* p) { return (int16_t)(p[0] | (p[1] << 8)); }
void wr32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}
void wr16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

// Returns 0 so that a check can refuse in one statement. The format may use at most two ints; what
// it doesn't use is ignored.
int refuse(char* why, size_t cap, const char* fmt, int a = 0, int b = 0) {
    if (why && cap) snprintf(why, cap, fmt, a, b);
    return 0;
}

bool same(const BattleReward& a, const BattleReward& b) {
    return a.vaskrelExp == b.vaskrelExp && a.exp == b.exp && a.money == b.money;
}

// Returns 1 when the whole table holds and 0 at the first row that doesn't. r must have
// REPORT_REWARD_ROWS rows.
int checkRewards(const BattleReward* r, char* why, size_t cap) {
    // The known rows go first: once they match, rows 30 and 262 hold their known numbers and can
    // serve as ceilings below.
    for (const RewardRow& k : kRewards)
        if (!same(r[k.row], k.values)) return refuse(why, cap, "reward row %d is not the game's", k.row);
    for (int i = 0; i < REPORT_REWARD_ROWS; i++) {
        if (r[i].vaskrelExp < 0 || r[i].exp < 0 || r[i].money < 0) return refuse(why, cap, "reward row %d is negative", i);
        if (r[i].vaskrelExp > r[MAX_FORM_EXP_ROW].vaskrelExp) return refuse(why, cap, "reward row %d gives more form experience than row 30", i);
        if (r[i].exp > r[MAX_EXP_ROW].exp || r[i].money > r[MAX_EXP_ROW].money)
            return refuse(why, cap, "reward row %d gives more than row 262", i);
    }
    return 1;
}

int checkEvolutions(const PcEvolution* e, char* why, size_t cap) {
    const PcEvolution& f = e[0];
    // Compares the whole record, so vaskrel 10, both empty needs, stat 7 and value 5 must all
    // match.
    if (memcmp(&f, &kFirstEvolution, sizeof f) != 0) return refuse(why, cap, "partner 0's first evolution is not the game's");
    // Indexed by the row value itself, hence 54 entries. The range test below stands before
    // seen[v] and keeps the index inside.
    bool seen[EVOLUTION_HIGH + 1] = {};
    for (int k = 0; k < RULES; k++) {
        const int32_t v = e[k].vaskrel;
        if (v < EVOLUTION_LOW || v > EVOLUTION_HIGH || seen[v]) return refuse(why, cap, "evolution %d names row value %d", k, v);
        seen[v] = true;
    }
    // Every partner must list the same values in the same order as partner 0, so record p * RULES
    // + k is compared with record k. For partner 0 that holds by itself, and only its stats and
    // needs are tested.
    for (int p = 0; p < PARTNERS; p++)
        for (int k = 0; k < RULES; k++) {
            const PcEvolution& r = e[p * RULES + k];
            if (r.vaskrel != e[k].vaskrel) return refuse(why, cap, "partner %d's evolution %d is out of order", p, k);
            if (r.stat < 0 || r.stat > 14) return refuse(why, cap, "partner %d's evolution %d needs an unknown stat", p, k);
            // A need is a pair: a form value up to 53 and a number up to 99. A pair of zeros
            // passes, as in the first record, which needs no form.
            for (const auto& n : r.needs)
                if (n[0] < 0 || n[0] > EVOLUTION_HIGH || n[1] < 0 || n[1] > 99)
                    return refuse(why, cap, "partner %d's evolution %d needs an unknown form", p, k);
        }
    return 1;
}

void readRewards(const uint8_t* p, BattleReward* out) {
    for (int i = 0; i < REPORT_REWARD_ROWS; i++, p += 12) out[i] = {rd32(p), rd32(p + 4), rd32(p + 8)};
}

// Reads 16 bytes a record: vaskrel at 0, the two need pairs at 4 and 8, stat at 12, value at 14.
// serialize writes the same layout, so the two must change together.
void readEvolutions(const uint8_t* p, PcEvolution* out) {
    for (int i = 0; i < RT_EVOLUTION_RECORDS; i++, p += 16) {
        PcEvolution& e = out[i];
        e.vaskrel = rd32(p);
        e.needs[0][0] = rd16(p + 4);
        e.needs[0][1] = rd16(p + 6);
        e.needs[1][0] = rd16(p + 8);
        e.needs[1][1] = rd16(p + 10);
        e.stat = rd16(p + 12);
        e.value = rd16(p + 14);
    }
}

// Takes the first place that passes checkRewards. out and found change only then, so a near match
// leaves no trace in them.
void scanRewards(const uint8_t* bytes, size_t len, ReportTables* out, unsigned* found) {
    if (len < REWARD_BYTES) return;
    // Static keeps the table off the stack, but calls share it, so two scans must not run at once.
    static BattleReward rows[REPORT_REWARD_ROWS];
    // Only offsets that are a multiple of 4 are tried, and the bound keeps a whole table's bytes
    // ahead of o.
    for (size_t o = 0; o + REWARD_BYTES <= len; o += 4) {
        // Row 1 first: the cheapest test that rules almost every place out.
        if (rd32(bytes + o + 12) != 12 || rd32(bytes + o + 16) != 120 || rd32(bytes + o + 20) != 240) continue;
        readRewards(bytes + o, rows);
        if (!checkRewards(rows, nullptr, 0)) continue;
        memcpy(out->rewards, rows, sizeof rows);
        *found |= RT_REWARDS;
        return;
    }
}

void scanEvolutions(const uint8_t* bytes, size_t len, ReportTables* out, unsigned* found) {
    if (len < EVOLUTION_BYTES) return;
    static PcEvolution records[RT_EVOLUTION_RECORDS];
    for (size_t o = 0; o + EVOLUTION_BYTES <= len; o += 4) {
        // A quick test on three fields of the first record; its needs and all the other records
        // are left to checkEvolutions.
        if (rd32(bytes + o) != kFirstEvolution.vaskrel || rd16(bytes + o + 12) != kFirstEvolution.stat ||
            rd16(bytes + o + 14) != kFirstEvolution.value)
            continue;
        readEvolutions(bytes + o, records);
        if (!checkEvolutions(records, nullptr, 0)) continue;
        memcpy(out->evolutions, records, sizeof records);
        *found |= RT_EVOLUTIONS;
        return;
    }
}

// Skips a null, empty or oversized file, and one that can't be read. The buffer from pfsDiscRead
// is freed here, so the scan has to copy out what it keeps.
void searchFile(const PfsFile* f, ReportTables* out, unsigned* found) {
    if (!f || f->size == 0 || f->size > kMaxSearched) return;
    uint8_t* bytes = pfsDiscRead(f->lba, f->size);
    if (!bytes) return;
    reportTablesScan(bytes, f->size, out, found);
    free(bytes);
}

// Tries the boot file first, then the others in list order until both tables are found. The result
// may hold one bit or none.
unsigned searchDisc(ReportTables* out) {
    unsigned found = 0;
    const PfsFile* boot = pcDiscBootFile();
    searchFile(boot, out, &found);
    // The first call only counts and the second fills the list. A count of zero or less leaves the
    // vector empty, and the loop below does nothing.
    const int n = pfsList(nullptr, nullptr, 0);
    std::vector<const PfsFile*> files((size_t)(n > 0 ? n : 0));
    if (n > 0) pfsList(nullptr, files.data(), n);
    for (const PfsFile* f : files) {
        if (found == RT_ALL) break;
        if (f != boot) searchFile(f, out, &found);
    }
    return found;
}

// Both tables are written whole even when one was not found; the found bits stored with them tell
// which one counts.
std::vector<uint8_t> serialize(uint64_t hash, const ReportTables* t, unsigned found) {
    std::vector<uint8_t> pay(REWARD_BYTES + EVOLUTION_BYTES);
    uint8_t* p = pay.data();
    for (const BattleReward& r : t->rewards) {
        wr32(p, (uint32_t)r.vaskrelExp);
        wr32(p + 4, (uint32_t)r.exp);
        wr32(p + 8, (uint32_t)r.money);
        p += 12;
    }
    for (const PcEvolution& e : t->evolutions) {
        wr32(p, (uint32_t)e.vaskrel);
        wr16(p + 4, (uint16_t)e.needs[0][0]);
        wr16(p + 6, (uint16_t)e.needs[0][1]);
        wr16(p + 8, (uint16_t)e.needs[1][0]);
        wr16(p + 10, (uint16_t)e.needs[1][1]);
        wr16(p + 12, (uint16_t)e.stat);
        wr16(p + 14, (uint16_t)e.value);
        p += 16;
    }
    return pcDiscCacheFrame(kMagic, hash, found, pay);
}

// A refusal is only printed. The caller's found bits stay as they are, and the other table is
// still installed.
void install(const ReportTables* t, unsigned found) {
    char why[160] = "";
    if ((found & RT_REWARDS) && STFGTREP_installRewards(t->rewards, REPORT_REWARD_ROWS, why, sizeof why) != 0)
        fprintf(stderr, "disc: the battle rewards were refused: %s\n", why);
    if ((found & RT_EVOLUTIONS) && STFGTREP_installEvolutions(t->evolutions, RT_EVOLUTION_RECORDS, why, sizeof why) != 0)
        fprintf(stderr, "disc: the evolution lists were refused: %s\n", why);
}

ReportTables gTables;

}  // namespace

// A table already found is not looked for again, so over several files the first match stays.
// found must be set before the first call.
void reportTablesScan(const uint8_t* bytes, size_t len, ReportTables* out, unsigned* found) {
    if (!bytes || !out || !found) return;
    if (!(*found & RT_REWARDS)) scanRewards(bytes, len, out, found);
    if (!(*found & RT_EVOLUTIONS)) scanEvolutions(bytes, len, out, found);
}

// Tests only the tables named in what, so what = 0 passes.
int reportTablesCheck(const ReportTables* t, unsigned what, char* why, size_t cap) {
    if ((what & RT_REWARDS) && !checkRewards(t->rewards, why, cap)) return 0;
    if ((what & RT_EVOLUTIONS) && !checkEvolutions(t->evolutions, why, cap)) return 0;
    return 1;
}

// searched tells a cache that was read from one that wasn't, which the return value can't: 0 may
// also mean an earlier search that found nothing. out is left alone when the read fails.
unsigned reportTablesLoad(const char* path, uint64_t discHash, ReportTables* out, int* searched) {
    if (searched) *searched = 0;
    std::vector<uint8_t> pay;
    uint32_t found = 0;
    if (!pcDiscCacheRead(path, kMagic, discHash, REWARD_BYTES + EVOLUTION_BYTES, &pay, &found)) return 0;
    readRewards(pay.data(), out->rewards);
    readEvolutions(pay.data() + REWARD_BYTES, out->evolutions);
    if (searched) *searched = 1;
    return found & RT_ALL;
}

int reportTablesSave(const char* path, uint64_t discHash, const ReportTables* t, unsigned found) {
    return pcDiscCacheWrite(path, serialize(discHash, t, found));
}

// Does nothing without an open disc. Otherwise it takes the tables from the cache or by a search,
// installs those found and returns their bits.
unsigned pcReportTablesInit(const char* cacheDir) {
    if (!pfsDiscIsOpen()) return 0;
    const uint64_t hash = pcDiscTreeHash();
    const std::string cached = cacheDir ? pcDiscCachePath(cacheDir, kCacheName) : std::string();
    int searched = 0;
    unsigned found = cached.empty() ? 0 : reportTablesLoad(cached.c_str(), hash, &gTables, &searched);
    // A cached table must still hold every known row.
    if (searched && !reportTablesCheck(&gTables, found, nullptr, 0)) searched = 0;
    // Also reached when a cached table failed the check; found is then replaced by the new
    // search's bits.
    if (!searched) {
        found = searchDisc(&gTables);
        // Saved even when a table is missing, so that a disc without it is not searched again at
        // each start.
        if (!cached.empty()) {
            portMkdirs(cacheDir);
            if (!reportTablesSave(cached.c_str(), hash, &gTables, found))
                fprintf(stderr, "disc: cannot write %s; the disc will be searched again next time\n", cached.c_str());
        }
    }
    if (found != RT_ALL)
        fprintf(stderr, "disc: %s not found on the disc; %s\n",
                found == RT_REWARDS ? "the partners' evolution lists were"
                : found == RT_EVOLUTIONS ? "the battle rewards were"
                                         : "the battle rewards and the partners' evolution lists were",
                found == RT_REWARDS ? "partners learn no new forms"
                : found == RT_EVOLUTIONS ? "won battles pay nothing"
                                         : "won battles pay nothing and partners learn no new forms");
    install(&gTables, found);
    return found;
}
