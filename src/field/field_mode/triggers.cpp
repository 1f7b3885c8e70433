// Trigger slots: every frame the player's place is looked up in the stage's
// trigger layer (or a stage mod's areas); instant slots act at once, the
// others are offered with a balloon and set off by the confirm press.
#include "engine/conditions.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "field/field_data.h"
#include "field/field_events.h"
#include "field/field_map.h"
#include "pc/stage_catches.h"

namespace {

// A trigger cell is one byte with the slot index in the low five bits and the facing in the top
// three: 0x85 means slot 5, facing 4.
enum { ANY_FACING = 4, LEAVE_DELAY = 60, ACTION_SUBSTATES = 4, CELL_INDEX = 0x1F, CELL_FACING_SHIFT = 5 };
enum TriggerStep { IDLE = 0, OFFERED = 1, SET_OFF = 2 };

Triggers* triggersOf(Task* task) { return reinterpret_cast<Triggers*>(task); }

// Reads the slot's fields from arg onwards as a SlotDest, so the layout of the two structures has
// to stay in step.
SlotDest* destOf(StageSlot* s) { return reinterpret_cast<SlotDest*>(&s->arg); }

// The number of slots before the list's type-0 end (within the installed
// list when it is one), so that an index naming the end slot is that slot
// and one past it is none.
int32_t lastIndex(const StageSlot* list) {
    const size_t count = fieldDataRecordsAt(list, sizeof(StageSlot));
    int32_t n = 0;
    while ((size_t)n < count && list[n].type != SLOT_NONE) n++;
    // For an empty list this gives -1, so FIELDSTG_findTrigger rejects each index.
    if ((size_t)n == count) n--;  // no end slot installed: the last one closes the list
    return n;
}

// Types that ignore which way the player looks. The range test depends on the order of the slot
// type values between SLOT_EVENT and SLOT_TIMED_LEAVE.
bool anyDirection(int32_t type) { return type == SLOT_DEPTH || type == SLOT_MAP_LEVEL || (type >= SLOT_EVENT && type <= SLOT_TIMED_LEAVE); }

// Two pairs of code and value, and both must hold. A pair with SLOT_NO_CONDITION passes, so a slot
// with neither filled is open.
bool conditionsHold(const StageSlot* s) {
    for (int i = 0; i < 2; i++) {
        const uint16_t code = s->conditions[2 * i], value = s->conditions[2 * i + 1];
        if (code != SLOT_NO_CONDITION && FLAGS_00.checkCondition(code, value) == 0) return false;
    }
    return true;
}

// The instant types; answers whether the slot was one.
bool actAtOnce(Triggers* t, Task** children) {
    // Since FIELDSTG_offerTrigger answers 0 after an instant slot, the trigger task stays in IDLE
    // and the slot acts again on each update while the player stands on it.
    StageSlot* s = t->entry;
    Actor* a = t->actor;
    switch (s->type) {
        case SLOT_DEPTH:
            a->depth = s->arg;
            GAME.playerDepth = s->arg;
            return true;
        case SLOT_MAP_LEVEL: FIELDSTG_map.setMap(s->arg); return true;
        case SLOT_EVENT:
            // The check keeps a running event from being started again on the next update. The
            // slot still counts as handled, so no balloon appears.
            if (!children[TRIGGER_CHILD_SCRIPT]) children[TRIGGER_CHILD_SCRIPT] = FIELDSTG_startEvent(s->arg);
            return true;
        case SLOT_SLIDE_START: a->startSlide(a, t->dir); return true;
        case SLOT_SLIDE_STOP: a->stopSlide(a); return true;
        case SLOT_LAUNCH: a->launch(a, destOf(s)); return true;
        default: return false;
    }
}

}  // namespace

// Row is the trigger's facing, column the player's direction. A 1 stands for the same direction or
// one step to either side, wrapping around: facing 0 accepts 7, 0 and 1.
const uint8_t FIELDSTG_nearDirs[8][8] = {
    {1, 1, 0, 0, 0, 0, 0, 1}, {1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 0, 0, 0}, {0, 0, 1, 1, 1, 0, 0, 0},
    {0, 0, 0, 1, 1, 1, 0, 0}, {0, 0, 0, 0, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 1, 1, 1}, {1, 0, 0, 0, 0, 0, 1, 1},
};

