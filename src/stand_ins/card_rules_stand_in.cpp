/*
 * Passes card battles to a replaceable hook and returns its result. With no hook, or after null is
 * set, the result is 0.
 */
#include "stand_ins/card_rules_stand_in.h"

namespace {

int32_t (*runHook)(CardBattle* battle, CardBattleItems* items) = nullptr;

}  // namespace

int32_t CARDGAME_runBattle(CardBattle* battle, CardBattleItems* items) {
    return runHook ? runHook(battle, items) : 0;
}

void standInSetCardBattleRun(int32_t (*run)(CardBattle* battle, CardBattleItems* items)) { runHook = run; }
