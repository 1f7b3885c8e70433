// The field's hooks for mod stages: the pick of an installed stage and of a
// mode no stage holds, the setup from the registry record with its empty
// tables and map layers, the fallback that zones and the status screen judge
// a mod stage by, visited marks, banners and the icon signal.
#include "pc/mod_stage_field.h"

#include "engine/conditions.h"
#include "engine/field_menu.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "field/field_actors.h"
#include "field/field_events.h"
#include "field/field_map.h"
#include "field/field_mode.h"
#include "menus/field_menu.h"
#include "pc/mod_stages.h"
#include "pc/mod_vars.h"
#include "pc/plog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds the (code, value) pairs in call order while recordAction stands in for the flag action
// hook. It lives at file scope because recordAction is a free function with no fixture to write
// to, so a test clears it before use.
std::vector<std::pair<int, int>> gActions;
void recordAction(uint16_t code, uint16_t value) { gActions.push_back({code, value}); }

// Each test writes straight into the engine's globals, so the fixture copies them before the test
// and puts them back afterwards. A global that is not copied here, such as FLAGS_00.applyAction,
// has to be restored by the test that changes it.
class ModStageField : public ::testing::Test {
  protected:
    GameState game;
    FieldState state;
    FieldMap map;
    StatusAreaFuncs status;
    int32_t language = 0;
    void SetUp() override {
        language = LANGUAGE;
        game = GAME;
        state = FIELDSTG_state;
        map = FIELDSTG_map;
        status = STSTATUS_areaFuncs;
        msReset();
    }
    void TearDown() override {
        LANGUAGE = language;
        GAME = game;
        FIELDSTG_state = state;
        FIELDSTG_map = map;
        STSTATUS_areaFuncs = status;
        msReset();
        pcExtVarsReset();
        // Undoes the trace level the icon test turns on, which would otherwise add lines to the
        // stderr that later tests compare exactly.
        plogSetSettings(0, "");
    }
    // Registers the keys, in order, and seals the registry.
    void registry(std::initializer_list<const char*> keys) {
        // A failed ASSERT returns from this helper only: the registry stays unsealed and the test
        // body carries on.
        for (const char* k : keys) ASSERT_TRUE(msRegister(k, nullptr, 0)) << k;
        msSeal();
    }
};

TEST_F(ModStageField, AModeNoStageHoldsRunsTheDefaultStageWithOneLine) {
    // Modes are handed out from 0x300, so these three keys hold 0x300 to 0x302 and 0x305 belongs
    // to none.
    registry({"m:a", "m:b", "m:c"});
    GAME.progress = 3;
    FieldState fs = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(pcModStagePick(0x305, &fs), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "[stages] the field mode 0x305 is not a stage that is installed: running the stage of mode 0x21D "
              "instead\n");
    const StageEntry* row = pcStageRowOf(MS_FALLBACK_MODE);
    ASSERT_TRUE(row);
    // 541 is 0x21D: the pick rewrites the game's mode as well as filling the field state.
    EXPECT_EQ(GAME.mode, 541);
    EXPECT_EQ(fs.stageFile, row->file);
    EXPECT_EQ(fs.stageInit, row->init);
    // An installed stage starts through the mod stage task; a game mode is
    // left to the game's own tables.
    EXPECT_EQ(pcModStagePick(0x301, &fs), 1);
    // fs still holds the fallback's row from the first pick, so these two checks also show that
    // both fields are overwritten.
    EXPECT_EQ(fs.stageFile, 0);
    EXPECT_EQ(fs.stageInit, pcModStageStart);
    EXPECT_EQ(pcModStagePick(0x21D, &fs), 0);
    // A refused stage is no stage.
    msRefuse("m:b");
    testing::internal::CaptureStderr();
    EXPECT_EQ(pcModStagePick(0x301, &fs), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("0x301 is not a stage that is installed"), std::string::npos);
}

