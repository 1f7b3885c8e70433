// Stand-in for the XA audio stream: it plays nothing.
#pragma once

#include <cstdint>

typedef int (*SndXaSourceFn)(void* handle, int32_t sector, uint8_t* buf2352);
typedef int (*SndXaPcmFn)(void* ctx, int16_t* pcm, int frames);

void sndXaSetSource(SndXaSourceFn read, void* handle);
void sndXaArm(int32_t sector);
void sndXaStart();
void sndXaStop();
void sndXaSetPcm(int channels, SndXaPcmFn read);
void sndXaUseOpenAl();
void sndXaTick();
