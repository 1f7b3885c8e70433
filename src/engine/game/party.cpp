// The party, cards and the partners' entries and slots.
#include "engine/items.h"
#include "engine/party.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"

#include <cstring>

namespace {

// Entry ids below FORM_ID_MIN are passed over by searches and listings, and an id of 0 marks a
// free entry.
enum { FORM_ID_MIN = 3, CARD_COUNT_MAX = 9, TWO_SLOT_KIND = 7 };

// Also turns away the -1 of an empty party place.
bool inTable(int32_t partner) { return partner >= 0 && partner < pcPartnerCount(); }

// Checks nothing itself, so the partner must have passed inTable and the index must lie below the
// partner's entry limit.
PartnerEntry* entryAt(int32_t partner, int32_t index) {
    return pcPartnerEntryRef(&pcPartners[partner].info, partner, index);
}

}  // namespace

// A card listed several times is given that often: 230 stands here three times, so its count rises
// by 3.
const int16_t STARTER_DECK[STARTER_DECK_SIZE] = {24,  24,  24,  45,  45,  50,  59,  60,  95,  99,
                                                 100, 100, 102, 122, 138, 141, 141, 143, 145, 181,
                                                 184, 185, 185, 188, 221, 224, 228, 230, 230, 230,
                                                 267, 268, 268, 270, 274, 303, 313, 314, 314, 314};

int32_t getPartyMember(int32_t place) { return place >= 0 && place < 3 ? GAME.party[place] : -1; }

void setParty(int32_t team) {
    const int32_t* members = pcStarterParty(team);
    for (int k = 0; k < 3; k++) {
        int32_t p = members[k];
        GAME.party[k] = inTable(p) ? p : -1;
        // Stores the index plus 3, so partner 0 gets 3, and getPartyPartner takes the 3 off again.
        // Members of an earlier team keep their value.
        if (inTable(p)) pcPartners[p].unlocked = p + 3;
    }
    GAME.partySet = team;
}

int32_t getPartyPartner(int32_t place) {
    int32_t member = getPartyMember(place);
    return inTable(member) ? pcPartners[member].unlocked - 3 : -1;
}

// The sum is formed in 32 bits and limited to 0 to 9 before it is narrowed: 8 held plus 3 gives 9,
// and 2 held minus 5 gives 0. The card is marked as seen whatever the count.
void addCards(int32_t card, int32_t count) {
    *pcCardSeenRef(card) = 1;
    int8_t* held = pcCardCountRef(card);
    int32_t total = *held + count;
    *held = (int8_t)(total > CARD_COUNT_MAX ? CARD_COUNT_MAX : total < 0 ? 0 : total);
}

// Adds to the cards already held, so the counts match the deck only if they start at 0.
void giveStarterDeck() {
    for (int16_t card : STARTER_DECK) GAME.funcs.addCards(card, 1);
    for (Deck& deck : GAME.decks) memcpy(deck.cards, STARTER_DECK, sizeof deck.cards);
}

// Returns the entry's index or -1. Ids below 3 are not found, so a search for 0 does not hit a
// free entry.
int32_t findPartnerEntry(int32_t partner, int32_t id) {
    if (!inTable(partner)) return -1;
    int32_t limit = pcPartnerEntryLimit(partner);
    for (int32_t i = 0; i < limit; i++) {
        int16_t have = entryAt(partner, i)->id;
        if (have >= FORM_ID_MIN && have == id) return i;
    }
    return -1;
}

// Closes gaps: slots 5, -1, 7 with both entries present come out as 5, 7, -1 and a count of 2. All
// three places of out are written, even for a partner outside the table.
int32_t getPartnerSlots(int32_t partner, int32_t* out) {
    int32_t n = 0;
    for (int k = 0; inTable(partner) && k < 3; k++) {
        int16_t id = pcPartners[partner].info.slots[k];
        if (id >= FORM_ID_MIN && findPartnerEntry(partner, id) >= 0) out[n++] = id;
    }
    for (int k = n; k < 3; k++) out[k] = -1;
    return n;
}

// Keeps each id in its position, and stores -1 for an id the partner has no entry for.
void setPartnerSlots(int32_t partner, int32_t a, int32_t b, int32_t c) {
    if (!inTable(partner)) return;
    const int32_t ids[3] = {a, b, c};
    for (int k = 0; k < 3; k++)
        pcPartners[partner].info.slots[k] = (int16_t)(findPartnerEntry(partner, ids[k]) >= 0 ? ids[k] : -1);
}

// Fills the unused rest of out with 0, so it must have room for PARTNER_LIST_MAX ids.
int32_t listPartnerEntries(int32_t partner, int32_t* out) {
    int32_t n = 0;
    int32_t limit = inTable(partner) ? pcPartnerEntryLimit(partner) : 0;
    for (int32_t i = 0; i < limit && n < PARTNER_LIST_MAX; i++) {
        int16_t id = entryAt(partner, i)->id;
        if (id >= FORM_ID_MIN) out[n++] = id;
    }
    for (int32_t i = n; i < PARTNER_LIST_MAX; i++) out[i] = 0;
    return n;
}

// Returns 1 only when an entry was added. A free entry is used first, and the table grows only
// when there is none; a negative index from the growth means failure.
int32_t addPartnerEntry(int32_t partner, int32_t id) {
    if (!inTable(partner) || findPartnerEntry(partner, id) >= 0) return 0;
    int32_t limit = pcPartnerEntryLimit(partner);
    int32_t index = 0;
    while (index < limit && entryAt(partner, index)->id != 0) index++;
    if (index == limit) index = pcPartnerEntryGrow(partner);
    if (index < 0) return 0;
    // Fetched by index after any growth, so no earlier pointer has to stay valid. Only id and
    // level are set below.
    PartnerEntry* entry = entryAt(partner, index);
    entry->id = (int16_t)id;
    entry->level = 1;
    return 1;
}

int32_t getPartnerEntry(int32_t partner, int32_t id, PartnerEntry* out) {
    int32_t index = findPartnerEntry(partner, id);
    if (index >= 0 && out) *out = *entryAt(partner, index);
    return index;
}

// Replaces the whole entry, id included, so an input with another id makes the entry unfindable
// under the old one.
int32_t setPartnerEntry(int32_t partner, int32_t id, const PartnerEntry* in) {
    int32_t index = findPartnerEntry(partner, id);
    if (index >= 0 && in) *entryAt(partner, index) = *in;
    return index;
}

// Does not return null: a partner outside the table gets one shared block, zeroed at each such
// call, so writes to it do not last.
PartnerStats* getPartnerStats(int32_t partner) {
    if (inTable(partner)) return &pcPartners[partner].info;
    static PartnerStats scratch;
    memset(&scratch, 0, sizeof scratch);
    return &scratch;
}

// An item of the kind that fills slots 2 and 3 leaves both when taken off.
int32_t unequipItem(int32_t partner, int32_t item) {
    if (!inTable(partner)) return 0;
    int16_t* equip = pcPartners[partner].info.equip;
    for (int s = 0; s < 6; s++) {
        if (equip[s] != item) continue;
        // An item without an equipment record has no head and clears just the slot it was found
        // in.
        const EquipHead* head = itemEquipHead(ITEM_FUNCS.get(item));
        if (head && head->kind == TWO_SLOT_KIND)
            equip[2] = equip[3] = 0;
        else
            equip[s] = 0;
        return 1;
    }
    return 0;
}
