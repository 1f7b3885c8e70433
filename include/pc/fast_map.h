// Fast map loading: every running unpack of the field's map streamer
// finished at once and the tiles in view unpacked in the same frame, so
// entering a stage or scrolling shows no grid; and the pending tiles the
// fast banner waits for.
#pragma once

#include <cstdint>

struct MapStreamer;
struct MapView;
struct StreamTask;
struct Task;

// 1 when the tile is one of the view's.
int inMapView(const MapView* view, int32_t tile);
// The image slot a tile in view gets: the first free one, else the one used
// longest ago whose tile is out of view (the first on ties); -1 when all hold
// tiles in view.
int pickMapSlot(const MapStreamer* m, const MapView* view);
// Ends the stream's unpacking now: the pool's decompressor, when busy, takes
// the rest in one step, then the stream takes the picture.
void finishMapUnpack(Task** pool, StreamTask* s);
// Finishes running unpacks, then gives up to `limit` loaded tiles in view a
// slot and unpacks them: the tiles done.
int fastMapFrame(MapStreamer* m, const MapView* view, int limit);
// The tiles in view still without a picture, for the fast banner: without a
// streamer 1 for the first 30 frames waited, with one not started 1.
int mapViewPending(int framesWaited);
// Each frame in field modes: the cover trace when timing, fast loading when
// the map setting is fast.
void mapLoadingFrame();
// Forgets the trace's counts (tests).
void fastMapReset();
