/*
 * Tests the indexed PNG writer by taking its files apart again at several levels. writePng
 * produces the file, chunksOf splits it and verifies each CRC, and scanlinesOf inflates the image
 * data back to filtered rows. Whole pictures also go through the project's reader, pngcheck and
 * Pillow, and are compared byte for byte with a python reference. The remaining tests fix the
 * chunk order, the choice of deflate block and the arguments that are refused.
 */
#include "pc/png_write.h"

#include "pc/checksum.h"
#include "pc/png_read.h"

#include "pc/shim/codec_tools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include "qzk_test_paths.h"
#include "shared/be_bytes.h"

namespace {

using codec_test::Bytes;

struct Chunk {
    std::string type;
    Bytes data;
};

std::vector<Chunk> chunksOf(const Bytes& f) {
    std::vector<Chunk> out;
    // The first chunk follows the 8-byte signature. Twelve bytes is the smallest chunk, so fewer
    // than that at the end stop the walk.
    for (size_t pos = 8; pos + 12 <= f.size();) {
        uint32_t len = beU32(&f[pos]);
        out.push_back({std::string(f.begin() + long(pos) + 4, f.begin() + long(pos) + 8),
                       Bytes(f.begin() + long(pos) + 8, f.begin() + long(pos) + 8 + len)});
        // The CRC covers the type and the data but not the length, hence the start at pos + 4 and
        // the size len + 4.
        EXPECT_EQ(crc32Of(&f[pos + 4], len + 4), beU32(&f[pos + 8 + len])) << out.back().type;
        pos += 12 + len;
    }
    return out;
}

// The second component, 255 - i, differs for each i up to 255, so no two entries are equal and a
// swapped or shifted palette is noticed.
Bytes palette(int n) {
    Bytes rgb(size_t(n) * 3);
    for (int i = 0; i < n; i++) {
        rgb[size_t(i) * 3] = uint8_t(i * 37);
        rgb[size_t(i) * 3 + 1] = uint8_t(255 - i);
        rgb[size_t(i) * 3 + 2] = uint8_t(i * 11 + 5);
    }
    return rgb;
}

Bytes writePng(const Bytes& px, int w, int h, int depth, const Bytes& rgb, const Bytes& alpha) {
    uint8_t* out = nullptr;
    size_t len = 0;
    // The colour count comes from the size of rgb, at three bytes per entry. An empty alpha vector
    // is passed as a null pointer with count 0, meaning no transparency.
    int rc = pngWriteIndexed(px.data(), w, h, depth, rgb.data(), int(rgb.size() / 3), alpha.empty() ? nullptr : alpha.data(),
                             int(alpha.size()), &out, &len);
    EXPECT_EQ(rc, 0);
    Bytes b(out, out + len);
    // The writer hands its buffer over to the caller, who releases it with free.
    free(out);
    return b;
}

// The scanline buffer inside the single IDAT, unpacked with our inflater.
Bytes scanlinesOf(const Bytes& png, size_t expect) {
    for (const Chunk& c : chunksOf(png))
        if (c.type == "IDAT") {
            // One byte more than expected is offered, so that surplus output shows in the returned
            // size instead of being cut off at the wanted length.
            Bytes s(expect + 1);
            size_t got = 0;
            // pngInflate takes the bare deflate data: the 2-byte zlib header is skipped, and the
            // 4-byte Adler-32 is left out with it, 6 bytes in all. This test helper therefore does
            // not verify the checksum.
            EXPECT_EQ(pngInflate(c.data.data() + 2, c.data.size() - 6, s.data(), s.size(), &got), 0);
            s.resize(got);
            return s;
        }
    return {};
}

// The fields colors and alphas are the numbers of palette and transparency entries; alphas 0 asks
// for a file without a tRNS chunk.
struct WriteCase {
    const char* name;
    codec_test::ImageKind kind;
    int w, h, depth, colors, alphas;
};

// Odd widths at depth 4 leave half a byte unused: 7 pixels take 4 bytes and 33 take 17. The width
// of 4096 is the largest side the reader accepts.
const WriteCase kCases[] = {
    {"one_pixel_d4", codec_test::IMG_NOISE, 1, 1, 4, 16, 0},
    {"zero_d8", codec_test::IMG_ZERO, 300, 200, 8, 1, 0},
    {"odd_width_d4", codec_test::IMG_NOISE, 7, 5, 4, 16, 3},
    {"noise_d8", codec_test::IMG_NOISE, 256, 256, 8, 256, 256},
    {"photo_d8", codec_test::IMG_PHOTO, 320, 240, 8, 256, 0},
    {"photo_d4_tall", codec_test::IMG_PHOTO, 33, 700, 4, 16, 16},
    {"photo_d8_wide", codec_test::IMG_PHOTO, 4096, 3, 8, 200, 1},
};

struct CaseImage {
    Bytes px, rgb, alpha;
};

// The result depends only on the case and the seed, so a failure can be repeated. Noise is folded
// into the palette by the modulo, while the other kinds keep the indices that indexedImage gave
// them. Alpha values fall from 255, one per entry.
CaseImage caseImage(const WriteCase& c, uint32_t seed) {
    CaseImage im{codec_test::indexedImage(c.kind, c.w, c.h, c.depth, seed), palette(c.colors), Bytes(size_t(c.alphas))};
    if (c.kind == codec_test::IMG_NOISE)
        for (auto& v : im.px) v = uint8_t(v % c.colors);
    for (size_t i = 0; i < im.alpha.size(); i++) im.alpha[i] = uint8_t(255 - i);
    return im;
}

// Every case: our reader gets the indices back, pngcheck finds no fault, and
// Pillow plus python's zlib decode the same indices and scanline length.
TEST(PngWrite, RoundTripsThroughOurReaderPngcheckAndPillow) {
    codec_test::TempDir dir;
    std::string bases;
    for (const WriteCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CaseImage ci = caseImage(c, 1234);
        const Bytes &px = ci.px, &rgb = ci.rgb, &alpha = ci.alpha;
        Bytes png = writePng(px, c.w, c.h, c.depth, rgb, alpha);

        PngImage im;
        char why[128] = "";
        ASSERT_EQ(pngReadIndexed(png.data(), png.size(), &im, why, sizeof why), 0) << why;
        EXPECT_EQ(im.w, c.w);
        EXPECT_EQ(im.h, c.h);
        EXPECT_EQ(im.depth, c.depth);
        EXPECT_EQ(im.nPal, c.colors);
        EXPECT_EQ(im.nAlpha, c.alphas);
        EXPECT_EQ(0, memcmp(im.rgb, rgb.data(), rgb.size()));
        EXPECT_EQ(Bytes(im.alpha, im.alpha + alpha.size()), alpha);
        EXPECT_EQ(Bytes(im.px, im.px + px.size()), px);
        pngImageFree(&im);

        std::string base = dir.file(c.name);
        codec_test::writeFile(base + ".png", png);
        codec_test::writeFile(base + ".raw", px);
        // The leading space lets the list be appended directly to the script's command line.
        bases += " " + base;
        if (codec_test::haveTool("pngcheck")) {
            std::string out;
            EXPECT_EQ(codec_test::run("pngcheck -v " + base + ".png", &out), 0) << out;
            EXPECT_NE(out.find("No errors"), std::string::npos) << out;
        }
    }
    std::string py = codec_test::pythonWith("zlib PIL");
    // The checks with the reader and pngcheck have already run by now, so a skip here drops only
    // the Pillow part.
    if (py.empty()) GTEST_SKIP() << "python3 with Pillow not found";
    // The script joins the IDAT data and has zlib unpack it, which also verifies the Adler-32. The
    // length must be h * (row bytes + 1), the extra byte being the filter type: 7 x 5 at depth 4
    // gives 5 * (4 + 1) = 25. The .raw file holds one index per byte at any depth, the form in
    // which Pillow returns a palette image.
    const char* script = R"(
import sys, zlib, struct
from PIL import Image
for base in sys.argv[1:]:
    data = open(base + '.png', 'rb').read()
    pos, idat, ihdr = 8, b'', None
    while pos < len(data):
        n, = struct.unpack('>I', data[pos:pos+4]); t = data[pos+4:pos+8]
        if t == b'IHDR': ihdr = struct.unpack('>IIBBBBB', data[pos+8:pos+21])
        if t == b'IDAT': idat += data[pos+8:pos+8+n]
        pos += 12 + n
    w, h, depth = ihdr[0], ihdr[1], ihdr[2]
    scan = zlib.decompress(idat)
    im = Image.open(base + '.png'); im.load()
    ok = im.mode == 'P' and im.tobytes() == open(base + '.raw', 'rb').read()
    ok = ok and len(scan) == h * ((w * depth + 7) // 8 + 1)
    print(base.rsplit('/', 1)[1], 'OK' if ok else 'BAD')
)";
    codec_test::writeFile(dir.file("check.py"), std::string(script));
    std::string out;
    ASSERT_EQ(codec_test::run(py + " " + dir.file("check.py") + bases, &out), 0) << out;
    // Each name must appear with OK, so a case that the script never reached fails as well.
    for (const WriteCase& c : kCases) EXPECT_NE(out.find(std::string(c.name) + " OK"), std::string::npos) << out;
}

// A plain transcription of the writer's rules in python is the oracle: the
// filters, match search, lazy matching, block choice and Huffman codes must
// give the same file to the byte.
TEST(PngWrite, SameBytesAsTheReferenceTranscription) {
    std::string py = codec_test::pythonWith("zlib");
    if (py.empty()) GTEST_SKIP() << "python3 not found";
    // noise_two_blocks has 170 rows of 201 bytes, 34170 in all. That is more than the 32768 tokens
    // of one block when hardly anything matches, so the change from one block to the next is
    // compared too.
    const WriteCase cases[] = {
        {"one_pixel", codec_test::IMG_NOISE, 1, 1, 4, 16, 0},
        {"zero", codec_test::IMG_ZERO, 300, 200, 8, 2, 0},
        {"photo", codec_test::IMG_PHOTO, 64, 48, 8, 256, 5},
        {"photo_odd_d4", codec_test::IMG_PHOTO, 33, 70, 4, 16, 0},
        {"noise_two_blocks", codec_test::IMG_NOISE, 200, 170, 8, 256, 0},
        {"small_alphabet", codec_test::IMG_NOISE, 150, 150, 4, 3, 3},
        // Two colours: thousands of candidates per hash bucket, so the chain
        // limit, the nearest-wins rule and lazy matching all come into play.
        {"binary_noise", codec_test::IMG_NOISE, 96, 64, 8, 2, 0},
        {"photo_big", codec_test::IMG_PHOTO, 256, 128, 8, 256, 0},
    };
    codec_test::TempDir dir;
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        CaseImage ci = caseImage(c, 4321);
        const Bytes &px = ci.px, &rgb = ci.rgb, &alpha = ci.alpha;
        Bytes ours = writePng(px, c.w, c.h, c.depth, rgb, alpha);
        std::string base = dir.file(c.name);
        codec_test::writeFile(base + ".raw", px);
        codec_test::writeFile(base + ".pal", rgb);
        // Without transparency this file is written empty, so the reference still gets the same
        // number of arguments.
        codec_test::writeFile(base + ".alpha", alpha);
        std::string out;
        ASSERT_EQ(codec_test::run(py + " " + QZK_SOURCE_DIR "/tests/pc/shim/png_write_reference.py " + base + ".raw " +
                                      std::to_string(c.w) + " " + std::to_string(c.h) + " " + std::to_string(c.depth) + " " +
                                      base + ".pal " + base + ".alpha " + base + ".ref.png", &out), 0) << out;
        Bytes ref = codec_test::readFile(base + ".ref.png");
        // Sizes are compared first and end the test on a difference, which separates a change in
        // compressed length from a change in content.
        ASSERT_EQ(ours.size(), ref.size());
        EXPECT_TRUE(ours == ref);
    }
}

