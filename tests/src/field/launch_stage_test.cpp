// Stages with their own objects in the running main loop over served files:
// the dark room of stage 745 (the screen black under its quad, a square drawn
// after it still showing), a launch from its nearest pad to a trigger slot's
// destination that lights the room, the countdown of stage 795 run out into
// its event, and map-object tasks that an event's pose names by command:
// stage 545's switch starting one of its objects, stage 750's tile effect.
#include "field/stage_objects.h"

#include "engine/conditions.h"
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/pad.h"
#include "engine/system.h"
#include "field/field_data.h"
#include "field/field_events.h"
#include "field/stage.h"
#include "engine/text_boxes.h"
#include "fixtures/served_files.h"
#include "pc/pad_pipeline.h"
#include "pc/screenshot.h"
#include "pc/shim/codec_tools.h"
#include "psyx.h"

#include "qzk_test_paths.h"

#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

enum : int32_t {
    ROOM_MODE = 0x026C,
    COUNTDOWN_MODE = 0x02DA,
    MENU_MODE = 0x0203,
    TEXT_BASE = 218,
    ARCHIVE = 1474,
    LAUNCH_PACK_FILE = 274,
};

// An archive of string tables: string k of every table starts with byte 'A' + k.
std::vector<uint8_t> packArchive(int32_t entries) {
    std::map<int32_t, const char*> strings;
    static char texts[20][3];
    for (int k = 0; k < 20; k++) {
        texts[k][0] = texts[k][1] = (char)('A' + k);
        strings[k] = texts[k];
    }
    const std::vector<uint8_t> table = qzktest::stringTable(strings, 20);
    std::vector<uint8_t> out(4 * (size_t)entries);
    for (int32_t e = 0; e < entries; e++) {
        const uint32_t at = (uint32_t)out.size();
        memcpy(out.data() + 4 * e, &at, 4);
        out.insert(out.end(), table.begin(), table.end());
        while (out.size() % 4) out.push_back(0);
    }
    return out;
}

// Two white squares on the field's layer each frame: one sorted before the
// dark quad (depth 10), one after it (depth 2).
enum { SQUARE_BEFORE_X = 40, SQUARE_AFTER_X = 240, SQUARE_Y = 100, SQUARE = 24 };
void square(Layer* layer, int32_t depth, int32_t x) {
    POLY_F4* p = static_cast<POLY_F4*>(GFX.funcs.getPrim());
    if (!p) return;
    setPolyF4(p);
    setRGB0(p, 255, 255, 255);
    setXY4(p, x, SQUARE_Y, x + SQUARE, SQUARE_Y, x, SQUARE_Y + SQUARE, x + SQUARE, SQUARE_Y + SQUARE);
    addPrim(layer->getOtEntry(layer, depth), p);
    GFX.funcs.setPrim(p + 1);
}
void drawSquares(Task*, Task**) {
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    if (!layer) return;
    square(layer, 10, SQUARE_BEFORE_X);
    square(layer, 2, SQUARE_AFTER_X);
}

const int16_t kCountdownEvent[] = {0x0300, 600, 0};

class LaunchStage : public ::testing::Test {
  protected:
    qzktest::ServedFiles files;
    int32_t entries[FIELD_ACTOR_KINDS] = {};
    uint8_t widths[FIELD_ACTOR_WIDTHS] = {};
    StageTile objects[8] = {};  // up to the first record of margin 0
    FieldImages images = {};
    FieldActorEntry* characters[1] = {nullptr};
    StageSlot slots[3] = {};
    FieldEvent events[2] = {};
    int32_t savedFieldMode = 0;
    std::string dir;

