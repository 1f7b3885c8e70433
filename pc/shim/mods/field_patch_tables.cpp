// The field's tables handed to the table-patch engine. The encounters point
// at enemy rows, so they are staged as rows of enemy row numbers and turned
// back into pointers after an apply that has a patch.
#include "pc/field_patch_tables.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/content.h"
#include "field/encounters.h"
#include "pc/content.h"
#include "pc/ext_tables.h"
#include "pc/table_groups.h"
#include "pc/vaskrel_ext.h"

namespace {

enum { PARTNER_FORM_IDS_FROM = 471, FIGHTER_MAX = 32767 };

const char kFieldWhen[] = "Set on every entry to the field after its data is restored, so a change shows in the next "
                     "battle the field starts.";

// While this is null the labels stay blank; nothing else depends on it.
const char* (*gFighterName)(int32_t id) = nullptr;
// The patchable copy of the encounters. Patches change these rows, and the game's own table
// follows when writeBackEncounters runs.
FieldEncRow gStaged[FIELD_ENCOUNTERS];

// The strength limit works out as 930 x 500 / 16 = 29062, which fits a signed 16-bit stat; a
// strength of 564 would already give 32782.
const TmField kEnemyFields[] = {
    {"fighter", TM_S32, offsetof(BattleEnemy, fighter), 0, FIGHTER_MAX,
     "The battle-table id of the enemy, or \"qzk:vaskrel/<id>\" or \"<mod>:<key>\" for a creature a content mod adds "
     "as an enemy; a partner form has no battle-table row and is refused; a row that has a fighter cannot be emptied.",
     0, 0, gameEnemyByName, gameEnemyIdOk, 0},
    {"level", TM_S16, offsetof(BattleEnemy, level), 1, 99,
     "The enemy's level: its stats' level and, for the first enemy, the gap that lowers the ambush chance.", 0, 0,
     nullptr, nullptr, 0},
    {"hp", TM_S16, offsetof(BattleEnemy, hp), 1, 32767, "Its hit points at the start (also the maximum).", 0, 0,
     nullptr, nullptr, 0},
    {"mp", TM_S16, offsetof(BattleEnemy, mp), 0, 32767, "Its magic points at the start (also the maximum).", 0, 0,
     nullptr, nullptr, 0},
    {"strength", TM_S16, offsetof(BattleEnemy, strength), 1, 500,
     "Scales its five stats and its techniques' power in 16ths (battle-table stat x strength / 16; 16 is the table's "
     "own, the disc uses 5-186); 500 keeps the disc's highest stat, 930, under 32767.",
     0, 0, nullptr, nullptr, 0},
};

// Enemy numbers are four bytes each, so ENEMY(2) lies 4 bytes into the enemy array.
#define ENEMY(n)                                                                                                     \
    {"enemy" #n, TM_S32, offsetof(FieldEncRow, enemy) + 4 * ((n) - 1), 0, FIELD_ENEMIES - 1,                        \
     "An enemy, as a row of field_enemies (0 is empty; the rows are shared by all encounters); the first cannot be " \
     "empty, the battle draws the model and the HUD from it.",                                                      \
     0, 0, nullptr, nullptr, 0}
// The number picks the byte in blocks and the name is just a label, so a swapped number would
// silently patch another action.
#define BLOCK(n, name)                                                                                               \
    {name, TM_U8, offsetof(FieldEncRow, blocks) + (n), 0, 1,                                                         \
     "1 keeps the player from this action in this battle, 0 allows it (the game tests for zero); block6 is read by " \
     "nothing.",                                                                                                     \
     0, 0, nullptr, nullptr, 0}
const TmField kEncounterFields[] = {
    ENEMY(1),
    ENEMY(2),
    ENEMY(3),
    {"ambushChance", TM_U8, offsetof(FieldEncRow, ambushChance), 0, 255,
     "Chance of an ambush: chance x (32 - first partner's level - first enemy's level) / 32 against a roll of 0-127; 0 "
     "never (the disc has 0 and 127).",
     0, 0, nullptr, nullptr, 0},
    {"kind", TM_U8, offsetof(FieldEncRow, kind), 0, 255,
     "The encounter kind that the enemies' battle-table actions can test: 1 nearly all random battles of the maps, 4 "
     "the arena's, 2, 3 and 5 mostly the event battles (the disc has 0-5).",
     0, 0, nullptr, nullptr, 0},
    BLOCK(0, "poison"),
    BLOCK(1, "paralysis"),
    BLOCK(2, "confusion"),
    BLOCK(3, "sleep"),
    BLOCK(4, "knockOut"),
    BLOCK(5, "drain"),
    BLOCK(6, "block6"),
    BLOCK(7, "steal"),
    BLOCK(8, "lowerAttack"),
    BLOCK(9, "lowerDefense"),
    BLOCK(10, "lowerSpeed"),
    BLOCK(11, "runAway"),
};
#undef ENEMY
#undef BLOCK
// Three enemies, two single bytes and twelve blocks; the getter passes the same 17 as a plain
// number, so both must change together.
static_assert(sizeof kEncounterFields / sizeof kEncounterFields[0] == 17, "seventeen encounter fields");

// With rate 4, the highest roll of 1279 lasts about 320 steps.
const TmField kRateFields[] = {
    {"rate", TM_S32, 0, 0, 2000,
     "The steps taken off the count to the next battle at each step of an area using the rate; the count is rolled "
     "at 0-1279, so any rate above 1279 (the disc's first is 2000) is a battle at the next step and 0 means no random "
     "battles (the disc has 2000, 3, 4, 6, 9, 18).",
     0, 0, nullptr, nullptr, 0}};

// The pointer's distance from the table's start is the row number. Null or a pointer outside the
// table becomes 0, the empty row.
int32_t enemyRow(const BattleEnemy* p) {
    return p >= FIELDSTG_enemies && p < FIELDSTG_enemies + FIELD_ENEMIES ? (int32_t)(p - FIELDSTG_enemies) : 0;
}

// Copies the live encounters over gStaged, so patched values not yet written back are lost.
void stageEncounters() {
    for (int i = 0; i < FIELD_ENCOUNTERS; i++) {
        const Encounter& e = FIELDSTG_encounters[i];
        FieldEncRow& r = gStaged[i];
        for (int k = 0; k < 3; k++) r.enemy[k] = enemyRow(e.enemies[k]);
        r.ambushChance = e.ambushChance;
        r.kind = e.kind;
        memcpy(r.blocks, e.blocks, sizeof r.blocks);
    }
}

// The reverse of stageEncounters, over every encounter and not just patched ones. It needs staged
// rows: run on an unfilled gStaged it would point each enemy at row 0.
void writeBackEncounters() {
    for (int i = 0; i < FIELD_ENCOUNTERS; i++) {
        Encounter& e = FIELDSTG_encounters[i];
        const FieldEncRow& r = gStaged[i];
        // A number outside the table falls back to the empty row. An enemy that was null before
        // staging comes back as a pointer to row 0, not as null.
        for (int k = 0; k < 3; k++)
            e.enemies[k] = &FIELDSTG_enemies[r.enemy[k] >= 0 && r.enemy[k] < FIELD_ENEMIES ? r.enemy[k] : 0];
        e.ambushChance = r.ambushChance;
        e.kind = r.kind;
        memcpy(e.blocks, r.blocks, sizeof e.blocks);
    }
}

const char* enemyCheck(const void* row) {
    const BattleEnemy* e = (const BattleEnemy*)row;
    // The row number comes from the address, so the row passed in must lie inside the live enemy
    // table. Without an original to compare with, the row is accepted.
    const int32_t r = (int32_t)(e - FIELDSTG_enemies);
    const BattleEnemy* orig = (const BattleEnemy*)tmOriginalRow("field_enemies", r);
    if (!orig) return nullptr;
    if (r == 0 && memcmp(e, orig, sizeof *e) != 0) return "row 0 is the empty slot the encounters share; it cannot change";
    // Rows that were empty from the start may stay so; the rule protects rows that had a fighter.
    if (r != 0 && orig->fighter != 0 && e->fighter == 0)
        return "an enemy cannot be emptied: the encounters that use this row would field a fighter 0";
    return nullptr;
}

const char* encounterCheck(const void* row) {
    const FieldEncRow* e = (const FieldEncRow*)row;
    // Here the address is measured against gStaged, because that is the base the encounter table
    // is given.
    const int32_t i = (int32_t)(e - gStaged);
    const FieldEncRow* orig = (const FieldEncRow*)tmOriginalRow("field_encounters", i);
    if (i == 0) {
        if (orig && memcmp(e, orig, sizeof *e) != 0)
            return "encounter 0 is the empty one the battle lists use for none; it cannot change";
        return nullptr;
    }
    const int32_t first = e->enemy[0];
    // The range is tested before the number is used as an index. The fighter is read from the live
    // enemy table, so what counts is that row's value at the moment of the check.
    if (first < 0 || first >= FIELD_ENEMIES || FIELDSTG_enemies[first].fighter == 0)
        return "the first enemy cannot be empty (the battle draws its model and HUD from it)";
    return nullptr;
}

// Tells the engine that a key with a colon is not one of this table's numbers.
int encounterOwnKey(const char* name) { return strchr(name, ':') != nullptr; }

void fighterLabel(int row, char* buf, size_t cap) {
    const int32_t f = FIELDSTG_enemies[row].fighter;
    const char* name = gFighterName && f > 0 ? gFighterName(f) : nullptr;
    if (name) snprintf(buf, cap, "%s", name);
}

// Names come from the live encounters, not from the staged copy. Empty enemies and fighters
// without a name are left out, and with no names the buffer is not touched.
void encounterLabel(int row, char* buf, size_t cap) {
    std::string s;
    for (int k = 0; k < 3 && gFighterName; k++) {
        const int32_t f = FIELDSTG_enemies[enemyRow(FIELDSTG_encounters[row].enemies[k])].fighter;
        const char* name = f > 0 ? gFighterName(f) : nullptr;
        if (name) s += (s.empty() ? "" : ", ") + std::string(name);
    }
    if (!s.empty()) snprintf(buf, cap, "%s", s.c_str());
}

TmTable fieldTable(const char* name, void* base, size_t stride, int rows, const char* keyNote, const TmField* fields,
              int nfields) {
    TmTable t = tmTableOf(name, base, stride, rows, keyNote, kFieldWhen, fields, nfields);
    return t;
}

// Getters, words and logged flags go together by position, so the lists must keep the same order
// and length.
TmTable (*const kFieldGroup[])() = {gameTableFieldEnemies, gameTableFieldEncounters, gameTableBattleRates};
const char* const kFieldWords[] = {"row", "row", "row"};
bool gFieldLogged[sizeof kFieldGroup / sizeof kFieldGroup[0]];
const TmGroup kField = {kFieldGroup, kFieldWords, gFieldLogged, sizeof kFieldGroup / sizeof kFieldGroup[0]};

}  // namespace

