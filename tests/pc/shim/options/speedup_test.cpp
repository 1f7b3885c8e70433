// The speed-up settings and their rules.
#include "pc/speedup.h"

#include "pc/cs_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// At speed 2 a page waits 30 frames plus 1.5 a character: 100 characters give 180. At that rate
// 1000 would give 1530, but 630 is expected, so long pages are capped. A negative length counts as
// 0, and speeds outside 1 to 3 give -1.
TEST(Speedup, AutomaticPageWaitsGrowWithTheText) {
    const struct {
        int speed, chars, want;
    } cases[] = {{2, 1000, 630}, {3, 0, 20}, {1, 0, 60}, {2, 0, 30}, {0, 50, -1}, {4, 50, -1}, {-1, 50, -1},
                 {2, 100, 180},  {1, 100, 360}, {3, 100, 90}, {2, -5, 30}, {1, 400, 1260}};
    for (auto c : cases) EXPECT_EQ(autoTextDelayFrames(c.speed, c.chars), c.want) << c.speed << " " << c.chars;
}

TEST(Speedup, AutomaticConfirmComesOnTheDelayThFrameOfOnePage) {
    AutoText at = {0, 0};
    // Fast, empty page: 20 frames.
    for (int f = 1; f < 20; f++) ASSERT_EQ(autoTextTick(&at, 3, 1, 7, 0), 0) << f;
    // The 20th frame confirms and clears the counter in the same call, so one page does not
    // confirm twice in a row.
    EXPECT_EQ(autoTextTick(&at, 3, 1, 7, 0), 1);
    EXPECT_EQ(at.waited, 0);
    // A new page restarts the count; a frame with nothing waiting clears it.
    for (int f = 1; f < 15; f++) autoTextTick(&at, 3, 1, 8, 0);
    // Fourteen frames were counted for page 8. The first frame of page 9 drops them and counts
    // itself, which leaves waited at 1.
    EXPECT_EQ(autoTextTick(&at, 3, 1, 9, 0), 0);
    EXPECT_EQ(at.waited, 1);
    EXPECT_EQ(autoTextTick(&at, 3, 0, 9, 0), 0);
    EXPECT_EQ(at.waited, 0);
    // Off: never, and the count stays cleared.
    for (int f = 0; f < 100; f++) ASSERT_EQ(autoTextTick(&at, 0, 1, 9, 0), 0);
    EXPECT_EQ(at.waited, 0);
}

TEST(Speedup, TypingAndBattleRules) {
    EXPECT_EQ(textSpeedDelay(1, 6), 1);
    EXPECT_EQ(textSpeedDelay(0, 6), 6);
    // The last argument alone brings the delay down to 1, even with the text speed mode at 0.
    EXPECT_EQ(textSpeedPageDelay(0, 6, 1), 1);
    EXPECT_EQ(textSpeedPageDelay(0, 6, 0), 6);
    // A page starts while typing: fresh, after a pause, or when its start moved.
    EXPECT_EQ(textSpeedPageStart(1, 1, 10, 10, 1), 1);
    EXPECT_EQ(textSpeedPageStart(2, 1, 10, 10, 0), 1);
    EXPECT_EQ(textSpeedPageStart(1, 1, 10, 20, 0), 1);
    EXPECT_EQ(textSpeedPageStart(1, 1, 10, 10, 0), 0);
    // Both reasons for a page start are given here, yet the second argument is 2 and not 1, so
    // none is reported.
    EXPECT_EQ(textSpeedPageStart(2, 2, 10, 20, 1), 0);
    EXPECT_EQ(textSpeedBoost(1, 1, 1), 1);
    EXPECT_EQ(textSpeedBoost(2, 1, 1), 0);
    EXPECT_EQ(textSpeedBoost(1, 1, 0), 0);
    // Mode 1 is one and a half times the step, rounded down: 307 gives 460.5 and so 460. Mode 2
    // doubles it, and a second argument of 0 leaves it alone.
    EXPECT_EQ(battleSpeedStep(1, 1, 307), 460);
    EXPECT_EQ(battleSpeedStep(1, 1, 256), 384);
    EXPECT_EQ(battleSpeedStep(2, 1, 256), 512);
    EXPECT_EQ(battleSpeedStep(2, 0, 256), 256);
    EXPECT_EQ(battleSpeedStep(0, 1, 256), 256);
}

