// Stand-in for presentation, captures and the art dump until they exist.
#pragma once

#include "pc/boot.h"

void pcBootPresentInit(int frames, const char* shot);
void pcBootMultiCaptureInit(const int32_t* indices, int count);
void pcBootArtInit(int frame, const PcArtRegion* regions, int count);
