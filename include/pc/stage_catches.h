// What a patched stage gives the field's own fishing, hidden-spot and
// trigger code: catch lists per gauge slot and fishing cell, hidden-spot
// prize lists, and slot rectangles. Each hook answers 0 when the mods have
// nothing for the case, so the game's own behaviour runs.
#pragma once

#include <cstdint>


struct SdStage;
struct SdCatchList;

// Called by the field at every stage start, after the stage's start
// function: empties the slot areas and catch lists, then runs the patch step
// the boot installed (none before it does).
void pcStagePatchHook();
void pcSetStagePatchRun(void (*run)());

// One slot's rectangle in pixels; facing 0-7, or -1 for any.
struct PcSlotArea {
    int32_t index, x, y, w, h, facing;
};
enum { PC_SLOT_AREAS_MAX = 64 };

// Empties the slot-area list; adds one area while it holds fewer than 64.
void pcSlotAreasClear();
void pcSlotAreaAdd(const PcSlotArea& area);
int32_t pcSlotAreaCount();

void pcCatchesClear();
// Moves the stage's fishing, default fishing and prize lists into the held ones.
void pcCatchesTake(SdStage* s);
// Plays one weighted catch: 1 when a battle was started, else 0.
int32_t pcCatchPlay(const SdCatchList* list, const char* label);

void pcFishingBegin(int32_t slot);
// 0: the game's own catch runs; 1 a battle started; 2 an item or nothing.
int32_t pcFishingCatch(int32_t cell);
int32_t pcSpotPrize(int32_t rare);
int32_t pcSlotAreaAt(int32_t x, int32_t y, int32_t* index, int32_t* facing);
// The automation probe: 1 while a fishing slot waits for its gauge game
// (its other probe, pcSlotAreaHeld of pc/pad_players.h, reads the area
// the player was last found in).
int32_t pcFishingWaiting();
