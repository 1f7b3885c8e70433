#include "stand_ins/field_harness_stand_in.h"

#include "field/field_actors.h"

namespace {

int gPlayer;
int32_t gX, gY;

}  // namespace

int fieldEncounterRead(int32_t index, FieldEncounter* out) { return 0; }
int fieldEnemyRead(int32_t index, BattleEnemy* out) { return 0; }

// The player actor is real now: a test's player stands in only while set.
int fieldPlayerPos(int32_t* x, int32_t* y) {
    if (gPlayer) {
        *x = gX;
        *y = gY;
        return 1;
    }
    Actor* player = FIELDSTG_findPlayer();
    if (!player) return 0;
    *x = player->pos.x >> 8;
    *y = player->pos.y >> 8;
    return 1;
}

int fieldHarnessFlags(int32_t out[4]) {
    for (int i = 0; i < 4; i++) out[i] = 0;
    return 0;
}

void fieldHarnessStandInSetPlayer(int exists, int32_t x, int32_t y) {
    gPlayer = exists;
    gX = x;
    gY = y;
}
