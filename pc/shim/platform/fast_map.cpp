// Fast map loading: between the game's frames the streamer's running unpack
// is finished and the loaded tiles in view get their image slots and are
// unpacked, up to the tuning's tiles a frame, where the game unpacks one
// tile a frame in small chunks.
#include "pc/fast_map.h"

#include "engine/decompressor.h"
#include "engine/task.h"
#include "field/field_mode.h"
#include "pc/speedup.h"
#include "pc/stage_timing.h"
#include "pc/tuning.h"

namespace {

// The pool's first STREAM_POOL children are the stream tasks; the child right after them is the
// decompressor they share.
enum { DECOMPRESSOR_SLOT = STREAM_POOL, NO_STREAMER_FRAMES = 30, UNPACKING = 1 };

int gGrid = -1, gFading = -1;  // the cover trace's last counts

StreamTask* streamAt(Task** pool, int i) { return reinterpret_cast<StreamTask*>(pool[i]); }

// Null until the streamer runs with a child list long enough to reach the decompressor's slot, so
// callers may index the pool up to it.
MapStreamer* runningStreamer() {
    Task* t = TASK_REGISTRY.funcs.find(TASK_ID_MAP_STREAMER, -1, -1);
    if (!t || t->state != TASK_RUNNING || !t->children || t->childCount <= DECOMPRESSOR_SLOT) return nullptr;
    return reinterpret_cast<MapStreamer*>(t);
}

bool idleAndLoaded(StreamTask* s) {
    return s->task.state == TASK_RUNNING && s->task.substate == 0 && s->isLoaded(s);
}

// Tiles in view that show their grid (no picture yet) and those still fading in.
void traceMapCover(const MapStreamer* m, const MapView* view) {
    int grid = 0, fading = 0;
    for (int i = 0; i < view->count; i++) {
        if (!m->tiles[view->tiles[i]].size) continue;
        StreamTask* s = FIELDSTG_findStream(m->task.children, view->tiles[i]);
        // A tile without a stream counts as grid, just as one whose stream has no image slot yet.
        const int slot = s ? s->loadedSlot : -1;
        if (slot < 0 || slot >= STREAM_IMAGES) grid++;
        else if (m->images[slot].cover) fading++;
    }
    // Logged only when a count changes, so a still view adds no line each frame.
    if (grid == gGrid && fading == gFading) return;
    gGrid = grid;
    gFading = fading;
    stageTimingLog("map view=%d grid=%d fading=%d", view->count, grid, fading);
}

}  // namespace

int inMapView(const MapView* view, int32_t tile) {
    for (int i = 0; i < view->count; i++)
        if (view->tiles[i] == tile) return 1;
    return 0;
}

// A free slot wins at once; otherwise the oldest image whose tile is out of view gives way.
// Returns -1 when each slot holds a tile in view, so a visible picture is never replaced.
int pickMapSlot(const MapStreamer* m, const MapView* view) {
    int oldest = -1;
    for (int k = 0; k < STREAM_IMAGES; k++) {
        const MapImage& img = m->images[k];
        if (img.frame == -1) return k;
        if (!inMapView(view, img.frame) && (oldest < 0 || img.time < m->images[oldest].time)) oldest = k;
    }
    return oldest;
}

// Widens the chunk to the whole tile and steps the decompressor here, then runs the stream's own
// update at once instead of leaving it to the game's next frame.
void finishMapUnpack(Task** pool, StreamTask* s) {
    auto* d = reinterpret_cast<Decompressor*>(pool[DECOMPRESSOR_SLOT]);
    if (d && d->task.substate == UNPACKING) {
        d->chunkSize = DECOMPRESSOR_WHOLE;
        decompressorStep(d);
    }
    s->task.update(&s->task, s->task.children);
}

int fastMapFrame(MapStreamer* m, const MapView* view, int limit) {
    Task** pool = m->task.children;
    // Running unpacks are finished before new ones start, because all streams go through the one
    // decompressor.
    for (int i = 0; i < STREAM_POOL; i++) {
        StreamTask* s = streamAt(pool, i);
        if (s && s->task.state == TASK_RUNNING && s->task.substate == UNPACKING) finishMapUnpack(pool, s);
    }
    auto* d = reinterpret_cast<Decompressor*>(pool[DECOMPRESSOR_SLOT]);
    int done = 0;
    for (int i = 0; d && i < view->count && done < limit; i++) {
        const int32_t tile = view->tiles[i];
        StreamTask* s = FIELDSTG_findStream(pool, tile);
        if (!s || s->loadedSlot != -1 || !idleAndLoaded(s)) continue;
        const int slot = pickMapSlot(m, view);
        // The pick does not depend on the tile, so later tiles in the view would find no slot
        // either.
        if (slot < 0) break;
        s->setSource(s, slot, d);
        // Read before the record below is overwritten, as it is the only way here to find the
        // stream of the tile being displaced.
        const int32_t old = m->images[slot].frame;
        if (old != -1 && old != tile)
            if (StreamTask* shown = FIELDSTG_findStream(pool, old)) shown->clearSlot(shown);
        // The slot now names a tile in view, so the next pick in this loop passes over it.
        m->images[slot] = MapImage{tile, GFX.funcs.getTime(), 0};
        finishMapUnpack(pool, s);
        done++;
    }
    return done;
}

// Returns how many tiles in view still lack an image slot, where 0 ends the wait. With no streamer
// at all it gives 1 up to framesWaited 29 and 0 from 30, so a stage that never starts one cannot
// hold the caller forever.
int mapViewPending(int framesWaited) {
    Task* t = TASK_REGISTRY.funcs.find(TASK_ID_MAP_STREAMER, -1, -1);
    if (!t) return framesWaited < NO_STREAMER_FRAMES;
    MapStreamer* m = runningStreamer();
    // The streamer exists but is not ready to be read, which counts as still waiting, with no
    // frame limit.
    if (!m) return 1;
    // A stage whose pack has no tiles has nothing to wait for.
    if (!m->tiles) return 0;
    MapView view;
    mapViewTiles(m, &view);
    int pending = 0;
    for (int i = 0; i < view.count; i++) {
        // An entry of size zero has no data to load and would otherwise stay pending forever.
        if (!m->tiles[view.tiles[i]].size) continue;
        StreamTask* s = FIELDSTG_findStream(m->task.children, view.tiles[i]);
        if (!s || s->loadedSlot == -1) pending++;
    }
    return pending;
}

void mapLoadingFrame() {
    MapStreamer* m = runningStreamer();
    if (!m || !m->tiles) return;
    MapView view;
    mapViewTiles(m, &view);
    const int timing = stageTimingOn();
    // Traced before the mode check, so the cover can also be compared with fast loading off.
    if (timing) traceMapCover(m, &view);
    if (fastMapMode() != 0) return;
    const double start = timing ? stageTimingNowMs() : 0;
    const int done = fastMapFrame(m, &view, pcTransitions()->mapTilesPerFrame);
    if (timing && done) stageTimingLog("map pump tiles=%d ms=%.2f", done, stageTimingNowMs() - start);
}

// No real count is -1, so the next trace is logged whatever it finds.
void fastMapReset() { gGrid = gFading = -1; }
