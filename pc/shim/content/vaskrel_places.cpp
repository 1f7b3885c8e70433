// Encounter placements of content mods (content/encounters.json): which
// enemy stands in slot 1, 2 or 3 of the game's encounters 1..334, applied over
// the field's restored table on every field entry; and the field's two
// lookups by encounter number, which serve the mods' extra field encounters
// after the game's own.
#include "pc/vaskrel_ext.h"

#include "battle/report.h"
#include "field/encounters.h"
#include "pc/field_ext.h"
#include "pc/field_patch_tables.h"
#include "pc/mod_overrides.h"
#include "pc/mods.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/vaskrel_internal.h"
#include "shared/battle_records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns each mod's placement file into one shared list, with at most one entry per encounter and
// slot, and points the field table's enemy slots at rows held inside that list. Applying restores
// the table first, then works out every entry against the row standing in its slot, which supplies
// the values the mod left out. As the table keeps pointers into the list, the list must not grow
// or be freed between an apply and the table's last use. Extra encounters are copied into fixed
// arrays instead, and both lookups test their number range before the game's own tables.
enum { ENCOUNTER_MAX = 334, SLOTS = 3, NOTE_MAX = 199 };

// Filled with memset, copied by assignment and moved by realloc, so it must stay free of members
// that need a constructor or destructor. The slot counts from 0 here, while the file and the log
// count from 1.
struct DPlace {
    int mod;  // the mod that placed it, by load order
    int encounter, slot;
    int32_t enemy;
    int level, hp, mp, strength;  // -1 when not given
    char note[NOTE_MAX + 1];
    // Placements are applied again on every field entry; these hold the placed line and the
    // skipped line to one each per placement.
    bool logged, skipLogged;
    // The field table points straight at this member once the placement is applied, so its address
    // has to stay put while the table is in use.
    BattleEnemy row;
};

DPlace* sPlaces = nullptr;
int sPlaceCount = 0;

// The mods' extra field encounters and their rewards.
Encounter sExtra[FE_ROWS_MAX];
// Backs the enemy pointers of sExtra: slot k of extra i points at [i][k] here, or at the shared
// sEmpty when it has no fighter.
BattleEnemy sExtraEnemies[FE_ROWS_MAX][FE_ENEMIES];
BattleEnemy sEmpty;
BattleReward sExtraRewards[FE_ROWS_MAX];
int sExtraCount = 0;
int32_t sExtraFirst = FIELD_ENCOUNTERS;

// A decimal encounter number without sign or other characters, or -1.
long encounterKey(const char* key) {
    long v = 0;
    if (!*key) return -1;
    for (const char* c = key; *c; c++) {
        if (*c < '0' || *c > '9') return -1;
        v = v * 10 + (*c - '0');
        // Tested after each digit, so v never passes 3349 and a long run of digits cannot
        // overflow: "9999" stops at its third digit, with v at 999.
        if (v > ENCOUNTER_MAX) return -1;
    }
    // Leading zeros pass, so "007" is encounter 7, while "0" ends here with v at 0 and gives -1.
    return v >= 1 ? v : -1;
}

// The enemy a placement names: 0, an original enemy of the battle table or a
// new enemy; -1 for anything else.
long enemyOf(const ExtJson* v) {
    if (v->t == EXT_NUMBER) {
        if (v->num == 0) return 0;
        if (!extWhole(v->num, 1, VASKREL_ORIG_MAX)) return -1;
        return vaskrelExtEnemyRow((int32_t)v->num) && vaskrelExtRowOf((int32_t)v->num) < 0 ? (long)v->num : -1;
    }
    if (v->t != EXT_STRING) return -1;
    // Once contentOriginalId accepts the string the answer is final: an original that fails the
    // row tests is not tried again as a new id.
    const int orig = contentOriginalId(vaskrelExtType(), v->str);
    if (orig >= 0) return vaskrelExtEnemyRow(orig) && vaskrelExtRowOf(orig) < 0 ? orig : -1;
    const int32_t id = vaskrelExtNewId(v->str);
    return id >= 0 && !vaskrelExtIsPartner(id) ? id : -1;
}

