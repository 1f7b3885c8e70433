// The start-up loader of stage patches: which folders are patch folders, the
// exact line of every refusal (a faulty document refused whole), what kept
// records hold, names registered by refused documents, the order of records
// of two mods, and the passes over new stages.
#include "pc/stage_mods.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"
#include "pc/plog.h"
#include "pc/stage_mod_ops.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Loads stage patch documents from a temporary mods tree and compares the log lines and the kept
// records with what is expected. The fixture fills an SmHost with small callbacks that answer for
// the game: which stages, characters and encounters exist and which names were refused. A test
// writes documents with doc(), calls load(), which registers the mods and returns what was logged,
// and then reads the records through smPatchCount() and smPatchAt(). The tests of new stages add
// callbacks that share global state, through which a refusal in one pass changes the outcome of
// the next.
int modsStageExists(int n) { return n != 999; }
// Characters up to 405 exist, so 7 and 9 are taken in the tests below and 500 is refused.
int modsCharacterOk(int c) { return c < 406; }
// Rows 1 to 400 exist; the refusal below uses 401, the first one past the end.
int modsEncounterOk(int row) { return row >= 1 && row <= 400; }
// One name is known, and its row 350 lies within the range above; -1 tells the loader that a name
// is unknown.
int encounterByName(const char* name) { return std::string(name) == "a:wolf" ? 350 : -1; }
// A refused stage gets another message than an unknown one: "a:wreck" is said to be refused,
// "a:cave" not to be among the mods loaded.
int stageIsRefused(const char* name) { return std::string(name) == "a:wreck"; }

class StageMods : public ::testing::Test {
  protected:
    codec_test::TempDir dir;
    // Callbacks that are not set stay null. stageByName is one of them until a test sets it, so in
    // the patch tests no name of a mod's stage resolves.
    SmHost host = {};
    void SetUp() override {
        host.stageExists = modsStageExists;
        host.characterOk = modsCharacterOk;
        host.encounterOk = modsEncounterOk;
        host.encounterByName = encounterByName;
        host.stageIsRefused = stageIsRefused;
    }
    // The loaded records, the mod list and the log settings outlive the fixture, so the next test
    // would start with them if they were not undone here.
    void TearDown() override {
        smUnload();
        modsFixtureReset();
        plogSetSettings(0, "");
    }
    // Writes mods/<mod>/stages/<folder>/stage.json.
    std::string doc(const std::string& mod, const std::string& folder, const std::string& text) {
        const std::string d = dir.path + "/" + mod + "/stages/" + folder;
        std::filesystem::create_directories(d);
        codec_test::writeFile(d + "/stage.json", text);
        return d + "/stage.json";
    }
    // The sections are given without the outer braces. An empty string leaves a document that
    // holds its format and nothing else.
    static std::string patch(const std::string& sections) {
        return "{\"format\": \"stage-patch-v1\"" + (sections.empty() ? "" : ", " + sections) + "}";
    }
    // The order given is the order of the mods and so of the records. Capture starts after the
    // mods are set up, so the returned text holds what smLoad wrote. A test that changes the
    // callbacks in host must do so before this call.
    std::string load(const std::vector<std::string>& order, int level = PLOG_MODS) {
        for (const std::string& m : order) modsFixtureAdd(dir.path, m);
        modsFixtureInit(dir.path, order);
        plogSetSettings(level, level ? "stages" : "");
        testing::internal::CaptureStderr();
        smLoad(&host);
        return testing::internal::GetCapturedStderr();
    }
};

// The sections go through patch(), and the reason is the text between "rejected: " and the end of
// the line.
struct Refusal {
    const char* sections;
    const char* reason;
};

