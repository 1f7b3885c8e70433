// The battle set-up and outcome records; their one home, whichever mode
// fills or reads them.
#include "shared/battle_records.h"

#include <cstring>

namespace {

void clearGauges() { std::memset(BATTLE_SETUP.gauges, 0, sizeof BATTLE_SETUP.gauges); }

}  // namespace

// Random battles are on from the start: nothing in the game turns them on,
// and with them off no battle area would ever start a battle.
BattleSetup BATTLE_SETUP = {1, 0, 0, 0, 0, 0, {}, 0, 0, {}, 0, 0, clearGauges, {}};
BattleResult BATTLE_RESULT = {};
