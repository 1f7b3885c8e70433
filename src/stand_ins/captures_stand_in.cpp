/*
 * Notes each capture setup call by name and drops its arguments, so no shot, index or region is
 * kept.
 */
#include "stand_ins/captures_stand_in.h"
#include "stand_ins/stand_in_calls.h"

void pcBootPresentInit(int frames, const char* shot) { standInNote("pcBootPresentInit"); }
void pcBootMultiCaptureInit(const int32_t* indices, int count) { standInNote("pcBootMultiCaptureInit"); }
void pcBootArtInit(int frame, const PcArtRegion* regions, int count) { standInNote("pcBootArtInit"); }
