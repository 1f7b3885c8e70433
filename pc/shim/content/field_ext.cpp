// The field encounters of mods: each mod's "<mod>:<key>" rows of
// tables/field_encounters.json, checked row by row (a bad row is refused
// alone, the rest of the file still counts) and numbered after the game's
// encounters in load order. Rows named otherwise belong to the table patches.
#include "pc/field_ext.h"

#include "pc/ext_json.h"
#include "pc/file_limits.h"
#include "pc/mods.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kFile[] = "field_encounters.json";
const char kFormat[] = "field_encounters-v1";
// The position of a name here is its index in FeRow::blocks and the argument of fieldExtBlockName,
// so reordering the list changes what stored flags mean.
const char* const kBlocks[FE_BLOCKS] = {"poison", "paralysis", "confusion",   "sleep",        "knockOut",   "drain",
                                        "block6", "steal",     "lowerAttack", "lowerDefense", "lowerSpeed", "runAway"};
const char* const kEnemyFields[] = {"enemy", "level", "hp", "mp", "strength"};
// ENEMY_FIELDS is the length of kEnemyFields and must change with it. WHY_MAX is the size that
// every `why` buffer passed around here must have.
enum { ENEMY_FIELDS = 5, ENEMY_ID_MAX = 32767, WHY_MAX = 256 };

// Filled in place: readRow works directly in the slot at gCount, and the slot counts only once
// gCount moves past it.
FeRow gFieldRows[FE_ROWS_MAX];
int gCount;
// The encounter number of row 0; row i has number gFirst + i.
int32_t gFirst;

struct Range {
    const char* name;
    int64_t lo, hi;
};
// The order must match the `stats` pointers in readEnemy, which are paired with these ranges by
// index.
const Range kEnemyRanges[] = {{"level", 1, 99}, {"hp", 1, 32767}, {"mp", 0, 32767}, {"strength", 1, 32767}};
// The order must match the `dest` pointers in readRewards.
const Range kRewardRanges[] = {{"vaskrelExp", 0, 9999999}, {"exp", 0, 999999}, {"money", 0, 9999999}};

// Writes *out only on success; otherwise `why` holds the reason. A null value is allowed and fails
// too, with a message that leaves out the "not ..." part.
bool whole(const ExtJson* v, const char* name, int64_t lo, int64_t hi, int32_t* out, char* why) {
    if (!v || v->t != EXT_NUMBER || !extWhole(v->num, lo, hi)) {
        char shown[64];
        snprintf(why, WHY_MAX, "\"%s\" must be a whole number from %ld to %ld%s%s", name, (long)lo, (long)hi,
                 v ? ", not " : "", v ? extShown(shown, sizeof shown, v) : "");
        return false;
    }
    *out = (int32_t)v->num;
    return true;
}

// Returns the index into kBlocks, or -1 for a name that is no block.
int blockIndex(const char* name) {
    for (int i = 0; i < FE_BLOCKS; i++)
        if (strcmp(kBlocks[i], name) == 0) return i;
    return -1;
}

// A row's fields besides the blocks.
const char* const kRowFields[] = {"enemies", "ambushChance", "kind", "rewards"};
constexpr int ROW_FIELDS = sizeof kRowFields / sizeof *kRowFields;

// Block names sit beside the other fields at the top level of a row, so both lists count as known.
bool knownRowField(const char* k) {
    for (const char* f : kRowFields)
        if (strcmp(k, f) == 0) return true;
    return blockIndex(k) >= 0;
}

// The enemy number of a "enemy" value, or -1 when it names no enemy.
int64_t enemyNumber(const ExtJson* v, const FeHost* host) {
    if (v->t == EXT_NUMBER) {
        // A number can be accepted only when the host supplies enemyIdOk. For a name below, that
        // check is optional and the range test alone may decide.
        if (!extWhole(v->num, 0, ENEMY_ID_MAX) || !host->enemyIdOk) return -1;
        return host->enemyIdOk((int64_t)v->num) ? (int64_t)v->num : -1;
    }
    if (v->t != EXT_STRING || !host->enemyByName) return -1;
    int64_t id = host->enemyByName(v->str);
    if (id < 0 || id > ENEMY_ID_MAX || (host->enemyIdOk && !host->enemyIdOk(id))) return -1;
    return id;
}

