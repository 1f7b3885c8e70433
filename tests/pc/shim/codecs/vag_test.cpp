#include "pc/vag.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/sound/sound_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include "qzk_test_paths.h"

namespace {

using codec_test::Bytes;

// A tone with two partials and a slow swell, like an instrument sample.
std::vector<int16_t> tone(size_t n) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; i++) {
        double t = double(i) / 44100.0;
        double env = 0.2 + 0.8 * std::sin(3.14159265 * double(i) / double(n));
        s[i] = int16_t(std::lround(env * (14000 * std::sin(2 * 3.14159265 * 220 * t) + 5000 * std::sin(2 * 3.14159265 * 1870 * t))));
    }
    return s;
}

Bytes encode(const std::vector<int16_t>& pcm, long loop) {
    size_t size = 0;
    uint8_t* b = vagEncode(pcm.data(), pcm.size(), loop, &size);
    EXPECT_NE(b, nullptr);
    Bytes out(b, b + size);
    free(b);
    return out;
}

std::vector<int16_t> vagDecode(const Bytes& vag) {
    std::vector<int16_t> out(vag.size() / 16 * 28);
    out.resize(vagDecodeBlocks(vag.data(), vag.size(), out.data()));
    return out;
}

double snrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& got, size_t n) {
    double sig = 0, err = 0;
    for (size_t i = 0; i < n; i++) {
        sig += double(ref[i]) * ref[i];
        err += (double(ref[i]) - got[i]) * (double(ref[i]) - got[i]);
    }
    return 10 * std::log10(sig / (err > 0 ? err : 1e-9));
}

// Three copies of a block; the first two get the given flag bytes.
Bytes join3(const Bytes& blk, uint8_t flag0, uint8_t flag1) {
    Bytes out;
    for (uint8_t f : {flag0, flag1, uint8_t(0)}) {
        out.insert(out.end(), blk.begin(), blk.end());
        out[out.size() - 15] = f;
    }
    return out;
}

struct FlagCase {
    size_t frames;
    long loop;
    std::vector<uint8_t> flags;  // byte 1 of every block
};

TEST(Vag, BlockCountAndFlags) {
    const FlagCase cases[] = {
        {28, -1, {1}},
        {29, -1, {0, 1}},
        {1, -1, {1}},
        {28, 0, {7}},
        {60, 0, {4, 0, 3}},
        {100, 56, {0, 0, 4, 3}},
        {84, 83, {0, 0, 7}},
    };
    for (const FlagCase& c : cases) {
        Bytes v = encode(tone(c.frames), c.loop);
        ASSERT_EQ(v.size(), c.flags.size() * 16) << c.frames << " " << c.loop;
        for (size_t b = 0; b < c.flags.size(); b++) {
            EXPECT_EQ(v[b * 16 + 1], c.flags[b]) << c.frames << " " << c.loop << " block " << b;
            EXPECT_LE(v[b * 16] & 15, 12);
            EXPECT_LE(v[b * 16] >> 4, 4);
        }
    }
    int16_t one = 5;
    size_t size = 99;
    EXPECT_EQ(vagEncode(&one, 1, 1, &size), nullptr);   // loop start at the end
    EXPECT_EQ(vagEncode(&one, 0, -1, &size), nullptr);
    EXPECT_EQ(vagEncode(nullptr, 1, -1, &size), nullptr);
    EXPECT_EQ(vagEncode(&one, 1, -1, nullptr), nullptr);
    EXPECT_EQ(vagEncode(&one, 0xDFFFFFFFu - 26, -1, &size), nullptr);
    EXPECT_EQ(size, 99u);
}

TEST(Vag, SilenceAndPaddingAreZeroNibbles) {
    Bytes v = encode(std::vector<int16_t>(29, 0), -1);
    Bytes want(32, 0);
    want[16 + 1] = 1;
    EXPECT_EQ(v, want);
    // 29 samples, no loop: the second block holds one sample and 27 zeros.
    std::vector<int16_t> pcm(29, 0);
    pcm[28] = 1000;
    std::vector<int16_t> d = vagDecode(encode(pcm, -1));
    ASSERT_EQ(d.size(), 56u);
    EXPECT_NEAR(d[28], 1000, 64);
    for (size_t i = 29; i < 56; i++) EXPECT_NEAR(d[i], 0, 200) << i;
}

