// Applying stage patch records to a stage copy: real documents read by the
// start-up loader, applied to a fake stage; each case checks the lines (the
// ledger's of the fields two mods set, said as the documents load, and the
// application's), the report and the resulting record.
#include "pc/stage_apply.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"
#include "pc/plog.h"
#include "pc/stage_mods.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The documents are written to stages/s100, so this number must agree with the folder name in
// load().
const int kStage = 100;

// These four stand in for the game's tables. A mode of 0 means a stage cannot be left for: stage
// 14 exists here but has no mode, which the added exit slot relies on.
int stageExists(int n) { return n != 999; }
int characterOk(int c) { return c < 406; }
int encounterOk(int row) { return row >= 1 && row <= 400; }
int stageMode(int n) { return n == 12 ? 0x2D7 : 0; }

// A stage of n actors (character 100 + i, image 2, x 10 i) with 4 actor
// images (counted only, as the patch hook counts them), slots of type 1 with one condition, event 5, and a battle set of
// `areas` areas (none for 0).
void fakeStage(SdStage* s, int actors, int slots, int areas) {
    *s = SdStage{};
    // The stage is overwritten, not freed, so a caller must free it before filling it again. Text
    // file -1 means the stage has none, so named texts find no entry unless a test sets one.
    s->number = kStage;
    s->textFile = -1;
    // Four images make 2 to 5 the valid actor images. No image records stand behind the count, so
    // tests that compare whole stages set it to 0 first.
    s->nimages = 4;
    for (int i = 0; i < actors; i++) {
        // Character and x follow the index, so after a removal a check can tell which actor moved:
        // index 3 is character 103.
        SdActor* a = sdStageAddActor(s);
        a->character = 100 + i;
        a->image = 2;
        a->x = 10 * i;
    }
    // The slots start with a condition so that the removal case can see it cleared.
    const uint16_t cond[] = {0x0101, 1, 0xFFFF};
    for (int i = 0; i < slots; i++) {
        SdSlot* slot = sdStageAddSlot(s);
        slot->type = 1;
        slot->facing = -1;
        sdListFromCodes(&slot->cond, cond, 64);
    }
    // This event is the target of patches by id 5, and it puts the first added event at index 1.
    SdEvent* e = sdStageAddEvent(s);
    e->id = 5;
    // Just the count is set; the areas' own fields keep the zeros from the reset above.
    if (areas) {
        s->battles.present = 1;
        s->battles.nareas = areas;
    }
}

// One row of the table: the documents in load order, the size of the stage they meet, and what
// must come out. The result is 1 when something was applied and 0 when nothing was, and check runs
// before the stage is freed.
struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> docs;  // mod, sections
    int actors, slots, areas;
    int result;
    // A line that begins with '[' is looked for in what the load said; others are looked for after
    // "[stages] ", so they are written here without that prefix.
    std::vector<std::string> lines;  // each must be logged
    int lineCount;                   // lines logged in all
    std::function<void(const SdStage&, const SmReport&)> check;
};

// An actors section patching n actors from index `from` on.
std::string actorPatches(int from, int n) {
    std::string s = "\"actors\": {\"patch\": [";
    // actorPatches(5, 2) patches indexes 5 and 6. The comma is put before the entries after the
    // first, which keeps the list valid JSON for n = 1 too.
    for (int i = 0; i < n; i++) s += (i ? ", " : "") + std::string("{\"index\": ") + std::to_string(from + i) + ", \"x\": 1}";
    return s + "]}";
}

// The y values count up from y0, so a check can tell from a spot's y which document it came from
// and at which place.
std::string spots(int n, int y0) {
    std::string s = "\"hiddenSpots\": {\"add\": [";
    for (int i = 0; i < n; i++) s += (i ? ", " : "") + std::string("{\"x\": 1, \"y\": ") + std::to_string(y0 + i) + "}";
    return s + "]}";
}

