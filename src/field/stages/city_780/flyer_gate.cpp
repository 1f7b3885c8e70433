// Stage 780's flyer gate (command 800): two flocks of flying creatures leave
// a gate with blinking lamps; the first flock flies until the gate switches
// its lamps over and releases the second.
#include "engine/file.h"
#include "engine/random.h"
#include "engine/sprite.h"
#include "field/field_mode.h"
#include "field/stage_tiles.h"

namespace {

// Drives a gate task whose substate decides the lamp states and which flock may be released. Each
// gate update sets those fields, draws the lamps and then fills empty child slots with new flyers.
// Commands only change the substate: 800 begins the switch and 804 goes back to the first flock.
// Each flyer is a task of its own that moves, draws itself and ends at the screen edge, while gate
// and flyers share one sheet and one drawer setup.
enum {
    SHEET_FILE = 453,
    DEPTH = 2,
    SWITCH_TICKS = 120,
    FIRST_FLOCK = 0,
    SWITCHING = 1,
    SECOND_FLOCK = 2,
    STEP_X = 1280,
    STEP_Y = 640,
    RIGHT_EDGE = 0x27FFF,
    BEAT = 7,
    HOVER_FRAME = 59,
};

StageFlyerGate* gateOf(Task* t) { return reinterpret_cast<StageFlyerGate*>(t); }
StageFlyer* flyerOf(Task* t) { return reinterpret_cast<StageFlyer*>(t); }

// Gate and flyers each run this before drawing, since they share the drawer and then change its
// clut row, pivot or scale.
void bindDrawer() {
    static SpriteDrawer drawer;
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setLayerId(FIELD_LAYER_MAP, DEPTH);
    SPRITE_DRAWER->setTexture(320, 256);
    SPRITE_DRAWER->setAltClut(0, 496);
    SPRITE_DRAWER->setFollowScroll(1);
}

// A lamp by its state: 1 half lit, 2 lit, else dark.
void drawLamp(const uint8_t* sheet, int32_t state, int32_t x, int32_t y, int32_t darkFrame) {
    if (state == 1)
        SPRITE_DRAWER->draw(sheet, darkFrame + 1, x, y + 9);
    else if (state == 2)
        SPRITE_DRAWER->draw(sheet, darkFrame + 2, x, y + 17);
    else
        SPRITE_DRAWER->draw(sheet, darkFrame, x, y);
}

// Swaps the sides after the switch: the half-lit lamp (1) goes dark and the dark one (0) becomes
// lit.
int32_t lampAfterSwitch(int32_t state) { return state == 0 ? 2 : state == 1 ? 0 : state; }

// An occupied slot is left alone, so a slot holds one flyer at a time and a new one waits until
// the old one is gone.
void fill(Task** children, int32_t slot, int32_t up, int32_t right, int32_t still, int32_t anim) {
    if (!children[slot]) children[slot] = WSTAG780_createFlyer(up, right, still, anim);
}

}  // namespace

// Indexed by up * 4 + right * 2 + still. The flocks use entries 0, 1, 2, 4 and 6; the (0, 0)
// entries belong to combinations that releaseFlyers does not ask for.
const Vec2 WSTAG780_flyerStarts[FLYER_STARTS] = {{640, 72}, {432, 176}, {0, 224}, {0, 0},
                                                 {448, 392}, {0, 0}, {112, 392}, {0, 0}};
// Pairs of wing frames, by anim and then by up: 50 and 52 for anim 0 going down, 53 and 55 going
// up, 56 and 57 for anim 1 both ways.
const int16_t WSTAG780_flyerFrames[8] = {50, 52, 53, 55, 56, 57, 56, 57};

Task* WSTAG780_createCommand800(int32_t id) {
    return createTaskWithId(WSTAG780_updateFlyerGate, sizeof(StageFlyerGate), GATE_CHILDREN * (int32_t)sizeof(Task*), id);
}

void WSTAG780_updateFlyerGate(Task* task, Task** children) {
    StageFlyerGate* g = gateOf(task);
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) task->setState(task, TASK_RUNNING);
    switch (task->substate) {
        case FIRST_FLOCK:
            g->left = 2;
            g->right = 0;
            g->spawnA = 1;
            g->spawnB = 0;
            break;
        case SWITCHING:
            // Lit lamps go half lit for the whole switch. From the first flock, left goes 2, 1, 0
            // and right goes 0, 2.
            if (g->left == 2) g->left = 1;
            if (g->right == 2) g->right = 1;
            task->step += GFX.funcs.getFrameTime();
            if (task->step > SWITCH_TICKS) {
                g->left = lampAfterSwitch(g->left);
                g->right = lampAfterSwitch(g->right);
                task->setSubstate(task, SECOND_FLOCK);
            }
            // Nothing is released during the switch; the second flock begins with the update after
            // it.
            g->spawnA = g->spawnB = 0;
            break;
        default:
            g->spawnA = 0;
            g->spawnB = 1;
            break;
    }
    WSTAG780_drawFlyerGate(g);
    WSTAG780_releaseFlyers(g, children);
}

