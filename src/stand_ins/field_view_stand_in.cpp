#include "stand_ins/field_view_stand_in.h"

int32_t standInBattleOwnSpeedMode() { return 0; }
const MATRIX* standInBattleMeshMatrix(const void* mesh) { return nullptr; }
