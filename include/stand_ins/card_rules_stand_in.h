// Stand-in for the card battle's match flow until it is built: the match
// never ends by itself, unless a test installs an answer for the end of the
// match.
#pragma once

#include <cstdint>

struct CardBattle;
struct CardBattleItems;

// One frame of the match; nonzero when the match has ended.
int32_t CARDGAME_runBattle(CardBattle* battle, CardBattleItems* items);
// Tests decide when the match ends (null: never).
void standInSetCardBattleRun(int32_t (*run)(CardBattle* battle, CardBattleItems* items));
