#include "pc/pad_pipeline.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"
#include "pc/cs_nav.h"
#include "pc/cs_rows.h"
#include "pc/cs_screen.h"
#include "pc/touch_glue.h"
#include "pc/text_layer.h"
#include "field/field_mode.h"
#include "field/field_events.h"
#include "pc/opt_language.h"
#include "pc/speedup.h"

#include "fixtures/env_scope.h"
#include "psyx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The field as the pipeline reads it: its text file, idle or held, its menu.
void setField(int32_t textFile, int idle, int menuOpen) {
    FIELDSTG_state.textFile = textFile;
    FIELDSTG_state.busy = idle ? 0 : 1;
    FIELDSTG_state.menuOpen = menuOpen;
}

// The language module as the Language row leaves it: the choice, a change
// pending or not, the es419 variant offered or not (choice 0: no row yet).
void setLanguage(int choice, int pending, int offered) {
    optLangReset();
    csWidgetsClear();
    if (choice == 0) return;
    testing::internal::CaptureStderr();
    optionsLanguageInit(choice, offered);
    testing::internal::GetCapturedStderr();
    if (pending) {
        csWidgetSet(3, 0, choice == 1 ? 1 : 0);
        csWidgetSet(3, 0, choice - 1);
    }
}

void setText(int autoSpeed, int fastMode) {
    autoTextSetSpeed(autoSpeed);
    textSpeedSetMode(fastMode);
}

std::vector<int32_t> gModes;
void recordMode(int32_t mode, int32_t) { gModes.push_back(mode); }

class PadPipeline : public ::testing::Test {
protected:
    // A running talk box whose text window waits for confirm at the end of a
    // page of 10 characters.
    TextWindow* w = nullptr;
    Task* box = nullptr;
    void (*savedRequest)(int32_t, int32_t) = nullptr;

    void SetUp() override {
        padPipelineReset();
        GAME.mode = 0x0200;
        GAME.nextMode = 0;
        savedRequest = GAME.funcs.requestMode;
        GAME.funcs.requestMode = recordMode;
        gModes.clear();
        resetButtonMap(0);
        LANGUAGE = 2;
        w = reinterpret_cast<TextWindow*>(createTask(updateTextWindow, sizeof(TextWindow), 0));
        box = createTask(updateTalkBox, sizeof(TalkBox), TALK_BOX_CHILDREN * sizeof(Task*));
        ASSERT_TRUE(w && box);
        box->state = TASK_RUNNING;
        box->children[TALK_BOX_TEXT] = &w->task;
        w->task.state = 2;
        w->task.substate = 1;
        w->task.counter = 110;
        w->start = 100;
        w->visible = 1;
        w->typeDelay = PAD_GAME_TYPE_DELAY;
        csReset();
        setLanguage(0, 0, 0);
        setText(0, 0);
        setField(0, 1, 0);
    }
    void TearDown() override {
        HEAP.freeByTag(HEAP_TAG_MODE);
        setText(0, 0);
        csReset();
        csShutdown();
        setLanguage(0, 0, 0);
        setField(0, 0, 0);
        GAME.funcs.requestMode = savedRequest;
        GAME.mode = 0;
        padPipelineReset();
    }
    // One frame with nothing pressed by the player; the word the game reads.
    uint16_t frame(int32_t n = 1) {
        PAD.buf[0].bytes[2] = 0xFF;
        PAD.buf[0].bytes[3] = 0xFF;
        pcBootPadFrame(n);
        return uint16_t(PAD.buf[0].bytes[2] | PAD.buf[0].bytes[3] << 8);
    }
    // A frame in which the game's last update saw confirm pressed.
    void pressConfirm() {
        PAD.slots[0][0].pressed = uint16_t(1 << getButtonBit(0, PAD_CONFIRM_LOGICAL));
        frame();
        PAD.slots[0][0].pressed = 0;
    }
    // Frames the page waits until the confirm button is pressed; -1 when never.
    int framesToConfirm(int limit = 800) {
        for (int f = 1; f <= limit; f++)
            if (!(frame(f) & PAD_CROSS)) return f;
        return -1;
    }
};