// `n` is the enemy's position counted from 1, used in messages and for the rule about the first
// enemy. All five fields are required.
bool readEnemy(const ExtJson* e, int n, const FeHost* host, FeEnemy* out, char* why) {
    if (e->t != EXT_OBJECT) {
        snprintf(why, WHY_MAX,
                 "enemy %d must be an object {\"enemy\", \"level\", \"hp\", "
                 "\"mp\", \"strength\"}",
                 n);
        return false;
    }
    // Unknown fields are looked for before absent ones, so a misspelled \"level\" is reported with
    // a suggestion instead of as a field left out.
    for (int i = 0; i < e->n; i++) {
        bool known = false;
        for (const char* f : kEnemyFields) known |= strcmp(f, e->keys[i]) == 0;
        if (!known) {
            char hint[80];
            snprintf(why, WHY_MAX, "enemy %d: unknown field \"%s\"%s", n, e->keys[i],
                     extDidYouMean(hint, sizeof hint, e->keys[i], kEnemyFields, ENEMY_FIELDS));
            return false;
        }
    }
    for (const char* f : kEnemyFields)
        if (!extJsonGet(e, f)) {
            snprintf(why, WHY_MAX,
                     "enemy %d needs \"enemy\", \"level\", \"hp\", \"mp\" and "
                     "\"strength\" (a new battle has no slot "
                     "to take them from)",
                     n);
            return false;
        }
    int64_t id = enemyNumber(extJsonGet(e, "enemy"), host);
    if (id < 0) {
        snprintf(why, WHY_MAX,
                 "enemy %d: \"enemy\" is not an enemy (an original enemy as a "
                 "number or \"qzk:vaskrel/<id>\", or a new "
                 "enemy \"<mod>:<key>\"; a partner form is no enemy)",
                 n);
        return false;
    }
    // Enemy 0 stands for an empty slot and is allowed in the second and third place, though such
    // an entry still needs its other four fields in range.
    if (n == 1 && id == 0) {
        snprintf(why, WHY_MAX,
                 "the first enemy cannot be empty (the battle draws its model and "
                 "HUD from it)");
        return false;
    }
    out->fighter = (int32_t)id;
    // Paired by index with kEnemyRanges; the first value out of range ends the check and its
    // reason is kept.
    int32_t* stats[] = {&out->level, &out->hp, &out->mp, &out->strength};
    for (int i = 0; i < 4; i++)
        if (!whole(extJsonGet(e, kEnemyRanges[i].name), kEnemyRanges[i].name, kEnemyRanges[i].lo, kEnemyRanges[i].hi,
                   stats[i], why))
            return false;
    return true;
}

// Each reward may be left out and then keeps the 0 that readRow's memset put there. {\"exp\": 50}
// sets exp to 50 and leaves the other two at 0.
bool readRewards(const ExtJson* r, FeRow* row, char* why) {
    if (r->t != EXT_OBJECT) {
        snprintf(why, WHY_MAX, "\"rewards\" must be an object {\"vaskrelExp\", \"exp\", \"money\"}");
        return false;
    }
    int32_t* dest[] = {&row->vaskrelExp, &row->exp, &row->money};
    for (int i = 0; i < r->n; i++) {
        // Ends at 3 when no name matches; otherwise f selects both the range and the destination.
        int f = 0;
        while (f < 3 && strcmp(kRewardRanges[f].name, r->keys[i]) != 0) f++;
        if (f == 3) {
            const char* names[] = {kRewardRanges[0].name, kRewardRanges[1].name, kRewardRanges[2].name};
            char hint[80];
            extDidYouMean(hint, sizeof hint, r->keys[i], names, 3);
            // Without a close match the hint is empty, and the message lists the three valid names
            // instead.
            snprintf(why, WHY_MAX, "\"rewards\": unknown field \"%s\"%s", r->keys[i],
                     hint[0] ? hint : " (\"vaskrelExp\", \"exp\", \"money\")");
            return false;
        }
        if (!whole(&r->v[i], kRewardRanges[f].name, kRewardRanges[f].lo, kRewardRanges[f].hi, dest[f], why))
            return false;
    }
    return true;
}

