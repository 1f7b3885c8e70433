/*
 * Checks how a normal battle is set up: its kind, the ambush roll, the fighters, the first turns
 * in the event queue, the loader's files and the entry from the main loop. The tests write to
 * shared records such as GAME, BATTLE_SETUP and pcPartners, script the random draws, run one
 * function or the whole start-up, and read back the battle state and FIGHTSTG_events. Function
 * pointers swapped for a test are put back before it ends. The last test drops the fixture's state
 * and boots the program's own loop instead.
 */
#include "battle/normal_battle/setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "battle/battle_mode/battle.h"
#include "battle/battle_test/battle_test.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/heap.h"
#include "engine/pad.h"
#include "pc/tim_loader.h"
#include "engine/random.h"
#include "engine/system.h"
#include "engine/task.h"
#include "src/battle/battle_env.h"
#include "src/battle/normal_battle/normal_battle_env.h"
#include "kit_record.h"
#include "pc/state_scope.h"

namespace {

using qzktest::BattleEnv;
using qzktest::ScriptedRandom;

using qzktest::NormalBattleEnv;
using SetupTest = NormalBattleEnv;

// The kind depends on the pair, not on one value alone: battle 323 gives 1 after mode 0x022D but 0
// after 0x0272, while 324 gives 4 after both modes tried.
TEST_F(SetupTest, BattleKindFromThePreviousModeAndTheEncounter) {
    struct Case {
        int32_t prev, battle;
        int16_t kind;
    } cases[] = {
        {0x022D, 323, 1}, {0x022D, 324, 4}, {0x023A, 11, 2}, {0x0272, 30, 3}, {0x0272, 323, 0},
        {0x0201, 324, 4}, {0x023A, 30, 0},  {0x0200, 0, 0},
    };
    for (const Case& c : cases) {
        GAME.prevMode = c.prev;
        BATTLE_SETUP.battle = c.battle;
        FIGHTSTG_battle.state.weakened = 1;
        // Set anew for each case, so the check below can tell a tech left alone (9) from one
        // cleared by kind 4 (0).
        FIGHTSTG_battle.state.tech = 9;
        WFIGHTMN_setBattleKind();
        EXPECT_EQ(FIGHTSTG_battle.state.kind, c.kind) << std::hex << c.prev << " " << std::dec << c.battle;
        EXPECT_EQ(FIGHTSTG_battle.state.tech, c.kind == 4 ? 0 : 9);
    }
}

// The draw is reduced before it is compared: 127 + 31 = 158 is far above the threshold of 32 and
// still ambushes. The comparison is strict, as a roll of 32 against 32 is no ambush.
TEST_F(SetupTest, AmbushRoll) {
    struct Case {
        uint8_t chance;
        int16_t partnerLevel, enemyLevel;
        int32_t roll;
        int32_t want;
        int32_t draws;
    } cases[] = {
        {0, 1, 1, 0, 0, 0},      // never, and no draw
        {127, 20, 20, 0, 1, 1},  // a negative threshold still ambushes on 0
        {127, 20, 20, 1, 0, 1},
        {64, 5, 11, 127 + 31, 1, 1},  // threshold 64 * 16 / 32 = 32
        {64, 5, 11, 32, 0, 1},
    };
    for (const Case& c : cases) {
        pcPartners[0].info.stats[0] = c.partnerLevel;
        BATTLE_SETUP.enemies[0].level = c.enemyLevel;
        BATTLE_SETUP.ambushChance = c.chance;
        ScriptedRandom random({c.roll});
        EXPECT_EQ(WFIGHTMN_rollAmbush(), c.want) << (int)c.chance << " " << c.roll;
        // The number of draws is part of the result: one draw more or less would shift every later
        // roll taken from the same random sequence.
        EXPECT_EQ(random.draws(), c.draws);
    }
}

TEST_F(SetupTest, FightersAfterAnAmbushAndWithoutOne) {
    // Form 105 is set as the battle form and also fills entry 0 and slot 0, so the second half can
    // see slot 0 marked as used.
    pcPartners[0].battleVaskvolve = 105;
    pcPartners[0].info.entries[0].id = 105;
    pcPartners[0].info.slots[0] = 105;
    partner(1, 2, 7, 33, 40, {1, 1, 1, 1, 1});
    // Chance 127 with both levels at 20 is the negative-threshold case of AmbushRoll, where only a
    // roll of 0 ambushes.
    BATTLE_SETUP.ambushChance = 127;
    pcPartners[0].info.stats[0] = 20;
    BATTLE_SETUP.enemies[0].level = 20;
    {
        ScriptedRandom random({0});  // an ambush
        // The start-up waits for the ambush line until it is confirmed.
        uint16_t (*pressed)(int32_t) = PAD.getPressed;
        PAD.getPressed = qzktest::confirmAlways;
        Task* t = runStartUp();
        // Put back before the ASSERT, which leaves the test on failure and would otherwise hand
        // the swapped pad reader to later tests.
        PAD.getPressed = pressed;
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->state, TASK_RUNNING);
        EXPECT_EQ(messages.pages, std::vector<std::string>{"127:7"});
    }
    // A reference to the global state, not a copy, so the checks after the second start-up read
    // the new fighters.
    const BattleState& s = FIGHTSTG_battle.state;
    EXPECT_EQ(s.fighters[0][0].id, 100);  // the base form, though a battle form is set
    EXPECT_EQ(s.fighters[0][1].id, 102);
    EXPECT_EQ(s.fighters[0][1].hp, 33);
    EXPECT_EQ(s.fighters[0][1].maxHp, 40);
    EXPECT_EQ(s.fighters[0][2].id, 0);  // a party of two
    EXPECT_EQ(s.fighters[1][0].id, 60);
    EXPECT_EQ(s.fighters[1][0].hp, 80);
    EXPECT_EQ(s.fighters[1][0].maxMp, 12);
    // The set-up record ends in 16 and the fighter holds 15: the start-up stores one less than the
    // record's value.
    EXPECT_EQ(s.fighters[1][0].item, 15);
    EXPECT_EQ(s.fighters[1][1].id, 0);
    // The enemy first, the player after half a turn.
    EXPECT_EQ(FIGHTSTG_events.events[0].type, EVENT_ENEMY_TURN);
    EXPECT_EQ(FIGHTSTG_events.events[0].time, 0);
    EXPECT_EQ(FIGHTSTG_events.events[1].type, EVENT_PLAYER_TURN);
    EXPECT_EQ(FIGHTSTG_events.events[1].time, 500);
    EXPECT_EQ(BATTLE_RESULT.partners[0].fought, 1);
    // The base form fought, so slot 0, which holds 105, stays unmarked.
    EXPECT_EQ(BATTLE_RESULT.partners[0].used[0], 0);

