// The animators that stages carry as identical copies: the object switch of
// stages 325 and 326, and the sound tile of stages 305 and 306, whose console
// plays a run while its held sound lasts.
#include "engine/sound.h"
#include "field/field_actors.h"
#include "field/stage_tiles.h"

namespace {

enum { SOUND_SUB = 821, SOUND_RUN = 1, SOUND_DONE = 2, REST_FRAME = 5, DONE_FRAME = 10 };

constexpr int32_t kConsoleSound = (int32_t)0xA0042FCB;

const AnimFrame kConsole[] = {{5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}, {255, 999}};

}  // namespace

void stageRunObjectSwitch(Task* task) {
    if (task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING && task->state != TASK_LEAVING) {
        task->setState(task, TASK_RUNNING);
        return;
    }
    const uint8_t first = task->state == TASK_RUNNING ? 1 : 0;
    FIELDSTG_setObjectsVisible(1, first);
    FIELDSTG_setObjectsVisible(2, first);
    FIELDSTG_setObjectsVisible(3, !first);
    FIELDSTG_setObjectsVisible(4, !first);
}

void stageRunSoundTile(StageSoundTile* s) {
    Task* task = &s->task;
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        s->obj.tile = stageLastObject(1);
        resetAnimation(&s->obj.anim, kConsole);
        task->setState(task, TASK_RUNNING);
        return;
    }
    switch (task->substate) {
        case SOUND_RUN: {
            const int32_t r = stepAnimationOnce(&s->obj.anim, kConsole);
            if (r != ANIM_END_FRAME) {
                stageShowFrame(s->obj.tile, r);
                break;
            }
            stageShowFrame(s->obj.tile, DONE_FRAME);
            task->setSubstate(task, SOUND_DONE);
            SOUND.keyOff(kConsoleSound, s->voice);
            break;
        }
        case SOUND_DONE: stageShowFrame(s->obj.tile, DONE_FRAME); break;
        default: stageShowFrame(s->obj.tile, REST_FRAME); break;
    }
}

// A second start while the run plays starts a new voice; the first is not
// released.
void stagePlaySoundTile(Task* task, int32_t sub) {
    if (sub != SOUND_SUB) return;
    StageSoundTile* s = reinterpret_cast<StageSoundTile*>(task);
    s->voice = SOUND.playSound(kConsoleSound);
    resetAnimation(&s->obj.anim, kConsole);
    task->setSubstate(task, SOUND_RUN);
}
