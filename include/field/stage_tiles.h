// The stages' map-object tasks: tile effects, the animators that show, move
// and animate single objects or small sets of them on a script's command, the
// sequenced groups, and the glowing groups with their wanderers. Each drives
// objects of the stage's installed table found by animation id; an id without
// a record leaves its pointer null and is never written.
#pragma once

#include <cstdint>

#include "engine/anim.h"
#include "engine/gfx.h"
#include "engine/task.h"
#include "libgte.h"
#include "field/stage_anim.h"

// Lookups and writes that skip a missing object.
StageTile* stageLastObject(int32_t id);
void stageShowFrame(StageTile* t, int32_t frame);
void stageShowClut(StageTile* t, int32_t clutRow);
void stageShowFrameClut(StageTile* t, int32_t frame, int32_t clutRow);
void stageHide(StageTile* t);

// Tile effects of stages 925, 226, 225, 212 and 750: three layers on the
// first three objects of ids 1-3, placed at `x`, `y` and played once.
struct StageTileEffect {
    Task task;
    int32_t x, y;
    StageTileAnim anims[3];
};
struct TileEffectStage {
    const AnimFrame* frames[3];
    int8_t layerY[3];  // added to `y`; all 0 where the layer sits at `y`
    int8_t sortY[3];
    int32_t sound;  // at step 0; 0 none
    int32_t resetAgain;  // stage 226 resets the animations once more at step 0
    int32_t endsAfterRun;  // stage 925
};
extern const AnimFrame TILE_EFFECT_FRAMES_0[];
extern const AnimFrame TILE_EFFECT_FRAMES_1[];
extern const AnimFrame TILE_EFFECT_FRAMES_2[];
void resetTileEffect(StageTileEffect* e, const TileEffectStage* stage);
void stageRunTileEffect(StageTileEffect* e, const TileEffectStage* stage);
// Places an effect and sets it playing; nothing for a null task.
void stageStartTileEffect(Task* task, int32_t x, int32_t y);
Task* WSTAG925_createCommand855(int32_t id);
void WSTAG925_updateTileEffect(Task* task, Task** children);
Task* WSTAG226_createTileEffectTask();
Task* WSTAG226_createTileEffect(int32_t id);
void WSTAG226_updateTileEffect(Task* task, Task** children);
void WSTAG226_startTileEffect(StageTileEffect* e, int32_t place);
Task* WSTAG225_createCommand815(int32_t id);
Task* WSTAG225_createTileEffect();
void WSTAG225_updateTileEffect(Task* task, Task** children);
void WSTAG225_handleCommand815(Task* task, int32_t sub, int32_t arg);
Task* WSTAG212_createCommand810(int32_t id);
void WSTAG212_updateTileEffect(Task* task, Task** children);
void WSTAG212_handleCommand810(Task* task, int32_t sub, int32_t arg);
Task* WSTAG750_createTileEffect(int32_t id);
void WSTAG750_updateTileEffect(Task* task, Task** children);
void WSTAG750_handleCommand846(Task* task, int32_t sub, int32_t arg);

// One-shot or palette runs of one object (545 under 847, 455's 828, 820's 853).
struct StageTileTask {
    Task task;
    StageTileAnim obj;
};
Task* WSTAG545_createTileTask(int32_t id);
void WSTAG545_updateTileTask(Task* task, Task** children);
void WSTAG545_handleCommand847(Task* task, int32_t sub, int32_t arg);
Task* WSTAG455_createCommand828(int32_t id);
void WSTAG455_updateTileTask(Task* task, Task** children);
Task* WSTAG820_createCommand853(int32_t id);
void WSTAG820_updateTileTask(Task* task, Task** children);

// Stage 545's switch (command 848) and the five objects it starts.
enum { TILE_ATS = 5 };
struct StageTileAt {
    Task task;
    int32_t x, y;
    int32_t anim;
    StageTileAnim obj;
};
struct StageTileSwitch {
    Task task;
    int32_t spawn;  // 1-based child to start on the next update; 0 none
    int32_t silent;
    StageTileAnim obj;
};
struct StageTileAtSpot {
    int32_t x, y, anim;
};
extern const StageTileAtSpot WSTAG545_updateTileSwitchSpots[TILE_ATS];
Task* WSTAG545_createCommand848(int32_t id);
void WSTAG545_updateTileSwitch(Task* task, Task** children);
void WSTAG545_handleCommand848(Task* task, int32_t sub, int32_t arg);
StageTileAt* WSTAG545_createTileAt(int32_t anim, int32_t x, int32_t y);
void WSTAG545_updateTileAt(Task* task, Task** children);

