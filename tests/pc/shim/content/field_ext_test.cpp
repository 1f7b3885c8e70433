// The field encounters of mods: numbering after the game's rows in load
// order, the row-by-row refusals with their exact lines, and the rows left to
// the table patches.
#include "pc/field_ext.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"
#include "pc/plog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Enemies 0-99 exist; the names "qzk:vaskrel/7" and "b:wolf" are enemies 7 and
// 120.
int enemyOk(int64_t id) { return id >= 0 && (id < 100 || id == 120); }
// Plays the host's name lookup; -1 says that no enemy has the name, which the loader turns into a
// refusal of the row.
int64_t enemyByName(const char* name) {
    if (std::string(name) == "qzk:vaskrel/7") return 7;
    if (std::string(name) == "b:wolf") return 120;
    return -1;
}

// A complete enemy. The five fields are required, so rows that test another fault use this one to
// avoid being refused for a missing field first.
const char kEnemy[] = "{\"enemy\": 5, \"level\": 10, \"hp\": 200, \"mp\": 0, \"strength\": 30}";

// Gives each test its own mods folder and a host that numbers new rows from 300. TearDown undoes
// the loaded rows, the mod list and the log settings, which are global and would reach the next
// test.
class FieldExt : public ::testing::Test {
  protected:
    codec_test::TempDir dir;
    FeHost host = {300, enemyByName, enemyOk};
    void TearDown() override {
        fieldExtReset();
        modsFixtureReset();
        plogSetSettings(0, "");
    }
    // Writes a mod's tables/field_encounters.json with these rows.
    std::string mod(const std::string& name, const std::string& rows) {
        // Calling this again for the same mod overwrites its file. Two tests use that: they call
        // it with no rows to learn the path, then replace the content.
        std::string d = modsFixtureAdd(dir.path, name);
        std::filesystem::create_directories(d + "/tables");
        codec_test::writeFile(d + "/tables/field_encounters.json",
                              "{\"format\": \"field_encounters-v1\", \"rows\": {" + rows + "}}");
        return d + "/tables/field_encounters.json";
    }
    // Loads the mods in the given order and returns what was written to stderr meanwhile, so a
    // test can compare the log as a whole.
    std::string load(const std::vector<std::string>& order) {
        modsFixtureInit(dir.path, order);
        testing::internal::CaptureStderr();
        fieldExtLoad(&host);
        return testing::internal::GetCapturedStderr();
    }
};

