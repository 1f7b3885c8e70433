// A whole battle in the program's own main loop: the pad picks the attack
// each time the command row opens, the first technique is settled by the
// real rules and plays to its damage, each page of narration is confirmed
// with the key, the enemy falls and the battle hands over to the report. Every event the turn loop pops is traced; the same
// pad script from the same random position traces the same battle.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "battle/battle_mode/effects.h"
#include "battle/battle_mode/menu.h"
#include "battle/normal_battle/turn_loop.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/party.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "engine/system.h"
#include "libpad.h"
#include "src/battle/battle_mode/menu_env.h"
#include "src/battle/battle_mode/main_loop_env.h"
#include "src/battle/battle_mode/model_env.h"
#include "src/battle/battle_mode/script_files.h"

namespace {

std::vector<std::string>* trace = nullptr;

std::string fighterText(const BattleFighter& f) {
    char b[64];
    snprintf(b, sizeof b, "%d/%d/%d", f.id, f.hp, f.flags);
    return b;
}

// The turn loop's pop, traced: the event, both active fighters and the queue.
int32_t tracedPop() {
    const int32_t type = FIGHTSTG_popEvent();
    const int32_t slot = FIGHTSTG_events.curIndex;
    char b[160];
    const QueuedEvent& e = FIGHTSTG_events.events[slot >= 0 && slot < EVENT_SLOTS ? slot : 0];
    snprintf(b, sizeof b, "pop %d @%d [%d %d %d %d %d %d] ", type, slot, e.args[0], e.args[1], e.args[2], e.args[3],
             e.args[4], e.args[5]);
    std::string line = b;
    line += fighterText(*battleActive(SIDE_PLAYER)) + " " + fighterText(*battleActive(SIDE_ENEMY)) + " |";
    for (const QueuedEvent& q : FIGHTSTG_events.events)
        if (q.type) line += " " + std::to_string(q.type) + ":" + std::to_string(q.time);
    if (trace) trace->push_back(line);
    return type;
}

std::vector<int32_t> playedSounds;
int16_t (*realPlaySound)(int32_t) = nullptr;
int16_t notePlaySound(int32_t code) {
    playedSounds.push_back(code);
    return realPlaySound(code);
}

class TechPlayMainLoop : public qzktest::BattleMainLoop {
  protected:
    void SetUp() override {
        BattleMainLoop::SetUp();
        memcpy(savedTable, RANDOM_TABLE, sizeof savedTable);
        savedIndex = RANDOM.index;
        // A number table the rolls can tell apart: entry i is (i * 1237 + 11) mod 4096.
        for (int i = 0; i < RANDOM_TABLE_SIZE; i++) RANDOM_TABLE[i] = (uint16_t)((i * 1237 + 11) % RANDOM_TABLE_SIZE);
    }
    void TearDown() override {
        if (realPlaySound) SOUND.playSound = realPlaySound;
        realPlaySound = nullptr;
        effectPackets.clear();
        memcpy(RANDOM_TABLE, savedTable, sizeof savedTable);
        RANDOM.index = savedIndex;
        trace = nullptr;
        BattleMainLoop::TearDown();
    }
    void press(SDL_Scancode sc) {
        qzktest::key(sc, true);
        out += frame();
        qzktest::key(sc, false);
        out += frame();
    }
    std::string frame() {
        const bool battle = watch && TASK_REGISTRY.funcs.find(BATTLE_MENU_TASK_ID, -1, -1);
        if (battle)
            if (Layer* l = GFX.funcs.getLayer(FLASH_LAYER)) l->addCallback(l, spyEffects, nullptr);
        testing::internal::CaptureStdout();
        pcGameMainFrame();
        const std::string printed = testing::internal::GetCapturedStdout();
        if (battle) watch();
        return printed;
    }
    // Runs on the flash layer, after the effect layer's callbacks drew.
    static void spyEffects(void*, Layer*, int32_t) { effectPackets = qzktest::otPackets(GFX.funcs.getLayer(EFFECT_LAYER)); }
    static std::vector<qzktest::OtPacket> effectPackets;
    std::function<void()> watch;  // after each frame of the battle, when set
    PlayerTurn* turnTask() { return (PlayerTurn*)TASK_REGISTRY.funcs.find(PLAYER_TURN_TASK_ID, -1, -1); }