// Stage 785's tile set (command 835 plays its opening run; `done` 1 does not).
struct StageTileSet {
    Task task;
    int32_t done;
    StageTile* tiles[4];
    AnimState anim;
    AnimState anim2;
};
Task* WSTAG785_createCommand835(int32_t id);
StageTileSet* WSTAG785_createTileSet();
void WSTAG785_updateTileSet(Task* task, Task** children);

// Stage 790's tile group (command 809) and frame task (command 808).
struct StageTileGroup {
    Task task;
    StageTile* tiles[8];
};
struct StageFrameTask {
    Task task;
    int32_t frame;
};
Task* WSTAG790_createCommand809(int32_t id);
void WSTAG790_updateTileGroup(Task* task, Task** children);
void WSTAG790_handleCommand809(Task* task, int32_t sub, int32_t arg);
Task* WSTAG790_createCommand808(int32_t id);
void WSTAG790_updateFrameTask(Task* task, Task** children);
void WSTAG790_handleCommand808(Task* task, int32_t sub, int32_t arg);

// The object switches of stages 325 (833) and 326 (834): ids 1 and 2 shown
// and 3 and 4 hidden, swapped in state 2.
void stageRunObjectSwitch(Task* task);
Task* WSTAG325_createCommand833(int32_t id);
void WSTAG325_updateCommand833(Task* task, Task** children);
void WSTAG325_handleCommand833(Task* task, int32_t sub, int32_t arg);
Task* WSTAG326_createCommand834(int32_t id);
void WSTAG326_updateCommand834(Task* task, Task** children);
void WSTAG326_handleCommand834(Task* task, int32_t sub, int32_t arg);

// The sound tiles of stages 305 (850) and 306 (851).
struct StageSoundTile {
    Task task;
    int16_t voice;
    StageTileAnim obj;
};
void stageRunSoundTile(StageSoundTile* s);
void stagePlaySoundTile(Task* task, int32_t sub);
Task* WSTAG305_createSoundTile(int32_t id);
void WSTAG305_updateSoundTile(Task* task, Task** children);
void WSTAG305_handleCommand850(Task* task, int32_t sub, int32_t arg);
Task* WSTAG306_createSoundTile(int32_t id);
void WSTAG306_updateSoundTile(Task* task, Task** children);
void WSTAG306_handleCommand851(Task* task, int32_t sub, int32_t arg);

// Stage 926's sinking platform (command 854).
struct StageTileTimer {
    Task task;
    StageTile* tile;
    int32_t timer;
};
Task* WSTAG926_createCommand854(int32_t id);
void WSTAG926_updateTileTimer(Task* task, Task** children);

// Stage 800's tile once (command 839).
struct StageTileOnce {
    Task task;
    StageTileAnimFlag tiles[2];
};
Task* WSTAG800_createCommand839(int32_t id);
void WSTAG800_updateTileOnce(Task* task, Task** children);

// Stage 780's paired loop (child 6 of its effect set).
struct StageTileLoop2 {
    Task task;
    StageTileAnim tiles[2];
};
Task* WSTAG780_createTileLoop2();
void WSTAG780_updateTileLoop2(Task* task, Task** children);

// Stages 480 and 481's tile cursors: objects 1-5 each walk a list of
// sequences (a pulse twelve times, then a flash).
struct StageTileFrame {
    uint8_t frame;
    uint8_t duration;
    uint8_t clutRow;
    uint8_t last;  // 1 on a sequence's final record
};
struct StageTileCursor {
    int16_t seq;
    int16_t index;
    int32_t timer;
};
enum { TILE_CURSORS = 5, CURSOR_SEQS = 14 };
struct StageTileCursors {
    Task task;
    StageTileCursor cursors[TILE_CURSORS];
};
typedef const StageTileFrame* const TileSequenceList[CURSOR_SEQS];
extern const TileSequenceList STAGE_TILE_CURSOR_LISTS[TILE_CURSORS];
// One frame of a cursor over its list (ticks at most 4), written to the tile.
void stageStepTileSequences(StageTile* tile, const TileSequenceList list, StageTileCursor* cursor);
void stageRunTileCursors(StageTileCursors* c);
Task* WSTAG480_createTileCursors();
void WSTAG480_updateTileCursors(Task* task, Task** children);
Task* WSTAG481_createTileCursors();
void WSTAG481_updateTileCursors(Task* task, Task** children);

