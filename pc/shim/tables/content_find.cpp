// The item table with the equipment and effect records its rows point to, the
// five item lists, the technique table and the creature table, described for
// the table finder by what is known of them for certain, and installed.
#include "pc/content_find.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "pc/plog.h"
#include "pc/why_text.h"
#include "shared/le_bytes.h"

static_assert(sizeof(WeaponData) == 20 && sizeof(ArmorData) == 20 && sizeof(AccessoryData) == 12 &&
                  sizeof(ItemEffect) == 4,
              "the disc's record layouts");

namespace {

enum { ITEM_DISC_ROW = 12, KIND_OTHER = 1, KIND_EFFECT = 2, KIND_WEAPON = 3, KIND_ARMOR = 4, KIND_ACCESSORY = 5 };
enum { TYPE_PACK = 28, TYPE_OTHER = 29, TYPE_EFFECT_FIRST = 25 };
enum { HEAL_ITEM = 43, HEAL_KIND = 1, HEAL_AMOUNT = 500 };

// Kinds and types fixed by id: the equipment ranges and the card packs.
const DfTell kItemTells[] = {
    {WEAPON_FIRST_ID - 1, 8, 1, KIND_WEAPON},        {ARMOR_FIRST_ID - 1, 8, 1, KIND_ARMOR},
    {ACCESSORY_FIRST_ID - 1, 8, 1, KIND_ACCESSORY},  {90, 8, 1, KIND_EFFECT},
    {90, 9, 1, TYPE_PACK},                           {360, 8, 1, KIND_EFFECT},
    {360, 9, 1, TYPE_PACK},                          {393, 8, 1, KIND_EFFECT},
    {393, 9, 1, TYPE_PACK},                          {HEAL_ITEM - 1, 8, 1, KIND_EFFECT},
};

// The five field-healing techniques: cost, power and single-target kind.
const DfTell kTechTells[] = {
    {183, 0, 2, 16},  {184, 0, 2, 74},  {185, 0, 2, 120}, {186, 0, 2, 188}, {187, 0, 2, 240},
    {183, 12, 1, 8},  {184, 12, 1, 32}, {185, 12, 1, 127}, {186, 12, 1, 32}, {187, 12, 1, 64},
    {183, 5, 1, 3},   {184, 5, 1, 3},   {185, 5, 1, 3},
};

// The three placeholder creature rows.
const DfTell kVaskrelTells[] = {{52, 0, 2, 468}, {53, 0, 2, 469}, {54, 0, 2, 470}};

int fail(char* why, size_t cap, const char* fmt, int a = 0, int b = 0, int c = 0) {
    if (why && cap) snprintf(why, cap, fmt, a, b, c);
    return 0;
}

struct Range {
    int first, last, kind, typeLo, typeHi, stride;
};
const Range kEquip[] = {
    {WEAPON_FIRST_ID, WEAPON_FIRST_ID + WEAPON_ROWS - 1, KIND_WEAPON, ITEM_TYPE_WEAPON_FIRST, ITEM_TYPE_ARMOR_FIRST - 1, 20},
    {ARMOR_FIRST_ID, ARMOR_FIRST_ID + ARMOR_ROWS - 1, KIND_ARMOR, ITEM_TYPE_ARMOR_FIRST, ITEM_TYPE_ACCESSORY_FIRST - 1, 20},
    {ACCESSORY_FIRST_ID, ACCESSORY_FIRST_ID + ACCESSORY_ROWS - 1, KIND_ACCESSORY, ITEM_TYPE_ACCESSORY_FIRST,
     ITEM_TYPE_EQUIP_END - 1, 12},
};

bool isPack(int id) { return id == 91 || (id >= 361 && id <= 394); }

// Equipment records by shape: the kinds each takes, bonus codes up to 14,
// an accessory's stat up to 21.
bool weaponAt(const uint8_t* p) {
    const uint8_t k = p[2];
    return (k == 1 || k == 2 || k == 3 || k == 7) && p[12] <= 14 && p[13] <= 14;
}
bool armourAt(const uint8_t* p) { return (p[2] == 4 || p[2] == 5) && p[10] <= 14 && p[11] <= 14; }
bool accessoryAt(const uint8_t* p) { return (p[2] == 6 || p[2] == 8) && p[8] <= 21; }
// An effect record: where it is used, its kind, and an amount from the set
// the game's rows of that kind carry (HP items 500-9999, stat items 10 or 30,
// TP items 1-5); a battle item's amount is its own number.
bool amountIn(int amount, const int* set, int n) {
    for (int i = 0; i < n; i++)
        if (amount == set[i]) return true;
    return false;
}
bool effectAt(const uint8_t* p) {
    static const int heal[] = {500, 2000, 5000, 9999}, stat[] = {10, 30}, tp[] = {1, 2, 3, 5};
    const int kind = p[1], amount = leU16(p + 2);
    if (p[0] > 7 || kind > 17 || amount > 20000) return false;
    if (kind == 1) return amountIn(amount, heal, 4);
    if (kind == 17) return amountIn(amount, tp, 4);
    return kind == 0 || amountIn(amount, stat, 2);
}

uint32_t pointerOf(const uint8_t* items, int id) { return leU32(items + (size_t)(id - 1) * ITEM_DISC_ROW); }

// The record a pointer names, in the file: pointer minus the file's load
// difference, whole inside the file.
bool recordIn(size_t len, uint32_t ptr, int64_t delta, size_t size, size_t* off) {
    const int64_t o = (int64_t)ptr - delta;
    if (o < 0 || (uint64_t)o + size > len) return false;
    *off = (size_t)o;
    return true;
}

bool runAt(const uint8_t* file, size_t len, size_t off, int rows, size_t stride, bool (*shape)(const uint8_t*)) {
    if (off + (size_t)rows * stride > len) return false;
    for (int r = 0; r < rows; r++)
        if (!shape(file + off + (size_t)r * stride)) return false;
    return true;
}

// Every record the item rows point to lies in the file for this difference.
bool recordsHold(const uint8_t* file, size_t len, const uint8_t* items, int64_t delta) {
    size_t off = 0;
    if (!recordIn(len, pointerOf(items, WEAPON_FIRST_ID), delta, 20, &off) ||
        !runAt(file, len, off, WEAPON_ROWS, 20, weaponAt))
        return false;
    if (!recordIn(len, pointerOf(items, ARMOR_FIRST_ID), delta, 20, &off) ||
        !runAt(file, len, off, ARMOR_ROWS, 20, armourAt))
        return false;
    if (!recordIn(len, pointerOf(items, ACCESSORY_FIRST_ID), delta, 12, &off) ||
        !runAt(file, len, off, ACCESSORY_ROWS, 12, accessoryAt))
        return false;
    for (int id = 1; id <= ITEM_ROWS; id++) {
        if (items[(size_t)(id - 1) * ITEM_DISC_ROW + 8] != KIND_EFFECT) continue;
        // A usable item may have no record; the heal item's is known.
        const uint32_t ptr = pointerOf(items, id);
        if (!ptr && id != HEAL_ITEM) continue;
        if (!ptr || !recordIn(len, ptr, delta, 4, &off) || !effectAt(file + off)) return false;
        if (id == HEAL_ITEM && (file[off + 1] != HEAL_KIND || leU16(file + off + 2) != HEAL_AMOUNT)) return false;
    }
    return true;
}

// The file's load difference: the weapon records' run is looked for in the
// file; the armour, accessory and effect records must then land where the
// rows point. 1 with *delta, 0 for no such place, 2 for more than one.
int loadDelta(const uint8_t* file, size_t len, const uint8_t* items, int64_t* delta) {
    int found = 0;
    const uint32_t first = pointerOf(items, WEAPON_FIRST_ID);
    for (size_t w = 0; w + (size_t)WEAPON_ROWS * 20 <= len; w += 4) {
        if (!weaponAt(file + w)) continue;
        const int64_t d = (int64_t)first - (int64_t)w;
        if (!recordsHold(file, len, items, d)) continue;
        if (found++) return 2;
        *delta = d;
    }
    return found;
}

int checkItems(const DfTable*, const uint8_t* file, size_t len, size_t at, char* why, size_t cap) {
    const uint8_t* items = file + at;
    int kinds[6] = {0};
    for (int id = 1; id <= ITEM_ROWS; id++) {
        const uint8_t* row = items + (size_t)(id - 1) * ITEM_DISC_ROW;
        const int kind = row[8], type = row[9];
        const Range* eq = nullptr;
        for (const Range& r : kEquip)
            if (id >= r.first && id <= r.last) eq = &r;
        if (eq) {
            if (kind != eq->kind || type < eq->typeLo || type > eq->typeHi)
                return fail(why, cap, "item %d has kind %d type %d", id, kind, type);
            if (id > eq->first && pointerOf(items, id) - pointerOf(items, id - 1) != (uint32_t)eq->stride)
                return fail(why, cap, "item %d's record is not %d bytes after item %d's", id, eq->stride, id - 1);
        } else if (isPack(id) ? (kind != KIND_EFFECT || type != TYPE_PACK)
                              : !((kind == KIND_OTHER && type == TYPE_OTHER) ||
                                  (kind == KIND_EFFECT && type >= TYPE_EFFECT_FIRST && type <= TYPE_PACK))) {
            return fail(why, cap, "item %d has kind %d type %d", id, kind, type);
        }
        kinds[kind]++;
    }
    for (int l = 0; l < 2; l++)
        if (kinds[l + 1] != ITEM_LIST_LENGTHS[l])
            return fail(why, cap, "%d items of kind %d, not %d", kinds[l + 1], l + 1, ITEM_LIST_LENGTHS[l]);
    int64_t delta = 0;
    const int places = loadDelta(file, len, items, &delta);
    if (places == 0) return fail(why, cap, "the item records do not lie where the rows point");
    if (places > 1) return fail(why, cap, "the item records fit more than one place");
    return 1;
}

int checkTechs(const DfTable* t, const uint8_t* file, size_t, size_t at, char* why, size_t cap) {
    for (uint32_t r = 0; r < t->rowCount; r++) {
        const uint8_t* p = file + at + (size_t)r * t->rowSize;
        if (p[4] < 2 || p[4] > 6) return fail(why, cap, "technique row %d has icon %d", (int)r, p[4]);
        if (p[17] > 4) return fail(why, cap, "technique row %d hits %d times", (int)r, p[17]);
        if (p[7] > 8) return fail(why, cap, "technique row %d has element %d", (int)r, p[7]);
    }
    // Techniques 187 and 188 heal the whole party.
    for (int r = 186; r <= 187; r++)
        if (file[at + (size_t)r * t->rowSize + 5] == 3) return fail(why, cap, "technique row %d has kind 3", r);
    return 1;
}

bool allAtMost(const uint8_t* p, int n, int most) {
    for (int i = 0; i < n; i++)
        if (p[i] > most) return false;
    return true;
}

// A row's level bytes: at most 99, and at least 1 where the skill slot they
// belong to holds a technique (byte 49 + i is the level skill slot i + 1 is
// gained at, byte 55 + i the level the first five are learned for good at).
int checkLevels(const uint8_t* p, int r, char* why, size_t cap) {
    if (!allAtMost(p + 49, 11, 99)) return fail(why, cap, "creature row %d learns past level 99", r);
    for (int i = 0; i < 6; i++) {
        if (leU16(p + 30 + (size_t)i * 2) == 0) continue;
        if (p[49 + i] == 0) return fail(why, cap, "creature row %d gains skill %d at level 0", r, i + 1);
        if (i < 5 && p[55 + i] == 0)
            return fail(why, cap, "creature row %d learns skill %d for good at level 0", r, i + 1);
    }
    return 1;
}

int checkVaskrel(const DfTable* t, const uint8_t* file, size_t, size_t at, char* why, size_t cap) {
    // A pair partner is named by its row's name entry.
    bool named[256] = {};
    for (uint32_t r = 0; r < t->rowCount; r++) named[file[at + (size_t)r * t->rowSize + 85]] = true;
    std::set<int> ids;
    for (uint32_t r = 0; r < t->rowCount; r++) {
        const uint8_t* p = file + at + (size_t)r * t->rowSize;
        const int id = leU16(p);
        if (id < 3 || id > 470 || !ids.insert(id).second)
            return fail(why, cap, "creature row %d has id %d", (int)r, id);
        if (!allAtMost(p + 67, 6, 4)) return fail(why, cap, "creature row %d grows a stat by more than 4", (int)r);
        // The level-up reads a resistance's growth as 0-4, the gym as 1-5.
        if (!allAtMost(p + 73, 7, 5)) return fail(why, cap, "creature row %d grows a resistance by more than 5", (int)r);
        if (!allAtMost(p + 80, 5, 52)) return fail(why, cap, "creature row %d blasts into a row past 52", (int)r);
        if (!checkLevels(p, (int)r, why, cap)) return 0;
        if (p[61] && !named[p[61]])
            return fail(why, cap, "creature row %d pairs with %d, the name entry of no row", (int)r, p[61]);
    }
    return 1;
}

// A list's entries from the first: item ids, each once. Kept out of line:
// its table of ids seen would otherwise be set up for every place tried.
__attribute__((noinline)) int listEntries(int n, const uint8_t* p, char* why, size_t cap) {
    bool seen[ITEM_ROWS + 1] = {};
    for (int i = 0; i < n; i++) {
        const int id = (int16_t)leU16(p + (size_t)i * 2);
        if (id < 1 || id > ITEM_ROWS || seen[id])
            return whyRefuseAfter(1 + i, why, cap, "entry %d (%d) is not a new item", i, id);
        seen[id] = true;
    }
    return 1;
}

// What a list asks that its file alone can say: item ids, each once, then a
// 0. How near a place comes: the closing 0, then its entries in order.
int listShape(const DfTable* t, const uint8_t* file, size_t, size_t at, char* why, size_t cap) {
    // Tried at every even place of every file searched: most places fail on
    // their first two values, before the entries' bookkeeping is set up.
    const int n = (int)t->rowCount - 1;
    const uint8_t* p = file + at;
    if (leU16(p + (size_t)n * 2) != 0) return whyRefuse(why, cap, "the list does not end with 0");
    const int first = (int16_t)leU16(p);
    if (n > 0 && (first < 1 || first > ITEM_ROWS))
        return whyRefuseAfter(1, why, cap, "entry 0 (%d) is not a new item", first);
    return listEntries(n, p, why, cap);
}

// A list: every id once, of the items of kind list + 1, then a 0.
int checkItemList(const DfTable* t, const uint8_t* file, size_t len, size_t at, char* why, size_t cap) {
    const int shape = listShape(t, file, len, at, why, cap);
    if (shape <= 0) return shape;
    const CfContent* c = (const CfContent*)t->user;
    const int list = (int)(t - cfTable(CF_LIST_FIRST));
    for (int i = 0; i + 1 < (int)t->rowCount; i++) {
        const int id = (int16_t)leU16(file + at + (size_t)i * 2);
        if (c->items[id - 1].kind != list + 1)
            return whyRefuseAfter((int)t->rowCount + i, why, cap, "entry %d (%d) is not of kind %d", i, id, list + 1);
    }
    return 1;
}

CfContent gContent;

// What goes without each table. The lists are told by the item kinds, so
// without the items none of them is looked for; each other table is checked
// on its own and installed without the others.
const char kNoItems[] = "every item reads as an empty row, and the five item lists are not looked for";
const char kNoTechs[] = "every technique reads as an empty row";
const char kNoVaskrel[] = "every creature reads as an empty row";
const char kNoList[] = "this item list is empty";

DfTable gTables[CF_COUNT] = {
    {"ITEMS", ITEM_DISC_ROW, ITEM_ROWS, 4, kItemTells, (int)(sizeof kItemTells / sizeof kItemTells[0]), checkItems,
     nullptr, -1, kNoItems},
    {"TECHS_CARD", sizeof(TechData), TECH_ROWS, 2, kTechTells, (int)(sizeof kTechTells / sizeof kTechTells[0]),
     checkTechs, nullptr, -1, kNoTechs},
    {"VASKREL_DATA_CARD", sizeof(VaskrelData), VASKREL_ROWS, 2, kVaskrelTells, 3, checkVaskrel, nullptr, -1, kNoVaskrel},
    {"ITEM_LISTS.0", 2, 51 + 1, 2, nullptr, 0, checkItemList, &gContent, -1, kNoList, {51, 0, 2, 0}, listShape},
    {"ITEM_LISTS.1", 2, 83 + 1, 2, nullptr, 0, checkItemList, &gContent, -1, kNoList, {83, 0, 2, 0}, listShape},
    {"ITEM_LISTS.2", 2, 123 + 1, 2, nullptr, 0, checkItemList, &gContent, -1, kNoList, {123, 0, 2, 0}, listShape},
    {"ITEM_LISTS.3", 2, 77 + 1, 2, nullptr, 0, checkItemList, &gContent, -1, kNoList, {77, 0, 2, 0}, listShape},
    {"ITEM_LISTS.4", 2, 68 + 1, 2, nullptr, 0, checkItemList, &gContent, -1, kNoList, {68, 0, 2, 0}, listShape},
};

}  // namespace

