// The training actor: the partner's sprite and the training's effect sprite
// from the training file, grown onto the screen, playing the tries (each
// decided against a chance) and the closing animation.
#include "menus/gym.h"

#include "engine/file.h"
#include "engine/random.h"

#include <initializer_list>

namespace {

// A scale of 4096 is full size. Growing adds 409 a tick, so it passes 4096 on the 11th tick (4499)
// and is clamped; shrinking takes 819 a tick, so it falls below 0 on the 6th (-818).
enum { GROW_STEP = 409, SHRINK_STEP = -819, PIVOT_X = 207, PIVOT_Y = 127, EFFECT_SHIFT = 128 };
enum { ANIM_OPENING, ANIM_ATTEMPT, ANIM_SUCCESS, ANIM_FAILURE, ANIM_CLOSE_WON, ANIM_CLOSE_LOST };

// The slots hold Task pointers. The cast back relies on ensureSprite having stored the address of
// the sprite's own task member.
TrainSprite* spriteOf(Task** w, int32_t slot) { return (TrainSprite*)w[slot]; }

// Both sprites (the effect only when there is one).
template <typename F>
void each(TrainActor* a, F f) {
    for (int32_t slot : {ACTOR_SPRITE, ACTOR_EFFECT})
        if (TrainSprite* s = spriteOf(a->task.children, slot)) f(s, slot);
}

int32_t setOf(int32_t slot, const TrainActor* a) { return slot == ACTOR_SPRITE ? a->set : TRAIN_EFFECT_SET; }

// With neither sprite present this is true, so playing and closing move on instead of waiting
// forever.
bool allFinished(TrainActor* a) {
    bool done = true;
    each(a, [&](TrainSprite* s, int32_t) { done = done && (s->getFlags(s) & 1); });
    return done;
}

void startAnim(TrainActor* a, int32_t n) {
    each(a, [&](TrainSprite* s, int32_t slot) { s->setAnim(s, STGTRAIN_state.getAnim(setOf(slot, a), n)); });
}

void pauseAll(TrainActor* a, int32_t on) {
    each(a, [&](TrainSprite* s, int32_t) { s->setPaused(s, on); });
}

// Reuses a sprite already in the slot. When creation fails the slot stays empty and the result is
// null, so callers must test it.
TrainSprite* ensureSprite(Task** w, int32_t slot) {
    if (!w[slot])
        if (TrainSprite* s = STGTRAIN_createSprite()) w[slot] = &s->task;
    return spriteOf(w, slot);
}

void setUpSprite(TrainActor* a, TrainSprite* s, int32_t set, int32_t x, int32_t y, int32_t depth) {
    // For a set read from the training file this is the end of the loaded bytes; a set taken from
    // the exporter's view leaves it null.
    s->end = STGTRAIN_state.sets[set].end;
    s->setBank(s, STGTRAIN_state.getBank(set), STGTRAIN_state.getBankOffset(set));
    s->setAnim(s, STGTRAIN_state.getAnim(set, a->anim));
    s->setPos(s, x, y);
    s->setImagePos(s, a->pos[TRAIN_POS_IMAGE_X], a->pos[TRAIN_POS_IMAGE_Y]);
    s->setClutPos(s, a->pos[TRAIN_POS_CLUT_X], a->pos[TRAIN_POS_CLUT_Y]);
    s->setLayer(s, a->layerId, depth);
}

void setUpActor(TrainActor* a, Task** w) {
    // The position comes packed, y in the high half and x in the low: x 82 and y 31 arrive as
    // 2031698. The int16_t casts bring back negative values.
    const int32_t at = STGTRAIN_state.getFilePos(a->file);
    const int32_t x = (int16_t)(at & 0xFFFF), y = (int16_t)(at >> 16);
    // Reading must come before loading: loadSet refuses an entry whose id does not match and
    // uploads the images that the read recorded.
    STGTRAIN_state.readSet(a->set);
    STGTRAIN_state.loadSet(a->set, a->pos);
    if (TrainSprite* s = ensureSprite(w, ACTOR_SPRITE)) setUpSprite(a, s, a->set, x, y, a->depth);
    if (STGTRAIN_state.readSet(TRAIN_EFFECT_SET)) {
        // The shift lasts only for the effect's upload, which lands 128 to the right of the
        // partner's images. The actor's own position is back before setUpSprite reads it.
        a->savedX = a->pos[TRAIN_POS_IMAGE_X];
        a->pos[TRAIN_POS_IMAGE_X] += EFFECT_SHIFT;
        STGTRAIN_state.loadSet(TRAIN_EFFECT_SET, a->pos);
        a->pos[TRAIN_POS_IMAGE_X] = a->savedX;
        const int32_t depth = STGTRAIN_state.getFileEffectSameDepth(a->file) ? a->depth : a->depth - 1;
        if (TrainSprite* s = ensureSprite(w, ACTOR_EFFECT)) setUpSprite(a, s, TRAIN_EFFECT_SET, x, y, depth);
    } else if (Task* effect = w[ACTOR_EFFECT]) {
        effect->setState(effect, TASK_DESTROY);
    }
    // -1 means undecided, 0 failed and 1 succeeded.
    a->result = -1;
}

void scaleAll(TrainActor* a) {
    each(a, [&](TrainSprite* s, int32_t) {
        s->setScale(s, a->scale, a->scale, 4096);
        s->setPivot(s, PIVOT_X, PIVOT_Y);
    });
}

void runScaling(TrainActor* a) {
    a->scale += a->scaleStep;
    const bool growing = a->scaleStep > 0;
    // The tests are strict, so a scale landing exactly on a limit stays in this mode one more
    // tick.
    if ((growing && a->scale > 4096) || (!growing && a->scale < 0)) {
        a->scale = growing ? 4096 : 0;
        a->scaleStep = 0;
        a->mode = TRAIN_ACTOR_IDLE;
    }
    scaleAll(a);
}

// Substate 0 steps through the animations up to the roll; substate 1 waits for the success or
// failure animation, then returns the actor to idle with the result kept.
void playTraining(TrainActor* a) {
    Task* task = &a->task;
    if (!allFinished(a)) return;
    if (task->substate == 0) {
        // From the opening (0) this gives 1 and starts the attempt; when that finishes it gives 2
        // and the try is decided.
        if (++a->anim < 2) {
            startAnim(a, a->anim);
            a->result = -1;
            return;
        }
        // The roll is at most 99, so a chance of 30 wins on rolls up to 30 and a chance of 99 wins
        // every time.
        const int32_t roll = RANDOM.next() % 100;
        a->result = a->chance >= roll ? 1 : 0;
        startAnim(a, a->result ? ANIM_SUCCESS : ANIM_FAILURE);
        task->nextSubstate(task);
        return;
    }
    pauseAll(a, 1);
    // Back at 0, so the next play steps to 1 and starts with the attempt.
    a->anim = ANIM_OPENING;
    task->setSubstate(task, 0);
    a->mode = TRAIN_ACTOR_IDLE;
}

void playClosing(TrainActor* a) {
    Task* task = &a->task;
    if (task->substate == 0) {
        // Only a result of 0 picks the lost closing; an undecided -1 closes as won.
        a->anim = a->result == 0 ? ANIM_CLOSE_LOST : ANIM_CLOSE_WON;
        bool missing = false;
        each(a, [&](TrainSprite* s, int32_t slot) {
            const uint8_t* anim = STGTRAIN_state.getAnim(setOf(slot, a), a->anim);
            if (anim)
                s->setAnim(s, anim);
            else
                missing = true;
        });
        task->nextSubstate(task);
        if (missing) {
            // A set without its closing ends it at once.
            task->setSubstate(task, 0);
            a->mode = TRAIN_ACTOR_IDLE;
        }
        return;
    }
    if (!allFinished(a)) return;
    pauseAll(a, 1);
    a->anim = ANIM_OPENING;
    task->setSubstate(task, 0);
    a->mode = TRAIN_ACTOR_IDLE;
}

void setPos(TrainActor* a, int32_t x, int32_t y) {
    a->pos[TRAIN_POS_IMAGE_X] = x, a->pos[TRAIN_POS_IMAGE_Y] = y;
    a->posSet = 1;
}
void setClutPos(TrainActor* a, int32_t x, int32_t y) {
    a->pos[TRAIN_POS_CLUT_X] = x, a->pos[TRAIN_POS_CLUT_Y] = y;
    a->clutSet = 1;
}
void setChance(TrainActor* a, int32_t chance) { a->chance = chance; }
void grow(TrainActor* a) { a->scale = 0, a->scaleStep = GROW_STEP, a->mode = TRAIN_ACTOR_SCALING; }
void shrink(TrainActor* a) { a->scale = 4096, a->scaleStep = SHRINK_STEP, a->mode = TRAIN_ACTOR_SCALING; }
void play(TrainActor* a) {
    pauseAll(a, 0);
    a->mode = TRAIN_ACTOR_PLAYING;
}
void pause(TrainActor* a) { pauseAll(a, 1); }
// Only records the scale; the next running update hands it to the sprites.
void setScale(TrainActor* a, int32_t scale) { a->scale = scale, a->scaleChanged = 1; }
// The result stays hidden as -1 until the actor is idle, so a caller can poll this while a try
// plays.
int32_t getResult(TrainActor* a) { return (a->mode & TRAIN_ACTOR_IDLE) ? a->result : -1; }
void end(TrainActor* a) {
    a->mode = TRAIN_ACTOR_ENDING;
    // playClosing chooses its animation in substate 0, so an interrupted try must not leave 1
    // behind.
    a->task.setSubstate(&a->task, 0);
}

}  // namespace

