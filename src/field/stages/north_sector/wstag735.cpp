// Stage 735: its launch pads.
#include "field/stage.h"
#include "field/stage_objects.h"

namespace {

const StageEffectSpot kPads[] = {
    {36, 0, 332, 612}, {28, 0, 236, 436}, {28, 0, 380, 460}, {28, 0, 444, 652}, {28, 0, 540, 700},
    {28, 0, 684, 724}, {28, 0, 812, 756}, {28, 0, 908, 756}, {28, 0, 1020, 700}, {20, 0, 940, 68},
};


}  // namespace

STAGE_MODULE_PADS(735, kPads)
