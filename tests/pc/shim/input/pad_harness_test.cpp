// The harness runner driven through the pad pipeline, frame by frame, with
// stand-in screens: what the game would read on port 0 and what the run prints.
#include "pc/pad_harness.h"

#include "engine/field_menu.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/pad.h"
#include "engine/system.h"
#include "engine/text.h"
#include "engine/text_window.h"
#include "pc/cs_nav.h"
#include "pc/input_device.h"
#include "pc/gfx_dump.h"
#include "pc/pad_pipeline.h"
#include "pc/pad_script.h"
#include "pc/plog.h"
#include "pc/warp_stages.h"
#include "field/field_actors.h"
#include "field/field_mode.h"
#include "menus/country_select.h"
#include "menus/player_name.h"
#include "shared/battle_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace {

// Plays scripts through the pad pipeline and compares the buttons that arrive on port 0, and the
// printed lines, with exact frame numbers. A test parses its script, then calls frame or run, and
// changes GAME.mode and the task fields between frames to act as the game. The replaced game
// functions only record their calls in the globals here, so a requested mode does not become the
// live mode until the test sets it. Script, harness and pipeline state is shared by the process;
// tests that try several scripts reset it before each one.
std::vector<std::pair<int32_t, int32_t>> gRequests;
// Count the calls of setParty and giveStarterDeck. The replacements give nothing, so the party
// stays empty after a call.
int gSetParty, gDecks;
uint16_t gPortHeld;  // what the game's pad engine would report as pressed

class PadHarness : public ::testing::Test {
  protected:
    GameState savedGame;
    Font savedFont;
    uint16_t (*savedPressed)(int32_t);
    // A language selection taking input, as the harness finds it under the
    // mode task.
    CountryMenuTask menu{};
    // Plain members linked by SetUp into a small tree, from modeTask through screen to menu, which
    // the harness walks to find the menu. They are not heap blocks and need no freeing.
    Task screen{}, modeTask{};
    Task* screenSlot[1] = {};
    Task* menuSlot[1] = {};
    Task* savedRoot = nullptr;

    void SetUp() override {
        savedGame = GAME;
        savedFont = FONT;
        savedPressed = PAD.getPressed;
        FONT.load = [] {};
        // Records the request and leaves GAME.mode alone. The replacement captures nothing, which
        // is why the records are globals rather than members of the fixture.
        GAME.funcs.requestMode = [](int32_t mode, int32_t arg) { gRequests.push_back({mode, arg}); };
        GAME.funcs.setParty = [](int32_t) { gSetParty++; };
        GAME.funcs.giveStarterDeck = [] { gDecks++; };
        PAD.getPressed = [](int32_t port) { return port == 0 ? gPortHeld : uint16_t(0); };
        gRequests.clear();
        gSetParty = gDecks = 0;
        gPortHeld = 0;
        padScriptReset();
        padHarnessReset();
        padPipelineReset();
        GAME.mode = 0x1600;
        GAME.nextMode = 0;
        // -1 marks an empty party slot, which is what the partner token test relies on.
        for (int32_t& p : GAME.party) p = -1;
        menu.task.update = CNTY_SEL_tickMenu;
        menu.task.state = 1;
        // With this substate the menu takes input and a script may start; a test sets it to 0 for
        // a menu that is not ready yet.
        menu.task.substate = 7;
        screen.update = CNTY_SEL_tickScreen;
        menuSlot[0] = &menu.task;
        screen.children = menuSlot;
        screen.childCount = 1;
        screenSlot[0] = &screen;
        modeTask.children = screenSlot;
        modeTask.childCount = 1;
        savedRoot = ROOT_TASK;
        ROOT_TASK = &modeTask;
        pcBootPadRootTask(&modeTask);
    }
    void TearDown() override {
        // The actor must go before the heap blocks are freed by tag below, since its destroy
        // function is read from the block itself.
        if (player) player->destroy(player);
        ROOT_TASK = savedRoot;
        HEAP.freeByTag(HEAP_TAG_MODE);
        padHarnessReset();
        padScriptReset();
        padPipelineReset();
        pcBootStopInMode(0, 0);
        PAD.getPressed = savedPressed;
        FONT = savedFont;
        GAME = savedGame;
    }
    Task* player = nullptr;

