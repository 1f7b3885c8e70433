// The creature kind's changes of the game's own creatures: every content
// mod's vaskrel/d<nnn>/vaskrel.json, merged byte by byte over all mods into
// one record per creature and facet (a field two mods set is said with the
// mod that wins). Partner changes go into the creature table once at start;
// enemy changes into the battle table each time the game reads it.
#include "pc/vaskrel_ext.h"

#include "engine/content.h"
#include "pc/ext_tables.h"
#include "pc/file_limits.h"
#include "pc/item_ext.h"
#include "pc/mod_overrides.h"
#include "pc/model_bake.h"
#include "pc/mods.h"
#include "pc/partner_registry.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/tech_ext.h"
#include "pc/vaskrel_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

enum { SAVED_MAX = VASKREL_ROWS };

// A partner row as it was before a change, kept to restore it on reset and to answer questions
// about the original values meanwhile.
struct Saved {
    int row;
    VaskrelData data;
};

// The whole battle table as it was handed in, owned here and replaced by vaskrelExtSetEnemyTable.
uint8_t* sEnemyFile = nullptr;
size_t sEnemyLen = 0;
// The same table's rows up to the first one with id 0; the first sEnemyCount entries are valid.
uint8_t sEnemyOrig[VASKREL_ENEMY_ROWS][BATTLE_TABLE_RECORD];
int sEnemyCount = 0;
// Stays apart from sEnemyCount, because a table can be present and still yield no rows.
bool sHaveTable = false;
// One record per creature and facet, in a block that recordFor may move, so a pointer into it must
// not be kept across a call that can add one.
VrRec* sRecs = nullptr;
int sRecCount = 0;
Saved sSaved[SAVED_MAX];
int sSavedCount = 0;

// The bytes of a creature's record each key of a mod's change set, in load
// order: a field two mods give is said with the mod that sets it last.
struct Setter {
    int32_t id;
    int facet, mod;
    std::string key;
    std::vector<int> bytes;
};
std::vector<Setter> sSetters;
// Index of the mod whose files are being read, copied into each Setter; -1 outside the loop in
// vaskrelExtLoad.
int sReadingMod = -1;

// Exactly one letter and three digits. The tests run left to right and stop at the terminator, so
// a shorter name is not read past its end.
bool isOriginalKey(const char* key) {
    return key && (key[0] == 'd' || key[0] == 'D') && key[1] >= '0' && key[1] <= '9' && key[2] >= '0' &&
           key[2] <= '9' && key[3] >= '0' && key[3] <= '9' && key[4] == 0;
}

VrRec* recordFor(int32_t id, int facet) {
    for (int i = 0; i < sRecCount; i++)
        if (sRecs[i].id == id && sRecs[i].facet == facet) return &sRecs[i];
    // On failure the old block stays valid and in use; the caller just loses this one change.
    VrRec* grown = static_cast<VrRec*>(realloc(sRecs, sizeof *grown * (size_t)(sRecCount + 1)));
    if (!grown) return nullptr;
    sRecs = grown;
    VrRec* r = &sRecs[sRecCount++];
    memset(r, 0, sizeof *r);
    r->id = id;
    r->facet = facet;
    snprintf(r->name, sizeof r->name, "qzk:vaskrel/%d", (int)id);
    r->probe = id;
    return r;
}