TEST_F(StageMods, EachFaultRefusesItsDocumentWithOneLine) {
    // Bare names get the mod's prefix before they are compared or reported: "ghost" becomes
    // "a:ghost", and the keys "k" and "a:k" are one key added twice. Some documents are well
    // formed and fail on what the host answers: character 500, stage 999, encounter 401 and the
    // stage "a:wreck".
    const Refusal cases[] = {
        {"\"actors\": {\"patch\": [{\"index\": 0}]}", "\"actors\" patch 0 changes nothing (name a field, \"talks\" or \"prependTalks\")"},
        {"\"actors\": {\"patch\": [{\"index\": 0, \"character\": 16384}]}",
         "\"actors\" patch 0: \"character\" 16384: the characters from 16384 up are the sprites mods bring: name one with \"sprite\""},
        {"\"actors\": {\"patch\": [{\"index\": 0, \"character\": 500}]}", "\"actors\" patch 0: the game has no character 500 with a sprite"},
        {"\"actors\": {\"patch\": [{\"index\": 0, \"sprite\": \"ghost\"}]}",
         "\"actors\" patch 0: there is no sprite \"a:ghost\" (a folder mods/<mod>/sprites/<name> with a valid sprite.json)"},
        {"\"actors\": {\"patch\": [{\"index\": 0, \"talks\": [{\"entry\": 1, \"conditions\": [[\"mod-flag\", \"a:x\", 1]]}]}]}",
         "\"actors\" patch 0 (index 0) \"talks\": the last talk must have no \"conditions\" (it is the one that always holds)"},
        {"\"actors\": {\"patch\": [{\"index\": 0, \"talks\": [{\"entry\": 1, \"text\": \"a:hi\"}]}]}",
         "\"actors\" patch 0 (index 0) \"talks\" talk 0: give an \"entry\" or a \"text\", not both"},
        {"\"actors\": {\"patch\": [{\"index\": 0, \"talks\": [{\"text\": \"a:hi\"}]}]}",
         "\"actors\" patch 0 (index 0) \"talks\" talk 0: the text \"a:hi\" is not defined (a line \"hi\" in mods/<mod>/text/eng/stages.json)"},
        {"\"actors\": {\"add\": [{\"key\": \"k\", \"character\": 1, \"x\": 1, \"y\": 2}, {\"key\": \"a:k\", \"character\": 1, "
         "\"x\": 1, \"y\": 2}]}",
         "\"actors\" add 1: the key \"a:k\" is added twice"},
        {"\"actors\": {\"add\": [{\"key\": \"k\", \"character\": 1, \"x\": 1}]}", "\"actors\" add 0 needs \"character\" (or \"sprite\"), \"x\" and \"y\""},
        {"\"actors\": {\"add\": [{\"key\": \"K\", \"character\": 1, \"x\": 1, \"y\": 1}]}",
         "\"actors\" add 0: the key \"K\" must be 1 to 48 characters of a-z, 0-9, - and _"},
        {"\"actors\": {\"remove\": [true]}", "\"actors\" remove 0 must be an actor's index or key"},
        {"\"actors\": []", "\"actors\" must be an object with \"patch\", \"add\" and \"remove\""},
        {"\"slots\": {\"add\": [{\"key\": \"door\", \"type\": \"exit\", \"arg\": 3}]}",
         "slot add 0 needs an \"area\": the map has no cell that points at a new slot, so it is set off inside this rectangle"},
        {"\"slots\": {\"patch\": [{\"index\": 1, \"arg\": 3, \"event\": \"a:e\"}]}",
         "slot patch 0: give only one of \"arg\", \"stage\" and \"event\""},
        {"\"slots\": {\"patch\": [{\"index\": 1, \"conditions\": [[\"mod-flag\", \"a:x\", 1], [\"mod-flag\", \"a:y\", 1], "
         "[\"mod-flag\", \"a:z\", 1]]}]}",
         "slot patch 0: a slot holds at most two conditions"},
        {"\"slots\": {\"patch\": [{\"index\": 1, \"type\": \"door\"}]}", "slot patch 0: unknown slot type \"door\""},
        {"\"slots\": {\"patch\": [{\"index\": 1}]}", "slot patch 0 changes nothing"},
        {"\"slots\": {\"patch\": [{\"index\": 1, \"stage\": 999}]}", "slot patch 0: there is no stage 999 in the game"},
        {"\"slots\": {\"patch\": [{\"index\": 1, \"stage\": \"a:cave\"}]}", "slot patch 0: there is no stage \"a:cave\" in the mods loaded"},
        {"\"events\": {\"add\": [{\"key\": \"e\", \"text\": {\"entry\": 3}}]}",
         "event add 0 needs a \"script\" (an event a mod adds has no start function of the game to run)"},
        {"\"events\": {\"patch\": [{\"id\": 4, \"text\": \"a:hi\"}]}",
         "event patch 0: \"text\" is the game's own block of lines {\"file\", \"entry\"}; name a mod's texts in the "
         "script's talks: [\"talk\", 0, \"<mod>:<name>\", id, kind]"},
        {"\"events\": {\"patch\": [{\"id\": 4}]}", "event patch 0 changes nothing (give a \"script\" or a \"text\")"},
        {"\"events\": {\"add\": [{\"key\": \"e\", \"script\": [[\"talk\", 0, 5, 1, 0], [\"talk\", 0, \"a:hi\", 1, 0], "
         "[\"end\"]]}]}",
         "event add 0 command 1: the text \"a:hi\" is not defined (a line \"hi\" in mods/<mod>/text/eng/stages.json)"},
        {"\"battles\": {\"patch\": [{\"rate\": 4}]}", "battles patch 0 needs an \"area\" (1 to 16: the value of the map's area layer)"},
        {"\"battles\": {\"patch\": [{\"area\": 2, \"index\": 1, \"indices\": [2]}]}",
         "battles patch 0: \"index\" is one battle, 0 to 7 (or \"indices\": a list of them, not both)"},
        {"\"battles\": {\"add\": [{\"area\": 2, \"rate\": 4, \"slots\": [{\"encounter\": 3, \"stage\": 1}]}]}",
         "battles add 0 slot 0: a battle needs \"encounter\", \"stage\" and \"music\""},
        {"\"battles\": {\"patch\": [{\"area\": 2, \"encounter\": 401}]}",
         "battles patch 0: there is no field encounter 401 (a row of field_encounters)"},
        {"\"fishing\": {\"slots\": [{\"index\": 3}]}", "fishing slot 0 gives no result (cells \"1\" and \"2\")"},
        {"\"fishing\": {\"default\": {\"1\": {\"item\": \"qzk:item/512\"}}}",
         "fishing default cell 1 result 0: \"item\" must be an item (a number from 1 to 511, \"qzk:item/<id>\" or a mod's "
         "\"<mod>:<key>\"), not \"qzk:item/512\""},
        {"\"fishing\": {\"default\": {\"3\": []}}", "fishing default must be an object with the cells \"1\" and \"2\""},
        {"\"hiddenSpots\": {\"add\": [{\"x\": 10, \"y\": 0}]}", "hidden spot add 0: \"y\" must be a whole number from 1 to 32767, not 0"},
        {"\"hiddenSpots\": {\"add\": [{\"x\": 10}]}",
         "hidden spot add 0 needs \"x\" and \"y\" (map pixels; y 1 or more: the object table ends at y 0)"},
        {"\"hiddenSpots\": {\"prize\": {\"rare\": [{\"nothing\": false}]}}", "hidden spots prize rare result 0: \"nothing\" must be true"},
        {"\"zzz\": 1", "unknown key \"zzz\""},
        // A key typed wrong is named with the key it is nearest to, in the
        // section it is in; a talk's faults name its actor.
        {"\"acotrs\": {}", "unknown key \"acotrs\" (did you mean \"actors\"?)"},
        {"\"fromat\": 1", "unknown key \"fromat\" (did you mean \"format\"?)"},
        {"\"actors\": {\"pacth\": []}", "\"actors\": unknown key \"pacth\" (did you mean \"patch\"?)"},
        {"\"actors\": {\"patch\": [{\"index\": 0, \"talk\": []}]}",
         "\"actors\" patch 0: unknown key \"talk\" (did you mean \"talks\"?)"},
        {"\"actors\": {\"add\": [{\"key\": \"k\", \"character\": 1, \"x\": 1, \"y\": 1, \"talks\": [{\"entry\": 1, "
         "\"condition\": []}]}]}",
         "\"actors\" add 0 (key \"a:k\") \"talks\" talk 0: unknown key \"condition\" (did you mean \"conditions\"?)"},
        {"\"actors\": {\"add\": [{\"key\": \"k\", \"character\": 1, \"x\": 1, \"y\": 1}, {\"key\": \"j\", \"character\": 1, "
         "\"x\": 1, \"y\": 1, \"talks\": [{\"entry\": 1}, {\"entry\": 2, \"conditions\": [[\"flag\", \"zz\", 1]]}]}]}",
         "\"actors\" add 1 (key \"a:j\") \"talks\" talk 1 \"conditions\": code 0 (\"flag\"): the flag must be \"GG:III\" (hex group and "
         "flag, e.g. \"1A:1F\")"},
        {"\"actors\": {\"patch\": [{\"index\": 3, \"prependTalks\": [{\"entry\": 1, \"actions\": [[\"warp\", \"a:wreck\", 1, 1, "
         "1]]}]}]}",
         "\"actors\" patch 0 (index 3) \"prependTalks\" talk 0 \"actions\": code 0 (\"warp\"): the stage \"a:wreck\" was refused (its "
         "own line says why)"},
        {"\"slots\": {\"patch\": [{\"index\": 1, \"stage\": \"a:wreck\"}]}",
         "slot patch 0: the stage \"a:wreck\" was refused (its own line says why)"},
        {"\"slots\": {\"patch\": [{\"index\": 1, \"stgae\": 3}]}", "slot patch 0: unknown key \"stgae\" (did you mean \"stage\"?)"},
        // Two letters swapped: "area", not "arg", which comes first in a slot's keys.
        {"\"slots\": {\"patch\": [{\"index\": 1, \"aera\": {}}]}", "slot patch 0: unknown key \"aera\" (did you mean \"area\"?)"},
    };
    std::vector<std::string> want;
    int n = 0;
    for (const Refusal& r : cases) {
        // The folders run s100, s101 and so on, one for each case. The loader goes through them by
        // name, so the lines come out in the order of the cases and can be compared as one text.
        char folder[16];
        snprintf(folder, sizeof folder, "s%03d", 100 + n++);
        want.push_back("[stages] " + doc("a", folder, patch(r.sections)) + " rejected: " + r.reason + "\n");
    }
    // A good document beside the faulty ones: it must be kept whatever happens to the others,
    // which gives the count of 1 below.
    doc("a", "s001", patch("\"actors\": {\"patch\": [{\"index\": 0, \"x\": 5}]}"));
    // Refusals are written at every log level; the count line only at the mods level.
    const std::string quiet = load({"a"}, PLOG_OFF);
    std::string all;
    for (const std::string& w : want) all += w;
    EXPECT_EQ(all, quiet);
    EXPECT_EQ(1, smPatchCount());
    // The mod is already registered, so smLoad is called directly and not through load(). After
    // the unload the second run must refuse the same documents again and still keep one, not two.
    smUnload();
    plogSetSettings(PLOG_MODS, "stages");
    testing::internal::CaptureStderr();
    smLoad(&host);
    EXPECT_EQ(all + "[stages] 1 stage patch file(s) kept\n", testing::internal::GetCapturedStderr());
}

