// Random battles and encounters: the battle-step counter and the area and
// event battles of a stage's battle set, the encounter table every battle
// starts from, the encounter start with its prize pick, and the battle
// transition that cuts the last field picture into sliding tiles.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/gfx.h"
#include "engine/task.h"
#include "shared/battle_records.h"

// One battle of a battle list: an encounter, the battle stage it is fought
// on and the packed sound code of its music.
struct AreaBattle {
    int32_t encounter;
    int32_t stage;
    int32_t music;
};

// The battles of one area of map level 4; `count` is the area's rate class.
struct BattleList {
    int32_t count;
    AreaBattle* battles[8];
};

enum {
    BATTLE_RATE_CLASSES = 6,
    AREA_BATTLES = 8,
    EVENT_BATTLE_LIST = 3,
    FIELD_ENCOUNTERS = 335,
    FIELD_ENEMIES = 523,
    PRIZE_FIGHTER_FIRST = 457,
    PRIZE_FIGHTER_LAST = 464,
    ENCOUNTER_MOVIE_PROGRESS = 43,
    ENCOUNTER_MOVIE_MODE = 0x0E0A,
    BATTLE_MODE = 0x0600,
};

// Writable: mods patch the rates (table battle_rates).
extern int32_t FIELDSTG_battleRates[BATTLE_RATE_CLASSES];

struct FieldBattleFuncs {
    void (*startEventBattle)(int32_t index);
    void (*startAreaBattle)();
};
extern FieldBattleFuncs FIELDSTG_battleFuncs;
// The player's step sounds count a battle step through this.
extern void (*FIELDSTG_checkBattle)();

void FIELDSTG_countBattleSteps();
void FIELDSTG_rollBattleSteps();
void FIELDSTG_startAreaBattle();
void FIELDSTG_startEventBattle(int32_t index);
// A native event start: battle 5 of the event list, then action code 15 with
// value 1; it makes no task, so its event ends at once.
Task* FIELDSTG_startEventBattle5();
void FIELDSTG_startBattle(const AreaBattle* battle);

// The encounter table: three enemy records, ambush chance, kind and the 12
// block bytes of each encounter; encounter 0 and enemy 0 are the empty ones.
struct Encounter {
    BattleEnemy* enemies[3];
    uint8_t ambushChance;
    uint8_t kind;
    uint8_t blocks[12];
};

// An encounter as data files and tables carry it: its enemies by row.
struct FieldEncRow {
    int32_t enemy[3];
    uint8_t ambushChance;
    uint8_t kind;
    uint8_t blocks[12];
};

extern Encounter FIELDSTG_encounters[FIELD_ENCOUNTERS];
extern BattleEnemy FIELDSTG_enemies[FIELD_ENEMIES];

// One row of the encounter table as the key-script harness copies it into a
// battle set-up: its ambush chance, kind, block bytes and three enemy rows.
struct FieldEncounter {
    uint8_t ambushChance;
    uint8_t kind;
    uint8_t blocks[12];
    int32_t enemies[3];  // rows of the enemy table
};

// 1 and the row when the installed tables have it, else 0.
int fieldEncounterRead(int32_t index, FieldEncounter* out);
int fieldEnemyRead(int32_t index, BattleEnemy* out);

// Checks the rows (counts within the tables, every enemy reference a row of
// the enemies given) without installing: 0, or -1 with the fault in why.
int fieldEncountersCheck(const FieldEncRow* rows, int32_t count, const BattleEnemy* enemies, int32_t enemyCount,
                         char* why, size_t cap);
// Installs checked rows; rows past those given are empty. Until the first
// install (and after a clear) the table has no rows at all.
void fieldEncountersClear();
void fieldEncountersInstall(const FieldEncRow* rows, int32_t count, const BattleEnemy* enemies, int32_t enemyCount);

// The encounter start and its prize pick (0 when the first fighter is no
// prize fighter); the rare prize comes with the random number's low bits.
void FIELDSTG_startEncounter(int32_t encounter);
int32_t FIELDSTG_pickPrize(int32_t fighter, int32_t mode, int32_t progress, int32_t random);

// The battle transition: 5 x 6 tiles of the screen copy slid along 29 moves.
struct TileMove {
    int32_t* coord;
    int32_t dir;  // 0 ends the list
    int32_t limit;
};

enum {
    TRANSITION_COLUMNS = 5,
    TRANSITION_ROWS = 6,
    TRANSITION_MOVES = 29,
    TILE_GONE = 512,
    TRANSITION_COPY_X = 640,
    TRANSITION_WAIT_FRAMES = 16,  // after the last tile, before the battle is asked for
    TRANSITION_DONE = 4096,       // the field task's step once the battle is asked for
};

extern Vec2 FIELDSTG_tiles[TRANSITION_ROWS][TRANSITION_COLUMNS];
extern const TileMove FIELDSTG_tileMoves[TRANSITION_MOVES + 1];
// The move running, an index into FIELDSTG_tileMoves.
extern int32_t FIELDSTG_tileMove;
// One step of the running move (a tile that reaches its place is gone and the
// next move starts); 1, without a step, once the spiral is done.
int32_t FIELDSTG_moveTransitionTile();

void FIELDSTG_playBattleTransition(Task* task, Task** children);
