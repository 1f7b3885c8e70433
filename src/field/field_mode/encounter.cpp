// The encounter start: the battle set-up filled from the encounter's row, the
// prize of a prize fighter picked by stage and story, and the field sent to
// the battle (or, at one point of the story, to a movie).
#include <cstdio>
#include <cstring>

#include "engine/game_state.h"
#include "engine/random.h"
#include "field/encounters.h"
#include "field/field_mode.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/vaskrel_ext.h"

namespace {

// Holds the encounter and enemy tables and turns an encounter number into a battle.
// fieldEncountersCheck tests a set of rows and fieldEncountersInstall copies it into two arrays,
// where encounters point at enemy rows. FIELDSTG_startEncounter marks the field busy, sets its
// next mode and copies the row into BATTLE_SETUP, whose stage and music FIELDSTG_startBattle fills
// beforehand. When the first enemy is in the prize fighter range, a prize is picked too, from one
// of two tables by odd or even fighter number.
int refuse(char* why, size_t cap, const char* text) {
    if (why && cap) snprintf(why, cap, "%s", text);
    return -1;
}

// The prize of the stages a row lists (0 ends the list); `p45` is the prize
// at story progress 45 where that differs (0: the same).
struct PrizeRow {
    // Unused places are 0, which pickFrom skips, so a row can list fewer than eight stages.
    int16_t modes[8];
    int16_t normal, rare;
    int16_t p45, p45Rare;
};

// First row: every stage the table does not list.
const PrizeRow kOddPrizes[] = {
    {{0}, 375, 390, 0, 0},
    {{554}, 377, 390, 0, 0},
    {{563, 565, 567, 570, 571, 572, 586, 588}, 378, 391, 0, 0},
    {{609, 610, 613, 614}, 385, 393, 0, 0},
    {{652}, 380, 391, 383, 392},
    {{653}, 380, 391, 377, 390},
    {{654}, 380, 391, 376, 390},
    {{655}, 380, 391, 382, 392},
    {{656}, 380, 391, 384, 393},
    {{657}, 380, 391, 385, 393},
    {{662}, 380, 391, 386, 393},
    {{664}, 380, 391, 387, 394},
    {{665}, 383, 392, 389, 394},
    {{673, 675, 676, 679, 680, 681}, 384, 393, 0, 0},
    {{692, 694, 713, 714, 717, 718}, 388, 394, 0, 0},
};

// Stage 665 has p45 0 here, so story progress 45 keeps 381 or 392; in the odd table the same stage
// changes to 389 or 394.
const PrizeRow kEvenPrizes[] = {
    {{0}, 375, 390, 0, 0},
    {{564, 565, 567, 570, 571, 572, 573}, 376, 390, 0, 0},
    {{583, 585, 587}, 379, 391, 0, 0},
    {{614}, 386, 393, 0, 0},
    {{625}, 381, 392, 375, 390},
    {{652}, 381, 392, 378, 391},
    {{653}, 381, 392, 377, 390},
    {{654}, 381, 392, 376, 390},
    {{655}, 381, 392, 379, 391},
    {{656}, 381, 392, 388, 394},
    {{662}, 381, 392, 380, 391},
    {{665}, 381, 392, 0, 0},
    {{674, 675, 676, 679, 680, 681, 682}, 382, 392, 0, 0},
    {{689, 691, 693}, 387, 394, 0, 0},
    {{718}, 389, 394, 0, 0},
};

// Starts from row 0, so an unlisted mode gives 375, or 390 when rare. The scan does not stop at a
// match, so the later row would win if a mode were listed twice. In the odd table mode 652 gives
// 380, or 383 with p45 set.
template <size_t N>
int32_t pickFrom(const PrizeRow (&rows)[N], int32_t mode, bool p45, bool rare) {
    const PrizeRow* found = &rows[0];
    for (const PrizeRow& row : rows)
        for (int16_t m : row.modes)
            if (m && m == mode) found = &row;
    if (p45 && found->p45) return rare ? found->p45Rare : found->p45;
    return rare ? found->rare : found->normal;
}

// Rare when the low five bits are 0, one value in 32: 64 is rare, 65 is not.
int32_t pickOddFighterPrize(int32_t mode, bool p45, int32_t random) {
    return pickFrom(kOddPrizes, mode, p45, (random & 31) == 0);
}

// Four bits are tested here, so rare prizes come twice as often: 48 is rare here but not for an
// odd fighter.
int32_t pickEvenFighterPrize(int32_t mode, bool p45, int32_t random) {
    return pickFrom(kEvenPrizes, mode, p45, (random & 15) == 0);
}

}  // namespace

Encounter FIELDSTG_encounters[FIELD_ENCOUNTERS];
BattleEnemy FIELDSTG_enemies[FIELD_ENEMIES];

// Returns 0 when the set can be installed, else -1 with the first problem found written to why,
// which may be null.
int fieldEncountersCheck(const FieldEncRow* rows, int32_t count, const BattleEnemy* enemies, int32_t enemyCount,
                         char* why, size_t cap) {
    if (count < 0 || count > FIELD_ENCOUNTERS || (count && !rows))
        return refuse(why, cap, "field encounters: the count is outside 0 to 335 or the rows are missing");
    if (enemyCount < 0 || enemyCount > FIELD_ENEMIES || (enemyCount && !enemies))
        return refuse(why, cap, "field enemies: the count is outside 0 to 523 or the rows are missing");
    for (int32_t i = 0; i < count; i++)
        for (int k = 0; k < 3; k++) {
            const int32_t e = rows[i].enemy[k];
            // Row 0 passes even when there are no enemy rows, as it marks an empty place. With 10
            // enemy rows the numbers 0 to 9 pass.
            if (e == 0 || (e > 0 && e < enemyCount)) continue;
            if (why && cap)
                snprintf(why, cap, "field encounter %d: enemy %d names row %d, outside the %d enemy rows", i, k + 1,
                         e, enemyCount);
            return -1;
        }
    return 0;
}