TEST_F(ModStageField, TheSetupFillsTheFieldFromTheRecordAndItsEmptyTables) {
    registry({"m:cave"});
    MsStage* s = msByKey("m:cave");
    // The record holds the first language's file number and the setup adds LANGUAGE: 300 with
    // language 2 gives 302.
    s->textFile = 300;
    s->packFile = 2001;
    s->layerFile = 2000;
    s->startX = 40;
    s->startY = 50;
    s->startDir = 6;
    s->spriteColor[0] = 10, s->spriteColor[3] = 1;
    s->soundBank = 4;
    s->music = 77;
    LANGUAGE = 2;
    // The start task is passed null below, so the current mode is what names the stage to set up.
    GAME.mode = s->mode;
    // Any non-null pointer will do here. It is a leftover that the setup must clear, since this
    // stage has no battles.
    FIELDSTG_state.battles = reinterpret_cast<FieldBattles*>(&game);
    Task* task = pcModStageStart(nullptr);
    ASSERT_TRUE(task);
    const FieldState& f = FIELDSTG_state;
    EXPECT_EQ(f.textFile, 302);
    EXPECT_EQ(f.mapFile, 2001);
    // A packed file number has the file in the upper 16 bits and the entry in the lower ones.
    // Entry 0 of the layer file is the sheet, and entries 1 to 3 are the map layers checked below.
    EXPECT_EQ(f.sheetEntry, 2000 << 16);
    // Positions carry 8 fraction bits, so 40 becomes 10240.
    EXPECT_EQ(f.start.x, 40 << 8);
    EXPECT_EQ(f.start.y, 50 << 8);
    EXPECT_EQ(f.startDir, 6);
    EXPECT_EQ(f.spriteColor.r, 10);
    EXPECT_EQ(f.spriteColor.cd, 1);
    EXPECT_EQ(f.soundBank, 4);
    EXPECT_EQ(f.music, 77);
    EXPECT_EQ(f.battles, nullptr);
    // An empty table is still a real table whose first entry is its end mark. The assert has to
    // come first because the next lines read those entries.
    ASSERT_TRUE(f.objects && f.slots && f.actors && f.events && f.images);
    EXPECT_EQ(f.objects[0].margin, 0);
    EXPECT_EQ(f.slots[0].type, 0);
    EXPECT_EQ(f.actors[0], nullptr);
    EXPECT_EQ(f.events[0].id, -1);
    EXPECT_EQ(FIELDSTG_map.files[0], 2000 << 16 | 1);
    EXPECT_EQ(FIELDSTG_map.files[FIELD_MAP_TRIGGER_LEVEL], 2000 << 16 | 2);
    EXPECT_EQ(FIELDSTG_map.files[FIELD_MAP_BATTLE_LEVEL], 2000 << 16 | 3);
    EXPECT_EQ(task->state, TASK_FIRST);
    pcModStageUpdate(task, nullptr);
    EXPECT_EQ(task->state, TASK_RUNNING);
    destroyTask(task);
}

