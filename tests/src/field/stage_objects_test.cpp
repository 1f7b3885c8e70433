// The stage commands as the event runner dispatches them, the launch and the
// player's icon, launch pads, darkness and glow, the floaters, sprite pairs,
// the party trap and the countdown, on bare tasks and a packet-test layer.
#include "field/stage_objects.h"

#include "engine/conditions.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/sound.h"
#include "field/field_data.h"
#include "field/field_events.h"
#include "field/field_map.h"
#include "field/stage.h"
#include "fixtures/gfx/packet_chain.h"
#include "libgpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gObjectSounds;
// Takes the place of SOUND.playSound and keeps the codes as text, in order. The cast to unsigned
// makes a code with its top bit set print as 0x8004474A and not as a negative number.
int16_t recordObjectSound(int32_t code) {
    char line[32];
    snprintf(line, sizeof line, "0x%X", (uint32_t)code);
    gObjectSounds.push_back(line);
    return 1;
}

// Polls of walking() left for the current goal. A new goal sets 3, so walking() answers 3, 2, 1
// and then 0, and a task that waits for the walk goes on at the fourth poll. The count is shared
// by the actors of a test.
int32_t gWalks;
void goal(Actor* a, int32_t x, int32_t y, int32_t) {
    a->goalX = x;
    a->goalY = y;
    gWalks = 3;
}
int32_t walking(Actor*) { return gWalks > 0 ? gWalks-- : 0; }
// Counts the calls that hand control back, so a test can tell one call from two.
int32_t gControlBacks;
void controlBack(Actor*) { gControlBacks++; }

// Gives each test a zeroed field state, an empty event list, an empty task registry and a real
// layer to draw on, with a frame time of 1 so that one frame is one tick. The globals changed in
// SetUp are saved first and put back in TearDown; a test that changes others must restore them
// itself.
class StageObjects : public ::testing::Test {
  protected:
    FieldState savedState = {};
    FieldMap savedMap = {};
    int16_t (*savedPlay)(int32_t) = nullptr;
    uint8_t savedCountdown[4] = {};
    int32_t savedDark = 0, savedAlt = 0, savedMode = 0, savedProgress = 0;
    Layer* layer = nullptr;
    FieldEvent events[3] = {};

    void SetUp() override {
        savedState = FIELDSTG_state;
        savedMap = FIELDSTG_map;
        savedPlay = SOUND.playSound;
        memcpy(savedCountdown, GAME.countdown, 4);
        savedDark = GAME.dark;
        savedAlt = GAME.altTriggers;
        savedMode = GAME.mode;
        savedProgress = GAME.progress;
        SOUND.playSound = recordObjectSound;
        gObjectSounds.clear();
        gControlBacks = 0;
        gWalks = 0;
        TASK_REGISTRY.funcs.clear();
        memset(&FIELDSTG_state, 0, sizeof FIELDSTG_state);
        // An id of -1 ends an event list, so the list starts out empty.
        events[0].id = -1;
        FIELDSTG_state.events = events;
        layer = packetTestLayer(FIELD_LAYER_MAP);
        ASSERT_NE(nullptr, layer);
        layer->allocCallbacks(layer, 50);
        GFX.frameTime = 1;
    }
    void TearDown() override {
        TASK_REGISTRY.funcs.clear();
        packetTestTearDown();
        // This also takes the events pointer off the fixture's own array, which is gone once the
        // test object is destroyed.
        FIELDSTG_state = savedState;
        FIELDSTG_map = savedMap;
        SOUND.playSound = savedPlay;
        memcpy(GAME.countdown, savedCountdown, 4);
        GAME.dark = savedDark;
        GAME.altTriggers = savedAlt;
        GAME.mode = savedMode;
        GAME.progress = savedProgress;
    }
    // One frame of a task: the layer starts empty, the task runs once.
    Task* frame(Task* t) {
        // The layer is emptied before the run and not after it, so the packets of this frame can
        // still be read when the call returns. A null task gives null back, which lets calls be
        // nested and loops end on a task that destroyed itself.
        packetTestEndFrame(layer);
        return t ? hostRunTaskOnce(t) : nullptr;
    }
    // A running actor with the movement callbacks replaced by the stubs above. Its tile is in
    // whole pixels and its pos has 8 fraction bits: 100 becomes 25600.
    Actor* actor(int32_t kind, int32_t x, int32_t y) {
        Actor* a = reinterpret_cast<Actor*>(createTaskWithId(nullptr, sizeof(Actor), 0, TASK_ID_ACTOR));
        a->task.key2 = kind;
        a->task.state = TASK_RUNNING;
        a->tile = Vec2{x, y};
        a->pos = Vec2{x << 8, y << 8};
        a->setGoal = goal;
        a->isWalking = walking;
        a->resetControl = controlBack;
        return a;
    }
    // Counts the registered tasks of an id, with -1 matching any key. findNext continues the
    // search that find began, so no other search may start inside the loop.
    static int32_t registered(int32_t id) {
        int32_t n = 0;
        for (Task* t = TASK_REGISTRY.funcs.find(id, -1, -1); t; t = TASK_REGISTRY.funcs.findNext()) n++;
        return n;
    }
};

