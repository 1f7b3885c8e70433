// Partners and starter teams of content mods: indexes and numbers in name
// order after the disc's, the members' refusals, evolution rules resolved at
// publishing, art and field sprites found by key in any layer, the combined
// text hook, and registration that keeps all or drops all.
#include "pc/partner_ext.h"

#include "pc/partner_registry.h"
#include "pc/plog.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using codec_test::TempDir;

// The hooks below log their calls here, so a test can compare the calls and their order in one go.
std::vector<std::string> gCalls;
// When set, a hook registers a foreign partner or team in the middle of a load, taking the index
// the loader had counted on.
bool gIntrudePartner = false, gIntrudeTeam = false;

// Creature forms: the game's rows 0..51, and one added creature "m:sprig" at row 300.
int64_t formRef(const char* name) {
    const std::string s = name;
    if (s == "m:sprig") return 301;
    if (s.rfind("qzk:vaskrel/", 0) == 0) {
        const int id = atoi(s.c_str() + 12);
        return id >= 0 && id < 52 ? id + 1 : -1;
    }
    return -1;
}
// Item ids come back as they are, without the plus one of formRef. Ids 1 to 402 are accepted and
// "m:charm" is the next one, 403.
int64_t itemId(const char* name) {
    const std::string s = name;
    if (s == "m:charm") return 403;
    if (s.rfind("qzk:item/", 0) == 0) {
        const int id = atoi(s.c_str() + 9);
        return id >= 1 && id <= 402 ? id : -1;
    }
    return -1;
}
int artLoad(int partner, const char* path, const char* name) {
    gCalls.push_back("art " + std::to_string(partner) + " " + path + " " + name);
    // Art is loaded while partners are published, after the team numbers have been planned, so the
    // intruder takes number 3 just before the teams are added. This needs a partner with a
    // portrait, otherwise the hook is not called.
    if (gIntrudeTeam) pcStarterPartyAdd("x:intruder", std::vector<int32_t>{0, 1, 2}.data());
    return 0;
}
int iconLoad(int partner, const char* path, const char* name) {
    gCalls.push_back("icon " + std::to_string(partner) + " " + path + " " + name);
    return 0;
}
void artReset() { gCalls.push_back("reset"); }
int trainLoad(int partner, const char* key) {
    gCalls.push_back("train " + std::to_string(partner) + " " + key);
    return 0;
}
// Called while the partner folders are read, which is why the partner intruder is placed here: it
// gets index 8 before the mod's own partners are registered. "tovrik" is the one key treated as a
// disc partner's.
int isOriginal(const char* key) {
    if (gIntrudePartner) pcPartnerRegister("x:intruder", 0);
    return std::string(key) == "tovrik";
}

class PartnerExt : public ::testing::Test {
  protected:
    TempDir dir;
    std::string root, log;

    // The hooks have to be in place before load. They are set by position, so their order must
    // follow the fields of PartnerExtHooks. The call log and both switches are globals and start
    // clean for each test.
    void SetUp() override {
        root = dir.file("mods");
        const PartnerExtHooks hooks = {formRef, itemId, artLoad, artReset, iconLoad, trainLoad, isOriginal};
        partnerExtSetHooks(&hooks);
        gCalls.clear();
        gIntrudePartner = gIntrudeTeam = false;
    }
    // Partners, teams, hooks, the mods fixture and the log settings are all process-wide, so each
    // is put back. The extension is reset first, while the test's hooks are still set.
    void TearDown() override {
        partnerExtReset();
        partnerExtSetHooks(nullptr);
        modsFixtureReset();
        plogSetSettings(0, "");
    }
    std::string mod(const std::string& name) {
        return modsFixtureAdd(root, name, "{\"format\": \"mod-v1\", \"kind\": \"content\"}");
    }
    // Writes one partner folder with the key as its English title. members is pasted into the
    // object after a comma, so it must be at least one JSON member, without outer braces. Calling
    // it again for the same mod is fine.
    void partner(const std::string& m, const std::string& key, const std::string& members) {
        const std::string d = mod(m) + "/partners/" + key;
        std::filesystem::create_directories(d);
        std::ofstream(d + "/partner.json") << "{\"format\": \"partners-partner-v1\", \"title\": {\"eng\": \"" << key
                                           << "\"}, " << members << "}";
    }
    // The content is a dummy byte: the art hooks record the path and do not open the file.
    void file(const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "x";
    }
    // Returns the number of partners registered. Teams are not counted, and what was logged goes
    // to log. Mods named later in order are searched first for art.
    int load(const std::vector<std::string>& order) { return modsFixtureLoad(root, order, partnerExtLoad, &log); }
    bool logged(const std::string& line) const { return log.find(line) != std::string::npos; }
};

