// The field's hooks into a patched stage's catches and slot areas: which
// list a gauge cell or a hidden spot plays, when the game's own behaviour
// runs instead, a battle catch starting the field's battle, the slot-area
// search and its line, and the weighted pick against a python3 transcription.
#include "pc/stage_catches.h"

#include "pc/shim/codec_tools.h"
#include "pc/ext_tables.h"
#include "pc/pad_players.h"
#include "pc/plog.h"
#include "pc/stage_data.h"
#include "shared/battle_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

SdCatchList items(std::initializer_list<int> ids) {
    SdCatchList l = {};
    l.set = 1;
    for (int id : ids) {
        l.v = static_cast<SdCatch*>(realloc(l.v, sizeof(SdCatch) * (size_t)(l.n + 1)));
        l.v[l.n++] = SdCatch{id ? SD_CATCH_ITEM : SD_CATCH_NONE, 1, 0, 0, 0, id};
    }
    return l;
}

void addFish(SdStage* s, int slot, int cell, SdCatchList l) {
    s->fishing = static_cast<SdFishSlot*>(realloc(s->fishing, sizeof(SdFishSlot) * (size_t)(s->nfishing + 1)));
    SdFishSlot& f = s->fishing[s->nfishing++];
    f = SdFishSlot{};
    f.slot = slot;
    f.cell[cell - 1] = l;
}

class StageCatches : public ::testing::Test {
  protected:
    int8_t counts[8] = {};
    void SetUp() override {
        for (int id = 5; id < 8; id++) counts[id] = *pcItemCountRef(id);
    }
    void TearDown() override {
        for (int id = 5; id < 8; id++) *pcItemCountRef(id) = counts[id];
        pcCatchesClear();
        pcSlotAreasClear();
        plogSetSettings(0, "");
    }
    // Runs fn with the trace of "stages" on; what it logged there.
    template <typename F>
    std::string traced(F fn) {
        plogSetSettings(PLOG_TRACE, "stages");
        testing::internal::CaptureStderr();
        fn();
        const std::string log = testing::internal::GetCapturedStderr();
        plogSetSettings(0, "");
        // Only the lines of "stages": the first draw may note the random table.
        std::string kept;
        for (size_t at = 0; at < log.size();) {
            const size_t end = log.find('\n', at);
            const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
            if (line.rfind("[stages] ", 0) == 0) kept += line;
            at = end == std::string::npos ? log.size() : end + 1;
        }
        return kept;
    }
};

TEST_F(StageCatches, FishingPicksTheSlotsListThenTheDefault) {
    SdStage s = {};
    addFish(&s, 3, 2, items({5}));
    addFish(&s, 3, 2, items({6}));  // the later entry wins
    s.fishDefault[0] = items({7});
    pcCatchesTake(&s);
    EXPECT_EQ(nullptr, s.fishing);
    EXPECT_EQ(0, s.fishDefault[0].set);
    sdStageFree(&s);

    pcFishingBegin(3);
    EXPECT_EQ(1, pcFishingWaiting());
    std::string log = traced([] { EXPECT_EQ(2, pcFishingCatch(2)); });
    EXPECT_EQ("[stages] fishing cell 2: item 6\n", log);
    EXPECT_EQ(0, pcFishingWaiting());

    // Cell 1 of slot 3 has no list of its own: the default plays.
    pcFishingBegin(3);
    log = traced([] { EXPECT_EQ(2, pcFishingCatch(1)); });
    EXPECT_EQ("[stages] fishing cell 1: item 7\n", log);
    pcFishingBegin(9);
    log = traced([] { EXPECT_EQ(2, pcFishingCatch(1)); });
    EXPECT_EQ("[stages] fishing cell 1: item 7\n", log);

    // Cell 2 of another slot: no list, the game's own catch, the slot kept.
    pcFishingBegin(4);
    EXPECT_EQ(0, pcFishingCatch(2));
    EXPECT_EQ(1, pcFishingWaiting());
    EXPECT_EQ(0, pcFishingCatch(0));
    EXPECT_EQ(0, pcFishingCatch(3));
}

TEST_F(StageCatches, OnlySlotThreeCellTwoHasAList) {
    SdStage s = {};
    addFish(&s, 3, 2, items({0}));
    pcCatchesTake(&s);
    sdStageFree(&s);
    pcFishingBegin(3);
    EXPECT_EQ(0, pcFishingCatch(1));
    const std::string log = traced([] { EXPECT_EQ(2, pcFishingCatch(2)); });
    EXPECT_EQ("[stages] fishing cell 2: nothing\n", log);
}

TEST_F(StageCatches, PrizesAndTheClearing) {
    EXPECT_EQ(0, pcSpotPrize(0));
    EXPECT_EQ(0, pcSpotPrize(1));
    SdStage s = {};
    s.prize[1] = items({0, 0});
    pcCatchesTake(&s);
    sdStageFree(&s);
    EXPECT_EQ(0, pcSpotPrize(0));
    const std::string log = traced([] { EXPECT_EQ(1, pcSpotPrize(1)); });
    EXPECT_EQ("[stages] hidden spot prize (rare): nothing\n", log);
    pcFishingBegin(2);
    pcCatchesClear();
    EXPECT_EQ(0, pcSpotPrize(1));
    EXPECT_EQ(0, pcFishingWaiting());
}

