// A stage with an installed event script and trigger slots in the running
// main loop over served files: the player enters on an event slot, the
// event's talk box shows, follows the player the script walks onto an exit
// and closes on confirm, and the confirm press there leaves for the exit's mode.
#include "field/field_events.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/pad.h"
#include "engine/system.h"
#include "engine/text_boxes.h"
#include "field/field_data.h"
#include "field/stage.h"
#include "fixtures/served_files.h"
#include "fixtures/text/text_box_scene.h"
#include "pc/shim/codec_tools.h"
#include "pc/pad_pipeline.h"
#include "psyx.h"

#include "qzk_test_paths.h"

#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

enum : int32_t { EXIT_MODE = 0x0212, EVENT_ID = 300, STAGE_MODE = 0x02AC, EVENT_TEXT_BASE = 218, EVENT_ARCHIVE = 1474 };

// The camera turns to a spot; the player says string 5 of the stage text
// while it walks onto the exit, and the script waits for the walk and the box.
const int16_t kScript[] = {0x0601, 1, 300, 300, 0x0200, 0, 5, 2, 0, 0x0102, 2, 300, 430, 0,
                           0x0302, 2, 0x0301, 0x0000};

class EventStage : public ::testing::Test {
  protected:
    qzktest::ServedFiles files;
    int32_t entries[FIELD_ACTOR_KINDS] = {};
    uint8_t widths[FIELD_ACTOR_WIDTHS] = {};
    StageTile objects[1] = {};
    FieldImages images = {};
    FieldActorEntry* characters[1] = {nullptr};
    StageSlot slots[4] = {};
    FieldEvent events[2] = {};
    int32_t savedFieldMode = 0;
    std::string dir;

    void SetUp() override {
        savedFieldMode = GAME.lastFieldMode;
        TASK_REGISTRY.funcs.clear();
        HEAP.freeByTag(HEAP_TAG_MODE);
        ROOT_TASK = nullptr;
        GAME.funcs.newGame();
        LANGUAGE = 1;
        dir = testing::TempDir() + "event_stage_" + std::to_string(getpid()) + "/";
        mkdir(dir.c_str(), 0755);
        const std::string py = "python3 " + std::string(QZK_SOURCE_DIR) + "/tests/src/field/";
        ASSERT_EQ(0, system((py + "actor_files.py " + dir).c_str()));
        ASSERT_EQ(0, system((py + "event_stage.py " + dir).c_str()));
        std::vector<uint8_t> blank(4 * 2048, 0);
        for (int32_t f : {352, 646, 1472, 1473, 176 + 1}) files.set(f, blank);
        std::vector<std::vector<uint8_t>> strings(8, std::vector<uint8_t>{'A', 'B'});
        files.set(EVENT_TEXT_BASE + 1, stringTable(strings));
        files.set(391, codec_test::readFile(dir + "f391.bin"));
        files.set(EVENT_ARCHIVE, codec_test::readFile(dir + "f1474.bin"));
        entries[2] = (391 << 16) | 112;
        widths[2] = 32;
        images.actors[0] = ActorImage{640, 0, 640, 0, 0, 0, 0, 480};
        slots[0] = StageSlot{{0xFFFF, 0, 0xFFFF, 0}, SLOT_DEPTH, 4, 0, 0, 0, 0, 0, 0};
        slots[1] = StageSlot{{0xFFFF, 0, 0xFFFF, 0}, SLOT_EVENT, EVENT_ID, 0, 0, 0, 0, 0, 0};
        slots[2] = StageSlot{{0xFFFF, 0, 0xFFFF, 0}, SLOT_EXIT, EXIT_MODE, 766, 165, 1, 0, 0, 0};
        events[0] = FieldEvent{EVENT_ID, kScript, (EVENT_TEXT_BASE << 16) | EVENT_WHOLE_TEXT, nullptr, nullptr};
        events[1].id = -1;
        FieldStageRow row = *stageKnownRow(506);
        row.lists[FL_OBJECTS] = FieldBlob{objects, sizeof objects};
        row.lists[FL_IMAGES] = FieldBlob{&images, sizeof images};
        row.lists[FL_ACTORS] = FieldBlob{characters, sizeof characters};
        row.lists[FL_SLOTS] = FieldBlob{slots, sizeof slots};
        row.lists[FL_EVENTS] = FieldBlob{events, sizeof events};
        row.lists[FL_SCRIPTS] = FieldBlob{kScript, sizeof kScript};
        FieldData data = {};
        data.stages = &row;
        data.stageCount = 1;
        data.fileEntries = entries;
        data.actorWidths = widths;
        char why[200];
        ASSERT_EQ(0, fieldDataInstall(&data, why, sizeof why)) << why;
        PAD.init(0, 0);
    }
    void TearDown() override {
        padPipelineReset();
        PAD.shutdown();
        TASK_REGISTRY.funcs.clear();
        GFX.funcs.reset();
        GFX.funcs.freePrimBuffers();
        HEAP.freeByTag(HEAP_TAG_MODE);
        ROOT_TASK = nullptr;
        fieldDataClear();
        GAME.funcs.newGame();
        GAME.lastFieldMode = savedFieldMode;
        LANGUAGE = 0;
        for (const char* f : {"f391.bin", "f453.bin", "f1474.bin"}) remove((dir + f).c_str());
        rmdir(dir.c_str());
    }
    // With a language other than 0 the game sees the report's cross as its
    // circle, the confirm of talks, boxes and trigger slots.
    void pad(uint16_t game) { padHeldBit = (game & PAD_CIRCLE) ? PAD_CROSS : 0; }
    void frames(int n) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        for (int i = 0; i < n; i++) pcGameMainFrame();
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
    }
    Task* field() { return TASK_REGISTRY.funcs.find(TASK_ID_FIELD, -1, -1); }
    Task* triggers() { return field() ? field()->children[FIELD_CHILD_TRIGGERS] : nullptr; }
    Task* event() { return triggers() ? triggers()->children[TRIGGER_CHILD_SCRIPT] : nullptr; }
    template <typename Done>
    bool until(int limit, Done done) {
        for (int i = 0; i < limit; i++) {
            if (done()) return true;
            frames(1);
        }
        return done();
    }
};