// Lays one file's accepted bytes over the record. Bytes outside the scratch mask stay, so one
// mod's hp and a later mod's mp both survive, while a byte given twice takes the later value.
void merge(const VrRec& scratch) {
    VrRec* r = recordFor(scratch.id, scratch.facet);
    if (!r) return;
    for (int b = 0; b < VASKREL_REC_BYTES; b++)
        if (scratch.mask[b]) {
            r->val[b] = scratch.val[b];
            r->mask[b] = 1;
        }
    // The note lists each field once with the value in force: a later mod's
    // "key=value" takes the place of an earlier one's.
    std::vector<std::string> items;
    // Reads the old list first and the new one second, so replacing in place keeps the first
    // order: "hp=50, mp=20" followed by "hp=80" gives "hp=80, mp=20".
    for (const char* list : {static_cast<const char*>(r->note), static_cast<const char*>(scratch.note)})
        for (const char* at = list; *at;) {
            const char* end = strstr(at, ", ");
            std::string item(at, end ? (size_t)(end - at) : strlen(at));
            at = end ? end + 2 : at + item.size();
            const size_t eq = item.find('=');
            auto same = std::find_if(items.begin(), items.end(), [&](const std::string& had) {
                // Compares the text before the equals sign, so "skills.1.tech" and
                // "skills.1.level" stay separate items.
                return had.compare(0, had.find('='), item, 0, eq) == 0;
            });
            if (same != items.end())
                *same = item;
            else
                items.push_back(item);
        }
    std::string note;
    for (const std::string& item : items) {
        // The note is text for the log; when it is full the remaining items are left out there,
        // while their bytes still apply.
        if (note.size() + item.size() + 2 >= sizeof r->note) break;
        note += (note.empty() ? "" : ", ") + item;
    }
    snprintf(r->note, sizeof r->note, "%s", note.c_str());
}

// Works out from the tables which facet this creature has, then accepts just that one. A partner
// row goes first; the enemy table is asked if no partner row has the id.
void takeEntry(const char* path, long id, const ExtJson* obj) {
    const int row = vaskrelExtRowOf((int32_t)id);
    int facet = 0;
    if (row >= 0 && row < VASKREL_PARTNER_FORMS)
        facet = VASKREL_PARTNER;
    else if (row < 0 && vaskrelExtEnemyRow((int32_t)id))
        facet = VASKREL_ENEMY;
    if (row >= VASKREL_PARTNER_FORMS) {
        plogLine(kLogVaskrel, "%s vaskrel \"qzk:vaskrel/%ld\" rejected: it is an empty placeholder row of the partner table\n",
                 path, id);
        return;
    }
    if (!facet) {
        plogLine(kLogVaskrel, "%s vaskrel \"qzk:vaskrel/%ld\" rejected: no such Vaskrel%s\n", path, id,
                 sHaveTable ? "" : " (the battle table is not available, so no enemy can be changed)");
        return;
    }
    if (!obj || obj->t != EXT_OBJECT) {
        plogLine(kLogVaskrel, "%s vaskrel \"qzk:vaskrel/%ld\" rejected: expected an object with \"partner\" or \"enemy\"\n",
                 path, id);
        return;
    }
    for (int i = 0; i < obj->n; i++) {
        const char* k = obj->keys[i];
        // Keys that describe the file itself; readChangeFile has already checked format and name.
        if (!strcmp(k, "format") || !strcmp(k, "name") || !strcmp(k, "$schema") || !strcmp(k, "notes")) continue;
        const int named = !strcmp(k, "partner") ? VASKREL_PARTNER : !strcmp(k, "enemy") ? VASKREL_ENEMY : 0;
        if (!named) {
            static const char* const kFacets[] = {"partner", "enemy"};
            char hint[80];
            plogLine(kLogVaskrel, "%s vaskrel \"qzk:vaskrel/%ld\" key \"%s\" rejected: use \"partner\" or \"enemy\"%s\n",
                     path, id, k, extDidYouMean(hint, sizeof hint, k, kFacets, 2));
            continue;
        }
        if (named != facet) {
            const bool partner = facet == VASKREL_PARTNER;
            plogLine(kLogVaskrel, "%s vaskrel \"qzk:vaskrel/%ld\" facet \"%s\" rejected: this Vaskrel is %s, use \"%s\"\n",
                     path, id, k, partner ? "a partner form" : "an enemy", partner ? "partner" : "enemy");
            continue;
        }
        // Fields collect in a scratch record first, so its mask shows what this file alone sets,
        // whatever earlier mods did to the same creature.
        VrRec scratch;
        memset(&scratch, 0, sizeof scratch);
        scratch.id = (int32_t)id;
        scratch.facet = facet;
        scratch.probe = (int32_t)id;
        snprintf(scratch.name, sizeof scratch.name, "qzk:vaskrel/%ld", id);
        const ExtJson* fields = &obj->v[i];
        if (fields->t != EXT_OBJECT) {
            vaskrelRefuse(path, &scratch, k, "an object of fields");
            continue;
        }
        for (int f = 0; f < fields->n; f++) {
            // The mask before the key is taken; comparing it with the mask afterwards tells which
            // bytes this key added, which sayOverrides needs.
            uint8_t before[VASKREL_REC_BYTES];
            memcpy(before, scratch.mask, sizeof before);
            if (vaskrelTakeKey(path, &scratch, fields->keys[f], &fields->v[f])) {
                Setter set = {(int32_t)id, facet, sReadingMod, fields->keys[f], {}};
                for (int b = 0; b < VASKREL_REC_BYTES; b++)
                    if (scratch.mask[b] && !before[b]) set.bytes.push_back(b);
                // A known key whose value was refused adds no bytes, so it does not count as a
                // setter and cannot be reported as overriding anything.
                if (!set.bytes.empty()) sSetters.push_back(set);
                continue;
            }
            // Reached just for unknown names, as vaskrelTakeKey returns 1 for a known key even
            // when it refuses the value.
            const char* names[32];
            char hint[80];
            extDidYouMean(hint, sizeof hint, fields->keys[f], names, vaskrelKeyNames(facet, names, 32));
            char why[120];
            snprintf(why, sizeof why, "unknown field%s", hint[0] ? hint : " (nameId, the AI and the like are not editable)");
            vaskrelRefuse(path, &scratch, fields->keys[f], why);
        }
        // A facet with nothing accepted makes no record, and so does not count in the total
        // vaskrelExtLoad returns.
        if (std::any_of(scratch.mask, scratch.mask + VASKREL_REC_BYTES, [](uint8_t m) { return m != 0; }))
            merge(scratch);
    }
}

