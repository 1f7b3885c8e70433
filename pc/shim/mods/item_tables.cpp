// The item tables handed to the table-patch engine: equipment records by
// item id, the distinct effect records of the usable items (staged), and the
// five blast forms of each of the disc's 52 forms (staged through the links).
#include "pc/item_tables.h"

#include <cstring>

#include "engine/content.h"
#include "pc/ext_tables.h"
#include "pc/table_groups.h"
#include "pc/item_ext.h"
#include "pc/vaskrel_ext.h"

namespace {

// Builds the tables for equipment, item effects and blast forms, and registers and patches them
// one after another in gameTablesRegister. Weapons, armour and accessories are contiguous arrays
// keyed by item id and share the equipment() helper. Effect records and blast forms are reached
// through pointers, so their builders first fill global key arrays and then supply a rowAt
// function. Row checks refuse combinations that the limits of single fields let through.
enum { USABLE_KIND = 2, BLAST_ROWS = 52, BLASTS = 5 };

// The part of a creature row's links that blast_forms patches.
struct BlastRow {
    // This is the row's key. No entry of kBlastFields covers it, so patches leave it alone and
    // blastCheck can use it to look up the original row.
    uint16_t id;
    uint16_t blast[BLASTS];
};
// The offsets in kBlastFields are taken from BlastRow but used on the PcVaskLinks memory that
// blastRowAt returns. If blast moved in the links, patches would land on other members.
static_assert(offsetof(PcVaskLinks, blast) == offsetof(BlastRow, blast), "a blast row leads the links");

const char kItemWhen[] = "Set once at start; the status screens, shops and battles read the record when they need it.";

// T just needs members of these names, which lets three record types share the entries. kindMin is
// the lowest kind allowed: accessories pass 6, which still lets 7 through, and accessoryCheck then
// refuses it.
#define HEAD(T, kindMin)                                                                                                \
    {"charisma", TM_S16, offsetof(T, charisma), -999, 999,                                                              \
     "Added to the partner's charisma, summed over the worn items; the total stops at 999.", 0, 0, nullptr, nullptr,   \
     0},                                                                                                                \
        {"kind", TM_U8, offsetof(T, kind), kindMin, 8,                                                                  \
         "Where it goes, as the status screens and shops read it: 1 right hand, 2 left hand, 3 either hand, 4 head, 5 " \
         "body, 6 accessory, 7 both hands (both slots), 8 accessory of a group (one of its group worn at a time); an "  \
         "accessory takes 6 or 8 only.",                                                                                \
         0, 0, nullptr, nullptr, 0},                                                                                    \
        {"group", TM_U8, offsetof(T, group), 0, 255,                                                                    \
         "The equipment group; read for accessories of kind 8, of which one per group is worn.", 0, 0, nullptr,        \
         nullptr, 0},                                                                                                   \
        {"partners", TM_U8, offsetof(T, partners), 0, 255,                                                              \
         "Who can wear it, one bit per partner (1 shifted by the partner number); 255 is all eight.", 0, 0, nullptr,   \
         nullptr, 0}

// stats holds single bytes and amounts 16-bit values, hence + 1 for the second stat and + 2 for
// the second amount.
#define BONUSES(T)                                                                                                      \
    {"stat1", TM_U8, offsetof(T, stats), 0, 14,                                                                         \
     "The stat the first bonus raises: 0 none, 1-6 the strength, defense, spirit, wisdom, speed and charisma bonuses " \
     "of the status screen, 7 all six, 8-14 the seven resistances.",                                                   \
     0, 0, nullptr, nullptr, 0},                                                                                        \
        {"amount1", TM_S16, offsetof(T, amounts), -999, 999, "The first bonus, signed; a stat stops at 999.", 0, 0,    \
         nullptr, nullptr, 0},                                                                                          \
        {"stat2", TM_U8, offsetof(T, stats) + 1, 0, 14, "The stat of the second bonus, as stat1.", 0, 0, nullptr,      \
         nullptr, 0},                                                                                                   \
        {"amount2", TM_S16, offsetof(T, amounts) + 2, -999, 999, "The second bonus, signed.", 0, 0, nullptr, nullptr, 0}

const TmField kWeaponFields[] = {
    HEAD(WeaponData, 1),
    BONUSES(WeaponData),
    {"atk", TM_U16, offsetof(WeaponData, atk), 0, 999, "Added to the attack; the total stops at 999.", 0, 0, nullptr,
     nullptr, 0},
    {"accuracy", TM_U8, offsetof(WeaponData, accuracy), 0, 255,
     "Added to the partner's accuracy in battle (an 8-bit total over the worn weapons).", 0, 0, nullptr, nullptr, 0},
    {"hitEffect", TM_U8, offsetof(WeaponData, hitEffect), 0, 255,
     "A label of the hit effect (1 none, 2 poison, 3 paralysis, 4 confusion, 6 knock-out, 8 drain, 11 criticals); the "
     "game picks the effect by item id and does not read it.",
     0, 0, nullptr, nullptr, 0},
    {"statusChance", TM_U8, offsetof(WeaponData, statusChance), 0, 255,
     "Chance of the status its hits inflict; read only for the weapons with a hit effect.", 0, 0, nullptr, nullptr, 0},
    {"statusPower", TM_U8, offsetof(WeaponData, statusPower), 0, 255,
     "Strength of that status, or the critical bonus.", 0, 0, nullptr, nullptr, 0},
    {"family", TM_U8, offsetof(WeaponData, family), 0, 255,
     "The family its hits count as (2 and up; under 2 none): it hits that family harder.", 0, 0, nullptr, nullptr, 0},
};
const TmField kArmorFields[] = {
    HEAD(ArmorData, 1),
    BONUSES(ArmorData),
    {"def", TM_S16, offsetof(ArmorData, def), -999, 999,
     "Added to the defense, signed; the total stops at 999 and never goes under 0.", 0, 0, nullptr, nullptr, 0},
    {"evasion", TM_U8, offsetof(ArmorData, evasion), 0, 255,
     "Added to the partner's evasion in battle, an 8-bit total over the worn armour.", 0, 0, nullptr, nullptr, 0},
};
// An accessory has one stat and one amount in place of the two pairs from BONUSES, and its stat
// range runs on to 21.
const TmField kAccessoryFields[] = {
    HEAD(AccessoryData, 6),
    {"stat", TM_U8, offsetof(AccessoryData, stat), 0, 21,
     "0 none, 1-6 the six bonuses, 7 all six, 8-14 the seven resistances, 17-21 the battle resistance to poison, "
     "paralysis, confusion, sleep and knock-out, which replaces the partner's value in battle; a few accessories act by "
     "item id (triple hit, critical and counter) and their amount is that effect's.",
     0, 0, nullptr, nullptr, 0},
    {"amount", TM_S16, offsetof(AccessoryData, amount), -999, 999, "The bonus, signed; a stat stops at 999.", 0, 0,
     nullptr, nullptr, 0},
};
#undef HEAD
#undef BONUSES

// An amount of 0 is within the limits because kinds 0, 1 and 17 may have it; itemEffectFault
// refuses it for kinds 2-16.
const TmField kItemEffectFields[] = {
    {"flags", TM_U8, offsetof(ItemEffect, flags), 0, 7,
     "Where it can be used, a sum of 1 the status menu, 2 battle, 4 the mark of a card booster (which nothing tests).",
     0, 0, nullptr, nullptr, 0},
    {"kind", TM_U8, offsetof(ItemEffect, kind), 0, ITEM_EFFECT_KIND_MAX,
     "What the status menu does: 0 nothing, it refuses the item, as it does the game's battle items, which act by "
     "their item id; 1 heals amount HP; 17 refills amount TP; 2-16 raise one "
     "stat of the status menu's list (HP, MP, strength, defense, spirit, wisdom, speed, the resistances) by 1 up to "
     "amount points.",
     0, 0, nullptr, nullptr, 0},
    {"amount", TM_U16, offsetof(ItemEffect, amount), 0, ITEM_EFFECT_AMOUNT_MAX,
     "The HP healed, the TP refilled, or the top of the random boost, never 0 for kinds 2-16; battle items read it as "
     "their own number, a gauge or a boost in 128ths; 20000 keeps the healed HP inside the game's 16-bit stats.",
     0, 0, nullptr, nullptr, 0},
};

// n counts from 1 and each form takes two bytes, so blast3 lies 2 * (3 - 1) = 4 bytes into blast.
// The 4096 is an outer limit; vaskrelRefOk decides which numbers are accepted.
#define BLAST(n, levels)                                                                                                \
    {"blast" #n, TM_U16, offsetof(BlastRow, blast) + 2 * ((n) - 1), 0, 4096,                                           \
     "The form a blast turns the partner into when its level is " levels ", as its creature-table row + 1 (1-52 the " \
     "disc's forms in table order, the partner forms of mods from 56), or by name (\"qzk:vaskrel/<id>\", "           \
     "\"<mod>:<key>\"); 0 is none.",                                                                                   \
     0, 0, vaskrelExtRowRef, vaskrelRefOk, 0}
const TmField kBlastFields[] = {BLAST(1, "1-3"), BLAST(2, "4-18"), BLAST(3, "19-38"), BLAST(4, "39-69"),
                                BLAST(5, "70 and up")};
#undef BLAST

// Sized for the case that every item has a record of its own. The first gEffectCount entries of
// this array and gEffectRows are in use, and the same index in both belongs to the same record.
long gEffectKeys[ITEM_ROWS];
ItemEffect* gEffectRows[ITEM_ROWS];
int gEffectCount = 0;
long gBlastKeys[BLAST_ROWS];

void* effectRowAt(int row) { return row >= 0 && row < gEffectCount ? gEffectRows[row] : nullptr; }

// Hands out the link row itself, which kBlastFields and blastCheck then view as a BlastRow.
void* blastRowAt(int row) { return row >= 0 && row < BLAST_ROWS ? pcVaskrelLinks(row) : nullptr; }

const char* accessoryCheck(const void* row) {
    return ((const AccessoryData*)row)->kind == 7 ? "kind 7 is a weapon kind, not an accessory's (6 or 8)" : nullptr;
}

const char* itemEffectCheck(const void* row) { return itemEffectFault((const ItemEffect*)row); }

// Compares with the original row: a form that had a blast may get a different one but not 0, while
// a 0 that was there from the start may stay. A row whose id has no original passes untested.
const char* blastCheck(const void* row) {
    const BlastRow* b = (const BlastRow*)row;
    const BlastRow* orig = (const BlastRow*)tmOriginalRow("blast_forms", b->id);
    for (int k = 0; orig && k < BLASTS; k++)
        if (b->blast[k] == 0 && orig->blast[k] != 0)
            return "a Vaskrel that blasts needs all five blast forms (a 0 makes the blast turn it into an empty Vaskrel)";
    return nullptr;
}

// Row 0 has the key first, and the following rows count up from it. Items added by mods lie
// outside base, so they are reached through keyByName and extRow instead.
TmTable equipment(const char* name, void* base, size_t stride, int rows, long first, const char* keyNote,
                  const TmField* fields, int nfields, void* (*extRow)(long)) {
    TmTable t{};
    t.name = name;
    t.base = base;
    t.stride = stride;
    t.rows = rows;
    t.keyBase = first;
    t.keyNote = keyNote;
    t.whenNote = kItemWhen;
    t.fields = fields;
    t.nfields = nfields;
    t.keyByName = itemExtByName;
    t.extRow = extRow;
    return t;
}

// A table that fails to register is not applied. Changes are logged when tmApply returns a
// positive count, with word naming what a row stands for.
void registerApplied(const TmTable& t, const char* word) {
    if (tmRegister(&t) == 0 && tmApply(t.name) > 0) logChanged(&t, word);
}

}  // namespace