// Stage 620's four tracks (command 849): programs of frames or palette rows.
struct StageSeqStep {
    const AnimFrame* frames;  // null: no program
    int16_t once;
    int16_t next;
};
struct StageTileSeqs8 {
    Task task;
    StageTileSeq8 entries[4];
};
extern const StageSeqStep WSTAG620_updateTileSeqs8Steps[4][4];
Task* WSTAG620_createCommand849(int32_t id);
void WSTAG620_updateTileSeqs8(Task* task, Task** children);

// Stage 310's machines of six objects (commands 831 and 832): idle show in
// mode 2, closing run in mode 3, all hidden in mode 0. Both kinds keep a
// plain animation per object.
struct StageTileSix {
    Task task;
    int32_t mode;
    StageTileAnim tiles[6];
};
Task* WSTAG310_createCommand831(int32_t id);
void WSTAG310_updateTileSix(Task* task, Task** children);
void WSTAG310_handleCommand831(Task* task, int32_t sub, int32_t arg);
Task* WSTAG310_createCommand832(int32_t id);
void WSTAG310_updateTileSixW(Task* task, Task** children);
void WSTAG310_handleCommand832(Task* task, int32_t sub, int32_t arg);

// Two-object doors of stages 795, 800 and 810; one record serves the three.
struct StageTilePair {
    Task task;
    int32_t playing;
    int32_t done;
    int32_t anim;  // the first object's id; the second is the next
    StageTileAnim anims[2];
};
struct TilePairLooks {
    const AnimFrame* closedRows;
    const AnimFrame* opening;
    const AnimFrame* openRows;
    int16_t closedFrame, openFrame, secondFrame;
    int16_t doneReplays;  // the done variant plays its opening run on entry
};
void stageRunTilePair(StageTilePair* p, const TilePairLooks* looks);
void stageOpenTilePair(Task* task, int32_t sub, const TilePairLooks* looks);
// A pair of first object `anim`, registered under `id` unless it is -1.
Task* stageCreateTilePair(TaskUpdate update, int32_t id, int32_t anim, int32_t done);
// The door of stages 795 and 800.
extern const TilePairLooks TILE_PAIR_LOOKS;
Task* WSTAG795_createTilePair(int32_t id);
Task* WSTAG795_createTilePairDone();
void WSTAG795_updateTilePair(Task* task, Task** children);
void WSTAG795_handleCommand836(Task* task, int32_t sub, int32_t arg);
Task* WSTAG800_createTilePair16(int32_t id);
Task* WSTAG800_createTilePair16Done();
void WSTAG800_updateTilePair16(Task* task, Task** children);
void WSTAG800_handleCommand837(Task* task, int32_t sub, int32_t arg);
Task* WSTAG810_createTilePairN1(int32_t id);
Task* WSTAG810_createTilePairN3(int32_t id);
Task* WSTAG810_createTilePairN5(int32_t id);
Task* WSTAG810_createTilePairNDone(int32_t anim);
void WSTAG810_updateTilePairN(Task* task, Task** children);
void WSTAG810_handleCommands842To844(Task* task, int32_t sub, int32_t arg);

// Stage 805's tile quad (command 840) and its loop-to-index stepper.
struct StageTileLoopFrame {
    int16_t frame;
    uint8_t duration;
    uint8_t loop;  // on the end record: the record to go on at
};
struct StageTileQuad {
    Task task;
    StageTileAnim anims[4];
};
int32_t WSTAG805_stepTileLoop(StageTileAnim* obj, const StageTileLoopFrame* frames);
Task* WSTAG805_createTileQuad(int32_t id);
void WSTAG805_updateTileQuad(Task* task, Task** children);
void WSTAG805_handleCommand840(Task* task, int32_t sub, int32_t arg);

