// What walks and stands on a field stage: the map objects drawn over the
// background, the actors (player, followers, characters) with their
// animation, control and actions, and the camera that keeps them in view.
#pragma once

#include <cstdint>

#include "engine/anim.h"
#include "engine/conditions.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/task.h"
#include "field/field_mode.h"

// One map object of a stage's list; the list ends with margin and y both 0.
struct StageTile {
    uint8_t visible;
    uint8_t anim;  // 255: a hidden-spot marker
    uint8_t margin;
    uint8_t depth;
    uint8_t frame;
    uint8_t cycle;  // 0 none, 1 frames, 2 palette loop, 3 palette back and forth
    uint8_t cycleFirst;
    uint8_t cycleLast;
    uint8_t cycleDelay;
    uint8_t clutRow;
    int16_t x;
    int16_t y;
    int16_t sortY;
    int16_t cycleTime;  // 1/256 steps; bit 15 runs cycle 3 backwards
};

enum { MAP_OBJECT_MARKER = 255, MAP_OBJECT_BACKWARDS = 0x8000 };

struct MapObjects {
    Task task;
    int32_t sprites;  // file << 16 | entry
    StageTile* objects;
};

extern int32_t FIELDSTG_objectId;
extern StageTile* FIELDSTG_objectCursor;

Task* FIELDSTG_createMapObjects(int32_t sheetEntry, StageTile* list);
void FIELDSTG_updateMapObjects(Task* task, Task** children);
void FIELDSTG_drawMapObject(void* task, Layer* layer, int32_t index);
StageTile* FIELDSTG_findObject(int32_t id);
StageTile* FIELDSTG_findNextObject();
// The objects before the list's end record, within the installed list when it
// is one: a modded list may lack the end record.
int32_t FIELDSTG_objectCount(const StageTile* list);
// Shows or hides every object of the stage's list with that anim.
void FIELDSTG_setObjectsVisible(int32_t anim, uint8_t visible);
// One step of an object's frame or palette cycle.
void FIELDSTG_cycleMapObject(StageTile* t);

// A stage's characters and player forms, and their talks.
struct FieldTalk {
    const CodePair* conditions;  // null: the ending talk, taken when no other holds
    const CodePair* actions;
    int32_t entry;
};

struct FieldActorEntry {
    const CodePair* conditions;  // null: always
    const FieldTalk* talks;
    int16_t id;
    int16_t image;
    int16_t x, y;
    int16_t dir;
};

enum ActorKind { ACTOR_PLAYER = 0, ACTOR_CHARACTER = 1, ACTOR_FOLLOWER1 = 2, ACTOR_FOLLOWER2 = 4, ACTOR_FOLLOWER3 = 8 };

enum {
    ACTOR_CHILD_ICON = 0,
    ACTOR_CHILD_BALLOON = 1,
    ACTOR_CHILD_ACTION = 2,
    ACTOR_CHILD_SPEECH = 3,
    ACTOR_CHILDREN = 4,
    ACTOR_LAST_KIND = 405,
    ACTOR_MOD_KINDS = 0x3FFF,
    TRAIL_STEPS = 64,
    FIELD_NPCS = 64,
    TASK_ID_CAMERA = 16,
};

struct TrailStep {
    int32_t x, y, dir;
};

struct Actor;
struct Trail {
    Actor* leader;
    int32_t head;
    int32_t tail;
    TrailStep steps[TRAIL_STEPS];
};

typedef void (*ActorControl)(Actor* actor);

struct Actor {
    Task task;
    Vec2 pos;   // 1/256 pixel, the feet
    Vec2 tile;  // pixels
    int32_t dir;
    int32_t z;
    int32_t speed;
    ActorImage* image;
    FieldImage* fieldImage;
    int32_t hasShadow;
    int32_t depth;
    const FieldActorEntry* entry;
    int32_t halfWidth;
    int32_t flying;
    Actor* talkPartner;
    int32_t climbSide;
    int32_t climbHeight;
    int32_t wallHeight;
    int32_t animFile;
    int32_t animSet;
    int32_t loadedSet;
    int32_t setAnims[5];
    int32_t walks;
    int32_t reloadImage;
    int32_t zSpeed;
    int16_t voice;
    int32_t animPos;
    int32_t animTime;
    int32_t frame[4];  // entry, entry loaded, x offset, y offset
    int16_t frameWidth, frameHeight;
    int32_t animDone;
    int32_t walking;
    int32_t goalX, goalY;
    int32_t goalDir;
    const CodePair* talkActions;
    int32_t keepsDir;
    Trail* trail;
    ActorControl control;
    int32_t scriptFlag;

