// The technique (EXTT) and creature form (EXTD) chunks: added ids that the
// partner records hold, saved with their names and mapped back on load.
#include "pc/ext_chunk_io.h"
#include "pc/ext_chunks.h"

#include "engine/game_state.h"
#include "pc/ext_tables.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "shared/le_bytes.h"

#include <map>
#include <vector>

namespace {

// Both map marks are negative, so one test for >= 0 tells whether an id has a current number. A
// form chunk that claims more than FORM_RECORDS_MAX records is refused before its records are
// read.
enum { FORM_RECORDS_MAX = 4096, MAP_NONE = -2, MAP_REMOVED = -1 };

// Finds partner p inside a game block passed as user. Its address also marks a RecordSet as a game
// block, which sealIfBlock tests.
uint8_t* blockAt(void* user, int p) { return blockPartner(static_cast<uint8_t*>(user), p); }

RecordSet blockRecords(const uint8_t* game) {
    // The const is cast away because a RecordSet serves both directions; the encoders only read
    // through it, and the remap callers pass a writable block.
    return RecordSet{GAME_DISC_PARTNERS, blockAt, const_cast<uint8_t*>(game)};
}

// A linear search that keeps the order in which ids were first met, which becomes the record order
// in the chunk.
void addDistinct(std::vector<int32_t>& ids, int32_t id) {
    for (int32_t have : ids)
        if (have == id) return;
    ids.push_back(id);
}

// Zero, negative and disc ids fail this test, and so do ids above EXT_FORM_LAST.
bool isAddedForm(int32_t id) { return id > GAME_FORM_LAST && id <= EXT_FORM_LAST; }

// Per partner: its 44 entries, its four slots, its battle form.
std::vector<int32_t> formIds(const RecordSet& rs) {
    std::vector<int32_t> ids;
    for (int p = 0; p < rs.count; p++) {
        const uint8_t* rec = rs.at(rs.user, p);
        for (int e = 0; e < PR_ENTRY_COUNT; e++)
            if (isAddedForm(leS16(recordEntry(rec, e)))) addDistinct(ids, leS16(recordEntry(rec, e)));
        for (int i = 0; i < 4; i++)
            if (isAddedForm(leS16(rec + PR_SLOTS + 2 * i))) addDistinct(ids, leS16(rec + PR_SLOTS + 2 * i));
        // The battle form is a 32-bit word, while the entries and slots hold signed 16-bit ids.
        int32_t battle = int32_t(leU32(rec + PR_BATTLE_FORM));
        if (isAddedForm(battle)) addDistinct(ids, battle);
    }
    return ids;
}

// Reseals only when something changed and the records lie in a game block; other record sets have
// no block whose byte 0 could be set.
bool sealIfBlock(const RecordSet& rs, int changed) {
    if (changed > 0 && rs.at == blockAt) extSealBlock(static_cast<uint8_t*>(rs.user));
    return true;
}

// extRemapForms uses this to avoid giving a partner the same base form twice, and to point a slot
// only at a base form the partner has.
bool hasEntryOf(const uint8_t* rec, int32_t form) {
    for (int e = 0; e < PR_ENTRY_COUNT; e++)
        if (leS16(recordEntry(rec, e)) == form) return true;
    return false;
}

// The default value stands for an id the chunk does not name. With record true and base 0, the
// form was named but had no usable base.
struct FormMap {
    int32_t current = MAP_NONE;
    int32_t base = 0;
    bool record = false;
};

}  // namespace

// Must follow the last edit of the game block, since the checksum is computed from its contents at
// that moment.
void extSealBlock(uint8_t* game) { game[0] = gameBlockChecksum(game); }

