// The stored partner entries (EXTP) and partners (PTNR) chunks, and the
// party as the partners chunk names it.
#include "pc/ext_chunk_io.h"
#include "pc/ext_chunks.h"

#include "engine/game_state.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "shared/le_bytes.h"

#include <cstdio>

namespace {

// Bit 6, just above the six skill bits 0 to 5. An entry with a named form and named skills 0 and 3
// has flags 0x40 + 0x01 + 0x08 = 0x49.
enum { FLAG_FORM = 0x40 };

// Encodes one stored entry; false (nothing written) when it holds an added
// creature form that nobody names.
bool encodeEntry(ChunkWriter& w, const PartnerEntry& e, uint32_t partnerByte, size_t nameMax) {
    int32_t form = e.id;
    const char* formName = nullptr;
    // The form's name is settled before the first write, so returning false leaves the writer as
    // it was and the caller can go on to the next entry.
    if (form > GAME_FORM_LAST) {
        formName = hookName(pcExtVaskrelNameOf(), form, nameMax);
        if (!formName) return false;
    }
    const char* skillNames[6] = {};
    uint32_t flags = formName ? FLAG_FORM : 0;
    uint32_t skills[6];
    for (int k = 0; k < 6; k++) {
        // The cast to 16 bits stops a negative skill value from spreading its sign into the upper
        // bits.
        uint32_t v = uint16_t(e.skills[k]);
        if ((v & SKILL_ID_MASK) > GAME_TECH_LAST) {
            skillNames[k] = hookName(pcExtTechNameOf(), int32_t(v & SKILL_ID_MASK), nameMax);
            if (skillNames[k]) flags |= 1u << k;
            // The id bits are cleared whether or not a name was found. With a name, the loader
            // puts the current id back; without one, the entry is saved with no technique in that
            // slot.
            v &= ~uint32_t(SKILL_ID_MASK);
        }
        skills[k] = v;
    }
    w.u8(partnerByte);
    w.u8(flags);
    w.u8(uint8_t(e.level));
    w.u32(uint32_t(e.exp));
    // A named form writes 0 here and its name follows the fixed part, which is 1 + 1 + 1 + 4 + 2 +
    // 12 = 21 bytes.
    w.u16(formName ? 0 : uint32_t(uint16_t(form)));
    for (uint32_t v : skills) w.u16(v);
    if (formName) w.name(formName);
    // The names go out in slot order with no slot number, so decodeEntry must walk the flag bits
    // from 0 to 5 to pair them up.
    for (const char* n : skillNames)
        if (n) w.name(n);
    return true;
}

// An entry on its way from the chunk to a partner's store. When dropped is set, the entry's id is
// 0 and formName holds the name that was not found.
struct DecodedEntry {
    PartnerEntry entry;
    uint32_t partner;
    bool dropped;  // its named form is not installed
    char formName[EXT_NAME_MAX + 1];
};

// Reads one stored entry and maps its names; false on damage.
bool decodeEntry(ChunkReader& r, DecodedEntry& d, size_t nameMax) {
    d = DecodedEntry{};
    d.partner = r.u8();
    uint32_t flags = r.u8();
    d.entry.level = int8_t(r.u8());
    d.entry.exp = int32_t(r.u32());
    d.entry.id = int16_t(r.u16());
    uint32_t skills[6];
    for (uint32_t& v : skills) v = r.u16();
    // The fixed fields are read without a check each; this one test covers them before any value
    // is used.
    if (r.bad) return false;
    if (flags & FLAG_FORM) {
        if (!r.name(d.formName, nameMax)) return false;
        int32_t id = hookId(pcExtVaskrelIdOf(), d.formName, GAME_FORM_LAST + 1, EXT_FORM_LAST);
        // A missing form is not damage. Reading goes on through the skill names, so that the
        // reader ends at the start of the next entry.
        d.dropped = id < 0;
        d.entry.id = int16_t(id < 0 ? 0 : id);
    }
    char name[EXT_NAME_MAX + 1];
    for (int k = 0; k < 6; k++) {
        if (flags & (1u << k)) {
            if (!r.name(name, nameMax)) return false;
            int32_t id = hookId(pcExtTechIdOf(), name, GAME_TECH_LAST + 1, EXT_TECH_LAST);
            // A technique no mod defines clears the whole skill word, while a known one is joined
            // to the saved bits outside the mask.
            skills[k] = id < 0 ? 0 : (skills[k] & ~uint32_t(SKILL_ID_MASK)) | uint32_t(id);
        }
        d.entry.skills[k] = int16_t(skills[k]);
    }
    return true;
}

// Appends an entry to a partner's store; false once the store is full.
bool storeEntry(int32_t p, const PartnerEntry& e) {
    // Growing the store yields the index of the new entry, or a negative number when there is no
    // room.
    int32_t idx = pcPartnerEntryGrow(p);
    if (idx < 0) return false;
    *pcPartnerEntryRef(&pcPartners[p].info, p, idx) = e;
    return true;
}

// Encodes the extra entries of partner p with a creature; the number left out.
int encodeStore(ChunkWriter& w, int32_t p, uint32_t partnerByte, size_t nameMax, uint32_t* written) {
    int skipped = 0;
    // The first PR_ENTRY_COUNT entries are part of the partner record itself and are saved with
    // it, so only those beyond are written here.
    for (int32_t i = PR_ENTRY_COUNT; i < pcPartnerEntryLimit(p); i++) {
        const PartnerEntry* e = pcPartnerEntryRef(&pcPartners[p].info, p, i);
        if (!e->id) continue;
        if (encodeEntry(w, *e, partnerByte, nameMax)) (*written)++;
        else skipped++;
    }
    return skipped;
}

void logUnsaved(int skipped) {
    if (skipped)
        plogLine(kLogSaves, "%d stored partner entr(ies) hold a Vaskrel form nobody names and were not saved\n", skipped);
}

// The head of a partners chunk, up to the first saved partner.
struct PtnrHead {
    uint32_t count;
    // These pointers lead into the chunk and own nothing, so a PtnrHead is usable only as long as
    // the chunk's memory is.
    const uint8_t* forms;
    size_t formsLen;
    const uint8_t* techs;
    size_t techsLen;
    // An empty name stands for a party slot without a nameable partner.
    char party[3][EXT_PARTNER_NAME_MAX + 1];
};

bool readBlock(ChunkReader& r, const uint8_t** at, size_t* len) {
    *len = r.u32();
    *at = r.need(*len) ? r.p + r.at : nullptr;
    // Moves on only when the whole block fits in the chunk, so a false length cannot push the
    // reader past the end.
    if (!r.bad) r.at += *len;
    return !r.bad;
}

// Reads the version, the count, the forms block, the techniques block and three party names, in
// the order pcExtStateEncodePartners writes them. On success the reader stands at the first
// partner; pcExtStateRemapParty needs nothing beyond that point.
bool parseHead(ChunkReader& r, PtnrHead& h) {
    h = PtnrHead{};
    // Sixteen bytes are the version, the count and the two block lengths, four bytes each.
    if (r.len < 16 || r.u32() != EXT_CHUNK_VERSION) return false;
    h.count = r.u32();
    if (!readBlock(r, &h.forms, &h.formsLen) || !readBlock(r, &h.techs, &h.techsLen)) return false;
    for (auto& name : h.party) {
        size_t n = r.u16();
        // A length of zero is accepted, as an empty party slot is written that way. The upper
        // limit leaves room for the terminator.
        if (n > EXT_PARTNER_NAME_MAX || !r.need(n)) return false;
        memcpy(name, r.p + r.at, n);
        name[n] = 0;
        r.at += n;
    }
    return !r.bad && h.count <= EXT_PTNR_MAX_PARTNERS;
}

// The game block that liveRecord reads the disc partners from. It is shared state without
// ownership: pcExtStateEncodePartners must set it before the first liveRecord call.
const uint8_t* GAME_FOR_RECORDS;

// Joins two homes into one numbering: the disc partners come from the game block, the added ones
// from pcPartners.
uint8_t* liveRecord(void*, int p) {
    if (p < GAME_DISC_PARTNERS) return const_cast<uint8_t*>(blockPartner(GAME_FOR_RECORDS, p));
    return reinterpret_cast<uint8_t*>(&pcPartners[p]);
}

// The records being loaded, in the same numbering as liveRecord, so that the remap functions can
// work on them before they are used.
uint8_t* stagedRecord(void*, int p) { return reinterpret_cast<uint8_t*>(pcPartnerStaged(p)); }

// Undoes a partial load: both the staged records and the stored entries may be half filled when
// damage is found. Returns -1 so that a caller can return it directly.
int damagedPartners() {
    pcPartnersStageClear();
    pcPartnerEntriesReset();
    plogLine(kLogSaves, "the partners section of the save is damaged; the partners it held are dropped (the game block's eight are used)\n");
    return -1;
}

}  // namespace

