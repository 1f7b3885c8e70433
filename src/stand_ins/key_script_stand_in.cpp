/*
 * Notes each key script call; none of them presses a button or changes any state.
 */
#include "stand_ins/key_script_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void padFieldAutoRun() { standInNote("padFieldAutoRun"); }
void padFieldWalkRun() { standInNote("padFieldWalkRun"); }
void padFieldBattlesRun() { standInNote("padFieldBattlesRun"); }
void pcHarnessState(const char* tag) { standInNote("pcHarnessState %s", tag); }
