// Engine files by number: the file table, the CD reader record the game reads
// through, the whole-file cache and the RLEN run-length format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/libcd.h"

enum { FILE_COUNT = 2382, FILE_CACHE_SLOTS = 64, FILE_MAX_NUMBER = 65535 };

// The disc's own layout in the game's numbering, installed from the player's
// disc at start-up (see pc/game_tables.h); all zero until then.
extern int32_t FILE_SECTORS[FILE_COUNT];
extern uint16_t FILE_SECTOR_COUNTS[FILE_COUNT];
void fileTableSetData(const int32_t* sectors, const uint16_t* counts);

struct FileTableFuncs {
    int (*exists)(int32_t file);
    int32_t (*getSectorCount)(int32_t file);
    int32_t (*getSector)(int32_t file);
    void (*getPos)(int32_t file, int32_t offset, CdlLOC* pos);
};
extern FileTableFuncs FILE_TABLE;

// The game's operations over the tables (numbers 0 to 2381, unchecked).
int fileExists(int32_t file);
int32_t getFileSectorCount(int32_t file);
int32_t getFileSector(int32_t file);
void getFilePos(int32_t file, int32_t offset, CdlLOC* pos);

struct CdReader {
    int32_t state, file, offset, sectorCount;
    void* buffer;
    int32_t* done;
    CdlLOC loc;
    int32_t sector, sectorsLeft;
    uint8_t* dst;
    int32_t nextSector;
    int (*isBusy)();
    void (*read)(int32_t file, int32_t offset, int32_t count, void* buffer, int32_t* done);
};
extern CdReader CD_READER;

// The archive entry key of entry index of file: (file << 16) + index.
inline uint32_t fileEntryKey(int32_t file, int32_t index) { return ((uint32_t)file << 16) + (uint32_t)(index & 0xFFFF); }
