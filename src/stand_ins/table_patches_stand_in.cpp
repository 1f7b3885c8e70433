/*
 * Registers the card shop and card game tables and has them applied on entry to their scopes.
 */
#include "stand_ins/table_patches_stand_in.h"

#include "pc/card_tables.h"
#include "pc/state_scope.h"

void pcRegisterTables() {
    StateScope* shop = stateScopeFind("stcrdshp");
    // Registering comes first in the test, so it happens even where the scope is not found.
    if (gameTablesRegisterCardShop() > 0 && shop) stateScopeOnEnter(shop, pcApplyCardShopTables, nullptr);
    StateScope* game = stateScopeFind("cardgame");
    if (gameTablesRegisterCardGame() > 0 && game) stateScopeOnEnter(game, pcApplyCardGameTables, nullptr);
}
