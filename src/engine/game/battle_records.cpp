// The battle set-up and outcome records; their one home, whichever mode
// fills or reads them.
#include "shared/battle_records.h"

#include <cstring>

namespace {

void clearGauges() { std::memset(BATTLE_SETUP.gauges, 0, sizeof BATTLE_SETUP.gauges); }

}  // namespace

BattleSetup BATTLE_SETUP = {0, 0, 0, 0, 0, 0, {}, 0, 0, {}, 0, 0, clearGauges, {}};
BattleResult BATTLE_RESULT = {};
