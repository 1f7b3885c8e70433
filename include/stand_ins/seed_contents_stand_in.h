// Stand-in for the game contents that seeding touches (items, partners with
// their entries and slots, creatures, techniques, the battle report's stat
// raise and level curve) until they exist: SEED_CONTENT_OPS of pc/boot_seed.h
// is defined over nothing, so every seed is reported and dropped.
#pragma once

#include "pc/boot_seed.h"