// A second placement for the same encounter and slot overwrites the first where it stands, so the
// mod read last wins and the list never holds two entries for one slot.
void addPlace(const DPlace& p) {
    for (int i = 0; i < sPlaceCount; i++)
        if (sPlaces[i].encounter == p.encounter && sPlaces[i].slot == p.slot) {
            char what[64];
            snprintf(what, sizeof what, "content/encounters.json encounter %d slot %d", p.encounter, p.slot + 1);
            modsOverride(what, sPlaces[i].mod, p.mod);
            sPlaces[i] = p;
            return;
        }
    // The result goes into a separate pointer, so a failed realloc leaves the old list and its
    // count intact and only the new placement is lost.
    DPlace* grown = static_cast<DPlace*>(realloc(sPlaces, sizeof *grown * (size_t)(sPlaceCount + 1)));
    if (!grown) return;
    sPlaces = grown;
    sPlaces[sPlaceCount++] = p;
}

// A wrong slot or enemy rejects the whole entry; a wrong optional field is logged and stays "not
// given", and the rest of the entry still counts.
void takeSlot(int mod, const char* path, long encounter, const char* key, const ExtJson* v) {
    if (key[0] < '1' || key[0] > '3' || key[1]) {
        plogLine(kLogVaskrel, "%s encounter %ld slot \"%s\" rejected: the slot is 1..3\n", path, encounter, key);
        return;
    }
    const ExtJson* enemy = v->t == EXT_OBJECT ? extJsonGet(v, "enemy") : nullptr;
    static const char* const kFields[] = {"enemy", "level", "hp", "mp", "strength"};
    if (!enemy) {
        char typo[120];
        plogLine(kLogVaskrel,
                 "%s encounter %ld slot %s rejected: an object with \"enemy\" (and \"level\", \"hp\", \"mp\", "
                 "\"strength\")%s\n",
                 path, encounter, key, extTypedWrong(typo, sizeof typo, v, "enemy", kFields, 5));
        return;
    }
    DPlace p;
    // Clears the log flags too, so a placement that replaces an older one logs its own lines.
    memset(&p, 0, sizeof p);
    p.mod = mod;
    p.encounter = (int)encounter;
    p.slot = key[0] - '1';
    p.enemy = (int32_t)enemyOf(enemy);
    if (p.enemy < 0) {
        char shown[64];
        plogLine(kLogVaskrel,
                 "%s encounter %ld slot %s rejected: \"enemy\" %s is not an enemy (0 for none, an original enemy as a "
                 "number or \"qzk:vaskrel/<id>\", or a new enemy \"<mod>:<key>\")\n",
                 path, encounter, key, extShown(shown, sizeof shown, enemy));
        return;
    }
    // No real value can be mistaken for this mark, since the ranges below start at 0 or 1.
    p.level = p.hp = p.mp = p.strength = -1;
    // Ties each optional name to the member it fills and its range. The upper bound 32767 is the
    // most an int16_t holds, which keeps the casts in vaskrelExtPlaceRow from changing a value.
    struct Value {
        const char* name;
        int* to;
        long lo, hi;
    } values[] = {{"level", &p.level, 1, 99}, {"hp", &p.hp, 1, 32767}, {"mp", &p.mp, 0, 32767}, {"strength", &p.strength, 1, 32767}};
    for (int i = 0; i < v->n; i++) {
        const char* name = v->keys[i];
        if (!strcmp(name, "enemy")) continue;
        Value* known = nullptr;
        for (Value& x : values)
            if (!strcmp(name, x.name)) known = &x;
        if (!known) {
            char hint[80];
            plogLine(kLogVaskrel, "%s encounter %ld slot %s field \"%s\" rejected: unknown field%s\n", path, encounter,
                     key, name, extDidYouMean(hint, sizeof hint, name, kFields, 5));
        } else if (v->v[i].t != EXT_NUMBER || !extWhole(v->v[i].num, known->lo, known->hi)) {
            char shown[64];
            plogLine(kLogVaskrel, "%s encounter %ld slot %s field \"%s\" rejected: a whole number %ld..%ld, not %s\n", path,
                     encounter, key, name, known->lo, known->hi, extShown(shown, sizeof shown, &v->v[i]));
        } else {
            *known->to = (int)v->v[i].num;
        }
    }
    snprintf(p.note, sizeof p.note, "slot %d (%s)", p.slot + 1, enemy->t == EXT_STRING ? enemy->str : "by number");
    addPlace(p);
}

}  // namespace

