#include "stand_ins/tweaks_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void controlsScreenDraw() { standInNote("controlsScreenDraw"); }
void battleTraceFrame() { standInNote("battleTraceFrame"); }
void stageBannerFrame() { standInNote("stageBannerFrame"); }
void fastTransitionsFrame() { standInNote("fastTransitionsFrame"); }

int32_t stageTimingFrame(int32_t frame) {
    standInNote("stageTimingFrame %d", frame);
    return 0;
}

int32_t battleSpeedMode() { return 0; }
int32_t battleSpeedStep(int32_t mode, int32_t gate, int32_t baseStep) { return baseStep; }
int32_t stageBannerHidesMap() { return 0; }
int32_t stageExitCoverHidden(int32_t fieldClosing, int32_t battleStarting, int32_t fastDoor) { return 0; }
int32_t fastDoorMode() { return 1; }
