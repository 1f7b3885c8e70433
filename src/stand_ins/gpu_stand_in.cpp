/*
 * Returns -1 for every read and leaves the pixel buffer unwritten.
 */
#include "stand_ins/gpu_stand_in.h"

int standInReadVram(int, int, int, int, uint16_t*) { return -1; }
