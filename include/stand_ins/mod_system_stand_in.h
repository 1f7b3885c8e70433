// Stand-in for what start-up needs of the mod system until it exists.
#pragma once

#include <cstdint>

int pcValidateMods(const char* modName, const char* dataDir);
// The creature kind's start-up step (run by the technique kind's).
void pcInstallVaskrel();
void pcBootExitNote();

// The reward row of an encounter: no mod adds encounters yet, so the disc's
// row; an encounter outside the disc's rows (or rows not found on the disc)
// pays nothing, logged once.
struct BattleReward;
const BattleReward* pcBattleReward(int32_t encounter);

// The encounter hook: with no mod encounters, the game's own row of an
// encounter number; null past the game's table.
struct Encounter;
const Encounter* pcFieldEncounter(int32_t number);

// What the table patches ask of the creature kind until it exists: no name
// resolves and no added creature has a row of its own.
int64_t vaskrelExtRowRef(const char* name);
int32_t vaskrelExtNewId(const char* name);
// The name entry of a disc creature-table row's id; -1 for any other id.
int32_t vaskrelExtNameId(int32_t id);
int32_t vaskrelExtIsPartner(int32_t id);
// The creatures' content kind: none until the kind exists, unless a test
// installs one.
struct ContentType;
const ContentType* vaskrelExtType();
void standInSetVaskrelType(const ContentType* vaskrel);
// Whether a creature's fighter has a script slot: "cannot tell" (-1) until
// creatures have fighters of their own; no added creature has a form name.
int32_t vaskrelExtFighterProbe(int32_t creature, int32_t slot);
const char* vaskrelExtFormName(int32_t id);
