// The enemy's switch in the program's own main loop: the enemy's table turn
// brings another enemy in behind the entrance's flash, and the HUD shows the
// incoming enemy (its name and its bar) from the moment it stands in its
// place, not only once the whole entrance has played.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/battle_mode/menu.h"
#include "battle/battle_mode/sequences.h"
#include "battle/normal_battle/turn_loop.h"
#include "engine/game_state.h"
#include "engine/system.h"
#include "src/battle/battle_mode/main_loop_env.h"
#include "src/battle/battle_mode/menu_env.h"

namespace {

Task* findTask(Task* t, void (*update)(Task*, Task**)) {
    if (!t) return nullptr;
    if (t->update == update) return t;
    for (int i = 0; t->children && i < t->childCount; i++)
        if (Task* found = findTask(t->children[i], update)) return found;
    return nullptr;
}

// What the HUD drew of the enemy side in a frame.
struct EnemyHud {
    std::string name;
    int barEnd = -1;  // x of the bar's far end, -1 when none was drawn
};

EnemyHud gSeen;
void (*gRealQuad)(int32_t, int32_t, const ScreenXY*, const CVECTOR*) = nullptr;
void noteQuad(int32_t layer, int32_t depth, const ScreenXY* xy, const CVECTOR* colors) {
    if (xy[0].vx == 143 && xy[0].vy == 37) gSeen.barEnd = xy[1].vx;  // the enemy's HP bar
    gRealQuad(layer, depth, xy, colors);
}

class EnemySwitchMainLoop : public qzktest::BattleMainLoop {
  protected:
    void TearDown() override {
        if (gRealQuad) FIGHTSTG_battle.drawQuad = gRealQuad;
        gRealQuad = nullptr;
        gSeen = EnemyHud{};
        BattleMainLoop::TearDown();
    }
};

TEST_F(EnemySwitchMainLoop, TheHudShowsTheIncomingEnemyOnceItStands) {
    startMainLoop();
    partner(0, 0, 10, 100, 100, {20, 20, 30, 20, 1});  // slower than the enemies
    GAME.party[1] = GAME.party[2] = -1;
    // Enemy 61 fails its three conditions and switches to a random other
    // enemy: 62, brought down to a third of its HP.
    BATTLE_SETUP.enemies[0] = {61, 10, 80, 12, 16};
    BATTLE_SETUP.enemies[1] = {62, 3, 90, 0, 16};
    qzktest::serveMenuFiles(served);
    pcGameMainFrame();
    GAME.funcs.requestMode(0x0600, 0);

    // Each frame of the battle: the entrance's done mark and the HUD drawn.
    struct Frame {
        bool entrance = false, done = false;
        EnemyHud hud;
        int active = -1;
    };
    std::vector<Frame> frames;
    const bool ended = confirmUntil(
        [&] {
            if (!TASK_REGISTRY.funcs.find(BATTLE_MENU_TASK_ID, -1, -1)) return false;
            // The battle's records start from their initial values at its
            // entry: the spy goes in once the battle runs.
            if (!gRealQuad) {
                gRealQuad = FIGHTSTG_battle.drawQuad;
                FIGHTSTG_battle.drawQuad = noteQuad;
            }
            if (FIGHTSTG_battle.state.active[1] == 0) FIGHTSTG_battle.state.fighters[1][1].hp = 30;
            Frame f;
            const Task* e = findTask(ROOT_TASK, FIGHTSTG_updateEntrance);
            f.entrance = e != nullptr;
            f.done = e && reinterpret_cast<const Entrance*>(e)->done;
            const HpDisplay* hud = (const HpDisplay*)findTask(ROOT_TASK, FIGHTSTG_updateHud);
            f.hud = gSeen;
            if (hud) f.hud.name = qzktest::windowText(hud->task.children[1]);
            f.active = FIGHTSTG_battle.state.active[1];
            gSeen = EnemyHud{};
            frames.push_back(f);
            // Ten frames past the entrance's done mark are enough to look at.
            size_t marks = 0;
            for (const Frame& seen : frames) marks += seen.done;
            return marks >= 10;
        },
        3000);
    ASSERT_TRUE(ended) << frames.size();
    // The first frame on which the entrance's done mark is set.
    size_t mark = 1;
    while (mark < frames.size() && !frames[mark].done) mark++;
    ASSERT_LT(mark + 2, frames.size());
    const Frame& before = frames[mark - 1];
    EXPECT_EQ(0, before.active);
    EXPECT_EQ("78:34", before.hud.name);  // enemy 61's name
    EXPECT_EQ(15, before.hud.barEnd);     // its full bar: 128 pixels
    // Within two frames of the mark the HUD draws the incoming enemy: its
    // slot the active one, its name and its bar at a third.
    const Frame& soon = frames[mark + 2];
    EXPECT_TRUE(soon.entrance) << "the entrance still plays";
    EXPECT_EQ(1, soon.active);
    EXPECT_EQ("78:35", soon.hud.name);
    EXPECT_EQ(143 - 30 * 128 / 90, soon.hud.barEnd);
}

}  // namespace
