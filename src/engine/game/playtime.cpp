// The play-time clock; the frame drawing adds each frame's step in 1/256
// frame (256 at 60 Hz, 307 at 50 Hz) to `frames` before calling the update.
#include "engine/game_state.h"

namespace {
enum { SECOND = 60 * 256, HOURS_MAX = 999 };
}

void resetPlayTime() { GAME.playTime = PlayTime{}; }

void updatePlayTime() {
    PlayTime& t = GAME.playTime;
    if (t.frames < SECOND) return;
    t.frames &= 0xFF;
    if (t.maxed) return;
    if (++t.seconds < 60) return;
    t.seconds = 0;
    if (++t.minutes < 60) return;
    t.minutes = 0;
    if (t.hours >= HOURS_MAX) {
        t.minutes = t.seconds = 59;
        t.maxed = 1;
        return;
    }
    t.hours++;
}
