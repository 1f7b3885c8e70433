// The extra items (EXTI), added cards (EXTK), mod variables (EXTV), starter
// team (TEAM) and party icon (ICON) chunks.
#include "pc/ext_chunk_io.h"
#include "pc/ext_chunks.h"

#include "engine/game_state.h"
#include "pc/ext_tables.h"
#include "pc/mod_vars.h"
#include "pc/partner_registry.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "shared/le_bytes.h"

#include <cstdio>
#include <vector>

namespace {

// Nine is three save summaries times three partners each, the grid both icon loops walk. The other
// values lay out the info block: where the first summary starts, the stride between summaries, and
// where the partner words start inside one.
enum { ICON_RECORDS_MAX = 9, INFO_SAVES = 8, INFO_SAVE_SIZE = 68, INFO_PARTNERS = 48 };

// An absent chunk is a normal case: the loaders answer 0 for it and keep -1 for a chunk that is
// there but does not read.
bool present(const uint8_t* chunk, size_t len) { return chunk && len; }

// Version and count; false when the head does not read.
bool head(ChunkReader& r, uint32_t* count) {
    // Both words are read before anything is tested, so a short chunk shows up through r.bad.
    // *count is written even on failure, so callers must look at the result first.
    uint32_t version = r.u32();
    *count = r.u32();
    return !r.bad && version == EXT_CHUNK_VERSION;
}

// Runs before a chunk is read, and also when there is none, so counts and seen marks of an earlier
// load do not leak into this one.
void clearAddedCards() {
    for (int32_t id = EXT_CARD_FIRST; id <= EXT_CARD_MAX_ID; id++) {
        *pcCardCountRef(id) = 0;
        *pcCardSeenRef(id) = 0;
    }
}

// A card can sit in a deck while its count and seen mark are both zero. The encoder asks here so
// that such a card still gets a record; without one, pcExtStateRemapCards would find no mapping
// and replace it in the deck.
bool inDecks(const uint8_t* game, int32_t id) {
    for (int d = 0; d < 3; d++)
        for (int i = 0; i < GB_DECK_CARDS; i++)
            if (leS16(game + GB_DECKS + GB_DECK_SIZE * d + 2 * i) == id) return true;
    return false;
}

// One card record with its id as saved and as the installed mods number it now. The name is filled
// in when now is negative, for the log line, and is left unset otherwise.
struct ChunkCardRecord {
    int32_t saved;
    int32_t now;
    int8_t count;
    uint8_t seen;
    char name[EXT_NAME_MAX + 1];
};

// Address of the 32-bit partner word of summary s, position j. For s = 2, j = 1 that is 8 + 68 * 2
// + 48 + 4 = byte 196.
uint8_t* infoPartner(uint8_t* info, int s, int j) { return info + INFO_SAVES + INFO_SAVE_SIZE * s + INFO_PARTNERS + 4 * j; }

}  // namespace

// Saves the extra items by name, because their ids can differ under another set of mods. With
// nothing held it still builds a chunk with a count of 0, unlike the card and icon encoders, which
// return 0. The unnamed notice needs an output buffer, so a call without one stays quiet.
size_t pcExtStateEncode(uint8_t* out, size_t cap) {
    ChunkWriter w;
    w.u32(EXT_CHUNK_VERSION);
    // Placeholder for the count, since unnamed items are skipped and the total is known after the
    // loop. It sits at offset 4, behind the version word, where leSet32 patches it.
    w.u32(0);
    uint32_t count = 0;
    int unnamed = 0;
    for (int32_t id = EXT_ITEM_FIRST; id < pcExtItemCapacity(); id++) {
        int8_t held = *pcItemCountRef(id), equipped = *pcItemEquippedRef(id);
        if (!held && !equipped) continue;
        const char* name = hookName(pcExtItemNameOf(), id, EXT_NAME_MAX);
        if (!name) {
            unnamed++;
            continue;
        }
        w.name(name);
        w.u8(uint8_t(held));
        w.u8(uint8_t(equipped));
        count++;
    }
    if (w.failed) return 0;
    leSet32(w.buf + 4, count);
    if (out && unnamed) plogLine(kLogSaves, "%d extension item(s) have no name and were not saved\n", unnamed);
    return w.finish(out, cap);
}

