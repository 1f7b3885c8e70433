// Stage 815: its launch pads.
#include "field/stage.h"
#include "field/stage_objects.h"

namespace {

const StageEffectSpot kPads[] = {
    {60, 0, 792, 166}, {60, 0, 1016, 278}, {60, 0, 168, 622}, {60, 0, 392, 734}, {44, 0, 1016, 710},
};


}  // namespace

STAGE_MODULE_PADS(815, kPads)
