// The shop's equipment rules: who may wear an item, which of the six slots
// it would take (and so what it replaces), and putting it on, with the
// replaced pieces going back to the bag when the bag pays.
#include "menus/item_shop.h"

#include "engine/game_state.h"
#include "engine/items.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"

#include <initializer_list>

namespace {

// These are the positions in a member's equip array as well as the results of
// STITSHOP_compareEquip, so the order is fixed by the data. STITSHOP_fillPartnerRows tests slots
// 1, 4 and 5 as bare numbers.
enum { SLOT_HEAD, SLOT_BODY, SLOT_RIGHT, SLOT_LEFT, SLOT_ACCESSORY, SLOT_ACCESSORY2, SLOTS };
// Starts at 1 because kindOf returns 0 for something that is not equipment.
enum { KIND_RIGHT = 1, KIND_LEFT, KIND_EITHER, KIND_HEAD, KIND_BODY, KIND_ACCESSORY, KIND_BOTH, KIND_GROUP };
enum { TYPE_SHIELD = 20, TYPE_WEAPON_LAST = 14 };

const EquipHead* headOf(int32_t id) { return id > 0 ? itemEquipHead(ITEM_FUNCS.get(id)) : nullptr; }

int32_t kindOf(int32_t id) {
    const EquipHead* head = headOf(id);
    return head ? head->kind : 0;
}

int32_t typeOf(int32_t id) {
    const ItemInfo* item = id > 0 ? ITEM_FUNCS.get(id) : nullptr;
    return item ? item->type : 0;
}

// typeOf returns 0 for an empty slot, which would pass the upper bound on its own; the header test
// is what keeps an empty hand from counting as a weapon.
bool isWeapon(int32_t id) { return headOf(id) && typeOf(id) <= TYPE_WEAPON_LAST; }

// The bonus amount of a worn accessory, read as the signed value it is
// compared as.
int16_t accessoryAmount(int32_t id) {
    const ItemInfo* item = id > 0 ? ITEM_FUNCS.get(id) : nullptr;
    if (!item || item->type < ITEM_TYPE_ACCESSORY_FIRST || item->type >= ITEM_TYPE_EQUIP_END || !item->data) return 0;
    // Only the bare amount is returned, not the stat it applies to, so accessories for different
    // stats are still ranked against each other. A stored 65534 reads as -2 and ranks below an
    // accessory without data, which counts as 0.
    return (int16_t)((const AccessoryData*)item->data)->amount;
}

// Picks the hand for an item that fits either: an empty hand first, right before left, then the
// choice by what is worn.
int32_t eitherHand(const int16_t* equip) {
    if (equip[SLOT_RIGHT] <= 0) return SLOT_RIGHT;
    if (equip[SLOT_LEFT] <= 0) return SLOT_LEFT;
    int32_t right = equip[SLOT_RIGHT], left = equip[SLOT_LEFT];
    // A two-handed piece fills both slots, so naming the right one is enough for takeOff to clear
    // the pair. With a shield on the left, the right hand gives way and the shield stays.
    if (kindOf(right) == KIND_BOTH || typeOf(left) == TYPE_SHIELD) return SLOT_RIGHT;
    if (!isWeapon(right) || !isWeapon(left)) return -1;
    uint16_t atkRight = ((const WeaponData*)ITEM_FUNCS.get(right)->data)->atk;
    uint16_t atkLeft = ((const WeaponData*)ITEM_FUNCS.get(left)->data)->atk;
    // The weaker hand is replaced; equal attack replaces the left hand.
    return atkRight < atkLeft ? SLOT_RIGHT : SLOT_LEFT;
}

// An empty place wins even if the other place holds a piece of the same group; STITSHOP_equip then
// removes that piece itself. With both places full, the same group is replaced first, then the
// lower amount, and a tie replaces the second place.
int32_t accessorySlot(const int16_t* equip, const EquipHead* item) {
    if (equip[SLOT_ACCESSORY] <= 0) return SLOT_ACCESSORY;
    if (equip[SLOT_ACCESSORY2] <= 0) return SLOT_ACCESSORY2;
    if (item->kind == KIND_GROUP) {
        for (int32_t slot : {SLOT_ACCESSORY, SLOT_ACCESSORY2}) {
            const EquipHead* worn = headOf(equip[slot]);
            if (worn && worn->kind == KIND_GROUP && worn->group == item->group) return slot;
        }
    }
    return accessoryAmount(equip[SLOT_ACCESSORY]) < accessoryAmount(equip[SLOT_ACCESSORY2]) ? SLOT_ACCESSORY
                                                                                            : SLOT_ACCESSORY2;
}

// Counts are signed bytes: 127 plus 1 stays 127 instead of turning into -128, and 0 minus 1 stays
// 0.
int8_t clampCount(int32_t value) { return (int8_t)(value < 0 ? 0 : value > 127 ? 127 : value); }

// A piece taken off goes back to the bag when the bag pays for the change.
void takeOff(int16_t* equip, int32_t slot, int32_t fromBag) {
    int32_t old = equip[slot];
    if (old == 0) return;
    if (fromBag) {
        *pcItemEquippedRef(old) = clampCount(*pcItemEquippedRef(old) - 1);
        *pcItemCountRef(old) = clampCount(*pcItemCountRef(old) + 1);
    }
    // Both hands hold the same id for one piece. Clearing them together, after a single change of
    // the counts, keeps that piece from being returned twice.
    if (kindOf(old) == KIND_BOTH) {
        equip[SLOT_RIGHT] = 0;
        equip[SLOT_LEFT] = 0;
    } else {
        equip[slot] = 0;
    }
}

}  // namespace