// Stage 680's risers, falling platforms and the push down its shaft
// (command 814).
struct StageRiserFrame {
    int16_t frame;
    uint8_t duration;
    uint8_t move;  // on the end record: the drop of one pass, in pixels
};
struct StageRiser {
    int32_t y;
    int32_t move;
    int16_t active;
    int16_t tileAnim;
    AnimState anim;
    StageTile* tile;
};
struct StageLift {
    int16_t active;
    int16_t speed;  // 1/256 pixel a frame
    StageTile* tile;
};
enum { RISERS = 11, RISER_LIFTS = 3 };
struct StageRisers {
    Task task;
    StageRiser risers[RISERS];
    StageLift lifts[RISER_LIFTS];
    int32_t timer;
    int16_t pushing;
    int16_t push;
};
int32_t WSTAG680_stepRiser(StageRiser* riser, const StageRiserFrame* frames);
Task* WSTAG680_createCommand814(int32_t id);
void WSTAG680_updateRisers(Task* task, Task** children);
void WSTAG680_handleCommand814(Task* task, int32_t sub, int32_t arg);

// Stage 261's lift (command 827): the field's lift under the stage's names.
Task* WSTAG261_createCommand827(int32_t id);
void WSTAG261_handleCommand827(Task* task, int32_t sub, int32_t arg);

// Stage 415's bodies: fallers (commands 816-825), the mover (811) and the
// scroller (812).
struct StageBody {
    int32_t x, y;  // 1/256 pixel
    int32_t vx, vy;
    int16_t timer;
    int16_t mode;
    AnimState anim;
};
struct StageFaller {
    Task task;  // first key: the kind, 0-9
    int32_t frame;
    int32_t x, y;  // pixels
    StageBody body;
};
struct StageFallParams {
    const AnimFrame* frames;
    int16_t x, y;
    int16_t floorY;
    int16_t vx;
    int16_t gravity;
    int16_t bounce;  // 0: never bounces
};
enum { FALLER_KINDS = 10 };
extern const StageFallParams WSTAG415_updateFallerParams[FALLER_KINDS];
struct StageMover {
    Task task;  // first key: 0 made by the command, 1 by the stage's update
    int32_t frame;
    int32_t x, y;
    StageTile* tile;
    StageBody body;
};
struct StageScroller {
    Task task;  // first key: 0 running, 1 still
    int32_t x, y;
    int32_t vx, vy;
};
Task* createFaller(int32_t id, int32_t kind);
Task* WSTAG415_createCommand816(int32_t id);
Task* WSTAG415_createCommand817(int32_t id);
Task* WSTAG415_createCommand818(int32_t id);
Task* WSTAG415_createCommand819(int32_t id);
Task* WSTAG415_createCommand820(int32_t id);
Task* WSTAG415_createCommand821(int32_t id);
Task* WSTAG415_createCommand822(int32_t id);
Task* WSTAG415_createCommand823(int32_t id);
Task* WSTAG415_createCommand824(int32_t id);
Task* WSTAG415_createCommand825(int32_t id);
void WSTAG415_updateFaller(Task* task, Task** children);
void WSTAG415_drawFaller(StageFaller* faller, Layer* layer);
Task* WSTAG415_createCommand811(int32_t id);
Task* WSTAG415_createMover(int32_t id);
void WSTAG415_updateMover(Task* task, Task** children);
void WSTAG415_handleCommand811(Task* task, int32_t sub, int32_t arg);
Task* WSTAG415_createScroller(int32_t kind);
void WSTAG415_updateScroller(Task* task, Task** children);
void WSTAG415_drawScroller(StageScroller* scroller);
void WSTAG415_handleCommand812(Task* task, int32_t sub, int32_t arg);

// Scenery: the far sprites of stages 949 and 375, drawn at seven eighths of
// the camera's speed, and stage 815's backdrop at a third of it.
enum { FAR_SPRITES = 36, FAR_SPRITE_DEPTH = 12, BACKDROP_DEPTH = 7 };
extern const Vec2 STAGE_FAR_SPRITE_SPOTS[FAR_SPRITES];
// Where the spots move at a layer scroll of (sx, sy) pixels.
Vec2 stageFarSpriteShift(int32_t sx, int32_t sy);
// Where the backdrop stands at a layer scroll of (sx, sy) pixels.
Vec2 stageBackdropPos(int32_t sx, int32_t sy);
void stageRunFarSprites(Task* task, int32_t sheetFile);
Task* WSTAG949_createFarSprites();
void WSTAG949_updateFarSprites(Task* task, Task** children);
Task* WSTAG375_createFarSprites();
void WSTAG375_updateFarSprites(Task* task, Task** children);
Task* WSTAG815_createBackground();
void WSTAG815_updateBackground(Task* task, Task** children);
void WSTAG815_drawBackground(Task* task);