    // A player actor (task id 5, kind 0) standing at (x, y) pixels.
    void putPlayer(int32_t x, int32_t y) {
        player = createTaskWithId([](Task*, Task**) {}, sizeof(Actor), 0, TASK_ID_ACTOR);
        ASSERT_NE(player, nullptr);
        // Positions are in 1/256 pixel, hence the shift by 8.
        reinterpret_cast<Actor*>(player)->pos = Vec2{x << 8, y << 8};
    }
    // Swallows what the parser prints, so that a test's own capture holds just the lines of the
    // frames it runs.
    void parseQuiet(const char* script) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        padParseScript(script);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
    // One frame; the buttons the game reads as down on port 0.
    uint16_t frame(int32_t n) {
        // A button that is down reads as a 0 bit, so 0xFF in both bytes is a pad with nothing
        // pressed. The pipeline clears bits for injected buttons and the return value is inverted:
        // Cross turns the word 0xFFFF into 0xBFFF, which comes back as 0x4000.
        PAD.buf[0].bytes[2] = 0xFF;
        PAD.buf[0].bytes[3] = 0xFF;
        pcBootPadFrame(n);
        return static_cast<uint16_t>(~(PAD.buf[0].bytes[2] | PAD.buf[0].bytes[3] << 8));
    }
    // Frames first..last; the frames on which `bit` read as down.
    std::vector<int> run(int first, int last, uint16_t bit) {
        // Frames are run even when the mask is 0; the list then stays empty and the call just lets
        // time pass.
        std::vector<int> down;
        for (int f = first; f <= last; f++)
            if (frame(f) & bit) down.push_back(f);
        return down;
    }
};

TEST_F(PadHarness, PressesComeEightFramesAfterTheMenuHeldFourAndEighteenApart) {
    parseQuiet("cross,circle");
    testing::internal::CaptureStdout();
    std::vector<int> cross, circle;
    for (int f = 1; f <= 60; f++) {
        uint16_t w = frame(f);
        if (w & PAD_CROSS) cross.push_back(f);
        if (w & PAD_CIRCLE) circle.push_back(f);
        EXPECT_FALSE((w & PAD_CROSS) && (w & ~PAD_CROSS)) << "the injected button alone is down";
    }
    std::string out = testing::internal::GetCapturedStdout();
    // The menu is seen on frame 1, so the first press starts on 1 + 8 = 9 and lasts four frames.
    // It is up from 13, and 18 frames later, on 31, the second one starts.
    EXPECT_EQ(cross, (std::vector<int>{9, 10, 11, 12}));
    EXPECT_EQ(circle, (std::vector<int>{31, 32, 33, 34}));
    EXPECT_EQ(out,
              "pad: the menu accepts input; scripting 2 step(s), 2 press(es)\n"
              "pad: press 1 of 2 (step 1)\npad: press 2 of 2 (step 2)\n");
    // Phase 3 is the finished runner. It is reached after the last step and also when a script
    // gives up.
    EXPECT_EQ(padPhase, 3);
}

TEST_F(PadHarness, SkipMoviePressesStartEveryTwentyTwoFramesUntilTheModeChanges) {
    parseQuiet("skipmovie");
    testing::internal::CaptureStdout();
    std::vector<int> start = run(1, 80, PAD_START);
    GAME.mode = 0x0E00;
    run(81, 82, PAD_START);
    std::string out = testing::internal::GetCapturedStdout();
    std::vector<int> firsts;
    // Keeps the first frame of each unbroken stretch, turning the list of held frames into the
    // list of press starts.
    for (size_t i = 0; i < start.size(); i++)
        if (i == 0 || start[i] != start[i - 1] + 1) firsts.push_back(start[i]);
    // A period is 4 frames held plus 18 of rest, so the starts are 22 apart. The same step is
    // pressed again each time, which is why the output repeats "press 1 of 1".
    EXPECT_EQ(firsts, (std::vector<int>{9, 31, 53, 75}));
    std::string press = "pad: press 1 of 1 (step 1)\n";
    EXPECT_EQ(out, "pad: the menu accepts input; scripting 1 step(s), 1 press(es)\n" + press + press + press + press +
                       "pad: step 1's key took effect (mode 0xE00); the script goes on\n");
    EXPECT_EQ(frame(83), 0) << "released";
}

