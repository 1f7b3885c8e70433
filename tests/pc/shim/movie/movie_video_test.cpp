// The movie picture output: its limits, and the picture shown frame after
// frame over a black 320x480 area even when the frame's own clear passed
// over it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_record.h"
#include "libgpu.h"
#include "pc/movie_video.h"

namespace {

// The largest picture is 320x416 and the smallest 1x1. The first refused size follows an accepted
// one, so it must also turn off the picture already shown.
TEST(MovieVideo, SourceLimits) {
    struct Case {
        int w, h;
        bool on;
    } cases[] = {{320, 416, true}, {320, 240, true}, {1, 1, true},   {321, 200, false},
                 {320, 417, false}, {0, 10, false},  {10, -1, false}};
    for (const Case& c : cases) {
        hostVideoSetSource(0, 36, c.w, c.h);
        EXPECT_EQ(hostVideoActive(), c.on) << c.w << "x" << c.h;
        kitRecordStart();
        hostVideoDraw();
        int n = kitRecordCount();
        kitRecordStop();
        EXPECT_EQ(n > 0, c.on) << "drawn only while on";
    }
    hostVideoSetSource(0, 36, 320, 240);
    hostVideoDisable();
    EXPECT_FALSE(hostVideoActive());
}

TEST(MovieVideo, PictureStaysAndTheRestOfTheAreaTurnsBlack) {
    std::vector<uint16_t> pic(320 * 240);
    // Neighbouring pixels differ, so a shifted picture would show. Bit 15 stays clear, as the
    // comparison below leaves it out.
    for (size_t i = 0; i < pic.size(); i++) pic[i] = uint16_t((i * 7919) & 0x7FFF);
    RECT at = {0, 36, 320, 240};
    LoadImage(&at, pic.data());
    hostVideoSetSource(0, 36, 320, 240);
    RECT area = {0, 0, 320, 480};
    std::vector<uint16_t> out(320 * 480);
    for (int frame = 0; frame < 3; frame++) {
        // Paints white over the picture's own place in video memory as well, so drawing cannot
        // rely on what LoadImage left there.
        ClearImage(&area, 255, 255, 255);  // the frame's clear and layers
        hostVideoDraw();
        StoreImage(&area, out.data());
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 320; x++) {
                // 240 rows from row 36 end before row 276; above and below must be black.
                uint16_t want = (y >= 36 && y < 276) ? pic[size_t(y - 36) * 320 + x] : 0;
                ASSERT_EQ(out[size_t(y) * 320 + x] & 0x7FFF, want) << "frame " << frame << " at " << x << "," << y;
            }
    }
    hostVideoDisable();
}

}  // namespace