    void (*walkInDir)(Actor* a, int32_t dir);
    void (*climbUp)(Actor* a, int32_t dir, int32_t x, int32_t y, int32_t height);
    void (*climbDown)(Actor* a, int32_t dir, int32_t x, int32_t y, int32_t height);
    void (*dropDown)(Actor* a, int32_t dir, const Vec2* pos, int32_t height);
    void (*playGauge)(Actor* a, int32_t dir, const Vec2* offset);
    void (*warp)(Actor* a, SlotDest* dest, int32_t kind);
    void (*reserved)();
    void (*startWalk)(Actor* a);
    void (*resetControl)(Actor* a);
    void (*setDir)(Actor* a, int32_t dir);
    int32_t (*isAnimDone)(Actor* a);
    void (*setGoal)(Actor* a, int32_t x, int32_t y, int32_t dir);
    int32_t (*isWalking)(Actor* a);
    void (*setAnim)(Actor* a, int32_t set);
    void (*setPose)(Actor* a, int32_t set, int32_t dir);
    void (*getFacingTile)(Actor* a, Vec2* out);
    void (*startSlide)(Actor* a, int32_t dir);
    void (*stopSlide)(Actor* a);
    void (*launch)(Actor* a, SlotDest* dest);
};

extern const int16_t FIELDSTG_dirSteps[8][2];

Actor* FIELDSTG_createActor(int32_t character, int32_t kind, int32_t imagePlace, const FieldActorEntry* entry);
void FIELDSTG_updateActor(Task* task, Task** children);
void FIELDSTG_animateActor(Actor* a);
void FIELDSTG_drawActor(void* actor, Layer* layer, int32_t param);
void FIELDSTG_getFacingTile(Actor* a, Vec2* out);
void FIELDSTG_createParty(Task** actorSlots);
void FIELDSTG_createCharacters(Task** npcSlots);
// The animation list entry of the player's set.
int32_t FIELDSTG_playerAnimFile(int32_t set);
Actor* FIELDSTG_findPlayer();
// An actor's place: position in 1/256 pixel, character and direction; 0 when
// the task is no actor.
int32_t fieldActorPlace(Task* actor, Vec2* pos, int32_t* kind, int32_t* dir);

// Player control.
enum {
    PAD_CONFIRM = PAD_CIRCLE,
    PAD_FLY = PAD_CROSS,
    FLIGHT_GROUND = 0x1800,
    FLIGHT_CEILING = 0x7000,
};

struct StandIn {
    int16_t character, answerer;
};

extern const uint8_t FIELDSTG_padDirs[16];
extern const StandIn FIELDSTG_standIns[];
extern const uint8_t FIELDSTG_probes[8][5];
extern const int8_t FIELDSTG_probePos[16][2];
extern const uint8_t FIELDSTG_probeSteps[16][2];

void FIELDSTG_controlPlayer(Actor* a);
void FIELDSTG_moveByPad(Actor* a, int32_t nibble);
Actor* FIELDSTG_findActorAt(const Vec2* pixel);
int32_t FIELDSTG_talkToActorAt(Actor* a, const Vec2* pixel);
void FIELDSTG_controlFlight(Actor* a);
void FIELDSTG_controlClimb(Actor* a);
int32_t FIELDSTG_checkFlightProbes(Actor* a);
int32_t FIELDSTG_checkFlightProbe(Actor* a, int32_t dx, int32_t dy, const uint8_t* push);
void FIELDSTG_restorePlayerControl(Actor* a);
void giveControlBack(Actor* player);

// Followers.
extern const int32_t FIELDSTG_haltedPartners[3];
extern const int32_t FIELDSTG_followingPartners[3];
extern const int32_t FIELDSTG_turnedPartners[3];
void FIELDSTG_followLeader(Actor* a);
void FIELDSTG_drainTrail(Actor* a);
void FIELDSTG_haltPartners();
void FIELDSTG_resumePartners();

