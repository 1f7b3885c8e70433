// Stand-in for what the frame drawing reads of the battle's records, until
// that overlay exists: a battle at its own normal speed.
#pragma once

#include <cstdint>

#include "libgte.h"

int32_t standInBattleOwnSpeedMode();
// The local transform of a battle mesh record, or null.
const MATRIX* standInBattleMeshMatrix(const void* mesh);
