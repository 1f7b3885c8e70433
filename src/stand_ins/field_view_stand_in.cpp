#include "stand_ins/field_view_stand_in.h"

int32_t standInFieldFrozen() { return 0; }
int32_t standInFieldBattleStarting() { return 0; }
const MATRIX* standInBattleMeshMatrix(const void* mesh) { return nullptr; }
