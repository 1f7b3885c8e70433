// The game's own content tables: items with their detail records, the five
// item lists, techniques and creature rows. Their rows are game data: they
// are installed once at start-up through gameContentInstall (from the
// player's disc, or by tests from synthetic rows); until then every row is
// zero. Ids beyond these rows are reached through the extended tables
// (pc/ext_tables.h).
#pragma once

#include <cstdint>

enum {
    ITEM_ROWS = 402,  // item ids 1..402
    TECH_ROWS = 443,  // technique indexes 0..442 (id - 1)
    VASKREL_ROWS = 55,
    ITEM_LIST_COUNT = 5,
    ITEM_LIST_MAX = 123,  // the longest list (weapons), without its ending 0
    ITEM_TYPE_COUNT = 31,
};

// Item types: 2-14 weapons, 15-20 armour, 21-24 accessories.
enum { ITEM_TYPE_WEAPON_FIRST = 2, ITEM_TYPE_ARMOR_FIRST = 15, ITEM_TYPE_ACCESSORY_FIRST = 21, ITEM_TYPE_EQUIP_END = 25 };

// The lists of ITEM_LISTS, by index.
enum { ITEM_LIST_KEY = 0, ITEM_LIST_USABLE, ITEM_LIST_WEAPONS, ITEM_LIST_ARMOR, ITEM_LIST_ACCESSORIES };

struct ItemInfo {
    void* data;  // the detail record of the kind its type names
    uint16_t price;
    uint16_t sellPrice;
    uint8_t kind;
    uint8_t type;
};

struct ItemEffect {
    uint8_t flags;
    uint8_t kind;
    uint16_t amount;
};

// The fields every equipment record begins with.
struct EquipHead {
    int16_t charisma;
    uint8_t kind;
    uint8_t group;
    uint8_t partners;  // one bit per disc partner that may wear it
};

struct WeaponData {
    int16_t charisma;
    uint8_t kind;
    uint8_t group;
    uint8_t partners;
    int16_t amounts[2];  // signed: a patched bonus may lower a stat
    uint16_t atk;
    uint8_t stats[2];  // stat bonus numbers, paid with amounts
    uint8_t accuracy;
    uint8_t hitEffect;
    uint8_t statusChance;
    uint8_t statusPower;
    uint8_t family;
};

struct ArmorData {
    int16_t charisma;
    uint8_t kind;
    uint8_t group;
    uint8_t partners;
    int16_t amounts[2];
    uint8_t stats[2];
    int16_t def;
    uint8_t spare0[2];
    uint8_t evasion;
    uint8_t spare1[3];
};

struct AccessoryData {
    int16_t charisma;
    uint8_t kind;
    uint8_t group;
    uint8_t partners;
    int16_t amount;
    uint8_t stat;
    uint8_t spare[3];
};

struct TechData {
    uint16_t mp;
    uint16_t power;
    uint8_t icon;
    uint8_t kind;
    uint8_t accuracy;
    uint8_t element;
    uint8_t elementPower;
    uint8_t family;
    uint8_t effect;
    uint8_t effectChance;
    uint8_t effectPower;
    uint8_t scriptStage;
    uint8_t scriptEffect;
    uint8_t scriptSound;
    uint8_t script;
    uint8_t hitCount;
};

struct VaskrelData {
    uint16_t id;
    uint16_t battleStats[6];
    uint16_t resistances[7];
    uint16_t skills[7];
    uint16_t pairTech;
    uint8_t statusResists[5];
    uint8_t skillLevels[6];
    uint8_t knownLevels[5];
    uint8_t expLevel;
    uint8_t pairPartner;
    uint8_t expRate;
    uint8_t hp;
    uint8_t mp;
    uint8_t hpGrowth;
    uint8_t mpGrowth;
    uint8_t statGrowth[6];
    uint8_t resistGrowth[7];
    uint8_t blastForms[5];
    uint8_t nameId;
    uint8_t family;
};

// The equipment records of the game's items by id range: item id
// WEAPON_FIRST_ID + r is row r of WEAPON_DATA, and so on. gameContentInstall
// copies the records in and points the items at them.
enum {
    WEAPON_FIRST_ID = 92,
    WEAPON_ROWS = 123,
    ARMOR_FIRST_ID = 215,
    ARMOR_ROWS = 77,
    ACCESSORY_FIRST_ID = 292,
    ACCESSORY_ROWS = 68,
};

extern ItemInfo ITEMS[ITEM_ROWS];
extern WeaponData WEAPON_DATA[WEAPON_ROWS];
extern ArmorData ARMOR_DATA[ARMOR_ROWS];
extern AccessoryData ACCESSORY_DATA[ACCESSORY_ROWS];
extern TechData TECHS_CARD[TECH_ROWS];
extern VaskrelData VASKREL_DATA_CARD[VASKREL_ROWS];
// Each list ends with 0.
extern int16_t ITEM_LISTS[ITEM_LIST_COUNT][ITEM_LIST_MAX + 1];

// What start-up installs. The equipment records of the id ranges above are
// copied; other detail records that items point to (item effects) stay owned
// by the caller for the whole run.
struct GameContent {
    const ItemInfo* items;
    int32_t itemCount;
    const int16_t* lists[ITEM_LIST_COUNT];
    int32_t listLengths[ITEM_LIST_COUNT];  // without an ending 0
    const TechData* techs;
    int32_t techCount;
    const VaskrelData* vaskrel;
    int32_t vaskrelCount;
    // 1: a part left null (its count 0) is not given and its rows stay as
    // they were; the parts given are checked and installed. 0: every part
    // must be given.
    int32_t partial;
};

// The expected length of each item list.
extern const int32_t ITEM_LIST_LENGTHS[ITEM_LIST_COUNT];

// Checks the shape (row counts, list lengths and ids, a detail record for
// every equipment item) and installs the rows, then fills the creature links
// of the disc rows. 0, or -1 with a line on standard error naming what is
// wrong and the previous rows kept.
int gameContentInstall(const GameContent* content);
