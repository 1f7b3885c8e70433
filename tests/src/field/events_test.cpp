// The event runner against a separate interpreter of the script format, and
// its commands, the script command registry, the generic field command,
// trigger slots, balloons, the talk box types and the choice's tween, on
// bare actors whose operations are test doubles.
#include "field/field_events.h"

#include "engine/conditions.h"
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/system.h"
#include "field/field_data.h"
#include "field/field_map.h"
#include "field/stage.h"
#include "fixtures/gfx/packet_chain.h"
#include "pc/mod_vars.h"
#include "pc/stage_catches.h"
#include "pc/stage_mod_ops.h"

#include "qzk_test_paths.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Walking and animating for a number of frames: `walks` and `animPos` of a
// bare actor count them down at the start of every frame.
void doubleGoal(Actor* a, int32_t x, int32_t, int32_t) { a->walks = (x & 3) + 1; }
// The low two bits of `set` are the number of frames, so a set of 4 gives 0 and counts as finished
// at once, while 3 takes three ticks.
void doublePose(Actor* a, int32_t set, int32_t) { a->animPos = set & 3; }
int32_t doubleWalking(Actor* a) { return a->walks > 0; }
int32_t doubleAnimDone(Actor* a) { return a->animPos == 0; }
void doubleQuiet(Actor*) {}

// Sounds and actor operations land here in the order they were made. Tests compare the whole list,
// so an extra or repeated call fails as surely as one that is absent.
std::vector<std::string> gCalls;
// Callers pass as many numbers as their format uses; the defaulted rest are handed to snprintf and
// ignored. A line longer than 95 characters would be cut, not overrun.
void called(const char* fmt, int32_t a, int32_t b = 0, int32_t c = 0) {
    char line[96];
    snprintf(line, sizeof line, fmt, a, b, c);
    gCalls.push_back(line);
}
void doubleWalkInDir(Actor*, int32_t dir) { called("walkInDir %d", dir); }
void doubleClimbUp(Actor*, int32_t dir, int32_t x, int32_t y, int32_t) { called("climbUp %d %d %d", dir, x, y); }
void doubleClimbDown(Actor*, int32_t dir, int32_t x, int32_t y, int32_t) { called("climbDown %d %d %d", dir, x, y); }
void doubleSlide(Actor*, int32_t dir) { called("startSlide %d", dir); }

// Raised before it is returned, so successive sounds get different voices. SetUp does not reset
// it: a test that checks a voice number has to set the start itself.
int16_t gVoice;
int16_t recordSound(int32_t code) {
    called("playSound 0x%X", code);
    return ++gVoice;
}
// The voice is logged beside the code, which lets a test tell which of several started sounds was
// stopped.
void recordKeyOff(int32_t code, int32_t voice) { called("keyOff 0x%X %d", code, voice); }

uint16_t gPressed;
// The same mask is answered on every call, so a press lasts for each following frame until the
// test sets gPressed back to 0.
uint16_t pressed(int32_t) { return gPressed; }
int32_t gCell;
// Other levels read as empty, so a lookup on the wrong level finds no trigger. In the cells used
// here the low five bits are the slot and the bits from 5 up its facing: 1 | (2 << 5) is slot 1,
// facing 2.
int32_t cellAt(int32_t level, const Vec2*) { return level == TRIGGER_LEVEL ? gCell : 0; }

// Replaces the pad, sound, map and frame time entries with doubles and gives each test an empty
// event list and a running field task. The tables are global, so whatever SetUp changes is copied
// first and put back in TearDown.
class Events : public ::testing::Test {
  protected:
    FieldState savedState = {};
    int32_t (*savedFrameTime)() = nullptr;
    FieldMap savedMap = {};
    int16_t (*savedPlay)(int32_t) = nullptr;
    void (*savedKeyOff)(int32_t, int32_t) = nullptr;
    uint16_t (*savedPressed)(int32_t) = nullptr;
    Task* field = nullptr;
    // Ended by an id of -1, so at most three events fit before the end entry.
    FieldEvent events[4] = {};
    // In order of creation: actors[0] is the first one the test made, whatever its character
    // number.
    std::vector<Actor*> actors;

    void SetUp() override {
        savedState = FIELDSTG_state;
        savedFrameTime = GFX.funcs.getFrameTime;
        savedMap = FIELDSTG_map;
        savedPlay = SOUND.playSound;
        savedKeyOff = SOUND.keyOff;
        savedPressed = PAD.getPressed;
        // One unit of time passes per call, which makes the counts in the tests plain numbers of
        // updates.
        GFX.funcs.getFrameTime = [] { return int32_t(1); };
        SOUND.playSound = recordSound;
        SOUND.keyOff = recordKeyOff;
        PAD.getPressed = pressed;
        // Just this one operation of the map is replaced here; a test that needs setMap doubled
        // does it itself, and TearDown restores the whole struct.
        FIELDSTG_map.getCell = cellAt;
        gCalls.clear();
        gPressed = 0;
        gCell = 0;
        // Has to come before any task is created, since the field task below must stay registered.
        TASK_REGISTRY.funcs.clear();
        // Wipes the event pointer too, so the list is attached after it.
        memset(&FIELDSTG_state, 0, sizeof FIELDSTG_state);
        // An empty list: until a test lists something, any id is unlisted.
        events[0].id = -1;
        FIELDSTG_state.events = events;
        // The leave command and the exits change this task's state and next mode, so it must exist
        // under its id before an event or trigger runs.
        field = createTaskWithId(nullptr, sizeof(FieldTask), 0, TASK_ID_FIELD);
        field->state = TASK_RUNNING;
    }
    void TearDown() override {
        pcSlotAreasClear();
        // Tasks are unregistered while their memory is still valid; the mode heap is freed after
        // this loop. Empty registry entries are skipped.
        for (Task* t : TASK_REGISTRY.tasks)
            if (t) TASK_REGISTRY.funcs.remove(t);
        HEAP.freeByTag(HEAP_TAG_MODE);
        TASK_REGISTRY.funcs.clear();
        // Drops stage data a test installed. The working lists belong to that data, and the state
        // restored next no longer points into them.
        fieldDataClear();
        FIELDSTG_state = savedState;
        GFX.funcs.getFrameTime = savedFrameTime;
        FIELDSTG_map = savedMap;
        SOUND.playSound = savedPlay;
        SOUND.keyOff = savedKeyOff;
        PAD.getPressed = savedPressed;
    }
    // The player's trigger search over a slot table whose first rows have
    // the given types.
    Triggers playerTriggers(StageSlot* slots, std::initializer_list<int32_t> types) {
        // The caller's array is zeroed, so the rows after the given types keep type 0, which ends
        // the list. The array needs at least one row more than there are types.
        int i = 0;
        for (int32_t type : types) slots[i++].type = (uint16_t)type;
        Triggers t = {};
        t.entries = slots;
        t.actor = actor(2, ACTOR_PLAYER);
        return t;
    }
    Actor* actor(int32_t character, int32_t kind) {
        Task* t = createTaskWithId(nullptr, sizeof(Actor), 0, TASK_ID_ACTOR);
        // An actor starts with its task header, so the task is allocated at the actor's full size
        // and both pointers name the same memory.
        Actor* a = reinterpret_cast<Actor*>(t);
        // The character number and the kind are the keys the tests tell actors apart by, so they
        // are set before anything searches for the actor.
        t->key1 = character;
        t->key2 = kind;
        t->state = TASK_RUNNING;
        a->setGoal = doubleGoal;
        a->setPose = doublePose;
        a->isWalking = doubleWalking;
        a->isAnimDone = doubleAnimDone;
        a->startWalk = doubleQuiet;
        a->resetControl = doubleQuiet;
        a->walkInDir = doubleWalkInDir;
        a->climbUp = doubleClimbUp;
        a->climbDown = doubleClimbDown;
        a->startSlide = doubleSlide;
        actors.push_back(a);
        return a;
    }
    // Called before the runner, so a goal with x & 3 equal to 0 sets one frame of walking in this
    // frame and is finished when the runner looks in the next. Tests that do not call it keep
    // their counts as set.
    void tick() {
        for (Actor* a : actors) {
            if (a->walks > 0) a->walks--;
            if (a->animPos > 0) a->animPos--;
        }
    }
    // Also writes the end entry behind the event, so `i` can be 2 at most. The script is not
    // copied: its words must outlive the event.
    void listEvent(int32_t id, const int16_t* script, int i = 0) {
        events[i] = FieldEvent{id, script, 0, nullptr, nullptr};
        events[i + 1].id = -1;
    }
    // The runner's position as a word index into its script, or -1 once the task is gone, the same
    // mark that ends a line of expected positions.
    static int32_t at(Task* runner, const int16_t* script) {
        return runner ? (int32_t)(reinterpret_cast<EventTask*>(runner)->pc - script) : -1;
    }
};

