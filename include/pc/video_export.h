// The movie export: the disc's STR movies as AVI files of JPEG pictures at
// 15 frames a second and 16-bit PCM sound at 37800 Hz under data/video, run
// whole at start, pumped, or on a worker thread of its own. The movie names
// are also the names a mod's video/<NAME>.avi replaces.
#pragma once

#include <cstddef>
#include <cstdint>

enum { VIDEO_MOVIES = 14 };

// movie: 1 with the movie's first sector and sector count when it is on the
// disc. read: 1 when the whole raw 2352-byte sector was read.
struct VideoExportIo {
    int (*movie)(void* ud, const char* name, int32_t* lba, int32_t* sectors);
    int (*read)(void* ud, int32_t lba, uint8_t* frame2352);
    void* ud;
};

struct VideoExportStats {
    int width, height, frames, badFrames;
    int32_t channels, audioFrames;
    int64_t bytes;
};

int videoExportCount();
const char* videoExportName(int i);

void videoExportSetup(const char* dataDir, const VideoExportIo* io);
int videoExportRequest(const char* spec);
int videoExportRequestEx(const char* spec, int force);
int videoExportRun(const char* spec);
int videoExportStart(const char* spec, int force);
void videoExportPump(int budgetMs);
int videoExportActive();
void videoExportCounts(int* done, int* failed, int* total);
int videoExportBuilt();
const char* videoExportStatus();
void videoExportShutdown();
// Whether a shutdown asked the worker to stop (until the next run begins).
int videoExportStopping();

// Converts one movie without a stop flag, with an optional progress callback
// (0-100): 0, or -1 with the reason in err (EXP_UNREAD when it is a sector
// the disc could not give).
int videoExportBuild(const VideoExportIo* io, const char* name, const char* outPath, VideoExportStats* stats,
                     char* err, size_t errCap, void (*progress)(void* ud, int percent), void* progressUd);
