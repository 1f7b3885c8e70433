// The battle stage (task 21): the stage table's record names a plain model,
// a background colour, an ambient sound and the lights; the stage fades in
// from black, and on request fades out and is built anew for another stage.
// The table is outside input: a stage it does not hold is an empty stage.
#include "battle/battle_mode/stage.h"

#include "battle/battle_mode/interp.h"
#include "engine/file.h"
#include "engine/random.h"
#include "engine/sound.h"

// Keeps one stage on screen and swaps it for another on request. FIGHTSTG_createStage makes the
// task; its running state builds the model, starts the sound and the lights, waits for the model
// and then fades the colours in from black. FIGHTSTG_setStage notes the old and new stage numbers
// and switches to the leaving state, which fades out, ends the model and the sound, and goes back
// to running to build the new stage. Both fades share the colour pairs and the fade counter in
// FightStage, where 4096 is the end. Records are looked up by stage number at each use instead of
// being kept.
const int32_t FIGHTSTG_stageMusic[STAGE_MUSIC_COUNT] = {
    (int32_t)0xA004E03C,         (int32_t)(0xA004E03C + 129), (int32_t)(0xA004E03C + 258), (int32_t)(0xA004E03C + 387),
    (int32_t)(0xA004E03C + 516), (int32_t)(0xA004E03C + 645), (int32_t)(0xA004E03C + 774), (int32_t)(0xA004E03C + 903),
};
const Vec2 FIGHTSTG_stageTexPos = {640, 0};

