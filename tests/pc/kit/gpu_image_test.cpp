#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/disc_builder.h"
#include "kit_record.h"
#include "libetc.h"
#include "libgpu.h"

namespace {

void clearVram() {
    RECT all = {0, 0, 1024, 512};
    ClearImage(&all, 0, 0, 0);
}

std::vector<u_short> pattern(int n, int seed) {
    std::vector<u_short> v((size_t)n);
    for (int i = 0; i < n; i++) v[(size_t)i] = (u_short)(i * 2654435761u >> 7) ^ (u_short)seed;
    return v;
}

TEST(GpuImage, LoadStoreAndReadRoundTrip) {
    struct Case {
        RECT r;
    } cases[] = {
        {{10, 20, 7, 5}},
        {{1020, 100, 8, 3}},   // wraps past the right edge
        {{200, 509, 4, 6}},    // wraps past the bottom
        {{0, 0, 1024, 512}},
    };
    for (const Case& c : cases) {
        clearVram();
        RECT r = c.r;
        std::vector<u_short> src = pattern(r.w * r.h, r.x);
        LoadImage(&r, src.data());
        std::vector<u_short> back((size_t)(r.w * r.h)), read((size_t)(r.w * r.h));
        StoreImage(&r, back.data());
        GR_ReadVRAM(read.data(), r.x, r.y, r.w, r.h);
        EXPECT_EQ(src, back) << r.x << "," << r.y;
        EXPECT_EQ(src, read) << r.x << "," << r.y;
    }
    // The wrapped part landed at the left edge.
    clearVram();
    RECT r = {1022, 0, 4, 1};
    u_short px[4] = {1, 2, 3, 4};
    LoadImage(&r, px);
    u_short left[2];
    GR_ReadVRAM(left, 0, 0, 2, 1);
    EXPECT_EQ(left[0], 3);
    EXPECT_EQ(left[1], 4);
}

TEST(GpuImage, MoveClearAndSave) {
    clearVram();
    RECT r = {100, 100, 8, 4};
    std::vector<u_short> src = pattern(32, 5);
    LoadImage(&r, src.data());
    // Overlapping move to the right by 3: the source moves whole.
    MoveImage(&r, 103, 100);
    std::vector<u_short> out(32);
    GR_ReadVRAM(out.data(), 103, 100, 8, 4);
    EXPECT_EQ(src, out);

    RECT c = {0, 0, 2, 1};
    ClearImage(&c, 255, 8, 64);
    u_short px[2];
    GR_ReadVRAM(px, 0, 0, 2, 1);
    EXPECT_EQ(px[0], 31 | (1 << 5) | (8 << 10));

    std::string path = discScratch("kit_vram_save.bin");
    ASSERT_EQ(GR_SaveVRAM(path.c_str(), 0, 0, 2, 1), 1);
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char bytes[8] = {};
    EXPECT_EQ(fread(bytes, 1, sizeof bytes, f), 4u);
    fclose(f);
    remove(path.c_str());
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), px[0]);
    EXPECT_EQ(GR_SaveVRAM("/nonexistent-dir/x.bin", 0, 0, 2, 1), 0);
}

// A clear paints exactly its rectangle, wrapped past the right edge and the
// bottom as video memory wraps, over a picture that stays everywhere else; a
// rectangle larger than video memory paints all of it.
TEST(GpuImage, ClearPaintsItsWrappedRectangleOnly) {
    const RECT cases[] = {
        {10, 20, 7, 5},      {1000, 100, 40, 3},  // wraps past the right edge, 24 + 16 pixels a row
        {200, 509, 4, 6},    {1020, 510, 8, 4},   // past the bottom; past both
        {1023, 0, 1024, 1},  {0, 0, 1024, 512},   // a whole row from its last pixel; everything
        {5, 7, 2000, 600},                        // larger than video memory
    };
    const u_short ink = 31 | (1 << 5) | (8 << 10);
    for (const RECT& c : cases) {
        RECT all = {0, 0, 1024, 512};
        std::vector<u_short> want = pattern(1024 * 512, 9);
        LoadImage(&all, want.data());
        RECT r = c;
        ClearImage(&r, 255, 8, 64);
        for (int j = 0; j < std::min<int>(c.h, 512); j++)
            for (int i = 0; i < std::min<int>(c.w, 1024); i++)
                want[(size_t)((c.y + j) & 511) * 1024 + (size_t)((c.x + i) & 1023)] = ink;
        std::vector<u_short> have(1024 * 512);
        GR_ReadVRAM(have.data(), 0, 0, 1024, 512);
        EXPECT_TRUE(have == want) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    clearVram();
}

TEST(KitRecord, RecordsCallsInOrderUntilStopped) {
    kitRecordStart();
    SetVideoMode(MODE_NTSC);
    ResetGraph(0);
    SetDispMask(0);
    RECT r = {0, 0, 640, 511};
    ClearImage(&r, 0, 0, 0);
    OT_TAG ot[4];
    ClearOTagR(ot, 4);
    DrawOTag(&ot[3]);
    DrawSync(0);
    kitRecordStop();
    SetDispMask(1);
    const char* want[] = {"SetVideoMode(0)",   "ResetGraph(0)", "SetDispMask(0)", "ClearImage(0,0,640,511,0,0,0)",
                          "ClearOTagR(4)",     "DrawOTag(0)",   "DrawSync(0)"};
    ASSERT_EQ(kitRecordCount(), 7);
    for (int i = 0; i < 7; i++) EXPECT_STREQ(kitRecordLine(i), want[i]);
    EXPECT_EQ(kitRecordLine(7), nullptr);
}

}  // namespace
