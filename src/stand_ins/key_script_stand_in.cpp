#include "stand_ins/key_script_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void padCardPlayRun() { standInNote("padCardPlayRun"); }
void padBattlePlayRun() { standInNote("padBattlePlayRun"); }
void padBattleAutoRun() { standInNote("padBattleAutoRun"); }
void padFieldAutoRun() { standInNote("padFieldAutoRun"); }
void padFieldWalkRun() { standInNote("padFieldWalkRun"); }
void padFieldBattlesRun() { standInNote("padFieldBattlesRun"); }
void pcHarnessState(const char* tag) { standInNote("pcHarnessState %s", tag); }
