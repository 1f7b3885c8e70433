#include "battle/normal_battle/turn_loop.h"

#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "battle/battle_mode/battle.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/heap.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/system.h"
#include "pc/ext_tables.h"
#include "src/battle/battle_mode/menu_env.h"
#include "src/battle/message_reader.h"
#include "src/battle/normal_battle/normal_battle_env.h"

namespace {

using qzktest::MessageReader;
using qzktest::NormalBattleEnv;
using qzktest::ScriptedRandom;

std::vector<int32_t> sounds;
std::vector<int32_t> modes;

int16_t recordSound(int32_t code) {
    sounds.push_back(code);
    return 0;
}
void recordMode(int32_t mode, int32_t) { modes.push_back(mode); }
// A player turn controller that has chosen at once: it notes the substate
// the turn loop gave it and is back at 0 by the loop's next frame.
std::vector<int32_t> turnSteps;
void choosesAtOnce(Task* t, Task**) {
    if (t->substate != 0) turnSteps.push_back(t->substate);
    t->substate = 0;
}

int32_t succeeds(uint8_t) { return 1; }

class TurnLoopTest : public NormalBattleEnv {
  protected:
    void SetUp() override {
        NormalBattleEnv::SetUp();
        sounds.clear();
        modes.clear();
        savedSound = SOUND.playSound;
        savedMode = GAME.funcs.requestMode;
        savedRunAway = FIGHTSTG_battleFuncs.testRunAway;
        savedPressed = PAD.getPressed;
        SOUND.playSound = recordSound;
        // Named texts, and every message page confirmed once it waits.
        qzktest::serveMenuFiles(served);
        PAD.getPressed = qzktest::confirmAlways;
        GFX.time = 1000;
        savedFrameTime = GFX.frameTime;
        GFX.frameTime = 1;  // the sequences count frames by it
        savedSoundLoading = SOUND.isLoading;
    }
    void TearDown() override {
        GFX.frameTime = savedFrameTime;
        SOUND.isLoading = savedSoundLoading;
        seen.clear();
        SOUND.playSound = savedSound;
        GAME.funcs.requestMode = savedMode;
        FIGHTSTG_battleFuncs.testRunAway = savedRunAway;
        PAD.getPressed = savedPressed;
        NormalBattleEnv::TearDown();
    }

    // The battle task past its start-up, with a player turn controller whose
    // choice the test writes.
    Task* battle() {
        Task* t = createTaskWithId(WFIGHTMN_updateMenu, sizeof(BattleMenu), MENU_CHILDREN * sizeof(Task*),
                                   BATTLE_MENU_TASK_ID);
        t->setState(t, TASK_RUNNING);
        turn = reinterpret_cast<PlayerTurn*>(createTaskWithId(choosesAtOnce, sizeof(PlayerTurn), 0, PLAYER_TURN_TASK_ID));
        turnSteps.clear();
        turn->task.state = TASK_RUNNING;
        t->children[MENU_COMMANDS] = &turn->task;
        started = t;
        GAME.funcs.requestMode = recordMode;
        return t;
    }
    // One frame of the battle task: the clock moves one unit, and the pages
    // its message boxes hold up are read.
    void step(Task* t) {
        GFX.time++;
        testing::internal::CaptureStderr();
        TASK_REGISTRY.funcs.run(t);
        const std::string out = testing::internal::GetCapturedStderr();
        // The fixture fighters have no scripts: each script started logs its end.
        for (size_t at = out.find("has no script"); at != std::string::npos; at = out.find("has no script", at + 1))
            notes.push_back("script");
        reader.watch(t);
        noteSequences(t);
    }
    // The sequences the battle task holds, each noted once as it starts. A
    // sequence is known by its task and its line while it is held: a task
    // freed and made again at the same address, for another sequence or in a
    // later frame, is a new one.
    void noteSequences(Task* t) {
        std::set<std::pair<const Task*, std::string>> held;
        for (int32_t k = 0; k < t->childCount; k++) {
            const Task* c = t->children[k];
            if (!c) continue;
            std::string line;
            if (c->update == FIGHTSTG_updateEntrance)
                line = "entrance " + std::to_string(c->key1) + " " + std::to_string(c->key2);
            else if (c->update == FIGHTSTG_updateVaskrelChange)
                line = "change " + std::to_string(c->key1) + " " + std::to_string(c->key2);
            else if (c->update == FIGHTSTG_updateCameraTurn)
                line = "camera turn";
            if (line.empty()) continue;
            held.insert({c, line});
            if (!seen.count({c, line})) notes.push_back(line);
        }
        seen = held;
    }
    std::set<std::pair<const Task*, std::string>> seen;
    void steps(Task* t, int n) {
        for (int i = 0; i < n; i++) step(t);
    }
    template <typename Done>
    void runUntil(Task* t, Done done, int frames = 1000) {
        for (int i = 0; i < frames && !done(); i++) step(t);
    }
    // Runs frames until a mode is asked for (or the frames run out).
    void runUntilMode(Task* t, int frames = 1500) {
        runUntil(t, [] { return !modes.empty(); }, frames);
    }
    bool shown(const std::string& page) const { return reader.shown(page); }
    int32_t savedFrameTime = 0;
    int32_t (*savedSoundLoading)() = nullptr;
    bool noted(const std::string& line) const {
        for (const std::string& n : notes)
            if (n == line) return true;
        return false;
    }
    void fighters() {
        partner(0, 0, 10, 100, 100, {20, 20, 30, 20, 50});
        BattleFighter& p = FIGHTSTG_battle.state.fighters[0][0];
        p.id = 100;
        p.hp = 40;
        p.maxHp = 100;
        p.mp = 7;
        snprintf(pcPartners[0].info.name, sizeof pcPartners[0].info.name, "Ava");
        enemy(0, 60, 10, 80, 16);
        FIGHTSTG_battle.state.fighters[1][0].item = 0;
    }

