// Tuning files: the timings of the desktop speed-ups (area banner, doors,
// battle entry and results, map loading), with built-in defaults that the
// data folder's copy and mods can change.
#pragma once

#include <cstdint>

#include "pc/pfs.h"

struct PcStageBanner {
    int32_t typeDelayFrames;
    int32_t holdFrames;
    int32_t raisePx;
    int32_t hiddenBoxes;  // bit i hides bar box i
};

struct PcTransitions {
    int32_t doorFactor;
    int32_t battleTilesPerFrame;
    int32_t battleWaitFrames;
    int32_t resultsFactor;
    int32_t mapTilesPerFrame;
};

const PcStageBanner* pcStageBanner();
const PcTransitions* pcTransitions();

// Loads both schemas from defaults, the data folder's copy (writing the
// reference copies) and the active mods' config folders.
void pcConfigLoad(const char* dataDir);

enum { TUNING_STAGE_BANNER = 0, TUNING_TRANSITIONS = 1, TUNING_SCHEMA_COUNT = 2 };
// The schema's name, which names its file "<name>.json"; null outside them.
const char* tuningSchemaName(int schema);
// Applies one schema file: 1 when accepted as a whole, 0 when rejected.
int tuningLoadFile(int schema, const char* path);
// The reference copy of a schema into out: its length, or -1.
int tuningRender(int schema, char* out, int cap);
// How the tuning files reach the active mods; null: the mod registry.
void tuningSetModAccess(const PfsModAccess* access);
