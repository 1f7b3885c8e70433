// The gym's tables as patchable tables: the trainings of each gym, the gains
// and losses a training rolls, and what an intensity costs. They are applied
// on every entry of the gym, after its data is restored.
#pragma once

#include <cstdint>

#include "pc/table_mods.h"

TmTable gameTableGymTrainings();
TmTable gameTableGymStatGains();
TmTable gameTableGymStatLosses();
TmTable gameTableGymResistGains();
TmTable gameTableGymHpMpGains();
TmTable gameTableGymIntensityCosts();

// Registers the group's tables and forgets which were logged: the number registered.
int gameTablesRegisterGym();
// Applies them; changed rows are logged once per run per table.
void gameTablesApplyGym();
// The name of an entry of the gym text file, for the reference file's labels.
void gameTablesSetTrainingNames(const char* (*name)(int32_t entry));
