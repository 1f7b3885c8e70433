// The battle's cameras: the battle camera (task 18) that sets or fades the
// view of a layer, the fighters' camera points it looks views up in, the
// opening shots of a normal battle, the idle shots while the player chooses,
// and the partner view's own camera.
#pragma once

#include <cstdint>

#include "battle/battle_mode/model.h"
#include "engine/task.h"
#include "libgte.h"
#include "pc/libgs.h"

enum {
    BATTLE_CAMERA_ID = 18,
    BATTLE_CAMERA_LAYER = 0x1001,
    FIGHTER_CAMERA_LAYER = 0x1009,
    CAMERA_T_FULL = 4096,
    CAMERA_SHOT_LISTS = 8,
    CAMERA_SHOTS_MAX = 6,
};

struct CameraView {
    int32_t vpx, vpy, vpz;
    int32_t vrx, vry, vrz;
    int32_t tx, ty, tz;
    SVECTOR rot;
    int32_t rz;
    int32_t proj;
};

struct BattleCamera {
    Task task;
    int32_t layerId;
    CameraView current, to, from;
    int32_t t;
    int32_t tStep;
    void (*set)(BattleCamera* camera, const CameraView* view);
    void (*fade)(BattleCamera* camera, const CameraView* from, const CameraView* to, int32_t time);
    CameraView* (*getEnemyView)(BattleCamera* camera);
    CameraView* (*getFighterView)(BattleCamera* camera, int32_t id, int32_t point);
};

struct CameraShot {
    int16_t time;  // -1 ends a list
    int16_t substate;
};

struct ShotCamera {
    Task task;
    BattleCamera* camera;
    CameraView* view;
    Models* models;
    int16_t list, shot;
    int16_t ry;
    int16_t turned;
    int32_t time;
    int32_t speed;
};

struct CameraShots {
    Task task;
    BattleCamera* camera;
    CameraView* view;
    Models* models;
    int16_t list, shot;
    int16_t ry, rx;
    int32_t time;
    CameraView to;
};

struct FighterCamera {
    Task task;
    int32_t fighter;
    ModelControl* control;
    GsRVIEW2 view;
    int32_t proj;
    GsCOORDINATE2 coord;
    SVECTOR rot;
    VECTOR trans;
    int32_t frames;
};

extern CameraView FIGHTSTG_fighterView;
extern const CameraShot FIGHTSTG_cameraShots[4][CAMERA_SHOTS_MAX];
extern const int16_t FIGHTSTG_nextShotLists[CAMERA_SHOT_LISTS][3];
extern const CameraShot FIGHTSTG_euCameraShots[3][3];

Task* FIGHTSTG_createBattleCamera(int32_t layerId);
void FIGHTSTG_updateBattleCamera(Task* task, Task** children);
void FIGHTSTG_setBattleCameraView(BattleCamera* camera, const CameraView* view);
void FIGHTSTG_fadeBattleCamera(BattleCamera* camera, const CameraView* from, const CameraView* to, int32_t time);
CameraView* FIGHTSTG_getFighterView(BattleCamera* camera, int32_t id, int32_t point);
CameraView* FIGHTSTG_getEnemyView(BattleCamera* camera);
// The camera's view as GsSetRefView2 takes it: the frame's matrix in
// `coord`, the view values in `view` (its super pointing at `coord`).
void FIGHTSTG_buildCameraView(const CameraView* view, GsCOORDINATE2* coord, GsRVIEW2* out);

Task* FIGHTSTG_createShotCamera();
void FIGHTSTG_updateShotCamera(Task* task, Task** children);
Task* FIGHTSTG_startCameraShots();
void FIGHTSTG_updateCameraShots(Task* task, Task** children);

Task* FIGHTSTG_createCamera(int32_t fighter, ModelControl* control);
void FIGHTSTG_loadCamera(FighterCamera* camera);
void FIGHTSTG_applyCamera(FighterCamera* camera);
void FIGHTSTG_updateCamera(Task* task, Task** children);
