// The normal battle's turn loop: one event popped at a time and run by its
// handler state on the battle task; the player's commands, knock-outs and the
// enemies that follow, the timed effects, and the battle's end with its
// outcome and next mode. Also the technique start's rules the sequences call
// around it: idle motions, the technique gauge, damage limits, the kind-6 hit
// count and the kind-4 technique record.
#pragma once

#include <cstdint>

#include "battle/battle_mode/battle.h"
#include "battle/battle_mode/message.h"
#include "battle/battle_mode/sequences.h"
#include "battle/normal_battle/setup.h"
#include "engine/fade.h"
#include "engine/task.h"
#include "shared/menu_kit.h"

enum {
    PLAYER_TURN_TASK_ID = 14,
    MODELS_TASK_ID = 20,
    TURN_LOOP_STATES = 27,
    MOTION_WON = 13,
    WIN_SOUND = 0x6004001E,
    LOSS_SOUND = 0x60040008,
    CONFUSION_MUSIC = 0x60040000,
    MODE_REPORT = 0x1400,
    MODE_FINAL_WIN = 0x0E0B,
    MODE_GAME_OVER = 0x0E00,
    LAST_ENEMY_TECH_ROW = 439,
    LAST_ENEMY_TECH_SOURCE = 442,
};

// The player turn controller's choice, read by the turn loop once the
// controller stops choosing.
struct PlayerTurn {
    Task task;
    int32_t command;
    int32_t switchLine;
    int32_t result;
    int32_t action;  // 0 attack, 1 run, 2 form, 3 item, 4 technique, 5 switch, 6 pair, -1 lost
    int32_t arg;
    int32_t vaskrel;
    int32_t pairTech;
};

typedef void (*TurnHandler)(Task* menu, Task** children);
extern const TurnHandler WFIGHTMN_states[TURN_LOOP_STATES];

// 1 while the player turn controller has a menu open; without a controller
// nobody is choosing.
int32_t FIGHTSTG_isPlayerChoosing();

void WFIGHTMN_runTurnLoop(Task* menu, Task** children);
void WFIGHTMN_runTurn(Task* menu, Task** children);
void WFIGHTMN_switchConfusionMusic(Task* menu);

void WFIGHTMN_runCommand(Task* menu, Task** children);
void WFIGHTMN_vaskvolve(Task* menu, Task** children);
void WFIGHTMN_tag(Task* menu, Task** children);
void WFIGHTMN_pairTech(Task* menu, Task** children);
void WFIGHTMN_endBattle(Task* menu, Task** children);
void WFIGHTMN_runAway(Task* menu, Task** children);
void WFIGHTMN_runConfusedCommand(Task* menu, Task** children);
void WFIGHTMN_knockOut(Task* menu, Task** children);
void WFIGHTMN_showWon(Task* menu, Task** children);
void WFIGHTMN_bringLastEnemy(Task* menu, Task** children);
void WFIGHTMN_restoreEnemy(Task* menu, Task** children);

void WFIGHTMN_endAutoRecover(Task* menu, Task** children);
void WFIGHTMN_recover(Task* menu, Task** children);
void WFIGHTMN_clearField(Task* menu, Task** children);
void WFIGHTMN_takeDamage(Task* menu, Task** children);
void WFIGHTMN_cureStatus(Task* menu, Task** children);
void WFIGHTMN_endBoost(Task* menu, Task** children);
void WFIGHTMN_endRestriction(Task* menu, Task** children);
void WFIGHTMN_blast(Task* menu, Task** children);
void WFIGHTMN_endBlast(Task* menu, Task** children);
void WFIGHTMN_endSpecial(Task* menu, Task** children);
void WFIGHTMN_vaskdevolve(Task* menu, Task** children);
void WFIGHTMN_cancelBlast();
// The blast tier of a partner level: 0-4.
int32_t WFIGHTMN_blastTier(int32_t level);

// The technique's animation: the battle script with its script, look, stage
// and hit results; the idle motions of both sides from the damage.
Task* WFIGHTMN_startTech(uint8_t side, int32_t tech);
int32_t WFIGHTMN_setIdleMotion(uint8_t side, int32_t damage);
void WFIGHTMN_chargeGauge(uint8_t side, int32_t damage);
int32_t WFIGHTMN_limitDamage(uint8_t side, int32_t damage, int32_t hits);
void WFIGHTMN_countHit(uint8_t side, int32_t damage);
void WFIGHTMN_endWeakness(uint8_t side);
void WFIGHTMN_recordTech(uint8_t side, int32_t tech);

// The battle's copy of the menu kit: its fader darkens the won picture.
extern const MenuKitCopy FIGHTSTG_kit;
ScreenFade* FIGHTSTG_createFader();

// Shared by the handlers: the message box in the children's task slot shown
// with a type and values; waiting for the child.
void WFIGHTMN_message(Task** children, int32_t type, int32_t d0, int32_t d1 = 0, int32_t d2 = 0);
inline bool WFIGHTMN_childBusy(Task** children) { return children[MENU_TASK] != nullptr; }
// The popped event the handler runs.
QueuedEvent& WFIGHTMN_currentEvent();
