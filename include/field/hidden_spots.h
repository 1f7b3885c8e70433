// Hidden spots: the stage's marker objects, one of which hides a prize. A
// search plays the search effect and the spot's animation, and either finds
// the prize (a battle, or a stage mod's prize) and moves it on, or shows a
// hint in the corner that tells by its look and blinking how far it is.
#pragma once

#include <cstdint>

#include "engine/gfx.h"
#include "engine/task.h"

struct HiddenSpot {
    int32_t frame;   // the sprite frame its map object shows
    int32_t object;  // index of its map object in the stage's list
    Vec2 pos;        // pixels
    int32_t hasPrize;
};

struct HiddenSpots {
    Task task;
    int32_t count;
    HiddenSpot* entries;
    int32_t selected;
    int32_t forEvent;
    Vec2 pos;  // the spot holding the prize
};

enum HiddenSpotsChild { SPOTS_CHILD_EFFECT = 0, SPOTS_CHILD_HINT = 1, SPOTS_CHILDREN = 2 };

struct SpotEffect {
    Task task;
    int32_t x, y, dir;
    int32_t frame;
    const uint8_t* anim;  // (frame, duration) pairs, 255 ends
};

struct SpotHint {
    Task task;
    int32_t time;   // frames shown
    int32_t speed;  // frames per palette step
    int32_t frame;
    Vec2 from, to;
};

enum {
    TASK_ID_HIDDEN_SPOTS = 11,
    SPOT_REACH = 10,
    SPOT_FRAME = 56,
    EVENT_SPOT_X = 999,
    EVENT_SEARCHER = 283,
    SPOT_FILE = 971,
    HINT_TIME = 120,
};

extern const uint8_t FIELDSTG_spotAnim[];
extern const uint8_t FIELDSTG_dirAnims[8][14];
extern const int32_t FIELDSTG_dirDepths[8];

Task* FIELDSTG_createHiddenSpots(int32_t count);
void FIELDSTG_updateHiddenSpots(Task* task, Task** children);
HiddenSpots* FIELDSTG_findHiddenSpot(const Vec2* pos, int32_t select);
// Puts the spots task in a state (the player's search sets 2); nothing
// without the task.
void FIELDSTG_setHiddenSpotsState(int32_t state);
void FIELDSTG_searchEventSpot();
void FIELDSTG_hidePrize(HiddenSpots* spots);
Task* FIELDSTG_createSpotEffect(int32_t forEvent);
void FIELDSTG_updateSpotEffect(Task* task, Task** children);
void FIELDSTG_drawSpotEffect(void* effect, Layer* layer, int32_t param);
Task* FIELDSTG_createSpotHint(const Vec2* from, const Vec2* to);
void FIELDSTG_showSpotHint(Task* task, Task** children);