TEST_F(PadPipeline, StepsRunInOrderAndTheOptionsFilterComesLast) {
    padHeldBit = PAD_RIGHT;
    EXPECT_EQ(frame(7), uint16_t(~PAD_RIGHT));
    EXPECT_EQ(padFrameNumber, 7);
    EXPECT_EQ(padInHook, 0);
    // The scripted key replaces the player's presses; the options screen still
    // hides it, and the automatic confirm, while it is open.
    setText(2, 0);
    controlsScreenHarness(0, -1, -1, 0);
    for (int f = 0; f < 100; f++) ASSERT_EQ(frame(), 0xFFFF);
}

TEST_F(PadPipeline, DialogueWindowsOfRunningTalkAndMessageBoxes) {
    HEAP.alloc(4, HEAP_TAG_MODE);  // small blocks of the mode are not read as tasks
    Task* mbox = createTask(updateMessageBox, sizeof(Task), 2 * sizeof(Task*));
    auto* mw = reinterpret_cast<TextWindow*>(createTask(updateTextWindow, sizeof(TextWindow), 0));
    mbox->children[MESSAGE_BOX_WINDOW] = &mw->task;
    mbox->state = TASK_RUNNING;
    TextWindow* found[PAD_TEXT_SLOTS];
    int question = -1;
    ASSERT_EQ(padDialogueWindows(found, &question), 1);
    EXPECT_EQ(found[0], w);
    EXPECT_EQ(question, 0);
    mbox->substate = 1;
    createTask(updateCursor, sizeof(Task), 0);
    ASSERT_EQ(padDialogueWindows(found, &question), 2);
    EXPECT_EQ(question, 1);
    PadTextWin all[8];
    ASSERT_EQ(padTextWindows(all, 8, &question), 2);
    EXPECT_EQ(all[0].dialogue + all[1].dialogue, 2);
    box->state = TASK_LEAVING;
    ASSERT_EQ(padDialogueWindows(found, &question), 1);
    EXPECT_EQ(found[0], mw);
}

TEST_F(PadPipeline, AModeBlockIsReadAsARecordOnlyWhenItHoldsOneWhole) {
    // The system allocator rounds blocks up; the rounding is not the owner's.
    void* shortBlock = HEAP.alloc(sizeof(Task) - 4, HEAP_TAG_MODE);
    void* exact = HEAP.alloc(sizeof(Task), HEAP_TAG_MODE);
    void* other = HEAP.alloc(sizeof(Task), HEAP_TAG_FILE_CACHE);
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) {
        void* d = pcHeapBlockData(b);
        if (d == shortBlock || d == other) {
            EXPECT_EQ(padHeapRecord(b, sizeof(Task)), nullptr);
        }
        if (d == exact) {
            EXPECT_EQ(padHeapRecord(b, sizeof(Task)), exact);
        }
    }
    HEAP.free(shortBlock);
    HEAP.free(exact);
    HEAP.free(other);
}

TEST_F(PadPipeline, AutomaticTextWaitsByPageLengthAndSpeed) {
    const struct {
        int speed, chars, frames;
    } cases[] = {
        {2, 10, 45}, {1, 10, 90}, {3, 10, 22}, {2, 0, 30}, {1, 0, 60}, {3, 0, 20}, {2, 1000, 630}, {0, 10, -1},
    };
    for (auto c : cases) {
        padPipelineReset();
        setText(c.speed, 0);
        w->task.counter = w->start + c.chars;
        testing::internal::CaptureStderr();
        EXPECT_EQ(framesToConfirm(), c.frames) << c.speed << " " << c.chars;
        std::string log = testing::internal::GetCapturedStderr();
        if (c.frames > 0) {
            EXPECT_NE(log.find("page of " + std::to_string(c.chars) + " chars waited " + std::to_string(c.frames) +
                               " frames -> confirm"),
                      std::string::npos)
                << log;
        }
    }
    // A new page restarts the wait.
    padPipelineReset();
    setText(2, 0);
    w->task.counter = w->start + 10;
    for (int f = 0; f < 40; f++) ASSERT_EQ(frame() & PAD_CROSS, PAD_CROSS);
    w->task.counter += 1;
    EXPECT_EQ(framesToConfirm(), 46);
}

