// The partners who follow the player: each replays the leader's path from a
// ring of 64 steps a fixed number of steps behind, gathers into the player
// on a halt and comes back along the trail after a resume.
#include <cstring>

#include "field/field_actors.h"

namespace {

Actor* leaderOf(Actor* a) {
    if (!a->trail) return nullptr;
    if (!a->trail->leader) a->trail->leader = FIELDSTG_findPlayer();
    return a->trail->leader;
}

void takeStep(Actor* a, Trail* t) {
    const TrailStep& s = t->steps[t->tail];
    a->pos = Vec2{s.x, s.y};
    a->dir = s.dir;
    t->tail = (t->tail + 1) % TRAIL_STEPS;
}

void become(Actor* a, int32_t substate) {
    if (a->task.substate != substate) a->task.setSubstate(&a->task, substate);
}

// The follower of a kind, whatever its character.
Actor* followerOfKind(int32_t kind) {
    for (Task* t : TASK_REGISTRY.tasks)
        if (t && t->id == TASK_ID_ACTOR && t->key2 == kind) return reinterpret_cast<Actor*>(t);
    return nullptr;
}

}  // namespace

const int32_t FIELDSTG_haltedPartners[3] = {ACTOR_FOLLOWER1, ACTOR_FOLLOWER2, ACTOR_FOLLOWER3};
const int32_t FIELDSTG_followingPartners[3] = {ACTOR_FOLLOWER1, ACTOR_FOLLOWER2, ACTOR_FOLLOWER3};
const int32_t FIELDSTG_turnedPartners[3] = {ACTOR_FOLLOWER1, ACTOR_FOLLOWER2, ACTOR_FOLLOWER3};

void FIELDSTG_followLeader(Actor* a) {
    Actor* leader = leaderOf(a);
    if (!leader) return;
    Trail* t = a->trail;
    const int32_t ls = leader->task.substate;
    if (ls == 2 || ls == 3 || ls == 5 || ls == 79 || ls == 80) {
        t->steps[t->head] = TrailStep{leader->pos.x, leader->pos.y, leader->dir};
        t->head = (t->head + 1) % TRAIL_STEPS;
        takeStep(a, t);
    }
    if (ls == 2 || ls == 3 || ls == 5)
        become(a, 3);
    else if (ls == 79)
        become(a, 1);
    else if (a->task.substate == 3)
        a->task.setSubstate(&a->task, 4);
    a->depth = leader->depth;
}

void FIELDSTG_drainTrail(Actor* a) {
    if (!leaderOf(a)) return;
    Trail* t = a->trail;
    for (int i = 0; i < 2; i++) {
        t->steps[t->head] = TrailStep{0, 0, 0};
        t->head = (t->head + 1) % TRAIL_STEPS;
        takeStep(a, t);
    }
    become(a, 3);
    if (a->pos.x == 0) {
        memset(t->steps, 0, sizeof t->steps);
        a->control = nullptr;
    }
}

void FIELDSTG_haltPartners() {
    for (int32_t kind : FIELDSTG_haltedPartners)
        if (Actor* a = followerOfKind(kind)) a->control = FIELDSTG_drainTrail;
}

void FIELDSTG_resumePartners() {
    for (int32_t kind : FIELDSTG_followingPartners)
        if (Actor* a = followerOfKind(kind)) a->control = FIELDSTG_followLeader;
}
