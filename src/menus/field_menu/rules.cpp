// The field menu's rules that are not drawing: which held items a list
// shows, which item may go into which equipment slot and what equipping
// moves, and the game half, area and visited areas of the field stage.
#include "menus/field_menu.h"

#include <initializer_list>

#include "engine/conditions.h"
#include "engine/game_state.h"
#include "engine/items.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "pc/state_scope.h"

// Answers the menu's questions about items and places: what a list holds, what may be equipped and
// what that displaces, and which areas have been visited. List requests refill the scratch lists
// in STSTATUS_data from the engine and filter them by item kind. Real and trial equipping share
// applyEquip, and only the real one moves the bag's counts. This table is indexed by the low byte
// of the field mode, and its readers mask off the top bit to get the area.
const uint8_t STSTATUS_mapAreas[STATUS_MAP_MODES] = {
    19,  19,  19,  19,  19,  19,  19,  19,  19,  19,  19,  19,  19,  19,  19,  19,
    19,  19,  19,  19,  19,  19,  19,  19,  19,  19,  19,  19,  19,  29,  21,  32,
    17,  20,  20,  11,  11,  13,  13,  22,  6,   23,  24,  15,  30,  30,  14,  14,
    14,  14,  31,  42,  42,  37,  37,  43,  12,  36,  44,  45,  40,  18,  41,  41,
    41,  41,  35,  35,  35,  35,  35,  27,  34,  25,  28,  26,  16,  7,   7,   7,
    7,   7,   7,   7,   7,   7,   7,   34,  39,  39,  38,  38,  38,  33,  33,  33,
    33,  9,   3,   10,  4,   2,   1,   0,   8,   8,   8,   8,   8,   8,   5,   5,
    147, 147, 147, 147, 147, 147, 147, 147, 147, 147, 147, 147, 147, 147, 147, 147,
    147, 147, 147, 147, 147, 147, 147, 147, 147, 147, 147, 147, 157, 149, 160, 145,
    148, 148, 139, 139, 141, 141, 150, 134, 151, 152, 143, 158, 142, 142, 142, 142,
    159, 170, 170, 165, 171, 140, 164, 172, 173, 168, 146, 169, 169, 169, 169, 163,
    163, 155, 162, 153, 156, 154, 144, 135, 135, 135, 135, 135, 135, 135, 135, 135,
    162, 167, 167, 166, 166, 166, 161, 161, 161, 137, 131, 138, 132, 130, 129, 128,
    136, 136, 136, 136, 136, 133, 133, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0,
};

// The kinds STSTATUS_listEquipItems lets through. Kinds 4 and 5 have lists of their own in
// STSTATUS_listItems.
const uint8_t STSTATUS_equipKinds[4] = {1, 2, 3, 7};

// A 0 ends each list, so STSTATUS_noTowns is simply an empty one. Every longer list begins with
// the whole of the shorter one before it, which is why 6 comes after 12.
const int32_t STSTATUS_townList0[] = {1, 2, 3, 4, 5, 7, 0};
const int32_t STSTATUS_townList1[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 0};
const int32_t STSTATUS_townList2[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 6, 13, 14, 15, 16, 17, 0};
const int32_t STSTATUS_townList3[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 6, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 0};
const int32_t STSTATUS_noTowns[] = {0};
const int32_t* const STSTATUS_townLists[STATUS_TOWN_LISTS][STATUS_TOWN_COLUMNS] = {
    {STSTATUS_townList0, STSTATUS_townList1, STSTATUS_townList2, STSTATUS_townList2, STSTATUS_townList3},
    {STSTATUS_noTowns, STSTATUS_noTowns, STSTATUS_noTowns, STSTATUS_townList2, STSTATUS_townList3},
};

// Restored with the menu's data on every entry; the stage-mod system's
// replacement, made before the first snapshot, therefore stays.
PC_SCOPE_DATA(ststatus) StatusAreaFuncs STSTATUS_areaFuncs = {
    STSTATUS_getGameHalf,
    STSTATUS_getArea,
    STSTATUS_getVisitedAreas,
};

