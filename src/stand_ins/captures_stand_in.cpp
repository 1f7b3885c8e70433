#include "stand_ins/captures_stand_in.h"

void pcBootPresentInit(int frames, const char* shot) {}
void pcBootMultiCaptureInit(const int32_t* indices, int count) {}
void pcBootArtInit(int frame, const PcArtRegion* regions, int count) {}
