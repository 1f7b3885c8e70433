/*
 * Records the calls that draw and disable the video picture, and draws nothing.
 */
#include "stand_ins/movie_picture_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void hostVideoDraw() { standInNote("hostVideoDraw"); }
void hostVideoDisable() { standInNote("hostVideoDisable"); }
