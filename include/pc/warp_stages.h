// The stages a key script's "warp:" token can jump to. The stage numbers and
// a few rows are fixed here; the other rows (field mode, start point, facing,
// story progress) are game data, installed from "warp_stages.txt" in the data
// folder and checked before use.
#pragma once

#include <cstdint>

#include "engine/gfx.h"

enum { PAD_WARP_STAGE_COUNT = 293 };

struct PadWarpStage {
    int32_t stage;
    int32_t mode;   // field mode 0x0200..0x02EE
    Vec2 start;     // in 1/256 pixel
    int32_t dir;
    int32_t progress;  // -1: none
};

// 1 when the number is one of the 293 warp stages.
int padWarpIsStage(int stage);
// The stage's row, null when the stage is unknown or its row is not installed.
const PadWarpStage* padWarpStageRow(int stage);
int padWarpIsPreStarter(int stage);
// Installs rows after checking each (a listed stage at most once, the mode
// range, the facing and progress rules, the fixed rows); returns the number
// installed, or -1 and a message naming the first fault (nothing installed).
int padWarpStagesInstall(const PadWarpStage* rows, int count, char* err, int errCap);
// Reads "<stage> <mode> <x> <y> <facing> <progress>" lines (pixels, mode in
// hexadecimal, '#' comments) from the data folder's "warp_stages.txt"; a
// missing file installs nothing silently (0), a faulty one prints one line
// and installs nothing (-1, the fault in why when given); else the number of
// rows installed. The start reads it once, before the data report.
int padWarpStagesLoad(const char* dataDir, char* why = nullptr, int whyCap = 0);
// Back to the fixed rows only (tests).
void padWarpStagesReset();
