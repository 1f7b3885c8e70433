/*
 * Checks the JPEG encoder, decoder and header reader against fixed byte layouts and against
 * libjpeg's command-line tools. Typically a test makes a synthetic picture, encodes it with this
 * codec or with cjpeg, then decodes the result and compares the pixels with the source or with
 * djpeg's output. For refusals and damage, a valid file is split into marker segments, and the
 * offsets found there tell where to patch, cut, insert or remove bytes. Tests that hold a
 * temporary directory need those tools to be runnable. The helpers reuse fixed file names in it,
 * so a later call of the same helper overwrites its earlier files.
 */
#include "pc/jpeg.h"
#include "pc/jpeg_tables.h"

#include "pc/shim/codec_tools.h"
#include "shared/be_bytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using codec_test::Bytes;

// A smooth colour picture with some detail, so every coefficient range shows up.
Bytes photo(int w, int h, uint32_t seed = 5) {
    // Red ramps across, green ramps down, and blue is a checkerboard of 4-pixel squares at 40 and
    // 200. The seed picks the grain laid over all three.
    Bytes px(size_t(w) * size_t(h) * 3);
    Bytes grain = codec_test::noise(px.size(), seed);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
            // Dividing by w - 1 makes the last column reach exactly 255. A picture one pixel wide
            // divides by 1 instead of 0.
            px[i] = uint8_t((x * 255) / (w > 1 ? w - 1 : 1));
            px[i + 1] = uint8_t((y * 255) / (h > 1 ? h - 1 : 1));
            px[i + 2] = uint8_t(((x / 4 + y / 4) & 1) ? 200 : 40);
            // The sum is capped before it is narrowed to a byte: 255 plus grain 15 is 270, which
            // would otherwise wrap to 14 and put black specks in the bright end of the ramp.
            for (int c = 0; c < 3; c++) px[i + c] = uint8_t(std::min(255, px[i + c] + (grain[i + c] & 15)));
        }
    return px;
}

// The buffer starts at the documented upper bound and shrinks to what was written. A refused
// picture writes 0 bytes, so callers see failure as an empty result.
Bytes encode(const Bytes& rgb, int w, int h, int quality) {
    Bytes out(jpegMaxSize(w, h));
    size_t n = jpegEncodeRgb24(rgb.data(), w, h, quality, out.data(), out.size());
    out.resize(n);
    return out;
}

struct Decoded {
    // Starts as failure, so a result that was never filled in cannot pass for a good decode.
    int rc = -1;
    int w = 0, h = 0;
    Bytes rgb;
    std::string err;
};

Decoded decode(const Bytes& jpg) {
    Decoded d;
    uint8_t* px = nullptr;
    // Filled beforehand so that a decoder that leaves the message untouched shows up as "stale" in
    // the comparison.
    char err[128] = "stale";
    d.rc = jpegDecodeRgb24(jpg.data(), jpg.size(), &px, &d.w, &d.h, err, sizeof err);
    d.err = err;
    // A null pointer means no picture was handed back, and rgb then stays empty. The refusal tests
    // rely on that.
    if (px) d.rgb.assign(px, px + size_t(d.w) * size_t(d.h) * 3);
    // The caller owns the decoder's buffer and releases it with free; after a refusal the pointer
    // is null and this does nothing.
    free(px);
    return d;
}

void writePpm(const std::string& path, const Bytes& rgb, int w, int h) {
    // Exactly one newline may follow the 255, because the samples start at the very next byte.
    std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes b(head.begin(), head.end());
    b.insert(b.end(), rgb.begin(), rgb.end());
    codec_test::writeFile(path, b);
}

// Pixels of a binary PPM or PGM (grey widened to RGB); empty when unreadable.
Bytes readPnm(const std::string& path, int* w, int* h) {
    // The early returns leave *w and *h untouched, so callers set them to 0 first and can tell
    // that nothing was read.
    Bytes f = codec_test::readFile(path);
    if (f.size() < 2 || f[0] != 'P' || (f[1] != '5' && f[1] != '6')) return {};
    bool grey = f[1] == '5';
    size_t pos = 2;
    int vals[3];
    // Reads width, height and the maximum sample value. The third is not used, but it has to be
    // parsed to bring pos to the end of the header.
    for (int& v : vals) {
        while (pos < f.size() && isspace(f[pos])) pos++;
        v = 0;
        while (pos < f.size() && isdigit(f[pos])) v = v * 10 + (f[pos++] - '0');
    }
    // Steps over the single whitespace byte after the header. Skipping whitespace in a loop here
    // would also swallow leading samples whose value happens to be 10 or 32.
    pos++;
    *w = vals[0];
    *h = vals[1];
    size_t n = size_t(*w) * size_t(*h);
    // Grey files hold one byte per pixel and colour files three, so a 61 x 47 picture needs 2867
    // or 8601 bytes after the header.
    if (f.size() < pos + n * (grey ? 1 : 3)) return {};
    Bytes rgb(n * 3);
    for (size_t i = 0; i < n; i++)
        for (int c = 0; c < 3; c++) rgb[i * 3 + c] = f[pos + (grey ? i : i * 3 + c)];
    return rgb;
}

