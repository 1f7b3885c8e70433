#include "stand_ins/stage_mods_stand_in.h"

#include "engine/conditions.h"
#include "pc/mod_stages.h"
#include "stand_ins/stand_in_calls.h"

void pcActorIconSignal(int32_t found) { standInNote("pcActorIconSignal %d", found); }
int32_t pcModeAsOriginal(int32_t mode) { return msIsModMode(mode) ? MS_FALLBACK_MODE : mode; }

int32_t pcModStagePick(int32_t mode, FieldState* state) { return 0; }
void pcStagePatchHook() { standInNote("pcStagePatchHook"); }
void pcFieldMarkVisited(int32_t mode) { FLAGS_00.applyAction((uint16_t)(mode + 0x1E00), 1); }
int32_t pcFieldBannerShow(int32_t mode) { return 1; }
int32_t pcFieldBannerEntries(int32_t mode, int32_t* area, int32_t* place) { return 0; }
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
