// The hub stage in the running main loop (its setup by the story progress,
// the checkpoints answered by pad words), its lift stepped update by update,
// and the warp's effect and cutscene.
#include "field/hub.h"

#include "engine/conditions.h"
#include "engine/sound.h"
#include "field/field_data.h"
#include "field/field_map.h"
#include "field/warp_effects.h"
#include "fixtures/field/field_run.h"
#include "pc/ext_tables.h"
#include "pc/shim/codec_tools.h"

#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using qzktest::FieldRun;
using qzktest::noise;

// Sound codes in call order. It stands at namespace scope because the lambda put into
// SOUND.playSound becomes a plain function pointer and so cannot capture the fixture;
// LiftRun::SetUp empties it for each test.
std::vector<int32_t> gHubSounds;

TEST(Hub, CheckpointMaskMatchesAPythonSum) {
    std::string want;
    // Python's hex() prints lower-case digits without leading zeros and print() adds a newline, so
    // the snprintf format below has to be "0x%llx\n" for the strings to match.
    ASSERT_EQ(0, codec_test::run("/usr/bin/python3 -c 'print(hex(sum(1 << p for p in "
                                 "[5, 8, 12, 14, 16, 22, 24, 26, 28, 30, 31, 34, 36, 37, 38, 39])))'",
                                 &want));
    uint64_t fromRows = 0;
    int rows = 0;
    // The rows follow from their index. Row 3 has flag 0x403, condition 0x7075 (shared with row 2,
    // as 3 / 2 is 1), script 1346 and next script 1347. The shift needs 1ull because progress
    // values reach 39, past 32 bits.
    for (const ProgressEvent* r = FIELDSTG_progressEvents; r->progress != -1; r++, rows++) {
        fromRows |= 1ull << r->progress;
        EXPECT_EQ(0x400 + rows, r->flag);
        EXPECT_EQ(0x7074 + rows / 2, r->condition);
        EXPECT_EQ(1331 + 5 * rows, r->script);
        EXPECT_EQ(1332 + 5 * rows, r->nextScript);
    }
    EXPECT_EQ(16, rows);
    char got[32];
    snprintf(got, sizeof got, "0x%llx\n", (unsigned long long)HUB_CHECKPOINT_MASK);
    EXPECT_EQ(want, got);
    EXPECT_EQ(HUB_CHECKPOINT_MASK, fromRows);
    // 40 lies just above the last checkpoint, 39, and -1 is the value that ends the rows; as a
    // shift count -1 would be undefined.
    EXPECT_EQ(0, hubIsCheckpointProgress(40));
    EXPECT_EQ(0, hubIsCheckpointProgress(-1));
}

TEST(Hub, EventListHoldsSixtySixEventsWithTheirEnds) {
    int n = 0;
    // The row with id -1 is not counted. Two events come first, then four for each of the 16
    // checkpoints, 2 + 4 * 16 = 66: an introduction, its question and the two answers. Checkpoint
    // k's introduction is therefore at 2 + 4k (10 for checkpoint 2) and its question at 3 + 4k (63
    // for checkpoint 15).
    for (const FieldEvent* e = FIELDSTG_events; e->id != -1; e++) n++;
    EXPECT_EQ(HUB_EVENTS, n);
    EXPECT_EQ(0x1190040, FIELDSTG_events[0].text);
    // Checkpoint 0: intro text 0, the answers 1 and 3; checkpoint 2: 8, 10, 11.
    EXPECT_EQ(0x1190000, FIELDSTG_events[2].text);
    EXPECT_EQ(FIELDSTG_askChoice0, FIELDSTG_events[3].start);
    EXPECT_EQ(0x1190001, FIELDSTG_events[4].text);
    EXPECT_EQ(0x1190003, FIELDSTG_events[5].text);
    EXPECT_EQ(1341, FIELDSTG_events[10].id);
    EXPECT_EQ(0x1190008, FIELDSTG_events[10].text);
    EXPECT_EQ(0x119000A, FIELDSTG_events[12].text);
    EXPECT_EQ(0x119000B, FIELDSTG_events[13].text);
    EXPECT_EQ(FIELDSTG_askChoice15, FIELDSTG_events[63].start);
}

