// Stage 415: crates that fall, bounce once and roll away (commands 816 to
// 825), a crate moved through its scripted runs (command 811), and a large
// picture that scrolls diagonally behind the stage until it is braked
// (command 812).
#include "engine/file.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "field/field_actors.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_tiles.h"
#include "pc/tim_loader.h"

namespace {

// Runs three kinds of task that keep their positions in 1/256 pixel. A task's first update only
// sets it up and returns; later ones move it and pass the result on: a faller queues a draw
// callback on the map layer, the mover writes to a map object, and the scroller draws its pictures
// itself. Variants travel in key1. The command handlers set a mode or substate that the next
// update acts on, so the motion itself stays in the update functions.
enum {
    FALLER_END_Y = 580,
    FALLER_DEPTH = 4,
    MOVER_X = 150,
    MOVER_TOP = 230,
    MOVER_FLOOR = 430,
    MOVER_GRAVITY = 48,
    MOVER_REST_FRAME = 50,
    MOVER_HARD_LANDING = 512,
    SCROLL_VX = 2048,
    SCROLL_VY = 1024,
    SCROLL_BRAKE = 16,
    SCROLL_WRAP = 0x20000,
    SCROLL_DEPTH = 7,
    PICTURE_FILE = 1886,
    BRAKE_SUB = 822,
};

constexpr int32_t kBounceSound = 0x40012, kLandingSound = (int32_t)0x8004474A, kFirstRunSound = (int32_t)0x800442C1,
                  kSecondRunSound = (int32_t)0x80044648, kCue1Sound = 0x340001, kCue2Sound = 0x340002,
                  kBrakeSound = 0x340003;

const AnimFrame kFallA[] = {{70, 8}, {71, 8}, {72, 8}, {73, 8}, {255, 0}};
const AnimFrame kFallB[] = {{74, 8}, {75, 8}, {76, 8}, {77, 8}, {255, 0}};

// Held on their last frames.
const AnimFrame kMoverRun0[] = {{50, 5}, {52, 5},  {53, 5},  {54, 40},  {55, 8},
                                {56, 8}, {57, 10}, {58, 12}, {59, 180}, {255, 0}};
const AnimFrame kMoverRun1[] = {{60, 4}, {61, 4}, {62, 999}, {255, 0}};
const AnimFrame kMoverRun2[] = {
    {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}, {11, 4}, {12, 4},
    {13, 4}, {14, 4}, {15, 4}, {16, 4}, {17, 4}, {18, 4}, {19, 4}, {20, 4}, {21, 4}, {22, 4}, {23, 4}, {24, 4},
    {25, 4}, {26, 4}, {27, 4}, {28, 4}, {29, 4}, {30, 4}, {31, 4}, {32, 4}, {33, 4}, {34, 4}, {35, 4}, {36, 4},
    {37, 4}, {38, 4}, {39, 4}, {40, 4}, {41, 4}, {42, 4}, {43, 4}, {44, 4}, {45, 4}, {46, 4}, {47, 4}, {255, 999},
};

// Modes of the mover's body. A faller uses the same field in its own way: 0 before its bounce, 1
// after.
enum { MODE_REST, MODE_FALL, MODE_RUN0, MODE_RUN1, MODE_RUN2 };

// These casts need the Task to be the first member of each struct.
StageFaller* fallerOf(Task* t) { return reinterpret_cast<StageFaller*>(t); }
StageMover* moverOf(Task* t) { return reinterpret_cast<StageMover*>(t); }
StageScroller* scrollerOf(Task* t) { return reinterpret_cast<StageScroller*>(t); }

void drawFallerCallback(void* faller, Layer* layer, int32_t) { WSTAG415_drawFaller(static_cast<StageFaller*>(faller), layer); }

void placeBody(StageBody* b, int32_t x, int32_t y) {
    b->x = x * 256;
    b->y = y * 256;
    b->vx = 0;
    b->vy = 0;
    b->timer = 0;
}

// At a frame time of 1, the drop from 230 to 430 takes 46 calls and lands with vy 48 * 46 = 2208.
// That is above 512, so it sounds, and 2208 / -6 sends the crate up at -368. The next landing
// comes 15 calls later at 352 and is silent. At rest the crate is put back on the floor on each
// call, which the speed test also keeps silent.
void fall(StageMover* m) {
    StageBody& b = m->body;
    b.vy += MOVER_GRAVITY * GFX.funcs.getFrameTime();
    b.x += b.vx;
    b.y += b.vy;
    m->x = b.x / 256;
    m->y = b.y / 256;
    if (m->y <= MOVER_FLOOR - 1) return;
    b.y = MOVER_FLOOR * 256;
    m->y = MOVER_FLOOR;
    // Tested before the line below turns the speed upwards.
    if (b.vy > MOVER_HARD_LANDING) SOUND.playSound(kLandingSound);
    b.vy /= -6;
    b.timer++;
}

// The third run's cues: the task's substate counts them, its step counts
// frames after the third.
void cueRun2(Task* task, int32_t frame) {
    // A frame lasts several ticks and can be seen on more than one call, so each cue also checks
    // the count and raises it; without that the sound would repeat while its frame is held.
    const int32_t cue = task->substate;
    if (frame == 2 && cue == 0) {
        SOUND.playSound(kCue2Sound);
        task->substate = 1;
    } else if (frame == 32 && cue == 1) {
        SOUND.playSound(kBounceSound);
        task->substate = 2;
    } else if (frame == 42 && cue == 2) {
        SOUND.playSound(kBounceSound);
        task->step = 0;
        task->substate = 3;
    } else if (cue == 3 || cue == 4) {
        // Two more sounds follow, 32 and 64 calls after the third cue; at substate 5 no branch
        // matches and the cues are over.
        task->step++;
        if (task->step % 32 == 0) {
            SOUND.playSound(kBounceSound);
            task->step = 0;
            task->substate = cue + 1;
        }
    }
}

// Draws one sheet twice, so that the second copy fills in behind the first as the picture scrolls.
// A null sheet draws nothing.
void drawPicture(const uint8_t* sheet, int32_t pageY, int32_t clutY, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    if (!sheet) return;
    static SpriteDrawer drawer;
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setLayerId(FIELD_LAYER_MAP, SCROLL_DEPTH);
    SPRITE_DRAWER->setTexture(640, pageY);
    SPRITE_DRAWER->setAltClut(0, clutY);
    SPRITE_DRAWER->draw(sheet, 0, x0, y0);
    SPRITE_DRAWER->draw(sheet, 0, x1, y1);
}

// The positions set here override the file's own and must match the texture and palette positions
// that drawPicture is given for the same picture.
void loadPicture(int32_t file, int32_t imageY, int32_t clutY) {
    const uint8_t* tim = FILE_CACHE.load(file);
    if (!tim) return;
    TimLoader loader;
    initTimLoader(&loader);
    loader.setImagePos(640, imageY);
    loader.setClutPos(0, clutY);
    loader.load(tim);
}

// The first visit at P 6 gets a moving picture and event 150, whose end sets 0x4018. From then on
// the second rule applies: the picture starts in its braked state, the crate already lies on the
// floor, and event 151 runs.
const StoryRule kRules415[] = {
    {STORY_NEW, {P_EQ(6), HOLDS(0x4018, 0)}, {MAKE(WSTAG415_createScroller, 0, 0), EVENT(150, 1)}},
    {STORY_ELSE, {P_EQ(6)}, {MAKE(WSTAG415_createScroller, 1, 0), MAKE(WSTAG415_createMover, 811, 2), EVENT(151, 1)}},
};

}  // namespace

