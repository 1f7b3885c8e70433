// Techniques of content mods over synthetic technique and creature rows: ids
// by name, the sixteen values with their three modes, "learnedBy" and its
// undoing, and the animation check through the fighter probe.
#include "pc/tech_ext.h"

#include "engine/content.h"
#include "pc/ext_tables.h"
#include "pc/plog.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"
#include "src/engine/game/content_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using codec_test::TempDir;

// Disc techniques: icons 1..3 and 9, hit counts up to 4, technique 5 with a
// power of 50. Creature rows have ids 100 + row (fixture).
class TechExt : public ::testing::Test {
  protected:
    TempDir dir;
    std::string root, log, path;
    // The probe is set as a lambda without captures, so its answer and the record of its calls
    // have to be static. SetUp sets both afresh, or one test's answer would leak into the next.
    static int32_t probeAnswer;
    static std::vector<std::pair<int32_t, int32_t>> asked;

    void SetUp() override {
        root = dir.file("mods");
        qzktest::installSyntheticGame();
        static auto tables = std::make_unique<qzktest::SyntheticContent>();
        // Row i holds technique i + 1. The patterns make results easy to tell apart: technique 6
        // is row 5 and so has script 5, hit count 0 and icon 3.
        for (int i = 0; i < TECH_ROWS; i++) {
            tables->techs[i] = TechData{};
            tables->techs[i].icon = (uint8_t)(i % 3 + 1);
            tables->techs[i].hitCount = (uint8_t)(i % 5);
            tables->techs[i].script = (uint8_t)(i % 7);
        }
        tables->techs[10].icon = 9;
        tables->techs[4].power = 50;
        for (int r = 0; r < VASKREL_ROWS; r++) {
            // `skills` is indexed by the slot itself and `skillLevels` by the slot minus one, so
            // both lines fill slot 3. Row 0 gets technique 1 there, which the learnedBy test sees
            // as "replaces 1".
            tables->vaskrel[r].skills[3] = (uint16_t)(r + 1);
            tables->vaskrel[r].skillLevels[2] = 7;
        }
        GameContent c = tables->content();
        ASSERT_EQ(gameContentInstall(&c), 0);
        // -1 means that the probe can't tell: learnedBy is then accepted without the animation
        // check. 0 means that the slot is missing and 1 that it is there.
        probeAnswer = -1;
        asked.clear();
        techExtSetFighterProbe([](int32_t creature, int32_t slot) {
            asked.push_back({creature, slot});
            return probeAnswer;
        });
    }
    void TearDown() override {
        // The taught skill slots are put back first, while the tables of this test are still the
        // installed ones.
        techExtReset();
        techExtSetFighterProbe(nullptr);
        qzktest::installSyntheticGame();
        modsFixtureReset();
        plogSetSettings(0, "");
    }
    // `path` keeps the file of the last call only, so a test that writes several mods can build
    // expected messages from it just for the last one.
    void techs(const std::string& mod, const std::string& members) {
        path = modsFixtureContentFile(root, mod, "techs", members);
    }
    int load(const std::vector<std::string>& order) { return modsFixtureLoad(root, order, techExtLoad, &log); }
    bool logged(const std::string& line) const { return log.find(line) != std::string::npos; }
    // Technique ids count from 1 and rows from 0.
    const TechData* tech(int id) { return pcTechRef(id - 1); }
};
int32_t TechExt::probeAnswer = -1;
std::vector<std::pair<int32_t, int32_t>> TechExt::asked;

TEST_F(TechExt, TechniquesCopyTheirBaseWithIdsFrom444ByName) {
    techs("zz", "\"bolt\": {\"base\": 5, \"name\": {\"eng\": \"Bolt\"}, \"mp\": 300, \"icon\": 9}");
    techs("aa", "\"gust\": {\"base\": \"qzk:tech/11\", \"name\": {\"eng\": \"Gust\"}}");
    // The ids follow the sorted full names, not the load order: "aa:gust" comes before "zz:bolt"
    // both times. Otherwise the same number would mean another technique once the mods were
    // reordered.
    for (const auto& order : {std::vector<std::string>{"zz", "aa"}, {"aa", "zz"}}) {
        ASSERT_EQ(load(order), 2) << log;
        EXPECT_EQ(techExtIdOf("aa:gust"), 444);
        EXPECT_EQ(techExtIdOf("zz:bolt"), 445);
        // Base 5 is row 4, whose power SetUp made 50. The copy keeps it and takes just mp and icon
        // from the mod.
        EXPECT_EQ(tech(445)->power, 50);
        EXPECT_EQ(tech(445)->mp, 300);
        EXPECT_EQ(tech(445)->icon, 9);
        EXPECT_EQ(tech(444)->icon, 9);
        EXPECT_EQ(pcExtTechCount(), 2);
        EXPECT_EQ(techExtResolve("zz:bolt"), 445);
        EXPECT_EQ(techExtResolve("qzk:tech/12"), 12);
        // "qzk:tech/" names original techniques only, 1..443. An added one is reached by its
        // "<mod>:<key>" name even though 444 is a number in use.
        EXPECT_EQ(techExtResolve("qzk:tech/444"), -1);
        EXPECT_STREQ(pcExtTechNameOf()(444), "aa:gust");
        // Added techniques are counted from 0 here, so 1 is "zz:bolt". It has no German name, and
        // the English one stands in.
        EXPECT_STREQ(techExtText(1, "ger", 0), "Bolt");
    }
    techExtReset();
    EXPECT_EQ(pcExtTechCount(), 0);
}

