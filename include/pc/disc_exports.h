// The disc access the exporters get at start-up: the disc index's files one
// by one, raw sectors of the image, whole engine files, and the setups that
// hand them to the exporter rows.
#pragma once

#include <cstdint>

// Entry i of the disc index (i = 0 takes a fresh list): 1, or 0 past the end.
int pcRawList(void* ud, int i, char* path, int cap, int32_t* lba, int32_t* size);
// One raw 2352-byte sector of the disc image (opened on first use): 1, or 0.
int pcRawRead(void* ud, int32_t lba, uint8_t frame[2352]);
// Closes what the two above opened; safe when nothing is open.
void pcRawAfter();
void pcSetupRaw(const char* dataDir);
// A whole engine file as stored on the disc, valid until the next call; null
// when it cannot be read.
const uint8_t* pcExportDiscFile(void* ud, int32_t file, int32_t* outLen);
