// Hidden spots: the markers among the stage's map objects become spots, one
// of them holds the prize (kept while the player re-enters the same stage);
// a search plays its effect and the spot's animation, then finds the prize
// (a battle or a stage mod's prize, and the prize moves on) or shows a hint
// of how far away it lies.
#include "field/hidden_spots.h"

#include <cstdint>
#include <cstdlib>

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "field/encounters.h"
#include "field/field_actors.h"
#include "field/field_data.h"
#include "field/field_mode.h"
#include "pc/stage_catches.h"

namespace {

const int32_t SEARCH_SOUND = (int32_t)0x80045C44u;

enum {
    PAIR_END = 255,
    DECISION = 128,
    LAST_WAIT = 19,
    RARE_ABOVE = 101,
    RARE_BATTLE = 6,
    COMMON_BATTLE = 3,
    HINT_BACK_FRAME = 79,
    HINT_X = 248,
    HINT_Y = 168,
    NEAR = 127,
    FAR = 255,
    PALETTE_ROWS = 10,
};

HiddenSpots* spotsOf(Task* t) { return reinterpret_cast<HiddenSpots*>(t); }
// With no such task the cast passes the null on, and callers test for it.
HiddenSpots* findSpots() { return spotsOf(TASK_REGISTRY.funcs.find(TASK_ID_HIDDEN_SPOTS, -1, -1)); }

// One step along (frame, duration) pairs with the task's step as the pair
// and its counter as the time: the new pair's frame, 0 while the pair lasts,
// or -1 at the end.
int32_t stepPairs(Task* t, const uint8_t* pairs) {
    t->counter += GFX.funcs.getFrameTime();
    const int32_t duration = pairs[2 * t->step + 1];
    // The counter has to exceed the duration, and what is left over carries into the next pair.
    // With pairs (0, 0), (57, 6) at frame time 1, the first call returns 57, five calls return 0,
    // and the next returns the third pair's frame. One call moves at most one pair on.
    if (t->counter <= duration) return 0;
    t->counter -= duration;
    t->step++;
    // Callers must stop after -1: the step now stands on the end mark, and another call would run
    // past the table. Both callers change their task's state at that point.
    return pairs[2 * t->step] == PAIR_END ? -1 : pairs[2 * t->step];
}

// One static drawer serves the effect and the hint, so layer, texture and scrolling are set anew
// on each call. A caller must draw before the other one asks for it.
SpriteDrawer* drawer(Layer* layer, int32_t depth, int32_t texX, int32_t follow) {
    static SpriteDrawer d;
    static bool ready = false;
    if (!ready) initSpriteDrawer(&d);
    ready = true;
    d.bind(&d);
    SPRITE_DRAWER->setLayer(layer, depth);
    SPRITE_DRAWER->setTexture(texX, 256);
    SPRITE_DRAWER->setFollowScroll(follow);
    return SPRITE_DRAWER;
}

void animateSpots(HiddenSpots* s) {
    Task* t = &s->task;
    const int32_t frame = stepPairs(t, FIELDSTG_spotAnim);
    if (frame < 0) {
        // The end of the animation also ends the search: TASK_RUNNING is the idle state, and a new
        // search may begin.
        t->setState(t, TASK_RUNNING);
        return;
    }
    HiddenSpot& selected = s->entries[s->selected];
    if (frame > 0) selected.frame = frame;
    StageTile* objects = FIELDSTG_state.objects;
    if (!objects) return;
    for (int32_t i = 0; i < s->count; i++) {
        HiddenSpot& spot = s->entries[i];
        // The frame is written into the stage's own object list through the index saved by
        // collectSpots. Spots other than the selected one are held at SPOT_FRAME.
        if (spot.frame) objects[spot.object].frame = (uint8_t)(i == s->selected ? spot.frame : SPOT_FRAME);
    }
}

void decide(HiddenSpots* s, Task** children) {
    // A search started by an event shows only the effect and the animation; it gives neither prize
    // nor hint.
    if (s->forEvent) return;
    HiddenSpot& spot = s->entries[s->selected];
    if (spot.hasPrize) {
        // The mask gives 0 to 127, and 102 to 127 are rare: 26 of 128, about one in five. The
        // battle starts only if no mod handled the prize.
        const bool rare = (RANDOM.next() & 127) > RARE_ABOVE;
        if (pcSpotPrize(rare) == 0) FIELDSTG_battleFuncs.startEventBattle(rare ? RARE_BATTLE : COMMON_BATTLE);
        FIELDSTG_hidePrize(s);
        return;
    }
    // A hint still showing from an earlier search is removed first. The slot is emptied before the
    // task is destroyed, so it does not keep a pointer to it.
    if (Task* old = children[SPOTS_CHILD_HINT]) {
        children[SPOTS_CHILD_HINT] = nullptr;
        old->destroy(old);
    }
    // s->pos is where the prize lies, spot.pos where the player searched.
    children[SPOTS_CHILD_HINT] = FIELDSTG_createSpotHint(&s->pos, &spot.pos);
}

// Called on each update while the task is in TASK_LEAVING. The substate is a timer until the
// decision: at frame time 1 it runs 1, 3, 5 up to 21, and the twelfth call decides. The value 128
// then marks the decision as made, while the animation plays on. A further search needs the
// substate back at 0.
void search(HiddenSpots* s, Task** children) {
    Task* t = &s->task;
    if (t->substate == 0) {
        children[SPOTS_CHILD_EFFECT] = FIELDSTG_createSpotEffect(s->forEvent);
        t->substate = 1;
    } else if (t->substate <= LAST_WAIT) {
        t->substate += GFX.funcs.getFrameTime() + 1;
    } else if (t->substate != DECISION) {
        decide(s, children);
        t->setSubstate(t, DECISION);
    }
    animateSpots(s);
}

// The map objects up to the first whose y is 0, within the installed list.
int32_t collectSpots(HiddenSpots* s) {
    const StageTile* objects = FIELDSTG_state.objects;
    if (!objects) return 0;
    const size_t limit = fieldDataRecordsAt(objects, sizeof(StageTile));
    int32_t found = 0;
    // s->count still holds the number of entries allocated here, and so caps the search; the
    // caller then replaces it with the number found.
    for (size_t i = 0; i < limit && objects[i].y != 0 && found < s->count; i++) {
        if (objects[i].anim != MAP_OBJECT_MARKER) continue;
        s->entries[found++] = HiddenSpot{SPOT_FRAME, (int32_t)i, Vec2{objects[i].x, objects[i].y}, 0};
    }
    return found;
}

}  // namespace