// Skips the two characters of the line's prefix and stops at the first thing that is not a number.
std::vector<int32_t> numbers(const std::string& line) {
    std::istringstream in(line.substr(2));
    std::vector<int32_t> v;
    for (int32_t n; in >> n;) v.push_back(n);
    return v;
}

// For each generated script the model gives the word position after every frame; the runner has to
// stand at the same word in each one. That checks how long commands hold as well as where they
// lead.
TEST_F(Events, RunnerFollowsASeparateInterpreterOnGeneratedScripts) {
    for (int c : {1, 2, 3}) actor(c, ACTOR_CHARACTER);
    // The process id keeps test processes running at the same time from writing over each other's
    // file.
    const std::string path = testing::TempDir() + "script_model_" + std::to_string(getpid()) + ".txt";
    const std::string cmd = "python3 " + std::string(QZK_SOURCE_DIR) + "/tests/src/field/script_model.py " + path + " 27 500";
    // A script that fails, or no python3, gives a nonzero status and stops the test before it
    // reads a file that may not be there.
    ASSERT_EQ(0, system(cmd.c_str()));
    std::ifstream in(path);
    std::string s, t;
    int scripts = 0;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // Each script takes two lines, its words and then the expected positions. A lone last line
    // ends the loop and shows up in the count below.
    while (std::getline(in, s) && std::getline(in, t)) {
        std::vector<int32_t> words32 = numbers(s), want = numbers(t);
        // The runner reads 16-bit words, so the parsed numbers are narrowed into an array that
        // lives until this script's task is gone.
        std::vector<int16_t> words(words32.begin(), words32.end());
        listEvent(100, words.data());
        field->state = TASK_RUNNING;
        // Walking or animation left over from the last script would hold this one's waits longer
        // than the model expects.
        for (Actor* a : actors) a->walks = a->animPos = 0;
        Task* r = FIELDSTG_startEvent(100);
        std::vector<int32_t> got;
        // Runs for as many frames as the model did, but stops after the first -1: the task is gone
        // then and must not be run again.
        for (size_t f = 0; f < want.size() && (got.empty() || got.back() != -1); f++) {
            tick();
            r = hostRunTaskOnce(r);
            got.push_back(at(r, words.data()));
        }
        // A script still running when the model's frames are used up is killed, so that the next
        // one starts alone. The field must be free afterwards either way.
        if (r) TASK_REGISTRY.funcs.kill(r);
        EXPECT_EQ(want, got) << "script " << scripts << ": " << s;
        EXPECT_EQ(0, FIELDSTG_state.busy);
        scripts++;
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // An empty or short file would pass the loop without comparing anything, so the number of
    // scripts is checked too.
    EXPECT_EQ(500, scripts);
    remove(path.c_str());
}

TEST_F(Events, CommandsThatCompleteRunInOneFrame) {
    actor(1, ACTOR_CHARACTER);
    Actor* player = actor(2, ACTOR_PLAYER);
    // Set to something other than 1, so that the stop the event start makes can be seen.
    player->task.substate = 3;
    // Place, pose, a message into box 0, then wait for the box.
    const int16_t script[] = {0x0100, 1, 10, 20, 0x0101, 1, 4, 2, 0x0200, 0, 3, 1, 4, 0x0301, 0};
    listEvent(100, script);
    Task* r = FIELDSTG_startEvent(100);
    EXPECT_EQ(1, FIELDSTG_state.busy);
    EXPECT_EQ(1, player->task.substate);  // stopped
    testing::internal::CaptureStderr();
    r = hostRunTaskOnce(r);  // actors taken
    r = hostRunTaskOnce(r);
    // Word 13 is the 0x0301 wait: place, pose and message took 4, 4 and 5 words and were all
    // passed in this one update.
    EXPECT_EQ(13, at(r, script));
    // Positions count 256 to a unit, so the script's 10 becomes 2560.
    EXPECT_EQ(10 << 8, actors[0]->pos.x);
    EXPECT_EQ(20 << 8, actors[0]->pos.y);
    EXPECT_NE(nullptr, r->children[EVENT_CHILD_BOXES]);
    // At most three more updates; a box that stays open leaves `r` set and fails below instead of
    // hanging.
    for (int i = 0; i < 3 && r; i++) r = hostRunTaskOnce(r);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, r);  // the box found no text and closed; the script ended
    EXPECT_EQ(0, FIELDSTG_state.busy);
}

TEST_F(Events, WaitsHoldForTheirCountAndOneNeverHolds) {
    // No actor 7 exists, so 0x0302 and 0x0303 have nothing to wait for. Neither they nor the waits
    // of 1, 0 and -5 cost a frame; just the 60 at word 0 holds.
    const int16_t script[] = {0x0300, 60, 0x0300, 1, 0x0302, 7, 0x0303, 7, 0x0300, 0, 0x0300, -5, 0};
    listEvent(100, script);
    // This first update takes the actors and runs no command, so the count of 60 starts with the
    // next one.
    Task* r = hostRunTaskOnce(FIELDSTG_startEvent(100));
    for (int f = 1; f < 60; f++) {
        r = hostRunTaskOnce(r);
        ASSERT_EQ(0, at(r, script)) << f;
    }
    r = hostRunTaskOnce(r);  // the 60th: on through the rest, then the end
    // Ending takes two updates: the script's end marks the task for destruction, and the run after
    // that removes it and returns null.
    EXPECT_EQ(TASK_DESTROY, r->state);
    EXPECT_EQ(nullptr, hostRunTaskOnce(r));
}