    // Without an ambush the battle form fights and its slot is marked.
    qzktest::resetBattleRecords();
    // The enemy is written again after the reset, while the partner's battle form 105 is not, and
    // the check below relies on it still being there.
    BATTLE_SETUP.enemies[0] = {60, 10, 80, 12, 16};
    {
        ScriptedRandom random({64 * 7, 8});  // no ambush (chance 0); then the turn roll
        Task* t = runStartUp();
        ASSERT_NE(t, nullptr);
    }
    EXPECT_EQ(s.fighters[0][0].id, 105);
    EXPECT_EQ(BATTLE_RESULT.partners[0].used[0], 1);
}

TEST_F(SetupTest, FirstTurnsAtEqualSpeedsAndTheRecoveryAccessory) {
    // The ring lives on this test's stack: the shared tables get their row back
    // before it goes, or the next install reads a dead pointer.
    AccessoryData ring = {};
    // Item 320 is row 319, as ids count from 1. The destructor also runs when an ASSERT leaves the
    // test early, and as restore is declared after ring it is destroyed first.
    struct Restore {
        ItemInfo* row;
        ItemInfo was;
        ~Restore() { *row = was; }
    } restore{&content->items[319], content->items[319]};
    content->item(320, 21, 9, &ring);
    GameContent c = content->content();
    ASSERT_EQ(gameContentInstall(&c), 0);
    // The same item in two equipment places: a tick queued per worn item would show up as two
    // recovery events.
    pcPartners[0].info.equip[4] = 320;
    pcPartners[0].info.equip[5] = 320;
    struct Case {
        int32_t roll;
        // At equal speeds 7 gives the enemy the first turn and 8 the player. 128 + 7 = 135 counts
        // like 7, so here too the draw is reduced before it is compared.
        int32_t first;
    } cases[] = {{7, EVENT_ENEMY_TURN}, {8, EVENT_PLAYER_TURN}, {128 + 7, EVENT_ENEMY_TURN}};
    for (const Case& k : cases) {
        qzktest::resetBattleRecords();
        BATTLE_SETUP.enemies[0] = {60, 10, 80, 12, 16};
        // The opening shots and the faces draw too: every draw gives the roll.
        ScriptedRandom random(std::vector<int32_t>(16, k.roll));
        Task* t = runStartUp();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->state, TASK_RUNNING);
        EXPECT_EQ(FIGHTSTG_events.events[0].type, k.first) << k.roll;
        EXPECT_EQ(FIGHTSTG_events.events[0].time, 0);
        EXPECT_EQ(FIGHTSTG_events.events[1].time, 500);
        // One recovery tick for the member, though it wears the ring twice.
        EXPECT_EQ(FIGHTSTG_events.events[2].type, EVENT_RECOVERY);
        EXPECT_EQ(FIGHTSTG_events.events[2].args[2], 0);
        // Type 0 is an empty entry, so the queue holds two turns and one recovery tick and nothing
        // for the second ring.
        EXPECT_EQ(FIGHTSTG_events.events[3].type, 0);
    }
}

