// The running battle: its one record of fighters and per-battle values, the
// battle clock, the technique in progress, the rules object with its two stat
// buffers, the timed event queue, the enemy battle table and the fighters
// file cache. Every battle record lives in the battle overlay's data, so each
// battle starts from the values given here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/gfx.h"
#include "engine/task.h"
#include "libgpu.h"
#include "libgte.h"

// Sides are bytes: 0 the player's, 16 the enemy's; index = side / 16.
enum : uint8_t { SIDE_PLAYER = 0, SIDE_ENEMY = 16 };
inline int32_t sideIndex(uint8_t side) { return side ? 1 : 0; }
inline uint8_t opposingSide(uint8_t side) { return (uint8_t)(SIDE_ENEMY - side); }

// Status bits of a fighter's `flags`. Some texts name them by bit number and
// some by value; the code uses these masks only.
enum : uint8_t {
    STATUS_POISON = 1,
    STATUS_PARALYSIS = 2,
    STATUS_CONFUSION = 4,
    STATUS_SLEEP = 8,
    STATUS_RESTRICT_0 = 16,
    STATUS_RESTRICT_1 = 32,
    STATUS_ALL = 63,
};

enum { BATTLE_KINDS = 7, BATTLE_MENU_TASK_ID = 12, BATTLE_SLOTS = 3 };

struct ShortVec3 {
    int16_t x, y, z;
};

// A screen point of a drawn quad.
struct ScreenXY {
    int16_t vx, vy;
};

struct BattleFighter {
    int16_t id;  // 0: empty slot
    int16_t prevId;
    int16_t turns;
    int16_t maxHp;
    int16_t hp;
    int16_t maxMp;
    int16_t mp;
    int16_t charge;
    int16_t boosts[4];  // strength, defense, speed, spirit (enemies only)
    int16_t item;
    uint8_t temporary;
    uint8_t special;
    uint8_t flags;
    uint8_t paralysis;
    uint8_t sleep;
    uint8_t confusion;
};

struct ElementBoost {
    int16_t element;
    int16_t amount;
};

struct BattleState {
    int32_t active[2];
    BattleFighter fighters[2][BATTLE_SLOTS];
    ElementBoost boost;
    int16_t runAttempts;
    int16_t kind;
    int16_t tech;
    int8_t hitCount;
    uint8_t weakened;
};

struct BattleSpeed {
    int32_t mode;  // 0 normal, 1 stopped, 2 quarter, 3 double
    int32_t rest;
};

struct Battle {
    int32_t frames;
    BattleState state;
    BattleSpeed speed;
    void (*countFrames)();
    void (*setSpeed)(int32_t mode);
    void (*project)(Layer* layer, const SVECTOR* pos, ShortVec3* out);
    void (*drawQuad)(int32_t layerId, int32_t depth, const ScreenXY* xy, const CVECTOR* colors);
    void (*drawBlendedQuad)(int32_t layerId, int32_t depth, const ScreenXY* xy, const CVECTOR* colors);
};

struct HitStatus {
    uint8_t chance;
    uint8_t power;
};

struct BattleStats {
    int16_t level;
    int16_t stats[5];    // strength, defense, spirit, wisdom, speed
    int16_t resist[12];  // 0-6 elements 2-8; 7 poison, 8 paralysis, 9 confusion, 10 sleep, 11 knock-out
    uint8_t flags;
    uint8_t family;
    uint8_t damageBonus;
    uint8_t damageCut;
    uint8_t weaponFamilies[3];
    uint8_t element;
    uint8_t elementPower;
    HitStatus statuses[5];  // poison, paralysis, confusion, knock-out, drain
    uint8_t tripleHit;
    uint8_t criticalBonus;
    uint8_t counter;
    uint8_t accuracy;
    uint8_t evasion;
    uint8_t runAwayBonus;
    uint8_t runAwayGuard;
    uint8_t stealBonus;
};

typedef int32_t (*BattleRoll)(uint8_t side, int32_t tech);