// Covers the disc partners alone. When added partners exist, the partners chunk carries the stores
// of these same partners again, next to those of the added ones.
size_t pcExtStateEncodeEntries(uint8_t* out, size_t cap) {
    ChunkWriter w;
    w.u32(EXT_CHUNK_VERSION);
    w.u32(0);
    uint32_t count = 0;
    int skipped = 0;
    for (int32_t p = 0; p < GAME_DISC_PARTNERS; p++) skipped += encodeStore(w, p, uint32_t(p), EXT_NAME_MAX, &count);
    if (out) logUnsaved(skipped);
    if (w.failed || !count) return 0;
    leSet32(w.buf + 4, count);
    return w.finish(out, cap);
}

// Fills the stores of the disc partners and returns how many entries were dropped, or -1 for
// damage, in which case the stores are emptied again.
int pcExtStateDecodeEntries(const uint8_t* chunk, size_t length) {
    pcPartnerEntriesReset();
    if (!chunk || !length) return 0;
    int dropped = 0;
    // One mark per partner, so a full store is reported once while each entry lost to it is still
    // counted.
    bool fullLogged[GAME_DISC_PARTNERS] = {};
    bool damaged = !extEachRecord(chunk, length, [&](ChunkReader& r) {
        DecodedEntry d;
        // The partner number comes from the chunk and is checked here, before it indexes
        // fullLogged and pcPartners.
        if (!decodeEntry(r, d, EXT_NAME_MAX) || d.partner >= GAME_DISC_PARTNERS) return false;
        int32_t p = int32_t(d.partner);
        if (d.dropped) {
            plogLine(kLogSaves, "Vaskrel form \"%s\" is not defined by any installed mod; its stored entry of partner %d is dropped\n",
                     d.formName, p);
            dropped++;
        } else if (!storeEntry(p, d.entry)) {
            if (!fullLogged[p])
                plogLine(kLogSaves, "partner %d holds more entries than the port keeps (%d); the rest are dropped\n", p,
                         PARTNER_ENTRY_MAX);
            fullLogged[p] = true;
            dropped++;
        }
        return true;
    });
    if (!damaged) return dropped;
    pcPartnerEntriesReset();
    plogLine(kLogSaves, "the partner entries chunk of the save is damaged; its stored entries are dropped\n");
    return -1;
}

