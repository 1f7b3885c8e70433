// The field's frame poll of stage mods: the one request a port action
// posted (leave for a mode, a field battle, an event) is carried out while
// the field runs, as the field starts its own.
#include "engine/task.h"
#include "field/encounters.h"
#include "field/field_events.h"
#include "field/field_mode.h"
#include "pc/field_ext.h"
#include "pc/mod_vars.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/stage_mod_boot.h"
#include "pc/stage_mod_ops.h"

#include <cstdio>

namespace {

enum { LABEL_MAX = 127 };

// The encounter row's "<mod>:<name>" with "/" for ":", or its number in hex.
void battleLabel(int row, char* out, size_t cap) {
    const char* name = fieldExtNameOf(row);
    if (!name) {
        snprintf(out, cap, "%x", row);
        return;
    }
    snprintf(out, cap < (size_t)LABEL_MAX + 1 ? cap : (size_t)LABEL_MAX + 1, "%s", name);
    for (char* c = out; *c; c++)
        if (*c == ':') *c = '/';
}

}  // namespace

void pcStageWarpPoll() {
    SmRequest r;
    if (!smTakeRequest(&r)) return;
    if (r.kind == SM_REQ_BATTLE) {
        plogLine(kLogStages, "starting the field battle %d (fight stage %d, music %d)\n", r.mode, r.arg, r.x);
        char label[LABEL_MAX + 1];
        battleLabel(r.mode, label, sizeof label);
        pcFieldBattleBegin(label);
        const AreaBattle battle = {r.mode, r.arg, r.x};
        FIELDSTG_startBattle(&battle);
        return;
    }
    if (r.kind == SM_REQ_EVENT) {
        Task* field = TASK_REGISTRY.funcs.find ? TASK_REGISTRY.funcs.find(TASK_ID_FIELD, -1, -1) : nullptr;
        plogLine(kLogStages, "starting the event %d\n", r.mode);
        if (field && field->children) field->children[FIELD_CHILD_EVENT] = FIELDSTG_startEvent(r.mode);
        return;
    }
    plogLine(kLogStages, "leaving the field for mode %d\n", r.mode);
    FIELDSTG_leaveField(r.mode, r.arg, r.x * 256, r.y * 256, r.dir);
}