TEST_F(StageMods, TopLevelRefusals) {
    const std::string bad = doc("a", "s010", "[1]");
    const std::string none = doc("a", "s011", "{\"actors\": {}}");
    const std::string asNew = doc("a", "s012", "{\"format\": \"stage-new-v1\"}");
    // The document itself is well formed and is refused for its folder, as modsStageExists denies
    // 999. It is written before s013, yet its line comes last, because the folders are taken by
    // name.
    const std::string missing = doc("a", "s999", patch(""));
    const std::string deep =
        doc("a", "s013", "{\"format\": \"stage-patch-v1\",\n \"x\": " + std::string(30, '[') + std::string(30, ']') + "}");
    EXPECT_EQ("[stages] " + bad + " rejected: not a JSON object\n[stages] " + none +
                  " rejected: \"format\" must be \"stage-patch-v1\"\n[stages] " + asNew +
                  " rejected: \"format\" must be \"stage-patch-v1\"\n[stages] " + deep +
                  " rejected: nested more than 24 levels deep at line 2, column 31\n[stages] " + missing +
                  " rejected: there is no stage 999 in the game\n",
              load({"a"}));
    EXPECT_EQ(0, smPatchCount());
}

TEST_F(StageMods, OnlyFourCharacterFoldersArePatchFolders) {
    const std::string body = patch("\"actors\": {\"patch\": [{\"index\": 0, \"x\": 5}]}");
    // The case of the S does not matter, and the three digits give the number: S042 is stage 42.
    // The names in the next line have too few or too many characters, a letter among the digits,
    // or a dot in front, and are passed over without a log line.
    doc("a", "S042", body);
    for (const char* f : {"s42", "s0042", "s04x", ".s043"}) doc("a", f, body);
    std::filesystem::create_directories(dir.path + "/a/stages/s050");  // no document: passed over
    EXPECT_EQ("[stages] 1 stage patch file(s) kept\n", load({"a"}));
    ASSERT_EQ(1, smPatchCount());
    EXPECT_EQ(42, smPatchAt(0)->stage);
    EXPECT_EQ(1, smHasPatches(42));
    EXPECT_EQ(0, smHasPatches(43));
}