// Runs real documents through the loader and leaves the loaded records ready for smApplyStage. The
// host hooks have to be set before load(), which hands their address to the loader, and a test
// that needs more hooks adds them first.
class StageApply : public ::testing::Test {
  protected:
    // The hooks SetUp does not name stay null: a test that wants text entries or stage names sets
    // them itself.
    SmHost host = {};
    std::string ledger;  // the ledger's lines the load said
    void SetUp() override {
        host.stageExists = stageExists;
        host.characterOk = characterOk;
        host.encounterOk = encounterOk;
        host.stageMode = stageMode;
    }
    // The records are dropped before the mods they came from, and the log settings go back to the
    // ones load() uses.
    void TearDown() override {
        smUnload();
        modsFixtureReset();
        plogSetSettings(0, "");
    }
    // Loads the documents of one case into a fresh mods folder (with the
    // mod's English texts when given).
    void load(const codec_test::TempDir& dir, const std::vector<std::pair<std::string, std::string>>& docs,
              const std::string& texts = "") {
        // Holds the mods by first appearance and becomes the load order, so in a case's table a
        // later mod wins over an earlier one.
        std::vector<std::string> order;
        // The texts belong to mod "a", which is why the documents name them "a:hi" and "a:bye".
        if (!texts.empty()) {
            std::filesystem::create_directories(dir.path + "/a/text/eng");
            codec_test::writeFile(dir.path + "/a/text/eng/stages.json",
                                  "{\"format\": \"stage-text-v1\", \"texts\": {" + texts + "}}");
        }
        // A case gives one document per mod: the path depends on the mod alone, so a second one
        // would land on the same file and the count at the end would not agree.
        for (const auto& d : docs) {
            const std::string folder = dir.path + "/" + d.first + "/stages/s100";
            std::filesystem::create_directories(folder);
            codec_test::writeFile(folder + "/stage.json", "{\"format\": \"stage-patch-v1\", " + d.second + "}");
            if (std::find(order.begin(), order.end(), d.first) == order.end()) {
                order.push_back(d.first);
                modsFixtureAdd(dir.path, d.first);
            }
        }
        modsFixtureInit(dir.path, order);
        plogSetSettings(0, "");
        testing::internal::CaptureStderr();
        smLoad(&host);
        std::string refused = testing::internal::GetCapturedStderr();
        // The fields two mods set are said as soon as the documents are read.
        ledger.clear();
        // Cuts the ledger's lines out one by one, with their newlines. As the found line is
        // erased, the next search can begin at the front again.
        for (size_t at = refused.find("[mods] "); at != std::string::npos; at = refused.find("[mods] ")) {
            const size_t end = refused.find('\n', at) + 1;
            ledger += refused.substr(at, end - at);
            refused.erase(at, end - at);
        }
        // What remains must be empty and the count must agree. A document the loader turned down
        // would otherwise pass for one that was applied without effect.
        ASSERT_EQ("", refused);
        ASSERT_EQ((int)docs.size(), smPatchCount());
    }
};

