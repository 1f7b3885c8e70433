// The English name lists of the disc: each text file is read as the disc
// stores it (no text mods), parsed once, and its entries decoded on demand.
// Also writes the content reference files and the exit dump.
#include "pc/disc_names.h"

#include "engine/game_state.h"
#include "pc/card_ext.h"
#include "pc/cd_host.h"
#include "pc/content.h"
#include "pc/ext_tables.h"
#include "pc/field_patch_tables.h"
#include "pc/gym_tables.h"
#include "pc/item_ext.h"
#include "pc/inn_tables.h"
#include "pc/mods.h"
#include "pc/partner_registry.h"
#include "pc/save_view.h"
#include "pc/table_mods.h"
#include "pc/table_names.h"
#include "pc/tech_ext.h"
#include "pc/text_file.h"
#include "pc/text_numbering.h"
#include "pc/vaskrel_ext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The two ABOVE values are exclusive: technique 443 is not printed by the dump, 444 is. TECH_MASK
// keeps the low 13 bits of a skill value.
enum { DISC_ITEMS = 403, MOD_TECH_ABOVE = 443, MOD_FORM_ABOVE = 470, TECH_MASK = 0x1FFF, FORM_SLOTS = 3 };

// tried says that a load was attempted, have that doc holds a usable list. Only when have is set
// does doc own memory to be freed.
struct DiscNames {
    const char* base;
    TcDoc doc;
    bool tried, have;
};

// pcDiscName indexes this array with its list number, so the rows must stay in the order of the
// DN_ constants.
DiscNames gLists[DN_LIST_COUNT] = {{"ITMNAM", {}, false, false}, {"SKLNAM", {}, false, false},
                                   {"VSKNAM", {}, false, false}, {"CARDNM", {}, false, false},
                                   {"TRAINI", {}, false, false}, {"HTLNAM", {}, false, false}};
char gName[DN_NAME_MAX + 1];

// tried is set before anything can fail, so a missing or unreadable file is not read again at each
// lookup, only after pcDiscNamesReset.
void load(DiscNames* l) {
    l->tried = true;
    const int k = tdFileFromBase(l->base);
    if (k < 0) return;
    int32_t len = 0;
    uint8_t* bytes = pcCdReadDiscFile(tdIndexOf(0, k), &len);
    if (!bytes) return;
    char err[128];
    if (tcDocParse(bytes, (size_t)len, &l->doc, err, sizeof err) == 0) {
        // A pack parses without error but is not the single list the lookups index, so it is freed
        // at once and the list counts as absent.
        l->have = !l->doc.isPack;
        if (!l->have) tcDocFree(&l->doc);
    }
    free(bytes);
}

// Gives the dump something to print in the brackets when there is no hook, or when the hook has no
// name for the id.
const char* modName(PcExtNameOf hook, int32_t id) {
    const char* n = hook ? hook(id) : nullptr;
    return n && n[0] ? n : "?";
}

}  // namespace

// Loads the list at its first use. The result sits in one buffer shared by all lists, so the next
// successful call overwrites it; a caller that needs two names must copy the first. Names longer
// than DN_NAME_MAX bytes are cut.
const char* pcDiscName(int list, int32_t entry) {
    if (list < 0 || list >= DN_LIST_COUNT) return nullptr;
    DiscNames* l = &gLists[list];
    if (!l->tried) load(l);
    if (!l->have || entry < 0 || entry >= l->doc.lang.count) return nullptr;
    char* text = tcEntryText(&l->doc.lang, entry);
    if (!text) return nullptr;
    snprintf(gName, sizeof gName, "%s", text);
    // The decoded text is allocated for each call. Copying it to gName and freeing it here leaves
    // callers with nothing to release.
    free(text);
    return gName;
}

const char* pcRefItemName(int32_t id) { return pcDiscName(DN_ITEMS, id); }
const char* pcRefCardName(int32_t id) { return pcDiscName(DN_CARDS, id); }
const char* pcRefTechName(int32_t id) { return pcDiscName(DN_TECHS, id); }
const char* pcRefTrainingName(int32_t id) { return pcDiscName(DN_TRAININGS, id); }
const char* pcRefInnName(int32_t id) { return pcDiscName(DN_INNS, id); }