// Returns the number of items dropped, 0 for an absent chunk, or -1 for damage. The counts are
// cleared first, so items the chunk does not mention end up at zero.
int pcExtStateDecode(const uint8_t* chunk, size_t length) {
    pcExtStateReset();
    if (!present(chunk, length)) return 0;
    int dropped = 0;
    char name[EXT_NAME_MAX + 1];
    bool ok = extEachRecord(chunk, length, [&](ChunkReader& r) {
        if (!r.name(name, EXT_NAME_MAX, 2)) return false;
        // Both bytes are consumed before the name is looked up, so the reader stands at the next
        // record even when this item is dropped.
        int8_t held = int8_t(r.u8()), equipped = int8_t(r.u8());
        int32_t id = hookId(pcExtItemIdOf(), name, EXT_ITEM_FIRST, EXT_ITEM_MAX_ID);
        // An unknown name is a missing mod and not damage: returning true lets the remaining
        // records load.
        if (id < 0) {
            plogLine(kLogSaves, "item \"%s\" is not defined by any installed mod; dropped from the loaded save\n", name);
            dropped++;
            return true;
        }
        *pcItemCountRef(id) = held;
        *pcItemEquippedRef(id) = equipped;
        return true;
    });
    if (ok) return dropped;
    // Records are applied as they are read, so those before the damaged one are already in the
    // tables and have to be cleared again.
    pcExtStateReset();
    plogLine(kLogSaves, "the extension chunk of the save is damaged; its extra items are empty\n");
    return -1;
}

// Keeps the numeric id beside the name, because the decks in the game block hold bare ids that
// pcExtStateRemapCards must translate. Returns 0 when no added card needs a record.
size_t pcExtStateEncodeCards(const uint8_t* game, size_t length, uint8_t* out, size_t cap) {
    if (!game || length < GAME_SAVED_SIZE) return 0;
    ChunkWriter w;
    w.u32(EXT_CHUNK_VERSION);
    w.u32(0);
    uint32_t count = 0;
    int unnamed = 0;
    for (int32_t id = EXT_CARD_FIRST; id <= EXT_CARD_MAX_ID; id++) {
        int8_t held = *pcCardCountRef(id);
        uint8_t seen = *pcCardSeenRef(id);
        if (!held && !seen && !inDecks(game, id)) continue;
        const char* name = hookName(pcExtCardNameOf(), id, EXT_NAME_MAX);
        if (!name) {
            unnamed++;
            continue;
        }
        w.u16(uint32_t(id));
        w.name(name);
        w.u8(uint8_t(held));
        w.u8(seen);
        count++;
    }
    // Logged ahead of the empty check, so a save whose new cards are all unnamed still gets the
    // notice.
    if (out && unnamed) plogLine(kLogSaves, "%d new card id(s) have no name and cannot be saved by name\n", unnamed);
    if (w.failed || !count) return 0;
    leSet32(w.buf + 4, count);
    return w.finish(out, cap);
}

// Reads the records of a card chunk: saved id and current id (-1: none).
bool readCards(const uint8_t* chunk, size_t length, std::vector<ChunkCardRecord>& out) {
    char name[EXT_NAME_MAX + 1];
    // Collects records without touching the card tables. On failure the vector may hold the
    // records before the damage, so callers must not use it then.
    return extEachRecord(chunk, length, [&](ChunkReader& r) {
        ChunkCardRecord c;
        c.saved = int32_t(r.u16());
        // Keeps saved within the table pcExtStateRemapCards indexes with it, which has
        // EXT_CARD_MAX_ID + 1 places. A saved id below EXT_CARD_FIRST does no harm, as the deck
        // loop never looks it up.
        if (!r.name(name, EXT_NAME_MAX, 2) || c.saved > EXT_CARD_MAX_ID) return false;
        c.count = int8_t(r.u8());
        c.seen = uint8_t(r.u8());
        c.now = hookId(pcExtCardIdOf(), name, EXT_CARD_FIRST, EXT_CARD_MAX_ID);
        if (c.now < 0) snprintf(c.name, sizeof c.name, "%s", name);
        out.push_back(c);
        return true;
    });
}

// Restores counts and seen marks under the current ids; the saved ids play no part here. Returns
// the number of cards dropped, or -1 for damage. The decks are the business of
// pcExtStateRemapCards.
int pcExtStateDecodeCards(const uint8_t* chunk, size_t length) {
    clearAddedCards();
    if (!present(chunk, length)) return 0;
    std::vector<ChunkCardRecord> cards;
    if (!readCards(chunk, length, cards)) {
        clearAddedCards();
        plogLine(kLogSaves, "the card chunk of the save is damaged; its new cards are empty\n");
        return -1;
    }
    int dropped = 0;
    for (const ChunkCardRecord& c : cards) {
        if (c.now < 0) {
            plogLine(kLogSaves, "card \"%s\" is not defined by any installed mod; dropped from the loaded save\n", c.name);
            dropped++;
            continue;
        }
        *pcCardCountRef(c.now) = c.count;
        *pcCardSeenRef(c.now) = c.seen;
    }
    return dropped;
}