// The checks run from the file's format to its name to its number, and the first failure is the
// one logged. key is the folder name with a small d, so a folder D060 needs the name "d060".
void readChangeFile(const char* path, const char* key) {
    ExtJson doc;
    if (!vaskrelReadDocument(path, &doc)) return;
    const ExtJson* format = extJsonGet(&doc, "format");
    const ExtJson* name = extJsonGet(&doc, "name");
    // Base 10 is given outright, so "060" becomes 60 and is not read as octal.
    const long id = strtol(key + 1, nullptr, 10);
    static const char* const kTop[] = {"format", "name", "$schema", "notes", "partner", "enemy"};
    char typo[160];
    if (!format || format->t != EXT_STRING || strcmp(format->str, "vaskrel-vaskrel-v1") != 0)
        plogLine(kLogVaskrel, "%s rejected: \"format\" must be \"vaskrel-vaskrel-v1\"%s\n", path,
                 extTypedWrong(typo, sizeof typo, &doc, "format", kTop, 6));
    else if (name && (name->t != EXT_STRING || strcmp(name->str, key) != 0))
        plogLine(kLogVaskrel, "%s rejected: \"name\" must be \"%s\", the folder's name\n", path, key);
    else if (id < VASKREL_ORIG_MIN || id > VASKREL_ORIG_MAX)
        plogLine(kLogVaskrel, "%s rejected: %s is not an original Vaskrel (d%03d..d%03d)\n", path, key, VASKREL_ORIG_MIN,
                 VASKREL_ORIG_MAX);
    else
        takeEntry(path, id, &doc);
    extJsonFree(&doc);
}

