// Stage 261: its lift (command 827), the field's own lift under the stage's
// command: 840 rides up, 841 down.
#include "field/field_events.h"
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_tiles.h"

namespace {

const StoryRule kRules261[] = {
    {STORY_NEW, {}, {MAKE(WSTAG261_createCommand827, 827, 0)}},
};

}  // namespace

STAGE_MODULE_RULES(261, kRules261)

Task* WSTAG261_createCommand827(int32_t id) { return FIELDSTG_createLift(id); }

void WSTAG261_handleCommand827(Task* task, int32_t sub, int32_t arg) { FIELDSTG_moveLift(task, sub, arg); }
