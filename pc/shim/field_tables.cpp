// The field's tables found on the player's disc by their form: the area
// names of the banner, which sit in the game's boot program.
#include <cstdlib>
#include <cstring>

#include "field/field_mode.h"
#include "pc/game_tables.h"
#include "pc/pfs.h"
#include "pc/plog.h"

int fieldAreaNamesScan(const uint8_t* bytes, size_t len, AreaName* out) {
    const size_t size = AREA_NAME_ROWS * sizeof(AreaName);
    if (!bytes || len < size) return 0;
    for (size_t at = 0; at + size <= len; at += 2) {
        // The first row's mode, then the whole table, as cheaply as that.
        const int mode = bytes[at + 2] | (bytes[at + 3] << 8);
        if (mode < 0x200 || mode > 0x2EE) continue;
        AreaName rows[AREA_NAME_ROWS];
        memcpy(rows, bytes + at, size);
        if (fieldAreaNamesCheck(rows, AREA_NAME_ROWS, nullptr, 0)) continue;
        memcpy(out, rows, size);
        return 1;
    }
    return 0;
}

void pcFieldTablesInit() {
    const PfsFile* boot = pcDiscBootFile();
    uint8_t* bytes = boot && boot->size ? pfsDiscRead(boot->lba, boot->size) : nullptr;
    AreaName rows[AREA_NAME_ROWS];
    const bool found = bytes && fieldAreaNamesScan(bytes, boot->size, rows);
    free(bytes);
    if (found && fieldAreaNamesInstall(rows, AREA_NAME_ROWS, nullptr, 0) == 0) return;
    plogLine("field", "field: the area names were not found on the disc; banners show no names\n");
}
