// The item kind of content mods: each added item copies a disc item and may
// change its prices and its usable effect. While added items exist the four
// item operations are replaced by versions that also answer for their ids.
#include "pc/item_ext.h"

#include "engine/items.h"
#include "pc/ext_tables.h"
#include "pc/item_tables.h"
#include "pc/mods.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/save_view.h"
#include "pc/stage_text.h"
#include "pc/table_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// An item has one equipment kind at most, so the three copies share storage. info.kind tells which
// member is filled.
union EquipCopy {
    WeaponData weapon;
    ArmorData armor;
    AccessoryData accessory;
};

// One added item with its own copy of the data behind info.data, so that changing it leaves the
// disc's row alone.
struct ItemRec {
    ItemInfo info;
    ItemEffect effect;
    EquipCopy equip;
};

enum { KIND_USABLE = 2, KIND_WEAPON = 3, KIND_ARMOR = 4, KIND_ACCESSORY = 5 };

// Declared ahead because the functions below use the set, while the type's initialiser needs those
// functions.
extern const ContentType kItemType;
extern ContentSet sItemSet;
// The item operations in force before the extended ones were put in. itemExtLoad fills it, and the
// extended versions forward to it.
ItemFuncs sOrig;
int32_t* sBases = nullptr;
// True while ITEM_FUNCS holds the extended versions; itemExtReset restores sOrig only then.
bool sInstalled = false;

// Turns an id into an index of the set. Ids of the game's own items give null.
ItemRec* itemRecOf(long id) {
    if (id < EXT_ITEM_FIRST) return nullptr;
    return static_cast<ItemRec*>(contentRec(&sItemSet, (int)(id - EXT_ITEM_FIRST)));
}

// Fills the record from item `base` and returns 1, or 0 with a reason when the item cannot be had.
// info.data still points to the base's data afterwards; itemPublish redirects it to the copy.
int itemCopyBase(int base, void* out, char* why, size_t cap) {
    ItemInfo* info = ITEM_FUNCS.get(base);
    if (!info) {
        snprintf(why, cap, "\"base\" item %d is unavailable (the disc's item table was not found)", base);
        return 0;
    }
    ItemRec* r = static_cast<ItemRec*>(out);
    r->info = *info;
    // An item without data is valid and keeps its null pointer.
    if (!info->data) return 1;
    switch (info->kind) {
    case KIND_USABLE: r->effect = *static_cast<const ItemEffect*>(info->data); break;
    case KIND_WEAPON: r->equip.weapon = *static_cast<const WeaponData*>(info->data); break;
    case KIND_ARMOR: r->equip.armor = *static_cast<const ArmorData*>(info->data); break;
    case KIND_ACCESSORY: r->equip.accessory = *static_cast<const AccessoryData*>(info->data); break;
    default: break;
    }
    return 1;
}

// A bad member is logged and skipped while the others still apply; only an unusable combination
// puts back the whole effect. Members not given keep the base's values.
void itemTakeEffect(ContentEntry* e, ItemRec* r, const ExtJson* v) {
    struct Member {
        const char* name;
        long lo, hi;
    };
    static const Member kMembers[] = {{"kind", 0, ITEM_EFFECT_KIND_MAX}, {"flags", 0, 7}, {"amount", 0, ITEM_EFFECT_AMOUNT_MAX}};
    // Taken before any change, to be restored if the finished effect has a fault.
    const ItemEffect base = r->effect;
    for (int i = 0; i < v->n; i++) {
        const Member* m = nullptr;
        for (const Member& k : kMembers)
            if (strcmp(v->keys[i], k.name) == 0) m = &k;
        if (!m) {
            const char* names[] = {kMembers[0].name, kMembers[1].name, kMembers[2].name};
            char hint[80];
            extDidYouMean(hint, sizeof hint, v->keys[i], names, 3);
            plogLine(kLogItems, "%s item \"%s\" effect field \"%s\" rejected: unknown%s\n", e->path, e->name,
                     v->keys[i], hint[0] ? hint : " (amount, kind, flags)");
            continue;
        }
        const ExtJson& x = v->v[i];
        if (x.t != EXT_NUMBER || !extWhole(x.num, m->lo, m->hi)) {
            char shown[64];
            plogLine(kLogItems, "%s item \"%s\" effect field \"%s\" rejected: a whole number %ld..%ld, not %s\n", e->path,
                     e->name, m->name, m->lo, m->hi, extShown(shown, sizeof shown, &x));
            continue;
        }
        // The member is told apart by its upper limit, so the three limits in kMembers must stay
        // different. A maximum of 7 means flags, for instance.
        if (m->hi == ITEM_EFFECT_KIND_MAX)
            r->effect.kind = (uint8_t)x.num;
        else if (m->hi == 7)
            r->effect.flags = (uint8_t)x.num;
        else
            r->effect.amount = (uint16_t)x.num;
    }
    // The members are taken one by one; what they make together must be an
    // effect the game can use.
    if (const char* fault = itemEffectFault(&r->effect)) {
        plogLine(kLogItems, "%s item \"%s\" field \"effect\" rejected: %s; the base's effect is kept\n", e->path,
                 e->name, fault);
        r->effect = base;
    }
}

