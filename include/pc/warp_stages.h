// The stages a key script's "warp:" token can jump to. The stage numbers and
// a few rows are fixed here. Of the other rows the field mode follows from the
// stage tables and the facing and story progress from rules every row keeps;
// the start point is game data: installed from "warp_stages.txt" in the data
// folder and checked before use, or else the stage's own setup row's start.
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
// The stage's row: fixed, or installed from the data folder, or else made
// from the stage's setup row (installed, or one the field knows) with the
// mode that shows the stage, the facing and the progress every row keeps;
// null when the stage is unknown or none of these gives its row.
const PadWarpStage* padWarpStageRow(int stage);
// The field mode that shows a warp stage: the one row of its stage table
// (after the story's end, for stages 920..974) bound to the stage; 0 when the
// tables give none or more than one.
int32_t padWarpStageMode(int stage);
// How many of the warp stages have a row (fixed, given or made).
int padWarpStagesWithRows();
int padWarpIsPreStarter(int stage);
// Installs rows after checking each (a listed stage at most once, the mode
// range and the mode that shows the stage, the facing and progress rules,
// the fixed rows); returns the number
// installed, or -1 and a message naming the first fault (nothing installed).
int padWarpStagesInstall(const PadWarpStage* rows, int count, char* err, int errCap);
// Reads "<stage> <mode> <x> <y> <facing> <progress>" lines (pixels, mode in
// hexadecimal, '#' comments) from the data folder's "warp_stages.txt"; a
// missing file installs nothing (0), a faulty one, or a named pipe or a
// folder in its place, installs nothing (-1, the fault in why when given,
// for the caller to report); else the number of
// rows installed. Nothing is printed: the start reads it once and its data
// report names a refusal.
int padWarpStagesLoad(const char* dataDir, char* why = nullptr, int whyCap = 0);
// Back to the fixed rows only (tests).
void padWarpStagesReset();