// A battle catch goes to the field's battle start with its fight stage and
// music; an encounter no mod names is the game's own.
TEST_F(StageCatches, ABattleCatchStartsTheFieldsBattle) {
    const BattleSetup saved = BATTLE_SETUP;
    SdStage s = {};
    s.prize[0].set = 1;
    s.prize[0].n = 1;
    s.prize[0].v = static_cast<SdCatch*>(calloc(1, sizeof(SdCatch)));
    s.prize[0].v[0] = SdCatch{SD_CATCH_BATTLE, 1, 26, 7, 9, 0};
    pcCatchesTake(&s);
    sdStageFree(&s);
    const std::string log = traced([] { EXPECT_EQ(1, pcSpotPrize(0)); });
    EXPECT_EQ("[stages] hidden spot prize: encounter 26 (the game's own) (fight stage 7, music 9)\n", log);
    EXPECT_EQ(7, BATTLE_SETUP.stage);
    EXPECT_EQ(9, BATTLE_SETUP.music);
    BATTLE_SETUP = saved;
}

TEST_F(StageCatches, SlotAreasEdgesOverlapsAndTheLineOnce) {
    pcSlotAreaAdd(PcSlotArea{4, 10, 20, 5, 6, -1});
    pcSlotAreaAdd(PcSlotArea{7, 12, 22, 10, 10, 3});
    int32_t index = -1, facing = 0;
    struct {
        int x, y, found, index, facing;
    } const at[] = {
        {10, 20, 1, 4, -1}, {14, 25, 1, 7, 3},  // the later area wins where both hold
        {15, 20, 0, 0, 0},  {10, 26, 0, 0, 0},  // right and bottom edges lie outside
        {9, 20, 0, 0, 0},   {21, 31, 1, 7, 3},
    };
    for (const auto& c : at) {
        SCOPED_TRACE(c.x * 100 + c.y);
        EXPECT_EQ(c.found, pcSlotAreaAt(c.x, c.y, &index, &facing));
        EXPECT_EQ(c.found ? c.index : -1, pcSlotAreaHeld());
        if (!c.found) continue;
        EXPECT_EQ(c.index, index);
        EXPECT_EQ(c.facing, facing);
    }
    const std::string log = traced([&] {
        for (int i = 0; i < 5; i++) pcSlotAreaAt(11, 21, &index, &facing);
        pcSlotAreaAt(13, 23, &index, &facing);
        pcSlotAreaAt(0, 0, &index, &facing);
        pcSlotAreaAt(11, 21, &index, &facing);
    });
    EXPECT_EQ("[stages] the player is at (11, 21), inside the area of slot 4\n"
              "[stages] the player is at (13, 23), inside the area of slot 7\n"
              "[stages] the player is at (11, 21), inside the area of slot 4\n",
              log);
    pcSlotAreasClear();
    EXPECT_EQ(0, pcSlotAreaAt(11, 21, &index, &facing));
    EXPECT_EQ(-1, pcSlotAreaHeld());
}

// 10,000 seeded draws over weights with a 0 and a large one, picked here and
// by a python3 transcription of the weighted pick.
TEST_F(StageCatches, WeightedPickMatchesATranscription) {
    const std::string py = codec_test::pythonWith("sys");
    if (py.empty()) GTEST_SKIP() << "no python3";
    const int weights[] = {0, 3, 7, 1000, -2, 5};
    SdCatchList l = {};
    l.v = static_cast<SdCatch*>(calloc(6, sizeof(SdCatch)));
    l.n = 6;
    l.set = 1;
    for (int i = 0; i < 6; i++) l.v[i].weight = weights[i];
    std::mt19937 rng(14106);
    std::string draws, picks;
    for (int i = 0; i < 10000; i++) {
        const uint32_t r = rng();
        draws += std::to_string(r) + "\n";
        picks += std::to_string(sdCatchPick(&l, r) - l.v) + "\n";
    }
    sdCatchListFree(&l);
    codec_test::TempDir tmp;
    codec_test::writeFile(tmp.file("draws"), draws);
    codec_test::writeFile(tmp.file("pick.py"),
                          "import sys\n"
                          "w = [x if x > 0 else 1 for x in (0, 3, 7, 1000, -2, 5)]\n"
                          "out = []\n"
                          "for line in open(sys.argv[1]):\n"
                          "    p = int(line) % sum(w)\n"
                          "    for i, x in enumerate(w):\n"
                          "        if x > p:\n"
                          "            out.append(i)\n"
                          "            break\n"
                          "        p -= x\n"
                          "print('\\n'.join(map(str, out)))\n");
    std::string out;
    ASSERT_EQ(0, codec_test::run(py + " " + tmp.file("pick.py") + " " + tmp.file("draws"), &out));
    EXPECT_EQ(picks, out);
}

}  // namespace