namespace {

enum { NO_MUSIC = -1 };

// All is zero except the music, because 0 would pick the first entry of FIGHTSTG_stageMusic.
const StageRecord EMPTY_STAGE = {0, 0, NO_MUSIC, {0, 0, 0}, 0, {0}, {}, 0};

// The record, or an empty stage when the table does not hold it.
const StageRecord& recordOf(int32_t stage) {
    const StageRecord* r = FIGHTSTG_stageRecord(stage);
    return r ? *r : EMPTY_STAGE;
}

// The number comes from the table and is used as an array index, so both ends are checked: -1 and
// 8 both mean no sound.
bool hasMusic(const StageRecord& r) { return r.music >= 0 && r.music < STAGE_MUSIC_COUNT; }

Model* stageModel(Task** children) { return (Model*)children[0]; }

void fadeInStageLights(FightStage* s, const StageRecord& r) {
    // The lights start to fade when the stage is built, ahead of the colours, which wait for the
    // model. With no lights task this step is skipped.
    Lights* lights = (Lights*)TASK_REGISTRY.funcs.find(LIGHTS_TASK_ID, -1, -1);
    if (lights) lights->fade(lights, nullptr, &r.lights, s->fadeInTime);
}

void prepareStageModel(Model* model, const StageRecord& r) {
    // The list ends at its first 0 or when full, so bone 0 cannot be named in it.
    for (int32_t i = 0; i < STAGE_NO_BOUNDS && r.noBoundsBones[i]; i++) {
        if (r.noBoundsBones[i] >= model->boneCount)
            modelFault(FAULT_STAGE, "a stage names a bone beyond its model for drawing without the on-screen test");
        model->setBoneNoBoundsCheck(model, r.noBoundsBones[i], 1);
    }
    const CVECTOR black = {0, 0, 0, 0};
    model->setColor(model, 1, &black);
    if (Layer* layer = GFX.funcs.getLayer(STAGE_BACK_LAYER)) layer->setBgColor(layer, 1, 1, 1);
}

void startFade(FightStage* s, int32_t from, int32_t to, const uint8_t* bgFrom, const uint8_t* bgTo, int32_t time) {
    s->colorFrom = SVECTOR{(int16_t)from, (int16_t)from, (int16_t)from, 0};
    s->colorTo = SVECTOR{(int16_t)to, (int16_t)to, (int16_t)to, 0};
    s->bgFrom = SVECTOR{bgFrom[0], bgFrom[1], bgFrom[2], 0};
    s->bgTo = SVECTOR{bgTo[0], bgTo[1], bgTo[2], 0};
    s->fade = 0;
    s->fadeStep = 4096 / battleFadeTime(time);
}

// True once the fade stands at its end.
bool advanceStageFade(FightStage* s, Task** children) {
    s->fade += s->fadeStep * GFX.funcs.getFrameTime();
    // The clamp makes the test for the end work: with a step of 136 and a frame time of 1 the
    // counter goes 4080, 4216, and is cut to 4096.
    if (s->fade > 4096) s->fade = 4096;
    FIGHTSTG_fadeStage(s, children);
    return s->fade == 4096;
}

void buildStage(FightStage* s, Task** children) {
    const StageRecord& r = recordOf(s->stage);
    s->control = ModelControl{};
    s->control.layers[0] = ModelLayer{1, STAGE_LAYER, 0};
    // A record without a model creates no child; such a stage has just its background, sound and
    // lights.
    if (r.model) children[0] = (Task*)FIGHTSTG_createPlainModel(r.model, r.motions, FIGHTSTG_stageTexPos, &s->control);
    if (r.music != NO_MUSIC && !hasMusic(r)) modelFault(FAULT_STAGE, "a stage names a sound outside -1..7; none plays");
    // The voice is kept because runFadeOut needs it to stop this sound.
    if (hasMusic(r)) s->voice = SOUND.playSound(FIGHTSTG_stageMusic[r.music]);
    fadeInStageLights(s, r);
}

// Substate 0 builds, 1 waits for the model, 2 sets up the fade, 3 runs it and 4 rests with the
// stage fully shown.
void runShown(FightStage* s, Task** children) {
    Task* task = &s->task;
    const uint8_t black[3] = {0, 0, 0};
    switch (task->substate) {
        case 0:
            buildStage(s, children);
            task->setSubstate(task, 1);
            return;
        case 1: {
            Model* model = stageModel(children);
            // The bones are marked only once the model is running; a stage without a model does
            // not wait.
            if (model && model->task.state != TASK_RUNNING) return;
            if (model) prepareStageModel(model, recordOf(s->stage));
            task->setSubstate(task, 2);
            return;
        }
        case 2:
            startFade(s, 0, STAGE_BRIGHT, black, recordOf(s->stage).bgColor, s->fadeInTime);
            task->setSubstate(task, 3);
            [[fallthrough]];
        case 3:
            if (advanceStageFade(s, children)) task->setSubstate(task, 4);
            return;
        default:
            return;
    }
}

void runFadeOut(FightStage* s, Task** children) {
    Task* task = &s->task;
    const uint8_t black[3] = {0, 0, 0};
    // By now s->stage names the next stage, so the colours and the sound to end come from
    // prevStage.
    const StageRecord& prev = recordOf(s->prevStage);
    if (task->substate == 0) {
        const StageRecord& next = recordOf(s->stage);
        // The next model's file is requested at the start of the fade, so it can load while the
        // old stage is still visible. The file number is the upper 16 bits: 0x00450002 gives 0x45.
        if (next.model) FILE_CACHE.request((int32_t)((uint32_t)next.model >> 16));
        startFade(s, STAGE_BRIGHT, 0, prev.bgColor, black, s->fadeOutTime);
        task->setSubstate(task, 1);
    }
    if (!advanceStageFade(s, children)) return;
    if (Task* model = children[0]) model->setState(model, TASK_DESTROY);
    // The new stage is built by substate 0 of runShown, so the return to the running state has to
    // start from there.
    task->setState(task, TASK_RUNNING);
    if (hasMusic(prev)) SOUND.keyOff(FIGHTSTG_stageMusic[prev.music], s->voice);
}

}  // namespace

namespace {

// A disc without the table would have the cache refuse it every frame.
const uint8_t* stageTable() { return FILE_TABLE.exists(STAGE_TABLE_FILE) ? FILE_CACHE.load(STAGE_TABLE_FILE) : nullptr; }

}  // namespace

