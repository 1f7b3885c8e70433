// Fast map loading's slot pick and the pending tiles without a streamer; the
// loading itself runs in the main loop (fast_field_run_test.cpp).
#include "pc/fast_map.h"

#include "field/field_mode.h"

#include <gtest/gtest.h>

namespace {

TEST(PickMapSlot, FreeFirstThenTheOldestOutOfViewElseNone) {
    MapView view = {3, {4, 5, 6}};
    MapStreamer m = {};
    for (MapImage& img : m.images) img = MapImage{-1, 0, 0};
    EXPECT_EQ(0, pickMapSlot(&m, &view));
    for (int k = 0; k < 3; k++) m.images[k] = MapImage{k, 50, 0};
    EXPECT_EQ(3, pickMapSlot(&m, &view));
    // All twelve hold tiles: the one used longest ago out of view, the
    // first on ties; in-view tiles are never taken, however old.
    for (int k = 0; k < STREAM_IMAGES; k++) m.images[k] = MapImage{20 + k, 100 - k, 0};
    m.images[0] = MapImage{4, 1, 0};
    m.images[9].time = m.images[11].time = 10;
    EXPECT_EQ(9, pickMapSlot(&m, &view));
    // Every slot showing a tile in view: none, until one leaves the view.
    MapView full = {STREAM_IMAGES, {}};
    for (int k = 0; k < STREAM_IMAGES; k++) full.tiles[k] = m.images[k].frame;
    EXPECT_EQ(-1, pickMapSlot(&m, &full));
    full.tiles[7] = 99;
    EXPECT_EQ(7, pickMapSlot(&m, &full));
    EXPECT_EQ(1, inMapView(&full, 99));
    EXPECT_EQ(0, inMapView(&full, m.images[7].frame));
}

TEST(MapViewPending, WithoutAStreamerThirtyFrames) {
    TASK_REGISTRY.funcs.clear();
    EXPECT_EQ(1, mapViewPending(0));
    EXPECT_EQ(1, mapViewPending(29));
    EXPECT_EQ(0, mapViewPending(30));
}

}  // namespace