// Stage 780's flyer gate (command 800) with its lamps and the flyers it
// releases into its four child slots.
struct StageFlyerGate {
    Task task;
    int32_t left, right;  // lamp states 0, 1, 2
    int32_t spawnA, spawnB;
};
struct StageFlyer {
    Task task;
    int32_t up, right, still, anim;
    int32_t frame;
    int32_t timer;  // ticks 0-7 of the wing beat
    int32_t x, y;   // 1/256 pixel
};
enum { GATE_CHILDREN = 4, FLYER_STARTS = 8 };
extern const Vec2 WSTAG780_flyerStarts[FLYER_STARTS];
extern const int16_t WSTAG780_flyerFrames[8];
Task* WSTAG780_createCommand800(int32_t id);
void WSTAG780_updateFlyerGate(Task* task, Task** children);
void WSTAG780_handleCommand800(Task* task, int32_t sub, int32_t arg);
void WSTAG780_drawFlyerGate(StageFlyerGate* gate);
void WSTAG780_releaseFlyers(StageFlyerGate* gate, Task** children);
Task* WSTAG780_createFlyer(int32_t up, int32_t right, int32_t still, int32_t anim);
void WSTAG780_updateFlyer(Task* task, Task** children);
void WSTAG780_drawFlyer(StageFlyer* flyer);

// Stage 780's wall of screens (command 801): two byte-coded animations
// shown on 40 textured quads.
struct StageByteAnim {
    int32_t anim;  // the program wanted
    int32_t cur;   // the program running, -1 none
    int32_t index;
    int32_t frame;  // the texture cell shown
    int32_t timer;
};
struct StageByteAnims {
    Task task;
    StageByteAnim anims[2];
};
struct StageQuad {
    int16_t x0, y0, x1, y1, x2, y2, x3, y3;
    int16_t kind;  // 0 or 1: animation 0 or 1; else a fixed texture cell
};
struct StageQuadTexture {
    int16_t tpageX, tpageY;
    int16_t vramX, vramY;
    int16_t u, v;
    uint16_t clutX, clutY;
};
enum { BYTE_PROGRAMS = 7, SCREEN_QUADS = 40, SCREEN_CELLS = 83 };
extern const uint8_t* const WSTAG780_byteAnims[BYTE_PROGRAMS];
// The screens' quads and texture cells come from the player's disc; until
// they are installed the screens draw nothing. Returns 0, or -1 when the
// counts are not 40 and 83 (the previous tables kept).
int32_t WSTAG780_installScreenTables(const StageQuad* quads, int32_t quadCount, const StageQuadTexture* cells,
                                     int32_t cellCount);
void WSTAG780_clearScreenTables();
Task* WSTAG780_createCommand801(int32_t id);
void WSTAG780_updateByteAnims(Task* task, Task** children);
void WSTAG780_handleCommand801(Task* task, int32_t sub, int32_t arg);
void WSTAG780_drawByteAnims(StageByteAnims* anims);

// Stage 785's mark over an actor's head (command 807).
struct Actor;
struct StageActorMark {
    Task task;
    int32_t kind;  // 2 or 3
    Actor* actor;
};
Task* WSTAG785_createCommand807(int32_t id);
void WSTAG785_updateActorMark(Task* task, Task** children);
void WSTAG785_handleCommand807(Task* task, int32_t sub, int32_t arg);
void WSTAG785_drawActorMark(StageActorMark* mark, int32_t frame);

