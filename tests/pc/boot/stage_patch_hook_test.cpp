// The stage patch step at a field stage start: what the hook clears without
// patches, the readers of the live tables within their bounds (outer limits
// and the installed length of a table without its end row), event previews,
// a battle set of another place, and a patched start of stage 780 with its
// log lines, installed tables, actor trace and QZK_STAGE_APPLY.
#include "pc/stage_patch_hook.h"

#include "pc/shim/codec_tools.h"
#include "engine/conditions.h"
#include "engine/game_state.h"
#include "field/encounters.h"
#include "field/field_actors.h"
#include "field/field_data.h"
#include "field/field_events.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "fixtures/mods_fixture.h"
#include "pc/pfs.h"
#include "pc/plog.h"
#include "pc/stage_catches.h"
#include "pc/stage_data.h"
#include "pc/stage_install.h"
#include "pc/stage_lookups.h"
#include "pc/stage_mod_boot.h"
#include "pc/stage_mod_ops.h"
#include "pc/stage_mods.h"
#include "pc/text_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

enum { TEXT_FILE = 4000 };

const CodePair kHolds[] = {{0x0101, 1}, {0xFFFF, 0}};

class StagePatchHook : public ::testing::Test {
  protected:
    FieldState saved;
    uint16_t savedPlace = 0;
    int32_t savedMoney = 0;
    void SetUp() override {
        saved = FIELDSTG_state;
        savedPlace = GAME.place;
        savedMoney = GAME.money;
        FIELDSTG_state = FieldState{};
    }
    void TearDown() override {
        FIELDSTG_state = saved;
        GAME.place = savedPlace;
        GAME.money = savedMoney;
        pcSetStagePatchRun(nullptr);
        pcCatchesClear();
        pcSlotAreasClear();
        smUnload();
        modsFixtureReset();
        fieldDataClear();
        pfsSetGenerated(TEXT_FILE, nullptr, 0);
        pcStageTextDrop();
        plogSetSettings(0, "");
        unsetenv("QZK_STAGE_APPLY");
    }
};

TEST_F(StagePatchHook, WithoutPatchesOnlyTheSlotAreasAndCatchesAreEmptied) {
    pcSetStagePatchRun(pcStagePatchRun);
    pcSlotAreaAdd(PcSlotArea{1, 0, 0, 10, 10, -1});
    SdStage s = {};
    s.prize[0].set = 1;
    pcCatchesTake(&s);
    pcFishingBegin(2);
    StageSlot own[2] = {};
    FIELDSTG_state.slots = own;
    FIELDSTG_state.stageInit = SD_SETUPS[0].start;
    pcStagePatchHook();
    EXPECT_EQ(0, pcSlotAreaCount());
    EXPECT_EQ(0, pcSpotPrize(0));
    EXPECT_EQ(0, pcFishingWaiting());
    EXPECT_EQ(own, FIELDSTG_state.slots);
}

// Program-built tables are read to their outer limits: 256 actors, 64 talks.
TEST_F(StagePatchHook, ActorsAndTalksStopAtTheirLimits) {
    std::vector<FieldTalk> talks(70, FieldTalk{kHolds, nullptr, 3});
    std::vector<FieldActorEntry> entries(300, FieldActorEntry{nullptr, talks.data(), 5, 7, 1, 3, 2});
    std::vector<FieldActorEntry*> list;
    for (FieldActorEntry& e : entries) list.push_back(&e);
    list.push_back(nullptr);
    entries[1].talks = nullptr;
    entries[2].conditions = kHolds;
    FIELDSTG_state.actors = list.data();
    SdStage s = {};
    int32_t highest = 1;
    pcStageReadActors(&FIELDSTG_state, &s, 0, &highest);
    EXPECT_EQ(256, s.nactors);
    EXPECT_EQ(7, highest);
    EXPECT_EQ(64, s.actors[0].ntalks);
    EXPECT_EQ(0, s.actors[1].ntalks);
    EXPECT_EQ(0, s.actors[0].cond.set);
    EXPECT_EQ(2, s.actors[2].cond.n);
    EXPECT_EQ(3, s.actors[0].y);
    sdStageFree(&s);
}

