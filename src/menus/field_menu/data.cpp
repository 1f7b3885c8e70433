// The field menu's shared record and the fixed tables every screen reads.
#include "menus/field_menu.h"

#include "pc/state_scope.h"

// The portraits' idle loops of the disc partners (-1 ends a loop early);
// the partner registry steps disc partners through this table.
const PartnerAnim STSTATUS_partnerAnims[8] = {
    {{7, 8, 9, 10, 9, 8, -1}},      {{14, 15, 16, 15, -1, -1, -1}}, {{11, 12, 13, 12, -1, -1, -1}},
    {{3, 4, 5, 6, 5, 4, -1}},       {{25, 26, 27, 28, 27, 26, -1}}, {{0, 1, 2, 1, -1, -1, -1}},
    {{17, 18, 19, 20, 19, 18, -1}}, {{21, 22, 23, 24, 23, 22, -1}},
};

const WindowPos STSTATUS_layout[FMENU_LAYOUT_ROWS] = {
    {12, 55, 19},  {1, 16, 28},   {2, 16, 37},   {4, 61, 37},   {3, 16, 46},   {4, 61, 46},
    {13, 44, 28},  {14, 59, 37},  {14, 94, 37},  {14, 59, 46},  {14, 94, 46},  {14, 152, 19},
    {14, 20, 198}, {3, 265, 212}, {14, 300, 212}, {22, 189, 49},
};

PC_SCOPE_DATA(ststatus) StatusData STSTATUS_data = {
    STSTATUS_partnerAnims,
    STSTATUS_layout,
    {},
    0,
    {},
    0,
    {STSTATUS_loadFiles, STSTATUS_filesLoading, menuStartFade, menuUpdateFade, menuStartLerpWithSound, menuUpdateLerp,
     STSTATUS_getTowns, STSTATUS_listItems, STSTATUS_canEquip, STSTATUS_equip},
};
