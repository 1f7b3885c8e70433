// The partner table: registration by name, art and equipment borrowed from a
// disc partner, and the copies between the table and the game state.
#include "pc/partner_registry.h"

#include "menus/field_menu.h"

#include "pc/log_channels.h"
#include "pc/plog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One entry per partner, kept parallel to pcPartners and pcPartnerRows under the same index. The
// allow and deny lists are heap arrays that the entry owns, and clearMeta frees them. An all-zero
// entry is a valid empty one: no name, no sprite, no lists, no set.
struct PartnerMeta {
    char name[PARTNER_NAME_MAX + 1];
    char sprite[PARTNER_SPRITE_MAX + 1];
    int32_t iconBase;
    int32_t equipLike;
    int32_t* allow;
    int32_t allowCount;
    int32_t* deny;
    int32_t denyCount;
    int32_t hasSet;
    int32_t setItem[4];
    int32_t setBonus[6];
};

// The table starts in these static arrays and moves to the heap when it first outgrows them, so
// code must go through pcPartners, pcPartnerRows and gMeta rather than name these arrays directly.
Partner gDiscRecords[GAME_DISC_PARTNERS];
int32_t gDiscRows[GAME_DISC_PARTNERS] = {0, 1, 2, 3, 4, 5, 6, 7};
PartnerMeta gDiscMeta[GAME_DISC_PARTNERS];
PartnerMeta* gMeta = gDiscMeta;
int32_t gPartnerCount = GAME_DISC_PARTNERS;
int32_t gCapacity = GAME_DISC_PARTNERS;

// Records waiting for the next pcPartnersImport; null with a count of 0 when nothing is staged.
Partner* gStaged;
int32_t gStagedCount;
Partner gSavedScratch;

bool isAdded(int32_t partner) { return partner >= GAME_DISC_PARTNERS && partner < gPartnerCount; }
bool isDisc(int32_t p) { return p >= 0 && p < GAME_DISC_PARTNERS; }

// Fills only names that are still empty, so repeated calls are cheap. pcPartnerRegister gets here
// through pcPartnerFind before it grows the table, so the names are already set when reserve
// copies the entries.
void nameDiscPartners() {
    for (int i = 0; i < GAME_DISC_PARTNERS; i++)
        if (!gDiscMeta[i].name[0]) snprintf(gDiscMeta[i].name, sizeof gDiscMeta[i].name, "qzk:partner/%d", i);
}

void clearMeta(PartnerMeta* m) {
    free(m->allow);
    free(m->deny);
    memset(m, 0, sizeof *m);
}

// Moves the three arrays to heap arrays of `cap` entries.
bool reserve(int32_t cap) {
    Partner* records = static_cast<Partner*>(calloc((size_t)cap, sizeof(Partner)));
    int32_t* rows = static_cast<int32_t*>(calloc((size_t)cap, sizeof(int32_t)));
    PartnerMeta* meta = static_cast<PartnerMeta*>(calloc((size_t)cap, sizeof(PartnerMeta)));
    // free accepts null, so a partial failure needs no separate cases, and the current tables stay
    // in use untouched.
    if (!records || !rows || !meta) {
        free(records);
        free(rows);
        free(meta);
        return false;
    }
    memcpy(records, pcPartners, (size_t)gPartnerCount * sizeof(Partner));
    memcpy(rows, pcPartnerRows, (size_t)gPartnerCount * sizeof(int32_t));
    // A shallow copy: ownership of the allow and deny lists passes to the new array. That is why
    // the old array is released with plain free below and not with clearMeta.
    memcpy(meta, gMeta, (size_t)gPartnerCount * sizeof(PartnerMeta));
    // The three arrays always move together, so testing one pointer tells whether all of them are
    // on the heap. The static ones must not be freed.
    if (pcPartners != gDiscRecords) {
        free(pcPartners);
        free(pcPartnerRows);
        free(gMeta);
    }
    pcPartners = records;
    pcPartnerRows = rows;
    gMeta = meta;
    gCapacity = cap;
    return true;
}

bool listed(const int32_t* list, int32_t count, int32_t item) {
    for (int32_t i = 0; i < count; i++)
        if (list[i] == item) return true;
    return false;
}

// The shift needs a partner below 32. Callers pass a disc index, either the partner's own or its
// equipLike. For mask 5, partners 0 and 2 give true and partner 1 gives false.
bool maskBit(int32_t mask, int32_t partner) { return ((uint32_t)mask >> partner) & 1u; }

}  // namespace

const uint8_t STARTER_PARTIES[STARTER_DISC_TEAMS][3] = {{0, 6, 7}, {2, 3, 6}, {1, 5, 7}};

Partner* pcPartners = gDiscRecords;
int32_t* pcPartnerRows = gDiscRows;

int32_t pcPartnerCount() { return gPartnerCount; }