TEST(PngWrite, FileLayoutAndOnePixelFixedBlock) {
    Bytes rgb = palette(16);
    // The index 0x35 does not fit in 4 bits. Only its low half, 5, is stored, and as the left
    // pixel of the byte it becomes 0x50.
    Bytes png = writePng(Bytes{0x35}, 1, 1, 4, rgb, Bytes{9, 8});
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
    std::vector<Chunk> ch = chunksOf(png);
    ASSERT_EQ(ch.size(), 5u);
    const char* order[] = {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"};
    for (size_t i = 0; i < 5; i++) EXPECT_EQ(ch[i].type, order[i]);
    // Width 1 and height 1 in four bytes each, then depth 4, colour type 3 for a palette, and
    // zeros for compression, filter and interlace method.
    EXPECT_EQ(ch[0].data, (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 4, 3, 0, 0, 0}));
    EXPECT_EQ(ch[1].data, rgb);
    EXPECT_EQ(ch[2].data, (Bytes{9, 8}));
    EXPECT_TRUE(ch[4].data.empty());
    // Sub wins (cost 1 against None's doubled 2); two literals in one final
    // fixed block: 26 bits, 4 bytes between the zlib header and trailer.
    const Bytes& z = ch[3].data;
    ASSERT_EQ(z.size(), 10u);
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ(z[1], 0xDA);
    // The lowest bit marks the final block and the next two hold the type, 1 for fixed codes: 1 +
    // (1 << 1) = 3. The 26 bits are these 3, two literals of 8 and an end code of 7.
    EXPECT_EQ(z[2] & 7, 3);
    // The first byte is filter type 1, Sub. The first pixel has no left neighbour, so its byte is
    // unchanged.
    EXPECT_EQ(scanlinesOf(png, 2), (Bytes{1, 0x50}));
}

