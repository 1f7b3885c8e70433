// The stage data export: at every start with a data folder, each field stage
// of the build's setup table run on a saved copy of the game state, read into
// a "stage-v1" document at stages/s<nnn>/stage.json, checked by reading it
// back, and every piece of state the setups touched put back.
#pragma once

#include <cstddef>
#include <cstdint>

struct SdSetup;
struct SdStage;

// SD_EXPORT_VERSION 5: "functions" names one function per entry, so the
// documents of an earlier export are brought up to date.
enum { SD_FINGERPRINT = 17, SD_EXPORT_VERSION = 5, SD_EXPORT_ROWS_MAX = 512 };

struct SdExportStats {
    int32_t written, kept, newFiles, failed;
};

// The sink (the documents and the shared stages/manifest.json). inputs is
// the key of what the documents are made from (the data folder's field
// files, the language of their previews): documents recorded with another,
// or with none, are made again.
void sdExportSetup(const char* dataDir);
int sdExportUpToDate(const int32_t* numbers, int count, uint64_t inputs);
int sdExportPut(int32_t number, const char* text, SdExportStats* stats);
void sdExportEnd(int ok, uint64_t inputs);

void pcExportStageData(const char* dataDir);
// The key of what the export over the data folder dataDir reads now.
uint64_t sdExportInputs(const char* dataDir);
// The export over a given setup table (ended by a row without a name).
void pcExportStageTable(const char* dataDir, const SdSetup* rows);

// Runs a row's setup at each story progress from 99 down to 0, the player
// coming from `place`, on a saved copy of the game state, calling fn after
// each with the field state it left; the blocks the setups took and every
// piece of state they touched are put back.
void pcStageEachProgress(const SdSetup* row, int32_t place, void (*fn)(void* ud, int32_t progress), void* ud);
void pcStageReadState(const SdSetup* row, SdStage* stage);
void pcStageFunctions(const SdSetup* row, SdStage* stage);
void pcStageNotes(const SdSetup* row, SdStage* stage, const int marks[SD_FINGERPRINT]);
void pcStageFingerprint(int64_t out[SD_FINGERPRINT]);
// The overlay statics' size; with a buffer, saved into it (restore 0) or put
// back from it (restore 1, the bytes that differed added to *changed).
size_t pcStaticsWalk(uint8_t* copy, int restore, long* changed);
