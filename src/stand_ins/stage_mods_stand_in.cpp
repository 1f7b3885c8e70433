#include "stand_ins/stage_mods_stand_in.h"

#include "engine/conditions.h"
#include "stand_ins/stand_in_calls.h"

enum { DEFAULT_FALLBACK_MODE = 541 };

int msIsModMode(int32_t mode) { return mode >= 0x0300 && mode <= 0x03FF ? 1 : 0; }

int32_t pcModCheck(uint16_t code, uint16_t value) {
    standInNote("pcModCheck 0x%04X %u", code, value);
    return 0;
}
void pcModApply(uint16_t code, uint16_t value) { standInNote("pcModApply 0x%04X %u", code, value); }
void pcActorIconSignal(int32_t found) { standInNote("pcActorIconSignal %d", found); }
int32_t pcModeAsOriginal(int32_t mode) { return msIsModMode(mode) ? DEFAULT_FALLBACK_MODE : mode; }
size_t msEncodeSaved(uint8_t*, size_t, uint8_t*, size_t) { return 0; }
int msRestoreSaved(uint8_t*, size_t, const uint8_t*, size_t) { return 0; }

int32_t pcModStagePick(int32_t mode, FieldState* state) { return 0; }
void pcStagePatchHook() { standInNote("pcStagePatchHook"); }
void pcFieldMarkVisited(int32_t mode) { FLAGS_00.applyAction((uint16_t)(mode + 0x1E00), 1); }
int32_t pcFieldBannerShow(int32_t mode) { return 1; }
int32_t pcFieldBannerEntries(int32_t mode, int32_t* area, int32_t* place) { return 0; }
void pcStageWarpPoll() {}
const void* stageModTim(int32_t firstSector, int32_t tile, const void* tim) { return nullptr; }
ActorImage* pcFollowerImage(int32_t character) { return nullptr; }
int32_t pcPartnerFollowerCharacter(int32_t partner) { return 3 + partner; }
int32_t pcActionsAsk(const CodePair* list) { return 0; }
int32_t pcAskTake() { return 0; }
void pcAskAnswered(int32_t answer) { standInNote("pcAskAnswered %d", answer); }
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
