// Random battles: each counted step in a battle area of map level 4 runs the
// battle-step counter down at the area's rate; when it runs out one of the
// area's eight battles starts (when random battles are on) and a new count is
// drawn. Event battles start a battle of the stage's fourth list directly.
#include "engine/conditions.h"
#include "engine/game_state.h"
#include "engine/random.h"
#include "field/encounters.h"
#include "field/field_actors.h"
#include "field/field_map.h"
#include "field/field_mode.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

namespace {

enum { EVENT_BATTLE_5 = 5, EVENT_BATTLE_5_ACTION = 15, STEP_ROLL = 2304, SHORT_COUNT = 255 };

// The battle list of the area the player stands in; null outside a battle
// area, or where the map's byte or the stage's set names no list.
BattleList* playerArea() {
    const FieldBattles* set = FIELDSTG_state.battles;
    Actor* player = FIELDSTG_findPlayer();
    if (!set || !player || FIELDSTG_map.files[FIELD_MAP_BATTLE_LEVEL] == 0) return nullptr;
    const int32_t area = FIELDSTG_map.getCell(FIELD_MAP_BATTLE_LEVEL, &player->tile) - 1;
    if (area < 0) return nullptr;
    if (area >= 4) {
        plogLine(kLogField, "field: battle area byte %d names no battle list (1 to 4)\n", area + 1);
        return nullptr;
    }
    return set->battles[area];
}

}  // namespace

int32_t FIELDSTG_battleRates[BATTLE_RATE_CLASSES] = {2000, 3, 4, 6, 9, 18};

FieldBattleFuncs FIELDSTG_battleFuncs = {FIELDSTG_startEventBattle, FIELDSTG_startAreaBattle};
void (*FIELDSTG_checkBattle)() = FIELDSTG_countBattleSteps;

void FIELDSTG_countBattleSteps() {
    const FieldState& s = FIELDSTG_state;
    if (s.battleStarting || s.busy || s.acting || s.frozen) return;
    const BattleList* list = playerArea();
    if (!list) return;
    if (list->count < 0 || list->count >= BATTLE_RATE_CLASSES) {
        // Steps are counted every few frames: the area is said once, not at each.
        static const BattleList* said = nullptr;
        static int32_t saidClass = 0;
        if (list != said || list->count != saidClass)
            plogLine(kLogField, "field: battle list rate class %d is outside 0 to 5; no steps are counted\n",
                     list->count);
        said = list;
        saidClass = list->count;
        return;
    }
    GAME.battleSteps -= FIELDSTG_battleRates[list->count];
    if (GAME.battleSteps > 0) return;
    if (BATTLE_SETUP.randomBattles) FIELDSTG_battleFuncs.startAreaBattle();
    FIELDSTG_rollBattleSteps();
}

void FIELDSTG_rollBattleSteps() {
    const int32_t r = RANDOM.next() % STEP_ROLL;
    GAME.battleSteps = r <= SHORT_COUNT ? r : (r + 256) / 2;
}

void FIELDSTG_startAreaBattle() {
    const BattleList* list = playerArea();
    if (!list) return;
    const int32_t slot = RANDOM.next() & 7;
    const AreaBattle* b = list->battles[slot];
    if (b && plogOn(kLogField, PLOG_TRACE))
        plogLine(kLogField, "field: area battle %d: encounter %d, stage %d, music %d\n", slot, b->encounter, b->stage,
                 b->music);
    FIELDSTG_startBattle(b);
}

void FIELDSTG_startEventBattle(int32_t index) {
    const FieldBattles* set = FIELDSTG_state.battles;
    if (!set) return;
    if (index < 0 || index >= AREA_BATTLES) {
        plogLine(kLogField, "field: event battle %d is outside the list's 8 battles\n", index);
        return;
    }
    const BattleList* list = set->battles[EVENT_BATTLE_LIST];
    if (list) FIELDSTG_startBattle(list->battles[index]);
}

Task* FIELDSTG_startEventBattle5() {
    FIELDSTG_startEventBattle(EVENT_BATTLE_5);
    FLAGS_00.applyAction(EVENT_BATTLE_5_ACTION, 1);
    return nullptr;
}

void FIELDSTG_startBattle(const AreaBattle* battle) {
    if (!battle) return;
    BATTLE_SETUP.stage = battle->stage;
    BATTLE_SETUP.music = battle->music;
    FIELDSTG_startEncounter(battle->encounter);
}
