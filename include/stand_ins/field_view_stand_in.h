// Stand-in for what the frame drawing reads of the battle's records, until
// they exist: no battle meshes.
#pragma once

#include <cstdint>

#include "libgte.h"

// The local transform of a battle mesh record, or null.
const MATRIX* standInBattleMeshMatrix(const void* mesh);