namespace {

enum {
    KIND_NOT_SLOT_3 = 1,
    KIND_NOT_SLOT_2 = 2,
    KIND_TWO_SLOTS = 7,
    KIND_ONE_OF_GROUP = 8,
    FIRST_HALF_FIRST = 512,
    FIRST_HALF_LAST = 623,
    SECOND_HALF_LAST = 726,
    VISITED_FLAG = 0x2000,
    HELD_LIST_ROOM = 4096,  // more than any list of held items, added ones included
};

// Null for an empty slot (0) and for the remove request (-1); kindOf and groupOf turn that into 0.
const EquipHead* head(int32_t item) { return item > 0 ? itemEquipHead(ITEM_FUNCS.get(item)) : nullptr; }
int32_t kindOf(int32_t item) { return head(item) ? head(item)->kind : 0; }
int32_t groupOf(int32_t item) { return head(item) ? head(item)->group : 0; }

// A held-item list of the engine copied into 16-bit ids, at most `cap`.
int32_t heldList(uint32_t type, int16_t* out, int32_t cap) {
    // The engine is given no size, so this buffer must hold its longest list; the cap applies only
    // to the copy. Being static, it is overwritten by each call.
    static int32_t ids[HELD_LIST_ROOM];
    int32_t n = ITEM_FUNCS.list(type, ids);
    if (n > cap) n = cap;
    if (n < 0) n = 0;
    for (int32_t i = 0; i < n; i++) out[i] = (int16_t)ids[i];
    return n;
}

void refillScratch() {
    STSTATUS_data.itemCount = heldList(ITEM_LIST_WEAPONS, STSTATUS_data.items, STATUS_LIST_IDS);
    STSTATUS_data.item2Count = heldList(ITEM_LIST_ARMOR, STSTATUS_data.items2, STATUS_LIST_IDS);
}

template <typename Keep>
int32_t filterScratch(int16_t* out, int32_t cap, Keep keep) {
    // Refilled on each request, so counts changed by equipping are seen. Weapons come before armor
    // in the result, and filling stops at cap.
    refillScratch();
    int32_t n = 0;
    const struct {
        const int16_t* ids;
        int32_t count;
    } lists[2] = {{STSTATUS_data.items, STSTATUS_data.itemCount}, {STSTATUS_data.items2, STSTATUS_data.item2Count}};
    for (const auto& list : lists)
        for (int32_t i = 0; i < list.count && n < cap; i++)
            if (keep(kindOf(list.ids[i]))) out[n++] = list.ids[i];
    return n;
}

// Takes slot `slot`'s item back into the bag.
void takeOff(int16_t* equip, int32_t slot) {
    // Moves one piece from the equipped count to the bag count: 1 equipped and 2 in the bag become
    // 0 and 3. An empty slot changes nothing.
    const int32_t item = equip[slot];
    if (item == 0) return;
    *pcItemEquippedRef(item) = (int8_t)(*pcItemEquippedRef(item) - 1);
    *pcItemCountRef(item) = (int8_t)(*pcItemCountRef(item) + 1);
    equip[slot] = 0;
}

}  // namespace

const int32_t* STSTATUS_getTowns(int32_t list, int32_t index) {
    // Out of range gives the empty list rather than null, so a caller can walk the result without
    // a check.
    if (list < 0 || list >= STATUS_TOWN_LISTS || index < 0 || index >= STATUS_TOWN_COLUMNS) return STSTATUS_noTowns;
    return STSTATUS_townLists[list][index];
}

int32_t STSTATUS_listItems(int32_t list, int16_t* out) {
    if (list <= 4) return heldList((uint32_t)list, out, STATUS_LIST_IDS);
    if (list == 6) return STSTATUS_listItemsOfKind(4, out, STATUS_LIST_IDS);
    if (list == 7) return STSTATUS_listItemsOfKind(5, out, STATUS_LIST_IDS);
    // List 5 and anything above 7 end here. For each list, out needs room for STATUS_LIST_IDS
    // entries.
    return STSTATUS_listEquipItems(out, STATUS_LIST_IDS);
}

int32_t STSTATUS_listEquipItems(int16_t* out, int32_t cap) {
    return filterScratch(out, cap, [](int32_t kind) {
        for (uint8_t k : STSTATUS_equipKinds)
            if (kind == k) return true;
        return false;
    });
}

int32_t STSTATUS_listItemsOfKind(int32_t kind, int16_t* out, int32_t cap) {
    return filterScratch(out, cap, [kind](int32_t k) { return k == kind; });
}

int32_t STSTATUS_canEquip(int32_t partner, int32_t slot, int32_t item) {
    // -1 asks to empty the slot, which is allowed for any partner. 0 has no equip data and is
    // refused below.
    if (item == -1) return 1;
    const EquipHead* h = head(item);
    if (!h || !pcPartnerCanEquip(partner, item, h->partners)) return 0;
    if (h->kind == KIND_NOT_SLOT_3 && slot == 3) return 0;
    if (h->kind == KIND_NOT_SLOT_2 && slot == 2) return 0;
    return 1;
}

