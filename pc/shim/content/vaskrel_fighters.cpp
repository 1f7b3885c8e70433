// The fighters file (disc file 460) as the creature kind reads it: each
// creature's entry and info row, the script slots its effects archive holds,
// and the fighters and battle files rebuilt with the new creatures, served in
// place of the disc's. Mods rebuild these files, so every offset is checked
// against the file's length.
#include "pc/vaskrel_ext.h"

#include "battle/battle_mode/battle.h"
#include "pc/cd_host.h"
#include "pc/pfs.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/vaskrel_internal.h"
#include "shared/le_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Finds creatures' fighters in the fighters file and builds enlarged fighters and battle files. A
// lookup goes from an id to its entry and from there to an info row; the slot probe follows that
// row on into the effects archive. The two uses hold separate copies: sFighters, handed in through
// vaskrelExtSetFighters, serves the model checks and the rebuild, while the probe reads its own
// copy through sReader on first use. pcServeNewEnemyFiles runs both builders, so the fighters
// copy, the battle table and the new creatures' records have to be in place before it.
enum {
    HEADER = 16,
    ENTRY = 4,
    PROBE_CACHE = 512,
    // An entry keeps its row index in one byte, so a side's table can be addressed up to row 255.
    OWN_ROWS_MAX = 256,
    FACE_BYTES = 10,
};

// A new creature's own info row while the fighters file is rebuilt.
struct OwnRows {
    // Stays false when the creature has no own row or its side has no room; its entry then shares
    // the info row of its model.
    bool has = false;
    int side = 0, index = 0, kind = 0, size = 0;
    uint8_t row[VASKREL_PARTNER_INFO];
};

uint8_t* sFighters = nullptr;
size_t sFightersLen = 0;
VaskrelDiscReader sReader = pcCdReadDiscFile;

// The probe's own copy of the disc's fighters file and its answers.
uint8_t* sProbeFile = nullptr;
int32_t sProbeLen = 0;
// Set before the read is tried, so a failed read is not repeated on every question; a new reader
// clears it.
bool sProbeRead = false;
int32_t sCacheId[PROBE_CACHE], sCacheMask[PROBE_CACHE];
int sCacheCount = 0;

// The list of entries: its offset and the number before the zero entry.
bool entryList(const uint8_t* file, size_t len, int64_t* at, int* count) {
    if (!file || len < HEADER) return false;
    *at = leS32(file + 4);
    *count = 0;
    // The walk ends at the zero entry or at the first entry that would leave the file, so a list
    // without its end mark still gives a usable count.
    for (int64_t p = *at; vaskrelInside(p, ENTRY, len) && leS16(file + p) != 0; p += ENTRY) ++*count;
    // An empty list is valid with a count of 0; this check refuses a list offset that lies outside
    // the file.
    return vaskrelInside(*at, 0, len);
}

// Builds the bit mask of filled script slots. The info row's word at 8 holds the archive's file
// number in its high half and the slot table's number in its low half: 0x01F40003 means file 500,
// table 3. A missing entry, row or archive gives 0, the same answer as a fighter without slots.
int32_t maskOf(int32_t id) {
    int index = 0, kind = 0;
    if (!vaskrelFighterEntry(sProbeFile, (size_t)sProbeLen, id, &index, &kind)) return 0;
    const uint8_t* info = vaskrelFighterInfo(sProbeFile, (size_t)sProbeLen, index, kind);
    const uint32_t ref = info ? leU32(info + 8) : 0;
    if (!info || (ref >> 16) == 0 || !sReader) return 0;
    int32_t len = 0;
    uint8_t* effects = sReader((int32_t)(ref >> 16), &len);
    int32_t mask = 0;
    int64_t at = 0;
    int slots = 0;
    if (effects && len > 0 && vaskrelSlotTable(effects, (size_t)len, (int)(ref & 0xFFFF), &at, &slots))
        for (int s = 0; s < VASKREL_SCRIPT_SLOTS && s < slots; s++) {
            // Slot offsets count from the table itself, and 0 marks an empty slot. With slots 0
            // and 3 filled the mask becomes 1 + 8 = 9.
            const uint32_t off = leU32(effects + at + 4 * s);
            if (off != 0 && vaskrelInside(at + off, 1, (size_t)len)) mask |= 1 << s;
        }
    free(effects);
    return mask;
}

