// The disc access of the stage tile export and the tile overrides: the packs
// of "AAA/DAT/Z_STAGE/" by index and by first sector, their raw sectors and
// header sectors, and the exporter's setup that joins them.
#pragma once

#include <cstddef>
#include <cstdint>

void pcSetupStages(const char* dataDir);
int pcStagePack(void* ud, int i, char* name, size_t cap, int64_t* lba, int64_t* size);
// Reads by position, so the export's worker and the main thread share the
// image without racing on a seek.
int pcStageRead(void* ud, int64_t lba, uint8_t* buf2352);
int pcStageModPack(void* ud, int64_t lba, char* name, size_t cap);
int pcStageModHeader(void* ud, int64_t lba, uint8_t* out2048);
