// Held counts of items and cards beyond the game's own, their base links and
// name hooks, and the reset of a loaded game's extended state.
#include "pc/ext_tables.h"

#include "engine/game_state.h"
#include "pc/partner_registry.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/mod_vars.h"

#include <cstdlib>
#include <cstring>

namespace {

// Both arrays are indexed by id - EXT_ITEM_FIRST and share one length, gItemCapacity -
// EXT_ITEM_FIRST. They stay null until the first reference to an added id.
int8_t* gExtCounts;
int8_t* gExtEquipped;
// One past the highest item id that has storage, not a byte count. EXT_ITEM_FIRST means that no
// added id has storage yet.
int32_t gItemCapacity = EXT_ITEM_FIRST;
int8_t gItemScratch;
bool gItemWarned;
const int32_t* gItemBases;
int32_t gItemBaseCount;
PcExtNameOf gItemNameOf;
PcExtIdOf gItemIdOf;

int8_t gCardCounts[EXT_CARD_ADDED_MAX];
uint8_t gCardSeen[EXT_CARD_ADDED_MAX];
int32_t gCardAdded;
int8_t gCardCountScratch;
uint8_t gCardSeenScratch;
bool gCardWarned;
int16_t gCardFallback[EXT_CARD_DECK];
PcExtNameOf gCardNameOf;
PcExtIdOf gCardIdOf;

int8_t* itemScratch(const char* what, int32_t id) {
    if (!gItemWarned) {
        gItemWarned = true;
        plogLine(kLogState, "%s: item id %d is outside 0..%d; reads give 0, writes are dropped (logged once)\n", what,
                 id, EXT_ITEM_MAX_ID);
    }
    // Cleared on every call, because an earlier caller may have written through the shared pointer
    // and the next read must still give 0.
    gItemScratch = 0;
    return &gItemScratch;
}

// Grows both arrays so that `id` fits: the first growth covers 64 added ids,
// later ones double. A failed allocation keeps the old capacity.
void growItems(int32_t id) {
    // From the starting capacity, id 410 gives 467, so 64 bytes per array; id 470 does not fit in
    // 467 and doubles it to 934, subject to the cap below.
    int32_t cap = gItemCapacity <= 466 ? 467 : gItemCapacity;
    while (cap <= id) cap *= 2;
    if (cap > EXT_ITEM_CAPACITY_MAX) cap = EXT_ITEM_CAPACITY_MAX;
    size_t n = (size_t)(cap - EXT_ITEM_FIRST);
    int8_t* counts = static_cast<int8_t*>(realloc(gExtCounts, n));
    if (!counts) return;
    // Stored at once, since realloc may already have released the old block. If the second realloc
    // then fails, this array is merely longer than gItemCapacity says, and the next growth resizes
    // it again.
    gExtCounts = counts;
    int8_t* equipped = static_cast<int8_t*>(realloc(gExtEquipped, n));
    if (!equipped) return;
    gExtEquipped = equipped;
    // Only the new tail is zeroed, so counts already held survive. The capacity is raised last,
    // when both arrays have the full length.
    size_t old = (size_t)(gItemCapacity - EXT_ITEM_FIRST);
    memset(gExtCounts + old, 0, n - old);
    memset(gExtEquipped + old, 0, n - old);
    gItemCapacity = cap;
}

// `extra` is the address of the array pointer because growItems may move the array; it is read
// only after the growth. For the same reason a pointer returned for an added id holds only until
// the next growth or pcExtStateReset. Even a plain read of a new id can grow the arrays.
int8_t* itemRef(const char* what, int8_t* game, int8_t* const* extra, int32_t id) {
    if (id >= 0 && id < EXT_ITEM_FIRST) return &game[id];
    if (id < EXT_ITEM_FIRST || id > EXT_ITEM_MAX_ID) return itemScratch(what, id);
    if (id >= gItemCapacity) growItems(id);
    // Still true after a failed allocation; the caller then gets the scratch byte instead of an
    // address past the end.
    if (id >= gItemCapacity) return itemScratch(what, id);
    return &(*extra)[id - EXT_ITEM_FIRST];
}

bool cardOutside(int32_t id) {
    if (id >= 0 && id <= EXT_CARD_MAX_ID) return false;
    if (!gCardWarned) {
        gCardWarned = true;
        plogLine(kLogState, "card id %d is outside 0..%d; reads give 0, writes are dropped (logged once)\n", id,
                 EXT_CARD_MAX_ID);
    }
    return true;
}

}  // namespace

int8_t* pcItemCountRef(int32_t id) { return itemRef("items", GAME.itemsCard, &gExtCounts, id); }
int8_t* pcItemEquippedRef(int32_t id) { return itemRef("equippedItems", GAME.equippedItemsCard, &gExtEquipped, id); }
int32_t pcExtItemCapacity() { return gItemCapacity; }

// Keeps the pointer without copying, so the array must outlive its use here. A null array or a
// negative count becomes 0 links.
void pcExtStateSetItemBases(const int32_t* bases, int32_t count) {
    gItemBases = bases;
    gItemBaseCount = bases && count > 0 ? count : 0;
}