// The fighter a "model" names: 3..470, "qzk:vaskrel/<id>" or "qzk:model/<id>".
long fighterId(const ExtJson* v) {
    if (v->t == EXT_NUMBER) return extWhole(v->num, VASKREL_ORIG_MIN, VASKREL_ORIG_MAX) ? (long)v->num : -1;
    if (v->t != EXT_STRING) return -1;
    // A creature's own name is tried before a model's name, and both results pass the same range
    // check, so an id outside the original creatures ends as -1.
    long id = contentOriginalId(vaskrelExtType(), v->str);
    if (id < 0) id = contentNamedId("model", v->str);
    return id >= VASKREL_ORIG_MIN && id <= VASKREL_ORIG_MAX ? id : -1;
}

// Why v, which vaskrelSideFighter refused, gives a creature of that side no
// fighter: it names no original creature, the creature has no fighter, its
// fighter is of the other side, or it is no partner form.
std::string sideFault(const ExtJson* v, bool partner) {
    // Goes through the tests of vaskrelSideFighter again to find which one failed. The last
    // message relies on the earlier ones having been ruled out, so a new condition there needs its
    // own message here.
    const long id = fighterId(v);
    int index = 0, kind = 0;
    if (id < 0)
        return "it names no original creature (" + std::to_string(VASKREL_ORIG_MIN) + " to " +
               std::to_string(VASKREL_ORIG_MAX) + ")" +
               (v->t == EXT_STRING && !strchr(v->str, ':') ? "; a mod's model is named \"<mod>:<key>\"" : "");
    if (!vaskrelFighterEntry(sFighters, sFightersLen, (int32_t)id, &index, &kind))
        return "creature " + std::to_string(id) + " has no fighter in the fighters file";
    // The message names the side the model really has, which is the opposite of the wanted one.
    if ((kind < VASKREL_ENEMY_KIND) != partner)
        return std::string("the model of ") + (partner ? "an enemy" : "a partner form") + " has another layout";
    return "creature " + std::to_string(id) + " is no partner form (the partner forms are the creature table's first " +
           std::to_string(VASKREL_PARTNER_FORMS) + " rows)";
}

// Rounds the length up to whole sectors and zeroes the buffer. The builders rely on the zeroes:
// they write no end entry, end record or face tail themselves. The caller frees the result.
uint8_t* padded(size_t used, size_t* len) {
    *len = (used + VASKREL_SECTOR - 1) / VASKREL_SECTOR * VASKREL_SECTOR;
    if (*len == 0) *len = VASKREL_SECTOR;
    return static_cast<uint8_t*>(calloc(1, *len));
}

}  // namespace

// The file starts with a list of 32-bit table offsets, and entry picks one. On false, at may
// already have been written, so both results count only on true.
bool vaskrelSlotTable(const uint8_t* file, size_t len, int entry, int64_t* at, int* slots) {
    if (!file || !vaskrelInside(4LL * entry, 4, len)) return false;
    *at = leU32(file + 4LL * entry);
    if (!vaskrelInside(*at, 4, len)) return false;
    // The table's first word doubles as its size in bytes, since the first slot's offset points
    // just past the table: 64 there means 16 slots. A size under 4 or not divisible by 4 cannot be
    // a table.
    const uint32_t size = leU32(file + *at);
    if (size < 4 || size % 4 || !vaskrelInside(*at, size, len)) return false;
    *slots = (int)(size / 4);
    return true;
}

VaskrelDiscReader vaskrelDiscReader() { return sReader; }

// Keeps a private copy, so the caller may free its bytes afterwards. The old copy is freed first,
// so bytes must not point into it, and pointers got earlier from vaskrelFighters end here. Null or
// a length under the header leaves no file.
void vaskrelExtSetFighters(const uint8_t* bytes, size_t len) {
    free(sFighters);
    sFighters = nullptr;
    sFightersLen = 0;
    if (!bytes || len < HEADER) return;
    sFighters = static_cast<uint8_t*>(malloc(len));
    if (!sFighters) return;
    memcpy(sFighters, bytes, len);
    sFightersLen = len;
}