TEST_F(PartnerExt, PartnersRegisterInNameOrderWithTheirRules) {
    // Apart from the valid rules this mixes in a repeated item, an item id that is too high, a
    // form beyond row 51 and an unknown evolution key. Each must cost only its own entry. Items
    // may be plain numbers, unlike forms.
    partner("m", "quellit",
            "\"base\": 2, \"description\": {\"eng\": \"Quiet\"}, \"firstForm\": \"qzk:vaskrel/7\", "
            "\"equip\": {\"like\": \"qzk:partner/5\", \"allow\": [\"m:charm\", 12, \"m:charm\", 500], \"deny\": [30]}, "
            "\"equipSet\": {\"items\": [1, 2, 3, \"m:charm\"], \"bonuses\": [1, -2, 3, 4, 5, 999]}, "
            "\"evolution\": [{\"vaskrel\": \"m:sprig\", \"stat\": \"speed\"}, "
            "{\"vaskrel\": \"qzk:vaskrel/9\", \"value\": 40, \"needs\": [{\"vaskrel\": \"qzk:vaskrel/7\", \"level\": 12}]}, "
            "{\"vaskrel\": \"qzk:vaskrel/99\"}, {\"vaskrel\": \"qzk:vaskrel/3\", \"colour\": 1}]");
    // Written after quellit but first by name, so it takes index 8. Both "equip" members are
    // wrong, and the partner is still registered.
    partner("m", "brisk", "\"base\": \"qzk:partner/1\", \"firstForm\": \"m:sprig\", \"equip\": {\"like\": 9, \"hue\": 1}");
    partner("m", "tovrik", "\"base\": 0");  // a disc partner's art folder: skipped without a word
    partner("m", "nofirst", "\"base\": 0");
    // The form hook knows rows 0 to 51, so 60 is refused.
    partner("m", "late", "\"base\": 0, \"firstForm\": \"qzk:vaskrel/60\"");
    partner("m", "bare", "\"base\": 0, \"firstForm\": 7");  // a form's id alone is not read
    // Art found by key in another mod; the field sprite in the data of the first.
    mod("n");
    // The portrait lies in mod n although m defines the partner: art is looked up by the partner's
    // key, not by the mod that owns it.
    file(root + "/n/partners/quellit/portrait.png");
    file(root + "/m/partners/quellit/icon.png");
    file(root + "/m/partners/brisk/field/sprite.json");
    // Six folders, two partners: tovrik is skipped, and nofirst, late and bare are refused for
    // their first form.
    ASSERT_EQ(load({"m", "n"}), 2) << log;

    EXPECT_EQ(pcPartnerFind("m:brisk"), 8);
    EXPECT_EQ(pcPartnerFind("m:quellit"), 9);
    EXPECT_EQ(pcPartnerCountNow(), 10);
    // The row is the form reference minus one: 301 becomes 300 for "m:sprig", and 8 becomes 7.
    EXPECT_EQ(pcPartnerRows[8], 300);
    EXPECT_EQ(pcPartnerRows[9], 7);
    EXPECT_EQ(pcPartnerIconBase(9), 2);
    EXPECT_EQ(pcPartnerFind("m:tovrik"), -1);
    EXPECT_EQ(log.find("tovrik"), std::string::npos) << log;
    EXPECT_TRUE(logged("partner \"m:nofirst\" rejected: it needs a \"firstForm\" (a partner form)\n")) << log;
    EXPECT_TRUE(logged("partner \"m:late\" field \"firstForm\" rejected: not a partner form")) << log;
    EXPECT_TRUE(logged("partner \"m:bare\" field \"firstForm\" rejected: a number is not read here; name the form "
                       "\"qzk:vaskrel/7\" (or \"<mod>:<key>\" of a vaskrel/<key>/ folder)\n"))
        << log;
    EXPECT_EQ(pcPartnerFind("m:bare"), -1);
    EXPECT_TRUE(logged("partner \"m:brisk\" equip \"like\" rejected: an original partner (0..7 or \"qzk:partner/<n>\"), not 9\n"));
    EXPECT_TRUE(logged("partner \"m:brisk\" equip key \"hue\" rejected: use like, allow or deny\n"));
    EXPECT_TRUE(logged("partner \"m:quellit\" equip \"allow\" entry 4 rejected: 500 is not an item (\"qzk:item/<id>\" "
                       "or \"<mod>:<key>\")\n"))
        << log;
    EXPECT_FALSE(logged("entry 3 rejected"));  // the same item twice is taken once, silently

    // Equipment: like partner 5, the allowed and denied items, the set.
    EXPECT_EQ(pcPartnerCanEquip(9, 403, 0), 1);
    EXPECT_EQ(pcPartnerCanEquip(9, 12, 0), 1);
    EXPECT_EQ(pcPartnerCanEquip(9, 30, 0xFF), 0);
    EXPECT_EQ(pcPartnerCanEquip(9, 40, 1 << 5), 1);
    EXPECT_EQ(pcPartnerCanEquip(8, 40, 1 << 1), 1);  // brisk's "like" was refused: its base stands
    EXPECT_EQ(pcPartnerHasEquipSet(9), 1);
    // Slots count from 0, so 3 is the fourth item, "m:charm", and bonus 5 is the last of six.
    EXPECT_EQ(pcPartnerEquipSetItem(9, 3), 403);
    EXPECT_EQ(pcPartnerEquipSetBonus(9, 5), 999);

    // Evolutions: "speed" is stat 5 with value 1; no stat means value 1; the
    // unknown form is dropped at publishing, the unknown key at reading.
    EXPECT_TRUE(logged("partner \"m:quellit\" evolution \"qzk:vaskrel/99\" dropped: not a partner form\n")) << log;
    EXPECT_TRUE(logged("partner \"m:quellit\" evolution key \"colour\" rejected: use vaskrel, needs, stat or value\n"));
    ASSERT_EQ(pcEvolutionCount(9), 2);
    const PcEvolution* evo = pcEvolutionList(9, nullptr);
    // Evolutions keep the reference with its plus one, so "qzk:vaskrel/9" is stored as 10 and the
    // needed "qzk:vaskrel/7" as 8. Without needs, the first need is form 0 at level 1. The 40
    // given as value is not kept, because that rule names no stat.
    EXPECT_EQ(evo[0].vaskrel, 301);
    EXPECT_EQ(evo[0].stat, 5);
    EXPECT_EQ(evo[0].value, 1);
    EXPECT_EQ(evo[0].needs[0][0], 0);
    EXPECT_EQ(evo[0].needs[0][1], 1);
    EXPECT_EQ(evo[1].vaskrel, 10);
    EXPECT_EQ(evo[1].stat, 0);
    EXPECT_EQ(evo[1].value, 1);
    EXPECT_EQ(evo[1].needs[0][0], 8);
    EXPECT_EQ(evo[1].needs[0][1], 12);

    // The bundle, by key in any layer (the last mod first).
    const std::vector<std::string> want = {
        "reset",
        "train 8 brisk",
        "art 9 " + root + "/n/partners/quellit/portrait.png m:quellit",
        "icon 9 " + root + "/m/partners/quellit/icon.png m:quellit",
        "train 9 quellit",
    };
    EXPECT_EQ(gCalls, want);
    // The field sprite's name uses the bare key, without the mod's prefix.
    EXPECT_STREQ(pcPartnerSpriteName(8), "partner:brisk");

    // Texts: names and descriptions of the added partners.
    partnerExtReset();
    // Only the 8 disc partners remain.
    EXPECT_EQ(pcPartnerCount(), 8);
    EXPECT_EQ(partnerExtCount(), 0);
}

