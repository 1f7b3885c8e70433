// The key-script harness's automatic players: the press timing they share,
// the card pilot and the forced endings of duels and battles, and the check
// that a menu's pointer is a live heap block before it is read.
#pragma once

#include <cstdint>

struct CardBattle;
struct MenuCursor;

enum {
    PAD_AUTO_HOLD = 3,
    PAD_AUTO_REST = 8,
    PAD_CARD_SAME_LIMIT = 3,  // the fourth Cross under one signature becomes Triangle
    PAD_CARD_ELIGIBLE = 41,
    PAD_CARD_ROW = 6,
    PAD_CARD_PLAY_END = 60,
    PAD_BATTLE_PLAY_END = 120,
};

// Shared press timing: phase 0 free, 1 a key held, 2 resting.
extern int padAutoPhase, padAutoTimer, padAutoActions;
// Battle pilot: 1 after the technique menu found nothing usable; the turns of
// the key script's battle plan taken so far.
extern int padAutoNoTech, padBattlePlanAt;
// Card pilot.
extern uint32_t padCardSig;
extern int padCardSame, padCardFrame;
// Forced endings (frames in the duel or battle).
extern int padCardPlayIn, padCardPlayWent, padBattlePlayIn;

// Runs the press timing one frame; 1 when a new press may be made.
int padAutoTimerRun();
// Holds `bit` through the injected button and counts one action.
void padAutoPress(uint16_t bit);

// 1 when p is the data of a live heap block; otherwise a line on standard
// error and 0 (0 without a line for null).
int padBlockLive(const void* p);

// 1 when the cursor is a live block and not locked.
int padCursorUsable(const MenuCursor* cursor);
// The battle decision over the battle's menu tasks: the reason, with the
// key's name in *key; null for none. The highest rank wins, the first found
// among equal ranks.
const char* padAutoDecide(const char** key);

// The live duel task, or null.
CardBattle* padCardBattle();
// The card decision: the reason, with the key's name in *key; null for none.
const char* padCardDecide(const char** key);
const char* padCardPickHand(CardBattle* b, int count, const char* fallback);
const char* padCardPickRow(CardBattle* b, int row);

void padCardPlayRun();
void padBattlePlayRun();
void padBattleAutoRun();

// Field player, route walker and area battles.
extern int padFieldAutoMode, padAskDown;
extern int padWalkIdx, padWalkWait, padWalkStill, padWalkFrames, padWalkDone, padWalkQuiet, padWalkLastX, padWalkLastY;
extern int padFieldBattlesMode, padFieldBattlesSince;

void padFieldAutoRun();
void padFieldWalkRun();
void padFieldBattlesRun();
// 1 when the player stands more than 11 pixels (either axis) from the last
// search press, noting the place; 1 without a player.
int padSearchNew();

// Field probes. pcFieldPlayer: 0 without a player actor, else 1 with its
// position in pixels, the map's cell under it and its facing.
int pcFieldPlayer(int* x, int* y, int* cell, int* facing);
// 1 when a hidden spot lies near the tile the player faces.
int pcSpotFaced();
// The mod slot area the player stands in, -1 none.
int pcSlotAreaHeld();
// The harness state line on "stages" (trace level) with the tag.
void pcHarnessState(const char* tag);

// Forgets every player's state (tests); the field players' part alone.
void padPlayersReset();
void padFieldPlayersReset();
