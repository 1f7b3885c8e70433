// The one finder of the game's own data tables on the player's disc. A table
// is described by its row size and count, its telling values and a check of
// every other property it is known by (ranges, sets, cross-references); the
// finder scans the boot file and then every disc file (an RLEN file unpacked
// first), takes a place only when all of them hold, refuses two places, keeps
// where it found each table in the cache folder and checks that place again
// on every start. A cached answer is kept for one description of the table
// (its rows, places, pinned file and telling values); a cached miss only for
// the build of the program that made it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One exact value of a table: `width` bytes (1, 2 or 4, little-endian,
// compared unsigned) at byte `field` of row `row`.
struct DfTell {
    int32_t row;
    uint16_t field;
    uint8_t width;
    uint32_t value;
};

struct DfTable;

// Every property of a table beyond its telling values, checked on the place
// `at` of the bytes of one file: 1 when they hold; else the reason in why and
// 0, or minus how many of its properties (rows, in the order checked) held
// before the one that failed, so that a miss names the nearest place.
typedef int (*DfCheckFn)(const DfTable* t, const uint8_t* file, size_t len, size_t at, char* why, size_t cap);

struct DfTable {
    const char* name;  // as the log names it, also the cache file's stem
    uint32_t rowSize, rowCount;
    uint32_t align;  // the places tried: multiples of this
    const DfTell* tells;
    int tellCount;  // with no telling value, check is tried at every place
    DfCheckFn check;
    const void* user;  // what check may read (tables it refers to)
    // The disc file (by number in the file table) that holds the table, when
    // a table given whole pins it: the search stays inside it. -1: any file.
    int32_t inFile = -1;
    // What the game goes without while the table is missing, as the report
    // says it; null: nothing to add.
    const char* without = nullptr;
    // Without telling values: a value every place of the table holds (check
    // refuses a place without it), so that only the places holding it are
    // tried rather than every place; width 0: none.
    DfTell key = {0, 0, 0, 0};
    // For a table whose check reads another table found at the same start:
    // what check asks of a place that the file alone can say. The start's
    // single pass keeps the places where it holds, and the table's own
    // search then reads only their files and checks only them.
    DfCheckFn shape = nullptr;
};

enum DfState { DF_MISSING = 0, DF_FOUND = 1, DF_AMBIGUOUS = 2 };

// What the finder found of one table: the bytes of the file that holds it
// (unpacked when the file was), and the place of the table in them.
struct DfFind {
    int state = DF_MISSING;
    std::string file;         // the disc path of the file that holds it
    size_t at = 0;            // its offset in the (unpacked) file
    bool unpacked = false;    // the file is RLEN-packed on the disc
    bool cached = false;      // the place came from the cache
    std::vector<uint8_t> bytes;
    std::string why;          // missing: the nearest place and what failed there; ambiguous: both places
};

// The places in bytes where every telling value and the check hold. Without a
// place, *nearest (may be null) names the nearest miss and what failed there.
std::vector<size_t> dfScan(const DfTable* t, const uint8_t* bytes, size_t len, std::string* nearest);
// Searches the open disc for the tables: the boot file first, then every
// other file; a place in the cache folder (may be null) for this disc is
// checked again and, when it still holds, taken without a search.
void dfSearch(const DfTable* const* tables, int count, const char* cacheDir, DfFind* out);
// A start's single pass: searches the open disc for all these tables at
// once (as dfSearch does); the next dfSearch for one of the same tables takes
// its find from here instead of reading the disc again. A table with a shape
// joins the pass when the disc is read anyway; its own search then tries
// only the places found by its shape. Done forgets what was not taken.
void dfPrefetch(const DfTable* const* tables, int count, const char* cacheDir);
void dfPrefetchDone();
// The table's place from the start's pass or the cache folder (may be null),
// checked again, without a search: false when neither has a place that holds.
bool dfCachedFind(const DfTable* t, const char* cacheDir, DfFind* out);
// How many files the searches have read to scan so far (none while every
// table comes from the cache).
int dfScannedFiles();
// The file table's number of a disc file (the first that begins where it
// does), -1 when none: how a found table's file pins the tables beside it.
int32_t dfFileNumber(const std::string& path);
// Notes each table in the start's data report: one line per table on the
// "data" log channel (when it is on), the missing ones kept for the summary.
void dfReport(const DfTable* const* tables, int count, const DfFind* finds);
