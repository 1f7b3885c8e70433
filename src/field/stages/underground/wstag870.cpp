// Stage 870: its exits lead on by the way the player came in.
#include "field/stage.h"
#include "field/stage_story.h"

STAGE_MODULE_PLACES(870)
