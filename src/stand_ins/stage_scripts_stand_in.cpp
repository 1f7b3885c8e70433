/*
 * Does nothing on the wanderer's updates, so its task state stays put.
 */
#include "stand_ins/stage_scripts_stand_in.h"

void WSTAG460_updateWanderer(Task* task, Task** children) {}