    std::vector<std::string> notes;
    MessageReader reader;
    PlayerTurn* turn = nullptr;
    int16_t (*savedSound)(int32_t) = nullptr;
    void (*savedMode)(int32_t, int32_t) = nullptr;
    int32_t (*savedRunAway)(uint8_t) = nullptr;
    uint16_t (*savedPressed)(int32_t) = nullptr;
};

// The program's own main loop: an enemy knocked out ends the battle; its
// line waits for a confirm, the won line then stays up for its 100 frames
// without one, the picture fades and the report mode follows.
TEST_F(TurnLoopTest, MainLoopWinsOnAKnockedOutEnemyAndOpensTheReport) {
    PAD.getPressed = savedPressed;
    GFX.frameTime = savedFrameTime;  // the main loop keeps the clock
    ROOT_TASK = nullptr;
    TASK_REGISTRY.funcs.clear();
    FILE_CACHE.freeAll();
    HEAP.freeByTag(HEAP_TAG_MODE);
    pcGameMainInit();
    SOUND.playSound = recordSound;
    partner(0, 0, 10, 60, 100, {20, 20, 30, 20, 50});
    GAME.party[1] = GAME.party[2] = -1;
    BATTLE_SETUP.enemies[0] = {60, 10, 80, 12, 16};
    BATTLE_SETUP.battle = 17;
    pcGameMainFrame();
    GAME.funcs.requestMode(0x0600, 0);
    Task* menu = nullptr;
    for (int i = 0; i < 60 && !(menu && menu->state == TASK_RUNNING); i++) {
        pcGameMainFrame();
        menu = TASK_REGISTRY.funcs.find(BATTLE_MENU_TASK_ID, -1, -1);
    }
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->state, TASK_RUNNING);
    FIGHTSTG_battle.state.fighters[1][0].hp = 0;
    FIGHTSTG_battle.state.fighters[0][0].hp = 33;
    FIGHTSTG_queueKnockOut(SIDE_ENEMY);
    testing::internal::CaptureStdout();
    bool black = false;
    int wonFrames = 0;
    bool confirmed = false;
    for (int i = 0; i < 300 && TASK_REGISTRY.funcs.find(BATTLE_MENU_TASK_ID, -1, -1); i++) {
        // One confirm, for the knock-out line once it waits.
        const bool confirm = reader.pages.size() == 1 && !confirmed;
        PAD.getPressed = confirm ? qzktest::confirmAlways : savedPressed;
        confirmed = confirmed || confirm;
        const int32_t before = GFX.funcs.getTime();
        pcGameMainFrame();
        Task* m = TASK_REGISTRY.funcs.find(BATTLE_MENU_TASK_ID, -1, -1);
        if (m) reader.watch(m);
        const Task* box = m ? m->children[MENU_TASK] : nullptr;
        if (box && box->update == FIGHTSTG_updateMessage && qzktest::messagePage((const BattleMessageBox*)box) == "127:82")
            wonFrames += GFX.funcs.getTime() - before;
        if (m && m->substate == 7 && m->step == 2) {
            const ScreenFade* fader = reinterpret_cast<const ScreenFade*>(m->children[MENU_TASK]);
            black = fader && fader->level == FADE_LEVEL_MAX && fader->layerId == 4102;
        }
    }
    for (int i = 0; i < 10; i++) pcGameMainFrame();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("boot: mode 0x1400 (STFGTREP (battle report))"), std::string::npos) << out;
    EXPECT_TRUE(black);
    PAD.getPressed = savedPressed;
    EXPECT_EQ(reader.pages, (std::vector<std::string>{"127:22[78:33] / 127:81", "127:82"}));
    // The win's 100 frames; the loop ends the box the frame after finishing it.
    EXPECT_GT(wonFrames, 100);
    EXPECT_LT(wonFrames, 100 + MESSAGE_CLOSE_WAIT);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), (int32_t)WIN_SOUND), 1);
    EXPECT_EQ(BATTLE_RESULT.battle, 17);
    EXPECT_EQ(BATTLE_RESULT.member, 0);
    EXPECT_EQ(BATTLE_RESULT.partners[0].fought, 1);
    EXPECT_EQ(pcPartners[0].info.stats[2], 33);
    TASK_REGISTRY.funcs.kill(ROOT_TASK);
    ROOT_TASK = nullptr;
}

