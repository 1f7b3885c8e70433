// The card battle mode in the running program: the main loop over served
// files, entering mode 0x0700 and returning to the field, with the sound
// front and the file requests watched and the layer's packets read each frame.
#include "cardgame/card_battle.h"

#include "card_battle_run.h"

#include <gtest/gtest.h>

namespace {

using qzktest::CardBattleRun;

class CardBattleEntry : public CardBattleRun {};

TEST_F(CardBattleEntry, SetsUpPreloadsInTwoGroupsAndFadesInFromWhite) {
    loadingFrames = 3;
    enter(5);
    ASSERT_NE(nullptr, battle());
    Layer* layer = GFX.funcs.getLayer(CARD_SCREEN_LAYER);
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(1, layer->env.isbg);
    EXPECT_EQ(31, layer->env.r0);
    EXPECT_EQ(31, layer->env.g0);
    EXPECT_EQ(31, layer->env.b0);
    EXPECT_EQ(std::vector<int32_t>{CARD_SOUND_BANK}, banks);
    // Waiting for the bank: nothing else starts.
    EXPECT_EQ(nullptr, items()->screen);
    EXPECT_TRUE(sounds.empty());
    // Ready exactly once the entries before the -2 mark are in.
    bool readyBeforeSecondGroup = true, readyDuringFirstGroup = false;
    onFrame = [&] {
        CardPreloader* p = items()->preloader;
        if (!p || p->task.state != TASK_RUNNING) return;
        if (p->index <= 7 && CARDGAME_preloadReady(items())) readyDuringFirstGroup = true;
        if (p->index >= 8 && !CARDGAME_preloadReady(items())) readyBeforeSecondGroup = false;
    };
    std::vector<int32_t> shades;
    onDraw = [&](Layer* l) {
        for (const qzktest::FlatQuad& q : qzktest::flatQuadsAt(l, 0)) shades.push_back(q.r);
    };
    run(4);
    ASSERT_NE(nullptr, items()->screen);
    EXPECT_EQ(std::vector<int32_t>{CARD_MUSIC}, sounds);
    run(110);
    // 43, 15, the card files, then the card, name and prize texts (language 2).
    const std::vector<int32_t> order = {45, 17, 2038, 2039, 2040, 2041, 2042, 31, 24, 108};
    EXPECT_EQ(order, requestsOf(order));
    EXPECT_TRUE(readyBeforeSecondGroup);
    EXPECT_FALSE(readyDuringFirstGroup);
    EXPECT_EQ(nullptr, items()->preloader);  // finished and ended
    // One frame draws nothing (the fader's first), then 100 shades from 252
    // down to 0, and the killed fader is gone.
    ASSERT_GE(shades.size(), 100u);
    EXPECT_EQ(252, shades[0]);
    EXPECT_EQ(0, shades[99]);
    for (size_t i = 1; i < 100; i++) EXPECT_LE(shades[i], shades[i - 1]);
    EXPECT_EQ(nullptr, items()->fader);
    EXPECT_GT(runCalls, 0);
    EXPECT_EQ(CARD_PHASE_FADE_IN, battle()->phase);
    EXPECT_EQ(1, battle()->playerLost);
    EXPECT_EQ(5, items()->screen->opponent);
}

TEST_F(CardBattleEntry, SettlesThePrizeAndTheFlagAndReturnsToTheField) {
    struct Case {
        const char* name;
        int32_t mode, opponent;
        bool won;
        int8_t before, after;
        int32_t flag;
        bool played;  // the match ran (music started)
    } cases[] = {
        {"won at 98", 0x0700, 5, true, 98, 99, 1, true},
        {"won at 99", 0x0700, 5, true, 99, 99, 1, true},
        {"lost", 0x0700, 5, false, 40, 40, 0, true},
        {"low nibble", 0x0701, 5, true, 10, 11, 1, true},
        {"opponent 0", 0x0700, 0, true, 10, 10, 0, false},
        {"opponent 171", 0x0700, 171, true, 10, 10, 0, false},
        {"last row", 0x0700, 170, false, 10, 10, 0, true},
    };
    elapsedPerFrame = 10;  // the fades scale with the elapsed frames
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        FLAGS_00.pendingFlag10 = 1 - c.flag;
        *pcItemCountRef(370) = c.before;
        runAnswer = [&](CardBattle* b, CardBattleItems*) {
            b->prize = 370;
            b->playerLost = c.won ? 0 : 1;
            return 1;
        };
        testing::internal::CaptureStderr();
        enter(c.opponent, c.mode);
        // The field takes the flag and the argument over on its first frame:
        // both are read as the battle hands over (its mode request).
        int32_t flag = -1, arg = -2;
        for (int i = 0; i < 40; i++) {
            run(1);
            if (GAME.funcs.getMode() != c.mode) continue;
            flag = FLAGS_00.pendingFlag10;
            arg = GAME.funcs.getModeArg();
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(FIELD_MODE, GAME.funcs.getMode());
        EXPECT_EQ(0, arg);
        EXPECT_EQ(c.after, *pcItemCountRef(370));
        EXPECT_EQ(c.flag, flag);
        EXPECT_EQ(c.played ? 1 : 0, (int)std::count(sounds.begin(), sounds.end(), CARD_MUSIC));
        if (c.played) {
            // The music stops after a loss, the win tune after a win.
            EXPECT_EQ(std::vector<int32_t>{c.won ? CARD_WIN_TUNE : CARD_MUSIC}, stops);
            EXPECT_EQ(std::string::npos, err.find("cardgame:"));
        } else {
            EXPECT_NE(std::string::npos, err.find("cardgame: opponent " + std::to_string(c.opponent & 255) +
                                                  " is not among the 170 rows of file 1956"));
        }
    }
}

TEST_F(CardBattleEntry, AShortOpponentFileBoundsTheOpponentNumber) {
    reset(98);  // 10 sectors: 98 whole rows
    testing::internal::CaptureStderr();
    enter(99);
    run(6);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("opponent 99 is not among the 98 rows"));
    EXPECT_EQ(FIELD_MODE, GAME.funcs.getMode());
    EXPECT_EQ(0, FLAGS_00.pendingFlag10);
}

TEST_F(CardBattleEntry, EachEntryRestoresTheTablesThePatchesStartFrom) {
    enter(5);
    CARDGAME_prizeItems[2] = 7;
    CARDGAME_preloadFiles[0].file = 44;
    leave();
    enter(5);
    EXPECT_EQ(361, CARDGAME_prizeItems[2]);
    EXPECT_EQ(43, CARDGAME_preloadFiles[0].file);
}

}  // namespace
