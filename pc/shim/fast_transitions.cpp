// Fast transitions: between the game's frames the door closing takes the
// extra steps the tuning's door factor asks for, so leaving a stage through
// a door takes a third of the time at the default factor.
#include "pc/fast_transitions.h"

#include "engine/game_state.h"
#include "engine/task.h"
#include "field/field_mode.h"
#include "pc/tuning.h"
#include "stand_ins/tweaks_stand_in.h"

namespace {

enum { CLOSING = 1, OPENING = 2, UNSEEN = -1000, FADE_MAX = 0x8000, WIDTH_MAX = 160 };

struct Door {
    int substate = -1;
    int width = UNSEEN;
};

Door gDoor;

bool fieldMode(int mode) {
    const int high = (mode >> 8) & 0xFF;
    return high == 0x02 || high == 0x03;
}

int atLeast(int v, int lo) { return v < lo ? lo : v; }
int atMost(int v, int hi) { return v > hi ? hi : v; }

}  // namespace

void fastDoorFrame(FieldTask* f, int factor) {
    const Task& t = f->task;
    if (t.substate != gDoor.substate) {
        gDoor.substate = t.substate;
        gDoor.width = UNSEEN;
    }
    if (f->width == gDoor.width) return;
    const int k = factor - 1;
    if (k > 0 && f->width > 0) {
        if (t.substate == CLOSING) {
            f->width = atLeast(f->width - 10 * k, 1);
            f->height = atLeast(f->height - 7 * k, 1);
            f->fade = atMost(f->fade + 1024 * k, FADE_MAX);
        } else if (t.substate == OPENING) {
            f->width = atMost(f->width + 8 * k, WIDTH_MAX);
        }
    }
    gDoor.width = f->width;
}

void fastTransitionsFrame() {
    if (!fieldMode(GAME.mode)) return;
    Task* t = TASK_REGISTRY.funcs.find(TASK_ID_FIELD, -1, -1);
    if (!t || t->state != TASK_LEAVING || FIELDSTG_state.battleStarting) return;
    if (fastDoorMode() == 0) fastDoorFrame(reinterpret_cast<FieldTask*>(t), pcTransitions()->doorFactor);
}

void fastTransitionsReset() { gDoor = Door{}; }