// With a loop the last block's tail is taken from the loop, so the decoded
// tail continues the loop's waveform instead of falling to silence.
TEST(Vag, LoopTailRepeatsTheLoop) {
    std::vector<int16_t> pcm(40);
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = int16_t(i < 10 ? 0 : 8000 + 500 * int(i % 10));
    std::vector<int16_t> d = vagDecode(encode(pcm, 10));
    ASSERT_EQ(d.size(), 56u);
    for (size_t p = 40; p < 56; p++) EXPECT_NEAR(d[p], pcm[10 + (p - 40) % 30], 300) << p;
}

TEST(Vag, DecoderClampsFilterAndShiftAndStopsAtTheEnd) {
    Bytes blk(16, 0x11);  // every nibble 1
    blk[0] = 0x5F;
    blk[1] = 0;
    Bytes same = blk;
    same[0] = 0x4C;
    std::vector<int16_t> a = vagDecode(blk), b = vagDecode(same);
    ASSERT_EQ(a.size(), 28u);
    EXPECT_EQ(a, b);
    // Filter 4, shift 12: 1, then 1 + 122/64 x 1, then 1 + 122/64 x 2.90625 - 60/64 x 1 ...
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 3);
    EXPECT_EQ(a[2], 6);

    Bytes three = join3(blk, 0, 0);
    EXPECT_EQ(vagDecode(three).size(), 84u);
    for (uint8_t end : {1, 3, 5, 7}) {
        Bytes s = join3(blk, end, 0);
        EXPECT_EQ(vagDecode(s).size(), 28u) << int(end);
    }
    // A repeat or loop-start mark without the end mark goes on.
    for (uint8_t mark : {2, 4, 6, 0xF8}) EXPECT_EQ(vagDecode(join3(blk, mark, mark)).size(), 84u) << int(mark);
    Bytes cut(three.begin(), three.end() - 5);
    EXPECT_EQ(vagDecode(cut).size(), 56u);
}

// Every sample of the edge blocks (each filter, the shift edge, clamping with
// the unclamped history after it) is the one an exact transcription of the
// single-precision rule gives.
TEST(Vag, EachFilterAndShiftGivesTheExactSamples) {
    codec_test::TempDir dir;
    const Bytes blocks = fxAdpcmEdges();
    const std::vector<int16_t> want = fxAdpcmOracle("float", blocks, dir.path);
    ASSERT_EQ(want.size(), blocks.size() / 16 * 28) << "adpcm_decode.py did not run";
    EXPECT_EQ(fxSampleDifferences(vagDecode(blocks), want), "");
}

// Among pairs of equal error the first tried stays: every shift of filter 0
// comes before filter 1, so a small signal that both filter 0 at shift 12 and
// a later filter at a lower shift reproduce exactly keeps filter 0.
TEST(Vag, ATieKeepsTheLowerFilterBeforeTheLowerShift) {
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, int16_t>> samples;  // place, value; the rest 0
        uint8_t filterShift;
    } cases[] = {
        {"silence", {}, 0x00},
        {"2, 5 at the end (filter 3 shift 11 ties)", {{26, 2}, {27, 5}}, 0x0C},
        {"-4, 5 inside (filter 2 shift 10 ties)", {{21, -4}, {22, 5}}, 0x0C},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> pcm(28, 0);
        for (const auto& p : c.samples) pcm[p.first] = p.second;
        Bytes v = encode(pcm, -1);
        ASSERT_EQ(v.size(), 16u) << c.name;
        EXPECT_EQ(int(v[0]), int(c.filterShift)) << c.name;
        EXPECT_EQ(vagDecode(v), pcm) << c.name;
    }
}

// The search over every filter and shift: each kind of signal is best served
// by another predictor (a steady level by filter 2, a 1 kHz tone by filter 4,
// a tone near the Nyquist rate by none), and the whole comes back clean.
TEST(Vag, EncoderPicksThePredictorThatFitsTheSignal) {
    struct Segment {
        double hz;  // 0: a steady level
        int filter;
    };
    const Segment segs[] = {{0, 2}, {1000, 4}, {15000, 0}, {8000, -1}};
    const size_t perSeg = 28 * 40;
    std::vector<int16_t> pcm;
    for (const Segment& g : segs)
        for (size_t i = 0; i < perSeg; i++)
            pcm.push_back(int16_t(g.hz == 0 ? 5000 : std::lround(12000 * std::sin(2 * 3.14159265358979 * g.hz * double(i) / 44100))));
    Bytes v = encode(pcm, -1);
    std::set<int> filters, shifts;
    for (size_t seg = 0; seg < 4; seg++) {
        int count[5] = {};
        // Skip each segment's first blocks, where the history still holds the
        // previous signal.
        for (size_t b = seg * 40 + 2; b < seg * 40 + 40; b++) {
            count[v[b * 16] >> 4]++;
            filters.insert(v[b * 16] >> 4);
            shifts.insert(v[b * 16] & 15);
        }
        if (segs[seg].filter >= 0) {
            EXPECT_GE(count[segs[seg].filter], 30) << segs[seg].hz << " Hz";
        }
    }
    EXPECT_GE(filters.size(), 4u);
    EXPECT_GE(shifts.size(), 3u);
    std::vector<int16_t> d = vagDecode(v);
    ASSERT_EQ(d.size(), pcm.size());
    // Tones near the Nyquist rate are hard for 4-bit steps.
    EXPECT_GT(snrDb(pcm, d, pcm.size()), 20.0);
}

