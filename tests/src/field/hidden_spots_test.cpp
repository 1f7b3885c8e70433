// Hidden spots run frame by frame over a stage's map objects: the reach of a
// search, where the prize is placed and kept, a find that starts the stage's
// event battle and moves the prize, the hint of a miss by distance, and the
// event spots searched for a story character.
#include "field/hidden_spots.h"

#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/heap.h"
#include "engine/random.h"
#include "field/encounters.h"
#include "field/field_actors.h"
#include "field/field_mode.h"
#include "pc/ext_tables.h"
#include "pc/stage_catches.h"
#include "pc/stage_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The searcher needs an update function to be a task, but it must not move: the tests set its tile
// and direction by hand.
void noopUpdate(Task*, Task**) {}

// The spot's animation starts with the search and starts again at the
// decision, about ten frames in.
enum { PRIZE_ITEM = 13 };
// Runs of the same frame are folded into one value. The first 57 to 59 come before the decision,
// the second 57 starts the animation over, and 56 is the resting frame that marker() sets.
const std::vector<int> kSearchFrames = {57, 58, 59, 57, 58, 59, 60, 61, 62, 63, 64, 56};

// Builds a small stage in memory: three markers, a lamp, an event list of eight battles, a field
// task and a searcher. The global state points at these members, so TearDown clears it before they
// go away.
class Spots : public ::testing::Test {
  protected:
    StageTile objects[6] = {};
    AreaBattle battles[8] = {};
    BattleList eventList = {};
    FieldBattles set = {};
    uint16_t savedTable[RANDOM_TABLE_SIZE];
    int32_t savedIndex = 0, savedFrameTime = 0;
    int8_t savedPrizeItems = 0;
    Task* spots = nullptr;
    Task* field = nullptr;
    Actor* searcher = nullptr;

