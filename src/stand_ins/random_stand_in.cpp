/*
 * Ignores the random table it is given, without reading it.
 */
#include "stand_ins/random_stand_in.h"

void randomInstallTable(const uint16_t* table4096) {}
