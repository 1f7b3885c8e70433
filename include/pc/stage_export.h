// The stage tile export: every field stage's background tiles as indexed
// PNGs with a tiles.json per stage under stages/s<nnn>/tiles, and the readers
// of the game's tile packs that the tile overrides share.
#pragma once

#include <cstddef>
#include <cstdint>

enum { STAGE_TILE_SIZES = 1016, STAGE_EXPORT_VERSION = 514, STAGE_PACKS_MAX = 512 };

struct PackHeader {
    int32_t tileCount, width, height, tileBytes;
    uint16_t sizes[STAGE_TILE_SIZES];
};

struct PackSprite {
    int32_t x, y, u, v, w, h;
};

struct PackTile {
    int32_t rle;
    size_t timOff, timLen;
    int32_t count[3];
    PackSprite sp[3][5];
    uint8_t* data;  // the owned unpacked block
    size_t len;
};

struct StageExportIo {
    // The i-th file of the pack folder: its name without folder and extension,
    // first sector and size in bytes; 0 past the last.
    int (*pack)(void* ud, int i, char* name, size_t cap, int64_t* lba, int64_t* size);
    // One raw 2352-byte sector of the disc image; 1 on success.
    int (*read)(void* ud, int64_t lba, uint8_t* buf2352);
    void* ud;
};

struct StageExportStats {
    int32_t tiles, written, kept, newFiles, failed;
    int64_t bytes;
};

void stageExportSetup(const char* dataDir, const StageExportIo* io);
int stageExportRequest(const char* request);
int stageExportRequestEx(const char* request, int force);
int stageExportRun(const char* request);
int stageExportStart(const char* request, int force);
void stageExportPump(int budgetMs);
int stageExportActive();
void stageExportCounts(int* done, int* failed, int* total);
int stageExportBuilt();
const char* stageExportStatus();
void stageExportShutdown();
void stageExportTotals(StageExportStats* out);

int stagePackKey(const char* discName, char* key, size_t cap);
int stagePackParse(const uint8_t* bytes, size_t len, PackHeader* out, char* err, size_t errCap);
// Tile i of the pack at lba (size bytes) from the disc into room, which
// holds h.tileBytes: 1, or 0 when a sector cannot be read.
int stageTileRead(int64_t lba, int64_t size, const PackHeader& h, int i, uint8_t* room);
int stageTileParse(const uint8_t* room, size_t len, PackTile* out, char* err, size_t errCap);
void stageTileFree(PackTile* tile);
size_t stageTimLength(const uint8_t* bytes, size_t max);
void stageTileName(int width, int tile, char* out, size_t cap);