// A battle area added is 1 to 16 (the value of the map's area layer) with
// 1 to 8 battles: each edge is taken, and the value past it is refused with
// the value given.
TEST_F(StageMods, ABattleAreaAndItsBattlesAreTakenAtTheEdgesOfTheirRanges) {
    // Gives a JSON list of n equal battles, "[]" for 0, so that their number is the one thing that
    // can be at fault.
    const auto battles = [](int n) {
        std::string list;
        for (int i = 0; i < n; i++) list += std::string(i ? ", " : "") + R"({"encounter": 1, "stage": 0, "music": 0})";
        return "[" + list + "]";
    };
    // The area and the slots are JSON text and not numbers, which lets a case put a string or an
    // object where a number or a list belongs.
    const struct {
        std::string area, slots;
        const char* reason;  // "" when the document is kept
    } cases[] = {
        {"1", battles(1), ""},
        {"16", battles(8), ""},
        {"0", battles(1), "\"area\" must be a whole number from 1 to 16 (the value of the map's area layer), not 0"},
        {"17", battles(1), "\"area\" must be a whole number from 1 to 16 (the value of the map's area layer), not 17"},
        {"\"2\"", battles(1), "\"area\" must be a whole number from 1 to 16 (the value of the map's area layer), not \"2\""},
        {"2", battles(9), "\"slots\" must be a list of 1 to 8 battles, not 9"},
        {"2", battles(0), "\"slots\" must be a list of 1 to 8 battles, not 0"},
        {"2", "{}", "\"slots\" must be a list of 1 to 8 battles, not {...}"},
    };
    std::string want;
    int kept = 0, n = 0;
    for (const auto& c : cases) {
        char folder[16];
        snprintf(folder, sizeof folder, "s%03d", 100 + n++);
        const std::string path = doc("a", folder, patch("\"battles\": {\"add\": [{\"area\": " + c.area +
                                                        ", \"rate\": 1, \"slots\": " + c.slots + "}]}"));
        // The line says "battles add 0" in each case, since each document adds a single area.
        if (*c.reason)
            want += "[stages] " + path + " rejected: battles add 0: " + c.reason + "\n";
        else
            kept++;
    }
    EXPECT_EQ(want, load({"a"}, PLOG_OFF));
    EXPECT_EQ(kept, smPatchCount());
}

