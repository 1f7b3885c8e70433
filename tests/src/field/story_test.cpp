// The stages' story: every stage with rules entered under each rule's
// conditions and their negations, every end handler run, against a python
// transcription of the tables; the place points and the progress chain.
#include "field/stage_story.h"

#include "engine/conditions.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "field/field_data.h"
#include "field/field_events.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "pc/shim/codec_tools.h"
#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Codes of the conditions that hold for the stage about to be entered. A code left out counts as
// not holding, so an empty set makes each check for value 1 fail and each check for value 0 pass.
std::set<int> gTrue;
std::vector<std::string> gActions;
// The progress last written to the action log. A test that calls a handler sets this equal to
// GAME.progress first, or the old value would be logged as a store.
int32_t gSeenProgress;

// Codes in the order the rules asked for them. SetUp does not empty this list, so a test that
// compares it clears it before each entry.
std::vector<int> gChecked;

int32_t fakeCheck(uint16_t code, uint16_t value) {
    gChecked.push_back(code);
    // Value 1 asks that the code holds, any other value that it does not. With 0x4052 in gTrue,
    // value 1 gives 1 and value 0 gives 0; with it absent the two answers swap.
    return (gTrue.count(code) != 0) == (value == 1);
}

// A store to GAME.progress is a plain write with no hook, so it is found by comparing. Two stores
// with no action between them show as the last one only, and storing the value already seen shows
// nothing.
void notice() {
    if (GAME.progress != gSeenProgress) {
        gActions.push_back("P" + std::to_string(GAME.progress));
        gSeenProgress = GAME.progress;
    }
}
void fakeApply(uint16_t code, uint16_t value) {
    // Asked before the action is logged, so that a progress store made ahead of this action also
    // stands ahead of it in the list.
    notice();
    char line[16];
    // Code 0x1A0A with value 1 becomes "1A0A/1". The longest result is four hex digits, a slash
    // and five decimal digits, which fits the 16 bytes.
    snprintf(line, sizeof line, "%04X/%d", code, value);
    gActions.push_back(line);
}

// The python transcription's lines.
std::string transcription() {
    std::string out;
    // This expectation does not stop the test. If the script fails and gives no lines, the counts
    // at the end of the calling tests fail too.
    EXPECT_EQ(0, codec_test::run("/usr/bin/python3 " + std::string(QZK_SOURCE_DIR) + "/tests/src/field/story_tables.py",
                                 &out));
    return out;
}

const SdSetup* setupOf(int32_t n) {
    // The table ends at the row whose name is null. A number without a row gives null, which
    // callers must check unless they know the stage has a module.
    for (const SdSetup* s = SD_SETUPS; s->name; s++)
        if (s->number == n) return s;
    return nullptr;
}

// A setup row the checks take, with the given events, slots and points.
FieldStageRow rowFor(int32_t n) {
    if (const FieldStageRow* known = stageKnownRow(n)) return *known;
    const StageCatalogRow* c = stageCatalog(n);
    // All eight levels start at -1, and the lines below fill in only those that the stage's
    // catalogue row calls for. A regular form gets 0 at index 0 and 1 at index 7, and a second
    // walk puts 1 at index 1.
    FieldStageRow r = {n, 197, 406, 407, 0, 706, 100, 200, 4, {-1, -1, -1, -1, -1, -1, -1, -1}, {}};
    if (n == 415 || n == 815) r.mapFile = 0;
    if (n == 295 || n == 296) r.soundBank = 31;
    if (c->levelForm != STAGE_LEVELS_NONE) r.levels[0] = 0;
    if (c->levelForm == STAGE_LEVELS_REGULAR) r.levels[7] = 1;
    if (c->levelForm == STAGE_LEVELS_NATIVE) r.levels[4] = 1;
    if (c->secondWalk) r.levels[1] = 1;
    return r;
}

class Story : public ::testing::Test {
  protected:
    // The tests change process-wide globals, so SetUp copies them here and TearDown puts them
    // back; otherwise one test's hooks and progress would leak into the next.
    GameFlags savedFlags = {};
    FieldState savedState = {};
    int32_t savedProgress = 0;
    uint16_t savedPlace = 0, savedPlaceArg = 0;
    // The event list handed to fieldDataInstall points at this vector's storage. As a member it
    // outlives install, which a local vector would not.
    std::vector<FieldEvent> events;
    // Zero bytes lent to the lists that a known row must have but whose content the test does not
    // look at.
    uint8_t filler[4 * sizeof(FieldBattles)] = {};