TEST_F(TurnLoopTest, KnockOutsEndTheBattleByKindAndSide) {
    struct Case {
        const char* name;
        uint8_t side;
        int16_t kind;
        int32_t mode;
        bool winSound, lossSound;
    } cases[] = {
        {"won", SIDE_ENEMY, 0, MODE_REPORT, true, false},
        {"won the final", SIDE_ENEMY, 6, MODE_FINAL_WIN, false, false},
        {"lost", SIDE_PLAYER, 0, MODE_GAME_OVER, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qzktest::resetBattleRecords();
        sounds.clear();
        modes.clear();
        fighters();
        BATTLE_SETUP.battle = 5;
        FIGHTSTG_battle.state.kind = c.kind;
        battleActive(c.side)->hp = 0;
        FIGHTSTG_queueKnockOut(c.side);
        Task* t = battle();
        runUntilMode(t);
        ASSERT_EQ(modes.size(), 1u);
        EXPECT_EQ(modes[0], c.mode);
        EXPECT_EQ(std::count(sounds.begin(), sounds.end(), (int32_t)WIN_SOUND), c.winSound ? 1 : 0);
        EXPECT_EQ(std::count(sounds.begin(), sounds.end(), (int32_t)LOSS_SOUND), c.lossSound ? 1 : 0);
        EXPECT_EQ(BATTLE_RESULT.battle, 5);
        if (c.side == SIDE_PLAYER) {
            // Down at the end: 1 HP in the game and not counted as having fought.
            EXPECT_EQ(pcPartners[0].info.stats[2], 1);
            EXPECT_TRUE(noted("camera turn"));
        }
        TASK_REGISTRY.funcs.kill(t);
        started = nullptr;
    }
}

TEST_F(TurnLoopTest, RunningAwayLeavesForTheFieldWithoutAnOutcome) {
    for (uint8_t side : {SIDE_PLAYER, SIDE_ENEMY}) {
        SCOPED_TRACE(side);
        qzktest::resetBattleRecords();
        modes.clear();
        notes.clear();
        fighters();
        BATTLE_SETUP.battle = 9;
        GAME.fieldMode = 0x0212;
        BATTLE_RESULT.partners[0].fought = 1;
        FIGHTSTG_battleFuncs.testRunAway = succeeds;
        FIGHTSTG_queueRunAway(side);
        FIGHTSTG_events.events[FIGHTSTG_findFirstEvent(EVENT_RUN_AWAY)].time = 0;
        Task* t = battle();
        turn->action = -1;
        runUntilMode(t);
        ASSERT_EQ(modes.size(), 1u);
        EXPECT_EQ(modes[0], 0x0212);
        EXPECT_TRUE(shown(side ? "127:22[78:33] / 127:95" : "127:22[Ava] / 127:67")) << reader.all();
        EXPECT_EQ(BATTLE_RESULT.battle, 0);
        EXPECT_EQ(BATTLE_RESULT.member, 0);
        EXPECT_EQ(BATTLE_RESULT.item, 0);
        EXPECT_EQ(pcPartners[0].info.stats[2], 40);
        EXPECT_EQ(pcPartners[0].info.stats[4], 7);
        TASK_REGISTRY.funcs.kill(t);
        started = nullptr;
    }
}

TEST_F(TurnLoopTest, PlayerTurnRunsTheChosenCommandAndCancelsAPendingRun) {
    fighters();
    FIGHTSTG_queueRunAway(SIDE_PLAYER);  // not yet succeeded
    FIGHTSTG_queuePlayerTurn(0);
    Task* t = battle();
    turn->action = 4;
    turn->arg = 21;
    // The technique sequence announces it.
    runUntil(t, [&] { return shown("127:22[Ava] / 127:9[162:21]"); });
    EXPECT_TRUE(shown("127:22[Ava] / 127:66")) << reader.all();
    EXPECT_EQ(turnSteps, std::vector<int32_t>{2});
    EXPECT_TRUE(shown("127:22[Ava] / 127:9[162:21]")) << reader.all();
    EXPECT_LT(FIGHTSTG_findFirstEvent(EVENT_RUN_AWAY), 0);
    EXPECT_GE(FIGHTSTG_findFirstEvent(EVENT_PLAYER_TURN), 0);  // the next turn

    // Running away: counted, queued, announced.
    notes.clear();
    turn->action = 1;
    t->setSubstate(t, 3);
    t->step = 2;
    step(t);
    EXPECT_EQ(FIGHTSTG_battle.state.runAttempts, 1);
    EXPECT_GE(FIGHTSTG_findFirstEvent(EVENT_RUN_AWAY), 0);
    steps(t, 12);
    EXPECT_TRUE(shown("127:22[Ava] / 127:65")) << reader.all();
}

TEST_F(TurnLoopTest, FinalBattleBringsTheSecondAndTheLastEnemy) {
    fighters();
    enemy(1, 61, 12, 90, 16);
    enemy(2, 62, 14, 120, 20);
    FIGHTSTG_battle.state.kind = 4;
    FIGHTSTG_battle.state.fighters[1][0].hp = 0;
    FIGHTSTG_queueEnemyTurn(500);
    FIGHTSTG_queueKnockOut(SIDE_ENEMY);
    Task* t = battle();
    // The waiting enemy turn fires at once: the one-HP turn announces the
    // enemy's technique.
    const auto announced = [&] {
        for (const std::string& p : reader.pages)
            if (p.rfind("127:22[78:", 0) == 0 && p.find(" / 127:9[162:") != std::string::npos) return true;
        return false;
    };
    runUntil(t, [] { return FIGHTSTG_battle.state.kind == 5; });
    runUntil(t, announced);
    EXPECT_TRUE(announced()) << reader.all();
    EXPECT_TRUE(shown("127:139")) << reader.all();
    EXPECT_FALSE(shown("127:22[78:33] / 127:81"));  // no knock-out line
    EXPECT_EQ(FIGHTSTG_battle.state.kind, 5);
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[1][0].id, 61);
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[1][0].hp, 90);
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[1][1].id, 0);

    // The last enemy: kind 6, row 439 from row 442 shaped by the recorded technique.
    TechData& source = *pcTechRef(LAST_ENEMY_TECH_SOURCE);
    source = TechData{};
    source.power = 77;
    source.scriptEffect = 3;
    TechData& recorded = *pcTechRef(29);
    recorded = TechData{};
    recorded.element = 4;
    recorded.elementPower = 50;
    recorded.effect = 3;
    recorded.effectPower = 6;
    recorded.effectChance = 40;
    FIGHTSTG_battle.state.tech = 30;
    notes.clear();
    FIGHTSTG_queueLastEnemy();
    runUntil(t, [&] { return shown("127:140 / 127:9[162:30]"); });
    EXPECT_EQ(FIGHTSTG_battle.state.kind, 6);
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[1][0].id, 62);
    const TechData& row = *pcTechRef(LAST_ENEMY_TECH_ROW);
    EXPECT_EQ(row.power, 77);
    EXPECT_EQ(row.effect, 3);
    EXPECT_EQ(row.effectChance, 40);
    EXPECT_EQ(row.scriptEffect, 20);  // the effect's look wins over the element's
    EXPECT_EQ(row.scriptSound, 26);
    EXPECT_EQ(row.element, 4);
    EXPECT_TRUE(shown("127:140 / 127:9[162:30]")) << reader.all();

    // Kept on purpose: the last enemy stands in slot 0, so the formulas go on
    // reading the encounter's first enemy's strength.
    EXPECT_EQ(FIGHTSTG_battle.state.active[1], 0);
}