// Walks links until an id below `first` is reached. With first 403 and bases {17, 403}, id 404
// goes to 403 and then to 17. An id already below `first` comes back unchanged; a link outside the
// array gives -1.
int32_t pcExtFollowBases(int32_t id, int32_t first, const int32_t* bases, int32_t count) {
    int32_t cur = id;
    for (int hops = 0; cur >= first; hops++) {
        int32_t index = cur - first;
        // The hop limit ends a chain that loops back on itself.
        if (hops == EXT_BASE_HOPS || index >= count) return -1;
        cur = bases[index];
    }
    return cur;
}

int32_t pcItemBase(int32_t id) {
    int32_t base = pcExtFollowBases(id, EXT_ITEM_FIRST, gItemBases, gItemBaseCount);
    // An added item whose chain breaks counts as its own base, so callers get the id back rather
    // than -1.
    return base < 0 && id >= EXT_ITEM_FIRST ? id : base;
}

void pcItemScriptLog(int32_t item, int32_t effect, int32_t sound) {
    if (!plogOn(kLogItems, PLOG_MODS)) return;
    plogLine(kLogItems, "battle item %d (base %d): script effect 0x%X sound 0x%X\n", item, pcItemBase(item),
             (unsigned)effect, (unsigned)sound);
}

void pcExtStateSetNameHooks(PcExtNameOf nameOf, PcExtIdOf idOf) {
    gItemNameOf = nameOf;
    gItemIdOf = idOf;
}
PcExtNameOf pcExtItemNameOf() { return gItemNameOf; }
PcExtIdOf pcExtItemIdOf() { return gItemIdOf; }

// Accepts each id up to EXT_CARD_MAX_ID, whatever gCardAdded says: the arrays have a fixed size,
// and the added count only moves the total.
int8_t* pcCardCountRef(int32_t id) {
    if (cardOutside(id)) {
        gCardCountScratch = 0;
        return &gCardCountScratch;
    }
    return id < EXT_CARD_FIRST ? &GAME.cardsCard[id] : &gCardCounts[id - EXT_CARD_FIRST];
}

uint8_t* pcCardSeenRef(int32_t id) {
    if (cardOutside(id)) {
        gCardSeenScratch = 0;
        return &gCardSeenScratch;
    }
    return id < EXT_CARD_FIRST ? &GAME.cardsSeenCard[id] : &gCardSeen[id - EXT_CARD_FIRST];
}

// Ids 315 and 316 are not cards, so the album stops at 315 until cards are added.
int32_t pcCardTotal() { return gCardAdded == 0 ? 315 : EXT_CARD_FIRST + gCardAdded; }
int32_t pcExtCardCount() { return gCardAdded; }

void pcExtStateSetCardCount(int32_t count) {
    gCardAdded = count < 0 ? 0 : count > EXT_CARD_ADDED_MAX ? EXT_CARD_ADDED_MAX : count;
}

void pcExtStateSetCardHooks(PcExtNameOf nameOf, PcExtIdOf idOf) {
    gCardNameOf = nameOf;
    gCardIdOf = idOf;
}
PcExtNameOf pcExtCardNameOf() { return gCardNameOf; }
PcExtIdOf pcExtCardIdOf() { return gCardIdOf; }

// Copies EXT_CARD_DECK entries, so the caller may release its deck afterwards; null clears the
// stored one.
void pcExtStateSetCardFallback(const int16_t* deck) {
    if (deck)
        memcpy(gCardFallback, deck, sizeof gCardFallback);
    else
        memset(gCardFallback, 0, sizeof gCardFallback);
}
const int16_t* pcExtCardFallback() { return gCardFallback; }

// Clears what belongs to one loaded game and rearms the one-time warnings. Base links, hooks, the
// added card count and the fallback deck stay as set.
void pcExtStateReset() {
    free(gExtCounts);
    free(gExtEquipped);
    gExtCounts = nullptr;
    gExtEquipped = nullptr;
    // Must go back together with the null pointers; with the old capacity itemRef would skip
    // growItems and index a null array.
    gItemCapacity = EXT_ITEM_FIRST;
    gItemWarned = false;
    pcExtTechRearm();
    pcPartnerEntriesReset();
    memset(gCardCounts, 0, sizeof gCardCounts);
    memset(gCardSeen, 0, sizeof gCardSeen);
    gCardWarned = false;
    pcExtVarsReset();
}

// Gives expRate * (level^3 + 5 * level - 6) / 10 plus the tier's amount, or -1 for a level outside
// 2..99 or a null table. `tierExp` needs four entries. Level 10 at rate 20: 1044 * 20 = 20880, /
// 10 = 2088, plus tierExp[1].
int32_t pcLevelExpToExceed(int32_t level, int32_t expRate, const int32_t* tierExp) {
    if (level < 2 || level > 99 || !tierExp) return -1;
    int tier = level < 5 ? 0 : level < 20 ? 1 : level < 40 ? 2 : 3;
    // 32-bit signed arithmetic, wrapping as the console's did.
    uint32_t l = (uint32_t)level;
    // The product is formed unsigned, where wrapping is defined, and turned signed before the
    // division, so a wrapped value divides as a negative number.
    int32_t grown = (int32_t)((uint32_t)expRate * (l * (l * l + 5) - 6));
    return (int32_t)((uint32_t)(grown / 10) + (uint32_t)tierExp[tier]);
}
