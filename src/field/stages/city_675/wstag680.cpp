// Stage 680: its risers (command 814): a field of pillars that sink pass by
// pass in seven groups, three platforms that drop, and the push that carries
// the player down the shaft.
#include "engine/gfx.h"
#include "engine/sound.h"
#include "field/field_actors.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_tiles.h"

namespace {

// Binds the stage's objects to risers and lifts on the first update, then moves those that a
// command has made active. Sub-commands 829 to 835 each release one group of risers, and three of
// them also drop a lift; 891 starts the push on the player. Risers sink in jumps at the end of
// each animation pass, while lifts fall with growing speed. Both stop once they are below FLOOR.
enum {
    FLOOR = 400,
    GRAVITY = 128,
    PUSH_STEP = 64,
    PUSH_FRAMES = 120,
    FIRST_GROUP_SUB = 829,
    LAST_GROUP_SUB = 835,
    PUSH_SUB = 891,
    MAX_TICKS = 4,
    CATCH_UP = 256,
};

constexpr int32_t kReleaseSound = 0xEC0001;

// Rows hold frame, duration and move; only the end row carries a move. A pass of this table takes
// 18 ticks and then sinks the riser 72 pixels.
const StageRiserFrame kR0[] = {{14, 6, 0}, {15, 6, 0}, {16, 6, 0}, {255, 0, 72}};
const StageRiserFrame kR1[] = {{10, 6, 0}, {11, 6, 0}, {12, 6, 0}, {255, 0, 80}};
const StageRiserFrame kR6[] = {{5, 6, 0}, {6, 6, 0}, {7, 6, 0}, {8, 6, 0}, {255, 0, 80}};
// Indexed by the order in which takeBodies meets the risers, not by their group, so reordering the
// stage's objects changes which table a riser gets.
const StageRiserFrame* const kRiserTables[RISERS] = {kR0, kR1, kR0, kR1, kR1, kR0, kR6, kR0, kR1, kR6, kR6};

StageRisers* risersOf(Task* t) { return reinterpret_cast<StageRisers*>(t); }

Actor* player() { return reinterpret_cast<Actor*>(TASK_REGISTRY.funcs.find(TASK_ID_ACTOR, -1, ACTOR_PLAYER)); }

// Adding the duration keeps any overshoot. From the last row of kR0 with timer -2, the end row
// adds 0 and sets move to 72, then row 0 gives timer 4.
void nextRiserRow(StageRiser* r, const StageRiserFrame* frames) {
    r->anim.index++;
    r->anim.timer = (int16_t)(r->anim.timer + frames[r->anim.index].duration);
    if (frames[r->anim.index].frame != ANIM_END_FRAME) return;
    r->move = frames[r->anim.index].move;
    r->anim.index = 0;
    r->anim.timer = (int16_t)(r->anim.timer + frames[0].duration);
}

// At most 11 risers and 3 platforms: further records are left alone.
void takeBodies(StageRisers* s) {
    StageTile* objects = FIELDSTG_state.objects;
    const int32_t count = FIELDSTG_objectCount(objects);
    int32_t risers = 0, lifts = 0;
    for (int32_t i = 0; i < count; i++) {
        StageTile& t = objects[i];
        // Objects with anim 0 take no part, 8 to 10 are lifts, and for the others the anim is the
        // group number that a command selects.
        if (t.anim == 0) continue;
        if (t.anim >= 8 && t.anim <= 10) {
            if (lifts < RISER_LIFTS) s->lifts[lifts++] = StageLift{0, 0, &t};
            continue;
        }
        if (risers >= RISERS) continue;
        StageRiser& r = s->risers[risers];
        r = StageRiser{t.y * 256, 0, 0, t.anim, {}, &t};
        r.anim = AnimState{0, kRiserTables[risers][0].duration};
        risers++;
    }
}

const StoryRule kRules680[] = {
    {STORY_NEW, {P_EQ(15)}, {EVENT(412, 0)}},
};

}  // namespace

STAGE_MODULE_RULES(680, kRules680)

int32_t WSTAG680_stepRiser(StageRiser* riser, const StageRiserFrame* frames) {
    AnimState* a = &riser->anim;
    int32_t ticks = GFX.funcs.getFrameTime();
    if (ticks > MAX_TICKS) ticks = MAX_TICKS;
    a->timer = (int16_t)(a->timer - ticks);
    if (a->timer > 0) return frames[a->index].frame;
    nextRiserRow(riser, frames);
    const int32_t shown = frames[a->index].frame;
    // Rows of six ticks with steps of at most four never need this loop. The bound keeps a table
    // whose durations are all zero from looping forever.
    for (int32_t n = 0; a->timer <= 0 && n < CATCH_UP; n++) nextRiserRow(riser, frames);
    return shown;
}

Task* WSTAG680_createCommand814(int32_t id) {
    return createTaskWithId(WSTAG680_updateRisers, sizeof(StageRisers), 0, id);
}

void WSTAG680_updateRisers(Task* task, Task**) {
    StageRisers* s = risersOf(task);
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        takeBodies(s);
        task->setState(task, TASK_RUNNING);
        return;
    }
    for (int32_t i = 0; i < RISERS; i++) {
        StageRiser& r = s->risers[i];
        if (!r.active || !r.tile) continue;
        r.tile->frame = (uint8_t)WSTAG680_stepRiser(&r, kRiserTables[i]);
        r.tile->y = (int16_t)(r.tile->y + r.move);
        // The move is applied once per pass; left in place it would sink the riser in every
        // update.
        r.move = 0;
        if (r.tile->y > FLOOR) r.active = 0;
    }
    const int32_t ticks = GFX.funcs.getFrameTime();
    for (StageLift& l : s->lifts) {
        if (!l.active || !l.tile) continue;
        // Speed is in 1/256 pixel: at two ticks a frame the first update gives 256, a drop of one
        // pixel.
        l.speed = (int16_t)(l.speed + GRAVITY * ticks);
        l.tile->y = (int16_t)(l.tile->y + (l.speed >> 8));
        if (l.tile->y > FLOOR) l.active = 0;
    }
    if (!s->pushing) return;
    // The push grows by a quarter pixel per update, whatever the frame time, so the player
    // accelerates: 64, 128, 192 and so on.
    s->push = (int16_t)(s->push + PUSH_STEP);
    if (Actor* p = player()) p->pos.y += s->push;
    if (s->timer++ > PUSH_FRAMES) s->pushing = 0;
}

void WSTAG680_handleCommand814(Task* task, int32_t sub, int32_t) {
    StageRisers* s = risersOf(task);
    if (sub == PUSH_SUB) {
        s->pushing = 1;
        return;
    }
    if (sub < FIRST_GROUP_SUB || sub > LAST_GROUP_SUB) return;
    // Maps 829 to group 1 and 835 to group 7.
    const int32_t group = sub - FIRST_GROUP_SUB + 1;
    for (StageRiser& r : s->risers)
        if (r.tile && r.tileAnim == group) r.active = 1;
    SOUND.playSound(kReleaseSound);
    // Lift indices follow object order, and the drops do not: group 3 drops lift 0, group 5 lift 2
    // and group 7 lift 1.
    if (sub == 831) s->lifts[0].active = 1;
    if (sub == 833) s->lifts[2].active = 1;
    if (sub == 835) {
        s->lifts[1].active = 1;
        if (Actor* p = player()) p->hasShadow = 0;
    }
}