    void SetUp() override {
        savedFlags = FLAGS_00;
        savedState = FIELDSTG_state;
        savedProgress = GAME.progress;
        savedPlace = GAME.place;
        savedPlaceArg = GAME.placeArg;
        // The originals are saved above before these hooks go in, so TearDown restores the real
        // functions. From here on the rules' answers come from gTrue and the handlers' actions go
        // to gActions.
        FLAGS_00.checkCondition = fakeCheck;
        FLAGS_00.applyAction = fakeApply;
        TASK_REGISTRY.funcs.clear();
        gTrue.clear();
        gActions.clear();
    }
    void TearDown() override {
        TASK_REGISTRY.funcs.clear();
        fieldDataClear();
        // Restored after fieldDataClear, so whatever the clear changes in these globals is
        // overwritten by the saved copies.
        FLAGS_00 = savedFlags;
        FIELDSTG_state = savedState;
        GAME.progress = savedProgress;
        GAME.place = savedPlace;
        GAME.placeArg = savedPlaceArg;
        HEAP.freeByTag(HEAP_TAG_MODE);
    }

    // Installs stage n with an event row for each id (and the lists its
    // setup must have, or the ones given).
    void install(int32_t n, const std::vector<int>& ids, FieldBlob slots = {}, FieldBlob points = {},
                 FieldBlob objects = {}) {
        events.clear();
        for (int id : ids) events.push_back(FieldEvent{id, nullptr, 0, nullptr, nullptr});
        // Id -1 ends the list, and endOf stops there. The size given below counts this row as
        // well.
        events.push_back(FieldEvent{-1, nullptr, 0, nullptr, nullptr});
        FieldStageRow row = rowFor(n);
        // Without ids the row keeps its own event entry, so a test that only cares about slots or
        // objects can pass an empty list.
        if (!ids.empty()) row.lists[FL_EVENTS] = FieldBlob{events.data(), events.size() * sizeof(FieldEvent)};
        if (stageKnownRow(n)) {
            for (int l : {FL_OBJECTS, FL_IMAGES, FL_ACTORS}) row.lists[l] = FieldBlob{filler, sizeof filler};
            if (n != 780) row.lists[FL_SLOTS] = FieldBlob{filler, sizeof filler};
            if (n == 376 || n == 825) row.lists[FL_BATTLES] = FieldBlob{filler, sizeof filler};
        }
        // Lists given by the test replace the filler set just above, so these lines must come
        // last. A blob of size 0 means "not given".
        if (slots.size) row.lists[FL_SLOTS] = slots;
        if (points.size) row.lists[FL_PLACE_POINTS] = points;
        if (objects.size) row.lists[FL_OBJECTS] = objects;
        FieldData data = {};
        data.stages = &row;
        data.stageCount = 1;
        char why[200] = "";
        // A failed assertion returns from install only. The calling test goes on, with the stage
        // not installed.
        ASSERT_EQ(0, fieldDataInstall(&data, why, sizeof why)) << n << ": " << why;
    }

    // Enters stage n and runs its story task's first frame: what each child
    // slot holds.
    std::string enter(int32_t n, Task** keep = nullptr) {
        const SdSetup* s = setupOf(n);
        if (!s) return "no module";
        // start gives the stage's task without running it; the update call below is made by hand,
        // so exactly one frame of the story runs.
        Task* story = s->start(nullptr);
        if (!story) return "no task";
        story->update(story, story->children);
        // One word for each child slot, in slot order: "E" and the number for an event task, "T"
        // for another task, "-" for an empty slot. "T - - T T - E981" has seven slots with event
        // 981 in the last. A task without slots gives an empty string.
        std::string got;
        for (int32_t i = 0; i < story->childCount; i++) {
            Task* c = story->children[i];
            if (!got.empty()) got += " ";
            if (!c)
                got += "-";
            else if (c->update == FIELDSTG_runEvent)
                got += "E" + std::to_string(reinterpret_cast<EventTask*>(c)->event);
            else
                got += "T";
        }
        EXPECT_EQ(TASK_RUNNING, story->state) << n;
        // With keep the caller owns the task and must destroy it; otherwise it is destroyed here,
        // and only the globals it changed can still be looked at.
        if (keep)
            *keep = story;
        else
            destroyTask(story);
        return got;
    }