// The cached masks came from the former reader's files, so they go together with the probe's copy.
// With a null reader pcFighterSlotMask answers -1.
void vaskrelExtSetDiscReader(VaskrelDiscReader reader) {
    sReader = reader;
    free(sProbeFile);
    sProbeFile = nullptr;
    sProbeLen = 0;
    sProbeRead = false;
    sCacheCount = 0;
}

const uint8_t* vaskrelFighters(size_t* len) {
    *len = sFightersLen;
    return sFighters;
}

// An entry is a 16-bit id, a row index byte and a kind byte. Id 0 is refused because it marks the
// end of the list, and the first of several equal ids wins. On 0 the index and kind are left as
// they were, so callers set them beforehand.
int vaskrelFighterEntry(const uint8_t* file, size_t len, int32_t id, int* index, int* kind) {
    int64_t at = 0;
    int count = 0;
    if (id == 0 || !entryList(file, len, &at, &count)) return 0;
    for (int i = 0; i < count; i++) {
        const uint8_t* e = file + at + (int64_t)ENTRY * i;
        if (leS16(e) != id) continue;
        *index = e[2];
        *kind = e[3];
        return 1;
    }
    return 0;
}

// The kind chooses both the table, whose offset stands at header byte 12 for enemies and 8 for
// partners, and the size of its rows. The whole row has to lie inside the file, otherwise the
// result is null.
const uint8_t* vaskrelFighterInfo(const uint8_t* file, size_t len, int index, int kind) {
    if (!file || len < HEADER) return nullptr;
    const bool enemy = kind >= VASKREL_ENEMY_KIND;
    const int64_t size = enemy ? VASKREL_ENEMY_INFO : VASKREL_PARTNER_INFO;
    const int64_t at = (int64_t)leS32(file + (enemy ? 12 : 8)) + size * index;
    return vaskrelInside(at, size, len) ? file + at : nullptr;
}

long vaskrelSideFighter(const ExtJson* v, int facet) {
    const long id = fighterId(v);
    int index = 0, kind = 0;
    if (id < 0 || !vaskrelFighterEntry(sFighters, sFightersLen, (int32_t)id, &index, &kind)) return -1;
    if (facet != VASKREL_PARTNER) return kind >= VASKREL_ENEMY_KIND ? id : -1;
    // A partner kind alone is not enough: the creature's table row must also be one of the partner
    // forms.
    const int row = vaskrelExtRowOf((int32_t)id);
    return kind < VASKREL_ENEMY_KIND && row >= 0 && row < VASKREL_PARTNER_FORMS ? id : -1;
}

void vaskrelTakeModel(ContentEntry* e, const ExtJson* v) {
    VaskrelNew* r = static_cast<VaskrelNew*>(e->rec);
    const bool partner = r->facet == VASKREL_PARTNER;
    // A name with a colon that does not start with "qzk:" belongs to a mod and goes to its model
    // source; an object describes an own fighter. What remains must be an original, and a refusal
    // leaves the model the record already has.
    if (v->t == EXT_STRING && strncmp(v->str, "qzk:", 4) != 0 && strchr(v->str, ':')) {
        takeSourceModel(e, v->str);
        return;
    }
    if (v->t == EXT_OBJECT) {
        vaskrelTakeOwn(e, v);
        return;
    }
    const long id = vaskrelSideFighter(v, r->facet);
    if (id < 0) {
        char shown[64];
        plogLine(kLogVaskrel,
                 "%s vaskrel \"%s\" field \"model\" rejected: an original %s (a number or \"qzk:vaskrel/<id>\"), not "
                 "%s; %s\n",
                 e->path, e->name, partner ? "partner form" : "enemy", extShown(shown, sizeof shown, v),
                 sideFault(v, partner).c_str());
        return;
    }
    r->model = (int)id;
}