// Returns 0 only for a field name it does not know. A rejected value still returns 1, since the
// field was recognised and the fault logged; the base's value then stays.
int itemTakeField(ContentEntry* e, const char* name, const ExtJson* v) {
    ItemRec* r = static_cast<ItemRec*>(e->rec);
    const bool price = strcmp(name, "price") == 0;
    if (price || strcmp(name, "sellPrice") == 0) {
        if (v->t != EXT_NUMBER || !extWhole(v->num, 0, 65535)) {
            char shown[64];
            plogLine(kLogItems, "%s item \"%s\" field \"%s\" rejected: a whole number 0..65535, not %s\n", e->path,
                     e->name, name, extShown(shown, sizeof shown, v));
            return 1;
        }
        (price ? r->info.price : r->info.sellPrice) = (uint16_t)v->num;
        return 1;
    }
    if (strcmp(name, "effect") != 0) return 0;
    // The kind was copied from the base, so itemCopyBase must have filled the record before the
    // fields are read.
    if (r->info.kind != KIND_USABLE) {
        plogLine(kLogItems,
                 "%s item \"%s\" field \"effect\" rejected: its base qzk:item/%d is not a usable item (only the "
                 "items data/content/items.json lists with an \"effect\" take one)\n",
                 e->path, e->name, (int)e->baseId);
        return 1;
    }
    if (v->t != EXT_OBJECT) {
        char shown[64];
        plogLine(kLogItems, "%s item \"%s\" field \"effect\" rejected: %s is not an object {amount, kind, flags}\n",
                 e->path, e->name, extShown(shown, sizeof shown, v));
        return 1;
    }
    itemTakeEffect(e, r, v);
    return 1;
}

// The extended operations: ids below 403 go to the game's own.
ItemInfo* extGet(int32_t id) {
    if (id < EXT_ITEM_FIRST) return sOrig.get(id);
    if (ItemRec* r = itemRecOf(id)) return &r->info;
    // An added id without a record answers with the game's item 1.
    return sOrig.get(1);
}

int32_t extGetCategory(int32_t id) {
    if (id < EXT_ITEM_FIRST) return sOrig.getCategory(id);
    const ItemInfo* item = extGet(id);
    // The type is copied from a disc row: the table has no entry for 31.
    if (!item || (item->type & 0x1F) >= ITEM_TYPE_COUNT) return 0;
    // The low five bits are the type: 0x23 gives 3, whatever the higher bits hold.
    return ITEM_TYPE_CATEGORIES[item->type & 0x1F];
}

int32_t extIsKind(int32_t id, int32_t kind) {
    if (id < EXT_ITEM_FIRST) return sOrig.isKind(id, kind);
    const ItemInfo* item = extGet(id);
    return item && item->kind == kind ? 1 : 0;
}

