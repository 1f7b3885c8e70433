// A technique's play and its aftermath: the settlement of one use into
// FIGHTSTG_action before anything shows, the follow-up task that inflicts
// and announces what it marked, the technique sequence, the exchanges
// (first technique, counterattack, the last enemy's attack and answer, the
// one-HP turn), the revival of a partner, and the battle item task.
#pragma once

#include <cstdint>

#include "battle/battle_mode/battle.h"
#include "engine/task.h"

enum {
    ACTION_EFFECTS = 40,
    EFFECT_DISPATCH_LAST = 34,
    EFFECT_POISON = 2,
    EFFECT_PARALYSIS = 3,
    EFFECT_CONFUSION = 4,
    EFFECT_SLEEP = 5,
    EFFECT_KNOCK_OUT = 6,
    EFFECT_DRAIN = 8,
    EFFECT_MULTI_HIT = 9,
    EFFECT_ENEMY_ONLY = 10,
    EFFECT_CRITICAL = 11,
    EFFECT_STEAL = 12,
    EFFECT_NO_SWITCH = 13,
    EFFECT_LOWER_ATTACK = 26,
    EFFECT_LOWER_DEFENSE = 27,
    EFFECT_DRAIN_MP = 29,
    EFFECT_DOUBLE_MAGIC = 31,
    EFFECT_RAISE_ONE = 32,
    EFFECT_RAISE_EACH = 33,
    EFFECT_RAISE_ALL = 34,
    EFFECT_END_BATTLE = 35,
    DAMAGE_CAP = 9999,
    ITEM_STOCK_MAX = 99,
};

// ---- Settling a use ----

void FIGHTSTG_startAction(uint8_t side, int32_t tech);
void FIGHTSTG_applyTechEffect();
void FIGHTSTG_tryPoison();
void FIGHTSTG_tryParalysis();
void FIGHTSTG_tryConfusion();
void FIGHTSTG_trySleep();
void FIGHTSTG_tryKnockOut();
void FIGHTSTG_tryDrain();
void FIGHTSTG_rollMultiHit();
void FIGHTSTG_markEnemyOnly();
void FIGHTSTG_markCritical();
void FIGHTSTG_trySteal();
void FIGHTSTG_tryNoSwitch();
void FIGHTSTG_lowerAttack();
void FIGHTSTG_lowerDefense();
void FIGHTSTG_drainMp();
void FIGHTSTG_startDoubleMagic();
void FIGHTSTG_raiseOneStatus();
void FIGHTSTG_raiseEachStatus();
void FIGHTSTG_raiseAllStatus();
void FIGHTSTG_startEndBattle();

// ---- Follow-up events ----

struct ActionEvents {
    Task head;
    uint8_t side;
    int32_t args[3];
};

Task* FIGHTSTG_startActionEvents(int32_t side);
void FIGHTSTG_updateActionEvents(Task* task, Task** children);

// ---- Technique sequence ----

struct TechAction {
    Task head;
    uint8_t side;
    int32_t tech;
    int32_t damage;
    int32_t heal;
    int32_t asleep;
    int32_t lines[8];
};

struct TechBoost {
    int16_t tech;
    int16_t amount;
    int16_t stat;
    int16_t line;
};

extern const TechBoost FIGHTSTG_techBoosts[9];
extern const TechBoost FIGHTSTG_sideBoosts[4];
extern const uint8_t FIGHTSTG_statusTechFlags[4];
extern const int32_t FIGHTSTG_statusTechArgs[4];
extern const int32_t FIGHTSTG_statusTechLines[4];

Task* FIGHTSTG_startTechAction(uint8_t side, int32_t tech);
void FIGHTSTG_updateTechAction(Task* task, Task** children);

// ---- Exchanges ----

struct FirstTech {
    Task head;
    uint8_t side;
    int32_t tech;
    int32_t damage;
    int32_t asleep;
    int32_t lines[8];
};

struct Counterattack {
    Task head;
    int32_t lines[8];
    uint8_t side;
    int32_t received;
    int32_t tech;
    int32_t hit;
    int32_t damage;
    int32_t noKnockOutEvent;
};

struct EnemyAttack {
    Task head;
    int32_t lines[4];
    int32_t resetIdleMotion;
    int32_t tech;
    int32_t kind;
    int32_t noKnockout;
    int32_t asleep;
};

struct OneHpTurn {
    Task head;
    int32_t lines[8];
};

extern const int32_t FIGHTSTG_clearIds[6];

Task* FIGHTSTG_startFirstTech(uint8_t side);
Task* FIGHTSTG_startCounterattack(int32_t side, int32_t received, int32_t noKnockOutEvent);
Task* FIGHTSTG_startEnemyAttack(int32_t kind, int32_t noKnockout);
Task* FIGHTSTG_startOneHpTurn();
void FIGHTSTG_reviveFighter(int32_t tech, int32_t slot);
// Every fallen party fighter back at its full HP, its equipment applied again.
void FIGHTSTG_reviveFallen();
BattleFighter* FIGHTSTG_getActiveFighter(int32_t row);

// ---- Battle items ----

struct BattleItem {
    Task head;
    int32_t lines[8];
    int32_t item;
    int32_t element;
    int32_t damage;
    int32_t lowered;
};

struct ItemScript {
    int16_t item;
    int16_t effect;
    int16_t sound;
};

struct StatusCure {
    int16_t message;
    int16_t flag;
    int16_t item;
};

extern const ItemScript FIGHTSTG_itemScripts[16];
extern const StatusCure FIGHTSTG_itemCures[4];

Task* FIGHTSTG_startItem(int32_t item);
void FIGHTSTG_updateItem(Task* task, Task** children);
int32_t FIGHTSTG_runItemScript(Task* task, Task** children);

// ---- Shared by the sequences ----

// A new message box in `slot`, shown with a type and d0-d2 kept in `lines`.
void FIGHTSTG_say(Task** slot, int32_t* lines, int32_t type, int32_t d0, int32_t d1 = 0, int32_t d2 = 0);
// Closes a message box at once, before it shows (none: nothing).
void FIGHTSTG_closeAtOnce(Task* box);
// Wakes a sleeping fighter: message 7 {43, side, slot}, its sleep bit off and
// its pending sleep-end event freed.
void FIGHTSTG_wakeUp(Task** slot, int32_t* lines, uint8_t side);
// Frees the queued event at `index` (-1: none).
void FIGHTSTG_freeEvent(int32_t index);
