/*
 * Gives movies a fixed gain of 1000 permille, a factor of 1.
 */
#include "stand_ins/snd_volume_stand_in.h"

int standInMovieGainPermille() { return 1000; }