// Lets the game's version fill `out` first, then appends held added items and returns the new
// total. With ITEM_LIST_WORN set, an item that is equipped but has a count of 0 is listed too.
int32_t extList(uint32_t type, int32_t* out) {
    int32_t n = sOrig.list(type, out);
    const uint32_t list = type & ~ITEM_LIST_WORN;
    if (list >= ITEM_LIST_COUNT || !out) return n;
    const bool worn = (type & ITEM_LIST_WORN) != 0;
    // Stops at EXT_ITEM_FIRST entries in all, so `out` must have room for that many.
    for (int i = 0; i < sItemSet.n && n < EXT_ITEM_FIRST; i++) {
        const int32_t id = EXT_ITEM_FIRST + i;
        // Lists are numbered one below the item kinds: list 1 takes KIND_USABLE, which is 2.
        if (itemRecOf(id)->info.kind != list + 1) continue;
        // Each reference is read at once, because looking up another id can grow the arrays and
        // move them.
        if (*pcItemCountRef(id) != 0 || (worn && *pcItemEquippedRef(id) != 0)) out[n++] = id;
    }
    return n;
}

// Runs when the records have reached their final place, since the pointers set here lead into the
// records themselves. From here on ITEM_FUNCS answers for added ids.
int itemPublish(ContentSet* s) {
    for (int i = 0; i < s->n; i++) {
        ItemRec* r = static_cast<ItemRec*>(s->e[i].rec);
        if (!r->info.data) continue;
        if (r->info.kind == KIND_USABLE) r->info.data = &r->effect;
        // One address serves all three kinds, because every member of a union starts where the
        // union does.
        if (r->info.kind >= KIND_WEAPON && r->info.kind <= KIND_ACCESSORY) r->info.data = &r->equip;
    }
    free(sBases);
    sBases = static_cast<int32_t*>(malloc(sizeof *sBases * (size_t)s->n));
    if (sBases) {
        for (int i = 0; i < s->n; i++) sBases[i] = s->e[i].baseId;
        // Only the pointer is handed over, so sBases has to live until itemExtReset detaches it.
        pcExtStateSetItemBases(sBases, s->n);
    }
    ITEM_FUNCS = ItemFuncs{extGet, extGetCategory, extIsKind, extList};
    sInstalled = true;
    contentAttach(s);
    return 1;
}

// Writes the fields as JSON members without the outer braces and returns 1, or 0 when there is no
// such item. It asks the game's own operation even while the extended ones are installed.
int itemDescribe(int id, char* out, size_t cap) {
    const ItemInfo* item = sInstalled ? sOrig.get(id) : ITEM_FUNCS.get(id);
    if (!item) return 0;
    int n = snprintf(out, cap, "\"price\": %d, \"sellPrice\": %d", item->price, item->sellPrice);
    // snprintf returns the length it wanted, so n is compared with cap before it is used as an
    // offset; otherwise cap - n could wrap.
    if (item->kind == KIND_USABLE && item->data && n >= 0 && (size_t)n < cap) {
        const ItemEffect* fx = static_cast<const ItemEffect*>(item->data);
        snprintf(out + n, cap - (size_t)n, ", \"effect\": {\"amount\": %d, \"kind\": %d, \"flags\": %d}", fx->amount,
                 fx->kind, fx->flags);
    }
    return 1;
}

int itemTextCount() { return itemExtCount(); }

int itemFieldNames(const ContentEntry*, const char** out, int cap) {
    static const char* const kNames[] = {"price", "sellPrice", "effect"};
    return contentNames(kNames, 3, out, cap);
}

