// The options screen's geometry tables and the bounded art readers on
// synthetic bytes.
#include "pc/menu_frame.h"
#include "shared/le_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The level climbs 409 a frame, 4096 / 10 rounded down, so frame 9 gives 9 * 409 = 3681. Ten such
// steps would stop at 4090, so frame 10 has to land on the full 4096, where later frames stay. A
// negative frame gives 0.
TEST(MenuFrame, OpeningLevelAndCursorAnimation) {
    const int frames[] = {-3, 0, 1, 9, 10, 400};
    const int levels[] = {0, 0, 409, 3681, 4096, 4096};
    for (int i = 0; i < 6; i++) EXPECT_EQ(mfOpenLevel(frames[i]), levels[i]) << frames[i];
    std::vector<int> want;
    // One cycle is 56 frames: picture 0 for 32 frames, then 1, 2, 3 and 2 again for 6 each. The
    // loop below walks two cycles to check the wrap at t = 56.
    for (int t = 0; t < 56; t++) want.push_back(t < 32 ? 0 : t < 38 ? 1 : t < 44 ? 2 : t < 50 ? 3 : 2);
    for (int t = 0; t < 112; t++) EXPECT_EQ(mfCursorFrame(t), want[t % 56]) << t;
    EXPECT_EQ(mfCursorFrame(-1), 0);
    EXPECT_EQ(mfArrowOffset(45), 3);
}

// After the tab count come the room, the padding on each side of a name and the gap between tabs;
// the return value is the total width. The names alone take 120. In a room of 200 the left edge is
// (200 - 156) / 2 = 22.
TEST(MenuFrame, TabLayoutShrinksGapsThenPadding) {
    int widths[3] = {30, 40, 50}, x[3], w[3];
    // Fits: 2*5*3 + 3*2 + 120 = 156, centred in 200.
    EXPECT_EQ(mfTabLayout(widths, 3, 200, 5, 3, x, w), 156);
    EXPECT_EQ(x[0], 22);
    EXPECT_EQ(w[0], 40);
    EXPECT_EQ(x[1], 22 + 40 + 3);
    // Room 150: the gaps go first (150 = 30 + 0 + 120), padding kept.
    EXPECT_EQ(mfTabLayout(widths, 3, 150, 5, 3, x, w), 150);
    EXPECT_EQ(x[1], 40);
    EXPECT_EQ(w[1], 50);
    // Room 130: gaps 0, padding shrinks to 1 (6 + 120 = 126), centred.
    EXPECT_EQ(mfTabLayout(widths, 3, 130, 5, 3, x, w), 126);
    // The 10 pixels left over by the names are shared by 6 sides, 10 / 6 = 1, so the first tab is
    // 30 + 2 wide and the row starts at (130 - 126) / 2.
    EXPECT_EQ(w[0], 32);
    EXPECT_EQ(x[0], 2);
    // Room 100: still above: starts at 0.
    EXPECT_EQ(mfTabLayout(widths, 3, 100, 5, 3, x, w), 120);
    EXPECT_EQ(x[0], 0);
    EXPECT_EQ(mfTabLayout(widths, 0, 100, 5, 3, x, w), 0);
}

TEST(MenuFrame, TabWindowGrowsFromTheCurrentTabRightFirst) {
    // Eight names of 300 pixels with padding and gaps in a room of 272,
    // arrows 9 wide: the window must fit 254.
    int widths[8] = {28, 24, 30, 38, 22, 52, 32, 20}, first = -1;
    // With tab 3 current, the checks below state what must hold instead of one exact window: it
    // fits, it contains the current tab, and neither neighbour could still be added.
    int count = mfTabWindow(widths, 8, 3, 272, 5, 3, 9, &first);
    int used = 0;
    for (int i = first; i < first + count; i++) used += widths[i] + 10 + (i > first ? 3 : 0);
    EXPECT_LE(used, 254);
    EXPECT_LE(first, 3);
    EXPECT_GT(first + count, 3);
    // Adding the next tab on either side would not fit.
    if (first > 0) {
        EXPECT_GT(used + 3 + widths[first - 1] + 10, 254);
    }
    if (first + count < 8) {
        EXPECT_GT(used + 3 + widths[first + count] + 10, 254);
    }
    // Right first: from tab 0, tabs 0.. as far as they fit.
    EXPECT_EQ(mfTabWindow(widths, 8, 0, 272, 5, 3, 9, &first), 5);
    // Tabs 0 to 4 take 38 + 37 + 43 + 51 + 35 = 204; tab 5 would add 65 and reach 269, over the
    // 254.
    EXPECT_EQ(first, 0);
    int small[3] = {10, 10, 10};
    EXPECT_EQ(mfTabWindow(small, 3, 2, 272, 5, 3, 9, &first), 3);
    EXPECT_EQ(first, 0);
}

