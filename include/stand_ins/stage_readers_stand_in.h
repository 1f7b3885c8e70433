// Stand-in for the readers of a stage's live tables until the stage patch
// hook brings them: they read nothing, so a stage record gets no actors,
// slots, events or battles from them.
#pragma once

#include <cstdint>

struct FieldState;
struct SdStage;

void pcStageReadActors(const FieldState* state, SdStage* stage, int withText, int32_t* highestImage);
void pcStageReadSlots(const FieldState* state, SdStage* stage);
void pcStageReadEvents(const FieldState* state, SdStage* stage);
void pcStageReadBattles(const FieldState* state, SdStage* stage);
