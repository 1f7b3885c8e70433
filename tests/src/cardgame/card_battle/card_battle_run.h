// A card battle run in the main loop for the tests of this folder: served
// files, the sound front and file requests watched, the match either played
// by its own flow or held while a test answer runs in its place, a callback
// each frame while the match runs and one with the screen's layer before
// each frame is presented.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cardgame/card_battle.h"
#include "engine/conditions.h"
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/heap.h"
#include "engine/pad.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "engine/system.h"
#include "engine/task.h"
#include "fixtures/cardgame/card_battle_fixture.h"
#include "pc/ext_tables.h"
#include "pc/gfx_host.h"
#include "qzk_test_paths.h"

#include <gtest/gtest.h>
#include "fixtures/virtual_time.h"
#include "qzk_test_paths.h"

namespace qzktest {

class CardBattleRun : public ::testing::Test {
  protected:
    static constexpr int32_t FIELD_MODE = 0x0210;

    inline static CardBattleRun* current = nullptr;

    VirtualTime pace;
    std::vector<int32_t> banks, sounds, stops, requests;
    int32_t loadingFrames = 0;
    int32_t elapsedPerFrame = 1;
    bool present = false;
    int32_t runCalls = 0;
    uint16_t padPressed = 0, padHeld = 0, padRepeated = 0;
    // While held, the match's flow does not run: each frame of the running
    // battle task calls the test answer instead; a nonzero answer ends the
    // match (as lost unless the answer cleared playerLost).
    bool holdMatch = true;
    std::function<int32_t(CardBattle*, CardBattleItems*)> runAnswer;
    std::function<void()> onFrame;
    std::function<void(Layer*)> onDraw;

    void SetUp() override {
        current = this;
        pace.begin();
        savedGfx = GFX.funcs;
        savedSound = SavedSound{SOUND.loadBank, SOUND.isLoading, SOUND.playSound, SOUND.stopSound, SOUND.updateLoading};
        savedRequest = FILE_CACHE.request;
        savedPad = PAD;
        savedLanguage = LANGUAGE;
        savedShift = SHIFT_PAL_SCREEN;
        LANGUAGE = 2;
        SOUND.loadBank = [](int32_t bank) { current->banks.push_back(bank); };
        SOUND.isLoading = []() -> int32_t { return current->loadingFrames > 0 ? (current->loadingFrames--, 1) : 0; };
        SOUND.playSound = [](int32_t code) -> int16_t {
            current->sounds.push_back(code);
            return 0;
        };
        SOUND.stopSound = [](int32_t code) { current->stops.push_back(code); };
        SOUND.updateLoading = [] {};
        FILE_CACHE.request = [](int32_t file) {
            current->requests.push_back(file);
            current->savedRequest(file);
        };
        GFX.funcs.getFrameTime = []() -> int32_t { return current->elapsedPerFrame; };
        // The frame is presented only when a test looks at pixels: the
        // host's presentation keeps real time, which would make runs slow.
        GFX.funcs.drawFrame = [](const void* root) {
            Layer* layer = GFX.funcs.getLayer(CARD_SCREEN_LAYER);
            if (layer && current->onDraw) current->onDraw(layer);
            if (current->present) {
                current->savedGfx.drawFrame(root);
                return;
            }
            hostPrimFrameEnd();
            for (Layer* l : GFX.layers)
                if (l) l->clearOt(l);
            GFX.timeCounter += 256;
            GFX.time = GFX.timeCounter >> 8;
        };
        PAD.update = [] {
            for (int s = 0; s < PAD_SLOTS; s++) {
                PAD.slots[0][s].pressed = current->padPressed;
                PAD.slots[0][s].held = current->padHeld;
                PAD.slots[0][s].repeated = current->padRepeated;
            }
        };
        reset();
    }

    void TearDown() override {
        leave();
        files.reset();
        GFX.funcs = savedGfx;
        SOUND.loadBank = savedSound.loadBank;
        SOUND.isLoading = savedSound.isLoading;
        SOUND.playSound = savedSound.playSound;
        SOUND.stopSound = savedSound.stopSound;
        SOUND.updateLoading = savedSound.updateLoading;
        FILE_CACHE.request = savedRequest;
        PAD.update = savedPad.update;
        LANGUAGE = savedLanguage;
        SHIFT_PAL_SCREEN = savedShift;
        FLAGS_00.pendingFlag10 = 0;
        current = nullptr;
        pace.end();
    }