TEST_F(TechExt, ValuesAreKeptToWhatTheGamesTechniquesUse) {
    techs("m", "\"a\": {\"base\": 1, \"name\": {\"eng\": \"A\"}, \"icon\": 200, \"hitCount\": 5, \"script\": 18,"
               " \"mp\": 65536, \"power\": 2.5, \"kind\": 0, \"colour\": 3}");
    // A bad value drops its own field and not the technique: the load still counts 1, and icon and
    // hit count below are those of base row 0.
    ASSERT_EQ(load({"m"}), 1);
    const std::string a = "[techs] " + path + " tech \"m:a\" field ";
    for (const std::string& line : {
             a + "\"icon\" rejected: 200 is not a value any original technique uses (it indexes a game table)\n",
             a + "\"hitCount\" rejected: 0..4 (the most an original technique has), not 5\n",
             a + "\"script\" rejected: a whole number 0..17, not 18\n",
             a + "\"mp\" rejected: a whole number 0..65535, not 65536\n",
             a + "\"power\" rejected: a whole number 0..65535, not 2.5\n",
             a + "\"colour\" rejected: unknown field\n",
         })
        EXPECT_TRUE(logged(line)) << line << log;
    EXPECT_EQ(log.find("\"kind\""), std::string::npos);  // every disc technique has kind 0
    EXPECT_EQ(tech(444)->icon, 1);
    EXPECT_EQ(tech(444)->hitCount, 0);
}

TEST_F(TechExt, LearnedByTeachesSkillSlotsUntilTheReset) {
    techs("m", "\"a\": {\"base\": 1, \"name\": {\"eng\": \"A\"}, \"learnedBy\": {\"100\": {\"slot\": 3, \"level\": 12},"
               " \"qzk:vaskrel/151\": {\"slot\": 1, \"level\": 2}, \"0\": {\"slot\": 1, \"level\": 1},"
               " \"65536\": {\"slot\": 1, \"level\": 1}, \"12x\": {\"slot\": 1, \"level\": 1},"
               " \"qzk:item/3\": {\"slot\": 1, \"level\": 1}, \"101\": {\"slot\": 7, \"level\": 1},"
               " \"102\": {\"slot\": 1, \"level\": 100}, \"103\": {\"slot\": 1}, \"9999\": {\"slot\": 1, \"level\": 1},"
               " \"152\": {\"slot\": 2, \"level\": 3}}},"
               "\"b\": {\"base\": 1, \"name\": {\"eng\": \"B\"}, \"learnedBy\": {\"100\": {\"slot\": 3, \"level\": 1}}},"
               "\"c\": {\"base\": 1, \"name\": {\"eng\": \"C\"}, \"learnedBy\": [1]}");
    VaskrelData before[VASKREL_ROWS];
    for (int r = 0; r < VASKREL_ROWS; r++) before[r] = *pcVaskrelRef(r);
    plogSetSettings(PLOG_MODS, "techs");
    ASSERT_EQ(load({"m"}), 3) << log;
    const std::string a = "[techs] " + path + " tech \"m:a\" learnedBy ";
    // Creature id minus 100 is the row, so 151 is row 51 and 152 is row 52, the first that can't
    // be taught. "a" is taken before "b", which is why the second claim on slot 3 of 100 fails.
    for (const std::string& line : {
             a + "\"0\" rejected: the key is a Vaskrel (a number or \"qzk:vaskrel/<id>\")\n",
             a + "\"65536\" rejected: the key is a Vaskrel (a number or \"qzk:vaskrel/<id>\")\n",
             a + "\"12x\" rejected: the key is a Vaskrel (a number or \"qzk:vaskrel/<id>\")\n",
             a + "\"qzk:item/3\" rejected: the key is a Vaskrel (a number or \"qzk:vaskrel/<id>\")\n",
             a + "101 rejected: slot must be 1..6, not 7\n",
             a + "102 rejected: level must be 1..99, not 100\n",
             a + "103 rejected: it needs \"slot\" and \"level\"\n",
             a + "9999 rejected: 9999 is not a partner form (only the partner forms of the creature table learn "
                 "techniques; data/content/vaskrel.json gives each creature's \"kind\")\n",
             // Row 52 lies past the rows a technique may teach: a creature the
             // table has, but not a partner form.
             a + "152 rejected: 152 is not a partner form (only the partner forms of the creature table learn "
                 "techniques; data/content/vaskrel.json gives each creature's \"kind\")\n",
             "[techs] " + path + " tech \"m:b\" learnedBy 100 rejected: skill slot 3 of that Vaskrel is already taken by "
                                 "\"m:a\"\n",
             "[techs] " + path + " tech \"m:c\" field \"learnedBy\" rejected: an object of Vaskrel ids, not [...]\n",
             std::string("[techs] tech m:a is learned by Vaskrel 100 in skill slot 3 at level 12 (replaces 1)\n"),
             std::string("[techs] tech m:a is learned by Vaskrel 151 in skill slot 1 at level 2 (replaces 0)\n"),
             std::string("[techs] learnedBy was accepted without the animation check for some Vaskrel: the fighters "
                         "file is not available\n"),
         })
        EXPECT_TRUE(logged(line)) << line << log;
    EXPECT_EQ(pcVaskrelRef(0)->skills[3], 444);
    EXPECT_EQ(pcVaskrelRef(0)->skillLevels[2], 12);
    EXPECT_EQ(pcVaskrelRef(51)->skills[1], 444);
    EXPECT_EQ(pcVaskrelRef(51)->skillLevels[0], 2);
    // The reset must restore both arrays byte for byte, since the taught values were written into
    // the creature rows themselves.
    techExtReset();
    for (int r = 0; r < VASKREL_ROWS; r++) {
        EXPECT_EQ(memcmp(pcVaskrelRef(r)->skills, before[r].skills, sizeof before[r].skills), 0) << r;
        EXPECT_EQ(memcmp(pcVaskrelRef(r)->skillLevels, before[r].skillLevels, sizeof before[r].skillLevels), 0) << r;
    }
}

