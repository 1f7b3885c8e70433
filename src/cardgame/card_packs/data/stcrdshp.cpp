// The card shop's tables: what each shop sells, the card prices and the shop
// names by field stage, restored on every entry (the mods' table patches
// then apply to the fresh rows).
#include "cardgame/card_shop.h"

#include "pc/state_scope.h"

// Holds the tables the card shop is set up from: its function pointers, the cards of each shop,
// their prices, the titles and a row cycle. The pack dialog calls its fades through
// STCRDSHP_funcs, and each stock but the last points at its own row of STCRDSHP_shopCards. Stocks
// end with -1 and a null pointer, prices and titles with a row of zeros, so new rows go before
// those.
const MenuKitCopy STCRDSHP_kit = {61440, STCRDSHP_createShop, 3, MENU_LAYER, 0, 0};

// Filled by position, so the entries must keep the order of the struct's members.
PC_SCOPE_DATA(stcrdshp) CardShopFuncs STCRDSHP_funcs = {
    STCRDSHP_loadFiles, STCRDSHP_filesLoading, menuStartFade,     menuUpdateFade,
    menuStartLerp,      menuUpdateLerp,        STCRDSHP_getStock, STCRDSHP_getPrice,
};

// Six cards are given for eight places; the language sets the last two to 0.
PC_SCOPE_DATA(stcrdshp) int16_t STCRDSHP_shopCards[CRDSHP_SHOPS][8] = {
    {65, 235, 277, 194, 204, 59},  {10, 210, 80, 168, 30, 59},    {209, 167, 82, 128, 30, 59},
    {75, 202, 164, 121, 27, 59},   {115, 157, 73, 204, 249, 27},  {201, 116, 153, 284, 27, 30},
    {96, 226, 140, 185, 265, 259}, {209, 167, 252, 82, 128, 259}, {72, 115, 157, 73, 204, 249},
    {72, 115, 157, 73, 204, 285},  {96, 10, 210, 80, 168, 30},    {209, 167, 252, 82, 128, 259},
    {209, 72, 201, 116, 204, 249}, {72, 115, 157, 73, 204, 285},  {209, 167, 252, 82, 128, 259},
    {72, 115, 157, 73, 204, 249},  {209, 72, 201, 116, 204, 249}, {72, 201, 116, 157, 153, 284},
    {65, 106, 150, 194, 277, 235}, {30, 75, 202, 164, 121, 27},   {156, 75, 202, 109, 153, 285},
    {115, 157, 73, 204, 249, 30},  {156, 70, 200, 109, 285, 27},  {116, 285, 66, 106, 150, 194},
};

// The numbers skip from 67 in entry 18 to 70 in entry 19, so an entry's index can't be had by
// subtracting 49.
PC_SCOPE_DATA(stcrdshp) CardShopStock STCRDSHP_stocks[CRDSHP_SHOPS + 1] = {
    {49, 0, STCRDSHP_shopCards[0]},   {50, 0, STCRDSHP_shopCards[1]},   {51, 0, STCRDSHP_shopCards[2]},
    {52, 0, STCRDSHP_shopCards[3]},   {53, 0, STCRDSHP_shopCards[4]},   {54, 0, STCRDSHP_shopCards[5]},
    {55, 0, STCRDSHP_shopCards[6]},   {56, 0, STCRDSHP_shopCards[7]},   {57, 0, STCRDSHP_shopCards[8]},
    {58, 0, STCRDSHP_shopCards[9]},   {59, 0, STCRDSHP_shopCards[10]},  {60, 0, STCRDSHP_shopCards[11]},
    {61, 0, STCRDSHP_shopCards[12]},  {62, 0, STCRDSHP_shopCards[13]},  {63, 0, STCRDSHP_shopCards[14]},
    {64, 0, STCRDSHP_shopCards[15]},  {65, 0, STCRDSHP_shopCards[16]},  {66, 0, STCRDSHP_shopCards[17]},
    {67, 0, STCRDSHP_shopCards[18]},  {70, 0, STCRDSHP_shopCards[19]},  {71, 0, STCRDSHP_shopCards[20]},
    {72, 0, STCRDSHP_shopCards[21]},  {73, 0, STCRDSHP_shopCards[22]},  {74, 0, STCRDSHP_shopCards[23]},
    {-1, 0, nullptr},
};

// Sorted by card number without repeats. Each card in STCRDSHP_shopCards has a price here, so a
// card newly put on sale needs a row too.
PC_SCOPE_DATA(stcrdshp) CardPrice STCRDSHP_prices[CRDSHP_PRICES + 1] = {
    {10, 2200},  {27, 11000}, {30, 4000},  {59, 1000},  {65, 10000}, {66, 10000}, {70, 7000},  {72, 7700},
    {73, 7700},  {75, 6600},  {80, 2200},  {82, 3000},  {96, 500},   {106, 10000}, {109, 8000}, {115, 7700},
    {116, 7700}, {121, 4000}, {128, 3000}, {140, 500},  {150, 10000}, {153, 8000}, {156, 7000}, {157, 7700},
    {164, 4000}, {167, 3300}, {168, 2200}, {185, 500},  {194, 10000}, {200, 7000}, {201, 7700}, {202, 6600},
    {204, 5500}, {209, 4400}, {210, 2200}, {226, 500},  {235, 13000}, {249, 6600}, {252, 4400}, {259, 1000},
    {265, 500},  {277, 10000}, {284, 9000}, {285, 9000}, {0, 0},
};

const CardShopTitle STCRDSHP_titles[CRDSHP_TITLES + 1] = {
    {0x211, 31}, {0x280, 32}, {0x22F, 33}, {0x29D, 34}, {0x23E, 35}, {0x2AB, 36},
    {0x25E, 37}, {0x2C7, 38}, {0x26F, 39}, {0x2D6, 40}, {0, 0},
};

// Stepped through in a loop, this climbs to 3 and comes back without showing either end twice in a
// row.
const int32_t STCRDSHP_cursorRows[6] = {0, 1, 2, 3, 2, 1};