TEST_F(Events, LeaveStopsTheEventWithArgumentMinusOne) {
    const int16_t script[] = {0x0304, 0x0212, 30, 40, 5, 0};
    listEvent(100, script);
    // Two updates: one to take the actors, one for the leave command.
    Task* r = hostRunTaskOnce(hostRunTaskOnce(FIELDSTG_startEvent(100)));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(TASK_LEAVING, r->state);
    const FieldTask* f = reinterpret_cast<FieldTask*>(field);
    EXPECT_EQ(TASK_LEAVING, field->state);
    EXPECT_EQ(0x0212, f->nextMode);
    // The script names a mode but no argument for it; -1 is what the command fills in.
    EXPECT_EQ(-1, f->nextModeArg);
    EXPECT_EQ(30 << 8, FIELDSTG_state.defaultStart.x);
    EXPECT_EQ(40 << 8, FIELDSTG_state.defaultStart.y);
    EXPECT_EQ(5, FIELDSTG_state.defaultStartDir);
    // The field stays busy while it is being left, and is released when the event task goes.
    EXPECT_EQ(1, FIELDSTG_state.busy);
    TASK_REGISTRY.funcs.kill(r);
    EXPECT_EQ(0, FIELDSTG_state.busy);
}

TEST_F(Events, PlayerStopsOutsideTheEightThousands) {
    Actor* player = actor(2, ACTOR_PLAYER);
    const int16_t script[] = {0};
    // Both ends of the range and their outer neighbours: 7999 and 9000 stop the player, 8000 and
    // 8999 leave the substate at 3.
    for (int32_t id : {7999, 8000, 8999, 9000}) {
        listEvent(id, script);
        // Put back in each round, because the stop in the round before left it at 1.
        player->task.substate = 3;
        Task* r = FIELDSTG_startEvent(id);
        EXPECT_EQ(id >= 8000 && id < 9000 ? 3 : 1, player->task.substate) << id;
        TASK_REGISTRY.funcs.kill(r);
    }
}

TEST_F(Events, UnlistedIdsAndNativeEvents) {
    // Not listed while another holds the field busy: it ends, busy stays.
    FIELDSTG_state.busy = 1;
    Task* r = FIELDSTG_startEvent(555);
    EXPECT_EQ(TASK_DESTROY, r->state);
    EXPECT_EQ(nullptr, hostRunTaskOnce(r));
    // An event that did not find its entry never took the field, so ending it must not release the
    // one that holds it.
    EXPECT_EQ(1, FIELDSTG_state.busy);
    FIELDSTG_state.busy = 0;
    // A native event without a start ends on its second frame; with one it
    // waits for the task it made.
    static int ended;
    // Static because a lambda used as a plain function pointer cannot capture, and reset because
    // it would keep its count if the test ran again in this process.
    ended = 0;
    // Without a script the entry's two functions drive the event: the first starts it and may
    // return a task, the second is called when it ends.
    events[0] = FieldEvent{40, nullptr, 0, nullptr, [] { ended++; }};
    events[1] = FieldEvent{41, nullptr, 0, [] { return createTask(nullptr, sizeof(Task), 0); }, nullptr};
    events[2].id = -1;
    r = FIELDSTG_startEvent(40);
    for (int i = 0; i < 4 && r; i++) r = hostRunTaskOnce(r);
    EXPECT_EQ(nullptr, r);
    EXPECT_EQ(1, ended);
    r = FIELDSTG_startEvent(41);
    // After three updates the event is still there, unlike the one above, because the task it made
    // has not ended.
    for (int i = 0; i < 3; i++) r = hostRunTaskOnce(r);
    ASSERT_NE(nullptr, r);
    Task* native = r->children[EVENT_CHILD_TASK];
    ASSERT_NE(nullptr, native);
    // Stands for the native task finishing on its own; the event notices and ends within the next
    // updates.
    native->state = TASK_DESTROY;
    for (int i = 0; i < 3 && r; i++) r = hostRunTaskOnce(r);
    EXPECT_EQ(nullptr, r);
}

TEST_F(Events, TheEventTextFileIsRequestedWithTheLanguage) {
    LANGUAGE = 2;
    const int16_t script[] = {0};
    events[0] = FieldEvent{9, script, (281 << 16) | 5, nullptr, nullptr};
    events[1].id = -1;
    testing::internal::CaptureStderr();
    Task* r = FIELDSTG_startEvent(9);
    testing::internal::GetCapturedStderr();
    // The file number is in the upper 16 bits and the language is added to it: 281 + 2 = 283, with
    // the 5 in the lower half unchanged.
    EXPECT_EQ((283 << 16) | 5, FIELDSTG_state.eventText);
    TASK_REGISTRY.funcs.kill(r);
    // The fixture does not save the language, so it is put back here; later tests count on file
    // 281 itself.
    LANGUAGE = 0;
}

TEST_F(Events, AnInstalledScriptEndsWhereItsWordsEnd) {
    // The script's words lack their end word: reaching the end ends the event.
    const int16_t words[] = {0x0100, 1, 5, 5, 0x0300};
    FieldEvent list[2] = {{77, words, 0, nullptr, nullptr}, {-1, nullptr, 0, nullptr, nullptr}};
    StageTile objects[1] = {};
    FieldImages images = {};
    FieldActorEntry* characters[1] = {nullptr};
    // Starts as a copy of a known row, so that just the lists this test cares about are replaced.
    FieldStageRow row = *stageKnownRow(780);
    row.lists[FL_OBJECTS] = FieldBlob{objects, sizeof objects};
    row.lists[FL_IMAGES] = FieldBlob{&images, sizeof images};
    row.lists[FL_ACTORS] = FieldBlob{characters, sizeof characters};
    row.lists[FL_EVENTS] = FieldBlob{list, sizeof list};
    row.lists[FL_SCRIPTS] = FieldBlob{words, sizeof words};
    FieldData data = {};
    data.stages = &row;
    data.stageCount = 1;
    char why[200];
    ASSERT_EQ(0, fieldDataInstall(&data, why, sizeof why)) << why;
    const FieldStageData* stage = fieldDataStage(780);
    // The event has to come from the installed working copy. Its script pointer was moved to the
    // working copy of the words, whose length is known; the check below proves that.
    FIELDSTG_state.events = static_cast<FieldEvent*>(stage->working[FL_EVENTS]);
    EXPECT_EQ(stage->working[FL_SCRIPTS], FIELDSTG_state.events[0].script);
    actor(1, ACTOR_CHARACTER);
    // The second update places the actor, then meets 0x0300 whose count lies beyond the last word,
    // and ends the event without reading it.
    Task* r = hostRunTaskOnce(hostRunTaskOnce(FIELDSTG_startEvent(77)));
    EXPECT_EQ(TASK_DESTROY, r->state);
    EXPECT_EQ(5 << 8, actors[0]->pos.x);
    EXPECT_EQ(5 << 8, actors[0]->pos.y);
    // The run after the end removes the task.
    hostRunTaskOnce(r);
}

