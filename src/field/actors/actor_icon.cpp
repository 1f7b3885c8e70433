// The player's icon: a small animated mark drawn at the player (surprise,
// question), whose animation the field command picks by substate; it follows
// the player's body along a fixed path while it gets on or off a wall.
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "field/field_actors.h"
#include "field/field_events.h"
#include "pc/mod_stage_field.h"

namespace {

// Runs the mark as a task: step 0 turns the substate into one of four animations, and while the
// player's task is running each update advances that animation, works out a position from the
// player and draws the frame there. An animation is a list of byte pairs, frame and duration,
// ended by a jump pair. The place on the wall path is kept in one global step, not in the icon,
// and moves by at most one entry per update, whatever the frame time.
enum {
    JUMP = 255,
    ICON_SOUND = 0x40009,
    SHEET_FILE = 352,
    PAGE_X = 512,
    PAGE_Y = 256,
    DRAW_DEPTH = 2,
    LAST_ICON_MODE = 726,
    CLIMB_ON_TOP = 68,
    CLIMB_OFF_TOP = 69,
    PATH_START = 14,
};

const uint8_t kAnim0[] = {35, 8, 36, 8, 37, 8, 38, 8, JUMP, 0};
// The jump pair holds the step to go on from, counted in pairs from 0: steps 0 to 18 play once,
// then 49, 43, 41, 42 at steps 19 to 22 repeat. Adding a pair before them means raising the 19.
const uint8_t kAnim1[] = {35, 3, 39, 4, 40, 4, 45, 4, 46, 4, 47, 3, 48, 2, 46, 2, 45, 2, 46, 2, 48, 2, 46, 2,
                          45, 2, 46, 2, 48, 2, 46, 2, 45, 2, 46, 2, 48, 2, 49, 2, 43, 2, 41, 2, 42, 2, JUMP, 19};
const uint8_t kAnim2[] = {41, 6, 46, 3, 48, 3, 40, 6, 44, 8, 35, 8, 36, 8, 37, 8, 38, 8, JUMP, 5};
const uint8_t kAnim3[] = {35, 3, 39, 4, 40, 4, 45, 4, 46, 4, 47, 3, 48, 2, 46, 2, 45, 2, 46, 2,
                          48, 2, 46, 2, 45, 2, 46, 2, 48, 2, 46, 2, 45, 2, 46, 2, 48, 2, 47, 2,
                          46, 2, 45, 2, 40, 3, 35, 3, 35, 8, 36, 8, 37, 8, 38, 8, JUMP, 24};

ActorIcon* iconOf(Task* task) { return reinterpret_cast<ActorIcon*>(task); }

void advance(ActorIcon* icon) {
    icon->animTime += GFX.funcs.getFrameTime();
    const uint8_t* pair = icon->anim + 2 * icon->animStep;
    // A pair gives way only once the time exceeds its duration, and the excess carries over: 9 on
    // the clock against a duration of 8 leaves 1 for the next pair.
    if (pair[1] >= icon->animTime) return;
    icon->animTime -= pair[1];
    icon->animStep++;
    if (icon->anim[2 * icon->animStep] == JUMP) icon->animStep = icon->anim[2 * icon->animStep + 1];
    icon->frame = icon->anim[2 * icon->animStep];
}

Vec2 iconPos(const Actor* p) {
    int32_t& i = FIELDSTG_iconPathStep;
    const int32_t sub = p->task.substate;
    if (sub != CLIMB_ON_TOP && sub != CLIMB_OFF_TOP) {
        i = 0;
        return p->tile;
    }
    // Getting on runs the path backwards from entry 14 and rests on entry 1, because reaching 0
    // would start it at 14 again.
    if (sub == CLIMB_ON_TOP && i == 0) i = PATH_START;
    const IconOffset& o = FIELDSTG_iconPath[i];
    // The path's x offsets are negative, so climbSide picks the side: with tile.x 100 and entry 14
    // (-16), x is 84 when it is set and 116 when not.
    const Vec2 at = {p->climbSide ? p->tile.x + o.x : p->tile.x - o.x, p->tile.y + o.y};
    if (sub == CLIMB_ON_TOP && i > 1) i--;
    // Getting off runs forwards from 0 and rests on entry 14, as the zero x of the last entry
    // marks the end.
    if (sub == CLIMB_OFF_TOP && i + 1 < ICON_PATH_STEPS && FIELDSTG_iconPath[i + 1].x != 0) i++;
    return at;
}

void draw(const ActorIcon* icon, const Vec2& at) {
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(SHEET_FILE, 0));
    if (!sheet) return;
    static SpriteDrawer drawer;
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setLayerId(FIELD_LAYER_MAP, DRAW_DEPTH);
    SPRITE_DRAWER->setTexture(PAGE_X, PAGE_Y);
    SPRITE_DRAWER->setFollowScroll(1);
    SPRITE_DRAWER->draw(sheet, icon->frame, at.x, at.y);
}

}  // namespace

const uint8_t* const FIELDSTG_iconAnims[ICON_ANIMS] = {kAnim0, kAnim1, kAnim2, kAnim3};
const IconOffset FIELDSTG_iconPath[ICON_PATH_STEPS] = {
    {-5, -4},   {-5, -4},   {-5, -4},   {-5, -9},   {-6, -13},  {-8, -17},  {-10, -20}, {-12, -23},
    {-13, -23}, {-14, -23}, {-15, -22}, {-16, -21}, {-17, -20}, {-16, -22}, {-16, -22}, {0, 0},
};
int32_t FIELDSTG_iconPathStep;

Task* FIELDSTG_createActorIcon(Actor* player) {
    if (pcModeAsOriginal(GAME.funcs.getMode()) > LAST_ICON_MODE) return nullptr;
    Task* task = createTaskWithId(FIELDSTG_updateActorIcon, sizeof(ActorIcon), 0, TASK_ID_ACTOR_ICON);
    if (task) iconOf(task)->actor = player;
    return task;
}

void FIELDSTG_updateActorIcon(Task* task, Task**) {
    ActorIcon* icon = iconOf(task);
    if (task->state == TASK_FIRST) task->setState(task, TASK_RUNNING);
    if (task->state != TASK_RUNNING) return;
    if (task->step == 0) {
        // Substates beyond the four animations keep the first one.
        const int32_t n = task->substate >= 0 && task->substate < ICON_ANIMS ? task->substate : 0;
        icon->anim = FIELDSTG_iconAnims[n];
        icon->animStep = 0;
        icon->animTime = 0;
        if (n == 1 || n == 3) SOUND.playSound(ICON_SOUND);
        task->nextStep(task);
    }
    const Actor* p = icon->actor;
    if (!p || p->task.state != TASK_RUNNING) return;
    advance(icon);
    draw(icon, iconPos(p));
}
