// The battle's 3D things: meshes (rigid polygon pieces drawn through the
// geometry unit into a layer's ordering table), skinned models (a hierarchy
// of bones animated from key frames, one mesh per bone), the four model
// slots that hold the fighters, and the faces that animate a fighter's
// texture. Model archives are outside input (mods bake them from glTF):
// every count, index and offset is checked against its entry, and a fault is
// logged once on channel "models" with a neutral default in its place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "battle/battle_mode/battle.h"
#include "engine/gfx.h"
#include "engine/task.h"
#include "libgpu.h"
#include "libgte.h"

extern const MATRIX IDENTITY_MATRIX;

// ---- Checked archive bytes ----

// An entry's bytes: from its start to the end of what holds it.
struct ModelBytes {
    const uint8_t* data;  // null: none
    size_t size;
};

// Entry `key` (file << 16 | index) of a cached file, loaded if need be.
ModelBytes modelEntry(uint32_t key);
// Sub-entry `index` of an archive entry (its leading u32 offset table).
ModelBytes modelSubEntry(ModelBytes archive, int32_t index);
// Logs a fault of model data once per kind on channel "models".
void modelFault(int32_t kind, const char* what);

enum ModelFaultKind {
    FAULT_MESH_COUNTS,
    FAULT_MESH_INDEX,
    FAULT_MESH_STREAM,
    FAULT_MESH_COMMAND,
    FAULT_MODEL_HEADER,
    FAULT_MODEL_PARENT,
    FAULT_MODEL_KEYS,
    FAULT_MODEL_MOTION,
    FAULT_MODEL_TABLE,
    FAULT_FACE_RECT,
    FAULT_STAGE,
    FAULT_KINDS,
};

// ---- Mesh ----

enum {
    MESH_BOUNDS = 9,
    MESH_WINDOW_MARGIN = 64,
    MESH_GREEN = 255,
    MESH_ZSF3 = 341,
    MESH_ZSF4 = 256,
};

struct Mesh {
    Task task;
    int32_t noBoundsCheck;
    int32_t colorMode;
    CVECTOR color;
    ModelBytes archive;
    const uint8_t* vertices;  // element 1 on (element 0 holds the count)
    const uint8_t* normals;
    const uint8_t* commands;
    const uint8_t* bounds;
    Vec2 texPos;
    int32_t* screen;
    int32_t* depth;
    CVECTOR* colors;
    MATRIX matrix;
    void (*draw)(Mesh* mesh, int32_t layerId, const MATRIX* matrix);
    void (*drawWireframe)(Mesh* mesh, int32_t layerId, const MATRIX* matrix);
    // The counts as checked against the sub-entries.
    int32_t vertexCount, normalCount, boundCount;
    size_t commandSize;
};

struct MeshDrawState {
    int32_t textured, quad, lit, gouraud, abr;
    const uint8_t* cmd;
    const uint8_t* end;
    const Mesh* mesh;
    Layer* layer;
    const CVECTOR* normalColors;
    Vec2 texPos;
    int32_t u, v;
    uint16_t tpage, clut;
    CVECTOR color[4];
    uint8_t* prim;
    uint8_t* runStart;
    int32_t sxy[4];
    OT_TAG* ot;
    uint16_t uv[4];  // u | v << 8
    CVECTOR colors[4];
};

Mesh* FIGHTSTG_createMesh(ModelBytes archive, Vec2 texPos);
void FIGHTSTG_queueMeshDraw(Mesh* mesh, int32_t layerId, const MATRIX* matrix);
void FIGHTSTG_queueMeshWireframe(Mesh* mesh, int32_t layerId, const MATRIX* matrix);
void FIGHTSTG_drawMesh(void* mesh, Layer* layer, int32_t param);
void FIGHTSTG_drawMeshWireframe(void* mesh, Layer* layer, int32_t param);
int32_t FIGHTSTG_isMeshOnScreen(Mesh* mesh, Layer* layer);
void FIGHTSTG_projectMesh(Mesh* mesh, Layer* layer);
void FIGHTSTG_lightMesh(Mesh* mesh);
void FIGHTSTG_updateMesh(Task* task, Task** children);
void drawMeshPolygons(MeshDrawState* state);
void setMeshTexture(MeshDrawState* state);
// Loads GsWSMATRIX x m into the geometry unit's rotation and translation.
void FIGHTSTG_loadScreenMatrix(const MATRIX* m);
// The bone matrix a layer callback draws a mesh at, or null when the
// callback is not a mesh's (the frame dumps read it).
const MATRIX* FIGHTSTG_meshMatrixOf(HostDrawFunc func, const void* arg);

// ---- Skinned model ----

enum {
    MODEL_TASK_ID = 17,
    MODEL_TABLE_MAX = 1600,
    MODEL_BONES_MAX = 1024,
    MODEL_ENTRY_JUMP = 0x8000,
    MODEL_ENTRY_END = 0xFFFF,
    MODEL_STEP_STOP = 0x7FFF,
    MODEL_NO_SOURCE = 0xFFFF,
    MODEL_SCALE_SHOWN = 48,
};

struct ModelLayer {
    int32_t enabled, layerId, wireframe;
};

struct ModelControl {
    int32_t active;
    int32_t id;
    int32_t motion;
    int32_t restart;
    int32_t motionDone;
    int32_t fighter;
    int32_t idleMotion;
    ShortVec3 pos, rot;
    ShortVec3 homePos, homeRot;
    ModelLayer layers[2];
};