TEST(PngWrite, AllZeroRowsUseFilterNoneAndLongMatches) {
    int w = 1000, h = 40;
    Bytes png = writePng(Bytes(size_t(w) * size_t(h), 0), w, h, 8, palette(2), {});
    // Each row is 1000 pixels plus a filter byte, 40040 bytes in total. Filter None is type 0, so
    // the filter bytes are zeros too and a run can pass from one row to the next.
    Bytes s = scanlinesOf(png, size_t(h) * size_t(w + 1));
    ASSERT_EQ(s.size(), size_t(h) * size_t(w + 1));
    for (uint8_t v : s) ASSERT_EQ(v, 0);
    // Runs of 258 from distance 1 make the whole image a few dozen bytes.
    EXPECT_LT(png.size(), 200u);
}

// Noise does not compress, so each block of 32768 tokens is stored whole:
// 65536 scanline bytes make two stored blocks, the second final.
TEST(PngWrite, IncompressibleDataGoesIntoStoredBlocks) {
    // A width of 255 plus the filter byte gives rows of 256 bytes, and 256 rows make exactly
    // 65536, twice 32768.
    int w = 255, h = 256;
    Bytes png = writePng(codec_test::noise(size_t(w) * size_t(h), 5), w, h, 8, palette(256), {});
    Bytes z;
    for (const Chunk& c : chunksOf(png))
        if (c.type == "IDAT") z = c.data;
    size_t pos = 2, total = 0;
    int blocks = 0, finals = 0;
    // The walk starts after the zlib header and keeps clear of the 4-byte Adler-32. It can step in
    // whole bytes because a stored block ends on a byte boundary, so the next block header starts
    // there.
    while (pos + 5 <= z.size() - 4 && !finals) {
        // Bits 1 and 2 hold the block type, where 0 means stored.
        ASSERT_EQ(z[pos] & 6, 0) << "block " << blocks << " is not stored";
        finals = z[pos] & 1;
        unsigned len = z[pos + 1] | z[pos + 2] << 8, nlen = z[pos + 3] | z[pos + 4] << 8;
        EXPECT_EQ(len, ~nlen & 0xFFFF);
        total += len;
        pos += 5 + len;
        blocks++;
    }
    EXPECT_EQ(blocks, 2);
    EXPECT_EQ(finals, 1);
    EXPECT_EQ(total, size_t(h) * size_t(w + 1));
    // After the final block only the 4 bytes of the Adler-32 may remain.
    EXPECT_EQ(pos + 4, z.size());
}

