// The creature kind of content mods: changes of the game's creatures (a
// partner form's row of the creature table, an enemy's row of the battle
// table), new creatures copied from a base with their own id, name, model,
// evolutions and blast links, the mods' encounter placements, and the fighters
// and battle files rebuilt for the new creatures.
#pragma once

#include "pc/content.h"

#include <cstddef>
#include <cstdint>

enum {
    VASKREL_ORIG_MIN = 3,
    VASKREL_ORIG_MAX = 470,
    VASKREL_FIRST_NEW = 471,
    VASKREL_NAME_FIRST_NEW = 251,
    VASKREL_PARTNER = 1,
    VASKREL_ENEMY = 2,
    VASKREL_ENEMY_ROWS = 256,
    VASKREL_REC_BYTES = 96,
    VASKREL_FIGHTERS_FILE = 460,
};

// Whole disc files as stored; the caller frees the bytes.
typedef uint8_t* (*VaskrelDiscReader)(int32_t file, int32_t* len);

// Start-up and lifetime.
void vaskrelExtSetEnemyTable(const uint8_t* bytes, size_t len);
void vaskrelExtSetFighters(const uint8_t* bytes, size_t len);
void vaskrelExtSetDiscReader(VaskrelDiscReader reader);
// Turns the file name of an own fighter's reference into an engine file
// number (-1 when it is none); null restores modFileResolver, which serves
// "<mod>:<path>" files of an installed mod's folder as virtual files.
typedef int32_t (*VaskrelFileResolver)(const char* name);
void vaskrelExtSetFileResolver(VaskrelFileResolver resolver);
int32_t modFileResolver(const char* name);
int vaskrelExtLoad();
void vaskrelExtReset();

// Accessors.
const ContentType* vaskrelExtType();
int32_t vaskrelExtNameId(int32_t id);
int32_t vaskrelExtBaseOf(int32_t id);
int64_t vaskrelExtRowRef(const char* name);
int32_t vaskrelExtIsPartner(int32_t id);
int vaskrelExtNewCount();
int32_t vaskrelExtNewId(const char* name);
const char* vaskrelExtNewName(int32_t id);
int vaskrelExtKeyIsOriginal(const char* key);
int vaskrelExtEnemyPatchCount();
void vaskrelExtPatchBattleTable(uint8_t* bytes, size_t len);
// The held (unchanged) battle-table row of an enemy id, or null.
const uint8_t* vaskrelExtEnemyRow(int32_t id);
// The creature-table row 0..54 of an id above 2, or -1.
int vaskrelExtRowOf(int32_t id);

// Fighters (disc file 460): the rebuilt files and the script-slot probe.
uint8_t* vaskrelExtBuildFighters(size_t* len);
uint8_t* vaskrelExtBuildBattleTable(size_t* len);
void pcServeNewEnemyFiles();
int32_t pcFighterSlotMask(int32_t id);
int32_t pcFighterSlotProbe(int32_t id, int32_t slot);

// Encounter placements.
struct BattleEnemy;
struct StateScope;
int vaskrelExtPlaceCount();
int vaskrelExtPlaceTarget(int index, int* encounter, int* slot);
const BattleEnemy* vaskrelExtPlaceRow(int index, const BattleEnemy* present);
void pcApplyEncounterPlacements(StateScope* scope, void* user);
void pcInstallFieldRows();

// The start-up step, run by the technique install.
void pcInstallVaskrel();

// The field's lookups by encounter number: the mods' extra field encounters
// from the game's count on, else the game's rows (null past them); a battle
// without a reward row pays nothing.
struct Encounter;
struct BattleReward;
const Encounter* pcFieldEncounter(int32_t number);
const BattleReward* pcBattleReward(int32_t number);
// The report at process exit of a run that entered the game.
void pcBootExitNote();
