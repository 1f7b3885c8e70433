// The event tables as patchable tables: special conditions (with the ones
// mods add under names), the money steps, progress ranges and party-stat
// thresholds. They are patched once at start, before any event runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/table_mods.h"

enum { MOD_SPECIAL_MAX = 256, MOD_SPECIAL_FIRST = 0x100 };

TmTable gameTableSpecialConditions();
TmTable gameTableMoneyRequired();
TmTable gameTableMoneyGains();
TmTable gameTableMoneyLosses();
TmTable gameTableProgressRanges();
TmTable gameTablePartyStatThresholds();

// Forgets the mod special conditions, registers the six event tables, applies
// each at once (changed rows logged with the word "id") and reports each mod
// special condition. The number registered.
int gameTablesRegisterEvents();

// The special condition row of a mod (id 256 and up) that exists, was not
// refused and has no row problem: 1 with its check byte and argument, else 0.
int32_t pcSpecialExtRow(int32_t id, uint8_t* check, uint8_t* arg);
// Any special condition: the game's own below 256, a mod's above.
int32_t gameSpecialRow(int32_t id, uint8_t* check, uint8_t* arg);
// The same as the stage documents' code readers ask for it (StageCodeEnv).
int pcSpecialRow(void* ud, int id, int* check, int* arg);
int32_t gameSpecialIdOf(const char* name);
const char* gameSpecialNameOf(int32_t id);
// Why a check byte and argument cannot run, or null.
const char* gameSpecialProblem(uint8_t check, uint8_t arg);

// Callbacks of the partner content: how many partners exist (8 when unset)
// and a partner's number by name (-1 when unset or unknown).
void gameTablesSetPartnerCount(int32_t (*count)());
void gameTablesSetPartnerFind(int32_t (*find)(const char* name));