bool ownName(const char* name, const char* mod) {
    size_t n = strlen(mod);
    // For mod "ab" the name "ab:x1" passes when "x1" is a valid key, while "abc:x1" fails because
    // name[2] is 'c'. The strncmp comes first, which proves that the name is long enough for
    // name[n] to be read. The length limit lets the name fit the row.
    return strlen(name) <= FE_NAME_MAX && strncmp(name, mod, n) == 0 && name[n] == ':' && extValidKey(name + n + 1);
}

// Checks one row into *row; false with the reason.
bool readRow(const char* name, const ExtJson* v, int mod, const FeHost* host, FeRow* row, char* why) {
    if (!ownName(name, modsNameOf(mod))) {
        snprintf(why, WHY_MAX,
                 "the name must be the mod's own folder name (\"%s\"), a colon and "
                 "a key of a-z, 0-9, - and _",
                 modsNameOf(mod));
        return false;
    }
    // Must stay ahead of the first write to *row: with a full table the caller's pointer is one
    // past the last slot.
    if (gCount >= FE_ROWS_MAX) {
        snprintf(why, WHY_MAX, "the mods may add %d new encounters in all", FE_ROWS_MAX);
        return false;
    }
    if (v->t != EXT_OBJECT) {
        snprintf(why, WHY_MAX, "not an object of fields");
        return false;
    }
    for (int i = 0; i < v->n; i++)
        if (!knownRowField(v->keys[i])) {
            // Joins the plain fields and the blocks into one list, so the suggestion can come from
            // either.
            const char* names[ROW_FIELDS + FE_BLOCKS];
            for (int f = 0; f < ROW_FIELDS + FE_BLOCKS; f++)
                names[f] = f < ROW_FIELDS ? kRowFields[f] : kBlocks[f - ROW_FIELDS];
            char hint[80];
            snprintf(why, WHY_MAX, "unknown field \"%s\"%s", v->keys[i],
                     extDidYouMean(hint, sizeof hint, v->keys[i], names, ROW_FIELDS + FE_BLOCKS));
            return false;
        }
    const ExtJson* enemies = extJsonGet(v, "enemies");
    if (!enemies) {
        snprintf(why, WHY_MAX, "needs \"enemies\" (1 to 3 enemies)");
        return false;
    }
    if (enemies->t != EXT_ARRAY || enemies->n < 1 || enemies->n > FE_ENEMIES) {
        char shown[64];
        // A list of the wrong length is described by its length, other values by their content.
        if (enemies->t == EXT_ARRAY) snprintf(shown, sizeof shown, "a list of %d", enemies->n);
        else extShown(shown, sizeof shown, enemies);
        snprintf(why, WHY_MAX, "\"enemies\" is a list of 1 to 3 enemies, not %s", shown);
        return false;
    }
    // A refused row leaves its slot half filled and the next row reuses it, so it is wiped first.
    // Enemy slots, blocks and rewards that are not given therefore read as 0.
    memset(row, 0, sizeof *row);
    snprintf(row->name, sizeof row->name, "%s", name);
    row->mod = mod;
    // The default, which a \"kind\" field replaces in the loop below.
    row->kind = 1;
    // Enemies are read before the optional fields, so an enemy's fault is the one reported when
    // both are wrong.
    for (int i = 0; i < enemies->n; i++)
        if (!readEnemy(&enemies->v[i], i + 1, host, &row->enemy[i], why)) return false;
    for (int i = 0; i < v->n; i++) {
        const char* k = v->keys[i];
        const ExtJson* m = &v->v[i];
        int32_t bit = 0;
        // -1 for the plain fields. \"enemies\" matches no branch below and passes with ok still
        // true, as it has been read already.
        int b = blockIndex(k);
        bool ok = true;
        if (strcmp(k, "ambushChance") == 0)
            ok = whole(m, k, 0, 255, &row->ambushChance, why);
        else if (strcmp(k, "kind") == 0)
            ok = whole(m, k, 0, 255, &row->kind, why);
        else if (strcmp(k, "rewards") == 0)
            ok = readRewards(m, row, why);
        else if (b >= 0 && (ok = whole(m, k, 0, 1, &bit, why)))
            row->blocks[b] = (uint8_t)bit;
        // Stops at the first bad field; `why` was filled by the check that failed.
        if (!ok) return false;
    }
    return true;
}

