// Stand-in for the card shop's pack opening until it is built: no dialog
// opens, and the shop's options come back at once.
#include "cardgame/card_shop.h"

Task* STCRDSHP_createPackOpen(CardShop*) { return nullptr; }