struct BattleFuncs {
    BattleStats stats[2];
    BattleStats* (*computeStats)(uint8_t side, int32_t which, int32_t slot);
    int32_t (*computeDamage)(uint8_t side, int32_t tech);
    int32_t (*computeMagicDamage)(uint8_t side, int32_t tech);
    int32_t (*getDamage)(const int32_t* args);
    int32_t (*computeCounterDamage)(uint8_t side, int32_t tech, int32_t value);
    int32_t (*computeHeal)(uint8_t side, int32_t tech);
    int32_t (*getHeal)(uint8_t side, int32_t slot, int32_t big);
    BattleRoll rollHit, rollMagicHit, rollPoison, rollParalysis, rollConfusion, rollSleep, rollKnockOut, rollSteal,
        rollDrain, rollDevaskvolve, rollStatusRaise, rollNoSwitch, rollNoVaskvolve, rollCounter;
    int32_t (*testRunAway)(uint8_t side);
    int32_t (*testWakeUp)(uint8_t side, int32_t damage);
    int32_t (*testConfusion)(uint8_t side);
    int32_t (*testParalysis)(uint8_t side);
    void (*changeBoost)(uint8_t side, int32_t slot, int32_t kind, int32_t percent);
    int32_t (*getGaugeGain)(int32_t damage);
    int32_t (*getTechCost)(uint8_t side, int32_t tech);
};

struct BattleAction {
    uint8_t side;
    int32_t tech;
    int32_t damage;
    int32_t drain;
    uint8_t hits[4];
    int16_t hitsLanded;
    int16_t hitCount;
    uint8_t effects[40];
    int32_t hitDamage[2];
    void (*start)(uint8_t side, int32_t tech);
};

extern Battle FIGHTSTG_battle;
extern BattleAction FIGHTSTG_action;
extern BattleFuncs FIGHTSTG_battleFuncs;
extern const int32_t FIGHTSTG_techEvents[2];

void FIGHTSTG_countFrames();
void FIGHTSTG_setSpeed(int32_t mode);
BattleStats* FIGHTSTG_computeStats(uint8_t side, int32_t which, int32_t slot);

// The active fighter of a side.
inline BattleFighter* battleActive(uint8_t side) {
    BattleState& s = FIGHTSTG_battle.state;
    int32_t i = sideIndex(side);
    int32_t slot = s.active[i];
    return &s.fighters[i][slot >= 0 && slot < BATTLE_SLOTS ? slot : 0];
}

// The slot of a side's active fighter, as the state holds it.
inline int32_t battleActiveSlot(uint8_t side) { return FIGHTSTG_battle.state.active[sideIndex(side)]; }

// The battle mode's entry and its root task.
Task* FIGHTSTG_start();
void FIGHTSTG_updateRoot(Task* task, Task** children);

// ---- Event queue ----

enum {
    EVENT_SLOTS = 99,
    EVENT_TYPES = 26,
    EVENT_DELAY_KINDS = 13,
    EVENT_TIME_MAX = 32767,
};

enum EventType {
    EVENT_NONE = 0,
    EVENT_BATTLE_END = 1,
    EVENT_PLAYER_TURN = 2,
    EVENT_ENEMY_TURN = 3,
    EVENT_RUN_AWAY = 4,
    EVENT_AUTO_RECOVER_END = 5,
    EVENT_RECOVERY = 6,
    EVENT_FIELD_BOOST_END = 7,
    EVENT_PARTNER_TECH = 8,
    EVENT_POISON = 9,
    EVENT_PARALYSIS_END = 10,
    EVENT_CONFUSION_END = 11,
    EVENT_SLEEP_END = 12,
    EVENT_BOOST_END = 13,  // 13-15 by boost kind
    EVENT_RESTRICT_END = 16,  // 16-17 by restriction kind
    EVENT_BLAST = 18,
    EVENT_BLAST_END = 19,
    EVENT_KNOCK_OUT = 20,
    EVENT_SPECIAL_END = 21,
    EVENT_VASKDEVOLVE = 22,
    EVENT_LAST_ENEMY = 23,
    EVENT_WEAKNESS_END = 24,
    EVENT_IDLE = 25,
};

struct QueuedEvent {
    int16_t type;  // 0: free
    int16_t time;
    int32_t args[6];
};

struct BattleEvent {
    int32_t type;
    int32_t delay;
    int32_t args[6];
};

struct EventKey {
    uint8_t side;
    int32_t fighter;
};

struct EventDelay {
    int16_t div;
    int16_t min;
    int16_t max;
};

struct EventQueueFuncs {
    uint8_t result;  // of the battle end: 0 left or ran away, 1 won, 2 lost
    uint8_t statusStrength;
    void (*push)(const BattleEvent* event);
    void (*pushFirst)(const BattleEvent* event);
    int32_t (*pop)();
    int32_t (*first)(int32_t type);
    int32_t (*next)();
    int32_t (*find)(int32_t type, uint8_t side, int32_t fighter);
    void (*remove)(const EventKey* key);
    int32_t (*getDelay)(uint8_t side, int32_t kind);
    void (*cureStatus)(uint8_t side, int32_t fighter, int32_t item);
};