const DfTable* cfTable(int which) { return which >= 0 && which < CF_COUNT ? &gTables[which] : nullptr; }

int cfDecodeItems(const DfFind* f, CfContent* c) {
    if (f->state != DF_FOUND) return 0;
    const uint8_t* file = f->bytes.data();
    const size_t len = f->bytes.size();
    if (f->at > len || len - f->at < (size_t)ITEM_ROWS * ITEM_DISC_ROW) return 0;
    const uint8_t* items = file + f->at;
    int64_t delta = 0;
    if (loadDelta(file, len, items, &delta) != 1) return 0;
    memset(c->items, 0, sizeof c->items);
    size_t off = 0;
    for (int id = 1; id <= ITEM_ROWS; id++) {
        const uint8_t* row = items + (size_t)(id - 1) * ITEM_DISC_ROW;
        ItemInfo& it = c->items[id - 1];
        it.price = leU16(row + 4);
        it.sellPrice = leU16(row + 6);
        it.kind = row[8];
        it.type = row[9];
        const uint32_t ptr = pointerOf(items, id);
        if (id >= WEAPON_FIRST_ID && id < WEAPON_FIRST_ID + WEAPON_ROWS && recordIn(len, ptr, delta, 20, &off)) {
            memcpy(&c->weapons[id - WEAPON_FIRST_ID], file + off, 20);
            it.data = &c->weapons[id - WEAPON_FIRST_ID];
        } else if (id >= ARMOR_FIRST_ID && id < ARMOR_FIRST_ID + ARMOR_ROWS && recordIn(len, ptr, delta, 20, &off)) {
            memcpy(&c->armour[id - ARMOR_FIRST_ID], file + off, 20);
            it.data = &c->armour[id - ARMOR_FIRST_ID];
        } else if (id >= ACCESSORY_FIRST_ID && id < ACCESSORY_FIRST_ID + ACCESSORY_ROWS &&
                   recordIn(len, ptr, delta, 12, &off)) {
            memcpy(&c->accessories[id - ACCESSORY_FIRST_ID], file + off, 12);
            it.data = &c->accessories[id - ACCESSORY_FIRST_ID];
        } else if (it.kind == KIND_EFFECT && ptr && recordIn(len, ptr, delta, 4, &off)) {
            memcpy(&c->effects[id - 1], file + off, 4);
            it.data = &c->effects[id - 1];
        }
    }
    return 1;
}

