// The rules the technique and exchange sequences call around a technique's
// animation: idle motions from the damage, the partner's technique gauge,
// the damage limits of the special battle kinds, the hit count that weakens
// the last enemy and the technique record of the final battle.
#include "battle/normal_battle/turn_loop.h"

#include "engine/game_state.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "shared/battle_records.h"
#include "battle/battle_mode/model.h"
#include "battle/battle_mode/battle_script.h"

namespace {

// The gauge runs from 0 to 1000, and the third counted hit weakens the last enemy.
enum { GAUGE_FULL = 1000, WEAKEN_HITS = 3 };

}  // namespace

// Callers pass damage that is not yet taken from the HP, and a heal as a negative number. The weak
// motion starts at a quarter of the maximum: with maxHp 400, hp 150 and damage 50, 100 >= 100
// gives 1. In kind 6 the enemy follows s.weakened instead and the result is 1 whatever the damage.
int32_t WFIGHTMN_setIdleMotion(uint8_t side, int32_t damage) {
    const BattleState& s = FIGHTSTG_battle.state;
    if (s.kind == 6 && side != SIDE_PLAYER) {
        FIGHTSTG_setModelIdleMotion(battleModels(), SIDE_ENEMY, s.weakened);
        return 1;
    }
    const BattleFighter* f = battleActive(side);
    const int32_t weak = f->maxHp / 4 >= f->hp - damage ? 1 : 0;
    FIGHTSTG_setModelIdleMotion(battleModels(), side ? SIDE_ENEMY : SIDE_PLAYER, weak);
    return weak;
}

void WFIGHTMN_chargeGauge(uint8_t side, int32_t damage) {
    if (side == SIDE_PLAYER || damage == 0) return;
    const BattleFighter* f = battleActive(SIDE_PLAYER);
    // A partner in its blast form is temporary, so its gauge stands still until
    // WFIGHTMN_cancelBlast clears it.
    if (f->hp <= 0 || f->temporary != 0) return;
    const int32_t p = GAME.funcs.getPartyMember(FIGHTSTG_battle.state.active[0]);
    if (p < 0 || p >= 8) return;
    const int32_t sum = BATTLE_SETUP.gauges[p] + FIGHTSTG_battleFuncs.getGaugeGain(damage);
    // The sum is capped before it is stored: 950 plus a gain of 60 is kept as 1000 and queues the
    // blast.
    if (sum > GAUGE_FULL - 1) {
        BATTLE_SETUP.gauges[p] = GAUGE_FULL;
        FIGHTSTG_queueBlast();
    } else {
        BATTLE_SETUP.gauges[p] = (int16_t)sum;
    }
}

int32_t WFIGHTMN_limitDamage(uint8_t side, int32_t damage, int32_t hits) {
    const int32_t kind = FIGHTSTG_battle.state.kind;
    if (side != SIDE_PLAYER) return damage;
    if (kind == 3) return 0;
    if (kind != 1 && kind != 2) return damage;
    const BattleFighter* t = battleActive(SIDE_ENEMY);
    // A eleventh, not a tenth, of the maximum stays.
    const int32_t limit = t->maxHp / 11;
    const int32_t hp = t->hp;
    if (hp <= limit) return 0;
    if (hits != 0) {
        // The result is damage per hit. With maxHp 1100 the limit is 100; at hp 250, three hits of
        // 60 would leave 70, so each becomes 150 / 3 = 50. The division rounds down, so the total
        // never passes the limit.
        if (hp - damage * hits < limit) return (hp - limit) / hits;
    } else if (hp - damage < limit) {
        return hp - limit;
    }
    return damage;
}

void WFIGHTMN_countHit(uint8_t side, int32_t damage) {
    BattleState& s = FIGHTSTG_battle.state;
    if (s.kind != 6 || side != SIDE_PLAYER || s.weakened || damage == 0) return;
    if (++s.hitCount < WEAKEN_HITS) return;
    FIGHTSTG_weakenEnemy();
    // The motion is set after the weakening because in kind 6 it is read from s.weakened, not from
    // the damage.
    WFIGHTMN_setIdleMotion(SIDE_ENEMY, damage);
}

void WFIGHTMN_endWeakness(uint8_t side) {
    const BattleState& s = FIGHTSTG_battle.state;
    if (s.kind == 6 && side == SIDE_PLAYER && s.weakened) FIGHTSTG_endEnemyWeakness();
}

void WFIGHTMN_recordTech(uint8_t side, int32_t tech) {
    BattleState& s = FIGHTSTG_battle.state;
    if (side != SIDE_PLAYER || s.kind != 4) return;
    // Technique numbers start at 1 and the table rows at 0.
    const TechData* t = pcTechRef(tech - 1);
    if (t->script == 5 || t->script == 12) return;
    const int32_t e = t->effect;
    const bool plain = e == 0 || e == 1 || e == 9 || e == 10 || e == 12;
    if (!plain || t->element > 1) s.tech = (int16_t)tech;
}