// Problems cost only their own level: a bad format or list drops the file, a bad encounter that
// encounter, a bad slot that slot. Call it in load order, since a later mod replaces an earlier
// one's placement.
void vaskrelReadPlacements(int mod) {
    char path[1200];
    if (!assetModFile(mod, "content", "encounters.json", path, sizeof path)) return;
    ExtJson doc;
    if (!vaskrelReadDocument(path, &doc)) return;
    const ExtJson* format = extJsonGet(&doc, "format");
    const ExtJson* list = extJsonGet(&doc, "encounters");
    static const char* const kTop[] = {"format", "encounters", "$schema", "notes"};
    char typo[160];
    if (!format || format->t != EXT_STRING || strcmp(format->str, "encounters-v1") != 0) {
        plogLine(kLogVaskrel, "%s rejected: \"format\" must be \"encounters-v1\"%s\n", path,
                 extTypedWrong(typo, sizeof typo, &doc, "format", kTop, 4));
    } else if (!list && extTypedWrong(typo, sizeof typo, &doc, "encounters", kTop, 4)[0]) {
        // A file without "encounters" is rejected only when extTypedWrong has something to say
        // about its keys; otherwise it passes quietly and places nothing.
        plogLine(kLogVaskrel, "%s rejected: no \"encounters\"%s\n", path, typo);
    } else if (list && list->t != EXT_OBJECT) {
        plogLine(kLogVaskrel, "%s rejected: \"encounters\" must be an object of encounters\n", path);
    } else if (list) {
        for (int i = 0; i < list->n; i++) {
            const long encounter = encounterKey(list->keys[i]);
            const ExtJson* slots = &list->v[i];
            if (encounter < 0) {
                plogLine(kLogVaskrel, "%s encounter \"%s\" rejected: the encounter is 1..%d\n", path, list->keys[i],
                         ENCOUNTER_MAX);
                continue;
            }
            if (slots->t != EXT_OBJECT) {
                plogLine(kLogVaskrel, "%s encounter %ld rejected: an object of slots 1..3\n", path, encounter);
                continue;
            }
            for (int k = 0; k < slots->n; k++) takeSlot(mod, path, encounter, slots->keys[k], &slots->v[k]);
        }
    }
    // Nothing in the list points into the document: numbers were copied and the note is a
    // formatted copy, so it can go now.
    extJsonFree(&doc);
}

// Frees the rows an applied table still points at, so the table must be restored or applied again
// before its next use.
void vaskrelPlacementsReset() {
    free(sPlaces);
    sPlaces = nullptr;
    sPlaceCount = 0;
}

int vaskrelExtPlaceCount() { return sPlaceCount; }

int vaskrelExtPlaceTarget(int index, int* encounter, int* slot) {
    if (index < 0 || index >= sPlaceCount) return 0;
    *encounter = sPlaces[index].encounter;
    *slot = sPlaces[index].slot;
    return 1;
}

// Returns null when the slot should stay as it is: a bad index, or an empty slot with values
// missing. Otherwise the result points into the list entry and is rewritten by the next call for
// the same index.
const BattleEnemy* vaskrelExtPlaceRow(int index, const BattleEnemy* present) {
    if (index < 0 || index >= sPlaceCount) return nullptr;
    DPlace& p = sPlaces[index];
    // Emptying a slot uses an all-zero row and not a null pointer; a level or hp given along with
    // enemy 0 has no effect.
    if (p.enemy == 0) {
        p.row = BattleEnemy{};
        return &p.row;
    }
    const bool empty = !present || present->fighter == 0;
    // An empty slot has nothing to inherit, so all four values must be given. This also keeps the
    // fallbacks below from reading a null present.
    if (empty && (p.level < 0 || p.hp < 0 || p.mp < 0 || p.strength < 0)) {
        // Named by its file, so that the validator, which meets it the same
        // way, ties it to the mod.
        char path[1200];
        if (!p.skipLogged && !assetModFile(p.mod, "content", "encounters.json", path, sizeof path))
            snprintf(path, sizeof path, "%s/content/encounters.json", modsDirOf(p.mod) ? modsDirOf(p.mod) : "?");
        if (!p.skipLogged)
            plogLine(kLogVaskrel,
                     "%s encounter %d slot %d skipped: that slot is empty, so the placement needs \"level\", \"hp\", "
                     "\"mp\" and \"strength\"\n",
                     path, p.encounter, p.slot + 1);
        p.skipLogged = true;
        return nullptr;
    }
    p.row.fighter = p.enemy;
    // With only hp 500 given, over a row of level 12, hp 300, mp 40 and strength 25, the result is
    // level 12, hp 500, mp 40, strength 25.
    p.row.level = (int16_t)(p.level >= 0 ? p.level : present->level);
    p.row.hp = (int16_t)(p.hp >= 0 ? p.hp : present->hp);
    p.row.mp = (int16_t)(p.mp >= 0 ? p.mp : present->mp);
    p.row.strength = (int16_t)(p.strength >= 0 ? p.strength : present->strength);
    if (!p.logged && plogOn(kLogVaskrel, PLOG_MODS))
        plogLine(kLogVaskrel, "encounter %d %s placed: fighter %d level %d hp %d mp %d strength %d\n", p.encounter, p.note,
                 (int)p.row.fighter, p.row.level, p.row.hp, p.row.mp, p.row.strength);
    // Set even while the channel is off, so turning it on later does not bring the line for this
    // placement.
    p.logged = true;
    return &p.row;
}

