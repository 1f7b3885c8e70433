#include "stand_ins/tuning_stand_in.h"

void pcConfigLoad(const char* dataDir) {}