TEST_F(StageMods, KeptRecordsHoldWhatTheDocumentSays) {
    // One document fills actors, slots, battles, fishing and hidden spots at once, and the checks
    // below go through the record in that order.
    doc("a", "s005",
        patch("\"actors\": {\"patch\": [{\"index\": 2, \"conditions\": null, \"character\": 7, "
              "\"prependTalks\": [{\"entry\": 3, \"conditions\": [[\"mod-flag\", \"a:met\", 0]]}]}],"
              " \"add\": [{\"key\": \"guard\", \"character\": 9, \"x\": 10, \"y\": 20, \"talks\": []}], \"remove\": [4, \"b:old\"]},"
              " \"slots\": {\"add\": [{\"key\": \"door\", \"event\": \"a:open\", \"area\": {\"x\": 1, \"y\": 2, \"w\": 3, \"h\": 4}},"
              " {\"key\": \"out\", \"stage\": 12, \"area\": {\"x\": 1, \"y\": 2, \"w\": 3, \"h\": 4, \"facing\": 2}}]},"
              " \"battles\": {\"add\": [{\"area\": 3, \"rate\": 9, \"slots\": [{\"encounter\": 1, \"stage\": 0, \"music\": 0},"
              " {\"encounter\": \"a:wolf\", \"stage\": 1, \"music\": 1}, {\"encounter\": 2, \"stage\": 2, \"music\": 2}]}],"
              " \"patch\": [{\"area\": 1, \"indices\": [0, 7], \"music\": 5}]},"
              " \"fishing\": {\"default\": {\"1\": [], \"2\": {\"item\": \"qzk:item/12\", \"weight\": 3}}},"
              " \"hiddenSpots\": {\"add\": [{\"x\": 0, \"y\": 1}], \"prize\": {\"common\": {\"nothing\": true}}}"));
    load({"a"});
    ASSERT_EQ(1, smPatchCount());
    const SmFile* f = smPatchAt(0);
    ASSERT_EQ(1, f->nedits);
    const SmEdit& e = f->edits[0];
    EXPECT_EQ(2, e.index);
    // The patch names "character" and "conditions", yet three bits are set: a new character also
    // marks the image as changed and puts it at -1.
    EXPECT_EQ((1u << SM_F_CHARACTER) | (1u << SM_F_IMAGE) | (1u << SM_F_CONDITIONS), e.mask);
    EXPECT_EQ(0, e.cond.set);  // null: the actor is always present
    EXPECT_EQ(-1, e.v[SM_F_IMAGE]);
    ASSERT_EQ(1, e.nprepend);
    // The condition belongs to the talk put in front, and is kept apart from the actor's own,
    // which null has cleared.
    EXPECT_EQ(1, e.prepend[0].cond.set);
    ASSERT_EQ(1, f->nadds);
    EXPECT_STREQ("a:guard", f->adds[0].key);
    EXPECT_EQ(-1, f->adds[0].actor.image);
    // An empty "talks" list is no fault; it gives an actor without talks.
    EXPECT_EQ(0, f->adds[0].actor.ntalks);
    ASSERT_EQ(2, f->nrems);
    // A removal is either an index or a key. "b:old" keeps the prefix it was written with, while
    // the bare "guard" above got the one of its own mod.
    EXPECT_EQ(4, f->rems[0].index);
    EXPECT_STREQ("b:old", f->rems[1].key);
    ASSERT_EQ(2, f->nsedits);
    // Neither of the added slots gives a "type". The key that is used decides it: "event" makes
    // type 8 and "stage" type 1.
    EXPECT_EQ(8, f->sedits[0].v[0]);  // an event slot
    // The event's name "a:open" is held as a number, here 30000. The slot's area gives no
    // "facing", which is kept as -1.
    EXPECT_EQ(30000, f->sedits[0].v[1]);
    EXPECT_EQ(-1, f->sedits[0].facing);
    EXPECT_EQ(1, f->sedits[1].v[0]);  // an exit
    EXPECT_EQ(12, f->sedits[1].stage);
    EXPECT_EQ(2, f->sedits[1].facing);
    ASSERT_EQ(2, f->nbedits);
    // Bit i stands for battle i, so the indices 0 and 7 give 1 + 0x80 = 0x81. The patch comes
    // before the added area in the record, although the document has "add" first.
    EXPECT_EQ(0x81u, f->bedits[0].slots);
    const SmBattleEdit& add = f->bedits[1];
    // The three battles given are repeated until all eight places are filled: place j holds battle
    // j % 3. Place 7 holds battle 1, whose "a:wolf" became row 350 through encounterByName.
    const int want[8] = {1, 350, 2, 1, 350, 2, 1, 350};
    for (int j = 0; j < 8; j++) EXPECT_EQ(want[j], add.b[j].encounter) << j;
    // An empty list is a setting of its own: set is 1 with no results. What the document leaves
    // out has set 0, like the rare prize at the end.
    EXPECT_EQ(1, f->fishDef[0].set);
    EXPECT_EQ(0, f->fishDef[0].n);
    // A single result needs no list around it: the object given for cell "2" is kept as a list of
    // one.
    ASSERT_EQ(1, f->fishDef[1].n);
    EXPECT_EQ(12, f->fishDef[1].v[0].item);
    EXPECT_EQ(3, f->fishDef[1].v[0].weight);
    ASSERT_EQ(1, f->nspots);
    EXPECT_EQ(1, f->prize[0].n);
    EXPECT_EQ(0, f->prize[1].set);
}

