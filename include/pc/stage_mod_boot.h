// The run-time side of stage mods the boot installs: the answers about stages and encounters it
// puts in the loader's host record, the runner of port actions, the field's
// frame poll that carries out their request, the preset of mod variables,
// and the start-up step that installs stage mods.
#pragma once

#include <cstdint>

int pcStageExists(int number);
int pcStageWarpMode(int number);
int pcStageModeOf(int number);
// The first language's text file of a stage of the game, as the installed
// data (or the few rows the game knows) give its setup; -1 for a stage
// without a row, or one whose setup is not a row's.
int pcStageTextFile(int number);
int pcStageEnvResolve(void* ud, const char* kind, const char* name);
int pcEncounterOk(int row);
int pcEncounterByName(const char* name);
const char* pcEncounterName(int row);

void pcActRun(int kind, const int32_t a[4]);
// Called by the field task on every running frame, before its own update.
void pcStageWarpPoll();
// QZK_MODVAR, applied once per run at the first patched stage start.
void pcModVarsPreset();
// Lets the next patched stage start apply QZK_MODVAR again, as a new run would.
void pcModVarsPresetRearm();
// Sets the variables a QZK_MODVAR value lists (the parser of the preset).
void pcModVarsApply(const char* value);

void pcInstallStageMods();