TEST_F(TurnLoopTest, LastEnemyTechniqueLooksByElement) {
    struct Case {
        uint8_t element, effect;
        int32_t scriptEffect, scriptStage;
    } cases[] = {
        {2, 0, 5, 34}, {8, 1, 7, 52}, {9, 0, 3, 0},  // no row: row 442's looks stay
        {5, 4, 21, 0},
    };
    fighters();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        TechData& source = *pcTechRef(LAST_ENEMY_TECH_SOURCE);
        source = TechData{};
        source.scriptEffect = 3;
        TechData& recorded = *pcTechRef(29);
        recorded = TechData{};
        recorded.element = c.element;
        recorded.effect = c.effect;
        FIGHTSTG_battle.state.tech = 30;
        FIGHTSTG_battle.state.kind = 4;
        Task* t = battle();
        FIGHTSTG_queueLastEnemy();
        steps(t, 400);  // the last enemy's entrance plays first
        const TechData& row = *pcTechRef(LAST_ENEMY_TECH_ROW);
        EXPECT_EQ(row.scriptEffect, c.scriptEffect);
        EXPECT_EQ(row.scriptStage, c.scriptStage);
        TASK_REGISTRY.funcs.kill(t);
        started = nullptr;
    }
}

TEST_F(TurnLoopTest, RewardPicksAnEnemyWithAnItemByItsChance) {
    fighters();
    enemy(1, 61, 12, 90, 16);
    BattleFighter* e = FIGHTSTG_battle.state.fighters[1];
    e[0].item = 0;
    e[1].item = 44;
    const BattleTableEntry* entry = FIGHTSTG_battleTableFunc(61);
    ASSERT_NE(entry, nullptr);
    struct Case {
        int32_t chanceDraw;
        int32_t prize;
        int16_t item;
    } cases[] = {
        {entry->itemChance, 0, 44},
        {entry->itemChance + 1, 0, 0},
        {entry->itemChance + 1 + 1024, 0, 0},
        {0, 1, 301},  // the prize wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chanceDraw);
        modes.clear();
        BATTLE_SETUP.hasPrize = c.prize;
        BATTLE_SETUP.prize = 301;
        FIGHTSTG_endBattle(1);
        ScriptedRandom random({7, c.chanceDraw});
        Task* t = battle();
        runUntilMode(t);
        EXPECT_EQ(BATTLE_RESULT.item, c.item);
        TASK_REGISTRY.funcs.kill(t);
        started = nullptr;
    }
}

