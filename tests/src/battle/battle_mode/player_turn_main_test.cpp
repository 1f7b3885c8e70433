// The player's turn in the program's own main loop: keys pressed on the
// keyboard reach port 0's buffer through the controller library, choose the
// technique row, turn to the technique menu's second page and take a
// technique there; the turn loop then starts it with the MP already spent.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/battle_mode/menu.h"
#include "battle/normal_battle/turn_loop.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/party.h"
#include "engine/system.h"
#include "libpad.h"
#include "pc/battle_vram.h"
#include "src/battle/battle_mode/menu_env.h"
#include "src/battle/battle_mode/main_loop_env.h"
#include "src/battle/message_reader.h"

namespace {

class PlayerTurnMainLoop : public qzktest::BattleMainLoop {
  protected:
    PlayerTurn* turnTask() { return (PlayerTurn*)TASK_REGISTRY.funcs.find(PLAYER_TURN_TASK_ID, -1, -1); }
};

TEST_F(PlayerTurnMainLoop, PadPicksATechniqueOnThePageTwoAndTheTurnLoopStartsIt) {
    startMainLoop();
    // Partner 0 fights in form 105, whose six skills fill page 1; form 106
    // gives three taken-over skills, the second page.
    partner(0, 0, 10, 60, 100, {20, 20, 30, 20, 50});
    GAME.party[1] = GAME.party[2] = -1;
    pcPartners[0].info.stats[4] = 50;
    pcPartners[0].info.stats[5] = 50;
    for (int32_t form : {105, 106}) ASSERT_EQ(GAME.funcs.addPartnerEntry(0, form), 1);
    PartnerEntry e = {};
    GAME.funcs.getPartnerEntry(0, 105, &e);
    for (int k = 0; k < 6; k++) e.skills[k] = (int16_t)(10 + k);
    GAME.funcs.setPartnerEntry(0, 105, &e);
    GAME.funcs.getPartnerEntry(0, 106, &e);
    for (int k = 0; k < 3; k++) e.skills[k] = (int16_t)(0x4000 | (20 + k));
    GAME.funcs.setPartnerEntry(0, 106, &e);
    GAME.funcs.setPartnerSlots(0, 105, 106, -1);
    pcPartners[0].battleVaskvolve = 105;
    for (int t = 10; t < 30; t++) pcTechRef(t - 1)->mp = 4;
    BATTLE_SETUP.enemies[0] = {60, 10, 80, 12, 16};
    qzktest::serveMenuFiles(served);
    pcGameMainFrame();
    GAME.funcs.requestMode(0x0600, 0);

    // The command row opens when the player's first turn comes.
    Task* commands = nullptr;
    confirmUntil(
        [&] {
            PlayerTurn* t = turnTask();
            commands = t && t->task.substate == 2 ? t->task.children[TURN_COMMANDS] : nullptr;
            return commands != nullptr;
        },
        2000);
    ASSERT_NE(commands, nullptr);
    ASSERT_EQ(FIGHTSTG_battle.state.fighters[0][0].id, 105);
    for (int i = 0; i < 3; i++) pcGameMainFrame();
    press(SDL_SCANCODE_DOWN);
    const MenuCursor* cursor = (const MenuCursor*)commands->children[0];
    EXPECT_EQ(cursor->sel, 1);
    press(SDL_SCANCODE_V);  // the technique row
    pcGameMainFrame();
    EXPECT_EQ(turnTask()->command, 1);
    pcGameMainFrame();
    const TechMenu* menu = (const TechMenu*)turnTask()->task.children[TURN_MENU];
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->count, 9);
    EXPECT_EQ(menu->pageCount, 2);
    press(SDL_SCANCODE_RSHIFT);  // the next page
    EXPECT_EQ(menu->page, 1);
    press(SDL_SCANCODE_DOWN);
    // The frame's vertical-blank hook moved the bar to row 1 and blanked row 0.
    bool bar = false, blank = false;
    for (int32_t i = 0; i < hostBattleMoveCount(); i++) {
        const HostMove* m = hostBattleMove(i);
        bar = bar || (m->srcX < 144 && m->srcY == 244 && m->dstX == 14 && m->dstY == 69 + 14);
        blank = blank || (m->srcX == 144 && m->dstX == 14 && m->dstY == 69);
    }
    EXPECT_TRUE(bar);
    EXPECT_TRUE(blank);
    press(SDL_SCANCODE_V);  // technique 21, taken over from form 106
    const int32_t cost = FIGHTSTG_battleFuncs.getTechCost(SIDE_PLAYER, 0x4000 | 21);
    EXPECT_EQ(cost, 5);  // 4 and a fifth, at least one
    // The turn loop's line, confirmed with the key, then the technique
    // sequence's announcement of technique 21.
    qzktest::MessageReader reader;
    bool started = false;
    for (int i = 0; i < 200 && !started; i++) {
        const size_t had = reader.pages.size();
        pcGameMainFrame();
        reader.watch(TASK_REGISTRY.funcs.find(BATTLE_MENU_TASK_ID, -1, -1));
        for (const std::string& p : reader.pages) started = started || p.find(" / 127:9[162:21]") != std::string::npos;
        if (!started && reader.pages.size() > had) press(SDL_SCANCODE_V);
    }
    EXPECT_TRUE(started) << reader.all();
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[0][0].mp, 50 - cost);
    EXPECT_EQ(turnTask()->action, 4);
    EXPECT_EQ(turnTask()->arg, 21);
}

}  // namespace