const uint8_t FIELDSTG_spotAnim[] = {0, 0, 57, 6, 58, 4, 59, 4, 60, 8, 61, 8, 62, 8, 63, 10, 64, 8, 56, 8, PAIR_END, 0};

// Seven pairs, filling the 14 bytes of a row. The leading frame 0 lasts 8, during which nothing is
// drawn; then f to f + 4 show for 4 each, so DIR_ANIM(91) plays 91 to 95.
#define DIR_ANIM(f) {0, 8, f, 4, f + 1, 4, f + 2, 4, f + 3, 4, f + 4, 4, PAIR_END, 0}
const uint8_t FIELDSTG_dirAnims[8][14] = {DIR_ANIM(91), DIR_ANIM(86), DIR_ANIM(81), DIR_ANIM(76),
                                          DIR_ANIM(71), DIR_ANIM(20), DIR_ANIM(25), DIR_ANIM(30)};
#undef DIR_ANIM

// Added to the searcher's y as the sorting key, so the effect sorts one step to either side of an
// actor standing at that y.
const int32_t FIELDSTG_dirDepths[8] = {1, 1, 1, -1, -1, -1, 1, 1};

// The count is an upper limit for the markers. If memory runs out or no marker is found, the task
// is still returned but with a count of 0, and searches then do nothing.
Task* FIELDSTG_createHiddenSpots(int32_t count) {
    if (count <= 0) return nullptr;
    Task* task = createTaskWithId(FIELDSTG_updateHiddenSpots, sizeof(HiddenSpots), SPOTS_CHILDREN * (int32_t)sizeof(Task*),
                                  TASK_ID_HIDDEN_SPOTS);
    HiddenSpots* s = spotsOf(task);
    if (!s) return nullptr;
    s->count = count;
    s->entries = static_cast<HiddenSpot*>(HEAP.alloc(count * (int32_t)sizeof(HiddenSpot), HEAP_TAG_MODE));
    s->count = s->entries ? collectSpots(s) : 0;
    if (s->count == 0) return task;
    // The prize stays where it was while the same stage is entered again,
    // unless the stage now has fewer spots than the kept one.
    if (GAME.clearTempFlags || GAME.prizeSpot < 0 || GAME.prizeSpot >= s->count) {
        FIELDSTG_hidePrize(s);
    } else {
        // The index comes from an earlier visit, so it is used only after the range check above;
        // pos has to be set with it, as the hints measure from there.
        s->entries[GAME.prizeSpot].hasPrize = 1;
        s->pos = s->entries[GAME.prizeSpot].pos;
    }
    return task;
}

