// The host's wrap of the cache update: reads complete at once here, so every
// queued file is loaded within the frame unless step mode keeps the game's
// pace of one read per frame. Logs cache pressure.
#include <cstdlib>

#include "engine/file.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/stage_timing.h"

namespace {

// Enough for 64 queued slots: each update starts one read and readies the one before, so update 64
// starts the last, 65 readies it and 66 finds nothing and clears pending. That is the first call
// plus 65 more.
enum { kExtraUpdates = 65 };

// An episode runs from the first timed call that finds files queued to the call that leaves none;
// its call count and largest queue feed the log.
struct Host {
    bool installed = false;
    bool step = false;
    void (*gameUpdate)() = nullptr;
    int peak = 0;
    bool episode = false;
    int episodeCalls = 0, episodeLargest = 0;
};
Host gHost;

void countSlots(int* occupied, int* queued) {
    *occupied = *queued = 0;
    for (const FileSlot& s : FILE_CACHE.slots) {
        if (s.file != 0 || s.state != FILE_SLOT_FREE) ++*occupied;
        if (s.state == FILE_SLOT_REQUESTED || s.state == FILE_SLOT_READING) ++*queued;
    }
}

void logFull(int32_t requested, int32_t evicted) {
    if (evicted)
        plogLine(kLogStage, "file cache full (%d slots): file %d evicted to make room for file %d\n", FILE_CACHE_SLOTS,
                 evicted, requested);
    else
        plogLine(kLogStage,
                 "file cache full (%d slots, none loaded to evict): file %d not queued, it will be asked for again\n",
                 FILE_CACHE_SLOTS, requested);
}

void logPeakAtExit() { stageTimingLog("file cache: peak %d of %d slots in use", gHost.peak, FILE_CACHE_SLOTS); }

}  // namespace

void pcUpdateFileCache() {
    bool timing = stageTimingOn();
    if (timing) {
        int occupied, queued;
        // Counted before the update, because the extra updates below may empty the queue within
        // this same call.
        countSlots(&occupied, &queued);
        if (occupied > gHost.peak) {
            gHost.peak = occupied;
            stageTimingLog("file cache: %d of %d slots in use (new peak)", occupied, FILE_CACHE_SLOTS);
        }
        if (queued > 0) {
            gHost.episode = true;
            gHost.episodeCalls++;
            if (queued > gHost.episodeLargest) gHost.episodeLargest = queued;
        }
    }
    gHost.gameUpdate();
    // The limit also ends the loop when the reader is busy, since such updates return without
    // touching pending.
    if (!gHost.step)
        for (int i = 0; i < kExtraUpdates && FILE_CACHE.pending; i++) gHost.gameUpdate();
    if (timing && gHost.episode) {
        int occupied, queued;
        countSlots(&occupied, &queued);
        if (queued == 0) {
            if (gHost.episodeCalls > 1)
                stageTimingLog("file cache: queue of %d files took %d updates", gHost.episodeLargest, gHost.episodeCalls);
            gHost.episode = false;
            gHost.episodeCalls = gHost.episodeLargest = 0;
        }
    }
}

void pcFileCacheInstall() {
    // A second install would save pcUpdateFileCache as gameUpdate, and it would then call itself
    // without end.
    if (gHost.installed) return;
    gHost.installed = true;
    const char* step = getenv("QZK_FILE_CACHE_STEP");
    // Unset, empty or starting with 0 leaves step mode off.
    gHost.step = step && step[0] && step[0] != '0';
    gHost.gameUpdate = FILE_CACHE.update;
    FILE_CACHE.update = pcUpdateFileCache;
    pcFileCacheFullHook = logFull;
    if (stageTimingOn()) atexit(logPeakAtExit);
}