// b is loaded before a, so its row gets 300 although a was written first. Row "12" carries no mod
// name: it is left to the table patches, so it neither takes a number nor is refused.
TEST_F(FieldExt, RowsAreNumberedAfterTheGameInLoadOrder) {
    mod("a", std::string("\"12\": {\"ambushChance\": 3}, \"a:first\": {\"enemies\": [") + kEnemy +
                 ", {\"enemy\": \"qzk:vaskrel/7\", \"level\": 1, \"hp\": 1, "
                 "\"mp\": 1, \"strength\": 1}], "
                 "\"rewards\": {\"vaskrelExp\": 9999999, \"exp\": 5, \"money\": "
                 "6}, \"sleep\": 1, \"runAway\": 1}");
    mod("b", std::string("\"b:second\": {\"enemies\": [{\"enemy\": \"b:wolf\", "
                         "\"level\": 99, \"hp\": 32767, "
                         "\"mp\": 32767, \"strength\": 32767}, ") +
                 "{\"enemy\": 0, \"level\": 1, \"hp\": 1, \"mp\": 0, "
                 "\"strength\": 1}], \"kind\": 0, \"ambushChance\": 255}");
    // The summary line needs the mods level; the refusal lines in the tests below come out with
    // the settings at 0.
    plogSetSettings(PLOG_MODS, "tables");
    EXPECT_EQ("[tables] field_encounters: 2 new encounter(s), numbers 300 to 301\n", load({"b", "a"}));
    ASSERT_EQ(2, fieldExtCount());
    EXPECT_EQ(300, fieldExtFirstRow());
    const FeRow* b = fieldExtRow(0);
    const FeRow* a = fieldExtRow(1);
    EXPECT_STREQ("b:second", b->name);
    // mod is the place in the load order, not in the alphabet: b is 0 and a is 1.
    EXPECT_EQ(0, b->mod);
    EXPECT_EQ(120, b->enemy[0].fighter);
    EXPECT_EQ(0,
              b->enemy[1].fighter);  // a later enemy 0 is allowed when the host takes it
    EXPECT_EQ(0, b->kind);
    EXPECT_EQ(255, b->ambushChance);
    EXPECT_EQ(1, a->mod);
    EXPECT_EQ(1, a->kind);  // absent: 1
    EXPECT_EQ(5, a->enemy[0].fighter);
    EXPECT_EQ(10, a->enemy[0].level);
    EXPECT_EQ(7, a->enemy[1].fighter);
    // a gives two enemies, so its third slot must stay zero; the OR checks three of its fields at
    // once.
    EXPECT_EQ(0, a->enemy[2].fighter | a->enemy[2].level | a->enemy[2].hp);
    EXPECT_EQ(9999999, a->vaskrelExp);
    EXPECT_EQ(5, a->exp);
    EXPECT_EQ(6, a->money);
    // One flag for each battle block, in the order fieldExtBlockName gives them: sleep is 3 and
    // runAway is 11, the last one, so index 12 has no name.
    const uint8_t blocks[FE_BLOCKS] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(0, memcmp(blocks, a->blocks, FE_BLOCKS));
    EXPECT_EQ(301, fieldExtNumberOf("a:first"));
    EXPECT_EQ(-1, fieldExtNumberOf("12"));
    EXPECT_EQ(-1, fieldExtNumberOf(nullptr));
    EXPECT_STREQ("b:second", fieldExtNameOf(300));
    // A number is 300 plus the row index, so with two rows 299 and 302 lie just outside on either
    // side.
    EXPECT_EQ(nullptr, fieldExtNameOf(299));
    EXPECT_EQ(nullptr, fieldExtNameOf(302));
    EXPECT_EQ(nullptr, fieldExtRow(2));
    EXPECT_STREQ("sleep", fieldExtBlockName(3));
    EXPECT_STREQ("runAway", fieldExtBlockName(11));
    EXPECT_EQ(nullptr, fieldExtBlockName(12));
    // A load without a host adds nothing and also drops the rows of the load before, so the count
    // falls from 2 to 0.
    EXPECT_EQ(0, fieldExtLoad(nullptr));
    EXPECT_EQ(0, fieldExtCount());
}