// The states have their own meaning here: TASK_RUNNING is idle, and TASK_LEAVING is a search in
// progress, which animateSpots turns back into TASK_RUNNING.
void FIELDSTG_updateHiddenSpots(Task* task, Task** children) {
    HiddenSpots* s = spotsOf(task);
    switch (task->state) {
        case TASK_FIRST:
            FILE_CACHE.request(SPOT_FILE);
            task->setState(task, TASK_RUNNING);
            return;
        case TASK_LEAVING:
            if (s->count > 0) search(s, children);
            return;
        case TASK_DESTROY:
            if (s->entries) HEAP.free(s->entries);
            // Cleared so that another update in this state does not free the block twice.
            s->entries = nullptr;
            return;
        default: return;
    }
}

// Returns the task, not the spot, when some spot lies within SPOT_REACH on both axes, edges
// included; the first match wins. With select nonzero that spot also becomes the one to search, as
// a player's search. Starting it is a separate call to FIELDSTG_setHiddenSpotsState.
HiddenSpots* FIELDSTG_findHiddenSpot(const Vec2* pos, int32_t select) {
    HiddenSpots* s = findSpots();
    if (!s) return nullptr;
    for (int32_t i = 0; i < s->count; i++) {
        const Vec2& p = s->entries[i].pos;
        const int32_t dx = p.x - pos->x, dy = p.y - pos->y;
        if (dx < -SPOT_REACH || dx > SPOT_REACH || dy < -SPOT_REACH || dy > SPOT_REACH) continue;
        if (select) {
            s->selected = i;
            s->forEvent = 0;
        }
        return s;
    }
    return nullptr;
}

void FIELDSTG_setHiddenSpotsState(int32_t state) {
    if (HiddenSpots* s = findSpots()) s->task.setState(&s->task, state);
}

void FIELDSTG_searchEventSpot() {
    HiddenSpots* s = findSpots();
    if (!s) return;
    bool found = false;
    for (int32_t i = 0; i < s->count; i++)
        if (s->entries[i].pos.x > EVENT_SPOT_X) {
            s->selected = i;
            s->forEvent = 1;
            found = true;
        }
    // Without an event spot there is nothing to search.
    if (found) s->task.setState(&s->task, TASK_LEAVING);
}

// The early return also keeps the remainder below from dividing by zero. The index is kept in GAME
// so that it outlives this task, and pos is updated for the hints. With several spots the same one
// can be drawn again.
void FIELDSTG_hidePrize(HiddenSpots* s) {
    if (s->count <= 0) return;
    GAME.prizeSpot = RANDOM.next() % s->count;
    s->entries[GAME.prizeSpot].hasPrize = 1;
    s->pos = s->entries[GAME.prizeSpot].pos;
}

Task* FIELDSTG_createSpotEffect(int32_t forEvent) {
    Task* t = createTask(FIELDSTG_updateSpotEffect, sizeof(SpotEffect), 0);
    if (t) t->key1 = forEvent;  // whom to follow, until the searcher is found
    return t;
}