// The hub's events are installed only as a list ended by id -1 whose scripts
// lie in the scripts given with them; a fault installs nothing.
TEST(Hub, InstalledEventsAreCheckedWhole) {
    // 0x0300 waits for the number of frames in the next word, and 0 ends the script.
    static const int16_t words[] = {0x0300, 4, 0};
    static const int16_t elsewhere[] = {0};
    const FieldEvent unended[] = {{1320, words, 0, nullptr, nullptr}};
    // The first row's script is a separate array, not part of `words`. Taking 4 bytes off the size
    // cuts the end row short, so in that case the missing end is reported rather than the script.
    const FieldEvent outside[] = {{1320, elsewhere, 0, nullptr, nullptr}, {-1, nullptr, 0, nullptr, nullptr}};
    const struct {
        const char* what;
        FieldBlob events;
        const char* fault;
    } cases[] = {
        {"no end", {unended, sizeof unended}, "hub stage: the hub's event list does not end with id -1"},
        {"a part record", {outside, sizeof outside - 4}, "hub stage: the hub's event list does not end with id -1"},
        {"a script elsewhere", {outside, sizeof outside}, "hub stage: event 1320's script lies outside the hub's script words"},
        {"no data", {nullptr, sizeof outside}, "hub stage: the hub's event list has a size but no data"},
    };
    for (const auto& c : cases) {
        // Each case starts from empty data and gets the same valid scripts, so the event list
        // alone decides which fault is reported.
        FieldData data{};
        data.hubEvents = c.events;
        data.hubScripts = FieldBlob{words, sizeof words};
        char why[160] = "";
        EXPECT_EQ(-1, fieldDataInstall(&data, why, sizeof why)) << c.what;
        EXPECT_STREQ(c.fault, why) << c.what;
        EXPECT_EQ(0u, fieldDataHubList(FIELD_HUB_EVENTS)->size) << c.what;
    }
}

class HubRun : public FieldRun {
  protected:
    void SetUp() override {
        FieldRun::SetUp();
        uint32_t seed = 40;
        // These include the map (428), image (812) and text (233) files that the setup test
        // expects in the stage's state. Each gets its own seed.
        for (int32_t f : {428, 429, 812, 232 + 1, 281 + 1}) files.set(f, noise(4 * 2048, seed++));
        scriptPad();
    }
    // Progress and money are set before the mode is requested, because the hub's setup chooses its
    // music, marker and offer from them. A failed ASSERT here returns from enter() alone; the
    // calling test goes on.
    void enter(int32_t progress, int32_t money) {
        framesUntil("boot: mode", 1);
        GAME.progress = progress;
        GAME.money = money;
        GAME.funcs.requestMode(0x0210, 0);
        framesUntil("boot: mode 0x210", 4);
        // The field task may not exist yet in the first frames, hence the null check before its
        // state is read.
        for (int i = 0; i < 300 && (!field() || field()->state != TASK_RUNNING); i++) frames(1);
        ASSERT_NE(nullptr, field());
        ASSERT_EQ(TASK_RUNNING, field()->state);
    }
    Task* story() { return field() ? field()->children[FIELD_CHILD_STAGE] : nullptr; }
    // Null means that no event is running, whether the field, the stage or the event itself is
    // absent. The tests use it both to see an offer start and to see it end.
    EventTask* storyEvent() {
        Task* s = story();
        return s ? reinterpret_cast<EventTask*>(s->children[HUB_STORY_CHILD_SCRIPT]) : nullptr;
    }
    // Frames until the question waits, then the pad words that take answer
    // `answer`; then frames until the answer's event has ended.
    void answer(int answer) {
        ChoiceTask* c = nullptr;
        for (int i = 0; i < 200; i++) {
            EventTask* e = storyEvent();
            // 1342 is the question that follows introduction 1341, so this helper serves
            // checkpoint 2. The pointer is looked up again each frame because the introduction's
            // event gives way to the question's.
            c = e && e->event == 1342 ? reinterpret_cast<ChoiceTask*>(e->task.children[EVENT_CHILD_TASK]) : nullptr;
            // In substate 2 the question takes input; a press sent earlier could be lost.
            if (c && c->task.substate == 2) break;
            frames(1);
        }
        ASSERT_NE(nullptr, c);
        // Logical button 6 moves the selection from 0 to 1 and 13 takes it, so answer 0 needs the
        // second press alone.
        if (answer == 1) {
            pressLogical(6);
            frames(1);
            EXPECT_EQ(1, c->selection);
        }
        pressLogical(13);
        for (int i = 0; i < 200 && storyEvent(); i++) frames(1);
        EXPECT_EQ(nullptr, storyEvent());
    }
};