TEST_F(PartnerExt, EvolutionRefusals) {
    // Each entry has one mistake, so each expected line belongs to one of them. "needs" may be a
    // single object instead of a list, and its messages then speak of need 1.
    partner("m", "quellit",
            "\"base\": 0, \"firstForm\": \"qzk:vaskrel/1\", \"evolution\": [7, {\"stat\": 2}, "
            "{\"vaskrel\": \"qzk:vaskrel/2\", \"stat\": \"luck\"}, {\"vaskrel\": \"qzk:vaskrel/2\", \"value\": -1}, "
            "{\"vaskrel\": \"qzk:vaskrel/2\", \"needs\": [{}, {}, {}]}, "
            "{\"vaskrel\": \"qzk:vaskrel/2\", \"needs\": {\"vaskrel\": \"qzk:vaskrel/3\", \"level\": 100}}, "
            "{\"vaskrel\": \"qzk:vaskrel/2\", \"needs\": {\"vaskrel\": \"m:nothing\"}}, "
            "{\"vaskrel\": \"qzk:vaskrel/2\", \"needs\": {\"vaskrel\": \"qzk:vaskrel/3\", \"levle\": 5}}, "
            "{\"vaskrel\": \"qzk:vaskrel/2\", \"neds\": []}], \"equipSet\": {\"items\": [1, 2, 3, 4], \"bonus\": []}");
    // The partner itself is kept although its equip set and all its evolutions are refused.
    ASSERT_EQ(load({"m"}), 1) << log;
    const char* p = "partner \"m:quellit\" ";
    // Each line must appear somewhere in the log; their order is not tested. The line with
    // "m:nothing" says dropped instead of rejected, as forms are looked up at publishing, after
    // the members have been read.
    for (std::string line : {"field \"evolution\" rejected: a list of objects {vaskrel, needs, stat, value}\n",
                             "evolution rejected: it needs the \"vaskrel\" it teaches\n",
                             "evolution \"stat\" rejected: 1..14, or strength, defense, spirit, wisdom, speed, charisma or level, not "
                             "\"luck\"\n",
                             "evolution \"value\" rejected: 0..32767, not -1\n",
                             "evolution \"needs\" rejected: up to 2 of {vaskrel, level}, not a list of 3\n",
                             "evolution need 1 rejected: \"level\" 100 is out of range; it is {\"vaskrel\": "
                             "\"qzk:vaskrel/<id>\" or \"<mod>:<key>\", \"level\": 1..99}\n",
                             "evolution \"qzk:vaskrel/2\" dropped: its need \"m:nothing\" is not a partner form\n",
                             // Keys typed wrong, named with the key each is nearest to.
                             "evolution need 1 rejected: unknown key \"levle\" (did you mean \"level\"?); it is {\"vaskrel\": "
                             "\"qzk:vaskrel/<id>\" or \"<mod>:<key>\", \"level\": 1..99}\n",
                             "evolution key \"neds\" rejected: use vaskrel, needs, stat or value (did you mean \"needs\"?)\n",
                             "field \"equipSet\" rejected: unknown key \"bonus\" (did you mean \"bonuses\"?); it is {\"items\": "
                             "four items, \"bonuses\": six numbers}\n"})
        EXPECT_TRUE(logged(p + line)) << line << "\n" << log;
    EXPECT_EQ(pcEvolutionCount(8), 0);
}

