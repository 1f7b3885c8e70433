// Item lookups through ITEM_FUNCS, whose four slots the content mods replace
// while mod items are installed; callers always go through the slots.
#pragma once

#include <cstdint>

#include "engine/content.h"

// Set in a list type: list the items that are worn as well.
#define ITEM_LIST_WORN 0x80000000u

struct ItemFuncs {
    ItemInfo* (*get)(int32_t id);
    int32_t (*getCategory)(int32_t id);
    int32_t (*isKind)(int32_t id, int32_t kind);
    int32_t (*list)(uint32_t type, int32_t* out);
};

extern ItemFuncs ITEM_FUNCS;
extern const uint8_t ITEM_TYPE_CATEGORIES[ITEM_TYPE_COUNT];

// The game's versions of the slots. `get` gives null for ids outside 1..402;
// `list` writes at most ITEM_LIST_MAX ids.
ItemInfo* itemGet(int32_t id);
int32_t itemGetCategory(int32_t id);
int32_t itemIsKind(int32_t id, int32_t kind);
int32_t itemList(uint32_t type, int32_t* out);

// The equipment record an item points to (weapon, armour or accessory), or
// null for other items.
const EquipHead* itemEquipHead(const ItemInfo* item);