// Returns 0 unless partners beyond the disc's exist. Once they do, the chunk holds the disc
// partners too, each with its name, raw record and extra entries.
size_t pcExtStateEncodePartners(const uint8_t* game, size_t length, uint8_t* out, size_t cap) {
    int32_t n = pcPartnerCount();
    if (!game || length < GAME_SAVED_SIZE || n <= GAME_DISC_PARTNERS) return 0;
    GAME_FOR_RECORDS = game;
    RecordSet rs{n, liveRecord, nullptr};
    // Forms and techniques get writers of their own because the length of each block has to stand
    // in front of its bytes.
    ChunkWriter w, forms, techs;
    w.u32(EXT_CHUNK_VERSION);
    w.u32(uint32_t(n));
    size_t formsLen = extEncodeForms(rs, forms, out != nullptr);
    w.u32(uint32_t(formsLen));
    w.bytes(forms.buf, formsLen);
    size_t techsLen = extEncodeTechs(rs, techs, out != nullptr);
    w.u32(uint32_t(techsLen));
    w.bytes(techs.buf, techsLen);
    for (int i = 0; i < 3; i++) {
        int32_t p = int32_t(leU32(game + GB_PARTY + 4 * i));
        // The range is tested before the lookup, so an empty slot (-1) or a stray number becomes
        // an empty name.
        const char* name = p >= 0 && p < n ? hookName(pcPartnerName, p, EXT_PARTNER_NAME_MAX) : nullptr;
        w.name(name ? name : "");
    }
    int skipped = 0;
    for (int32_t p = 0; p < n; p++) {
        const char* name = hookName(pcPartnerName, p, EXT_PARTNER_NAME_MAX);
        w.name(name ? name : "");
        w.u32(GB_PARTNER_SIZE);
        // The record is copied raw, with the ids of this session; the two blocks in the head let
        // the loader translate them.
        w.bytes(liveRecord(nullptr, p), GB_PARTNER_SIZE);
        size_t countAt = w.len;
        w.u32(0);
        uint32_t written = 0;
        // The partner byte is 0 because these entries already stand under their partner's name,
        // and the loader does not read it here.
        skipped += encodeStore(w, p, 0, EXT_STORE_NAME_MAX, &written);
        if (!w.failed) leSet32(w.buf + countAt, written);
    }
    if (out) logUnsaved(skipped);
    // A failed inner writer reports length 0, which looks the same as a block with no added ids,
    // so the failure has to be caught here.
    if (forms.failed || techs.failed) return 0;
    return w.finish(out, cap);
}

