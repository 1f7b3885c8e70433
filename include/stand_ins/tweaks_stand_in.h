// Stand-in for the per-frame hooks of the gameplay tweaks (banner,
// transitions, battle trace, stage timing), until they exist: every hook
// does nothing. Their settings and rules are pc/speedup.h.
#pragma once

#include <cstdint>

void battleTraceFrame();
void stageBannerFrame();
void fastTransitionsFrame();
// Non-zero when the probe asks to end the run.
int32_t stageTimingFrame(int32_t frame);
