// Stage 780's wall of screens: its 40 quads and 83 texture cells, read from
// the stage's module file on the player's disc. Found by their telling rows
// and the quads' kind counts, refused when two places hold them, their places
// cached and installed into the stage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "field/stage_tiles.h"
#include "pc/disc_finder.h"

enum { STAGE780_MODULE_FILE = 489 };

struct Stage780Tables {
    StageQuad quads[SCREEN_QUADS];
    StageQuadTexture cells[SCREEN_CELLS];
};

// Checks the quads' kinds and their counts (6 of kind 0, 14 of 1, one of
// 80, 5 of 81, 14 of 82): 1, or 0 with the reason.
int stage780QuadsCheck(const StageQuad* quads, char* why, size_t cap);
// Looks in bytes (little-endian s16 rows at even offsets) for both tables
// through the table finder: 1 when each is held by exactly one place that
// holds its telling rows and passes its check; 0 with the reason (the nearest
// miss, or both places of two).
int stage780TablesScan(const uint8_t* bytes, size_t len, Stage780Tables* out, char* why, size_t cap);
// Start-up, after the game tables: finds the tables in disc file 489 through
// the table finder (places cached in cacheDir, may be null) and installs them;
// without them one line on standard error (the screens then draw nothing).
// 1 when installed.
int pcStage780TablesInit(const char* cacheDir);
// Its two tables as the finder looks for them: the screen quads (0) and the
// texture cells (1); null past them.
const DfTable* s780Table(int which);
