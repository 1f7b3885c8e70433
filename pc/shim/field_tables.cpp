// The field's tables found on the player's disc through the table finder by
// their form: the area names of the banner.
#include <cstring>

#include "field/field_mode.h"
#include "pc/disc_finder.h"
#include "pc/plog.h"

namespace {

int checkPlace(const DfTable*, const uint8_t* file, size_t, size_t at, char* why, size_t cap) {
    // The first row's mode, then the whole table, as cheaply as that.
    const int mode = dfU16(file + at + 2);
    if (mode < 0x200 || mode > 0x2EE) return 0;
    AreaName rows[AREA_NAME_ROWS];
    memcpy(rows, file + at, sizeof rows);
    return fieldAreaNamesCheck(rows, AREA_NAME_ROWS, why, cap) == 0;
}

// Rows hold a 16-bit mode, so the table starts on an even byte.
const DfTable kAreaNames = {"FIELDSTG_areaNames", sizeof(AreaName), AREA_NAME_ROWS, 2, nullptr, 0, checkPlace, nullptr};

}  // namespace

int fieldAreaNamesScan(const uint8_t* bytes, size_t len, AreaName* out) {
    if (!bytes || !out) return 0;
    const std::vector<size_t> at = dfScan(&kAreaNames, bytes, len, nullptr);
    if (at.size() != 1) return 0;
    memcpy(out, bytes + at[0], AREA_NAME_ROWS * sizeof(AreaName));
    return 1;
}

void pcFieldTablesInit(const char* cacheDir) {
    const DfTable* table = &kAreaNames;
    DfFind f;
    dfSearch(&table, 1, cacheDir, &f);
    dfReport(&table, 1, &f);
    AreaName rows[AREA_NAME_ROWS];
    if (f.state == DF_FOUND) {
        memcpy(rows, f.bytes.data() + f.at, sizeof rows);
        if (fieldAreaNamesInstall(rows, AREA_NAME_ROWS, nullptr, 0) == 0) return;
    }
    plogLine("field", "field: the area names were not found on the disc; banners show no names\n");
}
