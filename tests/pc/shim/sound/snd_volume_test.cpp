/*
 * Checks the process-wide user volumes: clamping and bad indexes, the generation counter, and
 * gains in thousandths. Each test runs between two resets, because a volume left behind would
 * change the gains the next one reads. Generations are compared with a value read just before,
 * since the resets raise the counter too.
 */
#include "pc/snd_volume.h"

#include <gtest/gtest.h>

namespace {

// The volumes are the player's for the whole process: each test starts from
// and leaves them all full.
class SndVolume : public ::testing::Test {
  protected:
    void SetUp() override { allFull(); }
    void TearDown() override { allFull(); }
    static void allFull() {
        for (int i = 0; i < SND_VOL_COUNT; i++) sndSetUserVolume(i, 100);
    }
};

TEST_F(SndVolume, PercentsAreClampedAndOnlyFourIndexesExist) {
    // Indexes 4 and -1 store nothing, leave the generation alone and read back as 100.
    struct Case {
        int which, percent, stored;
        bool raises;
    } cases[] = {
        {0, 50, 50, true}, {1, 150, 100, true}, {2, -5, 0, true}, {3, 100, 100, true},
        {4, 10, 100, false}, {-1, 10, 100, false},
    };
    for (const Case& c : cases) {
        uint32_t gen = sndVolGeneration();
        sndSetUserVolume(c.which, c.percent);
        EXPECT_EQ(sndUserVolume(c.which), c.stored) << c.which << " " << c.percent;
        EXPECT_EQ(sndVolGeneration(), gen + (c.raises ? 1u : 0u)) << c.which;
    }
}

TEST_F(SndVolume, EverySettingRaisesTheGenerationEvenUnchanged) {
    uint32_t gen = sndVolGeneration();
    sndSetUserVolume(SND_VOL_MUSIC, 100);
    sndSetUserVolume(SND_VOL_MUSIC, 100);
    EXPECT_EQ(sndVolGeneration(), gen + 2);
}

// The taper is percent squared over 10, rounded down: 99 gives 980 and 1 gives 0. Gains multiply
// the tapers, so master 50 with music 50 gives 250 * 250 / 1000 = 62.
TEST_F(SndVolume, TaperIsSquareAndGainsMultiplyByTheMaster) {
    struct Taper {
        int percent, permille;
    } tapers[] = {{-3, 0}, {0, 0}, {1, 0}, {10, 10}, {50, 250}, {99, 980}, {100, 1000}, {130, 1000}};
    for (const Taper& t : tapers) EXPECT_EQ(sndVolTaperPermille(t.percent), t.permille) << t.percent;

    struct Gain {
        int master, music, which, permille;
    } gains[] = {
        {100, 100, SND_VOL_MUSIC, 1000}, {50, 50, SND_VOL_MUSIC, 62}, {50, 100, SND_VOL_MASTER, 250},
        {50, 100, SND_VOL_EFFECTS, 250}, {0, 100, SND_VOL_MOVIE, 0},   {50, 50, 7, 1000},
    };
    for (const Gain& g : gains) {
        sndSetUserVolume(SND_VOL_MASTER, g.master);
        sndSetUserVolume(SND_VOL_MUSIC, g.music);
        EXPECT_EQ(sndUserGainPermille(g.which), g.permille) << g.master << " " << g.music << " " << g.which;
    }
    // 16129 * 250 / 1000 is 4032.25, and the fraction is dropped.
    EXPECT_EQ(sndScaleVol(16129, 250), 4032);
}

}  // namespace
