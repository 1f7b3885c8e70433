// The field as the key-script harness sees it: the player actor (task id 5,
// kind 0) and the flags of the field's state while the field task runs.
#include "field/field_harness.h"

#include "field/field_actors.h"
#include "field/field_mode.h"

int fieldPlayerPos(int32_t* x, int32_t* y) {
    const Actor* player = FIELDSTG_findPlayer();
    if (!player) return 0;
    *x = player->pos.x >> 8;
    *y = player->pos.y >> 8;
    return 1;
}

int fieldHarnessFlags(int32_t out[4]) {
    const bool field = TASK_REGISTRY.funcs.find(TASK_ID_FIELD, -1, -1) != nullptr;
    const FieldState& s = FIELDSTG_state;
    out[0] = field ? s.frozen : 0;
    out[1] = field ? s.menuOpen : 0;
    out[2] = field ? s.busy : 0;
    out[3] = field ? s.battleStarting : 0;
    return field;
}
