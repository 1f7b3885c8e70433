// Stage tile overrides: a tile of a field stage's pack replaced, while the
// field streams it, by a mod's stages/s<nnn>/tiles/<RR>_<CC>.png or by a tile
// the player edited in the tile export; and the mod validator's check of a
// mod's tile files.
#pragma once

#include <cstddef>
#include <cstdint>

struct StageModIo {
    // The lower-case name of the pack file starting at sector lba; 1 when there is one.
    int (*pack)(void* ud, int64_t lba, char* name, size_t cap);
    // The 2048 user bytes of sector lba; 1 on success.
    int (*header)(void* ud, int64_t lba, uint8_t* out2048);
    void* ud;
};

void stageModSetup(const char* dataDir, const StageModIo* io);
// The replacement TIM of a tile (owned by the cache, valid until the tile is
// resolved again or the cache is freed), or null to use the disc's.
const void* stageModTim(int64_t firstSector, int32_t tile, const void* tim);
void stageModRecheck();
// Checks a mod's tile files; tileOnDisc (null: not asked) answers 1 when the
// stage's pack has the tile at row, col, 0 when not, -1 when it cannot say.
int stageModValidate(const char* modDir, const char* modName, const char* dataDir,
                     int (*tileOnDisc)(int stage, int row, int col));
