// Finding the field's encounter and enemy tables: synthetic tables among
// random bytes at random places are found through their shape and the
// battle table's fighters, installed, and refused when a property fails or
// two copies lie on the disc.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/file.h"
#include "fixtures/disc_builder.h"
#include "fixtures/encounter_tables.h"
#include "fixtures/finder_disc.h"
#include "pc/cd_host.h"
#include "pc/disc_finder.h"
#include "pc/data_report.h"
#include "pc/encounter_find.h"
#include "pc/field_data_files.h"
#include "pc/pfs.h"
#include "shared/le_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The battle table: 70-byte records with ids 100-199, then an id 0.
Bytes battleTable() {
    // One record more than there are fighters: ids 100 to 199 fill bytes 0 to 6999, and the last
    // record, at 7000, stays zero and so ends the table.
    Bytes b(101 * 70, 0);
    for (int i = 0; i < 100; i++) leSet16(&b[(size_t)i * 70], (uint16_t)(100 + i));
    return b;
}

using EncTables = EncFixTables;

// Tables of the battle table's fighters.
EncTables encSynthTables(uint32_t seed) {
    std::vector<int32_t> fighters;
    // The same ids as in battleTable(). An enemy whose fighter is not among them makes the search
    // refuse the whole table.
    for (int32_t id = 100; id < 200; id++) fighters.push_back(id);
    return encFixTables(seed, fighters);
}

// This seed is separate from the one that made the tables, so the same tables can be laid into
// different files, and the same pair of seeds gives the same file again.
Bytes withTables(const EncTables& t, uint32_t seed) { return encFixFile(t, seed); }

// Gives each test a small disc and a file table pointing into it. The sector tables, the fighters
// and the installed encounters are global, so they are saved or cleared around each test.
class EncounterFind : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir = discTempDir("encfind"); }
    static void TearDownTestSuite() { discRemoveTree(dir); }
    void SetUp() override {
        oldSectors.assign(FILE_SECTORS, FILE_SECTORS + FILE_COUNT);
        oldCounts.assign(FILE_SECTOR_COUNTS, FILE_SECTOR_COUNTS + FILE_COUNT);
        // No fighters carry over from an earlier test. Tests that scan bytes directly set them
        // first; the disc tests leave that to the start, which has the battle table as file 463.
        efSetFighters(nullptr, 0);
    }
    void TearDown() override {
        finderDiscClose();
        fieldEncountersClear();
        // open() overwrites the global sector tables, so the copies taken in SetUp go back here.
        fileTableSetData(oldSectors.data(), oldCounts.data());
    }
    // A disc with a boot file, the battle table as file 463 and the given files.
    bool open(const std::string& name, const std::vector<Bytes>& files) {
        std::vector<DiscEntry> entries = {discFile("AAA/BTL/TABLE.BIN", battleTable())};
        // The index becomes the file's name, F0.BIN, F1.BIN and so on, which the expected messages
        // below rely on.
        for (size_t i = 0; i < files.size(); i++)
            entries.push_back(discFile("AAA/OVL/F" + std::to_string(i) + ".BIN", files[i]));
        DiscImage img;
        // Returning here leaves the file table as it was, since it is changed only once the disc
        // is open.
        if (!finderDiscOpen(dir, name, entries, &img)) return false;
        // Every other file gets sector 0 and count 0; only 463 points at something on the disc.
        std::vector<int32_t> sectors(FILE_COUNT);
        std::vector<uint16_t> counts(FILE_COUNT);
        sectors[463] = (int32_t)img.placed["AAA/BTL/TABLE.BIN"].lba;
        // 101 records of 70 bytes are 7070 bytes, which at 2048 data bytes a sector need four
        // sectors.
        counts[463] = 4;
        fileTableSetData(sectors.data(), counts.data());
        return true;
    }
    // What start-up reports missing (empty when found).
    static std::string init(const char* cache, int want) {
        // Emptied first so that only this start's notes are returned, and again afterwards so that
        // none reach the next call. The lines are copied out in between.
        dataReportReset();
        EXPECT_EQ(want, pcEncountersInit(cache));
        const std::string missing = dataReportLines(DATA_MISSING);
        dataReportReset();
        return missing;
    }
    static std::string dir;
    std::vector<int32_t> oldSectors;
    std::vector<uint16_t> oldCounts;
};
std::string EncounterFind::dir;