    void SetUp() override {
        memcpy(savedTable, RANDOM_TABLE, sizeof savedTable);
        savedIndex = RANDOM.index;
        savedFrameTime = GFX.frameTime;
        // A known table makes draws predictable: a draw moves the index on by one and reads there,
        // so the next value is RANDOM_TABLE[(index + 1) & 0xFFF].
        for (int i = 0; i < RANDOM_TABLE_SIZE; i++) RANDOM_TABLE[i] = (uint16_t)((i * 1237 + 11) % RANDOM_TABLE_SIZE);
        GFX.frameTime = 1;
        GAME.funcs.newGame();
        // Spots are numbered over markers alone. Objects 0, 2 and 3 become spots 0, 1 and 2, so
        // spot 1 is object 2 at (500, 300).
        marker(0, 200, 300);
        objects[1] = StageTile{1, 0, 16, 0, 7, 0, 0, 0, 0, 0, 250, 250, 0, 0};  // a lamp
        marker(2, 500, 300);
        marker(3, 1200, 80);  // an event spot
        objects[4] = StageTile{};  // y 0 ends the list
        memset(&FIELDSTG_state, 0, offsetof(FieldState, defaultStart));
        FIELDSTG_state.objects = objects;
        for (int i = 0; i < 8; i++) {
            // Battle numbers follow the list position, so battle 203 means that entry 3 was
            // chosen.
            battles[i] = AreaBattle{200 + i, 30 + i, 0};
            eventList.battles[i] = &battles[i];
        }
        set.battles[EVENT_BATTLE_LIST] = &eventList;
        FIELDSTG_state.battles = &set;
        field = FIELDSTG_createField();
        // The field is set to running by hand, without going through its loading steps.
        field->state = TASK_RUNNING;
        // The task has the size and id of an actor, so that a search for actors finds it.
        searcher = reinterpret_cast<Actor*>(createTaskWithId(noopUpdate, sizeof(Actor), 0, TASK_ID_ACTOR));
        searcher->task.key2 = ACTOR_PLAYER;
        savedPrizeItems = *pcItemCountRef(PRIZE_ITEM);
    }
    void TearDown() override {
        pcCatchesClear();
        *pcItemCountRef(PRIZE_ITEM) = savedPrizeItems;
        // A task frees itself when it runs in the destroy state, so it is stepped until
        // hostRunTaskOnce returns null.
        if (spots) spots->setState(spots, TASK_DESTROY);
        while (spots) spots = hostRunTaskOnce(spots);
        searcher->task.destroy(&searcher->task);
        TASK_REGISTRY.funcs.remove(field);
        // The children array is freed first, because its pointer is stored in the field task.
        HEAP.free(field->children);
        HEAP.free(field);
        memset(&FIELDSTG_state, 0, offsetof(FieldState, defaultStart));
        memcpy(RANDOM_TABLE, savedTable, sizeof savedTable);
        RANDOM.index = savedIndex;
        GFX.frameTime = savedFrameTime;
        GAME.funcs.newGame();
    }
    void marker(int i, int16_t x, int16_t y) { objects[i] = StageTile{1, MAP_OBJECT_MARKER, 16, 0, 56, 0, 0, 0, 0, 0, x, y, 0, 0}; }
    HiddenSpots* record() { return reinterpret_cast<HiddenSpots*>(spots); }
    // Stage mods' prize lists for both kinds: one PRIZE_ITEM each.
    void armPrizes() {
        // The lists come from calloc because sdStageFree disposes of them; the catches are handed
        // over before that.
        SdStage mods = {};
        for (SdCatchList& l : mods.prize) {
            l.set = 1;
            l.n = 1;
            l.v = static_cast<SdCatch*>(calloc(1, sizeof(SdCatch)));
            l.v[0] = SdCatch{SD_CATCH_ITEM, 1, 0, 0, 0, PRIZE_ITEM};
        }
        pcCatchesTake(&mods);
        sdStageFree(&mods);
    }
    int prizeItemsGained() { return *pcItemCountRef(PRIZE_ITEM) - savedPrizeItems; }
    // A non-zero clearTemp stands for a new stage, where the prize spot is drawn; 0 stands for a
    // return, where prizeSpot is kept if it exists. The one frame run here collects the spots, so
    // objects and prize lists must be set up before the call.
    void create(int32_t clearTemp, int32_t prizeSpot) {
        GAME.clearTempFlags = clearTemp;
        GAME.prizeSpot = prizeSpot;
        spots = FIELDSTG_createHiddenSpots(3);
        ASSERT_NE(nullptr, spots);
        spots = hostRunTaskOnce(spots);
        // The lamp isn't counted, and the object with y 0 stops the scan.
        EXPECT_EQ(3, record()->count);
    }
    void place(Vec2 at, int32_t dir, int32_t key1) {
        searcher->tile = at;
        searcher->dir = dir;
        searcher->task.key1 = key1;
    }
    // Runs the search until the spots are idle again; the selected object's
    // frames on the way.
    std::vector<int> searchFrames() {
        std::vector<int> frames;
        // A search lasts as long as the task is in TASK_LEAVING, after which it returns to
        // running. The limit of 200 keeps a stuck search from looping forever.
        for (int n = 0; n < 200 && spots->state == TASK_LEAVING; n++) {
            spots = hostRunTaskOnce(spots);
            const int f = objects[record()->entries[record()->selected].object].frame;
            if (frames.empty() || frames.back() != f) frames.push_back(f);
        }
        return frames;
    }
    // Undoes what a started battle leaves in the field state, so that a second search can run in
    // the same test.
    void settle() {
        FIELDSTG_state.busy = FIELDSTG_state.battleStarting = 0;
        field->state = TASK_RUNNING;
    }
};

TEST_F(Spots, ASpotIsFoundWithinTenPixelsOnBothAxes) {
    create(1, 0);
    // The spot at (200, 300) takes 10 pixels on both axes at once, as at (210, 290), and refuses
    // 11 on either one. The last point is within 5 pixels of the spot at (500, 300).
    const struct {
        Vec2 at;
        bool found;
    } cases[] = {{{210, 290}, true}, {{211, 300}, false}, {{190, 310}, true}, {{200, 311}, false}, {{495, 305}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.x);
        EXPECT_EQ(c.found, FIELDSTG_findHiddenSpot(&c.at, 0) != nullptr);
    }
    const Vec2 second = {505, 292};
    // A leftover event mark is planted here: selecting a spot for an ordinary search has to clear
    // it.
    record()->forEvent = 1;
    ASSERT_EQ(record(), FIELDSTG_findHiddenSpot(&second, 1));
    EXPECT_EQ(1, record()->selected);
    EXPECT_EQ(0, record()->forEvent);
}

