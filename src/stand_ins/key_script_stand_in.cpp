#include "stand_ins/key_script_stand_in.h"

void pcBootPadRootTask(Task* task) {}

#include "stand_ins/stand_in_calls.h"

void padSettleSnapshot() { standInNote("padSettleSnapshot"); }
void padPrint() { standInNote("padPrint"); }
void padWarpFire() { standInNote("padWarpFire"); }
void padBattleFire() { standInNote("padBattleFire"); }
void padModeFire() { standInNote("padModeFire"); }
void padControlsFire() { standInNote("padControlsFire"); }
void padRunScript() { standInNote("padRunScript"); }
void padBattleScheduleRun() { standInNote("padBattleScheduleRun"); }
void padCardPlayRun() { standInNote("padCardPlayRun"); }
void padBattlePlayRun() { standInNote("padBattlePlayRun"); }
void padBattleAutoRun() { standInNote("padBattleAutoRun"); }
void padFieldAutoRun() { standInNote("padFieldAutoRun"); }
void padFieldWalkRun() { standInNote("padFieldWalkRun"); }
void padFieldBattlesRun() { standInNote("padFieldBattlesRun"); }
void padUntilRun() { standInNote("padUntilRun"); }
int keyScriptArmed() { return 0; }
int keyScriptWarpSet() { return 0; }
int keyScriptRunning() { return 0; }
int keyScriptTextTap() { return 0; }
void keyScriptArmBattle() { standInNote("keyScriptArmBattle"); }