// Collects the added technique ids in the records and writes an id and name for each. The result
// is the writer's whole length, so w must start empty. Returns 0 without writing when no record
// holds an added technique.
size_t extEncodeTechs(const RecordSet& rs, ChunkWriter& w, bool log) {
    std::vector<int32_t> ids;
    for (int p = 0; p < rs.count; p++) {
        const uint8_t* rec = rs.at(rs.user, p);
        for (int e = 0; e < PR_ENTRY_COUNT; e++)
            for (int k = 0; k < 6; k++) {
                // The skill word carries bits outside SKILL_ID_MASK that are not part of the id,
                // so they are masked off before the compare.
                int32_t id = int32_t(leU16(recordEntry(rec, e) + PR_ENTRY_SKILLS + 2 * k) & SKILL_ID_MASK);
                if (id > GAME_TECH_LAST) addDistinct(ids, id);
            }
    }
    if (ids.empty()) return 0;
    w.u32(EXT_CHUNK_VERSION);
    size_t countAt = w.len;
    w.u32(0);
    uint32_t named = 0;
    int unnamed = 0;
    for (int32_t id : ids) {
        const char* name = hookName(pcExtTechNameOf(), id, EXT_NAME_MAX);
        if (!name) {
            unnamed++;
            continue;
        }
        w.u16(uint32_t(id));
        w.name(name);
        named++;
    }
    // Unnamed ids were skipped, so the real count replaces the placeholder now. A failed writer is
    // left alone.
    if (!w.failed) leSet32(w.buf + countAt, named);
    if (log && unnamed) plogLine(kLogSaves, "%d new technique id(s) have no name and cannot be saved by name\n", unnamed);
    return w.failed ? 0 : w.len;
}

// Like extEncodeTechs, but each record also carries the form's base, so that a load without the
// mod can fall back to it.
size_t extEncodeForms(const RecordSet& rs, ChunkWriter& w, bool log) {
    std::vector<int32_t> ids = formIds(rs);
    if (ids.empty()) return 0;
    w.u32(EXT_CHUNK_VERSION);
    size_t countAt = w.len;
    w.u32(0);
    uint32_t named = 0;
    int unnamed = 0;
    PcExtBaseOf baseOf = pcExtVaskrelBaseOf();
    for (int32_t id : ids) {
        const char* name = hookName(pcExtVaskrelNameOf(), id, EXT_NAME_MAX);
        if (!name) {
            unnamed++;
            continue;
        }
        int32_t base = baseOf ? baseOf(id) : 0;
        w.u16(uint32_t(id));
        // A base outside 1 to EXT_FORM_LAST is stored as 0, meaning none. The loader treats a
        // larger base as damage to the whole chunk, so it must not be written.
        w.u16(uint32_t(base > 0 && base <= EXT_FORM_LAST ? base : 0));
        w.name(name);
        named++;
    }
    if (!w.failed) leSet32(w.buf + countAt, named);
    if (log && unnamed) plogLine(kLogSaves, "%d new Vaskrel id(s) have no name and cannot be saved by name\n", unnamed);
    return w.failed ? 0 : w.len;
}

