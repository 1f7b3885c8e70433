// Stand-in for the card battle's rules until they are built: no opponent is
// read (decks stay empty) and the match never ends by itself, unless a test
// installs an answer for the end of the match.
#pragma once

#include <cstdint>

struct CardBattle;
struct CardBattleItems;

// Reads the opponent's row (deck, level, prize): nothing yet.
void CARDGAME_loadOpponent(CardBattle* battle);
// One frame of the match; nonzero when the match has ended.
int32_t CARDGAME_runBattle(CardBattle* battle, CardBattleItems* items);
// The play check: may the card of `slot` be chosen now with these points?
// Not yet: no card can be played.
int32_t CARDGAME_canPlayCard(CardBattle* battle, const uint8_t* points, int32_t slot);
// Tests decide when the match ends (null: never).
void standInSetCardBattleRun(int32_t (*run)(CardBattle* battle, CardBattleItems* items));
// Tests answer the play check (null: never playable).
void standInSetCardPlayCheck(int32_t (*check)(CardBattle* battle, const uint8_t* points, int32_t slot));
