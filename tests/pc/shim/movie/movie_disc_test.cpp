// A movie on a fixture disc, played as the game plays it: a seek and a
// streaming read through the CD calls, video frames assembled and decoded
// while the XA sound of the same sectors plays, each frame paced to it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixtures/disc_builder.h"
#include "fixtures/mdec_encoder.h"
#include "fixtures/xa_encoder.h"
#include "libgpu.h"
#include "pc/cd_host.h"
#include "pc/libcd.h"
#include "pc/libpress.h"
#include "pc/mdec.h"
#include "pc/movie_press.h"
#include "pc/movie_stream.h"
#include "pc/movie_video.h"
#include "pc/snd_xa.h"

namespace {

// Collects the sound; its device plays 2520 frames at every look at its queue.
struct Device {
    std::vector<int16_t> pcm;
    // Stereo frames, not samples, so the queue length compares it with half of the pcm size.
    long played = 0;
    static void samples(void* ctx, const int16_t* p, int count, int) {
        Device* d = (Device*)ctx;
        d->pcm.insert(d->pcm.end(), p, p + count);
    }
    static int space(void*) { return 756 * 8; }
    // Time on this device passes only when the queue is asked for: each call plays up to 2520
    // frames, clamped to what has arrived, so the result never goes below zero. With 4032 frames
    // received, the first call leaves 1512 and the second leaves 0.
    static int queued(void* ctx) {
        Device* d = (Device*)ctx;
        long received = long(d->pcm.size() / 2);
        d->played = d->played + 2520 < received ? d->played + 2520 : received;
        return int(received - d->played);
    }
};
const SndXaSink kDevice = {Device::samples, Device::space, Device::queued, nullptr};

int gSlicesLeft;
// 128 words hold 256 16-bit pixels, one 16x16 block. A 32x32 picture therefore takes four slices.
std::vector<uint32_t> gSlice(128);
// Output callback that asks for the next slice until the count runs out, so one DecDCTout from the
// test loop pulls in the rest of the picture.
void nextSlice() {
    if (gSlicesLeft-- > 0) DecDCTout(gSlice.data(), int(gSlice.size()));
}

TEST(MovieDisc, PicturesFollowTheirSoundFromTheDisc) {
    const int kFrames = 4, kAudio = 7;
    DiscEntry movie;
    movie.path = "MOV/M.STR";
    std::vector<std::vector<uint8_t>> frames;
    XaEncodeOptions xo;
    xo.channel = 1;
    std::vector<int16_t> sound = xaTestSignal(kAudio * 2016, 2, 4);
    // Shared by successive addAudio calls, so each sector's encoding continues from the one
    // before. Sectors must be added in order.
    int hist[2][2] = {};
    auto addAudio = [&](int s) {
        std::vector<uint8_t> pay = xaEncodePayload(sound.data() + size_t(s) * 4032, 2016, true, hist);
        movie.data.insert(movie.data.end(), pay.begin(), pay.end());
        movie.subs.push_back(xaAudioSub(xo, s == kAudio - 1));
    };
    for (int f = 1; f <= kFrames; f++) {
        frames.push_back(mdecFlatFrame(32, 32, 1, 40 * f, -20 * f, 12 * f));
        auto secs = mdecFrameSectors(frames.back(), uint32_t(f), 32, 32);
        // The layout relies on one sector per picture, since only one subheader is pushed for it
        // below.
        ASSERT_EQ(secs.size(), 1u);
        movie.data.insert(movie.data.end(), secs[0].begin(), secs[0].end());
        movie.subs.push_back(DiscSub{1, 1, DISC_SM_DATA | DISC_SM_REALTIME, 0});
        addAudio(f - 1);
    }
    // The four interleaved sectors hold 4 * 2016 = 8064 frames, but picture 4 waits for 4 * 2520 =
    // 10080. The three trailing sectors bring the total to 14112, enough to pace it.
    for (int s = kFrames; s < kAudio; s++) addAudio(s);
    DiscSpec spec;
    spec.files.push_back(movie);
    std::string dir = discTempDir("moviedisc"), err;
    DiscImage img;
    ASSERT_TRUE(discBuild(spec, dir + "/m", &img, &err)) << err;
    ASSERT_EQ(pcCdReaderOpen(img.bin.c_str()), 0);

    Device dev;
    sndXaSetSink(&kDevice, &dev);
    // 16 sectors of 512 words, 2048 bytes each, matching the count given to StSetRing.
    std::vector<uint32_t> ring(16 * 512), rl(4096);
    StSetRing(ring.data(), 16);
    DecDCTReset(0);
    CdlLOC loc;
    CdIntToPos(int(img.placed["MOV/M.STR"].lba), &loc);
    CdControl(CdlSetloc, (uint8_t*)&loc, nullptr);
    CdRead2(CdlModeRT | CdlModeStream);
    DecDCToutCallback(nextSlice);
    for (int f = 1; f <= kFrames; f++) {
        SCOPED_TRACE(f);
        uint32_t *addr, *head;
        int polls = 0;
        // A game frame passes between the asks.
        while (StGetNext(&addr, &head) != 0 && polls < 10) {
            hostStFrame();
            polls++;
        }
        ASSERT_LT(polls, 10);
        ASSERT_EQ(DecDCTvlc2(addr, rl.data(), nullptr), 0);
        // The ring sectors can go back now because the run levels are in rl, and addr is not used
        // again.
        StFreeRing(addr);
        DecDCTin(rl.data(), 3);
        // Set before DecDCTout, as the callback counts it down: one slice asked for here plus
        // three from nextSlice make four.
        gSlicesLeft = 3;
        DecDCTout(gSlice.data(), int(gSlice.size()));
        EXPECT_GE(sndXaPosition(), f * 2520) << "shown once its sound has played";
        HostPressStats ps;
        hostPressGetStats(&ps);
        EXPECT_EQ(ps.presented, f);
        EXPECT_EQ(ps.frameIndex, unsigned(f));
        std::vector<uint16_t> vram(32 * 32);
        RECT r = {0, 36, 32, 32};
        StoreImage(&r, vram.data());
        // The expected picture is decoded from the original frame bytes with a fresh decoder,
        // bypassing the disc and the ring.
        std::vector<uint16_t> want(32 * 32);
        HostMdec m;
        hostMdecInit(&m);
        std::vector<uint32_t> rl2(4096);
        hostMdecVlc2(frames[size_t(f - 1)].data(), frames[size_t(f - 1)].size(), rl2.data(), &m.vlc);
        hostMdecDecodeFrame(&m, rl2.data(), 32, 32, 15, want.data(), nullptr);
        // The two outer five-bit colour fields are swapped in VRAM, while green and the top bit
        // stay: 0x001F becomes 0x7C00. The picture is flat, so one pixel stands for it.
        EXPECT_EQ(vram[0], uint16_t((want[0] & 0x83E0) | (want[0] & 0x1F) << 10 | (want[0] >> 10 & 0x1F)));
    }
    HostPressStats ps;
    hostPressGetStats(&ps);
    EXPECT_EQ(ps.paced, kFrames);
    EXPECT_EQ(ps.stalled, 0);
    // Ticks drain the sound left after the last picture; the limit of 20 turns a sound that never
    // ends into a failure, not a hang.
    for (int i = 0; i < 20 && sndXaActive(); i++) sndXaTick();
    EXPECT_FALSE(sndXaActive()) << "the last sector's end-of-file bit ends the sound";
    // the sound is the disc's audio sectors, decoded in order
    std::vector<uint8_t> raw;
    discReadFile(img.bin, &raw);
    SndXaState st;
    // One state runs through all the sectors, since each decodes from the history the previous one
    // left.
    sndXaResetState(&st);
    std::vector<int16_t> want;
    // subs has one entry per sector, 11 here, so s walks the whole file. Picture sectors yield no
    // samples and add nothing.
    for (uint32_t s = 0; s < movie.subs.size(); s++) {
        int16_t pcm[4032];
        const uint8_t* sec = raw.data() + size_t(img.placed["MOV/M.STR"].lba + s) * 2352;
        if (sndXaDecodeAudio(sec, 2352, pcm, 4032, &st) > 0) want.insert(want.end(), pcm, pcm + 4032);
    }
    EXPECT_EQ(dev.pcm, want);
    HostStStats ss;
    hostStGetStats(&ss);
    EXPECT_EQ(ss.framesDelivered, kFrames);
    EXPECT_GE(ss.sectorsSkipped, kFrames - 1) << "the audio between the frames";
    CdControl(CdlPause, nullptr, nullptr);
    DecDCToutCallback(nullptr);
    // The ring is a local vector, so it is detached before it goes out of scope.
    StUnSetRing();
    pcCdReaderClose();
    // The last picture stays the screen's source until the game sets its
    // display again; a later test's frame would show it over its own.
    hostVideoDisable();
    discRemoveTree(dir);
}

}  // namespace