TEST_F(Spots, ThePrizeIsDrawnForANewStageAndKeptForTheSameOne) {
    RANDOM.index = 10;
    create(1, 0);
    // With the 4096 entries that the 0xFFF masks imply, RANDOM_TABLE[11] is 13618 % 4096 = 1330,
    // and 1330 % 3 gives spot 1.
    const int32_t drawn = RANDOM_TABLE[11] % 3;
    EXPECT_EQ(drawn, GAME.prizeSpot);
    for (int i = 0; i < 3; i++) EXPECT_EQ(i == drawn, record()->entries[i].hasPrize) << i;
    spots->setState(spots, TASK_DESTROY);
    spots = hostRunTaskOnce(spots);
    create(0, 1);
    EXPECT_EQ(1, GAME.prizeSpot);
    EXPECT_EQ(1, record()->entries[1].hasPrize);
    // The record's position is that of the prize spot, here spot 1 at x 500.
    EXPECT_EQ(500, record()->pos.x);
    spots->setState(spots, TASK_DESTROY);
    spots = hostRunTaskOnce(spots);
    // A kept spot the stage no longer has is drawn again.
    RANDOM.index = 20;
    create(0, 7);
    // By the same sum RANDOM_TABLE[21] is 1412, which gives spot 2 in place of the impossible 7.
    EXPECT_EQ(RANDOM_TABLE[21] % 3, GAME.prizeSpot);
}

TEST_F(Spots, AFindStartsTheEventBattleAndMovesThePrize) {
    create(0, 0);
    place(Vec2{200, 290}, 0, 1);
    const Vec2 front = {200, 300};
    // The second round searches the same spot again, which works because the found spot keeps its
    // prize mark.
    for (bool rare : {false, true}) {
        SCOPED_TRACE(rare);
        ASSERT_NE(nullptr, FIELDSTG_findHiddenSpot(&front, 1));
        FIELDSTG_setHiddenSpotsState(TASK_LEAVING);
        // The draw that decides the rarity comes after the effect's wait.
        int32_t i = RANDOM.index;
        while (((RANDOM_TABLE[(i + 1) & 0xFFF] & 127) > 101) != rare) i = (i + 1) & 0xFFF;
        // The index is parked just before a draw of the wanted kind. Low seven bits of 102 to 127
        // are rare, 26 values out of 128.
        RANDOM.index = i;
        const std::vector<int> frames = searchFrames();
        EXPECT_EQ(kSearchFrames, frames);
        EXPECT_EQ(TASK_RUNNING, spots->state);
        // A rare find takes entry 6 of the event list, a common one entry 3.
        EXPECT_EQ(rare ? 206 : 203, BATTLE_SETUP.battle);
        // The first draw after the wait settles the rarity and the second one picks the next prize
        // spot, so this order of draws has to stay.
        EXPECT_EQ(RANDOM_TABLE[(i + 2) & 0xFFF] % 3, GAME.prizeSpot);
        EXPECT_EQ(1, record()->entries[0].hasPrize);  // the found spot keeps its mark
        EXPECT_EQ(56, objects[2].frame);
        settle();
    }
}

// A stage mod's prize list takes the place of the game's event battle.
TEST_F(Spots, AModsPrizeListReplacesTheEventBattle) {
    armPrizes();
    create(0, 0);
    place(Vec2{200, 290}, 0, 1);
    const Vec2 front = {200, 300};
    // Remembered before the search, to show that the find leaves the battle setup as it was.
    const int32_t battle = BATTLE_SETUP.battle;
    ASSERT_NE(nullptr, FIELDSTG_findHiddenSpot(&front, 1));
    FIELDSTG_setHiddenSpotsState(TASK_LEAVING);
    EXPECT_EQ(kSearchFrames, searchFrames());
    EXPECT_EQ(1, prizeItemsGained());
    EXPECT_EQ(battle, BATTLE_SETUP.battle);
    EXPECT_EQ(0, FIELDSTG_state.battleStarting);
}