TEST_F(PadPipeline, NoAutomaticConfirmWhileAQuestionIsUpOrOutsideTheField) {
    setText(3, 0);
    Task* choice = createTask(FIELDSTG_runChoice, sizeof(ChoiceTask), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(framesToConfirm(200), -1);
    std::string log = testing::internal::GetCapturedStderr();
    size_t at = log.find("prompt left alone, a question or menu is up");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("prompt left alone", at + 1), std::string::npos) << log;

    HEAP.free(choice);
    for (int32_t mode : {0x0E00, 0x0700}) {
        GAME.mode = mode;
        EXPECT_EQ(framesToConfirm(100), -1) << mode;
    }
    GAME.mode = 0x0300;
    setField(0, 1, 1);
    EXPECT_EQ(framesToConfirm(100), -1);
    setField(0, 1, 0);
    box->state = TASK_FIRST;  // not running: its window is no dialogue
    EXPECT_EQ(framesToConfirm(100), -1);
    box->state = TASK_RUNNING;
    EXPECT_EQ(framesToConfirm(100), 22);
}

TEST_F(PadPipeline, ConfirmSpeedsUpTheTypedPageOnlyInNormalMode) {
    w->task.state = 1;
    w->task.substate = 0;
    frame();
    EXPECT_EQ(w->typeDelay, 6);
    pressConfirm();
    EXPECT_EQ(w->typeDelay, 1);
    // The page ends and the next starts: back to the game's delay.
    w->task.state = 2;
    frame();
    w->task.state = 1;
    w->start = 200;
    frame();
    EXPECT_EQ(w->typeDelay, 6);

    // Fast mode: every dialogue page types at one frame per character.
    setText(0, 1);
    frame();
    EXPECT_EQ(w->typeDelay, 1);
    w->task.state = 2;
    frame();
    w->task.state = 1;
    w->start = 300;
    w->typeDelay = 6;
    frame();
    EXPECT_EQ(w->typeDelay, 1);
    // Back to normal: the window gets the game's delay again.
    setText(0, 0);
    frame();
    EXPECT_EQ(w->typeDelay, 6);

    // Any other typing window only reacts to a press.
    auto* other = reinterpret_cast<TextWindow*>(createTask(updateTextWindow, sizeof(TextWindow), 0));
    other->task.state = 1;
    other->visible = 1;
    other->typeDelay = 4;
    frame();
    EXPECT_EQ(other->typeDelay, 4);
    pressConfirm();
    EXPECT_EQ(other->typeDelay, 1);
}

TEST_F(PadPipeline, LanguageFromTheSettingsSkipsTheMenu) {
    const struct {
        int choice;
        int language;
        int32_t title;
    } cases[] = {{1, 2, 0x0E02}, {3, 5, 0x0E02}, {5, 4, 0x0E02}, {6, 6, 0x0E02}};
    for (auto c : cases) {
        padPipelineReset();
        gModes.clear();
        setLanguage(c.choice, 0, 0);
        GAME.mode = 0x1600;
        frame();
        EXPECT_EQ(LANGUAGE, c.language) << c.choice;
        ASSERT_EQ(gModes.size(), 1u) << c.choice;
        EXPECT_EQ(gModes[0], c.title);
        EXPECT_EQ(tdGetVariant(), 0);
        // Staying in the country select does not apply it again.
        frame();
        EXPECT_EQ(gModes.size(), 1u);
    }
    // No valid choice: the menu shows.
    padPipelineReset();
    gModes.clear();
    setLanguage(0, 0, 0);
    frame();
    EXPECT_TRUE(gModes.empty());
}

