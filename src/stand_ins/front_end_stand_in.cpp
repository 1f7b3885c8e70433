#include "stand_ins/front_end_stand_in.h"

int frontPlayerNameScreen(Task*, PlayerNameScreen* out) {
    *out = PlayerNameScreen{};
    return 0;
}