TEST_F(Spots, AMissShowsAHintThatTellsTheDistance) {
    armPrizes();
    const struct {
        int16_t x, y;
        // The prize distance from the searched spot at (200, 300) picks the hint: 127 pixels (x
        // 327) gives frame 82 at speed 3, 128 gives frame 81 at speed 6, and 256 (x 456) gives
        // frame 80 at speed 12.
        int32_t frame, speed;
    } cases[] = {{300, 400, 82, 3}, {400, 500, 81, 6}, {500, 300, 80, 12}, {455, 300, 81, 6},
                 // Near up to 127 pixels on each axis, and on both at once;
                 // far from 256 on either.
                 {327, 300, 82, 3}, {328, 300, 81, 6}, {200, 427, 82, 3}, {200, 428, 81, 6},
                 {73, 173, 82, 3}, {72, 173, 81, 6}, {327, 427, 82, 3}, {327, 428, 81, 6},
                 {328, 427, 81, 6}, {456, 300, 80, 12}, {200, 556, 80, 12}, {200, 555, 81, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "prize at " << c.x << ", " << c.y);
        // Spot 1 holds the prize and is moved before create(), which reads the objects' positions.
        // The search itself happens at spot 0.
        objects[2].x = c.x;
        objects[2].y = c.y;
        create(0, 1);
        place(Vec2{200, 290}, 0, 1);
        const Vec2 front = {200, 300};
        ASSERT_NE(nullptr, FIELDSTG_findHiddenSpot(&front, 1));
        FIELDSTG_setHiddenSpotsState(TASK_LEAVING);
        int n = 0;
        while (!spots->children[SPOTS_CHILD_HINT] && n++ < 100) spots = hostRunTaskOnce(spots);
        Task* hint = spots->children[SPOTS_CHILD_HINT];
        ASSERT_NE(nullptr, hint);
        EXPECT_EQ(0, prizeItemsGained());
        EXPECT_EQ(0, FIELDSTG_state.battleStarting);
        int lasted = 0;
        // The child pointer is compared with the first hint, so the count ends as soon as that
        // hint is gone.
        while (spots->children[SPOTS_CHILD_HINT] == hint && lasted < 300) {
            spots = hostRunTaskOnce(spots);
            lasted++;
            if (lasted == 1) {
                EXPECT_EQ(c.frame, reinterpret_cast<SpotHint*>(hint)->frame);
                EXPECT_EQ(c.speed, reinterpret_cast<SpotHint*>(hint)->speed);
            }
        }
        // Its first frame came with the decision: 120 frames drawn in all.
        EXPECT_EQ(HINT_TIME, lasted);
        // The record goes away after each case, so the next create() collects the moved spot
        // again.
        spots->setState(spots, TASK_DESTROY);
        spots = hostRunTaskOnce(spots);
    }
}

TEST_F(Spots, AnEventSpotIsSearchedForCharacterTwoEightyThreeWithoutPrizeOrHint) {
    armPrizes();
    // The prize lies in the event spot itself, so the missing prize below comes from the kind of
    // search and not from a miss.
    create(0, 2);
    place(Vec2{1200, 70}, 4, EVENT_SEARCHER);
    searcher->task.key2 = ACTOR_CHARACTER;
    // No position is passed: the search finds the character through its keys and picks the spot
    // near it, here spot 2, ten pixels from the searcher's tile.
    FIELDSTG_searchEventSpot();
    EXPECT_EQ(TASK_LEAVING, spots->state);
    EXPECT_EQ(2, record()->selected);
    EXPECT_EQ(1, record()->forEvent);
    spots = hostRunTaskOnce(spots);
    SpotEffect* effect = reinterpret_cast<SpotEffect*>(spots->children[SPOTS_CHILD_EFFECT]);
    ASSERT_NE(nullptr, effect);
    // The effect is made on the first frame; its position, direction and animation are read after
    // a second one.
    spots = hostRunTaskOnce(spots);
    EXPECT_EQ(1200, effect->x);
    EXPECT_EQ(4, effect->dir);
    EXPECT_EQ(FIELDSTG_dirAnims[4], effect->anim);
    EXPECT_EQ(kSearchFrames, searchFrames());
    EXPECT_EQ(0, prizeItemsGained());
    EXPECT_EQ(nullptr, spots->children[SPOTS_CHILD_HINT]);
    EXPECT_EQ(0, FIELDSTG_state.battleStarting);
    // An event search leaves the prize where it was, ready for the player.
    EXPECT_EQ(1, record()->entries[2].hasPrize);
}

}  // namespace