TEST_F(PadHarness, AModeBarrierStopsTheRunnerAfterNineHundredFrames) {
    parseQuiet("wait,cross");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The mode stays 0x1600, so the barrier made by "wait" is not passed and Cross stays up. 1000
    // frames leave room for the 900 of the wait.
    std::vector<int> cross = run(1, 1000, PAD_CROSS);
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(cross.empty());
    EXPECT_EQ(err, "pad: barrier 1 waited 900 frames and the game is still mode 0x1600;\n      the script stops\n");
    EXPECT_EQ(padPhase, 3);
}

TEST_F(PadHarness, DialogueDrainAnswersRealTextWindows) {
    GAME.mode = 0x0200;
    parseQuiet("talkdrain");
    TextWindow* w = reinterpret_cast<TextWindow*>(createTask(updateTextWindow, sizeof(TextWindow), 0));
    ASSERT_NE(w, nullptr);
    // These three fields make a window paused on a marker that wants its own button, not the usual
    // Cross.
    w->task.state = 2;
    w->task.substate = 1;
    w->task.step = 3;  // waits for logical 14: Triangle
    testing::internal::CaptureStdout();
    std::vector<int> triangle = run(1, 20, PAD_TRIANGLE);
    // Now the window is no longer paused but shows a page, the second kind of wait the drain
    // answers, this time with Cross.
    w->task.state = 1;
    w->visible = 1;
    std::vector<int> cross = run(21, 50, PAD_CROSS);
    // The drain has no fixed length. It goes on until the mode changes, and then reports one
    // Triangle and one Cross as two presses.
    GAME.mode = 0x0E00;
    run(51, 52, 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(triangle.size(), 4u);
    EXPECT_EQ(cross.size(), 4u);
    EXPECT_EQ(out,
              "pad: the menu accepts input; scripting 1 step(s), 1 press(es)\n"
              "pad: dialog pause 1: marker step 3 asks its own button (1 paused, 1 window(s) in heap)\n"
              "pad: dialog page 2: the talk box shows its page on cross (marked pause 0 of this walk)\n"
              "pad: dialog drain done after 2 exact press(es) (mode 0xE00); the script goes on\n");
}

// The drives give up after 900 frames in which nothing asks for input, with
// a waiting line every 120 frames; the runner then finishes.
TEST_F(PadHarness, DrainAndNameDriveStopAfterNineHundredQuietFrames) {
    struct Case {
        const char* script;
        int mode;
        const char* waiting;  // the 120th frame's line
        const char* stop;
    } cases[] = {
        {"talkdrain", 0x0200,
         "pad: dialog drain waiting (frame 120 in this wait): mode 0x200, 0 text window(s) in the heap, none paused\n",
         "pad: dialog drain waited 900 frames with no dialog pause\n      while mode 0x200; the chain is stuck without "
         "input;\n      the script stops\n"},
        {"namedrive", 0x0500, "pad: name drive waiting (frame 120 in this wait): mode 0x500, welcome 0 name 0\n",
         "pad: name drive waited 900 frames with no welcome dialog;\n      and no keyboard while mode 0x500; the script "
         "stops\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        padScriptReset();
        padHarnessReset();
        // The root task is handed over again after the reset, in the same order as in SetUp.
        pcBootPadRootTask(&modeTask);
        parseQuiet(c.script);
        GAME.mode = c.mode;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int stoppedAt = 0;
        std::vector<int> down;
        for (int f = 1; f <= 1000; f++) {
            // No mask here: a frame with any button down is noted, since a drive that finds
            // nothing to answer must stay off the pad altogether.
            if (frame(f)) down.push_back(f);
            if (!stoppedAt && padPhase == 3) stoppedAt = f;
        }
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(down.empty());
        // Frame 1 starts the script and frames 2 to 901 are the 900 waited ones.
        EXPECT_EQ(stoppedAt, 901) << "the wait counts from the frame after the start";
        EXPECT_EQ(err, c.stop);
        EXPECT_NE(out.find(c.waiting), std::string::npos) << out;
        size_t lines = 0;
        // Moving one character past each match finds the next one. With a line every 120 frames,
        // 840 is the seventh and 960 would lie beyond the limit.
        for (size_t at = 0; (at = out.find(" waiting (frame ", at)) != std::string::npos; at++) lines++;
        EXPECT_EQ(lines, 7u) << "frames 120 to 840";
    }
}

// The gym drive waits for the gym's screen as long as any drive waits, then
// stops the script with its line.
TEST_F(PadHarness, GymDriveStopsWithoutItsScreenAfterNineHundredFrames) {
    parseQuiet("gymdrive:1");
    GAME.mode = 0x0A00;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int stoppedAt = 0;
    // Leaves the loop on the frame the runner finishes, so the frame number kept is the first one
    // in phase 3.
    for (int f = 1; f <= 1000 && !stoppedAt; f++) {
        frame(f);
        if (padPhase == 3) stoppedAt = f;
    }
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stoppedAt, 901);
    EXPECT_EQ(err, "pad: gym drive found no gym screen in 900 frames; the script stops\n");
}

// "namestop" and "confirmstop": the name drive stays quiet on its page and
// on the 90th quiet frame ends the run 30 frames later in the current mode.
TEST_F(PadHarness, NameDriveStopsQuietlyOnThePartnerPageOrTheConfirmation) {
    // The naming screen's pages as the harness finds them under the root;
    // they are only read, never run.
    Task* root = createTask([](Task*, Task**) {}, (int32_t)sizeof(Task), (int32_t)sizeof(Task*));
    Task* scene = createTask(STPLNMET_updateScene, (int32_t)sizeof(Task), (int32_t)sizeof(Task*));
    // The screen gets room for the children below PLNMET_CHILD_SCROLL; the name, partners and
    // confirm slots filled below have to lie under that index.
    Task* screen = createTask(STPLNMET_updateScreen, (int32_t)sizeof(PlayerNameScreen), PLNMET_CHILD_SCROLL * (int32_t)sizeof(Task*));
    NameEntry* entry = (NameEntry*)createTask(STPLNMET_updateNameEntry, (int32_t)sizeof(NameEntry), 0);
    PartnerChoice* partners = (PartnerChoice*)createTask(STPLNMET_updateChoice, (int32_t)sizeof(PartnerChoice), 0);
    NameConfirm* confirm = (NameConfirm*)createTask(STPLNMET_updateConfirm, (int32_t)sizeof(NameConfirm), 0);
    ASSERT_TRUE(root && scene && screen && entry && partners && confirm);
    root->children[0] = scene;
    scene->children[0] = screen;
    entry->task.substate = 100;
    entry->editor.column = 13;
    entry->editor.row = 6;
    entry->active = 1;
    // Shows up again in the third case's line, "cross keeps choice 2": the drive confirms the
    // partner already chosen and does not move the cursor.
    partners->choice = 2;
    screen->children[PLNMET_CHILD_NAME] = &entry->task;
    screen->children[PLNMET_CHILD_PARTNERS] = &partners->task;
    GAME.mode = 0x0500;
    // Each stop word is tried on the page it names, where the run must end without a press, and on
    // the other page, where the drive must go on with Cross.
    struct Case {
        const char* script;
        int partnersSubstate;
        bool withConfirm;
        const char* state;  // the harness state logged, or the press made
    } cases[] = {
        {"namedrive,namestop", 0, false, "harness state (partners page): money "},
        {"namedrive,confirmstop", 100, true, "harness state (name confirmation): money "},
        {"namedrive,confirmstop", 0, false, "pad: partners 1: cross keeps choice 2 (substate 100)\n"},
        {"namedrive,namestop", 100, true, "pad: name confirm 1: cross on Yes (cursor 0)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.state);
        padScriptReset();
        padHarnessReset();
        // A stop asked for by the case before would still be counting down and would spoil the
        // checks of hostRunEndReached.
        pcBootStopInMode(0, 0);
        // The script starts on the language selection's menu; the naming
        // pages are the live mode from the next frame on.
        pcBootPadRootTask(&modeTask);
        ROOT_TASK = &modeTask;
        partners->task.substate = c.partnersSubstate;
        // The same pages serve all four cases, so the confirmation is also taken out again when a
        // case does without it.
        screen->children[PLNMET_CHILD_CONFIRM] = c.withConfirm ? &confirm->task : nullptr;
        parseQuiet(c.script);
        // The harness state is a log line of the "stages" channel and reaches stderr only with
        // tracing switched on.
        plogSetSettings(PLOG_TRACE, "stages");
        testing::internal::CaptureStdout();
        int loggedAt = 0, logged = 0;
        std::vector<int> cross;
        for (int f = 1; f <= 120; f++) {
            if (f == 2) {
                pcBootPadRootTask(root);
                ROOT_TASK = root;
            }
            // Captured anew for each frame, so that a match tells on which frame the line was
            // logged.
            testing::internal::CaptureStderr();
            if (frame(f) & PAD_CROSS) cross.push_back(f);
            // The counter goes up on each match, but the frame is stored only while it was still
            // 0. This gives both the first frame and proof that the line came once.
            if (testing::internal::GetCapturedStderr().find(c.state) != std::string::npos && !logged++) loggedAt = f;
        }
        plogReset();
        std::string out = testing::internal::GetCapturedStdout();
        // Expected texts that start with "pad: " are presses and are looked for in stdout; the
        // others are the logged state of a run about to stop.
        if (std::string(c.state).rfind("pad: ", 0) == 0) {
            EXPECT_NE(out.find(c.state), std::string::npos) << out;
            // After the first 8 frames, held 4 and again 18 after the release
            // while the page stays.
            cross.resize(std::min<size_t>(cross.size(), 8));
            // The naming pages are live from frame 2, so the first press falls on 2 + 8 = 10.
            EXPECT_EQ(cross, (std::vector<int>{10, 11, 12, 13, 33, 34, 35, 36}));
            EXPECT_EQ(hostRunEndReached(), 0);
            continue;
        }
        EXPECT_TRUE(cross.empty());
        // Frame 1 still belongs to the language menu: 1 + 8 + 90 = 99.
        EXPECT_EQ(loggedAt, 99) << "8 frames of the timer, then 90 quiet ones";
        EXPECT_EQ(logged, 1);
        int ended = 0;
        // The 30 frames are counted by the calls of hostRunEndReached, not by frame. The 21 frames
        // played after the log line therefore take nothing off, and the 30th call is the one that
        // reports the end.
        for (int f = 1; f <= 40 && !ended; f++)
            if (hostRunEndReached()) ended = f;
        EXPECT_EQ(ended, 30);
    }
    pcBootStopInMode(0, 0);
}

TEST_F(PadHarness, ImpliedUntilCountsTheReportButAnExplicitOneDoesNot) {
    // A plain "battle" treats the report mode 0x1400 as part of the fight and ends on the step to
    // 0x207. With until:600 the step from 0x600 to 0x1400 is already the end.
    struct Case {
        const char* script;
        const char* end;
    } cases[] = {
        {"battle", "end: left mode 0x1400 for 0x207 -> end of run\n"},
        {"battle,until:600", "end: left mode 0x600 for 0x1400 -> end of run\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        padScriptReset();
        padHarnessReset();
        GAME.mode = 0x0E00;
        parseQuiet(c.script);
        testing::internal::CaptureStdout();
        frame(1);
        EXPECT_EQ(gRequests.back(), (std::pair<int32_t, int32_t>{0x0600, 0}));
        EXPECT_EQ(BATTLE_SETUP.battle, 39);
        EXPECT_EQ(BATTLE_SETUP.enemies[0].mp, 9999);
        // The field mode is set along with the battle, so there is a field to return to
        // afterwards.
        EXPECT_EQ(GAME.fieldMode, 0x0207);
        // Battle and report each last two frames, to show that staying in a mode ends nothing and
        // that the change does.
        const int modes[] = {0x0600, 0x0600, 0x1400, 0x1400, 0x0207};
        int f = 2;
        for (int m : modes) {
            GAME.mode = m;
            frame(f++);
        }
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("pad: battle fired: mode 0x600, modeArg 0, from mode 0xE00\n"), std::string::npos) << out;
        EXPECT_NE(out.find(c.end), std::string::npos) << out;
        // Searches again behind the first match. In the second case the mode still changes from
        // 0x1400 to 0x207 after the end, and that must not print another one.
        EXPECT_EQ(out.find("end: ", out.find(c.end) + 1), std::string::npos) << "once: " << out;
    }
}

TEST_F(PadHarness, WarpToAPreStarterStageLeavesAnEmptyPartyAtEarlyProgress) {
    // 2 and 3 lie on either side of the limit: at 2 the party stays empty, at 3 the warp calls
    // setParty once.
    for (int progress : {2, 3}) {
        SCOPED_TRACE(progress);
        padScriptReset();
        padHarnessReset();
        gSetParty = 0;
        GAME.progress = progress;
        for (int32_t& p : GAME.party) p = -1;
        GAME.mode = 0x1600;
        parseQuiet("warp:200");
        testing::internal::CaptureStdout();
        frame(1);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(gSetParty, progress > 2 ? 1 : 0);
        EXPECT_EQ(gDecks, 0) << "the new game holds the starter deck already";
        // The field position is in 1/256 pixel, so the stage's entry point is pixel (1000, 236).
        EXPECT_EQ(GAME.fieldPos[0], 1000 * 256);
        EXPECT_EQ(GAME.fieldPos[1], 236 * 256);
        EXPECT_EQ(GAME.fieldDir, 1);
        EXPECT_EQ(gRequests.back(), (std::pair<int32_t, int32_t>{0x0200, 0}));
        EXPECT_EQ(out, "pad: warp fired: stage 200, mode 0x200, progress " + std::to_string(progress) +
                           ", from mode 0x1600\n");
        EXPECT_EQ(padWarpStage, 0) << "fires once";
    }
}

TEST_F(PadHarness, SettleGateRepeatsAPressTheGameNeverPolled) {
    parseQuiet("settle,battle@0:cross");
    testing::internal::CaptureStdout();
    int presses = 0;
    bool pollWhileHeld = false;
    for (int f = 1; f <= 200 && padBattleSchedulePhase != 3; f++) {
        uint16_t w = frame(f);
        gPortHeld = w;
        // The game reads the pad every frame, except through the first press.
        bool held = (w & PAD_CROSS) != 0;
        // Notes the first press. While pollWhileHeld is still false, the last line of the loop
        // makes no getPressed call, so this press goes by unread.
        if (held && !pollWhileHeld && presses == 0) presses = 1;
        // Once that press is up and the schedule is back in phase 0, reading is allowed during the
        // next press as well, and the repeat can be consumed.
        if (!held && presses == 1 && padBattleSchedulePhase == 0) pollWhileHeld = true;
        if (!held || pollWhileHeld) PAD.getPressed(0);
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(padBattleSchedulePhase, 3) << out;
    size_t again = out.find(" cross not read by the game, pressed again\n");
    EXPECT_NE(again, std::string::npos) << out;
    // The search starts at the repeat, so the press must be consumed after it and not before.
    EXPECT_NE(out.find(" cross consumed\n", again), std::string::npos) << out;
    EXPECT_EQ(out.find("pad: battle fired: mode 0x600, modeArg 0, from mode 0x1600\n"), 0u) << out;
    // The battle fired on frame 1, and 31 - 1 gives the 30 in this line.
    EXPECT_NE(out.find("padbattle 31: cross held 4 frames (rel 30 from fire 1)\n"), std::string::npos) << out;
}

TEST_F(PadHarness, ReachEndsTheRunOnlyWithThePlayerOnAFieldStage) {
    parseQuiet("reach:200");
    // Mode 0x203 also satisfies reach:200, and the line printed names the mode that was asked for.
    // What holds the end back on the first frame is that no player exists yet.
    GAME.mode = 0x0203;
    testing::internal::CaptureStdout();
    frame(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    putPlayer(10, 20);
    testing::internal::CaptureStdout();
    frame(2);
    // A further frame in the same place must not print the end a second time.
    frame(3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "end: reached mode 0x200 -> end of run\n");
    EXPECT_EQ(padLogicalIndexToRaw(12), 0x2000);
    EXPECT_EQ(padLogicalIndexToRaw(3), 0);
}

// A screen jumped to from the first menu takes the script's keys once it is
// up: the first menu never took input before the jump.
TEST_F(PadHarness, StepsStartOnceAModeFiredIsUp) {
    parseQuiet("mode:D00,cross");
    testing::internal::CaptureStdout();
    menu.task.substate = 0;  // the first menu does not take input yet
    frame(1);
    // The jump does not wait for the menu to take input; only the steps after it have to wait for
    // a screen.
    EXPECT_EQ(gRequests.back(), (std::pair<int32_t, int32_t>{0x0D00, 0}));
    // The request is out but the mode is still the old one, so the Cross step has to hold for now.
    frame(2);
    GAME.mode = 0x0D00;
    std::vector<int> down = run(3, 30, PAD_CROSS);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("pad: mode 0xD00 is up; scripting 1 step(s), 1 press(es)\n"), std::string::npos) << out;
    EXPECT_EQ(down.size(), 4u) << out;
}

// Card play keeps the run going past the duel it implies, so the run reaches
// the field after it; only "stay" switches the script's own rules off.
TEST_F(PadHarness, CardPlayEndsTheRunByTheScriptsReachButStayDoesNot) {
    // The expected text is everything from the first "end: " on, and it is empty where the run
    // must go on.
    struct Case {
        const char* script;
        const char* out;
    } cases[] = {
        {"cardauto:5,cardplay:w,reach:207", "end: reached mode 0x207 -> end of run\n"},
        {"cardplay:l,cardauto:5,until:700", "end: left mode 0x700 for 0x207 -> end of run\n"},
        {"cardauto:5,cardplay:w", ""},
        {"cardauto:5,cardplay:w,reach:207,stay", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        padScriptReset();
        padHarnessReset();
        GAME.mode = 0x0700;
        parseQuiet(c.script);
        frame(1);
        GAME.mode = 0x0207;
        // The actor lives until TearDown, so the later cases use the one made by the first. A
        // second one would replace the only pointer to it.
        if (!player) putPlayer(10, 20);
        testing::internal::CaptureStdout();
        frame(2);
        frame(3);
        const std::string out = testing::internal::GetCapturedStdout();
        const size_t end = out.find("end: ");
        EXPECT_EQ(end == std::string::npos ? "" : out.substr(end), c.out) << out;
        // Drops the stop that an ending case asked for before the next script is tried.
        pcBootStopInMode(0, 0);
    }
}

TEST_F(PadHarness, OptionsOpenAfterOneHundredFiftyFramesOutsideTheFirstMenus) {
    csReset();
    parseQuiet("options:4.2p");
    GAME.mode = 0x0E01;
    testing::internal::CaptureStdout();
    int opened = 0;
    for (int f = 1; f <= 200 && !opened; f++) {
        // Mode 0x0E01 still counts as one of the first menus, so frames 1 to 10 do not count. The
        // wait covers frames 11 to 160, which are 150 frames.
        if (f == 11) GAME.mode = 0x0200;
        frame(f);
        if (csIsOpen()) opened = f;
    }
    EXPECT_EQ(opened, 160);
    // In "4.2p" the 4 is the tab, the 2 the row, and the p selects the pad, device 1. Opening it
    // also switches the current input device.
    EXPECT_EQ(csTab(), 4);
    EXPECT_EQ(csDevice(), 1);
    EXPECT_EQ(inputDeviceCurrent(), 1);
    // The device and the options menu are not among what the fixture restores, so the test puts
    // them back itself.
    inputDeviceSet(0, 0);
    csReset();
    csShutdown();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "pad: options menu opened (tab 4, row 2, device 1, capture 0) in mode 0x200\n");
    // The request is used up once the menu has opened, so it does not open again.
    EXPECT_EQ(padControlsArmed, 0);
}

TEST_F(PadHarness, AShopModeFiredFromTheMenuGetsAPartyAndMoney) {
    parseQuiet("mode:F00");
    GAME.money = 100;
    testing::internal::CaptureStdout();
    frame(1);
    // A second frame shows that the mode fires once: the list of requests below must hold exactly
    // one entry.
    frame(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "pad: mode fired: mode 0xF00, modeArg 0, from mode 0x1600\n");
    // The 100 set above is raised to 5000, so a shop reached straight from the menu can be used.
    EXPECT_EQ(GAME.money, 5000);
    EXPECT_EQ(gSetParty, 1);
    EXPECT_EQ(gDecks, 0);
    EXPECT_EQ(GAME.fieldMode, 0x0207);
    EXPECT_EQ(gRequests, (std::vector<std::pair<int32_t, int32_t>>{{0x0F00, 0}}));

    // A partner token for an empty member only says so.
    padScriptReset();
    padHarnessReset();
    parseQuiet("partner:1,5,mode:1000,21");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    frame(3);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pad: the partner token names party member 1, which is empty; the token is a no-op\n");
    // The unusable partner token does not stop the script; the mode behind it is still requested.
    // The 21 is not passed on as the request's argument, which stays 0.
    EXPECT_EQ(gRequests.back(), (std::pair<int32_t, int32_t>{0x1000, 0}));
}

// The field menu's jump names the screen it opens on, as the strip's choice
// (the option and, in bit 4, the strip's row with the extra option); a
// choice past the menu's screens opens the first, and says so.
TEST_F(PadHarness, TheFieldMenusJumpSetsTheChoiceItOpensOn) {
    // The number splits into the option below 16 and the extra row at 16: 22 is 16 + 6 and gives
    // {6, 1}. The whole number has to be in range, so 32 is refused although its low four bits are
    // 0.
    const struct {
        const char* script;
        FieldMenuChoice choice;
        const char* err;
    } cases[] = {
        {"mode:1000", {0, 0}, ""},
        {"mode:1000,5", {5, 0}, ""},
        {"mode:1000,22", {6, 1}, ""},
        {"mode:1000,7", {0, 0},
         "pad: the field menu has no screen 7 (options 0-6, plus 16 for the strip with the extra option); it opens on "
         "its first\n"},
        {"mode:1000,32", {0, 0},
         "pad: the field menu has no screen 32 (options 0-6, plus 16 for the strip with the extra option); it opens "
         "on its first\n"},
        {"mode:1000,-1", {0, 0},
         "pad: the field menu has no screen -1 (options 0-6, plus 16 for the strip with the extra option); it opens "
         "on its first\n"},
    };
    // The choice is a global that the fixture does not save, so the test keeps it and puts it
    // back.
    const FieldMenuChoice saved = FIELD_MENU_CHOICE;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        padScriptReset();
        padHarnessReset();
        gRequests.clear();
        GAME.mode = 0x1600;
        // Starts from values that no case expects, so a script without a number must really write
        // {0, 0} and cannot pass by leaving the choice alone.
        FIELD_MENU_CHOICE = FieldMenuChoice{3, 1};
        parseQuiet(c.script);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        frame(1);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(FIELD_MENU_CHOICE.option, c.choice.option);
        EXPECT_EQ(FIELD_MENU_CHOICE.extra, c.choice.extra);
        EXPECT_EQ(gRequests, (std::vector<std::pair<int32_t, int32_t>>{{0x1000, 0}}));
    }
    FIELD_MENU_CHOICE = saved;
}

TEST_F(PadHarness, TraceLinesFollowThePadAndTheField) {
    // Lines are written only for the channels named here.
    plogSetSettings(PLOG_TRACE, "pad,field");
    GAME.mode = 0x0200;
    putPlayer(12, 34);
    testing::internal::CaptureStderr();
    frame(5);
    std::string err = testing::internal::GetCapturedStderr();
    // Tracing is turned off before the checks, so it does not stay on for tests that compare
    // stderr exactly.
    plogSetSettings(PLOG_OFF, "");
    // An idle pad reads raw=FFFF and menus that are not there show as -1. Held and pressed may be
    // any four hex digits, because this test does not set them.
    EXPECT_TRUE(std::regex_search(err, std::regex("\\[pad\\] pad 005: raw=FFFF held=[0-9A-F]{4} pressed=[0-9A-F]{4} "
                                                  "menu=-1/-1 sel=-1 title=-1/-1 sel=-1 choice=-1\n")))
        << err;
    // The log gives the position in whole pixels, so the actor placed at (12, 34) appears with the
    // same numbers.
    EXPECT_TRUE(std::regex_search(err, std::regex("\\[field\\] field 005: pos=12,34 held=[0-9A-F]{4} flags=0,0,0,0\n")))
        << err;
}

}  // namespace