// Returns the index of the first new partner, the present count if the table is already large
// enough, or -1 on failure. Growth may replace all three arrays, so pointers into them must be
// fetched again afterwards.
int32_t pcPartnersGrow(int32_t count) {
    if (count <= gPartnerCount) return gPartnerCount;
    if (count > PARTNER_MAX) return -1;
    if (count > gCapacity) {
        // At least doubles the capacity, so single registrations rarely reallocate: with a
        // capacity of 8, a count of 9 asks for 16. Capping at PARTNER_MAX still leaves room, since
        // count was checked against it.
        int32_t cap = count > 2 * gCapacity ? count : 2 * gCapacity;
        if (!reserve(cap < PARTNER_MAX ? cap : PARTNER_MAX)) return -1;
    }
    int32_t first = gPartnerCount;
    // Slots are cleared here even though reserve zeroes fresh memory, because pcPartnersUnregister
    // lowers the count without shrinking the arrays and its slots are used again. A row of -1
    // stands until one is set.
    for (int32_t i = first; i < count; i++) {
        memset(&pcPartners[i], 0, sizeof(Partner));
        pcPartnerRows[i] = -1;
        memset(&gMeta[i], 0, sizeof(PartnerMeta));
    }
    gPartnerCount = count;
    return first;
}

// Registering a known name returns the existing index. For an added partner that only replaces the
// row, keeping its art, equipment and sprite settings; for a disc partner it changes nothing.
int32_t pcPartnerRegister(const char* name, int32_t firstFormRow) {
    if (!name || !name[0] || strlen(name) > PARTNER_NAME_MAX) return -1;
    int32_t index = pcPartnerFind(name);
    if (index < 0) {
        // pcPartnersGrow would refuse this too, but without a log line.
        if (gPartnerCount >= PARTNER_MAX) {
            plogLine(kLogState, "partner \"%s\": no room for another partner (limit %d)\n", name, PARTNER_MAX);
            return -1;
        }
        index = pcPartnersGrow(gPartnerCount + 1);
        if (index < 0) return -1;
        // Taken only after the growth, which may have moved gMeta.
        PartnerMeta& m = gMeta[index];
        strcpy(m.name, name);
        // A first row that is itself a disc index also picks the art and equipment donor: row 3
        // borrows from partner 3, while row 20 falls back to partner 0.
        m.iconBase = isDisc(firstFormRow) ? firstFormRow : 0;
        m.equipLike = m.iconBase;
    }
    if (isAdded(index)) pcPartnerRows[index] = firstFormRow;
    return index;
}

void pcPartnerSetRow(int32_t partner, int32_t row) {
    if (isAdded(partner)) pcPartnerRows[partner] = row;
}

int32_t pcPartnerFind(const char* name) {
    if (!name) return -1;
    nameDiscPartners();
    for (int32_t i = 0; i < gPartnerCount; i++)
        if (strcmp(gMeta[i].name, name) == 0) return i;
    return -1;
}

// The pointer leads into the table, so it lasts only until the table grows or the partner is
// unregistered.
const char* pcPartnerName(int32_t partner) {
    if (partner < 0 || partner >= gPartnerCount) return nullptr;
    nameDiscPartners();
    return gMeta[partner].name[0] ? gMeta[partner].name : nullptr;
}

void pcPartnerSetIconBase(int32_t partner, int32_t base) {
    if (isAdded(partner) && isDisc(base)) gMeta[partner].iconBase = base;
}

void pcPartnerSetEquipLike(int32_t partner, int32_t like) {
    if (isAdded(partner) && isDisc(like)) gMeta[partner].equipLike = like;
}

void pcPartnerSetSprite(int32_t partner, const char* name) {
    if (!isAdded(partner) || !name || strlen(name) > PARTNER_SPRITE_MAX) return;
    strcpy(gMeta[partner].sprite, name);
}

const char* pcPartnerSpriteName(int32_t partner) {
    if (!isAdded(partner) || !gMeta[partner].sprite[0]) return nullptr;
    return gMeta[partner].sprite;
}

// The result is a disc index for any input, with 0 for unknown partners. pcPartnerAnim relies on
// this to index its table without a check of its own.
int32_t pcPartnerIconBase(int32_t partner) {
    if (isDisc(partner)) return partner;
    return isAdded(partner) ? gMeta[partner].iconBase : 0;
}

int32_t pcPartnerArt(int32_t partner) { return pcPartnerIconBase(partner); }

// With firstChar 100, disc partner 2 gives 102. An added partner uses its own spriteChar if that
// is not negative; otherwise one with icon base 3 gives 103.
int32_t pcPartnerFieldCharacter(int32_t partner, int32_t spriteChar, int32_t firstChar) {
    if (partner < 0) return -1;
    if (isDisc(partner)) return firstChar + partner;
    return spriteChar >= 0 ? spriteChar : firstChar + pcPartnerArt(partner);
}

const PartnerAnim* pcPartnerAnim(int32_t partner) { return &STSTATUS_partnerAnims[pcPartnerArt(partner)]; }

// Wraps to frame 0 at the end of the array or at a -1 entry, whichever comes first. A step of -1
// starts the animation at 0.
int32_t pcPartnerAnimNext(int32_t partner, int32_t step) {
    int32_t next = step + 1;
    if (next < 0 || next >= PARTNER_ANIM_FRAMES || pcPartnerAnim(partner)->frames[next] == -1) return 0;
    return next;
}