// A slot table installed without its end row is read only as far as it was
// installed; a row of a type past 14 ends the reading with a note.
TEST_F(StagePatchHook, SlotsWithoutAnEndRowAreReadWithinTheInstalledTable) {
    StageTile objects[2] = {};
    objects[0].margin = 4;
    objects[0].y = 1;
    FieldImages images = {};
    FieldActorEntry* actors[1] = {nullptr};
    StageSlot slots[5];
    for (int i = 0; i < 5; i++) slots[i] = StageSlot{{0x0101, 1, 0xFFFF, 0}, uint16_t(1 + i), 0, 0, 0, 0, 0, 0, 0};
    FieldEvent events[1] = {{-1, nullptr, 0, nullptr, nullptr}};
    FieldStageRow row = *stageKnownRow(506);
    row.lists[FL_OBJECTS] = FieldBlob{objects, sizeof objects};
    row.lists[FL_IMAGES] = FieldBlob{&images, sizeof images};
    row.lists[FL_ACTORS] = FieldBlob{actors, sizeof actors};
    row.lists[FL_SLOTS] = FieldBlob{slots, sizeof slots};
    row.lists[FL_EVENTS] = FieldBlob{events, sizeof events};
    FieldData data = {};
    data.stages = &row;
    data.stageCount = 1;
    char why[200];
    ASSERT_EQ(0, fieldDataInstall(&data, why, sizeof why)) << why;
    FIELDSTG_state.slots = static_cast<StageSlot*>(const_cast<void*>(fieldDataStage(506)->row.lists[FL_SLOTS].data));
    SdStage s = {};
    pcStageReadSlots(&FIELDSTG_state, &s);
    ASSERT_EQ(5, s.nslots);
    EXPECT_EQ(5, s.slots[4].type);
    EXPECT_EQ(-1, s.slots[4].facing);
    EXPECT_EQ(2, s.slots[0].cond.n);
    EXPECT_EQ(0, s.nnotes);
    sdStageFree(&s);

    StageSlot odd[3] = {slots[0], slots[1], {}};
    odd[1].type = 15;
    odd[0].conditions[0] = 0xFFFF;  // no pairs: no conditions
    FIELDSTG_state.slots = odd;
    pcStageReadSlots(&FIELDSTG_state, &s);
    ASSERT_EQ(1, s.nslots);
    EXPECT_EQ(0, s.slots[0].cond.set);
    ASSERT_EQ(1, s.nnotes);
    EXPECT_STREQ("the slot table has no end row in the source: the export stops at its last valid record.", s.notes[0]);
    sdStageFree(&s);
}

std::vector<uint8_t> textFile(const std::vector<const char*>& lines) {
    std::vector<uint8_t> f(4 + 4 * lines.size());
    auto put = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; k++) f[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    put(0, (uint32_t)lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
        put(4 + 4 * i, (uint32_t)f.size());
        uint8_t* out = nullptr;
        size_t n = 0;
        char err[100];
        EXPECT_EQ(0, tcEncode(lines[i], &out, &n, err, sizeof err)) << err;
        f.insert(f.end(), out, out + n);
        f.push_back(0);
        free(out);
    }
    return f;
}

TEST_F(StagePatchHook, EventsGetOnePreviewPerEntry) {
    // Block 0 of the file starts at 4: lines 0 and 1.
    std::vector<uint8_t> body = textFile({"Hello", "Bye"});
    std::vector<uint8_t> f = {4, 0, 0, 0};
    f.insert(f.end(), body.begin(), body.end());
    pfsSetGenerated(TEXT_FILE, f.data(), int32_t(f.size()));
    // Two talk commands of entry 1, one of entry 0, then the end word.
    const int16_t script[] = {0x0200, 0, 1, 0, 0, 0x0200, 0, 1, 0, 0, 0x0200, 0, 0, 0, 0, 0};
    FieldEvent events[2] = {{9, script, (TEXT_FILE << 16) | 0, nullptr, nullptr}, {-1, nullptr, 0, nullptr, nullptr}};
    FIELDSTG_state.events = events;
    SdStage s = {};
    pcStageReadEvents(&FIELDSTG_state, &s);
    ASSERT_EQ(1, s.nevents);
    const SdEvent& e = s.events[0];
    EXPECT_EQ(TEXT_FILE, e.textFile);
    EXPECT_EQ(16, e.nscript);
    ASSERT_EQ(2, e.npreviews);
    EXPECT_EQ(1, e.previews[0].entry);
    EXPECT_STREQ("Bye", e.previews[0].text);
    EXPECT_STREQ("Hello", e.previews[1].text);
    sdStageFree(&s);
}

