// The game's own content rows, installed once at start-up.
#include "engine/content.h"

#include "pc/ext_tables.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

static_assert(sizeof(TechData) == 18 && sizeof(VaskrelData) == 88, "row sizes of the game's tables");
// itemEquipHead reads all three record types through EquipHead, which works only while kind sits
// at the same offset in each.
static_assert(offsetof(WeaponData, kind) == offsetof(EquipHead, kind) &&
                  offsetof(ArmorData, kind) == offsetof(EquipHead, kind) &&
                  offsetof(AccessoryData, kind) == offsetof(EquipHead, kind),
              "equipment records share their head");

ItemInfo ITEMS[ITEM_ROWS];
TechData TECHS_CARD[TECH_ROWS];
VaskrelData VASKREL_DATA_CARD[VASKREL_ROWS];
// A list ends at its first 0, and the extra element leaves room for one after ITEM_LIST_MAX ids.
int16_t ITEM_LISTS[ITEM_LIST_COUNT][ITEM_LIST_MAX + 1];
WeaponData WEAPON_DATA[WEAPON_ROWS];
ArmorData ARMOR_DATA[ARMOR_ROWS];
AccessoryData ACCESSORY_DATA[ACCESSORY_ROWS];

// The exact length each list must have to be installed, in the order of LIST_NAMES: list 0 takes
// 51 key items, list 2 takes 123 weapons.
const int32_t ITEM_LIST_LENGTHS[ITEM_LIST_COUNT] = {51, 83, 123, 77, 68};

namespace {

const char* const LIST_NAMES[ITEM_LIST_COUNT] = {"key items", "usable items", "weapons", "armour", "accessories"};

// Each equipment item of its kind's id range gets its record copied into the
// kind's table and points there, so that what patches the table reaches what
// the game reads. An equipment item outside its range keeps its own record.
void copyEquipment() {
    for (int i = 0; i < ITEM_ROWS; i++) {
        ItemInfo& item = ITEMS[i];
        const int id = i + 1;
        if (!item.data) continue;
        if (item.type >= ITEM_TYPE_WEAPON_FIRST && item.type < ITEM_TYPE_ARMOR_FIRST && id >= WEAPON_FIRST_ID &&
            id < WEAPON_FIRST_ID + WEAPON_ROWS) {
            // The record is read through item.data, so the copy has to come before the pointer is
            // turned to the table. The first id of the range lands in row 0.
            WEAPON_DATA[id - WEAPON_FIRST_ID] = *(const WeaponData*)item.data;
            item.data = &WEAPON_DATA[id - WEAPON_FIRST_ID];
        } else if (item.type >= ITEM_TYPE_ARMOR_FIRST && item.type < ITEM_TYPE_ACCESSORY_FIRST &&
                   id >= ARMOR_FIRST_ID && id < ARMOR_FIRST_ID + ARMOR_ROWS) {
            ARMOR_DATA[id - ARMOR_FIRST_ID] = *(const ArmorData*)item.data;
            item.data = &ARMOR_DATA[id - ARMOR_FIRST_ID];
        } else if (item.type >= ITEM_TYPE_ACCESSORY_FIRST && item.type < ITEM_TYPE_EQUIP_END &&
                   id >= ACCESSORY_FIRST_ID && id < ACCESSORY_FIRST_ID + ACCESSORY_ROWS) {
            ACCESSORY_DATA[id - ACCESSORY_FIRST_ID] = *(const AccessoryData*)item.data;
            item.data = &ACCESSORY_DATA[id - ACCESSORY_FIRST_ID];
        }
    }
}

// Returns -1 so that a caller can report and fail in one statement. Its message holds true only
// while it is called before the first write to a table.
int refuse(const char* what, int32_t got, int32_t want) {
    fprintf(stderr, "game content: %s: %d given, %d expected; the tables are left as they were\n", what, got, want);
    return -1;
}

}  // namespace