// The first module start found for a stage number.
StageInitFn startOf(int32_t number) {
    // The table ends at a row without a name.
    for (const SdSetup* s = SD_SETUPS; s->name; s++)
        if (s->number == number) return s->start;
    return nullptr;
}

// A stage module's task after its first frame, with its pads and objects.
Task* enterStage(int32_t number) {
    // An unknown stage number gives null, which the callers assert against. The single run is
    // needed because the module makes its children in its first frame, not in its start function.
    StageInitFn start = startOf(number);
    Task* t = start ? start(nullptr) : nullptr;
    if (t) hostRunTaskOnce(t);
    return t;
}

TEST_F(StageObjects, DispatchFindsCreatesOrIgnoresByTheRowAndTheSlots) {
    struct Case {
        const char* what;
        int32_t pre;  // 0 nothing; 1 the 845 pad exists; 2 all ten slots taken; 3 the 805 chain exists
        int16_t id, sub;
        int32_t createdSlots;  // script slots used after the two commands
        const char* sounds;
        int32_t state;  // the state of the task registered under `id` (-1 none)
    } cases[] = {
        {"a create-only command is made once and started", 0, 838, 0, 1, "0x4001D", TASK_LEAVING},
        {"a handle-only command without its object", 0, 845, 821, 0, "", -1},
        {"a handle-only command steers the stage's object", 1, 845, 821, 0, "", TASK_LEAVING},
        {"an unknown sub-command is ignored", 1, 845, 999, 0, "", TASK_FIRST},
        {"all ten slots taken: nothing is made", 2, 838, 0, 10, "", -1},
        {"the floater chain is released", 3, 841, 821, 0, "", TASK_LEAVING},
        {"the glow is made once", 0, 802, 999, 1, "", TASK_FIRST},
        {"no row: nothing", 0, 856, 821, 0, "", -1},
        {"848 makes its switch once; 999 still sounds each time", 0, 848, 999, 1, "0x8004474A 0x8004474A", TASK_FIRST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The objects made for cases 1 and 3 are not put in the runner's slots, so the registry is
        // cleared to keep one case's objects from being found in the next.
        TASK_REGISTRY.funcs.clear();
        gObjectSounds.clear();
        // The runner's child pointers lie in extra room asked for at creation; the script slots
        // begin at EVENT_CHILD_SCRIPTS within them.
        Task* runner = createTask(nullptr, sizeof(EventTask), EVENT_CHILDREN * (int32_t)sizeof(Task*));
        Task** children = runner->children;
        if (c.pre == 1) WSTAG820_createStageEffectWithId(845);
        if (c.pre == 2)
            for (int i = 0; i < EVENT_SCRIPTS; i++) children[EVENT_CHILD_SCRIPTS + i] = createTask(nullptr, sizeof(Task), 0);
        if (c.pre == 3) WSTAG805_createFloaterChain(841);
        const int16_t words[4] = {0x0101, c.id, c.sub, 0};
        // The command is sent twice on purpose: the first may make the object, and the second has
        // to find it. Both answer 4, the length of the command in words, even where nothing is
        // made.
        EXPECT_EQ(4, FIELDSTG_setEventPose(reinterpret_cast<EventTask*>(runner), words, children));
        EXPECT_EQ(4, FIELDSTG_setEventPose(reinterpret_cast<EventTask*>(runner), words, children));
        int32_t used = 0;
        for (int i = 0; i < EVENT_SCRIPTS; i++) used += children[EVENT_CHILD_SCRIPTS + i] != nullptr;
        EXPECT_EQ(c.createdSlots, used);
        std::string sounds;
        for (const std::string& s : gObjectSounds) sounds += (sounds.empty() ? "" : " ") + s;
        EXPECT_EQ(c.sounds, sounds);
        Task* t = TASK_REGISTRY.funcs.find(c.id, -1, -1);
        EXPECT_EQ(c.state, t ? t->state : -1);
        // A second object under the same id would show here even if it had been left out of the
        // slots.
        EXPECT_LE(registered(c.id), 1);
        destroyTask(runner);
    }
}

TEST_F(StageObjects, AnEndedCommandObjectIsMadeAfreshByTheNextCommand) {
    Task* runner = createTask(nullptr, sizeof(EventTask), EVENT_CHILDREN * (int32_t)sizeof(Task*));
    Task** slots = runner->children + EVENT_CHILD_SCRIPTS;
    const int16_t words[4] = {0x0101, 852, 0, 0};
    FIELDSTG_setEventPose(reinterpret_cast<EventTask*>(runner), words, runner->children);
    Task* first = slots[0];
    ASSERT_NE(nullptr, first);
    int frames = 0;
    while (slots[0] && frames < 200) {
        // The result goes back into the slot, so the slot turns null in the frame the object ends.
        // That leaves room for the next command to make a new one.
        slots[0] = frame(slots[0]);
        frames++;
    }
    EXPECT_EQ(nullptr, TASK_REGISTRY.funcs.find(852, -1, -1));
    // State 0, then 106 ticks of animation, then the frame of state 3.
    EXPECT_EQ(108, frames);
    FIELDSTG_setEventPose(reinterpret_cast<EventTask*>(runner), words, runner->children);
    EXPECT_NE(nullptr, slots[0]);
    EXPECT_EQ(slots[0], TASK_REGISTRY.funcs.find(852, -1, -1));
    destroyTask(runner);
}

TEST_F(StageObjects, TheFlightIsAQuarterSineOfTheKitsTable) {
    // The kit's table: 4096 x sin, rounded half away from zero.
    const auto kitSin = [](int32_t a) { return (int32_t)std::floor(4096.0 * std::sin(a * M_PI / 2048.0) + 0.5); };
    EXPECT_EQ(kitSin(341), rsin(341));
    // A counter of 4096 is a quarter turn, or 1024 angle units, so 1365 / 4 gives the angle 341.
    // The sine there is 2046, and 1000 * 2046 / 4096 is 499, one short of half.
    EXPECT_EQ(1000 * kitSin(341) / 4096, FIELDSTG_scaleSin(1365, 1000));
    EXPECT_NEAR(500, FIELDSTG_scaleSin(1365, 1000), 1);
    EXPECT_EQ(777, FIELDSTG_scaleSin(4096, 777));
    EXPECT_EQ(0, FIELDSTG_scaleSin(0, 777));
}

TEST_F(StageObjects, TheLaunchWalksWaitsForThePadFliesAndLands) {
    GAME.mode = 0x0200;
    Actor* player = actor(ACTOR_PLAYER, 100, 100);
    // Two pads: the nearer by |dx| + 2|dy| wins though it is farther in y.
    StageEffect* far = stageCreateEffect(90, 120, 20, TASK_ID_PAD);
    // From the player at 100, 100 this pad scores 30 + 2 * 5 = 40 and the other 10 + 2 * 20 = 50.
    // By straight distance the other would win, about 22 against 30, so the pair tells the two
    // measures apart.
    StageEffect* near = stageCreateEffect(130, 105, 20, TASK_ID_PAD);
    hostRunTaskOnce(&far->task);
    hostRunTaskOnce(&near->task);
    // The second and third values are the landing place, 10, 400.
    SlotDest dest = {0, 10, 400, 0, 0, 0, 0};
    FIELDSTG_state.busy = 1;
    Task* launch = FIELDSTG_createLaunch(player, &dest);
    ASSERT_NE(nullptr, launch);
    launch = frame(launch);
    Launch* l = reinterpret_cast<Launch*>(launch);
    EXPECT_EQ(&near->task, l->from);
    // The take-off point lies 20 right of and 13 below the pad's own 130, 105.
    EXPECT_EQ(150, l->start.x);
    EXPECT_EQ(118, l->start.y);
    // The walk to the take-off point, then the pad's launch and its sound.
    int frames = 0;
    while (launch && launch->substate < 2 && frames < 400) {
        launch = frame(launch);
        // frame() runs the launch alone, so the pad has to be run by hand. Without this the pad
        // would not play its animation and the launch would go on waiting for it until the
        // 400-frame limit.
        hostRunTaskOnce(&near->task);
        frames++;
    }
    EXPECT_EQ(150, player->goalX);
    EXPECT_EQ(118, player->goalY);
    EXPECT_EQ((std::vector<std::string>{"0x4001D"}), gObjectSounds);
    EXPECT_EQ(TASK_RUNNING, near->task.state);  // the pad played and is idle again
    // The flight: 24 a tick to 4096, half way at a third of the time.
    int flight = 0;
    while (launch && launch->substate == 2 && flight < 400) {
        launch = frame(launch);
        flight++;
        // The nearest counter to a third of the flight, a twelfth of a turn.
        if (launch && launch->counter == 1368) {
            // The flight covers 140 to the left and 282 down. At 1368 the angle is 342 and its
            // sine 2052, so the player has moved 70 and 141 and stands at 80, 259.
            EXPECT_EQ(150 - 140 * rsin(342) / 4096, player->tile.x);
            EXPECT_EQ(118 + 282 * rsin(342) / 4096, player->tile.y);
            EXPECT_NEAR(150 - 70, player->tile.x, 1);
            EXPECT_EQ(0, player->hasShadow);
        }
    }
    // 4096 / 24 is 170.67, so the counter reaches its end in the 171st frame.
    EXPECT_EQ(171, flight);
    EXPECT_EQ(10, player->tile.x);
    EXPECT_EQ(400, player->tile.y);
    EXPECT_EQ(400 << 8, player->pos.y);
    launch = frame(frame(launch));
    EXPECT_EQ(nullptr, launch);
    // The test set busy itself before the launch, so a 0 here comes from the launch ending.
    EXPECT_EQ(0, FIELDSTG_state.busy);
    EXPECT_EQ(1, player->hasShadow);
    EXPECT_EQ(0, player->dir);
    EXPECT_EQ(1, gControlBacks);
}

TEST_F(StageObjects, ALaunchWithoutALauncherGivesControlBackAtOnce) {
    GAME.mode = 0x0200;
    Actor* player = actor(ACTOR_PLAYER, 100, 100);
    SlotDest dest = {0, 10, 400, 0, 0, 0, 0};
    FIELDSTG_state.busy = 1;
    // A launcher farther than 0x8000 counts as none.
    hostRunTaskOnce(&stageCreateEffect(100 + 0x8000, 100, 20, TASK_ID_PAD)->task);
    Task* launch = FIELDSTG_createLaunch(player, &dest);
    launch = frame(launch);
    EXPECT_EQ(nullptr, frame(launch));
    // Control comes back on the destroy frame, and only once.
    EXPECT_EQ(0, FIELDSTG_state.busy);
    // The launch ran for two frames, yet the call must be made once.
    EXPECT_EQ(1, gControlBacks);
    EXPECT_EQ(100, player->tile.x);
}

TEST_F(StageObjects, TheLaunchLightsTheDarkRoomsOfModes620And724) {
    for (int32_t mode : {620, 724}) {
        SCOPED_TRACE(mode);
        TASK_REGISTRY.funcs.clear();
        GAME.mode = mode;
        Task* dark = stageCreateDarkness(mode == 620 ? TASK_ID_DARKNESS_745 : TASK_ID_DARKNESS_746);
        // For a darkness task TASK_LEAVING is the dark state and TASK_RUNNING the lit one.
        dark->setState(dark, TASK_LEAVING);
        Actor* player = actor(ACTOR_PLAYER, 0, 0);
        SlotDest dest = {};
        Task* launch = FIELDSTG_createLaunch(player, &dest);
        // No frame has run since the launch was made: creating it is enough to light the room.
        EXPECT_EQ(TASK_RUNNING, dark->state);
        destroyTask(launch);
        destroyTask(dark);
    }
}

TEST_F(StageObjects, TheIconLoopsItsAnimationsAndIsMissingAbove726) {
    Actor* player = actor(ACTOR_PLAYER, 50, 60);
    // 0x02D7 is 727, the first mode above the limit.
    GAME.mode = 0x02D7;
    EXPECT_EQ(nullptr, FIELDSTG_createActorIcon(player));
    GAME.mode = 0x0301;  // a mod stage stands for its fallback stage
    Task* icon = FIELDSTG_createActorIcon(player);
    ASSERT_NE(nullptr, icon);
    EXPECT_EQ(icon, TASK_REGISTRY.funcs.find(TASK_ID_ACTOR_ICON, -1, -1));
    frame(icon);
    // The animation is started by the substate; the frame before it takes the icon through its
    // first state.
    icon->setSubstate(icon, 1);
    std::vector<int32_t> shown;
    const ActorIcon* i = reinterpret_cast<const ActorIcon*>(icon);
    for (int t = 0; t < 200; t++) {
        frame(icon);
        // A step is noted when it differs from the last one, so the list shows the order of steps
        // and not how long each lasts.
        if (shown.empty() || shown.back() != i->animStep) shown.push_back(i->animStep);
    }
    EXPECT_EQ((std::vector<std::string>{"0x40009"}), gObjectSounds);
    // Pairs 0 to 22 once, then 19 to 22 again and again.
    std::vector<int32_t> want;
    for (int p = 0; p <= 22; p++) want.push_back(p);
    // The expected list is filled up to the length of what was seen, so the 200 ticks may end
    // anywhere in the loop. A run that stopped before step 22 would still fail, since the first 23
    // entries are fixed.
    for (int k = 0; want.size() < shown.size(); k++) want.push_back(19 + k % 4);
    EXPECT_EQ(want, shown);
    // The player not running: the icon keeps its step and draws nothing.
    player->task.state = TASK_LEAVING;
    const int32_t step = i->animStep, time = i->animTime;
    frame(icon);
    // Both the step and its time are compared, as a timer that kept counting would make the icon
    // jump once the player runs again.
    EXPECT_EQ(step, i->animStep);
    EXPECT_EQ(time, i->animTime);
}

TEST_F(StageObjects, TheIconFollowsThePlayerOntoAndOffAWall) {
    Actor* player = actor(ACTOR_PLAYER, 50, 60);
    GAME.mode = 0x0200;
    Task* icon = FIELDSTG_createActorIcon(player);
    // This step is a global of its own, outside the state that SetUp clears.
    FIELDSTG_iconPathStep = 0;
    player->task.substate = 68;
    player->climbSide = 1;
    frame(icon);
    // Substate 68 puts the step at 13 in its first frame; 20 frames later it has come down to 1.
    // Substate 69 takes it up again to 14. Any other value seen here would move the icon off its
    // path.
    EXPECT_EQ(13, FIELDSTG_iconPathStep);
    for (int k = 0; k < 20; k++) frame(icon);
    EXPECT_EQ(1, FIELDSTG_iconPathStep);
    player->task.substate = 69;
    for (int k = 0; k < 20; k++) frame(icon);
    EXPECT_EQ(14, FIELDSTG_iconPathStep);
    player->task.substate = 1;
    frame(icon);
    // Off the wall the step drops from 14 to 0 in a single frame, with no way back through the
    // steps between.
    EXPECT_EQ(0, FIELDSTG_iconPathStep);
}

TEST_F(StageObjects, PadsShowTheBaseAloneForEighteenTicksThenTheUpperRun) {
    StageEffect* e = stageCreateEffect(100, 100, 52, TASK_ID_PAD);
    EXPECT_EQ(0, e->task.key1);
    frame(&e->task);
    EXPECT_EQ(100, e->task.key1);
    EXPECT_EQ(100, e->task.key2);
    for (int k = 0; k < 10; k++) frame(&e->task);
    // Ten idle frames move the palette cycle on, so that its restart at launch can be seen below.
    EXPECT_EQ(1, e->clutAnim.index);
    e->task.setState(&e->task, TASK_LEAVING);
    std::vector<int32_t> upper;
    int ticks = 0;
    while (e->task.state == TASK_LEAVING && ticks < 200) {
        frame(&e->task);
        ticks++;
        // Entry k is what shows after tick k + 1.
        upper.push_back(e->sprites[1].frame);
        if (ticks == 1) {
            EXPECT_EQ(0, e->sprites[0].clutRow);  // the palette cycle restarted
        }
    }
    EXPECT_EQ(106, ticks);
    for (int t = 0; t < 17; t++) EXPECT_EQ(0, upper[t]) << t;
    // The upper sprite first appears in the 18th tick, at the pad's base frame 52 plus one. It
    // goes up to 59, is back at 53 in tick 105 and is gone in tick 106.
    EXPECT_EQ(53, upper[17]);
    EXPECT_EQ(59, *std::max_element(upper.begin(), upper.end()));
    EXPECT_EQ(53, upper[104]);
    EXPECT_EQ(0, upper[105]);
    // The pad is idle again and not destroyed, so it can be launched from once more.
    EXPECT_EQ(TASK_RUNNING, e->task.state);
}

TEST_F(StageObjects, ABoxTouchingTheViewCountsAsOnScreen) {
    // The cases are built from the layer's own view, so they do not depend on where it stands. x
    // and y are a box's top left corner: at view.x - 32 a box 32 wide just touches the edge and
    // counts, and one pixel further out it does not.
    Rect16 view;
    layer->getViewRect(layer, &view);
    struct Case {
        int32_t x, y, w, h, want;
    } cases[] = {
        {view.x - 32, view.y + 10, 32, 32, 1},   // right edge at the view's left
        {view.x - 33, view.y + 10, 32, 32, 0},
        {view.x + view.w, view.y, 32, 32, 1},    // left edge at the view's right
        {view.x + view.w + 1, view.y, 32, 32, 0},
        {view.x, view.y - 32, 32, 32, 1},
        {view.x, view.y + view.h + 1, 32, 32, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.want, stageIsOnScreen(c.x, c.y, c.w, c.h)) << c.x << "," << c.y;
}

TEST_F(StageObjects, StagesMakeTheirPadsInTableOrder) {
    struct Case {
        int32_t stage, pads, scripted;
        int32_t firstFrame, firstX, firstY, lastFrame, lastX, lastY;
    } cases[] = {
        {745, 19, 0, 68, 188, 452, 20, 940, 676}, {746, 20, 0, 68, 283, 340, 20, 940, 676},
        {810, 62, 0, 60, 92, 181, 44, 204, 1037}, {750, 1, 0, 28, 108, 324, 28, 108, 324},
        {735, 10, 0, 36, 332, 612, 20, 940, 68},  {815, 5, 0, 60, 792, 166, 44, 1016, 710},
        {800, 4, 0, 28, 1212, 627, 20, 1084, 803}, {820, 3, 845, 60, 460, 436, 44, 364, 242},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        TASK_REGISTRY.funcs.clear();
        Task* s = enterStage(c.stage);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(c.pads, registered(TASK_ID_PAD));
        if (c.scripted) {
            EXPECT_EQ(1, registered(c.scripted));
        }
        std::vector<StageEffect*> pads;
        // Pads are collected by child slot, which gives the order they were made in; the registry
        // count above says nothing about order. Comparing both counts also shows that no pad was
        // made outside the stage's children.
        for (int i = 0; i < s->childCount; i++)
            if (s->children[i] && s->children[i]->id == TASK_ID_PAD)
                pads.push_back(reinterpret_cast<StageEffect*>(s->children[i]));
        ASSERT_EQ((size_t)c.pads, pads.size());
        EXPECT_EQ(c.firstFrame, pads.front()->frame);
        EXPECT_EQ(c.firstX, pads.front()->x);
        EXPECT_EQ(c.firstY, pads.front()->y);
        EXPECT_EQ(c.lastFrame, pads.back()->frame);
        EXPECT_EQ(c.lastX, pads.back()->x);
        EXPECT_EQ(c.lastY, pads.back()->y);
        destroyTask(s);
    }
}

TEST_F(StageObjects, StageThreeElevenMakesItsLatePadFromProgressForty) {
    for (int32_t progress : {39, 40}) {
        TASK_REGISTRY.funcs.clear();
        // Progress has to be set before the stage is entered, because the pads are made in its
        // first frame.
        GAME.progress = progress;
        Task* s = enterStage(311);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(progress >= 40 ? 3 : 2, registered(TASK_ID_PAD));
        destroyTask(s);
    }
}

TEST_F(StageObjects, DarknessDrawsItsQuadAndFollowsTheSwitches) {
    GAME.dark = 1;
    Task* dark = WSTAG745_createDarkness();
    frame(dark);
    EXPECT_EQ(TASK_LEAVING, dark->state);
    // The mode word first, then the subtractive white quad over the screen.
    std::vector<Packet> chain = packetChain(layer, 6);
    // The size is asserted, not just expected, because the entries are indexed next.
    ASSERT_EQ(2u, chain.size());
    // Command 0xE1 sets the draw mode of the PlayStation GPU. Bits 5 and 6 of 0x245 hold 2, which
    // subtracts the colour from the screen, so a quad of 255 turns what is behind it black.
    EXPECT_EQ(0xE1000245u, chain[0].word0);
    const POLY_F4* quad = reinterpret_cast<const POLY_F4*>(chain[1].tag);
    // 0x28 is a flat quad and the bit of value 2 makes it semi-transparent. Without that bit the
    // quad would be drawn as plain white.
    EXPECT_EQ(0x2A, quad->code);
    EXPECT_EQ(255, quad->r0);
    EXPECT_EQ(320, quad->x3);
    EXPECT_EQ(256, quad->y3);
    // 8001 while dark: no sound. 8000 lights it with the sound.
    WSTAG745_startEvent8001();
    EXPECT_TRUE(gObjectSounds.empty());
    WSTAG745_startEvent8000();
    EXPECT_EQ(1u, gObjectSounds.size());
    frame(dark);
    EXPECT_EQ(0, GAME.dark);
    EXPECT_TRUE(packetChain(layer, 6).empty());
    // 8002: lit for five updates, dark from the sixth, with the sound.
    gObjectSounds.clear();
    WSTAG745_startEvent8002();
    EXPECT_TRUE(gObjectSounds.empty());  // it was lit already
    for (int k = 1; k <= 5; k++) {
        frame(dark);
        EXPECT_EQ(TASK_RUNNING, dark->state) << k;
    }
    frame(dark);
    EXPECT_EQ(TASK_LEAVING, dark->state);
    EXPECT_EQ((std::vector<std::string>{"0x800410BD"}), gObjectSounds);
    // The state changes first; a further frame is run before GAME.dark is read.
    frame(dark);
    EXPECT_EQ(1, GAME.dark);
    // The other stage's switch finds no task of its id.
    WSTAG746_startEvent8000();
    EXPECT_EQ(TASK_LEAVING, dark->state);
    destroyTask(dark);
}

TEST_F(StageObjects, TheGlowBrightensHoldsAndFades) {
    GAME.progress = 39;
    Task* glow = WSTAG780_createCommand802(802);
    int frames = 0;
    while (glow && frames < 400) {
        // The glow destroys itself, so the null from frame() ends the loop; that frame is counted
        // too, which makes 174 in all.
        glow = frame(glow);
        frames++;
    }
    EXPECT_EQ((std::vector<std::string>{"0x80A4203C"}), gObjectSounds);
    // First frame, 16 up, 140 held, 16 down, and the frame of state 3.
    EXPECT_EQ(1 + 16 + 140 + 16 + 1, frames);
}

TEST_F(StageObjects, TheCountdownTicksStopsWhileBusyAndStartsItsEvent) {
    const int16_t script[] = {0x0300, 100, 0};
    // The fixture's events array is what the field state points at, so filling it in place is
    // enough. The end mark has to move up one row with it.
    events[0] = FieldEvent{1505, script, 0, nullptr, nullptr};
    events[1].id = -1;
    // The countdown counts only while flag 16451 is set.
    FLAGS_00.applyAction(16451, 1);
    Task* timer = WSTAG795_createTimer();
    frame(timer);  // state 0
    // The first three bytes are decimal digits and the last counts down from 59. One tick takes 0,
    // 0, 1, 0 to 0, 0, 0, 59 by borrowing. memcpy is used because the value holds zero bytes,
    // which would end a string copy.
    memcpy(GAME.countdown, "\0\0\1\0", 4);
    frame(timer);
    EXPECT_EQ(0, memcmp(GAME.countdown, "\0\0\0\x3b", 4));
    EXPECT_EQ((std::vector<std::string>{"0x800452C6"}), gObjectSounds);
    EXPECT_EQ(nullptr, timer->children[0]);
    frame(timer);
    // The event starts one frame after the digits reach zero, without waiting for the last byte to
    // run out from 59.
    EXPECT_NE(nullptr, timer->children[0]);
    EXPECT_EQ(TASK_LEAVING, timer->state);
    destroyTask(timer);
    // The countdown stops while the field is busy, so the flag is cleared before the second timer
    // is tried.
    FIELDSTG_state.busy = 0;
    // 1, 0, 0 wraps to 0, 9, 9; the field menu stops it.
    timer = WSTAG800_createTimer();
    frame(timer);
    memcpy(GAME.countdown, "\1\0\0\0", 4);
    // With the menu open a frame must leave the four bytes alone; the same frame with it closed
    // then borrows through the digits.
    FIELDSTG_state.menuOpen = 1;
    frame(timer);
    EXPECT_EQ(0, memcmp(GAME.countdown, "\1\0\0\0", 4));
    FIELDSTG_state.menuOpen = 0;
    frame(timer);
    EXPECT_EQ(0, memcmp(GAME.countdown, "\0\x09\x09\x3b", 4));
    // Clearing the flag checks that the count stops, and also puts back what the fixture does not
    // save.
    FLAGS_00.applyAction(16451, 0);
    frame(timer);
    EXPECT_EQ(0, memcmp(GAME.countdown, "\0\x09\x09\x3b", 4));
    destroyTask(timer);
}

TEST_F(StageObjects, FloatersAreReleasedInTheirWindowsAndSpeedUp) {
    // Two ticks a frame: the 120 frames below then reach past tick 196, where the last floater is
    // released.
    GFX.frameTime = 2;
    Task* chain = WSTAG805_createFloaterChain(841);
    frame(chain);
    std::vector<StageFloater*> f;
    for (int k = 0; k < 27; k++) f.push_back(reinterpret_cast<StageFloater*>(chain->children[k]));
    ASSERT_NE(nullptr, f[26]);
    EXPECT_EQ(668, f[26]->x);
    WSTAG805_handleCommand841(chain, 821, 0);
    std::vector<int32_t> releasedAt(27, -1);
    for (int k = 0; k < 120; k++) {
        // The timer is read before the frame runs, so the tick noted is the one that frame started
        // from.
        const int32_t tick = reinterpret_cast<StageFloaterChain*>(chain)->timer;
        frame(chain);
        for (int i = 0; i < 27; i++)
            if (releasedAt[i] < 0 && f[i]->task.state == TASK_LEAVING) releasedAt[i] = tick;
    }
    EXPECT_EQ(0, releasedAt[0]);
    EXPECT_EQ(4, releasedAt[1]);
    EXPECT_EQ(12, releasedAt[2]);
    EXPECT_EQ(196, releasedAt[26]);
    EXPECT_EQ(TASK_RUNNING, chain->state);
    // Released at frame time 1: 31 records' worth of 64/256 pixel, then steady.
    GFX.frameTime = 1;
    Task* up = WSTAG805_createFloater(0, 500, 1);
    frame(up);
    // The floater is released by hand here, without a chain, so its speed can be followed from its
    // first moving frame.
    up->setState(up, TASK_LEAVING);
    for (int k = 0; k < 100; k++) frame(up);
    StageFloater* r = reinterpret_cast<StageFloater*>(up);
    // 31 * 64 is 1984, or 7.75 pixels in 1/256 units. By 100 frames the records are long used up,
    // so the value shows that the speed holds and does not go on growing.
    EXPECT_EQ(31 * 64, r->parts[0].value);
    EXPECT_EQ(18, r->parts[0].sprite.frame);
    // The last argument 1 made this floater rise, which lowers its y; the one made with 0 below
    // would sink.
    EXPECT_LT(r->y, 500);
    // Below the band a sinking floater stays where it is.
    Task* low = WSTAG805_createFloater(0, 1001, 0);
    frame(low);
    low->setState(low, TASK_LEAVING);
    for (int k = 0; k < 60; k++) frame(low);
    EXPECT_EQ(1001, reinterpret_cast<StageFloater*>(low)->y);
    destroyTask(chain);
    destroyTask(up);
    destroyTask(low);
}

TEST_F(StageObjects, ASpritePairEndsAfterFiftyTwoTicks) {
    Task* pair = stageCreateSpritePair(40, 50);
    frame(pair);  // state 0
    const StageSpritePair* p = reinterpret_cast<const StageSpritePair*>(pair);
    int ticks = 0;
    while (pair && ticks < 100) {
        pair = frame(pair);
        ticks++;
        // The pair is tested first because p points into it and must not be read after the frame
        // that destroyed it. During these first three ticks the second sprite is still empty while
        // the first already shows.
        if (pair && ticks <= 3) {
            EXPECT_EQ(0, p->sprites[1].frame);
            EXPECT_NE(0, p->sprites[0].frame);
        }
    }
    // 52 ticks of animation; the frame of state 3 destroys it.
    EXPECT_EQ(53, ticks);
}

TEST_F(StageObjects, TheTrapDrainsThePartnersPresentAndSkipsTheOthers) {
    GAME.funcs.newGame();
    GAME.party[0] = 0;
    GAME.party[1] = 1;
    GAME.party[2] = 2;
    // The three partners start with the same value, so a change to the wrong one would show.
    for (int k = 0; k < 3; k++) GAME.funcs.setStat(k, 2, 50);
    Actor* player = actor(ACTOR_PLAYER, 10, 10);
    player->task.substate = 7;
    // The other follower is left out, which gives the trap a missing place to skip.
    Actor* second = actor(ACTOR_FOLLOWER2, 30, 40);
    Task* trap = WSTAG740_startEvents9000To9015();
    int frames = 0;
    while (trap && frames < 400) {
        trap = frame(trap);
        frames++;
    }
    EXPECT_EQ(nullptr, trap);
    EXPECT_EQ(1, player->task.substate);
    EXPECT_EQ(4, second->task.substate);
    EXPECT_EQ(50, GAME.funcs.getPartnerStats(0)->stats[2]);
    // The drained value stops at 1 and not at 0. Partners 0 and 2 keep their 50.
    EXPECT_EQ(1, GAME.funcs.getPartnerStats(1)->stats[2]);
    EXPECT_EQ(50, GAME.funcs.getPartnerStats(2)->stats[2]);
    EXPECT_EQ((std::vector<std::string>{"0x800410BD", "0x800446C9"}), gObjectSounds);
    // No partner in place 1: nothing keeps the event, which ends after the waits.
    EXPECT_LT(frames, 80);
    // Party and stats are not saved by the fixture, so a new game clears what this test set.
    GAME.funcs.newGame();
}

TEST_F(StageObjects, StageEightTenSwitchesItsTriggerSetOnce) {
    GAME.altTriggers = 0;
    StageSlot* before = FIELDSTG_state.slots;
    WSTAG810_startEvent9001();
    EXPECT_EQ(32, GAME.altTriggers);
    WSTAG810_startEvent9001();
    // A second 9001 leaves 32 as it is: the event sets the value and does not add to it or toggle
    // it. 9000 brings it back to 0.
    EXPECT_EQ(32, GAME.altTriggers);
    EXPECT_EQ(before, FIELDSTG_state.slots);  // no data installed: the slots stay
    WSTAG810_startEvent9000();
    EXPECT_EQ(0, GAME.altTriggers);
}

TEST_F(StageObjects, StageSevenEightyShowsItsSixSpritesAtProgressTwentySeven) {
    for (int32_t progress : {26, 27}) {
        SCOPED_TRACE(progress);
        GAME.progress = progress;
        Task* s = enterStage(780);
        ASSERT_NE(nullptr, s);
        Task* set = s->children[2];  // the effect set's slot
        EXPECT_EQ(progress == 27, set != nullptr);
        if (set) {
            // The set makes its six sprites in its first frame, and each sprite then needs a frame
            // of its own before its position and timer can be read.
            frame(set);
            for (int k = 0; k < 6; k++) {
                ASSERT_NE(nullptr, set->children[k]);
                frame(set->children[k]);
                const StageEffect* e = reinterpret_cast<const StageEffect*>(set->children[k]);
                EXPECT_EQ(WSTAG780_updateEffectSpots[k].x, e->x);
                // The timer may start at 2, 3 or 4, so the sprites need not change together. For
                // the same reason the picture after ten more frames is checked against a list of
                // four and not one value.
                EXPECT_GE(e->anim.timer, 2);
                EXPECT_LE(e->anim.timer, 4);
                for (int t = 0; t < 10; t++) frame(set->children[k]);
                EXPECT_TRUE(e->frame == 50 || e->frame == 51 || e->frame == 53 || e->frame == 54) << e->frame;
            }
        }
        destroyTask(s);
    }
}

TEST_F(StageObjects, NativeRowsJoinTheInstalledListAndKeepItsEndHandlers) {
    // Static, so that the lambda below can use it without a capture; a lambda with a capture would
    // not convert to the plain function pointer of the row.
    static int ended = 0;
    FieldEvent installed[3] = {{8001, nullptr, 0, nullptr, [] { ended++; }}, {5, nullptr, 0, nullptr, nullptr}, {-1, nullptr, 0, nullptr, nullptr}};
    // An installed row whose id has a native one stays in its place and takes the native start,
    // keeping its own end. Native rows with no match follow at the end, so 8001, 5 becomes 8001,
    // 5, 8000, 8002.
    FieldEvent* list = stageEventsWithNatives(745, installed);
    ASSERT_NE(installed, list);
    std::vector<int32_t> ids;
    for (const FieldEvent* e = list; e->id != -1; e++) ids.push_back(e->id);
    EXPECT_EQ((std::vector<int32_t>{8001, 5, 8000, 8002}), ids);
    EXPECT_EQ(WSTAG745_startEvent8001, list[0].start);
    EXPECT_NE(nullptr, list[0].end);
    // Without an installed list the native rows stand alone; a stage without
    // native rows keeps its list as it is.
    list = stageEventsWithNatives(935, nullptr);
    EXPECT_EQ(1616, list[0].id);
    EXPECT_EQ((344 << 16) | 8, list[0].text);
    EXPECT_EQ(1618, list[1].id);
    EXPECT_EQ(-1, list[2].id);
    // The same pointer comes back, not a copy.
    EXPECT_EQ(installed, stageEventsWithNatives(506, installed));
}

TEST_F(StageObjects, AListMenuHeldInStateTwoStaysStill) {
    Task* menu = stageStartListMenu();
    frame(menu);
    frame(menu);
    const int32_t substate = menu->substate, level = reinterpret_cast<StageListMenu*>(menu)->tweens[0].level;
    // The state is written directly, not through setState, so that nothing but the five frames
    // below could change the substate or the tween.
    menu->state = TASK_LEAVING;
    for (int k = 0; k < 5; k++) frame(menu);
    EXPECT_EQ(substate, menu->substate);
    EXPECT_EQ(level, reinterpret_cast<StageListMenu*>(menu)->tweens[0].level);
    destroyTask(menu);
}

}  // namespace
