// Stand-in for the option cards' pile effects and the table view and pick
// until they are built: a pile effect does nothing and ends at once, a table
// pick is cancelled and the table view closes at once.
#pragma once

#include <cstdint>

struct CardBattle;
struct CardScreen;

// The pile effect steps (30-42, 62-73): start and per frame (1 when done).
void CARDGAME_startPileEffect(CardBattle* battle, CardScreen* screen, int32_t id, int32_t side, int32_t other);
int32_t CARDGAME_stepPileEffect(CardBattle* battle, CardScreen* screen, int32_t id, int32_t side, int32_t other);

// The table pick (0 running, 1 cancelled, 2 chosen) and the table view (1
// when closed).
void CARDGAME_startPickTableCard(CardBattle* battle, CardScreen* screen, int32_t mode);
int32_t CARDGAME_pickTableCard(CardBattle* battle, CardScreen* screen);
void CARDGAME_startViewTable(CardBattle* battle, CardScreen* screen);
int32_t CARDGAME_viewTable(CardBattle* battle, CardScreen* screen);
