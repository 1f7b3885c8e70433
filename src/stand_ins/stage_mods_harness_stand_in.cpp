/*
 * Finds no stage start for any mode, so the answer is null.
 */
#include "stand_ins/stage_mods_harness_stand_in.h"

const ModStageStart* msByMode(int32_t mode) { return nullptr; }