TEST_F(EncounterFind, FoundAtRandomPlacesCachedAndInstalled) {
    const EncTables t = encSynthTables(1);
    const Bytes table = battleTable();
    // Must come before the direct scans below, as the enemy table is recognised by its fighters.
    efSetFighters(table.data(), table.size());
    for (uint32_t round = 0; round < 4; round++) {
        const Bytes b = withTables(t, 10 + round);
        const std::vector<size_t> at = dfScan(efEncounterTable(), b.data(), b.size(), nullptr);
        ASSERT_EQ(1u, at.size()) << round;
        static FieldEncRow rows[FIELD_ENCOUNTERS];
        static BattleEnemy enemies[FIELD_ENEMIES];
        size_t enemiesAt = 0;
        char why[160] = "";
        ASSERT_EQ(1, efDecode(b.data(), b.size(), at[0], rows, enemies, &enemiesAt, why, sizeof why)) << why;
        EXPECT_EQ(0, memcmp(rows, t.rows.data(), sizeof rows));
        EXPECT_EQ(0, memcmp(&enemies[7], &t.enemies[7], sizeof enemies[7]));
    }

    // On a disc, in a random one of two files.
    const std::string cache = dir + "/cache";
    std::vector<Bytes> files = {discPattern(5000, 2), discPattern(7000, 4)};
    const int in = (int)(std::random_device{}() % 2);
    files[(size_t)in] = withTables(t, 3);
    // The file is picked afresh on each run, so a failure has to say which one held the tables.
    SCOPED_TRACE("in file " + std::to_string(in));
    ASSERT_TRUE(open("good", files));
    EXPECT_EQ("", init(cache.c_str(), 1));
    FieldEncounter e{};
    ASSERT_EQ(1, fieldEncounterRead(17, &e));
    EXPECT_EQ(t.rows[17].enemy[0], e.enemies[0]);
    EXPECT_EQ(t.rows[17].kind, e.kind);
    BattleEnemy x{};
    ASSERT_EQ(1, fieldEnemyRead(e.enemies[0], &x));
    EXPECT_EQ(t.enemies[(size_t)e.enemies[0]].strength, x.strength);
    // The field data installed at start-up carries the found tables along.
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, pcFieldDataInit(nullptr));
    testing::internal::GetCapturedStderr();
    // Cleared so that the values of the first read cannot pass for those of the second.
    e = FieldEncounter{};
    ASSERT_EQ(1, fieldEncounterRead(17, &e));
    EXPECT_EQ(t.rows[17].enemy[0], e.enemies[0]);

    // A second start takes the cached place without a search.
    fieldEncountersClear();
    // The count of scanned files is taken before the second start. It must not move, which shows
    // that the answer came from the cache.
    const int scanned = dfScannedFiles();
    finderDiscClose();
    ASSERT_TRUE(open("good", files));
    EXPECT_EQ("", init(cache.c_str(), 1));
    EXPECT_EQ(scanned, dfScannedFiles());
}

