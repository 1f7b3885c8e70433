// The data of overlays still stood in for (the battle test overlay's, kept
// with its stand-in), so that the mode switch and the data restore can run.
// The issue that builds an overlay removes its lines here.
#pragma once

#include <cstdint>

#include "engine/gfx.h"
#include "engine/mode.h"

struct StandInOverlay {
    int32_t frames;  // frames the root task has run in this visit
};

extern StandInOverlay WFIGHTTS_standIn;