TEST_F(StagePatchHook, ABattleSetOfAnotherPlaceIsLeftOut) {
    AreaBattle one = {12, 3, 4};
    BattleList list = {2, {&one, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &one}};
    FieldBattles set = {5, 40, 0, {&list, nullptr, nullptr, nullptr}};
    FIELDSTG_state.battles = &set;
    GAME.place = 41;
    SdStage s = {};
    pcStageReadBattles(&FIELDSTG_state, &s);
    EXPECT_EQ(0, s.battles.present);
    ASSERT_EQ(1, s.nnotes);
    sdStageFree(&s);
    GAME.place = 40;
    pcStageReadBattles(&FIELDSTG_state, &s);
    EXPECT_EQ(1, s.battles.present);
    EXPECT_EQ(4, s.battles.nareas);
    EXPECT_EQ(2, s.battles.areas[0].rate);
    EXPECT_EQ(12, s.battles.areas[0].b[7].encounter);
    EXPECT_EQ(0, s.battles.areas[0].b[1].encounter);
    EXPECT_EQ(0, s.nnotes);
    sdStageFree(&s);
}

const SdSetup* setupOf(int number) {
    for (const SdSetup* s = SD_SETUPS; s->name; s++)
        if (s->number == number) return s;
    return nullptr;
}

// A patched start: the summary lines, the installed tables, the trace of
// the installed actors and the talk probe.
TEST_F(StagePatchHook, APatchedStartInstallsAndLogs) {
    const SdSetup* row = setupOf(780);
    ASSERT_NE(nullptr, row);
    codec_test::TempDir dir;
    const std::string folder = dir.path + "/a/stages/s780";
    std::filesystem::create_directories(folder);
    codec_test::writeFile(folder + "/stage.json",
                          "{\"format\": \"stage-patch-v1\", \"actors\": {\"patch\": [{\"index\": 4, \"x\": 1}], \"add\": "
                          "[{\"key\": \"k\", \"character\": 9, \"x\": 10, \"y\": 20, \"talks\": [{\"entry\": 2, "
                          "\"actions\": [[\"give-money\", 50]]}]}]}, \"slots\": {\"add\": [{\"key\": \"door\", \"event\": "
                          "30000, \"area\": {\"x\": 5, \"y\": 6, \"w\": 7, \"h\": 8}}]}, \"hiddenSpots\": {\"add\": "
                          "[{\"x\": 1, \"y\": 2}, {\"x\": 3, \"y\": 4}]}}");
    modsFixtureAdd(dir.path, "a");
    modsFixtureInit(dir.path, {"a"});
    SmHost host = {};
    testing::internal::CaptureStderr();
    smLoad(&host);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(1, smPatchCount());
    pcSetStagePatchRun(pcStagePatchRun);
    smSetActRunner(pcActRun);
    FIELDSTG_state.stageInit = row->start;
    setenv("QZK_STAGE_APPLY", "0:2", 1);
    GAME.money = 100;
    plogSetSettings(PLOG_TRACE, "stages");
    testing::internal::CaptureStderr();
    pcStagePatchHook();
    const std::string log = testing::internal::GetCapturedStderr();
    plogSetSettings(0, "");
    const char* const want[] = {
        "[stages] a: stage 780 actor 4 skipped: the stage's list has no actor here at this story progress\n",
        "[stages] WSTAG780 actor 0: character 9 image 20 at (10, 20) dir 0: created; says talk 0 (entry 2)\n",
        "[stages] QZK_STAGE_APPLY: round 2: WSTAG780 character 0 said talk 0 (entry 2): money 200, progress",
        "[stages] WSTAG780: 0 character(s) patched, 1 added, 0 removed, 1 skipped, 0 conflict(s); 1 in the list now\n",
        "[stages] WSTAG780: slots 0 patched, 1 added, 0 removed; events 0 patched, 0 added; battles 0 patched, 0 "
        "area(s) added; fishing 0 set, hidden spots 2 added, 0 prize list(s)\n",
    };
    for (const char* w : want) EXPECT_NE(std::string::npos, log.find(w)) << w << "\n" << log;
    EXPECT_EQ(200, GAME.money);
    ASSERT_NE(nullptr, FIELDSTG_state.actors);
    EXPECT_EQ(9, FIELDSTG_state.actors[0]->id);
    EXPECT_EQ(nullptr, FIELDSTG_state.actors[1]);
    ASSERT_NE(nullptr, FIELDSTG_state.slots);
    EXPECT_EQ(8, FIELDSTG_state.slots[0].type);
    EXPECT_EQ(30000, FIELDSTG_state.slots[0].arg);
    EXPECT_EQ(0, FIELDSTG_state.slots[1].type);
    EXPECT_EQ(2, FIELDSTG_objectCount(FIELDSTG_state.objects));
    EXPECT_EQ(1, pcSlotAreaCount());
    int32_t index = -1, facing = 0;
    EXPECT_EQ(1, pcSlotAreaAt(5, 6, &index, &facing));
    EXPECT_EQ(0, index);
}

}  // namespace