TEST_F(EncounterFind, APropertyThatFailsRefusesTheTableWithItsReason) {
    const Bytes table = battleTable();
    efSetFighters(table.data(), table.size());
    // Each case breaks one property of otherwise good tables. The first four spoil an encounter,
    // and the reason tells what is wrong with it; the last three spoil an enemy, and then the
    // reason is only that no enemy table fits.
    struct Case {
        const char* what;
        void (*spoil)(EncTables&);
        const char* reason;
    } cases[] = {
        {"an ambush chance of 5", [](EncTables& t) { t.rows[40].ambushChance = 5; }, "encounter 40 has ambush 5"},
        {"kind 6", [](EncTables& t) { t.rows[41].kind = 6; }, "encounter 41 has ambush"},
        {"a block byte of 2", [](EncTables& t) { t.rows[42].blocks[3] = 2; }, "a block past 1"},
        {"no first enemy", [](EncTables& t) { t.rows[43].enemy[0] = 0; }, "encounter 43 has no first enemy"},
        {"a fighter the battle table lacks", [](EncTables& t) { t.enemies[9].fighter = 99; }, "no enemy table"},
        {"strength 187", [](EncTables& t) { t.enemies[10].strength = 187; }, "no enemy table"},
        {"level 0", [](EncTables& t) { t.enemies[11].level = 0; }, "no enemy table"},
    };
    for (const Case& c : cases) {
        EncTables t = encSynthTables(2);
        c.spoil(t);
        const Bytes b = withTables(t, 20);
        std::string nearest;
        EXPECT_TRUE(dfScan(efEncounterTable(), b.data(), b.size(), &nearest).empty()) << c.what;
        // The place the good table would have: the reason named there, the
        // nearest place (the most encounters held).
        const EncTables good = encSynthTables(2);
        // The same seeds as the spoiled file, 2 for the tables and 20 for the bytes around them,
        // so the place found here is also where the spoiled tables lie.
        const Bytes ok = withTables(good, 20);
        const std::vector<size_t> at = dfScan(efEncounterTable(), ok.data(), ok.size(), nullptr);
        ASSERT_EQ(1u, at.size());
        char place[80];
        snprintf(place, sizeof place, "no place has its shape; nearest place +0x%zx: ", at[0]);
        EXPECT_EQ(0u, nearest.find(place)) << c.what << ": " << nearest;
        EXPECT_NE(std::string::npos, nearest.find(c.reason)) << c.what << ": " << nearest;
        static FieldEncRow rows[FIELD_ENCOUNTERS];
        static BattleEnemy enemies[FIELD_ENEMIES];
        size_t enemiesAt = 0;
        char why[160] = "";
        // Decoding at the known place must fail with the same reason that the scan gives for its
        // nearest place.
        EXPECT_EQ(0, efDecode(b.data(), b.size(), at[0], rows, enemies, &enemiesAt, why, sizeof why)) << c.what;
        EXPECT_NE(nullptr, strstr(why, c.reason)) << c.what << ": " << why;
    }

    // On a disc: both named missing, the battles have no enemies.
    EncTables bad = encSynthTables(2);
    bad.rows[40].ambushChance = 5;
    ASSERT_TRUE(open("bad", {withTables(bad, 21)}));
    const std::string err = init(nullptr, 0);
    // Built again with file seed 21, unspoiled, to learn the offset that the message must name.
    const Bytes ok = withTables(encSynthTables(2), 21);
    const std::vector<size_t> at = dfScan(efEncounterTable(), ok.data(), ok.size(), nullptr);
    ASSERT_EQ(1u, at.size());
    char want[160];
    snprintf(want, sizeof want,
             "FIELDSTG_encounters: no place in any file has its shape; nearest place AAA/OVL/F0.BIN+0x%zx: encounter 40 "
             "has ambush 5",
             at[0]);
    EXPECT_EQ(0u, err.find(want)) << err;
    // The enemies are only reached through the encounters, so one bad encounter loses both tables.
    EXPECT_NE(std::string::npos, err.find("FIELDSTG_enemies: found through FIELDSTG_encounters, which is missing")) << err;
    EXPECT_NE(std::string::npos, err.find("no random battle has an enemy")) << err;
    FieldEncounter e{};
    // Holds both when the read fails and when it gives an encounter without a first enemy.
    EXPECT_EQ(0, fieldEncounterRead(17, &e) && e.enemies[0] != 0);
}

TEST_F(EncounterFind, TwoCopiesAreRefusedAndRandomBytesMissEverything) {
    const EncTables t = encSynthTables(3);
    // The same tables in two files. Their offsets depend on the file seeds, so only the file names
    // and the start of each offset are compared.
    ASSERT_TRUE(open("twice", {withTables(t, 30), withTables(t, 31)}));
    const std::string err = init(nullptr, 0);
    EXPECT_NE(std::string::npos, err.find("FIELDSTG_encounters: two places, none taken: AAA/OVL/F0.BIN+0x")) << err;
    EXPECT_NE(std::string::npos, err.find(" and AAA/OVL/F1.BIN+0x")) << err;
    // The first disc is closed before another is opened in its place.
    finderDiscClose();

    ASSERT_TRUE(open("random", {discPattern(30000, 40), discPattern(20000, 41)}));
    const std::string none = init(nullptr, 0);
    EXPECT_NE(std::string::npos, none.find("no place in any file has its shape")) << none;
}

}  // namespace
