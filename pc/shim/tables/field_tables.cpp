// The field's tables found on the player's disc through the table finder by
// their form: the stage table that pins the field overlay, the area names of
// the banner and the actor kinds' animation entries, from which the partners'
// sprite archives follow.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/file.h"
#include "field/field_mode.h"
#include "pc/data_report.h"
#include "pc/field_find.h"
#include "pc/images.h"
#include "pc/pfs.h"
#include "pc/plog.h"
#include "pc/text_numbering.h"
#include "pc/why_text.h"
#include "shared/le_bytes.h"

namespace {

enum { STAGE_DISC_ROWS = FIELD_STAGE_ROWS + 1, PARTNER_KIND = 3, FIELD_PARTNERS = 8, SPRITE_HEAD = 4096 };

int32_t gOverlayFile = -1;
int32_t gActorEntries[FIELD_ACTOR_KINDS];
bool gHaveEntries = false;
const uint16_t* gArchives = nullptr;

// Every row but the closing one names its stage's start function.
int checkStages(const DfTable*, const uint8_t* file, size_t, size_t at, char* why, size_t cap) {
    for (int r = 0; r < FIELD_STAGE_ROWS; r++)
        if (leU32(file + at + (size_t)r * FIELD_STAGE_DISC_ROW + 8) == 0)
            return whyRefuse(why, cap, "row %d has no start function", r);
    return 1;
}

// Each row's mode and file, and the closing row's mode 0.
const DfTable& stagesTable() {
    static DfTell tells[2 * FIELD_STAGE_ROWS + 1];
    static DfTable t = {"FIELDSTG_stages", FIELD_STAGE_DISC_ROW, STAGE_DISC_ROWS, 4, tells, 0, checkStages, nullptr, -1,
                        "the field's other tables are looked for in every file"};
    if (t.tellCount == 0) {
        int n = 0;
        for (int r = 0; r < FIELD_STAGE_ROWS; r++) {
            tells[n++] = {r, 0, 4, (uint32_t)FIELDSTG_stages[r].mode};
            tells[n++] = {r, 4, 4, (uint32_t)FIELDSTG_stages[r].file};
        }
        tells[n++] = {FIELD_STAGE_ROWS, 0, 4, 0};
        t.tellCount = n;
    }
    return t;
}

// Every value 0 or a field sprite archive's file and an entry inside it; the
// partners' kinds 3-10 each name one. Kind 3 first: it rules almost every
// place out. How near a place past it comes: the kinds that hold, the first
// that does not named.
int checkEntries(const DfTable*, const uint8_t* file, size_t, size_t at, char* why, size_t cap) {
    if (!gArchives) return whyRefuse(why, cap, "no field sprite archive is known");
    int held = 0;
    bool failed = false;
    for (int i = 0; i < FIELD_ACTOR_KINDS; i++) {
        const int k = i == 0 ? PARTNER_KIND : i <= PARTNER_KIND ? i - 1 : i;
        const uint32_t v = leU32(file + at + 4 * (size_t)k);
        const uint32_t f = v >> 16, e = v & 0xFFFF;
        char* w = failed ? nullptr : why;  // the first fault is the one named
        bool ok = true;
        if (v == 0 && k >= PARTNER_KIND && k < PARTNER_KIND + FIELD_PARTNERS)
            ok = whyRefuse(w, cap, "kind %d (partner %d's) names no sprite archive", k, k - PARTNER_KIND);
        else if (v != 0 && (f >= FILE_COUNT || gArchives[f] == 0))
            ok = whyRefuse(w, cap, "kind %d names file %d, no field sprite archive", k, (int)f);
        else if (v != 0 && e >= gArchives[f])
            ok = whyRefuse(w, cap, "kind %d names entry %d of file %d, which has %d", k, (int)e, (int)f,
                           (int)gArchives[f]);
        if (!ok && i == 0) return 0;
        held += ok;
        failed = failed || !ok;
    }
    return failed ? -held : 1;
}

const DfTable kFileEntries = {"FIELDSTG_fileEntries", 4, FIELD_ACTOR_KINDS, 4, nullptr, 0, checkEntries, nullptr, -1,
                              "field characters are not animated and the partners' sprite archives are not known"};

// The entries of each disc language's area-name and place-name text files,
// which a row's area and place bytes index; -1 where the language has none.
struct NameFiles {
    int32_t entries[2][TD_DISC_LANG_COUNT];
};
const int32_t kNameFile[2] = {AREA_NAME_FILE, PLACE_NAME_FILE};
const char* const kNameWhat[2] = {"area", "place"};

// A text file's entry count: its first word, when the offsets it counts fit
// in the file.
int32_t textEntries(int32_t file) {
    const int32_t sector = getFileSector(file);
    const PfsFile* pf = nullptr;
    if (sector <= 0 || pfsAtSector((uint32_t)sector, &pf, 1) < 1 || pf->size < 4) return -1;
    uint8_t* head = pfsDiscRead(pf->lba, 4);
    const uint32_t n = head ? leU32(head) : UINT32_MAX;
    free(head);
    return n <= (pf->size - 4) / 4 ? (int32_t)n : -1;
}

NameFiles nameFilesFromDisc() {
    NameFiles f;
    for (int w = 0; w < 2; w++)
        for (int l = 0; l < TD_DISC_LANG_COUNT; l++)
            f.entries[w][l] = textEntries(tdIndexOf(l, (kNameFile[w] - 1) / 7));
    return f;
}

// Every row's area and place is an entry of that text file in each language
// the disc has it in; a disc with neither file in any language cannot show
// the names the rows index.
int checkNameEntries(const NameFiles* f, const uint8_t* rows, char* why, size_t cap) {
    for (int w = 0; w < 2; w++) {
        bool any = false;
        for (int l = 0; l < TD_DISC_LANG_COUNT; l++) any = any || f->entries[w][l] >= 0;
        if (!any)
            return whyRefuse(why, cap, "no %s-name text file (file %d + language) on the disc", kNameWhat[w],
                             (int)kNameFile[w]);
    }
    for (int r = 0; r + 1 < AREA_NAME_ROWS; r++)
        for (int w = 0; w < 2; w++)
            for (int l = 0; l < TD_DISC_LANG_COUNT; l++) {
                const int v = rows[4 * r + w];
                const int32_t n = f->entries[w][l];
                if (n >= 0 && v >= n)
                    return whyRefuse(why, cap, "row %d's %s %d is past the %d entries of file %d", r, kNameWhat[w],
                                     v, (int)n, tdIndexOf(l, (kNameFile[w] - 1) / 7));
            }
    return 1;
}

// How near a place comes: its rows of field modes (each once), then the
// closing row and the names.
int fieldCheckPlace(const DfTable* t, const uint8_t* file, size_t, size_t at, char* why, size_t cap) {
    // The first row's mode, then the whole table, as cheaply as that.
    const int mode = leU16(file + at + 2);
    if (mode < 0x200 || mode > 0x2EE) return whyRefuse(why, cap, "row 0 has mode 0x%X, not a field mode", mode);
    AreaName rows[AREA_NAME_ROWS];
    memcpy(rows, file + at, sizeof rows);
    const int held = ffModeRows(file + at, AREA_NAME_ROWS - 1, 0);
    if (fieldAreaNamesCheck(rows, AREA_NAME_ROWS, why, cap) != 0) return -held;
    if (!t->user || checkNameEntries(static_cast<const NameFiles*>(t->user), file + at, why, cap)) return 1;
    return -(held + 1);
}

// Rows hold a 16-bit mode, so the table starts on an even byte. Searched on
// the disc, user holds the text files' entry counts the rows are checked
// against; without them only the form is.
const DfTable kAreaNames = {
    "FIELDSTG_areaNames",   sizeof(AreaName), AREA_NAME_ROWS, 2, nullptr, 0, fieldCheckPlace, nullptr, -1,
    "banners show no names"};

}  // namespace