// The patch of index 1 in s001 changes nothing, which refuses the whole document after its first
// patch has already named the flag.
TEST_F(StageMods, RefusedDocumentsKeepTheNamesTheyRegistered) {
    // s001 names the flag first and is refused; s002 gets the same code.
    doc("a", "s001", patch("\"actors\": {\"patch\": [{\"index\": 0, \"conditions\": [[\"mod-flag\", \"a:seen\", 1]]},"
                           " {\"index\": 1}]}"));
    doc("a", "s002", patch("\"actors\": {\"patch\": [{\"index\": 0, \"conditions\": [[\"mod-flag\", \"a:seen\", 1]]}]}"));
    load({"a"});
    ASSERT_EQ(1, smPatchCount());
    // Both documents name the same flag, so one name is registered. The single condition of s002
    // is kept as two words, hence the n of 2.
    EXPECT_EQ(1, smOpCount());
    ASSERT_EQ(2, smPatchAt(0)->edits[0].cond.n);
    EXPECT_EQ(0x6200, smPatchAt(0)->edits[0].cond.w[0]);
}

TEST_F(StageMods, TwoModsOnOneStageGiveTwoRecordsInModOrder) {
    const std::string body = patch("\"actors\": {\"patch\": [{\"index\": 0, \"x\": 5}]}");
    doc("b", "s007", body);
    doc("a", "s007", body);
    // The mods are loaded in the order b, a, the reverse of the alphabet, so that mod order cannot
    // be mistaken for name order.
    load({"b", "a"});
    ASSERT_EQ(2, smPatchCount());
    EXPECT_STREQ("b", smPatchAt(0)->mod);
    EXPECT_STREQ("a", smPatchAt(1)->mod);
}

