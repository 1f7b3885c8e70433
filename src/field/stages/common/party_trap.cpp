// The party trap of stages 740 and 741: the player stops, and each partner
// present in turn is struck by a two-sprite burst at its feet and left with
// 1 hit point; the event ends when the first partner's burst has ended.
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "field/field_actors.h"
#include "field/stage.h"
#include "field/stage_anim.h"
#include "field/stage_objects.h"

namespace {

// Runs a trap as a parent task with a timed chain of substates: a pause after the player is
// stopped, then one substate per partner, each of which starts a burst as a child task. The parent
// then waits for the first child slot to empty and destroys itself. A burst steps two animations
// side by side and queues a draw callback for each visible sprite, so the drawing happens later,
// in the layer's sorted order.
enum {
    PAIR_BEHIND = -240,
    PAIR_FRONT = 20,
    PAIR_DEPTH = 4,
    TRAP_WAIT = 30,
    TRAP_CHILDREN = 3,
    STAT_HP = 2,
    ACTOR_STUNNED = 4,
};

constexpr int32_t kTrapSound = (int32_t)0x800410BD, kStrikeSound = (int32_t)0x800446C9;

// The two lists differ in length, 6 steps against 13, so the first sprite is gone well before the
// second; the burst lasts until both have ended.
const AnimFrame kPair0[] = {{50, 4}, {51, 4}, {52, 4}, {53, 4}, {54, 4}, {55, 4}, {255, 999}};
const AnimFrame kPair1[] = {{300, 4}, {56, 4}, {57, 4}, {58, 4}, {59, 4}, {60, 4}, {61, 4}, {62, 4},
                            {63, 4},  {64, 4}, {65, 4}, {66, 4}, {67, 4}, {255, 999}};
const AnimFrame* const kPairFrames[2] = {kPair0, kPair1};

StageSpritePair* pairOf(Task* task) { return reinterpret_cast<StageSpritePair*>(task); }

// Frame time added up to the wait; true once it has passed.
bool waited(Task* t) {
    t->counter += GFX.funcs.getFrameTime();
    return t->counter >= TRAP_WAIT;
}

// A partner that isn't there costs one update and no wait. The step guards the part that must
// happen once, so each new substate has to begin with step 0 and a fresh counter.
void strike(Task* t, Task** children, int32_t member) {
    Actor* a = reinterpret_cast<Actor*>(TASK_REGISTRY.funcs.find(TASK_ID_ACTOR, -1, stagePartyActorIds[member]));
    if (!a) {
        t->nextSubstate(t);
        return;
    }
    if (t->step == 0) {
        children[member] = stageCreateSpritePair(a->tile.x, a->tile.y);
        SOUND.playSound(kStrikeSound);
        a->task.setSubstate(&a->task, ACTOR_STUNNED);
        // The hit points are set to 1 outright, whatever they were, not lowered by an amount.
        GAME.funcs.setStat(GAME.funcs.getPartyMember(member), STAT_HP, 1);
        t->nextStep(t);
    }
    if (waited(t)) t->nextSubstate(t);
}

}  // namespace

// The order is shared: the same index picks the actor, the party member and the child slot.
const int32_t stagePartyActorIds[3] = {ACTOR_FOLLOWER1, ACTOR_FOLLOWER2, ACTOR_FOLLOWER3};

// Returns null if the task can't be created; in the first partner's slot that reads as a burst
// already over.
Task* stageCreateSpritePair(int32_t x, int32_t y) {
    StageSpritePair* p = pairOf(createTask(stageUpdateSpritePair, sizeof(StageSpritePair), 0));
    if (!p) return nullptr;
    p->x = x;
    p->y = y;
    return &p->task;
}

void stageUpdateSpritePair(Task* task, Task**) {
    StageSpritePair* p = pairOf(task);
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    // The first update only resets the animations; stepping and drawing begin with the next.
    if (task->state != TASK_RUNNING) {
        for (int i = 0; i < 2; i++) resetAnimation(&p->anims[i], kPairFrames[i]);
        task->setState(task, TASK_RUNNING);
        return;
    }
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    int done = 0;
    for (int i = 0; i < 2; i++) {
        const int32_t r = stepAnim(&p->anims[i], kPairFrames[i], ANIM_ONCE, ANIM_DURATION_16);
        done += r == PAD_END;
        // Frame 0 stands for nothing to draw, used both for a blank step and after the end.
        p->sprites[i].frame = (int16_t)(r == PAD_END || r == PAD_NOTHING ? 0 : r);
        // The sort keys put the partner between the sprites: for feet at y 300 they are 60 and
        // 320. The callback reads the pair later, so it must still exist then; on the update that
        // destroys it both frames are 0 and none is queued.
        if (p->sprites[i].frame && layer)
            layer->addSortedCallback(layer, stageDrawPairSprite, p, p->y + (i == 0 ? PAIR_BEHIND : PAIR_FRONT), i);
    }
    if (done == 2) task->setState(task, TASK_DESTROY);
}

void stageDrawPairSprite(void* pair, Layer* layer, int32_t which) {
    const StageSpritePair* p = static_cast<const StageSpritePair*>(pair);
    const uint8_t* sheet = FILE_CACHE.getEntry((uint32_t)FIELDSTG_state.sheetEntry);
    if (!sheet || which < 0 || which > 1) return;
    static SpriteDrawer drawer;
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setTexture(320, 256);
    SPRITE_DRAWER->setLayer(layer, PAIR_DEPTH);
    SPRITE_DRAWER->setClutRow(p->sprites[which].clutRow);
    SPRITE_DRAWER->setFollowScroll(1);
    SPRITE_DRAWER->draw(sheet, p->sprites[which].frame, p->x, p->y);
}

Task* stageStartPartyTrap() {
    return createTask(stageUpdatePartyTrap, sizeof(StageTask), TRAP_CHILDREN * (int32_t)sizeof(Task*));
}

void stageUpdatePartyTrap(Task* task, Task** children) {
    if (task->state == TASK_RUNNING) {
        // Only the first slot is watched. If the first partner was absent it was never filled, and
        // the event ends on the first running update.
        if (!children[0]) task->setState(task, TASK_DESTROY);
        return;
    }
    if (task->state != TASK_FIRST) return;
    switch (task->substate) {
        case 0:
            if (task->step == 0) {
                // Guarded by the step, so the player is stopped and the sound played once while
                // the wait goes on.
                if (Actor* player = FIELDSTG_findPlayer()) player->task.setSubstate(&player->task, 1);
                SOUND.playSound(kTrapSound);
                task->nextStep(task);
            }
            if (waited(task)) task->nextSubstate(task);
            return;
        case 1:
        case 2:
        // Substates 1 to 3 are members 0 to 2.
        case 3: strike(task, children, task->substate - 1); return;
        default: task->nextState(task); return;
    }
}