// Setters return what they stored. A value out of range becomes 0, the original behaviour, and is
// not pulled to the nearest limit: 3 gives 0 and not 2.
TEST(Speedup, SettersStoreZeroOutsideTheirRange) {
    EXPECT_EQ(battleSpeedSetMode(3), 0);
    EXPECT_EQ(battleSpeedSetMode(-1), 0);
    EXPECT_EQ(battleSpeedSetMode(2), 2);
    EXPECT_EQ(battleSpeedMode(), 2);
    EXPECT_EQ(stageBannerSetMode(2), 0);
    EXPECT_EQ(textSpeedSetMode(2), 0);
    EXPECT_EQ(textSpeedSetMode(1), 1);
    EXPECT_EQ(autoTextSetSpeed(4), 0);
    EXPECT_EQ(autoTextSetSpeed(3), 3);
    int (*const transitions[4])(int) = {fastDoorSetMode, fastBattleEntrySetMode, fastResultsSetMode, fastMapSetMode};
    // The getters stand in the same order as the setters above, since the loop pairs them by
    // index. The first is wrapped to return an int like the others.
    int (*const modes[4])() = {[] { return static_cast<int>(fastDoorMode()); }, fastBattleEntryMode, fastResultsMode,
                               fastMapMode};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(transitions[i](1), 1);
        EXPECT_EQ(modes[i](), 1);
        EXPECT_EQ(transitions[i](5), 0);
        EXPECT_EQ(modes[i](), 0);
    }
    // The modes are global, so the ones left on above are switched off for later tests.
    battleSpeedSetMode(0);
    textSpeedSetMode(0);
    autoTextSetSpeed(0);
}

TEST(Speedup, BannerAndExitCover) {
    // The map stays visible in one case only, with mode 0 and the banner shown; either change
    // hides it.
    stageBannerSetMode(0);
    stageBannerSetShown(0);
    EXPECT_EQ(stageBannerHidesMap(), 1);
    stageBannerSetShown(1);
    EXPECT_EQ(stageBannerHidesMap(), 0);
    stageBannerSetMode(1);
    EXPECT_EQ(stageBannerHidesMap(), 1);
    stageBannerSetMode(0);
    stageBannerSetShown(0);
    EXPECT_EQ(stageBannerMayShow(0, 0), 1);
    // With a first argument of 3 the limit is sharp: 599 is refused and 600 allowed.
    EXPECT_EQ(stageBannerMayShow(3, 599), 0);
    EXPECT_EQ(stageBannerMayShow(3, 600), 1);
    EXPECT_EQ(stageExitCoverHidden(1, 1, 1), 0);  // a battle start keeps the cover
    EXPECT_EQ(stageExitCoverHidden(1, 0, 1), 1);
    EXPECT_EQ(stageExitCoverHidden(1, 0, 0), 0);
    EXPECT_EQ(stageExitCoverHidden(0, 0, 1), 0);
}

TEST(Speedup, TransitionRowsSetTheirModes) {
    csWidgetsClear();
    fastTransitionsRows();
    std::vector<std::string> labels;
    for (int r = 0; r < csTabRowCount(5); r++) {
        char label[32];
        csRowLabel(5, r, label, sizeof label);
        labels.push_back(label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Door transition", "Battle transition", "Battle results",
                                                "Map loading"}));
    // Index 1 is Classic, as the value list in the text below shows. Changing the first and last
    // rows while Results stays at 0 shows that each row reaches its own mode.
    csWidgetSet(5, 0, 1);
    csWidgetSet(5, 3, 1);
    EXPECT_EQ(fastDoorMode(), 1);
    EXPECT_EQ(fastMapMode(), 1);
    EXPECT_EQ(fastResultsMode(), 0);
    char text[4096];
    ASSERT_GT(extFormat(text, sizeof text), 0);
    EXPECT_NE(std::string(text).find("\n[enhancements]\n; Leaving a stage through a door: fast (the same closing, in "
                                     "about a third of the time) or classic (the original pace). Values: one of Fast, "
                                     "Classic.\ndoor_transition = classic\n"),
              std::string::npos)
        << text;
    csWidgetsClear();
    // Clearing the widgets does not reset the modes behind them, so the two that were changed are
    // put back by hand.
    fastDoorSetMode(0);
    fastMapSetMode(0);
}

}  // namespace