    void (*endOf(int32_t id))() {
        // install writes null handlers, so the stage's setup has to run before this can find one.
        // Null means either that the id is not listed or that its handler is not filled in.
        for (FieldEvent* e = FIELDSTG_state.events; e && e->id != -1; e++)
            if (e->id == id) return e->end;
        return nullptr;
    }
};

TEST_F(Story, EveryStageAndHandlerMatchesTheTranscription) {
    std::istringstream in(transcription());
    std::string line;
    int frames = 0, handlers = 0;
    int32_t installed = -1;
    std::vector<int> ids;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string kind;
        int32_t stage;
        l >> kind >> stage;
        if (kind == "L") continue;  // the place lists, checked below
        // A V line carries the event ids of the stage and installs nothing. The next F or handler
        // line does that with these ids, so the V line has to come before them.
        if (kind == "V") {
            ids.clear();
            for (int id; l >> id;) ids.push_back(id);
            continue;
        }
        // Installing once per stage lets all of its lines share one installation. A new id list
        // for the stage already installed would have no effect.
        if (installed != stage) {
            install(stage, ids);
            installed = stage;
        }
        // The expected text starts after the three characters of " = ".
        const std::string expect = line.substr(line.find(" = ") + 3);
        if (kind == "F") {
            int32_t progress;
            std::string codes;
            l >> progress >> codes;
            gTrue.clear();
            // "-" stands for no codes. Otherwise each code is four hex digits followed by one
            // separator, hence the step of 5: the second code starts at character 5, the third at
            // 10.
            if (codes != "-")
                for (size_t at = 0; at < codes.size(); at += 5) gTrue.insert(std::stoi(codes.substr(at, 4), nullptr, 16));
            GAME.progress = progress;
            const std::string got = enter(stage);
            EXPECT_EQ(expect, got) << line;
            std::istringstream slots(got);
            int started = 0;
            // Counts the slots that hold an event; tasks of other kinds may stand beside it in any
            // number.
            for (std::string slot; slots >> slot;) started += slot[0] == 'E';
            EXPECT_LE(started, 1) << line << ": at most one event an entry";
            frames++;
        } else {
            int32_t id;
            l >> id;
            const SdSetup* s = setupOf(stage);
            ASSERT_NE(nullptr, s) << line;
            s->setup();
            void (*end)() = endOf(id);
            ASSERT_NE(nullptr, end) << line;
            gActions.clear();
            // Both start at -7 so that the comparison in notice sees the handler's store, even a
            // store of 0.
            GAME.progress = gSeenProgress = -7;
            end();
            // Catches a store made after the handler's last action, or by a handler that applies
            // no action.
            notice();
            std::string got;
            for (const std::string& a : gActions) got += (got.empty() ? "" : " ") + a;
            EXPECT_EQ(expect, got) << line;
            handlers++;
        }
    }
    // The counts catch a transcription that came back empty or cut short, which the loop alone
    // would pass without a complaint.
    EXPECT_GT(frames, 300);
    EXPECT_EQ(250, handlers);  // 246 handlers; two of them end three events each
}

TEST_F(Story, RulesRunOnceAndOnlyOnTheFirstFrame) {
    install(521, {750, 751});
    GAME.progress = 28;
    EXPECT_EQ("-", enter(521));
    Task* story = nullptr;
    EXPECT_EQ("-", enter(521, &story));
    gTrue.insert(0x4052);  // set while on the stage: nothing until re-entry
    // The second frame of the same task. The condition for event 751 now holds, but slot 0 must
    // stay empty because the rules were judged on the first frame.
    story->update(story, story->children);
    EXPECT_EQ(nullptr, story->children[0]);
    destroyTask(story);
    EXPECT_EQ("E751", enter(521));
}

