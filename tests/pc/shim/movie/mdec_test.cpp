// The movie frame decoder: frames from the fixture encoder checked against
// ffmpeg's decoder, and the arithmetic cases of both stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "pc/shim/codec_tools.h"
#include "shared/le_bytes.h"
#include "fixtures/mdec_encoder.h"
#include "pc/mdec.h"

namespace {

using codec_test::Bytes;

struct MdecDecoded {
    int vlc = -1, frame = -1;
    HostMdecStats stats{};
    std::vector<uint32_t> rl;
    Bytes rgb;
};

MdecDecoded mdecDecodeBoth(const Bytes& bs, int w, int h, int depth = 24) {
    static HostMdec m;
    hostMdecInit(&m);
    MdecDecoded d;
    int size = bs[0] | bs[1] << 8;
    d.rl.assign(1 + size, 0xDEADBEEF);
    d.vlc = hostMdecVlc2(bs.data(), bs.size(), d.rl.data(), &m.vlc);
    d.rgb.assign(size_t(w) * h * (depth == 24 ? 3 : 2), 0);
    d.frame = hostMdecDecodeFrame(&m, d.rl.data(), w, h, depth, d.rgb.data(), &d.stats);
    return d;
}

int mdecClampPix(int v) { return v < -128 ? 0 : v < 128 ? v + 128 : 255; }

// ffmpeg's planes turned into RGB by the decoder's own colour formula.
Bytes mdecFfmpegRgb(const Bytes& bs, int w, int h) {
    codec_test::TempDir tmp;
    std::vector<uint8_t> raw;
    auto secs = mdecFrameSectors(bs, 1, w, h);
    for (size_t i = 0; i < secs.size(); i++) {
        uint8_t s[2352];
        mdecRawSector(s, uint32_t(200 + i), secs[i]);
        raw.insert(raw.end(), s, s + 2352);
    }
    codec_test::writeFile(tmp.file("v.str"), raw);
    std::string log;
    if (codec_test::run("ffmpeg -v error -f psxstr -i " + tmp.file("v.str") +
                            " -map 0:v:0 -f rawvideo -pix_fmt yuvj420p " + tmp.file("v.yuv"),
                        &log) != 0) {
        ADD_FAILURE() << log;
        return {};
    }
    Bytes yuv = codec_test::readFile(tmp.file("v.yuv"));
    if (yuv.size() != size_t(w) * h * 3 / 2) {
        ADD_FAILURE() << "ffmpeg gave " << yuv.size() << " bytes";
        return {};
    }
    const uint8_t *Y = yuv.data(), *U = Y + w * h, *V = U + w * h / 4;
    Bytes rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int l = Y[y * w + x] - 128, cb = U[(y / 2) * (w / 2) + x / 2] - 128, cr = V[(y / 2) * (w / 2) + x / 2] - 128;
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = uint8_t(mdecClampPix(l + ((cr * 91881) >> 16)));
            p[1] = uint8_t(mdecClampPix(l - ((cb * 22554 + cr * 46802) >> 16)));
            p[2] = uint8_t(mdecClampPix(l + ((cb * 116130) >> 16)));
        }
    return rgb;
}

double mdecPsnr(const Bytes& a, const Bytes& b) {
    double se = 0;
    for (size_t i = 0; i < a.size(); i++) se += double(a[i] - b[i]) * (a[i] - b[i]);
    return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / se);
}

TEST(MdecTables, CodeTreeHasTheCoefficientTable) {
    HostMdecVlcTable t;
    hostMdecVlcBuild(&t);
    EXPECT_EQ(t.nodes, 226);
    EXPECT_EQ(t.lastErrorBit, -1);
    int seen = 0;
    for (int n = 0; n < t.nodes; n++)
        if (t.symbol[n] >= 0) {
            seen++;
            EXPECT_EQ(t.child[n][0], -1);  // prefix-free: a code ends at a leaf
            EXPECT_EQ(t.child[n][1], -1);
        }
    EXPECT_EQ(seen, HM_SYMBOLS);
    HostMdec m;
    hostMdecInit(&m);
    EXPECT_EQ(m.scale[0], 23170);
    EXPECT_EQ(m.scale[8], 32138);
    EXPECT_EQ(m.qt[0][0], 2);
    EXPECT_EQ(m.qt[1][63], 83);
}