// Puts the faulty rows into one file and compares the whole log, so an extra line fails the test
// as surely as a lost one. A bad row must not stop those after it, which is why the good row
// stands last.
TEST_F(FieldExt, EachRefusedRowHasItsLineAndTheRestStays) {
    const std::string e = kEnemy;
    auto row = [](const std::string& name, const std::string& body) { return "\"" + name + "\": " + body; };
    // why is the text after "rejected: "; an empty one marks a row that must load without a line.
    // enemyOk accepts 0, so the refusal of a:zero is the loader's own rule for the first slot.
    // a:ghost and a:big share one text because an unknown name and a number the host turns down
    // end the same way.
    const struct {
        std::string name, body, why;
    } cases[] = {
        {"b:x", "{\"enemies\": [" + e + "]}",
         "the name must be the mod's own folder name (\"a\"), a colon and a key "
         "of a-z, 0-9, - and _"},
        {"a:Upper", "{\"enemies\": [" + e + "]}",
         "the name must be the mod's own folder name (\"a\"), a colon and a key "
         "of a-z, 0-9, - and _"},
        {"a:four", "{\"enemies\": [" + e + ", " + e + ", " + e + ", " + e + "]}",
         "\"enemies\" is a list of 1 to 3 enemies, not a list of 4"},
        {"a:none", "{\"kind\": 2}", "needs \"enemies\" (1 to 3 enemies)"},
        {"a:list", "[1]", "not an object of fields"},
        {"a:odd", "{\"enemies\": [" + e + "], \"boss\": 1}", "unknown field \"boss\""},
        {"a:lv",
         "{\"enemies\": [{\"enemy\": 5, \"level\": 100, \"hp\": 1, \"mp\": 0, "
         "\"strength\": 1}]}",
         "\"level\" must be a whole number from 1 to 99, not 100"},
        {"a:hp",
         "{\"enemies\": [{\"enemy\": 5, \"level\": 1, \"hp\": 0, \"mp\": 0, "
         "\"strength\": 1}]}",
         "\"hp\" must be a whole number from 1 to 32767, not 0"},
        {"a:frac",
         "{\"enemies\": [{\"enemy\": 5, \"level\": 1.5, \"hp\": 1, \"mp\": 0, "
         "\"strength\": 1}]}",
         "\"level\" must be a whole number from 1 to 99, not 1.5"},
        {"a:amb", "{\"enemies\": [" + e + "], \"ambushChance\": 256}",
         "\"ambushChance\" must be a whole number from 0 to 255, not 256"},
        {"a:zero",
         "{\"enemies\": [{\"enemy\": 0, \"level\": 1, \"hp\": 1, \"mp\": 0, "
         "\"strength\": 1}]}",
         "the first enemy cannot be empty (the battle draws its model and HUD "
         "from it)"},
        {"a:who",
         "{\"enemies\": [" + e +
             ", {\"enemy\": \"a:ghost\", \"level\": 1, \"hp\": 1, \"mp\": 0, "
             "\"strength\": 1}]}",
         "enemy 2: \"enemy\" is not an enemy (an original enemy as a number or "
         "\"qzk:vaskrel/<id>\", or a new enemy "
         "\"<mod>:<key>\"; a partner form is no enemy)"},
        {"a:big",
         "{\"enemies\": [{\"enemy\": 40000, \"level\": 1, \"hp\": 1, \"mp\": 0, "
         "\"strength\": 1}]}",
         "enemy 1: \"enemy\" is not an enemy (an original enemy as a number or "
         "\"qzk:vaskrel/<id>\", or a new enemy "
         "\"<mod>:<key>\"; a partner form is no enemy)"},
        {"a:short", "{\"enemies\": [{\"enemy\": 5, \"level\": 1}]}",
         "enemy 1 needs \"enemy\", \"level\", \"hp\", \"mp\" and \"strength\" (a "
         "new battle has no slot to take them "
         "from)"},
        {"a:extra",
         "{\"enemies\": [{\"enemy\": 5, \"level\": 1, \"hp\": 1, \"mp\": 0, "
         "\"strength\": 1, \"x\": 1}]}",
         "enemy 1: unknown field \"x\""},
        {"a:num", "{\"enemies\": [3]}",
         "enemy 1 must be an object {\"enemy\", \"level\", \"hp\", \"mp\", "
         "\"strength\"}"},
        {"a:rw", "{\"enemies\": [" + e + "], \"rewards\": 5}",
         "\"rewards\" must be an object {\"vaskrelExp\", \"exp\", \"money\"}"},
        {"a:rw2", "{\"enemies\": [" + e + "], \"rewards\": {\"gold\": 5}}",
         "\"rewards\": unknown field \"gold\" (\"vaskrelExp\", \"exp\", "
         "\"money\")"},
        {"a:rw3", "{\"enemies\": [" + e + "], \"rewards\": {\"exp\": 1000000}}",
         "\"exp\" must be a whole number from 0 to 999999, not 1000000"},
        {"a:blk", "{\"enemies\": [" + e + "], \"poison\": 2}", "\"poison\" must be a whole number from 0 to 1, not 2"},
        // A field typed wrong is named with the one it is nearest to.
        {"a:typo", "{\"enemies\": [" + e + "], \"ambushChanse\": 3}",
         "unknown field \"ambushChanse\" (did you mean \"ambushChance\"?)"},
        {"a:typo2", "{\"enemies\": [" + e + "], \"sleeep\": 1}", "unknown field \"sleeep\" (did you mean \"sleep\"?)"},
        {"a:typo3", "{\"enemies\": [{\"enemy\": 5, \"levle\": 1, \"hp\": 1, \"mp\": 0, \"strength\": 1}]}",
         "enemy 1: unknown field \"levle\" (did you mean \"level\"?)"},
        {"a:typo4", "{\"enemies\": [" + e + "], \"rewards\": {\"mony\": 5}}",
         "\"rewards\": unknown field \"mony\" (did you mean \"money\"?)"},
        {"a:kept", "{\"enemies\": [" + e + "]}", ""},
    };
    std::string rows, expected;
    const std::string path = mod("a", "");
    for (const auto& c : cases) {
        // Refusals are expected in the order the rows stand in the file, so both strings grow in
        // the same loop.
        rows += (rows.empty() ? "" : ", ") + row(c.name, c.body);
        if (!c.why.empty()) expected += "[tables] " + path + " row \"" + c.name + "\" rejected: " + c.why + "\n";
    }
    mod("a", rows);
    EXPECT_EQ(expected, load({"a"}));
    ASSERT_EQ(1, fieldExtCount());
    EXPECT_STREQ("a:kept", fieldExtRow(0)->name);
}