TEST_F(HubRun, SetupAndMarkerFollowTheProgress) {
    // 14 is a checkpoint while 13 and 15 are not, so the marker and the other music must appear
    // for 14 and go again on either side. With no money, checkpoint 14 starts no event.
    const struct {
        int32_t progress;
        int32_t music;
        uint8_t marker;
    } cases[] = {{13, 0x61080002, 0}, {14, 0x61080000, 1}, {15, 0x61080002, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        enter(c.progress, 0);
        const FieldState& s = FIELDSTG_state;
        EXPECT_EQ(428, s.mapFile);
        EXPECT_EQ(0x1AD0000, s.sheetEntry);
        EXPECT_EQ(812, s.imageFile);
        EXPECT_EQ(232 + 1, s.textFile);
        EXPECT_EQ(0x6700, s.start.x);
        EXPECT_EQ(0x12300, s.start.y);
        EXPECT_EQ(66, s.soundBank);
        EXPECT_EQ(c.music, s.music);
        EXPECT_EQ(FIELDSTG_events, s.events);
        EXPECT_EQ(FIELDSTG_mapObjects, s.objects);
        EXPECT_EQ(c.marker, FIELDSTG_mapObjects[0].visible);
        EXPECT_EQ(nullptr, storyEvent());
        ASSERT_NE(nullptr, story());
        EXPECT_EQ(TASK_ID_LIFT, story()->children[HUB_STORY_CHILD_LIFT]->id);
        // Leaving for another mode makes the next round's enter() set the hub up anew.
        GAME.funcs.requestMode(0x0205, 0);
        framesUntil("boot: mode 0x205", 200);
    }
}

// A supplied script runs in its event: checkpoint 2's introduction waits 40
// frames before the question follows; without it the introduction ends at
// once.
TEST_F(HubRun, ASuppliedScriptRunsInItsEvent) {
    // Counts the frames from the running field to the question, event 1342. Running out at 200 is
    // reported here, so the callers can compare the count directly.
    const auto introFrames = [&]() {
        enter(12, 1600);
        int n = 0;
        while (n < 200 && !(storyEvent() && storyEvent()->event == 1342)) {
            frames(1);
            n++;
        }
        EXPECT_LT(n, 200) << "the question follows";
        return n;
    };
    EXPECT_LT(introFrames(), 10);
    GAME.funcs.requestMode(0x0205, 0);
    framesUntil("boot: mode 0x205", 200);

    static const int16_t words[] = {0x0300, 40, 0};
    // The list names 1341 alone, yet question 1342 must still follow it, so events left out of a
    // supplied list have to keep working.
    const FieldEvent events[] = {{1341, words, 0, nullptr, nullptr}, {-1, nullptr, 0, nullptr, nullptr}};
    FieldData data{};
    data.hubEvents = FieldBlob{events, sizeof events};
    data.hubScripts = FieldBlob{words, sizeof words};
    char why[160] = "";
    ASSERT_EQ(0, fieldDataInstall(&data, why, sizeof why)) << why;
    // At least 40 and not exactly 40, as frames spent starting and ending the events count too.
    EXPECT_GE(introFrames(), 40);
}

TEST_F(HubRun, TooLittleMoneyStartsNothing) {
    // One less than the 1600 with which the other tests get checkpoint 2's offer.
    enter(12, 1599);
    frames(10);
    EXPECT_EQ(nullptr, storyEvent());
}

TEST_F(HubRun, TakingTheOfferPaysGivesAndCloses) {
    // The count is compared with its earlier value, so the test does not depend on what the item
    // starts at.
    const int8_t before = *pcItemCountRef(282);
    enter(12, 1600);
    ASSERT_NE(nullptr, storyEvent());
    EXPECT_EQ(1341, storyEvent()->event);
    answer(0);
    EXPECT_EQ(0, GAME.money);
    EXPECT_EQ(before + 1, *pcItemCountRef(282));
    // Checkpoint 2's row has flag 0x400 + 2, which the answer sets; the next checkpoint's flag
    // must stay clear.
    EXPECT_EQ(1, testBit(4, 2, 1));
    EXPECT_EQ(0, testBit(4, 3, 1));
}

TEST_F(HubRun, DecliningOnlyCloses) {
    const int8_t before = *pcItemCountRef(282);
    enter(12, 1600);
    answer(1);
    EXPECT_EQ(1600, GAME.money);
    EXPECT_EQ(before, *pcItemCountRef(282));
    EXPECT_EQ(1, testBit(4, 2, 1));
    // Closed for good: the next visit offers nothing.
    GAME.funcs.requestMode(0x0205, 0);
    framesUntil("boot: mode 0x205", 200);
    enter(12, 1600);
    // An open offer is already running when enter() returns, as the test of taking it asserts, so
    // five more frames are enough to show that none comes.
    frames(5);
    EXPECT_EQ(nullptr, storyEvent());
}

// A warp from the running hub: the effect over the player, the fade, the
// cutscene of its kind from its own file, then the destination.
TEST_F(HubRun, AWarpPlaysItsEffectAndCutsceneThenLeaves) {
    files.set(2189, noise(4 * 2048, 77));
    enter(13, 0);
    SlotDest dest = {0x0205, 40, 50, 2, 0, 0, 0};
    const Vec2 at = {100, 200};
    // The kind, 1, chooses both the effect's set and the cutscene, whose file 2189 is served
    // above. The first value of `dest` is the mode that must follow at the end.
    FIELDSTG_startWarp(1, &at, &dest);
    frames(1);
    Task* effect = field()->children[FIELD_CHILD_EFFECT];
    ASSERT_NE(nullptr, effect);
    EXPECT_EQ(FIELDSTG_updateEffect, effect->update);
    EXPECT_EQ(1, reinterpret_cast<FieldEffect*>(effect)->set);
    EXPECT_EQ(100, reinterpret_cast<FieldEffect*>(effect)->x);
    Task* cutscene = nullptr;
    for (int i = 0; i < 300 && !cutscene; i++) {
        frames(1);
        cutscene = field() ? field()->children[FIELD_CHILD_CUTSCENE] : nullptr;
    }
    ASSERT_NE(nullptr, cutscene);
    EXPECT_EQ(1, reinterpret_cast<CutsceneAnim*>(cutscene)->kind);
    int shown = 0;
    // The count stops when the cutscene starts to leave or its field is gone. Kind 1 runs until
    // its counter passes 160, so fewer frames would mean it was cut short.
    for (; shown < 400 && field() && field()->children[FIELD_CHILD_CUTSCENE] &&
           field()->children[FIELD_CHILD_CUTSCENE]->state != TASK_LEAVING;
         shown++)
        frames(1);
    EXPECT_GT(shown, 160);
    EXPECT_NE(std::string::npos, framesUntil("boot: mode 0x205", 300).find("boot: mode 0x205"));
}

// The lift over the hub's objects, with a stand-in player under id 5.
class LiftRun : public ::testing::Test {
  protected:
    void SetUp() override {
        // The lift writes positions and visibility into this global table, so the whole of it, end
        // row included, is kept and put back in TearDown.
        memcpy(saved, FIELDSTG_mapObjects, sizeof saved);
        savedObjects = FIELDSTG_state.objects;
        // No field stage runs here to set this pointer, and the lift finds its platform and moving
        // part through it.
        FIELDSTG_state.objects = FIELDSTG_mapObjects;
        savedPlay = SOUND.playSound;
        SOUND.playSound = [](int32_t code) -> int16_t {
            gHubSounds.push_back(code);
            return 0;
        };
        savedTime = GFX.funcs.getFrameTime;
        GFX.funcs.getFrameTime = [] { return gTime; };
        gTime = 1;
        gHubSounds.clear();
        // The id and key2 make this task the player that the lift carries. Positions have 8
        // fractional bits, so 300 << 8 is pixel 300.
        player = reinterpret_cast<Actor*>(createTaskWithId(nullptr, sizeof(Actor), 0, TASK_ID_ACTOR));
        player->task.key2 = ACTOR_PLAYER;
        player->pos.y = 300 << 8;
    }
    void TearDown() override {
        // Null when a test has already destroyed its lift.
        if (lift) lift->destroy(lift);
        player->task.destroy(&player->task);
        memcpy(FIELDSTG_mapObjects, saved, sizeof saved);
        FIELDSTG_state.objects = savedObjects;
        SOUND.playSound = savedPlay;
        GFX.funcs.getFrameTime = savedTime;
        FLAGS_00.applyAction(0x1C3D, 0);
    }
    // The flag has to be set before the lift's first update, which reads it to place the platform:
    // y 338 when lowered, 338 - 127 = 211 when raised.
    void make(int32_t raised) {
        FLAGS_00.applyAction(0x1C3D, (uint16_t)raised);
        lift = FIELDSTG_createLift(TASK_ID_LIFT);
        lift->update(lift, nullptr);
    }
    // Runs the move; the updates spent in each substate.
    std::vector<int> move(int32_t sub, bool fiftyHz) {
        FIELDSTG_moveLift(lift, sub, 0);
        std::vector<int> spent(6, 0);
        // The lift is in TASK_LEAVING while it moves and returns to TASK_RUNNING when done; the
        // limit keeps a lift that never arrives from hanging the test.
        for (int n = 0; n < 1000 && lift->state == TASK_LEAVING; n++) {
            // Every fifth update reports 2 frames, so 5 updates stand for 6 frames, the ratio of
            // 50 Hz to 60 Hz.
            gTime = fiftyHz && (n % 5 == 4) ? 2 : 1;
            // The substate is read before the update, so an update that moves on to the next
            // substate counts for the one it began in.
            spent[lift->substate]++;
            lift->update(lift, nullptr);
        }
        return spent;
    }
    StageTile& platform() { return FIELDSTG_mapObjects[5]; }
    StageTile& moving() { return FIELDSTG_mapObjects[1]; }

    // Static, because the frame time lambda cannot capture and must still read it.
    static int32_t gTime;
    StageTile saved[HUB_OBJECTS + 1];
    StageTile* savedObjects;
    int16_t (*savedPlay)(int32_t);
    int32_t (*savedTime)();
    Actor* player;
    Task* lift = nullptr;
};
int32_t LiftRun::gTime = 1;

TEST_F(LiftRun, RaisedLiftComesDownWithThePlayer) {
    make(1);
    EXPECT_EQ(338 - 127, platform().y);
    EXPECT_EQ(358 - 127, moving().y);
    EXPECT_EQ(1, platform().visible);
    EXPECT_EQ(0, moving().visible);
    // The second pass brings the lift up from where the first left it, so platform and player end
    // where they started.
    for (bool fifty : {false, true}) {
        SCOPED_TRACE(fifty);
        const int32_t startY = player->pos.y;
        const int16_t from = platform().y;
        gHubSounds.clear();
        const std::vector<int> spent = move(fifty ? LIFT_UP : LIFT_DOWN, fifty);
        EXPECT_EQ(TASK_RUNNING, lift->state);
        // 127 pixels in 254 updates is half a pixel an update, and the 50 Hz pass must take just
        // as many although its frame time varies.
        EXPECT_EQ(254, spent[3]) << "travel counts updates";
        EXPECT_EQ(9, spent[2]);
        EXPECT_EQ(9, spent[4]);
        // One sound code follows the other once per move. The cast is needed because 0x8004103C
        // does not fit int32_t and braces do not allow the narrowing.
        EXPECT_EQ((std::vector<int32_t>{(int32_t)0x8004103C, 0x1080001}), gHubSounds);
        EXPECT_EQ(0, moving().visible);
        const int dir = fifty ? -1 : 1;
        EXPECT_EQ(from + dir * 127, platform().y);
        EXPECT_EQ(startY + dir * (127 << 8), player->pos.y);
    }
    EXPECT_EQ(338 - 127, platform().y);
}

TEST_F(LiftRun, WaitThenShakeWithThePlayer) {
    make(0);
    EXPECT_EQ(338, platform().y);
    FIELDSTG_moveLift(lift, LIFT_UP, 0);
    lift->update(lift, nullptr);  // the start
    EXPECT_EQ(1, moving().visible);
    int waited = 0;
    while (lift->substate == 1) {
        lift->update(lift, nullptr);
        waited++;
    }
    EXPECT_EQ(30, waited);
    // The offsets are from the resting height and end at 0, so the shake leaves no drift. These 8
    // updates and the one that moves on make the 9 which the full move spends in substate 2.
    const int offsets[] = {1, 2, 1, 0, -1, -2, -1, 0};
    for (int off : offsets) {
        lift->update(lift, nullptr);
        EXPECT_EQ(338 + off, platform().y);
        EXPECT_EQ((300 + off) << 8, player->pos.y);
    }
    // Null lift and other sub-commands do nothing.
    FIELDSTG_moveLift(nullptr, LIFT_DOWN, 0);
    lift->update(lift, nullptr);
    EXPECT_EQ(3, lift->substate);
    const int32_t state = lift->state;
    // 839 is neither LIFT_UP nor LIFT_DOWN, so the travel under way goes on undisturbed.
    FIELDSTG_moveLift(lift, 839, 0);
    EXPECT_EQ(state, lift->state);
}

TEST_F(LiftRun, UpOnARaisedLiftTravelsFurtherAndSnapsBack) {
    make(1);
    const int32_t startY = player->pos.y;
    move(LIFT_UP, false);
    // The platform is back at its raised height of 211, but the player keeps the 127 pixels
    // travelled.
    EXPECT_EQ(338 - 127, platform().y);
    EXPECT_EQ(startY - (127 << 8), player->pos.y);
}

// Script command 826 makes the lift and moves it in one call, before the
// lift's first frame: the move finds the platform and the moving part
// itself, so they travel with the player, from where the flag puts them.
TEST_F(LiftRun, ALiftMovedBeforeItsFirstFrameCarriesItsPlatform) {
    for (int raised : {0, 1}) {
        SCOPED_TRACE(raised);
        // The previous pass moved the platform and the moving part, so both passes start from the
        // saved table.
        memcpy(FIELDSTG_mapObjects, saved, sizeof saved);
        FLAGS_00.applyAction(0x1C3D, (uint16_t)raised);
        // make() is not used because it would run the first update, the very step this test leaves
        // out.
        lift = FIELDSTG_createLift(TASK_ID_LIFT);
        const int32_t startY = player->pos.y;
        // Creating the lift has not applied the flag yet, so this is the lowered height even when
        // raised is 1. The move down then starts at home - 127 and ends at home.
        const int16_t home = platform().y;
        const std::vector<int> spent = move(raised ? LIFT_DOWN : LIFT_UP, false);
        EXPECT_EQ(254, spent[3]);
        EXPECT_EQ(TASK_RUNNING, lift->state);
        const int dir = raised ? 1 : -1;
        EXPECT_EQ(raised ? home : home - 127, platform().y);
        EXPECT_EQ(raised ? 358 : 358 - 127, moving().y);
        EXPECT_EQ(startY + dir * (127 << 8), player->pos.y);
        EXPECT_EQ(0, moving().visible);
        lift->destroy(lift);
        // Cleared so that TearDown does not destroy the same lift again.
        lift = nullptr;
    }
}

// Steps the effect and cutscene by hand, without the main loop, so one call is one update and the
// frame time is whatever the test sets.
class WarpEffects : public ::testing::Test {
  protected:
    void SetUp() override {
        savedTime = GFX.funcs.getFrameTime;
        GFX.funcs.getFrameTime = [] { return gTime; };
        gTime = 1;
    }
    void TearDown() override { GFX.funcs.getFrameTime = savedTime; }
    static int32_t gTime;
    int32_t (*savedTime)();
};
int32_t WarpEffects::gTime = 1;

TEST_F(WarpEffects, LayersPlayOnceWithTheirDelays) {
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        const AnimFrame* const* lists = FIELDSTG_effectAnims[kind];
        // Updates on which each layer first shows a frame, and on which it ends.
        const int wantBlank[4] = {0, 27, 103, 127};
        // Layer 3 ends last, on update 168, and that decides how long the whole effect task lives.
        const int wantEnd[4] = {128, 60, 128, 168};
        for (int l = 0; l < 4; l++) {
            EffectAnim a = {1, {0, lists[l][0].duration}};
            int blank = 0, end = 0;
            std::vector<int> zeros;
            for (int u = 1; u <= 400 && !end; u++) {
                // The step returns the frame to show, 300 while the layer is blank and 255 once it
                // has ended.
                const int32_t f = FIELDSTG_stepEffectAnim(&a, lists[l]);
                if (f == 300) blank++;
                if (f == 255) end = u;
                if (l == 0 && f == 0) zeros.push_back(u);
            }
            EXPECT_EQ(wantBlank[l], blank) << l;
            EXPECT_EQ(wantEnd[l], end) << l;
            if (l == 0) {
                EXPECT_EQ((std::vector<int>{1, 2, 3}), zeros);
            }
        }
    }
    // A slow frame counts 4.
    EffectAnim a = {1, {0, 28}};
    gTime = 6;
    FIELDSTG_stepEffectAnim(&a, FIELDSTG_effectAnims[0][1]);
    // 28 - 4 = 24: the frame time of 6 was cut to 4.
    EXPECT_EQ(24, a.anim.timer);
    // The task ends when its last layer has.
    gTime = 1;
    Task* t = FIELDSTG_createEffect(10, 20, 0);
    int updates = 0;
    for (; updates < 400 && t->state != TASK_DESTROY; updates++) t->update(t, nullptr);
    // One update for the setup and 168 until layer 3 has ended.
    EXPECT_EQ(169, updates);  // the first frame sets up
    t->destroy(t);
}