void FIELDSTG_updateSpotEffect(Task* task, Task** children) {
    SpotEffect* e = reinterpret_cast<SpotEffect*>(task);
    if (task->state == TASK_FIRST) {
        Task* searcher = task->key1 ? TASK_REGISTRY.funcs.find(TASK_ID_ACTOR, EVENT_SEARCHER, -1)
                                    : TASK_REGISTRY.funcs.find(TASK_ID_ACTOR, -1, ACTOR_PLAYER);
        // The task stays in TASK_FIRST and looks again on the next update. Once the searcher is
        // found, its place and direction are copied, so the effect does not follow later movement.
        if (!searcher) return;
        const Actor* a = reinterpret_cast<const Actor*>(searcher);
        e->x = a->tile.x;
        e->y = a->tile.y;
        // The mask keeps the direction within the eight rows of FIELDSTG_dirAnims and
        // FIELDSTG_dirDepths.
        e->dir = a->dir & 7;
        e->anim = FIELDSTG_dirAnims[e->dir];
        task->setState(task, TASK_RUNNING);
        SOUND.playSound(SEARCH_SOUND);
    }
    if (task->state != TASK_RUNNING) return;
    const int32_t frame = stepPairs(task, e->anim);
    if (frame < 0) {
        task->setState(task, TASK_DESTROY);
        return;
    }
    if (frame > 0) e->frame = frame;
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    // Queued again on each update, and only once a nonzero frame has come up.
    if (e->frame && layer) layer->addSortedCallback(layer, FIELDSTG_drawSpotEffect, e, e->y + FIELDSTG_dirDepths[e->dir], 0);
}

void FIELDSTG_drawSpotEffect(void* effect, Layer* layer, int32_t) {
    const SpotEffect* e = static_cast<const SpotEffect*>(effect);
    // Drawing happens through the layer's callback, apart from the update, so the state is checked
    // again here.
    if (e->task.state != TASK_RUNNING) return;
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(FIELD_COMMON_FILE, 0));
    if (sheet) drawer(layer, 4, 512, 1)->draw(sheet, e->frame, e->x, e->y);
}

Task* FIELDSTG_createSpotHint(const Vec2* from, const Vec2* to) {
    SpotHint* h = reinterpret_cast<SpotHint*>(createTask(FIELDSTG_showSpotHint, sizeof(SpotHint), 0));
    if (!h) return nullptr;
    h->from = *from;
    h->to = *to;
    return &h->task;
}

void FIELDSTG_showSpotHint(Task* task, Task** children) {
    SpotHint* h = reinterpret_cast<SpotHint*>(task);
    if (task->state == TASK_FIRST) {
        const int32_t dx = std::abs(h->from.x - h->to.x), dy = std::abs(h->from.y - h->to.y);
        // Near needs both axes within 127; far needs just one above 255. Distances of 100 and 200
        // fall in the middle, 100 and 300 are far. A smaller speed value means faster blinking.
        if (dx <= NEAR && dy <= NEAR)
            h->speed = 3, h->frame = 82;
        else if (dx > FAR || dy > FAR)
            h->speed = 12, h->frame = 80;
        else
            h->speed = 6, h->frame = 81;
        task->setState(task, TASK_RUNNING);
    }
    if (task->state != TASK_RUNNING) return;
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(FIELD_COMMON_FILE, 1));
    if (layer && sheet) {
        SpriteDrawer* d = drawer(layer, 0, 576, 0);
        // The speed is the time each palette row lasts: near runs through the ten rows in 30, far
        // in 120. At time 50 a near hint shows row 50 / 3 % 10 = 6.
        d->setClutRow(h->time / h->speed % PALETTE_ROWS);
        d->draw(sheet, h->frame, HINT_X, HINT_Y);
        d->draw(sheet, HINT_BACK_FRAME, HINT_X, HINT_Y);
    }
    // Time runs on even when the layer or sheet is not there, so the hint ends on schedule either
    // way.
    h->time += GFX.funcs.getFrameTime();
    if (h->time >= HINT_TIME) task->setState(task, TASK_DESTROY);
}