// Rewrites the added card ids in the three decks from saved to current numbering. Without a chunk
// the decks stay as they are; with a damaged one each added card is replaced and the result is -1,
// although the block may have changed.
int pcExtStateRemapCards(uint8_t* game, size_t length, const uint8_t* chunk, size_t chunkLen) {
    if (!game || length < GAME_SAVED_SIZE || !present(chunk, chunkLen)) return 0;
    // -1 means no installed card, which also covers ids that have no record in the chunk.
    std::vector<int32_t> map(EXT_CARD_MAX_ID + 1, -1);
    std::vector<ChunkCardRecord> cards;
    bool damaged = !readCards(chunk, chunkLen, cards);
    if (damaged) plogLine(kLogSaves, "the card chunk of the save is damaged; the new cards of its decks are replaced\n");
    else
        for (const ChunkCardRecord& c : cards) map[size_t(c.saved)] = c.now;
    const int16_t* fallback = pcExtCardFallback();
    int changed = 0;
    ExtGone gone;
    for (int d = 0; d < 3; d++)
        for (int i = 0; i < GB_DECK_CARDS; i++) {
            uint8_t* at = game + GB_DECKS + GB_DECK_SIZE * d + 2 * i;
            int32_t id = leS16(at);
            // Cards outside the added range are left alone, and so are added cards whose id has
            // not moved.
            if (id < EXT_CARD_FIRST || id > EXT_CARD_MAX_ID || map[size_t(id)] == id) continue;
            int32_t now = map[size_t(id)];
            if (now < 0) {
                // The replacement is picked by slot number, not by the lost card: slot 5 takes
                // fallback[5], or card 1 if that is zero or there is no table.
                now = fallback && fallback[i] ? fallback[i] : 1;
                if (gone.say())
                    plogLine(kLogSaves, "deck %d slot %d: card id %d has no installed mod; it becomes card %d\n", d, i, id,
                             now);
            }
            leSet16(at, uint32_t(now));
            changed++;
        }
    if (gone.unsaid())
        plogLine(kLogSaves, "... and %d more deck cards have no installed mod; each becomes its fallback deck's card\n",
                 gone.unsaid());
    // Changed deck bytes make the checksum in byte 0 stale, so it is recomputed once after the
    // loops.
    if (changed) extSealBlock(game);
    return damaged ? -1 : changed;
}

// The count can be written up front because each variable gets a record, with none skipped.
size_t pcExtStateEncodeVars(uint8_t* out, size_t cap) {
    int n = pcExtVarCount();
    if (!n) return 0;
    ChunkWriter w;
    w.u32(EXT_CHUNK_VERSION);
    w.u32(uint32_t(n));
    for (int i = 0; i < n; i++) {
        const char* name = pcExtVarNameAt(i);
        w.name(name);
        w.u32(uint32_t(pcExtVarGet(name)));
    }
    return w.finish(out, cap);
}

int pcExtStateDecodeVars(const uint8_t* chunk, size_t length) {
    pcExtVarsReset();
    if (!present(chunk, length)) return 0;
    int set = 0;
    char name[EXT_VAR_NAME_MAX + 1];
    bool ok = extEachRecord(chunk, length, [&](ChunkReader& r) {
        if (!r.name(name, EXT_VAR_NAME_MAX, 4)) return false;
        int32_t value = int32_t(r.u32());
        // Counts the variables that were accepted with a nonzero value. Accepted records of 5, 0
        // and -1 give 2; the zero is still passed to pcExtVarSet.
        if (pcExtVarSet(name, value) == 0 && value) set++;
        return true;
    });
    if (ok) return set;
    pcExtVarsReset();
    plogLine(kLogSaves, "the mod variables chunk of the save is damaged; the mods' flags start again\n");
    return -1;
}

size_t pcExtStateEncodeTeam(const uint8_t* game, size_t length, uint8_t* out, size_t cap) {
    if (!game || length < GAME_SAVED_SIZE) return 0;
    int32_t team = int32_t(leU32(game + GB_STARTER_TEAM));
    // The disc's own teams need no name, as their numbers do not depend on mods. The compare is
    // signed, so -1 (no team) ends here too.
    if (team < STARTER_DISC_TEAMS) return 0;
    const char* name = hookName(pcStarterPartyName, team, EXT_PARTNER_NAME_MAX);
    if (!name) return 0;
    ChunkWriter w;
    w.u32(EXT_CHUNK_VERSION);
    w.name(name);
    return w.finish(out, cap);
}