TEST_F(TurnLoopTest, ConfusionMusicFollowsTheParty) {
    fighters();
    BATTLE_SETUP.music = 0x60040011;
    Task* t = battle();
    BattleMenu* m = reinterpret_cast<BattleMenu*>(t);
    FIGHTSTG_battle.state.fighters[0][0].flags = STATUS_CONFUSION;
    WFIGHTMN_switchConfusionMusic(t);
    WFIGHTMN_switchConfusionMusic(t);
    FIGHTSTG_battle.state.fighters[0][0].flags = 0;
    WFIGHTMN_switchConfusionMusic(t);
    EXPECT_EQ(sounds, (std::vector<int32_t>{CONFUSION_MUSIC, 0x60040011}));
    EXPECT_EQ(m->confusionSound, 0);
}

TEST(BlastTier, LevelsGiveTheirTiers) {
    const int32_t levels[] = {3, 4, 18, 19, 38, 39, 69, 70};
    const int32_t tiers[] = {0, 1, 1, 2, 2, 3, 3, 4};
    for (int i = 0; i < 8; i++) EXPECT_EQ(WFIGHTMN_blastTier(levels[i]), tiers[i]) << levels[i];
}

TEST_F(TurnLoopTest, BlastHealsEndsConfusionAndItsEndRestoresThePreviousForm) {
    fighters();
    BattleFighter& p = FIGHTSTG_battle.state.fighters[0][0];
    p.id = 101;  // a form other than the base
    p.flags = STATUS_CONFUSION;
    FIGHTSTG_battle.state.fighters[1][0].hp = 80;
    BATTLE_SETUP.gauges[0] = 1000;
    FIGHTSTG_inflictConfusion(SIDE_PLAYER, 0, 10);
    FIGHTSTG_queueBlast();
    Task* t = battle();
    BattleMenu* m = reinterpret_cast<BattleMenu*>(t);
    m->confusionSound = 1;
    turn->action = -1;
    runUntil(t, [&] { return p.hp == 100; });
    EXPECT_TRUE(shown("127:22[Ava] / 127:97")) << reader.all();
    EXPECT_EQ(p.hp, 100);
    EXPECT_EQ(p.flags & STATUS_CONFUSION, 0);
    EXPECT_LT(FIGHTSTG_findEvent(EVENT_CONFUSION_END, SIDE_PLAYER, 0), 0);
    EXPECT_EQ(p.temporary, 1);
    EXPECT_EQ(p.prevId, 101);
    const int32_t end = FIGHTSTG_findEvent(EVENT_BLAST_END, SIDE_PLAYER, 0);
    ASSERT_GE(end, 0);

    // Its end: the form before the blast, not the base form; the gauge empties.
    // Without the main loop no bank loads: the form change's bank counts as loaded.
    SOUND.isLoading = [] { return (int32_t)0; };
    notes.clear();
    FIGHTSTG_events.events[end].time = 0;
    runUntil(t, [&] { return shown("127:22[Ava] / 127:98"); }, 3000);  // after the form change plays
    EXPECT_TRUE(shown("127:22[Ava] / 127:98")) << reader.all();
    EXPECT_EQ(p.id, 101);
    EXPECT_EQ(p.temporary, 0);
    EXPECT_EQ(BATTLE_SETUP.gauges[0], 0);
}

