// Stand-ins for the battle's later pieces, until each is built: the
// entrance, form change, hit effects, battle scripts and the battle test.
// Each notes its call and answers "none": a task creator gives no task (so
// whoever waits on it goes on at once). The issue that builds a piece removes
// its lines here.
#pragma once

#include <cstdint>

#include "battle/battle_mode/battle.h"
#include "battle/battle_mode/battle_script.h"

// The entrance the enemy turn and the switches start.
Task* FIGHTSTG_startEntrance(int32_t fighter, int32_t side, int32_t weak);

// Sequences the turn loop and the timed effects start.
Task* FIGHTSTG_startVaskrelChange(int32_t id, int32_t blast);
Task* FIGHTSTG_startCameraTurn();
Task* FIGHTSTG_startHitEffect(int32_t result, int32_t unused);
// A battle script: a bare script task that ends on its first frame, so its
// creator can fill the fields and whoever waits on it goes on.
BattleScript* FIGHTSTG_createBattleScript();

// The battle test.
Task* WFIGHTTS_start();

