// The battle message box in the program's own main loop: the player picks
// the run-away row with keys pressed on the keyboard, the turn loop narrates
// it in a message box, and what layer 4101 holds before each frame is
// presented shows the box's frame, line 0, then line 1, then the page arrow;
// a confirm key closes the box with its sound and the turn loop goes on.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "battle/battle_mode/menu.h"
#include "battle/battle_mode/message.h"
#include "battle/normal_battle/turn_loop.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/system.h"
#include "fixtures/text/font_fixture.h"
#include "libpad.h"
#include "src/battle/battle_mode/menu_env.h"
#include "src/battle/message_reader.h"
#include "src/battle/battle_mode/main_loop_env.h"

namespace {



// What one presented frame held on the message box's layer.
struct Shown {
    bool boxFrame = false, arrow = false;
    bool glyphs[2] = {false, false};  // on line 0's and line 1's rows
};

std::vector<Shown> shownFrames;
std::vector<int32_t> playedSounds;
void (*realDrawFrame)(const void*) = nullptr;
int16_t (*realPlay)(int32_t) = nullptr;

void readLayer(const void* root) {
    Shown s;
    if (Layer* layer = GFX.funcs.getLayer(BATTLE_MENU_LAYER)) {
        const std::vector<qzktest::DrawnFrame> frames = qzktest::drawnFrames(layer, 1);
        s.boxFrame = qzktest::hasFrame(frames, 0, 49, 11, 188);
        s.arrow = qzktest::hasFrame(frames, 1, 10, 291, 208);
        for (int32_t depth = 0; depth < std::min<int32_t>(layer->otLen, 8); depth++)
            for (const Packet& p : packetChain(layer, depth)) {
                const uint8_t code = p.code & 0xFC;
                if (code != 0x64 && code != 0x74 && code != 0x7C && code != 0x2C) continue;
                SPRT q;
                memcpy(&q, p.tag, sizeof q);
                if (q.x0 < 20 || q.x0 >= 280) continue;
                for (int k = 0; k < 2; k++)
                    if (q.y0 >= 194 + 14 * k && q.y0 < 208 + 14 * k) s.glyphs[k] = true;
            }
    }
    shownFrames.push_back(s);
    realDrawFrame(root);
}

int16_t notePlayedSound(int32_t code) {
    playedSounds.push_back(code);
    return realPlay(code);
}

class MessageMainLoop : public qzktest::BattleMainLoop {
  protected:
    void TearDown() override {
        if (realDrawFrame) GFX.funcs.drawFrame = realDrawFrame;
        if (realPlay) SOUND.playSound = realPlay;
        realDrawFrame = nullptr;
        realPlay = nullptr;
        BattleMainLoop::TearDown();
    }
    Task* battleTask() { return TASK_REGISTRY.funcs.find(BATTLE_MENU_TASK_ID, -1, -1); }
    Task* boxNow() {
        Task* b = battleTask();
        Task* t = b ? b->children[MENU_TASK] : nullptr;
        return t && t->update == FIGHTSTG_updateMessage ? t : nullptr;
    }
};

TEST_F(MessageMainLoop, RunningAwayIsNarratedInABoxThatWaitsForConfirm) {
    startMainLoop();
    ASSERT_EQ(installFontFixture(), 0);
    partner(0, 0, 10, 60, 100, {20, 20, 30, 20, 50});
    snprintf(pcPartners[0].info.name, sizeof pcPartners[0].info.name, "Ava");
    GAME.party[1] = GAME.party[2] = -1;
    BATTLE_SETUP.enemies[0] = {60, 10, 80, 12, 16};
    qzktest::serveMenuFiles(served);
    pcGameMainFrame();
    GAME.funcs.requestMode(0x0600, 0);

    // The command row opens when the player's first turn comes.
    Task* commands = nullptr;
    confirmUntil(
        [&] {
            const PlayerTurn* t = (const PlayerTurn*)TASK_REGISTRY.funcs.find(PLAYER_TURN_TASK_ID, -1, -1);
            commands = t && t->task.substate == 2 ? t->task.children[TURN_COMMANDS] : nullptr;
            return commands != nullptr;
        },
        2000);
    ASSERT_NE(commands, nullptr);
    for (int i = 0; i < 3; i++) pcGameMainFrame();
    for (int i = 0; i < 5; i++) press(SDL_SCANCODE_DOWN);
    ASSERT_EQ(((const MenuCursor*)commands->children[0])->sel, 5);

    realDrawFrame = GFX.funcs.drawFrame;
    GFX.funcs.drawFrame = readLayer;
    realPlay = SOUND.playSound;
    SOUND.playSound = notePlayedSound;
    press(SDL_SCANCODE_V);  // run away
    shownFrames.clear();
    playedSounds.clear();
    qzktest::MessageReader reader;
    Task* box = nullptr;
    for (int i = 0; i < 200 && !(box && box->substate == MESSAGE_WAIT_CONFIRM); i++) {
        pcGameMainFrame();
        box = boxNow();
        if (Task* b = battleTask()) reader.watch(b);
    }
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->substate, MESSAGE_WAIT_CONFIRM);
    EXPECT_EQ(reader.pages, std::vector<std::string>{"127:22[Ava] / 127:65"});
    EXPECT_EQ(FIGHTSTG_battle.state.runAttempts, 1);
    // It stays up without a press.
    for (int i = 0; i < 30; i++) pcGameMainFrame();
    ASSERT_EQ(boxNow(), box);
    EXPECT_TRUE(playedSounds.empty());

    // Presented frames: line 0 came before line 1, the arrow last, the box's
    // frame throughout.
    int framedFrom = -1, first0 = -1, first1 = -1, firstArrow = -1;
    for (int i = 0; i < (int)shownFrames.size(); i++) {
        const Shown& s = shownFrames[i];
        if (s.boxFrame && framedFrom < 0) framedFrom = i;
        if (framedFrom >= 0) {
            EXPECT_TRUE(s.boxFrame) << i;
        }
        if (s.glyphs[0] && first0 < 0) first0 = i;
        if (s.glyphs[1] && first1 < 0) first1 = i;
        if (s.arrow && firstArrow < 0) firstArrow = i;
    }
    ASSERT_GE(framedFrom, 0);
    EXPECT_GE(first0, framedFrom);
    EXPECT_GT(first1, first0);
    EXPECT_GT(firstArrow, first1);
    EXPECT_TRUE(shownFrames.back().arrow && shownFrames.back().glyphs[0] && shownFrames.back().glyphs[1]);

    // The confirm key: the confirm sound, the box gone, the loop past its wait.
    press(SDL_SCANCODE_V);
    pcGameMainFrame();
    EXPECT_EQ(std::count(playedSounds.begin(), playedSounds.end(), (int32_t)MENU_SOUND_CONFIRM), 1);
    const Task* now = boxNow();
    EXPECT_TRUE(!now || now->substate != MESSAGE_WAIT_CONFIRM);  // gone, or a later message starting
    EXPECT_EQ(reader.pages.size(), 1u);
}

}  // namespace