int32_t STITSHOP_canEquip(int32_t partner, int32_t item) {
    const ItemInfo* info = ITEM_FUNCS.get(item);
    if (!info || !info->data || info->type < ITEM_TYPE_WEAPON_FIRST || info->type >= ITEM_TYPE_EQUIP_END) return 0;
    return pcPartnerCanEquip(partner, item, ((const EquipHead*)info->data)->partners);
}

// Only looks up the slot and changes nothing; -1 means there is no place for the item, and
// STITSHOP_equip ignores that value.
int32_t STITSHOP_compareEquip(int32_t partner, int32_t item) {
    const EquipHead* head = headOf(item);
    if (!head) return -1;
    const int16_t* equip = GAME.funcs.getPartnerStats(partner)->equip;
    switch (head->kind) {
        case KIND_HEAD:
            return SLOT_HEAD;
        case KIND_BODY:
            return SLOT_BODY;
        case KIND_RIGHT:
        case KIND_BOTH:
            return SLOT_RIGHT;
        case KIND_LEFT:
            return SLOT_LEFT;
        case KIND_EITHER:
            return eitherHand(equip);
        case KIND_ACCESSORY:
        case KIND_GROUP:
            return accessorySlot(equip, head);
        default:
            return -1;
    }
}

void STITSHOP_equip(int32_t partner, int32_t slot, int32_t item, int32_t fromBag) {
    // A member with no slot for the item cannot wear it; nothing is written.
    if (slot < 0 || slot >= SLOTS) return;
    int16_t* equip = GAME.funcs.getPartnerStats(partner)->equip;
    takeOff(equip, slot, fromBag);
    // An item of 0 or less only takes off what the slot held.
    if (item <= 0) return;
    const EquipHead* head = headOf(item);
    int32_t kind = head ? head->kind : 0;
    // The chosen hand is already empty here, so at most one more piece has to go. With a sword and
    // a shield worn and the right slot chosen, the sword left above and the shield leaves now.
    if (kind == KIND_BOTH) {
        if (equip[SLOT_RIGHT] != 0)
            takeOff(equip, SLOT_RIGHT, fromBag);
        else if (equip[SLOT_LEFT] != 0)
            takeOff(equip, SLOT_LEFT, fromBag);
    } else if (kind == KIND_GROUP) {
        for (int32_t other : {SLOT_ACCESSORY, SLOT_ACCESSORY2}) {
            const EquipHead* worn = headOf(equip[other]);
            if (worn && worn->group == head->group) takeOff(equip, other, fromBag);
        }
    }
    if (fromBag) {
        *pcItemEquippedRef(item) = clampCount(*pcItemEquippedRef(item) + 1);
        *pcItemCountRef(item) = clampCount(*pcItemCountRef(item) - 1);
    }
    // Writing the id into both hands is what takeOff and eitherHand rely on to recognise a
    // two-handed piece.
    if (kind == KIND_BOTH) {
        equip[SLOT_RIGHT] = (int16_t)item;
        equip[SLOT_LEFT] = (int16_t)item;
    } else {
        equip[slot] = (int16_t)item;
    }
}