    void SetUp() override {
        savedFieldMode = GAME.lastFieldMode;
        TASK_REGISTRY.funcs.clear();
        HEAP.freeByTag(HEAP_TAG_MODE);
        ROOT_TASK = nullptr;
        GAME.funcs.newGame();
        dir = testing::TempDir() + "launch_stage_" + std::to_string(getpid()) + "/";
        mkdir(dir.c_str(), 0755);
        const std::string py = "python3 " + std::string(QZK_SOURCE_DIR) + "/tests/src/field/";
        ASSERT_EQ(0, system((py + "actor_files.py " + dir).c_str()));
        ASSERT_EQ(0, system((py + "event_stage.py " + dir).c_str()));
        std::vector<uint8_t> blank(4 * 2048, 0);
        for (int32_t f : {352, 646, 1472, 1473, 1782, (int32_t)TEXT_BASE}) files.set(f, blank);
        files.set(391, codec_test::readFile(dir + "f391.bin"));
        files.set(ARCHIVE, codec_test::readFile(dir + "f1474.bin"));
        entries[2] = (391 << 16) | 112;
        widths[2] = 32;
        images.actors[0] = ActorImage{640, 0, 640, 0, 0, 0, 0, 480};
        // The trigger layer names slot 1 in the block at (256, 256): a launch
        // to (600, 500).
        slots[0] = StageSlot{{0xFFFF, 0, 0xFFFF, 0}, SLOT_DEPTH, 4, 0, 0, 0, 0, 0, 0};
        slots[1] = StageSlot{{0xFFFF, 0, 0xFFFF, 0}, SLOT_LAUNCH, 0, 600, 500, 0, 0, 0, 0};
        events[0] = FieldEvent{1505, kCountdownEvent, 0, nullptr, nullptr};
        events[1].id = -1;
        PAD.init(0, 0);
    }
    void install(int32_t stage) {
        FieldStageRow row = *stageKnownRow(506);
        row.stage = stage;
        row.lists[FL_OBJECTS] = FieldBlob{objects, sizeof objects};
        row.lists[FL_IMAGES] = FieldBlob{&images, sizeof images};
        row.lists[FL_ACTORS] = FieldBlob{characters, sizeof characters};
        row.lists[FL_SLOTS] = FieldBlob{slots, sizeof slots};
        row.lists[FL_EVENTS] = FieldBlob{events, sizeof events};
        row.lists[FL_SCRIPTS] = FieldBlob{kCountdownEvent, sizeof kCountdownEvent};
        FieldData data = {};
        data.stages = &row;
        data.stageCount = 1;
        data.fileEntries = entries;
        data.actorWidths = widths;
        char why[200];
        ASSERT_EQ(0, fieldDataInstall(&data, why, sizeof why)) << why;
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
        for (const char* f : {"f391.bin", "f453.bin", "f1474.bin"}) remove((dir + f).c_str());
        rmdir(dir.c_str());
    }
    void frames(int n) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        for (int i = 0; i < n; i++) pcGameMainFrame();
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
    }
    template <typename Done>
    bool until(int limit, Done done) {
        for (int i = 0; i < limit; i++) {
            if (done()) return true;
            frames(1);
        }
        return done();
    }
    Task* field() { return TASK_REGISTRY.funcs.find(TASK_ID_FIELD, -1, -1); }
    // With a language other than 0 the game sees the report's cross as its
    // circle (confirm); the other buttons are as they stand.
    void pad(uint16_t game) { padHeldBit = (uint16_t)((game & PAD_CIRCLE) ? PAD_CROSS | (game & ~PAD_CIRCLE) : game); }
    void press(uint16_t game) {
        pad(game);
        frames(1);
        pad(0);
        frames(1);
    }
    Task* event() { return field() ? field()->children[FIELD_CHILD_EVENT] : nullptr; }
    Task* native() { return event() ? event()->children[EVENT_CHILD_TASK] : nullptr; }
    Task* stage() { return field() ? field()->children[FIELD_CHILD_STAGE] : nullptr; }
    void enter(int32_t mode, int32_t x, int32_t y) {
        frames(1);
        GAME.fieldPos[0] = x << 8;
        GAME.fieldPos[1] = y << 8;
        GAME.funcs.requestMode(mode, 0);
        ASSERT_TRUE(until(400, [&] { return FIELDSTG_findPlayer() && stage() && stage()->state == TASK_RUNNING; }));
    }
    // The squares' centres in a screenshot: "before after" as 0 (black) or 1 (lit).
    std::string squares() {
        const std::string shot = testing::TempDir() + "launch_stage_" + std::to_string(getpid()) + ".png";
        pcSaveShot(shot.c_str(), 320, 240);
        const std::string py = codec_test::pythonWith("PIL");
        if (py.empty()) return "no Pillow";
        std::string out;
        codec_test::run(py + " -c \"import sys; from PIL import Image\n"
                             "im = Image.open(sys.argv[1]).convert('RGB')\n"
                             "y = " + std::to_string(SQUARE_Y + SQUARE / 2) + "\n"
                             "print(*[int(sum(im.getpixel((x, y))) > 600) for x in (" +
                            std::to_string(SQUARE_BEFORE_X + SQUARE / 2) + ", " +
                            std::to_string(SQUARE_AFTER_X + SQUARE / 2) + ")], end='')\" " + shot,
                        &out);
        std::remove(shot.c_str());
        return out;
    }
};

