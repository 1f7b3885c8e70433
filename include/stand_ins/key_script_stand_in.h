// Stand-in for the harness's players not built yet and its state log: the
// battle decision answers none, the field players are only noted, and the
// state log writes nothing.
#pragma once

const char* padAutoDecide(const char** key);
void padFieldAutoRun();
void padFieldWalkRun();
void padFieldBattlesRun();
void pcHarnessState(const char* tag);