TEST(MenuFrame, NineSlicesShareMarginsThatDoNotFit) {
    MfSlice s[9];
    // The margins are left 4, right 6, top 4, bottom 6. A target 5 wide cannot hold 4 + 6, so it
    // is split in that ratio: 5 * 4 / 10 = 2 on the left and 3 on the right. The four corners are
    // then stored without holes, which makes s[3] the bottom right one. The source still starts at
    // 20 - 6 = 14.
    ASSERT_EQ(mfSlice9(5, 5, 20, 20, 4, 6, 4, 6, s), 4) << "no middle pieces";
    EXPECT_EQ(s[0].dw, 2);
    EXPECT_EQ(s[1].dx, 2);
    EXPECT_EQ(s[1].dw, 3);
    EXPECT_EQ(s[1].sx, 14);
    EXPECT_EQ(s[3].dy, 2);
    ASSERT_EQ(mfSlice9(100, 40, 20, 20, 4, 6, 4, 6, s), 9);
    EXPECT_EQ(s[4].dx, 4);
    EXPECT_EQ(s[4].dw, 90);
    EXPECT_EQ(s[4].sw, 10);
    EXPECT_EQ(s[8].dx, 94);
    EXPECT_EQ(s[8].sy, 14);
    EXPECT_EQ(mfSlice9(0, 5, 20, 20, 4, 6, 4, 6, s), 0);
    // A source of 10 is used up by margins 4 + 6 and has no middle to stretch, so it is refused,
    // as are an empty target and a negative margin.
    EXPECT_EQ(mfSlice9(5, 5, 10, 20, 4, 6, 4, 6, s), 0);
    EXPECT_EQ(mfSlice9(5, 5, 20, 10, 4, 6, 4, 6, s), 0);
    EXPECT_EQ(mfSlice9(5, 5, 20, 20, -1, 6, 4, 6, s), 0);
}

// A sheet whose block at 4 holds two frames (ids 7 and 22), the second with
// two parts (the larger second).
std::vector<uint8_t> sheet() {
    // Offsets inside the block count from its start, not from the buffer. A frame is a 16-bit
    // entry count followed by 6-byte entries, with the part index 4 bytes into each: frame 1 at 80
    // has its indexes at 86 and 92. Parts are 14 bytes apart. The 255 ends the id list.
    std::vector<uint8_t> b(200, 0);
    leSet32(&b[0], 4);
    const size_t blk = 4;
    leSet32(&b[blk], 16);                // part table at block + 16
    leSet32(&b[blk + 4], 60);            // id list at block + 60
    leSet32(&b[blk + 8], 70);            // frame 0
    leSet32(&b[blk + 12], 80);           // frame 1 ((16 - 8) / 4 = 2 frames)
    b[blk + 60] = 7;
    b[blk + 61] = 22;
    b[blk + 62] = 255;
    leSet16(&b[blk + 70], 1);
    leSet16(&b[blk + 76], 0);
    leSet16(&b[blk + 80], 2);
    leSet16(&b[blk + 86], 0);
    leSet16(&b[blk + 92], 1);
    const int parts[2][6] = {{1, 2, 10, 10, 3, 4}, {5, 6, 20, 30, 7, 8}};
    for (int p = 0; p < 2; p++)
        for (int k = 0; k < 6; k++) leSet16(&b[blk + 16 + 14 * p + 2 * k], parts[p][k]);
    return b;
}

TEST(MenuFrame, SheetPartsByFrameAndEntry) {
    std::vector<uint8_t> b = sheet();
    MfPart p;
    // Entry -1 asks for the frame's largest part, here 20 x 30 over 10 x 10; an entry from 0 up
    // picks that one.
    ASSERT_EQ(mfSheetPart(b.data(), b.size(), 22, -1, &p), 1);
    EXPECT_EQ(p.u, 5);
    EXPECT_EQ(p.h, 30);
    EXPECT_EQ(p.clutY, 8);
    ASSERT_EQ(mfSheetPart(b.data(), b.size(), 22, 0, &p), 1);
    EXPECT_EQ(p.w, 10);
    EXPECT_EQ(mfSheetPart(b.data(), b.size(), 22, 2, &p), 0) << "no third entry";
    EXPECT_EQ(mfSheetPart(b.data(), b.size(), 9, -1, &p), 0) << "no such frame";
    // Every cut short of the last entry read (at byte 96) is refused, never read past.
    for (size_t n = 0; n <= b.size(); n++) {
        // The last index sits at 4 + 92 = 96 and takes two bytes, so 98 bytes are the shortest
        // sheet that works.
        std::vector<uint8_t> cut(b.begin(), b.begin() + long(n));
        EXPECT_EQ(mfSheetPart(cut.data(), cut.size(), 22, -1, &p), n >= 98 ? 1 : 0) << n;
    }
    // Frame 1's offset now points outside the buffer whether it is taken as unsigned or as -16.
    leSet32(&b[4 + 12], 0xFFFFFFF0u);
    EXPECT_EQ(mfSheetPart(b.data(), b.size(), 22, -1, &p), 0);
}

