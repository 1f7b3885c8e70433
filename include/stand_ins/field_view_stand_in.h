// Stand-in for what the frame drawing reads of the field's and the battle's
// records, until those overlays exist: an idle field and no battle meshes.
#pragma once

#include <cstdint>

#include "libgte.h"

int32_t standInFieldFrozen();
int32_t standInFieldBattleStarting();
// The local transform of a battle mesh record, or null.
const MATRIX* standInBattleMeshMatrix(const void* mesh);
