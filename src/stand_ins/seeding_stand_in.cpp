/*
 * Seeds no items and no techs: both calls return at once.
 */
#include "stand_ins/seeding_stand_in.h"

void pcSeedItems() {}
void pcSeedTechs() {}