TEST_F(PadPipeline, LiveLanguageChangeSwapsTheFieldTextOrWaitsForTheMenu) {
    setLanguage(1, 0, 0);
    frame();
    ASSERT_EQ(LANGUAGE, 2);
    GAME.mode = 0x0200;
    setField(14 * 7 + 4, 1, 1);
    setLanguage(2, 1, 0);
    frame();
    EXPECT_EQ(LANGUAGE, 2);
    EXPECT_EQ(optLangPending(), 1);
    setField(14 * 7 + 4, 1, 0);
    testing::internal::CaptureStderr();
    frame(33);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(LANGUAGE, 3);
    EXPECT_EQ(fieldStageTextFile(), 14 * 7 + 5);
    EXPECT_EQ(optLangPending(), 0);
    EXPECT_NE(log.find("pad: frame 33: language 2 -> 3 applied live (field)"), std::string::npos) << log;

    GAME.mode = 0x0E00;
    setLanguage(3, 1, 0);
    frame();
    EXPECT_EQ(LANGUAGE, 5);
    ASSERT_FALSE(gModes.empty());
    EXPECT_EQ(gModes.back(), 0x0E00);
}

TEST_F(PadPipeline, SwitchingToLatinAmericanSpanishWaitsForLoadingSpanishFiles) {
    setLanguage(4, 0, 1);
    frame();
    ASSERT_EQ(LANGUAGE, 6);
    FileSlot saved = FILE_CACHE.slots[0];
    FILE_CACHE.slots[0].file = 3 * 7 + 7;  // a Spanish text file, still being read
    FILE_CACHE.slots[0].state = FILE_SLOT_READING;
    GAME.mode = 0x0200;
    setLanguage(6, 1, 1);
    frame();
    EXPECT_EQ(optLangPending(), 1);
    EXPECT_EQ(tdGetVariant(), 0);
    FILE_CACHE.slots[0] = saved;
    frame();
    EXPECT_EQ(optLangPending(), 0);
    EXPECT_EQ(tdGetVariant(), 1);
    tdSetVariant(0);
}

TEST_F(PadPipeline, ScriptedLanguageStepsOpenSetCloseAndWalk) {
    GAME.mode = 0x0E00;
    // The language row as the language module registers it: English, the
    // walk gives it the value 1 (Francais, choice 2).
    setLanguage(1, 0, 0);
    padOptLangArm(1, 1, 0, 0, 10);
    int opened = 0, set = 0, closed = 0, walked = 0;
    for (int f = 1; f <= 400 && padOptLangStage(); f++) {
        uint16_t w = frame(f);
        if (!opened && csIsOpen() && csTab() == 3) opened = f;
        if (opened && !closed && !csIsOpen()) closed = f;
        if (!set && optLangChoice() == 2) set = f;
        if (!(w & PAD_RIGHT) && !walked) walked = f;
        if (padOptLangStage() == 4 && GAME.mode == 0x0E00) GAME.mode = 0x0200;
    }
    EXPECT_EQ(opened, 200);
    EXPECT_EQ(set, opened + 20);
    EXPECT_EQ(closed, set + 20);
    EXPECT_GT(walked, closed + 30);
    EXPECT_EQ(padOptLangStage(), 0);
    EXPECT_EQ(LANGUAGE, 3);
    EXPECT_EQ(padHeldBit, 0);
    csWidgetsClear();
}

