#include "stand_ins/card_rules_stand_in.h"

namespace {

int32_t (*runHook)(CardBattle* battle, CardBattleItems* items) = nullptr;
int32_t (*playCheck)(CardBattle* battle, const uint8_t* points, int32_t slot) = nullptr;

}  // namespace

void CARDGAME_loadOpponent(CardBattle*) {}

int32_t CARDGAME_runBattle(CardBattle* battle, CardBattleItems* items) {
    return runHook ? runHook(battle, items) : 0;
}

void standInSetCardBattleRun(int32_t (*run)(CardBattle* battle, CardBattleItems* items)) { runHook = run; }

int32_t CARDGAME_canPlayCard(CardBattle* battle, const uint8_t* points, int32_t slot) {
    return playCheck ? playCheck(battle, points, slot) : 0;
}

void standInSetCardPlayCheck(int32_t (*check)(CardBattle* battle, const uint8_t* points, int32_t slot)) {
    playCheck = check;
}