TEST_F(TurnLoopTest, RecoveryAndPoisonTicks) {
    fighters();
    BattleFighter& p = FIGHTSTG_battle.state.fighters[0][0];
    p.hp = p.maxHp;
    FIGHTSTG_queueRecovery(SIDE_PLAYER, 0, 0);
    const int32_t tick = FIGHTSTG_findFirstEvent(EVENT_RECOVERY);
    FIGHTSTG_events.events[tick].time = 0;
    Task* t = battle();
    turn->action = -1;
    // At full HP: nothing shown, and the tick comes again after 1000.
    steps(t, 3);
    EXPECT_EQ(t->substate, 0);
    EXPECT_EQ(FIGHTSTG_events.events[tick].type, EVENT_RECOVERY);
    EXPECT_EQ(FIGHTSTG_events.events[tick].time, 1000);
    EXPECT_TRUE(reader.pages.empty()) << reader.all();
    EXPECT_EQ(t->children[MENU_TASK], nullptr);

    // Below the maximum: the animation, the message, then the heal (4 of 128ths of 100).
    p.hp = 50;
    FIGHTSTG_events.events[tick].time = 0;
    {
        ScriptedRandom random({0});
        runUntil(t, [&] { return p.hp != 50; });
    }
    EXPECT_TRUE(noted("script"));  // the recovery animation
    // The heal shows on two pages, the second the follow-up with the amount.
    EXPECT_EQ(reader.pages, (std::vector<std::string>{"127:22[Ava] / 127:39", "127:22[Ava] / 127:34[3]"}));
    EXPECT_EQ(p.hp, 53);

    // Poison on the enemy's active fighter: its hit script, the loss, the message.
    FIGHTSTG_events.events[tick].type = 0;
    t->setSubstate(t, 0);  // whatever the loop popped meanwhile is dropped
    BattleFighter& e = FIGHTSTG_battle.state.fighters[1][0];
    e.hp = 2;
    FIGHTSTG_inflictPoison(SIDE_ENEMY, 0, 100);
    FIGHTSTG_events.events[FIGHTSTG_findFirstEvent(EVENT_POISON)].time = 0;
    notes.clear();
    steps(t, 5);
    EXPECT_TRUE(noted("script"));
    EXPECT_EQ(e.hp, 0);
    EXPECT_GE(FIGHTSTG_findFirstEvent(EVENT_KNOCK_OUT), 0);
}

