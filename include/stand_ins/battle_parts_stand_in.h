// Stand-ins for the battle's later pieces, until each is built: the
// shot and fighter cameras, stage, lights, model slots, entrance, form
// change, hit effects, battle scripts, drawing helpers and the battle test.
// Each notes its call and answers "none": a task creator gives no task (so
// whoever waits on it goes on at once). The issue that builds a piece removes
// its lines here.
#pragma once

#include <cstdint>

#include "battle/battle_mode/battle.h"
#include "battle/battle_mode/battle_script.h"

// Drawing helpers of the Battle record.
void FIGHTSTG_projectPoint(Layer* layer, const SVECTOR* pos, ShortVec3* out);
void FIGHTSTG_drawQuad(int32_t layerId, int32_t depth, const ScreenXY* xy, const CVECTOR* colors);
void FIGHTSTG_drawBlendedQuad(int32_t layerId, int32_t depth, const ScreenXY* xy, const CVECTOR* colors);

// The player turn's cameras: the shot camera, and the partner view's second
// draw layer of the player's model with its fighter camera.
Task* FIGHTSTG_createShotCamera();
void FIGHTSTG_showPartnerInView(Task* models, int32_t enabled, int32_t layerId);
Task* FIGHTSTG_createFighterCamera(Task* models);

// Standing children of the normal battle and the opening shots.
Task* FIGHTSTG_createBattleCamera(int32_t layerId);
Task* FIGHTSTG_createStage(int32_t stage, int32_t fade);
Task* FIGHTSTG_createModels();
Task* FIGHTSTG_createLights(int32_t layerId);
Task* FIGHTSTG_startCameraShots();
int32_t FIGHTSTG_randomStage();

// Model slot operations on the models task (null: none).
void FIGHTSTG_addFighterModel(Task* models, int32_t id, int32_t fighter, int32_t visible);
void FIGHTSTG_faceModel(Task* models, int32_t id);
void FIGHTSTG_setModelIdleMotion(Task* models, int32_t id, int32_t motion);
// The motion a model slot plays (-1: none) and setting it.
int32_t FIGHTSTG_getModelMotion(Task* models, int32_t id);
void FIGHTSTG_setModelMotion(Task* models, int32_t id, int32_t motion);

// The entrance the enemy turn and the switches start.
Task* FIGHTSTG_startEntrance(int32_t fighter, int32_t side, int32_t weak);

// Sequences the turn loop and the timed effects start.
Task* FIGHTSTG_startVaskrelChange(int32_t id, int32_t blast);
Task* FIGHTSTG_startCameraTurn();
Task* FIGHTSTG_startHitEffect(int32_t result, int32_t unused);
// A battle script: a bare script task that ends on its first frame, so its
// creator can fill the fields and whoever waits on it goes on.
BattleScript* FIGHTSTG_createBattleScript();

// The battle test.
Task* WFIGHTTS_start();