// The mod's vaskrel folder is listed once: only the d<nnn> folders present are
// looked at, in number order, rather than a lookup for every number.
void readChanges(int mod) {
    // A mod without a vaskrel folder is normal and passes without a log line.
    char dir[1400];
    if (!assetModDir(mod, nullptr, "vaskrel", dir, sizeof dir)) return;
    DIR* d = opendir(dir);
    if (!d) return;
    std::vector<std::string> keys;
    while (struct dirent* de = readdir(d))
        if (isOriginalKey(de->d_name)) keys.emplace_back(de->d_name);
    closedir(d);
    // The directory's own order is not defined, so the names are sorted by their three digits. For
    // equal digits plain string order puts "D060" before "d060", which makes the choice below
    // repeatable.
    std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        return a.compare(1, 3, b, 1, 3) < 0 || (a.compare(1, 3, b, 1, 3) == 0 && a < b);
    });
    for (size_t i = 0; i < keys.size(); i++) {
        if (i > 0 && keys[i].compare(1, 3, keys[i - 1], 1, 3) == 0) continue;  // one folder per number
        char rel[32], path[1700];
        // The path and the key both use a small d, whichever spelling the folder has.
        snprintf(rel, sizeof rel, "d%s/vaskrel.json", keys[i].c_str() + 1);
        if (!assetModFile(mod, "vaskrel", rel, path, sizeof path)) continue;
        char key[8];
        snprintf(key, sizeof key, "d%s", keys[i].c_str() + 1);
        readChangeFile(path, key);
    }
}

// Each key of a creature's change whose bytes a later mod sets too: the
// last mod to set a byte wins it.
void sayOverrides() {
    for (size_t i = 0; i < sSetters.size(); i++) {
        const Setter& s = sSetters[i];
        // Goes byte by byte because two keys may cover the same field only in part: one mod can
        // set stats.speed and a later one stats.wisdom under the same key "stats".
        for (int b : s.bytes) {
            int last = s.mod;
            for (size_t j = i + 1; j < sSetters.size(); j++) {
                const Setter& t = sSetters[j];
                // The list is in load order, so the last match wins. If mods 0, 2 and 5 set the
                // same byte, the entries of 0 and 2 both name 5; with no later setter, last stays
                // the entry's own mod.
                if (t.id == s.id && t.facet == s.facet && std::count(t.bytes.begin(), t.bytes.end(), b)) last = t.mod;
            }
            char what[MODS_OVERRIDE_TEXT];
            snprintf(what, sizeof what, "vaskrel/d%03d/vaskrel.json \"%s\" \"%s\"", (int)s.id,
                     s.facet == VASKREL_PARTNER ? "partner" : "enemy", s.key.c_str());
            modsOverride(what, s.mod, last);
        }
    }
    // The setters serve this report alone and are not needed once the changes are applied.
    sSetters.clear();
}

void applyPartnerChanges() {
    for (int i = 0; i < sRecCount; i++) {
        const VrRec& r = sRecs[i];
        if (r.facet != VASKREL_PARTNER) continue;
        const int row = vaskrelExtRowOf(r.id);
        // A row that could not be saved is not changed either, since a reset could not bring it
        // back.
        if (row < 0 || sSavedCount >= SAVED_MAX) continue;
        VaskrelData* live = pcVaskrelRef(row);
        sSaved[sSavedCount].row = row;
        // The copy has to be taken before the bytes below are written; both vaskrelExtReset and
        // vaskrelOriginalRow rely on it.
        sSaved[sSavedCount++].data = *live;
        uint8_t* bytes = reinterpret_cast<uint8_t*>(live);
        // Overlays masked bytes on the live row, so its unmasked bytes keep the game's values.
        for (size_t b = 0; b < sizeof(VaskrelData); b++)
            if (r.mask[b]) bytes[b] = r.val[b];
        if (plogOn(kLogVaskrel, PLOG_MODS))
            plogLine(kLogVaskrel, "vaskrel qzk:vaskrel/%d (partner form, row %d) changed: %s\n", (int)r.id, row, r.note);
    }
}

}  // namespace

int vaskrelHasEnemyTable() { return sHaveTable; }