    // One battle from a random position; the pops it traced.
    std::vector<std::string> fight(int32_t position) {
        if (ROOT_TASK) TASK_REGISTRY.funcs.kill(ROOT_TASK);
        ROOT_TASK = nullptr;
        TASK_REGISTRY.funcs.clear();
        GFX.funcs.reset();  // the last battle's layers live in the mode's memory
        GFX.funcs.freePrimBuffers();
        startMainLoop();
        partner(0, 0, 10, 100, 100, {60, 20, 30, 20, 50});
        GAME.party[1] = GAME.party[2] = -1;
        pcPartners[0].info.stats[4] = pcPartners[0].info.stats[5] = 50;
        EXPECT_EQ(GAME.funcs.addPartnerEntry(0, 105), 1);
        GAME.funcs.setPartnerSlots(0, 105, -1, -1);
        pcPartners[0].battleVaskvolve = 105;
        // The form's first skill: a strong physical attack.
        GET_VASKREL(105)->skills[0] = 30;
        TechData& t = *pcTechRef(29);
        t = TechData{};
        t.icon = 2;
        t.power = 400;
        t.accuracy = 64;  // about one hit in two: the random position shows
        t.script = 1;
        BATTLE_SETUP.enemies[0] = {60, 10, 400, 12, 16};  // several hits
        qzktest::serveMenuFiles(served);
        out = frame();
        RANDOM.index = position;
        GAME.funcs.requestMode(0x0600, 0);
        std::vector<std::string> pops;
        trace = &pops;
        for (int i = 0; i < 3000 && out.find("boot: mode 0x1400") == std::string::npos; i++) {
            // The battle's records start from their initial values at its
            // entry: the trace goes in once the battle runs.
            if (FIGHTSTG_events.funcs.pop != tracedPop && TASK_REGISTRY.funcs.find(BATTLE_MENU_TASK_ID, -1, -1))
                FIGHTSTG_events.funcs.pop = tracedPop;
            PlayerTurn* turn = turnTask();
            if (turn && turn->task.substate == 2 && turn->task.children[TURN_COMMANDS]) {
                for (int k = 0; k < 3; k++) out += frame();
                press(SDL_SCANCODE_V);  // the command row's first row: attack
                continue;
            }
            // Every page of narration is confirmed with the key once it waits.
            if (pageWaits()) {
                press(SDL_SCANCODE_V);
                continue;
            }
            out += frame();
        }
        trace = nullptr;
        EXPECT_NE(out.find("boot: mode 0x1400"), std::string::npos);
        return pops;
    }
    std::string out;
    uint16_t savedTable[RANDOM_TABLE_SIZE];
    int32_t savedIndex = 0;
};

TEST_F(TechPlayMainLoop, AnAttackPlaysToTheKnockOutAndTheReportTheSameWayEachTime) {
    const std::vector<std::string> first = fight(100);
    ASSERT_FALSE(first.empty());
    // The enemy fell to the partner's attack: its knock-out was popped.
    bool knockedOut = false;
    for (const std::string& p : first) knockedOut = knockedOut || p.rfind("pop 20 ", 0) == 0;
    EXPECT_TRUE(knockedOut);
    EXPECT_EQ(BATTLE_RESULT.partners[0].fought, 1);
    EXPECT_EQ(fight(100), first);
    // A position whose rolls differ, the cameras' and faces' draws counted.
    EXPECT_NE(fight(2346), first);
}

std::vector<qzktest::OtPacket> TechPlayMainLoop::effectPackets;

// The partner's form, creature 105 of the fixture fighters, keeps its scripts
// in entry 0 of file 1007. Its attack is script 1: a sound, the images of
// sprite effect 0 made ready, a step forward, the effect at a screen point,
// a wait, the enemy's reaction and the way home. Each frame of the battle the
// test notes when the sound was heard, when the partner stood where the
// script put it and when the effect's sprite was drawn on the effect layer.
TEST_F(TechPlayMainLoop, AnAttackPlaysItsScriptFromTheServedArchive) {
    std::string report;
    served->files[1007] = qzktest::assembleScripts(R"(stop
---
sound 45 0                # battle sound 45
effect 1 0                # effect 0's sheet loaded
model 3 0 111 222 333 0   # the performer at (111, -222, -333) at once
effect 0 0 100 50 32767   # effect 0 at screen point (100, 50)
wait 20
hits 0                    # the enemy's final reaction
model 7 0 0               # home at once
stop
---
stop
---
stop
---
stop
)",
                                                   &report);
    ASSERT_FALSE(served->files[1007].empty()) << report;
    const std::vector<uint8_t> sheet = buildSpriteSheet({SheetPart{0, 0, 24, 12, 0, 0, 0}}, {SheetFrame{0, 0, -1, {{0, 0, 0}}}});
    served->files[qzktest::EFFECT_SHEET_FILE] = qzktest::effectSheetFile(0, 1, qzktest::stillAnimation(30), sheet);
    realPlaySound = SOUND.playSound;
    SOUND.playSound = notePlaySound;
    int32_t frameNo = 0, heard = -1, stepped = -1, drawn = -1, home = -1;
    watch = [&] {
        frameNo++;
        for (int32_t code : playedSounds)
            if (code == (int32_t)FIGHTSTG_battleSounds[45] && heard < 0) heard = frameNo;
        playedSounds.clear();
        Models* m = battleModels();
        const ModelControl* c = m ? m->get(m, SIDE_PLAYER) : nullptr;
        const bool there = c && c->pos.x == 111 && c->pos.y == -222 && c->pos.z == -333;
        if (there && stepped < 0) stepped = frameNo;
        if (!there && stepped >= 0 && home < 0 && c && c->pos.x == c->homePos.x && c->pos.z == c->homePos.z)
            home = frameNo;
        for (const qzktest::OtPacket& p : effectPackets)
            if ((p.code & ~3u) == 0x64 && p.words.size() >= 4 && p.words[1] == (50u << 16 | 100u) &&
                p.words[3] == (12u << 16 | 24u) && drawn < 0)
                drawn = frameNo;
        effectPackets.clear();
    };
    fight(100);
    watch = nullptr;
    ASSERT_GT(heard, 0);
    EXPECT_GT(stepped, heard) << heard;  // the sheet loads in between
    EXPECT_EQ(drawn, stepped);           // the effect starts and draws in the frame of the step
    EXPECT_EQ(home, stepped + 20);       // the wait of 20 frames, then the reaction and home
    EXPECT_EQ(BATTLE_RESULT.partners[0].fought, 1);
}

}  // namespace
