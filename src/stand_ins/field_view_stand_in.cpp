/*
 * Returns null for any mesh, so there is no matrix to read.
 */
#include "stand_ins/field_view_stand_in.h"

const MATRIX* standInBattleMeshMatrix(const void* mesh) { return nullptr; }
