// Stand-ins for the parts of the field not built yet: the field task and its
// stage call them at fixed points, each call is only noted, and each answers
// "none" (no task made, no character, no spot).
#pragma once

#include <cstdint>

#include "engine/gfx.h"
#include "engine/task.h"

// The hub stage's start (mode 0x210).
Task* FIELDSTG_createStoryEvents(void* owner);
// The field-menu strip, and the warp's effect and cutscene.
Task* FIELDSTG_createFieldMenu(int32_t layerId, int32_t cursor);
// The strip's last pick, which the field menu (mode 0x1000) reads.
struct FieldMenuChoice {
    int32_t option;
    int32_t extra;
};
extern FieldMenuChoice FIELD_MENU_CHOICE;
// The strip stand-in has no rows to offer: in mode 0x1000 it cancels (back
// to GAME.fieldMode), in the field it makes nothing, unless a test has
// queued a pick for the next strip: then it stores the row and closes (in
// mode 0x1000) or asks for mode 0x1000 (in the field).
void standInFieldMenuPick(int32_t option);
Task* FIELDSTG_createFieldEffect(const Vec2* pos, int32_t kind);
Task* FIELDSTG_createCutscene(int32_t kind);
