// The gameplay speed-ups: one setting per speed-up (automatic text, fast
// typing, battle speed, the stage banner and the four transitions) and the
// small rules the frame code asks: how long an automatic page waits, which
// typing delay a window gets, how large the battle frame step is, and when
// the banner or the exit cover hides a layer. Every setting is 0 at start
// (transitions and banner fast, the rest off or normal) until the settings
// file or the options screen sets it; each setter stores what it was given
// when in range, else 0, and returns what it stored.
#pragma once

#include <cstdint>

int autoTextSetSpeed(int speed);  // 0 off, 1 slow, 2 normal, 3 fast
int autoTextSpeed();
int textSpeedSetMode(int mode);  // 1 one character a frame, else 0 the game's pace
int textSpeedMode();
int32_t battleSpeedSetMode(int32_t mode);  // 0 normal, 1 x1.5, 2 x2
int32_t battleSpeedMode();
int stageBannerSetMode(int mode);  // 0 fast, 1 classic
int stageBannerMode();
int fastDoorSetMode(int mode);  // the four transitions: 0 fast, 1 classic
int32_t fastDoorMode();
int fastBattleEntrySetMode(int mode);
int fastBattleEntryMode();
int fastResultsSetMode(int mode);
int fastResultsMode();
int fastMapSetMode(int mode);
int fastMapMode();

// The wait of one automatic page.
struct AutoText {
    uint32_t key;  // the page waited on
    int32_t waited;
};
// Frames a finished page of `chars` characters waits before it is confirmed;
// -1 when the speed is not 1..3.
int autoTextDelayFrames(int speed, int chars);
// 1 on the frame the page's wait is complete.
int autoTextTick(AutoText* at, int speed, int waiting, uint32_t key, int chars);

int textSpeedDelay(int mode, int gameDelay);
int textSpeedPageDelay(int mode, int gameDelay, int boosted);
int textSpeedPageStart(int prevState, int state, int prevStart, int start, int fresh);
int textSpeedBoost(int prevState, int state, int pressed);

int32_t battleSpeedStep(int32_t mode, int32_t gate, int32_t baseStep);

// Whether the fast banner has let the stage's picture show (the banner's
// frame hook sets and clears it).
void stageBannerSetShown(int shown);
int32_t stageBannerHidesMap();
int stageBannerMayShow(int pendingTiles, int framesWaited);
int32_t stageExitCoverHidden(int32_t fieldClosing, int32_t battleStarting, int32_t fastDoor);

// The four transition rows of the Enhancements tab.
void fastTransitionsRows();