struct ModelBone {
    int32_t parent;
    int32_t file;
    int32_t keyFile;
    int32_t visible;
    SVECTOR pos, rot, scale;
    MATRIX local;
    const MATRIX* parentMatrix;
    MATRIX world;
    SVECTOR prevPos, prevRot, prevScale;
};

union ModelMove {
    SVECTOR v;
    int32_t xy;
};

struct Model {
    Task task;
    int32_t boneCount;
    ModelBone* bones;
    ModelMove move;
    int32_t hasIdle;
    ModelControl* control;
    Vec2 texPos;
    int32_t texFile;
    int32_t motionFile;
    int32_t motion;
    int32_t motionDone;
    int32_t keyframe;
    int32_t frame;
    int32_t idleFrames[2];
    int32_t blendTarget;
    int32_t blending;
    int32_t blend;
    int32_t toIdle;
    int32_t keyframeCount;
    uint16_t keyframes[MODEL_TABLE_MAX];
    uint16_t blendTargets[MODEL_TABLE_MAX];
    uint16_t blendSources[MODEL_TABLE_MAX];
    void (*setMotion)(Model* model, int32_t motion, int32_t restart);
    int32_t (*isMotionDone)(Model* model);
    void (*setColor)(Model* model, int32_t mode, const CVECTOR* color);
    void (*setBoneNoBoundsCheck)(Model* model, int32_t bone, int32_t value);
};

Model* FIGHTSTG_createModel(int32_t file, int32_t motionFile, Vec2 texPos, ModelControl* control, int32_t hasIdle);
Model* FIGHTSTG_createIdlingModel(int32_t file, int32_t motionFile, Vec2 texPos, ModelControl* control);
Model* FIGHTSTG_createPlainModel(int32_t file, int32_t motionFile, Vec2 texPos, ModelControl* control);
void FIGHTSTG_setMotion(Model* model, int32_t motion, int32_t restart);
int32_t FIGHTSTG_isMotionDone(Model* model);
void FIGHTSTG_setModelColor(Model* model, int32_t mode, const CVECTOR* color);
void FIGHTSTG_setBoneNoBoundsCheck(Model* model, int32_t bone, int32_t value);
void FIGHTSTG_updateModel(Task* task, Task** children);
void FIGHTSTG_stepMotion(Model* model);
void FIGHTSTG_poseBones(Model* model, Task** children);
void FIGHTSTG_poseBone(Model* model, int32_t bone, int32_t frame);
void FIGHTSTG_blendBone(Model* model, int32_t bone);
void FIGHTSTG_saveBlendPose(Model* model);
// Each bone's visibility (the scale rule) and its local and world matrices.
void FIGHTSTG_placeBones(Model* model);

// ---- Model slots and faces ----

enum { MODELS_ID = 20, MODEL_SLOTS = 4, FACE_PARTS = 16, FACE_EYES = 2, FIGHTER_LAYER = 0x1004, FACE_LAYER = 0x1000 };

struct FacePart {
    int32_t used;
    int32_t frame;
    FaceRect rect;
};

struct Face {
    Task task;
    Model* model;
    Vec2 texPos;
    int32_t partCount;
    FacePart parts[FACE_PARTS];
    int32_t blinkTimer;
    int32_t time;
};

struct Models {
    Task task;
    ModelControl controls[MODEL_SLOTS];
    void (*remove)(Models* models, int32_t id);
    void (*add)(Models* models, int32_t id, int32_t fighter, int32_t visible);
    ModelControl* (*get)(Models* models, int32_t id);
    void (*setId)(Models* models, int32_t id, int32_t newId);
    int32_t (*getFighter)(Models* models, int32_t id);
    void (*face)(Models* models, int32_t id);
    void (*setIdleMotion)(Models* models, int32_t id, int32_t motion);
};

extern const Vec2 FIGHTSTG_fighterTexPos[MODEL_SLOTS];

Task* FIGHTSTG_createModels();
void FIGHTSTG_updateModels(Task* task, Task** children);
void FIGHTSTG_removeFighterModel(Models* models, int32_t id);
void FIGHTSTG_addFighterModel(Models* models, int32_t id, int32_t fighter, int32_t visible);
ModelControl* FIGHTSTG_getModelControl(Models* models, int32_t id);
void FIGHTSTG_setModelId(Models* models, int32_t id, int32_t newId);
int32_t FIGHTSTG_getModelFighter(Models* models, int32_t id);
void FIGHTSTG_faceModel(Models* models, int32_t id);
void FIGHTSTG_setModelIdleMotion(Models* models, int32_t id, int32_t motion);
int32_t FIGHTSTG_findModelSlot(Models* models, int32_t id);
int32_t FIGHTSTG_findFreeModelSlot(Models* models);
// The registered model slots task, or null.
Models* battleModels();
// The motion a slot's control plays (-1: no such slot) and setting it.
int32_t FIGHTSTG_getModelMotion(Models* models, int32_t id);
void FIGHTSTG_setModelMotion(Models* models, int32_t id, int32_t motion);
// The partner view: the player model's second layer on or off.
void FIGHTSTG_showPartnerInView(Models* models, int32_t enabled, int32_t layerId);

Face* FIGHTSTG_createFace(Model* model, int32_t fighter);
void FIGHTSTG_updateFace(Task* task, Task** children);
int32_t FIGHTSTG_getEyesFrame(Face* face);
void FIGHTSTG_moveFacePart(Face* face, DR_MOVE* packet, int32_t part, int32_t frame);
