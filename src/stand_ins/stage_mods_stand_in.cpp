#include "stand_ins/stage_mods_stand_in.h"

#include "engine/conditions.h"
#include "pc/mod_stages.h"
#include "pc/stage_data.h"
#include "stand_ins/stand_in_calls.h"

void pcActorIconSignal(int32_t found) { standInNote("pcActorIconSignal %d", found); }
int32_t pcModeAsOriginal(int32_t mode) { return msIsModMode(mode) ? MS_FALLBACK_MODE : mode; }

int32_t pcModStagePick(int32_t mode, FieldState* state) { return 0; }
void pcFieldMarkVisited(int32_t mode) { FLAGS_00.applyAction((uint16_t)(mode + 0x1E00), 1); }
int32_t pcFieldBannerShow(int32_t mode) { return 1; }
int32_t pcFieldBannerEntries(int32_t mode, int32_t* area, int32_t* place) { return 0; }