TEST_F(PartnerExt, TeamsAndTheTextHook) {
    partner("m", "quellit", "\"base\": 0, \"firstForm\": \"qzk:vaskrel/1\", \"description\": {\"eng\": \"Calm\"}");
    partner("m", "brisk", "\"base\": 0, \"firstForm\": \"qzk:vaskrel/2\"");
    // Sorted by name the teams are dawn, echo, kept, numbers and twice. The disc has teams 0 to 2,
    // so dawn gets 3. "echo" takes its partners from its base, and "kept" and "numbers" have a
    // base to fall back on, while "twice" has none.
    modsFixtureContentFile(root, "m", "teams",
                           "\"dawn\": {\"name\": {\"eng\": \"Dawn\"}, \"description\": {\"eng\": \"First light\"}, "
                           "\"partners\": [\"m:quellit\", \"qzk:partner/3\", \"m:brisk\"]}, "
                           "\"echo\": {\"base\": 1, \"name\": {\"eng\": \"Echo\"}}, "
                           "\"twice\": {\"name\": {\"eng\": \"Twice\"}, \"partners\": [\"m:brisk\", \"m:brisk\", \"qzk:partner/0\"]}, "
                           "\"kept\": {\"base\": 2, \"name\": {\"eng\": \"Kept\"}, \"partners\": [\"qzk:partner/1\", \"m:nobody\", \"m:brisk\"]}, "
                           "\"numbers\": {\"base\": 1, \"name\": {\"eng\": \"Numbers\"}, \"partners\": [\"m:brisk\", 3, 0]}");
    // The 2 counts the partners brisk and quellit; the four teams that survive are counted
    // separately.
    ASSERT_EQ(load({"m"}), 2) << log;
    EXPECT_EQ(teamExtCount(), 4);
    EXPECT_EQ(pcStarterPartyFind("m:dawn"), 3);
    EXPECT_EQ(pcStarterPartyFind("m:echo"), 4);
    EXPECT_EQ(pcStarterPartyFind("m:kept"), 5);
    const int32_t* dawn = pcStarterParty(3);
    // Team members are stored as partner indexes: quellit is 9 because brisk comes first by name
    // with 8.
    EXPECT_EQ(dawn[0], 9);
    EXPECT_EQ(dawn[1], 3);
    EXPECT_EQ(dawn[2], 8);
    const int32_t* echo = pcStarterParty(4);
    for (int k = 0; k < 3; k++) EXPECT_EQ(echo[k], STARTER_PARTIES[1][k]);
    // One unknown entry discards the whole list, so the team has the three partners of base 2 and
    // not a mix of both.
    const int32_t* kept = pcStarterParty(5);
    for (int k = 0; k < 3; k++) EXPECT_EQ(kept[k], STARTER_PARTIES[2][k]);
    EXPECT_TRUE(logged("team \"m:kept\" field \"partners\" rejected: entry 2 is not a partner")) << log;
    // A partner's number alone is named for what it is, and the team keeps
    // its base's partners.
    EXPECT_TRUE(logged("team \"m:numbers\" field \"partners\" rejected: entry 2 is a number, which is not read here; "
                       "name the partner \"qzk:partner/3\" (or \"<mod>:<key>\" of a partners/<key>/ folder)\n"))
        << log;
    const int32_t* numbers = pcStarterParty(pcStarterPartyFind("m:numbers"));
    ASSERT_NE(numbers, nullptr);
    for (int k = 0; k < 3; k++) EXPECT_EQ(numbers[k], STARTER_PARTIES[1][k]);
    // The same partner twice: that line, then the drop.
    const size_t twice = log.find("team \"m:twice\" field \"partners\" rejected: a partner twice\n");
    const size_t dropped = log.find("team \"m:twice\" rejected: it needs three \"partners\" (or an original team as \"base\")\n");
    ASSERT_NE(twice, std::string::npos) << log;
    ASSERT_NE(dropped, std::string::npos) << log;
    EXPECT_LT(twice, dropped);
    EXPECT_EQ(pcStarterPartyFind("m:twice"), -1);
}

