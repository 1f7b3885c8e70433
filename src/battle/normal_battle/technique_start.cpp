// The technique start: the battle script that plays a settled technique,
// with the script, look and stage it plays, the hit results it shows and
// the idle motions both sides take from the damage.
#include "battle/battle_mode/battle_script.h"
#include "battle/battle_mode/rules.h"
#include "battle/normal_battle/turn_loop.h"
#include "battle/battle_mode/battle_script.h"

namespace {

// The ACTION_ values index FIGHTSTG_action.effects, while the EFFECT_ values are compared with a
// technique row's effect. EFFECT_SUPPORT serves as both.
enum {
    TECH_ALWAYS_HITS = 437,
    EFFECT_TWO_HITS = 31,
    EFFECT_SUPPORT = 35,
    ACTION_MULTI_HIT = 9,
    ACTION_KNOCK_OUT = 6,
    ACTION_DRAIN = 8,
    DAMAGE_ALL = 9999,
};

struct ScriptLook {
    int32_t effect, sound;
};

// By technique effect code 2-12.
const ScriptLook WFIGHTMN_actionEffects[11] = {
    {19, 26}, {20, 26}, {21, 27}, {22, 50}, {26, 50}, {0, 0}, {28, 39}, {0, 0}, {46, 30}, {0, 59}, {31, 58},
};

bool isAttack(const TechData* row) { return row->icon == 2 || row->icon == 3; }

// The row's stage is used for an element above 1 or a family that matches the opponent's. Families
// 0 and 1 never count as a match, even when both sides have them. The result -1 stands for no
// stage.
int32_t techStage(const TechData* row, const BattleStats* other) {
    return row->element > 1 || (row->family > 1 && row->family == other->family) ? row->scriptStage : -1;
}

void lookFrom(BattleScript* s, const TechData* row) {
    s->effect = row->scriptEffect;
    s->sound = row->scriptSound;
}

// Script 5 is the one that the action and the weapon can change: to 8 for a triple hit, or to 6
// for an action effect or a matching weapon family. Other scripts keep their index, apart from the
// triple hit case. Afterwards a stage is sought from the element or the weapon if the technique
// gave none.
void choosePartnerScript(BattleScript* s, const TechData* row, const BattleStats* own, const BattleStats* other) {
    if (row->script != 5) {
        const bool triple = row->effect <= 1 && row->icon == 2 && row->script == 6 && own->tripleHit;
        s->index = triple ? 8 : row->script;
        lookFrom(s, row);
        s->stage = techStage(row, other);
    } else if (own->tripleHit) {
        s->index = 8;
        lookFrom(s, row);
    } else {
        s->index = 5;
        lookFrom(s, row);
        bool chosen = false;
        // The lowest effect code that is set wins. The table starts at code 2, so code 5 reads
        // entry 3, which is effect 22 and sound 50.
        for (int32_t i = 2; i <= 12 && !chosen; i++)
            if (FIGHTSTG_action.effects[i]) {
                s->index = 6;
                s->effect = WFIGHTMN_actionEffects[i - 2].effect;
                s->sound = WFIGHTMN_actionEffects[i - 2].sound;
                chosen = true;
            }
        // A family match is tried only when no action effect was found. It changes the script but
        // keeps the technique's own look.
        for (uint8_t f : own->weaponFamilies)
            if (!chosen && f > 1 && f == other->family) {
                s->index = 6;
                chosen = true;
            }
    }
    // A positive stage from the technique has priority over everything below.
    if (s->stage > 0) return;
    if (own->element > 1) {
        // Each element takes three stage numbers, and power above 63 picks the second. Element 3
        // with power 64 gives 33 + 3 + 1 = 37, with power 63 it gives 36. The technique's own
        // element goes before the fighter's.
        const int32_t e = row->element > 1 ? row->element : own->element;
        // Elements without a stage leave the stage alone.
        if (rulesElement(e)) s->stage = 33 + 3 * (e - 2) + (own->elementPower > 63 ? 1 : 0);
    } else if (row->family <= 1) {
        for (uint8_t f : own->weaponFamilies) {
            if (f == 2 && other->family == 2) {
                s->stage = 53;
                return;
            }
            if (f == 10 && other->family == 10) {
                s->stage = 54;
                return;
            }
        }
    }
}

// An index outside the four recorded hits counts as a miss instead of reading past the array.
int32_t shown(int32_t k) { return k >= 0 && k < 4 && FIGHTSTG_action.hits[k] ? SCRIPT_HIT : SCRIPT_MISS; }

// The singles 0..last (at most the three the script shows).
void showSingles(BattleScript* s, int32_t last) {
    // A negative last shows nothing. The fourth place, hits[3], is left to the closing result that
    // settleHits writes.
    for (int32_t k = 0; k <= last && k < 3; k++) s->hits[k] = shown(k);
}

// Heals are negative damage, so hp - damage rises in WFIGHTMN_setIdleMotion. Techniques 100 and
// 375 use -9999, and those not listed give 0.
int32_t getHealDamage(uint8_t side, int32_t tech) {
    if (tech == 100 || tech == 375) return -DAMAGE_ALL;
    if ((tech >= 184 && tech <= 188) || tech == 400) return -FIGHTSTG_battleFuncs.computeHeal(side, tech);
    return 0;
}

// The first matching case decides both the total damage returned and the results shown. The HP is
// only read here, to tell whether the opponent stands or falls.
int32_t settleHits(BattleScript* s, uint8_t side, int32_t tech, const TechData* row) {
    const BattleAction& a = FIGHTSTG_action;
    const int32_t hp = battleActive(opposingSide(side))->hp;
    int32_t d;
    if (tech == TECH_ALWAYS_HITS) {
        d = DAMAGE_ALL;
        s->hits[3] = SCRIPT_STANDS;
    } else if (row->effect == EFFECT_TWO_HITS) {
        if (a.hitsLanded > 0) {
            d = a.hitDamage[0] + a.hitDamage[1];
            if (hp - d > 0) {
                s->hits[0] = shown(0);
                s->hits[3] = shown(1);
            } else {
                // When the total defeats the opponent, a single landed hit is shown as a miss
                // followed by the fall, whichever of the two landed. This keeps the fall in the
                // last place.
                s->hits[0] = a.hitsLanded == 1 ? SCRIPT_MISS : SCRIPT_HIT;
                s->hits[3] = SCRIPT_FALLS;
            }
        } else {
            d = 0;
            s->hits[0] = SCRIPT_MISS;
            s->hits[3] = SCRIPT_MISSED;
        }
    } else if (a.effects[ACTION_MULTI_HIT]) {
        // While the opponent survives, four hits show results 0 to 2 as singles and result 3 at
        // the end. On a defeat the length comes from the landed hits: three landed show two
        // singles and then the fall.
        d = a.hitsLanded * a.damage;
        if (hp - d > 0) {
            showSingles(s, a.hitCount - 2);
            s->hits[3] = shown(a.hitCount - 1) == SCRIPT_HIT ? SCRIPT_STANDS : SCRIPT_MISSED;
        } else {
            showSingles(s, a.hitsLanded - 2);
            s->hits[3] = SCRIPT_FALLS;
        }
    } else if (a.effects[ACTION_KNOCK_OUT]) {
        d = DAMAGE_ALL;
        s->hits[3] = SCRIPT_FALLS;
    } else if (row->effect == EFFECT_SUPPORT && a.effects[EFFECT_SUPPORT]) {
        d = a.damage;
        s->hits[3] = SCRIPT_STANDS;
    } else if (!isAttack(row)) {
        d = getHealDamage(side, tech);
    } else if (a.hits[0]) {
        d = a.damage;
        s->hits[3] = hp - d > 0 ? SCRIPT_STANDS : SCRIPT_FALLS;
    } else {
        d = 0;
        s->hits[3] = SCRIPT_MISSED;
    }
    return d;
}

// An attack sets the opponent's motion, anything else the user's own. The hit is counted first,
// since the third one weakens the enemy of kind 6 and so decides its motion. The whole technique
// counts as one hit, however many blows it has.
void setTechIdleMotions(uint8_t side, int32_t tech, const TechData* row, int32_t d) {
    if (isAttack(row)) {
        WFIGHTMN_recordTech(side, tech);
        WFIGHTMN_countHit(side, d);
        WFIGHTMN_setIdleMotion(opposingSide(side), d);
        // Drained HP goes back to the attacker, so it is passed as negative damage.
        if (FIGHTSTG_action.effects[ACTION_DRAIN]) WFIGHTMN_setIdleMotion(side, -FIGHTSTG_action.drain);
    } else {
        WFIGHTMN_endWeakness(side);
        WFIGHTMN_setIdleMotion(side, d);
    }
}

}  // namespace

// Attack results must already be in FIGHTSTG_action, because the script and the damage are read
// from it. The returned task is for the caller's task slot. If no script can be created the result
// is null, and neither the motions nor the technique record are touched.
Task* WFIGHTMN_startTech(uint8_t side, int32_t tech) {
    const TechData* row = rulesTech(tech);
    BattleStats *own, *other;
    rulesPair(side, &own, &other);
    BattleScript* s = FIGHTSTG_createBattleScript();
    if (!s) return nullptr;
    s->enemy = side;
    if (side != SIDE_PLAYER) {
        s->index = row->script;
        lookFrom(s, row);
        s->stage = techStage(row, other);
    } else {
        choosePartnerScript(s, row, own, other);
    }
    const int32_t d = settleHits(s, side, tech, row);
    setTechIdleMotions(side, tech, row, d);
    return &s->task;
}
