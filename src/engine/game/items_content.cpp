// The game's own content rows, installed once at start-up.
#include "engine/content.h"

#include "pc/ext_tables.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

static_assert(sizeof(TechData) == 18 && sizeof(VaskrelData) == 88, "row sizes of the game's tables");
static_assert(offsetof(WeaponData, kind) == offsetof(EquipHead, kind) &&
                  offsetof(ArmorData, kind) == offsetof(EquipHead, kind) &&
                  offsetof(AccessoryData, kind) == offsetof(EquipHead, kind),
              "equipment records share their head");

ItemInfo ITEMS[ITEM_ROWS];
TechData TECHS_CARD[TECH_ROWS];
VaskrelData VASKREL_DATA_CARD[VASKREL_ROWS];
int16_t ITEM_LISTS[ITEM_LIST_COUNT][ITEM_LIST_MAX + 1];

const int32_t ITEM_LIST_LENGTHS[ITEM_LIST_COUNT] = {51, 83, 123, 77, 68};

namespace {

const char* const LIST_NAMES[ITEM_LIST_COUNT] = {"key items", "usable items", "weapons", "armour", "accessories"};

int refuse(const char* what, int32_t got, int32_t want) {
    fprintf(stderr, "game content: %s: %d given, %d expected; the tables are left as they were\n", what, got, want);
    return -1;
}

}  // namespace

int gameContentInstall(const GameContent* c) {
    if (!c) return refuse("content", 0, 1);
    if (!c->items || c->itemCount != ITEM_ROWS) return refuse("item rows", c->items ? c->itemCount : 0, ITEM_ROWS);
    if (!c->techs || c->techCount != TECH_ROWS) return refuse("technique rows", c->techs ? c->techCount : 0, TECH_ROWS);
    if (!c->vaskrel || c->vaskrelCount != VASKREL_ROWS)
        return refuse("creature rows", c->vaskrel ? c->vaskrelCount : 0, VASKREL_ROWS);
    for (int l = 0; l < ITEM_LIST_COUNT; l++) {
        if (!c->lists[l] || c->listLengths[l] != ITEM_LIST_LENGTHS[l])
            return refuse(LIST_NAMES[l], c->lists[l] ? c->listLengths[l] : 0, ITEM_LIST_LENGTHS[l]);
        for (int i = 0; i < c->listLengths[l]; i++) {
            int16_t id = c->lists[l][i];
            if (id < 1 || id > ITEM_ROWS) {
                fprintf(stderr, "game content: %s: entry %d holds item id %d, outside 1..%d; the tables are left as they were\n",
                        LIST_NAMES[l], i, id, ITEM_ROWS);
                return -1;
            }
        }
    }
    for (int i = 0; i < ITEM_ROWS; i++) {
        uint8_t type = c->items[i].type;
        if (type >= ITEM_TYPE_WEAPON_FIRST && type < ITEM_TYPE_EQUIP_END && !c->items[i].data) {
            fprintf(stderr, "game content: item %d is equipment (type %d) without its record; the tables are left as they were\n",
                    i + 1, type);
            return -1;
        }
    }
    memcpy(ITEMS, c->items, sizeof ITEMS);
    memcpy(TECHS_CARD, c->techs, sizeof TECHS_CARD);
    memcpy(VASKREL_DATA_CARD, c->vaskrel, sizeof VASKREL_DATA_CARD);
    memset(ITEM_LISTS, 0, sizeof ITEM_LISTS);
    for (int l = 0; l < ITEM_LIST_COUNT; l++)
        memcpy(ITEM_LISTS[l], c->lists[l], (size_t)c->listLengths[l] * sizeof(int16_t));
    pcVaskrelLinksInit();
    return 0;
}