// Cases where a state no single rule describes picks one rule of a chain.
TEST_F(Story, ChainsPickOneRuleWhereSeveralCouldRun) {
    // At 212 the codes are tried in order: with 0x7000 set event 10 starts, without it 0x7001
    // gives event 11. At 311 the step from progress 39 to 40 empties the last slot and puts a task
    // in the one before it.
    const struct {
        int32_t stage, progress;
        std::set<int> flags;
        const char* slots;
    } cases[] = {
        {395, 5, {0x1A27}, "E80"},  // 1305's conditions hold too, but its rule is the chain's else
        {395, 5, {0x1A27, 0x4011}, "E1305"},
        {212, 2, {0x7000, 0x7001, 0x7002}, "E10"},
        {212, 2, {0x7001, 0x7002}, "E11"},
        {750, 32, {0x4066, 0x4046}, "T T E886"},
        {750, 32, {0x4066}, "T T E886"},
        {750, 32, {}, "T T E860"},
        {780, 27, {}, "E742 T T"},
        {311, 39, {}, "T - - T T - E981"},
        {311, 40, {}, "T - - T T T -"},
        {820, 41, {0x4074, 0x4075}, "- T T T T"},
    };
    for (const auto& c : cases) {
        // One id list serves all the cases, and holds each event that an expected string names.
        install(c.stage, {10, 11, 12, 80, 742, 860, 886, 981, 1305});
        GAME.progress = c.progress;
        gTrue = c.flags;
        EXPECT_EQ(c.slots, enter(c.stage)) << c.stage << " at " << c.progress;
    }
}

// Conditions are asked left to right, a rule stopping at the first that
// fails and an else rule not asked once its chain ran: the special
// conditions of 212 are checks with effects of their own.
TEST_F(Story, ConditionsAreAskedInOrderAndNoFurther) {
    install(212, {10, 11, 12});
    GAME.progress = 2;
    gChecked.clear();
    EXPECT_EQ("-", enter(212));
    // With nothing set, each of the three rules fails at its own code and passes control to the
    // next, so all three codes are asked.
    EXPECT_EQ((std::vector<int>{0x7000, 0x7001, 0x7002}), gChecked);
    gTrue = {0x7001};
    gChecked.clear();
    EXPECT_EQ("E11", enter(212));
    // 0x7000 fails, 0x7001 holds and event 11 starts, which ends the chain: 0x7002 is not asked.
    EXPECT_EQ((std::vector<int>{0x7000, 0x7001}), gChecked);
    GAME.progress = 13;  // the progress fails first in every rule but the last
    gTrue.clear();
    gChecked.clear();
    EXPECT_EQ("-", enter(212));
    // A progress comparison does not go through the check hook and leaves no trace here, so the
    // one code listed belongs to the last rule.
    EXPECT_EQ((std::vector<int>{0x1C0D}), gChecked);
}