namespace {

// The equip rule on six slots; the bag's counts follow only when `count`.
void applyEquip(int16_t* equip, int32_t slot, int32_t item, bool count) {
    auto off = [&](int32_t s) {
        if (count)
            takeOff(equip, s);
        else
            equip[s] = 0;
    };
    const int32_t old = equip[slot];
    if (old != 0) {
        // Read before off() clears the slot. A two-slot item was counted once, so off() runs once
        // and the other slot is just zeroed; taking it off twice would put two pieces in the bag
        // for one.
        const bool both = kindOf(old) == KIND_TWO_SLOTS;
        off(slot);
        // One item filled both slots: the other slot held the same item.
        if (both) equip[2] = equip[3] = 0;
    }
    // 0 or -1 ends here, with the slot emptied and nothing placed.
    if (item <= 0) return;
    const int32_t kind = kindOf(item);
    // Meant for slot 2 or 3. That slot was emptied above, so at most one of the pair is still
    // filled and a single removal is enough.
    if (kind == KIND_TWO_SLOTS) {
        if (equip[2] != 0)
            off(2);
        else if (equip[3] != 0)
            off(3);
    }
    // Slots 4 and 5 may not both hold items of one group: placing a group 2 item in slot 4 sends a
    // group 2 item in slot 5 back.
    if (kind == KIND_ONE_OF_GROUP)
        for (int32_t s : {4, 5})
            if (equip[s] != 0 && groupOf(equip[s]) == groupOf(item)) off(s);
    // Counted once even for an item that fills two slots, to match the single removal above.
    if (count) {
        *pcItemEquippedRef(item) = (int8_t)(*pcItemEquippedRef(item) + 1);
        *pcItemCountRef(item) = (int8_t)(*pcItemCountRef(item) - 1);
    }
    if (kind == KIND_TWO_SLOTS)
        equip[2] = equip[3] = (int16_t)item;
    else
        equip[slot] = (int16_t)item;
}

}  // namespace

void STSTATUS_equip(int32_t partner, int32_t slot, int32_t item) {
    if (partner < 0 || partner >= pcPartnerCount() || slot < 0 || slot > 5) return;
    applyEquip(GAME.funcs.getPartnerStats(partner)->equip, slot, item, true);
}

// Applies the same displacement to a caller's array of six slots and leaves the bag alone, so a
// screen can try out a change before making it.
void STSTATUS_placeEquip(int16_t* equip, int32_t slot, int32_t item) {
    if (slot < 0 || slot > 5) return;
    applyEquip(equip, slot, item, false);
}

int32_t STSTATUS_itemKind(int32_t item) { return kindOf(item); }

int32_t STSTATUS_getGameHalf() {
    // Mode 623 gives 0, 624 gives 1 and 727 gives -1. Modes below 512 also count as the first
    // half.
    const int32_t m = GAME.fieldMode;
    return m > SECOND_HALF_LAST ? -1 : m > FIRST_HALF_LAST ? 1 : 0;
}

int32_t STSTATUS_getArea() {
    // A mode past the table's 240 entries has no area.
    const int32_t index = GAME.fieldMode & 0xFF;
    return index < STATUS_MAP_MODES ? STSTATUS_mapAreas[index] & 0x7F : STATUS_NO_AREA;
}

void STSTATUS_getVisitedAreas(int32_t* out) {
    // Calls the function directly, so a replacement in STSTATUS_areaFuncs does not affect this
    // choice. A half of -1 scans the second range.
    const bool first = STSTATUS_getGameHalf() == 0;
    const int32_t from = first ? FIRST_HALF_FIRST : FIRST_HALF_LAST + 1;
    const int32_t to = first ? FIRST_HALF_LAST : SECOND_HALF_LAST;
    for (int32_t m = from; m <= to; m++) {
        const int32_t area = STSTATUS_mapAreas[m & 0xFF] & 0x7F;
        // Several modes can share an area, and one visited mode is enough to mark it. For mode 624
        // the flag is 0x2070. Entries are only ever set to 1, so the caller must clear out first;
        // the area test keeps the write inside its STATUS_AREAS entries.
        if (area < STATUS_AREAS && FLAGS_00.checkCondition((uint16_t)((m & 0xFF) + VISITED_FLAG), 1)) out[area] = 1;
    }
}