// The sixth choice (Latin-American Spanish) on a disc whose text does not
// give it: the row would wrap it to the first language and the settings
// would keep that; the step says so, and the language stays.
TEST_F(PadPipeline, AScriptedLanguageTheDiscDoesNotOfferLeavesTheLanguage) {
    GAME.mode = 0x0E00;
    setLanguage(2, 0, 0);
    padOptLangArm(5, 1, 0, 0, 10);
    testing::internal::CaptureStderr();
    for (int f = 1; f <= 400 && padOptLangStage(); f++) {
        frame(f);
        if (padOptLangStage() == 4 && GAME.mode == 0x0E00) GAME.mode = 0x0200;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("pad: optlang:5 is not offered (no Latin-American Spanish text); the language stays\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(optLangChoice(), 2);
    EXPECT_EQ(padOptLangStage(), 0);
    csWidgetsClear();
}

TEST_F(PadPipeline, MenuTapsStartSixtyFramesAfterTheScreenOpens) {
    ASSERT_EQ(padTapMenuQueue(10, 20), 1);
    ASSERT_EQ(padTapMenuQueue(30, 40), 1);
    frame();
    controlsScreenHarness(1, -1, -1, 0);
    std::vector<int> at;
    for (int f = 1; f <= 120; f++) {
        testing::internal::CaptureStderr();
        frame();
        if (testing::internal::GetCapturedStderr().find("touchmenu: harness tap at") != std::string::npos)
            at.push_back(f);
    }
    EXPECT_EQ(at, (std::vector<int>{60, 80}));
}

// A real tap through SDL's queue on a headless window, with touch on: the
// waiting page is confirmed for one frame, and a second tap on the same page
// does nothing.
TEST_F(PadPipeline, ATapOnThePictureConfirmsTheWaitingPage) {
    qzktest::EnvScope touch("QZK_TOUCH", "on");
    ASSERT_EQ(PsyX_Initialise("qzk_test", 320, 240, 0), 1);
    testing::internal::CaptureStderr();
    touchShutdown();
    csWidgetsClear();
    touchRowsInit();
    frame();
    touchHarnessTap(160, 120);
    EXPECT_EQ(frame() & PAD_CROSS, 0);
    EXPECT_EQ(frame() & PAD_CROSS, PAD_CROSS);
    touchHarnessTap(160, 120);
    EXPECT_EQ(frame() & PAD_CROSS, PAD_CROSS);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("touch: mode 1\n"), std::string::npos) << err;
    EXPECT_NE(err.find("touch: tap on the picture answers a typing or waiting page\n"), std::string::npos) << err;
    touchShutdown();
    csWidgetsClear();
    PsyX_Shutdown();
}

TEST(PadMusicQuery, OnlyTheCurrentMusicsPackageAndRecord) {
    // Bank 5 sits in slot 1 with packages 7 and 9; the music is package
    // index 1, record 2 of bank 5.
    SoundBank saved = SOUND.banks[1];
    int32_t savedMusic = SOUND.music.load();
    SOUND.banks[1].id = 5;
    SOUND.banks[1].numSeqs = 2;
    SOUND.banks[1].seqs[0] = 7;
    SOUND.banks[1].seqs[1] = 9;
    const int32_t music = int32_t(SOUND_MUSIC) | 5 << 18 | 1 << 8 | 2;
    struct Case {
        int32_t music;
        int sep, track, want;
    } cases[] = {
        {music, 9, 2, 1},
        {music, 9, 1, 0},  // another record
        {music, 7, 2, 0},  // another package of the bank
        {int32_t(SOUND_MUSIC) | 5 << 18 | 3 << 8 | 2, 0, 2, 0},  // an index past the opened packages
        {int32_t(SOUND_MUSIC) | 6 << 18 | 1 << 8 | 2, 9, 2, 0},  // a bank in no slot
        {0, 9, 2, 0},      // no music
    };
    for (const Case& c : cases) {
        SOUND.music = c.music;
        EXPECT_EQ(padSoundIsMusic(c.sep, c.track), c.want) << std::hex << c.music << " " << c.sep << " " << c.track;
    }
    SOUND.music = savedMusic;
    SOUND.banks[1] = saved;
}

}  // namespace