TEST_F(LaunchStage, TheDarkRoomHidesWhatCameBeforeItsQuadAndALaunchLightsIt) {
    ASSERT_EQ(1, PsyX_Initialise("launch stage test", 320, 240, 0));
    SetDispMask(1);
    install(745);
    // Coming back to the room it left dark.
    GAME.dark = 1;
    GAME.lastFieldMode = ROOM_MODE;
    enter(ROOM_MODE, 100, 100);
    ASSERT_TRUE(until(200, [&] { return !FIELDSTG_state.frozen && !FIELDSTG_state.busy; }));
    frames(60);
    Task* s = stage();
    ASSERT_NE(nullptr, s);
    ASSERT_GT(s->childCount, 21);
    s->children[21] = createTask(drawSquares, sizeof(Task), 0);
    Task* dark = TASK_REGISTRY.funcs.find(TASK_ID_DARKNESS_745, -1, -1);
    ASSERT_NE(nullptr, dark);
    frames(2);
    EXPECT_EQ(TASK_LEAVING, dark->state);
    const std::string darkShot = squares();
    if (darkShot == "no Pillow") GTEST_SKIP() << "python3 with Pillow not found";
    EXPECT_EQ("0 1", darkShot);
    // Onto the launch slot: the player walks to the nearest pad's take-off
    // point, the pad plays, the player flies to the slot's destination.
    Actor* player = FIELDSTG_findPlayer();
    player->pos = Vec2{300 << 8, 300 << 8};
    ASSERT_TRUE(until(10, [&] { return player->task.children[ACTOR_CHILD_ACTION] != nullptr; }));
    Launch* launch = reinterpret_cast<Launch*>(player->task.children[ACTOR_CHILD_ACTION]);
    EXPECT_EQ(TASK_RUNNING, dark->state);  // the launch lit the room
    ASSERT_TRUE(until(5, [&] { return launch->from != nullptr; }));
    EXPECT_EQ(284, launch->from->key1);
    EXPECT_EQ(340, launch->from->key2);
    ASSERT_TRUE(until(300, [&] { return launch->from->state == TASK_LEAVING; })) << "the pad never started";
    EXPECT_EQ(304, player->tile.x);
    EXPECT_EQ(353, player->tile.y);
    ASSERT_TRUE(until(400, [&] { return player->task.children[ACTOR_CHILD_ACTION] == nullptr; }));
    EXPECT_EQ(600, player->tile.x);
    EXPECT_EQ(500, player->tile.y);
    EXPECT_EQ(0, FIELDSTG_state.busy);
    EXPECT_EQ(0, GAME.dark);
    EXPECT_EQ("1 1", squares());
}