TEST_F(ModStageField, AStageWithoutFilesSaysSo) {
    registry({"m:cave"});
    testing::internal::CaptureStderr();
    // Calls the setup directly on the record, with no task. Missing files are reported but do not
    // stop it, and the file numbers stay 0.
    pcModStageSetup(msByKey("m:cave"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[stages] the stage m:cave has no map files yet (pack 0, layers 0): the field will not draw it\n");
    EXPECT_EQ(FIELDSTG_state.mapFile, 0);
    EXPECT_EQ(FIELDSTG_state.textFile, 0);
}

TEST_F(ModStageField, ZonesAndTheStatusScreenJudgeAModStageByItsFallback) {
    registry({"m:own", "m:plain"});
    // Only m:own (0x300) names a fallback. m:plain (0x301) leaves it unset and so is judged as
    // mode 541.
    msByKey("m:own")->fallbackMode = 0x280;
    EXPECT_EQ(pcModeAsOriginal(0x300), 0x280);
    EXPECT_EQ(pcModeAsOriginal(0x301), 541);
    EXPECT_EQ(pcModeAsOriginal(0x3FF), 541);  // no stage holds it
    EXPECT_EQ(pcModeAsOriginal(0x230), 0x230);
    GAME.mode = 0x300;
    EXPECT_EQ(getFieldZone(), 1);
    GAME.mode = 0x301;
    EXPECT_EQ(getFieldZone(), 0);

    pcInstallModStageStatus();
    for (int32_t mode : {0x300, 0x301}) {
        // The expected values come from calling the game's functions directly with the mode
        // already translated, 0x300 as 0x280. The installed table must then give the same answers
        // with the untranslated mode.
        GAME.fieldMode = pcModeAsOriginal(mode);
        const int32_t half = STSTATUS_getGameHalf(), area = STSTATUS_getArea();
        int32_t visited[STATUS_AREAS] = {}, wrapped[STATUS_AREAS] = {};
        STSTATUS_getVisitedAreas(visited);
        GAME.fieldMode = mode;
        EXPECT_EQ(STSTATUS_areaFuncs.getGameHalf(), half);
        EXPECT_EQ(STSTATUS_areaFuncs.getArea(), area);
        STSTATUS_areaFuncs.getVisitedAreas(wrapped);
        EXPECT_EQ(std::vector<int32_t>(wrapped, wrapped + STATUS_AREAS),
                  std::vector<int32_t>(visited, visited + STATUS_AREAS));
        EXPECT_EQ(GAME.fieldMode, mode);  // put back after each call
    }
}

TEST_F(ModStageField, EnteringMarksTheStageVisited) {
    registry({"m:cave"});
    pcFieldMarkVisited(0x300);
    EXPECT_EQ(msVisited("m:cave"), 1);
    const auto saved = FLAGS_00.applyAction;
    FLAGS_00.applyAction = recordAction;
    // For a mode of the game, the mark goes out as a flag action with value 1 and code mode +
    // 0x1E00, here 0x201D.
    gActions.clear();
    pcFieldMarkVisited(0x21D);
    FLAGS_00.applyAction = saved;
    EXPECT_EQ(gActions, (std::vector<std::pair<int, int>>{{0x21D + 0x1E00, 1}}));
}

TEST_F(ModStageField, ABannerShowsOnlyWithBothLines) {
    registry({"m:half", "m:named"});  // modes 0x300 and 0x301, in key order
    MsStage* named = msByKey("m:named");
    named->bannerAreaEntry = 3;
    named->bannerPlaceEntry = 4;
    msByKey("m:half")->bannerAreaEntry = 3;  // its place line did not resolve
    int32_t area = 0, place = 0;
    EXPECT_EQ(pcFieldBannerEntries(0x301, &area, &place), 1);
    EXPECT_EQ(area, 3);
    EXPECT_EQ(place, 4);
    EXPECT_EQ(pcFieldBannerShow(0x301), 1);
    // Cleared so that the next check can show a refused banner leaves the outputs alone: area
    // stays 0 although the record holds 3.
    area = place = 0;
    EXPECT_EQ(pcFieldBannerEntries(0x300, &area, &place), 0);
    EXPECT_EQ(area, 0);
    EXPECT_EQ(pcFieldBannerShow(0x300), 0);
    // The two calls differ for a mode of the game: its banner shows, yet there are no mod entries
    // to hand back.
    EXPECT_EQ(pcFieldBannerShow(0x21D), 1);
    EXPECT_EQ(pcFieldBannerEntries(0x21D, &area, &place), 0);
}

TEST_F(ModStageField, TheIconSignalLogsAMissingIconAlwaysAndAFoundOneWhenTracing) {
    testing::internal::CaptureStderr();
    // The argument tells whether the stage has an icon. With tracing off, 1 is silent and 0 logs
    // the missing icon. The repeated 1 after tracing is turned on adds the second line, which
    // gives the order expected below.
    EXPECT_EQ(pcActorIconSignal(1), 0);
    EXPECT_EQ(pcActorIconSignal(0), 0);
    plogSetSettings(PLOG_TRACE, "field");
    pcActorIconSignal(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[field] the player icon was asked to play (special 0x13 or an icon command) but the stage has none: the "
              "fallback stage of a mod stage must be before MODE_NEW_GAME\n"
              "[field] actor icon: told to play (special 0x13 or an icon command)\n");
}

}  // namespace
