/*
 * Accepts the four stage reading calls and leaves the stage and the output pointer untouched.
 */
#include "stand_ins/stage_readers_stand_in.h"

void pcStageReadActors(const FieldState*, SdStage*, int, int32_t*) {}
void pcStageReadSlots(const FieldState*, SdStage*) {}
void pcStageReadEvents(const FieldState*, SdStage*) {}
void pcStageReadBattles(const FieldState*, SdStage*) {}
