/*
 * Records the sound's code in hexadecimal, so 26 is noted as 0x1A, and plays nothing.
 */
#include "stand_ins/sound_front_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void standInPlaySound(int32_t code) { standInNote("playSound 0x%X", (unsigned)code); }