TEST_F(Events, TheTextFileDelaysTheFirstCommand) {
    // Static so that the captureless lambda below can read it.
    static bool loading;
    const FileCache saved = FILE_CACHE;
    FILE_CACHE.request = [](int32_t) {};
    // Just file 281 is reported as loading, so the hold proves that the event asks for its own
    // text file.
    FILE_CACHE.isLoading = [](int32_t file) { return loading && file == 281 ? 1 : 0; };
    actor(1, ACTOR_CHARACTER);
    const int16_t script[] = {0x0100, 1, 10, 20, 0};
    events[0] = FieldEvent{9, script, (281 << 16) | 5, nullptr, nullptr};
    events[1].id = -1;
    loading = true;
    Task* r = FIELDSTG_startEvent(9);
    for (int f = 0; f < 3; f++) {
        r = hostRunTaskOnce(r);
        // While the file loads the task stays in its first state and the script has not moved, so
        // no actor is touched.
        EXPECT_EQ(TASK_FIRST, r->state) << f;
        EXPECT_EQ(0, at(r, script));
    }
    EXPECT_EQ(0, actors[0]->pos.x);
    loading = false;
    // One update to leave the first state, one to run the commands.
    r = hostRunTaskOnce(hostRunTaskOnce(r));
    EXPECT_EQ(10 << 8, actors[0]->pos.x);
    EXPECT_EQ(20 << 8, actors[0]->pos.y);
    if (r) TASK_REGISTRY.funcs.kill(r);
    // Not part of what the fixture restores.
    FILE_CACHE = saved;
}

TEST_F(Events, ScriptCommandsAreCreatedOnceIntoTheFirstFreeSlot) {
    // The table has 56 commands and an end entry with id 0. The search covers 57 entries, so an
    // absent end would give 57 and fail, not run on.
    EXPECT_EQ(56, (int)(std::find_if(FIELDSTG_scriptCommands, FIELDSTG_scriptCommands + 57,
                                     [](const ScriptCommand& c) { return c.id == 0; }) -
                        FIELDSTG_scriptCommands));
    for (int i = 0; i < 56; i++) EXPECT_EQ(800 + i, FIELDSTG_scriptCommands[i].id);
    // 813 twice: one task, registered under its number, reused.
    const int16_t script[] = {0x0101, 813, 869, 0, 0x0101, 813, 874, 0, 0x0101, 826, 1, 0, 0};
    listEvent(100, script);
    Task* r = hostRunTaskOnce(hostRunTaskOnce(FIELDSTG_startEvent(100)));
    Task* command = TASK_REGISTRY.funcs.find(TASK_ID_FIELD_COMMAND, -1, -1);
    ASSERT_NE(nullptr, command);
    // The second use of 813 found the registered task, so 826 below gets the very next child slot
    // and not the third.
    EXPECT_EQ(command, r->children[EVENT_CHILD_SCRIPTS]);
    // The lift, under its number; sub-command 1 does not move it.
    Task* lift = r->children[EVENT_CHILD_SCRIPTS + 1];
    ASSERT_NE(nullptr, lift);
    EXPECT_EQ(lift, TASK_REGISTRY.funcs.find(TASK_ID_LIFT, -1, -1));
    EXPECT_EQ(FIELDSTG_updateLift, lift->update);
    // One sound for sub-command 869 and one for 874, both handled by the single 813 task; the lift
    // adds none.
    EXPECT_EQ((std::vector<std::string>{"playSound 0xB80001", "playSound 0xA40006"}), gCalls);
    // Removes the ended event and its command tasks with it, which the search for no command task
    // below depends on.
    hostRunTaskOnce(r);
    // With all ten slots taken nothing is created.
    gCalls.clear();
    r = FIELDSTG_startEvent(100);
    // The slots are filled after the start and before the first update, since the commands run in
    // the second one.
    for (int i = 0; i < EVENT_SCRIPTS; i++) r->children[EVENT_CHILD_SCRIPTS + i] = createTask(nullptr, sizeof(Task), 0);
    r = hostRunTaskOnce(hostRunTaskOnce(r));
    EXPECT_EQ(nullptr, TASK_REGISTRY.funcs.find(TASK_ID_FIELD_COMMAND, -1, -1));
    EXPECT_TRUE(gCalls.empty());
    hostRunTaskOnce(r);
    // A command without a create reaches nothing until its task exists.
    EXPECT_EQ(nullptr, FIELDSTG_createScriptCommand(812));
    EXPECT_EQ(nullptr, FIELDSTG_findScriptCommand(856));
}

TEST_F(Events, TheFieldCommandHaltsShowsShakesAndHoldsVoices) {
    Task* c = FIELDSTG_startCommandTask(TASK_ID_FIELD_COMMAND);
    ASSERT_EQ(c, TASK_REGISTRY.funcs.find(TASK_ID_FIELD_COMMAND, -1, -1));
    // 823 halts on the next update.
    Actor* partner = actor(4, ACTOR_FOLLOWER1);
    partner->control = FIELDSTG_followLeader;
    FIELDSTG_handleFieldCommand(c, 823, 0);
    // The command just notes the request; the partner's control changes in the command task's own
    // update, which then returns to substate 0.
    EXPECT_EQ(FIELDSTG_followLeader, partner->control);
    hostRunTaskOnce(c);
    EXPECT_EQ(FIELDSTG_drainTrail, partner->control);
    EXPECT_EQ(0, c->substate);
    // Groups 100 to 105 hide and show.
    StageTile tiles[4] = {};
    for (int i = 0; i < 3; i++) {
        tiles[i] = StageTile{};
        tiles[i].visible = 1;
        // The middle tile is in group 101, so it shows that hiding and showing group 100 leaves
        // its neighbours alone. The fourth tile stays zeroed as the list's end.
        tiles[i].anim = uint8_t(i == 1 ? 101 : 100);
        tiles[i].margin = 64;
    }
    FIELDSTG_state.objects = tiles;
    FIELDSTG_handleFieldCommand(c, 845, 0);
    EXPECT_EQ(0, tiles[0].visible);
    EXPECT_EQ(1, tiles[1].visible);
    EXPECT_EQ(0, tiles[2].visible);
    FIELDSTG_handleFieldCommand(c, 851, 0);
    EXPECT_EQ(1, tiles[0].visible);
    EXPECT_EQ(1, tiles[2].visible);
    // Held voices: the last one started is the one keyed off.
    gVoice = 40;
    FIELDSTG_handleFieldCommand(c, 870, 0);
    FIELDSTG_handleFieldCommand(c, 880, 0);
    FIELDSTG_handleFieldCommand(c, 871, 0);
    EXPECT_EQ((std::vector<std::string>{"playSound 0xA10C703C", "playSound 0xA0045EC9", "keyOff 0xA10C703C 42"}),
              gCalls);
    // 824 without an icon only logs that it has none; 886 asks the hidden
    // spots for an event spot (none on this stage: nothing happens; the
    // search itself is the spots' own test).
    testing::internal::CaptureStderr();
    FIELDSTG_handleFieldCommand(c, 824, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[field] the player icon was asked to play"),
              std::string::npos);
    FIELDSTG_handleFieldCommand(c, 886, 0);
    // Without a command task the number is ignored. Otherwise 869 would have added a sound to the
    // three above.
    FIELDSTG_handleFieldCommand(nullptr, 869, 0);
    EXPECT_EQ(3u, gCalls.size());
}