// Loads the records into the stage and the extra entries straight into the partners' stores.
// Returns -1 for damage, with both cleared.
int pcExtStateDecodePartners(const uint8_t* chunk, size_t length) {
    pcPartnersStageClear();
    if (!chunk || !length) return 0;
    // Entries loaded earlier by pcExtStateDecodeEntries are replaced by the ones in this chunk.
    // Without a partners chunk the function has already returned, and they stay.
    pcPartnerEntriesReset();
    ChunkReader r{chunk, length, 0, false};
    PtnrHead h;
    if (!parseHead(r, h) || pcPartnersStageBegin() != 0) return damagedPartners();
    int dropped = 0;
    char name[EXT_PARTNER_NAME_MAX + 1], label[EXT_PARTNER_NAME_MAX + 16];
    for (uint32_t i = 0; i < h.count; i++) {
        // The stored size must match this build's record exactly, since the bytes are copied over
        // a record as they are.
        if (!r.name(name, EXT_PARTNER_NAME_MAX) || r.u32() != GB_PARTNER_SIZE || !r.need(GB_PARTNER_SIZE))
            return damagedPartners();
        const uint8_t* record = r.p + r.at;
        r.at += GB_PARTNER_SIZE;
        int32_t p = pcPartnerFind(name);
        if (p < 0) {
            plogLine(kLogSaves, "partner \"%s\" is not defined by any installed mod; its data is dropped from the loaded save\n",
                     name);
            dropped++;
        } else {
            memcpy(pcPartnerStaged(p), record, GB_PARTNER_SIZE);
        }
        snprintf(label, sizeof label, "partner \"%s\"", name);
        // The entries of an unknown partner are decoded too, because their length varies and the
        // next partner starts after the last of them.
        uint32_t entries = r.u32();
        bool fullLogged = false;
        for (uint32_t e = 0; e < entries; e++) {
            DecodedEntry d;
            if (!decodeEntry(r, d, EXT_STORE_NAME_MAX)) return damagedPartners();
            if (p < 0 || !d.entry.id) continue;
            if (d.dropped) {
                plogLine(kLogSaves, "Vaskrel form \"%s\" is not defined by any installed mod; its stored entry of %s is dropped\n",
                         d.formName, label);
                dropped++;
            } else if (!storeEntry(p, d.entry)) {
                if (!fullLogged)
                    plogLine(kLogSaves, "%s holds more entries than the port keeps (%d); the rest are dropped\n", label,
                             PARTNER_ENTRY_MAX);
                fullLogged = true;
                dropped++;
            }
        }
        // An entry count that could not be read may leave the loop above without a turn, so the
        // reader is checked once more.
        if (r.bad) return damagedPartners();
    }
    RecordSet staged{pcPartnerCount(), stagedRecord, nullptr};
    // Forms go first: an entry emptied here has no skills left for extRemapTechs to translate or
    // report. Damage inside either block does not fail the load, but takes its added ids out of
    // the records.
    extRemapForms(staged, h.forms, h.formsLen);
    extRemapTechs(staged, h.techs, h.techsLen);
    for (int32_t p = 0; p < pcPartnerCount(); p++) {
        uint8_t* rec = stagedRecord(nullptr, p);
        // The nonzero value is the partner's number plus 3, so it must follow a renumbering: a
        // partner saved as 9 holds 12, and as number 10 it needs 13. Zero stays zero.
        if (leU32(rec + PR_UNLOCKED)) leSet32(rec + PR_UNLOCKED, uint32_t(p + 3));
    }
    return dropped;
}