// Adds one mod's rows to the table. A mod with no such file, or one that cannot be read or parsed,
// adds nothing and logs nothing here.
void readMod(int mod, const FeHost* host) {
    char path[1200];
    if (!assetModFile(mod, "tables", kFile, path, sizeof path)) return;
    size_t len = 0;
    uint8_t* text = nullptr;
    if (modsReadFile(path, FILE_JSON, &text, &len, nullptr, 0) <= 0) return;
    ExtJson doc = {};
    int parsed = extJsonParse(text, len, &doc);
    // The text is released before the tree is used, so the tree must not point into it.
    free(text);
    if (parsed != 0) return;
    const ExtJson* format = extJsonGet(&doc, "format");
    const ExtJson* rows = extJsonGet(&doc, "rows");
    // A file with another or no \"format\" is skipped as a whole, without a log line from here.
    if (format && format->t == EXT_STRING && strcmp(format->str, kFormat) == 0 && rows && rows->t == EXT_OBJECT) {
        for (int i = 0; i < rows->n; i++) {
            const char* name = rows->keys[i];
            // Without a colon the row belongs to the table patches, so it is passed over rather
            // than rejected.
            if (!strchr(name, ':')) continue;
            char why[WHY_MAX];
            // gCount grows only on success, which keeps the numbers without gaps: if the second of
            // three rows is refused, the third takes its number.
            if (readRow(name, &rows->v[i], mod, host, &gFieldRows[gCount], why))
                gCount++;
            else
                plogLine(kLogTables, "%s row \"%s\" rejected: %s\n", path, name, why);
        }
    }
    extJsonFree(&doc);
}

}  // namespace

// Starts over on each call and returns the number of rows accepted. With firstRow 500 and three
// rows the numbers are 500 to 502. A null host leaves the table empty.
int fieldExtLoad(const FeHost* host) {
    fieldExtReset();
    if (!host) return 0;
    gFirst = host->firstRow;
    // The order of the mods decides the numbers, so another load order gives the same encounter
    // another number.
    for (int m = 0; m < modsCount(); m++) readMod(m, host);
    if (gCount && plogOn(kLogTables, PLOG_MODS))
        plogLine(kLogTables, "field_encounters: %d new encounter(s), numbers %d to %d\n", gCount, (int)gFirst,
                 (int)(gFirst + gCount - 1));
    return gCount;
}

// The rows themselves stay in memory, but the lookups are bounded by gCount and no longer reach
// them.
void fieldExtReset() {
    gCount = 0;
    gFirst = 0;
}

int fieldExtCount() { return gCount; }
int32_t fieldExtFirstRow() { return gFirst; }
// Points into the static table, whose slots are filled anew by the next fieldExtLoad; do not keep
// it across a reload.
const FeRow* fieldExtRow(int index) { return index >= 0 && index < gCount ? &gFieldRows[index] : nullptr; }

// Returns the encounter number, not the index, or -1 for a null or unknown name. The first match
// wins.
int32_t fieldExtNumberOf(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < gCount; i++)
        if (strcmp(gFieldRows[i].name, name) == 0) return gFirst + i;
    return -1;
}

const char* fieldExtNameOf(int32_t number) {
    // Subtracted in 64 bits, so a number near the ends of the 32-bit range cannot overflow and
    // look like a valid index.
    int64_t i = (int64_t)number - gFirst;
    return i >= 0 && i < gCount ? gFieldRows[i].name : nullptr;
}

const char* fieldExtBlockName(int index) { return index >= 0 && index < FE_BLOCKS ? kBlocks[index] : nullptr; }
