// The after-battle report's game tables read from the player's disc: the
// encounters' reward rows and the partners' evolution lists, found by their
// telling rows in the boot file or another disc file, checked against
// everything known of them, cached for the disc and installed through the
// report's shape-checked interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "battle/report.h"
#include "pc/disc_finder.h"
#include "pc/partner_registry.h"

enum { RT_REWARDS = 1, RT_EVOLUTIONS = 2, RT_ALL = 3, RT_EVOLUTION_RECORDS = 8 * 44 };

struct ReportTables {
    BattleReward rewards[REPORT_REWARD_ROWS];
    PcEvolution evolutions[RT_EVOLUTION_RECORDS];
};

// Looks in bytes for the tables still missing from *found (RT_* bits); a
// candidate is taken only when reportTablesCheck passes and no other place
// does. Adds the bits found.
void reportTablesScan(const uint8_t* bytes, size_t len, ReportTables* out, unsigned* found);
// Checks the parts named by what (RT_* bits): 1, or 0 with the reason.
int reportTablesCheck(const ReportTables* t, unsigned what, char* why, size_t cap);
// Start-up, after the game tables: finds the tables through the table finder
// (their places cached in cacheDir, may be null) and installs what was found;
// a table not found is
// named in one line on standard error, and the report then pays nothing or
// teaches no form. Returns the bits installed.
unsigned pcReportTablesInit(const char* cacheDir);
// The report's stat gains, which the game gives whole, as the finder's table:
// the file that holds them pins the report's overlay.
const DfTable* rtStatGainsTable();
