#include "libspu.h"
#include "spu_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../shim/codec_tools.h"
#include "fixtures/sound/sound_fixtures.h"
#include "fixtures/wait_for.h"
#include "qzk_test_paths.h"

namespace {

using codec_test::Bytes;

constexpr unsigned long kBase = 0x2000;

// Goertzel power of one frequency in the left channel.
double power(const std::vector<short>& lr, double freq) {
    double w = 2 * M_PI * freq / SPU_RATE, c = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (size_t i = 0; i < lr.size(); i += 2) {
        double s = lr[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

double peakFrequency(const std::vector<short>& lr) {
    double best = 0, bestF = 0;
    for (double f = 250; f <= 4000; f += 50) {
        double p = power(lr, f);
        if (p > best) {
            best = p;
            bestF = f;
        }
    }
    return bestF;
}

class Spu : public ::testing::Test {
  protected:
    void SetUp() override {
        fxHeadlessAudio();
        SpuInit();
        PsyX_SPU_SetStreaming(0);
    }
    void TearDown() override { PsyX_SPU_SetStreaming(1); }

    static void load(const Bytes& b, unsigned long at = kBase) {
        ASSERT_EQ(SpuSetTransferStartAddr(at), at);
        ASSERT_EQ(SpuWrite(const_cast<uint8_t*>(b.data()), b.size()), b.size());
    }

    static void keyOn(int voice, unsigned short pitch, unsigned long at = kBase) {
        SpuVoiceAttr a = {};
        a.voice = SPU_VOICECH(voice);
        a.mask = SPU_VOICE_VOLL | SPU_VOICE_VOLR | SPU_VOICE_PITCH | SPU_VOICE_WDSA | SPU_VOICE_LSAX;
        a.volume = {0x3FFF, 0x3FFF};
        a.pitch = pitch;
        a.addr = at;
        a.loop_addr = at;
        SpuSetKeyOnWithAttr(&a);
    }

    static std::vector<short> render(int frames) {
        std::vector<short> out(size_t(frames) * 2);
        EXPECT_EQ(PsyX_SPU_Render(out.data(), frames), frames);
        return out;
    }
};

Bytes pythonTone(const codec_test::TempDir& dir) {
    std::string py = codec_test::pythonWith("math");
    if (py.empty()) return {};
    std::string out = dir.file("tone.adpcm");
    std::string cmd = py + " " + QZK_SOURCE_DIR "/tests/fixtures/sound/adpcm_tone.py 1000 44100 17640 " + out;
    if (codec_test::run(cmd) != 0) return {};
    return codec_test::readFile(out);
}

TEST_F(Spu, ToneKeepsItsFrequencyAtPitch4096AndDoublesAt8192) {
    codec_test::TempDir dir;
    Bytes tone = pythonTone(dir);
    if (tone.empty()) GTEST_SKIP() << "python3 not found";
    load(tone);
    struct Case {
        unsigned short pitch;
        double freq;
    } cases[] = {{4096, 1000}, {8192, 2000}, {2048, 500}};
    for (const Case& c : cases) {
        keyOn(0, c.pitch);
        std::vector<short> out = render(4096);
        EXPECT_EQ(peakFrequency(out), c.freq) << "pitch " << c.pitch;
        SpuSetKey(SPU_OFF, SPU_VOICECH(0));
    }
}

// ffmpeg's decoder of the same blocks. The chip rounds (+32 before the shift)
// where ffmpeg divides by 64, and the filters carry that difference along: a
// few tens of units at most on a tone of amplitude 12000.
TEST_F(Spu, VoiceDecoderAgreesWithFfmpeg) {
    if (!codec_test::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg not found";
    codec_test::TempDir dir;
    Bytes tone = pythonTone(dir);
    if (tone.empty()) GTEST_SKIP() << "python3 not found";
    Bytes file = {'V', 'A', 'G', 'p', 0, 0, 0, 0x20, 0, 0, 0, 0};
    for (uint32_t x : {uint32_t(tone.size()), uint32_t(SPU_RATE)})
        for (int sh = 24; sh >= 0; sh -= 8) file.push_back(uint8_t(x >> sh));
    file.resize(48, 0);
    file.insert(file.end(), tone.begin(), tone.end());
    codec_test::writeFile(dir.file("t.vag"), file);
    std::string log;
    ASSERT_EQ(codec_test::run("ffmpeg -nostdin -v error -y -f vag -i " + dir.file("t.vag") +
                                  " -f s16le -acodec pcm_s16le " + dir.file("t.raw"),
                              &log),
              0)
        << log;
    Bytes raw = codec_test::readFile(dir.file("t.raw"));
    size_t n = tone.size() / 16 * 28;
    ASSERT_GE(raw.size() / 2, n);
    load(tone);
    // At pitch 4096 the output lags the decoded samples by one, scaled by 0x3FFF / 0x4000.
    keyOn(0, 4096);
    std::vector<short> out = render(int(n) + 1);
    // The voice stops at its end mark, before the last sample reaches the output.
    n--;
    int worst = 0;
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; i++) {
        int theirs = int16_t(raw[2 * i] | raw[2 * i + 1] << 8);
        int ours = out[2 * (i + 1)];
        worst = std::max(worst, std::abs(theirs - ours));
        signal += double(theirs) * theirs;
        noise += double(theirs - ours) * (theirs - ours);
    }
    EXPECT_LE(worst, 64);
    EXPECT_GT(10 * std::log10(signal / noise), 45.0);
}

// Every sample of the edge blocks (each filter, the shift edge, clamping) is
// the one an exact transcription of the chip's integer rule gives.
TEST(SpuDecode, EachFilterAndShiftGivesTheExactSamples) {
    codec_test::TempDir dir;
    const Bytes blocks = fxAdpcmEdges();
    const std::vector<int16_t> want = fxAdpcmOracle("chip", blocks, dir.path);
    ASSERT_EQ(want.size(), blocks.size() / 16 * 28) << "adpcm_decode.py did not run";
    std::vector<int16_t> got(want.size());
    int s1 = 0, s2 = 0;
    for (size_t b = 0; b < blocks.size() / 16; b++) spuDecodeBlock(&blocks[b * 16], &s1, &s2, &got[b * 28]);
    EXPECT_EQ(fxSampleDifferences(got, want), "");
}

// A voice plays the blocks in the order their marks give, the history running
// on across blocks and across the jump back to the loop: at pitch 4096 frame f
// is sample f - 1 at the volume's scale. A voice that stops leaves out the last
// sample of its end block and is silent after it.
TEST_F(Spu, VoicePlaysEachBlockAsDecodedInTheOrderOfItsMarks) {
    const Bytes edges = fxAdpcmEdges();
    const int n = int(edges.size() / 16);
    std::vector<int> once(static_cast<size_t>(n), 0);
    for (int b = 0; b < n; b++) once[size_t(b)] = b;
    auto then = [&](std::vector<int> order, int from, int times) {
        for (int t = 0; t < times; t++)
            for (int b = from; b < n; b++) order.push_back(b);
        return order;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<int, uint8_t>> marks;  // block, flags
        std::vector<int> order;                     // the blocks played
        bool stops;
    } cases[] = {
        {"end", {{n - 1, 1}}, once, true},
        {"repeat or loop start alone go on", {{3, 2}, {5, 4}, {n - 1, 1}}, once, true},
        {"end with a loop start but no repeat", {{n - 1, 5}}, once, true},
        {"loop from block 4", {{4, 4}, {n - 1, 3}}, then(once, 4, 2), false},
        {"loop on the end block itself", {{n - 1, 7}}, then(once, n - 1, 3), false},
    };
    codec_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes blocks = edges;
        for (const auto& m : c.marks) blocks[size_t(m.first) * 16 + 1] = m.second;
        Bytes played;
        for (int b : c.order) played.insert(played.end(), edges.begin() + b * 16, edges.begin() + b * 16 + 16);
        const std::vector<int16_t> dec = fxAdpcmOracle("chip", played, dir.path);
        ASSERT_EQ(dec.size(), c.order.size() * 28) << "adpcm_decode.py did not run";
        load(blocks);
        keyOn(0, 4096);
        const int frames = int(dec.size()) + 28;
        std::vector<short> out = render(frames);
        int wrong = 0;
        for (int f = 0; f < frames; f++) {
            int want = 0;
            if (f >= 1 && size_t(f - 1) < dec.size() - (c.stops ? 1 : 0)) want = (dec[size_t(f - 1)] * 0x3FFF) >> 14;
            if (!c.stops && size_t(f) > dec.size()) break;
            if (out[2 * size_t(f)] != want || out[2 * size_t(f) + 1] != want)
                if (wrong++ < 5) ADD_FAILURE() << "frame " << f << ": " << out[2 * size_t(f)] << " not " << want;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(SpuGetKeyStatus(SPU_VOICECH(0)), c.stops ? 0 : 1);
        SpuSetKey(SPU_OFF, SPU_VOICECH(0));
    }
}

TEST_F(Spu, OneShotEndsAtItsEndMarkAndALoopKeepsPlaying) {
    struct Case {
        bool loop;
        unsigned short pitch;
        int framesBefore, framesAfter;  // still on after the first, off after both (one-shot)
    } cases[] = {
        {false, 4096, 4 * 28 - 2, 4},   // 4 blocks: 112 samples
        {false, 8192, 2 * 28 - 2, 4},   // twice as fast
        {true, 4096, 4 * 28 - 2, 4000}, // loops for ever
    };
    for (const Case& c : cases) {
        load(fxAdpcm(4, c.loop));
        keyOn(3, c.pitch);
        render(c.framesBefore);
        EXPECT_EQ(SpuGetKeyStatus(SPU_VOICECH(3)), 1);
        render(c.framesAfter);
        EXPECT_EQ(SpuGetKeyStatus(SPU_VOICECH(3)), c.loop ? 1 : 0) << "loop " << c.loop << " pitch " << c.pitch;
        SpuSetKey(SPU_OFF, SPU_VOICECH(3));
    }
}

// A looping sample's output repeats with the period of its loop body.
TEST_F(Spu, LoopJumpsBackToTheMarkedBlock) {
    Bytes b = fxAdpcm(4, false);
    b[1 * 16 + 1] = 4;  // loop start at block 1
    b[3 * 16 + 1] = 3;  // end + repeat
    load(b);
    keyOn(0, 4096);
    std::vector<short> out = render(28 * 10);
    // Blocks 1..3 (84 samples) repeat; history differs on the first pass only
    // through the filter, so compare two later passes.
    for (int i = 0; i < 84; i++) EXPECT_EQ(out[2 * (28 + 84 + i)], out[2 * (28 + 168 + i)]) << i;
}

TEST_F(Spu, VolumeAndSilenceAfterKeyOff) {
    load(fxAdpcm(8, true));
    keyOn(0, 4096);
    SpuSetVoiceVolume(0, 0x3FFF, 0);
    std::vector<short> out = render(200);
    bool left = false, right = false;
    for (size_t i = 0; i < out.size(); i += 2) {
        left |= out[i] != 0;
        right |= out[i + 1] != 0;
    }
    EXPECT_TRUE(left);
    EXPECT_FALSE(right);
    SpuSetKey(SPU_OFF, SPU_ALLCH);
    for (short s : render(100)) EXPECT_EQ(s, 0);
}

TEST_F(Spu, TransfersAreBoundedBySoundRam) {
    EXPECT_EQ(SpuSetTransferStartAddr(0), 0UL);
    EXPECT_EQ(SpuSetTransferStartAddr(SPU_RAM_USER - 8), 0UL);
    EXPECT_EQ(SpuSetTransferStartAddr(SPU_RAM_SIZE), 0UL);
    EXPECT_EQ(SpuSetTransferStartAddr(0x1013), 0x1010UL);
    Bytes big(100, 0x11);
    ASSERT_EQ(SpuSetTransferStartAddr(SPU_RAM_SIZE - 16), SPU_RAM_SIZE - 16);
    EXPECT_EQ(SpuWrite(big.data(), big.size()), 16UL);
    EXPECT_EQ(SpuWrite(nullptr, 10), 0UL);
}

// With streaming on, the OpenAL output (the null backend under the tests)
// consumes the mix, so a one-shot voice runs out by itself.
TEST_F(Spu, OpenAlOutputPlaysVoicesOut) {
    load(fxAdpcm(100, false));
    keyOn(5, 4096);
    PsyX_SPU_SetStreaming(1);
    EXPECT_TRUE(qzktest::waitFor([] { return SpuGetKeyStatus(SPU_VOICECH(5)) == 0; }));
}

}  // namespace