namespace {

void decodeRows(const DfFind& f, void* dst, size_t size) { memcpy(dst, f.bytes.data() + f.at, size); }

}  // namespace

int pcGameContentInit(const char* cacheDir) {
    static DfFind finds[CF_COUNT];
    const DfTable* tables[CF_COUNT];
    for (int i = 0; i < CF_COUNT; i++) tables[i] = &gTables[i];
    // The lists are told by the kinds of the items, so they are looked for
    // once the item table is read.
    dfSearch(tables, CF_LIST_FIRST, cacheDir, finds);
    if (cfDecodeItems(&finds[CF_ITEMS], &gContent)) {
        dfSearch(tables + CF_LIST_FIRST, ITEM_LIST_COUNT, cacheDir, finds + CF_LIST_FIRST);
    } else {
        for (int l = 0; l < ITEM_LIST_COUNT; l++) {
            finds[CF_LIST_FIRST + l] = DfFind();
            finds[CF_LIST_FIRST + l].why = "told by the item table, which is missing";
        }
    }
    dfReport(tables, CF_COUNT, finds);
    // Each table found is installed, the others stay as they were (empty on
    // a start); what is missing is named in the start's summary.
    const auto found = [](int i) { return finds[i].state == DF_FOUND; };
    GameContent gc{};
    gc.partial = 1;
    int count = 0;
    for (int i = 0; i < CF_COUNT; i++) count += found(i);
    if (found(CF_ITEMS)) {
        gc.items = gContent.items;
        gc.itemCount = ITEM_ROWS;
    }
    for (int l = 0; l < ITEM_LIST_COUNT; l++) {
        if (!found(CF_LIST_FIRST + l)) continue;
        memset(gContent.lists[l], 0, sizeof gContent.lists[l]);
        decodeRows(finds[CF_LIST_FIRST + l], gContent.lists[l], (size_t)ITEM_LIST_LENGTHS[l] * 2);
        gc.lists[l] = gContent.lists[l];
        gc.listLengths[l] = ITEM_LIST_LENGTHS[l];
    }
    if (found(CF_TECHS)) {
        decodeRows(finds[CF_TECHS], gContent.techs, sizeof gContent.techs);
        gc.techs = gContent.techs;
        gc.techCount = TECH_ROWS;
    }
    if (found(CF_VASKREL)) {
        decodeRows(finds[CF_VASKREL], gContent.vaskrel, sizeof gContent.vaskrel);
        gc.vaskrel = gContent.vaskrel;
        gc.vaskrelCount = VASKREL_ROWS;
    }
    const bool installed = !count || gameContentInstall(&gc) == 0;
    // The rows were copied out; the files they were found in are let go.
    for (DfFind& f : finds) f = DfFind();
    return installed ? count : 0;
}