STORY_END(415, 150, {0x4018, 1}, {0x7400, 1})

namespace {

const StoryEnd kEnds415[] = {END_ROW(415, 150)};

}  // namespace

STAGE_MODULE_STORY(415, kRules415, kEnds415)

const StageFallParams WSTAG415_updateFallerParams[FALLER_KINDS] = {
    {kFallA, -32, 230, 0, 384, 88, 0},  {kFallB, 0, 230, 450, 512, 72, 4},  {kFallA, 32, 230, 410, 384, 88, 8},
    {kFallB, 64, 230, 0, 512, 72, 0},   {kFallB, 80, 230, 0, 512, 72, 0},   {kFallA, 16, 230, 0, 96, 88, 0},
    {kFallB, 48, 230, 460, 128, 72, 4}, {kFallA, 80, 230, 420, 96, 88, 8},  {kFallB, 112, 230, 0, 128, 72, 0},
    {kFallB, 140, 230, 0, 128, 72, 0},
};

Task* createFaller(int32_t id, int32_t kind) {
    Task* t = createTaskWithId(WSTAG415_updateFaller, sizeof(StageFaller), 0, id);
    if (t) t->key1 = kind;
    return t;
}

// Command 816 + n makes kind n, which is row n of the fall parameters; 821, for example, makes
// kind 5.
Task* WSTAG415_createCommand816(int32_t id) { return createFaller(id, 0); }
Task* WSTAG415_createCommand817(int32_t id) { return createFaller(id, 1); }
Task* WSTAG415_createCommand818(int32_t id) { return createFaller(id, 2); }
Task* WSTAG415_createCommand819(int32_t id) { return createFaller(id, 3); }
Task* WSTAG415_createCommand820(int32_t id) { return createFaller(id, 4); }
Task* WSTAG415_createCommand821(int32_t id) { return createFaller(id, 5); }
Task* WSTAG415_createCommand822(int32_t id) { return createFaller(id, 6); }
Task* WSTAG415_createCommand823(int32_t id) { return createFaller(id, 7); }
Task* WSTAG415_createCommand824(int32_t id) { return createFaller(id, 8); }
Task* WSTAG415_createCommand825(int32_t id) { return createFaller(id, 9); }

