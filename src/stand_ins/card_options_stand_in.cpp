/*
 * Starting a table pick or view does nothing, and both polls return 1 at once.
 */
#include "stand_ins/card_options_stand_in.h"

void CARDGAME_startPickTableCard(CardBattle*, CardScreen*, int32_t) {}
int32_t CARDGAME_pickTableCard(CardBattle*, CardScreen*) { return 1; }
void CARDGAME_startViewTable(CardBattle*, CardScreen*) {}
int32_t CARDGAME_viewTable(CardBattle*, CardScreen*) { return 1; }