// Puts the team's current number into the block, or -1 when its name is unknown or the chunk does
// not read. Returns 1 if the word changed, 0 if not, -1 for damage.
int pcExtStateRemapTeam(uint8_t* game, size_t length, const uint8_t* chunk, size_t chunkLen) {
    if (!game || length < GAME_SAVED_SIZE || !present(chunk, chunkLen)) return 0;
    ChunkReader r{chunk, chunkLen, 0, false};
    char name[EXT_PARTNER_NAME_MAX + 1];
    // The tests stop at the first failure, which can leave name unset; the messages below use it
    // only when ok is true.
    bool ok = chunkLen >= 8 && r.u32() == EXT_CHUNK_VERSION && r.name(name, EXT_PARTNER_NAME_MAX);
    int32_t team = ok ? pcStarterPartyFind(name) : -1;
    if (!ok) plogLine(kLogSaves, "the team section of the save is damaged; the game keeps no starter team\n");
    else if (team < 0)
        plogLine(kLogSaves, "starter team \"%s\" is not defined by any installed mod; the game keeps no starter team\n", name);
    uint8_t* at = game + GB_STARTER_TEAM;
    bool changed = int32_t(leU32(at)) != team;
    if (changed) {
        leSet32(at, uint32_t(team));
        extSealBlock(game);
    }
    return ok ? (changed ? 1 : 0) : -1;
}

size_t pcExtStateEncodeIcons(const uint8_t* info, size_t length, uint8_t* out, size_t cap) {
    if (!info || length < EXT_INFO_BYTES) return 0;
    ChunkWriter w;
    w.u32(EXT_CHUNK_VERSION);
    w.u32(0);
    uint32_t count = 0;
    for (int s = 0; s < 3; s++)
        for (int j = 0; j < 3; j++) {
            // Compared before subtracting: a summary read from a save may hold any value.
            int32_t value = int32_t(leU32(infoPartner(const_cast<uint8_t*>(info), s, j)));
            // The words hold partner number plus 3. With eight disc partners, 3 to 10 are the
            // disc's, and 11 (partner 8) is the first that needs a record.
            if (value < GAME_DISC_PARTNERS + 3 || value - 3 >= pcPartnerCount()) continue;
            int32_t p = value - 3;
            const char* name = hookName(pcPartnerName, p, EXT_PARTNER_NAME_MAX);
            if (!name) continue;
            w.u8(uint32_t(s));
            w.u8(uint32_t(j));
            // The art number is saved so that a load without the mod still has a picture to show.
            w.u8(uint32_t(pcPartnerArt(p)));
            w.name(name);
            count++;
        }
    if (w.failed || !count) return 0;
    leSet32(w.buf + 4, count);
    return w.finish(out, cap);
}

// Returns how many icons fell back to their art, or -1 when the head does not read. A damaged
// record merely ends the list, and the icons before it are still used.
int pcExtStateRemapIcons(uint8_t* info, size_t length, const uint8_t* chunk, size_t chunkLen) {
    if (!info || length < EXT_INFO_BYTES || !present(chunk, chunkLen)) return 0;
    ChunkReader r{chunk, chunkLen, 0, false};
    uint32_t count = 0;
    if (!head(r, &count)) return -1;
    struct Icon {
        uint32_t s, j, art;
        char name[EXT_PARTNER_NAME_MAX + 1];
    };
    std::vector<Icon> icons;
    // The second bound keeps a huge count in the chunk from driving the loop past the nine
    // possible icons.
    for (uint32_t i = 0; i < count && i < ICON_RECORDS_MAX; i++) {
        Icon ic;
        ic.s = r.u8();
        ic.j = r.u8();
        ic.art = r.u8();
        if (!r.name(ic.name, EXT_PARTNER_NAME_MAX)) break;
        // The art may be used as a disc partner number below, so it has to stay within 0 to 7.
        if (ic.art > 7) ic.art = 0;
        icons.push_back(ic);
    }
    int fallbacks = 0;
    bool changed = false;
    for (int s = 0; s < 3; s++)
        for (int j = 0; j < 3; j++) {
            uint8_t* at = infoPartner(info, s, j);
            int32_t value = int32_t(leU32(at));
            // Up to 10 the word is empty or names a disc partner, which needs no translation.
            if (value <= 3 + 7) continue;
            for (const Icon& ic : icons) {
                if (ic.s != uint32_t(s) || ic.j != uint32_t(j)) continue;
                int32_t p = pcPartnerFind(ic.name);
                // If the partner is now number 9 the word becomes 12; if it is missing and its art
                // is 2, the word becomes 5.
                int32_t now = p >= 0 ? p + 3 : int32_t(ic.art) + 3;
                if (p < 0) fallbacks++;
                if (now != value) {
                    leSet32(at, uint32_t(now));
                    changed = true;
                }
                // The first record for a position wins, and later duplicates are ignored.
                break;
            }
        }
    if (changed) {
        uint8_t x = 0;
        // The checksum in byte 0 is the XOR of the bytes from 4 on; bytes 1 to 3 do not enter it.
        for (int i = 4; i < EXT_INFO_BYTES; i++) x ^= info[i];
        info[0] = x;
    }
    if (fallbacks)
        plogLine(kLogSaves, "%d partner icon(s) of the card screen name a partner no installed mod defines; the stand-in's art is shown\n",
                 fallbacks);
    return fallbacks;
}