// The switches fix how the reference is made: -nosmooth repeats chroma samples instead of
// interpolating them, and -dct float selects the floating-point inverse transform. The tight pixel
// limits in the tests below are set against that output, so changing a switch moves the reference.
Bytes djpeg(const codec_test::TempDir& tmp, const Bytes& jpg, int* w, int* h) {
    codec_test::writeFile(tmp.file("in.jpg"), jpg);
    if (codec_test::run("djpeg -dct float -nosmooth -outfile " + tmp.file("out.pnm") + " " + tmp.file("in.jpg")) != 0) return {};
    return readPnm(tmp.file("out.pnm"), w, h);
}

// cjpeg's file for the picture; empty when cjpeg fails.
Bytes cjpeg(const codec_test::TempDir& tmp, const Bytes& px, int w, int h, const std::string& args) {
    writePpm(tmp.file("in.ppm"), px, w, h);
    if (codec_test::run("cjpeg " + args + " -outfile " + tmp.file("c.jpg") + " " + tmp.file("in.ppm")) != 0) return {};
    return codec_test::readFile(tmp.file("c.jpg"));
}

// Two bytes differ by 255 at most, so starting at 256 for unequal lengths fails any limit a test
// could sensibly set.
int maxDiff(const Bytes& a, const Bytes& b) {
    int m = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) m = std::max(m, std::abs(int(a[i]) - int(b[i])));
    return m;
}

// Only the common length is compared and an empty first argument gives 0, so a low result does not
// prove that there was a picture. Tests check the return code or the size separately.
double meanDiff(const Bytes& a, const Bytes& b) {
    double s = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) s += std::abs(int(a[i]) - int(b[i]));
    return a.empty() ? 0 : s / double(a.size());
}

// A segment occupies pos up to pos + 4 + body.size(): two marker bytes, two length bytes, then the
// body. A frame header with length 17 has a body of 15 bytes and takes up 19 in the file.
struct Segment {
    uint8_t marker;
    size_t pos;  // of the marker's FF
    Bytes body;  // after the length
};

// Marker segments up to and including SOS.
std::vector<Segment> segments(const Bytes& jpg) {
    std::vector<Segment> out;
    // Starts behind the two bytes of SOI, which has no length field.
    size_t pos = 2;
    while (pos + 4 <= jpg.size() && jpg[pos] == 0xFF) {
        uint8_t m = jpg[pos + 1];
        size_t len = beU16(&jpg[pos + 2]);
        // The length counts its own two bytes but not the marker. The encoder's first segment sits
        // at 2 with length 16, so its body is bytes 6 to 19 and the next marker is at 20.
        out.push_back({m, pos, Bytes(jpg.begin() + long(pos + 4), jpg.begin() + long(pos + 2 + len))});
        pos += 2 + len;
        // Entropy-coded data follows SOS and has no length, so the walk cannot go on past it.
        if (m == 0xDA) break;
    }
    return out;
}

Bytes without(const Bytes& jpg, uint8_t marker) {
    Bytes out(jpg);
    auto segs = segments(jpg);
    // Goes from back to front, because erasing a segment shifts everything behind it while the
    // positions of the earlier ones stay valid.
    for (auto it = segs.rbegin(); it != segs.rend(); ++it)
        if (it->marker == marker) out.erase(out.begin() + long(it->pos), out.begin() + long(it->pos + 4 + it->body.size()));
    return out;
}

Bytes withSegment(const Bytes& jpg, uint8_t marker, const Bytes& body) {
    // The big-endian length includes itself: a 12-byte body is written as 0, 14.
    Bytes seg = {0xFF, marker, uint8_t((body.size() + 2) >> 8), uint8_t(body.size() + 2)};
    seg.insert(seg.end(), body.begin(), body.end());
    Bytes out(jpg);
    // Goes in right after SOI, so the new segment comes before anything the file already says,
    // including its JFIF segment.
    out.insert(out.begin() + 2, seg.begin(), seg.end());
    return out;
}

// The last segment found is SOS, and the coded data begins where its body ends. With the encoder's
// own layout of nine segments that is offset 623.
size_t scanStart(const Bytes& jpg) {
    Segment sos = segments(jpg).back();
    return sos.pos + 4 + sos.body.size();
}

// ---- encoder ----

TEST(JpegEncode, RefusesBadArguments) {
    // The buffers are large enough for the widest cases, so a refusal comes from the argument
    // named in the row and not from lack of space. The last three rows pin the accepted limits.
    Bytes px(65536 * 3), out(jpegMaxSize(65535, 1));
    struct Case {
        const char* name;
        const uint8_t* rgb;
        int w, h, quality;
        uint8_t* out;
        bool ok;
    } cases[] = {
        {"null pixels", nullptr, 8, 8, 50, out.data(), false},
        {"null output", px.data(), 8, 8, 50, nullptr, false},
        {"width 0", px.data(), 0, 8, 50, out.data(), false},
        {"width 65536", px.data(), 65536, 1, 50, out.data(), false},
        {"height 0", px.data(), 8, 0, 50, out.data(), false},
        {"quality 0", px.data(), 8, 8, 0, out.data(), false},
        {"quality 101", px.data(), 8, 8, 101, out.data(), false},
        {"width 65535", px.data(), 65535, 1, 50, out.data(), true},
        {"quality 1", px.data(), 8, 8, 1, out.data(), true},
        {"quality 100", px.data(), 8, 8, 100, out.data(), true},
    };
    for (const Case& c : cases) EXPECT_EQ(jpegEncodeRgb24(c.rgb, c.w, c.h, c.quality, c.out, out.size()) > 0, c.ok) << c.name;
}