// Actions.
extern int16_t FIELDSTG_slideVoice;
void FIELDSTG_runActorAction(Actor* a, Task** children);
void FIELDSTG_walkToGoal(Actor* a);
void FIELDSTG_playStepSounds(Actor* a, int32_t moving, int32_t mayCount);
void FIELDSTG_walkActorInDir(Actor* a, int32_t dir);
void FIELDSTG_startActorSlide(Actor* a, int32_t dir);
void FIELDSTG_stopActorSlide(Actor* a);
void FIELDSTG_startClimbUp(Actor* a, int32_t dir, int32_t x, int32_t y, int32_t height);
void FIELDSTG_startClimbDown(Actor* a, int32_t dir, int32_t x, int32_t y, int32_t height);
void FIELDSTG_startDrop(Actor* a, int32_t dir, const Vec2* pos, int32_t height);
void FIELDSTG_startActorGauge(Actor* a, int32_t dir, const Vec2* offset);
void FIELDSTG_warpActor(Actor* a, SlotDest* dest, int32_t kind);
void FIELDSTG_launchActor(Actor* a, SlotDest* dest);
void FIELDSTG_setActorAnim(Actor* a, int32_t set);
void FIELDSTG_setActorPose(Actor* a, int32_t set, int32_t dir);
int32_t FIELDSTG_isActorAnimDone(Actor* a);
int32_t FIELDSTG_isActorWalking(Actor* a);
void FIELDSTG_setActorGoal(Actor* a, int32_t x, int32_t y, int32_t dir);
void FIELDSTG_startActorWalk(Actor* a);
void FIELDSTG_resetActorControl(Actor* a);
void FIELDSTG_setActorDir(Actor* a, int32_t dir);

// The launch: the actor flies from the nearest launcher (a task of id 23
// keyed by its x and y in pixels) to a slot's destination.
enum { TASK_ID_LAUNCHER = 23 };
struct Launch {
    Task task;
    Actor* actor;
    SlotDest* dest;
    Task* from;
    Vec2 start;  // pixels
    Vec2 dist;   // absolute
    int32_t negX, negY;
};
Task* FIELDSTG_createLaunch(Actor* actor, SlotDest* dest);
void FIELDSTG_runLaunch(Task* task, Task** children);
// radius x sin(angle / 4) / 4096: angles 0-4096 cover a quarter turn.
int32_t FIELDSTG_scaleSin(int32_t angle, int32_t radius);

// The player's icon (task id 22); its substate picks the animation.
enum { ICON_ANIMS = 4, ICON_PATH_STEPS = 16 };
struct IconOffset {
    int32_t x, y;
};
struct ActorIcon {
    Task task;
    Actor* actor;
    int32_t frame;
    int32_t animStep;
    int32_t animTime;
    const uint8_t* anim;  // (frame, duration) pairs; (255, n) jumps to pair n
};
extern const uint8_t* const FIELDSTG_iconAnims[ICON_ANIMS];
extern const IconOffset FIELDSTG_iconPath[ICON_PATH_STEPS];
extern int32_t FIELDSTG_iconPathStep;
Task* FIELDSTG_createActorIcon(Actor* player);
void FIELDSTG_updateActorIcon(Task* task, Task** children);

// The camera.
struct Camera {
    Task task;
    Actor* target;
    Vec2 center;
    int32_t shaking;
    int32_t shake;
    int16_t voice;
    Vec2 pan;
    int32_t hasBounds;
    Vec2 bounds;
    int32_t snap;
    int32_t targetId;
    int32_t spotX, spotY;
};

extern const int8_t FIELDSTG_shakeOffsets[5][2];
Task* FIELDSTG_createCamera();
void FIELDSTG_updateCamera(Task* task, Task** children);
Camera* FIELDSTG_followWithCamera(int32_t snap, int32_t character);
Camera* FIELDSTG_pointCamera(int32_t snap, int32_t x, int32_t y);
void FIELDSTG_shakeCamera(int32_t on);
void FIELDSTG_scrollCamera(Camera* c);

// The hum of a flying player: the control starts it, landing or leaving stops it.
enum { ACTOR_FLIGHT_SOUND = (int32_t)0xA0045F4A };
