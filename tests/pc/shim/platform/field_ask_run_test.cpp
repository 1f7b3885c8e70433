// The field player answering a mod's question in the running main loop: the
// question panel runs in a field over served files, the player's presses go
// through the pad pipeline and the game's own pad read, and the panel closes
// with the answer the player was told to give.
#include "engine/pad.h"
#include "field/field_events.h"
#include "fixtures/field/field_run.h"
#include "fixtures/text/text_box_scene.h"
#include "pc/pad_harness.h"
#include "pc/pad_pipeline.h"
#include "pc/pad_players.h"
#include "pc/pad_script.h"
#include "pc/mod_vars.h"
#include "pc/stage_mod_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FieldAsk : public qzktest::FieldRun {
  protected:
    int32_t savedAsk = 0;

    void SetUp() override {
        FieldRun::SetUp();
        // The menu texts hold the two answers from string 50 on.
        files.set(176 + 1, stringTable(std::vector<std::vector<uint8_t>>(52, std::vector<uint8_t>{'A', 'B'})));
        savedAsk = pcAskPanelReady;
        padScriptReset();
        padHarnessReset();
        padPipelineReset();
        padPlayersReset();
        PAD.init(0, 0);
        // A mod's question is pending, as a talk's "ask" leaves it.
        pcModApply((uint16_t)smOpCode(SM_OP_ASK, "t:q", 0, 0), 1);
        pcAskTake();
    }
    void TearDown() override {
        padScriptReset();
        padHarnessReset();
        padPipelineReset();
        padPlayersReset();
        PAD.shutdown();
        pcAskPanelReady = savedAsk;
        pcAskTake();
        smOpsReset();
        pcExtVarsReset();
        FieldRun::TearDown();
    }
    ChoiceTask* question() {
        Task* f = field();
        return f ? reinterpret_cast<ChoiceTask*>(f->children[FIELD_CHILD_EVENT]) : nullptr;
    }
    // The question's variable holds the answer once the panel reported it.
    bool answered(int32_t answer) { return pcAskDone() && pcExtVarGet("t:q") == answer; }
};

// The panel confirms on its logical 13; outside Japanese the game's read
// turns the report's Cross into that bit, so the player's Cross must land.
TEST_F(FieldAsk, TheFieldPlayersDownThenCrossAnswersNo) {
    ASSERT_NE(0, LANGUAGE);
    framesUntil("boot: mode", 1);
    GAME.funcs.requestMode(0x02D7, 0);
    framesUntil("boot: mode 0x2D7", 4);
    for (int i = 0; i < 300 && (!field() || field()->state != TASK_RUNNING || FIELDSTG_state.frozen); i++) frames(1);
    ASSERT_NE(nullptr, field());
    ASSERT_EQ(TASK_RUNNING, field()->state);
    // The question runs where a started event's task runs.
    ASSERT_EQ(nullptr, field()->children[FIELD_CHILD_EVENT]);
    field()->children[FIELD_CHILD_EVENT] = FIELDSTG_askChoicePort();
    ChoiceTask* c = question();
    ASSERT_NE(nullptr, c);
    padFieldAuto = 1;
    padAskPick = 2;
    padBattleFireFrame = 0;
    // The panel opens; the player waits for it, then moves to the second answer.
    std::string out = framesUntil("the question waits -> Down", 60);
    ASSERT_NE(std::string::npos, out.find("the question waits -> Down (answer no)")) << out;
    EXPECT_EQ(0, c->selection);
    out = framesUntil("the question waits -> cross", 30);
    ASSERT_NE(std::string::npos, out.find("the question waits -> cross (answer no)")) << out;
    EXPECT_EQ(1, c->selection);
    EXPECT_FALSE(answered(2));
    // The Cross confirms: the panel slides away, reports "no" and ends.
    for (int i = 0; i < 60 && question(); i++) frames(1);
    EXPECT_EQ(nullptr, question());
    EXPECT_EQ(0, pcAskPanelReady);
    EXPECT_TRUE(answered(2));
    EXPECT_FALSE(answered(1));
}

}  // namespace
