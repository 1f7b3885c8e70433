#include "stand_ins/field_harness_stand_in.h"

namespace {

int gPlayer;
int32_t gX, gY;

}  // namespace

int fieldPlayerPos(int32_t* x, int32_t* y) {
    if (gPlayer) {
        *x = gX;
        *y = gY;
    }
    return gPlayer;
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