// A nonzero allow picks the allow list, zero the deny list. Adding an item twice succeeds without
// storing it again.
int32_t pcPartnerEquipRule(int32_t partner, int32_t item, int32_t allow) {
    if (!isAdded(partner) || item <= 0) return -1;
    PartnerMeta& m = gMeta[partner];
    int32_t** list = allow ? &m.allow : &m.deny;
    int32_t* count = allow ? &m.allowCount : &m.denyCount;
    if (listed(*list, *count, item)) return 0;
    // The result is held apart from *list, so a failed realloc leaves the old list and its count
    // valid.
    int32_t* grown = static_cast<int32_t*>(realloc(*list, (size_t)(*count + 1) * sizeof(int32_t)));
    if (!grown) return -1;
    grown[(*count)++] = item;
    *list = grown;
    return 0;
}

// For an added partner the deny list wins over the allow list, and the mask decides only for items
// in neither. With equipLike 2 and mask 4, an unlisted item can be equipped.
int32_t pcPartnerCanEquip(int32_t partner, int32_t item, int32_t mask) {
    if (isDisc(partner)) return maskBit(mask, partner) ? 1 : 0;
    if (!isAdded(partner)) return 0;
    const PartnerMeta& m = gMeta[partner];
    if (listed(m.deny, m.denyCount, item)) return 0;
    if (listed(m.allow, m.allowCount, item)) return 1;
    return maskBit(mask, m.equipLike) ? 1 : 0;
}

// Copies fixed sizes, so items must hold 4 values and bonuses 6.
void pcPartnerSetEquipSet(int32_t partner, const int32_t* items, const int32_t* bonuses) {
    if (!isAdded(partner) || !items || !bonuses) return;
    PartnerMeta& m = gMeta[partner];
    memcpy(m.setItem, items, sizeof m.setItem);
    memcpy(m.setBonus, bonuses, sizeof m.setBonus);
    m.hasSet = 1;
}

int32_t pcPartnerHasEquipSet(int32_t partner) {
    if (isDisc(partner)) return 1;
    return isAdded(partner) ? gMeta[partner].hasSet : 0;
}

int32_t pcPartnerEquipSetItem(int32_t partner, int32_t k) {
    return isAdded(partner) && k >= 0 && k < 4 ? gMeta[partner].setItem[k] : 0;
}

int32_t pcPartnerEquipSetBonus(int32_t partner, int32_t k) {
    return isAdded(partner) && k >= 0 && k < 6 ? gMeta[partner].setBonus[k] : 0;
}

// Disc partners are read from the given game, added ones from the live table whatever game is
// passed. Anything else, including a disc partner with a null game, gets a shared zeroed record
// that the next such call clears again.
const Partner* pcPartnerSaved(const GameState* game, int32_t partner) {
    if (isDisc(partner) && game) return &game->partnersCard[partner];
    if (isAdded(partner)) return &pcPartners[partner];
    memset(&gSavedScratch, 0, sizeof gSavedScratch);
    return &gSavedScratch;
}

void pcPartnersImport() {
    for (int32_t i = GAME_DISC_PARTNERS; i < gPartnerCount; i++) memset(&pcPartners[i], 0, sizeof(Partner));
    memcpy(pcPartners, GAME.partnersCard, sizeof GAME.partnersCard);
    // The partner count may have changed since staging began, so only the records present in both
    // are copied. Staged records replace the disc ones just loaded, and one left unfilled arrives
    // as zeros.
    int32_t n = gStagedCount < gPartnerCount ? gStagedCount : gPartnerCount;
    if (n > 0) memcpy(pcPartners, gStaged, (size_t)n * sizeof(Partner));
    pcPartnersStageClear();
}

// Only the disc records are written back; GAME.partnersCard has no place for added partners.
void pcPartnersExport() { memcpy(GAME.partnersCard, pcPartners, sizeof GAME.partnersCard); }

void pcPartnersUnregister() {
    // Must run before the count is lowered, since the count bounds the loop. The lists are freed
    // here because pcPartnersGrow later overwrites entries without freeing.
    for (int32_t i = GAME_DISC_PARTNERS; i < gPartnerCount; i++) {
        clearMeta(&gMeta[i]);
        memset(&pcPartners[i], 0, sizeof(Partner));
        pcPartnerRows[i] = -1;
    }
    pcPartnerStoresDropAdded();
    gPartnerCount = GAME_DISC_PARTNERS;
    pcPartnersStageClear();
}

// The buffer is sized by the current count, so partners have to be registered before staging
// begins. Any earlier stage is discarded, even if the allocation then fails.
int32_t pcPartnersStageBegin() {
    pcPartnersStageClear();
    gStaged = static_cast<Partner*>(calloc((size_t)gPartnerCount, sizeof(Partner)));
    if (!gStaged) return -1;
    gStagedCount = gPartnerCount;
    return 0;
}

Partner* pcPartnerStaged(int32_t partner) {
    return partner >= 0 && partner < gStagedCount ? &gStaged[partner] : nullptr;
}

void pcPartnersStageClear() {
    free(gStaged);
    gStaged = nullptr;
    gStagedCount = 0;
}