int fieldAreaNamesScan(const uint8_t* bytes, size_t len, AreaName* out) {
    if (!bytes || !out) return 0;
    const std::vector<size_t> at = dfScan(&kAreaNames, bytes, len, nullptr);
    if (at.size() != 1) return 0;
    memcpy(out, bytes + at[0], AREA_NAME_ROWS * sizeof(AreaName));
    return 1;
}

int ffModeRows(const uint8_t* rows, int count, uint16_t extra) {
    enum { MODES = 0x2EE - 0x200 + 1 };
    bool seen[MODES + 1] = {};
    int held = 0;
    for (int r = 0; r < count; r++) {
        const uint16_t mode = leU16(rows + 4 * (size_t)r + 2);
        const int at = extra && mode == extra ? MODES : mode >= 0x200 && mode <= 0x2EE ? mode - 0x200 : -1;
        if (at < 0 || seen[at]) continue;
        seen[at] = true;
        held++;
    }
    return held;
}

const DfTable* ffStagesTable() { return &stagesTable(); }
const DfTable* ffAreaNamesTable() {
    static NameFiles names;
    static DfTable t = kAreaNames;
    names = nameFilesFromDisc();
    t.user = &names;
    return &t;
}
const DfTable* ffFileEntriesTable() { return &kFileEntries; }
void ffSetArchives(const uint16_t* entryCounts) { gArchives = entryCounts; }