// Says whether an id may stand as an enemy's fighter. 0 passes as the empty value; enemyCheck then
// decides whether that particular row may be empty.
int gameEnemyIdOk(int64_t id) {
    if (id == 0) return 1;
    if (id < 1 || id > FIGHTER_MAX || vaskrelExtNameId((int32_t)id) < 0) return 0;
    // Lower ids skip the partner question altogether.
    if (id >= PARTNER_FORM_IDS_FROM && vaskrelExtIsPartner((int32_t)id)) return 0;
    // An id carried by one of these rows is refused as well; rows without data are passed over.
    for (int32_t r = 0; r < VASKREL_ROWS; r++)
        if (const VaskrelData* v = pcVaskrelRef(r))
            if (v->id == id) return 0;
    return 1;
}

// Disc names are tried first, and the added creatures are asked when that gives a negative result.
// What is found must still pass gameEnemyIdOk, so a name that exists can also give -1.
int64_t gameEnemyByName(const char* name) {
    const int disc = contentNamedId("vaskrel", name);
    const int64_t id = disc >= 0 ? disc : vaskrelExtNewId(name);
    return id >= 0 && gameEnemyIdOk(id) ? id : -1;
}

int32_t gameTablesEncounterCount() { return FIELD_ENCOUNTERS; }

