// Per-partner stores that grow with the partner table: entries beyond the
// record's 44, extended evolution lists, and the lab's partner buffer.
#include "pc/partner_registry.h"

#include "pc/log_channels.h"
#include "pc/plog.h"

#include <cstdlib>
#include <cstring>

namespace {

// Zeroed means empty. For a disc partner, rules holds a copy of its EVOLUTION_DISC_RULES original
// rules followed by the added ones, and added counts just the latter.
struct PartnerStore {
    PartnerEntry* extra;
    int32_t extraCount;
    PcEvolution* rules;  // the extended list, null when there is none
    int32_t added;       // rules added to it
};

PartnerStore* gStores;
int32_t gStoreCount;
PartnerEntry gEntryScratch;
bool gEntryWarned;
const PcEvolution* gOriginal;
// Gives partners without any list a non-null pointer; pcEvolutionCount reports 0 for them.
const PcEvolution gEmptyList[1] = {};

int32_t gLabFixed[GAME_DISC_PARTNERS + 1];
int32_t* gLab = gLabFixed;
int32_t gLabSize = GAME_DISC_PARTNERS + 1;

bool inTable(int32_t partner) { return partner >= 0 && partner < pcPartnerCount(); }

// The store of a partner of the table, growing the stores to the partner count.
PartnerStore* storeFor(int32_t partner) {
    if (!inTable(partner)) return nullptr;
    // Grows to the whole partner count at once, so further calls need no realloc until more
    // partners are registered. Store pointers obtained earlier are stale after that.
    if (partner >= gStoreCount) {
        int32_t n = pcPartnerCount() > GAME_DISC_PARTNERS ? pcPartnerCount() : GAME_DISC_PARTNERS;
        PartnerStore* grown = static_cast<PartnerStore*>(realloc(gStores, (size_t)n * sizeof(PartnerStore)));
        if (!grown) return nullptr;
        // realloc leaves the new tail unset, and dropStore would otherwise free garbage pointers.
        memset(grown + gStoreCount, 0, (size_t)(n - gStoreCount) * sizeof(PartnerStore));
        gStores = grown;
        gStoreCount = n;
    }
    return &gStores[partner];
}

// Looks up without allocating. Stores can outnumber partners after an unregister, hence the second
// check against the table.
const PartnerStore* storeIf(int32_t partner) {
    return partner >= 0 && partner < gStoreCount && inTable(partner) ? &gStores[partner] : nullptr;
}

void dropStore(PartnerStore* s, bool entries, bool rules) {
    if (entries) {
        free(s->extra);
        s->extra = nullptr;
        s->extraCount = 0;
    }
    if (rules) {
        free(s->rules);
        s->rules = nullptr;
        s->added = 0;
    }
}

}  // namespace

int32_t pcPartnerEntryLimit(int32_t partner) {
    const PartnerStore* s = storeIf(partner);
    return PARTNER_ENTRY_COUNT + (s ? s->extraCount : 0);
}

// Low indices come from stats, higher ones from the partner's store: with 44 entries in the
// record, index 45 is extra[1]. A pointer into the store goes stale when pcPartnerEntryGrow
// enlarges it.
PartnerEntry* pcPartnerEntryRef(PartnerStats* stats, int32_t partner, int32_t index) {
    if (index >= 0 && index < PARTNER_ENTRY_COUNT && stats) return &stats->entries[index];
    const PartnerStore* s = storeIf(partner);
    if (s && index >= PARTNER_ENTRY_COUNT && index < PARTNER_ENTRY_COUNT + s->extraCount)
        return &s->extra[index - PARTNER_ENTRY_COUNT];
    if (!gEntryWarned) {
        gEntryWarned = true;
        plogLine(kLogState,
                 "partner entries: entry %d of partner %d is outside 0..%d; reads give zeros, writes are dropped "
                 "(logged once)\n",
                 index, partner, pcPartnerEntryLimit(partner) - 1);
    }
    // Cleared on each use, so a value written through an earlier out-of-range reference is not
    // read back.
    memset(&gEntryScratch, 0, sizeof gEntryScratch);
    return &gEntryScratch;
}

