/*
 * Answers where a file starts on the disc and how many sectors it has from two tables indexed by
 * file number, which start as zeros, so that no file exists until fileTableSetData copies in full
 * tables.
 */
#include <cstring>

#include "engine/file.h"

int32_t FILE_SECTORS[FILE_COUNT];
uint16_t FILE_SECTOR_COUNTS[FILE_COUNT];

void fileTableSetData(const int32_t* sectors, const uint16_t* counts) {
    memcpy(FILE_SECTORS, sectors, sizeof FILE_SECTORS);
    memcpy(FILE_SECTOR_COUNTS, counts, sizeof FILE_SECTOR_COUNTS);
}

int fileExists(int32_t file) { return FILE_SECTORS[file] != 0 ? 1 : 0; }
int32_t getFileSectorCount(int32_t file) { return FILE_SECTOR_COUNTS[file]; }
int32_t getFileSector(int32_t file) { return FILE_SECTORS[file]; }
void getFilePos(int32_t file, int32_t offset, CdlLOC* pos) { CdIntToPos(FILE_SECTORS[file] + offset, pos); }

FileTableFuncs FILE_TABLE = {fileExists, getFileSectorCount, getFileSector, getFilePos};