// Returns null for an acceptable record, otherwise the reason. itemEffectCheck wraps this function
// to give it the untyped signature a row check needs.
const char* itemEffectFault(const ItemEffect* e) {
    return e->kind >= 2 && e->kind <= 16 && e->amount == 0
               ? "a stat boost (kind 2-16) needs an amount of 1 or more, the game picks a random number up to it"
               : nullptr;
}

// A reference is a row + 1, so pcVaskrelRowCount() is itself the highest number accepted and 0
// means none. With a count of 60, 56 to 60 pass; with a count below 56 the second range is empty.
// The count is asked for on each call, so the answer follows the forms present at that moment. The
// evolution fields use this check too.
int vaskrelRefOk(int64_t v) { return (v >= 0 && v <= 52) || (v >= 56 && v <= pcVaskrelRowCount()); }

TmTable gameTableWeapons() {
    return equipment("weapon_data", WEAPON_DATA, sizeof(WeaponData), WEAPON_ROWS, WEAPON_FIRST_ID,
                     "The weapon's item id (92-214), or \"<mod>:<name>\" for a weapon a content mod adds: such an item "
                     "has its own copy of the record, made from its base item's, and the patch changes that copy.",
                     kWeaponFields, sizeof kWeaponFields / sizeof kWeaponFields[0], itemExtWeaponRow);
}

