// Technique and creature rows beyond the game's own, with the creatures'
// links (blast forms, pair partner) and name overrides.
#include "pc/ext_tables.h"

#include "pc/log_channels.h"
#include "pc/plog.h"

#include <cstdlib>
#include <cstring>

namespace {

// Borrowed from the caller of pcExtStateSetTechStore and not freed here.
TechData* gTechStore;
int32_t gTechCount;
const int32_t* gTechBases;
int32_t gTechBaseCount;
TechData gTechScratch;
bool gTechWarned;
PcExtNameOf gTechNameOf;
PcExtIdOf gTechIdOf;

// Added creature rows, with per row its name override (id + 1; 0 none) and links.
VaskrelData* gRows;
// Stored one higher than the id so that freshly zeroed rows mean "no override" while name id 0 can
// still be set.
int32_t* gNameOverride;
PcVaskLinks* gAddedLinks;
int32_t gAdded;
// Link values of the game's own rows, filled by pcVaskrelLinksInit. Until then `set` is 0 and
// readers use the record itself.
PcVaskLinks gDiscLinks[VASKREL_ROWS];
VaskrelData gRowScratch;
bool gRowWarned;
PcExtNameOf gVaskNameOf;
PcExtIdOf gVaskIdOf;
PcExtBaseOf gVaskBaseOf;

enum { FIELD_HEAL_FIRST = 184, FIELD_HEAL_LAST = 188, BLAST_TIERS = 5 };

// The added row number of a record, or -1 when it is not an added row.
int32_t addedIndex(const VaskrelData* row) {
    // Works by address, so a copy of an added row held elsewhere is not recognised and gives -1.
    if (!row || !gRows || row < gRows || row >= gRows + gAdded) return -1;
    return (int32_t)(row - gRows);
}

bool isDiscRow(const VaskrelData* row) { return row >= VASKREL_DATA_CARD && row < VASKREL_DATA_CARD + VASKREL_ROWS; }

// Null for a record in neither table, such as the scratch row or a copy; pcVaskrelBlast and
// pcVaskrelPair then read the record's own fields.
const PcVaskLinks* linksOf(const VaskrelData* row) {
    if (isDiscRow(row)) return &gDiscLinks[row - VASKREL_DATA_CARD];
    int32_t i = addedIndex(row);
    return i < 0 ? nullptr : &gAddedLinks[i];
}

template <typename T>
bool regrow(T** array, int32_t count) {
    // On failure the old block and pointer stay valid. Elements are moved as raw bytes, so T must
    // be a plain data type.
    T* grown = static_cast<T*>(realloc(*array, (size_t)count * sizeof(T)));
    if (!grown) return false;
    *array = grown;
    return true;
}

}  // namespace

TechData* pcTechRef(int32_t index) {
    if (index >= 0 && index < TECH_ROWS) return &TECHS_CARD[index];
    // An added index is its offset past TECH_ROWS, so the first added technique is TECH_ROWS
    // itself.
    if (index >= TECH_ROWS && index - TECH_ROWS < gTechCount) return &gTechStore[index - TECH_ROWS];
    if (!gTechWarned) {
        gTechWarned = true;
        plogLine(kLogState, "techs: index %d is outside 0..%d; reads give zeros, writes are dropped (logged once)\n",
                 index, TECH_ROWS - 1 + gTechCount);
    }
    // Wiped on each call, so nothing written through an earlier out-of-range reference is read
    // back.
    memset(&gTechScratch, 0, sizeof gTechScratch);
    return &gTechScratch;
}

int32_t pcExtTechCount() { return gTechCount; }
// Called from pcExtStateReset so that the next loaded game can log a bad index again.
void pcExtTechRearm() { gTechWarned = false; }

void pcExtStateSetTechStore(TechData* rows, int32_t count) {
    gTechStore = rows;
    gTechCount = rows && count > 0 ? count : 0;
}

void pcExtStateSetTechBases(const int32_t* bases, int32_t count) {
    gTechBases = bases;
    gTechBaseCount = bases && count > 0 ? count : 0;
}

// An added technique counts when its base chain ends in 184..188. A broken chain gives -1, which
// falls outside the range and yields 0.
int32_t pcTechIsFieldHeal(int32_t id) {
    int32_t base = pcExtFollowBases(id, EXT_TECH_FIRST, gTechBases, gTechBaseCount);
    return base >= FIELD_HEAL_FIRST && base <= FIELD_HEAL_LAST ? 1 : 0;
}

void pcExtStateSetTechHooks(PcExtNameOf nameOf, PcExtIdOf idOf) {
    gTechNameOf = nameOf;
    gTechIdOf = idOf;
}
PcExtNameOf pcExtTechNameOf() { return gTechNameOf; }
PcExtIdOf pcExtTechIdOf() { return gTechIdOf; }

int32_t pcVaskrelRowCount() { return VASKREL_ROWS + gAdded; }

// Returns the number of the first new row, or -1 when the limit or memory does not allow it; the
// row count is then unchanged. A count of 0 or less adds nothing and returns the present total.
// Success may move all three arrays, so earlier pointers to added rows and their links must be
// fetched again.
int32_t pcVaskrelExtendRows(int32_t count) {
    if (count <= 0) return pcVaskrelRowCount();
    if (count > EXT_VASKREL_ROWS_MAX - pcVaskrelRowCount()) return -1;
    int32_t total = gAdded + count;
    // If a later array fails to grow, the earlier ones are just longer than gAdded needs, and the
    // next call resizes them.
    if (!regrow(&gRows, total) || !regrow(&gNameOverride, total) || !regrow(&gAddedLinks, total)) return -1;
    memset(gRows + gAdded, 0, (size_t)count * sizeof *gRows);
    memset(gNameOverride + gAdded, 0, (size_t)count * sizeof *gNameOverride);
    memset(gAddedLinks + gAdded, 0, (size_t)count * sizeof *gAddedLinks);
    // Read before gAdded changes: with 3 rows added already, the new ones start at VASKREL_ROWS +
    // 3.
    int32_t first = pcVaskrelRowCount();
    gAdded = total;
    return first;
}

