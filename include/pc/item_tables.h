// The item tables as patchable tables: the equipment records of weapons,
// armour and accessories, the effect records of the usable items, and the
// blast forms of the creature rows. All are patched once, at start.
#pragma once

#include <cstdint>

#include "pc/table_mods.h"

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