// The result is the disc file, then a new entry list, then a new info table for a side that gains
// rows, then the shared face bytes and zero padding. Null means there is nothing to add or nothing
// to build from; otherwise the caller frees the buffer.
uint8_t* vaskrelExtBuildFighters(size_t* outLen) {
    const int n = vaskrelExtNewCount();
    int64_t at = 0;
    int count = 0;
    if (n == 0 || !entryList(sFighters, sFightersLen, &at, &count)) return nullptr;
    // The info rows in use on each side, and whether the side has room after them.
    int inUse[2] = {0, 0};
    for (int i = 0; i < count; i++) {
        const uint8_t* e = sFighters + at + (int64_t)ENTRY * i;
        const int side = e[3] >= VASKREL_ENEMY_KIND;
        // Several entries can share a row, so the highest index counts and not the number of
        // entries: indexes 0, 4 and 4 mean 5 rows in use.
        if (e[2] + 1 > inUse[side]) inUse[side] = e[2] + 1;
    }
    const int64_t tableAt[2] = {leS32(sFighters + 8), leS32(sFighters + 12)};
    const int rowSize[2] = {VASKREL_PARTNER_INFO, VASKREL_ENEMY_INFO};
    bool full[2];
    // A side whose used rows run past the end of the file cannot be copied to a new place, so it
    // takes no own rows.
    for (int side = 0; side < 2; side++)
        full[side] =
            inUse[side] > 0 && !vaskrelInside(tableAt[side], (int64_t)rowSize[side] * inUse[side], sFightersLen);
    // The own rows are gathered before the buffer is allocated, because the table sizes depend on
    // how many are accepted on each side.
    std::vector<OwnRows> own((size_t)n);
    int owned[2] = {0, 0};
    for (int i = 0; i < n; i++) {
        const VaskrelNew* r = vaskrelNewRec(VASKREL_FIRST_NEW + i);
        const char* name = vaskrelExtNewName(VASKREL_FIRST_NEW + i);
        OwnRows& o = own[(size_t)i];
        if (!r->own.own || !vaskrelOwnRow(name, r, sFighters, sFightersLen, o.row, &o.size)) continue;
        const int side = o.size == VASKREL_ENEMY_INFO;
        const int index = inUse[side] + owned[side];
        if (index >= OWN_ROWS_MAX || full[side]) {
            plogLine(kLogVaskrel, "vaskrel \"%s\" has no own model: the %s' info table is full (%d rows)\n", name,
                     side ? "enemies" : "partners", OWN_ROWS_MAX);
            continue;
        }
        int tIndex = 0;
        // An own row takes over the kind byte of its model's entry.
        vaskrelFighterEntry(sFighters, sFightersLen, r->model, &tIndex, &o.kind);
        o.has = true;
        o.side = side;
        o.index = index;
        owned[side]++;
    }
    const size_t start = (sFightersLen + 3) / 4 * 4;
    // The extra entry is the zero that ends the list: 300 disc entries and 2 new ones take 303 * 4
    // = 1212 bytes.
    size_t used = start + (size_t)(count + n + 1) * ENTRY;
    size_t newTable[2] = {0, 0};
    for (int side = 0; side < 2; side++) {
        // A side without new rows keeps its table in the copied part, and its header offset stays
        // as it is.
        if (!owned[side]) continue;
        used = (used + 3) / 4 * 4;
        newTable[side] = used;
        used += (size_t)rowSize[side] * (size_t)(inUse[side] + owned[side]);
    }
    const size_t face = used;
    if (owned[0] || owned[1]) used += FACE_BYTES;
    size_t len = 0;
    uint8_t* out = padded(used, &len);
    if (!out) return nullptr;
    // The disc bytes keep their positions, so offsets into them still hold; only the list and the
    // grown tables move behind them.
    memcpy(out, sFighters, sFightersLen);
    memcpy(out + start, sFighters + at, (size_t)count * ENTRY);
    for (int side = 0; side < 2; side++)
        if (owned[side]) {
            memcpy(out + newTable[side], sFighters + tableAt[side], (size_t)rowSize[side] * (size_t)inUse[side]);
            leSet32(out + 8 + 4 * side, (uint32_t)newTable[side]);
        }
    if (owned[0] || owned[1]) out[face] = 255;
    for (int i = 0; i < n; i++) {
        const int32_t id = VASKREL_FIRST_NEW + i;
        const VaskrelNew* r = vaskrelNewRec(id);
        const OwnRows& o = own[(size_t)i];
        int index = 0, kind = 0;
        vaskrelFighterEntry(sFighters, sFightersLen, r->model, &index, &kind);
        if (o.has) {
            uint8_t* row = out + newTable[o.side] + (size_t)rowSize[o.side] * (size_t)o.index;
            memcpy(row, o.row, (size_t)rowSize[o.side]);
            // The row's word at 12 is the file's first header word plus the offset of the face
            // bytes, which the own rows share.
            leSet32(row + 12, leU32(sFighters) + (uint32_t)face);
            index = o.index;
            kind = o.kind;
            if (plogOn(kLogVaskrel, PLOG_MODS))
                plogLine(kLogVaskrel, "vaskrel \"%s\": own %s info row %d (template qzk:vaskrel/%d)\n",
                         vaskrelExtNewName(id), o.side ? "enemy" : "partner", o.index, r->model);
        }
        uint8_t* e = out + start + (size_t)(count + i) * ENTRY;
        // The id is stored low byte first, as the lookup reads it: 600 becomes 88, 2.
        e[0] = (uint8_t)id;
        e[1] = (uint8_t)(id >> 8);
        e[2] = (uint8_t)index;
        e[3] = (uint8_t)kind;
    }
    leSet32(out + 4, (uint32_t)start);
    *outLen = len;
    return out;
}

