// The battle's VRAM copies: which packets of a chain are recorded, how a copy
// splits at texture-page edges, and the copied pixels.
#include "kit_record.h"
#include "libgpu.h"
#include "pc/battle_vram.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TileCase {
    const char* label;
    HostMove move;
    std::vector<std::pair<int32_t, int32_t>> tiles;  // width, height
};

TEST(BattleVram, MovesSplitAtTexturePageEdges) {
    const TileCase cases[] = {
        {"width 100 from x 40", {40, 0, 100, 8, 0, 0}, {{24, 8}, {64, 8}, {12, 8}}},
        {"height 40 from y 240", {0, 240, 16, 40, 0, 0}, {{16, 16}}},
        {"aligned", {64, 0, 64, 256, 0, 0}, {{64, 256}}},
        {"empty", {0, 0, 0, 8, 0, 0}, {}},
    };
    for (const TileCase& c : cases) {
        SCOPED_TRACE(c.label);
        BattleMoveTile out[BATTLE_MOVE_TILES_MAX];
        const int32_t n = hostBattleMoveTiles(&c.move, out, BATTLE_MOVE_TILES_MAX);
        std::vector<std::pair<int32_t, int32_t>> got;
        for (int32_t i = 0; i < n; i++) got.push_back({out[i].w, out[i].h});
        EXPECT_EQ(got, c.tiles);
    }
    const HostMove wide = {0, 0, 64 * 40, 1, 0, 0};
    BattleMoveTile out[BATTLE_MOVE_TILES_MAX];
    EXPECT_EQ(hostBattleMoveTiles(&wide, out, BATTLE_MOVE_TILES_MAX), BATTLE_MOVE_TILES_MAX);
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
    for (int i = 0; i < kitRecordCount(); i++) draws += std::string(kitRecordLine(i)) == "DrawOTag(2)";
    kitRecordStop();
    EXPECT_EQ(draws, 1);  // one tile up to the page edge at x 64, one after it
    std::vector<uint16_t> dst(48 * 4);
    RECT dstRect = {100, 20, 48, 4};
    StoreImage(&dstRect, dst.data());
    // Each tile is a textured quad over its source rectangle: it starts on its
    // first source pixel and samples nothing outside the rectangle.
    EXPECT_EQ(dst[0], src[0]);
    EXPECT_EQ(dst[24], src[24]);  // the second tile starts at the page edge
    for (uint16_t v : dst) {
        EXPECT_GE(v, src.front());
        EXPECT_LE(v, src.back());
    }
}

}  // namespace