TrainActor* STGTRAIN_createActor(int32_t partner, int32_t file, int32_t layerId, int32_t depth) {
    TrainActor* a = (TrainActor*)createTask(STGTRAIN_updateActor, (int32_t)sizeof(TrainActor),
                                            ACTOR_SLOTS * (int32_t)sizeof(Task*));
    if (!a) return nullptr;
    a->setPos = setPos;
    a->setClutPos = setClutPos;
    a->setChance = setChance;
    a->grow = grow;
    a->shrink = shrink;
    a->play = play;
    a->pause = pause;
    a->setScale = setScale;
    a->getResult = getResult;
    a->end = end;
    // Set 8 is the effect's: partners from 8 on are one set further.
    a->set = partner > 7 ? partner + 1 : partner;
    a->file = file;
    a->layerId = layerId;
    a->depth = depth;
    a->result = -1;
    a->mode = TRAIN_ACTOR_IDLE;
    return a;
}

void STGTRAIN_updateActor(Task* task, Task** children) {
    TrainActor* a = (TrainActor*)task;
    if (task->state == TASK_FIRST) {
        // Returning without changing state repeats this wait each tick until the file is loaded
        // and both positions have been given.
        if (FILE_CACHE.isLoading(STGTRAIN_state.getFileId(a->file)) || !a->posSet || !a->clutSet) return;
        task->nextState(task);
        setUpActor(a, children);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    // Applied before the mode runs, so a scaling step in the same tick has the last word.
    if (a->scaleChanged) {
        each(a, [&](TrainSprite* s, int32_t) { s->setScale(s, a->scale, a->scale, 4096); });
        a->scaleChanged = 0;
    }
    switch (a->mode) {
        case TRAIN_ACTOR_SCALING: runScaling(a); return;
        case TRAIN_ACTOR_PLAYING: playTraining(a); return;
        case TRAIN_ACTOR_ENDING: playClosing(a); return;
    }
}