void ffArchivesFromDisc(uint16_t* counts) {
    memset(counts, 0, FILE_COUNT * sizeof *counts);
    for (int32_t n = 0; n < FILE_COUNT; n++) {
        const int32_t sector = getFileSector(n);
        const PfsFile* pf = nullptr;
        if (sector <= 0 || pfsAtSector((uint32_t)sector, &pf, 1) < 1 || !sprIsSpriteFile(pf->path) || pf->size < 8)
            continue;
        // The offset table fits in the first 4096 bytes; its offsets are
        // checked against the whole file's length.
        uint8_t* whole = (uint8_t*)calloc(pf->size, 1);
        const uint32_t head = pf->size < (uint32_t)SPRITE_HEAD ? pf->size : (uint32_t)SPRITE_HEAD;
        uint8_t* bytes = whole ? pfsDiscRead(pf->lba, head) : nullptr;
        if (bytes) {
            memcpy(whole, bytes, head);
            static SprEntry entries[1024];
            counts[n] = (uint16_t)sprTable(whole, pf->size, entries, 1024);
        }
        free(bytes);
        free(whole);
    }
}

int32_t pcFieldOverlayFile() { return gOverlayFile; }
const int32_t* pcFoundFileEntries() { return gHaveEntries ? gActorEntries : nullptr; }

namespace {

// The partners' archive names, without folder and ".BIN", from their kinds.
void installPartnerFiles(const int32_t* entries) {
    static char names[FIELD_PARTNERS][48];
    const char* list[FIELD_PARTNERS];
    for (int p = 0; p < FIELD_PARTNERS; p++) {
        const int32_t sector = getFileSector(entries[PARTNER_KIND + p] >> 16);
        const PfsFile* pf = nullptr;
        names[p][0] = 0;
        if (sector > 0 && pfsAtSector((uint32_t)sector, &pf, 1) == 1 && sprIsSpriteFile(pf->path))
            snprintf(names[p], sizeof names[p], "%.*s", (int)(strlen(pf->path) - 23), pf->path + 19);
        list[p] = names[p];
    }
    sprSetPartnerFiles(list);
}

}  // namespace

void pcFieldTablesInit(const char* cacheDir) {
    gOverlayFile = -1;
    gHaveEntries = false;
    const DfTable* stages = &stagesTable();
    DfFind anchor;
    dfSearch(&stages, 1, cacheDir, &anchor);
    dfReport(&stages, 1, &anchor);
    if (anchor.state == DF_FOUND) gOverlayFile = dfFileNumber(anchor.file);
    anchor = DfFind();

    static uint16_t archives[FILE_COUNT];
    ffArchivesFromDisc(archives);
    ffSetArchives(archives);
    DfTable pinned[2] = {*ffAreaNamesTable(), kFileEntries};
    const DfTable* tables[2] = {&pinned[0], &pinned[1]};
    for (DfTable& t : pinned) t.inFile = gOverlayFile;
    DfFind f[2];
    dfSearch(tables, 2, cacheDir, f);
    dfReport(tables, 2, f);
    ffSetArchives(nullptr);
    AreaName rows[AREA_NAME_ROWS];
    if (f[0].state == DF_FOUND) {
        memcpy(rows, f[0].bytes.data() + f[0].at, sizeof rows);
        if (fieldAreaNamesInstall(rows, AREA_NAME_ROWS, nullptr, 0) != 0)
            dataReportNote(kAreaNames.name, DATA_MISSING, "refused by the field; banners show no names");
    }
    if (f[1].state == DF_FOUND) {
        for (int k = 0; k < FIELD_ACTOR_KINDS; k++)
            gActorEntries[k] = (int32_t)leU32(f[1].bytes.data() + f[1].at + 4 * k);
        gHaveEntries = true;
        installPartnerFiles(gActorEntries);
    } else {
        sprSetPartnerFiles(nullptr);
    }
}
