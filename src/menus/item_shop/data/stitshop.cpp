// The shop's tables: the 31 stock lists and the rows that point to them,
// the shops' titles, the stat rows of the partner page, the kinds of the
// selling dialog and the record of shared operations. Everything writable
// lives in the overlay's data, restored on every entry, so that a patch of
// one stock row lasts one visit and leaves the other rows alone.
#include "menus/item_shop.h"

#include "pc/state_scope.h"

// Item ids in rising order, closed by a 0 that is not stock. The matching row in STITSHOP_shops
// gives the count without that 0: this list has 11 ids, then the 0, and its row says 11. When an
// id is added or removed, the count has to change with it.
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock0[] = {92, 106, 157, 167, 190, 215, 226, 236, 249, 262, 275, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock1[] = {292, 294, 296, 298, 300, 302, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313, 314, 315, 0};
// Lists 2, 6 and 9 hold the same ids, as do 1, 8 and 23, or 10 and 11. They stay separate arrays
// because each row points at its own list, so folding twins into one would make a change to one
// shop's stock show up in another.
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock2[] = {43, 66, 67, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock3[] = {96, 110, 122, 134, 147, 161, 171, 178, 185, 194, 201, 209, 219, 230, 240, 253, 266, 279, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock4[] = {43, 44, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock5[] = {93, 107, 158, 168, 191, 216, 227, 237, 250, 263, 276, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock6[] = {43, 66, 67, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock7[] = {94, 108, 159, 169, 192, 217, 228, 238, 251, 264, 277, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock8[] = {292, 294, 296, 298, 300, 302, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313, 314, 315, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock9[] = {43, 66, 67, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock10[] = {95, 109, 120, 132, 145, 160, 170, 176, 183, 193, 199, 207, 218, 229, 239, 252, 265, 278, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock11[] = {95, 109, 120, 132, 145, 160, 170, 176, 183, 193, 199, 207, 218, 229, 239, 252, 265, 278, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock12[] = {43, 44, 66, 67, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock13[] = {97, 111, 123, 135, 148, 162, 172, 179, 186, 195, 202, 210, 220, 231, 241, 254, 267, 280, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock14[] = {43, 44, 66, 67, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock15[] = {101, 115, 127, 140, 152, 166, 175, 182, 189, 198, 206, 214, 225, 235, 248, 261, 274, 291, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock16[] = {293, 295, 297, 299, 301, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313, 314, 315, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock17[] = {43, 44, 45, 66, 67, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock18[] = {98, 112, 124, 136, 137, 149, 163, 203, 211, 221, 222, 232, 242, 243, 244, 245, 255, 256, 257, 258, 268, 269, 270, 271, 281, 282, 283, 284, 285, 286, 287, 288, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock19[] = {47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock20[] = {96, 110, 122, 134, 147, 161, 171, 178, 185, 194, 201, 209, 219, 230, 240, 253, 266, 279, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock21[] = {43, 44, 66, 67, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock22[] = {97, 111, 123, 135, 148, 162, 172, 179, 186, 195, 202, 210, 220, 231, 241, 254, 267, 280, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock23[] = {292, 294, 296, 298, 300, 302, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313, 314, 315, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock24[] = {43, 44, 66, 67, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock25[] = {99, 113, 125, 138, 150, 164, 173, 180, 187, 196, 204, 212, 223, 233, 246, 259, 272, 289, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock26[] = {100, 114, 126, 139, 151, 165, 174, 181, 188, 197, 205, 213, 224, 234, 247, 260, 273, 290, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock27[] = {43, 44, 66, 67, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock28[] = {100, 114, 126, 139, 151, 165, 174, 181, 188, 197, 205, 213, 224, 234, 247, 260, 273, 290, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock29[] = {43, 44, 66, 67, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 0};
PC_SCOPE_DATA(stitshop) int16_t STITSHOP_stock30[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 360, 394, 395, 396, 397, 398, 399, 400, 401, 402, 0};

// Row n points to STITSHOP_stock n, so the order of the rows is the numbering of the shops. A row
// holds a pointer and not a copy: ids written into a list are seen through its row at once, but
// the count beside it does not follow by itself.
PC_SCOPE_DATA(stitshop) ShopList STITSHOP_shops[SHOP_COUNT] = {
    {11, STITSHOP_stock0},
    {18, STITSHOP_stock1},
    {19, STITSHOP_stock2},
    {18, STITSHOP_stock3},
    {2, STITSHOP_stock4},
    {11, STITSHOP_stock5},
    {19, STITSHOP_stock6},
    {11, STITSHOP_stock7},
    {18, STITSHOP_stock8},
    {19, STITSHOP_stock9},
    {18, STITSHOP_stock10},
    {18, STITSHOP_stock11},
    {20, STITSHOP_stock12},
    {18, STITSHOP_stock13},
    {20, STITSHOP_stock14},
    {18, STITSHOP_stock15},
    {18, STITSHOP_stock16},
    {21, STITSHOP_stock17},
    {32, STITSHOP_stock18},
    {15, STITSHOP_stock19},
    {18, STITSHOP_stock20},
    {20, STITSHOP_stock21},
    {18, STITSHOP_stock22},
    {18, STITSHOP_stock23},
    {20, STITSHOP_stock24},
    {18, STITSHOP_stock25},
    {18, STITSHOP_stock26},
    {20, STITSHOP_stock27},
    {18, STITSHOP_stock28},
    {20, STITSHOP_stock29},
    {52, STITSHOP_stock30},
};

// Holds 30 numbers, 1 to 30 once each, against 31 stock rows. Stock row 30 therefore has no entry
// here, and an index has to be checked against SHOP_NAMED before it is used on this table.
const int32_t STITSHOP_shopNames[SHOP_NAMED] = {17, 1,  5, 18, 6,  25, 13, 24, 4, 12, 29, 30, 16, 21, 9,
                                                19, 2,  7, 20, 8,  26, 14, 23, 3, 11, 27, 28, 15, 22, 10};

// Turns a row code of the partner page into an index into the stat array, with codes starting at
// 1: code 1 gives entry 0, stat 6, and code 7 gives entry 6, stat 12. A code of 0 means an empty
// row and must not be looked up.
const int32_t STITSHOP_stats[SHOP_STAT_ROWS] = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};

// Icon places for the first party member; drawInfo adds 99 to x for each further one. The first
// two belong to the fixed rows, the last four to the other changed stats in two columns. They must
// stay level with the value windows made in createWindows: the icon at (65, 200) goes with the
// number at (99, 200).
const Vec2 STITSHOP_changePos[6] = {{23, 172}, {23, 186}, {23, 200}, {65, 200}, {23, 214}, {65, 214}};

// Indexed by the kind in an item's equipment header, so kind 1 takes text 35 and kind 8 text 42.
// The nine entries are the reason for the kind < 9 test in showDescription.
const int32_t STITSHOP_kindStrings[9] = {0, 35, 36, 37, 38, 39, 40, 41, 42};

const int32_t STITSHOP_sellLists[4] = {1, 2, 3, 4};

const MenuKitCopy STITSHOP_kit = {81920, STITSHOP_createShop, 3, MENU_LAYER, 6, 0};

// The info panel starts its fades and tries on equipment through this table, so a replaced entry
// takes effect there too. Entries are matched to the members by position and must keep their
// order. A replacement for STITSHOP_compareEquip has to return a slot that the equip entry
// accepts, or -1 for none.
PC_SCOPE_DATA(stitshop) ItemShopFuncs STITSHOP_funcs = {
    0,
    STITSHOP_loadFiles,
    STITSHOP_filesLoading,
    menuStartFade,
    menuUpdateFade,
    menuStartLerp,
    menuUpdateLerp,
    STITSHOP_getShopItems,
    STITSHOP_canEquip,
    STITSHOP_compareEquip,
    STITSHOP_equip,
};
