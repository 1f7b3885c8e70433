#include "stand_ins/card_options_stand_in.h"

namespace {

int32_t (*computerPlay)(CardBattle* battle, CardScreen* screen) = nullptr;

}  // namespace

int32_t CARDGAME_pickComputerCard(CardBattle* battle, CardScreen* screen) {
    return computerPlay ? computerPlay(battle, screen) : 0;
}

void standInSetComputerPlay(int32_t (*pick)(CardBattle* battle, CardScreen* screen)) { computerPlay = pick; }

void CARDGAME_startPileEffect(CardBattle*, CardScreen*, int32_t, int32_t, int32_t) {}
int32_t CARDGAME_stepPileEffect(CardBattle*, CardScreen*, int32_t, int32_t, int32_t) { return 1; }

void CARDGAME_startPickTableCard(CardBattle*, CardScreen*, int32_t) {}
int32_t CARDGAME_pickTableCard(CardBattle*, CardScreen*) { return 1; }
void CARDGAME_startViewTable(CardBattle*, CardScreen*) {}
int32_t CARDGAME_viewTable(CardBattle*, CardScreen*) { return 1; }