// New stages "a:cave" (61440) and "a:atrium" (61441, read first); refusing
// the cave makes its name stop resolving, so the atrium's document, accepted
// in pass 1, fails in pass 2.
std::map<std::string, int> gStages;
// Holds the names in the order they were refused. It is global, so a test must clear it before
// use.
std::vector<std::string> gRefused;
// Counts how often "a:atrium" reaches newCheck, which is fewer times than there are passes.
int gPasses;

// Once stageRefused has erased a name this gives -1, and a document that points at the stage is
// told there is no such stage.
int stageByName(const char* name) {
    auto it = gStages.find(name);
    return it == gStages.end() ? -1 : it->second;
}
// Erasing the name carries the refusal over to the next pass, where other documents may depend on
// it.
void stageRefused(const char* name) {
    gRefused.push_back(name);
    gStages.erase(name);
}
// Reached by a new stage whose document was read without a fault. 1 refuses the stage with the
// reason in why, and 0 accepts it. The cave adds one slot, so info->slots is 1 and the line says
// "1 slot(s) too few".
int newCheck(const char* name, const SmNewInfo* info, char* why, size_t cap) {
    gPasses += std::string(name) == "a:atrium";
    if (std::string(name) != "a:cave") return 0;
    snprintf(why, cap, "the map has %d slot(s) too few", info->slots);
    return 1;
}