TEST_F(PartnerExt, TextHookOfTwoPartnersAndOneTeamEndsWithD) {
    partner("m", "quellit", "\"base\": 0, \"firstForm\": \"qzk:vaskrel/1\", \"description\": {\"eng\": \"Calm\"}");
    partner("m", "brisk", "\"base\": 0, \"firstForm\": \"qzk:vaskrel/2\"");
    modsFixtureContentFile(root, "m", "teams", "\"dawn\": {\"base\": 0, \"name\": {\"eng\": \"Dawn\"}}");
    ASSERT_EQ(load({"m"}), 2) << log;
    // Two texts for each partner, name and description, and three for each team: 2 * 2 + 1 * 3 =
    // 7.
    ASSERT_EQ(partnerExtTextCount(), 7);
    std::vector<std::string> texts;
    // Goes one index past the end on purpose: 7 must give an empty text. A missing description is
    // empty too but keeps its place, otherwise the later texts would move to wrong numbers.
    for (int i = 0; i < 8; i++) texts.push_back(partnerExtText(i, "eng", 0));
    EXPECT_EQ(texts, (std::vector<std::string>{"brisk", "", "quellit", "Calm", "Dawn", "", "D", ""}));
    partnerExtReset();
    EXPECT_EQ(partnerExtTextCount(), 0);
}

TEST_F(PartnerExt, AFailedRegistrationDropsEveryAddedOne) {
    partner("m", "quellit", "\"base\": 0, \"firstForm\": \"qzk:vaskrel/1\"");
    partner("m", "brisk", "\"base\": 0, \"firstForm\": \"qzk:vaskrel/2\"");
    modsFixtureContentFile(root, "m", "teams", "\"dawn\": {\"base\": 0, \"name\": {\"eng\": \"Dawn\"}}");
    // Something else takes index 8 while the kind reads its folders.
    gIntrudePartner = true;
    // Brisk expected 8 and got 9. One wrong index drops all new partners, since others may already
    // refer to the planned numbers, as team members do.
    EXPECT_EQ(load({"m"}), 0);
    EXPECT_TRUE(logged("partner \"m:brisk\" could not be registered at index 8 (got 9); the new partners are dropped\n"))
        << log;
    // The intruder at index 8 goes as well, so the registry is back to the 8 disc partners.
    EXPECT_EQ(pcPartnerCount(), 8);
    EXPECT_EQ(pcPartnerFind("m:quellit"), -1);
    EXPECT_EQ(teamExtCount(), 1);  // the team names only disc partners

    // Something takes number 3 while the partners publish.
    gIntrudePartner = false;
    gIntrudeTeam = true;
    std::filesystem::create_directories(root + "/m/partners/quellit");
    // Without this portrait artLoad would not run and number 3 would stay free.
    file(root + "/m/partners/quellit/portrait.png");
    // The partners are kept this time: the clash concerns team numbers, and only the teams are
    // dropped.
    EXPECT_EQ(load({"m"}), 2) << log;
    EXPECT_TRUE(logged("team \"m:dawn\" could not be added at number 3 (got 4); the new teams are dropped\n")) << log;
    EXPECT_EQ(teamExtCount(), 0);
    EXPECT_EQ(pcStarterPartyFind("m:dawn"), -1);
}

}  // namespace
