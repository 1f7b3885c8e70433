// The card tables as patchable tables: the card shop's prices, stocks and
// pack slots, the card battle's effects, prizes and default deck (each group
// applied on every entry of its game part, after its data is restored), and
// the card opponents, patched in the opponents' file as it is read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/table_mods.h"

struct StateScope;

TmTable gameTableCardPrices();
TmTable gameTableCardShopStock();
TmTable gameTableCardPackSlots();
TmTable gameTableCardEffects();
TmTable gameTablePrizeItems();
TmTable gameTableDefaultDeck();

// Register: the number registered, logged flags cleared. Apply: each
// registered table rewritten; changed rows logged once per run per table.
int gameTablesRegisterCardShop();
void gameTablesApplyCardShop();
int gameTablesRegisterCardGame();
void gameTablesApplyCardGame();
// Entry hooks of the card shop's and the card battle's state scopes.
void pcApplyCardShopTables(StateScope* scope, void* user);
void pcApplyCardGameTables(StateScope* scope, void* user);

enum { CARD_OPP_FIELDS = 182 };
// Builds the 182 opponent fields and registers card_opponents over the
// bytes of the opponents' file: 0, or -1.
int gameTablesRegisterCardOpponents(const uint8_t* bytes, size_t len);
// Patches the opponents' file as read, in place: the changed records, 0
// when no mod patches the table or it is not registered.
int gameTablesPatchCardOpponents(uint8_t* buf, size_t len);
// The opponent fields as built (for the reference file and tests).
const TmField* gameCardOpponentFields();

// Card ids by name for fields that store the id minus one, or 0 for none.
int64_t cardNameMinusOne(const char* name);
int cardIdMinusOneOk(int64_t v);
int cardIdOrZeroOk(int64_t v);
