// The harness's card pilot and its shared press timing over synthetic duel
// tasks on the heap: the key each duel state waits for, hand and row picks,
// the Triangle after three Crosses that moved nothing, menu pointers that are
// not live blocks, and the forced ends of a duel and of a battle.
#include "pc/pad_players.h"

#include "cardgame/card_battle.h"
#include "engine/conditions.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/task.h"
#include "pc/pad_harness.h"
#include "pc/pad_pipeline.h"
#include "pc/pad_script.h"
#include "shared/battle_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Mode changes the harness asks for, as {mode, arg} pairs in call order. It sits at namespace
// scope so that the lambda put into GAME.funcs can reach it without a capture.
std::vector<std::pair<int32_t, int32_t>> gPlayerRequests;

// Gives each test one running duel task, with its child block and a zeroed card screen, the way
// the card pilot finds them in the game. The pilot, the script and the pipeline keep their state
// in globals, so they are reset on both sides of a test.
class PadPlayers : public ::testing::Test {
  protected:
    GameState savedGame;
    CardBattle* duel = nullptr;
    CardScreen* screen = nullptr;

    void SetUp() override {
        // The copy covers the function table too, so putting it back in TearDown also takes out
        // the requestMode hook set on the next line.
        savedGame = GAME;
        // Mode requests are recorded rather than carried out, so a forced end can be checked by
        // its mode and argument while GAME.mode stays as the test set it.
        GAME.funcs.requestMode = [](int32_t mode, int32_t arg) { gPlayerRequests.push_back({mode, arg}); };
        gPlayerRequests.clear();
        padScriptReset();
        padHarnessReset();
        padPipelineReset();
        padPlayersReset();
        // The third size reserves the child block, which the tests read as CardBattleItems through
        // task.children. Without the task every later line would write through a null pointer,
        // hence the ASSERT.
        duel = reinterpret_cast<CardBattle*>(
            createTask(CARDGAME_updateBattle, sizeof(CardBattle), sizeof(CardBattleItems)));
        ASSERT_NE(duel, nullptr);
        // The screen has to come from HEAP, since the pilot skips a screen pointer that is not a
        // live heap block. Zeroed, its windows all start in state 0.
        screen = static_cast<CardScreen*>(HEAP.allocZeroed(sizeof(CardScreen), HEAP_TAG_MODE));
        reinterpret_cast<CardBattleItems*>(duel->task.children)->screen = screen;
        duel->task.state = TASK_RUNNING;
    }
    void TearDown() override {
        HEAP.freeByTag(HEAP_TAG_MODE);
        padScriptReset();
        padHarnessReset();
        padPipelineReset();
        padPlayersReset();
        // The forced duel end leaves this flag at 1, so it is cleared here for the tests that
        // follow.
        FLAGS_00.pendingFlag10 = 0;
        GAME = savedGame;
    }

    // Asks the pilot for one decision and swallows the state line it may print. A null key or
    // reason comes back as an empty string, so "" means that nothing is to be pressed. Each call
    // counts toward the three Crosses allowed under one signature.
    std::string decide(std::string* reason = nullptr) {
        const char* key = nullptr;
        testing::internal::CaptureStdout();
        const char* why = padCardDecide(&key);
        testing::internal::GetCapturedStdout();
        if (reason) *reason = why ? why : "";
        return key ? key : "";
    }
    // Puts the duel in run 1, where the pilot decides by the effect step's id and state. The other
    // fields keep their values, so a test can set hand, cursor or flags before or after it.
    void step(int id, int state) {
        duel->run = 1;
        duel->effectStep.id = static_cast<uint8_t>(id);
        duel->effectStep.state = static_cast<uint8_t>(state);
    }
};