TEST_F(SetupTest, TheSameSetUpFromOneRandomPositionGivesTheSameBattle) {
    std::vector<uint16_t> table(RANDOM_TABLE_SIZE);
    memcpy(table.data(), RANDOM_TABLE, sizeof RANDOM_TABLE);
    // Fills the table with a fixed pattern, so the run doesn't depend on what it held: entry 0 is
    // 11 and each next one adds 1237, wrapped at the table size.
    for (int i = 0; i < RANDOM_TABLE_SIZE; i++) RANDOM_TABLE[i] = (uint16_t)((i * 1237 + 11) % RANDOM_TABLE_SIZE);
    BATTLE_SETUP.ambushChance = 90;
    BATTLE_SETUP.enemies[1] = {61, 3, 20, 0, 30};
    std::vector<uint8_t> dumps[2];
    for (int run = 0; run < 2; run++) {
        // The queue is compared byte by byte, so entries left by the first run must not reach the
        // second dump.
        memset(FIGHTSTG_events.events, 0, sizeof FIGHTSTG_events.events);
        RANDOM.index = 321;
        ASSERT_NE(runStartUp(), nullptr);
        const uint8_t* q = reinterpret_cast<const uint8_t*>(&FIGHTSTG_events);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&FIGHTSTG_battle.state);
        // Takes the queue only up to its funcs member, leaving the function table out of the
        // comparison; the whole battle state follows.
        dumps[run].assign(q, q + offsetof(EventQueue, funcs));
        dumps[run].insert(dumps[run].end(), b, b + sizeof(BattleState));
    }
    EXPECT_EQ(dumps[0], dumps[1]);
    // Guards against two equal but empty dumps: at least a second event must have been queued.
    EXPECT_NE(FIGHTSTG_events.events[1].type, 0);
    memcpy(RANDOM_TABLE, table.data(), sizeof RANDOM_TABLE);
}

TEST_F(SetupTest, LoaderRequestsItsFilesAndPlacesTheImages) {
    std::set<int32_t> requested;
    // A lambda without captures can be stored in a plain function pointer but reaches only static
    // variables, hence the static pointers here and for realRequest.
    static std::set<int32_t>* seen;
    seen = &requested;
    void (*savedRequest)(int32_t) = FILE_CACHE.request;
    static void (*realRequest)(int32_t);
    realRequest = savedRequest;
    FILE_CACHE.request = [](int32_t file) {
        seen->insert(file);
        realRequest(file);
    };
    kitRecordStart();
    Task* loader = WFIGHTMN_createLoader();
    int frames = 0;
    // The run returns null once the loader has ended. The cache is updated between frames so that
    // requested files can arrive, and the limit of 40 turns a loader that waits forever into a
    // failure.
    while (loader && frames < 40) {
        loader = TASK_REGISTRY.funcs.run(loader);
        FILE_CACHE.update();
        frames++;
    }
    FILE_CACHE.request = savedRequest;
    EXPECT_EQ(loader, nullptr);
    const std::set<int32_t> want = {1110, 1950, 1966, 2017, 2019, 646, 1109, LANGUAGE + 127, LANGUAGE + 78,
                                    LANGUAGE + 162, LANGUAGE + 155, LANGUAGE + 106, LANGUAGE + 99};
    // Compared as sets: a missing or an extra file fails, but the order and repeated requests do
    // not show.
    EXPECT_EQ(requested, want);
    std::vector<std::string> places;
    for (int i = 0; i < kitRecordCount(); i++) {
        std::string line = kitRecordLine(i);
        if (line.rfind("LoadImage(", 0) == 0) places.push_back(line);
    }
    kitRecordStop();
    // Each line ends in 2,1, the size of the fixture's test image. The list is a vector, so the
    // order of the uploads counts too.
    const std::vector<std::string> wantPlaces = {"LoadImage(512,0,2,1)",   "LoadImage(0,244,2,1)",
                                                 "LoadImage(320,256,2,1)", "LoadImage(448,256,2,1)",
                                                 "LoadImage(512,256,2,1)", "LoadImage(576,256,2,1)"};
    EXPECT_EQ(places, wantPlaces);
    // The images are freed; the texts stay for the message box and menus.
    EXPECT_EQ(fileCacheHeld(1110, nullptr), nullptr);
    EXPECT_NE(fileCacheHeld(LANGUAGE + 127, nullptr), nullptr);
}