int32_t FIELDSTG_slotBalloonAnim(int32_t type, int32_t facing) {
    switch (type) {
        case SLOT_GAUGE: return 5;
        case SLOT_DROP: return 4;
        case SLOT_CLIMB_UP:
        case SLOT_CLIMB_DOWN: return 2;
        // Facing 4 has its own icon. Otherwise two neighbouring facings share one: 0 and 1 give 6,
        // 2 and 3 give 7, 6 and 7 give 9.
        case SLOT_EXIT: return facing == 4 ? 10 : 6 + (facing & 7) / 2;
        default: return 0;
    }
}

Task* FIELDSTG_createTriggers(int32_t sheetEntry, StageSlot* slots) {
    Task* task = createTask(FIELDSTG_updateTriggers, sizeof(Triggers), TRIGGER_CHILDREN * (int32_t)sizeof(Task*));
    if (task) triggersOf(task)->sheetEntry = sheetEntry;
    return task;
}

// Answers whether the player stands on a slot and faces it well enough, and leaves index, facing
// and entry in t for the offer and the set-off. Conditions are not tested here.
int32_t FIELDSTG_findTrigger(Triggers* t) {
    const StageSlot* list = t->entries;
    Actor* a = t->actor;
    if (!list || !a) return 0;
    int32_t index = 0, facing = 0;
    bool areaAnyDir = false;
    if (pcSlotAreaAt(a->pos.x / 256, a->pos.y / 256, &index, &facing)) {
        // A negative facing means any direction. It becomes 4 for the later steps, so the flag has
        // to remember it, or the facing table would be applied as if 4 were meant.
        areaAnyDir = facing < 0;
        if (facing < 0) facing = ANY_FACING;
    } else {
        const int32_t cell = FIELDSTG_map.getCell(TRIGGER_LEVEL, &a->tile) & 0xFF;
        // A zero cell means no trigger, so slot 0 can only be reached from a cell with a facing
        // other than 0, or from an area.
        if (cell == 0) return 0;
        index = cell & CELL_INDEX;
        facing = cell >> CELL_FACING_SHIFT;
    }
    // Checked before t->entry is set, so the entry never points outside the list.
    if (index < 0 || index > lastIndex(list)) return 0;
    t->index = index;
    t->dir = facing;
    t->entry = t->entries + index;
    const int32_t type = t->entry->type;
    if (type == SLOT_OFF) return 0;
    if (anyDirection(type) || areaAnyDir) return 1;
    return FIELDSTG_nearDirs[facing & 7][a->dir & 7];
}

// Conditions come first, so a closed slot neither acts nor shows a balloon. Answering 0 keeps the
// task in IDLE, and 1 moves it to OFFERED.
int32_t FIELDSTG_offerTrigger(Triggers* t, Task** children) {
    if (!conditionsHold(t->entry)) return 0;
    if (actAtOnce(t, children)) return 0;
    const int32_t anim = FIELDSTG_slotBalloonAnim(t->entry->type, t->dir);
    if (Task* b = children[TRIGGER_CHILD_BALLOON]) {
        // Still closing: open it again with the new icon.
        b->setState(b, TASK_RUNNING);
        b->key2 = anim;
        reinterpret_cast<Balloon*>(b)->frame = 0;
        reinterpret_cast<Balloon*>(b)->time = 0;
    } else {
        children[TRIGGER_CHILD_BALLOON] = FIELDSTG_createBalloon(0, anim, TASK_ID_TRIGGER_BALLOON);
    }
    return 1;
}

