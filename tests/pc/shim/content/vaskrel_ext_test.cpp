// The creature kind over synthetic creature rows (ids 100..154, rows 52..54
// the placeholders) and synthetic fighters, battle and effects files built by
// an independent python writer: changes of originals merged over mods, new
// creatures with their rows, links and evolutions, the rebuilt files read
// back by the same python, placements, the slot probe and the describe.
#include "pc/vaskrel_ext.h"

#include "battle/battle_mode/battle.h"
#include "battle/report.h"
#include "engine/content.h"
#include "field/encounters.h"
#include "pc/ext_tables.h"
#include "pc/field_ext.h"
#include "pc/partner_registry.h"
#include "pc/pfs.h"
#include "pc/vaskrel_internal.h"
#include "pc/plog.h"
#include "pc/tech_ext.h"
#include "shared/battle_records.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"
#include "pc/shim/model_bake_sources.h"
#include "pc/model_bake.h"
#include "pc/pfs.h"
#include "pc/port_paths.h"
#include "qzk_test_paths.h"
#include "src/engine/game/content_fixture.h"
#include "shared/le_bytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using codec_test::TempDir;

std::string gFiles;  // the folder of the python-built disc files
// Virtual files are numbered from here on, so a test can tell one from a disc file and foretell
// its number: the first one made is 3000, the next 3001.
enum { VIRTUAL_BASE = 3000 };

// Handed over as a plain function, which is why the folder is a global. The caller frees the
// buffer. A missing file gives null and leaves `len` alone, while an empty file gives a real
// one-byte allocation with length 0, so that the two can be told apart.
uint8_t* readDisc(int32_t file, int32_t* len) {
    std::ifstream in(gFiles + "/" + std::to_string(file) + ".bin", std::ios::binary);
    if (!in) return nullptr;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint8_t* out = static_cast<uint8_t*>(malloc(bytes.size() ? bytes.size() : 1));
    memcpy(out, bytes.data(), bytes.size());
    *len = (int32_t)bytes.size();
    return out;
}

void vaskrelWriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary and closes at the end of its statement, so the whole text is
    // written out before the loader runs.
    std::ofstream(path, std::ios::binary) << text;
}

class VaskrelExt : public ::testing::Test {
  protected:
    TempDir dir;
    std::string root, log, py;
    // Eight lists of 44 evolutions, one after another: list p starts at p * 44.
    PcEvolution evolutions[8 * 44] = {};

    // The order counts: python writes the disc files before anything reads them, and the content
    // rows are installed before the enemy table and the fighters are handed over. Without python
    // the test is skipped rather than failed.
    void SetUp() override {
        pfsInit(nullptr, VIRTUAL_BASE);  // no disc: virtual files only
        py = codec_test::pythonWith("struct");
        if (py.empty()) GTEST_SKIP() << "no python3";
        root = dir.file("mods");
        gFiles = dir.file("disc");
        std::filesystem::create_directories(gFiles);
        std::string out;
        ASSERT_EQ(codec_test::run(py + " " + QZK_SOURCE_DIR + "/tests/pc/shim/vaskrel_files.py build " + gFiles, &out), 0)
            << out;
        qzktest::installSyntheticGame();
        // One table object serves all tests and is filled afresh each time, so changes a test made
        // to its rows don't reach the next.
        static auto tables = std::make_unique<qzktest::SyntheticContent>();
        *tables = qzktest::SyntheticContent();
        // Row r is creature 100 + r. Slot 2 gets technique 7 at level 3, with `skills` indexed by
        // the slot and `skillLevels` by the slot minus one. Blast forms are row numbers counted
        // from 1, so 1..5 mean creatures 100..104. Family runs 0..3, which makes 9 a value that no
        // original has.
        for (int r = 0; r < VASKREL_ROWS; r++) {
            tables->vaskrel[r].family = (uint8_t)(r % 4);
            tables->vaskrel[r].skills[2] = 7;
            tables->vaskrel[r].skillLevels[1] = 3;
            for (int t = 0; t < 5; t++) tables->vaskrel[r].blastForms[t] = (uint8_t)(t + 1);
        }
        // Technique t plays script (t - 1) % 18, so technique 5 needs slot 4 and technique 6 slot
        // 5. The skill and probe tests count on this.
        for (int i = 0; i < TECH_ROWS; i++) tables->techs[i].script = (uint8_t)(i % 18);
        GameContent c = tables->content();
        ASSERT_EQ(gameContentInstall(&c), 0);
        for (PcEvolution& e : evolutions) e.vaskrel = 1;
        pcEvolutionSetOriginal(evolutions);
        vaskrelExtSetDiscReader(readDisc);
        techExtSetFighterProbe(pcFighterSlotProbe);
        int32_t len = 0;
        // Each buffer is freed right after its setter returns, so the setters must not hold on to
        // the pointer.
        uint8_t* table = readDisc(BATTLE_TABLE_FILE, &len);
        vaskrelExtSetEnemyTable(table, (size_t)len);
        free(table);
        uint8_t* fighters = readDisc(VASKREL_FIGHTERS_FILE, &len);
        vaskrelExtSetFighters(fighters, (size_t)len);
        free(fighters);
    }
    // gtest runs TearDown even when SetUp skipped, so these calls must also work when little was
    // set up. The creatures are undone first, then the tables, readers and files they were built
    // from.
    void TearDown() override {
        vaskrelExtReset();
        vaskrelExtSetEnemyTable(nullptr, 0);
        vaskrelExtSetFighters(nullptr, 0);
        vaskrelExtSetDiscReader(nullptr);
        vaskrelExtSetFileResolver(nullptr);
        techExtSetFighterProbe(nullptr);
        pfsShutdown();
        pcEvolutionSetOriginal(nullptr);
        qzktest::installSyntheticGame();
        modsFixtureReset();
        plogSetSettings(0, "");
    }
    // Called again for the same name by the helpers below, so a mod can be built up from several
    // folders. It returns the mod's folder.
    std::string mod(const std::string& name) {
        return modsFixtureAdd(root, name, "{\"format\": \"mod-v1\", \"kind\": \"content\"}");
    }
    // The members follow the format key, so they have to begin with a comma; those for `creature`
    // must not. The returned path is the one that messages name.
    std::string change(const std::string& name, const std::string& folder, const std::string& members) {
        const std::string path = mod(name) + "/vaskrel/" + folder + "/vaskrel.json";
        vaskrelWriteFile(path, "{\"format\": \"vaskrel-vaskrel-v1\"" + members + "}");
        return path;
    }
    std::string creature(const std::string& name, const std::string& key, const std::string& members) {
        const std::string path = mod(name) + "/vaskrel/" + key + "/vaskrel.json";
        vaskrelWriteFile(path, "{\"format\": \"vaskrel-vaskrel-v1\", \"title\": {\"eng\": \"T\"}, " + members + "}");
        return path;
    }
    // Returns the number of creatures and placements taken and replaces `log`; `rebuilt` later
    // adds to it.
    int load(const std::vector<std::string>& order) { return modsFixtureLoad(root, order, vaskrelExtLoad, &log); }
    bool logged(const std::string& line) const { return log.find(line) != std::string::npos; }
    static int16_t enemyField(const uint8_t* row, int off) { return (int16_t)(row[off] | row[off + 1] << 8); }
    // Reference k (model, motions, effects) of info row index of a side (0
    // partners, 1 enemies) of a rebuilt fighters file.
    static uint32_t rowRef(const uint8_t* f, int side, int index, int k) {
        const uint32_t table = leU32(f + 8 + 4 * side);
        return leU32(f + table + (side ? 72 : 196) * index + 4 * k);
    }
    // A virtual file written out for the python reader; its path.
    std::string saveVirtual(int32_t file, const std::string& name) {
        int32_t len = 0;
        const uint8_t* bytes = pfsResolve(file, &len, 0, nullptr);
        std::ofstream(dir.file(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes), len);
        return dir.file(name);
    }
    // The output alone decides: callers compare it with "ok\n", so a run that ends with other
    // output shows its text in the test's message.
    std::string python(const std::string& args) {
        std::string out;
        codec_test::run(py + " " + QZK_SOURCE_DIR + "/tests/pc/shim/vaskrel_files.py " + args, &out);
        return out;
    }
    // The rebuilt fighters file written out for the python reader, its lines
    // added to the log.
    std::string rebuilt(const std::string& name, uint8_t** f) {
        size_t len = 0;
        ::testing::internal::CaptureStderr();
        *f = vaskrelExtBuildFighters(&len);
        log += ::testing::internal::GetCapturedStderr();
        if (*f) std::ofstream(dir.file(name), std::ios::binary).write(reinterpret_cast<char*>(*f), (std::streamsize)len);
        return dir.file(name);
    }
};

TEST_F(VaskrelExt, ChangesMergeByteByByteAndTheLaterModWins) {
    const std::string a = change("a", "d100",
                                 ", \"partner\": {\"hp\": 90, \"mp\": 80, \"stats\": {\"speed\": 500}, \"family\": 3}");
    change("b", "d100", ", \"partner\": {\"hp\": 91, \"stats\": {\"strength\": 7}}");
    // Two files for one creature count as one change. Both give "stats", yet each key is merged on
    // its own: strength 7 comes from b, speed 500 from a, while hp, set by both, is b's 91.
    ASSERT_EQ(load({"a", "b"}), 1) << log;
    const VaskrelData* v = pcVaskrelRef(0);
    EXPECT_EQ(v->hp, 91);
    EXPECT_EQ(v->mp, 80);
    EXPECT_EQ(v->battleStats[0], 7);
    EXPECT_EQ(v->battleStats[4], 500);
    EXPECT_EQ(v->family, 3);
    EXPECT_EQ(v->battleStats[1], 2);  // untouched
    // The reset brings back the fixture's values, hp 40 and speed 5, not the values of the mod
    // that lost.
    vaskrelExtReset();
    EXPECT_EQ(pcVaskrelRef(0)->hp, 40);
    EXPECT_EQ(pcVaskrelRef(0)->battleStats[4], 5);
}