// The glowing groups of stages 526 (command 829, 12 members) and 460
// (command 830, 9 members), their tiles, wanderers and wander pairs.
struct StageTileSolo {
    Task task;
    int16_t mode;  // 0 faded out, 1 glowing, 2 waiting to fade
    int16_t wait;
    StageTileAnim tile;
};
struct StageTileDuo {
    Task task;
    int16_t mode;
    int16_t wait;
    StageTileAnim tiles[2];
};
// A wanderer's motion: `mode` 0 gone, 1 roaming, 2 waiting to fade, 3
// slowing down; a pair's second object has id `tileAnim` + 9.
struct StageWanderBody {
    int16_t mode;
    uint8_t tileAnim;
    uint8_t speedIndex;
    int32_t start;  // a phase: first animation record and first turn time
    int32_t wait;
    int32_t homeX;
    int32_t homeY;
    int32_t x;  // 1/256 pixel
    int32_t y;
    int16_t posX;
    int16_t posY;
    int16_t timer;
    int16_t period;
    int16_t speed;  // 1/256 pixel a frame
    int16_t angle;  // 4096 a turn
};
struct StageWanderer {
    Task head;
    StageWanderBody body;
    StageTileAnim tile;
};
struct StageWanderPair {
    Task head;
    StageWanderBody body;
    StageTileAnim tiles[2];
};
enum { ANGLE_TANGENTS = 34, WANDER_SPEEDS = 4 };
// The tangent table both stages carry, and their speeds (1/256 pixel a frame).
extern const uint16_t STAGE_ANGLE_TANGENTS[ANGLE_TANGENTS];
extern const int16_t STAGE_WANDER_SPEEDS[WANDER_SPEEDS];
// The direction of (dx, dy), 256 a turn, from the tangent table.
int32_t stageGetAngle(int32_t dx, int32_t dy);
int32_t isFarFromHome(const StageWanderBody* w, int32_t dist);

// A glowing object's looks: with a table, the table drives its frame (the
// palette row 0) or its palette row (the frame fixed); without, the frame.
struct GlowLook {
    int16_t glowFrame;
    const AnimFrame* glow;
    int16_t glowDrivesFrame;
    int16_t fadeFrame;
    const AnimFrame* fade;
    int16_t fadeDrivesFrame;
};
// The glowing tiles' machine over one (solo) or two (duo) objects.
void stageRunGlowTiles(StageTileDuo* d, const uint8_t* ids, const GlowLook* looks, int32_t count);
// Fade-outs: mode 2 with the wait; nothing for a null task.
void stageFadeOutTiles(Task* task, int16_t wait);
void stageFadeOutWanderer(Task* task, int32_t wait);
// The wanderers' machine over their one or two objects.
void stageRunWanderer(Task* task, StageWanderBody* w, StageTileAnim* tiles, int32_t count);
void stageMoveWanderer(StageWanderBody* w);

Task* WSTAG526_createCommand829(int32_t id);
void WSTAG526_updateCommand829(Task* task, Task** children);
void WSTAG526_handleCommand829(Task* task, int32_t sub, int32_t arg);
Task* WSTAG526_createClutTileTask();
void WSTAG526_updateClutTile(Task* task, Task** children);
void WSTAG526_fadeOutClutTile(Task* task, int32_t sub, int32_t arg);
Task* WSTAG526_createTileDuoTask();
void WSTAG526_updateTileDuo(Task* task, Task** children);
void WSTAG526_fadeOutTileDuo(Task* task, int32_t sub, int32_t arg);
Task* WSTAG526_createStillTileTask();
void WSTAG526_updateStillTile(Task* task, Task** children);
void WSTAG526_fadeOutStillTile(Task* task, int32_t sub, int32_t arg);
Task* WSTAG526_createWanderPairTask(int32_t tileAnim, int32_t speedIndex, int32_t start);
void WSTAG526_updateWanderPair(Task* task, Task** children);
void WSTAG526_moveWanderPair(StageWanderPair* p);
void WSTAG526_fadeOutWanderPair(Task* task, int32_t sub, int32_t arg);

Task* WSTAG460_createCommand830(int32_t id);
void WSTAG460_updateCommand830(Task* task, Task** children);
void WSTAG460_handleCommand830(Task* task, int32_t sub, int32_t arg);
Task* WSTAG460_createTileSoloTask();
void WSTAG460_updateTileSolo(Task* task, Task** children);
void WSTAG460_fadeOutTileSolo(Task* task, int32_t sub, int32_t arg);
Task* WSTAG460_createTileDuoTask();
void WSTAG460_updateTileDuo(Task* task, Task** children);
void WSTAG460_fadeOutTileDuo(Task* task, int32_t sub, int32_t arg);
Task* WSTAG460_createWandererTask(int32_t tileAnim, int32_t speedIndex, int32_t start);
void WSTAG460_updateWanderer(Task* task, Task** children);
void WSTAG460_moveWanderer(StageWanderer* w);
void WSTAG460_fadeOutWanderer(Task* task, int32_t sub, int32_t arg);