TEST_F(FieldExt, The1025thRowIsRefusedWhicheverModItComesFrom) {
    std::string a, b;
    // 1000 rows from a leave room for 24 of b's 30: r0 to r23 are taken and r24 is the first to be
    // refused.
    for (int i = 0; i < 1000; i++)
        a += std::string(a.empty() ? "" : ", ") + "\"a:r" + std::to_string(i) + "\": {\"enemies\": [" + kEnemy + "]}";
    for (int i = 0; i < 30; i++)
        b += std::string(b.empty() ? "" : ", ") + "\"b:r" + std::to_string(i) + "\": {\"enemies\": [" + kEnemy + "]}";
    mod("a", a);
    const std::string path = mod("b", b);
    std::string log = load({"a", "b"});
    EXPECT_EQ(1024, fieldExtCount());
    EXPECT_EQ(0u, log.find("[tables] " + path +
                           " row \"b:r24\" rejected: the mods may add 1024 new "
                           "encounters in all\n"))
        << log.substr(0, 300);
    // r24 to r29 are refused one by one, which makes six lines. The last row taken has index 1023,
    // so its number is 300 + 1023 = 1323.
    EXPECT_EQ(6, std::count(log.begin(), log.end(), '\n'));
    EXPECT_EQ(1323, fieldExtNumberOf("b:r23"));
}

TEST_F(FieldExt, FilesThatAreNotEncounterDocumentsAddNothingSilently) {
    // A row {} in a document of the right format would be refused with a line about its missing
    // enemies. The empty log therefore shows that the loader gives up on the document before it
    // looks at the rows.
    const struct {
        const char* text;
    } docs[] = {{"not json"},
                {"{\"format\": \"field_encounters-v2\", \"rows\": {\"a:x\": {}}}"},
                {"{\"format\": \"field_encounters-v1\", \"rows\": {}}"},
                {"{\"format\": \"field_encounters-v1\", \"rows\": []}"},
                {"{\"rows\": {\"a:x\": {}}}"}};
    for (const auto& d : docs) {
        // This sets up the mod and its folders; the file is then replaced with the raw text, since
        // mod() would wrap it in a valid document.
        const std::string path = mod("a", "");
        codec_test::writeFile(path, std::string(d.text));
        EXPECT_EQ("", load({"a"})) << d.text;
        EXPECT_EQ(0, fieldExtCount());
    }
}

}  // namespace
