// The game state's operations on partners beyond the GameFuncs slots: entry
// search, stat bonuses, creature lookup and partner initialisation.
#pragma once

#include <cstdint>

#include "engine/content.h"
#include "engine/game_state.h"

enum { PARTNER_LIST_MAX = 256, STARTER_DECK_SIZE = 40 };

extern const int16_t EQUIP_SETS[GAME_DISC_PARTNERS][4];
extern const int16_t EQUIP_SET_BONUSES[GAME_DISC_PARTNERS][6];
extern const int16_t STARTER_DECK[STARTER_DECK_SIZE];

int32_t findPartnerEntry(int32_t partner, int32_t id);
// Takes an item off a partner; 1 when it wore it.
int32_t unequipItem(int32_t partner, int32_t item);
void addStatBonus(PartnerTotals* totals, int32_t bonus, int32_t amount);
int32_t findVaskrel(int32_t id);
VaskrelData* getVaskrel(int32_t id);
extern VaskrelData* (*GET_VASKREL)(int32_t id);
// Gives every added partner that still has level 0 and a base-form row its defaults.
void pcInitMissingPartners();
