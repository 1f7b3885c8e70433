// The movie sector stream: frames assembled in the game's ring from sectors
// read on demand, with the ring's space, the queue and the broken orders.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/env_scope.h"
#include "pc/libpress.h"
#include "pc/movie_stream.h"

namespace {

using Sector = std::vector<uint8_t>;

// Writes the start words, sector number and count, the frame number at byte 8 and the size at byte
// 16. The other bytes of the 32-byte header keep `fill`, just like the data, so fields not set
// here read as the fill value.
Sector strSector(int num, int count, uint32_t frame, uint8_t fill, int w = 320, int h = 240) {
    Sector s(2048, fill);
    uint16_t head[4] = {0x0160, 0x8001, uint16_t(num), uint16_t(count)};
    memcpy(s.data(), head, 8);
    memcpy(&s[8], &frame, 4);
    uint16_t wh[2] = {uint16_t(w), uint16_t(h)};
    memcpy(&s[16], wh, 4);
    return s;
}

std::vector<Sector> frameSectors(int count, uint32_t frame, uint8_t fill) {
    std::vector<Sector> out;
    // Each sector gets its own fill, so a part put in the wrong place shows: 0x10, 0x11, 0x12 for
    // three sectors from 0x10.
    for (int i = 0; i < count; i++) out.push_back(strSector(i, count, frame, uint8_t(fill + i)));
    return out;
}

// A disc whose first sector is 500, the address that start() arms. `reads` also counts failed
// reads, which lets the tests see when the stream has stopped asking.
struct Source {
    std::vector<Sector> sectors;  // from sector 500 on
    int reads = 0;
    static int read(void* ctx, int32_t lba, uint8_t* buf) {
        Source* s = (Source*)ctx;
        s->reads++;
        // Past the last sector the read fails, and a failed read ends the stream until it is armed
        // again.
        if (lba < 500 || lba - 500 >= int32_t(s->sectors.size())) return 0;
        memcpy(buf, s->sectors[size_t(lba - 500)].data(), 2048);
        return 1;
    }
    void add(const std::vector<Sector>& v) { sectors.insert(sectors.end(), v.begin(), v.end()); }
};

class MovieStream : public ::testing::Test {
protected:
    std::unique_ptr<qzktest::EnvScope> debugSwitch;
    void SetUp() override {
        debugSwitch = std::make_unique<qzktest::EnvScope>("ST_DEBUG", "1");
        hostStReadSwitches();
    }
    // The ring and the source are in place before the arm and start. Called again with a new ring,
    // it starts the stream over from sector 500.
    void start(size_t ringSectors) {
        ring.assign(ringSectors * 512, 0);
        StSetRing(ring.data(), uint32_t(ringSectors));
        StSetStream(0, 1, 0xFFFFFFFF, nullptr, nullptr);
        hostStSetSource(Source::read, &src);
        hostStArm(500);
        hostStStart();
    }
    // The next frame after the game frames the drive fills its buffer in:
    // its frame number, or -1 when none is given.
    long next(uint32_t** payload = nullptr) {
        // Enough game frames to fill the allowance of sectors the drive has read, so that the
        // ring, the queue or the limit per call is what stops a pull, not the drive's pace.
        for (int f = 0; f < ST_READY_MAX / ST_FRAME_SECTORS; f++) hostStFrame();
        uint32_t *addr = nullptr, *head = nullptr;
        if (StGetNext(&addr, &head) != 0) return -1;
        EXPECT_EQ((uint8_t*)addr - (uint8_t*)head, 32) << "the header lies 32 bytes before the payload";
        if (payload) *payload = addr;
        uint32_t n;
        memcpy(&n, (uint8_t*)head + 8, 4);
        return n;
    }
    HostStStats stats() {
        HostStStats s;
        hostStGetStats(&s);
        return s;
    }
    void TearDown() override {
        StUnSetRing();
        debugSwitch.reset();
        hostStReadSwitches();
    }
    std::vector<uint32_t> ring;
    Source src;
};

TEST_F(MovieStream, FramesAreTheirDataPartsInOrder) {
    src.add(frameSectors(3, 1, 0x10));
    start(16);
    uint32_t* p = nullptr;
    ASSERT_EQ(next(&p), 1);
    const uint8_t* b = (const uint8_t*)p;
    // A sector carries 2048 - 32 = 2016 bytes of data, and the parts lie back to back in the ring
    // with the headers of the later sectors left out.
    for (int s = 0; s < 3; s++) EXPECT_EQ(b[s * 2016], 0x10 + s) << "data part " << s;
    int w = 0, h = 0;
    EXPECT_EQ(hostStLastFrameSize(&w, &h), 1);
    // Both sizes in one number: 320 x 1000 + 240.
    EXPECT_EQ(w * 1000 + h, 320240);
    EXPECT_EQ(StFreeRing(p), 1u);
    EXPECT_EQ(StFreeRing(p), 0u) << "not in flight any more";
    EXPECT_EQ(stats().framesDelivered, 1);
}

TEST_F(MovieStream, ASecondLargeFrameWaitsForTheFirstToBeReleased) {
    // 10 sectors need 32 + 10 x 2016 = 20192 bytes of a 32768-byte ring
    src.add(frameSectors(10, 1, 0x20));
    src.add(frameSectors(10, 2, 0x40));
    start(16);
    uint32_t* p = nullptr;
    ASSERT_EQ(next(&p), 1);
    // Kept to show that a pull with a frame in flight is refused before the source is touched.
    int reads = src.reads;
    EXPECT_EQ(next(), -1) << "a frame is in flight";
    EXPECT_EQ(src.reads, reads) << "nothing is read meanwhile";
    EXPECT_EQ(hostStDry(), 1) << "asking again cannot help until the frame is freed";
    // Sector 10 is the first of frame 2. Two frames would need 2 x 20192 = 40384 bytes of the
    // 32768.
    EXPECT_EQ(hostStFeedSector(src.sectors[10].data()), 0) << "no room beside the first frame";
    EXPECT_EQ(StFreeRing(p), 1u);
    EXPECT_EQ(next(&p), 2);
    EXPECT_EQ(((uint8_t*)p)[0], 0x40);
    // The refused feed left no trace: it counts as no loss, and frame 2 still came whole from the
    // source.
    EXPECT_EQ(stats().sectorsDropped, 0);
}

// 17 sectors need 32 + 17 x 2016 = 34304 bytes, more than the 32768 of the ring. The count in the
// first sector's header tells that, so the frame is refused there and nothing behind it is
// reached.
TEST_F(MovieStream, AFrameLargerThanTheRingStaysPendingUntilASeek) {
    src.add(frameSectors(17, 1, 0x20));
    src.add(frameSectors(2, 2, 0x40));
    start(16);
    EXPECT_EQ(next(), -1);
    EXPECT_EQ(next(), -1);
    EXPECT_EQ(src.reads, 1) << "the refused sector stays pending and is not read again";
    EXPECT_EQ(hostStDry(), 1) << "stuck on the refused sector";
    // 500 + 17 is the first sector of frame 2; the seek discards the pending sector.
    hostStArm(517);
    hostStStart();
    EXPECT_EQ(next(), 2);
}

// A sector out of turn is dropped alone and the frame goes on waiting for the one it needs: after
// 0 1 3, a 2 and a second 3 still complete it. A new frame's sector 0 gives up the unfinished
// frame, and the sectors already gathered for it count as dropped, two in the case "abandoned by
// the next frame".
TEST_F(MovieStream, BrokenOrdersAreDroppedOrCounted) {
    // `frames` lists the frame numbers given out. `dropped` counts video sectors that fit no frame
    // being built, `bad` those whose number and count cannot be right (3 of 3, 0 of 0, a count of
    // 33), `skipped` sectors that are not video at all.
    struct Case {
        const char* name;
        std::vector<Sector> sectors;
        std::vector<long> frames;
        int64_t dropped, bad, skipped;
    } cases[] = {
        {"0 1 3 then 2 3", {strSector(0, 4, 7, 1), strSector(1, 4, 7, 2), strSector(3, 4, 7, 3), strSector(2, 4, 7, 4),
                            strSector(3, 4, 7, 5)}, {7}, 1, 0, 0},
        {"0 1 3 only", {strSector(0, 4, 7, 1), strSector(1, 4, 7, 2), strSector(3, 4, 7, 3)}, {}, 1, 0, 0},
        {"stray sector 2", {strSector(2, 3, 5, 1), strSector(0, 1, 6, 2)}, {6}, 1, 0, 0},
        {"impossible numbering", {strSector(3, 3, 5, 1), strSector(0, 0, 5, 1), strSector(0, 33, 5, 1),
                                  strSector(0, 1, 6, 2)}, {6}, 0, 3, 0},
        {"another frame's sector", {strSector(0, 2, 5, 1), strSector(1, 2, 9, 1), strSector(1, 2, 5, 2)}, {5}, 1, 0,
         0},
        {"abandoned by the next frame", {strSector(0, 3, 5, 1), strSector(1, 3, 5, 1), strSector(0, 1, 6, 2)}, {6}, 2,
         0, 0},
        {"audio between video", {strSector(0, 2, 5, 1), Sector(2048, 0xAB), strSector(1, 2, 5, 2)}, {5}, 0, 0, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        src = Source{};
        src.add(c.sectors);
        start(64);
        std::vector<long> got;
        uint32_t* p = nullptr;
        // Runs until no frame is given. Each frame is freed at once, since the next is held back
        // while one is in flight.
        for (long n; (n = next(&p)) >= 0;) {
            got.push_back(n);
            StFreeRing(p);
        }
        EXPECT_EQ(got, c.frames);
        HostStStats s = stats();
        EXPECT_EQ(s.sectorsDropped, c.dropped);
        EXPECT_EQ(s.sectorsBad, c.bad);
        EXPECT_EQ(s.sectorsSkipped, c.skipped);
        StUnSetRing();
    }
}

TEST_F(MovieStream, AFrameNearTheEndWrapsAndItsGapIsFreedWithIt) {
    // ring of 5 sectors (10240 bytes): frames of 2 sectors take 4064 bytes
    for (uint32_t f = 1; f <= 6; f++) src.add(frameSectors(2, f, uint8_t(f * 16)));
    // Two frames end at 8128. The 2112 bytes left are too few for a third, so it goes to the
    // start, which frame 1 has given back.
    start(5);
    std::vector<uintptr_t> offsets;
    uint32_t* p = nullptr;
    // Runs on past the first wrap: were the gap not freed along with its frame, the ring would run
    // out of room for the later ones.
    for (long f = 1; f <= 6; f++) {
        ASSERT_EQ(next(&p), f);
        // The payload lies 32 bytes into its place in the ring, so this gives the offset of the
        // header.
        offsets.push_back(uintptr_t((uint8_t*)p - (uint8_t*)ring.data()) - 32);
        EXPECT_EQ(((uint8_t*)p)[0], f * 16);
        ASSERT_EQ(StFreeRing(p), 1u);
    }
    EXPECT_EQ(offsets[0], 0u);
    EXPECT_EQ(offsets[1], 4064u);
    EXPECT_EQ(offsets[2], 0u) << "8128 + 4064 passes 10240: wraps to the start";
    EXPECT_EQ(offsets[3], 4064u);
}

TEST_F(MovieStream, StopsWithoutRingOrSourceAndEndsAtAFailedRead) {
    src.add(frameSectors(1, 1, 1));
    uint32_t *a, *h;
    EXPECT_EQ(StGetNext(&a, &h), uint32_t(-1)) << "no ring";
    EXPECT_EQ(hostStDry(), 1) << "no ring";
    start(4);
    hostStStop();
    EXPECT_EQ(next(), -1) << "not started";
    EXPECT_EQ(hostStDry(), 1) << "not started";
    // Nothing was read before the stop, so starting again without a new arm still begins at sector
    // 500.
    hostStStart();
    ASSERT_EQ(next(&a), 1);
    StFreeRing(a);
    // Sector 501 does not exist. The first pull tries it once, and the second must not try again.
    int reads = src.reads;
    EXPECT_EQ(next(), -1);
    EXPECT_EQ(src.reads - reads, 1) << "the failed read ends the stream";
    EXPECT_EQ(hostStDry(), 1) << "ended";
    EXPECT_EQ(next(), -1);
    EXPECT_EQ(src.reads - reads, 1);
    hostStArm(500);  // a seek re-arms
    hostStStart();
    EXPECT_EQ(next(), 1);
}

TEST_F(MovieStream, AtMost32ReadsACallAndDirectFeeding) {
    // Sectors of zeros carry no video header and are passed over, yet each one counts as a read.
    // The first call stops after 32 of the 40, the second reads the other 8 and the frame behind
    // them.
    src.add(std::vector<Sector>(40, Sector(2048, 0)));
    src.add(frameSectors(1, 3, 1));
    start(8);
    EXPECT_EQ(next(), -1);
    EXPECT_EQ(src.reads, 32);
    EXPECT_EQ(hostStDry(), 0) << "32 sectors read: asking again reads on";
    EXPECT_EQ(next(), 3);
    Sector s = strSector(0, 1, 4, 9);
    EXPECT_EQ(hostStFeedSector(s.data()), 0) << "ring full while a frame is in flight";
    Sector other(2048, 0);
    EXPECT_EQ(hostStFeedSector(other.data()), 0);
    // Clearing the ring also lets go of frame 3, which was never freed, and so makes room for the
    // sector refused before.
    StClearRing();
    EXPECT_EQ(hostStFeedSector(s.data()), 1);
    EXPECT_EQ(next(), 4);
}

// The host reads at once, but the stream takes no more than a drive has read:
// a frame's share a game frame, and what frames leave builds up to two
// largest frames. A pull that takes the last sector read is dry: asking
// again in the same frame reads nothing.
TEST_F(MovieStream, TheStreamTakesWhatADriveReadsAFrame) {
    src.add(std::vector<Sector>(200, Sector(2048, 0)));
    src.add(frameSectors(1, 7, 1));
    start(8);
    uint32_t *a, *h;
    EXPECT_EQ(StGetNext(&a, &h), uint32_t(-1));
    EXPECT_EQ(src.reads, ST_FRAME_SECTORS) << "the share of the frame the read was started in";
    EXPECT_EQ(hostStDry(), 1) << "every sector read so far taken";
    EXPECT_EQ(StGetNext(&a, &h), uint32_t(-1));
    EXPECT_EQ(src.reads, ST_FRAME_SECTORS) << "nothing more within the same frame";
    hostStFrame();
    EXPECT_EQ(StGetNext(&a, &h), uint32_t(-1));
    EXPECT_EQ(src.reads, 2 * ST_FRAME_SECTORS);
    for (int f = 0; f < 20; f++) hostStFrame();
    int reads = src.reads;
    // Asked four times because one call reads at most 32 sectors, so a single pull may not use up
    // the allowance.
    for (int ask = 0; ask < 4; ask++) EXPECT_EQ(StGetNext(&a, &h), uint32_t(-1));
    EXPECT_EQ(src.reads - reads, ST_READY_MAX) << "twenty frames unasked give two largest frames";
    EXPECT_EQ(hostStDry(), 1);
    // One pull for each game frame until the frame turns up. The reads stop right there, which
    // makes 200 + 1.
    for (int f = 0; f < 40 && StGetNext(&a, &h) != 0; f++) hostStFrame();
    EXPECT_EQ(src.reads, 201) << "the frame after the 200 other sectors, read by the drive's pace";
    StFreeRing(a);
}

TEST_F(MovieStream, DebugLinesFollowTheStream) {
    src.add(frameSectors(1, 1, 0x11));
    fflush(stdout);
    testing::internal::CaptureStdout();
    start(4);
    uint32_t* p = nullptr;
    next(&p);
    StFreeRing(p);
    // Finds no further sector, which puts the line about the stream's end at 501 into the log.
    next();
    hostStStop();
    // Freed a second time on purpose, for the last line expected.
    StFreeRing(p);
    fflush(stdout);
    // The count 4369 is 0x1111, two fill bytes of 0x11 read as one number. The end given as
    // 0xFFFFFFFF prints as -1, and a frame of one sector takes 32 + 2016 = 2048 bytes.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "st: ring 4 sectors (8192 bytes)\n"
              "st: stream mode=0 start=1 end=-1\n"
              "st: arm lba=500\n"
              "st: start lba=500\n"
              "st: assembled frame 1 320x240 1 sectors count 4369\n"
              "st: frame 1 320x240 1 sectors count 4369\n"
              "st: free frame 1 (2048 bytes, live 0)\n"
              "st: stream end at lba 501 (fed=1 frames=1)\n"
              "st: stop fed=1 skipped=0 frames=1 delivered=1\n"
              "st: free of an address that is not in flight\n");
}

}  // namespace
