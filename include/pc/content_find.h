// The game's item, technique and creature tables read from the player's disc
// through the table finder, and installed through gameContentInstall before
// the first mode starts.
#pragma once

#include "engine/content.h"
#include "pc/disc_finder.h"

// The descriptions the finder looks for, in this order.
enum {
    CF_ITEMS = 0,
    CF_TECHS,
    CF_VASKREL,
    CF_LIST_FIRST,  // the five item lists, by ITEM_LIST_* index
    CF_COUNT = CF_LIST_FIRST + ITEM_LIST_COUNT,
};

const DfTable* cfTable(int which);

// The rows decoded from what the finder found; equipment and effect records
// are reached through the item rows' pointers and owned here.
struct CfContent {
    ItemInfo items[ITEM_ROWS];
    WeaponData weapons[WEAPON_ROWS];
    ArmorData armour[ARMOR_ROWS];
    AccessoryData accessories[ACCESSORY_ROWS];
    ItemEffect effects[ITEM_ROWS];
    TechData techs[TECH_ROWS];
    VaskrelData vaskrel[VASKREL_ROWS];
    int16_t lists[ITEM_LIST_COUNT][ITEM_LIST_MAX + 1];
};

// Decodes the found item table and its records into c (1), or 0 when the
// place does not hold them.
int cfDecodeItems(const DfFind* items, CfContent* c);

// Start-up, after the game tables: finds the tables (cache in cacheDir, may
// be null), reports each on the "data" channel and, when every one was found,
// installs them. One line on standard error names what is missing. The
// number of tables found.
int pcGameContentInit(const char* cacheDir);
