// Items that content mods add (ids from 403): read from each mod's
// content/items.json, copied from a disc item and served through the game's
// item operations, the save format's name hooks and the text layer.
#pragma once

#include "pc/content.h"

#include <cstdint>

struct ItemInfo;

int itemExtLoad();
void itemExtReset();
const ContentType* itemExtType();
int itemExtCount();
int itemExtIdOf(const char* name);
const char* itemExtNameOf(int id);
const char* itemExtText(int index, const char* langDir, int desc);
// A "qzk:item/<id>" reference in 1..402 or an added item's id; -1 otherwise.
int64_t itemExtByName(const char* name);
// 1 for every id below 403 and for the added items' ids.
int itemExtIdOk(int64_t id);
// The added item's record (its ItemInfo first), or null.
ItemInfo* itemExtInfo(long id);
void* itemExtRow(long id);
// The added item's own effect or equipment copy when it is of that kind and
// has one; else null. Table patches write added items' rows through these.
void* itemExtEffectRow(long id);
void* itemExtWeaponRow(long id);
void* itemExtArmorRow(long id);
void* itemExtAccessoryRow(long id);
// The save view's item names: a disc item's label, an added item's
// "<mod>:<key>".
const char* itemExtSaveName(int32_t id);
// The start-up step: loads the kind and gives the save view its names.
void pcInstallItems();
