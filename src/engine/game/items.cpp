/*
 * Looks up item rows by id and answers from them an item's category, its kind, the held items of a
 * list and the head of an equipment record. The category and kind queries go through
 * ITEM_FUNCS.get, so a replaced entry there serves them too, and an id without a row gives 0.
 */
#include "engine/items.h"

#include "pc/ext_tables.h"

const uint8_t ITEM_TYPE_CATEGORIES[ITEM_TYPE_COUNT] = {74, 74, 74, 75, 76, 77, 78, 79, 80, 81, 82,
                                                       83, 84, 73, 72, 85, 86, 87, 88, 89, 90, 91,
                                                       92, 93, 94, 95, 96, 97, 98, 99, 99};

ItemFuncs ITEM_FUNCS = {itemGet, itemGetCategory, itemIsKind, itemList};

// Ids past the game's rows are the mods' to serve; reading past the table
// would reach unrelated memory.
ItemInfo* itemGet(int32_t id) { return id >= 1 && id <= ITEM_ROWS ? &ITEMS[id - 1] : nullptr; }

int32_t itemGetCategory(int32_t id) {
    const ItemInfo* item = ITEM_FUNCS.get(id);
    return item && item->type < ITEM_TYPE_COUNT ? ITEM_TYPE_CATEGORIES[item->type] : 0;
}

int32_t itemIsKind(int32_t id, int32_t kind) {
    const ItemInfo* item = ITEM_FUNCS.get(id);
    return item && item->kind == kind ? 1 : 0;
}

int32_t itemList(uint32_t type, int32_t* out) {
    // The worn flag shares the number with the list, so it is stripped before the range check.
    uint32_t list = type & ~ITEM_LIST_WORN;
    if (list >= ITEM_LIST_COUNT || !out) return 0;
    bool worn = (type & ITEM_LIST_WORN) != 0;
    int32_t n = 0;
    for (int i = 0; i < ITEM_LIST_MAX && ITEM_LISTS[list][i] != 0; i++) {
        int32_t id = ITEM_LISTS[list][i];
        // With the flag, an item that is worn but has a count of 0 is listed too. The caller's
        // array needs room for ITEM_LIST_MAX ids.
        if (*pcItemCountRef(id) > 0 || (worn && *pcItemEquippedRef(id) > 0)) out[n++] = id;
    }
    return n;
}

const EquipHead* itemEquipHead(const ItemInfo* item) {
    if (!item || item->type < ITEM_TYPE_WEAPON_FIRST || item->type >= ITEM_TYPE_EQUIP_END) return nullptr;
    return static_cast<const EquipHead*>(item->data);
}