struct EventQueue {
    QueuedEvent events[EVENT_SLOTS];
    int8_t curType;
    int8_t curIndex;
    int8_t findType;
    int8_t found;
    EventQueueFuncs funcs;
};

extern EventQueue FIGHTSTG_events;
extern BattleEvent FIGHTSTG_newEvent;
extern const int32_t FIGHTSTG_eventPopModes[EVENT_TYPES];
extern const EventDelay FIGHTSTG_eventDelays[EVENT_DELAY_KINDS];
extern const uint8_t FIGHTSTG_statusEvents[8];
extern const uint8_t FIGHTSTG_statusFlags[4];
extern const int32_t FIGHTSTG_boostEvents[3];

void FIGHTSTG_pushEvent(const BattleEvent* event);
void FIGHTSTG_pushEventFirst(const BattleEvent* event);
int32_t FIGHTSTG_popEvent();
int32_t FIGHTSTG_findFirstEvent(int32_t type);
int32_t FIGHTSTG_findNextEvent();
int32_t FIGHTSTG_findEventFrom(int32_t start);
int32_t FIGHTSTG_findEvent(int32_t type, uint8_t side, int32_t fighter);
void FIGHTSTG_removeEvents(const EventKey* key);
int32_t FIGHTSTG_getEventDelay(uint8_t side, int32_t kind);
void FIGHTSTG_cureStatus(uint8_t side, int32_t fighter, int32_t item);
// The integer square root the speed rule works out; a zero divisor counts as 1.
int32_t FIGHTSTG_speedDelay(int32_t div, int32_t ownSpeed, int32_t otherSpeed);

void FIGHTSTG_queuePlayerTurn(int32_t delay);
void FIGHTSTG_queueEnemyTurn(int32_t delay);
void FIGHTSTG_endBattle(int32_t result);
void FIGHTSTG_queueRunAway(uint8_t side);
void FIGHTSTG_queueAutoRecoverEnd(uint8_t side);
void FIGHTSTG_queueRecovery(uint8_t side, int32_t fighter, int32_t big);
void FIGHTSTG_queueClearField(int32_t time);
void FIGHTSTG_inflictPoison(uint8_t side, int32_t fighter, int32_t strength);
void FIGHTSTG_inflictParalysis(uint8_t side, int32_t tech, uint8_t strength);
void FIGHTSTG_inflictSleep(uint8_t side, int32_t tech, uint8_t strength);
void FIGHTSTG_inflictConfusion(uint8_t side, int32_t fromTech, uint8_t strength);
void FIGHTSTG_queueBoostEnd(uint8_t side, int32_t fighter, int32_t kind, int32_t tech);
void FIGHTSTG_startRestriction(int32_t tech);
void FIGHTSTG_queuePartnerTech(int32_t tech);
void FIGHTSTG_queueBlast();
void FIGHTSTG_queueBlastEnd(int32_t tier);
void FIGHTSTG_queueKnockOut(uint8_t side);
void FIGHTSTG_queueSpecialEnd();
void FIGHTSTG_queueVaskdevolve();
void FIGHTSTG_queueLastEnemy();
void FIGHTSTG_weakenEnemy();
void FIGHTSTG_endEnemyWeakness();

// ---- Enemy battle table (file 463) ----

enum { BATTLE_TABLE_FILE = 463, BATTLE_TABLE_RECORD = 70, BATTLE_TABLE_WEAK_ENEMY = 467 };

#pragma pack(push, 1)
struct BattleTableAction {
    uint8_t target;  // action code
    uint8_t condition;
    int16_t conditionArg;
};

struct BattleTableEntry {
    int16_t id;
    int16_t item;
    int16_t itemChance;
    int16_t nameId;
    int16_t techs[3];
    int16_t stats[5];
    int16_t resist[12];
    uint8_t family;
    uint8_t reserved;
    BattleTableAction actions[4];
    BattleTableAction counter;
};
#pragma pack(pop)
static_assert(sizeof(BattleTableEntry) == BATTLE_TABLE_RECORD, "a table record is 70 bytes");

extern const BattleTableEntry* (*FIGHTSTG_battleTableFunc)(int32_t id);

// The cached table's whole records and their count (null and 0 when it is
// not cached); a record with id 0 ends the table before the count.
const BattleTableEntry* FIGHTSTG_battleTableRows(size_t* count);
int32_t FIGHTSTG_findBattleTableIndex(int32_t id);
const BattleTableEntry* FIGHTSTG_getBattleTableEntry(int32_t id);
int32_t FIGHTSTG_getEnemyAction(uint8_t code);
int32_t FIGHTSTG_testEnemyCondition(uint8_t condition, int16_t arg);

