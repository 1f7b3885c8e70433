// The key script's walk to a character: the pad steers the player across,
// then up or down toward the stage list's character, and lets go once the
// character stands on the player's facing tile, where the field's own talk
// press finds it.
#include "pc/pad_walk_to.h"

#include <cstdio>
#include <cstdlib>

#include "engine/game_state.h"
#include "engine/task.h"
#include "field/field_actors.h"
#include "field/field_mode.h"
#include "pc/pad_harness.h"
#include "pc/pad_script.h"

namespace {

enum { ALIGNED = 4 };

// The character made from entry n of the stage's character list, or null.
Actor* listedCharacter(int n) {
    FieldActorEntry** list = FIELDSTG_state.actors;
    if (!list || n < 0) return nullptr;
    for (int i = 0; i < n; i++)
        if (!list[i]) return nullptr;
    const FieldActorEntry* entry = list[n];
    if (!entry) return nullptr;
    for (Task* t : TASK_REGISTRY.tasks) {
        if (!t || t->id != TASK_ID_ACTOR || t->key2 != ACTOR_CHARACTER) continue;
        Actor* a = reinterpret_cast<Actor*>(t);
        if (a->entry == entry) return a;
    }
    return nullptr;
}

bool fieldLetsWalk() {
    const FieldState& f = FIELDSTG_state;
    int paused = 0, windows = 0, kind = 0;
    padPausedWindow(&paused, &windows, &kind);
    return isFieldMode(GAME.mode) && !f.busy && !f.acting && !f.frozen && !f.menuOpen && !f.battleStarting &&
           windows == 0;
}

}  // namespace

int padWalkToRun(int character, int frames) {
    Actor* player = FIELDSTG_findPlayer();
    Actor* target = player ? listedCharacter(character) : nullptr;
    if (frames > PAD_WALK_TO_FRAMES) {
        padFakeKey(0, 0);
        if (!target)
            fprintf(stderr, "pad: walkto: the stage (mode 0x%X) shows no character %d of its list in %d frames; the "
                    "script stops\n", GAME.mode, character, frames);
        else
            fprintf(stderr, "pad: walkto: character %d at (%d, %d), %d pixels wide, not reached in %d frames (the "
                    "player at (%d, %d)); the script stops\n", character, target->tile.x, target->tile.y,
                    2 * target->halfWidth, frames, player->tile.x, player->tile.y);
        return PAD_WALK_TO_FAILED;
    }
    if (!target || !fieldLetsWalk()) {
        padFakeKey(0, 0);
        return PAD_WALK_TO_ON;
    }
    Vec2 front;
    player->getFacingTile(player, &front);
    if (FIELDSTG_findActorAt(&front) == target) {
        padFakeKey(0, 0);
        printf("pad: walkto: character %d at (%d, %d) faced from (%d, %d), facing %d, after %d frames\n", character,
               target->tile.x, target->tile.y, player->tile.x, player->tile.y, player->dir, frames);
        return PAD_WALK_TO_REACHED;
    }
    const int dx = target->tile.x - player->tile.x, dy = target->tile.y - player->tile.y;
    uint16_t held;
    if (abs(dx) > ALIGNED)
        held = padKeyBit(dx > 0 ? "right" : "left");
    else
        held = padKeyBit(dy > 0 ? "down" : "up");
    padFakeKey(held, 1);
    return PAD_WALK_TO_ON;
}