TEST_F(Events, WaitHelpersMoveTheCounterOnce) {
    int32_t step = 0;
    // Twenty-nine calls leave the step alone and the thirtieth moves it.
    for (int i = 1; i < 30; i++) FIELDSTG_waitScriptTime(30, &step);
    EXPECT_EQ(0, step);
    FIELDSTG_waitScriptTime(30, &step);
    EXPECT_EQ(1, step);
    // A wait of 0 is over in the call that asks for it, and the count of the last wait has not
    // carried over.
    FIELDSTG_waitScriptTime(0, &step);
    EXPECT_EQ(2, step);
    // No such actor: the counter stays.
    FIELDSTG_waitAnimDone(9, &step);
    FIELDSTG_waitWalkDone(9, &step);
    EXPECT_EQ(2, step);
    Actor* a = actor(9, ACTOR_CHARACTER);
    // The actor walks but has no animation left, so of the two waits just the second moves the
    // step, from 2 to 3.
    a->walks = 1;
    FIELDSTG_waitWalkDone(9, &step);
    FIELDSTG_waitAnimDone(9, &step);
    EXPECT_EQ(3, step);
    a->scriptFlag = 1;
    actor(2, ACTOR_CHARACTER)->scriptFlag = 1;
    FIELDSTG_clearScriptFlag();
    // actors[1] is the one made with character 2, so the clearing went beyond the first actor.
    EXPECT_EQ(0, actors[1]->scriptFlag);
}

// The cases (159, 171) and (160, 172) are one unit apart in x and y and give types 2 and 0, so
// they hold the border tightly. The facing counts as well: on the left, facing 4 at (100, 100)
// gives type 3 while the other facings listed give 2.
TEST(Speech, TalkBoxTypesFollowTheSpeakersPlace) {
    struct Case {
        int32_t x, y, dir, type;
    } cases[] = {{200, 100, 0, 1}, {200, 180, 4, 0}, {100, 150, 2, 2}, {100, 100, 4, 3},
                 {159, 171, 7, 2}, {160, 172, 3, 0}, {160, 120, 6, 1}, {10, 200, 5, 2}};
    for (const Case& c : cases) EXPECT_EQ(c.type, FIELDSTG_talkType(c.x, c.y, c.dir)) << c.x << " " << c.y << " " << c.dir;
}

TEST_F(Events, TheTweenOpensInElevenAndClosesInSix) {
    PanelAnim t = {10, 0, 0, 0};
    FIELDSTG_tweenStart(&t, 1);
    // 4096 / 10 rounded down. Ten steps reach 4090, so an eleventh update is needed, and the level
    // is cut off at 4096 instead of reaching 4499.
    EXPECT_EQ(409, t.step);
    // Starts at 1 because the update that reports the end leaves the loop without being counted.
    int updates = 1;
    while (!FIELDSTG_tweenUpdate(&t)) updates++;
    EXPECT_EQ(11, updates);
    EXPECT_EQ(4096, t.level);
    FIELDSTG_tweenStart(&t, 0);
    for (updates = 1; !FIELDSTG_tweenUpdate(&t);) updates++;
    // Closing uses a larger step than opening: six updates for 4096 need at least 683 each.
    EXPECT_EQ(6, updates);
    EXPECT_EQ(0, t.level);
    // 4096 / 100000 would round down to a step of 0 and the tween would not move.
    t.duration = 100000;  // clamped: it still ends
    FIELDSTG_tweenStart(&t, 1);
    EXPECT_EQ(1, t.step);
    EXPECT_EQ((std::vector<std::string>{"playSound 0x40019", "playSound 0x4001A", "playSound 0x40019"}), gCalls);
}

TEST_F(Events, TriggerFacingsTypesAndListEnd) {
    StageSlot slots[4] = {};
    Triggers t = playerTriggers(slots, {SLOT_DEPTH, SLOT_EXIT, SLOT_OFF});
    Actor* p = t.actor;
    // The exit is found from its own facing and the one on either side. Facings wrap at 8, so the
    // neighbours of 0 are 7 and 1.
    gCell = 1;  // slot 1, facing 0
    for (int dir = 0; dir < 8; dir++) {
        p->dir = dir;
        EXPECT_EQ(dir == 7 || dir == 0 || dir == 1 ? 1 : 0, FIELDSTG_findTrigger(&t)) << dir;
    }
    for (int dir = 0; dir < 8; dir++) {
        p->dir = dir;
        // The cell's facing matches the player's in every round, so a refusal can come from the
        // slot's type alone.
        gCell = 2 | (dir << 5);
        EXPECT_EQ(0, FIELDSTG_findTrigger(&t)) << "type 15 from " << dir;
        // The opposite facing is used, the worst case for a slot that minds it: 0 gives 4, 5 gives
        // 1. For dir 4 it would be 0, which with slot 0 makes a cell of 0, meaning no trigger at
        // all, so facing 1 stands in.
        gCell = (dir == 4 ? 1 : (dir + 4) & 7) << 5;  // slot 0 (depth) from anywhere
        EXPECT_EQ(1, FIELDSTG_findTrigger(&t)) << "depth from " << dir;
    }
    gCell = 3;  // the list's type-0 end is a slot of type 0
    p->dir = 0;
    EXPECT_EQ(1, FIELDSTG_findTrigger(&t));
    gCell = 4;  // past it: none
    EXPECT_EQ(0, FIELDSTG_findTrigger(&t));
    // Two facings share a balloon: 0 and 1 give 6, 2 and 3 give 7, 5 gives 8, 6 and 7 give 9.
    // Facing 4 would come to 8 by that rule but has 10 of its own.
    for (int f = 0; f < 8; f++)
        EXPECT_EQ(f == 4 ? 10 : 6 + f / 2, FIELDSTG_slotBalloonAnim(SLOT_EXIT, f));
}

