/*
 * Reports no gym screen: the output is reset and the answer is 0.
 */
#include "stand_ins/town_stand_in.h"

int townGymScreen(Task* root, GymScreen* out) {
    *out = GymScreen{};
    return 0;
}
