// The fighters file, 460: per creature form its model, motions, script
// archive, face and camera set-ups, found through an entry list; and the
// one-entry cache that remembers the last record asked for. The file is
// outside input (mods rebuild it): every offset is checked against its size.
#include "battle/battle_mode/battle.h"

#include "engine/file.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/state_scope.h"
#include "shared/le_bytes.h"

PC_SCOPE_DATA(fightstg)
FighterCache FIGHTSTG_fighterCache = {0,       0,       0, 0, nullptr, nullptr, FIGHTSTG_getFighterInfo, FIGHTSTG_cacheFighter,
                                      FIGHTSTG_getFighterRange, FIGHTSTG_getFighterFace};

namespace {

enum { HEADER_SIZE = 16, ENTRY_SIZE = 4, NAMED_WORDS = 65536 / 32 };

// The creatures a battle has said it finds no record of (by their 16-bit
// id, as the entries hold them): the battle asks every frame, the log hears
// of each once a battle.
PC_SCOPE_DATA(fightstg) uint32_t gNamedMissing[NAMED_WORDS];

bool firstMention(int32_t id) {
    const uint16_t key = (uint16_t)id;
    const uint32_t bit = 1u << (key % 32);
    if (gNamedMissing[key / 32] & bit) return false;
    gNamedMissing[key / 32] |= bit;
    return true;
}

struct FightersView {
    uint8_t* data;
    size_t size;
    int32_t base, entries, partners, enemies;
};

bool load(FightersView* v) {
    v->data = FILE_CACHE.load(FIGHTERS_FILE);
    int32_t sectors = 0;
    if (v->data) fileCacheHeld(FIGHTERS_FILE, &sectors);
    v->size = v->data ? (size_t)sectors * 2048 : 0;
    if (v->size < HEADER_SIZE) return false;
    v->base = leS32(v->data);
    v->entries = leS32(v->data + 4);
    v->partners = leS32(v->data + 8);
    v->enemies = leS32(v->data + 12);
    return true;
}

// Entry `position` of the list, or null past the file's end.
const FighterEntry* entryAt(const FightersView& v, int64_t position) {
    const int64_t at = (int64_t)v.entries + position * ENTRY_SIZE;
    if (v.entries < 0 || position < 0 || at + ENTRY_SIZE > (int64_t)v.size) return nullptr;
    return reinterpret_cast<const FighterEntry*>(v.data + at);
}

// The record an entry names, or null when it would reach past the file.
uint8_t* recordOf(const FightersView& v, const FighterEntry& e) {
    const bool enemy = e.kind > FIGHTER_LAST_PARTNER_KIND;
    const int64_t size = enemy ? FIGHTER_ENEMY_RECORD : FIGHTER_PARTNER_RECORD;
    const int64_t at = (int64_t)(enemy ? v.enemies : v.partners) + size * e.index;
    if (at < 0 || at + size > (int64_t)v.size) return nullptr;
    return v.data + at;
}

bool fill(const FightersView& v, const FighterEntry& e) {
    uint8_t* record = recordOf(v, e);
    if (!record) {
        if (firstMention(e.id))
            plogLine(kLogBattle, "fighters file %d: the record of creature %d lies past the file's end\n", FIGHTERS_FILE,
                     e.id);
        return false;
    }
    FighterCache& c = FIGHTSTG_fighterCache;
    c.id = e.id;
    c.index = e.index;
    c.kind = e.kind;
    c.isEnemy = e.kind > FIGHTER_LAST_PARTNER_KIND;
    c.partnerInfo = reinterpret_cast<FighterInfo*>(record);
    c.enemyInfo = reinterpret_cast<EnemyFighterInfo*>(record);
    return true;
}

// The cached record still lies in the cached file: a file that moved or left
// the cache since is read again rather than read through a stale address.
bool cacheHolds() {
    int32_t sectors = 0;
    const uint8_t* data = fileCacheHeld(FIGHTERS_FILE, &sectors);
    const uint8_t* info = reinterpret_cast<const uint8_t*>(FIGHTSTG_fighterCache.enemyInfo);
    return data && info >= data && info < data + (size_t)sectors * 2048;
}

// The entry of creature id, null when the file lists none.
const FighterEntry* entryOf(const FightersView& v, int32_t id) {
    for (int64_t i = 0;; i++) {
        const FighterEntry* e = entryAt(v, i);
        if (!e || e->id == 0) return nullptr;
        if (e->id == id) return e;
    }
}

}  // namespace

FighterInfo* FIGHTSTG_getFighterInfo(int32_t id) {
    FighterCache& c = FIGHTSTG_fighterCache;
    if (id != 0 && id == c.id && cacheHolds()) return c.partnerInfo;
    FightersView v;
    const FighterEntry* e = id != 0 && load(&v) ? entryOf(v, id) : nullptr;
    if (e) return fill(v, *e) ? c.partnerInfo : nullptr;
    if (id != 0 && firstMention(id))
        plogLine(kLogBattle,
                 "fighters file %d: no record of creature %d; it fights without a model, motions or camera set-ups\n",
                 FIGHTERS_FILE, id);
    return nullptr;
}

void FIGHTSTG_cacheFighter(int32_t position) {
    // A position the file does not hold leaves nothing cached rather than
    // the creature cached before, which a caller would take for this one.
    FighterCache& c = FIGHTSTG_fighterCache;
    c.id = c.isEnemy = c.index = c.kind = 0;
    c.partnerInfo = nullptr;
    c.enemyInfo = nullptr;
    FightersView v;
    if (!load(&v)) return;
    const FighterEntry* e = entryAt(v, position);
    if (!e) {
        plogLine(kLogBattle, "fighters file: no entry at position %d\n", position);
        return;
    }
    fill(v, *e);
}

void FIGHTSTG_getFighterRange(uint32_t enemy, int32_t* min, int32_t* max) {
    *min = 255;
    *max = 0;
    FightersView v;
    if (!load(&v)) return;
    for (int64_t i = 0;; i++) {
        const FighterEntry* e = entryAt(v, i);
        if (!e || e->id == 0) return;
        if ((uint32_t)(e->kind > FIGHTER_LAST_PARTNER_KIND) != enemy) continue;
        if (i < *min) *min = (int32_t)i;
        if (i > *max) *max = (int32_t)i;
    }
}

const FaceRect* FIGHTSTG_getFighterFace(int32_t id) {
    const FighterInfo* info = FIGHTSTG_getFighterInfo(id);
    if (!info) return nullptr;  // an unlisted creature has no face
    FightersView v;
    if (!load(&v)) return nullptr;
    const int64_t at = (int64_t)info->face - v.base;
    if (at < 0 || at + (int64_t)sizeof(FaceRect) > (int64_t)v.size) return nullptr;
    return reinterpret_cast<const FaceRect*>(v.data + at);
}