// Appends one zeroed entry and returns its index, or -1 at the limit, for an unknown partner or
// when memory runs out. With 44 entries in the record, the first call returns 44 and the next 45.
int32_t pcPartnerEntryGrow(int32_t partner) {
    if (pcPartnerEntryLimit(partner) >= PARTNER_ENTRY_MAX) return -1;
    PartnerStore* s = storeFor(partner);
    if (!s) return -1;
    PartnerEntry* grown = static_cast<PartnerEntry*>(realloc(s->extra, (size_t)(s->extraCount + 1) * sizeof(PartnerEntry)));
    if (!grown) return -1;
    memset(&grown[s->extraCount], 0, sizeof(PartnerEntry));
    s->extra = grown;
    return PARTNER_ENTRY_COUNT + s->extraCount++;
}

// Leaves the evolution rules alone; pcEvolutionReset is the counterpart that keeps the entries.
// Also lets the out-of-range warning be logged again.
void pcPartnerEntriesReset() {
    for (int32_t i = 0; i < gStoreCount; i++) dropStore(&gStores[i], true, false);
    gEntryWarned = false;
}

void pcPartnerStoresDropAdded() {
    for (int32_t i = GAME_DISC_PARTNERS; i < gStoreCount; i++) dropStore(&gStores[i], true, true);
}

// Keeps the pointer without copying, so the lists must stay alive while disc partners may still be
// extended. They are laid out in partner order, EVOLUTION_DISC_RULES to each.
void pcEvolutionSetOriginal(const PcEvolution* lists) { gOriginal = lists; }

int32_t pcEvolutionCount(int32_t partner) {
    if (partner < 0) return 0;
    const PartnerStore* s = storeIf(partner);
    int32_t added = s ? s->added : 0;
    return partner < GAME_DISC_PARTNERS ? EVOLUTION_DISC_RULES + added : added;
}

// original is handed back as it is for a disc partner with no added rules, so the caller passes
// that partner's own list.
const PcEvolution* pcEvolutionList(int32_t partner, const PcEvolution* original) {
    const PartnerStore* s = storeIf(partner);
    if (s && s->rules) return s->rules;
    if (partner >= 0 && partner < GAME_DISC_PARTNERS) return original;
    return gEmptyList;
}

// Returns the position of the new rule in the partner's list. For an added partner the first rule
// gets 0; for a disc partner it gets EVOLUTION_DISC_RULES, after the originals. A disc partner
// cannot be extended before pcEvolutionSetOriginal.
int32_t pcEvolutionExtend(int32_t partner, const PcEvolution* rule) {
    bool disc = partner >= 0 && partner < GAME_DISC_PARTNERS;
    if (!rule || !inTable(partner) || (disc && !gOriginal)) return -1;
    PartnerStore* s = storeFor(partner);
    if (!s) return -1;
    int32_t have = disc ? EVOLUTION_DISC_RULES + s->added : s->added;
    PcEvolution* grown = static_cast<PcEvolution*>(realloc(s->rules, (size_t)(have + 1) * sizeof(PcEvolution)));
    if (!grown) return -1;
    // Only the first extension copies the originals; later ones find them already at the front of
    // the list.
    if (disc && !s->rules) memcpy(grown, gOriginal + partner * EVOLUTION_DISC_RULES, EVOLUTION_DISC_RULES * sizeof(PcEvolution));
    grown[have] = *rule;
    s->rules = grown;
    s->added++;
    return have;
}

void pcEvolutionReset() {
    for (int32_t i = 0; i < gStoreCount; i++) dropStore(&gStores[i], false, true);
}

// Returns a buffer with one slot more than there are partners and stores its size in room. It
// never shrinks, and growing it makes the earlier pointer stale.
int32_t* pcLabPartnerBuffer(int32_t* room) {
    int32_t need = pcPartnerCount() + 1;
    *room = gLabSize;
    if (need <= gLabSize) return gLab;
    int32_t* grown = static_cast<int32_t*>(calloc((size_t)need, sizeof(int32_t)));
    // On failure the old, smaller buffer is returned and room still holds its size, so callers
    // must go by room and not by the partner count.
    if (!grown) return gLab;
    memcpy(grown, gLab, (size_t)gLabSize * sizeof(int32_t));
    // The first buffer is static and must not be freed.
    if (gLab != gLabFixed) free(gLab);
    gLab = grown;
    gLabSize = need;
    *room = need;
    return gLab;
}