// The cases sit on both sides of each limit: 16 colours pass at depth 4 and 17 fail, 256 pass at
// depth 8 and 257 fail. An alpha count with a null pointer is accepted and gives no tRNS chunk.
TEST(PngWrite, RefusesInvalidArguments) {
    struct Args {
        const char* name;
        int w, h, depth, colors, alphas;
        bool alphaPtr;
        int rc;
        bool hasTrns;
    };
    const Args cases[] = {
        {"16 colours at depth 4", 2, 2, 4, 16, 0, false, 0, false},
        {"17 colours at depth 4", 2, 2, 4, 17, 0, false, -1, false},
        {"256 colours at depth 8", 2, 2, 8, 256, 256, true, 0, true},
        {"257 colours at depth 8", 2, 2, 8, 257, 0, false, -1, false},
        {"no colours", 2, 2, 8, 0, 0, false, -1, false},
        {"more alphas than colours", 2, 2, 8, 4, 5, true, -1, false},
        {"negative alpha count", 2, 2, 8, 4, -1, true, -1, false},
        {"alpha count without alphas", 2, 2, 8, 4, 3, false, 0, false},
        {"depth 2", 2, 2, 2, 4, 0, false, -1, false},
        {"zero width", 0, 2, 8, 4, 0, false, -1, false},
        {"zero height", 2, 0, 8, 4, 0, false, -1, false},
    };
    // The tables hold 257 entries, one over the limit, so the arrays are large enough even for the
    // counts that must be refused.
    Bytes px(16, 1), rgb(257 * 3, 7), alpha(257, 200);
    for (const Args& a : cases) {
        // The address of px serves as a marker that the writer would not produce itself. A refused
        // call must leave both the pointer and the length as they were, and then there is nothing
        // to free.
        uint8_t* out = reinterpret_cast<uint8_t*>(&px);
        size_t len = 12345;
        int rc = pngWriteIndexed(px.data(), a.w, a.h, a.depth, rgb.data(), a.colors, a.alphaPtr ? alpha.data() : nullptr,
                                 a.alphas, &out, &len);
        EXPECT_EQ(rc, a.rc) << a.name;
        if (rc != 0) {
            EXPECT_EQ(out, reinterpret_cast<uint8_t*>(&px)) << a.name;
            EXPECT_EQ(len, 12345u) << a.name;
            continue;
        }
        Bytes png(out, out + len);
        free(out);
        bool trns = false;
        for (const Chunk& c : chunksOf(png)) trns |= c.type == "tRNS";
        EXPECT_EQ(trns, a.hasTrns) << a.name;
    }
}

TEST(PngWrite, IndicesAtOrAboveThePaletteSizeAreKept) {
    // The palette has entries 0 to 2, while 15, 14 and 9 merely fit in 4 bits. The writer neither
    // refuses nor clamps them, and the reader returns them unchanged.
    Bytes px = {0, 1, 2, 15, 14, 9};
    Bytes png = writePng(px, 3, 2, 4, palette(3), {});
    PngImage im;
    ASSERT_EQ(pngReadIndexed(png.data(), png.size(), &im, nullptr, 0), 0);
    EXPECT_EQ(Bytes(im.px, im.px + 6), px);
    pngImageFree(&im);
}

}  // namespace