// The expected sizes are (macroblocks * 6 + 4) * 256, with 16 x 16 macroblocks of six blocks each.
// 17 x 16 needs two, giving 16 * 256 = 4096; 17 x 17 needs four, giving 28 * 256 = 7168. Sides
// outside 1 to 65535 give 0. The size_t casts matter because the largest case does not fit in 32
// bits.
TEST(JpegEncode, MaxSizeIsPerMacroblock) {
    struct Case {
        int w, h;
        size_t size;
    } cases[] = {{1, 1, 2560}, {16, 16, 2560}, {17, 16, 4096}, {17, 17, 7168}, {320, 240, (15 * 20 * 6 + 4) * 256},
                 {65535, 65535, (size_t(4096) * 4096 * 6 + 4) * 256}, {0, 5, 0}, {5, 65536, 0}};
    for (const Case& c : cases) EXPECT_EQ(jpegMaxSize(c.w, c.h), c.size) << c.w << "x" << c.h;
}

// Quality 100 makes all quantisers 1, so noise keeps nearly all its coefficients. The encoder
// returns 0 when the buffer is too small, so a non-empty result shows that the bound held. The
// sides cover a partial macroblock, a full one, and one pixel into a third.
TEST(JpegEncode, WorstCaseNoiseFitsTheBound) {
    for (int side : {1, 16, 33}) {
        Bytes px = codec_test::noise(size_t(side) * side * 3, uint32_t(side));
        EXPECT_GT(encode(px, side, side, 100).size(), 0u) << side;
    }
}