TEST_F(StageApply, EdgeCasesOverAFakeStage) {
    // These two are unfinished JSON: a case adds the value and the closing "}]}", so mods can
    // differ in the value alone.
    const std::string x3 = "\"actors\": {\"patch\": [{\"index\": 3, \"x\": ";
    const std::string slot1 = "\"slots\": {\"patch\": [{\"index\": 1, ";
    // Skips are named three times per document, then counted: 4 give three lines and "and 1 more",
    // 40 give three and "and 37 more". Two documents with 4 each give 8 lines, as the second has
    // its own three.
    const Case cases[] = {
        {"index 7 on 5 actors", {{"a", "\"actors\": {\"patch\": [{\"index\": 7, \"x\": 1}]}"}}, 5, 0, 0, 0,
         {"a: stages/s100/stage.json: stage 100 actor 7 skipped: the stage's list has no actor here at this story progress (it has 5: indexes 0 to 4)\n"}, 1,
         [](const SdStage& s, const SmReport& r) {
             EXPECT_EQ(1, r.skipped);
             EXPECT_EQ(5, s.nactors);
         }},
        // Past the first few of one document, one line counts the rest.
        {"3 of one document skipped", {{"a", actorPatches(5, 3)}}, 5, 0, 0, 0,
         {"a: stages/s100/stage.json: stage 100 actor 7 skipped: the stage's list has no actor here at this story "
          "progress (it has 5: indexes 0 to 4)\n"},
         3, [](const SdStage&, const SmReport& r) { EXPECT_EQ(3, r.skipped); }},
        {"4 of one document skipped", {{"a", actorPatches(5, 4)}}, 5, 0, 0, 0,
         {"a: stages/s100/stage.json: stage 100 actor 7 skipped", "a: and 1 more skipped in stages/s100/stage.json\n"},
         4, [](const SdStage&, const SmReport& r) { EXPECT_EQ(4, r.skipped); }},
        {"40 of one document skipped", {{"a", actorPatches(5, 40)}}, 5, 0, 0, 0,
         {"a: and 37 more skipped in stages/s100/stage.json\n"}, 4,
         [](const SdStage&, const SmReport& r) { EXPECT_EQ(40, r.skipped); }},
        {"4 of each of two documents skipped", {{"a", actorPatches(5, 4)}, {"b", actorPatches(9, 4)}}, 5, 0, 0, 0,
         {"a: and 1 more skipped in stages/s100/stage.json\n", "b: stages/s100/stage.json: stage 100 actor 11 skipped",
          "b: and 1 more skipped in stages/s100/stage.json\n"},
         8, [](const SdStage&, const SmReport& r) { EXPECT_EQ(8, r.skipped); }},
        {"index 7 on 8 actors", {{"a", "\"actors\": {\"patch\": [{\"index\": 7, \"x\": 1}]}"}}, 8, 0, 0, 1, {}, 0,
         [](const SdStage& s, const SmReport& r) {
             // Index 7 is the last of 8 actors, so the patch that was skipped on 5 actors now
             // applies, and nothing is logged.
             EXPECT_EQ(1, r.patched);
             EXPECT_EQ(1, s.actors[7].x);
         }},
        {"two mods set x", {{"a", x3 + "11}]}"}, {"b", x3 + "22}]}"}}, 5, 0, 0, 1,
         {"[mods] stages/s100/stage.json actor 3 \"x\": mods/b wins over mods/a (the later in the load order)\n"}, 1,
         [](const SdStage& s, const SmReport& r) {
             // The value of the later mod stands. Two documents touched the actor, but it counts
             // once as patched and once as a conflict.
             EXPECT_EQ(22, s.actors[3].x);
             EXPECT_EQ(1, r.conflicts);
             EXPECT_EQ(1, r.patched);
         }},
        // Each mod that lost is said with the last, not with the one after it.
        {"three mods set x", {{"a", x3 + "11}]}"}, {"b", x3 + "22}]}"}, {"c", x3 + "33}]}"}}, 5, 0, 0, 1,
         {"[mods] stages/s100/stage.json actor 3 \"x\": mods/c wins over mods/a (the later in the load order)\n",
          "[mods] stages/s100/stage.json actor 3 \"x\": mods/c wins over mods/b (the later in the load order)\n"},
         2,
         [](const SdStage& s, const SmReport& r) {
             // A conflict is counted for each mod that lost the field, so three mods give two.
             EXPECT_EQ(33, s.actors[3].x);
             EXPECT_EQ(2, r.conflicts);
         }},
        {"remove then patch",
         {{"a", "\"actors\": {\"remove\": [2]}"}, {"b", "\"actors\": {\"patch\": [{\"index\": 2, \"y\": 4}]}"}}, 5, 0, 0, 1,
         {"b: stages/s100/stage.json: stage 100 actor 2 skipped: an earlier patch removed it\n"}, 1,
         [](const SdStage& s, const SmReport& r) {
             // The indexes in documents mean the list as it was before the patches. After actor 2
             // goes, character 103 moves up to index 2, yet the later patch for index 2 must not
             // reach it and is skipped instead.
             EXPECT_EQ(4, s.nactors);
             EXPECT_EQ(1, r.removed);
             EXPECT_EQ(103, s.actors[2].character);
         }},
        {"image 1 skipped, x and y applied",
         {{"a", "\"actors\": {\"patch\": [{\"index\": 1, \"image\": 1, \"x\": 7, \"y\": 8}]}"}}, 5, 0, 0, 1,
         {"a: stages/s100/stage.json: stage 100 actor 1 skipped: image 1: this stage has the actor images 2 to 5\n"}, 1,
         [](const SdStage& s, const SmReport& r) {
             // A bad value costs that one field, not the patch: the image stays 2, x and y are
             // set, and the actor still counts as patched.
             EXPECT_EQ(2, s.actors[1].image);
             EXPECT_EQ(7, s.actors[1].x);
             EXPECT_EQ(8, s.actors[1].y);
             EXPECT_EQ(1, r.patched);
         }},
        {"extras 40, 41, 40",
         {{"a", "\"actors\": {\"add\": [{\"key\": \"p\", \"character\": 40, \"x\": 1, \"y\": 1}, {\"key\": \"q\", "
                "\"character\": 41, \"x\": 1, \"y\": 1}, {\"key\": \"r\", \"character\": 40, \"x\": 1, \"y\": 1}]}"}},
         2, 0, 0, 1, {}, 0,
         [](const SdStage& s, const SmReport& r) {
             // Two actors stood already and three join. Added characters get images from 20 on,
             // one per different character: 40 gets 20, 41 gets 21, and the second 40 shares 20,
             // so two extras are listed for three actors.
             ASSERT_EQ(5, s.nactors);
             EXPECT_EQ(3, r.added);
             EXPECT_EQ(20, s.actors[2].image);
             EXPECT_EQ(21, s.actors[3].image);
             EXPECT_EQ(20, s.actors[4].image);
             ASSERT_EQ(2, s.nextra);
             EXPECT_EQ(40, s.extra[0]);
             EXPECT_EQ(41, s.extra[1]);
         }},
        {"two mods set a slot's x", {{"a", slot1 + "\"x\": 11}]}"}, {"b", slot1 + "\"x\": 22}]}"}}, 0, 3, 0, 1,
         {"[mods] stages/s100/stage.json slot 1 \"x\": mods/b wins over mods/a (the later in the load order)\n"}, 1,
         [](const SdStage& s, const SmReport& r) {
             // Slots follow the same rule as actors: the later value stands, with one conflict and
             // one slot patched.
             EXPECT_EQ(22, s.slots[1].x);
             EXPECT_EQ(1, r.conflicts);
             EXPECT_EQ(1, r.slotsPatched);
         }},
        {"three mods set a slot's y, two its x",
         {{"a", slot1 + "\"y\": 11, \"x\": 1}]}"}, {"b", slot1 + "\"y\": 22}]}"}, {"c", slot1 + "\"y\": 33, \"x\": 3}]}"}},
         0, 3, 0, 1,
         {"[mods] stages/s100/stage.json slot 1 \"y\": mods/c wins over mods/a (the later in the load order)\n",
          "[mods] stages/s100/stage.json slot 1 \"y\": mods/c wins over mods/b (the later in the load order)\n",
          "[mods] stages/s100/stage.json slot 1 \"x\": mods/c wins over mods/a (the later in the load order)\n"},
         3,
         [](const SdStage& s, const SmReport& r) {
             // Conflicts are counted by field: y was lost by two mods and x by one, which makes 3
             // for a single slot.
             EXPECT_EQ(33, s.slots[1].y);
             EXPECT_EQ(3, s.slots[1].x);
             EXPECT_EQ(3, r.conflicts);
         }},
        // The slot a mod adds is its own until another patches it.
        {"a slot one mod adds and another patches",
         {{"a", "\"slots\": {\"add\": [{\"key\": \"pond\", \"type\": \"gauge\", \"arg\": 3, \"area\": {\"x\": 1, "
                "\"y\": 2, \"w\": 3, \"h\": 4}}]}"},
          {"b", "\"slots\": {\"patch\": [{\"key\": \"a:pond\", \"arg\": 4}]}"}},
         0, 2, 0, 1,
         {"[mods] stages/s100/stage.json slot \"a:pond\" \"arg\": mods/b wins over mods/a (the later in the load "
          "order)\n"},
         1,
         [](const SdStage& s, const SmReport& r) {
             // The key "pond" of mod "a" is addressed from outside as "a:pond". The added slot
             // follows the two of the stage, at index 2, and overriding a value set by an add is a
             // conflict like any other.
             ASSERT_EQ(3, s.nslots);
             EXPECT_EQ(4, s.slots[2].arg);
             EXPECT_EQ(1, r.conflicts);
         }},
        // A slot removed between two patches: the later is passed over, and
        // overrides nothing.
        {"a slot patched, removed, then patched",
         {{"a", slot1 + "\"x\": 11}]}"}, {"b", "\"slots\": {\"remove\": [1]}"}, {"c", slot1 + "\"x\": 33}]}"}},
         0, 3, 0, 1, {"c: stages/s100/stage.json: stage 100 slot 1 skipped: an earlier patch removed it\n"}, 1,
         [](const SdStage& s, const SmReport& r) {
             // Type 15 marks the slot as removed. Both patches set x, but the later was skipped,
             // so it has won over nobody and no conflict is counted.
             EXPECT_EQ(15, s.slots[1].type);
             EXPECT_EQ(0, r.conflicts);
         }},
        {"a removed slot stays as type 15", {{"a", "\"slots\": {\"remove\": [4]}"}}, 0, 5, 0, 1, {}, 0,
         [](const SdStage& s, const SmReport& r) {
             // Unlike an actor, a removed slot keeps its place in the list, so the indexes of the
             // others do not move. Its condition is cleared and its neighbour stays as it was.
             ASSERT_EQ(5, s.nslots);
             EXPECT_EQ(15, s.slots[4].type);
             EXPECT_EQ(0, s.slots[4].cond.set);
             EXPECT_EQ(1, s.slots[3].type);
             EXPECT_EQ(1, r.slotsRemoved);
         }},
        {"an added gauge slot",
         {{"a", "\"slots\": {\"add\": [{\"key\": \"pond\", \"type\": \"gauge\", \"arg\": 3, \"area\": {\"x\": 1, \"y\": 2, "
                "\"w\": 3, \"h\": 4}}, {\"key\": \"out\", \"stage\": 14, \"area\": {\"x\": 1, \"y\": 2, \"w\": 3, \"h\": 4}}]}"}},
         0, 2, 0, 1, {"a: stages/s100/stage.json: stage 100 slot \"a:out\" skipped: stage 14 has no game mode the port can leave for\n"}, 1,
         [](const SdStage& s, const SmReport& r) {
             // Both slots are added, although one of them logs a skip: what was skipped there is
             // the exit's target, not the slot.
             ASSERT_EQ(4, s.nslots);
             // The document gives no condition and no facing, so these are the defaults an added
             // gauge slot receives: the two condition words 0x8005 and 1, and facing -1.
             const SdSlot& g = s.slots[2];
             EXPECT_EQ(7, g.type);
             ASSERT_EQ(2, g.cond.n);
             EXPECT_EQ(0x8005, g.cond.w[0]);
             EXPECT_EQ(1, g.cond.w[1]);
             EXPECT_EQ(1, g.hasArea);
             EXPECT_EQ(-1, g.facing);
             EXPECT_EQ(1, s.slots[3].type);  // the exit kept its type, not its arg
             EXPECT_EQ(0, s.slots[3].arg);
             EXPECT_EQ(2, r.slotsAdded);
         }},
        {"area 5 on 3 areas, then 4",
         {{"a", "\"battles\": {\"add\": [{\"area\": 5, \"rate\": 2, \"slots\": [{\"encounter\": 3, \"stage\": 1, \"music\": "
                "2}]}, {\"area\": 4, \"rate\": 2, \"slots\": [{\"encounter\": 3, \"stage\": 1, \"music\": 2}]}]}"}},
         0, 0, 3, 1,
         {"a: stages/s100/stage.json: stage 100 battles area 5 skipped: an added area is the next one after the stage's last (3), here area 4\n"},
         1,
         [](const SdStage& s, const SmReport& r) {
             // Areas are numbered from 1 and grow by one at a time. With 3 areas, number 5 would
             // leave a gap and is skipped, while 4 is next and is stored at index 3. The skipped
             // entry does not stop the one after it.
             EXPECT_EQ(4, s.battles.nareas);
             EXPECT_EQ(2, s.battles.areas[3].rate);
             // The document lists a single battle slot, and its encounter is found at entry 7 of
             // the area.
             EXPECT_EQ(3, s.battles.areas[3].b[7].encounter);
             EXPECT_EQ(1, r.areasAdded);
         }},
        {"area 2 patched on one area", {{"a", "\"battles\": {\"patch\": [{\"area\": 2, \"rate\": 2}]}"}}, 0, 0, 1, 0,
         {"a: stages/s100/stage.json: stage 100 battles area 2 skipped: the stage has 1 area\n"}, 1, [](const SdStage&, const SmReport&) {}},
        {"area 3 patched on two areas", {{"a", "\"battles\": {\"patch\": [{\"area\": 3, \"rate\": 2}]}"}}, 0, 0, 2, 0,
         {"a: stages/s100/stage.json: stage 100 battles area 3 skipped: the stage has 2 areas\n"}, 1, [](const SdStage&, const SmReport&) {}},
        {"fishing on a non-gauge slot", {{"a", "\"fishing\": {\"slots\": [{\"index\": 0, \"1\": {\"nothing\": true}}]}"}},
         0, 2, 0, 0, {"a: stages/s100/stage.json: stage 100 slot 0 skipped: fishing: it is not a gauge slot (type \"gauge\")\n"}, 1,
         [](const SdStage& s, const SmReport& r) {
             // The stage's slots are of type 1, while a gauge slot is type 7, so the fishing table
             // is refused and nothing is added.
             EXPECT_EQ(0, s.nfishing);
             EXPECT_EQ(0, r.fishingSet);
         }},
        {"40 + 40 spots", {{"a", spots(40, 1)}, {"b", spots(40, 100)}}, 0, 0, 0, 1,
         {"b: stages/s100/stage.json: stage 100 hidden spot add skipped: the stage holds at most 64 spots added by patches\n"}, 1,
         [](const SdStage& s, const SmReport& r) {
             // The first mod takes 40 of the 64 places and the second the other 24. Its last
             // accepted spot therefore has y = 100 + 23 = 123. The 16 left over share one line.
             EXPECT_EQ(64, s.nspots);
             EXPECT_EQ(64, r.spotsAdded);
             EXPECT_EQ(123, s.spots[63].y);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case keeps the documents of an earlier row from being read again.
        codec_test::TempDir dir;
        load(dir, c.docs);
        SdStage s;
        fakeStage(&s, c.actors, c.slots, c.areas);
        SmReport r;
        testing::internal::CaptureStderr();
        // The report is handed over unset; the application fills it from zero.
        EXPECT_EQ(c.result, smApplyStage(kStage, &s, &r));
        // The ledger's lines are said by the load, and the visit says
        // nothing the load has said.
        const std::string log = ledger + testing::internal::GetCapturedStderr();
        // A ledger line is searched for in the load's output alone, so one first said during the
        // application would not count as found.
        for (const std::string& l : c.lines)
            EXPECT_NE(std::string::npos, l[0] == '[' ? ledger.find(l) : log.find("[stages] " + l)) << log;
        // The exact number of lines catches extra or repeated messages, which the search above
        // would let pass.
        EXPECT_EQ(c.lineCount, (int)std::count(log.begin(), log.end(), '\n')) << log;
        c.check(s, r);
        sdStageFree(&s);
        // The records are dropped here as well as in TearDown, since the next row loads its own
        // and checks their count.
        smUnload();
    }
}

// No record for the stage: nothing changes and the result is 0, also for a
// stage another record names.
TEST_F(StageApply, AStageWithoutRecordsIsUnchanged) {
    codec_test::TempDir dir;
    load(dir, {{"a", "\"actors\": {\"patch\": [{\"index\": 0, \"x\": 1}]}"}});
    SdStage s, before;
    fakeStage(&s, 3, 2, 0);
    fakeStage(&before, 3, 2, 0);
    // Both counts go to 0 because fakeStage sets a number without records, and the comparison
    // would look for them.
    s.nimages = before.nimages = 0;  // the comparison reads image records
    SmReport r;
    // The 9 shows that the report is cleared even when the stage has no record to apply.
    r.skipped = 9;
    EXPECT_EQ(0, smApplyStage(kStage + 1, &s, &r));
    EXPECT_EQ(0, r.skipped);
    EXPECT_EQ(1, sdStageEqual(&s, &before));
    // The report is optional: null is accepted.
    EXPECT_EQ(0, smApplyStage(kStage + 1, &s, nullptr));
    sdStageFree(&s);
    sdStageFree(&before);
}

// The records themselves stay as read: a second application to a fresh
// copy gives the same result.
TEST_F(StageApply, ApplyingTwiceGivesTheSameStage) {
    codec_test::TempDir dir;
    load(dir, {{"a", "\"actors\": {\"patch\": [{\"index\": 0, \"prependTalks\": [{\"entry\": 3, \"conditions\": [[\"flag\", "
                     "\"1A:1F\", 1]]}], \"talks\": [{\"entry\": 9}]}], \"add\": [{\"key\": \"k\", \"character\": 9, "
                     "\"x\": 1, \"y\": 2}]}, \"events\": {\"add\": "
                     "[{\"key\": \"e\", \"script\": [[\"end\"]]}], \"patch\": [{\"id\": 5, \"text\": {\"entry\": 4}}]}"}});
    SdStage first, second;
    fakeStage(&first, 2, 0, 0);
    fakeStage(&second, 2, 0, 0);
    // As above, the image count has no records behind it, so it is cleared before the stages are
    // compared.
    first.nimages = second.nimages = 0;  // the comparison reads image records
    SmReport r;
    EXPECT_EQ(1, smApplyStage(kStage, &first, &r));
    EXPECT_EQ(1, smApplyStage(kStage, &second, nullptr));
    EXPECT_EQ(1, sdStageEqual(&first, &second));
    // Entry 3 comes from prependTalks and entry 9 from talks, so the prepended one stands first
    // although both are in one patch.
    ASSERT_EQ(2, first.actors[0].ntalks);  // prepended, then the patch's talks
    EXPECT_EQ(3, first.actors[0].talks[0].entry);
    EXPECT_EQ(9, first.actors[0].talks[1].entry);
    ASSERT_EQ(2, first.nevents);
    EXPECT_EQ(1, first.events[1].isNew);
    // An event added without a text carries 0xFFFF as its entry, while the patched event 5 takes
    // the 4 from its document.
    EXPECT_EQ(0xFFFF, first.events[1].textEntry);
    EXPECT_EQ(0, first.events[0].textFile);  // the stage has no text file
    EXPECT_EQ(4, first.events[0].textEntry);
    EXPECT_EQ(1, r.eventsAdded);
    EXPECT_EQ(1, r.eventsPatched);
    sdStageFree(&first);
    sdStageFree(&second);
}

// Counts the calls of textChanged, which is a plain function and has nowhere else to keep them.
// The test sets it to 0 before it applies anything.
int gChanged;
// Text file index 1 takes new entries from 100 on; -1 says that a file cannot be extended.
int textFirst(int k) { return k == 1 ? 100 : -1; }
void textChanged(int) { gChanged++; }

// Named texts become entries appended to the stage's text file: the talk's
// and the event's, each counted; a stage whose file cannot be extended says
// entry 0 with a line.
TEST_F(StageApply, NamedTextsBecomeEntriesOfTheStagesTextFile) {
    host.textFirst = textFirst;
    host.textChanged = textChanged;
    codec_test::TempDir dir;
    load(dir,
         {{"a", "\"actors\": {\"patch\": [{\"index\": 0, \"talks\": [{\"text\": \"a:hi\"}]}]}, \"events\": "
                "{\"add\": [{\"key\": \"e\", \"script\": [[\"talk\", 0, \"a:bye\", 1, 0], [\"end\"]]}]}"}},
         "\"hi\": \"Hello{fin}\", \"bye\": \"Bye{fin}\"");
    gChanged = 0;
    SdStage s;
    fakeStage(&s, 1, 0, 0);
    s.textFile = 8;  // file index 1
    SmReport r;
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, smApplyStage(kStage, &s, &r));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(2, r.texts);
    // Two texts are added but the host is told once, so the notice is per application and not per
    // text.
    EXPECT_EQ(1, gChanged);
    // "hi" gets the first free entry, 100, and "bye" the next, 101. The talk and the event refer
    // to these numbers in place of the names.
    EXPECT_EQ(100, s.actors[0].talks[0].entry);
    ASSERT_EQ(2, s.nevents);
    // Word 2 of the script is the text of the talk command: the command itself is word 0 and its
    // first argument, 0, is word 1.
    EXPECT_EQ(101, s.events[1].script[2]);
    EXPECT_EQ(8, s.events[1].textFile);
    sdStageFree(&s);

    // The stage was freed just above, as fakeStage overwrites what it is given.
    fakeStage(&s, 1, 0, 0);
    s.textFile = 15;  // file index 2: the host cannot extend it
    testing::internal::CaptureStderr();
    // The result is still 1: a name without an entry does not undo the rest of the patch, and the
    // talk and the event are there with entry 0.
    EXPECT_EQ(1, smApplyStage(kStage, &s, &r));
    EXPECT_EQ("[stages] stage 100: the named text \"a:bye\" has no entry for an event (the stage has no text file the "
              "port can extend): it says entry 0\n"
              "[stages] stage 100: the named text \"a:hi\" has no entry (the stage has no text file the port can "
              "extend): its talk says entry 0\n",
              testing::internal::GetCapturedStderr());
    // The same report held 2 from the first application, so this also shows that it starts again
    // from zero.
    EXPECT_EQ(0, r.texts);
    EXPECT_EQ(0, s.actors[0].talks[0].entry);
    EXPECT_EQ(0, s.events[1].script[2]);
    sdStageFree(&s);
}

// Gives a name to stage 100 alone; null means the stage has no name and is logged by its number.
const char* pierName(int n) { return n == kStage ? "a:pier" : nullptr; }

// A stage the host knows by a name (a mod's new stage) is named by it in the
// lines of an application, which its number would not tell a modder.
TEST_F(StageApply, AStageWithANameIsNamedByItInTheLog) {
    host.stageName = pierName;
    codec_test::TempDir dir;
    load(dir,
         {{"a",
           "\"actors\": {\"patch\": [{\"index\": 0, \"talks\": [{\"text\": \"a:hi\"}]}, {\"index\": 3, \"x\": 1}]}"}},
         "\"hi\": \"Hello{fin}\"");
    SdStage s;
    // One actor makes the patch of index 3 fail, and text file -1 leaves "a:hi" without an entry,
    // so the log holds both kinds of line that name a stage.
    fakeStage(&s, 1, 0, 0);
    SmReport r;
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, smApplyStage(kStage, &s, &r));
    // The path keeps s100, because it names the document on disk; what follows it uses the stage's
    // name. With one actor the line says "index 0" rather than a range.
    EXPECT_EQ(
        "[stages] a: stages/s100/stage.json: stage a:pier actor 3 skipped: the stage's list has no actor here at this story progress (it has 1: index 0)\n"
        "[stages] stage a:pier: the named text \"a:hi\" has no entry (the stage has no text file the port can "
        "extend): its talk says entry 0\n",
        testing::internal::GetCapturedStderr());
    sdStageFree(&s);
}

}  // namespace