// A slot area a mod gave is looked at before the map's trigger cell: inside
// it the slot is found whatever the player faces (or only towards the area's
// facing); outside it the cell answers as before.
TEST_F(Events, ASlotAreaIsAskedBeforeTheMapCell) {
    StageSlot slots[4] = {};
    Triggers t = playerTriggers(slots, {SLOT_DEPTH, SLOT_EXIT, SLOT_EXIT});
    Actor* p = t.actor;
    // No trigger in the map, so whatever is found next comes from the areas.
    gCell = 0;
    // Slot 2, a 10 by 10 area from (100, 50), with -1 for any facing. The next one is for slot 1
    // and wants facing 0.
    pcSlotAreaAdd(PcSlotArea{2, 100, 50, 10, 10, -1});
    pcSlotAreaAdd(PcSlotArea{1, 200, 50, 10, 10, 0});
    p->pos.x = 105 * 256;
    // 59 is the last row inside: the area covers 50 to 59.
    p->pos.y = 59 * 256;
    for (int dir = 0; dir < 8; dir++) {
        p->dir = dir;
        // Cleared in each round, so that the index checked below is the one this search wrote.
        t.index = -1;
        EXPECT_EQ(1, FIELDSTG_findTrigger(&t)) << dir;
        EXPECT_EQ(2, t.index);
    }
    // 209 is the last column of the second area. Its facing follows the same rule as a cell's: 0
    // and its two neighbours.
    p->pos.x = 209 * 256;
    for (int dir = 0; dir < 8; dir++) {
        p->dir = dir;
        EXPECT_EQ(dir == 7 || dir == 0 || dir == 1 ? 1 : 0, FIELDSTG_findTrigger(&t)) << dir;
        EXPECT_EQ(1, t.index);
    }
    p->pos.x = 210 * 256;  // the right edge is outside: the empty cell answers
    p->dir = 0;
    EXPECT_EQ(0, FIELDSTG_findTrigger(&t));
    gCell = 1;
    EXPECT_EQ(1, FIELDSTG_findTrigger(&t));
}

