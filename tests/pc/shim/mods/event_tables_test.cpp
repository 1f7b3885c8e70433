// The event tables patched at start: the game's condition code reads the
// patched rows, mods add special conditions by name, row checks refuse
// harmful rows, and every reference file is a patch that changes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "pc/shim/codec_tools.h"
#include "engine/conditions.h"
#include "engine/game_state.h"
#include "fixtures/mods_fixture.h"
#include "pc/event_tables.h"
#include "pc/plog.h"

namespace {

using codec_test::readFile;
using codec_test::writeFile;

// Feeds JSON patches to the event tables and checks both the log and what the game's condition
// code then does. A test writes files into the folders of mods a and b, calls registerAll, which
// registers the tables and returns what was logged, and then reads the game's arrays, GAME or the
// lookups by name. Those arrays are globals of the process, so the fixture copies them before each
// test and puts them back after it. Registering a second time within one test takes a new tmInit
// first. The names listed here serve as file names and, with "-v1" added, as format strings.
const char* const kTables[] = {"special_conditions", "money_required", "money_gains",
                               "money_losses",       "progress_ranges", "party_stat_thresholds"};

class EventTables : public ::testing::Test {
protected:
    void SetUp() override {
        // The copy goes to &saved itself, which works because special is the first member of the
        // struct. Its size covers SPECIAL_CONDITION_ROWS + 1 entries, one more than the rows.
        memcpy(&saved, SPECIAL_CONDITIONS, sizeof saved.special);
        memcpy(saved.required, MONEY_REQUIRED, sizeof saved.required);
        memcpy(saved.gains, MONEY_GAINS, sizeof saved.gains);
        memcpy(saved.losses, MONEY_LOSSES, sizeof saved.losses);
        memcpy(saved.ranges, PROGRESS_RANGES, sizeof saved.ranges);
        memcpy(saved.thresholds, PARTY_STAT_THRESHOLDS, sizeof saved.thresholds);
        money = GAME.money;
        // The process id keeps test processes that run side by side out of each other's folder;
        // the removal below clears what an earlier process with the same id left behind.
        root = "/tmp/qzk-events-" + std::to_string(getpid());
        std::filesystem::remove_all(root);
        modsFixtureAdd(root + "/mods", "a");
        modsFixtureAdd(root + "/mods", "b");
        modsFixtureInit(root + "/mods", {"a", "b"});
        // With no data folder given, the tests work on patches alone. The reference file test
        // calls tmInit again with a folder to get its files written.
        tmInit(nullptr);
    }
    void TearDown() override {
        tmClear();
        modsFixtureReset();
        // The partner hooks outlive a test, so a lookup set by one test would answer for names in
        // the next.
        gameTablesSetPartnerCount(nullptr);
        gameTablesSetPartnerFind(nullptr);
        memcpy(SPECIAL_CONDITIONS, &saved.special, sizeof saved.special);
        memcpy(MONEY_REQUIRED, saved.required, sizeof saved.required);
        memcpy(MONEY_GAINS, saved.gains, sizeof saved.gains);
        memcpy(MONEY_LOSSES, saved.losses, sizeof saved.losses);
        memcpy(PROGRESS_RANGES, saved.ranges, sizeof saved.ranges);
        memcpy(PARTY_STAT_THRESHOLDS, saved.thresholds, sizeof saved.thresholds);
        GAME.money = money;
        plogSetSettings(0, "");
        std::filesystem::remove_all(root);
    }
    // Writes the patch file of one table, replacing an earlier one of the same mod. Nothing
    // reaches the game's arrays until registerAll runs, so every patch has to be written before
    // it.
    void patch(const char* mod, const char* table, const std::string& text) {
        const std::string dir = root + "/mods/" + mod + "/tables";
        std::filesystem::create_directories(dir);
        writeFile(dir + "/" + table + ".json", text);
    }
    std::string path(const char* mod, const char* table) { return root + "/mods/" + mod + "/tables/" + table + ".json"; }
    // Registers the event tables with stderr captured around that one call, so the returned text
    // holds the messages of this registration and none from before. The count goes out through n
    // when a caller asks for it.
    std::string registerAll(int* n = nullptr) {
        testing::internal::CaptureStderr();
        const int got = gameTablesRegisterEvents();
        if (n) *n = got;
        return testing::internal::GetCapturedStderr();
    }
    // Backup of every array the patches can change. Keep special first, as SetUp copies to the
    // start of the struct.
    struct {
        SpecialCondition special[SPECIAL_CONDITION_ROWS + 1];
        int32_t required[MONEY_STEPS], gains[MONEY_GAIN_STEPS], losses[MONEY_STEPS];
        uint8_t ranges[PROGRESS_RANGE_COUNT][2];
        int32_t thresholds[PARTY_STAT_THRESHOLD_COUNT];
    } saved;
    int32_t money = 0;
    std::string root;
};

TEST_F(EventTables, TheConditionCodeReadsThePatchedRows) {
    patch("a", "money_required", R"({"format": "money_required-v1", "rows": {"0": {"amount": 5000}}})");
    // The key "*" addresses every row and the value "*3" multiplies what is there: gain 0 goes
    // from 100 to 300, and the log counts 8 rows.
    patch("b", "money_gains", R"({"format": "money_gains-v1", "rows": {"*": {"amount": "*3"}}})");
    patch("a", "progress_ranges", R"({"format": "progress_ranges-v1", "rows": {"0": {"min": 50, "max": 60}}})");
    int n = 0;
    const std::string log = registerAll(&n);
    // The count is of tables registered, patched or not: three have a patch here and six are
    // counted.
    EXPECT_EQ(6, n);
    EXPECT_NE(std::string::npos, log.find("[tables] money_required patched by mods/a (1 rows)\n")) << log;
    EXPECT_NE(std::string::npos, log.find("[tables] money_gains patched by mods/b (8 rows)\n")) << log;
    GAME.money = 4000;
    // The second argument is the outcome asked for, and 1 comes back when the condition's outcome
    // equals it. With 4000 against 5000 the condition fails, so asking for 0 gives 1; at exactly
    // 5000 it holds.
    EXPECT_EQ(1, checkSpecialCondition(116, 0)) << "money has index 0: 5000 now";
    GAME.money = 5000;
    EXPECT_EQ(1, checkSpecialCondition(116, 1));
    GAME.money = 0;
    // Row 139 acts instead of testing: it adds the patched gain 0 to the money, 0 + 300.
    checkSpecialCondition(139, 0);  // give index 0
    EXPECT_EQ(300, GAME.money);
    GAME.progress = 55;
    EXPECT_EQ(1, checkSpecialCondition(6, 1)) << "row 6 runs range 0";
}

TEST_F(EventTables, ModSpecialConditionsAreMadeByName) {
    // Stands in for the partner lookup: one name resolves to 3 and any other gives -1, which is
    // what gets the row "mymod:ghost" refused.
    gameTablesSetPartnerFind([](const char* name) -> int32_t { return strcmp(name, "qzk:partner/3") == 0 ? 3 : -1; });
    // Rows with a new name get ids from 0x100 up in file order: rich 0x100, only-arg 0x101,
    // partner 0x102, ghost 0x103. "Bad Name" gets none, and 58 patches a row the game already has.
    patch("a", "special_conditions", R"({"format": "special_conditions-v1", "rows": {
        "mymod:rich": {"primitive": 2, "op": 0, "arg": 3},
        "mymod:only-arg": {"arg": 1},
        "mymod:partner": {"primitive": 1, "op": 1, "arg": "qzk:partner/3"},
        "mymod:ghost": {"primitive": 1, "op": 1, "arg": "other:nobody"},
        "Bad Name": {"primitive": 0},
        "58": {"op": 1}}})");
    // Has to come before registerAll, because the row messages are written while the tables
    // register.
    plogSetSettings(PLOG_MODS, "tables");
    const std::string log = registerAll();
    const std::string p = path("a", "special_conditions");
    EXPECT_NE(std::string::npos, log.find("[tables] special_conditions: \"mymod:rich\" is condition 0x100 (primitive 2, op 0, arg 3)\n")) << log;
    // A mod's own row that fails the check is named with its file, as a row of the game is.
    EXPECT_NE(std::string::npos, log.find("[tables] " + p + " row \"mymod:only-arg\" rejected: its primitive is not one of 0-5 (a new row must give one)\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("special_conditions row mymod:only-arg")) << "said once: " << log;
    EXPECT_NE(std::string::npos, log.find(p + " row \"mymod:ghost\" field \"arg\" rejected: no installed mod defines \"other:nobody\"\n")) << log;
    EXPECT_NE(std::string::npos, log.find(p + " row \"Bad Name\" rejected: no row with that key\n")) << log;
    EXPECT_NE(std::string::npos, log.find("[tables] special_conditions id 58: op 1 (orig 0) by mods/a\n")) << log;
    EXPECT_EQ(0x100, gameSpecialIdOf("mymod:rich"));
    EXPECT_EQ(-1, gameSpecialIdOf("mymod:only-arg"));
    EXPECT_EQ(-1, gameSpecialIdOf("mymod:ghost"));
    // A refused row keeps its number, so partner stays 0x102 although only-arg before it was
    // refused.
    EXPECT_EQ(0x102, gameSpecialIdOf("mymod:partner"));
    // The two lookups differ for a refused row: its name no longer leads to an id, but its id
    // still leads to the name.
    EXPECT_STREQ("mymod:ghost", gameSpecialNameOf(0x103));
    uint8_t check = 0, arg = 0;
    EXPECT_EQ(0, pcSpecialExtRow(0x101, &check, &arg));
    EXPECT_EQ(0, pcSpecialExtRow(0x103, &check, &arg));
    ASSERT_EQ(1, pcSpecialExtRow(0x102, &check, &arg));
    // The check byte holds the primitive in its high four bits and the op in its low four:
    // primitive 1 with op 1 is 0x11, and row 58 below, patched to op 1, reads 0x01. The arg 3
    // comes from the partner lookup.
    EXPECT_EQ(0x11, check);
    EXPECT_EQ(3, arg);
    // The game's condition code runs the mod's row: money index 3 is 4000.
    GAME.money = 3999;
    EXPECT_EQ(1, checkSpecialCondition(0x100, 0));
    GAME.money = 4000;
    EXPECT_EQ(1, checkSpecialCondition(0x100, 1));
    // A refused id counts as a condition that does not hold, so asking for outcome 0 gives 1.
    EXPECT_EQ(1, checkSpecialCondition(0x101, 0)) << "a refused condition does not exist";
    ASSERT_EQ(1, gameSpecialRow(58, &check, &arg));
    EXPECT_EQ(0x01, check);

    // Registering again forgets them.
    tmInit(nullptr);
    patch("a", "special_conditions", R"({"format": "special_conditions-v1", "rows": {}})");
    registerAll();
    EXPECT_EQ(-1, gameSpecialIdOf("mymod:rich"));
    EXPECT_EQ(nullptr, gameSpecialNameOf(0x100));
}

TEST_F(EventTables, The257thConditionIsRefused) {
    std::string rows;
    // Builds 257 valid rows, one more than there are ids for. They run from 0x100 to 0x1FF, so
    // c255 takes the last (0x100 + 255) and c256 is left over.
    for (int i = 0; i < 257; i++)
        rows += std::string(i ? ", " : "") + "\"m:c" + std::to_string(i) + "\": {\"primitive\": 5, \"op\": 0}";
    patch("a", "special_conditions", "{\"format\": \"special_conditions-v1\", \"rows\": {" + rows + "}}");
    const std::string log = registerAll();
    EXPECT_NE(std::string::npos, log.find(path("a", "special_conditions") + " row \"m:c256\" rejected: no installed mod defines that name\n")) << log;
    EXPECT_EQ(0x1FF, gameSpecialIdOf("m:c255"));
    EXPECT_EQ(-1, gameSpecialIdOf("m:c256"));
}

TEST_F(EventTables, RowChecksRefuseAndRestore) {
    // One harmful row and the end of the message it must cause, without the temporary folder in
    // front. Most values lie one past the limit: op 10 where 0-9 is allowed, gain index 8 of 0-7,
    // range 33 of 0-32. The check judges the row as merged: 139 is given only an arg, and its own
    // unpatched op makes it a money give.
    struct Case {
        const char* table;
        const char* rows;
        const char* said;
    } cases[] = {
        {"progress_ranges", R"({"3": {"min": 40, "max": 30}})",
         "/mods/a/tables/progress_ranges.json row 3 rejected: its min is above its max, so the range never holds (use min 0 and max 0 for the unused row)\n"},
        {"special_conditions", R"({"58": {"op": 2}})",
         "/mods/a/tables/special_conditions.json row 58 rejected: an item set row's op is 0 or 1 (the two sets of the European version)\n"},
        {"special_conditions", R"({"16": {"arg": 8}})",
         "/mods/a/tables/special_conditions.json row 16 rejected: this partner op reads partner `arg`, which must be a partner that exists (0-7, and the number of each partner a mod adds)\n"},
        {"special_conditions", R"({"0": {"op": 10}})", "/mods/a/tables/special_conditions.json row 0 rejected: a partner row's op is 0-9\n"},
        {"special_conditions", R"({"116": {"op": 3}})",
         "/mods/a/tables/special_conditions.json row 116 rejected: a money row's op is 0 (has), 1 (give) or 2 (take)\n"},
        {"special_conditions", R"({"139": {"arg": 8}})",
         "/mods/a/tables/special_conditions.json row 139 rejected: this money op reads the amount at index `arg` (has 0-9, give 0-7, take 0-9)\n"},
        {"special_conditions", R"({"6": {"arg": 33}})",
         "/mods/a/tables/special_conditions.json row 6 rejected: a progress range row's `arg` is the range index, 0-32\n"},
        {"special_conditions", R"({"113": {"op": 2}})", "/mods/a/tables/special_conditions.json row 113 rejected: a flag count row's op is 0 or 1\n"},
        {"special_conditions", R"({"19": {"primitive": 6}})", "/mods/a/tables/special_conditions.json row 19 rejected: a field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        tmInit(nullptr);
        // Each case must stand alone. Without this the progress_ranges file of the first case
        // would still be there when the later ones patch special_conditions.
        std::filesystem::remove_all(root + "/mods/a/tables");
        patch("a", c.table, std::string("{\"format\": \"") + c.table + "-v1\", \"rows\": " + c.rows + "}");
        // Taken before registering, so the comparisons below show that a refused row went back to
        // exactly what it was.
        const SpecialCondition before[3] = {SPECIAL_CONDITIONS[0], SPECIAL_CONDITIONS[2], SPECIAL_CONDITIONS[119]};
        uint8_t ranges[PROGRESS_RANGE_COUNT][2];
        memcpy(ranges, PROGRESS_RANGES, sizeof ranges);
        const std::string log = registerAll();
        // The text "a field" occurs only in the last case and works as a marker. There the single
        // value is refused before the row check, so the message names the field and not the row.
        if (strstr(c.said, "a field")) {
            // primitive 6 is outside the field's range 0-5: the field is refused.
            EXPECT_NE(std::string::npos, log.find("field \"primitive\" rejected: 6 is outside 0 to 5")) << log;
        } else {
            EXPECT_NE(std::string::npos, log.find(c.said)) << log;
        }
        EXPECT_EQ(0, memcmp(ranges, PROGRESS_RANGES, sizeof ranges));
        // The rows are keyed by condition id, not by position: the entry for key 58 is the first
        // of the array.
        EXPECT_EQ(0, memcmp(before, SPECIAL_CONDITIONS, sizeof before[0])) << "row 58 stays";
        EXPECT_EQ(0, memcmp(&before[1], &SPECIAL_CONDITIONS[2], sizeof before[1]));
    }
}

TEST_F(EventTables, ReferenceFilesAreAcceptedPatchesThatChangeNothing) {
    const std::string data = root + "/data";
    // Registering with a data folder writes one reference file per table below its tables folder.
    // No patch exists yet, so the files show the game's own values.
    tmInit(data.c_str());
    registerAll();
    const std::string py = codec_test::pythonWith("json");
    for (const char* t : kTables) {
        SCOPED_TRACE(t);
        const std::string ref = data + "/tables/" + t + ".json";
        const codec_test::Bytes bytes = readFile(ref);
        ASSERT_FALSE(bytes.empty());
        // Where Python is found, a second JSON parser has to accept the file too; without it this
        // step is skipped.
        if (!py.empty()) {
            std::string out;
            EXPECT_EQ(0, codec_test::run(py + " -c 'import json,sys; d=json.load(open(sys.argv[1])); print(d[\"format\"])' " + ref, &out)) << out;
            EXPECT_EQ(std::string(t) + "-v1\n", out);
        }
        // The file goes back in unchanged as mod a's patch. The first registration is over, so it
        // takes effect only in the second one below.
        patch("a", t, std::string(bytes.begin(), bytes.end()));
    }
    const codec_test::Bytes special = readFile(data + "/tables/special_conditions.json");
    const std::string text(special.begin(), special.end());
    EXPECT_NE(std::string::npos, text.find("\"labels\": {\n    \"58\": \"item set, op 0, arg 0\""));
    tmInit(nullptr);
    const std::string log = registerAll();
    for (const char* t : kTables) {
        // A patch that changes nothing still counts as one patch; the 0 in the log line is its
        // number of changed rows.
        EXPECT_EQ(1, tmPatchCount(t)) << t << log;
        EXPECT_NE(std::string::npos, log.find(std::string("[tables] ") + t + " patched by mods/a (0 rows)\n")) << log;
    }
    EXPECT_EQ(std::string::npos, log.find("rejected")) << log;
}

}  // namespace