TEST_F(EventStage, TheEventTalksWalksThePlayerOntoTheExitAndThePressLeaves) {
    pad(0);
    frames(1);
    GAME.fieldPos[0] = 300 << 8;
    GAME.fieldPos[1] = 300 << 8;
    GAME.funcs.requestMode(STAGE_MODE, 0);
    ASSERT_TRUE(until(400, [&] { return event() != nullptr; })) << "the event slot starts no event";
    Actor* player = FIELDSTG_findPlayer();
    ASSERT_NE(nullptr, player);
    EXPECT_EQ(2, player->task.key1);
    EXPECT_EQ(1, FIELDSTG_state.busy);
    // The talk box: the player's speech in box 0, the box on the talk layer.
    ASSERT_TRUE(until(30, [&] { return event() && event()->children[EVENT_CHILD_BOXES]; }));
    Speech* speech = reinterpret_cast<Speech*>(event()->children[EVENT_CHILD_BOXES]);
    EXPECT_EQ(player, speech->actor);
    EXPECT_EQ(5, speech->entry);
    ASSERT_TRUE(until(10, [&] { return speech->task.children[0] != nullptr; }));
    Task* box = speech->task.children[0];
    EXPECT_EQ(updateTalkBox, box->update);
    EXPECT_EQ(FIELD_LAYER_TALK, reinterpret_cast<TalkBox*>(box)->layerId);
    // The box follows the walking speaker.
    const int32_t fromY = player->pos.y >> 8;
    frames(10);
    ASSERT_EQ(box, speech->task.children[0]);
    EXPECT_GT(player->pos.y >> 8, fromY);
    Vec2 anchor;
    FIELDSTG_getSpeechPos(speech, &anchor);
    EXPECT_EQ(anchor.y, reinterpret_cast<TalkBox*>(box)->y);
    // Confirm closes it, and the event ends.
    int press = 0;
    ASSERT_TRUE(until(300, [&] {
        pad(press++ % 2 ? PAD_CIRCLE : 0);
        return !event() || !event()->children[EVENT_CHILD_BOXES];
    }));
    pad(0);
    ASSERT_TRUE(until(400, [&] { return !event(); })) << "the walk never ended";
    EXPECT_EQ(430, player->pos.y >> 8);
    EXPECT_EQ(0, FIELDSTG_state.busy);
    // The exit is offered; the press leaves for its mode.
    ASSERT_TRUE(until(10, [&] { return triggers()->substate == 1; }));
    EXPECT_EQ(6, triggers()->children[TRIGGER_CHILD_BALLOON]->key2);
    pad(PAD_CIRCLE);
    EXPECT_TRUE(until(3, [&] { return field()->state == TASK_LEAVING; }));
    pad(0);
    ASSERT_TRUE(until(200, [&] { return GAME.funcs.getMode() == EXIT_MODE; })) << "no next mode";
    EXPECT_EQ(-1, GAME.funcs.getModeArg());
    EXPECT_EQ(766 << 8, FIELDSTG_state.defaultStart.x);
    EXPECT_EQ(165 << 8, FIELDSTG_state.defaultStart.y);
}

}  // namespace
