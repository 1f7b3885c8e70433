// What the stages' map-object tasks share: finding an object by id and writes
// that skip a missing one.
#include "field/field_actors.h"
#include "field/field_mode.h"
#include "field/stage_tiles.h"

StageTile* stageLastObject(int32_t id) {
    StageTile* objects = FIELDSTG_state.objects;
    const int32_t count = FIELDSTG_objectCount(objects);
    StageTile* found = nullptr;
    for (int32_t i = 0; i < count; i++)
        if (objects[i].anim == id) found = &objects[i];
    return found;
}

void stageShowFrame(StageTile* t, int32_t frame) {
    if (!t) return;
    t->visible = 1;
    t->frame = (uint8_t)frame;
}

void stageShowClut(StageTile* t, int32_t clutRow) {
    if (!t) return;
    t->visible = 1;
    t->clutRow = (uint8_t)clutRow;
}

void stageShowFrameClut(StageTile* t, int32_t frame, int32_t clutRow) {
    stageShowFrame(t, frame);
    stageShowClut(t, clutRow);
}

void stageHide(StageTile* t) {
    if (t) t->visible = 0;
}