TEST_F(TurnLoopTest, DamageLimitsAndTheGauge) {
    fighters();
    BattleFighter& e = FIGHTSTG_battle.state.fighters[1][0];
    e.maxHp = 110;
    struct Case {
        int16_t kind, hp;
        uint8_t side;
        int32_t damage, hits, want;
    } cases[] = {
        {1, 15, SIDE_PLAYER, 10, 0, 5}, {1, 15, SIDE_PLAYER, 4, 3, 1}, {1, 10, SIDE_PLAYER, 50, 0, 0},
        {2, 110, SIDE_PLAYER, 30, 0, 30}, {1, 15, SIDE_ENEMY, 99, 0, 99}, {3, 100, SIDE_PLAYER, 40, 0, 0},
        {0, 15, SIDE_PLAYER, 40, 2, 40},
    };
    for (const Case& c : cases) {
        FIGHTSTG_battle.state.kind = c.kind;
        e.hp = c.hp;
        EXPECT_EQ(WFIGHTMN_limitDamage(c.side, c.damage, c.hits), c.want) << c.kind << " " << c.hp << " " << c.damage;
    }
    FIGHTSTG_battle.state.kind = 0;

    // A gain of 16 (q 18): a sum of 1000 or more is a full gauge and a blast
    // queued at once; 999 is not.
    BattleFighter& p = FIGHTSTG_battle.state.fighters[0][0];
    p.maxHp = 100;
    const struct {
        int16_t before, after;
        bool blast;
    } gauges[] = {{983, 999, false}, {984, 1000, true}, {990, 1000, true}};
    for (const auto& g : gauges) {
        SCOPED_TRACE(g.before);
        memset(FIGHTSTG_events.events, 0, sizeof FIGHTSTG_events.events);
        BATTLE_SETUP.gauges[0] = g.before;
        WFIGHTMN_chargeGauge(SIDE_ENEMY, 18);
        EXPECT_EQ(BATTLE_SETUP.gauges[0], g.after);
        EXPECT_EQ(FIGHTSTG_findFirstEvent(EVENT_BLAST) >= 0, g.blast);
    }
    BATTLE_SETUP.gauges[0] = 0;
    p.temporary = 1;  // in its blast form the gauge does not charge
    WFIGHTMN_chargeGauge(SIDE_ENEMY, 50);
    EXPECT_EQ(BATTLE_SETUP.gauges[0], 0);
    p.temporary = 0;
    WFIGHTMN_chargeGauge(SIDE_PLAYER, 50);  // the partner's own hits charge nothing
    EXPECT_EQ(BATTLE_SETUP.gauges[0], 0);
}