const StageRecord* FIGHTSTG_stageRecord(int32_t stage) {
    const uint8_t* data = stageTable();
    int32_t sectors = 0;
    if (data) fileCacheHeld(STAGE_TABLE_FILE, &sectors);
    // The whole record must fit in the file's 2048-byte sectors. The sum is done in 64 bits so
    // that a huge stage number cannot wrap round and pass.
    if (!data || stage < 0 || ((int64_t)stage + 1) * STAGE_RECORD > (int64_t)sectors * 2048) {
        modelFault(FAULT_STAGE, "a stage number lies beyond the stage table; an empty stage stands in");
        return nullptr;
    }
    return reinterpret_cast<const StageRecord*>(data + (size_t)stage * STAGE_RECORD);
}

// The size is known in whole sectors, so this is an upper limit: padding after the last record may
// be counted as well.
int32_t FIGHTSTG_stageCount() {
    return FILE_TABLE.exists(STAGE_TABLE_FILE) ? (int32_t)((int64_t)FILE_TABLE.getSectorCount(STAGE_TABLE_FILE) * 2048 /
                                                           STAGE_RECORD)
                                               : 0;
}

Task* FIGHTSTG_createStage(int32_t stage, int32_t fadeInTime) {
    FightStage* s = (FightStage*)createTaskWithId(FIGHTSTG_updateStage, sizeof(FightStage), (int32_t)sizeof(Task*),
                                                  STAGE_TASK_ID);
    if (!s) return nullptr;
    s->stage = stage;
    s->fadeInTime = fadeInTime;
    s->setStage = FIGHTSTG_setStage;
    return &s->task;
}

void FIGHTSTG_setStage(FightStage* s, int32_t stage, int32_t fadeOutTime, int32_t fadeInTime) {
    // Asking for the current stage does nothing, so it neither fades nor restarts its sound.
    if (stage == s->stage) return;
    s->prevStage = s->stage;
    s->stage = stage;
    s->fadeOutTime = fadeOutTime;
    s->fadeInTime = fadeInTime;
    s->task.setState(&s->task, TASK_LEAVING);
}

void FIGHTSTG_fadeStage(FightStage* s, Task** children) {
    FIGHTSTG_lerpVector(&s->colorFrom, &s->colorTo, s->fade, &s->color);
    const CVECTOR c = {(uint8_t)s->color.vx, (uint8_t)s->color.vy, (uint8_t)s->color.vz, 0};
    if (Model* model = stageModel(children)) model->setColor(model, 1, &c);
    FIGHTSTG_lerpVector(&s->bgFrom, &s->bgTo, s->fade, &s->bg);
    int32_t r = (uint8_t)s->bg.vx, g = (uint8_t)s->bg.vy, b = (uint8_t)s->bg.vz;
    // Only a full black is replaced: 0, 0, 0 becomes 1, 1, 1, while 0, 3, 0 stays as it is.
    if (!r && !g && !b) r = g = b = 1;
    if (Layer* layer = GFX.funcs.getLayer(STAGE_BACK_LAYER)) layer->setBgColor(layer, r, g, b);
}

void FIGHTSTG_updateStage(Task* task, Task** children) {
    FightStage* s = (FightStage*)task;
    stageTable();
    switch (task->state) {
        case TASK_FIRST:
            task->setState(task, TASK_RUNNING);
            [[fallthrough]];
        case TASK_RUNNING:
            runShown(s, children);
            return;
        case TASK_LEAVING:
            runFadeOut(s, children);
            return;
        default:
            return;
    }
}

// The added 1 moves the remainder from 0..n-1 to 1..n, so stage 0 is not drawn for a non-negative
// random number.
int32_t FIGHTSTG_randomStage() { return RANDOM.next() % STAGE_RANDOM_COUNT + 1; }

int32_t FIGHTSTG_getStageMotionsFile(int32_t stage) {
    const StageRecord* r = FIGHTSTG_stageRecord(stage);
    return r ? (int32_t)((uint32_t)r->motions >> 16) : 0;
}