// The map-object switches, over the objects before the first of margin 0:
// 421 cycles its objects of animation 1 by flag 0x1A0A, 320 hides its
// objects of animation 10 once the progress is above 21.
TEST_F(Story, MapObjectSwitchesStopAtTheListsEnd) {
    // anims is the input; cycles and visible are what must be there after the entry. Each object
    // starts with cycle 3 and visible 1. Object 3 has the animation the stage looks for but lies
    // behind the end at object 2, so it must keep both.
    const struct {
        int32_t stage, progress;
        std::set<int> flags;
        uint8_t anims[4], cycles[4], visible[4];
    } cases[] = {
        {421, 0, {0x1A0A}, {1, 2, 0, 1}, {1, 3, 3, 3}, {1, 1, 1, 1}},
        {421, 0, {}, {1, 2, 0, 1}, {0, 3, 3, 3}, {1, 1, 1, 1}},
        {320, 21, {}, {10, 2, 0, 10}, {3, 3, 3, 3}, {1, 1, 1, 1}},
        {320, 22, {}, {10, 2, 0, 10}, {3, 3, 3, 3}, {0, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        StageTile objects[4] = {};
        for (int i = 0; i < 4; i++) {
            objects[i].visible = 1;
            objects[i].anim = c.anims[i];
            objects[i].margin = i == 2 ? 0 : 8;  // the list ends at the third
            objects[i].cycle = 3;
        }
        install(c.stage, {}, {}, {}, FieldBlob{objects, sizeof objects});
        GAME.progress = c.progress;
        gTrue = c.flags;
        enter(c.stage);
        // Read from the installed state, which is still there although enter has already destroyed
        // the story task.
        const StageTile* got = FIELDSTG_state.objects;
        ASSERT_NE(nullptr, got);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(c.cycles[i], got[i].cycle) << c.stage << " at " << c.progress << ", object " << i;
            EXPECT_EQ(c.visible[i], got[i].visible) << c.stage << " at " << c.progress << ", object " << i;
        }
    }
}

TEST_F(Story, AnEventMissingFromTheListStartsNothing) {
    install(521, {750});
    GAME.progress = 28;
    // This condition selects event 751, and the list holds only 750.
    gTrue.insert(0x4052);
    Task* story = nullptr;
    enter(521, &story);
    ASSERT_NE(nullptr, story->children[0]);
    // The slot does get a task, but one already marked for destruction, which is why the line
    // above expects it not to be null.
    EXPECT_EQ(TASK_DESTROY, story->children[0]->state);
    destroyTask(story);
}

TEST_F(Story, ASlotTheTaskLacksKeepsNothing) {
    // The last argument is the room for children in bytes: one pointer makes a task with the
    // single slot 0.
    Task* story = createTask(stageUpdateCommon, sizeof(StageTask), (int32_t)sizeof(Task*));
    Task* other = createTask(stageUpdateCommon, sizeof(StageTask), 0);
    // stageKeepChild takes over the child even when it refuses it, so the test must not destroy
    // other itself.
    stageKeepChild(story, 3, other);  // destroyed, not written past the array
    EXPECT_EQ(nullptr, story->children[0]);
    stageKeepChild(story, 0, nullptr);
    EXPECT_EQ(nullptr, story->children[0]);
    destroyTask(story);
}

// The progress chain: each value stored by its handler starts the events of
// the stages that wait for it; where the next value's event is the one the
// last entry started, that event is run to its end.
TEST_F(Story, TheProgressChainRunsFrom0To45) {
    // One step: the event of a stage and the progress its handler stores, then the stage entered
    // with that progress. A nextStage of 0 enters nothing, and a nextEvent of -1 enters the stage
    // without expecting an event.
    struct Link {
        int stage, event, stores;
        int nextStage, nextEvent;
        int flag = 0;  // set for the next stage's rule
    };
    // The stored values rise by one from 0 to 41 and then go to 43 and 45; no link here stores 42
    // or 44.
    const Link chain[] = {{780, 0, 0, 785, 1},       {785, 1, 1, 225, 5},       {225, 5, 2, 200, -1},
                          {212, 10, 3, 200, 50},     {200, 52, 4, 420, 71, 0x4012},     {420, 71, 5, 395, 80},
                          {410, 90, 6, 440, 152},    {440, 152, 7, 480, 171, 0x4000},   {480, 171, 8, 475, 181},
                          {380, 205, 9, 475, -1},    {475, 230, 10, 520, -1},   {520, 261, 11, 285, 272, 0x4005},
                          {212, 273, 12, 0, 0},      {237, 300, 13, 285, 340, 0x4005},  {212, 352, 14, 455, -1},
                          {460, 370, 15, 680, 412},  {685, 413, 16, 575, 422},  {655, 431, 17, 580, 440},
                          {605, 511, 18, 580, 520},  {615, 531, 19, 620, 532},  {620, 534, 20, 620, -1},
                          {620, 551, 21, 625, 552},  {325, 560, 22, 305, -1},   {305, 661, 23, 780, 684},
                          {210, 685, 24, 0, 0},      {685, 690, 25, 0, 0},      {520, 695, 26, 545, -1},
                          {545, 711, 27, 780, 742},  {421, 743, 28, 521, -1},   {521, 751, 29, 0, 0},
                          {526, 760, 30, 755, -1},   {755, 781, 31, 0, 0},      {750, 820, 32, 780, 885},
                          {750, 886, 33, 305, 890},  {305, 893, 34, 676, -1},   {676, 901, 35, 756, -1},
                          {756, 911, 36, 206, 921},  {206, 922, 37, 306, 930},  {226, 935, 38, 310, 961},
                          {310, 961, 39, 780, 971},  {311, 982, 40, 0, 0},      {810, 1035, 41, 820, 1060},
                          {820, 1080, 43, 780, 1500}, {780, 1500, 45, 0, 0}};
    // The field runs, so events run; each ends at once, as a script that
    // only ends would, and its handler runs as the runner ends it.
    Task* field = createTaskWithId(nullptr, sizeof(FieldTask), 0, TASK_ID_FIELD);
    field->state = TASK_RUNNING;
    Task* story = nullptr;  // the stage last entered, its event in its slots
    int32_t storyStage = 0, walked = 0;
    for (const Link& k : chain) {
        Task** slot = nullptr;
        // Looks for this link's event among the children of the stage entered last. It is found
        // when the previous link's nextStage and nextEvent equal this link's stage and event, as
        // with 785 and 1 in the first two links.
        for (int32_t i = 0; story && storyStage == k.stage && i < story->childCount && !slot; i++) {
            Task* c = story->children[i];
            if (c && c->update == FIELDSTG_runEvent && reinterpret_cast<EventTask*>(c)->event == k.event)
                slot = &story->children[i];
        }
        Task* started = nullptr;
        if (slot) {
            walked++;  // the event the last entry started stores this value
        } else {
            install(k.stage, {k.event});
            // The setup must come before the event starts, since it fills in the end handlers that
            // install left null.
            setupOf(k.stage)->setup();
            started = FIELDSTG_startEvent(k.event);
            // Pointing at the local variable lets both cases share the run loop below.
            slot = &started;
        }
        // -1 is stored by no link, so a handler that stores 0, as the first one does, can still be
        // told from one that stores nothing.
        GAME.progress = -1;
        // The result goes back into the slot, which becomes null once the event has ended. Without
        // that the story would keep a pointer to a task that is gone when it is destroyed below.
        // Four frames are the limit.
        for (int i = 0; i < 4 && *slot; i++) *slot = hostRunTaskOnce(*slot);
        EXPECT_EQ(nullptr, *slot) << k.event << " has not ended";
        EXPECT_EQ(k.stores, GAME.progress) << k.event;
        if (story) destroyTask(story);
        story = nullptr;
        if (!k.nextStage) continue;
        // For a nextEvent of -1 the first row already reads as the list's end, so the stage gets
        // an empty event list. The progress is not set here: the rules see the value the handler
        // has just stored.
        install(k.nextStage, {k.nextEvent});
        gTrue.clear();
        if (k.flag) gTrue.insert(k.flag);
        const std::string got = enter(k.nextStage, &story);
        storyStage = k.nextStage;
        if (k.nextEvent > 0) {
            // Searched for in the whole string because the event's slot differs from stage to
            // stage.
            EXPECT_NE(std::string::npos, got.find("E" + std::to_string(k.nextEvent))) << k.stores << ": " << got;
        }
    }
    if (story) destroyTask(story);
    destroyTask(field);
    EXPECT_EQ(7, walked);  // 1 of 785, 5, 71, 152, 171, 961 and 1500
}

// Place points of stage 885 (62 entries of two points) and 641 (nine of four).
struct PointsFixture {
    std::vector<StagePlaceRow> rows;
    StageSlot slots[5] = {};
    void build(int32_t stage) {
        const StagePlaceList* l = stagePlaceList(stage);
        rows.clear();
        // Builds exactly as many keys as the list has entries: each keyed place with argument 1
        // first, then again with 2, 3 and so on. Places 1 and 3 with three entries give 1/1, 3/1
        // and 1/2. At least one place bit must be set, or the loop over arg would not end.
        std::vector<std::pair<int, int>> keys;
        for (int p = 0; p < 32; p++)
            if (l->places & (1u << p)) keys.push_back({p, 1});
        for (int arg = 2; (int)keys.size() < l->entries; arg++)
            for (int p = 0; p < 32 && (int)keys.size() < l->entries; p++)
                if (l->places & (1u << p)) keys.push_back({p, arg});
        // The rows of one entry lie next to each other. Target 700 + k and x 10 * k tell which
        // point was copied, and the place and argument tell from which entry.
        for (auto [place, arg] : keys)
            for (int k = 0; k < l->perEntry; k++)
                rows.push_back(StagePlaceRow{(int16_t)place, (int16_t)arg, (uint16_t)(700 + k), (uint16_t)place,
                                             (uint16_t)arg, (uint16_t)(10 * k), 20, 1});
        // Entries with fixed content, laid over the generated rows by key. stagePlacePointsCheck
        // compares such points, so a list of generated rows alone would not pass for 885.
        const StagePlaceRow telling885[][2] = {{{1, 1, 744, 1, 1, 176, 360, 5}, {1, 1, 749, 1, 2, 928, 128, 1}},
                                              {{3, 2, 749, 3, 2, 224, 192, 5}, {3, 2, 745, 3, 1, 576, 240, 1}},
                                              {{30, 1, 749, 30, 1, 224, 192, 5}, {30, 1, 747, 30, 1, 576, 160, 1}}};
        const StagePlaceRow telling641[] = {{1, 1, 704, 0, 0, 256, 632, 5}, {1, 1, 705, 1, 2, 272, 264, 7},
                                            {1, 1, 705, 1, 3, 832, 240, 1}, {1, 1, 705, 1, 1, 872, 748, 3}};
        for (size_t e = 0; e < rows.size(); e += l->perEntry) {
            if (stage == 885)
                for (const auto& t : telling885)
                    if (rows[e].keyPlace == t[0].keyPlace && rows[e].keyPlaceArg == t[0].keyPlaceArg)
                        for (int k = 0; k < 2; k++) rows[e + k] = t[k];
            if (stage == 641 && rows[e].keyPlace == 1 && rows[e].keyPlaceArg == 1)
                for (int k = 0; k < 4; k++) rows[e + k] = telling641[k];
        }
        // The argument 900 marks an exit no point has been copied into. The array's fifth slot
        // stays zero, and its type 0 ends the list, as long as an entry has at most four points.
        for (int k = 0; k < l->perEntry; k++) slots[k] = StageSlot{{0xFFFF, 0, 0xFFFF, 0}, 1, 900, 1, 2, 3, 0, 9, 9};
    }
    // The blobs point into this fixture, so it must stay alive while they are used, and another
    // build makes an earlier point blob stale.
    FieldBlob pointBlob() { return FieldBlob{rows.data(), rows.size() * sizeof(StagePlaceRow)}; }
    FieldBlob slotBlob() { return FieldBlob{slots, sizeof slots}; }
};

TEST_F(Story, PlacePointsFillTheExitsByTheWayIn) {
    PointsFixture f;
    f.build(885);
    install(885, {}, f.slotBlob(), f.pointBlob());
    GAME.place = 3;
    GAME.placeArg = 2;
    EXPECT_EQ("", enter(885));
    const StageSlot* s = FIELDSTG_state.slots;
    EXPECT_EQ(749, s[0].arg);
    EXPECT_EQ(3, s[0].place);
    EXPECT_EQ(2, s[0].placeArg);
    EXPECT_EQ(224, s[0].x);
    EXPECT_EQ(192, s[0].y);
    EXPECT_EQ(5, s[0].dir);
    EXPECT_EQ(745, s[1].arg);
    EXPECT_EQ(1, s[1].placeArg);
    EXPECT_EQ(576, s[1].x);
    EXPECT_EQ(240, s[1].y);
    EXPECT_EQ(1, s[1].dir);
    EXPECT_EQ(1, s[1].type);  // the kind stays as set up
    EXPECT_EQ(0, s[2].type);
    // Place 4 is not one of its keys: the exits stay as set up.
    install(885, {}, f.slotBlob(), f.pointBlob());
    // The second install brought back the 900s from the fixture's slots, so anything found below
    // other than 900 would come from this entry.
    GAME.place = 4;
    GAME.placeArg = 1;
    enter(885);
    EXPECT_EQ(900, FIELDSTG_state.slots[0].arg);
    EXPECT_EQ(900, FIELDSTG_state.slots[1].arg);
}

// Every place-point list has the counts and keyed places of the
// transcription, and its stage's first frame copies the entry of the key.
TEST_F(Story, EveryPlaceListMatchesTheTranscriptionAndIsCopied) {
    std::istringstream in(transcription());
    std::string line;
    int lists = 0;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string kind, keyed;
        int32_t stage, entries, perEntry;
        l >> kind;
        if (kind != "L") continue;
        l >> stage >> entries >> perEntry >> keyed;
        const StagePlaceList* list = stagePlaceList(stage);
        ASSERT_NE(nullptr, list) << line;
        uint32_t places = 0;
        // stoi stops at the separator and reports the digits it used; one more character skips the
        // separator. Places 1, 3 and 30 set bits 1, 3 and 30.
        for (size_t at = 0; at < keyed.size();) {
            size_t used = 0;
            places |= 1u << std::stoi(keyed.substr(at), &used);
            at += used + 1;
        }
        EXPECT_EQ(entries, list->entries) << line;
        EXPECT_EQ(perEntry, list->perEntry) << line;
        EXPECT_EQ(places, list->places) << line;
        PointsFixture f;
        f.build(stage);
        install(stage, {}, f.slotBlob(), f.pointBlob());
        // Taking the last entry makes the search pass all the others. The values expected below
        // are the generated ones, so this key must not be one of those with fixed content.
        GAME.place = (uint16_t)f.rows.back().keyPlace;
        GAME.placeArg = (uint16_t)f.rows.back().keyPlaceArg;
        enter(stage);
        for (int32_t k = 0; k < perEntry; k++) {
            EXPECT_EQ(700 + k, FIELDSTG_state.slots[k].arg) << line << " point " << k;
            EXPECT_EQ(10 * k, FIELDSTG_state.slots[k].x) << line << " point " << k;
            EXPECT_EQ(GAME.placeArg, FIELDSTG_state.slots[k].placeArg) << line << " point " << k;
        }
        lists++;
    }
    // An exact count, so a transcription without L lines fails instead of passing with nothing
    // compared.
    EXPECT_EQ(34, lists);
}