// Translates added technique ids in place and empties the slots whose technique is gone. With no
// chunk the map stays blank, so added ids are emptied then too. Returns the number of slots
// changed, or -1 for damage, even though slots may have been emptied.
int extRemapTechs(const RecordSet& rs, const uint8_t* chunk, size_t len) {
    std::vector<int32_t> map(EXT_TECH_LAST + 1, MAP_NONE);
    bool damaged = false;
    if (chunk && len) {
        char name[EXT_NAME_MAX + 1];
        std::vector<std::pair<uint32_t, int32_t>> found;
        // Records gather in found and reach the map only once the whole chunk has read, so a
        // damaged chunk contributes nothing.
        damaged = !extEachRecord(chunk, len, [&](ChunkReader& r) {
            uint32_t saved = r.u16() & SKILL_ID_MASK;
            if (!r.name(name, EXT_NAME_MAX)) return false;
            int32_t now = hookId(pcExtTechIdOf(), name, GAME_TECH_LAST + 1, EXT_TECH_LAST);
            if (now < 0)
                plogLine(kLogSaves, "technique \"%s\" is not defined by any installed mod; removed from the loaded save\n",
                         name);
            found.push_back({saved, now < 0 ? MAP_REMOVED : now});
            return true;
        });
        if (damaged) plogLine(kLogSaves, "the technique chunk of the save is damaged; its new techniques are removed\n");
        else
            for (auto& f : found) map[f.first] = f.second;
    }
    int changed = 0;
    ExtGone gone;
    for (int p = 0; p < rs.count; p++) {
        uint8_t* rec = rs.at(rs.user, p);
        for (int e = 0; e < PR_ENTRY_COUNT; e++)
            for (int k = 0; k < 6; k++) {
                uint8_t* slot = recordEntry(rec, e) + PR_ENTRY_SKILLS + 2 * k;
                uint32_t v = leU16(slot);
                int32_t id = int32_t(v & SKILL_ID_MASK);
                // Empty slots and the disc's techniques keep their number whatever mods are
                // installed.
                if (id <= GAME_TECH_LAST) continue;
                int32_t now = damaged ? MAP_REMOVED : map[id];
                if (now == id) continue;
                if (now >= 0) {
                    // Only the id bits are swapped; the bits outside the mask stay as saved.
                    leSet16(slot, (v & ~uint32_t(SKILL_ID_MASK)) | uint32_t(now));
                } else {
                    // The whole word is cleared here, including the bits outside the mask, so no
                    // trace of the lost technique remains.
                    leSet16(slot, 0);
                    if (gone.say())
                        plogLine(kLogSaves,
                                 "partner %d entry %d: technique id %d has no installed mod; the skill slot %d is emptied\n",
                                 p, e, id, k);
                }
                changed++;
            }
    }
    if (gone.unsaid())
        plogLine(kLogSaves, "... and %d more skill slots hold a technique id with no installed mod; they are emptied\n",
                 gone.unsaid());
    sealIfBlock(rs, changed);
    return damaged ? -1 : changed;
}