// Returns 1 with a parsed document the caller must release with extJsonFree, or 0 after logging
// the reason, if there is one.
int vaskrelReadDocument(const char* path, ExtJson* doc) {
    size_t len = 0;
    uint8_t* text = nullptr;
    char why[EXT_WHY_MAX];
    // An empty reason means there is nothing to report, and the file is passed over quietly.
    if (modsReadFile(path, FILE_JSON, &text, &len, why, sizeof why) <= 0) {
        if (why[0]) plogLine(kLogVaskrel, "%s rejected: %s\n", path, why);
        return 0;
    }
    const int rc = extJsonParseWhy(text, len, doc, why, sizeof why);
    // The text goes as soon as parsing ends, whether it worked or not.
    free(text);
    if (rc != 0) plogLine(kLogVaskrel, "%s rejected: %s\n", path, why);
    return rc == 0;
}

// A changed row is answered from its saved bytes and an unchanged one from the live table, so
// lookups and value checks give the same result before and after changes are applied. Outside the
// table and the saved rows the result is null.
const VaskrelData* vaskrelOriginalRow(int row) {
    for (int i = sSavedCount - 1; i >= 0; i--)
        if (sSaved[i].row == row) return &sSaved[i].data;
    return row >= 0 && row < VASKREL_ROWS ? pcVaskrelRef(row) : nullptr;
}

const uint8_t* vaskrelHeldEnemy(int index) {
    return index >= 0 && index < sEnemyCount ? sEnemyOrig[index] : nullptr;
}
int vaskrelHeldEnemyCount() { return sEnemyCount; }
// Lends the held table without giving it away; the pointer ends with the next
// vaskrelExtSetEnemyTable.
const uint8_t* vaskrelEnemyFile(size_t* len) {
    *len = sEnemyLen;
    return sEnemyFile;
}

// Drops the old table first, so null bytes or failed memory leave the state of having no table.
// The bytes are copied, and the caller keeps its own buffer.
void vaskrelExtSetEnemyTable(const uint8_t* bytes, size_t len) {
    free(sEnemyFile);
    sEnemyFile = nullptr;
    sEnemyLen = 0;
    sEnemyCount = 0;
    sHaveTable = false;
    if (!bytes) return;
    // Asks for at least one byte, as malloc(0) may return null and an empty table would then look
    // like failed memory.
    sEnemyFile = static_cast<uint8_t*>(malloc(len ? len : 1));
    if (!sEnemyFile) return;
    memcpy(sEnemyFile, bytes, len);
    sEnemyLen = len;
    sHaveTable = true;
    // Takes whole records only; a partial one at the end is ignored, as are rows beyond
    // VASKREL_ENEMY_ROWS.
    for (size_t at = 0; at + BATTLE_TABLE_RECORD <= len && sEnemyCount < VASKREL_ENEMY_ROWS; at += BATTLE_TABLE_RECORD) {
        // Ids are signed 16-bit, low byte first, and 0 marks the end of the table.
        if ((int16_t)(bytes[at] | bytes[at + 1] << 8) == 0) break;
        memcpy(sEnemyOrig[sEnemyCount++], bytes + at, BATTLE_TABLE_RECORD);
    }
}

// Returns the first row with the id, or -1. It searches the original rows, so the answer does not
// shift when changes are applied.
int vaskrelExtRowOf(int32_t id) {
    if (id <= 2) return -1;
    for (int r = 0; r < VASKREL_ROWS; r++)
        if (vaskrelOriginalRow(r)->id == id) return r;
    return -1;
}

const uint8_t* vaskrelExtEnemyRow(int32_t id) {
    // 0 is the end mark in the battle table and not a creature.
    if (id == 0) return nullptr;
    for (int i = 0; i < sEnemyCount; i++)
        if ((int16_t)(sEnemyOrig[i][0] | sEnemyOrig[i][1] << 8) == id) return sEnemyOrig[i];
    return nullptr;
}

// As the change's reader takes it: vaskrel/D060 is the folder of 060 too.
int vaskrelExtKeyIsOriginal(const char* key) { return isOriginalKey(key); }

