// The battle's rules: the chance rolls and the number formulas (damage,
// healing, boosts, the technique gauge and costs) reached through the slots
// of FIGHTSTG_battleFuncs, with the helpers they share. Stats come through
// the `computeStats` slot into the two stat buffers: the acting fighter in
// stats[0], the fighter acted on in stats[1].
#pragma once

#include <cstdint>

#include "battle/battle_mode/battle.h"
#include "engine/content.h"

extern const int32_t FIGHTSTG_opposedElements[9];
extern const int16_t FIGHTSTG_boostStats[4];

// Elements with a resistance, a boost and looks: codes 2-8.
inline bool rulesElement(int32_t element) { return element >= 2 && element <= 8; }
// A divisor of 0 counts as 1.
int32_t rulesDivisor(int32_t v);
// The resistance to an element (2-8) as a divisor.
int32_t rulesResist(const BattleStats* t, int32_t element);
const TechData* rulesTech(int32_t tech);
// Both active fighters: the acting side's into stats[0], the other's into stats[1].
void rulesPair(uint8_t side, BattleStats** a, BattleStats** t);
// One side's active fighter into stats[1].
BattleStats* rulesTarget(uint8_t side);

int32_t FIGHTSTG_rollCritical(uint8_t side, int32_t tech);
int32_t FIGHTSTG_rollMagicCritical(uint8_t side, int32_t tech);
int32_t FIGHTSTG_rollHit(uint8_t side, int32_t tech);
int32_t FIGHTSTG_rollMagicHit(uint8_t side, int32_t tech);
int32_t FIGHTSTG_rollPoison(uint8_t side, int32_t tech);
int32_t FIGHTSTG_rollParalysis(uint8_t side, int32_t tech);
int32_t FIGHTSTG_rollConfusion(uint8_t side, int32_t tech);
int32_t FIGHTSTG_rollSleep(uint8_t side, int32_t tech);
int32_t FIGHTSTG_rollKnockOut(uint8_t side, int32_t tech);
int32_t FIGHTSTG_rollSteal(uint8_t side, int32_t tech);
int32_t FIGHTSTG_rollDrain(uint8_t side, int32_t tech);
int32_t FIGHTSTG_rollDevaskvolve(uint8_t side, int32_t tech);
int32_t FIGHTSTG_rollStatusRaise(uint8_t side, int32_t tech);
int32_t FIGHTSTG_rollNoSwitch(uint8_t side, int32_t tech);
int32_t FIGHTSTG_rollNoVaskvolve(uint8_t side, int32_t tech);
int32_t FIGHTSTG_rollCounter(uint8_t side, int32_t damage);
int32_t FIGHTSTG_testRunAway(uint8_t side);
int32_t FIGHTSTG_testWakeUp(uint8_t side, int32_t damage);
int32_t FIGHTSTG_testConfusion(uint8_t side);
int32_t FIGHTSTG_testParalysis(uint8_t side);

int32_t FIGHTSTG_getElementBoost(int32_t value, int32_t element);
int32_t FIGHTSTG_adjustDamage(uint8_t side, int32_t tech, int32_t base);
int32_t FIGHTSTG_computeDamage(uint8_t side, int32_t tech);
int32_t FIGHTSTG_computeMagicDamage(uint8_t side, int32_t tech);
int32_t FIGHTSTG_computeCounterDamage(uint8_t side, int32_t tech, int32_t value);
int32_t FIGHTSTG_getDamage(const int32_t* args);
int32_t FIGHTSTG_computeHeal(uint8_t side, int32_t tech);
int32_t FIGHTSTG_getHeal(uint8_t side, int32_t slot, int32_t big);
void FIGHTSTG_changeBoost(uint8_t side, int32_t slot, int32_t kind, int32_t percent);
int32_t FIGHTSTG_getGaugeGain(int32_t damage);
int32_t FIGHTSTG_getTechCost(uint8_t side, int32_t tech);
