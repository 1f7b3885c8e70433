// Stand-in for the per-frame hooks of the options screen and the gameplay
// tweaks (battle speed, banners, transitions, battle trace, stage timing),
// until they exist: every tweak off.
#pragma once

#include <cstdint>

void controlsScreenDraw();
void battleTraceFrame();
void stageBannerFrame();
void fastTransitionsFrame();
// Non-zero when the probe asks to end the run.
int32_t stageTimingFrame(int32_t frame);
int32_t battleSpeedMode();
int32_t battleSpeedStep(int32_t mode, int32_t gate, int32_t baseStep);
int32_t stageBannerHidesMap();
int32_t stageExitCoverHidden(int32_t fieldClosing, int32_t battleStarting, int32_t fastDoor);
int32_t fastDoorMode();
