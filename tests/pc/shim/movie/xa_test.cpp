// XA audio: the decoder against ffmpeg's, the file/channel filter, the ends
// of a stream, the play clock with and without a device, and the WAV dump.
#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "pc/shim/codec_tools.h"
#include "pc/snd_xa.h"
#include "fixtures/death_style.h"
#include "fixtures/sound/sound_fixtures.h"
#include "fixtures/wait_for.h"
#include "fixtures/xa_encoder.h"

namespace {

using codec_test::Bytes;

// Raw sectors served from memory from sector 100 on.
struct MemDisc {
    // Whole 2352-byte sectors back to back, the first one standing for sector 100. Each test
    // passes 100 to sndXaArm to match, and a partial sector at the end would never be served.
    Bytes raw;
    // Returns 1 with the sector copied to buf, or 0 when the sector lies outside raw, which is how
    // a stream meets its end here. Sector 102 comes from offset 4704 and needs raw to hold 7056
    // bytes. A number below 100 makes a huge unsigned offset, so the sector < 100 test has to come
    // before the size test.
    static int read(void* ctx, int32_t sector, uint8_t* buf) {
        const MemDisc* d = (const MemDisc*)ctx;
        size_t at = size_t(sector - 100) * 2352;
        if (sector < 100 || at + 2352 > d->raw.size()) return 0;
        memcpy(buf, d->raw.data() + at, 2352);
        return 1;
    }
    void add(const Bytes& sectors) { raw.insert(raw.end(), sectors.begin(), sectors.end()); }
    // The sector number the next added sector will be read at, used to encode a matching address:
    // 100 on an empty disc, 103 after three sectors.
    uint32_t next() const { return uint32_t(100 + raw.size() / 2352); }
};

// A fake output device behind the sink callbacks: it keeps every sample handed over and the
// channel count of each chunk, so a test can check both the sound and how it was cut up. Nothing
// plays by itself; a test moves played forward by hand.
struct Capture {
    std::vector<int16_t> pcm;
    std::vector<int> chunkChannels;
    int space = 756 * 8;
    int played = 0;  // frames the fake device has played
    // count is in samples, not frames, so a full stereo chunk of 756 frames arrives as 1512 and a
    // mono one as 756.
    static void samples(void* ctx, const int16_t* p, int count, int channels) {
        Capture* c = (Capture*)ctx;
        c->pcm.insert(c->pcm.end(), p, p + count);
        c->chunkChannels.push_back(channels);
    }
    // Reports the same room however much was delivered, so a stream on this callback is never held
    // back by a full queue.
    static int spaceOf(void* ctx) { return ((Capture*)ctx)->space; }
    // Room that shrinks as chunks arrive and grows as played advances. With space at 1512 it reads
    // 1512, 756, then 0 after two chunks.
    static int spaceLeft(void* ctx) { return ((Capture*)ctx)->space - queued(ctx); }
    // Frames delivered but not yet played, never below 0. Each chunk counts as 756 frames whatever
    // its real length, so the result is exact only while the stream delivers full chunks, not
    // after a short last one.
    static int queued(void* ctx) {
        Capture* c = (Capture*)ctx;
        int frames = 0;
        for (size_t i = 0; i < c->chunkChannels.size(); i++) frames += 756;
        return frames - c->played < 0 ? 0 : frames - c->played;
    }
};

// No queue callback here, so this sink can tell its room but not how much is still unplayed. Tests
// that need the play position use a sink with Capture::queued instead.
const SndXaSink kCaptureSink = {Capture::samples, Capture::spaceOf, nullptr, nullptr};
const SndXaSink kNoSpaceSink = {Capture::samples, nullptr, nullptr, nullptr};

// Decodes every audio sector of the given sectors with one history.
std::vector<int16_t> decodeAll(const Bytes& raw) {
    // The history carries over from one sector to the next as it must in a continuous stream, so
    // resetting it inside the loop would change the samples after each sector boundary.
    SndXaState st;
    sndXaResetState(&st);
    std::vector<int16_t> out;
    for (size_t at = 0; at + 2352 <= raw.size(); at += 2352) {
        int16_t pcm[4032];
        // Each audio sector gives 4032 samples, which is 2016 stereo frames or 4032 mono ones. A
        // sector the decoder refuses returns -1 and is skipped, leaving no gap in the output.
        int n = sndXaDecodeAudio(raw.data() + at, 2352, pcm, 4032, &st);
        if (n > 0) out.insert(out.end(), pcm, pcm + n);
    }
    return out;
}

// Runs a stream from sector 100 in the order the tests rely on: source and sink first, then arm,
// then start. ticks is an upper bound, so a stream that fails to end makes the test fail instead
// of hanging. disc and cap are used again on each tick and must outlive the run.
void runStream(MemDisc* disc, Capture* cap, const SndXaSink* sink, int ticks) {
    sndXaSetSource(MemDisc::read, disc);
    sndXaSetPcm(0, nullptr, nullptr);
    sndXaSetSink(sink, cap);
    sndXaArm(100);
    sndXaStart();
    for (int i = 0; i < ticks && sndXaActive(); i++) sndXaTick();
}

TEST(XaDecode, MatchesFfmpegSampleForSample) {
    if (!codec_test::haveTool("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
    struct Case {
        bool stereo, halfRate;
    } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    // Both channel layouts at both rates. Half rate is compared as decoded, without doubling: that
    // step belongs to the stream, not to sndXaDecodeAudio.
    for (const Case& c : cases) {
        bool stereo = c.stereo;
        SCOPED_TRACE(std::string(stereo ? "stereo" : "mono") + (c.halfRate ? " 18900" : " 37800"));
        int ch = stereo ? 2 : 1;
        XaEncodeOptions opt;
        opt.stereo = stereo;
        opt.halfRate = c.halfRate;
        Bytes raw = xaEncodeSectors(xaTestSignal(5 * xaFramesPerSector(stereo), ch, 7), opt, 100);
        codec_test::TempDir tmp;
        codec_test::writeFile(tmp.file("a.str"), raw);
        std::string log;
        ASSERT_EQ(codec_test::run("ffmpeg -v error -f psxstr -i " + tmp.file("a.str") +
                                      " -map 0:a:0 -f s16le -acodec pcm_s16le " + tmp.file("a.raw"),
                                  &log),
                  0)
            << log;
        Bytes ref = codec_test::readFile(tmp.file("a.raw"));
        std::vector<int16_t> ours = decodeAll(raw);
        // The same 5 * 4032 holds for all four cases, since a sector has 4032 samples whether they
        // are 5 * 2016 stereo frames or 5 * 4032 mono ones.
        ASSERT_EQ(ours.size(), size_t(5 * 4032));
        ASSERT_EQ(ref.size(), ours.size() * 2);
        EXPECT_EQ(memcmp(ref.data(), ours.data(), ref.size()), 0);
        // the fixture encoder is close to its input, so the comparison covers real sound
        std::vector<int16_t> in = xaTestSignal(5 * xaFramesPerSector(stereo), ch, 7);
        double err = 0, sig = 0;
        for (size_t i = 0; i < in.size(); i++) {
            // One factor is made a double before multiplying, because a difference can reach 65535
            // and its square would overflow an int.
            err += double(in[i] - ours[i]) * (in[i] - ours[i]);
            sig += double(in[i]) * in[i];
        }
        // 25 dB means the error energy stays below about 1/316 of the signal's. Without this, two
        // decoders agreeing on near silence or noise would pass too.
        EXPECT_GT(10 * std::log10(sig / err), 25.0);
    }
}

TEST(XaDecode, RefusalsAndShiftRule) {
    XaEncodeOptions opt;
    Bytes raw = xaEncodeSectors(xaTestSignal(2016, 2, 1), opt, 100);
    SndXaState st;
    sndXaResetState(&st);
    std::vector<int16_t> pcm(4032);
    // Each refused call differs from a valid one in a single argument: room for one sample too
    // few, a sector one byte short, no output, no history.
    EXPECT_EQ(sndXaDecodeAudio(raw.data(), 2352, pcm.data(), 4031, &st), -1);
    EXPECT_EQ(sndXaDecodeAudio(raw.data(), 2351, pcm.data(), 4032, &st), -1);
    EXPECT_EQ(sndXaDecodeAudio(raw.data(), 2352, nullptr, 4032, &st), -1);
    EXPECT_EQ(sndXaDecodeAudio(raw.data(), 2352, pcm.data(), 4032, nullptr), -1);
    Bytes broken = raw;
    // Bytes 16-19 hold the subheader and 20-23 its repeat, so flipping one bit of byte 20 makes
    // only the second copy wrong.
    broken[20] ^= 1;  // the two subheader copies differ
    EXPECT_EQ(sndXaDecodeAudio(broken.data(), 2352, pcm.data(), 4032, &st), -1);
    uint8_t video[2352];
    {
        DiscSub sub;
        sub.submode = DISC_SM_DATA;
        std::vector<uint8_t> user(2048, 0);
        discRawSector(video, 5, sub, user.data(), user.size());
        SndXaSector s;
        // The data sector is well formed and classifies without error, so the refusal that follows
        // comes from its kind and not from a damaged layout.
        ASSERT_EQ(sndXaClassify(video, 2352, &s), 1);
        EXPECT_EQ(s.kind, 2);
        EXPECT_EQ(sndXaDecodeAudio(video, 2352, pcm.data(), 4032, &st), -1);
    }
    // shifts 13-15 decode as shift 9
    struct Case {
        uint8_t shift;
        // The nibble 7 sits in the top four bits of a 16-bit word, 0x7000, and is shifted right:
        // by 9 it gives 56, which is 7 << 3, by 12 it gives 7, and by 0 it stays 28672. Shifts 13
        // and 15 must give 56 as well.
        int16_t first;
    } cases[] = {{9, 7 << 3}, {13, 7 << 3}, {15, 7 << 3}, {12, 7}, {0, 7 << 12}};
    for (const Case& c : cases) {
        Bytes one = raw;
        // The sound groups start at byte 24, after 12 sync bytes, 4 header bytes and the two
        // 4-byte subheader copies.
        uint8_t* grp = one.data() + 24;
        grp[4] = c.shift;  // unit 0, filter 0
        // Byte 16 is the first row of samples: its low nibble is unit 0's first sample, and the
        // high nibble belongs to unit 1 and is kept. Filter 0 adds no prediction, so pcm[0]
        // depends on this nibble and the shift alone.
        grp[16] = (grp[16] & 0xF0) | 7;
        sndXaResetState(&st);
        ASSERT_EQ(sndXaDecodeAudio(one.data(), 2352, pcm.data(), 4032, &st), 4032);
        EXPECT_EQ(pcm[0], c.first) << "shift " << int(c.shift);
    }
}

// One audio sector whose 144 sound units (eight to a group, in the decoder's
// order) take the filter, shift and nibbles of the given 16-byte blocks.
Bytes xaSectorOf(bool stereo, const Bytes& blocks) {
    XaEncodeOptions opt;
    opt.stereo = stereo;
    // Silence is encoded first to get valid headers and subheaders for the chosen channel layout;
    // the loop below then overwrites the parameters and samples of every unit.
    Bytes raw = xaEncodeSectors(std::vector<int16_t>(size_t(xaFramesPerSector(stereo)) * (stereo ? 2 : 1), 0), opt, 100);
    for (size_t k = 0; k < 144; k++) {
        // A group is 128 bytes: 16 of parameters, then 28 rows of 4 bytes. Block 13 goes to group
        // 1, at byte 152, as unit 5, whose parameter lands in bytes 9 and 13 of that group.
        uint8_t* group = raw.data() + 24 + k / 8 * 128;
        const int unit = int(k % 8);
        // Byte 0 of a block is the filter and shift, byte 1 is not used here, and bytes 2-15 hold
        // 28 nibbles, the low one of each byte first.
        const uint8_t* b = blocks.data() + 16 * k;
        // The parameters are written twice, units 0-3 in bytes 0-7, units 4-7 in bytes 8-15.
        group[unit < 4 ? unit : unit + 4] = group[unit < 4 ? unit + 4 : unit + 8] = b[0];
        for (int j = 0; j < 28; j++) {
            // Two units share each byte of a row. Sample 3 of unit 5 is in byte 16 + 12 + 2 = 30,
            // in the high nibble because the unit is odd; the other nibble must survive, as it
            // belongs to unit 4.
            uint8_t& at = group[16 + j * 4 + unit / 2];
            const int nib = (b[2 + j / 2] >> (4 * (j & 1))) & 15;
            at = uint8_t(unit & 1 ? (at & 0x0F) | nib << 4 : (at & 0xF0) | nib);
        }
    }
    return raw;
}

// Every sample of the edge blocks (each filter, the shift edge, clamping, the
// filter bits above the four filters) is the one an exact transcription of
// the integer rule gives, through the one history of mono and the two of
// stereo.
TEST(XaDecode, EachFilterAndShiftGivesTheExactSamples) {
    codec_test::TempDir dir;
    Bytes edges = fxAdpcmEdges();
    const size_t n = edges.size() / 16;
    Bytes mono = edges;
    // Filled up with zero blocks to the 144 units of one sector, so the oracle and the decoder see
    // the same 144 * 28 = 4032 samples.
    mono.resize(144 * 16, 0);
    std::vector<int16_t> want = fxAdpcmOracle("xa", mono, dir.path);
    ASSERT_EQ(want.size(), size_t(4032)) << "adpcm_decode.py did not run";
    EXPECT_EQ(fxSampleDifferences(decodeAll(xaSectorOf(false, mono)), want), "");
    // Stereo: the left channel from the even units, the right from the odd ones,
    // each with the blocks in another order.
    Bytes left, right, both;
    for (size_t k = 0; k < 72; k++) {
        // The index n stands for a zero block, used once the edge blocks run out. The right
        // channel is rotated by five blocks, so the two channels carry different data and a
        // decoder that mixed up their histories would not match.
        const size_t l = k < n ? k : n, r = k < n ? (k + 5) % n : n;
        Bytes lb = l < n ? Bytes(edges.begin() + long(16 * l), edges.begin() + long(16 * l + 16)) : Bytes(16, 0);
        Bytes rb = r < n ? Bytes(edges.begin() + long(16 * r), edges.begin() + long(16 * r + 16)) : Bytes(16, 0);
        left.insert(left.end(), lb.begin(), lb.end());
        right.insert(right.end(), rb.begin(), rb.end());
        // Left and right blocks alternate, which puts left in the even units and right in the odd
        // ones when xaSectorOf numbers them in order.
        both.insert(both.end(), lb.begin(), lb.end());
        both.insert(both.end(), rb.begin(), rb.end());
    }
    const std::vector<int16_t> l = fxAdpcmOracle("xa", left, dir.path), r = fxAdpcmOracle("xa", right, dir.path);
    ASSERT_EQ(l.size(), size_t(2016));
    ASSERT_EQ(r.size(), size_t(2016));
    const std::vector<int16_t> got = decodeAll(xaSectorOf(true, both));
    ASSERT_EQ(got.size(), size_t(4032));
    std::vector<int16_t> gotLeft, gotRight;
    // Stereo output is interleaved, so it is split before comparing: each channel was computed by
    // the oracle as a mono stream with its own history.
    for (size_t i = 0; i < 2016; i++) gotLeft.push_back(got[2 * i]), gotRight.push_back(got[2 * i + 1]);
    EXPECT_EQ(fxSampleDifferences(gotLeft, l), "");
    EXPECT_EQ(fxSampleDifferences(gotRight, r), "");
}

// Each stream test leaves the stream stopped, without a source, a sink or an
// OpenAL output, so that the next opens its own output in the context
// current then and with the mute switch as it is then.
class XaStream : public ::testing::Test {
protected:
    // The stream is stopped before its output, sink and source go away, so nothing can call back
    // into a test's local disc or capture afterwards.
    void TearDown() override {
        sndXaStop();
        sndXaCloseOpenAl();
        sndXaSetSink(nullptr, nullptr);
        sndXaSetSource(nullptr, nullptr);
        sndXaSetPcm(0, nullptr, nullptr);
    }
};

// Data, channel 3 and channel 4 sectors take turns on the disc. The leading data sector must not
// settle the choice; the first audio sector does, so channel 3 is kept. Channel 4 is mono, so a
// leak would show in the chunk channel counts as well as in the samples.
TEST_F(XaStream, KeepsTheFirstFileAndChannelMet) {
    XaEncodeOptions a, b;
    a.channel = 3;
    b.channel = 4;
    b.stereo = false;
    Bytes sa = xaEncodeSectors(xaTestSignal(4 * 2016, 2, 1), a, 100);
    Bytes sb = xaEncodeSectors(xaTestSignal(4 * 4032, 1, 2), b, 100);
    MemDisc disc;
    uint8_t data[2352];
    DiscSub dsub;
    std::vector<uint8_t> user(2048, 0x11);
    discRawSector(data, 0, dsub, user.data(), user.size());
    for (int i = 0; i < 4; i++) {
        disc.add(Bytes(data, data + 2352));
        disc.add(Bytes(sa.begin() + i * 2352, sa.begin() + (i + 1) * 2352));
        disc.add(Bytes(sb.begin() + i * 2352, sb.begin() + (i + 1) * 2352));
    }
    Capture cap;
    runStream(&disc, &cap, &kCaptureSink, 100);
    EXPECT_FALSE(sndXaActive()) << "the end of the source ends the stream";
    EXPECT_EQ(cap.pcm, decodeAll(sa));
    for (int c : cap.chunkChannels) EXPECT_EQ(c, 2);
}

TEST_F(XaStream, EndsAfterAnEndOfFileSectorOrALongRunWithoutAudio) {
    XaEncodeOptions eof;
    eof.eofOnLast = true;
    eof.stereo = false;
    Bytes s = xaEncodeSectors(xaTestSignal(2 * 4032, 1, 3), eof, 100);
    Bytes more = xaEncodeSectors(xaTestSignal(4032, 1, 4), XaEncodeOptions{false, 1, 0, false}, 102);
    MemDisc disc;
    disc.add(s);
    disc.add(more);
    Capture cap;
    runStream(&disc, &cap, &kCaptureSink, 100);
    EXPECT_EQ(cap.pcm.size(), size_t(2 * 4032)) << "the end-of-file sector plays, nothing after it";

    struct Case {
        int gap;
        // The expected length in frames, equal to samples because the stream is mono. After 64
        // foreign sectors the third part still plays, giving 8064; after 65 the stream has already
        // ended with 4032.
        size_t frames;
    } cases[] = {{64, 2 * 4032}, {65, 4032}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        MemDisc d;
        Bytes first = xaEncodeSectors(xaTestSignal(4032, 1, 5), XaEncodeOptions{false, 1, 0, false}, 100);
        d.add(first);
        XaEncodeOptions other{false, 1, 9, false};  // audio of another channel counts toward the run
        for (int i = 0; i < c.gap; i++) d.add(xaEncodeSectors(xaTestSignal(4032, 1, 6), other, d.next()));
        d.add(xaEncodeSectors(xaTestSignal(4032, 1, 7), XaEncodeOptions{false, 1, 0, false}, d.next()));
        Capture cc;
        runStream(&d, &cc, &kCaptureSink, 200);
        EXPECT_EQ(cc.pcm.size(), c.frames);
    }
}

TEST_F(XaStream, HalfRateSectorsAreDoubledToTheStreamRate) {
    for (bool stereo : {true, false}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        int ch = stereo ? 2 : 1;
        XaEncodeOptions opt{stereo, 1, 0, false, true};
        Bytes raw = xaEncodeSectors(xaTestSignal(2 * xaFramesPerSector(stereo), ch, 14), opt, 100);
        std::vector<int16_t> dec = decodeAll(raw), want;
        for (size_t i = 0; i < dec.size() / ch; i++)
            for (int pass = 0; pass < 2; pass++)
                for (int c = 0; c < ch; c++) {
                    // The frame before the first one counts as silence. Mono samples 100 and 200
                    // become 50, 100, 150, 200: the midpoint, then the sample itself. The right
                    // shift rounds a negative midpoint down.
                    int cur = dec[i * ch + c], prev = i ? dec[(i - 1) * ch + c] : 0;
                    want.push_back(int16_t(pass ? cur : (prev + cur) >> 1));
                }
        MemDisc disc;
        disc.add(raw);
        Capture cap;
        runStream(&disc, &cap, &kCaptureSink, 100);
        EXPECT_EQ(cap.pcm, want) << "each frame after the midpoint from the one before, across sectors too";
    }
}

TEST_F(XaStream, SinkWithoutSpaceTakesOneChunkATick) {
    MemDisc disc;
    disc.add(xaEncodeSectors(xaTestSignal(3 * 2016, 2, 8), XaEncodeOptions{}, 100));
    Capture cap;
    runStream(&disc, &cap, &kNoSpaceSink, 3);
    // Three ticks take 2268 of the 6048 frames on the disc, so the count is limited by the ticks
    // and not by the end of the stream.
    EXPECT_EQ(cap.pcm.size(), size_t(3 * 756 * 2));
    EXPECT_EQ(sndXaPosition(), 3 * 756) << "a sink that cannot tell its queue: produced frames";
}

TEST_F(XaStream, PositionIsProducedMinusQueuedAndArmingRestartsIt) {
    Capture cap;
    static const SndXaSink sink = {Capture::samples, Capture::spaceLeft, Capture::queued, nullptr};
    MemDisc disc;
    disc.add(xaEncodeSectors(xaTestSignal(4 * 2016, 2, 9), XaEncodeOptions{}, 100));
    // Room for two chunks: the first tick sees 1512 free, then 756, then 0, and stops after 1512
    // frames. All of them are still queued, so the position is 0.
    cap.space = 756 * 2;
    runStream(&disc, &cap, &sink, 1);
    EXPECT_EQ(cap.pcm.size(), size_t(2 * 756 * 2)) << "chunks while the sink has room for one";
    EXPECT_EQ(sndXaPosition(), 0);
    cap.played = 1000;
    EXPECT_EQ(sndXaPosition(), 1000);
    EXPECT_EQ(sndXaQueuedFrames(), 2 * 756 - 1000);
    // The tick finds the queue empty, counts the underrun and refills with two more chunks. The
    // next tick finds them queued, which ends the spell and lets a later empty queue count again.
    cap.played = 2 * 756;  // the queue ran dry: one underrun per empty spell
    sndXaTick();
    EXPECT_EQ(sndXaUnderruns(), 1);
    sndXaTick();  // refilled: the spell is over
    cap.played = int(cap.chunkChannels.size()) * 756;
    sndXaTick();
    EXPECT_EQ(sndXaUnderruns(), 2);
    // The capture still holds its old chunks and played count, so the zeros checked next come from
    // arming and not from the sink.
    sndXaArm(100);
    EXPECT_EQ(sndXaPosition(), 0);
    EXPECT_EQ(sndXaUnderruns(), 0);
    sndXaStop();
    EXPECT_FALSE(sndXaActive());
}

TEST_F(XaStream, WithoutADeviceTheClockFollowsTheWallClock) {
    // Set before the output is opened, since the mute switch is looked at then, and unset at the
    // end so that the later OpenAL tests are not muted.
    setenv("QZK_SND_MUTE", "1", 1);
    MemDisc disc;
    // 60 sectors are 120960 frames, 3.2 seconds at 37800 Hz, far more than the 300 ms or so slept
    // here, so the stream does not run out.
    disc.add(xaEncodeSectors(xaTestSignal(60 * 2016, 2, 10), XaEncodeOptions{}, 100));
    sndXaSetSource(MemDisc::read, &disc);
    sndXaUseOpenAl();
    sndXaArm(100);
    auto t0 = std::chrono::steady_clock::now();
    sndXaStart();
    sndXaTick();  // the first chunk opens the output, which is muted
    for (int i = 0; i < 30; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sndXaTick();
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    long pos = sndXaPosition();
    EXPECT_GT(pos, 0);
    // 37.8 frames pass per millisecond, with one chunk of slack: after 300 ms the position may be
    // at most 11340 + 756 = 12096. Only an upper limit is exact, as sleeps may take longer than
    // asked.
    EXPECT_LE(pos, long(ms * 37.8) + 756);
    EXPECT_EQ(sndXaQueuedFrames(), 0);
    sndXaStop();
    unsetenv("QZK_SND_MUTE");
}

TEST_F(XaStream, PlaysThroughOpenAl) {
    // The last argument 0 keeps a driver already chosen in the environment.
    setenv("ALSOFT_DRIVERS", "null", 0);  // no sound device in tests
    MemDisc disc;
    disc.add(xaEncodeSectors(xaTestSignal(4 * 2016, 2, 11), XaEncodeOptions{}, 100));
    sndXaSetSource(MemDisc::read, &disc);
    sndXaUseOpenAl();
    sndXaArm(100);
    sndXaStart();
    for (int i = 0; i < 3; i++) sndXaTick();
    EXPECT_TRUE(sndXaActive());
    EXPECT_GT(sndXaQueuedFrames(), 0) << "chunks queued on the source (null device in tests)";
    EXPECT_EQ(xaAlDroppedChunks(), 0);
    sndXaStop();
    EXPECT_EQ(sndXaQueuedFrames(), 0) << "stopping unqueues the buffers";
}

TEST_F(XaStream, OpenAlPlaysStereoThenMonoToTheEnd) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    MemDisc disc;
    disc.add(xaEncodeSectors(xaTestSignal(2016, 2, 15), XaEncodeOptions{}, 100));
    disc.add(xaEncodeSectors(xaTestSignal(4032, 1, 16), XaEncodeOptions{false, 1, 0, false}, 101));
    sndXaSetSource(MemDisc::read, &disc);
    sndXaUseOpenAl();
    sndXaArm(100);
    sndXaStart();
    long queuedSeen = 0;
    // The null device plays on a thread of its own: waited for, not timed.
    const auto deadline = std::chrono::steady_clock::now() + qzktest::kWaitDeadline;
    // The stream goes inactive once its last chunk is handed over, while buffers are still
    // playing, so the loop waits for the queue to empty too. The deadline keeps a stuck device
    // from hanging the test.
    while ((sndXaActive() || sndXaQueuedFrames() > 0) && std::chrono::steady_clock::now() < deadline) {
        sndXaTick();
        // The highest count is kept because the queue is empty again when the loop ends; it shows
        // that sound really went through OpenAL.
        queuedSeen = std::max(queuedSeen, sndXaQueuedFrames());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(queuedSeen, 0);
    EXPECT_FALSE(sndXaActive());
    EXPECT_EQ(sndXaQueuedFrames(), 0) << "every queued buffer played, the mono ones too";
    EXPECT_EQ(sndXaPosition(), 2016 + 4032);
    EXPECT_EQ(xaAlDroppedChunks(), 0);
}

// The dump is written in a child, whose exit closes it.
TEST_F(XaStream, DumpHoldsTheStreamAsWav) {
    codec_test::TempDir tmp;
    std::string path = tmp.file("xa.wav");
    XaEncodeOptions st;
    Bytes stereo = xaEncodeSectors(xaTestSignal(2 * 2016, 2, 12), st, 100);
    Bytes mono = xaEncodeSectors(xaTestSignal(4032, 1, 13), XaEncodeOptions{false, 1, 0, false}, 102);
    // A fresh run of the test program, not a fork: earlier tests leave sound
    // threads whose locks a forked child could inherit held.
    qzktest::ThreadsafeDeaths deaths;
    // The fresh run keeps the dump file named here.
    if (!getenv("SND_XA_DUMP")) setenv("SND_XA_DUMP", path.c_str(), 1);
    // The fresh run repeats this test from its start and makes a different temporary folder. It
    // finds the variable already set and takes the path from it, so both processes mean the same
    // file.
    path = getenv("SND_XA_DUMP");
    EXPECT_EXIT(
        {
            std::filesystem::remove_all(tmp.path);  // the fresh run's own folder
            MemDisc disc;
            disc.add(stereo);
            disc.add(mono);
            Capture cap;
            runStream(&disc, &cap, &kCaptureSink, 100);
            exit(0);
        },
        testing::ExitedWithCode(0), "");
    // Removed so that streams of later tests in this process do not write a dump.
    unsetenv("SND_XA_DUMP");
    Bytes wav = codec_test::readFile(path);
    std::vector<int16_t> want = decodeAll(stereo);
    // A WAV header states one channel count for the whole file, here 2. Two stereo sectors give
    // 8064 samples, so the file is 44 + 16128 bytes.
    ASSERT_EQ(wav.size(), 44 + want.size() * 2) << "the mono chunks after stereo ones are left out";
    uint32_t rate, dataBytes;
    uint16_t channels;
    // Offsets in the standard 44-byte WAV header: channels at 22, sample rate at 24, and the size
    // of the sample data at 40.
    memcpy(&channels, &wav[22], 2);
    memcpy(&rate, &wav[24], 4);
    memcpy(&dataBytes, &wav[40], 4);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 37800u);
    EXPECT_EQ(dataBytes, want.size() * 2);
    EXPECT_EQ(memcmp(wav.data() + 44, want.data(), dataBytes), 0);
    if (codec_test::haveTool("soxi")) {
        std::string out;
        EXPECT_EQ(codec_test::run("soxi -r " + path, &out), 0);
        EXPECT_EQ(out, "37800\n");
    }
}

}  // namespace