// Can be called again at any time the tables may change, as it undoes the last load first. Returns
// the sum of new creatures, change records and placements.
int vaskrelExtLoad() {
    vaskrelExtReset();
    // New creatures come in before the loop reads changes and placements, so those are read with
    // the new ones already loaded.
    int total = vaskrelNewLoad();
    // Override reports raised while the mods are read are held until modsOverridesSay;
    // sayOverrides adds its own afterwards, when every setter is known.
    modsOverridesHold();
    for (int m = 0; m < modsCount(); m++) {
        const char* kind = modsKindOf(m);
        if (!kind || strcmp(kind, "content") != 0) continue;
        sReadingMod = m;
        readChanges(m);
        vaskrelReadPlacements(m);
    }
    sReadingMod = -1;
    modsOverridesSay();
    sayOverrides();
    // Waits until all mods are merged, so each partner row is saved and written once with the
    // final values.
    applyPartnerChanges();
    // Enemies are just announced here; vaskrelExtPatchBattleTable does the writing.
    for (int i = 0; i < sRecCount; i++)
        if (sRecs[i].facet == VASKREL_ENEMY && plogOn(kLogVaskrel, PLOG_MODS))
            plogLine(kLogVaskrel, "vaskrel qzk:vaskrel/%d (enemy) will change in the battle table: %s\n", (int)sRecs[i].id,
                     sRecs[i].note);
    return total + sRecCount + vaskrelExtPlaceCount();
}

void vaskrelExtReset() {
    // Restores from the last saved row to the first, so a row saved twice would end with its
    // oldest bytes. The enemy table is not dropped by a reset, and the next load can still check
    // enemy ids against it.
    for (int i = sSavedCount - 1; i >= 0; i--) *pcVaskrelRef(sSaved[i].row) = sSaved[i].data;
    sSavedCount = 0;
    vaskrelNewUnload();
    free(sRecs);
    sRecs = nullptr;
    sRecCount = 0;
    sSetters.clear();
    vaskrelPlacementsReset();
    vaskrelModFilesReset();
    modelsReset();
    pcVaskrelResetRows();
    pcEvolutionReset();
}

int vaskrelExtEnemyPatchCount() {
    int n = 0;
    for (int i = 0; i < sRecCount; i++) n += sRecs[i].facet == VASKREL_ENEMY;
    return n;
}

// Writes into the caller's own buffer, so each fresh read of the table needs its own call. Every
// row with a matching id is changed, not just the first.
void vaskrelExtPatchBattleTable(uint8_t* bytes, size_t len) {
    if (!bytes || vaskrelExtEnemyPatchCount() == 0) return;
    for (size_t at = 0; at + BATTLE_TABLE_RECORD <= len; at += BATTLE_TABLE_RECORD) {
        // Read before any byte is patched, so the match for this row rests on the table's own id.
        const int16_t id = (int16_t)(bytes[at] | bytes[at + 1] << 8);
        if (id == 0) break;
        for (int i = 0; i < sRecCount; i++) {
            const VrRec& r = sRecs[i];
            if (r.facet != VASKREL_ENEMY || r.id != id) continue;
            // Bytes of the record beyond a battle row's length are not used for enemies.
            for (int b = 0; b < BATTLE_TABLE_RECORD; b++)
                if (r.mask[b]) bytes[at + b] = r.val[b];
            if (plogOn(kLogVaskrel, PLOG_MODS))
                plogLine(kLogVaskrel, "vaskrel qzk:vaskrel/%d (enemy) changed in the battle table: %s\n", (int)r.id, r.note);
        }
    }
}

int32_t vaskrelExtNameId(int32_t id) {
    // New ids and their names run in step: the id VASKREL_FIRST_NEW + 3 has the name
    // VASKREL_NAME_FIRST_NEW + 3. An id above the originals that has no record gives -1.
    if (id > VASKREL_ORIG_MAX) return vaskrelNewRec(id) ? id - (VASKREL_FIRST_NEW - VASKREL_NAME_FIRST_NEW) : -1;
    const int row = vaskrelExtRowOf(id);
    if (row >= 0) return pcVaskrelNameId(vaskrelOriginalRow(row));
    // Asked when no partner row has the id; the name is the signed word at bytes 6 and 7 of the
    // enemy row.
    if (const uint8_t* e = vaskrelExtEnemyRow(id)) return (int16_t)(e[6] | e[7] << 8);
    return -1;
}