// This leaves the encounters' enemy pointers null, not aimed at row 0; fieldEncountersInstall sets
// them afterwards.
void fieldEncountersClear() {
    memset(FIELDSTG_enemies, 0, sizeof FIELDSTG_enemies);
    memset(FIELDSTG_encounters, 0, sizeof FIELDSTG_encounters);
}

// Tests nothing itself: the counts and enemy numbers must already satisfy fieldEncountersCheck.
// Clearing first keeps rows of a longer earlier set from staying behind a shorter one.
void fieldEncountersInstall(const FieldEncRow* rows, int32_t count, const BattleEnemy* enemies, int32_t enemyCount) {
    fieldEncountersClear();
    if (enemyCount > 0) memcpy(FIELDSTG_enemies, enemies, (size_t)enemyCount * sizeof *enemies);
    for (int32_t i = 0; i < count; i++) {
        Encounter& e = FIELDSTG_encounters[i];
        for (int k = 0; k < 3; k++) e.enemies[k] = &FIELDSTG_enemies[rows[i].enemy[k]];
        e.ambushChance = rows[i].ambushChance;
        e.kind = rows[i].kind;
        memcpy(e.blocks, rows[i].blocks, sizeof e.blocks);
    }
    // Encounters never installed still name the empty enemy.
    for (int32_t i = count; i < FIELD_ENCOUNTERS; i++)
        for (BattleEnemy*& p : FIELDSTG_encounters[i].enemies) p = &FIELDSTG_enemies[0];
}

int fieldEncounterRead(int32_t index, FieldEncounter* out) {
    if (index < 0 || index >= FIELD_ENCOUNTERS) return 0;
    const Encounter& e = FIELDSTG_encounters[index];
    for (int k = 0; k < 3; k++) {
        // Null after a clear with no install since. Otherwise the subtraction turns the pointer
        // back into its row number, as &FIELDSTG_enemies[12] into 12.
        if (!e.enemies[k]) return 0;
        out->enemies[k] = (int32_t)(e.enemies[k] - FIELDSTG_enemies);
    }
    out->ambushChance = e.ambushChance;
    out->kind = e.kind;
    memcpy(out->blocks, e.blocks, sizeof out->blocks);
    return 1;
}

int fieldEnemyRead(int32_t index, BattleEnemy* out) {
    if (index < 0 || index >= FIELD_ENEMIES) return 0;
    *out = FIELDSTG_enemies[index];
    return 1;
}

int32_t FIELDSTG_pickPrize(int32_t fighter, int32_t mode, int32_t progress, int32_t random) {
    if (fighter < PRIZE_FIGHTER_FIRST || fighter > PRIZE_FIGHTER_LAST) return 0;
    const bool p45 = progress == FIELD_EXTRA_PROGRESS;
    return fighter & 1 ? pickOddFighterPrize(mode, p45, random) : pickEvenFighterPrize(mode, p45, random);
}

void FIELDSTG_startEncounter(int32_t encounter) {
    Task* task = TASK_REGISTRY.funcs.find(TASK_ID_FIELD, -1, -1);
    if (!task) return;
    const Encounter* row = pcFieldEncounter(encounter);
    if (!row) {
        plogLine(kLogField, "field: encounter %d has no row; no battle starts\n", encounter);
        return;
    }
    // Set after both lookups have succeeded, so a failed start leaves the field as it was. Either
    // flag makes FIELDSTG_countBattleSteps return early, so steps cannot start a second battle
    // meanwhile.
    FIELDSTG_state.busy = 1;
    FIELDSTG_state.battleStarting = 1;
    FieldTask* f = reinterpret_cast<FieldTask*>(task);
    f->nextMode = GAME.progress == ENCOUNTER_MOVIE_PROGRESS ? ENCOUNTER_MOVIE_MODE : BATTLE_MODE;
    f->nextModeArg = 0;
    task->setState(task, TASK_LEAVING);
    BattleSetup& b = BATTLE_SETUP;
    b.battle = encounter;
    b.ambushChance = row->ambushChance;
    b.encounterKind = row->kind;
    memcpy(b.blocks, row->blocks, sizeof b.blocks);
    // Copied by value, so a later install does not change the enemies of a battle already set up.
    for (int k = 0; k < 3; k++) b.enemies[k] = row->enemies[k] ? *row->enemies[k] : BattleEnemy{};
    // b.prize keeps its old value when there is no prize, so hasPrize must be tested before
    // reading it.
    b.hasPrize = 0;
    const int32_t fighter = b.enemies[0].fighter;
    if (fighter < PRIZE_FIGHTER_FIRST || fighter > PRIZE_FIGHTER_LAST) return;
    b.hasPrize = 1;
    b.prize = FIELDSTG_pickPrize(fighter, GAME.funcs.getMode(), GAME.progress, RANDOM.next());
}
