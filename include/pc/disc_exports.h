// The disc access the exporters get at start-up: the disc index's files one
// by one, raw sectors of the image, whole engine files, and the setups that
// hand them to the exporter rows.
#pragma once

#include <cstddef>
#include <cstdint>

// Entry i of the disc index (i = 0 takes a fresh list): 1, or 0 past the end.
int pcRawList(void* ud, int i, char* path, int cap, int32_t* lba, int32_t* size);
// One raw 2352-byte sector of the image the game has open, read by position
// (safe on a worker thread): 1, or 0.
int pcRawRead(void* ud, int32_t lba, uint8_t frame[2352]);
// Drops the list the first one took; safe when there is none.
void pcRawAfter();
// 1 and the disc path of engine file `file` ("AAA/..."), 0 when it names none
// or the path does not fit cap.
int pcDiscFileName(void* ud, int32_t file, char* path, int cap);
void pcSetupRaw(const char* dataDir);
void pcSetupPartners(const char* dataDir);
// A whole engine file as stored on the disc, valid until the next call; null
// when it cannot be read.
const uint8_t* pcExportDiscFile(void* ud, int32_t file, int32_t* outLen);

// The fighter models: the export row's setup, and the original fighters the
// baker's "from" sources start from (built from the disc, unit scale 0.001).
struct ModelExportOut;
void pcSetupModels(const char* dataDir);
int pcModelOriginal(void* ud, int fighter, ModelExportOut* out, char* err, size_t cap);
void pcInstallModelOriginals();

// The sound banks of the disc for the audio export: bank i + 1 of the bank
// table, named as the audio mods name it (no name when the disc lacks its
// head or body file); 0 past the last.
struct AudioExportBank;
int pcAudioBank(void* ud, int i, AudioExportBank* out);
// A whole engine file read by position from the image, safe on a worker
// thread: 1 with a malloc'd copy, else 0.
int pcAudioFile(void* ud, int32_t file, uint8_t** bytes, int32_t* len);
void pcSetupAudio(const char* dataDir);

// The movies of the disc: AAA/STR/<NAME>.STR's first sector and its length in
// sectors (0 when absent or empty).
int pcVideoMovie(void* ud, const char* name, int32_t* lba, int32_t* sectors);
int pcVideoModLba(void* ud, const char* name, int32_t* lba);
// Hands the movie places to the video mods and their hooks to the CD layer.
void pcInstallVideoMod();
void pcSetupVideos(const char* dataDir);
