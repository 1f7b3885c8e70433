// The live partner table (the eight partners of the disc, then those the mods
// add, in registration order) with what a partner's fixed record cannot hold:
// a unique name, the disc partner whose art and equipment rules it borrows,
// its field sprite, equipment rules and set, stored entries beyond the
// record's 44 and an extended evolution list. Also the starter teams with
// their names, and the numbering of the naming screen's extra text entries.
#pragma once

#include <cstdint>

#include "engine/game_state.h"

enum {
    PARTNER_MAX = 256,
    PARTNER_NAME_MAX = 119,
    PARTNER_SPRITE_MAX = 95,
    PARTNER_ENTRY_MAX = 256,
    EVOLUTION_DISC_RULES = 44,
    STARTER_DISC_TEAMS = 3,
    STARTER_NAME_MAX = 119,
    PARTNER_ANIM_FRAMES = 7,
};

struct PcEvolution {
    int32_t vaskrel;        // the creature the rule leads to
    int16_t needs[2][2];    // two pairs of creature and level
    int16_t stat;           // a needed stat
    int16_t value;          // and its value
};

struct PartnerAnim {
    int32_t frames[PARTNER_ANIM_FRAMES];  // portrait sheet frames; -1 ends
};

// The disc's three starter teams.
extern const uint8_t STARTER_PARTIES[STARTER_DISC_TEAMS][3];

// The table: records and base-form rows (-1: none), disc partners first.
extern Partner* pcPartners;
extern int32_t* pcPartnerRows;
int32_t pcPartnerCount();

// Registration and lookup.
int32_t pcPartnersGrow(int32_t count);
int32_t pcPartnerRegister(const char* name, int32_t firstFormRow);
void pcPartnerSetRow(int32_t partner, int32_t row);
int32_t pcPartnerFind(const char* name);
const char* pcPartnerName(int32_t partner);
void pcPartnerSetIconBase(int32_t partner, int32_t base);
void pcPartnerSetEquipLike(int32_t partner, int32_t like);
void pcPartnerSetSprite(int32_t partner, const char* name);
const char* pcPartnerSpriteName(int32_t partner);
int32_t pcPartnerIconBase(int32_t partner);
int32_t pcPartnerArt(int32_t partner);
int32_t pcPartnerFieldCharacter(int32_t partner, int32_t spriteChar, int32_t firstChar);
const PartnerAnim* pcPartnerAnim(int32_t partner);
int32_t pcPartnerAnimNext(int32_t partner, int32_t step);

// Equipment.
int32_t pcPartnerEquipRule(int32_t partner, int32_t item, int32_t allow);
int32_t pcPartnerCanEquip(int32_t partner, int32_t item, int32_t mask);
void pcPartnerSetEquipSet(int32_t partner, const int32_t* items, const int32_t* bonuses);
int32_t pcPartnerHasEquipSet(int32_t partner);
int32_t pcPartnerEquipSetItem(int32_t partner, int32_t k);
int32_t pcPartnerEquipSetBonus(int32_t partner, int32_t k);

// Records and the game state. Staging holds the records a loaded save brings
// until the loaded block is imported: StageBegin makes one zeroed record per
// current partner (0, or -1 without memory), Staged gives the record of a
// partner to fill (null when none is staged for it).
const Partner* pcPartnerSaved(const GameState* game, int32_t partner);
void pcPartnersImport();
void pcPartnersExport();
void pcPartnersUnregister();
int32_t pcPartnersStageBegin();
Partner* pcPartnerStaged(int32_t partner);
void pcPartnersStageClear();

// Stored entries beyond the record's 44.
int32_t pcPartnerEntryLimit(int32_t partner);
PartnerEntry* pcPartnerEntryRef(PartnerStats* stats, int32_t partner, int32_t index);
int32_t pcPartnerEntryGrow(int32_t partner);
void pcPartnerEntriesReset();
// Frees the stored entries and extended evolution lists of partners 8 and up.
void pcPartnerStoresDropAdded();

// Evolution lists.
void pcEvolutionSetOriginal(const PcEvolution* lists);  // 8 x 44 rules
int32_t pcEvolutionCount(int32_t partner);
const PcEvolution* pcEvolutionList(int32_t partner, const PcEvolution* original);
int32_t pcEvolutionExtend(int32_t partner, const PcEvolution* rule);
void pcEvolutionReset();

// Starter teams.
void pcStarterPartiesInit(const uint8_t* teams, int32_t count);  // three bytes a team
int32_t pcStarterPartyAdd(const char* name, const int32_t* partners);
void pcStarterPartiesReset();
int32_t pcStarterPartyCount();
const char* pcStarterPartyName(int32_t team);
int32_t pcStarterPartyFind(const char* name);
const int32_t* pcStarterParty(int32_t team);

// List and text services of the naming screen.
int32_t pcStarterRowsShown(int32_t count, int32_t max);
void pcStarterPageMove(int32_t* choice, int32_t* top, int32_t delta, int32_t count, int32_t rows);
int32_t pcPartnerTextEntry(int32_t partner, int32_t desc);
int32_t pcStarterTextEntry(int32_t team, int32_t desc);
int32_t pcStarterLabelEntry(int32_t team);
// The lab's candidate list: one value per partner and the end mark. `room`
// gets how many values it holds, fewer than asked when growing it failed.
int32_t* pcLabPartnerBuffer(int32_t* room);