TmTable gameTableArmor() {
    return equipment("armor_data", ARMOR_DATA, sizeof(ArmorData), ARMOR_ROWS, ARMOR_FIRST_ID,
                     "The armour's item id (215-291), or \"<mod>:<name>\" for armour a content mod adds: such an item "
                     "has its own copy of the record, made from its base item's, and the patch changes that copy.",
                     kArmorFields, sizeof kArmorFields / sizeof kArmorFields[0], itemExtArmorRow);
}

TmTable gameTableAccessories() {
    TmTable t = equipment("accessory_data", ACCESSORY_DATA, sizeof(AccessoryData), ACCESSORY_ROWS,
                          ACCESSORY_FIRST_ID,
                          "The accessory's item id (292-359), or \"<mod>:<name>\" for an accessory a content mod "
                          "adds: such an item has its own copy of the record, made from its base item's, and the patch "
                          "changes that copy.",
                          kAccessoryFields, sizeof kAccessoryFields / sizeof kAccessoryFields[0], itemExtAccessoryRow);
    t.rowCheck = accessoryCheck;
    return t;
}

// Collects the distinct effect records of the usable items in item order. The returned table
// points at the global arrays, so a later call rewrites what an earlier table reads.
TmTable gameTableItemEffects() {
    // Starting from zero makes a repeated call rebuild the rows instead of appending to them.
    gEffectCount = 0;
    for (int i = 0; i < ITEM_ROWS; i++) {
        ItemEffect* rec = (ItemEffect*)ITEMS[i].data;
        // rec is treated as an ItemEffect only once the kind is known to be usable; usable items
        // without a record are passed over as well.
        if (ITEMS[i].kind != USABLE_KIND || !rec) continue;
        bool seen = false;
        // Records are compared by address, not by content: two records with equal values stay
        // separate rows, while a shared one must appear once so that it has a single key.
        for (int k = 0; k < gEffectCount && !seen; k++) seen = gEffectRows[k] == rec;
        if (seen) continue;
        // Item ids start at 1, hence i + 1. If ITEMS[42] and ITEMS[50] pointed to the same record,
        // it would get one row with key 43, the id of its first user.
        gEffectKeys[gEffectCount] = i + 1;
        gEffectRows[gEffectCount++] = rec;
    }
    // base stays null because the records are scattered; rowAt finds them through gEffectRows.
    TmTable t{};
    t.name = "item_effects";
    t.stride = sizeof(ItemEffect);
    t.rows = gEffectCount;
    t.keyNote = "The id of the usable item (ids from 43 on, the card boosters included) that first uses the record "
                "(items sharing a record share the row), or \"<mod>:<name>\" for a usable item a content mod adds.";
    t.whenNote = "Set once at start.";
    t.fields = kItemEffectFields;
    t.nfields = 3;
    t.keyByName = itemExtByName;
    t.extRow = itemExtEffectRow;
    t.keys = gEffectKeys;
    t.rowAt = effectRowAt;
    t.rowCheck = itemEffectCheck;
    return t;
}

