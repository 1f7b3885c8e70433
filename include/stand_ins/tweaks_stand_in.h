// Stand-in for the per-frame hooks of the gameplay tweaks (battle speed,
// banners, transition settings), until they exist: every
// tweak off.
#pragma once

#include <cstdint>

void stageBannerFrame();
int32_t battleSpeedMode();
int32_t battleSpeedStep(int32_t mode, int32_t gate, int32_t baseStep);
int32_t stageBannerHidesMap();
int32_t stageExitCoverHidden(int32_t fieldClosing, int32_t battleStarting, int32_t fastDoor);
int32_t fastDoorMode();
// The area banner and the battle results: classic (1) until the speed-up
// settings exist.
int32_t stageBannerMode();
int32_t fastResultsMode();

// Text tweaks: automatic text off, fast text off.
struct AutoText {
    uint32_t key;
    int32_t waited;
};
int autoTextSpeed();
int autoTextDelayFrames(int speed, int chars);
int autoTextTick(AutoText* at, int speed, int waiting, uint32_t key, int chars);
int textSpeedMode();
int textSpeedDelay(int mode, int gameDelay);
int textSpeedPageDelay(int mode, int gameDelay, int boosted);
int textSpeedPageStart(int prevState, int state, int prevStart, int start, int fresh);
int textSpeedBoost(int prevState, int state, int pressed);
void tweaksStandInSetText(int autoSpeed, int fastMode);