TEST_F(TechExt, TheFighterMustHaveTheAnimationsScriptSlots) {
    // Technique 6 (index 5) has animation script 5.
    techs("m", "\"a\": {\"base\": 6, \"name\": {\"eng\": \"A\"}, \"learnedBy\": {\"100\": {\"slot\": 2, \"level\": 1}}}");
    probeAnswer = 0;
    ASSERT_EQ(load({"m"}), 1);
    EXPECT_TRUE(logged("[techs] " + path + " tech \"m:a\" learnedBy 100 rejected: its fighter has no script slot 5 in "
                                           "its effects archive (the technique's animation is script 5)\n"))
        << log;
    EXPECT_EQ(log.find("without the animation check"), std::string::npos);
    // The probe is asked about the creature and the script slot, once: the first missing slot ends
    // the check, so 6 and 8 aren't asked for.
    EXPECT_EQ(asked, (std::vector<std::pair<int32_t, int32_t>>{{100, 5}}));
    probeAnswer = 1;
    ASSERT_EQ(load({"m"}), 1);
    EXPECT_EQ(log, "");
    EXPECT_EQ(pcVaskrelRef(0)->skills[2], 444);
    // A partner's script 5 needs slots 6 and 8 as well; script 6 needs 8.
    asked.clear();
    probeAnswer = 1;
    EXPECT_EQ(techExtMissingSlot(7, 5, 1), -1);
    EXPECT_EQ(techExtMissingSlot(7, 6, 1), -1);
    EXPECT_EQ(techExtMissingSlot(7, 5, 0), -1);
    // Traced: script 5 for a partner asks 5, 6 and 8, script 6 asks 6 and 8, and script 5 for the
    // other side asks 5 alone.
    EXPECT_EQ(asked, (std::vector<std::pair<int32_t, int32_t>>{{7, 5}, {7, 6}, {7, 8}, {7, 6}, {7, 8}, {7, 5}}));
    EXPECT_EQ(techExtHasSlot(7, 3), 1);
    techExtSetFighterProbe(nullptr);
    EXPECT_EQ(techExtHasSlot(7, 3), -1);
}

TEST_F(TechExt, TheFieldScreenLineNamesAddedTechniques) {
    techs("m", "\"a\": {\"base\": 1, \"name\": {\"eng\": \"A\"}}");
    ASSERT_EQ(load({"m"}), 1);
    // Only the added technique gets its name after the number; 3 is an original and stays a bare
    // id. With the log setting cleared the same call must print nothing.
    const int16_t list[] = {3, 444};
    plogSetSettings(PLOG_MODS, "techs");
    ::testing::internal::CaptureStderr();
    pcFieldTechsListed(1, 2, list);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[techs] field Techniques screen: party member 1 lists 2: 3 444 m:a\n");
    plogSetSettings(0, "");
    ::testing::internal::CaptureStderr();
    pcFieldTechsListed(1, 2, list);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
