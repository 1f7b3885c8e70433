// Stand-in for the key-script harness, until it exists: it keeps no root.
#pragma once

#include "engine/task.h"

void pcBootPadRootTask(Task* task);

// The harness's per-frame steps: each only noted, none armed.
void padSettleSnapshot();
void padPrint();
void padWarpFire();
void padBattleFire();
void padModeFire();
void padControlsFire();
void padRunScript();
void padBattleScheduleRun();
void padCardPlayRun();
void padBattlePlayRun();
void padBattleAutoRun();
void padFieldAutoRun();
void padFieldWalkRun();
void padFieldBattlesRun();
void padUntilRun();
// Switches of the command line's key script: none given.
int keyScriptArmed();
int keyScriptWarpSet();
int keyScriptRunning();
int keyScriptTextTap();
// Arms the harness's scheduled battle.
void keyScriptArmBattle();