TEST_F(LaunchStage, TheCountdownRunsOutIntoItsEvent) {
    install(795);
    FLAGS_00.applyAction(16451, 1);
    enter(COUNTDOWN_MODE, 100, 100);
    Task* timer = nullptr;
    for (int i = 0; stage() && i < stage()->childCount; i++)
        if (stage()->children[i] && stage()->children[i]->update == WSTAG795_updateTimer) timer = stage()->children[i];
    ASSERT_NE(nullptr, timer);
    // It waits while the field is busy entering.
    ASSERT_TRUE(until(400, [&] { return !FIELDSTG_state.frozen && !FIELDSTG_state.busy; }));
    const uint8_t twoSeconds[4] = {0, 0, 2, 0};
    memcpy(GAME.countdown, twoSeconds, 4);
    int n = 0;
    ASSERT_TRUE(until(400, [&] { return timer->children[0] != nullptr || (n++, false); }));
    // The first second goes at once (the tick byte was 0), the second after 60 frames.
    EXPECT_EQ(62, n);
    EXPECT_EQ(1505, reinterpret_cast<EventTask*>(timer->children[0])->event);
    EXPECT_EQ(1, FIELDSTG_state.busy);
    EXPECT_EQ(0, GAME.countdown[0] + GAME.countdown[1] + GAME.countdown[2]);
    FLAGS_00.applyAction(16451, 0);
}

TEST_F(LaunchStage, TheTopicListExplainsATopicAndTheEighthCloses) {
    LANGUAGE = 1;
    files.set(LAUNCH_PACK_FILE + 1, packArchive(3));
    install(210);  // its list holds no row of event 8: the native row is the stage's own
    enter(MENU_MODE, 100, 100);
    ASSERT_TRUE(until(400, [&] { return !FIELDSTG_state.frozen && !FIELDSTG_state.busy; }));
    field()->children[FIELD_CHILD_EVENT] = FIELDSTG_startEvent(8);
    ASSERT_TRUE(until(60, [&] { return native() && native()->substate == 2; })) << "no list menu";
    Task* menu = native();
    StageListMenu* m = reinterpret_cast<StageListMenu*>(menu);
    TextWindow* first = reinterpret_cast<TextWindow*>(menu->children[LIST_CHILD_OPTIONS]);
    TextWindow* last = reinterpret_cast<TextWindow*>(menu->children[LIST_CHILD_OPTIONS + 7]);
    ASSERT_NE(nullptr, first->text[0].data);
    EXPECT_EQ(7, last->text[0].data[0] - first->text[0].data[0]);
    // Topic 1: its explanation is text 9, and the list comes back on topic 1.
    press(PAD_CIRCLE);
    ASSERT_TRUE(until(60, [&] { return menu->substate == 5; }));
    TextWindow* msg = reinterpret_cast<TextWindow*>(menu->children[LIST_CHILD_MESSAGE]);
    EXPECT_EQ(8, msg->text[0].data[0] - first->text[0].data[0]);
    int presses = 0;
    ASSERT_TRUE(until(400, [&] {
        pad(presses++ % 2 ? PAD_CIRCLE : 0);
        return menu->substate != 5;
    }));
    pad(0);
    ASSERT_TRUE(until(60, [&] { return menu->substate == 2; }));
    EXPECT_EQ(0, m->cursor);
    // Down to the eighth topic, which closes the menu and ends the event.
    for (int k = 0; k < 7; k++) press(PAD_DOWN);
    EXPECT_EQ(7, m->cursor);
    press(PAD_CIRCLE);
    ASSERT_TRUE(until(60, [&] { return !event(); }));
    EXPECT_EQ(0, FIELDSTG_state.busy);
    LANGUAGE = 0;
}