// Carries out the slot that the last successful FIELDSTG_findTrigger stored. The caller must have
// had such a hit, as neither entry nor actor is tested.
void FIELDSTG_setOffTrigger(Triggers* t) {
    StageSlot* s = t->entry;
    Actor* a = t->actor;
    const int32_t facing = t->dir;
    switch (s->type) {
        case SLOT_EXIT:
            a->walkInDir(a, facing);
            // Slot places are whole pixels and positions have 256 units to the pixel: an x of 872
            // becomes 223232.
            FIELDSTG_leaveField(s->arg, -1, s->x * 256, s->y * 256, s->dir);
            if (s->hideAnim) FIELDSTG_setObjectsVisible(s->hideAnim, 0);
            GAME.place = s->place;
            GAME.placeArg = s->placeArg;
            return;
        // The height counts in steps of 16 beyond the first: an arg of 5 gives (5 - 1) * 16 = 64.
        case SLOT_CLIMB_UP: a->climbUp(a, facing, s->x, s->y, (s->arg - 1) * 16); return;
        // The climber turns to the direction opposite the diagonal: facing 1 gives 5, and 7 gives
        // 3, as do all other facings.
        case SLOT_CLIMB_DOWN: a->climbDown(a, facing == 1 ? 5 : 3, s->x, s->y, (s->arg - 1) * 16); return;
        case SLOT_DROP: {
            const Vec2 at = {0, 0};
            a->dropDown(a, facing, &at, s->arg * 16);
            return;
        }
        case SLOT_GAUGE: {
            pcFishingBegin(t->index);
            const Vec2 offset = {s->arg, s->x};
            a->playGauge(a, facing, &offset);
            return;
        }
        case SLOT_WARP1: a->warp(a, destOf(s), 1); return;
        case SLOT_WARP0: a->warp(a, destOf(s), 0); return;
        case SLOT_TIMED_LEAVE:
            // The launch starts at once while the field is left only after LEAVE_DELAY, which
            // gives the movement time to be seen.
            a->launch(a, destOf(s));
            FIELDSTG_leaveFieldAfter(s->arg, -1, s->x * 256, s->y * 256, s->dir, LEAVE_DELAY);
            return;
        default: return;
    }
}

void FIELDSTG_updateTriggers(Task* task, Task** children) {
    Triggers* t = triggersOf(task);
    // Fetched on each update, so a slot list swapped in the field state takes effect at once.
    t->entries = FIELDSTG_state.slots;
    switch (task->state) {
        case TASK_FIRST:
            t->actor = reinterpret_cast<Actor*>(TASK_REGISTRY.funcs.find(TASK_ID_ACTOR, -1, 0));
            // Until the player's actor exists the task stays in TASK_FIRST and looks again on the
            // next update.
            if (t->actor) task->setState(task, TASK_RUNNING);
            return;
        case TASK_RUNNING: break;
        default: return;
    }
    // While the field is busy or frozen the step is held as it is, so an open offer is neither
    // closed nor set off.
    if (FIELDSTG_state.busy || FIELDSTG_state.frozen) return;
    switch (task->substate) {
        case IDLE:
            if (FIELDSTG_findTrigger(t) && FIELDSTG_offerTrigger(t, children)) task->setSubstate(task, OFFERED);
            return;
        case OFFERED: {
            Task* balloon = children[TRIGGER_CHILD_BALLOON];
            // Walking off the slot or turning away withdraws the offer. The lookup also refreshes
            // t->entry, so the press below acts on the slot under the player now.
            if (!FIELDSTG_findTrigger(t)) {
                task->setSubstate(task, IDLE);
                if (balloon) balloon->setState(balloon, TASK_LEAVING);
                return;
            }
            if (!(PAD.getPressed(0) & TRIGGER_PRESS)) return;
            if (balloon) balloon->setState(balloon, TASK_DESTROY);
            FIELDSTG_setOffTrigger(t);
            task->setSubstate(task, SET_OFF);
            return;
        }
        case SET_OFF:
            // Waits for the player's action to finish before looking for slots again; otherwise
            // the same slot could be offered in the middle of a climb or warp.
            if (t->actor->task.substate <= ACTION_SUBSTATES) task->setSubstate(task, IDLE);
            return;
        default: return;
    }
}
