// The game's own layout tables (first sector and sector count of every disc
// file, and the fixed random permutation), read from the player's disc: found
// by their telling rows in the boot file or another disc file, checked
// against everything known of them, and kept in the cache folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/file.h"
#include "pc/cache_file.h"
#include "menus/memcard.h"
#include "pc/disc_finder.h"
#include "pc/pfs.h"

enum { GAME_RANDOM_COUNT = 4096 };

struct GameTables {
    int32_t sectors[FILE_COUNT];
    uint16_t counts[FILE_COUNT];
    uint16_t random[GAME_RANDOM_COUNT];
};

enum { GT_FILE_TABLE = 1, GT_RANDOM = 2, GT_ALL = 3 };

// Looks in bytes for the tables still missing from *found (GT_* bits) through
// the table finder: each taken only from its one place that passes every
// check. Adds the bits found.
void gameTablesScan(const uint8_t* bytes, size_t len, GameTables* out, unsigned* found);
// Checks the parts named by what (GT_* bits) against their known properties;
// the file table also against the open disc index. 1, or 0 with the reason.
int gameTablesCheck(const GameTables* t, unsigned what, char* why, size_t cap);
// The program the open disc's SYSTEM.CNF boots (its BOOT line), or null.
const PfsFile* pcDiscBootFile();
// The hash a cache of disc tables is made for: the open disc's volume, folders
// and every file's path, place and size.
uint64_t pcDiscTreeHash();

// Searches the open disc through the table finder (the boot file named by
// SYSTEM.CNF, then every other file; places cached in cacheDir, may be null)
// and reports each table on the "data" channel. The GT_* bits found.
unsigned gameTablesSearch(GameTables* out, const char* cacheDir);
// The finder's tables that search looks for: the file table's sectors, its
// sector counts and the random permutation (0-2); null past them.
const DfTable* gtTable(int which);

// A file of the tables themselves, "disc-tables.bin" in the cache folder,
// supplied for discs whose files do not hold them: 1 when read whole and made
// for this disc (hash 0 in the file: any disc), else 0. Start-up takes it
// only when it passes every check.
int gameTablesLoad(const char* path, uint64_t discHash, GameTables* out);
int gameTablesSave(const char* path, uint64_t discHash, const GameTables* t);

// Start-up: after the image is open, takes the supplied file or finds the
// tables, and installs them. -1 after one line on standard
// error naming what is missing.
int pcGameTablesInit(const char* cacheDir);
const GameTables* pcGameTables();

// The memory-card screen's table of previous modes (STGMCARD_PREV_MODE_ROWS
// rows): found in bytes only when exactly one place holds every known
// property (1, rows in out).
int prevModesScan(const uint8_t* bytes, size_t len, MemCardModeEntry* out);
// Start-up, after the game tables: finds the table through the table finder
// (its place cached in cacheDir, may be null), inside the overlay that the
// place numbers pin, and installs it; without it one line on standard error,
// and saves record area 0. 1 when installed.
int pcPrevModesInit(const char* cacheDir);
// The memory-card screen's place numbers, which the game gives whole, as the
// finder's table: the file that holds them pins the screen's overlay.
const DfTable* gtMemCardPlacesTable();
