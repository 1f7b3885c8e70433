/*
 * Records the item guard's install call and installs nothing.
 */
#include "stand_ins/text_fit_stand_in.h"
#include "stand_ins/stand_in_calls.h"

void pcItemGuardInstall() { standInNote("pcItemGuardInstall"); }