// Writes the party under the current partner numbers, using the names in the chunk's head. Returns
// the number of slots changed, or -1 for damage, even if slots were emptied then.
int pcExtStateRemapParty(uint8_t* game, size_t length, const uint8_t* chunk, size_t chunkLen) {
    if (!game || length < GAME_SAVED_SIZE || !chunk || !chunkLen) return 0;
    ChunkReader r{chunk, chunkLen, 0, false};
    PtnrHead h;
    int32_t party[3], was[3];
    // was keeps the block's values, so that the end can write and count just the slots that
    // differ.
    for (int i = 0; i < 3; i++) party[i] = was[i] = int32_t(leU32(game + GB_PARTY + 4 * i));
    int changed = 0;
    bool damaged = !parseHead(r, h);
    if (damaged) {
        plogLine(kLogSaves, "the partners section of the save is damaged; the party stays as the game block has it\n");
        for (int i = 0; i < 3; i++)
            if (party[i] < -1 || party[i] >= pcPartnerCount()) {
                plogLine(kLogSaves, "party slot %d holds partner %d, which does not exist; the slot is emptied\n", i, party[i]);
                party[i] = -1;
            }
    } else {
        int32_t members[3], n = 0;
        for (const char* name : h.party) {
            if (!name[0]) continue;
            // Members found are packed to the front. A party of A, a missing partner and C becomes
            // A, C, -1.
            int32_t p = pcPartnerFind(name);
            if (p < 0) plogLine(kLogSaves, "party member \"%s\" is not defined by any installed mod; the slot is emptied\n", name);
            else members[n++] = p;
        }
        if (!n) {
            int32_t first = 0;
            // Counting down leaves the lowest unlocked partner in first: with 2 and 5 unlocked it
            // is set to 5, then to 2. If none is unlocked, partner 0 is taken.
            for (int p = GAME_DISC_PARTNERS - 1; p >= 0; p--)
                if (leU32(blockPartner(game, p) + PR_UNLOCKED)) first = p;
            members[n++] = first;
            plogLine(kLogSaves, "the party has no member left; partner %d takes its place\n", first);
        }
        for (int i = 0; i < 3; i++) party[i] = i < n ? members[i] : -1;
    }
    for (int i = 0; i < 3; i++)
        if (party[i] != was[i]) {
            leSet32(game + GB_PARTY + 4 * i, uint32_t(party[i]));
            changed++;
        }
    // Byte 0 holds the block's checksum, so it is renewed after the last slot is written and left
    // alone if nothing moved.
    if (changed) extSealBlock(game);
    return damaged ? -1 : changed;
}