TEST_F(Events, TriggersActOfferAndSetOff) {
    Actor* p = actor(2, ACTOR_PLAYER);
    p->dir = 0;
    StageSlot slots[4] = {};
    slots[0] = StageSlot{{0xFFFF, 0, 0xFFFF, 0}, SLOT_DEPTH, 6, 0, 0, 0, 0, 0, 0};
    // The values checked at the end come from this row: next mode 0x0212, place 766, 165, hidden
    // group 3, and 9 and 4 for the game's place and its argument.
    slots[1] = StageSlot{{0xFFFF, 0, 0xFFFF, 0}, SLOT_EXIT, 0x0212, 766, 165, 1, 3, 9, 4};
    StageTile tiles[4] = {};
    for (int i = 0; i < 3; i++) tiles[i] = StageTile{1, uint8_t(i == 1 ? 2 : 3), 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    FIELDSTG_state.objects = tiles;
    FIELDSTG_state.slots = slots;
    Task* task = FIELDSTG_createTriggers(0, slots);
    // The depth slot acts on every frame the player stands in it.
    gCell = 0 | (1 << 5);
    for (int f = 0; f < 3; f++) {
        // Reset before each update; otherwise the 6 written once would look like a slot that acts
        // on every frame.
        p->depth = 1;
        hostRunTaskOnce(task);
        EXPECT_EQ(f == 0 ? 1 : 6, p->depth) << f;  // the first frame finds the player
    }
    EXPECT_EQ(6, GAME.playerDepth);
    // A slot that acts by standing in it is not offered, so the task stays in substate 0 and makes
    // no balloon.
    EXPECT_EQ(0, task->substate);
    // An exit is offered with a balloon; a press while busy does nothing.
    gCell = 1;
    hostRunTaskOnce(task);
    EXPECT_EQ(1, task->substate);
    Task* balloon = task->children[TRIGGER_CHILD_BALLOON];
    ASSERT_NE(nullptr, balloon);
    // The balloon's row for an exit with facing 0, the first of the values tested for
    // FIELDSTG_slotBalloonAnim.
    EXPECT_EQ(6, balloon->key2);
    EXPECT_EQ(balloon, TASK_REGISTRY.funcs.find(TASK_ID_TRIGGER_BALLOON, -1, -1));
    FIELDSTG_state.busy = 1;
    gPressed = TRIGGER_PRESS;
    hostRunTaskOnce(task);
    EXPECT_EQ(1, task->substate);
    EXPECT_EQ(TASK_RUNNING, field->state);
    // The press is still held, so ending the busy state is the one thing that changes between the
    // refused update and the one that works.
    FIELDSTG_state.busy = 0;
    // The press sets the exit off: walk on, leave, hide anim 3, set the place.
    hostRunTaskOnce(task);
    EXPECT_EQ(2, task->substate);
    EXPECT_EQ(nullptr, task->children[TRIGGER_CHILD_BALLOON]);
    // The sound is the balloon's opening, made once; the refused press added nothing.
    EXPECT_EQ((std::vector<std::string>{"playSound 0x40007", "walkInDir 0"}), gCalls);
    const FieldTask* f = reinterpret_cast<FieldTask*>(field);
    EXPECT_EQ(0x0212, f->nextMode);
    EXPECT_EQ(-1, f->nextModeArg);
    EXPECT_EQ(766 << 8, FIELDSTG_state.defaultStart.x);
    EXPECT_EQ(165 << 8, FIELDSTG_state.defaultStart.y);
    // The tiles with anim 3 are hidden, the one with anim 2 between them is not.
    EXPECT_EQ(0, tiles[0].visible);
    EXPECT_EQ(1, tiles[1].visible);
    EXPECT_EQ(0, tiles[2].visible);
    EXPECT_EQ(9, GAME.place);
    EXPECT_EQ(4, GAME.placeArg);
    TASK_REGISTRY.funcs.kill(task);
}

std::vector<int32_t> gMapLevels;
void recordMapLevel(int32_t level) { gMapLevels.push_back(level); }

TEST_F(Events, AMapLevelSlotActsEveryFrame) {
    Actor* p = actor(2, ACTOR_PLAYER);
    p->dir = 0;
    StageSlot slots[2] = {};
    slots[0] = StageSlot{{0xFFFF, 0, 0xFFFF, 0}, SLOT_MAP_LEVEL, 3, 0, 0, 0, 0, 0, 0};
    FIELDSTG_state.slots = slots;
    // Put back with the rest of the map struct in TearDown.
    FIELDSTG_map.setMap = recordMapLevel;
    gMapLevels.clear();
    Task* task = FIELDSTG_createTriggers(0, slots);
    gCell = 0 | (5 << 5);  // from any facing
    for (int f = 0; f < 4; f++) {
        hostRunTaskOnce(task);
        // One call for each update after the first, with no check whether the level is already
        // set.
        EXPECT_EQ((size_t)(f == 0 ? 0 : f), gMapLevels.size()) << f;  // the first frame finds the player
    }
    EXPECT_EQ((std::vector<int32_t>{3, 3, 3}), gMapLevels);
    EXPECT_EQ(0, task->substate);
    TASK_REGISTRY.funcs.kill(task);
}

// A modded object list may lack its end record: hiding, showing, searching,
// counting and the exit's hidden group all stop at the installed list's end.
TEST_F(Events, AnObjectListWithoutItsEndIsReadNoFurther) {
    // Frame cycles of 0 to 3, one step a frame.
    StageTile tiles[2] = {StageTile{1, 100, 64, 0, 0, 1, 0, 3, 0, 0, 10, 10, 0, 0},
                          StageTile{1, 100, 64, 0, 0, 1, 0, 3, 0, 0, 20, 20, 0, 0}};
    FieldImages images = {};
    FieldActorEntry* characters[1] = {nullptr};
    // A known row with its lists replaced. The object list is exactly two records long, so reading
    // a third would leave the installed memory.
    FieldStageRow row = *stageKnownRow(780);
    row.lists[FL_OBJECTS] = FieldBlob{tiles, sizeof tiles};
    row.lists[FL_IMAGES] = FieldBlob{&images, sizeof images};
    row.lists[FL_ACTORS] = FieldBlob{characters, sizeof characters};
    const int16_t words[] = {0};
    FieldEvent list[1] = {{-1, nullptr, 0, nullptr, nullptr}};
    row.lists[FL_EVENTS] = FieldBlob{list, sizeof list};
    row.lists[FL_SCRIPTS] = FieldBlob{words, sizeof words};
    FieldData data = {};
    data.stages = &row;
    data.stageCount = 1;
    char why[200];
    ASSERT_EQ(0, fieldDataInstall(&data, why, sizeof why)) << why;
    // The rest of the test uses the installed copy and not `tiles`: the length is known for that
    // list, and the found pointers are compared with it.
    StageTile* objects = static_cast<StageTile*>(fieldDataStage(780)->working[FL_OBJECTS]);
    FIELDSTG_state.objects = objects;
    EXPECT_EQ(2, FIELDSTG_objectCount(objects));
    Task* c = FIELDSTG_startCommandTask(TASK_ID_FIELD_COMMAND);
    FIELDSTG_handleFieldCommand(c, 845, 0);
    EXPECT_EQ(0, objects[0].visible + objects[1].visible);
    FIELDSTG_handleFieldCommand(c, 851, 0);
    EXPECT_EQ(2, objects[0].visible + objects[1].visible);
    std::vector<StageTile*> found;
    // FIELDSTG_findNextObject has no argument: it goes on from the last search, so the two calls
    // belong together and another search between them would change the result.
    for (StageTile* t = FIELDSTG_findObject(100); t; t = FIELDSTG_findNextObject()) found.push_back(t);
    EXPECT_EQ((std::vector<StageTile*>{&objects[0], &objects[1]}), found);
    EXPECT_EQ(nullptr, FIELDSTG_findNextObject());
    EXPECT_EQ(nullptr, FIELDSTG_findObject(7));
    // An exit that hides the group.
    Actor* p = actor(2, ACTOR_PLAYER);
    p->dir = 0;
    StageSlot slots[3] = {};
    slots[0].type = SLOT_OFF;
    slots[1] = StageSlot{{0xFFFF, 0, 0xFFFF, 0}, SLOT_EXIT, 0x0212, 766, 165, 0, 100, 9, 4};
    FIELDSTG_state.slots = slots;
    Task* triggers = FIELDSTG_createTriggers(0, slots);
    gCell = 1;
    hostRunTaskOnce(triggers);
    gPressed = TRIGGER_PRESS;
    // The run before found the player; these two offer the exit and then take the press.
    hostRunTaskOnce(hostRunTaskOnce(triggers));
    EXPECT_EQ(2, triggers->substate);
    EXPECT_EQ(0, objects[0].visible + objects[1].visible);
    // The stage's map objects cycle just the two (hidden ones stay still).
    objects[1].visible = 1;
    ASSERT_NE(nullptr, packetTestLayer(FIELD_LAYER_MAP));
    Task* shown = hostRunTaskOnce(FIELDSTG_createMapObjects(0, objects));
    // The second update steps the frames: the visible object goes from 0 to 1, the hidden one
    // stays at 0.
    hostRunTaskOnce(shown);
    EXPECT_EQ(0, objects[0].frame);
    EXPECT_EQ(1, objects[1].frame);
    // The tasks go before the packet buffers are released at the end.
    TASK_REGISTRY.funcs.kill(shown);
    TASK_REGISTRY.funcs.kill(triggers);
    TASK_REGISTRY.funcs.kill(c);
    // The layer's memory goes with the fixture's mode heap, after the tasks.
    GFX.funcs.reset();
    GFX.funcs.freePrimBuffers();
}

TEST_F(Events, AnOfferedBalloonClosesAndReopens) {
    Actor* p = actor(2, ACTOR_PLAYER);
    p->dir = 2;
    StageSlot slots[3] = {};
    slots[0].type = SLOT_DEPTH;
    slots[1] = StageSlot{{0xFFFF, 0, 0xFFFF, 0}, SLOT_CLIMB_UP, 3, 10, 20, 0, 0, 0, 0};
    FIELDSTG_state.slots = slots;
    Task* task = FIELDSTG_createTriggers(0, slots);
    gCell = 1 | (2 << 5);
    // The first update finds the player, the second offers the slot and makes the balloon.
    hostRunTaskOnce(task);
    hostRunTaskOnce(task);
    Task* balloon = task->children[TRIGGER_CHILD_BALLOON];
    ASSERT_NE(nullptr, balloon);
    EXPECT_EQ(2, balloon->key2);
    gCell = 0;
    hostRunTaskOnce(task);
    // Leaving the slot starts the closing but keeps the balloon as the task's child, which lets
    // the next update turn the same one round.
    EXPECT_EQ(TASK_LEAVING, balloon->state);
    gCell = 1 | (2 << 5);
    hostRunTaskOnce(task);
    EXPECT_EQ(balloon, task->children[TRIGGER_CHILD_BALLOON]);
    EXPECT_EQ(TASK_RUNNING, balloon->state);
    gPressed = TRIGGER_PRESS;
    hostRunTaskOnce(task);
    // A single balloon sound although it opened twice: reopening is silent. The climb gets the
    // facing 2 and the slot's 10 and 20.
    EXPECT_EQ((std::vector<std::string>{"playSound 0x40007", "climbUp 2 10 20"}), gCalls);
    TASK_REGISTRY.funcs.kill(task);
}

TEST_F(Events, BalloonsPopPauseAndClose) {
    Actor* p = actor(2, ACTOR_PLAYER);
    testing::internal::CaptureStderr();
    Task* b = FIELDSTG_createBalloon(0, 5, TASK_ID_TRIGGER_BALLOON);
    Balloon* bb = reinterpret_cast<Balloon*>(b);
    // Three frames of growing, five with the menu open (no change), nine more.
    for (int i = 0; i < 3; i++) hostRunTaskOnce(b);
    // The pop count starts at 200 and grows by one an update: 203 after three, 212 after the
    // twelfth, where the balloon reaches substate 2.
    EXPECT_EQ(203, bb->pop);
    FIELDSTG_state.menuOpen = 1;
    for (int i = 0; i < 5; i++) hostRunTaskOnce(b);
    // With the menu open the updates pass without counting, so these five do not bring the end of
    // the growth nearer.
    EXPECT_EQ(203, bb->pop);
    FIELDSTG_state.menuOpen = 0;
    for (int i = 4; i <= 12; i++) {
        hostRunTaskOnce(b);
        EXPECT_EQ(i == 12 ? 2 : 1, b->substate) << i;
    }
    EXPECT_EQ(p, bb->actor);
    EXPECT_EQ(212, bb->pop);
    // Closing goes through the task's own setState, and takes eight updates before the task is
    // marked for destruction.
    b->setState(b, TASK_LEAVING);
    for (int i = 1; i <= 8; i++) {
        hostRunTaskOnce(b);
        EXPECT_EQ(i == 8 ? TASK_DESTROY : TASK_LEAVING, b->state) << i;
    }
    hostRunTaskOnce(b);
    EXPECT_EQ((std::vector<std::string>{"playSound 0x40007"}), gCalls);
    // Script balloons: 807 is quiet and hangs over the named actor; 806
    // before the first update ends it on that update.
    gCalls.clear();
    Actor* other = actor(40, ACTOR_CHARACTER);
    Task* s = FIELDSTG_createPlayerBalloon(805);
    // The sub-command comes before the first update, which is when the balloon looks for its
    // actor; with 807 it takes actor 40 and not the player.
    FIELDSTG_balloonCommand(s, 807, 40);
    EXPECT_EQ(1, s->key2);
    hostRunTaskOnce(s);
    EXPECT_EQ(other, reinterpret_cast<Balloon*>(s)->actor);
    EXPECT_TRUE(gCalls.empty());
    TASK_REGISTRY.funcs.kill(s);
    Task* closed = FIELDSTG_createPlayerBalloon(806);
    FIELDSTG_balloonCommand(closed, 806, 0);
    hostRunTaskOnce(closed);
    EXPECT_EQ(TASK_DESTROY, closed->state);
    // Closed before it ever looked for an actor, so it has none.
    EXPECT_EQ(nullptr, reinterpret_cast<Balloon*>(closed)->actor);
    hostRunTaskOnce(closed);
    testing::internal::GetCapturedStderr();
    // The icon rows step through their pairs.
    Balloon icon = {};
    icon.task.key2 = 1;
    // The first call loads a time of 10 and shows 2. The next ten calls use that time up, still
    // showing 2, and the twelfth moves to the other of the pair, 1.
    EXPECT_EQ(2, FIELDSTG_stepBalloonAnim(&icon));
    EXPECT_EQ(10, icon.time);
    for (int i = 0; i < 10; i++) EXPECT_EQ(2, FIELDSTG_stepBalloonAnim(&icon));
    EXPECT_EQ(1, FIELDSTG_stepBalloonAnim(&icon));
}

}  // namespace

