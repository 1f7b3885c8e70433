// Stand-in for the sound library and the engine's sound front, until they
// exist.
#pragma once

#include <cstdint>

void standInSsInit();
void standInSoundInit();
void standInSoundUpdateLoading();

// The XA audio player: it plays nothing.

typedef int (*SndXaSourceFn)(void* handle, int32_t sector, uint8_t* buf2352);
typedef int (*SndXaPcmFn)(void* ctx, int16_t* pcm, int frames);

void sndXaSetSource(SndXaSourceFn read, void* handle);
void sndXaArm(int32_t sector);
void sndXaStart();
void sndXaStop();
void sndXaSetPcm(int channels, SndXaPcmFn read);
