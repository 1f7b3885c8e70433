/*
 * Records the configuration load with its folder, or "(null)" without one.
 */
#include "stand_ins/tuning_stand_in.h"
#include "stand_ins/stand_in_calls.h"

void pcConfigLoad(const char* dataDir) { standInNote("pcConfigLoad %s", dataDir ? dataDir : "(null)"); }