    // A new game and freshly served files (the opponent file with `rows` rows).
    void reset(int32_t rows = 170) {
        // Callbacks of an earlier pass may hold its locals.
        onFrame = nullptr;
        onDraw = nullptr;
        runAnswer = nullptr;
        holdMatch = true;
        leave();
        files.reset();
        files = std::make_unique<ServedFiles>();
        ASSERT_TRUE(serveCardBattle(*files, QZK_SOURCE_DIR, 2, rows));
        GAME.funcs.newGame();
        banks.clear();
        sounds.clear();
        stops.clear();
        requests.clear();
        runCalls = 0;
    }

    // Serves a file in place of the fixture's (after reset, before enter).
    void serve(int32_t file, std::vector<uint8_t> bytes) { files->set(file, std::move(bytes)); }

    // As the main loop drops a mode.
    void leave() {
        GFX.funcs.freePrimBuffers();
        GFX.funcs.reset();
        TASK_REGISTRY.funcs.clear();
        HEAP.freeByTag(HEAP_TAG_MODE);
        ROOT_TASK = nullptr;
    }

    // From the field (its stand-in), into the card battle against `opponent`.
    void enter(int32_t opponent, int32_t mode = CARD_BATTLE_MODE) {
        GAME.fieldMode = FIELD_MODE;
        GAME.funcs.requestMode(FIELD_MODE, 0);
        pcGameMainFrame();
        sounds.clear();
        banks.clear();
        requests.clear();
        GAME.funcs.requestMode(mode, opponent);
        for (int i = 0; i < 3; i++) {
            hold();
            pcGameMainFrame();
        }
        ASSERT_EQ(mode, GAME.funcs.getMode());
    }

    void run(int frames) {
        for (int i = 0; i < frames; i++) {
            hold();
            pcGameMainFrame();
            if (onFrame && battle()) onFrame();
        }
    }

    Task* sceneRoot() const {
        if (!ROOT_TASK || !ROOT_TASK->children || GAME.funcs.getMode() >> 8 != CARD_BATTLE_MODE >> 8) return nullptr;
        return ROOT_TASK->children[0];
    }
    CardBattle* battle() const {
        Task* root = sceneRoot();
        return root && root->children ? reinterpret_cast<CardBattle*>(root->children[0]) : nullptr;
    }
    CardBattleItems* items() const {
        CardBattle* b = battle();
        return b ? reinterpret_cast<CardBattleItems*>(b->task.children) : nullptr;
    }
    CardScreen* screen() const { return items() ? items()->screen : nullptr; }

    std::vector<int32_t> requestsOf(const std::vector<int32_t>& wanted) const {
        std::vector<int32_t> out;
        for (int32_t f : requests)
            if (std::find(wanted.begin(), wanted.end(), f) != wanted.end()) out.push_back(f);
        return out;
    }

    // Runs until the opening fade has ended and the match runs.
    void enterMatch(int32_t opponent = 5) {
        enter(opponent);
        for (int i = 0; i < 400 && runCalls == 0; i++) run(1);
        ASSERT_GT(runCalls, 0);
    }

  private:
    static void heldUpdate(Task* task, Task** children) {
        CardBattle* b = reinterpret_cast<CardBattle*>(task);
        if (task->state == TASK_RUNNING && current && current->holdMatch) {
            current->runCalls++;
            if (!current->runAnswer || !current->runAnswer(b, reinterpret_cast<CardBattleItems*>(children))) return;
            // The match ends through its own flow: a deal that finds the
            // loser's deck too small.
            b->run = CARD_RUN_PHASE;
            b->nextPhase = 0;
            b->phase = CARD_PHASE_DEAL;
            b->phaseStep = 1;
            b->effectStep.choice = b->playerLost ? 1 : 2;
        }
        CARDGAME_updateBattle(task, children);
    }

    void hold() {
        CardBattle* b = battle();
        if (b && b->task.update == CARDGAME_updateBattle && holdMatch) b->task.update = heldUpdate;
        if (b && b->task.update == heldUpdate && !holdMatch) b->task.update = CARDGAME_updateBattle;
    }

    std::unique_ptr<ServedFiles> files;
    GfxFuncs savedGfx;
    struct SavedSound {
        void (*loadBank)(int32_t);
        int32_t (*isLoading)();
        int16_t (*playSound)(int32_t);
        void (*stopSound)(int32_t);
        void (*updateLoading)();
    } savedSound{};
    void (*savedRequest)(int32_t);
    PadState savedPad;
    int32_t savedLanguage = 0;
    int32_t savedShift = 1;
};

}  // namespace qzktest
