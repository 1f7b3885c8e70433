// The story update every stage shares: its first frame tests the stage's
// rules once and keeps what they start in the story task's child slots; and
// the end handlers, which store the progress and apply their codes.
#include "field/stage_story.h"

#include "engine/conditions.h"
#include "engine/game_state.h"
#include "field/field_actors.h"
#include "field/field_data.h"
#include "field/field_events.h"
#include "field/field_mode.h"
#include "field/stage_objects.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

namespace {

// Turns a stage's rule table into running tasks, and an event's end into changed game state. On
// the story task's first frame stageRunStory tests the rules in order against the progress and
// flags; perform starts each effect, and stageKeepChild puts the resulting task in a child slot or
// destroys it. stageBindEnds attaches end handlers to the field's events, and stageRunEnd carries
// out the actions given to it. The object helpers edit the stage's tile list in place.
bool holds(const StoryCond& c) {
    const int32_t p = GAME.progress;
    switch (c.test) {
        case ST_P_EQ: return p == c.code;
        case ST_P_LE: return p <= c.code;
        case ST_P_GE: return p >= c.code;
        case ST_P_GT: return p > c.code;
        case ST_HOLDS: return FLAGS_00.checkCondition((uint16_t)c.code, (uint16_t)c.value) != 0;
        default: return true;
    }
}

// Conditions left to right; the first that fails ends the test.
bool ruleHolds(const StoryRule& r) {
    // A rule with no conditions holds.
    for (const StoryCond& c : r.when) {
        if (c.test == ST_NONE) break;
        if (!holds(c)) return false;
    }
    return true;
}

// On the field channel's trace: what a rule that ran put into which slot,
// so a headless run shows a stage's story at work.
void trace(int32_t rule, const StoryEffect& e, const Task* child) {
    if (!plogOn(kLogField, PLOG_TRACE)) return;
    if (e.kind == SD_EVENT)
        plogLine(kLogField, "field: story rule %d: event %d into slot %d%s\n", rule, e.arg, e.slot,
                 !child ? ", no task" : child->state == TASK_DESTROY ? ", not installed" : "");
    else if (e.kind == SD_RUN)
        plogLine(kLogField, "field: story rule %d: a step of the stage's own\n", rule);
    else if (child)
        plogLine(kLogField, "field: story rule %d: task %d with %d child slots into slot %d\n", rule, child->id,
                 child->childCount, e.slot);
    else
        plogLine(kLogField, "field: story rule %d: no task for slot %d\n", rule, e.slot);
}

void perform(Task* story, int32_t rule, const StoryEffect& e) {
    Task* child = nullptr;
    switch (e.kind) {
        case SD_EVENT: child = FIELDSTG_startEvent(e.arg); break;
        case SD_MAKE: child = e.make(); break;
        case SD_MAKE_ARG: child = e.makeArg(e.arg); break;
        case SD_RUN: e.run(story); break;
        default: return;
    }
    // Traced before the child is kept, since stageKeepChild may destroy the task that trace reads.
    trace(rule, e, child);
    if (e.kind != SD_RUN) stageKeepChild(story, e.slot, child);
}

}  // namespace

// Takes over the child: a taken or out-of-range slot destroys it, so callers must not use the
// pointer afterwards unless they know it was kept. Null is ignored and leaves the slot free.
void stageKeepChild(Task* story, int32_t slot, Task* child) {
    if (!child) return;
    if (slot >= 0 && slot < story->childCount && !story->children[slot]) {
        story->children[slot] = child;
        return;
    }
    plogLine(kLogField, "field: story slot %d is not free; its task is not kept\n", slot);
    destroyTask(child);
}

void stageRunStory(Task* task, Task** children, const StoryRule* rules, int32_t count) {
    // The unsigned compare returns for states 1 to 3; state 0 wraps to a huge value and goes on.
    if ((uint32_t)(task->state - 1) <= 2) return;
    (void)children;
    bool chainRan = false;
    for (int32_t i = 0; i < count; i++) {
        const StoryRule& r = rules[i];
        // A rule without isElse opens a new chain, and at most one rule of a chain runs. With A,
        // else B, else C: if A fails and B holds, C is skipped untested.
        if (!r.isElse) chainRan = false;
        if (chainRan || !ruleHolds(r)) continue;
        chainRan = true;
        // Effects run before the next rule is tested, so a progress change made here is seen by
        // later rules.
        for (const StoryEffect& e : r.then) perform(task, i, e);
    }
    task->nextState(task);
}

// Actions apply in table order, so a later progress value replaces an earlier one.
void stageRunEnd(const StoryAction* actions, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        if (actions[i].code == STORY_SET_PROGRESS) {
            GAME.progress = actions[i].value;
            if (plogOn(kLogField, PLOG_TRACE))
                plogLine(kLogField, "field: an event's end sets the story to step %d\n", GAME.progress);
        } else {
            FLAGS_00.applyAction((uint16_t)actions[i].code, (uint16_t)actions[i].value);
        }
    }
}

void stageBindEnds(const StoryEnd* ends, int32_t count) {
    FieldEvent* events = FIELDSTG_state.events;
    if (!events) return;
    // Limits the walk to the records known at this address, in case the -1 end mark is not reached
    // first.
    const size_t bound = fieldDataRecordsAt(events, sizeof(FieldEvent));
    // Ranges include both ends, and there is no early exit: where two ranges cover an id, the
    // later one wins.
    for (size_t i = 0; i < bound && events[i].id != -1; i++)
        for (int32_t k = 0; k < count; k++)
            if (events[i].id >= ends[k].first && events[i].id <= ends[k].last) events[i].end = ends[k].end;
}

void stageCreateSpots(Task* story, const StageEffectSpot* spots, int32_t count, int32_t withKind2, int32_t first) {
    for (int32_t i = 0; i < count; i++) {
        if (spots[i].kind != 0 && !(spots[i].kind == 2 && withKind2)) continue;
        StageEffect* e = stageCreateEffect(spots[i].x, spots[i].y, spots[i].frame, TASK_ID_PAD);
        // The slot follows the spot's index, and skipped spots leave theirs empty: with first 2,
        // spot 3 goes to slot 5 whatever came before it.
        stageKeepChild(story, first + i, e ? &e->task : nullptr);
    }
}

namespace {

template <typename Fn>
void eachObject(Fn fn) {
    StageTile* objects = FIELDSTG_state.objects;
    if (!objects) return;
    const size_t bound = fieldDataRecordsAt(objects, sizeof(StageTile));
    // A margin of 0 ends the list, so an object must have another margin to be reached.
    for (size_t i = 0; i < bound && objects[i].margin != 0; i++) fn(objects[i]);
}

}  // namespace

void stageSetObjectCycles(int32_t anim, int32_t cycle) {
    eachObject([&](StageTile& t) {
        if (t.anim == anim) t.cycle = (uint8_t)cycle;
    });
}

void stageHideObjects(int32_t anim) {
    eachObject([&](StageTile& t) {
        if (t.anim == anim) t.visible = 0;
    });
}