void pcApplyEncounterPlacements(StateScope*, void*) {
    // Must come first: without it, a placement would inherit from its own row of the previous
    // field entry and not from the restored one.
    gameTablesApplyField();
    for (int i = 0; i < sPlaceCount; i++) {
        Encounter& e = FIELDSTG_encounters[sPlaces[i].encounter];
        const BattleEnemy* row = vaskrelExtPlaceRow(i, e.enemies[sPlaces[i].slot]);
        if (row) e.enemies[sPlaces[i].slot] = const_cast<BattleEnemy*>(row);
    }
}

void pcInstallFieldRows() {
    const FeHost host = {gameTablesEncounterCount(), gameEnemyByName, gameEnemyIdOk};
    // The loader and the lookups get the same first number, so both count the extras from one
    // place.
    sExtraFirst = host.firstRow;
    const int n = fieldExtLoad(&host);
    sExtraCount = 0;
    for (int i = 0; i < n && i < FE_ROWS_MAX; i++) {
        const FeRow* row = fieldExtRow(i);
        // Stops at a gap and does not skip it, so a number less sExtraFirst is a valid index for
        // the whole counted run.
        if (!row) break;
        Encounter& e = sExtra[i];
        memset(&e, 0, sizeof e);
        for (int k = 0; k < FE_ENEMIES; k++) {
            const FeEnemy& from = row->enemy[k];
            if (from.fighter == 0) {
                e.enemies[k] = &sEmpty;
                continue;
            }
            sExtraEnemies[i][k] = BattleEnemy{from.fighter, (int16_t)from.level, (int16_t)from.hp, (int16_t)from.mp,
                                              (int16_t)from.strength};
            e.enemies[k] = &sExtraEnemies[i][k];
        }
        e.ambushChance = (uint8_t)row->ambushChance;
        e.kind = (uint8_t)row->kind;
        memcpy(e.blocks, row->blocks, sizeof e.blocks);
        sExtraRewards[i] = BattleReward{row->vaskrelExp, row->exp, row->money};
        // Raised only after the row, its enemies and its reward are written, so the count never
        // covers a half-filled entry.
        sExtraCount = i + 1;
    }
}

// With sExtraFirst at 400 and three extras, 400..402 give sExtra[0..2]. A number in neither range
// gives null, which the caller has to expect.
const Encounter* pcFieldEncounter(int32_t number) {
    if (number >= sExtraFirst && number < sExtraFirst + sExtraCount) return &sExtra[number - sExtraFirst];
    return number >= 0 && number < FIELD_ENCOUNTERS ? &FIELDSTG_encounters[number] : nullptr;
}

// Unlike pcFieldEncounter it never returns null: a number without a row gets a shared all-zero
// reward.
const BattleReward* pcBattleReward(int32_t number) {
    static const BattleReward none = {};
    static bool logged = false;
    if (number >= sExtraFirst && number < sExtraFirst + sExtraCount) return &sExtraRewards[number - sExtraFirst];
    if (const BattleReward* row = STFGTREP_rewardRow(number)) return row;
    // Rows not found on the disc, or a number past them: the battle pays nothing.
    if (!logged)
        plogLine(kLogReport, "report: encounter %d has no reward row; the battle pays nothing\n", (int)number);
    logged = true;
    return &none;
}
