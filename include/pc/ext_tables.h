// Everything that lies beyond the game's own content rows: held counts of
// added items and cards, rows of added techniques and creatures, their base
// links and name hooks. Every part of the game reaches a count or a row by id
// through these accessors, whether the id is the game's own or an added one.
// An id out of range never faults: it reaches a zeroed scratch value, and the
// first such access logs one line on channel "state".
#pragma once

#include <cstdint>

#include "engine/content.h"

enum {
    EXT_ITEM_FIRST = 403,
    EXT_ITEM_MAX_ID = 32767,
    EXT_ITEM_CAPACITY_MAX = 32768,
    EXT_CARD_FIRST = 317,
    EXT_CARD_MAX_ID = 1023,
    EXT_CARD_ADDED_MAX = 707,
    EXT_CARD_DECK = 40,
    EXT_TECH_FIRST = 444,
    EXT_VASKREL_FIRST_ID = 471,
    EXT_VASKREL_ROWS_MAX = 4096,
    EXT_BASE_HOPS = 16,
};

typedef const char* (*PcExtNameOf)(int32_t id);
typedef int32_t (*PcExtIdOf)(const char* name);
typedef int32_t (*PcExtBaseOf)(int32_t id);

// Items.
int8_t* pcItemCountRef(int32_t id);
int8_t* pcItemEquippedRef(int32_t id);
int32_t pcExtItemCapacity();
void pcExtStateSetItemBases(const int32_t* bases, int32_t count);
int32_t pcItemBase(int32_t id);
void pcItemScriptLog(int32_t item, int32_t effect, int32_t sound);
void pcExtStateSetNameHooks(PcExtNameOf nameOf, PcExtIdOf idOf);
PcExtNameOf pcExtItemNameOf();
PcExtIdOf pcExtItemIdOf();

// Cards.
int8_t* pcCardCountRef(int32_t id);
uint8_t* pcCardSeenRef(int32_t id);
int32_t pcCardTotal();
int32_t pcExtCardCount();
void pcExtStateSetCardCount(int32_t count);
void pcExtStateSetCardHooks(PcExtNameOf nameOf, PcExtIdOf idOf);
void pcExtStateSetCardFallback(const int16_t* deck);
PcExtNameOf pcExtCardNameOf();
PcExtIdOf pcExtCardIdOf();
// The 40 ids of the fallback deck (all 0 until a mod installs one).
const int16_t* pcExtCardFallback();

// Techniques, by index (id - 1).
TechData* pcTechRef(int32_t index);
int32_t pcExtTechCount();
void pcExtStateSetTechStore(TechData* rows, int32_t count);
void pcExtStateSetTechBases(const int32_t* bases, int32_t count);
int32_t pcTechIsFieldHeal(int32_t id);
void pcExtStateSetTechHooks(PcExtNameOf nameOf, PcExtIdOf idOf);
PcExtNameOf pcExtTechNameOf();
PcExtIdOf pcExtTechIdOf();

// Creature rows.
struct PcVaskLinks {
    uint16_t id;
    uint16_t blast[5];
    uint16_t pair;
    uint16_t set;  // 1 when filled
};

int32_t pcVaskrelRowCount();
int32_t pcVaskrelExtendRows(int32_t count);
VaskrelData* pcVaskrelRef(int32_t row);
int32_t pcVaskrelNameId(const VaskrelData* row);
void pcVaskrelSetNameId(int32_t row, int32_t nameId);
void pcVaskrelLinksInit();
PcVaskLinks* pcVaskrelLinks(int32_t row);
int32_t pcVaskrelSetLinks(int32_t row, const uint16_t* blast, uint16_t pair);
int32_t pcVaskrelBlast(const VaskrelData* row, int32_t tier);
int32_t pcVaskrelPair(const VaskrelData* row);
int32_t pcVaskrelRefOf(const VaskrelData* row);
void pcVaskrelResetRows();
void pcExtStateSetVaskrelHooks(PcExtNameOf nameOf, PcExtIdOf idOf, PcExtBaseOf baseOf);
PcExtNameOf pcExtVaskrelNameOf();
PcExtIdOf pcExtVaskrelIdOf();
PcExtBaseOf pcExtVaskrelBaseOf();

// Follows an added id (at or above `first`) through its base table to a game
// id; -1 when an index lies beyond the table or after 16 hops.
int32_t pcExtFollowBases(int32_t id, int32_t first, const int32_t* bases, int32_t count);
// Re-arms the technique warning.
void pcExtTechRearm();

// Clears the extended state of a loaded game: extra items, stored partner
// entries, added cards' counts and seen flags, mod variables.
void pcExtStateReset();
// The experience a partner must exceed to stand at `level` (2-99); -1
// otherwise or for a null table.
int32_t pcLevelExpToExceed(int32_t level, int32_t expRate, const int32_t* tierExp);
