// The battle test bench: sets up the battle's parts without rules (layers,
// its music, images, camera, stage, lights and the argument's pair of
// fighters), then runs the play page and the five list pages, the battle
// speed on select and the display shift while R2 is held.
#include "battle/battle_test/battle_test.h"

#include "battle/battle_mode/battle.h"
#include "battle/battle_mode/camera.h"
#include "battle/battle_mode/menu.h"
#include "battle/battle_mode/sequences.h"
#include "battle/battle_mode/stage.h"
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/state_scope.h"
#include "pc/tim_loader.h"
#include "shared/battle_records.h"

// Row 0 is never used: argument 0 starts the normal battle.
const int16_t WFIGHTTS_fighters[BENCH_PAIRS][2] = {{378, 441}, {366, 115}, {259, 202}, {366, 436},
                                                   {145, 197}, {31, 137},  {151, 108}};

// These places live outside the list tasks, which are destroyed at each pick or page change, so a
// reopened list starts where it was left. In the pairs, index 0 is the player's column and 1 the
// enemy's.
PC_SCOPE_DATA(wfightts) int32_t WFIGHTTS_fighterSide = 0;
PC_SCOPE_DATA(wfightts) int32_t WFIGHTTS_fighterCursors[2] = {};
PC_SCOPE_DATA(wfightts) int32_t WFIGHTTS_fighterScrolls[2] = {};
PC_SCOPE_DATA(wfightts) int32_t WFIGHTTS_cameraSide = 0;
// Used as the camera list's cursors; that list has no scroll.
PC_SCOPE_DATA(wfightts) int32_t WFIGHTTS_cameraPicks[2] = {};
PC_SCOPE_DATA(wfightts) int32_t WFIGHTTS_stageCursor = 0;
PC_SCOPE_DATA(wfightts) int32_t WFIGHTTS_stageScroll = 0;
// Also remembers which creature each side had, so the places reset when the fighter changes.
PC_SCOPE_DATA(wfightts) BattleTestCursors WFIGHTTS_motionCursors = {};
PC_SCOPE_DATA(wfightts) BattleTestCursors WFIGHTTS_effectCursors = {};
PC_SCOPE_DATA(wfightts) int32_t WFIGHTTS_speedMode = 0;
// The shift outlasts the release of R2 and applies again at the next hold.
PC_SCOPE_DATA(wfightts) int32_t WFIGHTTS_displayX = 0;
PC_SCOPE_DATA(wfightts) int32_t WFIGHTTS_displayY = 0;