struct EnemyTurn {
    Task head;
    int32_t lines[10];
    int32_t target;
    int32_t switchTo;
};

Task* FIGHTSTG_startEnemyTurn();
void FIGHTSTG_updateEnemyTurn(Task* task, Task** children);
// The enemy slot a switch action (-2 to -5) moves to, or -1.
int32_t FIGHTSTG_pickEnemySwitch(int32_t target);

// ---- Fighters file (460) and its cache ----

enum { FIGHTER_PARTNER_RECORD = 196, FIGHTER_ENEMY_RECORD = 72, FIGHTER_LAST_PARTNER_KIND = 57 };

#pragma pack(push, 1)
struct FighterEntry {
    int16_t id;
    uint8_t index;
    uint8_t kind;
};

struct FighterInfo {
    int32_t model;
    int32_t motions;
    int32_t effects;
    int32_t face;
    int16_t distance;
    int16_t unread[3];
    int16_t height;
    ShortVec3 camPos[12];
    ShortVec3 camRef[12];
    int16_t camProj[12];
    int16_t spare;
};

struct EnemyFighterInfo {
    int32_t model;
    int32_t motions;
    int32_t effects;
    int32_t face;
    int16_t distance;
    int16_t unread[3];
    int16_t height;
    ShortVec3 camPos[3];
    ShortVec3 camRef[3];
    int16_t camProj[3];
    int16_t viewCamera;
    int16_t spare;
};

struct FaceRect {
    uint8_t x, y, w, h;
    uint8_t frames[3][2];
};
#pragma pack(pop)
static_assert(sizeof(FighterInfo) == FIGHTER_PARTNER_RECORD, "a partner record is 196 bytes");
static_assert(sizeof(EnemyFighterInfo) == FIGHTER_ENEMY_RECORD, "an enemy record is 72 bytes");

struct FighterCache {
    int32_t id;
    int32_t isEnemy;
    int32_t index;
    int32_t kind;
    FighterInfo* partnerInfo;
    EnemyFighterInfo* enemyInfo;
    FighterInfo* (*getInfo)(int32_t id);
    void (*cacheEntry)(int32_t position);
    void (*getRange)(uint32_t enemy, int32_t* min, int32_t* max);
    const FaceRect* (*getFace)(int32_t id);
};

extern FighterCache FIGHTSTG_fighterCache;

FighterInfo* FIGHTSTG_getFighterInfo(int32_t id);
void FIGHTSTG_cacheFighter(int32_t position);
void FIGHTSTG_getFighterRange(uint32_t enemy, int32_t* min, int32_t* max);
const FaceRect* FIGHTSTG_getFighterFace(int32_t id);

// ---- Drawing helpers and the white flash ----

enum { FLASH_LAYER = 0x1006, FLASH_FULL = 255 };

struct WhiteFlash {
    Task task;
    int32_t speed;  // level change per frame
    int32_t level;  // 0-255
};

// A scene point's screen x, y and a depth on the scale of a layer's mesh
// ordering-table indices.
void FIGHTSTG_projectPoint(Layer* layer, const SVECTOR* pos, ShortVec3* out);
// Gouraud quads in the console's quadrilateral order: opaque, or darkening
// what lies under them (semi 1).
void FIGHTSTG_drawQuad(int32_t layerId, int32_t depth, const ScreenXY* xy, const CVECTOR* colors);
void FIGHTSTG_drawBlendedQuad(int32_t layerId, int32_t depth, const ScreenXY* xy, const CVECTOR* colors);
void FIGHTSTG_drawShadedQuad(int32_t layerId, int32_t depth, const ScreenXY* xy, const CVECTOR* colors, int32_t semi);
// A flash that brightens the whole screen additively, holds at full white and
// fades when ended; a time of 0 counts as 1.
WhiteFlash* FIGHTSTG_startWhiteFlash(int32_t frames);
// A new flash in the slot of `older` (null: none). A task runs only from the
// slot that holds it, so the new flash carries the older one on to its own
// end, and itself ends only after it. Without memory for a new flash the
// older one is returned and keeps the slot.
WhiteFlash* FIGHTSTG_startWhiteFlashOver(WhiteFlash* older, int32_t frames);
void FIGHTSTG_endWhiteFlash(WhiteFlash* flash, int32_t frames);
void FIGHTSTG_updateWhiteFlash(Task* task, Task** children);
void FIGHTSTG_drawWhiteFlash(WhiteFlash* flash);
