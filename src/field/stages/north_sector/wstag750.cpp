// Stage 750: its launch pad.
#include "field/stage.h"
#include "field/stage_objects.h"

namespace {

const StageEffectSpot kPads[] = {
    {28, 0, 108, 324},
};


}  // namespace

STAGE_MODULE_PADS(750, kPads)