namespace {

enum : uint32_t { BENCH_MUSIC = 0x60080000u };
enum { BENCH_BANK = 2, BENCH_PRIMS = 102400, STAGE_FADE = 60, CAMERA_FADE = 60, ENTRANCE_FIGHTER = 148,
       CHANGE_FORM = 59, HIT_SCRIPT_EFFECT = 18, BENCH_SOUND = 57, PAGES = 5, R2_LOGICAL = 9, DISPLAY_STEP = 10 };

const RECT WFIGHTTS_screen = {0, 0, 320, 240};
const ScreenXY WFIGHTTS_backPoints[4] = {{0, 0}, {320, 0}, {0, 240}, {320, 240}};
const CVECTOR WFIGHTTS_backColors[4] = {{128, 128, 128, 0}, {128, 128, 128, 0}, {128, 128, 128, 0}, {128, 128, 128, 0}};

// A callbacks value of 0 means that no callback table is allocated for the layer.
struct LayerRow {
    int32_t id, otShift, x, y, callbacks;
};
const LayerRow LAYERS[7] = {{0x1000, 1, 160, 120, 0},  {0x1001, 1, 160, 120, 100}, {0x1002, 8, 160, 120, 40},
                            {0x1003, 1, 160, 120, 100}, {0x1004, 12, 160, 120, 100}, {0x1005, 1, 0, 0, 0},
                            {0x1006, 1, 0, 0, 5}};

TimLoader benchLoader;  // stays bound after the uploads

// This and camera() may give null while the part doesn't exist, so callers test the result.
Models* models(Task** children) { return (Models*)children[BENCH_MODELS]; }
BattleCamera* camera(Task** children) { return (BattleCamera*)children[BENCH_CAMERA]; }

// The position must be set before loading, since the loader places the archive by it. A file that
// fails to load is skipped.
void uploadArchive(int32_t file, int32_t x, int32_t y) {
    benchLoader.setImagePos(x, y);
    if (const uint8_t* a = FILE_CACHE.load(file)) benchLoader.loadArchive(a);
}

// Argument 1, for example, puts 366 on the player's side and 115 on the enemy's. The camera is set
// to the enemy view even when the argument names no pair.
void addPair(Task** children) {
    const int32_t arg = GAME.funcs.getModeArg();
    Models* m = models(children);
    if (arg < 1 || arg >= BENCH_PAIRS) {
        plogLine(kLogBattle, "battle test: mode argument %d names no fighter pair; the bench starts without fighters\n",
                 arg);
    } else if (m) {
        m->add(m, SIDE_PLAYER, WFIGHTTS_fighters[arg][0], 1);
        m->face(m, SIDE_PLAYER);
        m->add(m, SIDE_ENEMY, WFIGHTTS_fighters[arg][1], 1);
        m->face(m, SIDE_ENEMY);
    }
    if (BattleCamera* c = camera(children)) c->set(c, c->getEnemyView(c));
}

// Spread over several calls: substates 0 and 1 start the sound bank and wait for it, 2 loads the
// images, and the last creates the parts on one call and adds the pair on the next.
void setUpBattle(BattleTest* b, Task* t, Task** children) {
    switch (t->substate) {
        case 0:
            FILE_CACHE.freeAll();
            WFIGHTTS_initLayers();
            // Moved on before the bank load starts, so later calls resume at the wait and don't
            // load the bank again.
            t->setSubstate(t, 1);
            SOUND.loadBank(BENCH_BANK);
            [[fallthrough]];
        case 1:
            // Polled on each call; the music starts once loading is over.
            if (SOUND.isLoading()) return;
            SOUND.playSound((int32_t)BENCH_MUSIC);
            BATTLE_SETUP.music = (int32_t)BENCH_MUSIC;
            t->setSubstate(t, 2);
            return;
        case 2:
            WFIGHTTS_loadImages();
            t->setSubstate(t, 3);
            [[fallthrough]];
        default:
            // The children must exist before addPair, which reaches the models and the camera
            // through their slots.
            if (t->step == 0) {
                children[BENCH_COMMANDS] = FIGHTSTG_startPlayerTurn();
                children[BENCH_CAMERA] = FIGHTSTG_createBattleCamera(BATTLE_CAMERA_LAYER);
                children[BENCH_STAGE] = FIGHTSTG_createStage(BATTLE_SETUP.stage, STAGE_FADE);
                children[BENCH_MODELS] = FIGHTSTG_createModels();
                children[BENCH_LIGHTS] = FIGHTSTG_createLights(BATTLE_CAMERA_LAYER);
                t->setStep(t, 1);
                return;
            }
            addPair(children);
            FIGHTSTG_setPlayerTurnStep(0);
            // The first circle press on the play page therefore opens the fighter list.
            b->page = 1;
            t->setState(t, TASK_RUNNING);
    }
}

// Circle opens the page used last. The shoulder buttons start a sequence in BENCH_TASK, one at a
// time.
void runPlayPage(BattleTest* b, Task* t, Task** children) {
    if (t->step == 0) {
        FIGHTSTG_setPlayerTurnStep(0);
        t->setStep(t, 1);
    }
    const uint16_t pressed = PAD.getPressed(0);
    // Tested before the running sequence, so the lists can be opened while one still plays.
    if (pressed & PAD_CIRCLE) {
        FIGHTSTG_setPlayerTurnStep(0);
        t->setSubstate(t, b->page);
        return;
    }
    if (children[BENCH_TASK]) return;
    if (pressed & PAD_R1)
        children[BENCH_TASK] = FIGHTSTG_startEntrance(ENTRANCE_FIGHTER, 0, 0);
    else if (pressed & PAD_R2)
        children[BENCH_TASK] = FIGHTSTG_startVaskrelChange(CHANGE_FORM, 0);
    else if (pressed & PAD_L2)
        children[BENCH_TASK] = FIGHTSTG_startCameraTurn();
}

// The list gets the addresses of the bench's own fields and writes its pick there. Four of the
// lists share the side field; the stage list reports through its result alone.
Task* openList(BattleTest* b, int32_t page) {
    switch (page) {
        case 1: return WFIGHTTS_createFighterList(&b->side, &b->fighter);
        case 2: return WFIGHTTS_createCameraList(&b->side, &b->camera);
        case 3: return WFIGHTTS_createStageList(&b->stage);
        case 4: return WFIGHTTS_createMotionList(&b->side, &b->motion);
        default: return WFIGHTTS_createEffectList(&b->side, &b->effect);
    }
}

// Page numbers start at 1 and the list slots follow one another, so page 1 maps to BENCH_FIGHTERS
// itself.
int32_t listSlot(int32_t page) { return BENCH_FIGHTERS + page - 1; }

// The camera goes back to the enemy view after the new fighter is placed.
void applyFighter(BattleTest* b, Task** children) {
    Models* m = models(children);
    const int32_t id = b->side ? SIDE_ENEMY : SIDE_PLAYER;
    if (m) {
        m->add(m, id, b->fighter, 1);
        m->face(m, id);
    }
    if (BattleCamera* c = camera(children)) c->set(c, c->getEnemyView(c));
}

void applyCamera(BattleTest* b, Task** children) {
    BattleCamera* c = camera(children);
    if (!c) return;
    // A copy, so clearing the rotation and offsets leaves the view behind the pointer unchanged.
    CameraView view = *c->getFighterView(c, b->side ? SIDE_ENEMY : SIDE_PLAYER, b->camera);
    view.rot = SVECTOR{};
    view.tx = view.ty = view.tz = 0;
    view.rz = 0;
    c->fade(c, &c->current, &view, CAMERA_FADE);
}

// Whatever is started goes into BENCH_TASK, which applyPick watches. If no script can be created
// the slot becomes null, and the page ends at once.
void playEffect(BattleTest* b, Task** children) {
    if (b->effect == HIT_SCRIPT_EFFECT) {
        children[BENCH_TASK] = FIGHTSTG_startHitEffect(1, 0);
        return;
    }
    BattleScript* s = FIGHTSTG_createBattleScript();
    if (s) {
        s->enemy = b->side;
        s->index = b->effect;
        // The first three hits miss and the fourth makes the target fall.
        s->hits[0] = s->hits[1] = s->hits[2] = SCRIPT_MISS;
        s->hits[3] = SCRIPT_FALLS;
        s->stage = -1;
        s->sound = BENCH_SOUND;
    }
    children[BENCH_TASK] = (Task*)s;
}

// Applies a list's pick; false while an effect still plays.
bool applyPick(BattleTest* b, Task* t, Task** children, int32_t page) {
    // Handled before the side test because the stage list has no side; it marks a cancel with -1
    // in its own result.
    if (page == 3) {
        if (b->stage == -1) return true;
        BATTLE_SETUP.stage = b->stage;
        if (FightStage* st = (FightStage*)children[BENCH_STAGE]) st->setStage(st, b->stage, STAGE_FADE, STAGE_FADE);
        return true;
    }
    // A side of -1 means the list was cancelled: nothing is applied and the bench returns to the
    // play page.
    if (b->side == -1) return true;
    switch (page) {
        case 1: applyFighter(b, children); return true;
        case 2: applyCamera(b, children); return true;
        case 4:
            if (Models* m = models(children))
                if (ModelControl* c = m->get(m, b->side ? SIDE_ENEMY : SIDE_PLAYER)) c->motion = b->motion;
            return true;
        default:
            // Step 2 marks the effect as started, so the calls that follow only wait for its slot
            // to empty.
            if (t->step == 1) {
                playEffect(b, children);
                t->setStep(t, 2);
            }
            return !children[BENCH_TASK];
    }
}

// Step 0 opens the list, step 1 waits for it to close, then the pick is applied. The list opens at
// step 0 alone, so changing the substate has to go with a step of 0.
void runListPage(BattleTest* b, Task* t, Task** children) {
    const int32_t page = t->substate, slot = listSlot(page);
    if (t->step == 0) {
        children[slot] = openList(b, page);
        b->page = page;
        t->setStep(t, 1);
        return;
    }
    if (t->step == 1) {
        const uint16_t pressed = PAD.getPressed(0);
        // Leaves the page without applying a pick, so the old list is destroyed here.
        if (pressed & (PAD_L1 | PAD_R1)) {
            if (children[slot]) children[slot]->setState(children[slot], TASK_DESTROY);
            // Pages wrap both ways: L1 takes 5 to 5 % 5 + 1 = 1, and R1 takes 1 to (1 + 3) % 5 + 1
            // = 5.
            t->setSubstate(t, pressed & PAD_L1 ? page % PAGES + 1 : (page + PAGES - 2) % PAGES + 1);
            return;
        }
        // A filled slot means the list is still open; once it is empty, the fields hold the pick
        // or the cancel.
        if (children[slot]) return;
    }
    // At step 2 the block above is skipped, so L1 and R1 can't change the page while an effect
    // plays.
    if (applyPick(b, t, children, page)) t->setSubstate(t, 0);
}

// One direction acts per call, in the order left, right, up, down. Without R2 the normal display
// mode is set again on each call.
void moveDisplay() {
    const uint16_t held = PAD.getHeld(0), pressed = PAD.getPressed(0);
    const int32_t r2 = 1 << PAD.getButtonBit(0, R2_LOGICAL);  // the map names bit numbers
    if (!(held & r2)) {
        GFX.funcs.setDisplayMode(320, 240, 0, 0);
        return;
    }
    if (held & PAD_LEFT)
        WFIGHTTS_displayX -= DISPLAY_STEP;
    else if (held & PAD_RIGHT)
        WFIGHTTS_displayX += DISPLAY_STEP;
    else if (held & PAD_UP)
        WFIGHTTS_displayY -= DISPLAY_STEP;
    else if (held & PAD_DOWN)
        WFIGHTTS_displayY += DISPLAY_STEP;
    if (pressed & PAD_START) WFIGHTTS_displayX = WFIGHTTS_displayY = 0;
    GFX.funcs.setDisplayArea(WFIGHTTS_displayX, WFIGHTTS_displayY, 320, 240);
}

}  // namespace

