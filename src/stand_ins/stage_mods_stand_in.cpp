/*
 * Records the patch, fishing and prize calls and answers that nothing was found, caught or won.
 */
#include "stand_ins/stage_mods_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void pcStagePatchHook() { standInNote("pcStagePatchHook"); }
ActorImage* pcFollowerImage(int32_t character) { return nullptr; }
// Characters follow on from 3, so partner 2 gives 5; the range is not checked here.
int32_t pcPartnerFollowerCharacter(int32_t partner) { return 3 + partner; }
// index and facing are left unwritten along with the 0.
int32_t pcSlotAreaAt(int32_t x, int32_t y, int32_t* index, int32_t* facing) { return 0; }
void pcFishingBegin(int32_t slot) { standInNote("pcFishingBegin %d", slot); }
int32_t pcFishingWaiting() { return 0; }

int32_t pcFishingCatch(int32_t cell) {
    standInNote("pcFishingCatch %d", cell);
    return 0;
}

int32_t pcSpotPrize(int32_t rare) {
    standInNote("pcSpotPrize %d", rare);
    return 0;
}