TEST_F(Story, PlacePointsOf641KeepExitsForAKeyItLacks) {
    PointsFixture f;
    f.build(641);
    install(641, {}, f.slotBlob(), f.pointBlob());
    GAME.place = 2;
    GAME.placeArg = 1;
    enter(641);
    for (int k = 0; k < 4; k++) EXPECT_EQ(900, FIELDSTG_state.slots[k].arg) << k;
    GAME.place = 1;
    GAME.placeArg = 1;
    // Entered again without a new install: the miss left the exits untouched, and the same list
    // now takes the entry of key 1/1, whose first target is 704 and whose last x is 872.
    enter(641);
    EXPECT_EQ(704, FIELDSTG_state.slots[0].arg);
    EXPECT_EQ(872, FIELDSTG_state.slots[3].x);
}

TEST_F(Story, PlacePointListsAreRefusedWhenTheyDiffer) {
    char why[200];
    PointsFixture f;
    f.build(965);
    EXPECT_EQ(0, stagePlacePointsCheck(965, f.rows.data(), f.rows.size() * sizeof(StagePlaceRow), why, sizeof why)) << why;
    // Two rows are fewer than stage 965 must have, and the message has to name the stage.
    EXPECT_EQ(-1, stagePlacePointsCheck(965, f.rows.data(), 2 * sizeof(StagePlaceRow), why, sizeof why));
    EXPECT_NE(nullptr, strstr(why, "stage 965"));
    // The rows that pass for 965 are refused for another stage.
    EXPECT_EQ(-1, stagePlacePointsCheck(521, f.rows.data(), f.rows.size() * sizeof(StagePlaceRow), why, sizeof why));
    f.rows[0].keyPlace = 4;  // not a place of 965
    EXPECT_EQ(-1, stagePlacePointsCheck(965, f.rows.data(), f.rows.size() * sizeof(StagePlaceRow), why, sizeof why));
    // Building again discards the changed key and gives a list for 885 to alter next.
    f.build(885);
    f.rows[5].x++;  // the 3/2 entry is the third... any telling point that differs
    // Both points of entry 3/2 get x 1 in place of 224 and 576, so the check must refuse the list
    // and name that key.
    for (auto& r : f.rows)
        if (r.keyPlace == 3 && r.keyPlaceArg == 2) r.x = 1;
    EXPECT_EQ(-1, stagePlacePointsCheck(885, f.rows.data(), f.rows.size() * sizeof(StagePlaceRow), why, sizeof why));
    EXPECT_NE(nullptr, strstr(why, "3/2"));
}

TEST_F(Story, ACopyStopsAtTheSlotListsEnd) {
    const StagePlaceRow rows[] = {{1, 1, 744, 1, 1, 176, 360, 5}, {1, 1, 749, 1, 2, 928, 128, 1}};
    StageSlot slots[2] = {};
    slots[0].type = 1;  // a patched list: one exit, then the end
    // The entry has two points but the list has one exit before its end, so one is copied and the
    // result is the number copied. The end slot must keep its zeros.
    EXPECT_EQ(1, copyPlacePoints(slots, rows, 2, 2, 1, 1));
    EXPECT_EQ(744, slots[0].arg);
    EXPECT_EQ(0, slots[1].arg);
    // No entry has the key 1/2, so nothing is copied.
    EXPECT_EQ(0, copyPlacePoints(slots, rows, 2, 2, 1, 2));
    EXPECT_EQ(0, copyPlacePoints(slots, rows, 1, 2, 1, 1));  // a short list holds no whole entry
}

}  // namespace