TmTable gameTableFieldEnemies() {
    TmTable t = fieldTable("field_enemies", FIELDSTG_enemies, sizeof(BattleEnemy), FIELD_ENEMIES,
                      "The row of the field's enemy table (row 0 is the shared empty slot).", kEnemyFields, 5);
    t.rowCheck = enemyCheck;
    t.rowLabel = fighterLabel;
    return t;
}

TmTable gameTableFieldEncounters() {
    // The rows have to be filled before the table is described. Since each call stages again,
    // calling this getter between an apply and the write-back would throw the patched rows away.
    stageEncounters();
    TmTable t = fieldTable("field_encounters", gStaged, sizeof(FieldEncRow), FIELD_ENCOUNTERS,
                      "The encounter 0-334 (0 is the empty encounter that the battle lists use for none; the number is "
                      "the \"encounter\" of a stage's battle lists and of the \"encounters\" placements of content "
                      "files, which go on after this table over the patched slots); names with \":\" belong to the "
                      "stage mods and are skipped here.",
                      kEncounterFields, 17);
    t.rowCheck = encounterCheck;
    t.rowLabel = encounterLabel;
    // Lets keys such as "<mod>:<name>" pass without being treated as mistakes in this table.
    t.ownKey = encounterOwnKey;
    return t;
}

// The rates are plain 32-bit values, so they are patched in place and need no staging.
TmTable gameTableBattleRates() {
    return fieldTable("battle_rates", FIELDSTG_battleRates, sizeof(int32_t), BATTLE_RATE_CLASSES,
                 "The rate index 0-5 of a stage's battle list (the stages keep their index, so a change reaches every "
                 "area using it).",
                 kRateFields, 1);
}

int gameTablesRegisterField() { return tmGroupRegister(&kField); }

void gameTablesApplyField() {
    tmGroupApply(&kField);
    // Must follow the apply, which changes the staged rows. With no patch the encounters keep
    // their original pointers, including a null or an outside one that the round trip would turn
    // into row 0.
    if (tmPatchCount("field_encounters") > 0) writeBackEncounters();
}

// Passing null turns the name labels off again.
void gameTablesSetFighterNames(const char* (*name)(int32_t id)) { gFighterName = name; }
