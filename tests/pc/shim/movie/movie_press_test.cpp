// The movie decode calls: frames from the stream decoded, handed out in
// slices and presented, paced to the XA clock (frozen, slow, absent), with
// the frame sizes the shadow picture can hold.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/env_scope.h"
#include "fixtures/mdec_encoder.h"
#include "fixtures/xa_encoder.h"
#include "libgpu.h"
#include "pc/libpress.h"
#include "pc/mdec.h"
#include "pc/movie_press.h"
#include "pc/movie_stream.h"
#include "pc/movie_video.h"
#include "pc/snd_xa.h"

namespace {

// A device whose played frames advance by `advance` at every look at its
// queue; the XA source is endless silence.
struct FakeClock {
    // Counted in samples per channel: samples() divides by the channel count, so 8064 stereo
    // values add 4032.
    std::atomic<long> received{0};
    long played = 0;
    int advance = 0;
    static void samples(void* ctx, const int16_t*, int count, int channels) {
        ((FakeClock*)ctx)->received += count / channels;
    }
    static int space(void*) { return 756 * 8; }
    // Each look moves the play position on by `advance`, never past what was received, so the
    // queue length cannot go negative. An advance of 0 gives a clock that stands still however
    // often it is asked.
    static int queued(void* ctx) {
        FakeClock* c = (FakeClock*)ctx;
        c->played += c->advance;
        if (c->played > c->received) c->played = c->received;
        return int(c->received - c->played);
    }
};
const SndXaSink kClockSink = {FakeClock::samples, FakeClock::space, FakeClock::queued, nullptr};

std::vector<uint8_t> gSilence;
// Succeeds for whatever sector is asked. gSilence must hold at least 2352 bytes by then, so
// startXa encodes it before setting this as the source.
int readSilence(void*, int32_t, uint8_t* buf) {
    memcpy(buf, gSilence.data(), 2352);
    return 1;
}

// What play() and onSlice() share. It is global because the decode callback takes no argument.
// `more` is the number of slices still to ask for, `calls` the number asked for from inside the
// callback.
struct Slices {
    std::vector<uint32_t> got;
    int words = 0, calls = 0, more = 0;
    std::vector<uint32_t> slice;
};
Slices gSlices;

// Keeps the finished slice and asks for the next from within the callback, so the DecDCTout calls
// nest one level per slice. play(200, 4) sets `more` to 3: four slices are collected, three of
// them asked for here.
void onSlice() {
    Slices& s = gSlices;
    s.got.insert(s.got.end(), s.slice.begin(), s.slice.end());
    if (s.more-- > 0) {
        s.calls++;
        // Refilled with a marker before each request, so words that the copy leaves alone can be
        // told from picture data.
        std::fill(s.slice.begin(), s.slice.end(), 0xEEEEEEEE);
        DecDCTout(s.slice.data(), s.words);
    }
}

class MoviePress : public ::testing::Test {
protected:
    std::unique_ptr<qzktest::EnvScope> mdecSwitch, pacingSwitch;
    void SetUp() override {
        // The environment is set before hostPressReadSwitches looks at it; several tests compare
        // the debug lines that these two switches turn on.
        mdecSwitch = std::make_unique<qzktest::EnvScope>("MDEC_DEBUG", "1");
        pacingSwitch = std::make_unique<qzktest::EnvScope>("PACING_DEBUG", "1");
        hostPressReadSwitches();
        // 64 sectors of 512 words, 2048 bytes each.
        ring.assign(64 * 512, 0);
        StSetRing(ring.data(), 64);
        DecDCTReset(0);
        sndXaStop();
    }
    void TearDown() override {
        DecDCToutCallback(nullptr);
        StUnSetRing();
        sndXaStop();
        hostVideoDisable();  // a picture left on would hide later tests' screens
        mdecSwitch.reset();
        pacingSwitch.reset();
        // Read once more after both scopes are gone, so the debug settings of this test do not
        // reach the next one.
        hostPressReadSwitches();
    }
    // `advance` is how far the fake device plays at each look at its queue. Source and sink are in
    // place before the stream is armed and started.
    void startXa(int advance) {
        if (gSilence.empty()) gSilence = xaEncodeSectors(std::vector<int16_t>(4032, 0), XaEncodeOptions{}, 0);
        clock.advance = advance;
        sndXaSetSource(readSilence, nullptr);
        sndXaSetPcm(0, nullptr, nullptr);
        sndXaSetSink(&kClockSink, &clock);
        sndXaArm(0);
        sndXaStart();
        sndXaTick();
    }
    // Puts a frame into the ring by hand, with no drive behind it, so the ring needs room for all
    // its sectors. A failed ASSERT leaves only this helper, not the test that called it.
    void feed(const std::vector<uint8_t>& bs, uint32_t frameNo, int w, int h) {
        for (const auto& s : mdecFrameSectors(bs, frameNo, w, h)) ASSERT_EQ(hostStFeedSector(s.data()), 1);
    }
    // The game's steps for one frame; slices of `words` until the picture is out.
    void play(int words, int slices) {
        uint32_t *addr = nullptr, *head = nullptr;
        ASSERT_EQ(StGetNext(&addr, &head), 0u);
        rl.assign(70000, 0);
        ASSERT_EQ(DecDCTvlc2(addr, rl.data(), nullptr), 0);
        // The payload can go back to the ring at once, since DecDCTin reads the run-level list in
        // `rl`.
        StFreeRing(addr);
        DecDCTin(rl.data(), 3);
        gSlices = Slices{};
        gSlices.words = words;
        gSlices.more = slices - 1;
        gSlices.slice.assign(size_t(words), 0xEEEEEEEE);
        // Set before the first DecDCTout, because the callback already runs within that call: the
        // tests look at gSlices as soon as play() returns.
        DecDCToutCallback(onSlice);
        DecDCTout(gSlices.slice.data(), words);
    }
    HostPressStats stats() {
        HostPressStats s;
        hostPressGetStats(&s);
        return s;
    }
    std::vector<uint32_t> ring, rl;
    FakeClock clock;
};

// The picture as the decoder gives it, in video-memory order.
std::vector<uint16_t> expected15(const std::vector<uint8_t>& bs, int w, int h) {
    static HostMdec m;
    hostMdecInit(&m);
    std::vector<uint32_t> rl(70000);
    hostMdecVlc2(bs.data(), bs.size(), rl.data(), &m.vlc);
    std::vector<uint16_t> px(size_t(w) * h);
    hostMdecDecodeFrame(&m, rl.data(), w, h, 15, px.data(), nullptr);
    // Swaps the lowest and highest five-bit colours and keeps bits 5 to 9 and bit 15, so 0x001F
    // becomes 0x7C00.
    for (uint16_t& v : px) v = uint16_t((v & 0x83E0) | (v & 0x1F) << 10 | (v >> 10 & 0x1F));
    return px;
}

TEST_F(MoviePress, FrameIsDecodedSlicedAndPresented) {
    MdecPicture pic = mdecTestPicture(32, 32, 1);
    std::vector<uint8_t> bs = mdecEncodeFrame(pic, 2);
    feed(bs, 1, 32, 32);
    play(200, 4);  // 512 words: 200, 200, then the 112 left, then nothing
    std::vector<uint16_t> want = expected15(bs, 32, 32);
    // All four slices are stored whole, 4 x 200 words, though the picture fills only the first
    // 512. The rest must still hold the marker.
    ASSERT_EQ(gSlices.got.size(), size_t(800));
    EXPECT_EQ(memcmp(gSlices.got.data(), want.data(), 1024 * 2), 0);
    EXPECT_EQ(gSlices.got[512], 0xEEEEEEEEu) << "only what was left is copied";
    EXPECT_EQ(gSlices.got[600], 0xEEEEEEEEu);
    HostPressStats s = stats();
    EXPECT_EQ(s.decoded, 1);
    EXPECT_EQ(s.presented, 1) << "once, when the outermost slice call returns";
    std::vector<uint16_t> vram(32 * 32);
    // The picture is expected in video memory from row 36 down, not at the top.
    RECT r = {0, 36, 32, 32};
    StoreImage(&r, vram.data());
    EXPECT_EQ(vram, want);
    EXPECT_TRUE(hostVideoActive());
    DecDCTin(rl.data(), 3);
    EXPECT_FALSE(hostVideoActive()) << "the next decode invalidates the picture";
}

TEST_F(MoviePress, FrameSizesBeyondTheShadowAreRefused) {
    // `w` and `h` go into the sector headers, `encW` and `encH` are what is really encoded. The
    // refused cases carry a sound 320x240 picture, so the header size alone decides. 336x240 is 21
    // x 15 = 315 macroblocks of six blocks, 1890 in all; 330 is no multiple of 16, while 656 and
    // 496 are multiples but too large.
    struct Case {
        int w, h, encW, encH;
        long decoded;
        const char* line;
    } cases[] = {
        {336, 240, 336, 240, 1, "mdec: frame 1 336x240 macroblocks 315 blocks 1890 errors 0 tokens"},
        {640, 480, 640, 480, 1, "mdec: frame 1 640x480 macroblocks 1200"},
        {330, 240, 320, 240, 0, "mdec: unusable frame size 330x240, nothing decoded\n"},
        {656, 480, 320, 240, 0, "mdec: unusable frame size 656x480, nothing decoded\n"},
        {320, 496, 320, 240, 0, "mdec: unusable frame size 320x496, nothing decoded\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // The counts start again for each case: the second one expects 1 decoded frame, not 2.
        DecDCTReset(0);
        StSetRing(ring.data(), 64);
        feed(mdecFlatFrame(c.encW, c.encH, 1, 40, 0, 0), 1, c.w, c.h);
        // Text still buffered from earlier would otherwise land in the capture.
        fflush(stdout);
    testing::internal::CaptureStdout();
        play(64, 1);
        fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_EQ(stats().decoded, c.decoded);
        EXPECT_EQ(stats().presented, c.decoded);
    }
    StSetRing(ring.data(), 64);  // no frame handed out since
    rl.assign(8, 0);
    fflush(stdout);
    testing::internal::CaptureStdout();
    DecDCTReset(0);
    DecDCTin(rl.data(), 3);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "mdec: reset\nmdec: no frame size from the stream, nothing decoded\n");
}

// Frame n is due at n x 2520 samples, 15 frames a second at 37800 Hz, so frame 30 is due at 75600.
// The fake clock cannot pass the sound it has received, so sound must keep coming in during the
// wait for the clock to get there.
TEST_F(MoviePress, FrameThirtyWaitsForTwoSecondsOfSound) {
    startXa(2520);
    feed(mdecFlatFrame(16, 16, 1, 0, 0, 0), 30, 16, 16);
    play(128, 1);
    EXPECT_GE(sndXaPosition(), 30 * 2520);
    HostPressStats s = stats();
    EXPECT_EQ(s.frameIndex, 30u);
    EXPECT_EQ(s.due, 75600);
    EXPECT_EQ(s.paced, 1);
    EXPECT_EQ(s.capped, 0);
    EXPECT_EQ(s.presented, 1);
}

// Frame 1 waits at least half a second for sample 2520 while the clock stays at 0. That turns
// pacing off, so frames 2 and 3 are presented without a wait: `paced` stays 1 and the total wait
// equals the longest one.
TEST_F(MoviePress, AFrozenClockWaitsOnceThenPacingTurnsOff) {
    startXa(0);
    fflush(stdout);
    testing::internal::CaptureStdout();
    for (uint32_t f = 1; f <= 3; f++) {
        feed(mdecFlatFrame(16, 16, 1, 0, 0, 0), f, 16, 16);
        play(128, 1);
    }
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    HostPressStats s = stats();
    EXPECT_EQ(s.stalled, 1);
    EXPECT_EQ(s.capped, 1);
    EXPECT_EQ(s.paced, 1);
    EXPECT_EQ(s.presented, 3);
    EXPECT_GE(s.waitMaxMs, 500);
    EXPECT_EQ(s.waitTotalMs, s.waitMaxMs);
    EXPECT_NE(out.find("pacing: xa clock stuck at 0 (target 2520), pacing off\n"), std::string::npos) << out;
}

// Frame 100 is due at 252000, far out of reach at one sample a look. Since the clock does move,
// the wait ends at its cap without counting as a stall, and frame 101 is paced and capped again.
TEST_F(MoviePress, ASlowClockCapsEachWaitAndPacingStaysOn) {
    startXa(1);
    for (uint32_t f = 100; f <= 101; f++) {
        feed(mdecFlatFrame(16, 16, 1, 0, 0, 0), f, 16, 16);
        play(128, 1);
    }
    HostPressStats s = stats();
    EXPECT_EQ(s.stalled, 0);
    EXPECT_EQ(s.capped, 2);
    EXPECT_EQ(s.paced, 2);
    EXPECT_GE(s.waitTotalMs, 1000);
}

TEST_F(MoviePress, WithoutHeaderOrXaThereIsNoWait) {
    std::vector<uint8_t> bs = mdecFlatFrame(16, 16, 1, 0, 0, 0);
    // A plain copy outside the ring, so no stream header lies in front of the payload.
    std::vector<uint32_t> copy((bs.size() + 3) / 4), out(200);
    memcpy(copy.data(), bs.data(), bs.size());
    startXa(0);
    fflush(stdout);
    testing::internal::CaptureStdout();
    EXPECT_EQ(DecDCTvlc2(copy.data(), out.data(), nullptr), 0);
    EXPECT_EQ(stats().frameIndex, 0u) << "no St header and nothing delivered";
    // The XA stream runs with a frozen clock here, so a wait would show as a paced frame.
    DecDCTout(nullptr, 0);
    EXPECT_EQ(stats().paced, 0);
    sndXaStop();
    feed(bs, 1, 16, 16);
    play(128, 1);
    fflush(stdout);
    std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("pacing: no St header at the payload, using the delivered count (0)\n"), std::string::npos);
    EXPECT_NE(text.find("pacing: frame 1, no xa stream: decode speed\n"), std::string::npos) << text;
    EXPECT_EQ(stats().presented, 1);
    EXPECT_EQ(DecDCTvlc2(copy.data(), out.data(), nullptr), 0);
    EXPECT_EQ(stats().frameIndex, 1u) << "the delivered count stands in";
}

// A 16x16 picture is 128 words, so slices of one word could go on for long. The call from play()
// is the first level; the 32nd call from the callback would be the 33rd, is refused and runs no
// callback. The picture is still presented once.
TEST_F(MoviePress, RunawaySliceChainIsCutAndTotalsArePrinted) {
    feed(mdecFlatFrame(16, 16, 1, 0, 0, 0), 1, 16, 16);
    testing::internal::CaptureStderr();
    fflush(stdout);
    testing::internal::CaptureStdout();
    play(1, 1000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "press: slice chain deeper than 32, frame dropped\n");
    EXPECT_EQ(gSlices.calls, 32);
    EXPECT_EQ(stats().presented, 1);
    // Taking the callback away ends the movie and prints the totals, so it has to happen before
    // the capture is read.
    DecDCToutCallback(nullptr);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("mdec: 1 frames decoded, 1 presented, 0 errors over the movie\n"), std::string::npos) << out;
    EXPECT_NE(out.find("pacing: 0 frames paced, capped 0, stalled 0\n"), std::string::npos) << out;
}

}  // namespace