TEST_F(StageMods, NewStagesAreReadInPassesUntilOneRefusesNothing) {
    // Pass 1 accepts the atrium while the cave still resolves, then refuses the cave. Pass 2 reads
    // the atrium again, and its slot now points at an unknown name, so it is refused before
    // newCheck and gPasses stays at 1.
    gStages = {{"a:cave", 61440}, {"a:atrium", 61441}};
    gRefused.clear();
    gPasses = 0;
    host.stageByName = stageByName;
    host.stageRefused = stageRefused;
    host.newCheck = newCheck;
    // With no stageExists callback no stage number is denied, and the patch of s003 is still kept.
    host.stageExists = nullptr;
    const std::string cave = doc("a", "cave", "{\"format\": \"stage-new-v1\", \"slots\": {\"add\": [{\"key\": \"d\", \"type\": 1}]}}");
    const std::string atrium =
        doc("a", "atrium", "{\"format\": \"stage-new-v1\", \"slots\": {\"add\": [{\"key\": \"d\", \"stage\": \"a:cave\"}]}}");
    doc("a", "s003", patch("\"actors\": {\"patch\": [{\"index\": 0, \"x\": 5}]}"));
    EXPECT_EQ("[stages] " + cave + " rejected: the map has 1 slot(s) too few\n[stages] " + atrium +
                  " rejected: slot add 0: there is no stage \"a:cave\" in the mods loaded\n[stages] 1 stage patch file(s) kept\n",
              load({"a"}));
    EXPECT_EQ((std::vector<std::string>{"a:cave", "a:atrium"}), gRefused);
    EXPECT_EQ(1, gPasses);  // the atrium passed its check in pass 1 only
    EXPECT_EQ(1, smPatchCount());
}

TEST_F(StageMods, PassesStopAtTheBound) {
    // A stage that stays known however often it is refused: 260 passes.
    host.stageByName = [](const char*) { return 61440; };
    // Refuses without writing a reason, so the log line carries the loader's general one, which
    // the search below counts.
    host.newCheck = [](const char*, const SmNewInfo*, char*, size_t) { return 1; };
    doc("a", "loop", "{\"format\": \"stage-new-v1\"}");
    const std::string log = load({"a"}, PLOG_OFF);
    size_t lines = 0;
    // The search goes on one character after the last match, or it would find the same line
    // forever.
    for (size_t at = 0; (at = log.find("rejected: the stage's map and its sections do not agree\n", at)) != std::string::npos; at++)
        lines++;
    EXPECT_EQ((size_t)SM_NEW_PASSES, lines);
}

TEST_F(StageMods, WithoutModsNothingIsKept) {
    // The level is the mods level here, yet no line is written: a count of 0 without mods is not
    // reported.
    EXPECT_EQ("", load({}));
    EXPECT_EQ(0, smPatchCount());
    EXPECT_EQ(0, smTextNames());
    EXPECT_EQ(0, smSpriteCount());
}

}  // namespace