VaskrelData* pcVaskrelRef(int32_t row) {
    if (row >= 0 && row < VASKREL_ROWS) return &VASKREL_DATA_CARD[row];
    if (row >= VASKREL_ROWS && row - VASKREL_ROWS < gAdded) return &gRows[row - VASKREL_ROWS];
    if (!gRowWarned) {
        gRowWarned = true;
        plogLine(kLogState, "vaskrel: row %d is outside 0..%d; reads give zeros, writes are dropped (logged once)\n",
                 row, VASKREL_ROWS - 1 + gAdded);
    }
    memset(&gRowScratch, 0, sizeof gRowScratch);
    return &gRowScratch;
}

// An override set by pcVaskrelSetNameId wins for added rows; other records answer with their own
// nameId.
int32_t pcVaskrelNameId(const VaskrelData* row) {
    if (!row) return 0;
    int32_t i = addedIndex(row);
    if (i >= 0 && gNameOverride[i] > 0) return gNameOverride[i] - 1;
    return row->nameId;
}

// Does nothing for the game's own rows, unknown rows and negative ids.
void pcVaskrelSetNameId(int32_t row, int32_t nameId) {
    if (row < VASKREL_ROWS || row >= pcVaskrelRowCount() || nameId < 0) return;
    gNameOverride[row - VASKREL_ROWS] = nameId + 1;
}

// Takes a snapshot, so VASKREL_DATA_CARD must be filled first. Later edits to a row's blastForms
// or pairPartner do not reach pcVaskrelBlast or pcVaskrelPair until this runs again.
void pcVaskrelLinksInit() {
    for (int32_t r = 0; r < VASKREL_ROWS; r++) {
        const VaskrelData& row = VASKREL_DATA_CARD[r];
        PcVaskLinks& links = gDiscLinks[r];
        links.id = row.id;
        for (int t = 0; t < BLAST_TIERS; t++) links.blast[t] = row.blastForms[t];
        links.pair = row.pairPartner;
        links.set = 1;
    }
}

// Unlike pcVaskrelRef this returns null for an unknown row, with no scratch record and no log
// line.
PcVaskLinks* pcVaskrelLinks(int32_t row) {
    if (row >= 0 && row < VASKREL_ROWS) return &gDiscLinks[row];
    if (row >= VASKREL_ROWS && row < pcVaskrelRowCount()) return &gAddedLinks[row - VASKREL_ROWS];
    return nullptr;
}

// Replaces all links of an added row and returns 1, or 0 for any other row. A null `blast` clears
// the five tiers.
int32_t pcVaskrelSetLinks(int32_t row, const uint16_t* blast, uint16_t pair) {
    if (row < VASKREL_ROWS || row >= pcVaskrelRowCount()) return 0;
    PcVaskLinks& links = gAddedLinks[row - VASKREL_ROWS];
    // Copies the id as it is now, so fill in the row's id before setting its links.
    links.id = gRows[row - VASKREL_ROWS].id;
    for (int t = 0; t < BLAST_TIERS; t++) links.blast[t] = blast ? blast[t] : 0;
    links.pair = pair;
    links.set = 1;
    return 1;
}

int32_t pcVaskrelBlast(const VaskrelData* row, int32_t tier) {
    if (!row || tier < 0 || tier >= BLAST_TIERS) return 0;
    const PcVaskLinks* links = linksOf(row);
    // A newly added row has zeroed links with `set` 0, so the record's own forms count until
    // pcVaskrelSetLinks is called.
    return links && links->set ? links->blast[tier] : row->blastForms[tier];
}

int32_t pcVaskrelPair(const VaskrelData* row) {
    if (!row) return 0;
    const PcVaskLinks* links = linksOf(row);
    return links && links->set ? links->pair : row->pairPartner;
}

// The game's rows answer with their nameId, added rows with their row number plus one: the second
// added row gives VASKREL_ROWS + 2. 0 means the record is in neither table, null included.
int32_t pcVaskrelRefOf(const VaskrelData* row) {
    if (isDiscRow(row)) return row->nameId;
    int32_t i = addedIndex(row);
    return i < 0 ? 0 : VASKREL_ROWS + i + 1;
}

// Drops added rows, name overrides and added links together, as they share gAdded for their
// length. Pointers to added rows are dead afterwards; gDiscLinks and the hooks stay.
void pcVaskrelResetRows() {
    free(gRows);
    free(gNameOverride);
    free(gAddedLinks);
    gRows = nullptr;
    gNameOverride = nullptr;
    gAddedLinks = nullptr;
    gAdded = 0;
    gRowWarned = false;
}

// All three are replaced together, so passing null for one removes it.
void pcExtStateSetVaskrelHooks(PcExtNameOf nameOf, PcExtIdOf idOf, PcExtBaseOf baseOf) {
    gVaskNameOf = nameOf;
    gVaskIdOf = idOf;
    gVaskBaseOf = baseOf;
}
PcExtNameOf pcExtVaskrelNameOf() { return gVaskNameOf; }
PcExtIdOf pcExtVaskrelIdOf() { return gVaskIdOf; }
PcExtBaseOf pcExtVaskrelBaseOf() { return gVaskBaseOf; }
