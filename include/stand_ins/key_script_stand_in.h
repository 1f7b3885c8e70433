// Stand-in for the harness's automatic players and its state log, until
// they exist: each player is only noted, and the state log writes nothing.
#pragma once

void padCardPlayRun();
void padBattlePlayRun();
void padBattleAutoRun();
void padFieldAutoRun();
void padFieldWalkRun();
void padFieldBattlesRun();
void pcHarnessState(const char* tag);
