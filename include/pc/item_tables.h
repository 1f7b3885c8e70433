// The item tables as patchable tables: the equipment records of weapons,
// armour and accessories, the effect records of the usable items, and the
// blast forms of the creature rows. All are patched once, at start.
#pragma once

#include <cstdint>

#include "pc/table_mods.h"

struct ItemEffect;

// The largest kind of an item effect (0 the status menu refuses the item,
// 1 heals, 2-16 raise a stat, 17 refills TP) and its largest amount: 20000 HP
// healed keeps the sum inside the game's 16-bit stats.
enum { ITEM_EFFECT_KIND_MAX = 17, ITEM_EFFECT_AMOUNT_MAX = 20000 };

// Why an item effect cannot be used as it stands, or null: a stat boost
// (kind 2-16) draws a random gain from 1 up to its amount, so it needs one.
const char* itemEffectFault(const ItemEffect* e);

TmTable gameTableWeapons();
TmTable gameTableArmor();
TmTable gameTableAccessories();
TmTable gameTableItemEffects();
TmTable gameTableBlastForms();

// Registers and applies the four item tables (changed rows logged with the
// word "item"), then fills the creature links and registers and applies
// blast_forms (logged with the word "Vaskrel").
void gameTablesRegister();

// 1 for a form given as a creature-table row + 1 that can be used: 0-52 and
// 56 up to the table's row count (53-55 are placeholders).
int vaskrelRefOk(int64_t v);