TEST_F(TurnLoopTest, EndsOfAilmentsBoostsAndRestrictionsShowTheirLineAndClear) {
    struct Case {
        int32_t type, kind;
        const char* line;
    } cases[] = {
        {EVENT_PARALYSIS_END, 0, "127:22[78:34] / 127:41"},
        {EVENT_CONFUSION_END, 0, "127:22[78:34] / 127:42"},
        {EVENT_SLEEP_END, 0, "127:22[78:34] / 127:43"},
        {EVENT_BOOST_END + 1, 1, "127:22[78:34] / 127:92"},
        {EVENT_RESTRICT_END + 1, 1, "127:22[78:34] / 127:88"},
    };
    fighters();
    enemy(1, 61, 12, 90, 16);
    BattleFighter& e = FIGHTSTG_battle.state.fighters[1][1];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        notes.clear();
        e.flags = STATUS_ALL;
        e.boosts[1] = 20;
        BattleEvent ev = {};
        ev.type = c.type;
        ev.args[0] = SIDE_ENEMY;
        ev.args[1] = 1;
        ev.args[2] = c.kind;
        FIGHTSTG_pushEventFirst(&ev);
        Task* t = battle();
        turn->action = -1;
        if (c.type == EVENT_PARALYSIS_END) {
            // The handler waits for its box: without a confirm nothing is cleared.
            PAD.getPressed = savedPressed;
            steps(t, 40);
            EXPECT_EQ(e.flags, STATUS_ALL);
            ASSERT_NE(t->children[MENU_TASK], nullptr);
            EXPECT_EQ(t->children[MENU_TASK]->substate, MESSAGE_WAIT_CONFIRM);
            PAD.getPressed = qzktest::confirmAlways;
        }
        runUntil(t, [&] { return shown(c.line); });
        steps(t, 3);  // the box ends, then the handler clears
        EXPECT_TRUE(shown(c.line)) << reader.all();
        switch (c.type) {
            case EVENT_PARALYSIS_END: EXPECT_EQ(e.flags, STATUS_ALL & ~STATUS_PARALYSIS); break;
            case EVENT_CONFUSION_END: EXPECT_EQ(e.flags, STATUS_ALL & ~STATUS_CONFUSION); break;
            case EVENT_SLEEP_END: EXPECT_EQ(e.flags, STATUS_ALL & ~STATUS_SLEEP); break;
            case EVENT_BOOST_END + 1: EXPECT_EQ(e.boosts[1], 0); break;
            default: EXPECT_EQ(e.flags, STATUS_ALL & ~STATUS_RESTRICT_1); break;
        }
        TASK_REGISTRY.funcs.kill(t);
        started = nullptr;
    }

    // The enemy's weakness end: its next turn at once, two boosts cleared.
    FIGHTSTG_queueEnemyTurn(3000);
    BattleFighter& first = FIGHTSTG_battle.state.fighters[1][0];
    first.boosts[1] = first.boosts[3] = 9;
    BattleEvent weak = {};
    weak.type = EVENT_WEAKNESS_END;
    FIGHTSTG_pushEventFirst(&weak);
    Task* t = battle();
    steps(t, 3);
    EXPECT_EQ(first.boosts[1], 0);
    EXPECT_EQ(first.boosts[3], 0);
    const int32_t turnAt = FIGHTSTG_findFirstEvent(EVENT_ENEMY_TURN);
    ASSERT_GE(turnAt, 0);
    EXPECT_EQ(FIGHTSTG_events.events[turnAt].time, 1);
    EXPECT_LT(FIGHTSTG_findNextEvent(), 0);
}

TEST_F(TurnLoopTest, FormChangeAndSwitch) {
    fighters();
    partner(1, 1, 12, 70, 80, {20, 20, 30, 20, 50});
    snprintf(pcPartners[1].info.name, sizeof pcPartners[1].info.name, "Bo");
    BattleFighter& second = FIGHTSTG_battle.state.fighters[0][1];
    second.id = 102;
    second.hp = 70;
    FIGHTSTG_queuePlayerTurn(0);
    Task* t = battle();
    turn->action = 5;
    turn->arg = 1;
    turn->vaskrel = 103;
    runUntil(t, [&] { return shown("127:22[Bo] / 127:57"); });
    EXPECT_EQ(reader.pages, (std::vector<std::string>{"127:22[Ava] / 127:56", "127:22[Bo] / 127:57"}));
    EXPECT_TRUE(noted("entrance 103 0"));
    EXPECT_EQ(FIGHTSTG_battle.state.active[0], 1);
    EXPECT_EQ(second.id, 103);
    EXPECT_EQ(BATTLE_RESULT.partners[1].fought, 1);

    // A form change: the new form, its change sequence and its name line.
    notes.clear();
    turn->action = 2;
    turn->vaskrel = 104;
    t->setSubstate(t, 3);
    t->step = 2;
    steps(t, 4);
    EXPECT_EQ(second.id, 104);
    EXPECT_TRUE(noted("change 104 0"));
}

}  // namespace

