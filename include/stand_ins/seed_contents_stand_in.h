// Stand-in for the game contents that seeding touches (items, partners with
// their entries and slots, creatures, techniques, the battle report's stat
// raise and level curve) until they exist: SEED_CONTENT_OPS of pc/boot_seed.h
// reaches only the game's own item counts; every other seed is reported and
// dropped.
#pragma once

#include "pc/boot_seed.h"
