// The battle stage (task 21): a plain skinned model from the stage table
// (disc file 459) faded in from black over a background colour, with its
// ambient sound; and the lights (task 19), three parallel lights and an
// ambient colour set or faded and handed to a layer every frame.
#pragma once

#include <cstdint>

#include "battle/battle_mode/model.h"
#include "engine/task.h"
#include "libgte.h"
#include "pc/libgs.h"

enum {
    STAGE_TABLE_FILE = 459,
    STAGE_RECORD = 88,
    STAGE_TASK_ID = 21,
    LIGHTS_TASK_ID = 19,
    STAGE_LAYER = 0x1002,
    STAGE_BACK_LAYER = 0x1000,
    STAGE_MUSIC_COUNT = 8,
    STAGE_NO_BOUNDS = 8,
    STAGE_BRIGHT = 128,
    STAGE_RANDOM_COUNT = 27,
};

#pragma pack(push, 1)
struct StageLight {
    int32_t vx, vy, vz;
    uint8_t r, g, b, pad;
};

struct LightSet {
    StageLight lights[3];
    int32_t ambient[3];
};

struct StageRecord {
    int32_t model;
    int32_t motions;
    int32_t music;
    uint8_t bgColor[3];
    uint8_t pad;
    uint8_t noBoundsBones[STAGE_NO_BOUNDS];
    LightSet lights;
    int32_t pad2;
};
#pragma pack(pop)
static_assert(sizeof(LightSet) == 60, "a light set is 60 bytes");
static_assert(sizeof(StageRecord) == STAGE_RECORD, "a stage record is 88 bytes");

struct FightStage {
    Task task;
    int32_t stage;
    int32_t prevStage;
    ModelControl control;
    int32_t fade;
    int32_t fadeStep;
    int32_t fadeInTime, fadeOutTime;
    SVECTOR colorFrom, colorTo, color;
    SVECTOR bgFrom, bgTo, bg;
    int16_t voice;
    void (*setStage)(FightStage* stage, int32_t number, int32_t fadeOutTime, int32_t fadeInTime);
};

struct Lights {
    Task task;
    int32_t layerId;
    LightSet current, to, from;
    int32_t t;
    int32_t tStep;
    void (*set)(Lights* lights, const LightSet* set);
    void (*fade)(Lights* lights, const LightSet* from, const LightSet* to, int32_t time);
    const LightSet* (*getStageLights)(Lights* lights, int32_t stage);
};

extern const int32_t FIGHTSTG_stageMusic[STAGE_MUSIC_COUNT];
extern const Vec2 FIGHTSTG_stageTexPos;

// Record `stage` of file 459, or null (with a line on "models") when the file
// does not hold it.
const StageRecord* FIGHTSTG_stageRecord(int32_t stage);
// How many records file 459 holds as the disc's file table gives its size
// (0 without the file): the stage numbers 0 up to it are the fight stages.
int32_t FIGHTSTG_stageCount();

Task* FIGHTSTG_createStage(int32_t stage, int32_t fadeInTime);
void FIGHTSTG_setStage(FightStage* task, int32_t stage, int32_t fadeOutTime, int32_t fadeInTime);
void FIGHTSTG_updateStage(Task* task, Task** children);
void FIGHTSTG_fadeStage(FightStage* stage, Task** children);
int32_t FIGHTSTG_randomStage();
int32_t FIGHTSTG_getStageMotionsFile(int32_t stage);

Task* FIGHTSTG_createLights(int32_t layerId);
void FIGHTSTG_updateLights(Task* task, Task** children);
void FIGHTSTG_setLights(Lights* lights, const LightSet* set);
void FIGHTSTG_fadeLights(Lights* lights, const LightSet* from, const LightSet* to, int32_t time);
// The stage's lights, or unlit black when the stage table lacks the stage.
const LightSet* FIGHTSTG_getStageLights(Lights* lights, int32_t stage);