TmTable gameTableBlastForms() {
    for (int r = 0; r < BLAST_ROWS; r++) {
        const PcVaskLinks* l = pcVaskrelLinks(r);
        // A row without links gets the key -1, and blastRowAt returns null for that same row.
        gBlastKeys[r] = l ? l->id : -1;
    }
    TmTable t{};
    t.name = "blast_forms";
    t.stride = sizeof(BlastRow);
    t.rows = BLAST_ROWS;
    t.keyNote = "The creature id of the form that blasts (the number of \"qzk:vaskrel/<id>\", not its row); only the "
                "disc's 52 forms are rows, a mod's partner form sets its own with \"blastForms\" in its creature file.";
    t.whenNote = "Set once at start; a blast reads the row of the partner's present form when it starts.";
    t.fields = kBlastFields;
    t.nfields = BLASTS;
    t.keys = gBlastKeys;
    t.rowAt = blastRowAt;
    t.rowCheck = blastCheck;
    return t;
}

// These tables are patched here as soon as they are registered, unlike the report's and the gym's,
// which have separate apply calls.
void gameTablesRegister() {
    registerApplied(gameTableWeapons(), "item");
    registerApplied(gameTableArmor(), "item");
    registerApplied(gameTableAccessories(), "item");
    registerApplied(gameTableItemEffects(), "item");
    // Has to come before gameTableBlastForms, which already reads the creature ids out of the
    // links while it builds its keys.
    pcVaskrelLinksInit();
    registerApplied(gameTableBlastForms(), "Vaskrel");
}