// Motions per frame are not scaled by the frame time; the fall speed is.
void WSTAG415_updateFaller(Task* task, Task**) {
    StageFaller* f = fallerOf(task);
    // A kind outside the table falls back to row 0.
    const StageFallParams& p = WSTAG415_updateFallerParams[task->key1 >= 0 && task->key1 < FALLER_KINDS ? task->key1 : 0];
    StageBody& b = f->body;
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        b.x = p.x * 256;
        b.y = p.y * 256;
        b.mode = 0;
        b.vy = 0;
        b.vx = p.vx;
        b.anim = AnimState{0, 0};
        task->setState(task, TASK_RUNNING);
        return;
    }
    f->frame = stepLoopingAnimation(&b.anim, p.frames);
    b.x += b.vx;
    b.vy += p.gravity * GFX.funcs.getFrameTime();
    f->x = b.x / 256;
    b.y += b.vy;
    f->y = b.y / 256;
    // Mode 0 allows a single bounce; afterwards the crate drops past the floor line. A bounce of 0
    // means no floor, and the test also keeps that 0 out of the division. Example: with gravity
    // 72, bounce 4 and frame time 1, a drop from 230 to a floor at 450 lands on call 40 with vy
    // 2880, which becomes -720, while vx triples.
    if (p.bounce && b.mode == 0 && f->y >= p.floorY) {
        b.y = p.floorY * 256;
        f->y = p.floorY;
        b.vy = -(b.vy / p.bounce);
        b.vx = 3 * p.vx;
        b.mode = 1;
        SOUND.playSound(kBounceSound);
    }
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    // The crate's y is the sort key, so its place in the drawing order follows it down. Frame 0 is
    // not drawn.
    if (f->frame && layer) layer->addSortedCallback(layer, drawFallerCallback, f, f->y, 0);
    if (f->y > FALLER_END_Y) task->setState(task, TASK_DESTROY);
}

void WSTAG415_drawFaller(StageFaller* faller, Layer* layer) {
    const uint8_t* sheet = FILE_CACHE.getEntry((uint32_t)FIELDSTG_state.sheetEntry);
    // The callback runs after it was queued, and the same update may since have ended the task for
    // passing FALLER_END_Y; such a crate is skipped.
    if (faller->task.state != TASK_RUNNING || !sheet) return;
    static SpriteDrawer drawer;
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setTexture(320, 256);
    SPRITE_DRAWER->setLayer(layer, FALLER_DEPTH);
    SPRITE_DRAWER->setClutRow(0);
    SPRITE_DRAWER->setAltClut(0, 496);
    SPRITE_DRAWER->draw(sheet, faller->frame, faller->x, faller->y);
}

Task* WSTAG415_createCommand811(int32_t id) { return createTaskWithId(WSTAG415_updateMover, sizeof(StageMover), 0, id); }

Task* WSTAG415_createMover(int32_t id) {
    Task* t = WSTAG415_createCommand811(id);
    // Marks the crate as already landed, so setup puts it on the floor and not at the top.
    if (t) t->key1 = 1;
    return t;
}

void WSTAG415_updateMover(Task* task, Task**) {
    StageMover* m = moverOf(task);
    StageBody& b = m->body;
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        const bool still = task->key1 == 1;
        placeBody(&b, MOVER_X, still ? MOVER_FLOOR : MOVER_TOP);
        b.mode = MODE_REST;
        if (still) {
            // placeBody sets only the fixed-point position. The pixel position that the tile takes
            // is otherwise written only by fall.
            m->x = MOVER_X;
            m->y = MOVER_FLOOR;
        }
        m->tile = FIELDSTG_findObject(1);
        if (m->tile) {
            m->tile->x = (int16_t)m->x;
            m->tile->y = (int16_t)m->y;
        }
        task->setState(task, TASK_RUNNING);
        return;
    }
    switch (b.mode) {
        case MODE_FALL:
            m->frame = MOVER_REST_FRAME;
            fall(m);
            break;
        case MODE_RUN0:
            m->frame = stepHeldAnimation(&b.anim, kMoverRun0);
            // The substate lets each sound play once although its frame is held: frame 53 comes
            // after 10 ticks and frame 59 after 93.
            if (m->frame == 53 && task->substate == 0) {
                SOUND.playSound(kSecondRunSound);
                task->substate = 1;
            } else if (m->frame == 59 && task->substate == 1) {
                SOUND.playSound(kCue1Sound);
                task->substate = 2;
            }
            break;
        case MODE_RUN1: m->frame = stepHeldAnimation(&b.anim, kMoverRun1); break;
        case MODE_RUN2:
            m->frame = stepHeldAnimation(&b.anim, kMoverRun2);
            cueRun2(task, m->frame);
            break;
        default: m->frame = MOVER_REST_FRAME; break;
    }
    // Without a map object the modes and their sounds still run; only the tile writes are skipped.
    if (!m->tile) return;
    m->tile->frame = (uint8_t)m->frame;
    m->tile->x = (int16_t)m->x;
    m->tile->y = (int16_t)m->y;
    m->tile->visible = 1;
}