// The DC-only frames match ffmpeg exactly; textured ones above 44 dB (48-51 dB seen) (the
// decoders round dequantised values and transforms differently).
TEST(MdecDecode, MatchesFfmpeg) {
    if (!codec_test::haveTool("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
    struct Case {
        const char* name;
        int w, h, q;
        Bytes bs;
        double minPsnr;
    } cases[] = {
        {"flat grey", 32, 32, 1, mdecFlatFrame(32, 32, 1, 0, 0, 0), 99},
        {"flat colour", 48, 32, 4, mdecFlatFrame(48, 32, 4, 160, -80, 124), 99},
        {"flat dark", 16, 16, 9, mdecFlatFrame(16, 16, 9, -400, 40, -36), 99},
        {"dc only picture", 320, 240, 2, mdecEncodeFrame(mdecTestPicture(320, 240, 3), 2, true), 99},
        {"picture q1", 320, 240, 1, mdecEncodeFrame(mdecTestPicture(320, 240, 4), 1), 44},
        {"picture q8", 160, 112, 8, mdecEncodeFrame(mdecTestPicture(160, 112, 5), 8), 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MdecDecoded d = mdecDecodeBoth(c.bs, c.w, c.h);
        ASSERT_EQ(d.vlc, 0);
        ASSERT_EQ(d.frame, 0);
        EXPECT_EQ(d.stats.errors, 0);
        EXPECT_EQ(d.stats.eobBlocks, d.stats.blocks);
        Bytes ref = mdecFfmpegRgb(c.bs, c.w, c.h);
        ASSERT_EQ(ref.size(), d.rgb.size());
        if (c.minPsnr >= 99)
            EXPECT_EQ(ref, d.rgb);
        else
            EXPECT_GT(mdecPsnr(ref, d.rgb), c.minPsnr);
    }
}

// Run-level data by hand: command word, then halfwords.
std::vector<uint32_t> mdecRunLevel(std::vector<uint16_t> h) {
    if (h.size() % 2) h.push_back(HM_EOB);
    std::vector<uint32_t> out(1 + h.size() / 2);
    out[0] = 0x38000000u + uint32_t(h.size() / 2);
    memcpy(out.data() + 1, h.data(), h.size() * 2);
    return out;
}

// One 16x16 macroblock at depth 24.
Bytes mdecMacroblock(HostMdec* m, const std::vector<uint16_t>& h, HostMdecStats* st = nullptr) {
    std::vector<uint32_t> rl = mdecRunLevel(h);
    Bytes rgb(16 * 16 * 3);
    EXPECT_EQ(hostMdecDecodeFrame(m, rl.data(), 16, 16, 24, rgb.data(), st), 0);
    return rgb;
}

uint16_t mdecHw(int run, int v) { return uint16_t(run << 10 | (v & 0x3FF)); }

TEST(MdecDecode, BlockArithmetic) {
    HostMdec m;
    hostMdecInit(&m);
    // DC 16 at scale 1 with q[0] 2: coefficient 32, a flat block of 4 + 128
    std::vector<uint16_t> flat = {mdecHw(1, 0), HM_EOB, mdecHw(1, 0), HM_EOB};
    for (int i = 0; i < 4; i++) flat.insert(flat.end(), {mdecHw(1, 16), HM_EOB});
    Bytes px = mdecMacroblock(&m, flat);
    for (uint8_t v : px) EXPECT_EQ(v, 132);

    // a coefficient at scan position 1 given with scale 1, against the same
    // value given with scale 0 (doubled, no scan order)
    m.qt[0][1] = 1;
    struct Case {
        int v, scale0;  // v x 1 x 1 / 8 rounded half away from zero == 2 x scale0
    } cases[] = {{12, 1}, {-12, -1}, {19, 2 / 2}, {28, 2}, {-28, -2}, {-19, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        std::vector<uint16_t> a = {mdecHw(0, 0), HM_EOB, mdecHw(0, 0), HM_EOB, mdecHw(1, 0), mdecHw(0, c.v), HM_EOB};
        std::vector<uint16_t> b = {mdecHw(0, 0), HM_EOB, mdecHw(0, 0), HM_EOB, mdecHw(0, 0), mdecHw(0, c.scale0), HM_EOB};
        for (int i = 0; i < 3; i++) {
            a.insert(a.end(), {mdecHw(1, 0), HM_EOB});
            b.insert(b.end(), {mdecHw(0, 0), HM_EOB});
        }
        EXPECT_EQ(mdecMacroblock(&m, a), mdecMacroblock(&m, b));
    }
    // a large product is limited to -1024, as scale 0 gives -512 x 2
    hostMdecInit(&m);
    std::vector<uint16_t> big = {mdecHw(0, 0), HM_EOB, mdecHw(0, 0), HM_EOB, mdecHw(63, 0), mdecHw(0, -500), HM_EOB};
    std::vector<uint16_t> lim = {mdecHw(0, 0), HM_EOB, mdecHw(0, 0), HM_EOB, mdecHw(0, 0), mdecHw(0, -512), HM_EOB};
    for (int i = 0; i < 3; i++) {
        big.insert(big.end(), {mdecHw(0, 0), HM_EOB});
        lim.insert(lim.end(), {mdecHw(0, 0), HM_EOB});
    }
    EXPECT_EQ(mdecMacroblock(&m, big), mdecMacroblock(&m, lim));
    // with scale 0 the scan order is not applied: position 8 is column 0, row 1
    std::vector<uint16_t> s0 = {mdecHw(0, 0), HM_EOB, mdecHw(0, 0), HM_EOB, mdecHw(0, 0), mdecHw(7, 100), HM_EOB};
    for (int i = 0; i < 3; i++) s0.insert(s0.end(), {mdecHw(0, 0), HM_EOB});
    px = mdecMacroblock(&m, s0);
    EXPECT_EQ(px[0], px[7 * 3]) << "a vertical frequency: rows are flat";
    EXPECT_NE(px[0], px[7 * 16 * 3]);
}

TEST(MdecDecode, DamagedDataIsCountedNotFatal) {
    HostMdec m;
    hostMdecInit(&m);
    struct Case {
        const char* name;
        std::vector<uint16_t> h;
        int eob, errors;
    } cases[] = {
        {"closed blocks", {mdecHw(1, 1), HM_EOB, mdecHw(1, 1), HM_EOB, mdecHw(1, 1), HM_EOB, mdecHw(1, 1), HM_EOB, mdecHw(1, 1), HM_EOB,
                           mdecHw(1, 1), HM_EOB}, 6, 0},
        // k passes 63 on a value: not closed, the halfword starts the next block
        {"unclosed", {mdecHw(1, 1), mdecHw(63, 5), HM_EOB, mdecHw(1, 1), HM_EOB, mdecHw(1, 1), HM_EOB, mdecHw(1, 1), HM_EOB, mdecHw(1, 1),
                      HM_EOB}, 5, 1},
        {"cut short", {mdecHw(1, 1), HM_EOB, mdecHw(1, 1), mdecHw(0, 2)}, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostMdecStats st;
        mdecMacroblock(&m, c.h, &st);
        EXPECT_EQ(st.blocks, 6);
        EXPECT_EQ(st.eobBlocks, c.eob);
        EXPECT_EQ(st.errors, c.errors);
    }
}

TEST(MdecDecode, MacroblocksGoDownColumnsAndArgumentsAreChecked) {
    HostMdec m;
    hostMdecInit(&m);
    std::vector<uint16_t> h;
    for (int mb = 0; mb < 300; mb++) {
        h.insert(h.end(), {mdecHw(1, 0), HM_EOB, mdecHw(1, 0), HM_EOB});
        for (int i = 0; i < 4; i++) h.insert(h.end(), {mdecHw(1, mb == 14 ? 200 : mb == 15 ? -200 : 0), HM_EOB});
    }
    std::vector<uint32_t> rl = mdecRunLevel(h);
    Bytes rgb(320 * 240 * 3);
    HostMdecStats st;
    ASSERT_EQ(hostMdecDecodeFrame(&m, rl.data(), 320, 240, 24, rgb.data(), &st), 0);
    EXPECT_EQ(st.macroblocks, 300);
    EXPECT_EQ(rgb[(230 * 320 + 5) * 3], 178) << "macroblock 14: bottom of the first column";
    EXPECT_EQ(rgb[(5 * 320 + 20) * 3], 78) << "macroblock 15: top of the second";
    EXPECT_EQ(st.tokens, int(h.size()));

    Bytes out15(16 * 16 * 3);  // depth 0 may pick 24
    std::vector<uint32_t> one = mdecRunLevel({mdecHw(1, 0), HM_EOB, mdecHw(1, 0), HM_EOB, mdecHw(1, 40), HM_EOB, mdecHw(1, 40), HM_EOB,
                                          mdecHw(1, 40), HM_EOB, mdecHw(1, 40), HM_EOB});
    struct Arg {
        int w, h, depth, want;
        uint32_t cmdBits;
    } args[] = {{16, 16, 15, 0, 0},  {16, 16, 0, 0, 3u << 26}, {16, 16, 0, 0, 2u << 26}, {16, 16, 0, -1, 1u << 26},
                {16, 16, 0, -1, 0},  {16, 16, 7, -1, 0},       {330, 16, 15, -1, 0},     {16, 0, 15, -1, 0},
                {-16, 16, 15, -1, 0}};
    for (const Arg& a : args) {
        std::vector<uint32_t> data = one;
        data[0] = (data[0] & ~(3u << 26)) | a.cmdBits;
        EXPECT_EQ(hostMdecDecodeFrame(&m, data.data(), a.w, a.h, a.depth, out15.data(), nullptr), a.want)
            << a.w << "x" << a.h << " depth " << a.depth;
    }
    // grey 128 + 10 at depth 15: every field 138 >> 3
    ASSERT_EQ(hostMdecDecodeFrame(&m, one.data(), 16, 16, 15, out15.data(), nullptr), 0);
    EXPECT_EQ(out15[0] | out15[1] << 8, 17 | 17 << 5 | 17 << 10);
    EXPECT_EQ(hostMdecDecodeFrame(&m, nullptr, 16, 16, 15, out15.data(), nullptr), -1);
}

uint64_t mdecFnv1a(const uint8_t* p, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// Runs body with each build of the first stage this processor runs, then
// leaves the widest in use again.
void mdecAtEachVlcLevel(const std::function<void()>& body) {
    for (int level = 0; hostMdecVlcLevel(level) == level; level++) {
        SCOPED_TRACE(testing::Message() << "first stage build " << level);
        body();
    }
    hostMdecVlcLevel(INT_MAX);
}

// Random run-level data: any halfword, large values and long runs included,
// so that clamping and saturation are reached as damaged data reaches them.
std::vector<uint32_t> mdecRandomRunLevel(uint32_t seed, int halfwords) {
    std::vector<uint16_t> h(static_cast<size_t>(halfwords));
    for (uint16_t& v : h) {
        seed = seed * 1103515245u + 12345u;
        uint32_t r = seed >> 8;
        int run = (r & 7) == 0 ? int(r >> 3 & 63) : int(r >> 3 & 3);
        v = (r & 0x3F000) == 0 ? uint16_t(HM_EOB) : uint16_t(run << 10 | (r >> 12 & 0x3FF));
    }
    return mdecRunLevel(h);
}

// The pictures the decoder makes, pinned byte for byte: a faster decoder
// must make the same ones.
TEST(MdecDecode, PicturesStayTheSame) {
    struct Case {
        const char* name;
        std::vector<uint32_t> rl;
        int w, h, depth;
        uint64_t hash;
    } cases[] = {
        {"picture q1 24", {}, 320, 240, 24, 0xa9253a0e95187c0eull},
        {"picture q2 15", {}, 320, 240, 15, 0x1d4ddd5a44792cfeull},
        {"picture q8 24", {}, 160, 112, 24, 0x713edfbdf3bdc5c1ull},
        {"random run-level 24", mdecRandomRunLevel(7, 40000), 64, 48, 24, 0xda68a190ea285c95ull},
        {"random run-level 15", mdecRandomRunLevel(99, 40000), 48, 64, 15, 0x945431cca9fb532cull},
    };
    Bytes frames[3] = {mdecEncodeFrame(mdecTestPicture(320, 240, 4), 1),
                       mdecEncodeFrame(mdecTestPicture(320, 240, 1), 2),
                       mdecEncodeFrame(mdecTestPicture(160, 112, 5), 8)};
    HostMdec m;
    hostMdecInit(&m);
    for (int i = 0; i < 3; i++) {
        cases[i].rl.assign(1 + (frames[i][0] | frames[i][1] << 8), 0);
        ASSERT_EQ(hostMdecVlc2(frames[i].data(), frames[i].size(), cases[i].rl.data(), &m.vlc), 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes px(size_t(c.w) * c.h * (c.depth == 24 ? 3 : 2));
        ASSERT_EQ(hostMdecDecodeFrame(&m, c.rl.data(), c.w, c.h, c.depth, px.data(), nullptr), 0);
        EXPECT_EQ(mdecFnv1a(px.data(), px.size()), c.hash);
    }
}

// The second stage written plainly, as it was first built, one product at
// a time: the reference the decoder must match pixel for pixel whatever it
// does to be fast.
Bytes mdecPlainFrame(const HostMdec& m, const std::vector<uint32_t>& rl, int w, int h, int depth) {
    const uint8_t* p = (const uint8_t*)(rl.data() + 1);
    const int count = int(rl[0] & 0xFFFF) * 2;
    int at = 0;
    auto half = [&](int i) { return int(leU16(p + 2 * i)); };
    auto sext = [](int v) { return (v & 0x200) ? v - 0x400 : v; };
    auto div8 = [](int v) { return v >= 0 ? (v + 4) / 8 : -((-v + 4) / 8); };
    auto pass = [&](const int16_t* in, int16_t* out) {
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                int sum = 0;
                for (int z = 0; z < 8; z++) sum += in[z * 8 + y] * m.scale[z * 8 + x];
                out[y * 8 + x] = int16_t((sum + 0x8000) >> 16);
            }
    };
    Bytes out(size_t(w) * h * (depth == 24 ? 3 : 2));
    const int rows = h / 16;
    for (int mb = 0; mb < (w / 16) * rows; mb++) {
        int16_t blk[6][64];
        for (int b = 0; b < 6; b++) {
            int16_t c[64] = {}, mid[64];
            const uint8_t* q = m.qt[b < 2 ? 1 : 0];
            while (at < count && half(at) == HM_EOB) at++;
            if (at < count) {
                int hw = half(at++), s = hw >> 10, k = 0;
                int coef = sext(hw & 0x3FF) * (s ? q[0] : 2);
                for (;;) {
                    c[s ? hmZigzag[k] : k] = int16_t(std::min(1023, std::max(-1024, coef)));
                    if (at >= count) break;
                    hw = half(at);
                    k += (hw >> 10) + 1;
                    if (k > 63) {
                        if (hw == HM_EOB) at++;
                        break;
                    }
                    at++;
                    coef = s ? div8(sext(hw & 0x3FF) * q[k] * s) : sext(hw & 0x3FF) * 2;
                }
            }
            pass(c, mid);
            pass(mid, blk[b]);
        }
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                int l = blk[2 + (y >= 8) * 2 + (x >= 8)][(y % 8) * 8 + x % 8];
                int cr = blk[0][(y / 2) * 8 + x / 2], cb = blk[1][(y / 2) * 8 + x / 2];
                int r = mdecClampPix(l + ((cr * 91881) >> 16));
                int g = mdecClampPix(l - ((cb * 22554 + cr * 46802) >> 16));
                int bl = mdecClampPix(l + ((cb * 116130) >> 16));
                size_t i = size_t((mb % rows) * 16 + y) * w + (mb / rows) * 16 + x;
                if (depth == 24) {
                    out[i * 3] = uint8_t(r), out[i * 3 + 1] = uint8_t(g), out[i * 3 + 2] = uint8_t(bl);
                } else {
                    int v = (bl >> 3) | (g >> 3) << 5 | (r >> 3) << 10;
                    out[i * 2] = uint8_t(v), out[i * 2 + 1] = uint8_t(v >> 8);
                }
            }
    }
    return out;
}

// Pictures (sparse blocks and dense ones) and random run-level data (any
// coefficient, clamped ones included), under the default quantisers and
// random ones: the decoder makes what the plain reference makes.
TEST(MdecDecode, MatchesThePlainReference) {
    HostMdec m;
    hostMdecInit(&m);
    struct Case {
        std::string name;
        std::vector<uint32_t> rl;
        int w, h;
    };
    std::vector<Case> cases;
    for (int w : {320, 160}) {
        const int h = w == 320 ? 240 : 112, q = w == 320 ? 1 : 8;
        Bytes bs = mdecEncodeFrame(mdecTestPicture(w, h, 4), q);
        std::vector<uint32_t> rl(1 + (bs[0] | bs[1] << 8));
        ASSERT_EQ(hostMdecVlc2(bs.data(), bs.size(), rl.data(), &m.vlc), 0);
        cases.push_back({"picture q" + std::to_string(q), rl, w, h});
    }
    for (uint32_t seed = 1; seed <= 40; seed++)
        cases.push_back({"random " + std::to_string(seed), mdecRandomRunLevel(seed, 6000), 48, 32});
    uint32_t r = 11;
    for (int quant = 0; quant < 2; quant++) {
        if (quant)
            for (int i = 0; i < 2; i++)
                for (uint8_t& v : m.qt[i]) {
                    r = r * 1103515245u + 12345u;
                    v = uint8_t(r >> 16);
                }
        for (const Case& c : cases)
            for (int depth : {15, 24}) {
                SCOPED_TRACE(c.name + (quant ? " random quantisers" : "") + " depth " + std::to_string(depth));
                Bytes px(size_t(c.w) * c.h * (depth == 24 ? 3 : 2));
                ASSERT_EQ(hostMdecDecodeFrame(&m, c.rl.data(), c.w, c.h, depth, px.data(), nullptr), 0);
                ASSERT_EQ(px, mdecPlainFrame(m, c.rl, c.w, c.h, depth));
            }
    }
}

// Random bitstreams of both versions, cut at any length: what the first
// stage makes of them (halfwords, result, where it stopped) is pinned.
TEST(MdecVlc, RandomBitstreamsStayTheSame) {
    mdecAtEachVlcLevel([&] {
        HostMdecVlcTable t;
        hostMdecVlcBuild(&t);
        uint64_t h = 0xcbf29ce484222325ull;
        uint32_t seed = 5;
        for (int round = 0; round < 400; round++) {
            Bytes bs(8 + size_t(round % 97) * 2 + size_t(round % 3));
            for (uint8_t& b : bs) {
                seed = seed * 1103515245u + 12345u;
                b = uint8_t(seed >> 16);
            }
            // Sparse bits make long runs of end-of-block and rare codes likely.
            if (round % 2)
                for (size_t i = 8; i < bs.size(); i++) bs[i] &= uint8_t(seed >> (i % 8));
            int size = 1 + round % 40;
            bs[0] = uint8_t(size), bs[1] = 0, bs[6] = uint8_t(2 + round % 2), bs[7] = 0;
            std::vector<uint32_t> dst(1 + size_t(size), 0xAAAAAAAA);
            int r = hostMdecVlc2(bs.data(), bs.size(), dst.data(), &t);
            int32_t tail[3] = {r, t.lastErrorBit, t.lastTokens};
            h = (h ^ mdecFnv1a((const uint8_t*)dst.data(), dst.size() * 4)) * 0x100000001b3ull;
            h = (h ^ mdecFnv1a((const uint8_t*)tail, sizeof tail)) * 0x100000001b3ull;
        }
        EXPECT_EQ(h, 0x8e21c10e92eeaecaull);
    });
}

TEST(MdecVlc, EndCodesInvalidCodesAndCapacity) {
    HostMdecVlcTable t;
    hostMdecVlcBuild(&t);
    struct Case {
        const char* name;
        uint16_t version;
        std::vector<uint16_t> words;  // bitstream words
        int size, result, tokens;
        std::vector<uint16_t> out;
    } cases[] = {
        // 511 ends a version-2 frame at once
        {"v2 end", 2, {0x7FC0}, 2, 0, 0, {HM_EOB, HM_EOB, HM_EOB, HM_EOB}},
        // 1023 ends a version-3 frame; 511 is a DC value there
        {"v3 end", 3, {0xFFC0}, 1, 0, 0, {HM_EOB, HM_EOB}},
        // DC 5, "11"+sign 1 (run 0 level -1), EOB "10", then 511
        {"one block", 2, {0x017C, 0xFF80}, 2, 0, 3, {uint16_t(3 << 10 | 5), mdecHw(0, -1), HM_EOB, HM_EOB}},
        // DC 5, escape: run 2, level -300, then EOB
        {"escape", 2, {0x0141, 0x0AD4, 0x9FF0}, 2, 0, 3, {uint16_t(3 << 10 | 5), mdecHw(2, -300), HM_EOB, HM_EOB}},
        // DC 5 then sixteen zero bits: no such code
        {"invalid", 2, {0x0140, 0x0000, 0x0000}, 2, 1, 1, {uint16_t(3 << 10 | 5)}},
        // capacity of 2 halfwords: DC and one coefficient, the block stops
        {"capacity", 2, {0x017F, 0xFFFF}, 1, 0, 2, {uint16_t(3 << 10 | 5), mdecHw(0, -1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bs(8 + c.words.size() * 2);
        uint16_t head[4] = {uint16_t(c.size), 0x3800, 3, c.version};
        memcpy(bs.data(), head, 8);
        memcpy(bs.data() + 8, c.words.data(), c.words.size() * 2);
        std::vector<uint32_t> dst(1 + c.size, 0xAAAAAAAA);
        EXPECT_EQ(hostMdecVlc2(bs.data(), bs.size(), dst.data(), &t), c.result);
        EXPECT_EQ(dst[0], 0x38000000u + uint32_t(c.size));
        EXPECT_EQ(t.lastTokens, c.tokens);
        std::vector<uint16_t> got(c.out.size());
        memcpy(got.data(), dst.data() + 1, got.size() * 2);
        EXPECT_EQ(got, c.out);
        if (c.result) {
            EXPECT_EQ(t.lastErrorBit, 10);
        }
    }
    // a bitstream cut off: the bits beyond its end read as zero, never past it
    Bytes shortBs = {2, 0, 0, 0x38, 3, 0, 2, 0, 0x40, 0x01};
    std::vector<uint32_t> dst(3);
    EXPECT_EQ(hostMdecVlc2(shortBs.data(), shortBs.size(), dst.data(), &t), 1);
}

// A version-2 bitstream written code by code, each from its top bit.
struct MdecBitWriter {
    std::vector<uint16_t> words;
    int bits = 0;
    void put(uint32_t v, int n) {
        for (int b = n - 1; b >= 0; b--, bits++) {
            if (bits % 16 == 0) words.push_back(0);
            if (v >> b & 1) words.back() |= uint16_t(0x8000 >> (bits % 16));
        }
    }
    // The frame's bytes, with room for `size` words of run-level output.
    Bytes frame(int size) const {
        Bytes bs(8 + words.size() * 2);
        uint16_t head[4] = {uint16_t(size), 0x3800, 3, 2};
        memcpy(bs.data(), head, 8);
        memcpy(bs.data() + 8, words.data(), words.size() * 2);
        return bs;
    }
};

// Every run/level code of the table, with either sign, at every bit offset
// within a word (after 0-15 codes of three bits): the halfword it stands
// for, whether the first bits settle it or the long codes' second table.
TEST(MdecVlc, EveryCodeAtEveryOffset) {
    mdecAtEachVlcLevel([&] {
        HostMdecVlcTable t;
        hostMdecVlcBuild(&t);
        int checked = 0;
        for (const HmSymbol& sym : hmSymbols) {
            if (sym.kind != 0) continue;
            for (int sign = 0; sign < 2; sign++)
                for (int lead = 0; lead < 16; lead++) {
                    MdecBitWriter w;
                    w.put(5, 10);
                    for (int i = 0; i < lead; i++) w.put(0x6, 3);  // run 0, level 1
                    w.put(sym.code, sym.bits);
                    w.put(uint32_t(sign), 1);
                    w.put(0x2, 2);
                    w.put(511, 10);
                    const int size = 10;
                    Bytes bs = w.frame(size);
                    std::vector<uint32_t> dst(1 + size);
                    SCOPED_TRACE(testing::Message() << "code " << sym.code << "/" << int(sym.bits) << " sign " << sign
                                                    << " after " << lead);
                    ASSERT_EQ(hostMdecVlc2(bs.data(), bs.size(), dst.data(), &t), 0);
                    std::vector<uint16_t> want = {uint16_t(3 << 10 | 5)};
                    for (int i = 0; i < lead; i++) want.push_back(mdecHw(0, 1));
                    want.push_back(mdecHw(sym.run, sign ? -sym.level : sym.level));
                    while (want.size() < 2 * size) want.push_back(HM_EOB);
                    std::vector<uint16_t> got(want.size());
                    memcpy(got.data(), dst.data() + 1, got.size() * 2);
                    ASSERT_EQ(got, want);
                    checked++;
                }
        }
        EXPECT_EQ(checked, (HM_SYMBOLS - 2) * 2 * 16);
    });
}

// A frame handed over without its sector header comes with a length of
// 8 + size x 6, more than its buffer holds: only the words holding bits the
// codes take are read (the sanitized build checks the buffer's end).
TEST(MdecVlc, AnEstimatedLengthReadsNoWordTheCodesDoNotReach) {
    HostMdecVlcTable t;
    hostMdecVlcBuild(&t);
    struct Case {
        const char* name;
        Bytes bs;
    } cases[] = {
        // DC 5, "11"+sign, EOB, then 511 in the last word's top bits
        {"ends in its last word", {2, 0, 0, 0x38, 3, 0, 2, 0, 0x7C, 0x01, 0x80, 0xFF}},
        {"a whole frame", mdecEncodeFrame(mdecTestPicture(64, 48, 3), 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int size = c.bs[0] | c.bs[1] << 8;
        std::vector<uint32_t> want(1 + size_t(size)), got(1 + size_t(size));
        ASSERT_EQ(hostMdecVlc2(c.bs.data(), c.bs.size(), want.data(), &t), 0);
        // A heap copy of exactly the stream's bytes.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bs.size()]);
        memcpy(exact.get(), c.bs.data(), c.bs.size());
        EXPECT_EQ(hostMdecVlc2Estimated(exact.get(), 8 + size_t(size) * 6, got.data(), &t), 0);
        EXPECT_EQ(got, want);
    }
}

// What the first stage makes of a frame: the halfwords, the result and
// where it stopped.
struct MdecVlcOutcome {
    std::vector<uint32_t> dst;
    int result, errorBit, tokens;
    bool operator==(const MdecVlcOutcome& o) const {
        return dst == o.dst && result == o.result && errorBit == o.errorBit && tokens == o.tokens;
    }
};

MdecVlcOutcome mdecVlcOf(const Bytes& bs, size_t bytes, bool estimated, HostMdecVlcTable* t) {
    // A heap copy of exactly the bytes given, so that the sanitized build
    // stops a read past them.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes]);
    memcpy(exact.get(), bs.data(), bytes);
    MdecVlcOutcome o;
    o.dst.assign(1 + size_t(bs[0] | bs[1] << 8), 0xAAAAAAAA);
    o.result = estimated ? hostMdecVlc2Estimated(exact.get(), bytes, o.dst.data(), t)
                         : hostMdecVlc2(exact.get(), bytes, o.dst.data(), t);
    o.errorBit = t->lastErrorBit;
    o.tokens = t->lastTokens;
    return o;
}

// A buffer of the frame's exact size is read whole several words at a time
// until its last words, which are taken one by one: frames whose end code
// finishes at every bit offset of the buffer's last words (exactly at its
// end among them), and a frame cut at every length, mid-code included, come
// out as the reader that loads one word at a time makes them.
TEST(MdecVlc, AnExactBufferIsReadToItsEndAndNoFurther) {
    mdecAtEachVlcLevel([&] {
        HostMdecVlcTable t;
        hostMdecVlcBuild(&t);
        int endsAtTheEnd = 0;
        for (int lead = 0; lead < 40; lead++) {
            MdecBitWriter w;
            w.put(5, 10);
            for (int i = 0; i < lead; i++) w.put(0x6, 3);  // run 0, level 1
            w.put(0x2, 2);
            w.put(511, 10);
            endsAtTheEnd += w.bits % 16 == 0;
            Bytes bs = w.frame(30);
            SCOPED_TRACE(testing::Message() << lead << " codes, " << w.bits << " bits");
            MdecVlcOutcome wide = mdecVlcOf(bs, bs.size(), false, &t);
            EXPECT_EQ(wide, mdecVlcOf(bs, bs.size(), true, &t));
            EXPECT_EQ(wide.result, 0);
            EXPECT_EQ(wide.tokens, lead + 2);
        }
        EXPECT_GE(endsAtTheEnd, 2);

        Bytes frame = mdecEncodeFrame(mdecTestPicture(48, 32, 6), 2);
        int failed = 0;
        for (size_t bytes = 8; bytes <= frame.size(); bytes++) {
            SCOPED_TRACE(testing::Message() << "cut at " << bytes << " of " << frame.size());
            MdecVlcOutcome wide = mdecVlcOf(frame, bytes, false, &t);
            ASSERT_EQ(wide, mdecVlcOf(frame, bytes, true, &t));
            failed += wide.result;
        }
        EXPECT_GT(failed, 0) << "some cuts leave zeros that are no code";
        EXPECT_EQ(mdecVlcOf(frame, frame.size(), false, &t).result, 0);
    });
}

}  // namespace
