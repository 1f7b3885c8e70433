// Partner naming's tables: the menu's windows, sprites and first slot, the
// portraits of the keyboard and the record of shared operations. The record
// lives in the overlay's data, restored on every entry.
#include "menus/partner_name.h"

#include "pc/state_scope.h"

const MenuKitCopy STVKNAME_kit = {20480, STVKNAME_createScreen, 3, MENU_LAYER, 6, 0};

PC_SCOPE_DATA(stvkname) VknameFuncs STVKNAME_funcs = {
    1, 0, STVKNAME_loadFiles, STVKNAME_filesLoading, menuStartFade, menuUpdateFade,
};

const VknameWindowRow STVKNAME_menuWindows[5] = {
    {1, 32, 26}, {2, 216, 200}, {0, 75, 71}, {0, 75, 114}, {0, 75, 157},
};

const VknameSpriteRow STVKNAME_menuSprites[4] = {
    {29, 24, 21, 24, 32, 0},
    {35, 198, 192, 320, 206, 0},
    {32, 28, 49, 109, 71, 1},
    {-1, 0, 0, 0, 0, 0},
};

const VknameSpriteRow STVKNAME_menuSlots[1] = {{0, 32, 53, 32, 79, 0}};

const int32_t STVKNAME_nameAnims[VKNAME_ANIM_ROWS][VKNAME_ANIM_FRAMES] = {
    {7, 8, 9, 10, 9, 8, -1},      {14, 15, 16, 15, -1, -1, -1}, {11, 12, 13, 12, -1, -1, -1},
    {3, 4, 5, 6, 5, 4, -1},       {25, 26, 27, 28, 27, 26, -1}, {0, 1, 2, 1, -1, -1, -1},
    {17, 18, 19, 20, 19, 18, -1}, {21, 22, 23, 24, 23, 22, -1},
};
