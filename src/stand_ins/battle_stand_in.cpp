/*
 * Gives the shared fighter cache its storage, with no code to fill it.
 */
#include "stand_ins/battle_stand_in.h"

FighterCache FIGHTSTG_fighterCache;