// Creature ids are not entry numbers in the list; vaskrelExtNameId maps them, and a negative
// result means there is no name.
const char* pcRefVaskrelName(int32_t id) {
    const int32_t entry = vaskrelExtNameId(id);
    return entry < 0 ? nullptr : pcDiscName(DN_CREATURES, entry);
}

const char* pcViewItemName(int32_t id) {
    // Id 402 is looked up on the disc, 403 goes to the hook of the mods. A negative id also takes
    // the disc path, where pcDiscName returns null.
    if (id < DISC_ITEMS) return pcRefItemName(id);
    PcExtNameOf hook = pcExtItemNameOf();
    return hook ? hook(id) : nullptr;
}

// The tables are given functions rather than strings, so a list is read from the disc only when a
// name is first looked up. modsCount() is evaluated here, so the mods have to be known before this
// runs.
void pcInstallNames() {
    const SaveViewCtx ctx = {modsCount(), modsNameOf, modsVersionOf, pcViewItemName, nullptr, nullptr};
    saveViewSetContext(&ctx);
    gameTablesSetFighterNames(pcRefVaskrelName);
    gameTablesSetCardNames(pcRefCardName);
    gameTablesSetItemNames(pcRefItemName);
    gameTablesSetTrainingNames(pcRefTrainingName);
    gameTablesSetInnNames(pcRefInnName);
}

void pcExportContentReference() {
    const struct {
        const char* file;
        const ContentType* type;
        const char* (*name)(int32_t id);
    } refs[] = {
        {"items.json", itemExtType(), pcRefItemName},
        {"techs.json", techExtType(), pcRefTechName},
        {"cards.json", cardExtType(), pcRefCardName},
        {"vaskrel.json", vaskrelExtType(), pcRefVaskrelName},
    };
    // A reference that cannot be built is skipped and the others are still written. The shared
    // name buffer is enough, because contentReferenceText writes each name out before asking for
    // the next.
    for (const auto& r : refs) {
        char* text = contentReferenceText(r.type, r.name);
        if (!text) continue;
        tmExportFile("content", r.file, text);
        free(text);
    }
}

namespace {
// The stats the gym raises: the five stats, then the seven resistances.
enum { STATS_TRAINED_FIRST = 6, STATS_TRAINED_LAST = PARTNER_STAT_COUNT - 1 };
}  // namespace