TEST_F(WarpEffects, CutsceneEntriesHoldTheirDurationAndOne) {
    Task* t = FIELDSTG_createCutsceneAnim(0);
    t->setState(t, TASK_RUNNING);  // past the file's load
    CutsceneAnim* c = reinterpret_cast<CutsceneAnim*>(t);
    std::vector<int> perIndex(19, 0);
    int updates = 0;
    for (; updates < 400 && t->state == TASK_RUNNING; updates++) {
        t->update(t, nullptr);
        // Counted after the update and while still running, so the update that ends the cutscene
        // adds to no entry. An entry of duration d is seen d + 1 times.
        if (t->state == TASK_RUNNING) perIndex[c->index]++;
    }
    for (int i = 1; i <= 17; i++) EXPECT_EQ(FIELDSTG_cutsceneAnim[i].duration + 1, perIndex[i]) << i;
    EXPECT_EQ(TASK_LEAVING, t->state);
    t->destroy(t);

    // Kind 1 ends on the update its counter passes 160, its loops jumping back.
    t = FIELDSTG_createCutsceneAnim(1);
    t->setState(t, TASK_RUNNING);
    c = reinterpret_cast<CutsceneAnim*>(t);
    std::vector<int> mainIndex, secondIndex;
    updates = 0;
    while (updates < 400 && t->state == TASK_RUNNING) {
        t->update(t, nullptr);
        updates++;
        mainIndex.push_back(c->index);
        secondIndex.push_back(c->index2);
    }
    // Updates 1 to 160 bring the counter to 160, and the next one passes it.
    EXPECT_EQ(161, updates);
    for (int i : mainIndex) EXPECT_TRUE(i >= 1 && i <= 9) << i;
    for (int i : secondIndex) EXPECT_TRUE(i >= 1 && i <= 8) << i;
    // Entry 8 must turn up, since the range check above would also hold for an index stuck at 1.
    EXPECT_NE(std::find(mainIndex.begin(), mainIndex.end(), 8), mainIndex.end());
    t->destroy(t);
}

}  // namespace
