// Stage 780's wall of screens: its 40 quads and 83 texture cells, read from
// the stage's module file on the player's disc. Found by their telling rows
// and the quads' kind counts, refused when two places hold them, kept in the
// cache folder and installed into the stage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "field/stage_tiles.h"

enum { STAGE780_MODULE_FILE = 489 };

struct Stage780Tables {
    StageQuad quads[SCREEN_QUADS];
    StageQuadTexture cells[SCREEN_CELLS];
};

// Checks the telling quads 0 and 1, the kind counts (6 of kind 0, 14 of 1,
// one of 80, 5 of 81, 14 of 82) and the telling cells 0, 31 and 80.
// 1, or 0 with the reason.
int stage780QuadsCheck(const StageQuad* quads, char* why, size_t cap);
int stage780CellsCheck(const StageQuadTexture* cells, char* why, size_t cap);
// Looks in bytes (little-endian s16 rows at even offsets) for both tables: 1
// when each is held by exactly one place that passes its check; 0 with the
// reason (nothing found, the first near miss, or both places of two).
int stage780TablesScan(const uint8_t* bytes, size_t len, Stage780Tables* out, char* why, size_t cap);
// The cache file: 1 when it holds the tables, 0 otherwise; `searched` tells a
// cache made for this disc, also of a search that found nothing.
int stage780TablesLoad(const char* path, uint64_t discHash, Stage780Tables* out, int* searched);
int stage780TablesSave(const char* path, uint64_t discHash, const Stage780Tables* t, int found);
// Start-up, after the game tables: loads or finds the tables in disc file
// 489, caches them in cacheDir (may be null) and installs them; without them
// one line on standard error (the screens then draw nothing). 1 when installed.
int pcStage780TablesInit(const char* cacheDir);
