// Stand-in for the stage mods, until they exist.
#pragma once

#include <cstddef>
#include <cstdint>

// The field's patch hook with the game's own answer: no patch is installed.
void pcStagePatchHook();

// The follower hooks with the game's answers: no added follower has its own
// image; a game partner p follows as field character 3 + p.
struct ActorImage;
ActorImage* pcFollowerImage(int32_t character);
int32_t pcPartnerFollowerCharacter(int32_t partner);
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