TEST(MenuFrame, RlenUnpacksCopiesAndRunsWithinBothBuffers) {
    // After the 8-byte header, a control byte below 0x80 copies that many bytes, one with the top
    // bit set repeats the next byte (0x84 is four times), and 0 ends the data. This gives 3 + 4 =
    // 7 bytes.
    std::vector<uint8_t> src = {'R', 'L', 'E', 'N', 0, 0, 0, 0, 3, 'a', 'b', 'c', 0x80 + 4, 'z', 0};
    uint8_t out[16];
    ASSERT_EQ(mfRlenUnpack(src.data(), src.size(), out, sizeof out), 7);
    EXPECT_EQ(memcmp(out, "abczzzz", 7), 0);
    EXPECT_EQ(mfRlenUnpack(src.data(), src.size(), out, 6), -1) << "past the output";
    EXPECT_EQ(mfRlenUnpack(src.data(), src.size() - 1, out, sizeof out), -1) << "no end byte";
    std::vector<uint8_t> over = {'R', 'L', 'E', 'N', 0, 0, 0, 0, 5, 'a', 'b'};
    EXPECT_EQ(mfRlenUnpack(over.data(), over.size(), out, sizeof out), -1) << "a copy past the data";
    std::vector<uint8_t> run = {'R', 'L', 'E', 'N', 0, 0, 0, 0, 0x82};
    EXPECT_EQ(mfRlenUnpack(run.data(), run.size(), out, sizeof out), -1) << "a run without its byte";
    EXPECT_EQ(mfRlenUnpack(src.data(), 8, out, sizeof out), -1);
}

// An archive of one 15-bit TIM (2 x 2, with a CLUT block), stored packed.
std::vector<uint8_t> archive(bool packed) {
    std::vector<uint8_t> tim(8 + 12 + 12 + 8, 0);
    leSet32(&tim[0], 16);
    leSet32(&tim[4], 2 | 8);
    leSet32(&tim[8], 12);  // the CLUT block's length
    leSet32(&tim[20], 20);
    leSet16(&tim[28], 2);
    leSet16(&tim[30], 2);
    for (int i = 0; i < 4; i++) leSet16(&tim[32 + 2 * i], 0x100 + i);
    std::vector<uint8_t> member = tim;
    if (packed) {
        // The whole TIM goes in as one copy, which works because its 40 bytes stay below 0x80,
        // where runs begin.
        member = {'R', 'L', 'E', 'N', 0, 0, 0, 0, uint8_t(tim.size())};
        member.insert(member.end(), tim.begin(), tim.end());
        member.push_back(0);
    }
    std::vector<uint8_t> b(16, 0);
    leSet32(&b[0], 4);
    leSet32(&b[4], 0);   // image 0 absent
    leSet32(&b[8], 12);  // image 1 at table + 12
    b.insert(b.end(), member.begin(), member.end());
    return b;
}

TEST(MenuFrame, ArchiveImagesPlainOrPackedAndCopies) {
    std::vector<uint8_t> scratch(256);
    for (bool packed : {false, true}) {
        std::vector<uint8_t> b = archive(packed);
        MfImage img;
        ASSERT_EQ(mfArchiveImage(b.data(), b.size(), 1, scratch.data(), scratch.size(), &img), 1) << packed;
        EXPECT_EQ(img.w, 2);
        uint16_t px[4] = {};
        // Column 1 of both lines is copied. With a stride of 2 the second line lands in px[2], not
        // px[1].
        ASSERT_EQ(mfImageCopy(&img, 1, 0, 1, 2, px, 2), 1);
        EXPECT_EQ(px[0], 0x101);
        EXPECT_EQ(px[2], 0x103);
        EXPECT_EQ(mfImageCopy(&img, 1, 0, 2, 2, px, 2), 0) << "leaves the image";
        EXPECT_EQ(mfImageCopy(&img, 0, 0, 2, 2, px, 1), 0) << "stride below the width";
        EXPECT_EQ(mfArchiveImage(b.data(), b.size(), 0, scratch.data(), scratch.size(), &img), 0) << "absent";
        for (size_t n = 0; n < b.size(); n++)
            EXPECT_EQ(mfArchiveImage(b.data(), n, 1, scratch.data(), scratch.size(), &img), 0) << n;
    }
    std::vector<uint8_t> b = archive(false);
    leSet32(&b[16 + 4], 3 | 8);  // 24-bit pixels
    MfImage img;
    EXPECT_EQ(mfArchiveImage(b.data(), b.size(), 1, scratch.data(), scratch.size(), &img), 0);
}

// A pixel equal to ours is still our own drawing and leaves the backup alone; one equal to the
// backup is no news. Only the 7 differs from both, so it alone is stored and counted.
TEST(MenuFrame, LeaseSyncKeepsOnlyNewGamePixels) {
    uint16_t backup[4] = {1, 2, 3, 4}, ours[4] = {9, 9, 9, 9}, cur[4] = {9, 2, 7, 9};
    EXPECT_EQ(mfLeaseSync(backup, ours, cur, 4), 1);
    EXPECT_EQ(backup[2], 7);
    EXPECT_EQ(backup[0], 1);
}

}  // namespace