// Each row sets the fields that matter on a cleared duel and names the key and reason expected.
// Several waiting states are paired with a near miss, such as phase step 20 against 21 or window
// state 2 against 1, which must give no key.
TEST_F(PadPlayers, CardDecisionByRunPhaseStepAndState) {
    struct Case {
        const char* name;
        void (*set)(CardBattle*, CardScreen*);
        const char* key;
        const char* reason;
    };
    const Case cases[] = {
        {"deck choice", [](CardBattle* b, CardScreen*) { b->phase = 2, b->phaseStep = 9; }, "cross", "deck choice"},
        {"a next phase pending", [](CardBattle* b, CardScreen*) { b->phase = 2, b->phaseStep = 9, b->nextPhase = 3; },
         "", ""},
        {"plays message",
         [](CardBattle* b, CardScreen* s) { b->phase = 7, b->record.turnState = 17, s->windows[5].state = 2; },
         "cross", "plays message"},
        {"plays message, window not open",
         [](CardBattle* b, CardScreen* s) { b->phase = 5, b->record.turnState = 17, s->windows[5].state = 1; }, "",
         ""},
        {"round end", [](CardBattle* b, CardScreen*) { b->phase = 8, b->phaseStep = 20; }, "cross",
         "round end message"},
        {"round end, other step", [](CardBattle* b, CardScreen*) { b->phase = 8, b->phaseStep = 21; }, "", ""},
        {"played card info", [](CardBattle* b, CardScreen*) { b->run = 1, b->effectStep.id = 19, b->effectStep.state = 3; },
         "cross", "played card info"},
        {"next step pending",
         [](CardBattle* b, CardScreen*) { b->run = 1, b->effectStep.id = 19, b->effectStep.state = 3, b->effectStep.next = 4; },
         "", ""},
        {"deal message", [](CardBattle* b, CardScreen*) { b->run = 1, b->effectStep.id = 20, b->effectStep.state = 12; },
         "cross", "deal message"},
        {"pile choice", [](CardBattle* b, CardScreen*) { b->run = 1, b->effectStep.id = 149, b->effectStep.state = 2; },
         "cross", "pile or slot choice"},
        {"not a pile choice", [](CardBattle* b, CardScreen*) { b->run = 1, b->effectStep.id = 140, b->effectStep.state = 2; },
         "", ""},
        {"confirm the card, choice up",
         [](CardBattle* b, CardScreen*) { b->run = 1, b->effectStep.id = 153, b->effectStep.state = 7, b->effectStep.choice = 1; },
         "up", "confirm the card"},
        {"confirm the put-out",
         [](CardBattle* b, CardScreen*) { b->run = 1, b->effectStep.id = 154, b->effectStep.state = 7; }, "cross",
         "confirm the put-out"},
        {"choose a card, none eligible",
         [](CardBattle* b, CardScreen*) {
             // Side 1 is on turn with three cards in hand, but no eligible flag is set, so the
             // hand pick finds no target and gives its fallback key, Triangle.
             b->run = 1, b->effectStep.id = 153, b->effectStep.state = 3, b->record.turnSide = 1;
             b->sides[1].pile.handCount = 3;
         },
         "triangle", "choose a card"},
        {"put out cards, none eligible",
         [](CardBattle* b, CardScreen*) { b->run = 1, b->effectStep.id = 154, b->effectStep.state = 3; }, "square",
         "put out cards"},
        {"first player draw", [](CardBattle* b, CardScreen*) { b->run = 1, b->effectStep.id = 167, b->effectStep.state = 2; },
         "cross", "first player draw"},
        {"card message", [](CardBattle* b, CardScreen*) { b->run = 2, b->resolveState = 8; }, "cross", "card message"},
        {"resolving, other state", [](CardBattle* b, CardScreen*) { b->run = 2, b->resolveState = 7; }, "", ""},
        {"another run", [](CardBattle* b, CardScreen*) { b->run = 3; }, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the duel's own fields but spares the Task header in front of them. The header
        // holds the running state and the child pointer, without which the pilot would find no
        // duel.
        memset(reinterpret_cast<char*>(duel) + sizeof(Task), 0, sizeof(CardBattle) - sizeof(Task));
        *screen = CardScreen{};
        // Drops the signature and press count left by the row before, so that a row's result does
        // not depend on its place in the table.
        padPlayersReset();
        c.set(duel, screen);
        std::string reason;
        EXPECT_EQ(decide(&reason), c.key);
        EXPECT_EQ(reason, c.reason);
    }
}

TEST_F(PadPlayers, NoDecisionWithoutARunningDuelWithItsScreen) {
    // This step gives Cross while all is in order, so each empty answer below comes from the one
    // thing changed before it: the pause, the leaving state or the screen pointer.
    step(167, 2);
    EXPECT_EQ(decide(), "cross");
    duel->task.paused = 1;
    EXPECT_EQ(decide(), "");
    duel->task.paused = 0;
    duel->task.state = TASK_LEAVING;
    EXPECT_EQ(decide(), "");
    duel->task.state = TASK_RUNNING;
    // A screen pointer that is not a live block is skipped with a line.
    CardScreen outside{};
    reinterpret_cast<CardBattleItems*>(duel->task.children)->screen = &outside;
    testing::internal::CaptureStderr();
    EXPECT_EQ(decide(), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is not a live heap block; skipped\n"), std::string::npos);
    // A null screen also gives no key but prints nothing, unlike the stack address above.
    reinterpret_cast<CardBattleItems*>(duel->task.children)->screen = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(decide(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The pick aims at the lowest eligible index and returns one press toward it. With cards 3 and 4
// eligible, cursor 0 gives right, 3 gives cross, and 4 gives left although card 4 could be taken
// as well.
TEST_F(PadPlayers, HandPickMovesTheCursorToTheFirstEligibleCard) {
    step(153, 3);
    duel->sides[0].pile.handCount = 5;
    duel->effectStep.eligible[3] = 1;
    duel->effectStep.eligible[4] = 1;
    const struct {
        int cursor;
        const char* key;
    } cases[] = {{0, "right"}, {3, "cross"}, {4, "left"}};
    for (const auto& c : cases) {
        duel->effectStep.cursor = c.cursor;
        EXPECT_EQ(std::string(padCardPickHand(duel, 5, "triangle")), c.key) << c.cursor;
    }
    // Past the count (and past the 41 flags) nothing is eligible.
    EXPECT_EQ(std::string(padCardPickHand(duel, 3, "square")), "square");
    memset(duel->effectStep.eligible, 0, sizeof duel->effectStep.eligible);
    duel->effectStep.marked[0] = 1;  // the byte after the flags is never read as one
    // A count of 200 runs past the flag array, so the search has to stop at the array's end.
    // Reading on would meet marked[0] and give a direction in place of the fallback.
    EXPECT_EQ(std::string(padCardPickHand(duel, 200, "triangle")), "triangle");
}

// Flags are indexed by row * PAD_CARD_ROW + slot. The asked row is searched first, then the other
// one, which gives up from row 0 and down from row 1; with neither eligible the answer is
// Triangle.
TEST_F(PadPlayers, RowPickTakesASlotOfTheRowOrTurnsToTheOtherRow) {
    duel->players[0].slotCount = 4;
    duel->players[1].slotCount = 8;  // only six slots a row are read
    duel->effectStep.cursor = 0;
    EXPECT_EQ(std::string(padCardPickRow(duel, 0)), "triangle");
    duel->effectStep.eligible[1 * PAD_CARD_ROW + 2] = 1;
    EXPECT_EQ(std::string(padCardPickRow(duel, 1)), "right");
    EXPECT_EQ(std::string(padCardPickRow(duel, 0)), "up");
    duel->effectStep.eligible[2] = 1;
    // Slot 2 is now eligible in both rows. Asked for row 0, the pick takes its own row's slot
    // under the cursor and does not turn to row 1.
    duel->effectStep.cursor = 2;
    EXPECT_EQ(std::string(padCardPickRow(duel, 0)), "cross");
    duel->effectStep.eligible[2] = 0;
    duel->effectStep.eligible[1 * PAD_CARD_ROW + 2] = 0;
    duel->effectStep.eligible[5] = 1;  // beyond player 0's four slots
    EXPECT_EQ(std::string(padCardPickRow(duel, 0)), "triangle");
    duel->effectStep.eligible[0] = 1;
    EXPECT_EQ(std::string(padCardPickRow(duel, 1)), "down");
    // Through the decision: table card pick on row 1 (state 5).
    step(174, 5);
    std::string reason;
    EXPECT_EQ(decide(&reason), "down");
    EXPECT_EQ(reason, "pick a table card");
}

// A Cross that changes nothing would otherwise be pressed forever. The pilot counts Crosses while
// the duel's signature stays the same, and after three it backs out with Triangle.
TEST_F(PadPlayers, TheFourthCrossUnderOneSignatureIsTriangle) {
    step(152, 2);
    std::string reason;
    for (int i = 0; i < 3; i++) EXPECT_EQ(decide(), "cross") << i;
    EXPECT_EQ(decide(&reason), "triangle");
    EXPECT_EQ(reason, "nothing to take");
    // A new signature starts the count again, and prints the state line once.
    duel->effectStep.cursor = 1;
    const char* key = nullptr;
    // The frame number printed at the head of the state line. The two decisions below share one
    // signature, so the captured output must hold that line once.
    padCardFrame = 77;
    testing::internal::CaptureStdout();
    padCardDecide(&key);
    padCardDecide(&key);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "card 77: run 1 phase 0/0 turn 0/0 side 0 play 0 step 152/2 resolve 0 hand 0/0 wins 0/0 <- waits\n");
    EXPECT_EQ(std::string(key), "cross");
}

// One press takes 11 frames, 3 held and 8 at rest, so presses start on frames 1, 12, 23 and 34.
// The 40 frames thus hold four full presses, 12 held frames in all.
TEST_F(PadPlayers, PressTimingHoldsThreeFramesAndRestsEight) {
    padBattleFireFrame = 0;
    padCardAuto = 1;
    step(167, 2);
    std::vector<int> pressFrames;
    int heldFrames = 0;
    uint16_t before = 0;
    testing::internal::CaptureStdout();
    for (int f = 1; f <= 40; f++) {
        padFrameNumber = f;
        padBattleAutoRun();
        // Counts a press on the frame where the held bit turns from zero to set, so a key held for
        // three frames is listed once.
        if (padHeldBit && !before) pressFrames.push_back(f);
        heldFrames += padHeldBit != 0;
        before = padHeldBit;
        if (padHeldBit) {
            EXPECT_EQ(padHeldBit, 0x4000);
        }
        duel->effectStep.cursor = f;  // the duel moves: no Triangle
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // Pressed on frame 1 (held 1-3), released on 4, rest to 12, free on 12.
    EXPECT_EQ(pressFrames, (std::vector<int>{1, 12, 23, 34}));
    EXPECT_EQ(heldFrames, 12);
    EXPECT_NE(out.find("auto 1: first player draw -> cross (#1)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("auto 34: first player draw -> cross (#4)\n"), std::string::npos) << out;
    // Nothing before a fire.
    padPlayersReset();
    padFakeKey(0, 0);
    // A fire frame of -1 means that no battle or duel has fired yet, and the run must then leave
    // the pad alone.
    padBattleFireFrame = -1;
    padBattleAutoRun();
    EXPECT_EQ(padHeldBit, 0);
}

// The duel is noticed on frame 1 and ended on frame 60. The loop goes on to 70 so that a second
// request would show; the list must hold the single return to fieldMode with argument 0.
TEST_F(PadPlayers, ForcedDuelEndSetsThePendingFlagAndReturnsToTheField) {
    padCardPlay = 2;
    GAME.mode = 0x0705;
    GAME.modeArg = 5;
    GAME.fieldMode = 0x0212;
    testing::internal::CaptureStdout();
    for (int f = 1; f <= 70; f++) {
        padFrameNumber = f;
        padCardPlayRun();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "cardplay 1: the card battle (arg 5) started from the field\n"
              "cardplay 60: the duel ends (player won): pendingFlag10 1, back to mode 0x212\n");
    EXPECT_EQ(FLAGS_00.pendingFlag10, 1);
    EXPECT_EQ(gPlayerRequests, (std::vector<std::pair<int32_t, int32_t>>{{0x0212, 0}}));
    EXPECT_EQ(padBattleFireFrame, 1);
    EXPECT_EQ(padCardAuto, 0);
}

// The win is due on frame 120, and ten more frames show that it is requested once. The number in
// BATTLE_SETUP must be carried into BATTLE_RESULT.
TEST_F(PadPlayers, ForcedBattleWinFillsTheResultOnThe120thFrame) {
    padBattlePlay = 1;
    GAME.mode = 0x0600;
    BATTLE_SETUP.battle = 42;
    // A leftover from an earlier battle: the forced win has to clear it and mark partner 0 alone
    // as having fought.
    BATTLE_RESULT.partners[1].fought = 1;
    testing::internal::CaptureStdout();
    for (int f = 1; f <= 130; f++) {
        padFrameNumber = f;
        padBattlePlayRun();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "battleplay 120: the battle ends as a win, on to the results scene\n");
    EXPECT_EQ(BATTLE_RESULT.battle, 42);
    EXPECT_EQ(BATTLE_RESULT.item, 0);
    EXPECT_EQ(BATTLE_RESULT.partners[0].fought, 1);
    EXPECT_EQ(BATTLE_RESULT.partners[0].used[0], 1);
    EXPECT_EQ(BATTLE_RESULT.partners[1].fought, 0);
    EXPECT_EQ(padBattleAuto, 1);
    EXPECT_EQ(padBattleFireFrame, 120);
    EXPECT_EQ(gPlayerRequests, (std::vector<std::pair<int32_t, int32_t>>{{0x1400, 0}}));
    // The battle records are not part of the GAME copy that TearDown restores, so they are cleared
    // by hand.
    BATTLE_RESULT = BattleResult{};
    BATTLE_SETUP.battle = 0;
}

}  // namespace