// The python transcription of the search, in single precision, is the
// oracle: every block's filter, shift, nibbles and flags must be the same.
TEST(Vag, SameBlocksAsTheReferenceTranscription) {
    std::string py = codec_test::pythonWith("struct");
    if (py.empty()) GTEST_SKIP() << "python3 not found";
    std::vector<int16_t> mix = tone(28 * 30);
    for (int i = 0; i < 28 * 12; i++) mix.push_back(int16_t(i % 28 < 14 ? 30000 : -32768));  // clipping square
    for (int i = 0; i < 100; i++) mix.push_back(int16_t(std::lround(9000 * std::sin(double(i) * 2.6))));
    mix.insert(mix.end(), 28 * 3, 0);  // silence after sound: many pairs tie, the first must stay
    struct RefCase {
        const char* name;
        std::vector<int16_t> pcm;
        long loop;
    };
    const RefCase cases[] = {{"mix", mix, -1}, {"mix_looped", mix, 300}, {"short_loop_at_0", tone(50), 0}};
    codec_test::TempDir dir;
    for (const RefCase& c : cases) {
        std::string in = dir.file(c.name), out;
        codec_test::writeFile(in, c.pcm.data(), c.pcm.size() * 2);
        ASSERT_EQ(codec_test::run(py + " " + QZK_SOURCE_DIR "/tests/pc/shim/vag_reference.py " + in + " " + std::to_string(c.loop) +
                                      " " + in + ".ref", &out), 0) << out;
        Bytes ref = codec_test::readFile(in + ".ref");
        Bytes ours = encode(c.pcm, c.loop);
        ASSERT_EQ(ours.size(), ref.size()) << c.name;
        for (size_t b = 0; b < ours.size(); b += 16)
            ASSERT_TRUE(std::equal(ours.begin() + long(b), ours.begin() + long(b + 16), ref.begin() + long(b)))
                << c.name << " block " << b / 16;
    }
}

// ffmpeg's decoder reads our blocks behind a "VAGp" header; its integer
// arithmetic differs from our float history, so the two agree within a
// signal-to-noise ratio of 40 dB rather than bit for bit.
TEST(Vag, FfmpegDecodesOurBlocks) {
    if (!codec_test::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg not found";
    std::vector<int16_t> pcm = tone(44100 / 2);
    Bytes v = encode(pcm, -1);
    Bytes file = {'V', 'A', 'G', 'p', 0, 0, 0, 0x20, 0, 0, 0, 0};
    uint32_t size = uint32_t(v.size()), rate = 44100;
    for (uint32_t x : {size, rate})
        for (int sh = 24; sh >= 0; sh -= 8) file.push_back(uint8_t(x >> sh));
    file.resize(48, 0);
    file.insert(file.end(), v.begin(), v.end());
    codec_test::TempDir dir;
    codec_test::writeFile(dir.file("t.vag"), file);
    std::string out;
    ASSERT_EQ(codec_test::run("ffmpeg -nostdin -v error -y -f vag -i " + dir.file("t.vag") + " -f s16le -acodec pcm_s16le " +
                                  dir.file("t.raw"), &out), 0) << out;
    Bytes raw = codec_test::readFile(dir.file("t.raw"));
    std::vector<int16_t> theirs(raw.size() / 2);
    memcpy(theirs.data(), raw.data(), theirs.size() * 2);
    std::vector<int16_t> ours = vagDecode(v);
    ASSERT_GE(theirs.size(), pcm.size());
    EXPECT_GT(snrDb(ours, theirs, pcm.size()), 40.0);
    EXPECT_GT(snrDb(pcm, theirs, pcm.size()), 30.0);
}

}  // namespace
