// The battle's VRAM copies: which packets of a chain are recorded, and that
// each moves exactly its source's pixels.
#include "kit_record.h"
#include "libgpu.h"
#include "pc/battle_vram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// VRAM around and inside a rectangle, row by row.
std::vector<uint16_t> vram(int x, int y, int w, int h) {
    std::vector<uint16_t> out((size_t)w * h);
    GR_ReadVRAM(out.data(), x, y, w, h);
    return out;
}

struct CopyCase {
    const char* label;
    RECT src;
    int dstX, dstY;
};

TEST(BattleVram, MovesCopyEveryPixelExactly) {
    const CopyCase cases[] = {
        {"an 8x4 ramp", {0, 300, 8, 4}, 16, 8},
        {"48 wide across a texture-page edge", {40, 300, 48, 4}, 100, 20},
        {"100 wide across two page edges", {40, 280, 100, 8}, 0, 30},
        {"40 high across the 256-row edge", {0, 240, 16, 40}, 200, 100},
        {"one pixel", {63, 255, 1, 1}, 5, 5},
    };
    RECT all = {0, 0, 1024, 512};
    std::vector<uint16_t> before = vram(0, 0, 1024, 512);
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint16_t> clear(1024 * 512, 0x7C1F);
        LoadImage(&all, clear.data());
        std::vector<uint16_t> src((size_t)c.src.w * c.src.h);
        for (size_t i = 0; i < src.size(); i++) src[i] = (uint16_t)(i * 7 + 1);
        RECT srcRect = c.src;
        LoadImage(&srcRect, src.data());
        // The destination with a one-pixel frame, which must stay as it was.
        std::vector<uint16_t> want = vram(c.dstX - 1, c.dstY - 1, c.src.w + 2, c.src.h + 2);
        for (int y = 0; y < c.src.h; y++)
            for (int x = 0; x < c.src.w; x++) want[(size_t)(y + 1) * (c.src.w + 2) + x + 1] = src[(size_t)y * c.src.w + x];
        DR_MOVE move;
        SetDrawMove(&move, &srcRect, c.dstX, c.dstY);
        termPrim(&move);
        ContinueDraw(&move, nullptr);
        hostBattleMovesDraw();
        std::vector<uint16_t> got = vram(c.dstX - 1, c.dstY - 1, c.src.w + 2, c.src.h + 2);
        int wrong = 0;
        for (size_t i = 0; i < got.size(); i++) wrong += got[i] != want[i];
        EXPECT_EQ(wrong, 0) << "of " << got.size() << " pixels";
    }
    LoadImage(&all, before.data());
}

struct ChainCase {
    const char* label;
    int copies;        // copy packets in the chain
    int destRow;       // of every copy
    int othersFirst;   // packets that are not copies, ahead of them
    int32_t recorded;
};

TEST(BattleVram, ChainsRecordUpToEightCopiesAboveRow256InTheirFirstSixteenPackets) {
    const ChainCase cases[] = {
        {"three", 3, 10, 0, 3},
        {"a ninth copy is ignored", 9, 10, 0, 8},
        {"destination row 256 is the other buffer", 4, 256, 0, 0},
        {"only sixteen packets are read", 4, 10, 14, 2},
    };
    RECT all = {0, 0, 1024, 512};
    const std::vector<uint16_t> before = vram(0, 0, 1024, 512);
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<DR_MOVE> packets(c.othersFirst + c.copies);
        for (int i = 0; i < c.othersFirst; i++) {
            setlen(&packets[i], 1);
            packets[i].code[0] = 0xE1000000;
        }
        for (int i = 0; i < c.copies; i++) {
            RECT src = {(short)(i * 8), 300, 8, 4};
            SetDrawMove(&packets[c.othersFirst + i], &src, i * 8, c.destRow);
        }
        for (size_t i = 0; i + 1 < packets.size(); i++) catPrim(&packets[i], &packets[i + 1]);
        termPrim(&packets.back());
        EXPECT_EQ(IsIdleGPU(100), 0);
        ContinueDraw(&packets[0], nullptr);
        EXPECT_EQ(hostBattleMoveCount(), c.recorded);
        if (c.recorded) {
            const HostMove* m = hostBattleMove(0);
            EXPECT_EQ(m->srcY, 300);
            EXPECT_EQ(m->w, 8);
            EXPECT_EQ(m->h, 4);
            EXPECT_EQ(m->dstY, c.destRow);
        }
    }
    // The last chain's copies drawn here and their pixels put back, so that
    // the next frame drawn in this process (another test's) has none to draw.
    hostBattleMovesDraw();
    EXPECT_EQ(hostBattleMoveCount(), 0);
    LoadImage(&all, before.data());
}

TEST(BattleVram, RecordedMovesAreDrawnOnceAtTheEndOfTheNextFrame) {
    std::vector<uint16_t> src(48 * 4);
    for (size_t i = 0; i < src.size(); i++) src[i] = (uint16_t)(0x1000 + i);
    RECT srcRect = {40, 300, 48, 4};
    LoadImage(&srcRect, src.data());
    DR_MOVE move;
    SetDrawMove(&move, &srcRect, 100, 20);
    termPrim(&move);
    ContinueDraw(&move, nullptr);
    kitRecordStart();
    hostBattleMovesDraw();
    EXPECT_EQ(hostBattleMoveCount(), 0);
    hostBattleMovesDraw();  // nothing left to draw
    int draws = 0;
    for (int i = 0; i < kitRecordCount(); i++) draws += strncmp(kitRecordLine(i), "DrawOTag(", 9) == 0;
    kitRecordStop();
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(vram(100, 20, 48, 4), src);
}

}  // namespace