void WSTAG780_handleCommand800(Task* task, int32_t sub, int32_t) {
    if (sub == 800) task->setSubstate(task, SWITCHING);
    if (sub == 804) task->setSubstate(task, FIRST_FLOCK);
}

void WSTAG780_drawFlyerGate(StageFlyerGate* gate) {
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(SHEET_FILE, 0));
    if (!sheet) return;
    bindDrawer();
    // The clut row changes every two time units, which makes the lamps blink.
    SPRITE_DRAWER->setClutRow((GFX.funcs.getTime() / 2) & 1);
    drawLamp(sheet, gate->left, 198, 179, 68);
    drawLamp(sheet, gate->left, 342, 251, 68);
    drawLamp(sheet, gate->right, 234, 179, 65);
}

void WSTAG780_releaseFlyers(StageFlyerGate* gate, Task** children) {
    if (gate->spawnA) {
        const int32_t r = RANDOM.next();
        fill(children, 0, 0, 0, 0, r & 1);
        fill(children, 3, 1, 1, 0, 0);
    }
    if (gate->spawnB) {
        const int32_t r = RANDOM.next();
        // Slots 0 and 3 are shared with the first flock, so the two still flyers appear only once
        // its last flyers have left.
        fill(children, 0, 0, 0, 1, 0);
        fill(children, 3, 0, 0, 1, 1);
        fill(children, 1, 1, 0, 0, 0);
        fill(children, 2, 0, 1, 0, r & 1);
    }
}

Task* WSTAG780_createFlyer(int32_t up, int32_t right, int32_t still, int32_t anim) {
    StageFlyer* f = flyerOf(createTask(WSTAG780_updateFlyer, sizeof(StageFlyer), 0));
    if (!f) return nullptr;
    f->up = up;
    f->right = right;
    f->still = still;
    f->anim = anim;
    // Up and right without still gives 4 + 2 = 6, the start (112, 392). Positions are kept in
    // 1/256 pixel.
    const Vec2& s = WSTAG780_flyerStarts[(up * 4 + right * 2 + still) & (FLYER_STARTS - 1)];
    f->x = s.x * 256;
    f->y = s.y * 256;
    // Sets the second still flyer apart from the first, at (482, 151) instead of (432, 176).
    if (still && anim == 1) {
        f->x += 50 * 256;
        f->y -= 25 * 256;
    }
    return &f->task;
}

// Motions per frame are not scaled by the frame time; the wing beat is.
void WSTAG780_updateFlyer(Task* task, Task**) {
    StageFlyer* f = flyerOf(task);
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        task->setState(task, TASK_RUNNING);
        return;
    }
    if (!f->still) {
        // Five pixels across and two and a half up or down per update.
        f->x += f->right ? STEP_X : -STEP_X;
        f->y += f->up ? -STEP_Y : STEP_Y;
    }
    f->timer += GFX.funcs.getFrameTime();
    if (f->timer > BEAT) f->timer = 0;
    // Timer values 0 to 3 show the first wing frame and 4 to 7 the second.
    const int32_t beat = f->timer >= 4 ? 1 : 0;
    f->frame = WSTAG780_flyerFrames[(((f->anim & 1) * 2 + (f->up & 1)) * 2 + beat) & 7];
    if (f->still && f->anim == 1) f->frame = HOVER_FRAME;
    // The right edge is one unit short of 640 pixels, so a flyer going right ends on reaching 640
    // and one going left on reaching 0. Still flyers never get there and stay.
    if (f->right ? f->x > RIGHT_EDGE : f->x < 1) task->setState(task, TASK_DESTROY);
    WSTAG780_drawFlyer(f);
}

void WSTAG780_drawFlyer(StageFlyer* flyer) {
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(SHEET_FILE, 0));
    if (!sheet) return;
    bindDrawer();
    const int32_t x = flyer->x / 256, y = flyer->y / 256;
    // With the pivot on the flyer's own position, the negative x scale mirrors it in place when it
    // heads right.
    SPRITE_DRAWER->setPivot(x, y);
    SPRITE_DRAWER->setScale(flyer->right ? -4096 : 4096, 4096, 4096);
    SPRITE_DRAWER->draw(sheet, flyer->frame, x, y);
}