// Runs all checks before the first write, so a refused install changes nothing. Returns 0 on
// success and -1 on refusal. A full install needs every part, while a partial one may leave parts
// out.
int gameContentInstall(const GameContent* c) {
    if (!c) return refuse("content", 0, 1);
    // A part not given (partial install) is neither checked nor installed.
    const auto given = [c](const void* part, int32_t count) { return !c->partial || part || count; };
    // In a partial install a pointer or a nonzero count is enough to count as given, so a pointer
    // with a count of 0, or a count with no pointer, is refused and not silently skipped.
    const bool items = given(c->items, c->itemCount), techs = given(c->techs, c->techCount),
               vaskrel = given(c->vaskrel, c->vaskrelCount);
    if (items && (!c->items || c->itemCount != ITEM_ROWS))
        return refuse("item rows", c->items ? c->itemCount : 0, ITEM_ROWS);
    if (techs && (!c->techs || c->techCount != TECH_ROWS))
        return refuse("technique rows", c->techs ? c->techCount : 0, TECH_ROWS);
    if (vaskrel && (!c->vaskrel || c->vaskrelCount != VASKREL_ROWS))
        return refuse("creature rows", c->vaskrel ? c->vaskrelCount : 0, VASKREL_ROWS);
    for (int l = 0; l < ITEM_LIST_COUNT; l++) {
        if (!given(c->lists[l], c->listLengths[l])) continue;
        if (!c->lists[l] || c->listLengths[l] != ITEM_LIST_LENGTHS[l])
            return refuse(LIST_NAMES[l], c->lists[l] ? c->listLengths[l] : 0, ITEM_LIST_LENGTHS[l]);
        for (int i = 0; i < c->listLengths[l]; i++) {
            int16_t id = c->lists[l][i];
            // Ids are 1-based, so id 1 is row 0. A 0 inside a list would also end the scan in
            // itemList early and hide the entries behind it.
            if (id < 1 || id > ITEM_ROWS) {
                fprintf(stderr, "game content: %s: entry %d holds item id %d, outside 1..%d; the tables are left as they were\n",
                        LIST_NAMES[l], i, id, ITEM_ROWS);
                return -1;
            }
        }
    }
    // Testing items in the condition keeps the loop from reading c->items when that part was left
    // out. copyEquipment passes over rows without a record, so equipment lacking one has to be
    // caught here.
    for (int i = 0; items && i < ITEM_ROWS; i++) {
        uint8_t type = c->items[i].type;
        if (type >= ITEM_TYPE_WEAPON_FIRST && type < ITEM_TYPE_EQUIP_END && !c->items[i].data) {
            fprintf(stderr, "game content: item %d is equipment (type %d) without its record; the tables are left as they were\n",
                    i + 1, type);
            return -1;
        }
    }
    if (items) {
        // The data pointers are copied as they are, and copyEquipment then redirects those of
        // equipment within its id range. The others still point at the caller's records, which
        // must therefore outlive the tables.
        memcpy(ITEMS, c->items, sizeof ITEMS);
        // Clearing first keeps rows of an earlier install from staying behind under ids that no
        // equipment item fills this time.
        memset(WEAPON_DATA, 0, sizeof WEAPON_DATA);
        memset(ARMOR_DATA, 0, sizeof ARMOR_DATA);
        memset(ACCESSORY_DATA, 0, sizeof ACCESSORY_DATA);
        copyEquipment();
    }
    if (techs) memcpy(TECHS_CARD, c->techs, sizeof TECHS_CARD);
    if (vaskrel) memcpy(VASKREL_DATA_CARD, c->vaskrel, sizeof VASKREL_DATA_CARD);
    for (int l = 0; l < ITEM_LIST_COUNT; l++) {
        if (!given(c->lists[l], c->listLengths[l])) continue;
        // The whole row is cleared, so zeros follow the copied ids and mark the end of the list.
        memset(ITEM_LISTS[l], 0, sizeof ITEM_LISTS[l]);
        memcpy(ITEM_LISTS[l], c->lists[l], (size_t)c->listLengths[l] * sizeof(int16_t));
    }
    if (vaskrel) pcVaskrelLinksInit();
    return 0;
}