namespace {

uint16_t logicalPress(int32_t logical) {
    // The map is reset first, so the bit found is the default button for this logical number,
    // whatever another test left there. The & 15 keeps the shift inside the 16-bit mask.
    PAD.resetButtonMap(0); return (uint16_t)(1u << (PAD.getButtonBit(0, logical) & 15)); }
uint16_t noRepeat(int32_t) { return 0; }

// Runs the choice until its panel is open and waiting: the number of updates.
int openChoice(Task* choice) {
    int updates = 0;
    // The limit turns a choice that does not open into a wrong count instead of an endless loop.
    while (choice->substate != 2 && updates < 40) {
        hostRunTaskOnce(choice);
        updates++;
    }
    return updates;
}

TEST_F(Events, TheChoiceOpensChoosesClosesAndRunsTheAnswer) {
    // The fixture saves getPressed but not getRepeated, so each choice test restores this one
    // itself.
    uint16_t (*savedRepeated)(int32_t) = PAD.getRepeated;
    PAD.getRepeated = noRepeat;
    const int16_t answer[] = {0x0300, 3, 0};
    // Listed under the number the second answer leads to; the test moves down once before it
    // confirms.
    listEvent(1334, answer);
    testing::internal::CaptureStderr();
    Task* c = FIELDSTG_askChoice0();
    ChoiceTask* choice = reinterpret_cast<ChoiceTask*>(c);
    EXPECT_EQ(13, openChoice(c));  // windows, tween start, 11 tween updates
    EXPECT_EQ(4096, choice->tween.level);
    EXPECT_EQ(1, pcAskPanelReady);  // the answers wait
    // Up on the first answer does nothing; down moves; down again does nothing.
    gCalls.clear();
    // Logical 4 is up, 6 down and 13 confirm.
    gPressed = logicalPress(4);
    hostRunTaskOnce(c);
    EXPECT_EQ(0, choice->selection);
    gPressed = logicalPress(6) | logicalPress(13);  // the move wins over confirm
    hostRunTaskOnce(c);
    EXPECT_EQ(1, choice->selection);
    // Still open: the confirm held in the same update was not taken.
    EXPECT_EQ(2, c->substate);
    gPressed = logicalPress(6);
    hostRunTaskOnce(c);
    gPressed = logicalPress(13);
    hostRunTaskOnce(c);
    gPressed = 0;
    // One sound for the move and one for the confirm; the two moves past an end of the list were
    // silent.
    EXPECT_EQ((std::vector<std::string>{"playSound 0x8004513E", "playSound 0x8004503C"}), gCalls);
    int updates = 0;
    while (c->substate != 3 && updates < 20) {
        hostRunTaskOnce(c);
        updates++;
    }
    EXPECT_EQ(7, updates);  // hide and start closing, then 6 tween updates
    EXPECT_EQ(0, pcAskPanelReady);
    // The event is made in the update after the closing has finished, not during it.
    hostRunTaskOnce(c);
    Task* event = c->children[CHOICE_CHILD_EVENT];
    ASSERT_NE(nullptr, event);
    EXPECT_EQ(1334, reinterpret_cast<EventTask*>(event)->event);
    // The answer's event runs inside the dialog, which ends after it.
    for (updates = 0; c->state != TASK_DESTROY && updates < 20; updates++) hostRunTaskOnce(c);
    EXPECT_EQ(5, updates);  // the wait of 3, the event's end, then the dialog's
    EXPECT_EQ(nullptr, hostRunTaskOnce(c));
    testing::internal::GetCapturedStderr();
    PAD.getRepeated = savedRepeated;
}

TEST_F(Events, TheModsQuestionReportsItsAnswer) {
    uint16_t (*savedRepeated)(int32_t) = PAD.getRepeated;
    PAD.getRepeated = noRepeat;
    // Gives the question the variable "t:q", the name its answer is read back under.
    const int ask = smOpCode(SM_OP_ASK, "t:q", 0, 0);
    ASSERT_GE(ask, 0);
    pcModApply((uint16_t)ask, 1);
    // Takes the pending request, as whoever opens the panel must do before asking.
    ASSERT_EQ(1, pcAskTake());
    testing::internal::CaptureStderr();
    Task* c = FIELDSTG_askChoicePort();
    openChoice(c);
    EXPECT_EQ(1, pcAskPanelReady);
    gPressed = logicalPress(13);
    hostRunTaskOnce(c);
    gPressed = 0;
    for (int i = 0; i < 20 && c->state != TASK_DESTROY; i++) hostRunTaskOnce(c);
    EXPECT_EQ(0, pcAskPanelReady);
    EXPECT_EQ(1, pcAskDone());
    // Confirming without moving picks the first answer, which is stored as 1.
    EXPECT_EQ(1, pcExtVarGet("t:q"));
    EXPECT_EQ(nullptr, hostRunTaskOnce(c));
    testing::internal::GetCapturedStderr();
    // Requests, operations and variables of mods are global and outside the fixture, so they are
    // emptied here for the next test.
    pcAskTake();
    smOpsReset();
    pcExtVarsReset();
    PAD.getRepeated = savedRepeated;
}

}  // namespace
