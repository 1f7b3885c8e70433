#include "stand_ins/sound_stand_in.h"

#include "kit_record.h"

void standInSsInit() { kitRecord("SsInit"); }

void standInSoundInit() { kitRecord("SOUND.init"); }

void standInSoundUpdateLoading() { kitRecord("SOUND.updateLoading"); }

void sndXaSetSource(SndXaSourceFn read, void* handle) {}
void sndXaArm(int32_t sector) {}
void sndXaStart() {}
void sndXaStop() {}
void sndXaSetPcm(int channels, SndXaPcmFn read) {}