TEST_F(LaunchStage, TheSecondAnswerStartsItsEventAndTheQuestionEndsAfterIt) {
    LANGUAGE = 1;
    files.set(LAUNCH_PACK_FILE + 1, packArchive(3));
    const int16_t waits[] = {0x0300, 40, 0};
    FieldEvent answers[3] = {{13, waits, 0, nullptr, nullptr}, {14, waits, 0, nullptr, nullptr}, {-1, nullptr, 0, nullptr, nullptr}};
    memcpy(events, answers, sizeof events);  // 13 only: the list holds two rows
    events[0] = answers[1];
    events[1].id = -1;
    install(210);
    enter(MENU_MODE, 100, 100);
    ASSERT_TRUE(until(400, [&] { return !FIELDSTG_state.frozen && !FIELDSTG_state.busy; }));
    field()->children[FIELD_CHILD_EVENT] = FIELDSTG_startEvent(9);
    ASSERT_TRUE(until(60, [&] { return native() && native()->substate == 2; })) << "no question";
    Task* question = native();
    press(PAD_DOWN);
    EXPECT_EQ(1, reinterpret_cast<ChoiceTask*>(question)->selection);
    press(PAD_CIRCLE);
    ASSERT_TRUE(until(60, [&] { return question->children[CHOICE_CHILD_EVENT] != nullptr; }));
    EXPECT_EQ(14, reinterpret_cast<EventTask*>(question->children[CHOICE_CHILD_EVENT])->event);
    frames(20);
    EXPECT_EQ(question, native());  // the question waits for its follow-up event
    ASSERT_TRUE(until(60, [&] { return !event(); }));
    EXPECT_EQ(0, FIELDSTG_state.busy);
    LANGUAGE = 0;
}

}  // namespace

namespace {

// An event that names a command (which makes its object if the stage has
// not), waits for the object's first frame, names it with a sub-command and
// waits 300 frames so that the object lives on: an object's first frame
// starts it afresh, so a sub-command given with its making is not kept.
int16_t gCommandEvent[] = {0x0101, 0, 0, 0, 0x0300, 2, 0x0101, 0, 0, 0, 0x0300, 300, 0};

TEST_F(LaunchStage, AnEventsPoseStartsStage545sSwitchAndStage750sTileEffect) {
    struct Case {
        int32_t stage, mode;
        int16_t command, sub;
    } cases[] = {{545, 0x0246, 848, 864}, {750, 0x026D, 846, 821}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        for (int i = 0; i < 7; i++) {
            objects[i] = StageTile{};
            objects[i].anim = (uint8_t)(i + 1);
            objects[i].margin = 1;
            objects[i].x = 40;
            objects[i].y = 40;
        }
        gCommandEvent[1] = gCommandEvent[7] = c.command;
        gCommandEvent[8] = c.sub;
        events[0] = FieldEvent{1505, gCommandEvent, 0, nullptr, nullptr};
        install(c.stage);
        enter(c.mode, 100, 100);
        ASSERT_TRUE(until(200, [&] { return !FIELDSTG_state.frozen && !FIELDSTG_state.busy; }));
        ASSERT_NE(nullptr, field());
        ASSERT_EQ(nullptr, event());
        field()->children[FIELD_CHILD_EVENT] = FIELDSTG_startEvent(1505);
        StageTile* tiles = FIELDSTG_state.objects;
        ASSERT_NE(nullptr, tiles);
        std::vector<int32_t> shown;
        for (int f = 0; f < 240; f++) {
            frames(1);
            StageTile& t = tiles[c.stage == 545 ? 2 : 0];
            if (t.visible && (shown.empty() || shown.back() != t.frame)) shown.push_back(t.frame);
        }
        ASSERT_NE(nullptr, TASK_REGISTRY.funcs.find(c.command, -1, -1));
        if (c.stage == 545) {
            EXPECT_EQ(648, tiles[2].x);
            EXPECT_EQ(471, tiles[2].y);
            EXPECT_EQ((std::vector<int32_t>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}), shown);
            EXPECT_EQ(1, tiles[2].visible);
        } else {
            EXPECT_EQ(320, tiles[0].x);
            EXPECT_EQ(186, tiles[0].y);
            EXPECT_EQ(139, tiles[1].y);
            EXPECT_EQ((std::vector<int32_t>{70, 71, 70, 71}), shown);
            // Ran to its end and idles: all three hidden.
            for (int i = 0; i < 3; i++) EXPECT_EQ(0, tiles[i].visible) << i;
        }
        GAME.funcs.requestMode(MENU_MODE, 0);
        frames(3);
        fieldDataClear();
    }
}

}  // namespace