// The initialiser is positional, so its entries must follow the member order of ContentType. The
// number ranges in the help text repeat the limits checked in itemTakeField and itemTakeEffect and
// need to change with them.
const ContentType kItemType = {
    "item", "item", "items", "items", 1, ITEM_ROWS, EXT_ITEM_FIRST, EXT_ITEM_MAX_ID - EXT_ITEM_FIRST + 1, nullptr,
    sizeof(ItemRec), itemCopyBase, itemTakeField, nullptr, itemPublish, itemExtNameOf, itemExtIdOf, itemTextCount,
    itemExtText, pcExtStateSetNameHooks, tdSetItemTextHook,
    "price and sellPrice (whole numbers 0..65535); effect {amount 0..20000 (1 or more for a stat boost, kind 2..16), "
    "kind 0..17 (what the status menu does: 0 nothing, it refuses the item, as it does the game's battle items, which "
    "act by their item id; 1 heals amount HP; 2..16 raise a stat; 17 refills amount TP), flags 0..7}, only for an item based on one listed here with an \"effect\" (the usable items, which "
    "begin at id 43 and take in the card boosters), whose members not given are kept; name and description per "
    "language (eng, fra, ita, ger, spa, es-419)",
    itemDescribe, nullptr, 0, nullptr, nullptr, nullptr, nullptr, itemFieldNames};
ContentSet sItemSet = {&kItemType, nullptr, 0};

// Gives the effect or equipment copy only when the item is of the asked kind and has data. The
// kind test matters because the union would otherwise be read as the wrong structure.
void* ownRow(long id, int kind, bool effect) {
    ItemRec* r = itemRecOf(id);
    if (!r || r->info.kind != kind || !r->info.data) return nullptr;
    return effect ? static_cast<void*>(&r->effect) : static_cast<void*>(&r->equip);
}

}  // namespace

int itemExtLoad() {
    // Has to come before the next line: it puts the game's operations back, so sOrig cannot pick
    // up the extended ones. If it did, extGet would call itself without end on a second load.
    itemExtReset();
    sOrig = ITEM_FUNCS;
    return contentLoad(&sItemSet);
}

void itemExtReset() {
    // The links are detached before the array is freed, so pcItemBase does not follow a stale
    // pointer.
    pcExtStateSetItemBases(nullptr, 0);
    free(sBases);
    sBases = nullptr;
    contentUnload(&sItemSet);
    // sOrig is written back only after a publish; before the first load it holds no operations.
    if (sInstalled) ITEM_FUNCS = sOrig;
    sInstalled = false;
}

const ContentType* itemExtType() { return &kItemType; }
int itemExtCount() { return contentCount(&sItemSet); }
int itemExtIdOf(const char* name) { return contentIdOf(&sItemSet, name); }
const char* itemExtNameOf(int id) { return contentNameOf(&sItemSet, id); }
const char* itemExtText(int index, const char* langDir, int desc) {
    return contentText(&sItemSet, index, langDir, desc);
}

int64_t itemExtByName(const char* name) { return contentResolve(&sItemSet, name); }

// With two added items, 403 and 404 pass and 405 does not. Taking 64 bits lets a value from
// outside be tested before it is narrowed.
int itemExtIdOk(int64_t id) {
    return (id >= 0 && id < EXT_ITEM_FIRST) || (id >= EXT_ITEM_FIRST && id < EXT_ITEM_FIRST + sItemSet.n);
}

// Null for the game's own items as well, so callers can tell added items apart by it.
ItemInfo* itemExtInfo(long id) {
    ItemRec* r = itemRecOf(id);
    return r ? &r->info : nullptr;
}
// Gives the whole ItemRec, while the four functions below give just the part for one kind.
void* itemExtRow(long id) { return itemRecOf(id); }
void* itemExtEffectRow(long id) { return ownRow(id, KIND_USABLE, true); }
void* itemExtWeaponRow(long id) { return ownRow(id, KIND_WEAPON, false); }
void* itemExtArmorRow(long id) { return ownRow(id, KIND_ARMOR, false); }
void* itemExtAccessoryRow(long id) { return ownRow(id, KIND_ACCESSORY, false); }

// The game's items are named from the item name table, added ones from the content set.
const char* itemExtSaveName(int32_t id) { return id < EXT_ITEM_FIRST ? tmItemName(id) : itemExtNameOf(id); }

// Loads the items first, so itemExtSaveName can already name the added ones when the save view
// gets its context.
void pcInstallItems() {
    itemExtLoad();
    SaveViewCtx ctx = {modsCount(), modsNameOf, modsVersionOf, itemExtSaveName, nullptr, nullptr};
    saveViewSetContext(&ctx);
}