// Prints one "[state]" line per subject to stdout. It runs only when the variable is set, not
// empty and does not begin with '0'. Most sections start with the newline that ends the one
// before, so a new section must do the same.
void pcItemDump() {
    const char* ask = getenv("QZK_ITEM_DUMP");
    if (!ask || !ask[0] || ask[0] == '0') return;
    printf("[state] items:");
    int kinds = 0;
    for (int32_t id = 0; id < pcExtItemCapacity(); id++) {
        const int8_t count = *pcItemCountRef(id);
        if (!count) continue;
        printf(" %d=%d", (int)id, (int)count);
        // A mod's item is named by its key: its number depends on the mods loaded.
        if (id >= DISC_ITEMS) printf("(%s)", modName(pcExtItemNameOf(), id));
        kinds++;
    }
    printf(" (%d kinds)\n", kinds);
    // Without partner data the count is 0, so the partner loops do nothing while their headings
    // are still printed.
    const int32_t partners = pcPartners ? pcPartnerCount() : 0;
    printf("[state] techs:");
    for (int32_t p = 0; p < partners; p++)
        for (int32_t e = 0; e < pcPartnerEntryLimit(p); e++) {
            const PartnerEntry* entry = pcPartnerEntryRef(&pcPartners[p].info, p, e);
            for (int k = 0; entry && k < 6; k++) {
                // The bits above the mask are not part of the number: 0x21BD gives 0x01BD, which
                // is 445 and so is printed.
                const int tech = entry->skills[k] & TECH_MASK;
                if (tech > MOD_TECH_ABOVE)
                    printf(" %d.%d.%d=%d(%s)", (int)p, (int)e, k, tech, modName(pcExtTechNameOf(), tech));
            }
        }
    printf("\n[state] forms:");
    for (int32_t p = 0; p < partners; p++) {
        const PartnerStats& info = pcPartners[p].info;
        for (int32_t e = 0; e < pcPartnerEntryLimit(p); e++) {
            const PartnerEntry* entry = pcPartnerEntryRef(&pcPartners[p].info, p, e);
            if (entry && entry->id > MOD_FORM_ABOVE)
                printf(" %d.%d=%d(%s)", (int)p, (int)e, (int)entry->id, modName(pcExtVaskrelNameOf(), entry->id));
        }
        for (int s = 0; s < FORM_SLOTS; s++)
            if (info.slots[s] > MOD_FORM_ABOVE) printf(" %d.slot%d=%d", (int)p, s, (int)info.slots[s]);
        if (pcPartners[p].battleVaskvolve > MOD_FORM_ABOVE)
            printf(" %d.battle=%d", (int)p, (int)pcPartners[p].battleVaskvolve);
    }
    printf("\n[state] entries:");
    for (int32_t p = 0; p < partners; p++) {
        int held = 0;
        for (int32_t e = 0; e < pcPartnerEntryLimit(p); e++) {
            const PartnerEntry* entry = pcPartnerEntryRef(&pcPartners[p].info, p, e);
            // Entries with id 0, 1 or 2 are not counted as held, and a partner with none held is
            // left off the line.
            if (entry && entry->id > 2) held++;
        }
        if (held) printf(" %d=%d(room %d)", (int)p, held, (int)pcPartnerEntryLimit(p));
    }
    // The trained stats and resistances of each partner the player has.
    printf("\n[state] stats:");
    for (int32_t p = 0; p < partners; p++) {
        if (!pcPartners[p].unlocked) continue;
        printf(" %d=", (int)p);
        for (int s = STATS_TRAINED_FIRST; s <= STATS_TRAINED_LAST; s++)
            printf(s < STATS_TRAINED_LAST ? "%d," : "%d", (int)pcPartners[p].info.stats[s]);
    }
    // Each partner's three chosen forms. They are creature ids, which share
    // their range with technique ids, so the line says which they are.
    printf("\n[state] slots:");
    for (int32_t p = 0; p < partners; p++)
        if (pcPartners[p].unlocked)
            printf(" %d=%d,%d,%d", (int)p, pcPartners[p].info.slots[0], pcPartners[p].info.slots[1],
                   pcPartners[p].info.slots[2]);
    printf(" (creature ids)");
    // The names in the game's own bytes, as hex.
    printf("\n[state] names:");
    for (int32_t p = 0; p < partners; p++) {
        if (!pcPartners[p].unlocked) continue;
        const char* name = pcPartners[p].info.name;
        printf(" %d=", (int)p);
        // Stops at the terminator or at the end of the array, so a name that fills the array is
        // not read past. The uint8_t cast keeps a byte such as 0x82 from being widened as a
        // negative number and printed as FFFFFF82.
        for (size_t i = 0; i < sizeof pcPartners[p].info.name && name[i]; i++) printf("%02X", (unsigned)(uint8_t)name[i]);
    }
    // The card game's side: what the shop charges from, the cards held and
    // each deck's forty places.
    printf("\n[state] money: %d\n[state] cards:", (int)GAME.money);
    // A card with no counter or a count of zero is left out.
    for (int32_t id = 0; id < pcCardTotal(); id++)
        if (const int8_t* count = pcCardCountRef(id); count && *count) printf(" %d=%d", (int)id, (int)*count);
    printf("\n[state] decks:");
    for (int d = 0; d < 3; d++) {
        printf(" %d:", d);
        // The places are printed in order, including empty ones, so a position in the list is the
        // position in the deck.
        for (int i = 0; i < 40; i++) printf("%s%d", i ? "," : "", (int)GAME.decks[d].cards[i]);
        printf(";");
    }
    printf("\n");
    // Pushes the buffered lines out now instead of leaving them to the end of the process.
    fflush(stdout);
}

// Clearing tried makes the next pcDiscName read the disc again. Only lists with have set are
// freed, and the empty TcDoc drops the old pointers. gName is left alone, so a name handed out
// earlier can still be read.
void pcDiscNamesReset() {
    for (DiscNames& l : gLists) {
        if (l.have) tcDocFree(&l.doc);
        l.doc = TcDoc{};
        l.tried = l.have = false;
    }
}