Task* WFIGHTTS_start() { return createTask(WFIGHTTS_battleTest, sizeof(BattleTest), BENCH_CHILDREN * sizeof(Task*)); }

// The reset comes first, since the buffers and layers made after it must last. A layer that can't
// be created is skipped and the rest still go up.
void WFIGHTTS_initLayers() {
    GFX.funcs.reset();
    GFX.funcs.allocPrimBuffers(BENCH_PRIMS);
    GFX.funcs.setDisplayMode(320, 240, 0, 0);
    for (const LayerRow& row : LAYERS) {
        Layer* layer = GFX.funcs.createLayer(&WFIGHTTS_screen, row.otShift, row.id);
        if (!layer) continue;
        layer->setOffset(layer, row.x, row.y);
        if (row.callbacks) layer->allocCallbacks(layer, row.callbacks);
    }
}

// Must bind the loader before uploadArchive is used, as that helper works on the same loader.
void WFIGHTTS_loadImages() {
    initTimLoader(&benchLoader);
    benchLoader.setImagePos(512, 0);
    if (const uint8_t* a = FILE_CACHE.getEntry(fileEntryKey(1110, 1))) benchLoader.loadArchive(a);
    benchLoader.setImagePos(0, 244);
    if (const uint8_t* tim = FILE_CACHE.getEntry(fileEntryKey(1110, 0))) benchLoader.load(tim);
    uploadArchive(1950, 320, 256);
    uploadArchive(1966, 448, 256);
    uploadArchive(2017, 512, 256);
    uploadArchive(2019, 576, 256);
}

