// Stand-in for the stage mods, until they exist.
#pragma once

#include <cstddef>
#include <cstdint>

void pcActorIconSignal(int32_t found);
// The game stage a mode stands for: with no stage mod installed no stage
// holds a mod mode, so every mod mode stands for the default fallback stage.
int32_t pcModeAsOriginal(int32_t mode);

// The field's hooks, with the game's own answers: no stage is a mod's, no
// patch is installed; a game stage is marked visited through its action code
// and shows its banner.
struct FieldState;
int32_t pcModStagePick(int32_t mode, FieldState* state);
void pcStagePatchHook();
void pcFieldMarkVisited(int32_t mode);
int32_t pcFieldBannerShow(int32_t mode);
int32_t pcFieldBannerEntries(int32_t mode, int32_t* area, int32_t* place);

// No stage mod defines slot areas or catch lists: no point lies in an area,
// and a fishing slot is remembered by no one.
int32_t pcSlotAreaAt(int32_t x, int32_t y, int32_t* index, int32_t* facing);
void pcFishingBegin(int32_t slot);
// 1 while a fishing slot waits for its gauge game: never.
int32_t pcFishingWaiting();
// With no stage mod handling fishing catches or hidden-spot prizes, the game's
// own battles follow: both answer 0.
int32_t pcFishingCatch(int32_t cell);
int32_t pcSpotPrize(int32_t rare);
