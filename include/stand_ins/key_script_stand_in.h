// Stand-in for the harness's players not built yet and its state log: the
// field players are only noted, and the
// state log writes nothing.
#pragma once

void padFieldAutoRun();
void padFieldWalkRun();
void padFieldBattlesRun();
void pcHarnessState(const char* tag);
