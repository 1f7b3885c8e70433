/*
 * Records the per-frame stage banner call and draws nothing.
 */
#include "stand_ins/tweaks_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void stageBannerFrame() { standInNote("stageBannerFrame"); }
