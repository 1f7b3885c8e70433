#include "stand_ins/tweaks_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void battleTraceFrame() { standInNote("battleTraceFrame"); }
void stageBannerFrame() { standInNote("stageBannerFrame"); }
void fastTransitionsFrame() { standInNote("fastTransitionsFrame"); }

int32_t stageTimingFrame(int32_t frame) {
    standInNote("stageTimingFrame %d", frame);
    return 0;
}