// Copies the disc's records up to the first with a zero id, appends the new enemies in id order
// and leaves a zero record as the end. The appended rows get their ids in newPublish, so this must
// run after publishing.
uint8_t* vaskrelExtBuildBattleTable(size_t* outLen) {
    size_t discLen = 0;
    const uint8_t* disc = vaskrelEnemyFile(&discLen);
    const int n = vaskrelExtNewCount();
    int enemies = 0;
    for (int i = 0; i < n; i++) enemies += vaskrelNewRec(VASKREL_FIRST_NEW + i)->facet == VASKREL_ENEMY;
    if (!disc || enemies == 0) return nullptr;
    size_t rows = 0;
    while ((rows + 1) * BATTLE_TABLE_RECORD <= discLen && leS16(disc + rows * BATTLE_TABLE_RECORD) != 0) rows++;
    size_t len = 0;
    uint8_t* out = padded((rows + (size_t)enemies + 1) * BATTLE_TABLE_RECORD, &len);
    if (!out) return nullptr;
    memcpy(out, disc, rows * BATTLE_TABLE_RECORD);
    uint8_t* at = out + rows * BATTLE_TABLE_RECORD;
    for (int i = 0; i < n; i++) {
        const VaskrelNew* r = vaskrelNewRec(VASKREL_FIRST_NEW + i);
        if (r->facet != VASKREL_ENEMY) continue;
        memcpy(at, r->row, BATTLE_TABLE_RECORD);
        at += BATTLE_TABLE_RECORD;
    }
    *outLen = len;
    return out;
}

void pcServeNewEnemyFiles() {
    size_t len = 0;
    if (uint8_t* table = vaskrelExtBuildBattleTable(&len)) {
        pfsSetGenerated(BATTLE_TABLE_FILE, table, (int32_t)len);
        free(table);
    }
    if (uint8_t* fighters = vaskrelExtBuildFighters(&len)) {
        pfsSetGenerated(VASKREL_FIGHTERS_FILE, fighters, (int32_t)len);
        free(fighters);
    }
}

// Gives -1 when the fighters file cannot be read and 0 when the creature has no known slots.
// Answers of 0 are cached too; once the cache is full, further creatures are worked out anew at
// each call.
int32_t pcFighterSlotMask(int32_t id) {
    if (!sProbeRead) {
        sProbeRead = true;
        sProbeFile = sReader ? sReader(VASKREL_FIGHTERS_FILE, &sProbeLen) : nullptr;
        if (sProbeFile && sProbeLen < HEADER) {
            free(sProbeFile);
            sProbeFile = nullptr;
        }
    }
    if (!sProbeFile) return -1;
    for (int i = 0; i < sCacheCount; i++)
        if (sCacheId[i] == id) return sCacheMask[i];
    const int32_t mask = maskOf(id);
    if (sCacheCount < PROBE_CACHE) {
        sCacheId[sCacheCount] = id;
        sCacheMask[sCacheCount++] = mask;
    }
    return mask;
}

// Gives -1 for unknown, otherwise 1 or 0. With mask 9, slot 3 gives 1 and slot 2 gives 0, and a
// slot number out of range gives 0.
int32_t pcFighterSlotProbe(int32_t id, int32_t slot) {
    const int32_t mask = pcFighterSlotMask(id);
    if (mask < 0) return -1;
    return slot >= 0 && slot < VASKREL_SCRIPT_SLOTS && (mask >> slot & 1) ? 1 : 0;
}
