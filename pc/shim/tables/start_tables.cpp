// The start's searches for the game's tables: the tables looked for in any
// file are found in one pass over the disc, before the readers run; each
// reader then takes its finds from that pass and searches only the files
// they pin.
#include "pc/start_tables.h"

#include <vector>

#include "engine/text.h"
#include "pc/card_shop_find.h"
#include "pc/cd_host.h"
#include "pc/content_find.h"
#include "pc/disc_finder.h"
#include "pc/encounter_find.h"
#include "pc/field_find.h"
#include "pc/game_tables.h"
#include "pc/log_channels.h"
#include "pc/manifest.h"
#include "pc/name_glyphs_find.h"
#include "pc/pack_slots.h"
#include "pc/pfs.h"
#include "pc/place_points_find.h"
#include "pc/report_tables.h"
#include "pc/stage780_tables.h"

namespace {

// The tables whose search spans every file; the item lists, told by the
// items, come by their shape and are checked once the items are read. A table
// pinned to a file by its number (stage 780's) waits for the file table this
// pass finds: before it, no file has a number.
std::vector<const DfTable*> anyFileTables() {
    std::vector<const DfTable*> t;
    for (int i = 0; gtTable(i); i++) t.push_back(gtTable(i));
    t.push_back(ffStagesTable());
    t.push_back(rtStatGainsTable());
    t.push_back(gtMemCardPlacesTable());
    t.push_back(fontLayoutTable());
    for (int i = 0; ngPinTable(i); i++) t.push_back(ngPinTable(i));
    t.push_back(csPricesTable());
    for (int i = 0; i < CF_COUNT; i++) t.push_back(cfTable(i));
    return t;
}

}  // namespace

int pcStartTablesInit(const char* cacheDir) {
    if (pcCdDataHandle() && !pfsDiscIsOpen()) pfsDiscOpen(pcCdDisc());
    // Without a file system the game tables' start says why; nothing to pass over.
    if (pfsDiscIsOpen()) {
        const std::vector<const DfTable*> tables = anyFileTables();
        dfPrefetch(tables.data(), (int)tables.size(), cacheDir);
    }
    int rc = pcGameTablesInit(cacheDir);
    if (rc == 0) {
        pcReportTablesInit(cacheDir);
        pcPrevModesInit(cacheDir);
        pcStage780TablesInit(cacheDir);
        fontLayoutFromDisc(cacheDir);
        pcNameGlyphsInit(cacheDir);
        pcPackSlotsInit(cacheDir);
        pcGameContentInit(cacheDir);
        pcEncountersInit(cacheDir);
        pcPlacePointsInit(cacheDir);
    }
    dfPrefetchDone();
    expWriteFaultsEnd(kLogTables);
    return rc;
}