// Setup owns the first state; afterwards substate 0 is the play page and 1 to 5 are the lists.
void WFIGHTTS_battleTest(Task* t, Task** children) {
    BattleTest* b = (BattleTest*)t;
    if (t->state == TASK_FIRST) {
        setUpBattle(b, t, children);
        return;
    }
    if (t->state != TASK_RUNNING) return;
    if (t->substate == 0)
        runPlayPage(b, t, children);
    else
        runListPage(b, t, children);
    // The grey backdrop is left out while an effect plays, so it doesn't cover the effect. This is
    // tested after the page has run, so a change made in this call already counts.
    const bool playing = t->substate == 5 && t->step == 2;
    if (t->substate >= 1 && t->substate <= PAGES && !playing)
        FIGHTSTG_battle.drawBlendedQuad(BENCH_LIST_LAYER, 1, WFIGHTTS_backPoints, WFIGHTTS_backColors);
    if (PAD.getPressed(0) & PAD_SELECT) {
        // Cycles 0, 1, 2, 3 and back to 0, on the play page and the lists alike.
        WFIGHTTS_speedMode = (WFIGHTTS_speedMode + 1) % 4;
        FIGHTSTG_battle.setSpeed(WFIGHTTS_speedMode);
    }
    moveDisplay();
}