// At namespace scope because the captureless lambda below has to write it.
int32_t loadedSub = 0;

TEST_F(SetupTest, RootPicksTheNormalBattleOrTheBattleTest) {
    void (*savedSub)(int32_t) = OVERLAY_LOADER.loadSubOverlay;
    OVERLAY_LOADER.loadSubOverlay = [](int32_t file) { loadedSub = file; };
    for (int32_t arg : {0, 3}) {
        SCOPED_TRACE(arg);
        GAME.modeArg = arg;
        // A value other than 0, so the check after the run shows that the root resets the speed
        // for both arguments.
        FIGHTSTG_battle.speed.mode = 3;
        BATTLE_SETUP.stage = 9;
        Task* root = FIGHTSTG_start();
        TASK_REGISTRY.funcs.run(root);
        EXPECT_EQ(root->state, TASK_RUNNING);
        EXPECT_EQ(FIGHTSTG_battle.speed.mode, 0);
        EXPECT_EQ(loadedSub, arg ? 521 : 520);
        if (arg) {
            ASSERT_NE(root->children[0], nullptr);  // the bench, set up over the next frames
            EXPECT_EQ(root->children[0]->update, WFIGHTTS_battleTest);
            EXPECT_GE(BATTLE_SETUP.stage, 1);  // a random stage of 1-27
            EXPECT_LE(BATTLE_SETUP.stage, 27);
            EXPECT_EQ(TASK_REGISTRY.funcs.find(BATTLE_MENU_TASK_ID, -1, -1), nullptr);
        } else {
            EXPECT_EQ(BATTLE_SETUP.stage, 9);
            Task* menu = TASK_REGISTRY.funcs.find(BATTLE_MENU_TASK_ID, -1, -1);
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(menu->substate, 1);  // the layers made, the music's bank asked for
            EXPECT_NE(GFX.funcs.getLayer(4102), nullptr);
        }
        // Ends this case's tasks before the next one: the battle test case expects to find no
        // battle menu task, and the normal battle's would still be there.
        TASK_REGISTRY.funcs.kill(root);
    }
    GAME.modeArg = 0;
    OVERLAY_LOADER.loadSubOverlay = savedSub;
}

// The program's own main loop enters the battle over served files.
TEST_F(SetupTest, MainLoopEntersTheBattle) {
    // The fixture has already set up tasks, files and mode memory; they are dropped so the main
    // loop starts from its own.
    ROOT_TASK = nullptr;
    TASK_REGISTRY.funcs.clear();
    started = nullptr;
    FILE_CACHE.freeAll();
    HEAP.freeByTag(HEAP_TAG_MODE);
    pcGameMainInit();
    // The fixture's partner and enemy are written again after the init, so the battle starts from
    // known records.
    partner(0, 0, 10, 100, 100, {20, 20, 30, 20, 50});
    // No second or third member: a party of one.
    GAME.party[1] = GAME.party[2] = -1;
    BATTLE_SETUP.enemies[0] = {60, 10, 80, 12, 16};
    BATTLE_SETUP.ambushChance = 0;
    pcGameMainFrame();
    GAME.funcs.requestMode(0x0600, 0);
    testing::internal::CaptureStdout();
    Task* battle = nullptr;
    // Stops as soon as the battle runs, or after 60 frames. The task is looked up again each
    // frame, as it exists only once the mode change has gone through.
    for (int i = 0; i < 60 && !(battle && battle->state == TASK_RUNNING); i++) {
        pcGameMainFrame();
        battle = TASK_REGISTRY.funcs.find(BATTLE_MENU_TASK_ID, -1, -1);
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("boot: mode 0x600 (FIGHTSTG (battle))\n"), std::string::npos) << out;
    ASSERT_NE(battle, nullptr);
    EXPECT_EQ(battle->state, TASK_RUNNING);
    int turns = 0;
    // Counts turn events over the whole queue, wherever they stand: one for each side makes 2.
    for (const QueuedEvent& e : FIGHTSTG_events.events)
        turns += e.type == EVENT_PLAYER_TURN || e.type == EVENT_ENEMY_TURN;
    EXPECT_EQ(turns, 2);
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[0][0].id, 100);
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[1][0].id, 60);
    EXPECT_EQ(GFX.funcs.getLayer(4100)->otShift, 12);
    EXPECT_EQ(FIGHTSTG_battle.speed.mode, 0);
    TASK_REGISTRY.funcs.kill(ROOT_TASK);
    // Cleared after the kill so nothing follows a pointer to the ended task.
    ROOT_TASK = nullptr;
}

}  // namespace