TEST(JpegEncode, StreamLayout) {
    Bytes jpg = encode(photo(40, 24), 40, 24, 75);
    ASSERT_GT(jpg.size(), 4u);
    EXPECT_EQ(jpg[0], 0xFF);
    EXPECT_EQ(jpg[1], 0xD8);
    EXPECT_EQ(jpg[jpg.size() - 2], 0xFF);
    EXPECT_EQ(jpg.back(), 0xD9);
    auto segs = segments(jpg);
    const uint8_t order[] = {0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA};
    // These count the length field itself: 67 is 2 + 1 + 64 for a quantisation table, 31 is 2 + 1
    // + 16 + 12 for a DC Huffman table, and 181 is 2 + 1 + 16 + 162 for an AC one.
    const size_t lengths[] = {16, 67, 67, 17, 31, 181, 31, 181, 12};
    ASSERT_EQ(segs.size(), 9u);
    for (size_t i = 0; i < segs.size(); i++) {
        EXPECT_EQ(segs[i].marker, order[i]) << i;
        EXPECT_EQ(segs[i].body.size() + 2, lengths[i]) << i;
    }
    EXPECT_EQ(segs[0].body, (Bytes{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
    // Height comes before width in a frame header: 0, 24 and then 0, 40. The 0x22 gives luma twice
    // the chroma resolution in both directions.
    EXPECT_EQ(segs[3].body, (Bytes{8, 0, 24, 0, 40, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));
    // The first byte of a Huffman segment holds the class in the high half (0 DC, 1 AC) and the
    // table id in the low half.
    EXPECT_EQ(segs[4].body[0], 0x00);
    EXPECT_EQ(segs[5].body[0], 0x10);
    EXPECT_EQ(segs[6].body[0], 0x01);
    EXPECT_EQ(segs[7].body[0], 0x11);
    EXPECT_EQ(segs[8].body, (Bytes{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}));
    // Coded data: every 0xFF is stuffed, and no marker appears before EOI.
    for (size_t i = scanStart(jpg); i + 2 < jpg.size(); i++)
        if (jpg[i] == 0xFF) {
            EXPECT_EQ(jpg[i + 1], 0x00) << "at " << i;
            // Skips the stuffed zero along with its 0xFF; the loop bound leaves out the final two
            // bytes, which are EOI.
            i++;
        }
}

TEST(JpegEncode, QuantisationTablesFollowQuality) {
    struct Case {
        int quality;
        int lum0, lum63, chr0, chr63;  // natural-order entries 0 and 63
    } cases[] = {{50, 16, 99, 17, 99}, {1, 255, 255, 255, 255}, {100, 1, 1, 1, 1}, {75, 8, 50, 9, 50}, {10, 80, 255, 85, 255}};
    Bytes px = photo(8, 8);
    for (const Case& c : cases) {
        auto segs = segments(encode(px, 8, 8, c.quality));
        ASSERT_GE(segs.size(), 3u);
        const Bytes& l = segs[1].body;
        const Bytes& ch = segs[2].body;
        EXPECT_EQ(l[0], 0);
        EXPECT_EQ(ch[0], 1);
        // Body byte 0 is the table id, so entries sit at 1 to 64. The first and last entries have
        // the same place in zigzag and natural order, so no mapping is needed here.
        EXPECT_EQ(l[1], c.lum0) << c.quality;
        EXPECT_EQ(l[64], c.lum63) << c.quality;
        EXPECT_EQ(ch[1], c.chr0) << c.quality;
        EXPECT_EQ(ch[64], c.chr63) << c.quality;
        if (c.quality == 50)
            for (int i = 0; i < 64; i++) {
                // The file stores entries in zigzag order while kLumQ and kChrQ are in natural
                // order; kZigzag turns a zigzag position into a natural index.
                EXPECT_EQ(l[1 + i], kLumQ[kZigzag[i]]);
                EXPECT_EQ(ch[1 + i], kChrQ[kZigzag[i]]);
            }
    }
}

// libjpeg at quality 50 writes the standard's example tables too: ours must
// be the same bytes.
TEST(JpegEncode, TablesMatchLibjpeg) {
    codec_test::TempDir tmp;
    Bytes px = photo(32, 32);
    auto ref = segments(cjpeg(tmp, px, 32, 32, "-quality 50 -baseline -sample 2x2"));
    auto ours = segments(encode(px, 32, 32, 50));
    // Only the DQT and DHT bodies are collected, in file order. Comparing the lists therefore also
    // checks the number of segments and their sequence.
    std::vector<Bytes> a, b;
    for (auto& s : ref)
        if (s.marker == 0xDB || s.marker == 0xC4) a.push_back(s.body);
    for (auto& s : ours)
        if (s.marker == 0xDB || s.marker == 0xC4) b.push_back(s.body);
    EXPECT_EQ(a, b);
}

TEST(JpegEncode, BufferOneByteShortFails) {
    Bytes px = photo(50, 30);
    Bytes full = encode(px, 50, 30, 85);
    ASSERT_GT(full.size(), 0u);
    Bytes out(full.size());
    // A buffer of exactly the final size must be enough, and one byte less must give 0 rather than
    // the length of a cut file.
    EXPECT_EQ(jpegEncodeRgb24(px.data(), 50, 30, 85, out.data(), out.size() - 1), 0u);
    EXPECT_EQ(jpegEncodeRgb24(px.data(), 50, 30, 85, out.data(), out.size()), full.size());
    EXPECT_EQ(out, full);
}

// The encoder's files pass jpeginfo's check and djpeg decodes them close to
// the source; our decoder agrees with djpeg on them.
TEST(JpegEncode, LibjpegReadsOurFiles) {
    codec_test::TempDir tmp;
    struct Case {
        int w, h, quality;
        // Highest allowed mean error per sample between djpeg's picture and the source. It covers
        // the loss from quantising and chroma reduction, hence 80 at quality 1.
        double meanToSource;
    } cases[] = {{1, 1, 85, 4}, {17, 17, 85, 8}, {61, 47, 50, 12}, {320, 240, 85, 8}, {64, 48, 100, 6}, {33, 9, 1, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " q" + std::to_string(c.quality));
        Bytes px = photo(c.w, c.h);
        Bytes jpg = encode(px, c.w, c.h, c.quality);
        ASSERT_GT(jpg.size(), 0u);
        codec_test::writeFile(tmp.file("ours.jpg"), jpg);
        std::string out;
        EXPECT_EQ(codec_test::run("jpeginfo -c " + tmp.file("ours.jpg"), &out), 0) << out;
        EXPECT_NE(out.find(" OK"), std::string::npos) << out;
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
        EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
        int w = 0, h = 0;
        Bytes ref = djpeg(tmp, jpg, &w, &h);
        ASSERT_EQ(w, c.w);
        ASSERT_EQ(h, c.h);
        EXPECT_LT(meanDiff(ref, px), c.meanToSource);
        Decoded d = decode(jpg);
        ASSERT_EQ(d.rc, 0) << d.err;
        // Both sides decoded the same file, so coding loss cancels out and the limit can stay at 3
        // whatever the quality.
        EXPECT_LE(maxDiff(d.rgb, ref), 3);
    }
}

TEST(JpegEncode, OnePixelPicture) {
    const Bytes px = {200, 30, 90};
    Bytes jpg = encode(px, 1, 1, 100);
    Decoded d = decode(jpg);
    ASSERT_EQ(d.rc, 0) << d.err;
    ASSERT_EQ(d.w, 1);
    ASSERT_EQ(d.h, 1);
    EXPECT_LE(maxDiff(d.rgb, px), 2);
}

// ---- decoder ----

struct CjpegCase {
    const char* name;
    const char* args;
    int w, h;
};

TEST(JpegDecode, ReadsLibjpegFilesLikeDjpeg) {
    codec_test::TempDir tmp;
    // 61 x 47 is not a multiple of 8 in either direction, so the right and bottom edges end in
    // partly used blocks under each sampling.
    const CjpegCase cases[] = {
        {"sampling 1x1", "-sample 1x1", 61, 47},
        {"sampling 2x1", "-sample 2x1", 61, 47},
        {"sampling 2x2", "-sample 2x2", 61, 47},
        {"sampling 1x2", "-sample 1x2", 61, 47},
        {"sampling 4x1", "-sample 4x1", 61, 47},
        {"sampling 2x2, several rows of blocks", "-sample 2x2", 131, 70},
        {"sampling 1x1, several rows of blocks", "-sample 1x1", 131, 70},
        {"grayscale", "-grayscale", 61, 47},
        {"restart every row", "-restart 1", 61, 47},
        {"restart every 3 MCUs", "-restart 3B", 61, 47},
        {"restart grey, every MCU", "-grayscale -restart 1B", 35, 19},
        {"16-bit quantisers", "-quality 1", 61, 47},
        {"quality 100", "-quality 100 -sample 1x1", 16, 16},
        {"optimised Huffman tables", "-optimize", 100, 75},
        {"RGB with Adobe marker", "-rgb", 61, 47},
        {"smallest", "", 1, 1},
    };
    for (const CjpegCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes px = photo(c.w, c.h);
        Bytes jpg = cjpeg(tmp, px, c.w, c.h, c.args);
        int w = 0, h = 0;
        Bytes ref = djpeg(tmp, jpg, &w, &h);
        // An empty reference means that one of the tools failed; stopping here keeps that from
        // looking like a decoder fault.
        ASSERT_FALSE(ref.empty());
        Decoded d = decode(jpg);
        ASSERT_EQ(d.rc, 0) << d.err;
        EXPECT_EQ(d.w, w);
        EXPECT_EQ(d.h, h);
        EXPECT_LE(maxDiff(d.rgb, ref), 3);
        // The maximum allows isolated rounding differences, while the mean catches a small shift
        // that affects the whole picture.
        EXPECT_LT(meanDiff(d.rgb, ref), 0.5);
    }
}

TEST(JpegDecode, SixteenBitTablesMakeAnExtendedFrame) {
    codec_test::TempDir tmp;
    // Without -baseline, cjpeg may write quantisers above 255, which need 16-bit entries and the
    // SOF1 frame type. This guards the "16-bit quantisers" row of the test above, which would
    // otherwise go on passing without covering that path.
    auto segs = segments(cjpeg(tmp, photo(16, 16), 16, 16, "-quality 1"));
    bool sof1 = false, wide = false;
    for (auto& s : segs) {
        sof1 |= s.marker == 0xC1;
        // The high half of a quantisation table's first byte is its precision: 0 for 8-bit
        // entries, 1 for 16-bit.
        wide |= s.marker == 0xDB && (s.body[0] >> 4) == 1;
    }
    EXPECT_TRUE(sof1 && wide) << "the fixture no longer covers 16-bit tables";
}

// Motion-JPEG frames often leave the Huffman tables out: the standard's
// example tables stand in, which is what our encoder and cjpeg both use.
TEST(JpegDecode, MissingHuffmanTablesUseTheStandardOnes) {
    codec_test::TempDir tmp;
    Bytes px = photo(48, 32);
    for (const Bytes& jpg : {encode(px, 48, 32, 80), cjpeg(tmp, px, 48, 32, "-quality 80")}) {
        // Removing all DHT segments loses nothing only because both files were coded with the
        // standard tables. A file made with -optimize would not decode to the same picture this
        // way.
        Decoded full = decode(jpg), bare = decode(without(jpg, 0xC4));
        ASSERT_EQ(full.rc, 0) << full.err;
        ASSERT_EQ(bare.rc, 0) << bare.err;
        EXPECT_EQ(bare.rgb, full.rgb);
    }
}

// Twelve bytes in all, with the transform last: 0 for untransformed samples, 1 for YCbCr.
Bytes adobe(int transform) { return {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, uint8_t(transform)}; }

TEST(JpegDecode, AdobeTransformChoosesTheColourSpace) {
    Bytes jpg = encode(photo(24, 16), 24, 16, 90);
    // The encoder's JFIF segment is still present in all three, so the raw result also shows that
    // an Adobe transform of 0 outranks JFIF.
    Decoded plain = decode(jpg), ycc = decode(withSegment(jpg, 0xEE, adobe(1))), raw = decode(withSegment(jpg, 0xEE, adobe(0)));
    ASSERT_EQ(plain.rc, 0);
    ASSERT_EQ(ycc.rc, 0);
    ASSERT_EQ(raw.rc, 0);
    EXPECT_EQ(ycc.rgb, plain.rgb);
    EXPECT_NE(raw.rgb, plain.rgb);
    // Transform 0 hands out the stored samples; converted, they give the picture.
    auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    for (size_t i = 0; i < raw.rgb.size(); i += 3) {
        int y = raw.rgb[i], cb = raw.rgb[i + 1] - 128, cr = raw.rgb[i + 2] - 128;
        // The factors are the usual YCbCr ones times 65536 (1.402 gives 91881), and 32768 rounds
        // to nearest. With y = 100 and cr = 10, red is 100 + (951578 >> 16) = 114. The comparison
        // is exact, so a decoder with different rounding fails here.
        ASSERT_EQ(plain.rgb[i], clamp(y + ((91881 * cr + 32768) >> 16)));
        ASSERT_EQ(plain.rgb[i + 1], clamp(y - ((22554 * cb + 46802 * cr + 32768) >> 16)));
        ASSERT_EQ(plain.rgb[i + 2], clamp(y + ((116130 * cb + 32768) >> 16)));
    }
    // A short APP14 is not an Adobe segment.
    Bytes shortSeg = adobe(0);
    // Leaves 11 bytes, with the transform byte gone; the colours must then follow the JFIF segment
    // as before.
    shortSeg.pop_back();
    EXPECT_EQ(decode(withSegment(jpg, 0xEE, shortSeg)).rgb, plain.rgb);
}

// Without JFIF or Adobe segments, components named R, G and B are RGB.
TEST(JpegDecode, ComponentNamesRgbWithoutMarkers) {
    codec_test::TempDir tmp;
    Bytes px = photo(32, 24);
    Bytes jpg = cjpeg(tmp, px, 32, 24, "-rgb -quality 95");
    // With both APP segments removed, the component ids in the frame header are the only hint left
    // about the colour space.
    Decoded withAdobe = decode(jpg), bare = decode(without(without(jpg, 0xEE), 0xE0));
    ASSERT_EQ(withAdobe.rc, 0);
    ASSERT_EQ(bare.rc, 0);
    EXPECT_EQ(bare.rgb, withAdobe.rgb);
    EXPECT_LT(meanDiff(bare.rgb, px), 3);
    // With a JFIF segment the same samples are YCbCr.
    Bytes jfif = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    EXPECT_NE(decode(withSegment(without(jpg, 0xEE), 0xE0, jfif)).rgb, withAdobe.rgb);
}

// Overwrites bytes in a copy, so the source stays intact, the file keeps its length, and calls can
// be nested to change two places.
Bytes patched(Bytes b, size_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t v : bytes) b[at++] = v;
    return b;
}

TEST(JpegDecode, RefusalsNameTheProblem) {
    codec_test::TempDir tmp;
    Bytes px = photo(32, 16);
    Bytes jpg = encode(px, 32, 16, 75);
    auto segs = segments(jpg);
    // The indices follow the order that StreamLayout checks. From a segment's pos, +1 is the
    // marker, +2 the length and +4 the first body byte. In the frame header +4 is precision, +5
    // height, +7 width, +9 the component count, and from +10 each component takes three bytes: id,
    // sampling, quantiser. In the scan header +4 is the count, +5 the first id and +6 its table
    // numbers.
    size_t sof = segs[3].pos, sos = segs[8].pos, dqt = segs[1].pos, dht = segs[4].pos;
    auto cj = [&](const char* args) { return cjpeg(tmp, px, 32, 16, args); };
    Bytes twoFrames(jpg);
    // The 19 bytes are the marker plus the 17 that the frame header's length covers.
    twoFrames.insert(twoFrames.begin() + long(sos), jpg.begin() + long(sof), jpg.begin() + long(sof + 19));
    Bytes early(jpg.begin(), jpg.begin() + long(sof));
    early.insert(early.end(), {0xFF, 0xD9});
    // Each row breaks one thing. Three one-bit codes overflow the code space, which has room for
    // two. Precision 0x10 asks for 128 bytes where 64 are present. Length 16 leaves the component
    // list one byte short. Marker 0xC8 hides the frame header, so the scan arrives without one.
    // Ids of 4 are out of range, while id 2 is legal but has no table behind it, which gives a
    // different message.
    struct Case {
        const char* name;
        Bytes data;
        // Compared as the full text, so rewording a message in the decoder means changing it here
        // too.
        const char* msg;
    } cases[] = {
        {"three bytes", {0xFF, 0xD8, 0xFF}, "not a JPEG (no SOI)"},
        {"no SOI", patched(jpg, 1, {0xD9}), "not a JPEG (no SOI)"},
        {"EOI before the scan", early, "no scan in the JPEG"},
        {"headers cut", Bytes(jpg.begin(), jpg.begin() + long(sof + 10)), "truncated JPEG"},
        {"length below 2", patched(jpg, dqt + 2, {0, 1}), "truncated JPEG"},
        {"quantiser precision 2", patched(jpg, dqt + 4, {0x20}), "bad quantisation table"},
        {"quantiser id 4", patched(jpg, dqt + 4, {0x04}), "bad quantisation table"},
        {"16-bit table too short", patched(jpg, dqt + 4, {0x10}), "bad quantisation table"},
        {"Huffman class 2", patched(jpg, dht + 4, {0x20}), "bad Huffman table"},
        {"Huffman id 4", patched(jpg, dht + 4, {0x04}), "bad Huffman table"},
        {"code space overflow", patched(jpg, dht + 5, {3}), "bad Huffman table"},
        {"restart interval short", withSegment(jpg, 0xDD, {0}), "bad restart interval"},
        {"second frame", twoFrames, "more than one frame in the JPEG"},
        {"progressive (cjpeg)", cj("-progressive"), "progressive JPEG is not supported"},
        {"arithmetic (cjpeg)", cj("-arithmetic"), "arithmetic coded JPEG is not supported"},
        {"SOF2", patched(jpg, sof + 1, {0xC2}), "progressive JPEG is not supported"},
        {"SOF6", patched(jpg, sof + 1, {0xC6}), "progressive JPEG is not supported"},
        {"SOF10", patched(jpg, sof + 1, {0xCA}), "progressive JPEG is not supported"},
        {"SOF14", patched(jpg, sof + 1, {0xCE}), "progressive JPEG is not supported"},
        {"SOF3", patched(jpg, sof + 1, {0xC3}), "lossless JPEG is not supported"},
        {"SOF7", patched(jpg, sof + 1, {0xC7}), "lossless JPEG is not supported"},
        {"SOF11", patched(jpg, sof + 1, {0xCB}), "lossless JPEG is not supported"},
        {"SOF15", patched(jpg, sof + 1, {0xCF}), "lossless JPEG is not supported"},
        {"SOF5", patched(jpg, sof + 1, {0xC5}), "unsupported JPEG frame type"},
        {"SOF9", patched(jpg, sof + 1, {0xC9}), "arithmetic coded JPEG is not supported"},
        {"SOF13", patched(jpg, sof + 1, {0xCD}), "arithmetic coded JPEG is not supported"},
        {"frame header of 5 bytes", patched(jpg, sof + 2, {0, 7}), "bad frame header"},
        {"12-bit", patched(jpg, sof + 4, {12}), "only 8-bit JPEG is supported"},
        {"height 0", patched(jpg, sof + 5, {0, 0}), "bad picture size"},
        {"width 0", patched(jpg, sof + 7, {0, 0}), "bad picture size"},
        {"4097 x 4096", patched(jpg, sof + 5, {0x10, 0, 0x10, 0x01}), "picture too large"},
        {"four components", patched(jpg, sof + 9, {4}), "only grey or three-component JPEG is supported"},
        {"two components", patched(jpg, sof + 9, {2}), "only grey or three-component JPEG is supported"},
        {"components cut", patched(jpg, sof + 2, {0, 16}), "bad frame header"},
        {"sampling 5", patched(jpg, sof + 11, {0x51}), "bad component"},
        {"sampling 0", patched(jpg, sof + 11, {0x10}), "bad component"},
        {"quantiser 4", patched(jpg, sof + 12, {4}), "bad component"},
        {"3 and 2 across", patched(patched(jpg, sof + 11, {0x32}), sof + 14, {0x21}), "unsupported chroma sampling"},
        {"scan before frame", patched(jpg, sof + 1, {0xC8}), "scan before the frame header"},
        {"scan of one component", patched(jpg, sos + 4, {1}), "scans that split the components are not supported"},
        {"scan names a missing component", patched(jpg, sos + 5, {9}), "bad scan header"},
        {"scan DC table 4", patched(jpg, sos + 6, {0x40}), "bad scan header"},
        {"scan AC table 4", patched(jpg, sos + 6, {0x04}), "bad scan header"},
        {"empty scan header", patched(jpg, sos + 2, {0, 2}), "bad scan header"},
        {"quantiser table undefined", patched(jpg, sof + 12, {2}), "a quantisation table is missing"},
        {"Huffman table undefined", patched(jpg, sos + 6, {0x22}), "a Huffman table is missing"},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.data);
        EXPECT_EQ(d.rc, -1) << c.name;
        EXPECT_EQ(d.err, c.msg) << c.name;
        EXPECT_TRUE(d.rgb.empty()) << c.name;
    }
    // A non-null start value shows that the decoder resets the pointer even when it refuses at
    // once, so a caller may free it after a failure.
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    char err[64];
    EXPECT_EQ(jpegDecodeRgb24(nullptr, 10, &out, nullptr, nullptr, err, sizeof err), -1);
    EXPECT_STREQ(err, "no data");
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(jpegDecodeRgb24(jpg.data(), jpg.size(), nullptr, nullptr, nullptr, err, sizeof err), -1);
}

TEST(JpegDecode, ReadInfoStopsAtTheFrameHeader) {
    Bytes jpg = encode(photo(20, 10), 20, 10, 75);
    size_t sof = segments(jpg)[3].pos;
    struct Case {
        const char* name;
        Bytes data;
        int rc, w, h, nc;
        const char* msg;
    } cases[] = {
        {"whole file", jpg, 0, 20, 10, 3, ""},
        {"cut after the frame header", Bytes(jpg.begin(), jpg.begin() + long(sof + 19)), 0, 20, 10, 3, ""},
        {"4096 x 4096", patched(jpg, sof + 5, {0x10, 0, 0x10, 0}), 0, 4096, 4096, 3, ""},
        {"4097 x 4096", patched(jpg, sof + 5, {0x10, 0, 0x10, 0x01}), -1, 0, 0, 0, "picture too large"},
        {"progressive", patched(jpg, sof + 1, {0xC2}), -1, 0, 0, 0, "progressive JPEG is not supported"},
        {"cut before", Bytes(jpg.begin(), jpg.begin() + long(sof + 5)), -1, 0, 0, 0, "truncated JPEG"},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0, nc = 0;
        // A successful call must clear the message to an empty string, not merely leave it alone.
        char err[64] = "stale";
        EXPECT_EQ(jpegReadInfo(c.data.data(), c.data.size(), &w, &h, &nc, err, sizeof err), c.rc) << c.name;
        EXPECT_STREQ(err, c.msg) << c.name;
        EXPECT_EQ(w, c.w) << c.name;
        EXPECT_EQ(h, c.h) << c.name;
        EXPECT_EQ(nc, c.nc) << c.name;
    }
}

TEST(JpegDecode, DamagedScanData) {
    Bytes px = photo(64, 64);
    Bytes jpg = encode(px, 64, 64, 85);
    Decoded full = decode(jpg);
    ASSERT_EQ(full.rc, 0);
    // end is the offset of the EOI marker, so data to end is exactly the coded picture.
    size_t data = scanStart(jpg), end = jpg.size() - 2;
    // Without EOI, or with the last few bytes lost, the zero bits fed in
    // their place finish the picture.
    Bytes noEoi(jpg.begin(), jpg.begin() + long(end));
    EXPECT_EQ(decode(noEoi).rgb, full.rgb);
    // Three bytes are at most 24 bits, well within the 64 that may be made up.
    Decoded cut = decode(Bytes(jpg.begin(), jpg.begin() + long(end - 3)));
    EXPECT_EQ(cut.rc, 0) << cut.err;
    // Cut in the middle: far more than 64 bits would have to be invented.
    for (size_t at : {data, data + 1, (data + end) / 2}) {
        Decoded d = decode(Bytes(jpg.begin(), jpg.begin() + long(at)));
        EXPECT_EQ(d.rc, -1) << at;
        EXPECT_EQ(d.err, "damaged picture data") << at;
    }
    // Noise where the codes should be.
    Bytes garbage(jpg.begin(), jpg.begin() + long(data));
    // 0xFF 0x00 is a stuffed 0xFF data byte, so this is a run of 1600 one bits. JPEG reserves the
    // all-ones code, so no table entry matches it.
    for (int i = 0; i < 200; i++) garbage.push_back(0xFF), garbage.push_back(0x00);
    EXPECT_EQ(decode(garbage).err, "damaged picture data");
}

// Positions of the RST markers in a file's coded data.
std::vector<size_t> restarts(const Bytes& jpg) {
    std::vector<size_t> at;
    // Inside coded data a 0xFF that is a sample byte is followed by 0x00, so D0 to D7 after it can
    // only be a restart marker.
    for (size_t i = scanStart(jpg); i + 1 < jpg.size(); i++)
        if (jpg[i] == 0xFF && jpg[i + 1] >= 0xD0 && jpg[i + 1] <= 0xD7) at.push_back(i);
    return at;
}

TEST(JpegDecode, RestartMarkers) {
    codec_test::TempDir tmp;
    Bytes px = photo(64, 32);
    Bytes jpg = cjpeg(tmp, px, 64, 32, "-restart 1B");
    auto rst = restarts(jpg);
    // cjpeg's default 2x2 sampling makes 16 x 16 macroblocks, eight here. Markers stand between
    // them and none follows the last, which leaves seven.
    ASSERT_EQ(rst.size(), 7u);  // 4 x 2 MCUs
    Decoded full = decode(jpg);
    ASSERT_EQ(full.rc, 0) << full.err;

    // Sequence numbers are not checked.
    Bytes renumbered(jpg);
    for (size_t at : rst) renumbered[at + 1] = 0xD3;
    EXPECT_EQ(decode(renumbered).rgb, full.rgb);
    // Fill bytes before a marker are skipped.
    Bytes filled(jpg);
    // The fill goes in front of the marker's own 0xFF, so four of them now precede its number.
    filled.insert(filled.begin() + long(rst[2]), {0xFF, 0xFF, 0xFF});
    EXPECT_EQ(decode(filled).rgb, full.rgb);

    struct Case {
        const char* name;
        Bytes data;
        const char* msg;
    } cases[] = {
        {"another marker in place of RST", patched(jpg, rst[1] + 1, {0xF0}), "damaged picture data (restart marker missing)"},
        {"EOI in place of RST", patched(jpg, rst[4] + 1, {0xD9}), "damaged picture data (restart marker missing)"},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.data);
        EXPECT_EQ(d.rc, -1) << c.name;
        EXPECT_EQ(d.err, c.msg) << c.name;
    }
    // The last RST gone: the look-ahead finds EOI.
    Bytes lastGone(jpg);
    lastGone.erase(lastGone.begin() + long(rst.back()), lastGone.begin() + long(rst.back() + 2));
    Decoded d = decode(lastGone);
    EXPECT_EQ(d.rc, -1);
    EXPECT_EQ(d.err, "damaged picture data (ends early)");
}

TEST(JpegDecode, OddSizesKeepTheirPixels) {
    struct Case {
        int w, h;
    } cases[] = {{17, 17}, {1, 1}, {15, 33}, {8, 8}};
    for (const Case& c : cases) {
        Bytes px = photo(c.w, c.h);
        Decoded d = decode(encode(px, c.w, c.h, 95));
        ASSERT_EQ(d.rc, 0) << d.err;
        EXPECT_EQ(d.w, c.w);
        EXPECT_EQ(d.h, c.h);
        // meanDiff ignores a difference in length, so the size needs its own check.
        EXPECT_EQ(d.rgb.size(), px.size());
        EXPECT_LT(meanDiff(d.rgb, px), 12) << c.w << "x" << c.h;
    }
}

// Both codecs run on the exporter's worker threads; the decoder's shared
// table is built by whichever call comes first.
TEST(JpegThreads, SeveralAtOnce) {
    const int kThreads = 4;
    Bytes px = photo(96, 64);
    Bytes jpg = encode(px, 96, 64, 85);
    // Filled only after the threads have finished. Decoding here on the main thread would build
    // the shared table early, and the threads could no longer compete to be first when this test
    // runs alone.
    Decoded want;
    std::vector<Bytes> files(kThreads);
    std::vector<Decoded> got(kThreads);
    std::vector<std::thread> pool;
    for (int t = 0; t < kThreads; t++)
        pool.emplace_back([&, t] {
            // Each thread writes only to its own slot of vectors sized beforehand, so no lock is
            // needed. t is captured by value because the loop goes on changing it.
            files[size_t(t)] = encode(px, 96, 64, 85);
            got[size_t(t)] = decode(jpg);
        });
    for (auto& th : pool) th.join();
    want = decode(jpg);
    ASSERT_EQ(want.rc, 0);
    for (int t = 0; t < kThreads; t++) {
        // Identical bytes are expected, not just similar pixels: the encoder's output may depend
        // only on its arguments.
        EXPECT_EQ(files[size_t(t)], jpg);
        EXPECT_EQ(got[size_t(t)].rgb, want.rgb);
    }
}

}  // namespace