// Translates the entries of each partner first, then its slots and battle form. That order
// matters: the slot fallback looks for the base form among the entries as already rewritten.
int extRemapForms(const RecordSet& rs, const uint8_t* chunk, size_t len) {
    // Only the ids the chunk names: a table over every form id would be
    // cleared at each load for the few a save holds.
    std::map<int32_t, FormMap> map;
    auto formOf = [&map](int32_t id) {
        auto it = map.find(id);
        return it == map.end() ? FormMap{} : it->second;
    };
    bool damaged = false;
    if (chunk && len) {
        char name[EXT_NAME_MAX + 1];
        std::vector<std::pair<uint32_t, FormMap>> found;
        // The count is taken straight from its place behind the version word, so an oversized
        // claim is refused before extEachRecord starts.
        damaged = chunk && len >= 8 && leU32(chunk + 4) > FORM_RECORDS_MAX;
        damaged = damaged || !extEachRecord(chunk, len, [&](ChunkReader& r) {
            uint32_t saved = r.u16();
            uint32_t base = r.u16();
            if (!r.name(name, EXT_NAME_MAX) || saved > EXT_FORM_LAST || base > EXT_FORM_LAST) return false;
            int32_t now = hookId(pcExtVaskrelIdOf(), name, GAME_FORM_LAST + 1, EXT_FORM_LAST);
            if (now < 0)
                plogLine(kLogSaves, "Vaskrel form \"%s\" is not defined by any installed mod; dropped from the loaded save\n",
                         name);
            // A form without a mod keeps its base in the map, which is what lets its entry turn
            // into the base form below.
            found.push_back({saved, FormMap{now < 0 ? MAP_NONE : now, int32_t(base), true}});
            return true;
        });
        if (damaged) plogLine(kLogSaves, "the Vaskrel chunk of the save is damaged; its new forms are dropped\n");
        else
            for (auto& f : found) map[int32_t(f.first)] = f.second;
    }
    int changed = 0;
    ExtGone gone;
    for (int p = 0; p < rs.count; p++) {
        uint8_t* rec = rs.at(rs.user, p);
        for (int e = 0; e < PR_ENTRY_COUNT; e++) {
            uint8_t* entry = recordEntry(rec, e);
            int32_t id = leS16(entry);
            if (!isAddedForm(id) || formOf(id).current == id) continue;
            const FormMap m = formOf(id);
            changed++;
            if (m.current >= 0) {
                leSet16(entry, uint32_t(m.current));
            } else if (!m.record || m.base == 0 || hasEntryOf(rec, m.base)) {
                memset(entry, 0, PR_ENTRY_SIZE);
                if (gone.say())
                    plogLine(kLogSaves, "partner %d entry %d: Vaskrel form %d has no installed mod; the entry is emptied\n",
                             p, e, id);
            } else {
                // Only the id is replaced, so the entry keeps its remaining data under the base
                // form.
                leSet16(entry, uint32_t(m.base));
                if (gone.say())
                    plogLine(kLogSaves,
                             "partner %d entry %d: Vaskrel form %d has no installed mod; the entry is its base form %d\n",
                             p, e, id, m.base);
            }
        }
        auto fallback = [&](int32_t id) {
            const FormMap m = formOf(id);
            if (m.current >= 0) return m.current;
            // A slot may name the base form only if this partner has an entry of it; otherwise it
            // becomes 0.
            return m.record && m.base && hasEntryOf(rec, m.base) ? m.base : 0;
        };
        for (int i = 0; i < 4; i++) {
            uint8_t* slot = rec + PR_SLOTS + 2 * i;
            int32_t id = leS16(slot);
            if (!isAddedForm(id) || formOf(id).current == id) continue;
            leSet16(slot, uint32_t(fallback(id)));
            changed++;
        }
        int32_t battle = int32_t(leU32(rec + PR_BATTLE_FORM));
        // Ids above EXT_FORM_LAST are caught here as well and become 0, since they cannot be in
        // the map.
        if (battle > GAME_FORM_LAST && !(isAddedForm(battle) && formOf(battle).current == battle)) {
            leSet32(rec + PR_BATTLE_FORM, uint32_t(uint16_t(isAddedForm(battle) ? fallback(battle) : 0)));
            changed++;
        }
    }
    if (gone.unsaid())
        plogLine(kLogSaves, "... and %d more entries hold a Vaskrel form with no installed mod; each is emptied or its base form\n",
                 gone.unsaid());
    sealIfBlock(rs, changed);
    return damaged ? -1 : changed;
}

// Returns 0, meaning no chunk, when the block is too short or holds no added technique. Messages
// are logged only when there is an output buffer.
size_t pcExtStateEncodeTechs(const uint8_t* game, size_t length, uint8_t* out, size_t cap) {
    if (!game || length < GAME_SAVED_SIZE) return 0;
    ChunkWriter w;
    size_t n = extEncodeTechs(blockRecords(game), w, out != nullptr);
    return n ? w.finish(out, cap) : 0;
}

size_t pcExtStateEncodeVaskrel(const uint8_t* game, size_t length, uint8_t* out, size_t cap) {
    if (!game || length < GAME_SAVED_SIZE) return 0;
    ChunkWriter w;
    size_t n = extEncodeForms(blockRecords(game), w, out != nullptr);
    return n ? w.finish(out, cap) : 0;
}

// A missing chunk is passed on and not treated as nothing to do, unlike in pcExtStateRemapCards:
// added ids that no chunk explains are emptied.
int pcExtStateRemapTechs(uint8_t* game, size_t length, const uint8_t* chunk, size_t chunkLen) {
    if (!game || length < GAME_SAVED_SIZE) return 0;
    return extRemapTechs(blockRecords(game), chunk, chunkLen);
}

// As with techniques, an absent chunk still runs the remap, and added forms in the block are
// cleared.
int pcExtStateRemapVaskrel(uint8_t* game, size_t length, const uint8_t* chunk, size_t chunkLen) {
    if (!game || length < GAME_SAVED_SIZE) return 0;
    return extRemapForms(blockRecords(game), chunk, chunkLen);
}