// A field of one creature's facet that two mods set is said with the mod that
// wins; a creature is a partner form or an enemy, so another mod's change of
// the facet it is not is refused and is no override, and neither is one
// field of two creatures.
TEST_F(VaskrelExt, AFieldTwoModsSetIsSaidOnlyForOneFacetOfOneCreature) {
    const struct {
        const char* name;
        const char *aFolder, *a, *bFolder, *b;
        std::string said;  // "" when nothing is said to win
        std::string refused;
    } cases[] = {
        {"one partner field", "d100", R"("partner": {"hp": 90})", "d100", R"("partner": {"hp": 91})",
         "vaskrel/d100/vaskrel.json \"partner\" \"hp\"", ""},
        {"one enemy field", "d200", R"("enemy": {"stats": {"attack": 9}})", "d200",
         R"("enemy": {"stats": {"attack": 10}})", "vaskrel/d200/vaskrel.json \"enemy\" \"stats\"", ""},
        {"a partner form's partner and enemy changes", "d100", R"("partner": {"resistances": {"0": 5}})", "d100",
         R"("enemy": {"resistances": {"0": 7}})", "",
         "vaskrel \"qzk:vaskrel/100\" facet \"enemy\" rejected: this Vaskrel is a partner form, use \"partner\"\n"},
        {"an enemy's enemy and partner changes", "d200", R"("enemy": {"resistances": {"0": 5}})", "d200",
         R"("partner": {"resistances": {"0": 7}})", "",
         "vaskrel \"qzk:vaskrel/200\" facet \"partner\" rejected: this Vaskrel is an enemy, use \"enemy\"\n"},
        {"one field of two creatures", "d100", R"("partner": {"hp": 90})", "d101", R"("partner": {"hp": 91})", "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a mods folder of its own, marked with its index, because the helpers only
        // add files and one case's mods would otherwise still be there for the next.
        root = dir.file(std::string("mods_") + c.aFolder + "_" + c.bFolder + "_" + std::to_string(&c - cases));
        vaskrelExtReset();
        change("a", c.aFolder, std::string(", ") + c.a);
        const std::string b = change("b", c.bFolder, std::string(", ") + c.b);
        load({"a", "b"});
        const size_t wins = log.find(" wins over ");
        if (c.said.empty()) {
            EXPECT_EQ(std::string::npos, wins) << log;
        } else {
            const std::string line = "[mods] " + c.said + ": mods/b wins over mods/a (the later in the load order)\n";
            EXPECT_TRUE(logged(line)) << line << log;
            // A second " wins over " is searched for from just after the first, so the override
            // has to be said exactly once.
            EXPECT_EQ(std::string::npos, log.find(" wins over ", wins + 1)) << log;
        }
        if (!c.refused.empty()) {
            EXPECT_TRUE(logged("[vaskrel] " + b + " " + c.refused)) << log;
        }
    }
}

TEST_F(VaskrelExt, RefusalsDropOnlyWhatTheyName) {
    const std::string p = change("m", "d101",
                                 ", \"partner\": {\"family\": 9, \"hp\": 256, \"colour\": 1, \"stats\": {\"luck\": 1},"
                                 " \"skills\": {\"3\": {\"tech\": 3, \"level\": 0}, \"4\": {\"tech\": 6, \"level\": 12},"
                                 " \"7\": {\"tech\": 1}}}, \"enemy\": {\"hp\": 1}, \"other\": 1");
    const std::string e = change("m", "d200", ", \"enemy\": {\"techs\": {\"1\": 0, \"2\": 0}, \"item\": 9,"
                                              " \"stats\": {\"attack\": 999}}");
    const std::string ph = change("m", "d152", ", \"partner\": {\"hp\": 1}");
    const std::string none = change("m", "d470", ", \"enemy\": {\"item\": 1}");
    const std::string wrong = change("m", "d002", ", \"partner\": {\"hp\": 1}");
    const std::string list = change("m", "d102", ", \"partner\": {\"stats\": [1, 2], \"hp\": 2}");
    // Three creatures take a change: 101, 200 and 102. The folders for 152, 470 and 002 are
    // refused as a whole, while in the others each bad field falls alone: 102 loses "stats" and is
    // still counted for its hp.
    ASSERT_EQ(load({"m"}), 3) << log;
    const std::string f = "[vaskrel] " + p + " vaskrel \"qzk:vaskrel/101\" ";
    for (const std::string& line : {
             f + "field \"family\" rejected: 9 is not a value any original partner form has (it indexes a game table)\n",
             f + "field \"hp\" rejected: a whole number 0..255, not 256\n",
             f + "field \"colour\" rejected: unknown field (nameId, the AI and the like are not editable)\n",
             f + "field \"stats.luck\" rejected: unknown key\n",
             f + "field \"skills.3\" rejected: \"level\" must be 1..99, not 0\n",
             f + "field \"skills.7\" rejected: the slot is 1..6\n",
             f + "facet \"enemy\" rejected: this Vaskrel is a partner form, use \"partner\"\n",
             f + "key \"other\" rejected: use \"partner\" or \"enemy\"\n",
             "[vaskrel] " + e + " vaskrel \"qzk:vaskrel/200\" field \"techs.1\" rejected: 0 is not a technique (the "
                 "first one cannot be 0, 1..443, \"qzk:tech/<id>\" or \"<mod>:<key>\")\n",
             "[vaskrel] " + ph + " vaskrel \"qzk:vaskrel/152\" rejected: it is an empty placeholder row of the partner "
                 "table\n",
             "[vaskrel] " + none + " vaskrel \"qzk:vaskrel/470\" rejected: no such Vaskrel\n",
             "[vaskrel] " + wrong + " rejected: d002 is not an original Vaskrel (d003..d470)\n",
             "[vaskrel] " + list + " vaskrel \"qzk:vaskrel/102\" field \"stats\" rejected: an object of values, not "
                 "[...]\n",
         })
        EXPECT_TRUE(logged(line)) << line << log;
    const VaskrelData* v = pcVaskrelRef(1);
    EXPECT_EQ(v->skills[3], 0);  // slot 3 dropped whole: the base has no technique there
    // Slot 4 is good and is kept although slots 3 and 7 of the same object are refused. Its level
    // stands at index 3, one below the slot.
    EXPECT_EQ(v->skills[4], 6);
    EXPECT_EQ(v->skillLevels[3], 12);
    EXPECT_EQ(v->family, 1);
    EXPECT_EQ(vaskrelExtEnemyPatchCount(), 1);
    // Enemy changes reach the table only as the game reads it.
    int32_t len = 0;
    uint8_t* table = readDisc(BATTLE_TABLE_FILE, &len);
    // The patch is written into the buffer handed over, after the table has been read, so the disc
    // file keeps its values. Rows are 70 bytes and creature 200 is row 0: item at byte 2,
    // techniques at 8 and 10, attack at 14.
    vaskrelExtPatchBattleTable(table, (size_t)len);
    EXPECT_EQ(enemyField(table, 8), 1);   // slot 1 kept
    EXPECT_EQ(enemyField(table, 10), 0);  // slot 2 cleared
    EXPECT_EQ(enemyField(table, 2), 9);
    EXPECT_EQ(enemyField(table, 14), 999);
    EXPECT_EQ(enemyField(table + 70, 2), 8);  // another enemy untouched
    free(table);
}

TEST_F(VaskrelExt, NewCreaturesGetRowsIdsLinksAndRebuiltFiles) {
    change("a", "d100", ", \"partner\": {\"hp\": 99}");
    creature("a", "zeta", "\"base\": 200, \"item\": 3, \"model\": 201");
    creature("a", "alpha", "\"base\": \"qzk:vaskrel/100\", \"mp\": 77, \"blastForms\": [\"qzk:vaskrel/101\","
                           " \"a:beta\", \"qzk:vaskrel/103\", \"qzk:vaskrel/104\", \"qzk:vaskrel/105\"],"
                           " \"pairPartner\": \"a:beta\", \"evolution\": {\"partner\": 2, \"needs\": [{\"vaskrel\":"
                           " \"a:beta\", \"level\": 5}], \"value\": 9}");
    // "beta" names an enemy's fighter, an enemy as a blast form and an evolution without a
    // partner. Each is refused on its own, so it still becomes a creature, with its base's model
    // and forms and no evolution.
    creature("a", "beta", "\"base\": 101, \"model\": \"qzk:vaskrel/200\", \"blastForms\": [\"a:zeta\", \"x\", \"x\","
                          " \"x\", \"x\"], \"evolution\": {\"stat\": \"speed\", \"value\": 3}");
    const std::string gamma = creature("a", "gamma", "\"base\": 152");
    plogSetSettings(PLOG_MODS, "vaskrel");
    // Four are taken: the change of 100 and the new alpha, beta and zeta. "gamma" is dropped
    // whole, since its base 152 is a placeholder row.
    ASSERT_EQ(load({"a"}), 4) << log;
    // New ids follow the last original, 470, in the order of the names, although zeta was written
    // first. Partner forms and enemies share the one run of numbers.
    EXPECT_EQ(vaskrelExtNewId("a:alpha"), 471);
    EXPECT_EQ(vaskrelExtNewId("a:beta"), 472);
    EXPECT_EQ(vaskrelExtNewId("a:zeta"), 473);
    EXPECT_STREQ(vaskrelExtNewName(473), "a:zeta");
    EXPECT_EQ(vaskrelExtIsPartner(471), 1);
    EXPECT_EQ(vaskrelExtIsPartner(473), 0);
    EXPECT_EQ(vaskrelExtBaseOf(471), 100);
    EXPECT_EQ(vaskrelExtNameId(471), 251);
    EXPECT_EQ(vaskrelExtNameId(473), 253);
    EXPECT_EQ(vaskrelExtNameId(200), 300);
    // A row reference is the row index plus one: 103 is row 3 and gives 4, and beta is row 56, the
    // second after the 55 originals, and gives 57. An enemy has no partner row, hence -1.
    EXPECT_EQ(vaskrelExtRowRef("a:beta"), 57);
    EXPECT_EQ(vaskrelExtRowRef("qzk:vaskrel/103"), 4);
    EXPECT_EQ(vaskrelExtRowRef("a:zeta"), -1);
    // The new form copies the base as it was before the mod's change of it.
    const VaskrelData* alpha = pcVaskrelRef(55);
    EXPECT_EQ(alpha->id, 471);
    EXPECT_EQ(alpha->hp, 40);
    EXPECT_EQ(alpha->mp, 77);
    EXPECT_EQ(pcVaskrelNameId(alpha), 251);
    EXPECT_EQ(pcVaskrelRef(0)->hp, 99);
    EXPECT_EQ(pcVaskrelBlast(alpha, 1), 57);
    EXPECT_EQ(pcVaskrelBlast(alpha, 4), 6);
    EXPECT_EQ(pcVaskrelPair(alpha), 57);
    EXPECT_EQ(pcVaskrelBlast(pcVaskrelRef(56), 0), 1);  // "x" is no form: the base's stay
    // Alpha adds one entry to the 44 of list 2, while beta's evolution, without a "partner", adds
    // none. The added entry is the last one and refers to alpha and beta by the row references 56
    // and 57.
    EXPECT_EQ(pcEvolutionCount(2), 45);
    const PcEvolution* list = pcEvolutionList(2, evolutions + 2 * 44);
    EXPECT_EQ(list[44].vaskrel, 56);
    EXPECT_EQ(list[44].needs[0][0], 57);
    EXPECT_EQ(list[44].needs[0][1], 5);
    EXPECT_EQ(list[44].value, 1);  // no stat: the value is 1
    for (const std::string& line : {
             std::string("evolution rejected: it needs a \"partner\"\n"),
             std::string("vaskrel \"a:beta\" field \"model\" rejected: an original partner form (a number or "
                         "\"qzk:vaskrel/<id>\"), not \"qzk:vaskrel/200\"; the model of an enemy has another layout\n"),
             "[vaskrel] " + gamma + " vaskrel \"a:gamma\" rejected: \"base\" qzk:vaskrel/152 is not a partner form or an "
                 "enemy (a new Vaskrel copies a partner form's row or an enemy's battle table row)\n",
             std::string("field \"blastForms\" rejected: entry 1 \"a:zeta\" is not a partner form; the base's stay\n"),
         })
        EXPECT_TRUE(logged(line)) << line << log;
    // The rebuilt files, read back by the independent reader.
    size_t len460 = 0, len463 = 0;
    uint8_t* f460 = vaskrelExtBuildFighters(&len460);
    uint8_t* f463 = vaskrelExtBuildBattleTable(&len463);
    ASSERT_TRUE(f460 && f463);
    // The four original enemies fill rows 0..3, so zeta is row 4, at byte 4 * 70 = 280. Its item
    // is the 3 that the mod gave instead of the base's.
    EXPECT_EQ(enemyField(f463 + 4 * 70, 2), 3);
    std::ofstream(dir.file("r460.bin"), std::ios::binary).write(reinterpret_cast<char*>(f460), (std::streamsize)len460);
    std::ofstream(dir.file("r463.bin"), std::ios::binary).write(reinterpret_cast<char*>(f463), (std::streamsize)len463);
    free(f460);
    free(f463);
    std::string out;
    // Each argument gives the id, the original whose fighter is expected, and the side. 472 shows
    // 101, as its model was refused and the base's stayed, and 473 shows 201, the model it asked
    // for, not its base 200.
    codec_test::run(py + " " + QZK_SOURCE_DIR + "/tests/pc/shim/vaskrel_files.py check " + gFiles + " " +
                        dir.file("r460.bin") + " " + dir.file("r463.bin") + " 471:100:p 472:101:p 473:201:e",
                    &out);
    EXPECT_EQ(out, "ok\n");
    vaskrelExtReset();
    EXPECT_EQ(pcVaskrelRowCount(), VASKREL_ROWS);
    EXPECT_EQ(vaskrelExtNewCount(), 0);
}

// A new creature's fields stand beside "base", as a change's stand inside
// "partner" or "enemy"; the wrapper written as for a change is refused with
// where its fields go, and the flat fields of the same creature are taken.
// A new creature's folder named like an original's change with its number
// cut short (d52 for d052) is a new creature without a base: its refusal
// names the folder the change needed, an original's folder alone.
TEST_F(VaskrelExt, AnOriginalsFolderCutShortIsToldTheFolderAChangeNeeds) {
    const struct {
        const char* key;
        const char* base;  // the "base" member, "" for none
        const char* said;  // after the refusal's range
    } cases[] = {
        {"d52", "", "; a change of Vaskrel 52 is the folder d052"},
        {"d3", "", "; a change of Vaskrel 3 is the folder d003"},  // the first original
        {"d2", "", ""},                                             // below the originals
        {"d99", "", "; a change of Vaskrel 99 is the folder d099"},
        {"d0052", "", ""},  // more figures than a folder of an original has
        {"d", "", ""},
        {"d5a", "", ""},
        {"e52", "", ""},
        {"d60", "\"base\": 471, ", ", not 471; a change of Vaskrel 60 is the folder d060"},
    };
    // The nine cases go into one mod, so one load has to refuse each by itself and give each its
    // own ending.
    for (const auto& c : cases) creature("m", c.key, std::string(c.base) + "\"hp\": 5");
    EXPECT_EQ(load({"m"}), 0) << log;
    // The expected text ends with the newline, so a case with an empty `said` also proves that no
    // hint follows the range.
    for (const auto& c : cases)
        EXPECT_TRUE(logged(root + "/m/vaskrel/" + c.key + "/vaskrel.json vaskrel \"m:" + c.key +
                           "\" rejected: \"base\" must be an original Vaskrel id (3..470)" + c.said + "\n"))
            << c.key << "\n"
            << log;
}

TEST_F(VaskrelExt, ANewCreaturesFieldsStandAtTheTopNotInAFacet) {
    const struct {
        const char* key;
        const char* members;
        const char* refused;  // the wrapper refused, or null
        int hp, mp;           // of the new form's row
    } kCases[] = {
        {"flat", "\"base\": 100, \"hp\": 91, \"mp\": 12", nullptr, 91, 12},
        {"wrapped", "\"base\": 100, \"partner\": {\"hp\": 91}, \"mp\": 12", "partner", 40, 12},
        {"enemywrap", "\"base\": 100, \"enemy\": {\"hp\": 91}", "enemy", 40, -1},
    };
    std::vector<std::string> paths;
    for (const auto& c : kCases) paths.push_back(creature("a", c.key, c.members));
    ASSERT_EQ(load({"a"}), 3) << log;
    for (size_t i = 0; i < std::size(kCases); i++) {
        const auto& c = kCases[i];
        SCOPED_TRACE(c.key);
        // For a case without a refusal the line is put together with an empty key and must then be
        // absent from the log; one comparison covers both kinds of case.
        const std::string line = "[vaskrel] " + paths[i] + " vaskrel \"a:" + c.key + "\" field \"" +
                                 (c.refused ? c.refused : "") +
                                 "\" rejected: a new Vaskrel gives its fields at the top of vaskrel.json, beside "
                                 "\"base\" (\"" + (c.refused ? c.refused : "") +
                                 "\" holds them only in a change of an original, vaskrel/d<nnn>)\n";
        EXPECT_EQ(logged(line), c.refused != nullptr) << line << log;
        const int32_t id = vaskrelExtNewId(("a:" + std::string(c.key)).c_str());
        const VaskrelData* row = nullptr;
        // Three new forms take rows 55..57 in the order of their names, not of the cases, so the
        // row is found by its id: "enemywrap" comes first, then "flat" and "wrapped".
        for (int r = 55; r < 58; r++)
            if (pcVaskrelRef(r) && pcVaskrelRef(r)->id == id) row = pcVaskrelRef(r);
        ASSERT_NE(row, nullptr);
        // A refused wrapper costs its own fields only: "wrapped" keeps the base's hp 40, yet its
        // mp 12 beside the wrapper is taken. An mp of -1 in the table means that it isn't
        // compared.
        EXPECT_EQ(row->hp, c.hp);
        if (c.mp >= 0) {
            EXPECT_EQ(row->mp, c.mp);
        }
    }
    EXPECT_FALSE(logged("unknown field")) << log;
}

TEST_F(VaskrelExt, OwnFightersGetInfoRowsAfterTheRowsInUse) {
    // "from" names the fighter whose info row is copied; the other keys replace parts of that
    // copy. Here "motions" is refused for its file 0, so the motions of 102 stay, while model,
    // effects, height and distance are replaced.
    creature("a", "own1", "\"base\": 100, \"model\": {\"from\": 102, \"model\": {\"file\": 900, \"entry\": 3},"
                          " \"effects\": \"qzk:vaskrel/101\", \"height\": -5, \"distance\": 7, \"fill\": 1,"
                          " \"motions\": {\"file\": 0}, \"colour\": 2, \"heigth\": 1}");
    creature("a", "own2", "\"base\": 200, \"model\": {\"from\": 203, \"motions\": {\"file\": 901}}");
    // An enemy can't take a partner's info row; the two sides' rows have different sizes, 72 and
    // 196 bytes. The refused "from" falls back to the base's fighter 201.
    creature("a", "own3", "\"base\": 201, \"model\": {\"from\": 100}");
    // A partner form's model in an enemy's row: the template's stays.
    creature("a", "own4", "\"base\": 200, \"model\": {\"from\": 201, \"model\": \"qzk:vaskrel/100\"}");
    ASSERT_EQ(load({"a"}), 4) << log;
    for (const std::string& line : {
             std::string("field \"model.motions\" rejected: {\"file\": 1..65535 or a name, \"entry\": 0..65535} or "
                         "\"qzk:vaskrel/<id>\"\n"),
             std::string("field \"model.colour\" rejected: unknown key (from, model, motions, effects, scripts, fill, "
                         "height, distance)\n"),
             std::string("field \"model.heigth\" rejected: unknown key (did you mean \"height\"?)\n"),
             std::string("field \"model.from\" rejected: an original enemy (a number or \"qzk:vaskrel/<id>\"), not 100\n"),
             std::string("vaskrel \"a:own4\" field \"model.model\" rejected: an original enemy's fighter (a number or "
                         "\"qzk:vaskrel/<id>\"), not \"qzk:vaskrel/100\", whose fighter is of the other side\n"),
         })
        EXPECT_TRUE(logged(line)) << line << log;
    size_t len = 0;
    uint8_t* f = vaskrelExtBuildFighters(&len);
    ASSERT_NE(f, nullptr);
    // own1: the partner table moved after the entries, its row after the eight in use.
    const uint32_t partners = (uint32_t)(f[8] | f[9] << 8 | f[10] << 16 | f[11] << 24);
    // The eight original rows have the indexes 0..7, so the first own row is number 8. The length
    // is checked before any field of it is read.
    const uint8_t* row = f + partners + 196 * 8;
    ASSERT_LE(partners + 196 * 9, len);
    EXPECT_EQ(leU32(row), 900u << 16 | 3);
    // The template's own motions, since the mod's were refused: file 700, entry 2. The effects
    // below are 101's, file 500 entry 1.
    EXPECT_EQ(leU32(row + 4), 700u << 16 | 2);
    EXPECT_EQ(leU32(row + 8), 500u << 16 | 1);
    EXPECT_EQ(enemyField(row, 16), 7);
    EXPECT_EQ(enemyField(row, 24), -5);
    std::ofstream(dir.file("o460.bin"), std::ios::binary).write(reinterpret_cast<char*>(f), (std::streamsize)len);
    free(f);
    std::string out;
    // "-" is given where another test names the rebuilt battle table. ":own" expects an info row
    // of its own, and all four have one, including own3 and own4, whose refused parts come from
    // 201.
    codec_test::run(py + " " + QZK_SOURCE_DIR + "/tests/pc/shim/vaskrel_files.py check " + gFiles + " " +
                        dir.file("o460.bin") + " - 471:102:p:own 472:203:e:own 473:201:e:own 474:201:e:own",
                    &out);
    EXPECT_EQ(out, "ok\n");
}

// Null here means that nothing has to be rebuilt, not a failure. A new partner form needs the
// fighters file alone; the battle table holds enemies, so it is rebuilt just for a new one of
// those.
TEST_F(VaskrelExt, NoNewEnemyBuildsNoBattleTableAndNoNewCreatureNeitherFile) {
    size_t len = 0;
    ASSERT_EQ(load({}), 0);
    EXPECT_EQ(vaskrelExtBuildFighters(&len), nullptr);
    EXPECT_EQ(vaskrelExtBuildBattleTable(&len), nullptr);
    creature("a", "one", "\"base\": 100");
    ASSERT_EQ(load({"a"}), 1) << log;
    EXPECT_EQ(vaskrelExtBuildBattleTable(&len), nullptr);
    uint8_t* f = vaskrelExtBuildFighters(&len);
    EXPECT_NE(f, nullptr);
    free(f);
}

// Model sources baked by the real baker from the mods' vaskrel/<key>/model/
// folders (the small one-bone box with an idle clip in slots 0 and 1), served
// as virtual files from 2382 on, baked archives cached per test.
class VaskrelSource : public VaskrelExt {
  protected:
    TempDir cache;
    // The base SetUp may have skipped, and a skip returns only from that function, so it is asked
    // for here. The cache folder must be set before portPathsReset, so that the paths are worked
    // out with it, and pfsInit then starts the virtual numbers at 2382 instead of 3000.
    void SetUp() override {
        VaskrelExt::SetUp();
        if (IsSkipped()) return;
        setenv("QZK_CACHE_DIR", cache.path.c_str(), 1);
        portPathsReset();
        pfsInit(nullptr, 2382);
        modelsReset();
    }
    // The creatures go first, then the models they drew. pfsShutdown has already run in the base,
    // so it must bear a second call, and the variable is cleared before the paths are reset, or
    // the next test would find this one's folder.
    void TearDown() override {
        VaskrelExt::TearDown();
        modelsReset();
        pfsClearVirtualFiles();
        pfsShutdown();
        unsetenv("QZK_CACHE_DIR");
        portPathsReset();
    }
    // The box as mod m's source <key>, with extra members in its model.json.
    void source(const std::string& m, const std::string& key, const std::string& members) {
        const std::string folder = mod(m) + "/vaskrel/" + key + "/model";
        std::filesystem::create_directories(folder);
        std::filesystem::copy(bake_test::sources() + "/basic", folder, std::filesystem::copy_options::recursive);
        std::ifstream in(folder + "/model.json");
        std::string meta((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        vaskrelWriteFile(folder + "/model.json", meta.substr(0, meta.rfind('}')) + members + "}");
    }
    // The rebuilt fighters file, with what the build logged.
    std::vector<uint8_t> build(std::string* lines) {
        size_t len = 0;
        testing::internal::CaptureStderr();
        uint8_t* f = vaskrelExtBuildFighters(&len);
        *lines = testing::internal::GetCapturedStderr();
        std::vector<uint8_t> out(f, f + (f ? len : 0));
        free(f);
        return out;
    }
};

TEST_F(VaskrelSource, ABakedSourceIsTheCreaturesModelAndMotions) {
    // hero: no "model", its folder's source taken; given: "model" names a
    // fighter, so its folder's source is not used; foe: a source whose
    // template and effects donor do not fit; miss: an unknown source.
    source("a", "hero", ", \"template\": 102, \"effects\": \"qzk:vaskrel/101\", "
                        "\"info\": {\"distance\": 7, \"height\": -5}");
    source("a", "plain", ", \"template\": \"qzk:vaskrel/102\", \"effects\": 999");
    source("a", "given", "");
    creature("a", "hero", "\"base\": 100");
    const std::string given = creature("a", "given", "\"base\": 101, \"model\": 103");
    const std::string foe = creature("a", "foe", "\"base\": 200, \"model\": \"a:plain\"");
    const std::string miss = creature("a", "miss", "\"base\": 100, \"model\": \"a:nothing\"");
    // The four creatures are foe, given, hero and miss. "plain" has a model folder but no
    // vaskrel.json, so it is a source for others to name and no creature. The refusals here cost a
    // part of the model, not the creature.
    ASSERT_EQ(load({"a"}), 4) << log;
    for (const std::string& line : {
             given + " vaskrel \"a:given\": the model/ folder beside it is ignored for it, as \"model\" gives its "
                     "fighter (leave \"model\" out to draw the folder's model)\n",
             foe + " vaskrel \"a:foe\" model \"a:plain\": its \"template\" qzk:vaskrel/102 is not an original "
                   "enemy, so the base's fighter gives the battle its place and camera (the model is drawn all the "
                   "same)\n",
             foe + " vaskrel \"a:foe\" model \"a:plain\": its \"effects\" donor 999 is not an original fighter (the "
                   "template's effects are used)\n",
             miss + " vaskrel \"a:miss\" field \"model\" rejected: no model source \"a:nothing\" "
                    "(mods/<mod>/vaskrel/<key>/model/model.json of a content mod), and it is not an original fighter "
                    "(a number or \"qzk:vaskrel/<id>\")\n",
         })
        EXPECT_TRUE(logged(line)) << line << log;
    std::string lines;
    const std::vector<uint8_t> f = build(&lines);
    ASSERT_FALSE(f.empty()) << lines;
    EXPECT_EQ(modelsSlots("a:given", nullptr), 0) << "the folder of a creature with \"model\" is not baked";
    const int hero = modelsFile("a:hero"), plain = modelsFile("a:plain");
    EXPECT_GE(hero, 2382);
    EXPECT_GE(plain, 2382);
    EXPECT_NE(hero, plain);
    int32_t vlen = 0;
    int src = 0;
    EXPECT_NE(pfsResolve(hero, &vlen, 0, &src), nullptr);
    // hero: own partner row after the eight in use, model entry 1 and motions
    // entry 0 of its archive, the donor's effects, the source's placement.
    const uint32_t partners = leU32(f.data() + 8), enemies = leU32(f.data() + 12);
    ASSERT_LE(partners + 196 * 9, f.size());
    // hero is the only new partner with a row of its own: given uses 103's and miss its base's. So
    // it is row 8, the first after the originals.
    const uint8_t* row = f.data() + partners + 196 * 8;
    EXPECT_EQ(leU32(row), (uint32_t)hero << 16 | 1);
    EXPECT_EQ(leU32(row + 4), (uint32_t)hero << 16);
    EXPECT_EQ(leU32(row + 8), 500u << 16 | 1);
    EXPECT_EQ(enemyField(row, 16), 7);
    EXPECT_EQ(enemyField(row, 24), -5);
    // foe: own enemy row from its base's fighter (200), whose effects and
    // placement stay.
    ASSERT_LE(enemies + 72 * 5, f.size());
    // The enemies' rows 0..3 are original, so foe's is row 4. Its template 102 is a partner, so
    // effects and distance 400 come from its base 200, while model and motions are the source's.
    row = f.data() + enemies + 72 * 4;
    EXPECT_EQ(leU32(row), (uint32_t)plain << 16 | 1);
    EXPECT_EQ(leU32(row + 4), (uint32_t)plain << 16);
    EXPECT_EQ(leU32(row + 8), 501u << 16);
    EXPECT_EQ(enemyField(row, 16), 400);
    // The box moves in slots 0 and 1 only: every other slot a side needs is
    // named, led by the model's file; those its bake warned of are not said
    // again.
    const std::string heroMeta = "[models] " + root + "/a/vaskrel/hero/model/model.json model \"a:hero\" warning: ";
    const std::string plainMeta = "[models] " + root + "/a/vaskrel/plain/model/model.json model \"a:plain\" warning: ";
    EXPECT_NE(lines.find(heroMeta + "motion slots [2, 3, 4, 10, 11, 12, 14] are not mapped"), std::string::npos) << lines;
    EXPECT_NE(lines.find(heroMeta + "motion slot 32 (attack, script 8) has no animation: effect script 8, which the "
                                    "battle code uses instead of 5 (choosePartnerScript)\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find(plainMeta + "motion slots [2, 3, 4, 10, 11, 12, 14] are not mapped"), std::string::npos)
        << lines;
    // The plain model is drawn by an enemy alone, and slot 13 isn't needed on that side, so no
    // warning for it may appear.
    EXPECT_EQ(lines.find(plainMeta + "motion slot 13 "), std::string::npos) << lines;
    EXPECT_EQ(lines.find(heroMeta + "motion slot 2 "), std::string::npos) << lines;
    EXPECT_EQ(lines.find("a:hero: motion slot"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("motion slot 0 "), std::string::npos) << lines;
    EXPECT_EQ(lines.find("motion slot 1 "), std::string::npos) << lines;
    const std::string path = dir.file("s460.bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), (std::streamsize)f.size());
    std::string out;
    // The ids are looked up by name and run 471..474 in this order. "miss" expects 100 without
    // ":own": an unknown source leaves it sharing the base's fighter, as "given" shares 103.
    codec_test::run(py + " " + QZK_SOURCE_DIR + "/tests/pc/shim/vaskrel_files.py check " + gFiles + " " + path + " - " +
                        std::to_string(vaskrelExtNewId("a:foe")) + ":200:e:own " +
                        std::to_string(vaskrelExtNewId("a:given")) + ":103:p " +
                        std::to_string(vaskrelExtNewId("a:hero")) + ":102:p:own " +
                        std::to_string(vaskrelExtNewId("a:miss")) + ":100:p",
                    &out);
    EXPECT_EQ(out, "ok\n");
}

// A model drawn by a partner form, an enemy and another partner form: each
// motion slot a side plays that it leaves empty is said once, led by its
// model.json; on a fresh bake not the slots the bake's own warning names,
// and from the cache (where the bake says nothing) every one.
TEST_F(VaskrelSource, EachEmptyMotionSlotOfAModelIsSaidOnceByItsFile) {
    source("a", "box", "");
    creature("a", "box", "\"base\": 100");
    creature("a", "foe", "\"base\": 200, \"model\": \"a:box\"");
    creature("a", "twin", "\"base\": 101, \"model\": \"a:box\"");
    ASSERT_EQ(load({"a"}), 3) << log;
    const std::string meta = "[models] " + root + "/a/vaskrel/box/model/model.json model \"a:box\" warning: ";
    const std::string bakeWarning = meta + "motion slots [2, 3, 4, 10, 11, 12, 14] are not mapped: fighters need [0, 1, "
                                           "2, 3, 4, 10, 11, 12, 14] (the effect scripts of the donor play them; see "
                                           "\"fill\")\n";
    const struct {
        int slot;
        const char* label;
        // The slots in the bake's own list are false for a fresh bake. 13, 20 and 32 aren't in
        // that list, so both builds must say them.
        bool fresh, cached;  // whether the slot is said in the build of a fresh bake, and of one from the cache
    } slots[] = {{2, "miss", false, true},           {3, "flinch", false, true},
                 {4, "hit", false, true},            {10, "knock out", false, true},
                 {11, "survived hit", false, true},  {12, "entrance", false, true},
                 {13, "blast entrance", true, true}, {14, "attack", false, true},
                 {20, "attack, script 6", true, true}, {32, "attack, script 8", true, true}};
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "from the cache" : "a fresh bake");
        // modelsReset forgets the loaded models but the baked archive stays in the cache folder,
        // so the second build reads it from there and gives no bake warning.
        if (cached) modelsReset();
        std::string lines;
        ASSERT_FALSE(build(&lines).empty()) << lines;
        EXPECT_EQ(lines.find(bakeWarning) != std::string::npos, !cached) << lines;
        for (const auto& c : slots) {
            // Said once, or not at all.
            const std::string line = meta + "motion slot " + std::to_string(c.slot) + " (" + c.label + ") has no animation: ";
            EXPECT_EQ(lines.find(line) != std::string::npos, cached ? c.cached : c.fresh) << c.slot << "\n" << lines;
            // The first and the last place found are equal when the line stands once, and also
            // when it is absent, as both searches then give npos. Three creatures draw the box, so
            // a line said per creature would show up here as a repeat.
            EXPECT_EQ(lines.find(line), lines.rfind(line)) << c.slot << "\n" << lines;
        }
        EXPECT_EQ(lines.find("a:box: motion slot"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("motion slot 0 "), std::string::npos) << lines;
        EXPECT_EQ(lines.find("motion slot 1 "), std::string::npos) << lines;
    }
}

// A source the baker refuses leaves no own row: the creature keeps its model's
// fighter and the line names the file.
TEST_F(VaskrelSource, ASourceThatDoesNotBakeLeavesTheModelsFighter) {
    source("a", "hero", "");
    const std::string gltf = mod("a") + "/vaskrel/hero/model/model.gltf";
    vaskrelWriteFile(gltf, "{\"asset\": {\"version\": \"2.0\"},\n \"asset\": {}}");
    creature("a", "hero", "\"base\": 100");
    ASSERT_EQ(load({"a"}), 1) << log;
    std::string lines;
    const std::vector<uint8_t> f = build(&lines);
    // A refused model doesn't stop the build: the file is still made, since the new creature needs
    // its entry there, now with the fighter of 100.
    ASSERT_FALSE(f.empty());
    // The refusal names the glTF by its path (in the mod's folder, as the
    // validator shows it), and the creature's line says the model was
    // refused, not that its name is no file.
    EXPECT_NE(lines.find("[models] " + gltf + " model \"a:hero\" rejected: the key \"asset\" is given twice at line 2, "
                         "column 2\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("[vaskrel] vaskrel \"a:hero\" has no own model: its model \"a:hero\" was refused\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("is not a file"), std::string::npos) << lines;
    const std::string path = dir.file("s460.bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), (std::streamsize)f.size());
    std::string out;
    codec_test::run(py + " " + QZK_SOURCE_DIR + "/tests/pc/shim/vaskrel_files.py check " + gFiles + " " + path +
                        " - 471:100:p",
                    &out);
    EXPECT_EQ(out, "ok\n");
}

TEST_F(VaskrelExt, TheSlotProbeReadsTheEffectsArchivesAndNeverTrustsThem) {
    // Partner fighter k lacks slot k + 3; enemy fighters likewise.
    EXPECT_EQ(pcFighterSlotMask(100), 0x3FFFF & ~(1 << 3));
    EXPECT_EQ(pcFighterSlotProbe(102, 5), 0);
    EXPECT_EQ(pcFighterSlotProbe(102, 6), 1);
    // Slot 18 is past the last one, and 999 is no creature: both count as missing, not as unknown.
    EXPECT_EQ(pcFighterSlotProbe(102, 18), 0);
    EXPECT_EQ(pcFighterSlotProbe(999, 0), 0);
    EXPECT_EQ(techExtMissingSlot(201, 4, 0), 4);
    // A change whose technique's script its fighter lacks is refused.
    const std::string e = change("m", "d201", ", \"enemy\": {\"techs\": {\"2\": 5, \"3\": 6}}");
    ASSERT_EQ(load({"m"}), 1) << log;
    EXPECT_TRUE(logged("field \"techs.2\" rejected: its fighter has no script slot 4 in its effects archive (the "
                       "technique's animation is script 4)\n"))
        << log;
    // Garbage files answer without faulting.
    for (uint32_t seed = 1; seed < 200; seed++) {
        std::vector<uint8_t> junk(16 + seed * 7);
        for (size_t i = 0; i < junk.size(); i++) junk[i] = (uint8_t)((i * 131 + seed * 17) ^ (seed >> 1));
        std::ofstream(gFiles + "/460.bin", std::ios::binary)
            .write(reinterpret_cast<char*>(junk.data()), (std::streamsize)junk.size());
        std::ofstream(gFiles + "/500.bin", std::ios::binary)
            .write(reinterpret_cast<char*>(junk.data()), (std::streamsize)junk.size());
        vaskrelExtSetDiscReader(readDisc);
        vaskrelExtSetFighters(junk.data(), junk.size());
        // The third id comes from the first two bytes of the junk, so ids that the garbage itself
        // may hold are asked for as well.
        for (int32_t id : {100, 200, (int32_t)junk[0] | junk[1] << 8}) pcFighterSlotMask(id);
        size_t len = 0;
        free(vaskrelExtBuildFighters(&len));
    }
}

TEST_F(VaskrelExt, PlacementsFillSlotsOverTheRestoredRowsEveryTime) {
    creature("a", "new", "\"base\": 202");
    creature("a", "form", "\"base\": 100");
    const std::string a = mod("a") + "/content/encounters.json";
    vaskrelWriteFile(a, "{\"format\": \"encounters-v1\", \"encounters\": {"
                 "\"07\": {\"1\": {\"enemy\": 0}, \"2\": {\"enemy\": \"qzk:vaskrel/200\", \"level\": 9}},"
                 "\"8\": {\"1\": {\"enemy\": \"a:new\", \"level\": 2, \"hp\": 3, \"mp\": 4, \"strength\": 5},"
                 "        \"2\": {\"enemy\": 201}, \"3\": {\"enemy\": \"a:form\"}, \"4\": {\"enemy\": 200}},"
                 "\"335\": {}, \"+9\": {}, \"9\": {\"1\": {\"enemy\": 201, \"level\": 100, \"luck\": 1}},"
                 "\"10\": {\"3\": {\"enemy\": 201}}, \"11\": {\"1\": {\"enemy\": 100}, \"2\": {\"enemy\": [201]}}}}");
    const std::string b = mod("b") + "/content/encounters.json";
    vaskrelWriteFile(
        b, "{\"format\": \"encounters-v1\", \"encounters\": {\"9\": {\"1\": {\"enemy\": 203, \"level\": 4}}}}");
    // Two creatures and six placements: two in encounter 7, two in 8, one in 9 and one in 10. Slot
    // 1 of encounter 9 is set by both mods and counts once. "07" is read as 7, while "+9" is
    // refused.
    ASSERT_EQ(load({"a", "b"}), 2 + 6) << log;
    for (const std::string& line : {
             a + " encounter \"335\" rejected: the encounter is 1..334\n",
             a + " encounter \"+9\" rejected: the encounter is 1..334\n",
             a + " encounter 8 slot \"4\" rejected: the slot is 1..3\n",
             a + " encounter 8 slot 3 rejected: \"enemy\" \"a:form\" is not an enemy (0 for none, an original enemy as a number "
                 "or \"qzk:vaskrel/<id>\", or a new enemy \"<mod>:<key>\")\n",
             a + " encounter 11 slot 1 rejected: \"enemy\" 100 is not an enemy (0 for none, an original enemy as a number "
                 "or \"qzk:vaskrel/<id>\", or a new enemy \"<mod>:<key>\")\n",
             a + " encounter 11 slot 2 rejected: \"enemy\" [...] is not an enemy (0 for none, an original enemy as a number "
                 "or \"qzk:vaskrel/<id>\", or a new enemy \"<mod>:<key>\")\n",
             a + " encounter 9 slot 1 field \"level\" rejected: a whole number 1..99, not 100\n",
             a + " encounter 9 slot 1 field \"luck\" rejected: unknown field\n",
         })
        EXPECT_TRUE(logged(line)) << line << log;
    // The numbers after the fighter are level, hp, mp and strength, each different, so a value
    // that a placement inherits shows which row it came from. The third row stands for an empty
    // slot.
    BattleEnemy present[3] = {{200, 1, 10, 11, 12}, {201, 2, 20, 21, 22}, {0, 0, 0, 0, 0}};
    // The encounter table is a global that other tests use too, so it is saved whole and put back
    // at the end.
    Encounter saved[FIELD_ENCOUNTERS];
    memcpy(saved, FIELDSTG_encounters, sizeof saved);
    // The second round points the slots at the plain rows again and applies the placements once
    // more: the results must be equal, but the skipped slot isn't said a second time.
    for (int round = 0; round < 2; round++) {
        for (int e : {7, 8, 9, 10})
            for (int k = 0; k < 3; k++) FIELDSTG_encounters[e].enemies[k] = &present[k];
        ::testing::internal::CaptureStderr();
        pcApplyEncounterPlacements(nullptr, nullptr);
        const std::string skipped = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(FIELDSTG_encounters[7].enemies[0]->fighter, 0);
        const BattleEnemy* kept = FIELDSTG_encounters[7].enemies[1];
        EXPECT_EQ(kept->fighter, 200);
        EXPECT_EQ(kept->level, 9);
        // The placement gave fighter and level alone. Its hp comes from the row that was in the
        // slot, number 1 of `present`, so 20.
        EXPECT_EQ(kept->hp, 20);
        EXPECT_EQ(FIELDSTG_encounters[8].enemies[0]->fighter, 472);
        EXPECT_EQ(FIELDSTG_encounters[8].enemies[0]->strength, 5);
        EXPECT_EQ(FIELDSTG_encounters[9].enemies[0]->fighter, 203);  // the later mod's
        EXPECT_EQ(FIELDSTG_encounters[9].enemies[0]->level, 4);
        EXPECT_EQ(FIELDSTG_encounters[8].enemies[2], &present[2]);
        EXPECT_EQ(FIELDSTG_encounters[10].enemies[2], &present[2]);
        EXPECT_EQ(present[0].fighter, 200);  // the game's rows are never written
        // The placement over the empty slot without its four numbers, said
        // once, by its file.
        EXPECT_EQ(skipped, round ? "" : "[vaskrel] " + a + " encounter 10 slot 3 skipped: that slot is empty, so the "
                                        "placement needs \"level\", \"hp\", \"mp\" and \"strength\"\n");
    }
    memcpy(FIELDSTG_encounters, saved, sizeof saved);
}

TEST_F(VaskrelExt, DescribeWritesTheOriginalRowsAndTheirSlots) {
    change("m", "d100", ", \"partner\": {\"hp\": 99}");
    ASSERT_EQ(load({"m"}), 1);
    char out[2048];
    ASSERT_EQ(vaskrelExtType()->describe(100, out, sizeof out), 1);
    const std::string d = out;
    // The description shows the original row, so hp is 40 although the loaded mod made it 99.
    // rfind with position 0 tests that the text begins with the given words.
    EXPECT_EQ(d.rfind("\"kind\": \"partner\", \"model\": \"vaskrel/d100/model/\", \"hp\": 40,", 0), 0u) << d;
    EXPECT_NE(d.find("\"skills\": {\"2\": {\"tech\": \"qzk:tech/7\", \"level\": 3}}"), std::string::npos) << d;
    EXPECT_NE(d.find("\"scriptSlots\": [0, 1, 2, 4, 5"), std::string::npos) << d;
    ASSERT_EQ(vaskrelExtType()->describe(153, out, sizeof out), 1);
    EXPECT_NE(std::string(out).find("\"placeholder\": true"), std::string::npos);
    ASSERT_EQ(vaskrelExtType()->describe(201, out, sizeof out), 1);
    EXPECT_NE(std::string(out).find("\"techs\": {\"1\": \"qzk:tech/2\", \"2\": \"qzk:tech/2\"}, \"item\": \"qzk:item/8\""),
              std::string::npos)
        << out;
    // Originals start at 3, so 2 has no description: the answer is 0 and the buffer is set to an
    // empty text, not left with the last one.
    EXPECT_EQ(vaskrelExtType()->describe(2, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    // In 20 bytes the text is cut to 19 characters and the closing zero, and the answer is still
    // 1, so the return value doesn't tell that text was lost.
    ASSERT_EQ(vaskrelExtType()->describe(100, out, 20), 1);
    EXPECT_EQ(strlen(out), 19u);
}

TEST_F(VaskrelExt, MotionCopiesFillEmptySlotsAndEndHeldPosesOnThePartnerSide) {
    // Key order m1..m5: own partner rows 8 (m1) and 9 (m4), own enemy rows 4 (m2), 5 (m3), 6 (m5).
    creature("a", "m1", "\"base\": 100, \"model\": {\"from\": 102, \"motions\": {\"file\": 701, \"entry\": 1}, \"fill\": 7}");
    creature("a", "m2", "\"base\": 200, \"model\": {\"from\": 201, \"motions\": {\"file\": 700}}");
    creature("a", "m3", "\"base\": 200, \"model\": {\"from\": 201, \"motions\": \"qzk:vaskrel/100\", \"fill\": 5}");
    creature("a", "m4", "\"base\": 101, \"model\": {\"from\": 101, \"motions\": {\"file\": 700, \"entry\": 2}}");
    creature("a", "m5", "\"base\": 200, \"model\": {\"from\": 201, \"motions\": {\"file\": 701, \"entry\": 2}, \"fill\": 0,"
                        " \"scripts\": []}");
    creature("a", "m6", "\"base\": 200, \"model\": {\"from\": 201, \"fill\": 62}");
    plogSetSettings(PLOG_MODS, "vaskrel");
    // All six load; bad "fill" and "scripts" values cost only themselves. m4 has no fill and is
    // copied all the same, because on the partner side held poses have to end; an enemy's motions
    // are copied only for a fill, as in m5.
    ASSERT_EQ(load({"a"}), 6) << log;
    uint8_t* f = nullptr;
    rebuilt("m460.bin", &f);
    ASSERT_NE(f, nullptr);
    const int32_t v = VIRTUAL_BASE;
    for (const std::string& line : {
             "vaskrel \"a:m1\": motions copy (virtual file " + std::to_string(v) +
                 "), holding motions end, empty slots play the fill slot\n",
             std::string("vaskrel \"a:m3\" field \"model.fill\" rejected: slot 5 of its motions is empty\n"),
             "vaskrel \"a:m4\": motions copy (virtual file " + std::to_string(v + 1) +
                 "), holding motions end, empty slots kept\n",
             "vaskrel \"a:m5\": motions copy (virtual file " + std::to_string(v + 2) +
                 "), holding motions kept, empty slots play the fill slot\n",
         })
        EXPECT_TRUE(logged(line)) << line << log;
    // The copy keeps its source's entry number, so only the file half of the reference changes:
    // 701 entry 1 becomes 3000 entry 1.
    EXPECT_EQ(rowRef(f, 0, 8, 1), (uint32_t)v << 16 | 1);
    EXPECT_EQ(rowRef(f, 0, 9, 1), (uint32_t)(v + 1) << 16 | 2);
    EXPECT_EQ(rowRef(f, 1, 4, 1), 700u << 16);  // enemy side without a fill: not copied
    EXPECT_EQ(rowRef(f, 1, 5, 1), 700u << 16);  // the fill was refused
    EXPECT_EQ(rowRef(f, 1, 6, 1), (uint32_t)(v + 2) << 16 | 2);
    EXPECT_EQ(rowRef(f, 1, 7, 1), 701u << 16 | 1);  // m6: the template's own motions
    EXPECT_EQ(pfsVirtualCount(), 3);
    free(f);
    // The first held pose of slot 2 of m1's copy ends; the second stays.
    int32_t len = 0;
    const uint8_t* copy = pfsResolve(v, &len, 0, nullptr);
    ASSERT_GT(len, 16);
    // Entry 1 is the second offset of the file, at byte 4. Within the entry, slot 2's offset
    // stands at byte 2 * 4 = 8 and counts from the entry's start; the pose looked at lies 8 bytes
    // further.
    const uint32_t entry = leU32(copy + 4);
    const uint8_t* step = copy + entry + leU32(copy + entry + 8) + 8;
    EXPECT_EQ((uint16_t)enemyField(step, 4), 0xFFFF);
    EXPECT_EQ(enemyField(step, 6), 0);
    EXPECT_EQ((uint16_t)enemyField(step + 8, 4), 0x8000);
    // The copies against the independent reader.
    EXPECT_EQ(python("motions " + gFiles + "/701.bin " + saveVirtual(v, "c1") + " 1 7 1"), "ok\n");
    EXPECT_EQ(python("motions " + gFiles + "/700.bin " + saveVirtual(v + 1, "c2") + " 2 -1 1"), "ok\n");
    EXPECT_EQ(python("motions " + gFiles + "/701.bin " + saveVirtual(v + 2, "c3") + " 2 0 0"), "ok\n");
    for (const std::string& line : {
             std::string("field \"model.fill\" rejected: a motion slot 0..61, not 62\n"),
             std::string("field \"model.scripts\" rejected: an object {\"<slot 0..17>\": {\"from\": "
                         "\"qzk:vaskrel/<id>\", \"slot\": 0..17}}\n"),
         })
        EXPECT_TRUE(logged(line)) << line << log;
}

TEST_F(VaskrelExt, ScriptCopiesAreTurnedForTheRowsSideIntoAVirtualEffectsFile) {
    // s1: a partner row on template 101 (effects 500 entry 1, slot 4 empty) at height 30, distance -40.
    creature("a", "s1", "\"base\": 100, \"model\": {\"from\": 101, \"height\": 30, \"distance\": -40, \"scripts\": {"
                        "\"4\": {\"from\": 200, \"slot\": 9}, \"6\": {\"from\": \"qzk:vaskrel/102\", \"slot\": 2},"
                        " \"3\": {\"from\": 100, \"slot\": 3},"
                        " \"18\": {\"from\": 100, \"slot\": 1}, \"07\": {\"from\": 100, \"slot\": 1},"
                        " \"8\": {\"from\": 1, \"slot\": 0}, \"9\": {\"from\": 100, \"slot\": 1, \"x\": 0}}}");
    // s2: an enemy row whose effects archive has 4 slots.
    creature("a", "s2", "\"base\": 201, \"model\": {\"from\": 202, \"effects\": {\"file\": 502}, \"scripts\": {"
                        "\"10\": {\"from\": 201, \"slot\": 0}, \"2\": {\"from\": 203, \"slot\": 1}}}");
    vaskrelWriteFile(mod("a") + "/fx.bin", std::string(4096, '\x01'));
    creature("a", "s3", "\"base\": 201, \"model\": {\"from\": 202, \"effects\": {\"file\": \"a:fx.bin\", \"entry\": 2},"
                        " \"scripts\": {\"1\": {\"from\": 201, \"slot\": 0}}}");
    creature("a", "s4", "\"base\": 201, \"model\": {\"from\": 202, \"effects\": {\"file\": 463},"
                        " \"scripts\": {\"1\": {\"from\": 201, \"slot\": 0}}}");
    plogSetSettings(PLOG_MODS, "vaskrel");
    ASSERT_EQ(load({"a"}), 4) << log;
    uint8_t* f = nullptr;
    rebuilt("s460.bin", &f);
    ASSERT_NE(f, nullptr);
    const int32_t v = VIRTUAL_BASE;
    const std::string p = "vaskrel \"a:s1\" field \"model.scripts.";
    // Slots are matched by their exact text, so "07" is refused here, though encounters take "07"
    // as 7. Creature 1 is below the first original, and slot 3 is the very one that fighter 100
    // lacks.
    for (const std::string& line : {
             p + "18\" rejected: unknown slot (an effects archive has the slots 0..17)\n",
             p + "07\" rejected: unknown slot (an effects archive has the slots 0..17)\n",
             p + "8\" rejected: {\"from\": an original fighter (\"qzk:vaskrel/<id>\"), \"slot\": 0..17}\n",
             p + "9\" rejected: unknown key \"x\"; it is {\"from\": an original fighter (\"qzk:vaskrel/<id>\"), \"slot\": "
                 "0..17}\n",
             std::string("a:s1: field \"model.scripts.3\" rejected: qzk:vaskrel/100 has no script in slot 3 of its "
                         "effects archive\n"),
             std::string("vaskrel \"a:s1\": slot 4 is qzk:vaskrel/200's slot 9 (20 bytes, converted for this side)\n"),
             std::string("vaskrel \"a:s1\": slot 6 is qzk:vaskrel/102's slot 2 (20 bytes, as it is)\n"),
             "vaskrel \"a:s1\": effects copy (virtual file " + std::to_string(v) + "), 2 scripts replaced\n",
             std::string("a:s2: field \"model.scripts.10\" rejected: unknown slot (its effects archive has 4 slots)\n"),
             "vaskrel \"a:s2\": effects copy (virtual file " + std::to_string(v + 1) + "), 1 script replaced\n",
             "model file \"a:fx.bin\" is virtual file " + std::to_string(v + 2) + " (4096 bytes)\n",
             std::string("a:s3: field \"model.scripts\" rejected: its effects archive is not a disc file\n"),
             std::string("a:s4: field \"model.scripts\" rejected: its effects archive has no slot table\n"),
         })
        EXPECT_TRUE(logged(line)) << line << log;
    // Copies are numbered in the order of the creatures: s1 gets 3000 and s2 3001. s3's own file
    // becomes 3002 and keeps entry 2, though its scripts are refused, and s4 keeps the disc file
    // 463.
    EXPECT_EQ(rowRef(f, 0, 8, 2), (uint32_t)v << 16 | 1);
    EXPECT_EQ(rowRef(f, 1, 4, 2), (uint32_t)(v + 1) << 16);
    EXPECT_EQ(rowRef(f, 1, 5, 2), (uint32_t)(v + 2) << 16 | 2);
    EXPECT_EQ(rowRef(f, 1, 6, 2), 463u << 16);
    free(f);
    // Enemy 200 stands at distance 400, height 60.
    const std::string s1 = saveVirtual(v, "e1");
    // Slot 4 of entry 1 must be script 9 of file 501, entry 0, converted from the enemy side at
    // height 60 and distance 400 to the row's own 30 and -40.
    EXPECT_EQ(python("script " + gFiles + " " + s1 + " 1 4 501 0 9 conv:1:60:400:30:-40"), "ok\n");
    EXPECT_EQ(python("script " + gFiles + " " + s1 + " 1 6 500 2 2 same"), "ok\n");
    EXPECT_EQ(python("script " + gFiles + " " + s1 + " 1 5 500 1 5 same"), "ok\n");  // untouched
    EXPECT_EQ(python("script " + gFiles + " " + saveVirtual(v + 1, "e2") + " 0 2 501 3 1 same"), "ok\n");
}

TEST_F(VaskrelExt, ModFilesAreReadOnceAndNeverFromOutsideTheirMod) {
    const std::string a = mod("a");
    vaskrelWriteFile(a + "/models/ok.bin", "model bytes");
    vaskrelWriteFile(a + "/models/v1..2.bin", "dotted");
    vaskrelWriteFile(dir.file("outside.bin"), "secret");
    std::filesystem::create_directories(a + "/models");
    // The link lies inside the mod but leads to a file beside the mods folder, so the check of the
    // path's text can't catch it; the file lookup has to.
    std::filesystem::create_symlink(dir.file("outside.bin"), a + "/models/link.bin");
    vaskrelWriteFile(a + "/empty.bin", "");
    vaskrelWriteFile(mod("b") + "/x.bin", "b's");
    const struct {
        const char* key;
        const char* file;
        bool refused;  // the path line
        bool served;
    } cases[] = {
        {"k01", "a:models/ok.bin", false, true},   {"k02", "a:MODELS/OK.BIN", false, true},
        {"k03", "a:models/ok.bin", false, true},   {"k04", "a:../b/x.bin", true, false},
        {"k05", "a:/etc/passwd", true, false},     {"k06", "a:models\\\\ok.bin", true, false},
        {"k07", "a:models/link.bin", false, false}, {"k08", "a:", true, false},
        {"k09", "zz:x.bin", false, false},         {"k10", "a:missing.bin", false, false},
        {"k11", "ok.bin", false, false},           {"k12", ":x.bin", false, false},
        {"k13", "a:empty.bin", false, false},      {"k14", "b:x.bin", false, true},
        {"k15", "a:models/v1..2.bin", false, true}, {"k16", "a:models/..", true, false},
        {"k17", "a:\\\\x.bin", true, false},
    };
    // The creature's file is written as JSON, so the four backslashes in a case become two in the
    // JSON text and one in the name.
    for (const auto& c : cases)
        creature("a", c.key, std::string("\"base\": 200, \"model\": {\"from\": 201, \"model\": {\"file\": \"") + c.file +
                                 "\"}}");
    // A model file that can't be had doesn't refuse the creature: all the cases load, and those
    // not served merely get no info row of their own.
    ASSERT_EQ(load({"a", "b"}), (int)(sizeof cases / sizeof cases[0])) << log;
    uint8_t* f = nullptr;
    rebuilt("r460.bin", &f);
    ASSERT_NE(f, nullptr);
    // Own enemy rows start at 4, after the four originals, and only a creature whose file is
    // served takes one, so the counter moves on in that case alone.
    int row = 4;
    for (const auto& c : cases) {
        std::string name = c.file;
        for (size_t at = name.find("\\\\"); at != std::string::npos; at = name.find("\\\\", at + 1)) name.erase(at, 1);
        const std::string nameLine = "\"" + name + "\"";
        EXPECT_EQ(logged("model file " + nameLine + " rejected: a path inside the mod's folder, no \"..\"\n"), c.refused)
            << c.key << log;
        EXPECT_EQ(logged("vaskrel \"a:" + std::string(c.key) + "\" has no own model: " + nameLine + " is not a file\n"),
                  !c.served)
            << c.key << log;
        if (c.served) {
            EXPECT_GE(rowRef(f, 1, row++, 0) >> 16, (uint32_t)VIRTUAL_BASE) << c.key;
        }
    }
    // The link is refused by the mod's file lookup, once.
    const std::string link = "[files] " + a + "/models/link.bin refused: a link that leads outside mod a's folder";
    EXPECT_TRUE(logged(link)) << log;
    EXPECT_EQ(log.find(link), log.rfind(link)) << log;
    // One name, one file: the three names of ok.bin are two reads (the lookup ignores case, the table does not).
    const int32_t ok = (int32_t)(rowRef(f, 1, 4, 0) >> 16);
    EXPECT_EQ(rowRef(f, 1, 4, 0), rowRef(f, 1, 6, 0));
    // Five creatures are served from four files: ok.bin under two spellings, v1..2.bin and b's
    // x.bin.
    EXPECT_EQ(pfsVirtualCount(), 4);
    int32_t len = 0;
    const uint8_t* bytes = pfsResolve(ok, &len, 0, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), (size_t)len), "model bytes");
    free(f);
    // Another resolver: its number must be a file number; null restores the mods' files.
    vaskrelExtSetFileResolver([](const char*) { return (int32_t)70000; });
    // The log is emptied because `rebuilt` adds to it and an older line could match. 70000 is
    // refused, as a reference has just 16 bits for the file, at most 65535.
    log.clear();
    rebuilt("r460.bin", &f);
    EXPECT_TRUE(logged("vaskrel \"a:k01\" has no own model: \"a:models/ok.bin\" is not a file\n")) << log;
    free(f);
    vaskrelExtSetFileResolver(nullptr);
    // With the mods' files back, the name still has the number it got before, so a file isn't
    // given a second number.
    EXPECT_EQ(vaskrelResolveFile("a:models/ok.bin"), ok);
}

TEST_F(VaskrelExt, AFullPartnerInfoTableLeavesTheCreatureOnItsTemplatesFighter) {
    std::string out;
    // The disc files are written again with the partners' info table full, so the fighters that
    // SetUp handed over are out of date and have to be given again.
    ASSERT_EQ(codec_test::run(py + " " + QZK_SOURCE_DIR + "/tests/pc/shim/vaskrel_files.py build " + gFiles + " full", &out), 0)
        << out;
    int32_t len = 0;
    uint8_t* fighters = readDisc(VASKREL_FIGHTERS_FILE, &len);
    vaskrelExtSetFighters(fighters, (size_t)len);
    free(fighters);
    creature("a", "own", "\"base\": 100, \"model\": {\"from\": 102, \"height\": 3}");
    creature("a", "zed", "\"base\": 200, \"model\": {\"from\": 201, \"height\": 3}");
    // Both load: that there is no room shows only when the file is built. The enemies' table has
    // rows left, so 472 gets its own, while 471 shares the fighter of its template 102 and its
    // "height" isn't used.
    ASSERT_EQ(load({"a"}), 2) << log;
    uint8_t* f = nullptr;
    const std::string path = rebuilt("full460.bin", &f);
    ASSERT_NE(f, nullptr);
    free(f);
    EXPECT_TRUE(logged("vaskrel \"a:own\" has no own model: the partners' info table is full (256 rows)\n")) << log;
    EXPECT_EQ(python("check " + gFiles + " " + path + " - 471:102:p 472:201:e:own"), "ok\n");
}

TEST_F(VaskrelExt, ANewFormsSkillsAreCheckedAgainstItsFinalModel) {
    // Partner fighter 101 lacks script slot 4 and has slot 3; technique t plays script t - 1.
    creature("a", "form", "\"base\": 100, \"skills\": {\"1\": {\"tech\": 4, \"level\": 2}, \"3\": {\"tech\": 5,"
                          " \"level\": 2}}, \"model\": 101");
    ASSERT_EQ(load({"a"}), 1) << log;
    const VaskrelData* v = pcVaskrelRef(VASKREL_ROWS);
    EXPECT_EQ(v->skills[1], 4);  // 100 lacks slot 3, but the model is 101
    EXPECT_EQ(v->skills[3], 0);  // the base's
    EXPECT_EQ(v->skillLevels[2], 2);
    EXPECT_TRUE(logged("vaskrel \"a:form\" field \"skills.3\" rejected: its model (qzk:vaskrel/101) has no script slot 4 "
                       "in its effects archive (the technique's animation is script 4); the base's technique stays\n"))
        << log;
    EXPECT_FALSE(logged("skills.1")) << log;
}

TEST_F(VaskrelExt, AModsFieldEncounterIsServedAfterTheGamesOwn) {
    creature("a", "newt", "\"base\": 202");
    const std::string t = mod("a") + "/tables/field_encounters.json";
    vaskrelWriteFile(
        t,
        "{\"format\": \"field_encounters-v1\", \"rows\": {\"a:den\": {\"enemies\": [{\"enemy\": \"a:newt\","
        " \"level\": 3, \"hp\": 30, \"mp\": 4, \"strength\": 5}, {\"enemy\": 201, \"level\": 1, \"hp\": 1,"
        " \"mp\": 0, \"strength\": 1}], \"rewards\": {\"vaskrelExp\": 7, \"exp\": 8, \"money\": 9}}}}");
    // Only the new creature counts here; the encounter row is taken up later, by
    // pcInstallFieldRows, which needs "a:newt" to have its id by then.
    ASSERT_EQ(load({"a"}), 1) << log;
    ::testing::internal::CaptureStderr();
    pcInstallFieldRows();
    log += ::testing::internal::GetCapturedStderr();
    // Added encounters are numbered on from the game's own, so the first has the number
    // FIELD_ENCOUNTERS, and its reward is found under the same number.
    const Encounter* e = pcFieldEncounter(FIELD_ENCOUNTERS);
    ASSERT_NE(e, nullptr) << log;
    EXPECT_EQ(e->enemies[0]->fighter, 471);
    EXPECT_EQ(e->enemies[0]->hp, 30);
    EXPECT_EQ(e->enemies[1]->fighter, 201);
    // The row gives two enemies; the third slot is filled with fighter 0, so a reader finds a row
    // there and not a null pointer.
    EXPECT_EQ(e->enemies[2]->fighter, 0);
    EXPECT_EQ(pcBattleReward(FIELD_ENCOUNTERS)->money, 9);
    // An original's number still gives the game's own entry, at the same address, and one past the
    // last added row gives null.
    EXPECT_EQ(pcFieldEncounter(FIELD_ENCOUNTERS - 1), &FIELDSTG_encounters[FIELD_ENCOUNTERS - 1]);
    EXPECT_EQ(pcFieldEncounter(FIELD_ENCOUNTERS + 1), nullptr);
    modsFixtureReset();
    // Called again without mods, it leaves no added encounter, so a new install replaces the
    // earlier rows instead of adding to them.
    pcInstallFieldRows();
    EXPECT_EQ(pcFieldEncounter(FIELD_ENCOUNTERS), nullptr);
}

}  // namespace
