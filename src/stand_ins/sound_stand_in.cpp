/*
 * Records the sound start-up and loading calls by name and opens no device.
 */
#include "stand_ins/sound_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void standInSsInit() { standInNote("SsInit"); }

void standInSoundInit() { standInNote("SOUND.init"); }

void standInSoundUpdateLoading() { standInNote("SOUND.updateLoading"); }