void WSTAG415_handleCommand811(Task* task, int32_t sub, int32_t) {
    StageMover* m = moverOf(task);
    StageBody& b = m->body;
    switch (sub) {
        case 817:
            placeBody(&b, MOVER_X, MOVER_TOP);
            b.mode = MODE_FALL;
            break;
        case 818:
            SOUND.playSound(kFirstRunSound);
            resetAnimation(&b.anim, kMoverRun0);
            b.mode = MODE_RUN0;
            // The cues compare against this count, so it must be 0 for the run to sound again. Run
            // 1 has no cues and leaves it alone. None of the three runs moves the body, so they
            // play where the crate lies.
            task->substate = 0;
            break;
        case 819:
            SOUND.playSound(kSecondRunSound);
            resetAnimation(&b.anim, kMoverRun1);
            b.mode = MODE_RUN1;
            break;
        case 820:
            resetAnimation(&b.anim, kMoverRun2);
            b.mode = MODE_RUN2;
            task->substate = 0;
            break;
        default: break;
    }
}

Task* WSTAG415_createScroller(int32_t kind) {
    // The fixed id 812 is the number of the command that brakes this task.
    Task* t = createTaskWithId(WSTAG415_updateScroller, sizeof(StageScroller), 0, 812);
    if (t) t->key1 = kind;
    return t;
}

void WSTAG415_updateScroller(Task* task, Task**) {
    StageScroller* s = scrollerOf(task);
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        loadPicture(1897, 0, 240);
        loadPicture(1898, 256, 248);
        task->setState(task, TASK_RUNNING);
        if (task->key1 == 1) task->setSubstate(task, 1);
        return;
    }
    if (task->substate == 0) {
        // Set again on each call, so vx is exactly SCROLL_VX when braking begins; the sound test
        // below relies on that.
        s->vx = SCROLL_VX;
        s->vy = SCROLL_VY;
    } else {
        // True only on the first braking call, since vx then drops to 2032. The stop takes 2048 /
        // 16 = 128 calls, in which the picture still moves 508 pixels across and 254 up.
        if (s->vx == SCROLL_VX) SOUND.playSound(kBrakeSound);
        if (s->vx != 0) {
            s->vx -= SCROLL_BRAKE;
            // Keeping vy at half of vx holds the path to the same diagonal, which the wrap below
            // depends on.
            s->vy = s->vx / 2;
            if (s->vx < 0) s->vx = s->vy = 0;
        }
    }
    s->x += s->vx;
    s->y -= s->vy;
    // One wrap is 512 pixels across and 256 up. At full speed, 8 and 4 pixels a call, it comes
    // after 64 calls. The shift back puts the first copy where the second had arrived, so no jump
    // shows.
    if (s->x > SCROLL_WRAP - 1) {
        s->x -= SCROLL_WRAP;
        s->y += SCROLL_WRAP / 2;
    }
    WSTAG415_drawScroller(s);
}

void WSTAG415_drawScroller(StageScroller* scroller) {
    const int32_t x = scroller->x / 256, y = scroller->y / 256;
    // The two pictures lie 256 pixels apart. Each second copy sits 512 pixels to the left and 256
    // down, exactly one wrap behind its first.
    drawPicture(FILE_CACHE.getEntry(fileEntryKey(PICTURE_FILE, 2)), 0, 240, x, x - 512, y + 256, y + 512);
    drawPicture(FILE_CACHE.getEntry(fileEntryKey(PICTURE_FILE, 4)), 256, 248, x + 256, x - 256, y + 256, y + 512);
}

void WSTAG415_handleCommand812(Task* task, int32_t sub, int32_t) {
    // Braking is one-way: nothing here returns the substate to 0.
    if (sub == BRAKE_SUB) task->setSubstate(task, 1);
}
