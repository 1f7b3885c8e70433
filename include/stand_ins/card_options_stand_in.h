// Stand-in for the table view and pick until they are built: a table pick is
// cancelled and the table view closes at once.
#pragma once

#include <cstdint>

struct CardBattle;
struct CardScreen;

// The table pick (0 running, 1 cancelled, 2 chosen) and the table view (1
// when closed).
void CARDGAME_startPickTableCard(CardBattle* battle, CardScreen* screen, int32_t mode);
int32_t CARDGAME_pickTableCard(CardBattle* battle, CardScreen* screen);
void CARDGAME_startViewTable(CardBattle* battle, CardScreen* screen);
int32_t CARDGAME_viewTable(CardBattle* battle, CardScreen* screen);
