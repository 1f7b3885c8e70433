// The fighter model export: the disc's battle fighters as glTF 2.0 documents
// with a PNG texture atlas and a model source the baker reads back, written
// under data/vaskrel/d<nnn>/model/ by a job run at start, pumped, or on a
// worker fed with disc files from the main thread. The same build in memory
// gives the baker the original fighters that "from" sources start from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/model_bake.h"

// A whole disc file as stored (no mods), valid until the next call; null when
// it cannot be read. name (optional): 1 and the disc path of engine file
// `file`, which names a file the disc could not give.
struct ModelExportIo {
    const uint8_t* (*file)(void* ud, int32_t file, int32_t* outLen);
    void* ud;
    int (*name)(void* ud, int32_t file, char* path, int cap);
};

enum { MODEL_EXPORT_VERSION = 2, MODEL_FIGHTERS_FILE = 460 };

void modelExportSetup(const char* dataDir, const ModelExportIo* io);
int modelExportRequest(const char* spec);
int modelExportRequestEx(const char* spec, int force);
int modelExportRun(const char* spec);
int modelExportStart(const char* spec, int force);
void modelExportPump(int budgetMs);
int modelExportActive();
void modelExportCounts(int* done, int* failed, int* total);
int modelExportBuilt();
const char* modelExportStatus();
void modelExportShutdown();
// One fighter at once, forced: 0, or -1 (no folder or disc, a worker busy, the build failed).
int modelExportOne(int fighter);
void modelExportFolder(int fighter, char* out, size_t cap);
// Every fighter number of the fighters file in file order: the count, or -1.
int modelExportIds(const ModelExportIo* io, int* out, int cap);
// One fighter in memory, us being the unit scale: 0, or -1 with the reason in
// err (EXP_UNREAD when it is a file the disc could not give).
int modelExportBuild(const ModelExportIo* io, int fighter, double us, ModelExportOut* out, char* err, size_t cap);
void modelExportFree(ModelExportOut* out);
