/*
 * Both reads return 0 and leave `out` unwritten.
 */
#include "stand_ins/field_harness_stand_in.h"

int fieldEncounterRead(int32_t index, FieldEncounter* out) { return 0; }
int fieldEnemyRead(int32_t index, BattleEnemy* out) { return 0; }
